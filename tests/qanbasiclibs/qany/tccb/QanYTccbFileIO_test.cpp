#include "qanbasiclibs/qany/tccb/QanYTccbFileIO.h"

#include <gtest/gtest.h>

#include <climits>
#include <cstring>
#include <dirent.h>
#include <string>
#include <unistd.h>
#include <vector>

#include "qanbasiclibs/qanz/core/QanZResultCodes.h"
#include "qanbasiclibs/qanz/vm/QanZMemVirtualManager.h"
#include "tests/support/FileTreeSupport.h"

using filetree::CountEntries;
using filetree::Exists;
using filetree::TempDir;

namespace {

// Targets of this process's open descriptors that lie in folder.
std::vector<std::string> OpenFilesIn(const std::string& folder)
{
    std::vector<std::string> found;
    DIR* d = ::opendir("/proc/self/fd");
    if (!d)
        return found;
    while (const dirent* e = ::readdir(d)) {
        char target[PATH_MAX];
        const std::string link = std::string("/proc/self/fd/") + e->d_name;
        const ssize_t n = ::readlink(link.c_str(), target, sizeof target - 1);
        if (n <= 0)
            continue;
        const std::string t(target, static_cast<size_t>(n));
        if (t.compare(0, folder.size() + 1, folder + "/") == 0)
            found.push_back(t);
    }
    ::closedir(d);
    return found;
}

std::vector<uint8_t> Pattern(size_t n, uint8_t seed)
{
    std::vector<uint8_t> bytes(n);
    for (size_t i = 0; i < n; ++i)
        bytes[i] = static_cast<uint8_t>(seed + i * 7);
    return bytes;
}

} // namespace

TEST(QanYTccbFileIO, CreatedFileIsATemporaryThatGoesWithItsHandle)
{
    TempDir dir;
    const std::string path = dir / "Section.vm0";
    {
        QanYTccbFileIO io;
        ASSERT_EQ(io.Create(path.c_str(), 8192), 0);
        EXPECT_EQ(io.GetSize(), 8192u);
        EXPECT_EQ(CountEntries(dir.path()), 0) << "no name while open";
        const std::vector<std::string> open = OpenFilesIn(dir.path());
        ASSERT_EQ(open.size(), 1u);
        EXPECT_NE(open[0].find("(deleted)"), std::string::npos) << open[0];

        const std::vector<uint8_t> data = Pattern(4096, 3);
        ASSERT_EQ(io.Write(data.data(), 4096, 4096), 0);
        std::vector<uint8_t> back(4096);
        ASSERT_EQ(io.Read(back.data(), 4096, 4096), 0);
        EXPECT_EQ(back, data);
        EXPECT_EQ(io.Flush(), 0);

        // The store's end: the name is dropped, then the file closed.
        EXPECT_EQ(io.Delete(path.c_str()), 0);
        ASSERT_EQ(io.Close(), 0);
        EXPECT_EQ(CountEntries(dir.path()), 0) << "closing does not name it";
        EXPECT_EQ(io.GetSize(), 8192u) << "the size stays after the close";
        EXPECT_NE(io.Delete(path.c_str()), 0) << "nothing is there to delete";
    }
    EXPECT_TRUE(OpenFilesIn(dir.path()).empty());
}

TEST(QanYTccbFileIO, ClosingToKeepTheDataIsReportedAsALoss)
{
    TempDir dir;
    const std::string path = dir / "kept.vm0";
    QanYTccbFileIO io;
    ASSERT_EQ(io.Create(path.c_str(), 4096), 0);
    EXPECT_EQ(io.Close(), kErrVmWrite) << "the data cannot outlive the handle";
    EXPECT_FALSE(io.IsOpen());
    EXPECT_EQ(CountEntries(dir.path()), 0);
    EXPECT_TRUE(OpenFilesIn(dir.path()).empty());
}

