#include "qanbasiclibs/qany/storage/QanYStorageFile.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <fcntl.h>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>
#include <vector>

#include "qanbasiclibs/qany/thread/QanYThreadService.h"
#include "tests/support/FileTreeSupport.h"

namespace {

using filetree::ReadFile;
using filetree::WriteFile;

// Bytes whose value tells their offset, so that a misplaced window shows.
std::string Pattern(size_t n)
{
    std::string s(n, '\0');
    for (size_t i = 0; i < n; ++i)
        s[i] = static_cast<char>((i * 7 + i / 251) & 0xFF);
    return s;
}

class QanYStorageFileTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_FALSE(m_Temp.path().empty());
        m_Dir = m_Temp.path();
        m_Path = m_Dir + "/image.raw";
        m_Name = QanZString(m_Path.c_str());
    }
    void TearDown() override { StopService(); }
    void StartService(int32_t threads)
    {
        auto* service = new QanYThreadService;
        QanZThreadService::s_spService.Set(service, sizeof(QanYThreadService));
        ASSERT_EQ(service->Start(threads), 0);
        m_Service = service;
    }
    void StopService()
    {
        if (m_Service) {
            m_Service->Stop();
            QanZThreadService::s_spService.Set(nullptr, 0);
            m_Service = nullptr;
        }
    }
    // Reads the whole file through the storage in pieces of the given size.
    std::string ReadAll(QanZStorage& s, int32_t piece)
    {
        std::string out;
        std::vector<char> buffer(static_cast<size_t>(piece));
        for (;;) {
            int32_t count = piece;
            const int16_t r = s.Read(buffer.data(), &count);
            out.append(buffer.data(), static_cast<size_t>(count));
            if (r != 0)
                break;
        }
        return out;
    }
    filetree::TempDir m_Temp;
    std::string m_Dir;
    std::string m_Path;
    QanZString m_Name;
    QanYThreadService* m_Service = nullptr;
};

TEST_F(QanYStorageFileTest, CreateDispositions)
{
    QanYStorageFile file(&m_Name);
    EXPECT_EQ(file.GetStorageType(), 20);
    EXPECT_EQ(file.Open(QanZFile4html::kModeRead), -1);   // missing
    EXPECT_EQ(file.Open(QanZFile4html::kModeWrite), -1);  // truncating needs the file
    EXPECT_EQ(file.Open(4), -1);
    ASSERT_EQ(file.CreateOpen(QanZFile4html::kModeWrite), 0); // creates
    EXPECT_EQ(file.GetAttributes(), 0x1A2);
    EXPECT_EQ(file.Open(QanZFile4html::kModeWrite), -1);      // open already
    EXPECT_TRUE(file.IsOpen());
    EXPECT_TRUE(file.Exists());
    EXPECT_EQ(file.WriteBytes("0123456789", 10), 0);
    EXPECT_EQ(file.Close(), 0);
    EXPECT_EQ(file.Close(), -1);
    EXPECT_EQ(ReadFile(m_Path), "0123456789");

    EXPECT_EQ(file.Create(QanZFile4html::kModeWrite), -1); // exists
    EXPECT_EQ(file.Create(QanZFile4html::kModeReadWrite), -1);
    ASSERT_EQ(file.Open(QanZFile4html::kModeWrite), 0);    // truncates
    EXPECT_EQ(file.GetSize(), 0);
    EXPECT_EQ(file.Close(), 0);
    EXPECT_EQ(ReadFile(m_Path), "");

    WriteFile(m_Path, "abcdef");
    ASSERT_EQ(file.Open(QanZFile4html::kModeReadWrite), 0);
    EXPECT_EQ(file.GetAttributes(), 0x1A3);
    EXPECT_EQ(file.GetSize(), 6);
    ASSERT_EQ(file.SeekImpl(2, 1), 0);
    EXPECT_EQ(file.WriteBytes("XY", 2), 0);
    EXPECT_EQ(file.Close(), 0);
    EXPECT_EQ(ReadFile(m_Path), "abXYef");
    EXPECT_EQ(file.GetAttributes(), 0x1A0);
    EXPECT_EQ(file.GetSize(), -1);
    EXPECT_EQ(file.GetPosImpl(), -1);
    EXPECT_EQ(QanYStorageFile::GetOpenFileCounter().GetValue(), 0);
}

