// Deletion, copies into a folder, folder clean-up and the writability probe.
#include <gtest/gtest.h>

#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

#include "FileOpsTestSupport.h"
#include "platform/DirectoryList.h"
#include "qanbasiclibs/qany/path/QanYPathSpecUtil.h"

namespace {

using fileops::CancelAfter;
using filetree::Exists;
using filetree::MakeFolder;
using filetree::ReadFile;
using filetree::WriteFile;

size_t CountEntries(const std::string& folder)
{
    std::vector<platform::DirectoryEntry> entries;
    platform::listDirectory(folder.c_str(), &entries);
    return entries.size();
}

class QanYPathSpecDeleteTest : public fileops::FileOpsTest {
protected:
    // album ü/  a.jpg  b\c.jpg  .hidden  sub/x.jpg  sub/deeper/y.jpg  link -> outside
    // outside/  canary
    void MakeAlbum()
    {
        ASSERT_TRUE(MakeFolder(At("album ü")));
        ASSERT_TRUE(MakeFolder(At("album ü/sub")));
        ASSERT_TRUE(MakeFolder(At("album ü/sub/deeper")));
        for (const char* name : {"album ü/a.jpg", "album ü/b\\c.jpg", "album ü/.hidden", "album ü/sub/x.jpg",
                                 "album ü/sub/deeper/y.jpg"})
            ASSERT_TRUE(WriteFile(At(name), name));
        if (!Exists(At("outside"))) {
            ASSERT_TRUE(MakeFolder(At("outside")));
        }
        ASSERT_TRUE(WriteFile(At("outside/canary"), "alive"));
        ASSERT_EQ(::symlink(At("outside").c_str(), At("album ü/link").c_str()), 0);
    }
    QanZListTemplate<QanYPathSpecUtil::CleanUpKeep> Keep(std::initializer_list<std::pair<const char*, bool>> entries)
    {
        QanZListTemplate<QanYPathSpecUtil::CleanUpKeep> keep;
        for (const auto& [name, folder] : entries) {
            QanYPathSpecUtil::CleanUpKeep entry;
            entry.m_Name = QanZString(T(name).c_str(), INT32_MAX, CodePage());
            entry.m_IsFolder = folder ? 1 : 0;
            keep.AddTail(entry);
        }
        return keep;
    }
};

TEST_P(QanYPathSpecDeleteTest, DeleteFile)
{
    ASSERT_TRUE(WriteFile(At("read only ü.jpg"), "x"));
    ASSERT_EQ(::chmod(At("read only ü.jpg").c_str(), 0444), 0);
    EXPECT_EQ(QanYPathSpecUtil::DeleteFile(File(At("read only ü.jpg"))), 0);
    EXPECT_FALSE(Exists(At("read only ü.jpg")));
    EXPECT_EQ(QanYPathSpecUtil::DeleteFile(File(At("read only ü.jpg"))), -1);
    ASSERT_TRUE(MakeFolder(At("folder")));
    EXPECT_EQ(QanYPathSpecUtil::DeleteFile(File(At("folder"))), -1);
    EXPECT_TRUE(Exists(At("folder")));
    ASSERT_TRUE(WriteFile(At("target"), "kept"));
    ASSERT_EQ(::symlink("target", At("link").c_str()), 0);
    EXPECT_EQ(QanYPathSpecUtil::DeleteFile(File(At("link"))), 0);
    EXPECT_EQ(ReadFile(At("target")), "kept");
    EXPECT_EQ(QanYPathSpecUtil::DeleteFile(QanYPathSpecA()), -1);
}

TEST_P(QanYPathSpecDeleteTest, DeleteByShellContentsOrFolder)
{
    MakeAlbum();
    const QanYPathSpecDirA album = Dir(At("album ü"));
    // The contents, permanently: the folder stays, empty; the link's target stays.
    EXPECT_EQ(album.DeleteByShell(true, false), 0);
    EXPECT_TRUE(filetree::IsFolder(At("album ü")));
    EXPECT_EQ(CountEntries(At("album ü")), 0u);
    EXPECT_EQ(ReadFile(At("outside/canary")), "alive");

    // The folder itself, into the trash.
    ASSERT_TRUE(WriteFile(At("album ü/again.jpg"), "again"));
    EXPECT_TRUE(album.Delete(false, true));
    EXPECT_FALSE(Exists(At("album ü")));
    EXPECT_EQ(ReadFile(Trash() + "/files/album ü/again.jpg"), "again");
    EXPECT_TRUE(Exists(Trash() + "/info/album ü.trashinfo"));

    // The contents, into the trash: one entry per item.
    MakeAlbum();
    EXPECT_EQ(Dir(At("album ü")).DeleteByShell(false, false), 0);
    EXPECT_EQ(CountEntries(At("album ü")), 0u);
    EXPECT_EQ(ReadFile(Trash() + "/files/b\\c.jpg"), "album ü/b\\c.jpg");
    EXPECT_EQ(ReadFile(Trash() + "/files/sub/deeper/y.jpg"), "album ü/sub/deeper/y.jpg");
    EXPECT_EQ(ReadFile(At("outside/canary")), "alive");

    // The folder itself, permanently; a missing one fails.
    EXPECT_EQ(Dir(At("album ü")).DeleteByShell(true, true), 0);
    EXPECT_FALSE(Exists(At("album ü")));
    EXPECT_EQ(Dir(At("album ü")).DeleteByShell(true, true), -1);
}

TEST_P(QanYPathSpecDeleteTest, UnclearFoldersAreRefused)
{
    // Canaries where a refused call would have struck: the current folder (for
    // relative texts) and the home folder.
    ASSERT_TRUE(WriteFile(At("canary"), "alive"));
    ASSERT_TRUE(WriteFile(m_Dir / "home/canary", "alive"));
    const pathtest::ScopedCwd cwd(Work());
    ASSERT_TRUE(cwd.ok());
    std::vector<QanYPathSpecDirA> refused;
    refused.emplace_back();           // unset
    refused.push_back(Dir("."));      // relative
    refused.push_back(Dir("sub/.."));
    refused.push_back(Dir(Work() + "/../work"));
    refused.push_back(Dir(m_Dir / "home"));
    refused.push_back(Dir(m_Dir.path())); // holds the home folder
    const auto keep = Keep({});
    for (const QanYPathSpecDirA& dir : refused) {
        for (const bool permanently : {true, false}) {
            for (const bool itself : {true, false})
                EXPECT_EQ(dir.DeleteByShell(permanently, itself), -1) << dir.GetSystemPath();
        }
        EXPECT_EQ(QanYPathSpecUtil::CleanUpFolder(dir, keep), -1) << dir.GetSystemPath();
    }
    EXPECT_EQ(ReadFile(At("canary")), "alive");
    EXPECT_EQ(ReadFile(m_Dir / "home/canary"), "alive");
    EXPECT_FALSE(Exists(Trash()));
    // The root is refused before anything is looked at.
    EXPECT_EQ(QanYPathSpecUtil::ShellDelete("/", QanYPathSpecUtil::kDeleteToTrash, true), -1);
    EXPECT_EQ(QanYPathSpecUtil::ShellDelete("", QanYPathSpecUtil::kDeletePermanently, false), -1);
    EXPECT_EQ(QanYPathSpecUtil::ShellDelete("//", QanYPathSpecUtil::kDeletePermanently, true), -1);
}

TEST_P(QanYPathSpecDeleteTest, CopyFilesIntoAFolder)
{
    ASSERT_TRUE(WriteFile(At("a ü.jpg"), "a"));
    ASSERT_TRUE(WriteFile(At("b\\c.jpg"), "b"));
    ASSERT_TRUE(MakeFolder(At("to")));
    QanZListTemplate<QanYPathSpecA> files;
    const QanYPathSpecDirA to = Dir(At("to"));
    EXPECT_EQ(QanYPathSpecUtil::CopyFiles(files, to, nullptr, QanZString(), true), -1);
    files.AddTail(File(At("a ü.jpg")));
    files.AddTail(File(At("b\\c.jpg")));
    EXPECT_EQ(QanYPathSpecUtil::CopyFiles(files, Dir(At("missing")), nullptr, QanZString(), true), -1);
    EXPECT_EQ(QanYPathSpecUtil::CopyFiles(files, QanYPathSpecDirA(), nullptr, QanZString(), true), -1);
    EXPECT_EQ(QanYPathSpecUtil::CopyFiles(files, to, nullptr, QanZString("copy"), true), 0);
    EXPECT_EQ(ReadFile(At("to/a ü.jpg")), "a");
    EXPECT_EQ(ReadFile(At("to/b\\c.jpg")), "b");
    EXPECT_TRUE(Exists(At("a ü.jpg")));
    // Nobody is asked, so nothing is replaced.
    ASSERT_TRUE(WriteFile(At("a ü.jpg"), "changed"));
    EXPECT_EQ(QanYPathSpecUtil::CopyFiles(files, to, nullptr, QanZString(), true), -1);
    EXPECT_EQ(ReadFile(At("to/a ü.jpg")), "a");
    // Moves; a cancel stops before the next file.
    ASSERT_TRUE(MakeFolder(At("to2")));
    CancelAfter cancel(1);
    EXPECT_EQ(QanYPathSpecUtil::CopyFiles(files, Dir(At("to2")), &cancel, QanZString(), false),
              QanYPathSpecUtil::kAborted);
    EXPECT_EQ(ReadFile(At("to2/a ü.jpg")), "changed");
    EXPECT_FALSE(Exists(At("a ü.jpg")));
    EXPECT_TRUE(Exists(At("b\\c.jpg")));
}

TEST_P(QanYPathSpecDeleteTest, CleanUpKeepsWhatIsNamed)
{
    ASSERT_TRUE(MakeFolder(At("cache")));
    for (const char* name : {"cache/a.b", "cache/a.c", "cache/.hidden file", "cache/写真.ini"})
        ASSERT_TRUE(WriteFile(At(name), name));
    for (const char* folder : {"cache/keep me", "cache/drop", "cache/.hidden folder", "cache/drop2"})
        ASSERT_TRUE(MakeFolder(At(folder)));
    ASSERT_TRUE(WriteFile(At("cache/keep me/inner.jpg"), "inner"));
    ASSERT_TRUE(WriteFile(At("cache/drop/inner.jpg"), "inner"));
    ASSERT_TRUE(WriteFile(At("cache/.hidden folder/inner.jpg"), "inner"));
    ASSERT_TRUE(MakeFolder(At("outside")));
    ASSERT_TRUE(WriteFile(At("outside/canary"), "alive"));
    ASSERT_EQ(::symlink(At("outside").c_str(), At("cache/link to outside").c_str()), 0);

    const auto keep = Keep({{"a.b", false}, {"写真.ini", false}, {"keep me", true}, {"drop", false}});
    EXPECT_EQ(QanYPathSpecUtil::CleanUpFolder(Dir(At("cache")), keep), 0);
    EXPECT_TRUE(Exists(At("cache/a.b")));
    EXPECT_FALSE(Exists(At("cache/a.c")));
    EXPECT_FALSE(Exists(At("cache/.hidden file")));
    EXPECT_TRUE(Exists(At("cache/写真.ini")));
    EXPECT_EQ(ReadFile(At("cache/keep me/inner.jpg")), "inner");
    EXPECT_FALSE(Exists(At("cache/drop"))); // a file entry does not keep a folder
    EXPECT_FALSE(Exists(At("cache/drop2")));
    EXPECT_EQ(ReadFile(At("cache/.hidden folder/inner.jpg")), "inner");
    EXPECT_FALSE(Exists(At("cache/link to outside")));
    EXPECT_EQ(ReadFile(At("outside/canary")), "alive");
    EXPECT_FALSE(Exists(Trash()));

    // Nothing to delete among the folders: the code of the last name conversion.
    EXPECT_EQ(QanYPathSpecUtil::CleanUpFolder(Dir(At("cache")), keep), 0);
    EXPECT_TRUE(Exists(At("cache/keep me")));
    // No visible sub-folder at all: the listing's code.
    ASSERT_TRUE(MakeFolder(At("flat")));
    ASSERT_TRUE(WriteFile(At("flat/x"), "x"));
    EXPECT_EQ(QanYPathSpecUtil::CleanUpFolder(Dir(At("flat")), keep), QanYPathSpecUtil::kNothingFound);
    EXPECT_FALSE(Exists(At("flat/x")));
}

TEST_P(QanYPathSpecDeleteTest, WritableFolderProbe)
{
    const QanYPathSpecDirA work = Dir(Work());
    EXPECT_EQ(work.CheckWritable(), 0);
    EXPECT_EQ(CountEntries(Work()), 0u);
    // A leftover of a failed probe, read-only, is removed first.
    ASSERT_TRUE(WriteFile(At("$$$QAN_WrChk00.$$$"), "old"));
    ASSERT_EQ(::chmod(At("$$$QAN_WrChk00.$$$").c_str(), 0444), 0);
    ASSERT_TRUE(WriteFile(At("$$$QAN_WrChk01.$$$"), "old"));
    EXPECT_EQ(work.CheckWritable(), 0);
    EXPECT_EQ(CountEntries(Work()), 0u);
    // A probe name that cannot be removed (a folder): the creation fails.
    ASSERT_TRUE(MakeFolder(At("$$$QAN_WrChk00.$$$")));
    EXPECT_EQ(work.CheckWritable(), QanYPathSpecDirA::kProbeCreate);
    ASSERT_EQ(::rmdir(At("$$$QAN_WrChk00.$$$").c_str()), 0);
    EXPECT_EQ(Dir(At("missing")).CheckWritable(), QanYPathSpecDirA::kProbeCreate);
    EXPECT_EQ(QanYPathSpecDirA().CheckWritable(), QanYPathSpecDirA::kProbeNoStorage);
    if (::geteuid() != 0) {
        ASSERT_TRUE(MakeFolder(At("locked")));
        ASSERT_EQ(::chmod(At("locked").c_str(), 0555), 0);
        EXPECT_EQ(Dir(At("locked")).CheckWritable(), QanYPathSpecDirA::kProbeCreate);
    }
}

TEST_P(QanYPathSpecDeleteTest, ProbeOfAReadOnlyMedium)
{
    const std::string medium = At("medium");
    ASSERT_TRUE(MakeFolder(medium));
    const QanYPathSpecDirA dir = Dir(medium);
    const int rc = filetree::RunInMountNamespace([&]() -> int {
        if (!filetree::MountTmpfs(medium, false))
            return 1;
        if (dir.CheckWritable() != 0)
            return 2;
        if (!filetree::RemountReadOnly(medium))
            return 3;
        return dir.CheckWritable() == QanYPathSpecDirA::kProbeCreate ? 0 : 4;
    });
    if (rc == filetree::kNoNamespaces)
        GTEST_SKIP() << filetree::kNoNamespacesReason;
    EXPECT_EQ(rc, 0);
}

INSTANTIATE_TEST_SUITE_P(CodePages, QanYPathSpecDeleteTest, ::testing::Values(fileops::kUtf8, fileops::kEncoded),
                         fileops::CodePageName);

} // namespace
