#include "qanbasiclibs/qanz/core/QanZCacheManKey.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <memory>
#include <vector>

namespace {

TEST(QanZCacheManKey, ByteTableIsFixedPointFreePermutation)
{
    const uint8_t* t = QanZCacheManKey::GetByteTable();
    const uint8_t head[8] = {0xE0, 0x9E, 0x83, 0xFD, 0x41, 0x85, 0x29, 0x5E};
    for (int i = 0; i < 8; ++i)
        EXPECT_EQ(t[i], head[i]) << i;
    EXPECT_EQ(t[255], 0x39);
    bool seen[256] = {};
    for (int i = 0; i < 256; ++i) {
        EXPECT_NE(t[i], i) << "fixed point at " << i;
        EXPECT_FALSE(seen[t[i]]) << "value repeated: " << int(t[i]);
        seen[t[i]] = true;
    }
}

// Golden states from an independent python3 model of the mixing written with the test.
TEST(QanZCacheManKey, GoldenValues)
{
    QanZCacheManKey32 half;
    EXPECT_EQ(half.Add(0), 0x9CAED570u); // the start value is mixed first, so never 0
    QanZCacheManKey32 other;
    EXPECT_EQ(other.Add(0xFFFF), 0x9CAE2A8Fu);

    struct Case {
        std::vector<int32_t> ints;
        uint64_t value;
    };
    const Case cases[] = {
        {{}, 0},
        {{1}, 0xBB61B733573D774Cull},
        {{-123456789}, 0xA215E6D5C815FD02ull},
        {{7, -1}, 0x6A665C8419FF6D63ull},
    };
    for (const Case& c : cases) {
        QanZCacheManKey key;
        for (int32_t n : c.ints)
            key.AddInt(n);
        EXPECT_EQ(key.GetValue(), c.value) << c.ints.size();
    }
}

QanZCacheManKey KeyOfInts(std::initializer_list<int32_t> ints)
{
    QanZCacheManKey key;
    for (int32_t n : ints)
        key.AddInt(n);
    return key;
}

QanZCacheManKey KeyOfDouble(double x)
{
    QanZCacheManKey key;
    key.AddDouble(x);
    return key;
}

TEST(QanZCacheManKey, AddDoubleKeysAsIntegers)
{
    struct Case {
        const char* name;
        double x;
        std::initializer_list<int32_t> ints;
    };
    // Mantissa digits and exponents from python3 math.frexp, computed with the test.
    const Case cases[] = {
        {"integral real", 3.0, {3}},
        {"within relative 1e-10", 3.0000000000001, {3}},
        {"negative integral", -42.0, {-42}},
        {"zero", 0.0, {0}},
        {"negative zero", -0.0, {0}},
        {"half: mantissa and exponent", 0.5, {500000, 0}},
        {"negative mantissa", -0.75, {-750000, 0}},
        {"exponent counted", 1.5, {750000, 1}},
        {"six digits only", 0.1, {800000, -3}},
        {"beyond int32 although integral", 1e12, {909494, 40}},
        {"int32 max", 2147483647.0, {INT32_MAX}},
        {"int32 min", -2147483648.0, {INT32_MIN}},
        {"plus infinity", std::numeric_limits<double>::infinity(), {INT32_MAX, 0}},
        {"minus infinity", -std::numeric_limits<double>::infinity(), {INT32_MIN, 0}},
        {"NaN", std::numeric_limits<double>::quiet_NaN(), {0, INT32_MIN}},
        {"negative NaN", -std::numeric_limits<double>::quiet_NaN(), {0, INT32_MIN}},
    };
    for (const Case& c : cases) {
        const QanZCacheManKey byDouble = KeyOfDouble(c.x);
        QanZCacheManKey byInts;
        for (int32_t n : c.ints)
            byInts.AddInt(n);
        EXPECT_EQ(byDouble.GetValue(), byInts.GetValue()) << c.name;
    }
}

TEST(QanZCacheManKey, DistinctInputsGiveDistinctKeys)
{
    EXPECT_FALSE(KeyOfDouble(3.0) == KeyOfDouble(3.001));
    EXPECT_FALSE(KeyOfDouble(std::nan("")) == KeyOfDouble(0.0));
    EXPECT_FALSE(KeyOfInts({1, 2}) == KeyOfInts({2, 1})); // order matters
    EXPECT_FALSE(KeyOfInts({0}) == QanZCacheManKey());
    EXPECT_FALSE(KeyOfInts({0x10000}) == KeyOfInts({1}));
}

TEST(QanZCacheManKey, AddBoolIsFirstHalfOfAddInt)
{
    QanZCacheManKey bools;
    bools.AddBool(true);
    bools.AddBool(false);
    EXPECT_EQ(bools.GetValue(), KeyOfInts({1}).GetValue());

    QanZCacheManKey t, f;
    t.AddBool(true);
    f.AddBool(false);
    EXPECT_NE(t.GetValue(), f.GetValue());
}

TEST(QanZCacheManKey, CloneAndAssignCopyBothHalves)
{
    QanZCacheManKey key = KeyOfInts({5, 6});
    key.AddDouble(0.25);
    std::unique_ptr<QanZCacheManKey> clone(key.Clone());
    ASSERT_NE(clone, nullptr);
    EXPECT_TRUE(*clone == key);

    QanZCacheManKey other;
    EXPECT_FALSE(other == key);
    other.Assign(key);
    EXPECT_TRUE(other == key);
    EXPECT_EQ(other.GetValue(), (uint64_t(key.m_High.m_State) << 32) | key.m_Low.m_State);
}

TEST(QanZCacheManKey, Int64AddsHighQuartersOnlyForLargeValues)
{
    struct Case {
        int64_t value;
        bool sameAsInt32; // keys like AddInt of its low 32 bits
    };
    const Case cases[] = {
        {0, true},
        {123456, true},
        {0xFFFFFFFEll, true},
        {-1, true}, // negative values keep two quarters
        {0xFFFFFFFFll, false},
        {0x100000005ll, false},
        {INT64_MAX, false},
    };
    for (const Case& c : cases) {
        QanZCacheManKey wide;
        wide.AddInt64(c.value);
        const QanZCacheManKey narrow = KeyOfInts({static_cast<int32_t>(static_cast<uint32_t>(c.value))});
        EXPECT_EQ(wide == narrow, c.sameAsInt32) << c.value;
    }
    QanZCacheManKey a, b;
    a.AddInt64(0x100000005ll);
    b.AddInt64(0x200000005ll);
    EXPECT_FALSE(a == b);
}

} // namespace

TEST(QanZCacheManKey, AddMatrix3AddsTheNineElementsInOrder)
{
    const double m[9] = {1.5, 0, 0, 0, 2.25, 0, 0, 0, -3};
    QanZCacheManKey a, b;
    a.AddMatrix3(m);
    for (double v : m)
        b.AddDouble(v);
    EXPECT_EQ(a, b);
    double t[9] = {1.5, 0, 0, 0, 2.25, 0, 0, 0, -3};
    std::swap(t[1], t[3]);
    t[1] = 1;
    QanZCacheManKey c;
    c.AddMatrix3(t);
    EXPECT_NE(a, c);
}
