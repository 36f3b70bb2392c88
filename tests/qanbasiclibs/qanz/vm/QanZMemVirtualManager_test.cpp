#include "qanbasiclibs/qanz/vm/QanZMemVirtualManager.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "qanbasiclibs/qanz/core/QanZResultCodes.h"
#include "tests/qanbasiclibs/qanz/vm/VmTestSupport.h"

using vmtest::Exists;

namespace {

constexpr int32_t kBlock = 512;

void Stamp(void* block, uint32_t value)
{
    auto* words = static_cast<uint32_t*>(block);
    for (int32_t i = 0; i < kBlock / 4; ++i)
        words[i] = value + static_cast<uint32_t>(i);
}

bool HasStamp(const void* block, uint32_t value)
{
    const auto* words = static_cast<const uint32_t*>(block);
    for (int32_t i = 0; i < kBlock / 4; ++i)
        if (words[i] != value + static_cast<uint32_t>(i))
            return false;
    return true;
}

bool Write(QanZMemVirtual* s, int32_t index, uint32_t value)
{
    void* p = s->LockWrite(index, true);
    if (!p)
        return false;
    Stamp(p, value);
    int32_t i = index;
    return s->UnlockWrite(&i, p, true) == 0 && i == index;
}

bool Reads(QanZMemVirtual* s, int32_t index, uint32_t value)
{
    const void* p = s->LockRead(index);
    if (!p)
        return false;
    const bool same = HasStamp(p, value);
    return s->Unlock(index) == 0 && same;
}

class ManagerTest : public ::testing::Test {
protected:
    QanZMemVirtual* NewStore(int32_t blocks, const char* name)
    {
        return m_Manager.NewVirtual(blocks, (m_Dir / name).c_str(), nullptr, 0, blocks);
    }

    vmtest::TempFolder m_Dir;
    QanZMemVirtualManager m_Manager;
};

} // namespace

TEST_F(ManagerTest, InitialisedStateIsChecked)
{
    QanZMemVirtual stray(&m_Manager);
    EXPECT_EQ(m_Manager.Term(), kErrVmNotInitialized);
    EXPECT_EQ(NewStore(2, "early"), nullptr);
    EXPECT_EQ(m_Manager.OpenVirtual((m_Dir / "early").c_str(), nullptr, 0, 2), nullptr);
    EXPECT_EQ(m_Manager.CloseVirtual(&stray), kErrVmNotInitialized);
    EXPECT_EQ(m_Manager.DeleteVirtual(&stray), kErrVmNotInitialized);
    EXPECT_EQ(m_Manager.ModifyRealMem(4), kErrVmNotInitialized);
    EXPECT_EQ(m_Manager.AllocRealMem(true), nullptr);
    EXPECT_EQ(stray.Create(1, (m_Dir / "stray").c_str(), nullptr, 0, 1), kErrVmNotInitialized);
    EXPECT_EQ(m_Manager.Init(0, 4, nullptr), kErrVmSetup);
    ASSERT_EQ(m_Manager.Init(kBlock, 4, nullptr), 0);
    EXPECT_EQ(m_Manager.Init(kBlock, 4, nullptr), kErrVmInitialized);
    EXPECT_EQ(m_Manager.CloseVirtual(&stray), kErrVmNotFound);
    EXPECT_EQ(m_Manager.DeleteVirtual(nullptr), kErrVmNotFound);
    QanZMemVirtualManager other;
    ASSERT_EQ(other.Init(kBlock, 2, nullptr), 0);
    QanZMemVirtual* foreign = other.NewVirtual(1, (m_Dir / "foreign").c_str(), nullptr, 0, 1);
    ASSERT_NE(foreign, nullptr);
    EXPECT_EQ(m_Manager.CloseVirtual(foreign), kErrVmNotFound);
    EXPECT_EQ(other.DeleteVirtual(foreign), 0);
}

TEST_F(ManagerTest, TermDeletesEveryStoreAndItsFiles)
{
    ASSERT_EQ(m_Manager.Init(kBlock, 4, nullptr), 0);
    QanZMemVirtual* a = NewStore(2, "a");
    QanZMemVirtual* b = NewStore(2, "b");
    ASSERT_TRUE(a && b);
    EXPECT_EQ(m_Manager.m_Virtuals.GetAt(0), b);
    ASSERT_TRUE(Write(a, a->Alloc(), 1));
    ASSERT_EQ(a->Commit(), 0);
    EXPECT_TRUE(Exists(m_Dir / "a.vm1"));
    EXPECT_EQ(m_Manager.Term(), 0);
    EXPECT_EQ(m_Manager.m_Virtuals.GetCount(), 0);
    EXPECT_FALSE(Exists(m_Dir / "a.vm1"));
    EXPECT_FALSE(Exists(m_Dir / "a.vm0"));
    EXPECT_EQ(m_Manager.GetBlockCount(), 0);
    EXPECT_EQ(m_Manager.Term(), kErrVmNotInitialized);
}

