#include "qanbasiclibs/qany/storage/QanZFileStorage.h"

#include <gtest/gtest.h>

#include <string>

#include "tests/support/FileTreeSupport.h"

namespace {

using filetree::ReadFile;
using filetree::WriteFile;

// Calls through the storage interface, as the spill files make them.
QanZStorage& AsStorage(QanZFileStorage& storage)
{
    return storage;
}

class QanZFileStorageTest : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_FALSE(m_Temp.path().empty()); }
    filetree::TempDir m_Temp;
    std::string m_Path = m_Temp / "spill.bin";
};

TEST_F(QanZFileStorageTest, WritesThroughTheStorageAndReadsBackWithCounts)
{
    {
        QanZFileStorage storage(QanZString(m_Path.c_str()));
        EXPECT_EQ(storage.GetSize(), 0) << "nothing open yet";
        ASSERT_EQ(storage.Create(QanZFile4html::kModeWrite), 0);
        int32_t count = 10;
        EXPECT_EQ(AsStorage(storage).Write("0123456789", &count), 0);
        EXPECT_EQ(count, 10);
        EXPECT_EQ(storage.GetPos(), 10);
        EXPECT_EQ(storage.GetSize(), 10);
        ASSERT_EQ(storage.Close(), 0);
    }
    EXPECT_EQ(ReadFile(m_Path), "0123456789");

    QanZFileStorage storage(QanZString(m_Path.c_str()));
    EXPECT_EQ(storage.GetSize(), 0) << "an existing file that is not open is not measured";
    ASSERT_EQ(storage.Open(QanZFile4html::kModeRead), 0);
    EXPECT_EQ(storage.GetSize(), 10);

    char buffer[16] = {};
    int32_t count = 4;
    EXPECT_EQ(AsStorage(storage).Read(buffer, &count), 0);
    EXPECT_EQ(count, 4);
    EXPECT_EQ(std::string(buffer, 4), "0123");

    // A read across the end counts what came and answers the file's code.
    count = 16;
    EXPECT_EQ(AsStorage(storage).Read(buffer, &count), QanZFile4html::kErrShortRead);
    EXPECT_EQ(count, 6);
    EXPECT_EQ(std::string(buffer, 6), "456789");
    count = 16;
    EXPECT_EQ(AsStorage(storage).Read(buffer, &count), QanZFile4html::kErrShortRead);
    EXPECT_EQ(count, 0);
}

TEST_F(QanZFileStorageTest, SeekOriginsMapToTheFile)
{
    ASSERT_TRUE(WriteFile(m_Path, "abcdefghij"));
    QanZFileStorage storage(QanZString(m_Path.c_str()));
    ASSERT_EQ(storage.Open(QanZFile4html::kModeRead), 0);

    struct Case {
        const char* name;
        int32_t offset;
        int32_t origin;
        int32_t expected;
    };
    const Case cases[] = {
        {"from the start", 3, QanZStorage::kSeekBegin, 3},
        {"from the current position", 2, QanZStorage::kSeekCurrent, 5},
        {"from the end, offset unchanged", -4, QanZStorage::kSeekEnd, 6},
        {"an unknown origin counts from the start", 7, 9, 7},
        {"origin 0 counts from the start", 1, 0, 1},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(storage.Seek(c.offset, c.origin), 0) << c.name;
        EXPECT_EQ(storage.GetPos(), c.expected) << c.name;
    }
    EXPECT_EQ(storage.Seek(-100, QanZStorage::kSeekBegin), QanZFile4html::kErrSeek);
}

TEST_F(QanZFileStorageTest, WithoutAnOpenFileEveryOperationAnswersTheFileCode)
{
    QanZFileStorage storage(QanZString(m_Path.c_str()));
    char buffer[4];
    int32_t count = 4;
    EXPECT_EQ(AsStorage(storage).Read(buffer, &count), QanZFile4html::kErrNotOpen);
    EXPECT_EQ(count, 0);
    count = 4;
    EXPECT_EQ(AsStorage(storage).Write(buffer, &count), QanZFile4html::kErrNotOpen);
    EXPECT_EQ(count, 0);
    EXPECT_EQ(storage.Seek(0, QanZStorage::kSeekBegin), QanZFile4html::kErrNotOpen);
    EXPECT_EQ(storage.GetPos(), 0);
    EXPECT_EQ(storage.SetSize(10), QanZFile4html::kErrNotOpen);
    EXPECT_EQ(storage.GetStorageType(), QanZStorage::kTypeBase);
}

TEST_F(QanZFileStorageTest, SetSizeGrowsAndCutsTheFile)
{
    ASSERT_TRUE(WriteFile(m_Path, "abc"));
    QanZFileStorage storage(QanZString(m_Path.c_str()));
    ASSERT_EQ(storage.Open(QanZFile4html::kModeReadWrite), 0);
    EXPECT_EQ(storage.SetSize(8), 0);
    EXPECT_EQ(storage.GetSize(), 8);
    EXPECT_EQ(storage.SetSize(2), 0);
    EXPECT_EQ(storage.GetSize(), 2);
    ASSERT_EQ(storage.Close(), 0);
    EXPECT_EQ(ReadFile(m_Path), "ab");
    EXPECT_EQ(storage.Delete(), 0);
    EXPECT_FALSE(storage.Exists());
}

} // namespace
