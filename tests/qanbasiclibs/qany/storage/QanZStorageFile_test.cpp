#include "qanbasiclibs/qany/storage/QanZStorageFile.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <dirent.h>
#include <fcntl.h>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include "tests/support/FileTreeSupport.h"

namespace {

using filetree::ReadFile;
using filetree::WriteFile;

class QanZStorageFileTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_FALSE(m_Temp.path().empty());
        m_Dir = m_Temp.path();
        m_Path = m_Dir + "/file.txt";
        m_Name = QanZString(m_Path.c_str());
    }
    void TearDown() override
    {
        QanZStorage::SetNewLine("\r\n");
    }
    // Names in the folder, hidden temporary files included.
    int CountEntries() const { return filetree::CountEntries(m_Dir); }
    filetree::TempDir m_Temp;
    std::string m_Dir;
    std::string m_Path;
    QanZString m_Name;
};

TEST_F(QanZStorageFileTest, LinesAndPositions)
{
    std::unique_ptr<QanZStorageFile> file(QanZCreateStorageFile(m_Path.c_str()));
    ASSERT_NE(file, nullptr);
    EXPECT_EQ(file->GetStorageType(), 3);
    EXPECT_FALSE(file->IsOpen());
    ASSERT_EQ(file->CreateOpen(QanZFile4html::kModeWrite), 0);
    EXPECT_TRUE(file->IsOpen());
    EXPECT_EQ(file->GetOpenMode(), 3);
    EXPECT_EQ(file->WriteLine("first"), 0);
    EXPECT_EQ(file->WriteLine(nullptr), 0);
    EXPECT_EQ(QanZStorage::SetNewLine("\n"), 0);
    EXPECT_EQ(file->WriteLine("second"), 0);
    EXPECT_EQ(file->WriteBytes("\0x", 2), 0);
    EXPECT_EQ(file->GetPos(), 18);
    EXPECT_EQ(file->GetSize(), 18);
    EXPECT_EQ(file->Close(), 0);
    EXPECT_EQ(file->Close(), QanZFile4html::kErrNotOpen);
    EXPECT_EQ(file->GetOpenMode(), 0);
    EXPECT_EQ(file->Reopen(), QanZFile4html::kErrNotOpen);
    EXPECT_EQ(ReadFile(m_Path), std::string("first\r\n\r\nsecond\n\0x", 18));
    EXPECT_EQ(CountEntries(), 1);
}

TEST_F(QanZStorageFileTest, CreateAndOpenCodes)
{
    QanZStorageFile file(&m_Name);
    EXPECT_FALSE(file.Exists());
    EXPECT_EQ(file.Open(QanZFile4html::kModeRead), QanZFile4html::kErrFileMissing);
    EXPECT_EQ(file.Create(7), QanZFile4html::kErrBadMode);
    ASSERT_EQ(file.Create(QanZFile4html::kModeWrite), 0);
    EXPECT_EQ(file.Open(QanZFile4html::kModeRead), QanZFile4html::kErrAlreadyOpen);
    EXPECT_EQ(file.WriteBytes("0123456789", 10), 0);
    EXPECT_EQ(file.Close(), 0);

    EXPECT_EQ(file.Create(QanZFile4html::kModeWrite), QanZFile4html::kErrFileExists);
    EXPECT_EQ(ReadFile(m_Path), "0123456789");
    EXPECT_EQ(file.Open(4), QanZFile4html::kErrBadMode);
    // Read and write opens an existing file for update.
    ASSERT_EQ(file.CreateOpen(QanZFile4html::kModeReadWrite), 0);
    EXPECT_EQ(file.WriteBytes("ab", 2), 0);
    char out[3] = {};
    EXPECT_EQ(file.ReadBytes(out, 3), 0); // reading right after writing
    EXPECT_EQ(std::string(out, 3), "234");
    EXPECT_EQ(file.Close(), 0);
    EXPECT_EQ(ReadFile(m_Path), "ab23456789");
    // Write mode on an existing file starts it empty.
    ASSERT_EQ(file.CreateOpen(QanZFile4html::kModeWrite), 0);
    EXPECT_EQ(file.GetSize(), 0);
    EXPECT_EQ(file.Close(), 0);
    EXPECT_EQ(ReadFile(m_Path), "");

    const QanZString missing((m_Dir + "/no/such/file").c_str());
    QanZStorageFile nowhere(&missing);
    EXPECT_EQ(nowhere.CreateOpen(QanZFile4html::kModeWrite), QanZFile4html::kErrFileMissing);
    EXPECT_EQ(nowhere.Create(QanZFile4html::kModeWrite), QanZFile4html::kErrCreateFailed);
    EXPECT_EQ(QanZFile4html::OpenFileCounter().GetValue(), 0);
}