TEST_F(ManagerTest, EvictsTheBlockUsedLongestAgo)
{
    ASSERT_EQ(m_Manager.Init(kBlock, 4, nullptr), 0);
    QanZMemVirtual* s = NewStore(5, "lru");
    ASSERT_NE(s, nullptr);
    for (int32_t i = 0; i < 5; ++i) {
        ASSERT_EQ(s->Alloc(), i);
        ASSERT_TRUE(Write(s, i, 100u * static_cast<uint32_t>(i)));
        ASSERT_EQ(s->WriteBlock(i), 0);
    }
    // Block 4 took the memory of block 0; read 1, 2, 3, 4 so 1 is oldest.
    for (int32_t i = 1; i < 5; ++i)
        ASSERT_TRUE(Reads(s, i, 100u * static_cast<uint32_t>(i)));
    EXPECT_TRUE(s->IsSwappedOut(0));
    ASSERT_TRUE(Reads(s, 0, 0));
    EXPECT_TRUE(s->IsSwappedOut(1));
    for (int32_t i = 2; i < 5; ++i)
        EXPECT_FALSE(s->IsSwappedOut(i));
    // With every block locked nothing can go.
    for (int32_t i : {0, 2, 3, 4})
        ASSERT_NE(s->LockRead(i), nullptr);
    EXPECT_EQ(s->LockRead(1), nullptr);
    for (int32_t i : {0, 2, 3, 4})
        ASSERT_EQ(s->Unlock(i), 0);
    EXPECT_TRUE(Reads(s, 1, 100));
}

TEST_F(ManagerTest, PreferCleanPassesOverDirtyBlocks)
{
    ASSERT_EQ(m_Manager.Init(kBlock, 2, nullptr), 0);
    QanZMemVirtual* s = NewStore(4, "prefer");
    ASSERT_NE(s, nullptr);
    const int32_t dirtyTail = s->Alloc();
    const int32_t clean = s->Alloc();
    ASSERT_TRUE(Write(s, clean, 7));
    ASSERT_EQ(s->WriteBlock(clean), 0);
    ASSERT_TRUE(Write(s, dirtyTail, 8)); // dirty, most recent
    ASSERT_TRUE(Reads(s, clean, 7));     // clean is most recent now; the dirty one is the tail
    ASSERT_EQ(m_Manager.m_Resident.GetAt(1), &s->m_pHandles[dirtyTail]);

    m_Manager.m_PreferClean = 1;
    const int32_t third = s->Alloc();
    ASSERT_NE(s->LockRead(third), nullptr);
    EXPECT_TRUE(s->IsSwappedOut(clean));
    EXPECT_FALSE(s->IsSwappedOut(dirtyTail));
    EXPECT_EQ(s->m_pHandles[dirtyTail].m_State, QanZMemVirtualHandle::kStateDirty);
    ASSERT_EQ(s->Unlock(third), 0);

    // Without the preference the dirty tail is written and taken.
    m_Manager.m_PreferClean = 0;
    ASSERT_TRUE(Reads(s, clean, 7));
    EXPECT_TRUE(s->IsSwappedOut(dirtyTail));
    EXPECT_EQ(s->m_pHandles[dirtyTail].m_State, QanZMemVirtualHandle::kStateClean);
    EXPECT_TRUE(Reads(s, dirtyTail, 8));
}

