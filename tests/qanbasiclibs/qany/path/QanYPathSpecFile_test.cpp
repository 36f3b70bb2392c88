#include "qanbasiclibs/qany/path/QanYPathSpecFile.h"

#include <gtest/gtest.h>

#include <string>

#include "PathTestSupport.h"
#include "qanbasiclibs/qany/path/QanYPathSpecR.h"

namespace {

constexpr int32_t kUtf8 = QanZString::kCodePageUtf8;
constexpr int32_t kEncoded = QanZString::kCodePageEncoded;

// Runs each test in both code pages a path may be held in.
class QanYPathSpecFileTest : public ::testing::TestWithParam<int32_t> {
protected:
    int32_t CodePage() const { return GetParam(); }
    std::string T(const std::string& utf8) const { return pathtest::InCodePage(utf8, CodePage()); }
    pathtest::ScopedCodePages m_CodePages{kUtf8, GetParam()};
};

TEST_P(QanYPathSpecFileTest, SplitTable)
{
    struct Case {
        std::string name;
        std::string base;
        std::string extension;
        int32_t kind;
    };
    const Case cases[] = {
        {"IMG_0001.JPG", "IMG_0001", ".JPG", 101},
        {"archive.tar.gz", "archive.tar", ".gz", -1},
        {".profile", "", ".profile", -1},
        {"name.", "name", ".", -1},
        {"README", "README", "", 0},
        {"dir.d/file", "dir", ".d/file", -1}, // a name is expected to be a last component
        {"写真.ORF", "写真", ".ORF", 222},
        {"a\\b.cr2", "a\\b", ".cr2", 204},
        {"", "", "", 0},
    };
    for (const Case& c : cases) {
        QanYPathSpecFile file;
        file.SetFileKindId(7);
        ASSERT_EQ(file.SetFileName(T(c.name).c_str()), 0) << c.name;
        EXPECT_EQ(std::string(file.GetBaseName().GetText()), T(c.base)) << c.name;
        EXPECT_EQ(std::string(file.GetFileKind().GetTextCopy().GetText()), T(c.extension)) << c.name;
        EXPECT_EQ(file.GetFileKind().GetFileKind(), c.kind) << c.name;
        EXPECT_EQ(file.GetFileKindId(), -1) << c.name;
        EXPECT_EQ(std::string(file.GetFileName().GetText()), T(c.name)) << c.name;
        EXPECT_EQ(file.IsSet(), !c.base.empty()) << c.name;
        std::u16string wide;
        file.GetFileNameW(wide);
        QanYPathSpecFile fromWide(wide);
        EXPECT_TRUE(fromWide.IsEqualFile(file)) << c.name;
    }
    QanYPathSpecFile file("x.jpg");
    file.SetFileName(static_cast<const char*>(nullptr));
    EXPECT_FALSE(file.IsSet());
    EXPECT_EQ(file.GetFileKind().GetFileKind(), 0);
}

TEST_P(QanYPathSpecFileTest, ShortenedNamesKeepTheExtension)
{
    const QanYPathSpecFile file("IMG_0001.JPG");
    struct Case {
        int32_t maxLen;
        const char* expected;
    };
    const Case cases[] = {{10, "IMG_00.JPG"}, {4, ".JPG"}, {3, ".JP"}, {-1, "IMG_0001.JPG"}, {0, ""}, {100, "IMG_0001.JPG"}};
    for (const Case& c : cases)
        EXPECT_STREQ(file.GetString(c.maxLen).GetText(), c.expected) << c.maxLen;

    // A cut never splits a character of the base name.
    const QanYPathSpecFile photo(T("写真.jpg").c_str());
    const QanZString cut = photo.GetString(CodePage() == kEncoded ? 10 : 8);
    EXPECT_EQ(std::string(cut.GetText()), T("写.jpg"));
}

TEST_P(QanYPathSpecFileTest, EqualityAndAssignment)
{
    const QanYPathSpecFile a("IMG.JPG");
    const QanYPathSpecFile b("img.TIF");
    const QanYPathSpecFile c("IMG.jpg");
    const QanYPathSpecFile d("IMG.JPG");
    EXPECT_FALSE(a.IsEqual(b)); // base names byte for byte
    EXPECT_FALSE(a.IsEqualFile(c)); // file names byte for byte, extension included
    EXPECT_TRUE(a.GetFileKind().IsEqual(c.GetFileKind())); // while kinds ignore case
    EXPECT_TRUE(a.IsEqualFile(d));

    QanYPathSpecFile base;
    base.SetFileKind(QanYPathSpecFileKind(".tif"));
    base.Assign(a); // base name only
    EXPECT_STREQ(base.GetFileName().GetText(), "IMG.tif");
    QanYPathSpecFile whole;
    whole.AssignFile(a);
    EXPECT_STREQ(whole.GetFileName().GetText(), "IMG.JPG");
    QanYPathSpecFile copy(whole);
    EXPECT_TRUE(copy.IsEqualFile(a));

    whole.SetBaseName("other");
    EXPECT_STREQ(whole.GetFileName().GetText(), "other.JPG");
    whole.MakeLowerFileKind();
    EXPECT_STREQ(whole.GetFileName().GetText(), "other.jpg");
    whole.MakeUpperFileKind();
    whole.ClearFileKind();
    EXPECT_STREQ(whole.GetFileName().GetText(), "other");
    whole.Clear();
    EXPECT_FALSE(whole.IsSet());
    QanZString text;
    EXPECT_EQ(a.GetText(text), 0);
    EXPECT_STREQ(text.GetText(), "IMG.JPG");
}

TEST_P(QanYPathSpecFileTest, ConvertingSetters)
{
    QanYPathSpecFile file;
    ASSERT_EQ(file.SetFileName(QanZString("写真.jpg", INT32_MAX, kUtf8)), 0);
    EXPECT_EQ(std::string(file.GetFileName().GetText()), T("写真.jpg"));
    ASSERT_EQ(file.SetBaseName(QanZString("\x8E\xCA", INT32_MAX, 932)), 0);
    EXPECT_EQ(std::string(file.GetFileName().GetText()), T("写.jpg"));
    // A name the code page cannot hold is refused and nothing changes.
    EXPECT_NE(file.SetFileName(QanZString("caf\xE9.jpg", INT32_MAX, CodePage() == kEncoded ? kUtf8 : 932)), 0);
    EXPECT_EQ(std::string(file.GetFileName().GetText()), T("写.jpg"));
    const char16_t lone[] = {u'a', 0xD800, u'.', u'j', 0};
    if (CodePage() != kEncoded) {
        EXPECT_EQ(file.SetFileNameW(lone), -1);
        EXPECT_EQ(file.SetBaseNameW(lone), -1);
        EXPECT_EQ(std::string(file.GetFileName().GetText()), T("写.jpg"));
    }
    EXPECT_EQ(file.SetBaseNameW(u"ü"), 0);
    std::u16string wide;
    EXPECT_EQ(file.GetBaseNameW(wide), u"ü");
    EXPECT_EQ(file.GetFileNameW(wide), u"ü.jpg");
}

TEST_P(QanYPathSpecFileTest, FoldersKeepTheirWholeName)
{
    QanYPathSpecFolder folder;
    folder.SetFolderName("my.photos");
    EXPECT_STREQ(folder.GetBaseName().GetText(), "my.photos");
    EXPECT_STREQ(folder.GetFileKind().GetTextCopy().GetText(), "");
    QanZString out;
    folder.ToDirR().GetText(out);
    EXPECT_STREQ(out.GetText(), "my.photos/");
    folder.SetFolderName(QanZString("", INT32_MAX, kUtf8));
    EXPECT_FALSE(folder.IsSet());
    folder.SetFileName("a.b"); // a folder splits like any file name
    EXPECT_STREQ(folder.GetBaseName().GetText(), "a");
}

INSTANTIATE_TEST_SUITE_P(CodePages, QanYPathSpecFileTest, ::testing::Values(QanZString::kCodePageUtf8,
                                                                             QanZString::kCodePageEncoded));

} // namespace
