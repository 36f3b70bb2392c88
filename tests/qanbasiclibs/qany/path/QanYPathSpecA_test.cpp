#include "qanbasiclibs/qany/path/QanYPathSpecA.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <fstream>
#include <string>
#include <sys/stat.h>
#include <thread>
#include <vector>

#include "PathTestSupport.h"
#include "qanbasiclibs/qany/path/QanYPathSpecText.h"

namespace {

constexpr int32_t kAnsi = QanZString::kCodePageAnsi;
constexpr int32_t kUtf8 = QanZString::kCodePageUtf8;
constexpr int32_t kEncoded = QanZString::kCodePageEncoded;

class QanYPathSpecATest : public ::testing::TestWithParam<int32_t> {
protected:
    void SetUp() override
    {
        ASSERT_FALSE(m_Temp.path().empty());
        ASSERT_TRUE(m_Cwd.ok());
    }
    int32_t CodePage() const { return GetParam(); }
    std::string T(const std::string& utf8) const { return pathtest::InCodePage(utf8, CodePage()); }
    QanYPathSpecA Path(const std::string& utf8) const
    {
        QanYPathSpecA path;
        EXPECT_EQ(path.SetPath(T(utf8).c_str()), 0) << utf8;
        return path;
    }
    static std::string Utf8Of(const QanZString& text, int32_t codePage)
    {
        std::string out;
        EXPECT_EQ(QanYPathSpecToSystemPath(text.GetText(), codePage, &out), 0);
        return out;
    }
    const std::string& Cwd() const { return m_Temp.path(); }