TEST_F(ManagerTest, ModifyRealMemRefusesLockedBlocksAndKeepsContent)
{
    ASSERT_EQ(m_Manager.Init(kBlock, 4, nullptr), 0);
    QanZMemVirtual* s = NewStore(8, "modify");
    ASSERT_NE(s, nullptr);
    for (int32_t i = 0; i < 4; ++i) {
        ASSERT_EQ(s->Alloc(), i);
        ASSERT_TRUE(Write(s, i, 1000u + static_cast<uint32_t>(i)));
    }
    ASSERT_NE(s->LockRead(3), nullptr);
    EXPECT_EQ(m_Manager.ModifyRealMem(2), kErrVmBusy);
    EXPECT_EQ(m_Manager.GetBlockCount(), 4);
    EXPECT_EQ(m_Manager.m_Resident.GetCount(), 4);
    ASSERT_EQ(s->Unlock(3), 0);
    // Shrinking writes the blocks beyond the new end and gives them up.
    ASSERT_EQ(m_Manager.ModifyRealMem(2), 0);
    EXPECT_EQ(m_Manager.GetBlockCount(), 2);
    EXPECT_EQ(m_Manager.m_Resident.GetCount(), 2);
    // Growing the heap pool moves it; resident blocks follow.
    ASSERT_EQ(m_Manager.ModifyRealMem(64), 0);
    EXPECT_EQ(m_Manager.GetBlockCount(), 64);
    for (int32_t i = 0; i < 4; ++i)
        EXPECT_TRUE(Reads(s, i, 1000u + static_cast<uint32_t>(i))) << i;
    for (int32_t i = 0; i < 4; ++i) {
        void* p = s->m_pHandles[i].m_pBlock;
        EXPECT_GE(m_Manager.GetPageIndex(reinterpret_cast<uintptr_t>(p)), 0);
    }
}

namespace {

// Reserves room for 64 KiB once and grows in place, like an address-space
// allocator: blocks never move.
class InPlaceAlloc : public QanZMemAlloc {
public:
    static constexpr uint64_t kRoom = 65536;
    ~InPlaceAlloc() override { FreeAll(); }
    void* Alloc(uint64_t size) override { return size <= kRoom ? std::malloc(kRoom) : nullptr; }
    void* Realloc(void* block, uint64_t newSize, uint64_t) override { return newSize <= kRoom ? block : nullptr; }
    bool IsHeapAllocator() override { return false; }
};

} // namespace

TEST_F(ManagerTest, PoolGrowsByItsStepUpToTheLimit)
{
    InPlaceAlloc allocator;
    ASSERT_EQ(m_Manager.Init(kBlock, 2, &allocator), 0);
    m_Manager.m_PoolGrowStep = 2;
    m_Manager.m_PoolLimit = 5;
    std::vector<void*> blocks;
    for (int i = 0; i < 5; ++i) {
        void* p = m_Manager.AllocRealMem(false);
        ASSERT_NE(p, nullptr) << i;
        blocks.push_back(p);
    }
    EXPECT_EQ(m_Manager.GetBlockCount(), 5);
    EXPECT_EQ(m_Manager.AllocRealMem(false), nullptr);
    for (void* p : blocks)
        m_Manager.FreeRealMem(p);
    EXPECT_EQ(m_Manager.GetUsedCount(), 0);
    EXPECT_EQ(m_Manager.Term(), 0);
}

TEST_F(ManagerTest, MovingPoolDoesNotGrowUnderBlocksItCannotFollow)
{
    // Blocks handed out raw are in no residency list: a heap pool that would
    // move cannot carry them over, so it stays as it is.
    ASSERT_EQ(m_Manager.Init(kBlock, 2, nullptr), 0);
    m_Manager.m_PoolGrowStep = 2;
    m_Manager.m_PoolLimit = 5;
    void* a = m_Manager.AllocRealMem(false);
    void* b = m_Manager.AllocRealMem(false);
    ASSERT_TRUE(a && b);
    EXPECT_EQ(m_Manager.AllocRealMem(false), nullptr);
    EXPECT_EQ(m_Manager.GetBlockCount(), 2);
    m_Manager.FreeRealMem(a);
    m_Manager.FreeRealMem(b);
}

TEST_F(ManagerTest, PageIndexOfAddresses)
{
    ASSERT_EQ(m_Manager.Init(4096, 8, nullptr), 0);
    const uint64_t base = reinterpret_cast<uintptr_t>(m_Manager.GetAlignedBase());
    struct Case {
        uint64_t offset;
        int32_t expected;
    } cases[] = {{0, 0}, {0x1000, 1}, {0x1001, kErrVmNotFound}, {0x7fff, kErrVmNotFound}, {0x8000, 8}, {0x8001, 8}};
    for (const Case& c : cases)
        EXPECT_EQ(m_Manager.GetPageIndex(base + c.offset), c.expected) << c.offset;
    EXPECT_GE(m_Manager.GetPageIndex(base - 4096), 8);
}

TEST_F(ManagerTest, FilePageCount)
{
    ASSERT_EQ(m_Manager.Init(4096, 2, nullptr), 0);
    EXPECT_EQ(m_Manager.GetFilePageCount(), 0);
    QanZMemVirtualFileIO file;
    m_Manager.m_pSpillFile = &file;
    EXPECT_EQ(m_Manager.GetFilePageCount(), 0);
    ASSERT_EQ(file.Create((m_Dir / "spill").c_str(), 10000), 0);
    EXPECT_EQ(m_Manager.GetFilePageCount(), 2);
    m_Manager.m_ReservePage = true;
    EXPECT_EQ(m_Manager.GetFilePageCount(), 1);
    ASSERT_EQ(file.Delete((m_Dir / "spill").c_str()), 0);
}