TEST_F(QanZStorageFileTest, FlushHandsBufferedLinesToTheSystem)
{
    std::unique_ptr<QanZStorageFile> file(QanZCreateStorageFile(m_Path.c_str()));
    ASSERT_NE(file, nullptr);
    EXPECT_EQ(file->Flush(), QanZFile4html::kErrNotOpen);
    file->SetWriteInPlace(true);
    ASSERT_EQ(file->CreateOpen(QanZFile4html::kModeWrite), 0);
    EXPECT_EQ(file->WriteLine("line"), 0);
    EXPECT_EQ(file->Flush(), 0);
    // Readable by another reader while the file stays open.
    EXPECT_EQ(ReadFile(m_Path), "line\r\n");
    EXPECT_EQ(file->Close(), 0);
}

TEST(QanZStorageFile, TransfersBeforeOpeningFail)
{
    const QanZString name("/nonexistent/file");
    QanZStorageFile file(&name);
    EXPECT_EQ(file.WriteLine("a"), -10001); // the mapped -10503
    EXPECT_EQ(file.GetPos(), -1);           // unknown until the next absolute seek
    char buffer[3];
    int32_t count = 3;
    EXPECT_EQ(file.Read(buffer, &count), -10001);
    EXPECT_EQ(count, 0);
    EXPECT_EQ(file.Flush(), QanZFile4html::kErrNotOpen);
    EXPECT_EQ(file.GetSize(), 0);
    QanZCacheManKey key;
    EXPECT_EQ(file.GetCacheManKey(&key), 0); // the file cannot be examined, but the name keys it
}

TEST(QanZStorageFile, FileCodesMapToStorageCodes)
{
    const struct {
        int16_t file, storage;
    } cases[] = {{0, 0},           {-10515, -10601}, {-10516, -10602}, {-10521, -10603}, {-10518, -10604},
                 {-10510, -10605}, {-10511, -10606}, {-10503, -10001}, {-1, -10001}};
    for (const auto& c : cases)
        EXPECT_EQ(QanZStorageFile::ConvertFileError(c.file), c.storage) << c.file;
}