namespace {

// A file object whose reopening finds another size.
class ShrinkingReopenIO : public QanYTccbFileIO {
public:
    int16_t Reopen() override
    {
        m_Size = 1;
        return 0;
    }
};

} // namespace

TEST(QanYTccbFileIO, ASizeThatReopeningChangedFailsTheExpand)
{
    TempDir dir;
    ShrinkingReopenIO io;
    EXPECT_EQ(io.Create((dir / "odd.vm0").c_str(), 4096), kErrVmShrink);
    EXPECT_TRUE(io.IsOpen()) << "the new file stays open";
    io.Delete((dir / "odd.vm0").c_str());
    EXPECT_EQ(io.Close(), 0);
}

TEST(QanYTccbFileIO, CreateRefusesAnExistingNameAndLeavesTheFileAlone)
{
    TempDir dir;
    const std::string path = dir / "taken.vm0";
    ASSERT_TRUE(filetree::WriteFile(path, "precious"));
    QanYTccbFileIO io;
    EXPECT_EQ(io.Create(path.c_str(), 0), kErrVmFileExists);
    EXPECT_FALSE(io.IsOpen());
    EXPECT_EQ(filetree::ReadFile(path), "precious");
}

TEST(QanYTccbFileIO, CodesOfEachStateMisuse)
{
    TempDir dir;
    const std::string path = dir / "codes.vm0";
    QanYTccbFileIO io;
    uint8_t byte = 0;
    struct Case {
        const char* name;
        int16_t got;
        int16_t want;
    } closed[] = {
        {"close without a handle", io.Close(), kErrVmCloseNotOpen},
        {"read without a handle", io.Read(&byte, 1, 0), kErrVmFileNotOpen},
        {"write without a handle", io.Write(&byte, 1, 0), kErrVmFileNotOpen},
        {"flush without a handle", io.Flush(), kErrVmFileNotOpen},
        {"expand without a handle", io.Expand(10), kErrVmFileNotOpen},
        {"open of a missing file", io.Open((dir / "missing").c_str(), QanZMemVirtualFileIO::kAnySize),
         kErrVmFileOpenFailed},
        {"create in a missing folder", io.Create((dir / "no/such.vm0").c_str(), 0), kErrVmFileOpenFailed},
    };
    for (const Case& c : closed)
        EXPECT_EQ(c.got, c.want) << c.name;

    ASSERT_EQ(io.Create(path.c_str(), 16), 0);
    struct Case open[] = {
        {"create while open", io.Create((dir / "other").c_str(), 0), kErrVmFileOpen},
        {"open while open", io.Open(path.c_str(), QanZMemVirtualFileIO::kAnySize), kErrVmFileOpen},
        {"read past the end", io.Read(&byte, 1, 16), kErrVmRead},
        {"offset beyond any file", io.Write(&byte, 1, QanZMemVirtualFileIO::kCurrentPosition - 1), kErrVmSeek},
        {"size beyond any file", io.Expand(UINT64_MAX / 2 + 1), kErrVmShrink},
        {"reopen keeps the handle", io.Reopen(), 0},
    };
    for (const Case& c : open)
        EXPECT_EQ(c.got, c.want) << c.name;
    EXPECT_TRUE(io.IsOpen());
    EXPECT_EQ(io.GetSize(), 16u) << "a failed Expand keeps the size";
}