// Several threads on several stores of one manager, with far more data than
// real memory: blocks are evicted from stores that other threads are working
// on, and their dirty blocks are written under the manager's lock.
TEST_F(ManagerTest, ThreadsShareTheMemoryOfSeveralStores)
{
    constexpr int32_t kPool = 12;
    constexpr int kThreads = 4;
    constexpr int32_t kBlocksPerThread = 40;
    constexpr int kSteps = 1500;
    ASSERT_EQ(m_Manager.Init(kBlock, kPool, nullptr), 0);
    // Thread 0 and 1 share a store; 2 and 3 have one each.
    // A private copy takes a new block before the old one goes: one spare each.
    QanZMemVirtual* shared = m_Manager.NewVirtual(2 * kBlocksPerThread, (m_Dir / "shared").c_str(), nullptr, 1,
                                                  2 * kBlocksPerThread + 2);
    QanZMemVirtual* own2 = m_Manager.NewVirtual(kBlocksPerThread, (m_Dir / "own2").c_str(), nullptr, 1, kBlocksPerThread + 1);
    QanZMemVirtual* own3 = m_Manager.NewVirtual(kBlocksPerThread, (m_Dir / "own3").c_str(), nullptr, 1, kBlocksPerThread + 1);
    ASSERT_TRUE(shared && own2 && own3);
    QanZMemVirtual* stores[kThreads] = {shared, shared, own2, own3};
    std::atomic<int> failures{0};
    std::atomic<bool> stop{false};

    auto worker = [&](int t) {
        QanZMemVirtual* s = stores[t];
        std::vector<int32_t> mine;
        std::vector<uint32_t> values;
        std::mt19937 random(static_cast<uint32_t>(t) + 1);
        for (int32_t i = 0; i < kBlocksPerThread; ++i) {
            const int32_t b = s->Alloc();
            const uint32_t v = static_cast<uint32_t>(t) << 24 | static_cast<uint32_t>(i) << 12;
            if (b < 0 || !Write(s, b, v)) {
                ++failures;
                return;
            }
            mine.push_back(b);
            values.push_back(v);
        }
        for (int step = 0; step < kSteps; ++step) {
            const size_t k = random() % mine.size();
            switch (random() % 8) {
            case 0: { // rewrite
                values[k] += 1;
                if (!Write(s, mine[k], values[k]))
                    ++failures;
                break;
            }
            case 1: { // share, write a private copy, drop the share
                if (s->AddRef(mine[k]) != mine[k]) {
                    ++failures;
                    break;
                }
                int32_t index = mine[k];
                void* p = s->LockWrite(index, false);
                if (!p || !HasStamp(p, values[k])) {
                    ++failures;
                    break;
                }
                Stamp(p, values[k] + 7);
                if (s->UnlockWrite(&index, p, true) != 0 || index == mine[k]) {
                    ++failures;
                    break;
                }
                s->Free(mine[k], false);
                mine[k] = index;
                values[k] += 7;
                break;
            }
            case 2:
                s->WriteBack(2);
                break;
            default:
                if (!Reads(s, mine[k], values[k]))
                    ++failures;
            }
        }
        for (size_t k = 0; k < mine.size(); ++k) {
            if (!Reads(s, mine[k], values[k]))
                ++failures;
        }
    };
    // A thread that compacts and prefetches while the others work.
    std::thread keeper([&] {
        while (!stop.load()) {
            for (QanZMemVirtual* s : {shared, own2, own3}) {
                s->MaintenanceVMFile();
                s->Prefetch(1);
            }
            m_Manager.m_PreferClean = m_Manager.m_PreferClean ? 0 : 1;
            std::this_thread::yield();
        }
    });
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t)
        threads.emplace_back(worker, t);
    for (std::thread& th : threads)
        th.join();
    stop = true;
    keeper.join();
    EXPECT_EQ(failures.load(), 0);
    EXPECT_EQ(shared->m_AllocCount, 2 * kBlocksPerThread);
    EXPECT_LE(m_Manager.GetUsedCount(), kPool);
    EXPECT_EQ(m_Manager.m_Resident.GetCount(), m_Manager.GetUsedCount());
    EXPECT_EQ(m_Manager.Term(), 0);
}
