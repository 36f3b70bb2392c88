#include "qanbasiclibs/qany/storage/QanZStorageStripComments.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>

#include "qanbasiclibs/qany/storage/QanZStorage.h"
#include "tests/support/TextStorage.h"

namespace {

using teststorage::TextStorage;

TEST(QanZStorageStripComments, StripsComments)
{
    struct Case {
        const char* name;
        const char* text;
        bool keepLines;
        int32_t lineEnd;
        bool trim;
        const char* out;
    } cases[] = {
        {"line comment keeps the code", "a = 1; // note\nb\n", false, 1, false, "a = 1; \nb\n"},
        {"block over two lines, lines kept", "one /* x\ny */ two\n", true, 1, false, "one \n two\n"},
        {"block over two lines joined", "one /* x\ny */ two\n", false, 1, false, "one  two\n"},
        {"markers switch removal", "a /*$CommentStripOff$*/b // c /* d */\n/*$CommentStripOn$*/e // f\n", false, 1,
         false, "a b // c /* d */\ne \n"},
        {"comments inside literals stay", "s = \"/* no */ // no\"; // yes\n", false, 1, false,
         "s = \"/* no */ // no\"; \n"},
        {"escaped quote inside a literal", "s = \"a\\\"/*b*/\" // c\n", false, 1, false, "s = \"a\\\"/*b*/\" \n"},
        {"apostrophe literal", "c = '/' // x\n", false, 1, false, "c = '/' \n"},
        {"unterminated literal ends at the line", "s = \"abc\nd // e\n", false, 1, false, "s = \"abc\nd \n"},
        {"continued line comment", "a // b \\\nc\nd\n", true, 1, false, "a \n\nd\n"},
        {"continued line comment joined", "a // b \\\nc\nd\n", false, 1, false, "a \nd\n"},
        {"empty lines kept", "a\n\n// only\nb\n", true, 1, false, "a\n\n\nb\n"},
        {"empty lines dropped", "a\n\n// only\nb\n", false, 1, false, "a\nb\n"},
        {"line ending CR", "a\r\nb\r\n", false, 2, false, "a\rb\r"},
        {"line ending CR LF for any other value", "a\nb", false, 7, false, "a\r\nb\r\n"},
        {"unterminated block drops the rest", "a /* b\nc\n", false, 1, false, "a \n"},
        {"full-width spaces trimmed", "a　　\n　\nb\n", false, 1, true, "a\nb\n"},
        {"full-width spaces trimmed, lines kept", "a　\n　\nb\n", true, 3, true, "a\r\n\r\nb\r\n"},
        {"full-width spaces left", "a　\n", false, 1, false, "a　\n"},
        {"multibyte text passes", "表 = \"表\" // 表\n", false, 1, false, "表 = \"表\" \n"},
        {"empty source", "", true, 1, false, ""},
    };
    for (const Case& c : cases) {
        TextStorage source(c.text);
        TextStorage destination("head:");
        destination.Seek(0, 2);
        EXPECT_EQ(QanZStorageStripComments(&source, &destination, c.keepLines, c.lineEnd, c.trim), 0) << c.name;
        EXPECT_EQ(destination.m_Text, std::string("head:") + c.out) << c.name;
        EXPECT_EQ(source.GetPos(), source.GetSize()) << c.name;
    }
}

TEST(QanZStorageStripComments, StartsAtTheSourcePosition)
{
    TextStorage source("skip// x\nkeep // y\n");
    source.Seek(9, 1);
    TextStorage destination;
    EXPECT_EQ(QanZStorageStripComments(&source, &destination, false, 1, false), 0);
    EXPECT_EQ(destination.m_Text, "keep \n");
    EXPECT_EQ(QanZStorageStripComments(nullptr, &destination, false, 1, false), -10307);
    EXPECT_EQ(QanZStorageStripComments(&source, nullptr, false, 1, false), -10307);
}

} // namespace
