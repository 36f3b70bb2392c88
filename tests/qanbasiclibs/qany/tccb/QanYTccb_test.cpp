#include "qanbasiclibs/qany/tccb/QanYTccb.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "qanbasiclibs/qanz/core/QanZResultCodes.h"
#include "qanbasiclibs/qanz/vm/QanZMemVirtual.h"
#include "qanbasiclibs/qany/path/QanYPathSpecDirA.h"
#include "tests/support/FileTreeSupport.h"

using filetree::CountEntries;
using filetree::Exists;
using filetree::TempDir;

namespace {

constexpr int64_t kMiB = 1024 * 1024;

// A manager whose machine figures are set by the test.
class FiguresManager : public QanYTccbManager {
public:
    int64_t m_Available = 0;
    int64_t m_TotalCapped = 0;

protected:
    int64_t AvailableImageMemory() override { return m_Available; }
    int64_t TotalPhysMemoryCapped() override { return m_TotalCapped; }
};

// A file object that records its destruction.
class CountedIO : public QanYTccbFileIO {
public:
    explicit CountedIO(int* destroyed) : m_Destroyed(destroyed) {}
    ~CountedIO() override { ++*m_Destroyed; }
    int* m_Destroyed;
};

// A manager with blockBytes blocks, memoryBlocks of them in real memory, and a
// folder for its sections.
struct Fixture {
    Fixture(int32_t blockBytes, int32_t memoryBlocks)
    {
        m_Init = m_Manager.InitMemory(static_cast<int64_t>(blockBytes) * memoryBlocks, nullptr, blockBytes);
    }
    QanYTccbSection* Add(const char* name, QanZMemVirtualFileIO* io = nullptr, int64_t maxBytes = 64 * kMiB)
    {
        return m_Manager.AddSection(0, name, m_Dir.path().c_str(), io, maxBytes);
    }

    TempDir m_Dir;
    QanYTccbManager m_Manager;
    int16_t m_Init = -1;
};

// Writes a distinct value into every pixel of blocks x 1 blocks of a 4-byte TCCB.
void FillBlocks(QanZTccb* t, int32_t blocks, uint8_t seed)
{
    for (int32_t b = 0; b < blocks; ++b) {
        QanZTccbPixelBlock record;
        ASSERT_EQ(t->LockBlock(&record, b, 0, true), 0);
        const size_t bytes = static_cast<size_t>(t->GetBlockWidth()) * t->GetBlockHeight() * t->GetPixelSize();
        std::memset(record.m_pData, static_cast<uint8_t>(seed + b), bytes);
        ASSERT_EQ(t->UnlockBlock(&record, true), 0);
    }
}

bool BlocksHold(QanZTccb* t, int32_t blocks, uint8_t seed)
{
    for (int32_t b = 0; b < blocks; ++b) {
        QanZTccbPixelBlock record;
        if (t->LockBlockRead(&record, b, 0) != 0)
            return false;
        const size_t bytes = static_cast<size_t>(t->GetBlockWidth()) * t->GetBlockHeight() * t->GetPixelSize();
        bool same = true;
        for (size_t i = 0; i < bytes && same; ++i)
            same = record.m_pData[i] == static_cast<uint8_t>(seed + b);
        t->UnlockBlock(&record, false);
        if (!same)
            return false;
    }
    return true;
}

} // namespace