TEST_F(QanYStorageFileTest, SeeksByMode)
{
    WriteFile(m_Path, std::string(100, 'a'));
    QanYStorageFile file(&m_Name);
    EXPECT_EQ(file.SeekImpl(0, 1), kErrStorageSeek); // closed
    ASSERT_EQ(file.Open(QanZFile4html::kModeRead), 0);
    EXPECT_EQ(file.SeekImpl(100, 1), 0);
    EXPECT_EQ(file.SeekImpl(101, 1), kErrStorageSeek);
    EXPECT_EQ(file.GetPosImpl(), 100);
    EXPECT_EQ(file.SeekImpl(-10, 2), 0);
    EXPECT_EQ(file.GetPosImpl(), 90);
    EXPECT_EQ(file.SeekImpl(-5, 3), 0);
    EXPECT_EQ(file.GetPosImpl(), 85);
    EXPECT_EQ(file.SeekImpl(-86, 3), kErrStorageSeek);
    // The stdio-side forms: origins 0..2, 64-bit offsets never negative.
    EXPECT_EQ(file.Seek(4, 0), 0);
    EXPECT_EQ(file.GetPosImpl(), 4);
    EXPECT_EQ(file.Seek(0, 3), -1);
    EXPECT_EQ(file.Seek64(-4, 0), -1);
    EXPECT_EQ(file.Seek64(4, 1, true), 0);
    EXPECT_EQ(file.GetPos64Impl(), 96);
    int64_t at = 0;
    EXPECT_EQ(file.Tell64(&at), 0);
    EXPECT_EQ(at, 96);
    EXPECT_EQ(file.SetSize(5), kErrStorageSetSize);
    int32_t count = 1;
    EXPECT_EQ(file.Write("x", &count), kErrStorageWrite);
    EXPECT_EQ(count, 0);
    EXPECT_EQ(file.Close(), 0);

    // Writing: a seek past the end is allowed and the write extends the file.
    ASSERT_EQ(file.Open(QanZFile4html::kModeWrite), 0);
    EXPECT_EQ(file.SeekImpl(10, 1), 0);
    EXPECT_EQ(file.WriteBytes("zz", 2), 0);
    EXPECT_EQ(file.GetSize(), 12);
    EXPECT_EQ(file.Close(), 0);
    EXPECT_EQ(ReadFile(m_Path), std::string(10, '\0') + "zz");
}

TEST_F(QanYStorageFileTest, SequentialReadsIssueWindowAndReadAhead)
{
    const std::string content = Pattern(10 * 1024 * 1024);
    WriteFile(m_Path, content);
    QanYStorageFile file(&m_Name);
    file.m_useAsync = true;
    ASSERT_EQ(file.Open(QanZFile4html::kModeRead), 0);
    std::vector<char> buffer(4096);
    ASSERT_EQ(file.ReadBytes(buffer.data(), 4096), 0);
    ASSERT_NE(file.m_current.Get(), nullptr);
    EXPECT_EQ(file.m_current->GetOffset(), 0);
    EXPECT_EQ(file.m_current->GetSize(), 135168);
    ASSERT_NE(file.m_next.Get(), nullptr);
    EXPECT_EQ(file.m_next->GetOffset(), 135168);
    EXPECT_EQ(file.m_next->GetSize(), 131072);
    // A read across the end of the first window takes the rest from the read-ahead.
    ASSERT_EQ(file.SeekImpl(135168 - 100, 1), 0);
    ASSERT_EQ(file.ReadBytes(buffer.data(), 300), 0);
    EXPECT_EQ(std::string(buffer.data(), 300), content.substr(135068, 300));
    EXPECT_EQ(file.m_current->GetOffset(), 135168);
    EXPECT_EQ(file.m_hits, 1);
    // The rest of the file reads whole.
    ASSERT_EQ(file.SeekImpl(0, 1), 0);
    EXPECT_EQ(ReadAll(file, 5000), content);
    int64_t first = 0, last = 0;
    ASSERT_EQ(file.GetIOStat(&first, &last, nullptr, nullptr), 0);
    EXPECT_EQ(first, 0);
    EXPECT_EQ(last, static_cast<int64_t>(content.size()) - 1);
}

TEST_F(QanYStorageFileTest, ReadsAtTheEnd)
{
    WriteFile(m_Path, Pattern(1000));
    QanYStorageFile file(&m_Name);
    ASSERT_EQ(file.Open(QanZFile4html::kModeRead), 0);
    ASSERT_EQ(file.SeekImpl(990, 1), 0);
    char out[100];
    int32_t count = 100;
    EXPECT_EQ(file.Read(out, &count), kErrStorageEndOfData);
    EXPECT_EQ(count, 10);
    count = 100;
    EXPECT_EQ(file.Read(out, &count), kErrStorageEndOfData);
    EXPECT_EQ(count, 0);
    count = -1;
    EXPECT_EQ(file.Read(out, &count), -1);
    EXPECT_EQ(count, 0);
    count = 0;
    EXPECT_EQ(file.Read(out, &count), 0);

    // An empty file reports the end of data at once.
    WriteFile(m_Dir + "/empty", "");
    const QanZString emptyName((m_Dir + "/empty").c_str());
    QanYStorageFile empty(&emptyName);
    ASSERT_EQ(empty.Open(QanZFile4html::kModeRead), 0);
    count = 4;
    EXPECT_EQ(empty.Read(out, &count), kErrStorageEndOfData);
    EXPECT_EQ(count, 0);
}

