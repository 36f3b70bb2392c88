#include <gtest/gtest.h>

#include <memory>

#include "qanbasiclibs/qanz/core/QanZByteOrder.h"
#include "tests/qanbasiclibs/qanz/pixelcopy/PixelCopyTestSupport.h"

namespace {

using namespace pixelcopytest;

TEST(QanZPixelCopyText, ReadsTheWriterForms)
{
    FastAccess empty;
    ASSERT_EQ(FromText(empty, "0\n"), 0);
    EXPECT_FALSE(empty.m_bPatch);
    EXPECT_EQ(empty.GetPackedSize(), 0);
    FastAccess emptyPatch;
    ASSERT_EQ(FromText(emptyPatch, "0,1\n"), 0);
    EXPECT_TRUE(emptyPatch.m_bPatch);

    FastAccess marker;
    ASSERT_EQ(FromText(marker, "1\n1,2,3\n"), 0);
    ASSERT_EQ(marker.GetBlockOffset(2, 3), 0);
    EXPECT_EQ(QanZGetLE32(marker.GetBlockAddress(0) + 4), 16u);
    EXPECT_EQ(QanZGetLE32(marker.GetBlockAddress(0)), 0u);

    const std::string example = "1\n1\n0100,0200,01 0098,0200,4096\n";
    FastAccess one;
    ASSERT_EQ(FromText(one, example), 0);
    ASSERT_EQ(one.GetBlockOffset(2, 2), 0);
    EXPECT_EQ(one.GetPackedSize(), 28);
    EXPECT_EQ(one.m_nRecords, 1);
    EXPECT_EQ(ToText(one), example);

    // Carriage returns (alone or before line feeds) and the end-of-file byte
    // end lines too.
    for (const char* variant : {"1\r\n1\r\n0100,0200,01 0098,0200,4096\r\n", "1\r1\r0100,0200,01 0098,0200,4096\x1a"}) {
        FastAccess same;
        ASSERT_EQ(FromText(same, variant), 0) << variant;
        ExpectSameSet(same, one);
    }
}

TEST(QanZPixelCopyText, MalformedTextIsRefusedAndChangesNothing)
{
    struct Case {
        const char* name;
        const char* text;
    };
    const Case cases[] = {
        {"header of three values", "1,2,3\n"},
        {"source count larger than the triples", "1\n1\n0100,0200,02 0098,0200,4096\n"},
        {"source count smaller than the triples", "1\n1\n0100,0200,00 0098,0200,4096\n"},
        {"no line end at the end", "1\n1\n0100,0200,01 0098,0200,4096"},
        {"a letter", "1\n1\n0100,02a0,01 0098,0200,4096\n"},
        {"a minus sign", "1\n1\n0100,0200,01 -098,0200,4096\n"},
        {"a tab", "1\n1\n0100,0200,01\t0098,0200,4096\n"},
        {"an empty value", "1\n1\n0100,,01 0098,0200,4096\n"},
        {"a trailing comma", "1\n1,\n0100,0200,01 0098,0200,4096\n"},
        {"a value past 32 bits", "99999999999\n"},
        {"a weight past 16 bits", "1\n1\n0100,0200,01 0098,0200,40000\n"},
        {"a position past 16 bits", "1\n1\n40000,0200,01 0098,0200,4096\n"},
        {"fewer blocks than announced", "2\n1\n0100,0200,01 0098,0200,4096\n"},
        {"fewer records than announced", "1\n2\n0100,0200,01 0098,0200,4096\n"},
        {"more blocks than announced", "0\n1,2,3\n"},
        {"a block line of no records", "1\n0\n"},
        {"an empty-block line past the grid", "1\n1,999,3\n"},
        {"a block again after another", "3\n1\n0001,0001,01 0000,0000,0001\n1\n0060,0001,01 0000,0000,0001\n1\n"
                                         "0002,0002,01 0000,0000,0001\n"},
        {"nothing", ""},
        {"only line ends", "\n\r\n"},
    };
    for (const Case& c : cases) {
        FastAccess set;
        ASSERT_EQ(FromText(set, "1\n1\n0010,0010,01 0001,0001,4096\n"), 0);
        const std::vector<uint8_t> before = Bytes(set);
        EXPECT_EQ(FromText(set, c.text), -1) << c.name;
        EXPECT_EQ(Bytes(set), before) << c.name;
    }
}

TEST(QanZPixelCopyText, RoundTrips)
{
    for (uint32_t seed = 1; seed <= 10; ++seed) {
        QanZPixelCopyElmList list;
        RandomList(list, seed, 50 * static_cast<int32_t>(seed));
        FastAccess set;
        ASSERT_EQ(set.Build(&list, 1, nullptr, false), 0);
        const std::string text = ToText(set);
        FastAccess back;
        ASSERT_EQ(FromText(back, text), 0) << seed;
        ExpectSameSet(back, set);

        // The editing list's form reads back to the same set.
        QanZStorageMemoryWrite out;
        ASSERT_EQ(QanZPixelCopyWriteElmList(&out, &list), 0);
        const std::string listText(reinterpret_cast<const char*>(out.GetBuffer()), static_cast<size_t>(out.GetSize()));
        FastAccess fromList;
        ASSERT_EQ(FromText(fromList, listText), 0) << seed;
        ExpectSameSet(fromList, set);

        // A patch with replaced and erased blocks keeps its text through a round trip.
        FastAccess other;
        QanZPixelCopyElmList otherList;
        RandomList(otherList, seed + 50, 40);
        ASSERT_EQ(other.Build(&otherList, 1, nullptr, false), 0);
        std::unique_ptr<FastAccess> patch(other.MakePatch(&set));
        ASSERT_NE(patch, nullptr);
        const std::string patchText = ToText(*patch);
        FastAccess patchBack;
        ASSERT_EQ(FromText(patchBack, patchText), 0);
        EXPECT_TRUE(patchBack.m_bPatch);
        EXPECT_EQ(ToText(patchBack), patchText);
    }
}

TEST(QanZPixelCopyText, LongRecordLines)
{
    // 300 sources make a line of several kilobytes.
    QanZPixelCopyElmList list;
    QanZPixelCopyElm element(10, 10);
    for (int32_t k = 0; k < 300; ++k)
        element.AddSource({k, k + 1, 13});
    list.AddTail(element);
    FastAccess set;
    ASSERT_EQ(set.Build(&list, 1, nullptr, false), 0);
    const std::string text = ToText(set);
    ASSERT_GT(text.size(), 4000u);
    FastAccess back;
    ASSERT_EQ(FromText(back, text), 0);
    ExpectSameSet(back, set);
}

TEST(QanZPixelCopyText, WriterForms)
{
    QanZPixelCopyElmList list;
    Fill(list, {{10, 20, {{1, 2, 3}, {4, 5, 6}}}, {150, 180, {}}});
    QanZStorageMemoryWrite out;
    ASSERT_EQ(QanZPixelCopyWriteElmList(&out, &list), 0);
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(out.GetBuffer()), static_cast<size_t>(out.GetSize())),
              "2\n1\n0010,0020,02 0001,0002,0003 0004,0005,0006\n1,3,2\n");
    QanZPixelCopyElmList empty;
    EXPECT_EQ(QanZPixelCopyWriteElmList(&out, &empty), -1);
    EXPECT_EQ(QanZPixelCopyWriteElmList(nullptr, &list), -1);

    FastAccess forced(true);
    EXPECT_EQ(ToText(forced), "0,1\n");
    FastAccess nothing;
    int16_t result = 0;
    ToText(nothing, &result);
    EXPECT_EQ(result, -1);
    EXPECT_EQ(nothing.WriteText(nullptr, nullptr), -1);

    // A negative weight has no text form: refused rather than written unreadable.
    QanZPixelCopyElmList negative;
    Fill(negative, {{10, 20, {{1, 2, -5}}}});
    FastAccess set;
    ASSERT_EQ(set.Build(&negative, 1, nullptr, false), 0);
    ToText(set, &result);
    EXPECT_EQ(result, -1);
}

} // namespace
