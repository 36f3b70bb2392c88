#include "qanbasiclibs/qanz/core/QanZMath.h"

#include <gtest/gtest.h>

#include <limits>

namespace {

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
constexpr double kInf = std::numeric_limits<double>::infinity();

TEST(QanZMath, IsNearIsRelativeToB)
{
    struct Case {
        const char* name;
        double a, b, tolerance;
        bool near;
    };
    const Case cases[] = {
        {"equal", 5.0, 5.0, 0.0, true},
        {"within library tolerance", 1.0, 1.0 + 1e-11, -1, true},
        {"outside library tolerance", 1.0, 1.0 + 1e-9, -1, false},
        {"b zero allows nothing", 1e-20, 0.0, -1, false},
        {"a zero, tiny b", 0.0, 1e-20, -1, false},
        {"explicit tolerance", 95.0, 100.0, 0.05, true},
        {"explicit tolerance exceeded", 94.9, 100.0, 0.05, false},
        {"negative b", -100.0, -99.99, 0.001, true},
        {"NaN a", kNaN, 1.0, -1, false},
        {"NaN b", 1.0, kNaN, 0.5, false},
        {"equal infinities", kInf, kInf, -1, true},
    };
    for (const Case& c : cases)
        EXPECT_EQ(QanZMath::IsNear(c.a, c.b, c.tolerance), c.near) << c.name;
    EXPECT_TRUE(QanZMath::IsNear(2.0, 2.0 + 1e-12)); // default tolerance
}

TEST(QanZMath, IsNearZero)
{
    struct Case {
        double a, tolerance;
        bool near;
    };
    const Case cases[] = {
        {0.0, 0.0, true},     {-0.0, -1, true},     {1e-11, -1, true}, {-1e-11, -1, true},
        {1e-9, -1, false},    {0.5, 0.5, true},     {-0.5, 0.5, true}, {0.50001, 0.5, false},
        {kNaN, -1, false},    {kNaN, kInf, false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(QanZMath::IsNearZero(c.a, c.tolerance), c.near) << c.a << " " << c.tolerance;
}

TEST(QanZMath, RoundingSaturates)
{
    struct Case {
        double x;
        int32_t round, floorEps, ceil;
    };
    const Case cases[] = {
        {2.5, 3, 2, 3},
        {-2.5, -2, -3, -2},
        {2.99999999999, 3, 3, 3},
        {3.00000000001, 3, 3, 3},
        {3.1, 3, 3, 4},
        {-3.1, -3, -4, -3},
        {3e9, INT32_MAX, INT32_MAX, INT32_MAX},
        {-3e9, INT32_MIN, INT32_MIN, INT32_MIN},
        {2147483647.0, INT32_MAX, INT32_MAX, INT32_MAX},
        {-2147483648.0, INT32_MIN, INT32_MIN, INT32_MIN},
        {kInf, INT32_MAX, INT32_MAX, INT32_MAX},
        {-kInf, INT32_MIN, INT32_MIN, INT32_MIN},
        {kNaN, INT32_MIN, INT32_MIN, INT32_MIN},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(QanZMath::Round(c.x), c.round) << c.x;
        EXPECT_EQ(QanZMath::FloorEps(c.x), c.floorEps) << c.x;
        EXPECT_EQ(QanZMath::Ceil(c.x), c.ceil) << c.x;
    }
}

// Expected rectangles from python3 math.floor/ceil with the 1e-10 tolerance,
// computed with the test.
TEST(QanZMath, RectW2Rect)
{
    struct Case {
        _QANZRECTW in;
        QanZRect enclosing, inside;
    };
    const Case cases[] = {
        {{0.5, 0.5, 10.5, 10.5}, {0, 0, 11, 11}, {1, 1, 10, 10}},
        {{2.99999999999, -1e-11, 3.00000000001, 7.2}, {3, 0, 3, 8}, {3, 0, 3, 7}},
        {{-1.5, -2.5, -0.5, 0.0}, {-2, -3, 0, 0}, {-1, -2, -1, 0}},
        {{1e10, -1e10, 3e9, -3e9}, {INT32_MAX, INT32_MIN, INT32_MAX, INT32_MIN},
         {INT32_MAX, INT32_MIN, INT32_MAX, INT32_MIN}},
    };
    for (const Case& c : cases) {
        for (bool enclose : {true, false}) {
            QanZRect out(7, 7, 7, 7);
            QanZMath::RectW2Rect(&out, c.in, enclose);
            const QanZRect& want = enclose ? c.enclosing : c.inside;
            EXPECT_EQ(out.left, want.left) << enclose << " " << c.in.left;
            EXPECT_EQ(out.top, want.top) << enclose << " " << c.in.top;
            EXPECT_EQ(out.right, want.right) << enclose << " " << c.in.right;
            EXPECT_EQ(out.bottom, want.bottom) << enclose << " " << c.in.bottom;
        }
    }
}

int32_t Quotient(const QanZFixedDivider& d, int32_t x)
{
    return static_cast<int32_t>((static_cast<int64_t>(x) * d.m_Reciprocal) >> 31);
}

TEST(QanZFixedDivider, Set)
{
    struct Case {
        int32_t divisor, half, reciprocal;
    };
    const Case cases[] = {
        {3, 1, 715827882},          {1, 0, 2147483647},   {2, 1, 1073741824},
        {-3, -1, -715827882},       {-1, 0, INT32_MIN},   {7, 3, 306783378},
        {INT32_MIN, -1073741824, -1}, {INT32_MAX, 1073741823, 1},
    };
    for (const Case& c : cases) {
        QanZFixedDivider d;
        d.Set(c.divisor);
        EXPECT_EQ(d.m_Divisor, c.divisor);
        EXPECT_EQ(d.m_Half, c.half) << c.divisor;
        EXPECT_EQ(d.m_Reciprocal, c.reciprocal) << c.divisor;
    }

    QanZFixedDivider d;
    d.Set(4);
    EXPECT_EQ(Quotient(d, 400), 100);
    d.m_Reciprocal = 12345; // the same divisor again must leave the fields alone
    d.Set(4);
    EXPECT_EQ(d.m_Reciprocal, 12345);
}

TEST(QanZFixedDivider, DivisorZeroGivesZeroQuotients)
{
    QanZFixedDivider d;
    d.Set(5);
    d.Set(0);
    EXPECT_EQ(d.m_Divisor, 0);
    EXPECT_EQ(d.m_Half, 0);
    EXPECT_EQ(d.m_Reciprocal, 0);
    for (int32_t x : {0, 1, -1, INT32_MAX, INT32_MIN})
        EXPECT_EQ(Quotient(d, x), 0) << x;

    QanZFixedDivider fresh;
    fresh.Set(0);
    EXPECT_EQ(fresh.m_Reciprocal, 0);
    fresh.Set(2);
    EXPECT_EQ(Quotient(fresh, 10), 5);
}

} // namespace

TEST(GetPow2Shift, PowersOfTwoOnly)
{
    for (int32_t k = 0; k <= 16; ++k)
        EXPECT_EQ(GetPow2Shift(1 << k), k);
    for (int32_t v : {0, 3, 6, 65535, 131072, -1, -2, INT32_MIN, INT32_MAX})
        EXPECT_EQ(GetPow2Shift(v), -1) << v;
}

TEST(QanZMath, IsInRangeAllowsARelativeTolerance)
{
    EXPECT_TRUE(QanZMath::IsInRange(1.0, 1.0 + 1e-11, 1.0, -1));
    EXPECT_FALSE(QanZMath::IsInRange(1.0, 1.001, 1.0, -1));
    EXPECT_TRUE(QanZMath::IsInRange(1.0, 1.001, 1.0, 0.01));
    EXPECT_FALSE(QanZMath::IsInRange(0.0, -1e-300, 1.0, 0.0));
}