TEST(QanYTccbFileIO, ExpandGrowsAndShrinksAndKeepsWhatRemains)
{
    TempDir dir;
    QanYTccbFileIO io;
    ASSERT_EQ(io.Create((dir / "grow.vm0").c_str(), 0), 0);
    EXPECT_EQ(io.GetSize(), 0u);
    const std::vector<uint8_t> data = Pattern(3000, 11);
    ASSERT_EQ(io.Expand(65536), 0);
    ASSERT_EQ(io.Write(data.data(), 3000, 1000), 0);
    EXPECT_EQ(io.Expand(65536), 0) << "same size";
    ASSERT_EQ(io.Expand(2000), 0) << "the base class would refuse this";
    EXPECT_EQ(io.GetSize(), 2000u);
    std::vector<uint8_t> back(1000);
    ASSERT_EQ(io.Read(back.data(), 1000, 1000), 0);
    EXPECT_TRUE(std::equal(back.begin(), back.end(), data.begin()));
    EXPECT_EQ(io.Read(back.data(), 1, 2000), kErrVmRead) << "the cut part is gone";
    ASSERT_EQ(io.Expand(4000), 0);
    ASSERT_EQ(io.Read(back.data(), 1000, 2000), 0);
    EXPECT_EQ(back, std::vector<uint8_t>(1000, 0)) << "grown space reads as zeros";
}

TEST(QanYTccbFileIO, ReadAndWriteAtMinusOneContinueThePreviousAccess)
{
    TempDir dir;
    QanYTccbFileIO io;
    ASSERT_EQ(io.Create((dir / "seq.vm0").c_str(), 100), 0);
    const std::vector<uint8_t> data = Pattern(30, 5);
    ASSERT_EQ(io.Write(data.data(), 10, 40), 0);
    ASSERT_EQ(io.Write(data.data() + 10, 20, QanZMemVirtualFileIO::kCurrentPosition), 0);
    std::vector<uint8_t> back(30);
    ASSERT_EQ(io.Read(back.data(), 5, 40), 0);
    ASSERT_EQ(io.Read(back.data() + 5, 25, QanZMemVirtualFileIO::kCurrentPosition), 0);
    EXPECT_EQ(back, data);
}

TEST(QanYTccbFileIO, OpenChecksTheExpectedSizeAndClosesOnMismatch)
{
    TempDir dir;
    const std::string path = dir / "saved.vm0";
    ASSERT_TRUE(filetree::WriteFile(path, std::string(300, 'x')));
    QanYTccbFileIO io;
    EXPECT_EQ(io.Open(path.c_str(), 299), kErrVmSizeMismatch);
    EXPECT_FALSE(io.IsOpen());
    EXPECT_EQ(io.GetSize(), 0u);
    ASSERT_EQ(io.Open(path.c_str(), QanZMemVirtualFileIO::kAnySize), 0);
    EXPECT_EQ(io.GetSize(), 300u);
    ASSERT_EQ(io.Close(), 0);
    ASSERT_EQ(io.Open(path.c_str(), 300), 0);
    ASSERT_EQ(io.Expand(100), 0);
    ASSERT_EQ(io.Close(), 0);
    EXPECT_EQ(filetree::ReadFile(path), std::string(100, 'x')) << "an opened file stays, shrunk";
}

TEST(QanYTccbFileIO, StatisticsCountContinuingAndJumpingAccesses)
{
    TempDir dir;
    QanYTccbFileIO io;
    ASSERT_EQ(io.Create((dir / "stats.vm0").c_str(), 1000), 0);
    uint8_t buffer[100] = {};
    ASSERT_EQ(io.Write(buffer, 100, 0), 0);
    EXPECT_EQ(io.m_WriteStatistics.calls, 0) << "off after construction";
    io.m_StatisticsOn = true;
    ASSERT_EQ(io.Write(buffer, 100, 0), 0);   // continues the counted end 0
    ASSERT_EQ(io.Write(buffer, 50, 100), 0);  // continues
    ASSERT_EQ(io.Write(buffer, 10, 500), 0);  // jumps
    ASSERT_EQ(io.Read(buffer, 20, 510), 0);   // continues the write
    ASSERT_EQ(io.Read(buffer, 20, 0), 0);     // jumps
    ASSERT_EQ(io.Read(buffer, 5, QanZMemVirtualFileIO::kCurrentPosition), 0);
    EXPECT_EQ(io.Read(buffer, 5, 999), kErrVmRead) << "a failed read is not counted";
    EXPECT_EQ(io.m_WriteStatistics.calls, 3);
    EXPECT_EQ(io.m_WriteStatistics.bytes, 160);
    EXPECT_EQ(io.m_WriteStatistics.seekCalls, 1);
    EXPECT_EQ(io.m_WriteStatistics.seekBytes, 10);
    EXPECT_EQ(io.m_ReadStatistics.calls, 3);
    EXPECT_EQ(io.m_ReadStatistics.bytes, 45);
    EXPECT_EQ(io.m_ReadStatistics.seekCalls, 1);
    EXPECT_EQ(io.m_ReadStatistics.seekBytes, 20);
    EXPECT_EQ(io.m_LastAccessEnd, 25u);
}