TEST_F(QanYStorageFileTest, ATruncatedFileGivesReadErrorsNotFaults)
{
    const std::string content = Pattern(1 << 20);
    WriteFile(m_Path, content);
    for (bool async : {false, true}) {
        if (async)
            StartService(2);
        QanYStorageFile file(&m_Name);
        file.m_useAsync = async;
        file.m_useThreadService = async;
        ASSERT_EQ(file.Open(QanZFile4html::kModeRead), 0);
        ASSERT_EQ(truncate(m_Path.c_str(), 100), 0);
        ASSERT_EQ(file.SeekImpl(500000, 1), 0);
        char out[64];
        int32_t count = 64;
        EXPECT_EQ(file.Read(out, &count), kErrStorageRead) << async;
        EXPECT_EQ(count, 0);
        int32_t value = 5;
        EXPECT_EQ(file.ReadINT32S(&value), kErrStorageRead);
        EXPECT_EQ(value, 5);
        // Bytes still in the file read as before.
        ASSERT_EQ(file.SeekImpl(10, 1), 0);
        EXPECT_EQ(file.ReadBytes(out, 20), 0);
        EXPECT_EQ(std::string(out, 20), content.substr(10, 20));
        EXPECT_EQ(file.Close(), 0);
        WriteFile(m_Path, content);
    }
}

TEST_F(QanYStorageFileTest, RandomReadsSwitchReadAheadOff)
{
    const std::string content = Pattern(8 * 1024 * 1024);
    WriteFile(m_Path, content);
    QanYStorageFile file(&m_Name);
    file.m_useAsync = true;
    ASSERT_EQ(file.Open(QanZFile4html::kModeRead), 0);
    char out[16];
    for (int64_t at : {7000000, 1000000, 5000000, 3000000, 6000000, 2000000}) {
        ASSERT_EQ(file.SeekImpl(static_cast<int32_t>(at), 1), 0);
        ASSERT_EQ(file.ReadBytes(out, 16), 0);
        EXPECT_EQ(std::string(out, 16), content.substr(static_cast<size_t>(at), 16));
    }
    EXPECT_EQ(file.m_prefetch, 0);
    EXPECT_EQ(file.m_requests, 65535);
}

TEST_F(QanYStorageFileTest, TheHeadStaysResident)
{
    const std::string content = Pattern(4 * 1024 * 1024);
    WriteFile(m_Path, content);
    QanYStorageFile file(&m_Name);
    ASSERT_EQ(file.Open(QanZFile4html::kModeRead), 0);
    char out[8];
    ASSERT_EQ(file.ReadBytes(out, 8), 0);
    for (int32_t at : {1000000, 2000000, 3000000}) {
        ASSERT_EQ(file.SeekImpl(at, 1), 0);
        ASSERT_EQ(file.ReadBytes(out, 8), 0);
    }
    ASSERT_NE(file.m_head.Get(), nullptr);
    EXPECT_EQ(file.m_head->GetOffset(), 0);
    ASSERT_EQ(file.ResetIOStat(), 0);
    ASSERT_EQ(file.SeekImpl(100, 1), 0);
    ASSERT_EQ(file.ReadBytes(out, 8), 0);
    EXPECT_EQ(std::string(out, 8), content.substr(100, 8));
    int64_t asyncFirst = 0;
    ASSERT_EQ(file.GetIOStat(nullptr, nullptr, &asyncFirst, nullptr), 0);
    EXPECT_EQ(asyncFirst, -1); // served without a new request
}

TEST_F(QanYStorageFileTest, ReadAheadOffWithZeroSizes)
{
    WriteFile(m_Path, Pattern(100000));
    QanYStorageFile file(&m_Name);
    file.m_useAsync = true;
    ASSERT_EQ(file.SetReadAhead(0, 0, 0), 0);
    ASSERT_EQ(file.Open(QanZFile4html::kModeRead), 0);
    char out[10];
    ASSERT_EQ(file.ReadBytes(out, 10), 0);
    EXPECT_EQ(file.m_current->GetSize(), 10);
    EXPECT_EQ(file.m_next.Get(), nullptr);
}

