#include "qanbasiclibs/qany/storage/QanZStorageFile.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <unistd.h>

namespace {

std::string ReadFile(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

class QanZStorageFileTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        char dir[] = "/tmp/qanz_storage_XXXXXX";
        ASSERT_NE(mkdtemp(dir), nullptr);
        m_Dir = dir;
        m_Path = m_Dir + "/file.txt";
    }
    void TearDown() override
    {
        std::remove(m_Path.c_str());
        rmdir(m_Dir.c_str());
        QanZStorage::SetNewLine("\r\n");
    }
    std::string m_Dir;
    std::string m_Path;
};

TEST_F(QanZStorageFileTest, LinesEndWithTheProcessTerminator)
{
    std::unique_ptr<QanZStorageFile> file(QanZCreateStorageFile(m_Path.c_str()));
    ASSERT_NE(file, nullptr);
    EXPECT_FALSE(file->IsOpen());
    ASSERT_EQ(file->CreateOpen(QanZFile4html::kModeWrite), 0);
    EXPECT_TRUE(file->IsOpen());
    EXPECT_EQ(file->WriteLine("first"), 0);
    EXPECT_EQ(file->WriteString(""), 0);
    EXPECT_EQ(file->WriteLine(nullptr), 0);
    EXPECT_EQ(QanZStorage::SetNewLine("abc"), -1); // too long: kept
    EXPECT_EQ(QanZStorage::SetNewLine("\n"), 0);
    EXPECT_EQ(file->WriteLine("second"), 0);
    EXPECT_EQ(QanZStorage::SetNewLine(nullptr), 0);
    EXPECT_EQ(file->WriteLine("third"), 0);
    EXPECT_EQ(file->WriteBytes("\0x", 2), 0);
    EXPECT_EQ(file->m_Position, 23);
    EXPECT_EQ(file->Close(), 0);
    EXPECT_EQ(file->Close(), QanZFile4html::kErrNotOpen);
    EXPECT_EQ(ReadFile(m_Path), std::string("first\r\n\r\nsecond\nthird\0x", 23));
}

TEST_F(QanZStorageFileTest, CreateAndOpenCodes)
{
    const QanZString name(m_Path.c_str());
    QanZStorageFile file(&name);
    EXPECT_FALSE(file.Exists());
    EXPECT_EQ(file.Open(QanZFile4html::kModeRead), QanZFile4html::kErrFileMissing);
    EXPECT_EQ(file.Create(7), QanZFile4html::kErrBadMode);
    ASSERT_EQ(file.Create(QanZFile4html::kModeWrite), 0);
    EXPECT_EQ(file.Open(QanZFile4html::kModeRead), QanZFile4html::kErrAlreadyOpen);
    EXPECT_EQ(file.WriteBytes("0123456789", 10), 0);
    EXPECT_EQ(file.Close(), 0);

    EXPECT_EQ(file.Create(QanZFile4html::kModeWrite), QanZFile4html::kErrFileExists);
    EXPECT_EQ(ReadFile(m_Path), "0123456789"); // left untouched
    EXPECT_EQ(file.Open(4), QanZFile4html::kErrBadMode);
    // Read and write opens an existing file without truncating it.
    ASSERT_EQ(file.CreateOpen(QanZFile4html::kModeReadWrite), 0);
    EXPECT_EQ(file.WriteBytes("ab", 2), 0);
    EXPECT_EQ(file.Close(), 0);
    EXPECT_EQ(ReadFile(m_Path), "ab23456789");
    // Write mode on an existing file truncates it.
    ASSERT_EQ(file.CreateOpen(QanZFile4html::kModeWrite), 0);
    EXPECT_EQ(file.Close(), 0);
    EXPECT_EQ(ReadFile(m_Path), "");

    const QanZString missing((m_Dir + "/no/such/file").c_str());
    QanZStorageFile nowhere(&missing);
    EXPECT_EQ(nowhere.CreateOpen(QanZFile4html::kModeWrite), QanZFile4html::kErrFileMissing);
}

TEST_F(QanZStorageFileTest, FlushHandsBufferedLinesToTheSystem)
{
    std::unique_ptr<QanZStorageFile> file(QanZCreateStorageFile(m_Path.c_str()));
    ASSERT_NE(file, nullptr);
    EXPECT_EQ(file->Flush(), -10001); // not open
    ASSERT_EQ(file->CreateOpen(QanZFile4html::kModeWrite), 0);
    EXPECT_EQ(file->WriteLine("line"), 0);
    EXPECT_EQ(file->Flush(), 0);
    // Readable by another reader while the file stays open.
    EXPECT_EQ(ReadFile(m_Path), "line\r\n");
    EXPECT_EQ(file->Close(), 0);
}

TEST(QanZStorageFile, WritesBeforeOpeningFail)
{
    const QanZString name("/nonexistent/file");
    QanZStorageFile file(&name);
    EXPECT_EQ(file.WriteLine("a"), -10001); // the mapped -10503
    EXPECT_EQ(file.m_Position, -1);         // not known until the next absolute seek
    int32_t count = 3;
    EXPECT_EQ(file.Write("abc", &count), -10001);
    EXPECT_EQ(count, 0);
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

} // namespace