TEST_F(QanZStorageFileTest, ReadsSeeksAndShortReads)
{
    WriteFile(m_Path, std::string("0123456789") + std::string(90, 'z'));
    QanZStorageFile file(&m_Name);
    ASSERT_EQ(file.Open(QanZFile4html::kModeRead), 0);
    EXPECT_EQ(file.GetSize(), 100);
    ASSERT_EQ(file.Seek(90, 1), 0);
    char out[100];
    int32_t count = 100;
    EXPECT_EQ(file.Read(out, &count), kErrStorageEndOfData);
    EXPECT_EQ(count, 10);
    EXPECT_EQ(file.GetPos(), 100);
    count = 5;
    EXPECT_EQ(file.Read(out, &count), kErrStorageEndOfData);
    EXPECT_EQ(count, 0);

    ASSERT_EQ(file.Seek(2, 1), 0);
    EXPECT_EQ(file.Seek(5, 3), 0);
    EXPECT_EQ(file.GetPos(), 7);
    EXPECT_EQ(file.Seek(-4, 2), 0);
    EXPECT_EQ(file.GetPos(), 96);
    EXPECT_EQ(file.Seek(-200, 3), kErrStorageSeek);
    EXPECT_EQ(file.GetPos(), 96); // read back from the stream
    EXPECT_EQ(file.Seek(0, 7), kErrStorageSeek);
    EXPECT_EQ(file.Seek(0, 0), kErrStorageSeek); // origins are 1 to 3 here
    EXPECT_EQ(file.GetPos(), 96);
    ASSERT_EQ(file.Seek(3, 1), 0);
    ASSERT_EQ(file.ReadBytes(out, 3), 0);
    EXPECT_EQ(std::string(out, 3), "345");
    int64_t length = 0;
    EXPECT_EQ(file.GetLength64(&length), 0);
    EXPECT_EQ(length, 100);
    EXPECT_EQ(file.Close(), 0);
}

TEST_F(QanZStorageFileTest, TruncatedFileGivesEndOfData)
{
    WriteFile(m_Path, std::string(4096, 'a'));
    QanZStorageFile file(&m_Name);
    ASSERT_EQ(file.Open(QanZFile4html::kModeRead), 0);
    // Another program cuts the file after it was opened.
    ASSERT_EQ(truncate(m_Path.c_str(), 100), 0);
    ASSERT_EQ(file.Seek(50, 1), 0);
    char out[1000];
    int32_t count = 1000;
    EXPECT_EQ(file.Read(out, &count), kErrStorageEndOfData);
    EXPECT_EQ(count, 50);
    int32_t value = 7;
    EXPECT_EQ(file.ReadINT32S(&value), kErrStorageEndOfData);
    EXPECT_EQ(value, 7);
}

TEST_F(QanZStorageFileTest, AttributesFollowTheOpenMode)
{
    WriteFile(m_Path, "x");
    QanZStorageFile file(&m_Name);
    EXPECT_EQ(file.GetAttributes(), 0x1A0);
    const struct {
        int32_t mode, attributes;
    } cases[] = {{1, 0x1A1}, {2, 0x1A3}, {3, 0x1A2}};
    for (const auto& c : cases) {
        ASSERT_EQ(file.Open(c.mode), 0);
        EXPECT_EQ(file.GetAttributes(), c.attributes) << c.mode;
        EXPECT_EQ(file.Close(), 0);
    }
}

TEST_F(QanZStorageFileTest, LengthsGrowAndARewriteCanShrink)
{
    WriteFile(m_Path, "0123456789");
    QanZStorageFile file(&m_Name);
    ASSERT_EQ(file.Open(QanZFile4html::kModeRead), 0);
    EXPECT_EQ(file.SetLength(4), QanZFile4html::kErrSetLengthFailed);
    EXPECT_EQ(file.SetSize(4), -10001);
    EXPECT_EQ(file.Close(), 0);

    ASSERT_EQ(file.Open(QanZFile4html::kModeReadWrite), 0);
    EXPECT_EQ(file.SetLength(10), 0);
    EXPECT_EQ(file.SetSize(16), 0);
    EXPECT_EQ(file.GetSize(), 16);
    EXPECT_EQ(file.SetSize(4), 0);
    EXPECT_EQ(file.GetSize(), 4);
    EXPECT_EQ(file.Close(), 0);
    EXPECT_EQ(ReadFile(m_Path), "0123");
    uint32_t length = 0;
    EXPECT_EQ(file.GetLength(&length), 0); // closed: from the file's status
    EXPECT_EQ(length, 4u);
}