TEST_F(QanYStorageFileTest, RecordsReadsForTheAnalyser)
{
    WriteFile(m_Path, Pattern(300000));
    QanYStorageFile file(&m_Name);
    ASSERT_EQ(file.SetAnalyzeMode(1), 0);
    ASSERT_EQ(file.Open(QanZFile4html::kModeRead), 0);
    EXPECT_TRUE(file.m_analyzer.IsActive());
    ASSERT_EQ(file.SeekImpl(65530, 1), 0);
    char out[10];
    ASSERT_EQ(file.ReadBytes(out, 10), 0);
    const auto* b0 = file.m_analyzer.GetBlock(0);
    ASSERT_NE(b0, nullptr);
    EXPECT_EQ(b0->Start, 65530);
    EXPECT_EQ(b0->Nxt[0].Block, 1);
    EXPECT_EQ(b0->Nxt[0].Count, 1);
    EXPECT_EQ(file.m_analyzer.GetBlock(1)->End, 3);

    // A shared analyser takes the record when the file closes.
    QanZStorage::AnalyzerHolder shared;
    shared.Set(new QanZFileReadAnalizer(65536), sizeof(QanZFileReadAnalizer));
    ASSERT_EQ(file.SetAnalyzer(shared), 0);
    ASSERT_EQ(file.Close(), 0);
    EXPECT_EQ(shared->GetBlock(0)->Start, 65530);
    EXPECT_EQ(shared->GetBlock(0)->Max, 6);
}

TEST_F(QanYStorageFileTest, CacheKeysOfTheSameFileAgree)
{
    WriteFile(m_Path, "content");
    QanYStorageFile a(&m_Name);
    QanYStorageFile b(&m_Name);
    QanZCacheManKey ka, kb;
    ASSERT_EQ(a.GetCacheManKey(&ka), 0);
    ASSERT_EQ(b.GetCacheManKey(&kb), 0);
    EXPECT_TRUE(ka == kb);
    QanZString path;
    EXPECT_EQ(a.GetPathName(path), 0);
    EXPECT_EQ(path, m_Name);
    EXPECT_EQ(a.GetFileName(), m_Name);
    EXPECT_EQ(a.Delete(), -1);
    EXPECT_EQ(a.Rename(b), -1);
    EXPECT_EQ(a.Reopen(), -1);
    EXPECT_EQ(a.Flush(), QanZFile4html::kErrNotOpen);
}

TEST_F(QanYStorageFileTest, StoragesFromPathSpecifications)
{
    WriteFile(m_Path, "content of the file");
    QanYPathSpecA spec;
    ASSERT_EQ(spec.SetPath(m_Path.c_str()), 0);
    QanZObjContainer<QanZStorage> holder;
    ASSERT_EQ(spec.NewStorage(holder), 0);
    ASSERT_NE(holder.Get(), nullptr);
    EXPECT_EQ(holder->GetStorageType(), 20);
    auto* file = static_cast<QanYStorageFile*>(holder.Get());
    QanYPathSpecA copy;
    EXPECT_TRUE(file->GetPathSpec(&copy)->IsEqual(spec));
    QanZString path("x");
    EXPECT_EQ(file->GetPathName(path), 0);
    EXPECT_EQ(path, "");
    QanZCacheManKey key;
    EXPECT_EQ(file->GetCacheManKey(&key), -1); // not open
    ASSERT_EQ(file->Open(QanZFile4html::kModeRead), 0);
    ASSERT_EQ(file->GetCacheManKey(&key), 0);
    QanYStorageFile byText(&m_Name);
    QanZCacheManKey textKey;
    ASSERT_EQ(byText.GetCacheManKey(&textKey), 0);
    EXPECT_TRUE(key == textKey);
    char out[7];
    ASSERT_EQ(file->ReadBytes(out, 7), 0);
    EXPECT_EQ(std::string(out, 7), "content");
    EXPECT_EQ(file->Close(), 0);

    // Writing through a path specification replaces the file at Close.
    std::unique_ptr<QanZStorage> writer(spec.NewStorage());
    auto* w = static_cast<QanYStorageFile*>(writer.get());
    ASSERT_EQ(w->CreateOpen(QanZFile4html::kModeWrite), 0);
    ASSERT_EQ(w->WriteString("new"), 0);
    EXPECT_EQ(w->Close(), 0);
    EXPECT_EQ(ReadFile(m_Path), "new");
}