TEST(QanYTccbManager, SetUpMemorySizesThePoolFromTheMachinesFigures)
{
    struct Case {
        const char* name;
        int64_t request;
        int64_t available;
        int64_t totalCapped;
        int64_t wantBytes;
    } cases[] = {
        {"negative: all available less that", -100 * kMiB, 1024 * kMiB, 4096 * kMiB, 924 * kMiB},
        {"small: raised to 32 MiB", 1 * kMiB, 1024 * kMiB, 4096 * kMiB, 32 * kMiB},
        {"above available: half the capped physical memory less 24 MiB", 3000 * kMiB, 1024 * kMiB, 2097152000,
         1035993088},
        {"within available: as asked, rounded up to a page", 100 * kMiB + 1, 1024 * kMiB, 4096 * kMiB, 101 * kMiB},
        {"negative beyond available: raised to 32 MiB", -2048 * kMiB, 1024 * kMiB, 4096 * kMiB, 32 * kMiB},
    };
    for (const Case& c : cases) {
        FiguresManager manager;
        manager.m_Available = c.available;
        manager.m_TotalCapped = c.totalCapped;
        ASSERT_EQ(manager.SetUpMemory(c.request, nullptr, 123 * kMiB, static_cast<int32_t>(kMiB)), 0) << c.name;
        EXPECT_EQ(static_cast<int64_t>(manager.m_MemoryManager.GetBlockCount()) * kMiB, c.wantBytes) << c.name;
        EXPECT_EQ(manager.m_Allocator.m_reserveFactor, -1.0) << c.name;
        EXPECT_EQ(manager.m_Allocator.m_reserveLimit, static_cast<uint64_t>(123 * kMiB)) << c.name;
        EXPECT_EQ(manager.SetUpMemory(c.request, nullptr, 0, static_cast<int32_t>(kMiB)), kErrVmInitialized)
            << c.name;
    }
}

TEST(QanYTccbManager, SectionsOwnTheFileObjectTheyWereGivenNone)
{
    Fixture f(4096, 16);
    ASSERT_EQ(f.m_Init, 0);
    QanYTccbSection* own = f.Add("own");
    ASSERT_NE(own, nullptr);
    ASSERT_NE(own->GetFileIO(), nullptr);
    EXPECT_EQ(own->GetStore()->m_pIO, own->GetFileIO());
    EXPECT_EQ(CountEntries(f.m_Dir.path()), 0) << "the spill file has no name";

    int destroyed = 0;
    auto* io = new CountedIO(&destroyed);
    QanYTccbSection* lent = f.Add("lent", io);
    ASSERT_NE(lent, nullptr);
    EXPECT_EQ(lent->GetFileIO(), nullptr);
    EXPECT_EQ(f.m_Manager.FindSection("lent"), lent);
    EXPECT_EQ(f.m_Manager.GetSection(0), own);
    EXPECT_EQ(f.m_Manager.GetSection(-1), lent);
    EXPECT_EQ(f.m_Manager.DeleteSection(lent), 0);
    EXPECT_EQ(destroyed, 0) << "the caller's file object stays the caller's";
    EXPECT_FALSE(io->IsOpen());
    delete io;
    EXPECT_EQ(f.m_Manager.DeleteSection(own), 0);
}

TEST(QanYTccbManager, FailedCreatorsLeaveNothingBehind)
{
    TempDir dir;
    QanYTccbManager unset;
    EXPECT_EQ(unset.AddSection(0, "x", dir.path().c_str(), nullptr, kMiB), nullptr) << "memory not set up";
    Fixture f(4096, 16);
    EXPECT_EQ(f.m_Manager.AddSection(0, "x", (f.m_Dir / "missing").c_str(), nullptr, kMiB), nullptr)
        << "no such folder";
    QanYPathSpecDirA folder;
    ASSERT_EQ(folder.SetPath(f.m_Dir.path().c_str()), 0);
    EXPECT_EQ(f.m_Manager.AddSectionInDir(0, QanZString("a/b"), folder, nullptr, kMiB), nullptr);
    EXPECT_EQ(f.m_Manager.AddSectionInDir(0, QanZString(".."), folder, nullptr, kMiB), nullptr);
    EXPECT_EQ(f.m_Manager.GetSectionCount(), 0);
    QanYTccbSection* inDir = f.m_Manager.AddSectionInDir(0, QanZString("inDir"), folder, nullptr, kMiB);
    ASSERT_NE(inDir, nullptr);
    EXPECT_EQ(inDir->GetDirectoryFileName(), f.m_Dir / "inDir.tcs");
    EXPECT_EQ(CountEntries(f.m_Dir.path()), 0);
}

