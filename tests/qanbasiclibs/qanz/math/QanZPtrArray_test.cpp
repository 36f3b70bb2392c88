#include "qanbasiclibs/qanz/math/QanZPtrArray.h"

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "qanbasiclibs/qanz/drawing/QanZTextEncode.h"

namespace {

struct TextRun {
    bool kind;
    std::string text;
    bool operator==(const TextRun&) const = default;
};

std::vector<TextRun> Runs(QanZPtrArray& array)
{
    std::vector<TextRun> runs;
    for (int32_t i = 0; i < array.GetCount(); ++i)
        runs.push_back({array.GetAt(i)->m_bKind, array.GetAt(i)->m_Text.GetText()});
    return runs;
}

// A styled text of the given bytes in Shift-JIS (code page 932).
void SetSjis(QanZStyledText& text, const char* bytes)
{
    text.SetText(QanZString(bytes, INT32_MAX, 932));
}

} // namespace

TEST(QanZPtrArray, SplitRuns)
{
    struct Case {
        const char* name;
        const char* bytes;
        int32_t encoder; // 0 Shift-JIS, 1 single-byte
        std::vector<TextRun> runs;
    };
    const Case cases[] = {
        {"single-byte text is one run", "Hello", 0, {{false, "Hello"}}},
        {"runs change with the character length",
         "AB\x82\xA0"
         "C",
         0,
         {{false, "AB"}, {true, "\x82\xA0"}, {false, "C"}}},
        {"two double-byte characters share a run", "\x82\xA0\x82\xA2", 0, {{true, "\x82\xA0\x82\xA2"}}},
        {"a last lead byte stands alone", "AB\x82", 0, {{false, "AB\x82"}}},
        {"a lead byte before a non-trail byte is one byte", "\x82\x20x", 0, {{false, "\x82\x20x"}}},
        {"the single-byte encoder never pairs",
         "AB\x82\xA0"
         "C",
         1,
         {{false,
           "AB\x82\xA0"
           "C"}}},
    };
    for (const Case& c : cases) {
        QanZStyledText source;
        SetSjis(source, c.bytes);
        source.SetEncoder(QanZTextEncode::GetTextEncode(c.encoder));
        QanZPtrArray array;
        array.SplitRuns(source);
        EXPECT_EQ(Runs(array), c.runs) << c.name;
    }
}

TEST(QanZPtrArray, StyleAndRefilling)
{
    QanZStyledText source;
    source.m_Style.m_FaceName = "Gothic";
    source.m_Style.m_Size = 100;
    source.m_Style.m_DecoBlue = 7;
    QanZPtrArray array;
    array.SplitRuns(source); // empty text: only the style is copied
    EXPECT_EQ(array.GetCount(), 0);
    EXPECT_STREQ(array.m_Style.m_FaceName.GetText(), "Gothic");
    EXPECT_EQ(array.m_Style.m_Size, 100);
    EXPECT_EQ(array.m_Style.m_DecoBlue, 7);

    SetSjis(source, "a\x82\xA0z");
    array.SplitRuns(source);
    EXPECT_EQ(array.GetCount(), 3);
    SetSjis(source, "xyz");
    array.SplitRuns(source);
    EXPECT_EQ(Runs(array), (std::vector<TextRun>{{false, "xyz"}}));
}

TEST(QanZPtrArray, RunsByIndex)
{
    QanZPtrArray array;
    EXPECT_EQ(array.AddRun(QanZTextRun(false, QanZString("one"))), 0);
    EXPECT_EQ(array.AddRun(QanZTextRun(true, QanZString("two"))), 1);
    EXPECT_EQ(array.AddRun(QanZTextRun(false, QanZString("three"))), 2);
    EXPECT_EQ(array.GetAt(3), nullptr);
    EXPECT_EQ(array.GetAt(-1), nullptr);
    array.RemoveRunAt(5);
    array.RemoveRunAt(-1);
    EXPECT_EQ(array.GetCount(), 3);
    array.RemoveRunAt(1);
    EXPECT_EQ(Runs(array), (std::vector<TextRun>{{false, "one"}, {false, "three"}}));
    // The destructor frees what is left.
}
