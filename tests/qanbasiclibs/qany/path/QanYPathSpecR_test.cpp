#include "qanbasiclibs/qany/path/QanYPathSpecR.h"

#include <gtest/gtest.h>

#include <string>

#include "PathTestSupport.h"

namespace {

constexpr int32_t kUtf8 = QanZString::kCodePageUtf8;

class QanYPathSpecRTest : public ::testing::Test {
protected:
    pathtest::ScopedCodePages m_CodePages{kUtf8, kUtf8};
};

std::string TextOf(const QanYPathSpecDirR& dir)
{
    QanZString out;
    dir.GetText(out);
    return out.GetText();
}

std::string TextOf(const QanYPathSpecR& path)
{
    QanZString out;
    path.GetText(out);
    return out.GetText();
}

TEST_F(QanYPathSpecRTest, RelativeFolders)
{
    struct Case {
        const char* text;
        std::string stored;
        std::string native;
    };
    const Case cases[] = {
        {"sub/dir", "sub/dir/", "sub/dir"},
        {"Library", "Library/", "Library"},
        {"sub\\dir", "sub\\dir/", "sub\\dir"},
        {"a/", "a/", "a"},
        {"", "", ""},
        {"写真", "写真/", "写真"},
    };
    for (const Case& c : cases) {
        QanYPathSpecDirR dir;
        dir.SetPath(c.text);
        EXPECT_EQ(TextOf(dir), c.stored) << c.text;
        EXPECT_STREQ(dir.GetString(-1).GetText(), c.native.c_str()) << c.text;
        QanYPathSpecDirR wide;
        wide.SetPathW(u"x/y");
        EXPECT_EQ(TextOf(wide), "x/y/");
        QanYPathSpecDirR fromString;
        fromString.SetPath(QanZString(c.text, INT32_MAX, 932)); // the label is not looked at
        EXPECT_EQ(TextOf(fromString), c.stored);
    }
}

TEST_F(QanYPathSpecRTest, SubFoldersStayBelowTheirBase)
{
    struct Case {
        const char* base;
        const char* sub;
        std::string joined; // empty: refused
    };
    const Case cases[] = {
        {"a/", "b/", "a/b/"},
        {"a/", "b", "a/b/"},
        {"", "b/", "b/"},
        {"a/", "b/c/", "a/b/c/"},
        {"a/", "./b/", "a/./b/"},
        {"a/", "..b/", "a/..b/"},
        {"a/", "..\\..\\x/", "a/..\\..\\x/"},
        {"a/", "../", ""},
        {"a/", "b/../../", ""},
        {"a/", "/etc/", ""},
        {"a/", "", ""},
        {"a/", "b//c/", ""},
    };
    for (const Case& c : cases) {
        QanYPathSpecDirR base;
        base.SetPath(c.base);
        QanYPathSpecDirR sub;
        sub.SetPath(c.sub);
        EXPECT_EQ(TextOf(base.MakeSubDir(sub)), c.joined) << c.base << " + " << c.sub;
        QanYPathSpecDirR appended(base);
        appended.AppendSubDir(sub);
        EXPECT_EQ(TextOf(appended), c.joined) << c.base << " + " << c.sub;
    }
    QanYPathSpecDirR base;
    base.SetPath("a");
    QanYPathSpecFolder folder;
    folder.SetFolderName("b");
    EXPECT_EQ(TextOf(base.MakeSubDir(folder)), "a/b/");
    folder.SetFolderName("..");
    EXPECT_EQ(TextOf(base.MakeSubDir(folder)), "");
    // A marked sub-folder is decoded before the join.
    QanYPathSpecDirR marked;
    marked.SetPath(pathtest::Marked("写真").c_str());
    EXPECT_EQ(TextOf(base.MakeSubDir(marked)), "a/写真/");
}

TEST_F(QanYPathSpecRTest, RelativeFilePaths)
{
    QanYPathSpecR path;
    ASSERT_EQ(path.SetPath("sub/dir/IMG.JPG"), 0);
    EXPECT_EQ(TextOf(path.GetDir()), "sub/dir/");
    EXPECT_STREQ(path.GetFile().GetBaseName().GetText(), "IMG");
    EXPECT_STREQ(path.GetFile().GetFileKind().GetTextCopy().GetText(), ".JPG");
    EXPECT_EQ(TextOf(path), "sub/dir/IMG.JPG");
    EXPECT_STREQ(path.GetString(-1).GetText(), "sub/dir/IMG.JPG");
    EXPECT_TRUE(path.IsSet());

    path.SetPath("a/x.tif");
    path.SetPath("IMG.JPG"); // only the file part changes
    EXPECT_EQ(TextOf(path), "a/IMG.JPG");

    path.SetString("sub/");
    EXPECT_FALSE(path.IsSet());
    EXPECT_EQ(TextOf(path.GetDir()), "sub/");

    QanYPathSpecR shortened;
    shortened.SetPath("sub/dir/IMG.JPG");
    struct Case {
        int32_t maxLen;
        const char* expected;
    };
    const Case cases[] = {{8, "IMG.JPG"}, {9, "s/IMG.JPG"}, {13, "sub/d/IMG.JPG"}, {100, "sub/dir/IMG.JPG"}, {0, ""}};
    for (const Case& c : cases)
        EXPECT_STREQ(shortened.GetString(c.maxLen).GetText(), c.expected) << c.maxLen;

    QanYPathSpecR bare;
    bare.SetPath("name.jpg");
    EXPECT_STREQ(bare.GetString(-1).GetText(), "name.jpg");
    EXPECT_EQ(TextOf(bare), "name.jpg");

    QanYPathSpecR a;
    a.SetPath("Sub/IMG.jpg");
    QanYPathSpecR b;
    b.SetPath("sub/img.JPG");
    EXPECT_FALSE(a.IsEqual(b));
    QanYPathSpecR c;
    c.Assign(a);
    EXPECT_TRUE(c.IsEqual(a));
    QanYPathSpecR d(a.GetDir(), a.GetFile());
    EXPECT_TRUE(d.IsEqual(a));
    QanYPathSpecR e;
    e.SetPathW(u"写真/ü.jpg");
    EXPECT_EQ(TextOf(e), "写真/ü.jpg");

    QanYPathSpecDirR folder;
    folder.SetPath("x");
    EXPECT_EQ(TextOf(folder.MakeFilePath(QanYPathSpecFile("y.jpg"))), "x/y.jpg");
}

} // namespace