TEST_F(QanYStorageFileTest, WritesReplaceBytesTheRequestsHeld)
{
    WriteFile(m_Path, std::string(1000, 'a'));
    QanYStorageFile file(&m_Name);
    ASSERT_EQ(file.Open(QanZFile4html::kModeReadWrite), 0);
    char out[10];
    ASSERT_EQ(file.SeekImpl(100, 1), 0);
    ASSERT_EQ(file.ReadBytes(out, 10), 0);
    ASSERT_EQ(file.SeekImpl(100, 1), 0);
    ASSERT_EQ(file.WriteBytes("0123456789", 10), 0);
    ASSERT_EQ(file.SeekImpl(100, 1), 0);
    ASSERT_EQ(file.ReadBytes(out, 10), 0);
    EXPECT_EQ(std::string(out, 10), "0123456789");
    EXPECT_EQ(file.Close(), 0);
}

TEST_F(QanYStorageFileTest, AnInterruptedSaveLeavesTheOldFile)
{
    WriteFile(m_Path, "old bytes");
    {
        QanYStorageFile file(&m_Name);
        ASSERT_EQ(file.Open(QanZFile4html::kModeWrite), 0);
        ASSERT_EQ(file.WriteBytes("new", 3), 0);
        EXPECT_EQ(ReadFile(m_Path), "old bytes");
    }
    EXPECT_EQ(ReadFile(m_Path), "old bytes");
    std::string entries;
    EXPECT_EQ(std::system(("test $(ls -A '" + m_Dir + "' | wc -l) -eq 1").c_str()), 0);
}

TEST_F(QanYStorageFileTest, PositionsBeyondFourGigabytes)
{
    const int64_t size = int64_t{5} << 30;
    {
        const int fd = open(m_Path.c_str(), O_CREAT | O_WRONLY, 0644);
        ASSERT_GE(fd, 0);
        ASSERT_EQ(ftruncate(fd, size), 0);
        ASSERT_EQ(pwrite(fd, "Q", 1, (int64_t{9} << 29) + 3), 1);
        close(fd);
    }
    QanYStorageFile file(&m_Name);
    ASSERT_EQ(file.Open(QanZFile4html::kModeRead), 0);
    EXPECT_EQ(file.GetSize(), -2);
    int64_t length = 0;
    ASSERT_EQ(file.GetLength64(&length), 0);
    EXPECT_EQ(length, size);
    ASSERT_EQ(file.Seek64Impl(int64_t{9} << 29, 1), 0);
    char out[4];
    ASSERT_EQ(file.ReadBytes(out, 4), 0);
    EXPECT_EQ(out[3], 'Q');
    EXPECT_EQ(file.SeekImpl(INT32_MAX, 1), 0);
    EXPECT_EQ(file.SeekImpl(1, 3), kErrStorageSeek); // the 32-bit form stops below 2 GiB
}

TEST_F(QanYStorageFileTest, AsynchronousReadsOnTheThreadService)
{
    const std::string content = Pattern(3 * 1024 * 1024 + 17);
    WriteFile(m_Path, content);
    StartService(4);
    // From a worker thread every request is a job; from the main thread the
    // misses are read in place and the read-ahead goes to the service.
    for (bool onMain : {false, true}) {
        QanYStorageFile file(&m_Name);
        file.m_useAsync = true;
        file.m_useThreadService = true;
        ASSERT_EQ(file.Open(QanZFile4html::kModeRead), 0);
        std::string got;
        if (onMain) {
            got = ReadAll(file, 3000);
        } else {
            std::thread reader([&] { got = ReadAll(file, 7001); });
            reader.join();
        }
        EXPECT_EQ(got.size(), content.size()) << onMain;
        EXPECT_TRUE(got == content) << onMain;
        EXPECT_GT(file.m_hits, 0);
        EXPECT_EQ(file.Close(), 0);
    }
}

TEST_F(QanYStorageFileTest, ClosingWithRequestsInFlight)
{
    WriteFile(m_Path, Pattern(4 * 1024 * 1024));
    StartService(1);
    for (int round = 0; round < 20; ++round) {
        QanYStorageFile file(&m_Name);
        file.m_useAsync = true;
        file.m_useThreadService = true;
        ASSERT_EQ(file.SetReadAhead(0, 0, 1 << 20), 0);
        ASSERT_EQ(file.Open(QanZFile4html::kModeRead), 0);
        std::thread reader([&] {
            char out[64];
            file.ReadBytes(out, 64);
        });
        reader.join();
        // The read-ahead request may still be queued or running.
        EXPECT_EQ(file.Close(), 0);
        EXPECT_EQ(file.m_next.Get(), nullptr);
    }
}

} // namespace
