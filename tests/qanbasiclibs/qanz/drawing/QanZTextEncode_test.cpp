#include <gtest/gtest.h>

#include "qanbasiclibs/qanz/drawing/QanZTextEncode.h"

namespace {

TEST(QanZTextEncode, Descriptors)
{
    QanZTextEncode* sjis = QanZTextEncode::GetTextEncode(0);
    ASSERT_NE(sjis, nullptr);
    EXPECT_EQ(QanZTextEncode::GetTextEncode(2), sjis);
    QanZTextEncode* single = QanZTextEncode::GetTextEncode(1);
    ASSERT_NE(single, nullptr);
    EXPECT_NE(single, sjis);
    EXPECT_EQ(QanZTextEncode::GetTextEncode(3), nullptr);
    EXPECT_EQ(QanZTextEncode::GetTextEncode(-1), nullptr);
    EXPECT_EQ(sjis->GetMaxCharBytes(), 2);
    EXPECT_EQ(single->GetMaxCharBytes(), 1);

    struct Case {
        int byte;
        uint8_t sjisClass;
    };
    const Case cases[] = {{0x00, 0}, {0x3F, 0}, {0x40, 2}, {0x5C, 2}, {0x7E, 2}, {0x7F, 0}, {0x80, 2},
                          {0x81, 3}, {0x9F, 3}, {0xA0, 2}, {0xDF, 2}, {0xE0, 3}, {0xFC, 3}, {0xFD, 0}, {0xFF, 0}};
    for (const Case& c : cases) {
        EXPECT_EQ(sjis->GetByteClassTable()[c.byte], c.sjisClass) << c.byte;
        EXPECT_EQ(single->GetByteClassTable()[c.byte], 0) << c.byte;
    }
}

TEST(QanZTextEncode, CountingDoesNotSplitCharacters)
{
    const QanZTextEncode* sjis = QanZTextEncode::GetTextEncode(0);
    const char twoKana[] = "\x82\xA0\x82\xA2"; // あい
    struct Case {
        const char* text;
        int32_t n;
        int32_t chars;
    };
    const Case cases[] = {
        {twoKana, 3, 1}, // the second character is cut by the limit and not counted
        {twoKana, 4, 2},
        {twoKana, 1, 0},
        {"abcdef", 4, 4},
        {"\x81\x20x", 3, 3},     // a lead byte without a valid trail byte is a character alone
        {"\xB1\xB2", 2, 2},      // half-width katakana are single bytes
        {"a\x82", 2, 2},         // a lead byte before the terminator counts alone
        {"ab", 10, 2},           // the walk ends at the terminator
    };
    for (const Case& c : cases)
        EXPECT_EQ(sjis->GetCharCount(c.text, c.n), c.chars) << c.n;
    EXPECT_EQ(QanZTextEncode::GetTextEncode(1)->GetCharCount(twoKana, 3), 3);

    EXPECT_EQ(sjis->GetByteCount(twoKana, 1), 2);
    EXPECT_EQ(sjis->GetByteCount(twoKana, 2), 4);
    EXPECT_EQ(sjis->GetByteCount("a\x82\xA0" "b", 3), 4);
    EXPECT_EQ(sjis->GetByteCount("ab", 5), 2); // never beyond the terminator
    EXPECT_EQ(sjis->GetByteCount("\x82", 1), 1);
    EXPECT_EQ(sjis->GetCharCount(nullptr, 3), 0);
    EXPECT_EQ(sjis->GetByteCount(nullptr, 3), 0);
}

} // namespace
