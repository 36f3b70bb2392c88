#include "qanbasiclibs/qany/path/QanYPathComponents.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

std::vector<std::u16string> Components(const QanYPathComponents& c)
{
    std::vector<std::u16string> out;
    for (int32_t i = 0; i < c.GetComponentCount(); ++i)
        out.push_back(c.GetComponent(i));
    return out;
}

std::u16string FileName(const QanYPathComponents& c)
{
    return c.GetFileName() ? c.GetFileName() : u"";
}

// Keeps the process-wide base path empty around each test.
class QanYPathComponentsTest : public ::testing::Test {
protected:
    void SetUp() override { m_Saved = QanYPathComponents::GetBaseText(); }
    void TearDown() override
    {
        if (!m_Saved.empty())
            QanYPathComponents::SetBase(m_Saved.c_str());
    }
    std::u16string m_Saved;
};

TEST_F(QanYPathComponentsTest, ParseAndNormaliseTable)
{
    struct Case {
        const char16_t* text;
        bool normalise;
        std::vector<std::u16string> components;
        std::u16string fileName;
    };
    const Case cases[] = {
        {u"/dir/file.txt", false, {u"/", u"dir/"}, u"file.txt"},
        {u"/a/./b/../c/", true, {u"/", u"a/", u"c/"}, u""},
        {u"/../a", true, {u"/"}, u"a"},
        {u"../../a/../b", true, {u"../", u"../"}, u"b"}, // the later pair collapses too
        {u"./a/./b", true, {u"./", u"a/"}, u"b"},
        {u"a//b", false, {u"a/"}, u"b"},                  // a doubled separator is dropped
        {u"//server/share/f", false, {u"/", u"server/", u"share/"}, u"f"},
        {u"C:\\dir\\file.txt", false, {}, u"C:\\dir\\file.txt"}, // no drives, no backslash separators
        {u"/写真/IMG.JPG", true, {u"/", u"写真/"}, u"IMG.JPG"},
        {u"a/..", true, {}, u""},
        {u"..", false, {u"../"}, u""},
        {u"/a/b/..", true, {u"/", u"a/"}, u""},
        {nullptr, false, {}, u""},
    };
    for (const Case& c : cases) {
        const QanYPathComponents model(c.text, c.normalise);
        EXPECT_EQ(Components(model), c.components) << (c.text ? std::string(c.text, c.text + 1) : "(null)");
        EXPECT_EQ(FileName(model), c.fileName);
    }
}

TEST_F(QanYPathComponentsTest, TextsAndQueries)
{
    QanYPathComponents model(u"/dir/sub/photo.jpg", true);
    EXPECT_EQ(model.GetText(-1), u"/dir/sub/");
    EXPECT_EQ(model.GetText(2), u"/dir/");
    EXPECT_EQ(model.GetText(99), u"/dir/sub/");
    EXPECT_EQ(model.GetComponentsText(0), u"");
    EXPECT_EQ(model.GetFullText(), u"/dir/sub/photo.jpg");
    EXPECT_TRUE(model.IsRooted());
    EXPECT_TRUE(model.IsRootedFile());
    EXPECT_EQ(model.GetComponent(-1), nullptr);
    EXPECT_EQ(model.GetComponent(3), nullptr);

    model.MakeFileNameAFolder();
    EXPECT_EQ(model.GetFullText(), u"/dir/sub/photo.jpg/");
    EXPECT_FALSE(model.IsRootedFile());

    QanYPathComponents bare(u"name", false);
    EXPECT_FALSE(bare.IsRooted());
    bare.MakeFileNameAFolder();
    EXPECT_EQ(bare.GetFullText(), u"/name/");

    bare.Clear();
    EXPECT_EQ(bare.GetComponentCount(), 0);
    EXPECT_EQ(bare.GetFileName(), nullptr);
}

TEST_F(QanYPathComponentsTest, CombineAppendsOrReplaces)
{
    QanYPathComponents model(u"/a/f", false);
    EXPECT_TRUE(model.Combine(u"x/y", true));
    EXPECT_EQ(model.GetFullText(), u"/a/x/y");
    EXPECT_TRUE(model.Combine(u"/z/", true)); // an absolute text replaces the folders
    EXPECT_EQ(model.GetFullText(), u"/z/y");   // an empty last piece keeps the file name
    EXPECT_TRUE(model.Combine(u"../../w", true));
    EXPECT_EQ(model.GetFullText(), u"/w");
    EXPECT_TRUE(model.Combine(u"a:b", false)); // a colon is an ordinary character
    EXPECT_EQ(model.GetFullText(), u"/a:b");

    const QanYPathComponents base(u"/base/", false);
    const QanYPathComponents joined(base, QanYPathComponents(u"../other/f.txt", false));
    EXPECT_EQ(joined.GetFullText(), u"/other/f.txt");
    const QanYPathComponents fromText(base, u"sub/g");
    EXPECT_EQ(fromText.GetFullText(), u"/base/sub/g");
    QanYPathComponents copy;
    copy.Assign(fromText);
    EXPECT_EQ(copy.GetFullText(), u"/base/sub/g");
    EXPECT_TRUE(copy.SetPath(nullptr));
    EXPECT_EQ(copy.GetFullText(), u"");
}

TEST_F(QanYPathComponentsTest, RelativePathsResolveAgainstTheBase)
{
    QanYPathComponents model(u"sub/x.jpg", true);
    EXPECT_FALSE(model.IsRooted());

    EXPECT_FALSE(QanYPathComponents::SetBase(u"relative/"));
    EXPECT_TRUE(QanYPathComponents::SetBase(u"/work/./dir/../file.txt"));
    EXPECT_EQ(QanYPathComponents::GetBaseText(), u"/work/");
    EXPECT_FALSE(QanYPathComponents::SetBase(u"relative/")); // keeps the previous base
    EXPECT_EQ(QanYPathComponents::GetBaseText(), u"/work/");

    const QanYPathComponents resolved(u"sub/../x.jpg", true);
    EXPECT_EQ(resolved.GetFullText(), u"/work/x.jpg");
    const QanYPathComponents dotted(u"./a/b", true);
    EXPECT_EQ(dotted.GetFullText(), u"/work/a/b");
    const QanYPathComponents absolute(u"/other/y", true);
    EXPECT_EQ(absolute.GetFullText(), u"/other/y");
}

TEST(QanYPathComponentsOem, RoundTripsThroughTheMultibyteCodePage)
{
    auto narrow = QanYWideToOem(u"写真/ü.jpg");
    ASSERT_NE(narrow, nullptr);
    EXPECT_STREQ(narrow.get(), "写真/ü.jpg");
    int32_t length = 0;
    auto wide = QanYOemToWide(narrow.get(), &length);
    ASSERT_NE(wide, nullptr);
    EXPECT_EQ(std::u16string(wide.get()), u"写真/ü.jpg");
    EXPECT_EQ(length, 9);
    EXPECT_EQ(QanYOemToWide("caf\xE9", &length), nullptr);
    const char16_t lone[] = {u'a', 0xD800, 0};
    EXPECT_EQ(QanYWideToOem(lone), nullptr);
    EXPECT_EQ(QanYWideToOem(nullptr), nullptr);
}

} // namespace