TEST(QanYTccbSection, MakesSystemLayerTccbs)
{
    Fixture f(65536, 16);
    QanYTccbSection* section = f.Add("tccbs");
    ASSERT_NE(section, nullptr);
    const uint8_t fill[4] = {1, 2, 3, 4};
    QanYTccb* t = section->CreateTccb(4, fill, 4);
    ASSERT_NE(t, nullptr);
    EXPECT_NE(dynamic_cast<QanYTccb*>(section->QanZTccbSection::GetTccb(0)), nullptr);
    EXPECT_EQ(section->GetTccb(-1), t);
    QanZRect first(9, 9, 9, 9);
    QanZRect second(9, 9, 9, 9);
    EXPECT_EQ(t->GetImageRect(&first, &second), &first);
    EXPECT_EQ(first.left | first.top | first.right | first.bottom, 0) << "a new TCCB's rectangle is inverted";
    EXPECT_EQ(second.left | second.top | second.right | second.bottom, 0);
    const uint8_t px[4] = {9, 9, 9, 9};
    ASSERT_EQ(t->PutPixel(-3, 5, px), 0);
    t->GetImageRect(&first, nullptr);
    EXPECT_EQ(first.left, -3);
    EXPECT_EQ(first.top, 5);
    EXPECT_EQ(first.right, -2);
    EXPECT_EQ(first.bottom, 6);

    QanYTccb* copy = section->DupTccb(t);
    ASSERT_NE(copy, nullptr);
    uint8_t back[4] = {};
    ASSERT_EQ(copy->GetPixel(-3, 5, back), 0);
    EXPECT_EQ(std::memcmp(back, px, 4), 0);
    EXPECT_EQ(section->GetTccbCount(), 2);
}

TEST(QanYTccbSection, ReadsTccbFilesAndStreamsIntoSystemLayerTccbs)
{
    Fixture f(65536, 16);
    QanYTccbSection* section = f.Add("files");
    ASSERT_NE(section, nullptr);
    const uint8_t fill[4] = {5, 6, 7, 8};
    QanYTccb* t = section->CreateTccb(4, fill, 4);
    ASSERT_NE(t, nullptr);
    const uint8_t px[4] = {200, 100, 50, 255};
    for (int32_t x = 0; x < 40; ++x)
        ASSERT_EQ(t->PutPixel(x, x / 2, px), 0);
    const std::string file = f.m_Dir / "image.iif";
    ASSERT_EQ(section->WriteTccbFile(t, file.c_str(), 0, nullptr, nullptr), 0);

    QanYTccb* back = section->ReadTccbFile(file.c_str(), 0, -1, 3, "again", nullptr);
    ASSERT_NE(back, nullptr);
    EXPECT_EQ(section->GetTccb(-1), back);
    EXPECT_EQ(back->GetFlags(), 3);
    QanZRect r;
    back->GetImageRect(&r, nullptr);
    EXPECT_EQ(r.left, 0);
    EXPECT_EQ(r.right, 40);
    EXPECT_EQ(r.bottom, 20);
    uint8_t got[4] = {};
    ASSERT_EQ(back->GetPixel(39, 19, got), 0);
    EXPECT_EQ(std::memcmp(got, px, 4), 0);
    ASSERT_EQ(back->GetPixel(39, 0, got), 0);
    EXPECT_EQ(std::memcmp(got, fill, 4), 0);
    EXPECT_EQ(section->ReadTccbFile((f.m_Dir / "missing.iif").c_str(), 0, -1, 0, nullptr, nullptr), nullptr);
}

