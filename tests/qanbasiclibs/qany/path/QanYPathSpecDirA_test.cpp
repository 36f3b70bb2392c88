#include "qanbasiclibs/qany/path/QanYPathSpecDirA.h"

#include <gtest/gtest.h>

#include <fstream>
#include <string>
#include <sys/stat.h>

#include "PathTestSupport.h"
#include "platform/Folders.h"
#include "qanbasiclibs/qany/path/QanYPathSpecA.h"
#include "qanbasiclibs/qany/path/QanYPathSpecText.h"

namespace {

constexpr int32_t kAnsi = QanZString::kCodePageAnsi;
constexpr int32_t kUtf8 = QanZString::kCodePageUtf8;
constexpr int32_t kEncoded = QanZString::kCodePageEncoded;

// Runs each test with the path code page under test.
class QanYPathSpecDirATest : public ::testing::TestWithParam<int32_t> {
protected:
    int32_t CodePage() const { return GetParam(); }
    std::string T(const std::string& utf8) const { return pathtest::InCodePage(utf8, CodePage()); }
    QanYPathSpecDirA Dir(const std::string& utf8) const
    {
        QanYPathSpecDirA dir;
        EXPECT_EQ(dir.SetPath(T(utf8).c_str()), 0) << utf8;
        return dir;
    }
    std::string Slash(const QanYPathSpecDirA& dir) const { return dir.GetSlashText(); }