    pathtest::ScopedCodePages m_CodePages{kUtf8, GetParam()};
    filetree::TempDir m_Temp;
    pathtest::ScopedCwd m_Cwd{m_Temp.path()};
};

// Path texts of every kind: the folder part and file name they give.
TEST_P(QanYPathSpecATest, PathTextTable)
{
    const std::string cwd = Cwd();
    const size_t cut = cwd.rfind('/');
    const std::string parent = cwd.substr(0, cut + 1);
    const std::string last = cwd.substr(cut + 1);
    struct Case {
        std::string input;
        std::string folder; // with its trailing '/'
        std::string name;
    };
    const Case cases[] = {
        {"/photos/IMG_0001.JPG", "/photos/", "IMG_0001.JPG"},
        {"rel/IMG.JPG", cwd + "/rel/", "IMG.JPG"},
        {"./a/../b.jpg", cwd + "/", "b.jpg"},
        {"sub/..", parent, last},
        {"/a/./b/../c.jpg", "/a/", "c.jpg"},
        {"/photos/", "/photos/", ""},
        {"/photos", "/", "photos"},
        {"/", "/", ""},
        {"/x.jpg", "/", "x.jpg"},
        {"/a/b/..", "/", "a"},
        {"/../../x", "/", "x"},
        {"//a//b.jpg", "/a/", "b.jpg"},
        {"/写真/ü.ORF", "/写真/", "ü.ORF"},
        {"/tmp/ space .jpg", "/tmp/", " space .jpg"},
        {"C:\\photos\\IMG.JPG", cwd + "/", "C:\\photos\\IMG.JPG"},
        {"/a\\b/c\\d.jpg", "/a\\b/", "c\\d.jpg"},
        {"/a/.hidden", "/a/", ".hidden"},
        {"/a/name.", "/a/", "name."},
    };
    for (const Case& c : cases) {
        const QanYPathSpecA path = Path(c.input);
        EXPECT_EQ(std::string(path.GetDirectoryText().GetText()), T(c.folder)) << c.input;
        EXPECT_EQ(std::string(path.GetFileName().GetText()), T(c.name)) << c.input;
        // A name that is all extension (.hidden) leaves the base name empty.
        EXPECT_EQ(path.IsSet(), !c.name.empty() && c.name[0] != '.') << c.input;
        const std::string full = c.folder + c.name;
        const std::string native = full.size() > 1 && full.back() == '/' ? full.substr(0, full.size() - 1) : full;
        EXPECT_EQ(std::string(path.GetPath(true, false).GetText()), T(full)) << c.input;
        EXPECT_EQ(path.GetPath(false, true).GetCodePage(), CodePage());
        EXPECT_EQ(path.GetSystemPath(), native) << c.input;
        const std::string text = CodePage() == kEncoded ? pathtest::Marked(native) : native;
        EXPECT_EQ(std::string(path.GetPathText()), text) << c.input;
        std::u16string wide;
        ASSERT_EQ(QanYPathSpecTextToWide(native.c_str(), kUtf8, &wide), 0);
        EXPECT_EQ(path.GetPathW(true, false), wide) << c.input;
        QanZString plain;
        EXPECT_EQ(path.GetText(plain, false), 0);
        EXPECT_EQ(std::string(plain.GetText()), T(c.folder + c.name)) << c.input;

        // The record text restores the path.
        QanZString record;
        ASSERT_EQ(path.GetText(record, true), 0) << c.input;
        QanYPathSpecA read;
        EXPECT_EQ(read.SetString(record.GetText(), true), 0) << c.input;
        EXPECT_EQ(read.GetSystemPath(), path.GetSystemPath()) << c.input;
        // The system path, given back as a plain text, names the same file.
        QanYPathSpecA again;
        QanZString system(path.GetSystemPath().c_str(), INT32_MAX, kUtf8);
        EXPECT_EQ(again.SetPath(system), 0);
        if (!c.name.empty()) {
            EXPECT_TRUE(again.IsEqual(path)) << c.input;
        }
    }
}

TEST_P(QanYPathSpecATest, LinksAreNotFollowed)
{
    const std::string target = Cwd() + "/target/deeper";
    ASSERT_EQ(system(("mkdir -p " + pathtest::ShellQuote(target)).c_str()), 0);
    ASSERT_EQ(symlink(target.c_str(), (Cwd() + "/link").c_str()), 0);
    // Lexically link/.. is the folder holding the link, not the target's parent.
    EXPECT_EQ(Path("link/../x.jpg").GetSystemPath(), Cwd() + "/x.jpg");
    EXPECT_EQ(Path("link/a.jpg").GetSystemPath(), Cwd() + "/link/a.jpg");
    QanYPathSpecDirA out;
    EXPECT_TRUE(Path("link").ToDirectory(out)); // the system follows the link itself
    EXPECT_EQ(out.GetSystemPath(), Cwd() + "/link");
}

TEST_P(QanYPathSpecATest, FileNamesThatAreNotUtf8)
{
    QanYPathSpecA path;
    const int16_t rc = path.SetPath("/photos/caf\xE9.jpg");
    if (CodePage() == kEncoded) {
        EXPECT_NE(rc, 0); // the encoded form carries UTF-16 only
        EXPECT_FALSE(path.IsSet());
    } else {
        ASSERT_EQ(rc, 0); // bytes pass unchanged
        EXPECT_EQ(path.GetSystemPath(), "/photos/caf\xE9.jpg");
        EXPECT_STREQ(path.GetPathText(), "/photos/caf\xE9.jpg");
        EXPECT_TRUE(path.GetPathW(true, false).empty()); // no UTF-16 form
    }
}

TEST_P(QanYPathSpecATest, FailingSettersLeaveThePathUnchangedAndFailedReadsClearIt)
{
    QanYPathSpecA path = Path("/photos/IMG_0001.JPG");
    (void)path.GetPathText();
    const std::string before = path.GetSystemPath();
    auto unchanged = [&](const char* what) {
        EXPECT_EQ(path.GetSystemPath(), before) << what;
        EXPECT_STREQ(path.GetFileName().GetText(), T("IMG_0001.JPG").c_str()) << what;
        EXPECT_STREQ(path.m_dir.GetSlashText(), T("/photos/").c_str()) << what;
    };
    EXPECT_EQ(path.SetPath(("/" + std::string(5000, 'a') + "/x.jpg").c_str()), -1);
    unchanged("longer than the system allows");
    EXPECT_EQ(path.SetPath(QanZString("/x/y.jpg", INT32_MAX, QanZString::kCodePageNotSet)), -1);
    unchanged("string without code page");
    const char16_t lone[] = {u'/', u'a', 0xD800, u'.', u'j', 0};
    EXPECT_NE(path.SetPath(lone), 0);
    unchanged("unpaired surrogate");
    if (CodePage() == kEncoded) {
        EXPECT_NE(path.SetPath("/x/\x90\xA0.jpg"), 0);
        unchanged("broken encoded text");
    } else {
        EXPECT_NE(path.SetPath(QanZString("/x/\x81", INT32_MAX, 932)), 0); // a lead byte without its trail
        unchanged("broken Shift-JIS text");
    }
    EXPECT_EQ(path.SetDirectory(QanYPathSpecDirA()), -1);
    unchanged("unset folder");
    // A remembered path that cannot be read leaves none, as with folders.
    struct Refused {
        const char* what;
        std::string text;
        bool serialised;
        int16_t rc;
    } refused[] = {
        {"bad record type", "2006\"/x/y\"", true, -1},
        {"short record", "0009\"/x/y\"", true, -4},
        {"cut header", "000", true, -4},
        {"plain text too long", "/" + std::string(5000, 'a'), false, -1},
    };
    for (const Refused& r : refused) {
        QanYPathSpecA reader = path;
        EXPECT_EQ(reader.SetString(r.text.c_str(), r.serialised), r.rc) << r.what;
        EXPECT_FALSE(reader.IsSet()) << r.what;
        EXPECT_TRUE(reader.GetSystemPath().empty()) << r.what;
        if (r.serialised) {
            QanYPathSpecDirA folder = path.m_dir;
            EXPECT_NE(folder.SetString(r.text.c_str()), 0) << r.what;
            EXPECT_FALSE(folder.IsSet()) << r.what;
        }
    }
    EXPECT_EQ(path.SetString("0006\"/x/y\"1004ABCD", true), 0); // a shell item record is read over
    EXPECT_EQ(path.GetSystemPath(), "/x/y");
    EXPECT_EQ(path.SetString("", true), 0);
    EXPECT_FALSE(path.IsSet());
}

TEST_P(QanYPathSpecATest, TooLongForARecordIsAnError)
{
    // A full path the system accepts always fits a record; a long folder set
    // directly does not.
    QanYPathSpecDirA folder;
    folder.SetPath(T("/" + std::string(9300, 'a')).c_str());
    QanYPathSpecA path = Path("/x/IMG.JPG");
    ASSERT_EQ(path.SetDirectory(folder), 0);
    ASSERT_TRUE(path.IsSet());
    QanZString record;
    EXPECT_EQ(path.GetText(record, true), -1);
    EXPECT_TRUE(record.IsEmpty());
}

TEST_P(QanYPathSpecATest, EqualityAndComparison)
{
    EXPECT_TRUE(QanYPathSpecA().IsEqual(QanYPathSpecA()));
    EXPECT_FALSE(QanYPathSpecA().IsEqual(Path("/a/b.jpg")));
    EXPECT_TRUE(Path("/a/b.jpg").IsEqual(Path("/a/./c/../b.jpg")));
    EXPECT_FALSE(Path("/a/IMG.JPG").IsEqual(Path("/a/img.jpg")));
    EXPECT_FALSE(Path("/a/IMG.JPG").IsEqual(Path("/a/IMG.jpg")));
    EXPECT_TRUE(Path("/a/IMG.JPG").IsNotEqual(Path("/A/IMG.JPG")));
    EXPECT_EQ(Path("/a/IMG_1.JPG").CompareWithoutExtension(Path("/a/IMG_1.dng")), 0);
    EXPECT_NE(Path("/a/IMG_1.JPG").CompareWithoutExtension(Path("/A/img_1.JPG")), 0);
    EXPECT_LT(Path("/a/a.x").CompareWithoutExtension(Path("/a/b.x")), 0);
}

TEST_P(QanYPathSpecATest, PartsAndKinds)
{
    QanYPathSpecA path = Path("/photos/IMG_0001.jpg");
    EXPECT_EQ(path.GetFileKind().GetFileKind(), 101);
    path.SetFileKindId(201);
    EXPECT_EQ(path.GetFileKindId(), 201);
    EXPECT_EQ(std::string(path.GetPath(true, false).GetText()), T("/photos/IMG_0001.jpg"));
    path.MakeUpperFileKind();
    EXPECT_EQ(std::string(path.GetPath(true, false).GetText()), T("/photos/IMG_0001.JPG"));
    EXPECT_EQ(path.GetSystemPath(), "/photos/IMG_0001.JPG");
    path.MakeLowerFileKind();
    EXPECT_EQ(path.GetSystemPath(), "/photos/IMG_0001.jpg");
    EXPECT_EQ(path.SetExtension(".cr2"), 0);
    EXPECT_EQ(path.GetSystemPath(), "/photos/IMG_0001.cr2");
    EXPECT_STREQ(path.GetExtension().GetText(), ".cr2");
    EXPECT_EQ(path.GetFileKindId(), -1);
    EXPECT_EQ(path.SetFileName(T("写真.NEF").c_str()), 0);
    EXPECT_EQ(path.GetSystemPath(), "/photos/写真.NEF");
    EXPECT_EQ(path.GetFileNameW(), u"写真.NEF");
    EXPECT_EQ(path.SetBaseName(QanZString("ü", INT32_MAX, kUtf8)), 0);
    EXPECT_EQ(path.GetSystemPath(), "/photos/ü.NEF");
    EXPECT_EQ(path.SetBaseName(T("x").c_str()), 0);
    EXPECT_EQ(path.GetSystemPath(), "/photos/x.NEF");
    EXPECT_STREQ(path.GetName().GetText(), "x.NEF");

    QanZString base;
    path.GetBaseName(base, true);
    EXPECT_EQ(Utf8Of(base, CodePage()), "/photos/x");
    path.GetBaseName(base, false);
    EXPECT_STREQ(base.GetText(), "x");
    std::u16string wide;
    EXPECT_EQ(path.GetBaseNameW(wide, true), u"/photos/x");
    const QanYPathSpecA root = Path("/name.ext");
    root.GetBaseName(base, true);
    EXPECT_EQ(Utf8Of(base, CodePage()), "/name");

    QanYPathSpecDirA other;
    other.SetPath(T("/other").c_str());
    EXPECT_EQ(path.SetDirectory(other), 0);
    EXPECT_EQ(path.GetSystemPath(), "/other/x.NEF");
    EXPECT_TRUE(path.GetDirectory().IsEqual(other));
    EXPECT_TRUE(path.GetFilePart().IsEqualFile(QanYPathSpecFile(T("x.NEF").c_str())));
    QanZString rootText;
    path.GetRoot(rootText, true);
    EXPECT_STREQ(rootText.GetText(), "/");
    EXPECT_EQ(path.GetDriveNumber(), -1);

    path.Clear();
    EXPECT_FALSE(path.IsSet());
    EXPECT_STREQ(path.GetPathText(), "");
    path.SetFileName("bare.jpg");
    EXPECT_STREQ(path.GetPathText(), ""); // no folder part: no path text
    EXPECT_STREQ(path.GetPath(true, false).GetText(), "bare.jpg");
}

TEST_P(QanYPathSpecATest, DisplayString)
{
    const QanYPathSpecA path = Path("/abcdef/ghij/IMG_0001.JPG");
    struct Case {
        int32_t maxLength;
        const char* expected;
    };
    const Case cases[] = {
        {-1, "/abcdef/ghij/IMG_0001.JPG"}, {100, "/abcdef/ghij/IMG_0001.JPG"}, {13, "IMG_0001.JPG"},
        {12, "IMG_0001.JPG"}, {10, "IMG_00.JPG"}, {20, "...ghij/IMG_0001.JPG"}, {16, ".../IMG_0001.JPG"},
    };
    for (const Case& c : cases) {
        QanZString out;
        path.GetPathString(out, c.maxLength);
        EXPECT_EQ(Utf8Of(out, CodePage()), c.expected) << c.maxLength;
        if (c.maxLength >= 0) {
            EXPECT_LE(out.GetLength(), c.maxLength);
        }
    }
    QanZString out;
    Path("/x.jpg").GetPathString(out, -1);
    EXPECT_EQ(Utf8Of(out, CodePage()), "/x.jpg");
}

TEST_P(QanYPathSpecATest, JoinsAndCopies)
{
    QanYPathSpecDirA base;
    base.SetPath(T("/data").c_str());
    QanYPathSpecR relative;
    relative.SetPath(T("Presets/a.kvf").c_str());
    EXPECT_EQ(QanYPathSpecA(base, relative).GetSystemPath(), "/data/Presets/a.kvf");
    relative.SetPath(T("../a.kvf").c_str());
    EXPECT_FALSE(QanYPathSpecA(base, relative).IsSet());
    relative.SetPath(T("a.kvf").c_str());
    QanYPathSpecR bare;
    bare.SetPath(T("a.kvf").c_str());
    EXPECT_EQ(QanYPathSpecA(base, bare).GetSystemPath(), "/data/a.kvf");
    EXPECT_EQ(QanYPathSpecA(base, QanYPathSpecFile(T("b.jpg").c_str())).GetSystemPath(), "/data/b.jpg");
    EXPECT_FALSE(QanYPathSpecA(base, QanYPathSpecFile("..")).IsSet());

    QanYPathSpecDirA folder;
    folder.SetPath(T("/data/my.photos/").c_str());
    const QanYPathSpecA asFile(folder);
    EXPECT_STREQ(asFile.GetFileName().GetText(), T("my.photos").c_str());
    EXPECT_STREQ(asFile.m_dir.GetSlashText(), T("/data/").c_str());

    QanYPathSpecA source = Path("/a/b.jpg");
    ASSERT_EQ(source.SetRecordedFileSize(12345), 0);
    (void)source.GetPathText();
    QanYPathSpecA copy(source);
    ASSERT_NE(copy.GetRecordedFileSize(), nullptr);
    EXPECT_EQ(*copy.GetRecordedFileSize(), 12345u);
    EXPECT_TRUE(copy.IsEqual(source));
    QanYPathSpecA assigned = Path("/z/z.jpg");
    (void)assigned.GetPathText();
    EXPECT_EQ(assigned.GetRecordedFileSize(), nullptr);
    assigned = source;
    EXPECT_EQ(assigned.GetSystemPath(), "/a/b.jpg");
    EXPECT_EQ(*assigned.GetRecordedFileSize(), 12345u);
    assigned.Clear();
    EXPECT_NE(assigned.GetRecordedFileSize(), nullptr); // a listing's record outlives Clear
}

TEST_P(QanYPathSpecATest, ToDirectory)
{
    QanYPathSpecDirA out;
    out.SetPath(T("/untouched").c_str());
    const QanYPathSpecA folder = Path(Cwd());
    EXPECT_TRUE(folder.ToDirectory(out));
    EXPECT_EQ(out.GetSystemPath(), Cwd());
    std::ofstream(Cwd() + "/file.jpg") << "x";
    out.SetPath(T("/untouched").c_str());
    EXPECT_FALSE(Path(Cwd() + "/file.jpg").ToDirectory(out));
    EXPECT_FALSE(Path(Cwd() + "/missing").ToDirectory(out));
    EXPECT_EQ(out.GetSystemPath(), "/untouched");
}

TEST_P(QanYPathSpecATest, CacheKeyFollowsTheFileOnDisk)
{
    const std::string file = Cwd() + "/IMG_0001.JPG";
    std::ofstream(file, std::ios::binary) << "first";
    const QanYPathSpecA path = Path(file);
    const uint64_t first = path.GetCacheManKey().GetValue();
    EXPECT_EQ(path.GetCacheManKey().GetValue(), first);
    EXPECT_EQ(QanYPathSpecA(path).GetCacheManKey().GetValue(), first);
    EXPECT_NE(first, 0u);

    // Replaced by another file of the same size and time: a new inode.
    struct stat st;
    ASSERT_EQ(stat(file.c_str(), &st), 0);
    std::ofstream(file + ".new", std::ios::binary) << "other";
    const timespec times[2] = {st.st_mtim, st.st_mtim};
    ASSERT_EQ(utimensat(AT_FDCWD, (file + ".new").c_str(), times, 0), 0);
    ASSERT_EQ(rename((file + ".new").c_str(), file.c_str()), 0);
    const uint64_t replaced = path.GetCacheManKey().GetValue();
    EXPECT_NE(replaced, first);

    // Rewritten in place with another size.
    std::ofstream(file, std::ios::binary | std::ios::app) << "+";
    EXPECT_NE(path.GetCacheManKey().GetValue(), replaced);

    // Another name, and a missing file keyed by its name alone.
    EXPECT_NE(Path(Cwd() + "/img_0001.jpg").GetCacheManKey().GetValue(), path.GetCacheManKey().GetValue());
    const QanYPathSpecA missing = Path(Cwd() + "/missing.jpg");
    QanZCacheManKey byName;
    byName.AddString(missing.GetPathText());
    EXPECT_EQ(missing.GetCacheManKey().GetValue(), byName.GetValue());
}

TEST_P(QanYPathSpecATest, SeveralThreadsReadOnePath)
{
    for (int round = 0; round < 20; ++round) {
        const QanYPathSpecA path = Path("/photos/写真/IMG_" + std::to_string(round) + ".JPG");
        const QanYPathSpecA same(path);
        std::vector<std::string> texts(8);
        std::vector<std::thread> threads;
        for (size_t i = 0; i < texts.size(); ++i) {
            threads.emplace_back([&, i] {
                std::string text = path.GetPathText();
                text += path.GetPath(true, false).GetText();
                text += path.GetSystemPath();
                text += path.GetPathW(true, false).size() > 0 ? "w" : "-";
                text += path.IsEqual(same) ? "=" : "!";
                text += path.m_dir.GetPathText();
                texts[i] = text;
            });
        }
        for (std::thread& t : threads)
            t.join();
        for (const std::string& text : texts)
            EXPECT_EQ(text, texts[0]);
    }
}

INSTANTIATE_TEST_SUITE_P(CodePages, QanYPathSpecATest, ::testing::Values(kAnsi, kUtf8, kEncoded));

} // namespace