TEST(QanYTccbSection, TimedWriteBackIsBoundedByTheRateAndStopsWhenNothingIsLeft)
{
    Fixture f(4096, 256);
    QanYTccbSection* section = f.Add("wb");
    ASSERT_NE(section, nullptr);
    QanYTccb* t = section->CreateTccb(4, nullptr, 0);
    ASSERT_NE(t, nullptr);
    FillBlocks(t, 40, 1);
    const int32_t dirty = section->GetModifiedBlockCount();
    ASSERT_GE(dirty, 40);

    const int32_t first = section->WriteBack(-1, 10);
    EXPECT_GE(first, 1);
    EXPECT_LE(first, 5) << "500 pages per second for 10 ms";
    EXPECT_EQ(section->GetModifiedBlockCount(), dirty - first);
    EXPECT_EQ(section->WriteBack(-1, 0), 0);
    EXPECT_EQ(section->WriteBack(3, 10), 3) << "a count ignores the budget";
    EXPECT_EQ(section->GetModifiedBlockCount(), dirty - first - 3);

    section->SetMaxWriteBackRate(1000000);
    const int32_t left = section->GetModifiedBlockCount();
    EXPECT_EQ(section->WriteBack(-1, 60000), left) << "stops once every page is written";
    EXPECT_EQ(section->GetModifiedBlockCount(), 0);
    EXPECT_GT(section->GetWriteBackRate(), 0);
    EXPECT_EQ(section->WriteBack(-1, 100), 0);
    EXPECT_TRUE(BlocksHold(t, 40, 1));
}

TEST(QanYTccbSection, TimedPrefetchReadsSpilledPagesBack)
{
    Fixture f(4096, 16);
    QanYTccbSection* section = f.Add("pf");
    ASSERT_NE(section, nullptr);
    QanYTccb* t = section->CreateTccb(4, nullptr, 0);
    ASSERT_NE(t, nullptr);
    FillBlocks(t, 48, 7); // three times the real memory: most blocks are spilled
    section->WriteBack(-1);
    // Free memory for the prefetch: a second TCCB's blocks go.
    QanYTccb* other = section->CreateTccb(4, nullptr, 0);
    ASSERT_NE(other, nullptr);
    FillBlocks(other, 8, 100);
    ASSERT_EQ(section->DeleteTccb(other), 0);
    const int32_t one = section->Prefetch(-1, 0);
    EXPECT_LE(one, 1) << "a budget of 0 reads at most one page";
    const int32_t more = section->Prefetch(-1, 60000);
    EXPECT_GE(one + more, 1);
    EXPECT_EQ(section->Prefetch(-1, 60000), 0) << "no room or nothing left";
    EXPECT_TRUE(BlocksHold(t, 48, 7));
}

TEST(QanYTccbManager, TimedWriteBackAndPrefetchOverAllSections)
{
    Fixture f(4096, 256);
    QanYTccbSection* a = f.Add("a");
    QanYTccbSection* b = f.Add("b");
    ASSERT_NE(a, nullptr);
    ASSERT_NE(b, nullptr);
    FillBlocks(a->CreateTccb(4, nullptr, 0), 10, 1);
    FillBlocks(b->CreateTccb(4, nullptr, 0), 10, 2);
    const int32_t dirty = a->GetModifiedBlockCount() + b->GetModifiedBlockCount();
    EXPECT_EQ(f.m_Manager.WriteBack(-1, 0), 0);
    // 100 pages per second measured so far: 30 ms are worth 3 pages.
    EXPECT_EQ(f.m_Manager.WriteBack(-1, 30), 3);
    EXPECT_EQ(a->GetModifiedBlockCount() + b->GetModifiedBlockCount(), dirty - 3);
    EXPECT_EQ(f.m_Manager.WriteBack(2, 30), 2) << "a count ignores the budget";
    f.m_Manager.m_WriteBackRate = 1000000;
    f.m_Manager.m_MaxWriteBackRate = 1000000;
    EXPECT_EQ(f.m_Manager.WriteBack(-1, 1000), dirty - 5);
    EXPECT_EQ(f.m_Manager.WriteBack(-1, 1000), 0);
    EXPECT_EQ(f.m_Manager.Prefetch(-1, 0), 0);
    EXPECT_GE(f.m_Manager.Prefetch(-1, 10), 0);
}