TEST_F(QanZStorageFileTest, AnInterruptedSaveLeavesTheOldFile)
{
    WriteFile(m_Path, "the old settings");
    {
        QanZStorageFile file(&m_Name);
        ASSERT_EQ(file.Open(QanZFile4html::kModeWrite), 0);
        ASSERT_EQ(file.WriteBytes("half of the n", 13), 0);
        ASSERT_EQ(file.Flush(), 0);
        EXPECT_EQ(ReadFile(m_Path), "the old settings"); // nothing reaches the file before Close
        // Destroyed without Close: the writer gave up.
    }
    EXPECT_EQ(ReadFile(m_Path), "the old settings");
    EXPECT_EQ(CountEntries(), 1);

    // A process that dies in the middle of a save.
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        QanZStorageFile file(&m_Name);
        if (file.Open(QanZFile4html::kModeReadWrite) != 0)
            _exit(2);
        file.WriteBytes("HALF", 4);
        file.Flush();
        _exit(0);
    }
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status));
    ASSERT_EQ(WEXITSTATUS(status), 0);
    EXPECT_EQ(ReadFile(m_Path), "the old settings");

    // A save that completes replaces the file whole.
    QanZStorageFile file(&m_Name);
    ASSERT_EQ(file.Open(QanZFile4html::kModeWrite), 0);
    ASSERT_EQ(file.WriteString("the new settings, longer"), 0);
    EXPECT_EQ(file.Close(), 0);
    EXPECT_EQ(ReadFile(m_Path), "the new settings, longer");
}

TEST_F(QanZStorageFileTest, ACreatedFileNeverReplacesOneThatAppeared)
{
    QanZStorageFile file(&m_Name);
    ASSERT_EQ(file.Create(QanZFile4html::kModeWrite), 0);
    ASSERT_EQ(file.WriteBytes("mine", 4), 0);
    WriteFile(m_Path, "another writer's");
    EXPECT_EQ(file.Close(), QanZFile4html::kErrRenameFailed);
    EXPECT_EQ(ReadFile(m_Path), "another writer's");
    EXPECT_EQ(CountEntries(), 1);
}

