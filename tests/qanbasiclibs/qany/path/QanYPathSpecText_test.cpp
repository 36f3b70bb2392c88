#include "qanbasiclibs/qany/path/QanYPathSpecText.h"

#include <gtest/gtest.h>

#include <string>

#include "PathTestSupport.h"

namespace {

using pathtest::Encoded;
using pathtest::Marked;

constexpr int32_t kAnsi = QanZString::kCodePageAnsi;
constexpr int32_t kUtf8 = QanZString::kCodePageUtf8;
constexpr int32_t kEncoded = QanZString::kCodePageEncoded;

class QanYPathSpecTextTest : public ::testing::Test {
protected:
    pathtest::ScopedCodePages m_CodePages{kUtf8, kEncoded};
};

// Every kind of path text against coreutils' lexical realpath; a trailing
// separator, which realpath drops, is kept by ours.
TEST_F(QanYPathSpecTextTest, FullPathMatchesLexicalRealpath)
{
    filetree::TempDir dir;
    pathtest::ScopedCwd cwd(dir.path());
    ASSERT_TRUE(cwd.ok());
    const char* cases[] = {
        "/", "//", "/a/b/c.jpg", "/a/./b/../c.jpg", "/a//b///c", "/a/b/", "/a/b/.", "/a/b/..", "/..", "/../..",
        "/a/../../b", "a/b.jpg", "./x", "../x", "..", ".", "a\\b\\c.jpg", "C:\\Photos\\x.jpg", "\\\\server\\share",
        "/写真/IMG_0001.JPG", "/tmp/ name with space .jpg", "/a/.hidden", "/a/...", "/a/..b/", "/a/b../c",
        "/a/\xE9t\xE9.jpg", // not UTF-8: the bytes pass unchanged
    };
    for (const char* input : cases) {
        std::string ours;
        ASSERT_EQ(QanYPathSpecFullPath(input, &ours), 0) << input;
        const std::string oracle = pathtest::Run("realpath -m -s -- " + pathtest::ShellQuote(input));
        ASSERT_FALSE(oracle.empty()) << "realpath (coreutils) is needed";
        std::string trimmed = ours;
        if (trimmed.size() > 1 && trimmed.back() == '/')
            trimmed.pop_back();
        EXPECT_EQ(trimmed, oracle) << input;
        const std::string in = input;
        const bool keepsSeparator = ours.size() > 1 && ours.back() == '/';
        EXPECT_EQ(keepsSeparator, in.size() > 1 && in.back() == '/' && oracle != "/") << input;
    }
    std::string out;
    EXPECT_EQ(QanYPathSpecFullPath("", &out), -1);
}

TEST_F(QanYPathSpecTextTest, ConversionsKeepBytesBetweenByteCodePagesAndRefuseLoss)
{
    struct Case {
        std::string text;
        int32_t source;
        int32_t target;
        int16_t rc;
        std::string expected;
    };
    const std::string latin1 = "caf\xE9";
    const Case cases[] = {
        {"/写真/a.jpg", kUtf8, kEncoded, 0, Encoded("/写真/a.jpg")},
        {"/写真/a.jpg", kAnsi, kUtf8, 0, "/写真/a.jpg"},
        {latin1, kUtf8, kAnsi, 0, latin1},      // byte code pages: copied as they are
        {latin1, kUtf8, kEncoded, -1, ""},      // not UTF-8: refused, not replaced
        {latin1, 1252, kUtf8, 0, "café"},
        {"/写真", kUtf8, 1252, -1, ""},                 // 1252 cannot hold it
        {"/写真", kUtf8, 932, 0, "/\x8E\xCA\x90\x5E"},
        {Marked("/写真"), kUtf8, kUtf8, 0, "/写真"}, // a marked text is decoded whatever the label
        {Marked("/写真"), kAnsi, kEncoded, 0, Encoded("/写真")},
        {"\x01\x80", kAnsi, kEncoded, -1, ""},          // a broken marked text
        {Encoded("/ü"), kEncoded, kUtf8, 0, "/ü"},
    };
    for (const Case& c : cases) {
        QanZString out("unchanged", INT32_MAX, kUtf8);
        EXPECT_EQ(QanYPathSpecConvertText(c.text.c_str(), c.source, c.target, &out), c.rc) << c.text;
        if (c.rc == 0) {
            EXPECT_STREQ(out.GetText(), c.expected.c_str()) << c.text;
            EXPECT_EQ(out.GetCodePage(), c.target);
        } else {
            EXPECT_STREQ(out.GetText(), "unchanged");
        }
    }
}

TEST_F(QanYPathSpecTextTest, SystemPathAndPathText)
{
    struct Case {
        std::string text;
        int32_t codePage;
        int16_t rc;
        std::string system;
        std::string pathText;
    };
    const Case cases[] = {
        {"/写真/a.jpg", kUtf8, 0, "/写真/a.jpg", "/写真/a.jpg"},
        {"/写真/a.jpg", kAnsi, 0, "/写真/a.jpg", "/写真/a.jpg"},
        {Encoded("/写真/a.jpg"), kEncoded, 0, "/写真/a.jpg", Marked("/写真/a.jpg")},
        {Marked("/写真/a.jpg"), kUtf8, 0, "/写真/a.jpg", Marked("/写真/a.jpg")},
        {"/caf\xE9", kUtf8, 0, "/caf\xE9", "/caf\xE9"},
        {"/caf\xE9", 1252, 0, "/café", Marked("/café")},
        {"/a\\b", kEncoded, 0, "/a\\b", Marked("/a\\b")},
        {"/\x90\xA0", kEncoded, -1, "", ""}, // a group cut short
    };
    for (const Case& c : cases) {
        std::string system = "unchanged";
        EXPECT_EQ(QanYPathSpecToSystemPath(c.text.c_str(), c.codePage, &system), c.rc) << c.text;
        QanZString text;
        EXPECT_EQ(QanYPathSpecMakePathText(c.text.c_str(), c.codePage, &text), c.rc) << c.text;
        if (c.rc != 0)
            continue;
        EXPECT_EQ(system, c.system) << c.text;
        EXPECT_EQ(std::string(text.GetText()), c.pathText) << c.text;
        QanZString back;
        ASSERT_EQ(QanYPathSpecFromSystemPath(system, c.codePage, &back), 0) << c.text;
        std::string again;
        ASSERT_EQ(QanYPathSpecToSystemPath(back.GetText(), c.codePage, &again), 0);
        EXPECT_EQ(again, system) << c.text;
    }
    QanZString out;
    EXPECT_EQ(QanYPathSpecFromSystemPath("/caf\xE9", kEncoded, &out), -1);
    EXPECT_EQ(QanYPathSpecFromSystemPath("/写真", 1252, &out), -1);
}

TEST_F(QanYPathSpecTextTest, CutsFallOnCharacterBoundaries)
{
    struct Case {
        std::string text;
        int32_t codePage;
        int32_t maxBytes;
        int32_t cut;
        int32_t tailFrom;
        int32_t tail;
    };
    const std::string encoded = Encoded("a写b"); // 1 + 4 + 1 bytes
    const Case cases[] = {
        {"a写b", kUtf8, 2, 1, 2, 4},      // 写 is three bytes at 1..3
        {"a写b", kUtf8, 4, 4, 1, 1},
        {"a写b", kAnsi, 3, 1, 3, 4},
        {"abc", kUtf8, 0, 0, 0, 0},
        {"abc", kUtf8, 10, 3, 10, 3},
        {encoded, kEncoded, 3, 1, 2, 5},
        {encoded, kEncoded, 5, 5, 5, 5},
        {"\x01" + encoded, kUtf8, 4, 2, 3, 6}, // marked: walked as the encoded form
        {"a\x8E\xCA" "b", 932, 2, 1, 2, 3},
        {"a\x8E\\b", 932, 2, 1, 2, 3},     // 0x5C as a trail byte
        {"caf\xE9s", 1252, 4, 4, 4, 4},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(QanYPathSpecCutLength(c.text.c_str(), c.maxBytes, c.codePage), c.cut) << c.text << " " << c.maxBytes;
        EXPECT_EQ(QanYPathSpecTailStart(c.text.c_str(), c.tailFrom, c.codePage), c.tail) << c.text << " " << c.tailFrom;
    }
    EXPECT_EQ(QanYPathSpecCutLength(nullptr, 5, kUtf8), 0);
}

TEST_F(QanYPathSpecTextTest, SafeRelativeFoldersAndFileNames)
{
    struct Case {
        const char* text;
        bool safe;
    };
    const Case folders[] = {
        {"Library/", true}, {"Presets/Mine/", true}, {"a", true}, {"./a/", true}, {"a/./b/", true},
        {"..a/", true}, {"a../", true}, {"..\\..\\etc/", true}, // backslashes are plain characters
        {"写真/", true}, {"", false}, {nullptr, false}, {"/etc/", false}, {"../", false}, {"a/../b/", false},
        {"a/..", false}, {"a//b/", false}, {"a//", false}, {"/", false},
    };
    for (const Case& c : folders)
        EXPECT_EQ(QanYPathSpecIsSafeRelative(c.text), c.safe) << (c.text ? c.text : "(null)");
    const Case names[] = {
        {"IMG_0001.JPG", true}, {".profile", true}, {"a\\b", true}, {"...", true}, {"", false},
        {nullptr, false}, {".", false}, {"..", false}, {"a/b", false}, {"/", false},
    };
    for (const Case& c : names)
        EXPECT_EQ(QanYPathSpecIsSafeFileName(c.text), c.safe) << (c.text ? c.text : "(null)");
}

TEST_F(QanYPathSpecTextTest, WindowsTextsTurnOnlyWholeBackslashes)
{
    struct Case {
        std::string text;
        int32_t codePage;
        std::string expected;
    };
    const Case cases[] = {
        {"C:\\Photos\\2013\\", kUtf8, "C:/Photos/2013/"},
        {"\\\\server\\share\\a.jpg", kAnsi, "//server/share/a.jpg"},
        {"dir\\\x95\\\\x.jpg", 932, "dir/\x95\\/x.jpg"}, // 表 ends in 0x5C
        {Marked("C:\\写真\\a"), kEncoded, Marked("C:/写真/a")},
        {"no separators", kUtf8, "no separators"},
    };
    for (const Case& c : cases) {
        const QanZString text(c.text.c_str(), INT32_MAX, c.codePage);
        const QanZString converted = QanYPathSpecFromWindowsText(text);
        EXPECT_EQ(std::string(converted.GetText()), c.expected) << c.text;
        EXPECT_EQ(converted.GetCodePage(), c.codePage);
    }
}

TEST_F(QanYPathSpecTextTest, CodePageResolution)
{
    EXPECT_TRUE(QanYPathSpecIsByteCodePage(kAnsi));
    EXPECT_TRUE(QanYPathSpecIsByteCodePage(kUtf8));
    EXPECT_FALSE(QanYPathSpecIsByteCodePage(kEncoded));
    EXPECT_FALSE(QanYPathSpecIsByteCodePage(932));
    EXPECT_EQ(QanYPathSpecResolveCodePage(QanZString::kCodePageNotSet), kUtf8); // the library default
    QanZDefaultCodePage.store(QanZString::kCodePageNotSet);
    EXPECT_EQ(QanYPathSpecResolveCodePage(QanZString::kCodePageNotSet), kAnsi);
}

} // namespace