    pathtest::ScopedCodePages m_CodePages{kUtf8, GetParam()};
};

TEST_P(QanYPathSpecDirATest, SetAndDerivedTexts)
{
    struct Case {
        std::string text;  // UTF-8
        std::string slash; // stored
        std::string native;
    };
    const Case cases[] = {
        {"/Photos/2013", "/Photos/2013/", "/Photos/2013"},
        {"/Photos/2013/", "/Photos/2013/", "/Photos/2013"},
        {"/", "/", "/"},
        {"/写真/ü/", "/写真/ü/", "/写真/ü"},
        {"C:\\Photos", "C:\\Photos/", "C:\\Photos"},
        {"rel/./x/..", "rel/./x/../", "rel/./x/.."}, // a folder's setters store the text as given
    };
    for (const Case& c : cases) {
        const QanYPathSpecDirA dir = Dir(c.text);
        EXPECT_TRUE(dir.IsSet());
        EXPECT_EQ(Slash(dir), T(c.slash)) << c.text;
        EXPECT_EQ(std::string(dir.GetPath(true, false).GetText()), T(c.native)) << c.text;
        EXPECT_EQ(dir.GetPath(false, true).GetCodePage(), CodePage());
        EXPECT_EQ(dir.GetSystemPath(), c.native) << c.text;
        const std::u16string wide = dir.GetPathW(true, false);
        std::u16string expectedWide;
        ASSERT_EQ(QanYPathSpecTextToWide(c.native.c_str(), kUtf8, &expectedWide), 0);
        EXPECT_EQ(wide, expectedWide) << c.text;
        const std::string expectedText = CodePage() == kEncoded ? pathtest::Marked(c.native) : c.native;
        EXPECT_EQ(std::string(dir.GetPathText()), expectedText) << c.text;
        EXPECT_EQ(std::string(dir.GetString(-1).GetText()), T(c.native)) << c.text;
        QanZString display;
        dir.GetDisplayName(display);
        EXPECT_EQ(std::string(display.GetText()), T(c.native));
        std::u16string displayW;
        EXPECT_EQ(dir.GetDisplayNameW(displayW), wide);
        EXPECT_EQ(dir.GetDisplayPathW(displayW), wide);
    }

    QanYPathSpecDirA dir = Dir("/x");
    EXPECT_EQ(dir.SetPath(""), 0);
    EXPECT_FALSE(dir.IsSet());
    EXPECT_STREQ(dir.GetPathText(), "");
    EXPECT_EQ(dir.GetSystemPath(), "");
    EXPECT_EQ(dir.SetPathW(u"/w/写真"), 0);
    EXPECT_EQ(dir.GetSystemPath(), "/w/写真");
    EXPECT_EQ(dir.SetPathText(pathtest::Marked("/m/ü").c_str()), 0);
    EXPECT_EQ(dir.GetSystemPath(), "/m/ü");
    EXPECT_EQ(dir.SetPathA("/plain/ü"), 0);
    EXPECT_EQ(dir.GetSystemPath(), "/plain/ü");
    EXPECT_NE(dir.SetPathText("\x01\x90\x91"), 0); // a broken marked text changes nothing
    EXPECT_EQ(dir.GetSystemPath(), "/plain/ü");
    EXPECT_EQ(dir.SetPath(QanZString(pathtest::Marked("/mk/写").c_str())), 0); // a marked string is decoded
    EXPECT_EQ(Slash(dir), T("/mk/写/"));
    dir.Clear();
    EXPECT_FALSE(dir.IsSet());
}

TEST_P(QanYPathSpecDirATest, ShortenedString)
{
    const QanYPathSpecDirA dir = Dir("/abcdef/ghij");
    struct Case {
        int32_t maxLen;
        const char* expected;
    };
    const Case cases[] = {{-1, "/abcdef/ghij"}, {0, ""}, {1, ""}, {2, ""}, {3, "..."}, {8, ".../ghij"},
                          {12, "/abcdef/ghij"}, {11, "...def/ghij"}, {100, "/abcdef/ghij"}};
    for (const Case& c : cases)
        EXPECT_STREQ(dir.GetString(c.maxLen).GetText(), c.expected) << c.maxLen;
    // The tail starts on a character boundary.
    const QanYPathSpecDirA photo = Dir("/写真");
    const QanZString cut = photo.GetString(CodePage() == kEncoded ? 8 : 6);
    EXPECT_EQ(std::string(cut.GetText()), "..." + T("真"));
}

TEST_P(QanYPathSpecDirATest, Equality)
{
    QanYPathSpecDirA unset1;
    QanYPathSpecDirA unset2;
    EXPECT_TRUE(unset1.IsEqual(unset2));
    EXPECT_FALSE(unset1.IsEqual(Dir("/a")));
    EXPECT_FALSE(Dir("/a").IsEqual(unset1));
    EXPECT_TRUE(Dir("/a/b").IsEqual(Dir("/a/b/")));
    EXPECT_FALSE(Dir("/A/b").IsEqual(Dir("/a/b")));
    EXPECT_TRUE(Dir("/A/b").IsNotEqual(Dir("/a/b")));
    // Folders held in different code pages compare by their system paths.
    pathtest::ScopedCodePages other(kUtf8, CodePage() == kEncoded ? kUtf8 : kEncoded);
    QanYPathSpecDirA foreign;
    foreign.SetPathW(u"/写真");
    QanYPathSpecDirA own;
    own.FixCodePage(CodePage());
    own.SetPathW(u"/写真");
    EXPECT_NE(foreign.GetCodePage(), own.GetCodePage());
    EXPECT_TRUE(own.IsEqual(foreign));
}

TEST_P(QanYPathSpecDirATest, RecordText)
{
    QanYPathSpecDirA dir = Dir("/a/b");
    QanZString record;
    ASSERT_EQ(dir.GetText(record), 0);
    EXPECT_STREQ(record.GetText(), "0007\"/a/b/\"");

    QanYPathSpecDirA unset;
    ASSERT_EQ(unset.GetText(record), 0);
    EXPECT_STREQ(record.GetText(), "0002\"\"");

    const QanYPathSpecDirA photo = Dir("/写真/");
    ASSERT_EQ(photo.GetText(record), 0);
    QanYPathSpecDirA read;
    ASSERT_EQ(read.SetString(record.GetText()), 0);
    EXPECT_TRUE(read.IsEqual(photo));
    EXPECT_EQ(Slash(read), T("/写真/"));

    struct Case {
        std::string text;
        int16_t rc;
        std::string slash; // after reading
    };
    const std::string longText(300, 'x');
    const Case cases[] = {
        {"0007\"/a/b/\"", 0, "/a/b/"},
        {"0007\"/a/b/\"1004ABCD", 0, "/a/b/"}, // a shell item record is read over
        {"0004/c/d", 0, "/c/d/"},              // quotes are optional
        {"012F\"/" + longText + "\"", 0, "/" + longText + "/"},
        {"012f\"/" + longText + "\"", 0, "/" + longText + "/"}, // lower-case length letters
        {"0002\"\"", 0, ""},
        {"2007\"/a/b/\"", -1, ""},
        {"0009\"/a/b/\"", -1, ""},  // longer than the text
        {"00-7\"/a/b/\"", -1, ""},  // a length character that is no digit
        {"000", -1, ""},
        {"", -1, ""},
    };
    for (const Case& c : cases) {
        QanYPathSpecDirA target = Dir("/before");
        EXPECT_EQ(target.SetString(c.text.c_str()), c.rc) << c.text;
        EXPECT_EQ(std::string(target.GetSlashText()), c.slash) << c.text;
    }
    EXPECT_EQ(dir.SetString(nullptr), -1);
    EXPECT_FALSE(dir.IsSet());
}

TEST_P(QanYPathSpecDirATest, TooLongForARecordIsAnError)
{
    std::string path = "/";
    path += std::string(9211, 'a'); // stored "/aaa.../" plus two quotes: 9215 bytes
    QanYPathSpecDirA fits;
    fits.SetPath(path.c_str());
    QanZString record;
    EXPECT_EQ(fits.GetText(record), 0);
    EXPECT_EQ(record.GetLength(), 9219);
    EXPECT_STREQ(record.Left(4).GetText(), "0ZFF");
    QanYPathSpecDirA back;
    EXPECT_EQ(back.SetString(record.GetText()), 0);
    EXPECT_TRUE(back.IsEqual(fits));

    QanYPathSpecDirA tooLong;
    tooLong.SetPath((path + "b").c_str());
    EXPECT_EQ(tooLong.GetText(record), -1);
    EXPECT_TRUE(record.IsEmpty());
}

TEST_P(QanYPathSpecDirATest, SubFoldersStayBelowTheBase)
{
    struct Case {
        std::string base;
        std::string relative;
        std::string joined; // empty: refused
    };
    const Case cases[] = {
        {"/data", "Presets/Mine", "/data/Presets/Mine/"},
        {"/data/", "写真", "/data/写真/"},
        {"/", "etc", "/etc/"},
        {"/data", "./x", "/data/./x/"},
        {"/data", "../etc", ""},
        {"/data", "a/../../etc", ""},
        {"/data", "/etc", ""},
        {"/data", "", ""},
        {"/data", "a//b", ""},
        {"", "a", ""}, // an unset base joins nothing
    };
    for (const Case& c : cases) {
        QanYPathSpecDirA base;
        base.SetPath(T(c.base).c_str());
        QanYPathSpecDirR relative;
        relative.SetPath(T(c.relative).c_str());
        const QanYPathSpecDirA joined = base.MakeSubDir(relative);
        EXPECT_EQ(std::string(joined.GetSlashText()), T(c.joined)) << c.base << " + " << c.relative;
        QanYPathSpecDirA appended(base);
        appended.AppendSubDir(relative);
        EXPECT_EQ(std::string(appended.GetSlashText()), T(c.joined));

        QanYPathSpecR file;
        file.SetPath(T(c.relative + "/IMG.JPG").c_str());
        const QanYPathSpecA path = base.MakeFilePath(file);
        EXPECT_EQ(path.IsSet(), !c.joined.empty()) << c.base << " + " << c.relative;
    }
    const QanYPathSpecDirA base = Dir("/data");
    struct Name {
        const char* name;
        bool accepted;
    };
    const Name names[] = {{"IMG.JPG", true}, {"..", false}, {".", false}, {"", false}};
    for (const Name& n : names) {
        QanYPathSpecFile file;
        file.SetFileName(n.name);
        EXPECT_EQ(base.MakeFilePath(file).IsSet(), n.accepted) << n.name;
    }
    QanYPathSpecFile slashed;
    slashed.SetBaseName("../../etc/passwd");
    EXPECT_FALSE(base.MakeFilePath(slashed).IsSet());
}

TEST_P(QanYPathSpecDirATest, RelativeFolders)
{
    QanYPathSpecDirR out;
    EXPECT_EQ(Dir("/A/B/C").MakeRelative(Dir("/A/B/C/"), out), 1);
    ASSERT_EQ(Dir("/A/B/C/").MakeRelative(Dir("/A/"), out), 0);
    EXPECT_EQ(std::string(out.GetTextCopy().GetText()), T("B/C/"));
    ASSERT_EQ(Dir("/A/x.y/").MakeRelative(Dir("/A"), out), 0);
    EXPECT_EQ(std::string(out.GetTextCopy().GetText()), T("x.y/"));
    ASSERT_EQ(Dir("/写/真").MakeRelative(Dir("/"), out), 0);
    EXPECT_EQ(std::string(out.GetTextCopy().GetText()), T("写/真/"));
    EXPECT_EQ(Dir("/A/B").MakeRelative(Dir("/C"), out), -1);
    EXPECT_EQ(Dir("/").MakeRelative(Dir("/C"), out), -1);
    EXPECT_EQ(QanYPathSpecDirA().MakeRelative(Dir("/C"), out), -1);

    EXPECT_STREQ(Dir("/a/my.photos/").GetLastFolder().GetBaseName().GetText(), T("my.photos").c_str());
    EXPECT_FALSE(Dir("/").GetLastFolder().IsSet());
    QanYPathSpecDirA parent;
    ASSERT_EQ(Dir("/a/b").GetParent(parent), 0);
    EXPECT_EQ(std::string(parent.GetSlashText()), T("/a/"));
    QanZString name;
    ASSERT_EQ(Dir("/a/写真").GetName(name), 0);
    EXPECT_EQ(std::string(name.GetText()), T("写真"));
}

TEST_P(QanYPathSpecDirATest, FileSystem)
{
    filetree::TempDir temp;
    QanYPathSpecDirA dir = Dir(temp.path() + "/one/写真");
    EXPECT_TRUE(dir.IsEmpty()); // missing
    EXPECT_EQ(dir.GetAttributes(), 0u);
    EXPECT_FALSE(dir.HasFileStatus());
    EXPECT_EQ(dir.GetFreeSpace(), -1);
    EXPECT_TRUE(dir.MakeDirectory());
    EXPECT_TRUE(dir.HasFileStatus());
    EXPECT_EQ(dir.GetAttributes(), QanYPathSpecDirA::kAttributeDirectory);
    EXPECT_GE(dir.GetFreeSpace(), 0);
    EXPECT_TRUE(dir.IsEmpty());

    std::ofstream(temp.path() + "/one/写真/f") << "x";
    EXPECT_FALSE(dir.IsEmpty());
    EXPECT_FALSE(dir.RemoveDirectory());
    EXPECT_TRUE(platform::isDirectory((temp.path() + "/one/写真").c_str()));
    std::remove((temp.path() + "/one/写真/f").c_str());
    EXPECT_TRUE(dir.RemoveDirectory());
    EXPECT_FALSE(platform::isDirectory((temp.path() + "/one/写真").c_str()));

    const QanYPathSpecDirA hidden = Dir(temp.path() + "/.hidden");
    ASSERT_TRUE(hidden.MakeDirectory());
    EXPECT_EQ(hidden.GetAttributes(), QanYPathSpecDirA::kAttributeDirectory | QanYPathSpecDirA::kAttributeHidden);
    const QanYPathSpecDirA readOnly = Dir(temp.path() + "/ro");
    ASSERT_TRUE(readOnly.MakeDirectory());
    chmod((temp.path() + "/ro").c_str(), 0555);
    EXPECT_EQ(readOnly.GetAttributes(), QanYPathSpecDirA::kAttributeDirectory | QanYPathSpecDirA::kAttributeReadOnly);

    QanYPathSpecDirA empty;
    EXPECT_FALSE(empty.MakeDirectory());
    EXPECT_FALSE(empty.RemoveDirectory());

    EXPECT_TRUE(Dir("/").IsRoot());
    EXPECT_FALSE(Dir("/a").IsRoot());
    QanZString root;
    Dir("/a").GetRoot(root, true);
    EXPECT_STREQ(root.GetText(), "/");
    Dir("rel").GetRoot(root, false);
    EXPECT_STREQ(root.GetText(), "");
    EXPECT_EQ(Dir("/a").GetDriveNumber(), -1);
}

TEST_P(QanYPathSpecDirATest, CopiesAndAssignment)
{
    const QanYPathSpecDirA dir = Dir("/a/写");
    (void)dir.GetPathText(); // fill a cache before copying
    QanYPathSpecDirA copy(dir);
    EXPECT_TRUE(copy.IsEqual(dir));
    EXPECT_EQ(copy.GetCodePage(), dir.GetCodePage());
    QanYPathSpecDirA assigned = Dir("/other");
    (void)assigned.GetPathText();
    assigned = dir;
    EXPECT_EQ(assigned.GetSystemPath(), "/a/写"); // the cache followed the change
    QanYPathSpecString& base = assigned;
    EXPECT_TRUE(base.IsEqual(copy));
}

INSTANTIATE_TEST_SUITE_P(CodePages, QanYPathSpecDirATest,
                         ::testing::Values(kAnsi, kUtf8, kEncoded));

} // namespace