TEST_F(QanZStorageFileTest, RewritesKeepLinksAndPermissions)
{
    WriteFile(m_Path, "old");
    ASSERT_EQ(chmod(m_Path.c_str(), 0640), 0);
    const std::string link = m_Dir + "/link.txt";
    ASSERT_EQ(symlink(m_Path.c_str(), link.c_str()), 0);
    const QanZString linkName(link.c_str());
    QanZStorageFile file(&linkName);
    ASSERT_EQ(file.Open(QanZFile4html::kModeWrite), 0);
    ASSERT_EQ(file.WriteString("new"), 0);
    ASSERT_EQ(file.Close(), 0);
    struct stat st;
    ASSERT_EQ(lstat(link.c_str(), &st), 0);
    EXPECT_TRUE(S_ISLNK(st.st_mode));
    EXPECT_EQ(ReadFile(m_Path), "new");
    ASSERT_EQ(stat(m_Path.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, 0640u);
}

TEST_F(QanZStorageFileTest, ReopenKeepsModePositionAndBytes)
{
    QanZStorageFile file(&m_Name);
    ASSERT_EQ(file.Create(QanZFile4html::kModeWrite), 0);
    ASSERT_EQ(file.WriteBytes("abcdef", 6), 0);
    ASSERT_EQ(file.Reopen(), 0);
    EXPECT_EQ(file.GetOpenMode(), 3);
    EXPECT_EQ(file.GetPos(), 6);
    ASSERT_EQ(file.WriteBytes("gh", 2), 0);
    ASSERT_EQ(file.Close(), 0);
    EXPECT_EQ(ReadFile(m_Path), "abcdefgh");

    ASSERT_EQ(file.Open(QanZFile4html::kModeRead), 0);
    ASSERT_EQ(file.Seek(3, 1), 0);
    ASSERT_EQ(file.Reopen(), 0);
    EXPECT_EQ(file.GetPos(), 3);
    char out[2];
    ASSERT_EQ(file.ReadBytes(out, 2), 0);
    EXPECT_EQ(std::string(out, 2), "de");
}

TEST_F(QanZStorageFileTest, RenameAndDelete)
{
    WriteFile(m_Path, "a");
    const QanZString otherName((m_Dir + "/other").c_str());
    QanZFile4html other(&otherName);
    WriteFile(m_Dir + "/other", "b");
    QanZStorageFile file(&m_Name);
    EXPECT_EQ(file.Rename(other), QanZFile4html::kErrRenameFailed); // never replaces
    EXPECT_EQ(ReadFile(m_Dir + "/other"), "b");
    ASSERT_EQ(other.Delete(), 0);
    EXPECT_EQ(other.Delete(), QanZFile4html::kErrDeleteFailed);
    EXPECT_EQ(file.Rename(other), 0);
    EXPECT_FALSE(file.Exists());
    EXPECT_EQ(ReadFile(m_Dir + "/other"), "a");
    EXPECT_EQ(file.GetFileName(), m_Name);
}

TEST_F(QanZStorageFileTest, CacheKeysFollowTheFile)
{
    WriteFile(m_Path, "version one");
    QanZStorageFile a(&m_Name);
    QanZStorageFile b(&m_Name);
    QanZCacheManKey ka, kb;
    ASSERT_EQ(a.GetCacheManKey(&ka), 0);
    ASSERT_EQ(b.GetCacheManKey(&kb), 0);
    EXPECT_TRUE(ka == kb);
    EXPECT_EQ(a.GetCacheManKey(nullptr), -1);
    WriteFile(m_Path, "version two is longer");
    QanZStorageFile c(&m_Name);
    QanZCacheManKey kc;
    ASSERT_EQ(c.GetCacheManKey(&kc), 0);
    EXPECT_FALSE(ka == kc);
    EXPECT_FALSE(c.SetCacheManKey(ka));

    const QanZString empty("");
    QanZStorageFile none(&empty);
    EXPECT_EQ(none.GetCacheManKey(&kc), -1);
    EXPECT_TRUE(none.SetCacheManKey(ka));
    EXPECT_EQ(none.GetCacheManKey(&kc), 0);
    EXPECT_TRUE(kc == ka);
    QanZString path;
    EXPECT_EQ(a.GetPathName(path), 0);
    EXPECT_EQ(path, m_Name);
}

TEST_F(QanZStorageFileTest, PositionsBeyondFourGigabytes)
{
    const int64_t size = int64_t{5} << 30;
    {
        const int fd = open(m_Path.c_str(), O_CREAT | O_WRONLY, 0644);
        ASSERT_GE(fd, 0);
        ASSERT_EQ(ftruncate(fd, size), 0); // sparse
        ASSERT_EQ(pwrite(fd, "Z", 1, (int64_t{9} << 29) + 7), 1);
        close(fd);
    }
    QanZStorageFile file(&m_Name);
    ASSERT_EQ(file.Open(QanZFile4html::kModeRead), 0);
    EXPECT_EQ(file.GetSize(), -2);
    int64_t length = 0;
    ASSERT_EQ(file.GetLength64(&length), 0);
    EXPECT_EQ(length, size);
    uint32_t small = 0;
    EXPECT_EQ(file.GetLength(&small), QanZFile4html::kErrLength);
    ASSERT_EQ(file.Seek64(int64_t{9} << 29, 1), 0);
    EXPECT_EQ(file.GetPos64(), int64_t{9} << 29);
    EXPECT_EQ(file.GetPos(), -1);
    char out[8];
    ASSERT_EQ(file.ReadBytes(out, 8), 0);
    EXPECT_EQ(out[7], 'Z');
    int64_t at = 0;
    ASSERT_EQ(file.Tell64(&at), 0);
    EXPECT_EQ(at, (int64_t{9} << 29) + 8);
    int32_t narrow = 0;
    EXPECT_EQ(file.Tell(&narrow), QanZFile4html::kErrSeek);
}

} // namespace