TEST(QanYTccbManager, ClosingASectionOverATemporaryFileReportsTheLoss)
{
    Fixture f(4096, 64);
    QanYTccbSection* section = f.Add("temporary");
    ASSERT_NE(section, nullptr);
    FillBlocks(section->CreateTccb(4, nullptr, 0), 3, 1);
    EXPECT_EQ(f.m_Manager.CloseSection(section), kErrVmWrite);
    EXPECT_FALSE(Exists(f.m_Dir / "temporary.vm0"));
    EXPECT_EQ(f.m_Manager.OpenSection("temporary", f.m_Dir.path().c_str(), nullptr, kMiB), nullptr);
}

TEST(QanYTccbManager, OpenSectionMakesTheFolderAbsoluteAndReadsSavedTccbs)
{
    Fixture f(4096, 64);
    QanZMemVirtualFileIO keeping; // a file object that gives the data file its name
    QanYTccbSection* saved = f.Add("saved", &keeping);
    ASSERT_NE(saved, nullptr);
    QanYTccb* t = saved->CreateTccb(4, nullptr, 0);
    ASSERT_NE(t, nullptr);
    FillBlocks(t, 5, 40);
    ASSERT_EQ(f.m_Manager.CloseSection(saved), 0);
    ASSERT_TRUE(Exists(f.m_Dir / "saved.vm0"));
    ASSERT_TRUE(Exists(f.m_Dir / "saved.tcs"));

    QanYTccbSection* opened = f.m_Manager.OpenSection("saved", (f.m_Dir.path() + "/").c_str(), nullptr, 64 * kMiB);
    ASSERT_NE(opened, nullptr);
    ASSERT_NE(opened->GetFileIO(), nullptr) << "a file object of its own";
    ASSERT_EQ(opened->GetTccbCount(), 1);
    EXPECT_TRUE(BlocksHold(opened->GetTccb(0), 5, 40));
    EXPECT_EQ(f.m_Manager.OpenSection("missing", f.m_Dir.path().c_str(), nullptr, kMiB), nullptr);
}

// Several threads write more image data than the real memory holds into TCCBs of
// one section; the section spills through its temporary file while a maintenance
// thread writes back and prefetches within time slices.
TEST(QanYTccbSection, SpillsMoreThanTheMemoryBudgetFromSeveralThreads)
{
    constexpr int32_t kThreads = 4;
    constexpr int32_t kTccbs = 3;
    constexpr int32_t kBlocks = 12;
    Fixture f(16384, 32); // 512 KiB of real memory for 2.3 MiB of blocks
    QanYTccbSection* section = f.Add("spill", nullptr, 16 * kMiB);
    ASSERT_NE(section, nullptr);
    std::atomic<bool> done{false};
    std::thread maintenance([&]() {
        while (!done.load()) {
            section->WriteBack(-1, 2);
            section->Prefetch(-1, 1);
            section->MaintenanceVMFile();
        }
    });
    std::vector<std::thread> workers;
    std::atomic<int32_t> failures{0};
    for (int32_t w = 0; w < kThreads; ++w) {
        workers.emplace_back([&, w]() {
            std::vector<QanYTccb*> mine;
            for (int32_t i = 0; i < kTccbs; ++i) {
                QanYTccb* t = section->CreateTccb(4, nullptr, 0);
                if (!t) {
                    ++failures;
                    return;
                }
                FillBlocks(t, kBlocks, static_cast<uint8_t>(w * 50 + i * 13));
                mine.push_back(t);
            }
            for (int32_t i = 0; i < kTccbs; ++i)
                if (!BlocksHold(mine[i], kBlocks, static_cast<uint8_t>(w * 50 + i * 13)))
                    ++failures;
        });
    }
    for (std::thread& t : workers)
        t.join();
    done = true;
    maintenance.join();
    EXPECT_EQ(failures.load(), 0);
    EXPECT_GT(section->GetFileIO()->GetSize(), 0u) << "blocks went to the spill file";
    EXPECT_EQ(CountEntries(f.m_Dir.path()), 0);
    EXPECT_EQ(f.m_Manager.DeleteSection(section), 0);
}
