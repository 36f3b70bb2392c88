#include "qanbasiclibs/qanz/core/QanZBase.h"

#include <gtest/gtest.h>

#include <clocale>
#include <cmath>
#include <cstdio>
#include <limits>
#include <memory>
#include <string>
#include <fcntl.h>
#include <unistd.h>

#include "qanbasiclibs/qanz/core/QanZList.h"
#include "qanbasiclibs/qanz/core/QanZString.h"
#include "qanbasiclibs/qany/storage/QanZStorageMemory.h"

namespace {

TEST(QanZBase, IntegerLists)
{
    int32_t out[5] = {};
    EXPECT_EQ(QanZParseIntList("1,2,3", out, 2), 2);
    EXPECT_EQ(out[1], 2);
    EXPECT_EQ(QanZParseIntList("7", out, 5), 1);
    EXPECT_EQ(out[0], 7);
    EXPECT_EQ(QanZParseIntList("", out, 5), 1);
    EXPECT_EQ(out[0], 0);
    EXPECT_EQ(QanZParseIntList(" -4, +5,x,99999999999", out, 5), 4);
    EXPECT_EQ(out[0], -4);
    EXPECT_EQ(out[1], 5);
    EXPECT_EQ(out[2], 0);
    EXPECT_EQ(out[3], INT32_MAX);
    EXPECT_EQ(QanZParseIntList("1,2", out, 0), 0);

    EXPECT_EQ(QanZParseIntListWS("1 2\t3", out, 5), 3);
    EXPECT_EQ(out[2], 3);
    EXPECT_EQ(QanZParseIntListWS("1 x 3", out, 5), 1);

    EXPECT_EQ(QanZParseHexList("ff,0x10, A", out, 5), 3);
    EXPECT_EQ(out[0], 255);
    EXPECT_EQ(out[1], 16);
    EXPECT_EQ(out[2], 10);
}

TEST(QanZBase, RealListsUseTheCLocale)
{
    double out[4] = {};
    EXPECT_EQ(QanZParseDoubleList("1.5,-2.25e1, +3", out, 4), 3);
    EXPECT_EQ(out[0], 1.5);
    EXPECT_EQ(out[1], -22.5);
    EXPECT_EQ(out[2], 3.0);
    // A decimal comma is no decimal point: "1,5" is two values.
    EXPECT_EQ(QanZParseDoubleList("1,5", out, 4), 2);
    EXPECT_EQ(QanZParseDoubleList("", out, 4), 1);
    EXPECT_EQ(out[0], 0.0);
    // Beyond the range of doubles, as atof: infinity, or zero keeping the sign.
    EXPECT_EQ(QanZParseDoubleList("1e999,-1e999,1e-999,-1e-999", out, 4), 4);
    EXPECT_EQ(out[0], std::numeric_limits<double>::infinity());
    EXPECT_EQ(out[1], -std::numeric_limits<double>::infinity());
    EXPECT_EQ(out[2], 0.0);
    EXPECT_TRUE(out[3] == 0.0 && std::signbit(out[3]));
}

TEST(QanZBase, Hex32)
{
    uint32_t v = 5;
    EXPECT_EQ(QanZParseHex32(&v, "ff", 8), 0);
    EXPECT_EQ(v, 255u);
    v = 5;
    EXPECT_EQ(QanZParseHex32(&v, "1g", 8), -1);
    EXPECT_EQ(v, 5u);
    EXPECT_EQ(QanZParseHex32(&v, "DEADBEEF12", -1), 0);
    EXPECT_EQ(v, 0xDEADBEEFu);
    EXPECT_EQ(QanZParseHex32(&v, "abcdef", 2), 0);
    EXPECT_EQ(v, 0xABu);
}

TEST(QanZBase, StringListsPointsAndRectangles)
{
    int32_t out[4] = {};
    EXPECT_EQ(QanZParseIntListStr(QanZString("1,2,3"), out, 4), 3);
    EXPECT_EQ(QanZParseIntListStr(QanZString("1,2,3,4,5"), out, 4), 4);
    const QanZParsedPoint fallback{9, 8};
    const QanZParsedPoint p = QanZParsePoint(QanZString("3,4"), &fallback);
    EXPECT_EQ(p.x, 3);
    EXPECT_EQ(p.y, 4);
    EXPECT_EQ(QanZParsePoint(QanZString("3"), &fallback).x, 9);
    EXPECT_EQ(QanZParsePoint(QanZString("3"), nullptr).x, 0);
    const QanZRect def(1, 1, 2, 2);
    QanZRect r;
    QanZParseRect(&r, QanZString("1,2,3"), &def);
    EXPECT_EQ(r.right, 2);
    QanZParseRect(&r, QanZString("10,20,30,40"), &def);
    EXPECT_EQ(r.left, 10);
    EXPECT_EQ(r.bottom, 40);
}

TEST(QanZBase, ListsFromText)
{
    QanZListTemplate<int32_t> ints;
    EXPECT_EQ(QanZParseIntListToList("4,5,6", &ints), 3);
    ASSERT_EQ(ints.GetCount(), 3);
    EXPECT_EQ(*ints.GetAt(2), 6);
    QanZListTemplate<double> reals;
    EXPECT_EQ(QanZParseDoubleListToList("0.5", &reals), 1);
    EXPECT_EQ(*reals.GetAt(0), 0.5);
}

TEST(QanZBase, PowerOfTwoMaskAndStartUp)
{
    EXPECT_EQ(QanZPowerOfTwoMask(4096), 4095u);
    EXPECT_EQ(QanZPowerOfTwoMask(3), 0u);
    EXPECT_EQ(QanZPowerOfTwoMask(1), 0u);
    EXPECT_EQ(QanZPowerOfTwoMask(0), 0u);
    EXPECT_EQ(QanZPowerOfTwoMask(0x80000000u), 0x7FFFFFFFu);

    EXPECT_EQ(QanZBaseInit(), 0);
    EXPECT_EQ(QanZBaseInit(), 0);
    char text[32];
    std::snprintf(text, sizeof(text), "%.1f", 1.5);
    EXPECT_STREQ(text, "1.5");

    struct stat st;
    const int fd = ::open("/dev/null", O_RDONLY);
    ASSERT_GE(fd, 0);
    EXPECT_EQ(QanZFStat(fd, &st), 0);
    ::close(fd);
    EXPECT_EQ(QanZFStat(-1, &st), -1);
}

class Payload : public QanZSharedCloneObject {
public:
    explicit Payload(int v) : value(v) {}
    QanZSharedCloneObject* Clone() const override { return new Payload(value); }
    QanZSharedCloneObject* CreateFor(intptr_t a, intptr_t b) const override
    {
        return new Payload(static_cast<int>(a + b));
    }
    int value;
};

TEST(QanZBase, SharedCloneCopiesBeforeWriting)
{
    const Payload source(5);
    QanZSharedClone* a = new QanZSharedClone(source);
    EXPECT_NE(a->Get(), &source);
    QanZSharedClone* b = a->AddRef();
    EXPECT_EQ(a->GetCount(), 2);
    QanZSharedCloneObject* w = QanZSharedClone::GetForWrite(&b);
    ASSERT_NE(w, nullptr);
    EXPECT_NE(b, a);
    EXPECT_EQ(a->GetCount(), 1);
    EXPECT_EQ(b->GetCount(), 1);
    static_cast<Payload*>(w)->value = 9;
    EXPECT_EQ(static_cast<const Payload*>(a->Get())->value, 5);
    // The only sharer writes its own object.
    EXPECT_EQ(QanZSharedClone::GetForWrite(&a), a->Get());
    EXPECT_EQ(a->Release(), 0);
    EXPECT_EQ(b->Release(), 0);

    QanZSharedClone* made = QanZSharedClone::Create(source, 2, 3);
    ASSERT_NE(made, nullptr);
    EXPECT_EQ(static_cast<const Payload*>(made->Get())->value, 5);
    made->DeleteObject();
    EXPECT_EQ(QanZSharedClone::GetForWrite(&made), nullptr);
    EXPECT_EQ(made->Release(), 0);
}

TEST(QanZBase, StorageBlockReadsExactlyItsBytes)
{
    const char bytes[] = "0123456789";
    struct Case {
        const char* name;
        int32_t offset;
        int32_t size;
        const char* expected; // null: no block
    };
    const Case cases[] = {
        {"inside", 2, 3, "234"},
        {"up to the end", 7, 3, "789"},
        {"past the end", 8, 3, nullptr},
        {"beyond the data", 20, 1, nullptr},
        {"empty", 4, 0, nullptr},
        {"negative size", 4, -1, nullptr},
        {"negative offset", -1, 2, nullptr},
    };
    for (const Case& k : cases) {
        QanZStorageMemBrowse storage(bytes, 10);
        QanZStorageBlock block;
        block.SetOffset(k.offset);
        block.SetSize(k.size);
        const std::unique_ptr<uint8_t[]> read = block.Read(&storage);
        if (!k.expected) {
            EXPECT_EQ(read, nullptr) << k.name;
            continue;
        }
        ASSERT_NE(read, nullptr) << k.name;
        EXPECT_EQ(std::string(reinterpret_cast<const char*>(read.get()), static_cast<size_t>(k.size)), k.expected)
            << k.name;
    }
    QanZStorageBlock block;
    EXPECT_EQ(block.SetOffset(INT32_MAX), INT32_MAX);
    EXPECT_EQ(block.SetSize(INT32_MAX), 2 * static_cast<int64_t>(INT32_MAX));
    EXPECT_EQ(block.Read(nullptr), nullptr);
    block.Clear();
    EXPECT_EQ(block.m_Offset, 0);
    EXPECT_EQ(block.m_Size, 0);
}

} // namespace
