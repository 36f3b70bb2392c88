// File queries and operations on a file path, companion files, free names and
// batch copies, moves and deletions.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

#include "FileOpsTestSupport.h"
#include "qanbasiclibs/qany/path/QanYPathSpecUtil.h"

namespace {

using fileops::CancelAfter;
using filetree::Exists;
using filetree::ReadFile;
using filetree::WriteFile;

class QanYPathSpecFileOpsTest : public fileops::FileOpsTest {
protected:
    std::string Stat(const std::string& format, const std::string& path) const
    {
        return pathtest::Run("stat -c '" + format + "' " + pathtest::ShellQuote(path));
    }
};

TEST_P(QanYPathSpecFileOpsTest, ExistenceAttributesAndDirectories)
{
    ASSERT_TRUE(WriteFile(At("写真 a\\b.jpg"), "x"));
    ASSERT_TRUE(WriteFile(At(".hidden.jpg"), "x"));
    ASSERT_TRUE(filetree::MakeFolder(At("folder ü")));
    ASSERT_EQ(::symlink("nowhere", At("dangling.jpg").c_str()), 0);
    ASSERT_EQ(::symlink("folder ü", At("folder link").c_str()), 0);

    const QanYPathSpecA file = File(At("写真 a\\b.jpg"));
    EXPECT_TRUE(file.IsFileExist());
    EXPECT_TRUE(file.IsExist());
    EXPECT_EQ(file.GetAttributes(), 0);
    EXPECT_FALSE(file.IsDirectory());
    // A dangling link is a name that is taken, though nothing lies behind it.
    const QanYPathSpecA dangling = File(At("dangling.jpg"));
    EXPECT_TRUE(dangling.IsFileExist());
    EXPECT_FALSE(dangling.IsExist());
    EXPECT_EQ(dangling.GetAttributes(), 0);
    const QanYPathSpecA missing = File(At("missing.jpg"));
    EXPECT_FALSE(missing.IsFileExist());
    EXPECT_FALSE(missing.IsExist());
    EXPECT_EQ(missing.GetAttributes(), 0);
    EXPECT_FALSE(missing.IsDirectory());
    EXPECT_EQ(File(At(".hidden.jpg")).GetAttributes(), static_cast<int32_t>(QanYPathSpecDirA::kAttributeHidden));

    QanYPathSpecDirA out;
    out.SetPath("/unchanged");
    EXPECT_FALSE(file.ToDirectory(out));
    EXPECT_EQ(out.GetSystemPath(), "/unchanged");
    for (const char* name : {"folder ü", "folder link"}) {
        const QanYPathSpecA folder = File(At(name));
        EXPECT_TRUE(folder.IsDirectory()) << name;
        EXPECT_EQ(folder.GetAttributes(), static_cast<int32_t>(QanYPathSpecDirA::kAttributeDirectory));
        ASSERT_TRUE(folder.ToDirectory(out));
        EXPECT_EQ(out.GetSystemPath(), At(name));
    }

    // Names beyond the old 260-character limit are files like any other.
    std::string deep = Work();
    while (deep.size() < 400) {
        deep += "/long folder name ü";
        ASSERT_TRUE(filetree::MakeFolder(deep));
    }
    ASSERT_TRUE(WriteFile(deep + "/x.jpg", "x"));
    const QanYPathSpecA longPath = File(deep + "/x.jpg");
    EXPECT_TRUE(longPath.IsFileExist());
    EXPECT_TRUE(QanYPathSpecUtil::IsPathLengthValid(longPath));
}

TEST_P(QanYPathSpecFileOpsTest, ReadOnlyIsTheAttributeThatChanges)
{
    ASSERT_TRUE(WriteFile(At("a.jpg"), "x"));
    ASSERT_TRUE(WriteFile(At(".b.jpg"), "x"));
    QanYPathSpecA a = File(At("a.jpg"));
    constexpr int32_t kReadOnly = QanYPathSpecDirA::kAttributeReadOnly;
    constexpr int32_t kHidden = QanYPathSpecDirA::kAttributeHidden;
    EXPECT_TRUE(a.SetAttributes(kReadOnly, 0));
    EXPECT_EQ(a.GetAttributes(), kReadOnly);
    EXPECT_EQ(Stat("%a", At("a.jpg")), "444");
    // The same flag in both: remove wins.
    EXPECT_TRUE(a.SetAttributes(kReadOnly, kReadOnly));
    EXPECT_EQ(a.GetAttributes(), 0);
    EXPECT_TRUE(a.SetAttributes(0, kHidden));
    // Hidden is the name's leading dot: it cannot be set or cleared here.
    EXPECT_FALSE(a.SetAttributes(kHidden, 0));
    QanYPathSpecA b = File(At(".b.jpg"));
    EXPECT_FALSE(b.SetAttributes(0, kHidden));
    EXPECT_TRUE(b.SetAttributes(kReadOnly, 0));
    EXPECT_EQ(b.GetAttributes(), kReadOnly | kHidden);
    QanYPathSpecA missing = File(At("missing.jpg"));
    EXPECT_FALSE(missing.SetAttributes(0, kReadOnly));
}

TEST_P(QanYPathSpecFileOpsTest, TimesAndSizesAre64Bit)
{
    const std::string name = At("late ü.jpg");
    ASSERT_TRUE(WriteFile(name, "12345"));
    ASSERT_EQ(pathtest::Run("touch -d '2100-01-02 03:04:05 UTC' " + pathtest::ShellQuote(name) + " && echo ok"), "ok");
    const QanYPathSpecA file = File(name);
    EXPECT_EQ(std::to_string(file.GetLastWriteTime()), Stat("%Y", name));
    EXPECT_EQ(std::to_string(QanYPathSpecUtil::GetLastWriteTime(file)), Stat("%Y", name));
    EXPECT_GT(file.GetLastWriteTime(), 2147483647LL);
    // The birth time where the file system keeps one (stat shows 0 when not).
    const std::string birth = Stat("%W", name);
    EXPECT_EQ(std::to_string(QanYPathSpecUtil::GetCreationTime(file)), birth == "0" ? Stat("%Y", name) : birth);
    EXPECT_EQ(file.GetFileSize(), 5);
    EXPECT_EQ(QanYPathSpecUtil::GetFileSize64(file), 5);

    const std::string big = At("big.raw");
    ASSERT_EQ(pathtest::Run("truncate -s 3G " + pathtest::ShellQuote(big) + " && echo ok"), "ok");
    EXPECT_EQ(File(big).GetFileSize(), -1);
    EXPECT_EQ(QanYPathSpecUtil::GetFileSize64(File(big)), 3LL << 30);

    const QanYPathSpecA missing = File(At("missing"));
    EXPECT_EQ(missing.GetLastWriteTime(), -1);
    EXPECT_EQ(QanYPathSpecUtil::GetCreationTime(missing), -1);
    EXPECT_EQ(missing.GetFileSize(), -1);
    EXPECT_EQ(QanYPathSpecUtil::GetFileSize64(missing), -1);
    EXPECT_EQ(QanYPathSpecA().GetLastWriteTime(), -1);
}

TEST_P(QanYPathSpecFileOpsTest, RenamesNeverReplace)
{
    ASSERT_TRUE(WriteFile(At("a b.jpg"), "source"));
    ASSERT_TRUE(WriteFile(At("taken\\.jpg"), "taken"));
    const QanYPathSpecA source = File(At("a b.jpg"));
    EXPECT_EQ(source.Rename(File(At("taken\\.jpg"))), -1);
    EXPECT_EQ(source.MoveTo(File(At("taken\\.jpg")), 0, true), -1);
    EXPECT_EQ(source.CopyOrMoveTo(File(At("taken\\.jpg")), false), -1);
    EXPECT_EQ(ReadFile(At("taken\\.jpg")), "taken");
    EXPECT_EQ(ReadFile(At("a b.jpg")), "source");
    // A copy replaces the target whole.
    EXPECT_EQ(source.CopyOrMoveTo(File(At("taken\\.jpg")), true), 0);
    EXPECT_EQ(ReadFile(At("taken\\.jpg")), "source");
    EXPECT_EQ(source.Rename(File(At("写真.jpg"))), 0);
    EXPECT_EQ(ReadFile(At("写真.jpg")), "source");
    EXPECT_FALSE(Exists(At("a b.jpg")));
    EXPECT_EQ(File(At("写真.jpg")).CopyOrMoveTo(File(At("moved.jpg")), false), 0);
    EXPECT_TRUE(Exists(At("moved.jpg")));
    EXPECT_EQ(QanYPathSpecA().Rename(File(At("x"))), -1);
}

TEST_P(QanYPathSpecFileOpsTest, MoveToKeepsOrRenewsTimes)
{
    ASSERT_TRUE(WriteFile(At("a.jpg"), "a"));
    ASSERT_EQ(pathtest::Run("touch -d '2001-02-03 04:05:06 UTC' " + pathtest::ShellQuote(At("a.jpg")) + " && echo ok"),
              "ok");
    const std::string before = Stat("%X %Y", At("a.jpg"));
    EXPECT_EQ(File(At("a.jpg")).MoveTo(File(At("b.jpg")), QanYPathSpecA::kMoveKeepTimes, false), 0);
    EXPECT_EQ(Stat("%X %Y", At("b.jpg")), before);
    EXPECT_EQ(File(At("b.jpg")).MoveTo(File(At("c.jpg")), QanYPathSpecA::kMoveTimesNow, false), 0);
    const int64_t now = std::time(nullptr);
    EXPECT_NEAR(std::stod(Stat("%Y", At("c.jpg"))), static_cast<double>(now), 5.0);
    EXPECT_EQ(File(At("missing.jpg")).MoveTo(File(At("d.jpg")), QanYPathSpecA::kMoveKeepTimes, true), -1);
}

TEST_P(QanYPathSpecFileOpsTest, CreatingFiles)
{
    const QanYPathSpecA file = File(At("new ü.txt"));
    EXPECT_EQ(QanYPathSpecUtil::CreateEmptyFile(file, 3), -1); // opening an existing file only: refused
    EXPECT_FALSE(Exists(At("new ü.txt")));
    EXPECT_EQ(QanYPathSpecUtil::CreateEmptyFile(file, QanYPathSpecUtil::kCreateNew), 0);
    EXPECT_EQ(QanYPathSpecUtil::CreateEmptyFile(file, QanYPathSpecUtil::kCreateNew), -1);
    ASSERT_TRUE(WriteFile(At("new ü.txt"), "content"));
    EXPECT_EQ(QanYPathSpecUtil::CreateEmptyFile(file, QanYPathSpecUtil::kOpenAlways), 0);
    EXPECT_EQ(ReadFile(At("new ü.txt")), "content");
    EXPECT_EQ(QanYPathSpecUtil::CreateEmptyFile(file, QanYPathSpecUtil::kCreateAlways), 0);
    EXPECT_EQ(ReadFile(At("new ü.txt")), "");

    int32_t fd = 123;
    EXPECT_EQ(QanYPathSpecUtil::CreateFileHandle(file, QanYPathSpecUtil::kCreateNew, 0, 0, fd),
              QanYPathSpecUtil::kErrFileExists);
    EXPECT_EQ(fd, -1);
    const QanYPathSpecA temporary = File(At("temporary"));
    ASSERT_EQ(QanYPathSpecUtil::CreateFileHandle(temporary, QanYPathSpecUtil::kCreateNew, 0,
                                                 QanYPathSpecUtil::kFlagDeleteOnClose, fd),
              0);
    ASSERT_GE(fd, 0);
    EXPECT_FALSE(Exists(At("temporary")));
    ::close(fd);
    EXPECT_EQ(QanYPathSpecUtil::CreateFileHandle(File(At("no folder/x")), QanYPathSpecUtil::kCreateNew, 0, 0, fd), -1);
}

TEST_P(QanYPathSpecFileOpsTest, WriteTextReplacesTheContents)
{
    const QanYPathSpecA file = File(At("note 日本.txt"));
    EXPECT_EQ(QanYPathSpecUtil::WriteText(file, "first text, longer than the second"), 0);
    EXPECT_EQ(ReadFile(At("note 日本.txt")), "first text, longer than the second");
    EXPECT_EQ(QanYPathSpecUtil::WriteText(file, "二番目"), 0);
    EXPECT_EQ(ReadFile(At("note 日本.txt")), "二番目");
    EXPECT_EQ(QanYPathSpecUtil::WriteText(file, ""), 0);
    EXPECT_EQ(ReadFile(At("note 日本.txt")), "");
    EXPECT_EQ(QanYPathSpecUtil::WriteText(file, nullptr), -1);
    EXPECT_NE(QanYPathSpecUtil::WriteText(File(At("no folder/x.txt")), "x"), 0);
}

TEST_P(QanYPathSpecFileOpsTest, RecordedTimesTravelWithCopies)
{
    QanYPathSpecA path = File(At("a.jpg"));
    EXPECT_EQ(path.GetRecordedLastWriteTime(), nullptr);
    path.SetRecordedCreationTime(QanYDateTime(2001, 1, 1, 0, 0, 0));
    path.SetRecordedLastWriteTime(QanYDateTime(2002, 1, 1, 0, 0, 0));
    path.SetRecordedLastWriteTime(QanYDateTime(2003, 1, 1, 0, 0, 0));
    path.SetRecordedFileSize(77);
    QanYPathSpecA copy(path);
    ASSERT_NE(copy.GetRecordedLastWriteTime(), nullptr);
    EXPECT_NE(copy.GetRecordedLastWriteTime(), path.GetRecordedLastWriteTime());
    EXPECT_EQ(copy.GetRecordedLastWriteTime()->GetYear(), 2003);
    EXPECT_EQ(copy.GetRecordedCreationTime()->GetYear(), 2001);
    EXPECT_EQ(copy.GetRecordedLastAccessTime(), nullptr);
    QanYPathSpecA assigned = File(At("b.jpg"));
    assigned.SetRecordedLastAccessTime(QanYDateTime(2009, 1, 1, 0, 0, 0));
    assigned = path;
    EXPECT_EQ(assigned.GetRecordedLastAccessTime(), nullptr);
    EXPECT_EQ(assigned.GetRecordedCreationTime()->GetYear(), 2001);
    assigned.Clear();
    EXPECT_EQ(assigned.GetRecordedLastWriteTime()->GetYear(), 2003);
    EXPECT_EQ(*assigned.GetRecordedFileSize(), 77u);
    QanYPathSpecDirA parent;
    EXPECT_TRUE(path.GetParentDirectory(parent));
    EXPECT_EQ(parent.GetSystemPath(), Work());
}

TEST_P(QanYPathSpecFileOpsTest, SiblingsShareTheBaseName)
{
    for (const char* name : {"IMG_0001.DNG", "IMG_0001.JPG", "IMG_0001.THM", "IMG_00011.JPG", "IMG_0001.JPG.bak",
                             "IMG_0001", "IMG_0001.tar.gz", "img_0001.jpg"})
        ASSERT_TRUE(WriteFile(At(name), name));
    ASSERT_TRUE(filetree::MakeFolder(At("IMG_0001.d")));
    QanZListTemplate<QanYPathSpecA> list;
    EXPECT_EQ(File(At("IMG_0001.DNG")).FindSameBaseNameFiles(list), 0);
    EXPECT_EQ(Names(list), Sorted({At("IMG_0001"), At("IMG_0001.DNG"), At("IMG_0001.JPG"), At("IMG_0001.THM")}));

    // Base names with spaces, letters beyond ASCII and backslashes.
    for (const char* name : {"写 真\\1.ORF", "写 真\\1.xmp", "写 真\\10.ORF"})
        ASSERT_TRUE(WriteFile(At(name), name));
    QanYPathSpecA orf = File(At("写 真\\1.ORF"));
    list.DelAll();
    EXPECT_EQ(orf.FindSameBaseNameFiles(list), 0);
    EXPECT_EQ(Names(list), Sorted({At("写 真\\1.ORF"), At("写 真\\1.xmp")}));

    // Only names that merely start like it: 0 with nothing; none at all: -1.
    list.DelAll();
    ASSERT_TRUE(WriteFile(At("solo.tar.gz"), "x"));
    EXPECT_EQ(File(At("solo.jpg")).FindSameBaseNameFiles(list), 0);
    EXPECT_EQ(list.GetCount(), 0);
    EXPECT_EQ(File(At("none.jpg")).FindSameBaseNameFiles(list), -1);
    EXPECT_EQ(File(At("no folder/a.jpg")).FindSameBaseNameFiles(list), -1);
}

TEST_P(QanYPathSpecFileOpsTest, RenameWithCompanions)
{
    for (const char* name : {"IMG_0001.JPG", "IMG_0001.THM", "IMG_0001.DNG", "IMG_0002.JPG"})
        ASSERT_TRUE(WriteFile(At(name), name));
    // To its own base name: every target is taken; nothing changes.
    EXPECT_EQ(QanYPathSpecUtil::RenameWithCompanions(File(At("IMG_0001.JPG")), T("IMG_0001").c_str(), 2),
              QanYPathSpecUtil::kTargetExists);
    EXPECT_EQ(QanYPathSpecUtil::RenameWithCompanions(File(At("IMG_0001.JPG")), T("IMG_0002").c_str(), 0),
              QanYPathSpecUtil::kTargetExists);
    EXPECT_TRUE(Exists(At("IMG_0001.THM")));
    for (const char* bad : {"", "a/b", ".."})
        EXPECT_EQ(QanYPathSpecUtil::RenameWithCompanions(File(At("IMG_0001.JPG")), bad, 0), -1) << bad;

    EXPECT_EQ(QanYPathSpecUtil::RenameWithCompanions(File(At("IMG_0001.JPG")), T("旅行 2024").c_str(), 2), 0);
    const std::pair<const char*, const char*> renamed[] = {
        {"旅行 2024.jpg", "IMG_0001.JPG"}, {"旅行 2024.thm", "IMG_0001.THM"}, {"旅行 2024.dng", "IMG_0001.DNG"}};
    for (const auto& [name, content] : renamed)
        EXPECT_EQ(ReadFile(At(name)), content) << name;
    EXPECT_FALSE(Exists(At("IMG_0001.JPG")));

    EXPECT_EQ(QanYPathSpecUtil::RenameWithCompanions(File(At("旅行 2024.jpg")), T("x").c_str(), 1), 0);
    EXPECT_EQ(ReadFile(At("x.THM")), "IMG_0001.THM");
}

TEST_P(QanYPathSpecFileOpsTest, FailedCompanionRenameIsUndone)
{
    // The check looks at the names as they are; the small-letter name of one
    // companion is taken, so its rename fails after others may have gone.
    const char* const names[] = {"P1.ARW", "P1.JPG", "P1.THM", "P1.XMP", "P1.WAV"};
    for (const char* name : names)
        ASSERT_TRUE(WriteFile(At(name), name));
    ASSERT_TRUE(WriteFile(At("P2.thm"), "not mine"));
    EXPECT_EQ(QanYPathSpecUtil::RenameWithCompanions(File(At("P1.ARW")), T("P2").c_str(), 2), -1);
    for (const char* name : names)
        EXPECT_EQ(ReadFile(At(name)), name) << name;
    EXPECT_EQ(ReadFile(At("P2.thm")), "not mine");
    for (const char* gone : {"P2.arw", "P2.jpg", "P2.xmp", "P2.wav"})
        EXPECT_FALSE(Exists(At(gone))) << gone;
}

TEST_P(QanYPathSpecFileOpsTest, FreeNamesAreCreatedExclusively)
{
    ASSERT_TRUE(WriteFile(At("a b.jpg"), "mine"));
    const QanZString base(T(At("a b")).c_str(), INT32_MAX, CodePage());
    const QanZString ext(".jpg", INT32_MAX, CodePage());
    const int32_t plain = 0;
    const int32_t underscore = 1;
    QanZString name = QanYPathSpecUtil::MakeUniqueFileName(base, ext, -1, plain);
    EXPECT_EQ(Utf8(name), At("a b (2).jpg"));
    EXPECT_TRUE(Exists(At("a b (2).jpg")));
    EXPECT_EQ(Utf8(QanYPathSpecUtil::MakeUniqueFileName(base, ext, -1, plain)), At("a b (3).jpg"));
    EXPECT_EQ(ReadFile(At("a b.jpg")), "mine");
    EXPECT_TRUE(QanYPathSpecUtil::MakeUniqueFileName(base, ext, 0, plain).IsEmpty());
    EXPECT_TRUE(QanYPathSpecUtil::MakeUniqueFileName(base, ext, 2, plain).IsEmpty());
    EXPECT_EQ(Utf8(QanYPathSpecUtil::MakeUniqueFileName(base, ext, 3, plain)), At("a b (4).jpg"));

    std::vector<std::string> expected;
    for (int i = 1; i <= 102; ++i) {
        char suffix[16];
        std::snprintf(suffix, sizeof suffix, i <= 100 ? "_%02d" : "_%d", i);
        expected.push_back(At(std::string("a b") + suffix + ".jpg"));
    }
    for (const std::string& e : expected)
        EXPECT_EQ(Utf8(QanYPathSpecUtil::MakeUniqueFileName(base, ext, -1, underscore)), e);
    EXPECT_EQ(expected[0], At("a b_01.jpg"));
    EXPECT_EQ(expected[99], At("a b_100.jpg"));

    // A name that cannot be made is never handed out, whatever its length.
    std::string deep = Work();
    while (deep.size() < 300) {
        deep += "/folder with a long name";
        ASSERT_TRUE(filetree::MakeFolder(deep));
    }
    ASSERT_TRUE(WriteFile(deep + "/x.jpg", "existing"));
    const QanZString longBase(T(deep + "/x").c_str(), INT32_MAX, CodePage());
    EXPECT_EQ(Utf8(QanYPathSpecUtil::MakeUniqueFileName(longBase, ext, -1, plain)), deep + "/x (2).jpg");
    EXPECT_EQ(ReadFile(deep + "/x.jpg"), "existing");
    const QanZString tooLong(T(At(std::string(300, 'n'))).c_str(), INT32_MAX, CodePage());
    EXPECT_TRUE(QanYPathSpecUtil::MakeUniqueFileName(tooLong, ext, -1, plain).IsEmpty());
    const QanZString noFolder(T(At("no folder/x")).c_str(), INT32_MAX, CodePage());
    EXPECT_TRUE(QanYPathSpecUtil::MakeUniqueFileName(noFolder, ext, -1, plain).IsEmpty());

    const QanYPathSpecA unique = QanYPathSpecUtil::MakeUniquePath(File(At("a b.jpg")), -1, plain);
    EXPECT_EQ(unique.GetSystemPath(), At("a b (5).jpg"));
    EXPECT_FALSE(QanYPathSpecUtil::MakeUniquePath(File(At("a b.jpg")), 0, plain).IsSet());
    EXPECT_EQ(QanYPathSpecUtil::MakeUniquePath(File(At("fresh.jpg")), 0, plain).GetSystemPath(), At("fresh.jpg"));
    EXPECT_EQ(QanYPathSpecUtil::MakeThumbnailPath(File(At("fresh.jpg"))).GetSystemPath(), At("fresh.THM"));
    EXPECT_EQ(QanYPathSpecUtil::MakeThumbnailPath(File(At("fresh.jpg"))).GetFileKind().GetFileKind(),
              QanYPathSpecA::kFileKindThumbnail);
}

TEST_P(QanYPathSpecFileOpsTest, MultiPathString)
{
    QanZListTemplate<QanYPathSpecA> list;
    QanZBuffer<char16_t> out;
    EXPECT_EQ(QanYPathSpecUtil::MakeMultiPathString(list, out), -1);
    list.AddTail(QanYPathSpecA());
    EXPECT_EQ(QanYPathSpecUtil::MakeMultiPathString(list, out), -1);
    list.AddTail(File("/a/写.jpg"));
    list.AddTail(File("/b.jpg"));
    ASSERT_EQ(QanYPathSpecUtil::MakeMultiPathString(list, out), 0);
    const std::u16string expected = u"/a/写.jpg" + std::u16string(1, u'\0') + u"/b.jpg" + std::u16string(2, u'\0');
    ASSERT_EQ(out.GetCount(), static_cast<int32_t>(expected.size()));
    EXPECT_EQ(std::u16string(out.GetData(), expected.size()), expected);
}

TEST_P(QanYPathSpecFileOpsTest, BatchCopiesAndMoves)
{
    ASSERT_TRUE(WriteFile(At("a ü.jpg"), "a"));
    ASSERT_TRUE(WriteFile(At("b\\c.jpg"), "b"));
    ASSERT_TRUE(filetree::MakeFolder(At("album")));
    ASSERT_TRUE(WriteFile(At("album/in.jpg"), "in"));
    ASSERT_TRUE(filetree::MakeFolder(At("to")));
    QanZListTemplate<QanYPathSpecA> sources;
    QanZListTemplate<QanYPathSpecA> targets;
    for (const char* name : {"a ü.jpg", "b\\c.jpg", "album"}) {
        sources.AddTail(File(At(name)));
        targets.AddTail(File(At(std::string("to/") + name)));
    }
    QanZListTemplate<QanYPathSpecA> shorter(targets);
    shorter.DeleteBottom();
    EXPECT_EQ(QanYPathSpecUtil::ShellCopyOrMove(sources, shorter, nullptr, QanZString(), true, false, false), -1);
    EXPECT_FALSE(Exists(At("to/a ü.jpg")));

    QanZProgress progress;
    EXPECT_EQ(QanYPathSpecUtil::ShellCopyOrMove(sources, targets, &progress, QanZString("copy"), true, true, true), 0);
    EXPECT_EQ(ReadFile(At("to/album/in.jpg")), "in");
    EXPECT_EQ(ReadFile(At("to/b\\c.jpg")), "b");
    EXPECT_EQ(progress.GetPos(), 3);
    // Asked first: an existing target fails; without asking it is replaced.
    ASSERT_TRUE(WriteFile(At("a ü.jpg"), "a2"));
    EXPECT_EQ(QanYPathSpecUtil::ShellCopyOrMove(sources, targets, nullptr, QanZString(), true, false, true), -1);
    EXPECT_EQ(ReadFile(At("to/a ü.jpg")), "a");
    sources.DeleteBottom();
    targets.DeleteBottom();
    EXPECT_EQ(QanYPathSpecUtil::CopyOrMoveFiles(sources, targets, true), 0);
    EXPECT_EQ(ReadFile(At("to/a ü.jpg")), "a2");

    // Moves; a cancel stops before the next item.
    CancelAfter cancel(1);
    EXPECT_EQ(QanYPathSpecUtil::ShellCopyOrMove(sources, targets, &cancel, QanZString(), false, false, false),
              QanYPathSpecUtil::kAborted);
    EXPECT_FALSE(Exists(At("a ü.jpg")));
    EXPECT_TRUE(Exists(At("b\\c.jpg")));
    QanZListTemplate<QanYPathSpecA> withUnset(sources);
    withUnset.AddTail(QanYPathSpecA());
    QanZListTemplate<QanYPathSpecA> moreTargets(targets);
    moreTargets.AddTail(File(At("to/x")));
    EXPECT_EQ(QanYPathSpecUtil::CopyOrMoveFiles(withUnset, moreTargets, false), -1);
    EXPECT_TRUE(Exists(At("b\\c.jpg")));
}

TEST_P(QanYPathSpecFileOpsTest, BatchDeletes)
{
    ASSERT_TRUE(WriteFile(At("a.jpg"), "a"));
    ASSERT_TRUE(WriteFile(At("写真 b.jpg"), "b"));
    ASSERT_TRUE(filetree::MakeFolder(At("album")));
    ASSERT_TRUE(WriteFile(At("album/c.jpg"), "c"));
    QanZListTemplate<QanYPathSpecA> files;
    EXPECT_EQ(QanYPathSpecUtil::ShellDeleteFiles(files, nullptr, QanZString(), QanYPathSpecUtil::kDeleteToTrash), -1);
    files.AddTail(File(At("a.jpg")));
    files.AddTail(QanYPathSpecA());
    files.AddTail(File(At("写真 b.jpg")));
    EXPECT_EQ(QanYPathSpecUtil::ShellDeleteFiles(files, nullptr, QanZString(), QanYPathSpecUtil::kDeleteToTrash), 0);
    EXPECT_EQ(ReadFile(Trash() + "/files/写真 b.jpg"), "b");
    EXPECT_FALSE(Exists(At("a.jpg")));

    QanZListTemplate<QanYPathSpecA> more;
    more.AddTail(File(At("album")));
    more.AddTail(File(At("missing.jpg")));
    CancelAfter cancel(0);
    EXPECT_EQ(QanYPathSpecUtil::ShellDeleteFiles(more, &cancel, QanZString(), 0), QanYPathSpecUtil::kAborted);
    EXPECT_TRUE(Exists(At("album/c.jpg")));
    EXPECT_EQ(QanYPathSpecUtil::ShellDeleteFiles(more, nullptr, QanZString(), QanYPathSpecUtil::kDeletePermanently),
              -1);
    EXPECT_FALSE(Exists(At("album")));
    EXPECT_FALSE(Exists(Trash() + "/files/album"));
}

INSTANTIATE_TEST_SUITE_P(CodePages, QanYPathSpecFileOpsTest, ::testing::Values(fileops::kUtf8, fileops::kEncoded),
                         fileops::CodePageName);

} // namespace
