// Growable text buffer and the Shift-JIS byte-text helpers.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "qanbasiclibs/qanz/core/QanZBuffer.h"
#include "qanbasiclibs/qanz/core/QanZStrMB.h"
#include "qanbasiclibs/qanz/core/QanZString.h"

TEST(QanZBufferChar, GrowsInSteps)
{
    QanZBufferChar text;
    EXPECT_STREQ(text.GetText(), "");
    ASSERT_TRUE(text.AppendChar('x'));
    EXPECT_EQ(text.GetLength(), 1);
    EXPECT_EQ(text.m_Count, 256);
    ASSERT_TRUE(text.Assign(std::string(255, 'a').c_str()));
    EXPECT_EQ(text.m_Count, 256);
    ASSERT_TRUE(text.Assign(std::string(256, 'a').c_str()));
    EXPECT_EQ(text.m_Count, 512);
    ASSERT_TRUE(text.Assign("abc"));
    EXPECT_EQ(text.m_Count, 512) << "capacity is kept";
    ASSERT_TRUE(text.Append("def"));
    ASSERT_TRUE(text.Append(nullptr));
    EXPECT_STREQ(text.GetText(), "abcdef");

    EXPECT_EQ(text.SetGrowStep(0), -1);
    ASSERT_EQ(text.SetGrowStep(4), 0);
    QanZBufferChar small;
    ASSERT_EQ(small.SetGrowStep(4), 0);
    ASSERT_TRUE(small.Assign("abc"));
    EXPECT_EQ(small.m_Count, 4);
    ASSERT_TRUE(small.Append("de"));
    EXPECT_EQ(small.m_Count, 8);
    EXPECT_STREQ(small.GetText(), "abcde");

    QanZBufferChar copy(small);
    EXPECT_STREQ(copy.GetText(), "abcde");
    EXPECT_EQ(copy.GetGrowStep(), 4);
    QanZBufferChar assigned;
    assigned = small;
    EXPECT_EQ(assigned.GetLength(), 5);
    EXPECT_STREQ(QanZBufferChar(QanZString("xyz")).GetText(), "xyz");

    EXPECT_EQ(QanZBufferChar::SetDefaultGrowStep(-3), -1);
    ASSERT_EQ(QanZBufferChar::SetDefaultGrowStep(16), 0);
    EXPECT_EQ(QanZBufferChar().GetGrowStep(), 16);
    ASSERT_EQ(QanZBufferChar::SetDefaultGrowStep(256), 0);
}

TEST(QanZStrMB, DoubleByteCharactersStayWhole)
{
    char text[] = "AbC\x82\x41z";
    EXPECT_STREQ(StrLowerMB(text), "abc\x82\x41z");
    EXPECT_STREQ(StrUpperMB(text), "ABC\x82\x41Z");
    EXPECT_EQ(StrFindCharMB("a\x95\x5C\\", '\\'), 3);
    EXPECT_EQ(StrFindCharMB("\x95\x5C", '\\'), -1);
    EXPECT_EQ(StrFindLastCharMB("a/b/\x95/", '/'), 3);
    EXPECT_EQ(StrFindLastCharMB("abc", '/'), -1);
    EXPECT_EQ(StrFindStrMB("\x82\x41" "A", "A"), 2);
    EXPECT_EQ(StrFindStrMB("x\x82\xA0", "\x82\xA0"), 1);
    EXPECT_EQ(StrFindStrMB("abc", "cd"), -1);
    EXPECT_EQ(HasLeadByteAt("\x82\xA0", 0), 1);
    EXPECT_EQ(HasTrailByteAt("\x82\xA0", 1), 1);
    EXPECT_EQ(HasTrailByteAt("\x82\xA0", 0), 0);
    EXPECT_EQ(HasTrailByteAt("a\x82", 2), 0);
    EXPECT_EQ(HasLeadByteAt(nullptr, 0), 0);
}

TEST(QanZStrMB, CompareIsATotalOrder)
{
    EXPECT_EQ(StrCompareNoCaseMB("abc", "ABC"), 0);
    EXPECT_EQ(StrCompareNoCaseMB("", ""), 0);
    EXPECT_GT(StrCompareNoCaseMB("a", "1"), 0);
    EXPECT_LT(StrCompareNoCaseMB("abc", "abcd"), 0);
    EXPECT_GT(StrCompareNoCaseMB("abcd", "abc"), 0);
    // Different characters that only share their lead byte are not equal.
    EXPECT_NE(StrCompareNoCaseMB("\x82\x41", "\x82\x61"), 0);
    std::vector<std::string> words = {"b", "", "A", "a1", "\x82\xA0", "_", "B2", "abc", "ab", "1", "\x81\x40"};
    for (const auto& x : words)
        for (const auto& y : words) {
            const int32_t xy = StrCompareNoCaseMB(x.c_str(), y.c_str());
            const int32_t yx = StrCompareNoCaseMB(y.c_str(), x.c_str());
            EXPECT_EQ(xy > 0, yx < 0) << x << " " << y;
            EXPECT_EQ(xy == 0, yx == 0) << x << " " << y;
        }
    std::sort(words.begin(), words.end(),
              [](const std::string& x, const std::string& y) { return StrCompareNoCaseMB(x.c_str(), y.c_str()) < 0; });
    EXPECT_EQ(words.front(), "");
    EXPECT_EQ(words[1], "_");
    EXPECT_EQ(words[2], "1");
}
