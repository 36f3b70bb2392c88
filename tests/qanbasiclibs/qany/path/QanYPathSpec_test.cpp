#include "qanbasiclibs/qany/path/QanYPathSpec.h"

#include <gtest/gtest.h>

#include <string>

#include "PathTestSupport.h"

namespace {

constexpr int32_t kUtf8 = QanZString::kCodePageUtf8;
constexpr int32_t kEncoded = QanZString::kCodePageEncoded;

class QanYPathSpecTest : public ::testing::Test {
protected:
    pathtest::ScopedCodePages m_CodePages{kUtf8, kUtf8};
};

TEST_F(QanYPathSpecTest, StoredTextAndNativeForm)
{
    struct Case {
        const char* text;
        std::string stored;
        std::string native;
    };
    const Case cases[] = {
        {"/a/b/", "/a/b/", "/a/b"},
        {"a//", "a//", "a/"}, // one trailing separator is dropped
        {"/", "/", "/"},      // the root keeps its separator
        {"C:\\a\\b\\", "C:\\a\\b\\", "C:\\a\\b\\"}, // backslashes are file-name characters
        {"/写真/", "/写真/", "/写真"},
        {"", "", ""},
    };
    for (const Case& c : cases) {
        QanYPathSpecString spec(c.text);
        EXPECT_STREQ(spec.GetTextCopy().GetText(), c.stored.c_str()) << c.text;
        const QanZString native = spec.GetString(-1);
        EXPECT_STREQ(native.GetText(), c.native.c_str()) << c.text;
        EXPECT_EQ(native.GetCodePage(), kUtf8);
        EXPECT_EQ(spec.IsSet(), !c.stored.empty());
    }
}

TEST_F(QanYPathSpecTest, GetStringCutsOnCharacterBoundaries)
{
    QanYPathSpecString spec("/abc/写真/x");
    EXPECT_STREQ(spec.GetString(3).GetText(), "/ab");
    EXPECT_STREQ(spec.GetString(0).GetText(), "");
    EXPECT_STREQ(spec.GetString(7).GetText(), "/abc/"); // 写 starts at byte 5 and takes three
    EXPECT_STREQ(spec.GetString(8).GetText(), "/abc/写");
    EXPECT_STREQ(spec.GetString(100).GetText(), "/abc/写真/x");

    pathtest::ScopedCodePages encoded(kUtf8, kEncoded);
    QanYPathSpecString held(pathtest::Encoded("/写真").c_str());
    EXPECT_EQ(held.GetCodePage(), kEncoded);
    EXPECT_EQ(held.GetString(4).GetLength(), 1); // no half group
    EXPECT_EQ(held.GetString(5).GetLength(), 5);
    std::u16string wide;
    EXPECT_EQ(held.GetStringW(wide, -1), u"/写真");
    EXPECT_EQ(held.GetStringW(wide, 5), u"/写");
}

TEST_F(QanYPathSpecTest, SettersAndCodePages)
{
    QanYPathSpecString spec("x");
    spec.SetString(nullptr);
    EXPECT_FALSE(spec.IsSet());
    EXPECT_EQ(spec.m_Text.GetCodePage(), kUtf8);

    spec.SetDirString("C:\\x");
    EXPECT_STREQ(spec.GetTextCopy().GetText(), "C:\\x/"); // a backslash does not end a folder
    spec.SetDirString("/x/");
    EXPECT_STREQ(spec.GetTextCopy().GetText(), "/x/");
    spec.SetDirString("");
    EXPECT_STREQ(spec.GetTextCopy().GetText(), "");
    const std::string marked = pathtest::Marked("/写真");
    spec.SetDirString(marked.c_str());
    EXPECT_EQ(std::string(spec.GetTextCopy().GetText()), marked + "/");

    // SetText without conversion takes the text's label as the fixed code page.
    QanZString shiftJis("\x8E\xCA", INT32_MAX, 932);
    spec.SetText(shiftJis, false);
    EXPECT_EQ(spec.GetCodePage(), 932);
    spec.SetText(QanZString("a", INT32_MAX, kUtf8), true);
    EXPECT_EQ(spec.GetCodePage(), 932);
    EXPECT_EQ(spec.m_Text.GetCodePage(), kUtf8);

    QanYPathSpecString copy(spec);
    EXPECT_EQ(copy.GetCodePage(), 932);
    EXPECT_STREQ(copy.GetTextCopy().GetText(), "a");
    QanYPathSpecString other;
    other.Assign(spec);
    EXPECT_EQ(other.GetCodePage(), 932);
    QanZString out;
    EXPECT_EQ(other.GetText(out), 0);
    EXPECT_STREQ(out.GetText(), "a");
}

TEST_F(QanYPathSpecTest, CodePageIsFixedWhenFirstNeeded)
{
    pathtest::ScopedCodePages beforeStartUp(QanZString::kCodePageNotSet, QanZString::kCodePageAnsi);
    QanYPathSpecString early;
    QanYPathSpecBase bare;
    QanYPathSpecDefaultCodePage.store(kEncoded); // engine start-up
    EXPECT_EQ(early.GetCodePage(), QanZString::kCodePageAnsi); // fixed at construction, kept for life
    EXPECT_FALSE(bare.IsCodePageFixed());
    EXPECT_EQ(bare.GetCodePage(), kEncoded); // fixed on first use
    EXPECT_TRUE(bare.IsCodePageFixed());
    QanYPathSpecDefaultCodePage.store(kUtf8);
    EXPECT_EQ(bare.GetCodePage(), kEncoded);
    bare.CopyCodePage(early);
    EXPECT_EQ(bare.GetCodePage(), QanZString::kCodePageAnsi);
}

TEST_F(QanYPathSpecTest, EqualityIsByteExact)
{
    QanYPathSpecString a("/Photos/IMG.JPG");
    QanYPathSpecString b("/photos/img.jpg");
    QanYPathSpecString c("/Photos/IMG.JPG");
    EXPECT_FALSE(a.IsEqual(b));
    EXPECT_TRUE(a.IsNotEqual(b));
    EXPECT_TRUE(a.IsEqual(c));
    QanYPathSpecString slash("/a/");
    QanYPathSpecString backslash("/a\\");
    EXPECT_FALSE(slash.IsEqual(backslash));
}

TEST_F(QanYPathSpecTest, FreeHelpers)
{
    QanZString target("old", INT32_MAX, kEncoded);
    QanYPathSpecSlashSet(target, "a\\b");
    EXPECT_STREQ(target.GetText(), "a\\b");
    EXPECT_EQ(target.GetCodePage(), kEncoded);
    QanYPathSpecSlashAssign(target, QanZString("x/y", INT32_MAX, 932));
    EXPECT_EQ(target.GetCodePage(), 932);
    QanYPathSpecNativeSet(target, "/a/");
    EXPECT_STREQ(target.GetText(), "/a");
    QanYPathSpecNativeSet(target, "/");
    EXPECT_STREQ(target.GetText(), "/");
    EXPECT_STREQ(QanYPathSpecWithTrailingSlash(QanZString("a")).GetText(), "a/");
    EXPECT_STREQ(QanYPathSpecWithTrailingSlash(QanZString("a\\")).GetText(), "a\\/");
    EXPECT_STREQ(QanYPathSpecWithTrailingSlash(QanZString("")).GetText(), "");

    EXPECT_EQ(QanYPathSpecFindLastDot("a.b/c.d"), 5);
    EXPECT_EQ(QanYPathSpecFindLastDot("abc"), -1);
    EXPECT_EQ(QanYPathSpecFindLastSlash("a/b\\c"), 1);
    EXPECT_EQ(QanYPathSpecFindLastSlash(nullptr), -1);

    struct Absolute {
        const char* text;
        bool absolute;
    };
    const Absolute absolutes[] = {{"/x", true}, {"/", true}, {"C:\\x", false}, {"\\\\server\\share", false},
                                  {"x/y", false}, {"", false}, {nullptr, false}};
    for (const Absolute& a : absolutes)
        EXPECT_EQ(QanYPathSpecIsAbsolutePath(a.text), a.absolute) << (a.text ? a.text : "(null)");

    EXPECT_EQ(QanYPathSpecHexDigitValue("z"), 35);
    EXPECT_EQ(QanYPathSpecHexDigitValue("Z"), 35);
    EXPECT_EQ(QanYPathSpecHexDigitValue("9"), 9);
    EXPECT_EQ(QanYPathSpecHexDigitValue("-"), 255);
    EXPECT_EQ(QanYPathSpecHexDigitValue(nullptr), 255);
    EXPECT_EQ(QanYPathSpecCompareNoCase(".JPG", ".jpg"), 0);
    EXPECT_LT(QanYPathSpecCompareNoCase(".jp", ".jpg"), 0);
    EXPECT_NE(QanYPathSpecCompareNoCase("\xC3\xBC", "\xC3\x9C"), 0); // only ASCII folds
}

} // namespace