TEST(QanYTccbFileIO, AFullDiskFailsTheWriteAndTheFlushReportsNoSuccess)
{
    TempDir dir;
    const int code = filetree::RunInMountNamespace([&]() {
        if (!filetree::MountTmpfs(dir.path(), false))
            return 1;
        QanYTccbFileIO io;
        if (io.Create((dir / "full.vm0").c_str(), 0) != 0)
            return 2;
        std::vector<uint8_t> chunk(1 << 20, 0x5A);
        int16_t result = 0;
        uint64_t offset = 0;
        for (int i = 0; i < 8 && result == 0; ++i, offset += chunk.size())
            result = io.Write(chunk.data(), static_cast<uint32_t>(chunk.size()), offset);
        if (result != kErrVmWrite)
            return 3;
        return io.Flush() == 0 ? 0 : 4; // what reached the file is there
    });
    if (code == filetree::kNoNamespaces)
        GTEST_SKIP() << filetree::kNoNamespacesReason;
    EXPECT_EQ(code, 0);
}

TEST(QanYTccbFileIO, ServesAStoreThatSpillsAndShrinksItsFile)
{
    TempDir dir;
    constexpr int32_t kBlock = 4096;
    constexpr int32_t kBlocks = 64;
    QanZMemVirtualManager manager;
    ASSERT_EQ(manager.Init(kBlock, 8, nullptr), 0);
    QanYTccbFileIO io;
    QanZMemVirtual* store = manager.NewVirtual(0, (dir / "store").c_str(), &io, 16, kBlocks);
    ASSERT_NE(store, nullptr);
    std::vector<int32_t> blocks;
    for (int32_t i = 0; i < kBlocks; ++i) {
        int32_t index = store->Alloc();
        ASSERT_GE(index, 0);
        void* p = store->LockWrite(index, false);
        ASSERT_NE(p, nullptr);
        std::memset(p, i + 1, kBlock);
        ASSERT_EQ(store->UnlockWrite(&index, p, true), 0);
        blocks.push_back(index);
    }
    EXPECT_GE(io.GetSize(), static_cast<uint64_t>(kBlocks - 8) * kBlock) << "most blocks were spilled";
    EXPECT_EQ(CountEntries(dir.path()), 0);
    for (int32_t i = 0; i < kBlocks; ++i) {
        const auto* p = static_cast<const uint8_t*>(store->LockRead(blocks[i]));
        ASSERT_NE(p, nullptr);
        EXPECT_EQ(p[0], i + 1);
        EXPECT_EQ(p[kBlock - 1], i + 1);
        ASSERT_EQ(store->Unlock(blocks[i]), 0);
    }
    const uint64_t full = io.GetSize();
    for (int32_t i = 8; i < kBlocks; ++i)
        ASSERT_EQ(store->Free(blocks[i], false), 0);
    for (int pass = 0; pass < 8 && store->MaintenanceVMFile() == 0; ++pass) {
    }
    EXPECT_LT(io.GetSize(), full) << "freed slots at the end are given back";
    EXPECT_EQ(manager.DeleteVirtual(store), 0);
    EXPECT_EQ(CountEntries(dir.path()), 0);
    EXPECT_FALSE(io.IsOpen());
}
