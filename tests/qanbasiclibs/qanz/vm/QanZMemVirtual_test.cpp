#include "qanbasiclibs/qanz/vm/QanZMemVirtual.h"

#include <gtest/gtest.h>

#include <cstring>
#include <fcntl.h>
#include <fstream>
#include <string>
#include <unistd.h>
#include <vector>

#include "qanbasiclibs/qanz/core/QanZByteOrder.h"
#include "qanbasiclibs/qanz/core/QanZResultCodes.h"
#include "qanbasiclibs/qanz/formats/QanZIndexMap.h"
#include "qanbasiclibs/qanz/vm/QanZMemVirtualManager.h"
#include "tests/qanbasiclibs/qanz/vm/VmTestSupport.h"

using vmtest::Exists;
using vmtest::FileSize;

namespace {

constexpr int32_t kBlock = 256;

// File I/O that also shrinks files, can fail reads on request and can refuse to
// grow.
class TestIO : public QanZMemVirtualFileIO {
public:
    int16_t Read(void* buffer, uint32_t size, uint64_t offset) override
    {
        if (m_FailReads)
            return kErrVmRead;
        return QanZMemVirtualFileIO::Read(buffer, size, offset);
    }
    int16_t Expand(uint64_t newSize) override
    {
        ++m_Expands;
        if (m_FailExpand)
            return kErrVmShrink;
        if (!IsOpen())
            return kErrVmFileNotOpen;
        if (!m_Storage.setSize(newSize))
            return kErrVmShrink;
        m_Size = newSize;
        return 0;
    }
    int16_t Flush() override
    {
        return m_FailFlush ? kErrVmWrite : QanZMemVirtualFileIO::Flush();
    }
    bool m_FailReads = false;
    bool m_FailExpand = false;
    bool m_FailFlush = false;
    int m_Expands = 0;
};

void Fill(void* block, uint8_t value)
{
    std::memset(block, value, kBlock);
}

bool Holds(const void* block, uint8_t value)
{
    const auto* p = static_cast<const uint8_t*>(block);
    for (int32_t i = 0; i < kBlock; ++i)
        if (p[i] != value)
            return false;
    return true;
}

class StoreTest : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_EQ(m_Manager.Init(kBlock, 4, nullptr), 0); }

    // A store over the test I/O.
    QanZMemVirtual* NewStore(int32_t initial, int32_t growStep, int32_t maxBlocks, const char* name = "store")
    {
        return m_Manager.NewVirtual(initial, (m_Dir / name).c_str(), &m_IO, growStep, maxBlocks);
    }

    // Writes value into the block; true when the block kept its index.
    static bool Write(QanZMemVirtual* s, int32_t* index, uint8_t value)
    {
        void* p = s->LockWrite(*index, false);
        if (!p)
            return false;
        Fill(p, value);
        const int32_t before = *index;
        EXPECT_EQ(s->UnlockWrite(index, p, true), 0);
        return before == *index;
    }

    static bool Reads(QanZMemVirtual* s, int32_t index, uint8_t value)
    {
        const void* p = s->LockRead(index);
        if (!p)
            return false;
        const bool same = Holds(p, value);
        EXPECT_EQ(s->Unlock(index), 0);
        return same;
    }

    // Locks every pool block for one more store at once, so that the blocks of
    // the other stores must leave memory.
    void EvictAll()
    {
        QanZMemVirtual* other = m_Manager.NewVirtual(8, (m_Dir / "evictor").c_str(), nullptr, 0, 8);
        ASSERT_NE(other, nullptr);
        for (int i = 0; i < m_Manager.GetBlockCount(); ++i)
            ASSERT_NE(other->LockWrite(other->Alloc(), true), nullptr);
        ASSERT_EQ(m_Manager.DeleteVirtual(other), 0);
    }

    vmtest::TempFolder m_Dir;
    TestIO m_IO;
    QanZMemVirtualManager m_Manager;
};

} // namespace

TEST_F(StoreTest, AllocGrowsByTheStepUpToTheCapacity)
{
    struct Case {
        const char* name;
        int32_t growStep;
        int32_t maxBlocks;
        std::vector<int32_t> expected; // Alloc answers after the two initial blocks
        int32_t finalCount;
        int32_t allocated;
    } cases[] = {
        {"no step: table full", 0, 10, {kErrVmNoHandle}, 2, 2},
        {"step 3", 3, 10, {2, 3, 4, 5}, 8, 6},
        {"step cut at capacity", 5, 4, {2, 3, kErrVmNoHandle}, 4, 4},
    };
    for (const Case& c : cases) {
        QanZMemVirtual* s = m_Manager.NewVirtual(2, (m_Dir / c.name).c_str(), nullptr, c.growStep, c.maxBlocks);
        ASSERT_NE(s, nullptr) << c.name;
        EXPECT_EQ(s->Alloc(), 0) << c.name;
        EXPECT_EQ(s->Alloc(), 1) << c.name;
        for (int32_t e : c.expected)
            EXPECT_EQ(s->Alloc(), e) << c.name;
        EXPECT_EQ(s->GetBlockCount(), c.finalCount) << c.name;
        EXPECT_EQ(s->m_AllocCount, c.allocated) << c.name;
        EXPECT_EQ(m_Manager.DeleteVirtual(s), 0);
    }
}

TEST_F(StoreTest, CreateAndDiscardOwnTheirFiles)
{
    const std::string base = m_Dir / "own";
    EXPECT_EQ(m_Manager.NewVirtual(-1, base.c_str(), nullptr, 0, 4), nullptr);
    std::ofstream(base + ".vm0") << "left by someone";
    EXPECT_EQ(m_Manager.NewVirtual(1, base.c_str(), nullptr, 0, 4), nullptr);
    ASSERT_EQ(unlink((base + ".vm0").c_str()), 0);
    QanZMemVirtual* s = m_Manager.NewVirtual(1, base.c_str(), nullptr, 0, 4);
    ASSERT_NE(s, nullptr);
    EXPECT_EQ(s->Create(1, base.c_str(), nullptr, 0, 4), kErrVmFileOpen);
    int32_t b = s->Alloc();
    ASSERT_TRUE(Write(s, &b, 1));
    EXPECT_EQ(s->WriteBack(-1), 1);
    // The data file has no name while the store works with it.
    EXPECT_FALSE(Exists(base + ".vm0"));
    EXPECT_EQ(m_Manager.DeleteVirtual(s), 0);
    EXPECT_FALSE(Exists(base + ".vm0"));
    EXPECT_FALSE(Exists(base + ".vm1"));
    EXPECT_EQ(m_Manager.GetUsedCount(), 0);
}

TEST_F(StoreTest, FailedCreateLeavesNoFile)
{
    m_IO.m_FailExpand = true;
    EXPECT_EQ(NewStore(2, 0, 2, "failed"), nullptr);
    EXPECT_FALSE(m_IO.IsOpen());
    EXPECT_FALSE(Exists(m_Dir / "failed.vm0"));
}

TEST_F(StoreTest, FirstWriteGrowsTheFileByOneStep)
{
    struct Case {
        int32_t growStep;
        uint64_t size;
    } cases[] = {{0, 128 * kBlock}, {-3, 128 * kBlock}, {4, 4 * kBlock}};
    int n = 0;
    for (const Case& c : cases) {
        TestIO io;
        QanZMemVirtual* s = m_Manager.NewVirtual(1, (m_Dir / ("g" + std::to_string(n++))).c_str(), &io, c.growStep, 4);
        ASSERT_NE(s, nullptr);
        EXPECT_EQ(io.GetSize(), 0u);
        int32_t b = s->Alloc();
        ASSERT_TRUE(Write(s, &b, 9));
        EXPECT_EQ(s->WriteBlock(b), 0);
        EXPECT_EQ(io.GetSize(), c.size);
        EXPECT_EQ(s->WriteBlock(b), kErrVmNotDirty);
        EXPECT_EQ(m_Manager.DeleteVirtual(s), 0);
    }
}

TEST_F(StoreTest, BlockReadBackMovesDownToAFreeSlot)
{
    QanZMemVirtual* s = NewStore(4, 0, 4);
    ASSERT_NE(s, nullptr);
    int32_t a = s->Alloc();
    int32_t b = s->Alloc();
    ASSERT_TRUE(Write(s, &a, 0xA0));
    ASSERT_TRUE(Write(s, &b, 0xB0));
    EXPECT_EQ(s->WriteBack(-1), 2);
    EXPECT_EQ(s->m_pHandles[b].m_Slot, 1);
    ASSERT_EQ(s->Free(a, false), 0);
    EvictAll();
    ASSERT_TRUE(s->IsSwappedOut(b));
    ASSERT_TRUE(Reads(s, b, 0xB0));
    const QanZMemVirtualHandle& h = s->m_pHandles[b];
    EXPECT_EQ(h.m_Slot, 0);
    EXPECT_EQ(h.m_State, QanZMemVirtualHandle::kStateDirty);
    EXPECT_FALSE(s->m_SlotMap.GetBit(1));
    EXPECT_TRUE(s->m_SlotMap.GetBit(0));
    EXPECT_EQ(s->m_DirtyCount, 1);
}

TEST_F(StoreTest, FreeingTheLastStepCutsTheFile)
{
    QanZMemVirtual* s = NewStore(5, 2, 5);
    ASSERT_NE(s, nullptr);
    int32_t blocks[5];
    for (int i = 0; i < 5; ++i) {
        blocks[i] = s->Alloc();
        ASSERT_TRUE(Write(s, &blocks[i], static_cast<uint8_t>(i)));
        ASSERT_EQ(s->WriteBlock(blocks[i]), 0);
    }
    EXPECT_EQ(m_IO.GetSize(), 6u * kBlock);
    // Slot 1 lies in an earlier step: nothing to cut.
    ASSERT_EQ(s->Free(blocks[1], false), 0);
    EXPECT_EQ(m_IO.GetSize(), 6u * kBlock);
    // Slot 4 is the only used slot of the last step.
    ASSERT_EQ(s->Free(blocks[4], false), 0);
    EXPECT_EQ(m_IO.GetSize(), 4u * kBlock);
    EXPECT_EQ(s->ShrinkVMFile(-1, "test"), 1);
}

TEST_F(StoreTest, MaintenanceMovesTailBlocksAndCutsTheFile)
{
    QanZMemVirtual* s = NewStore(8, 2, 8);
    ASSERT_NE(s, nullptr);
    int32_t blocks[8];
    for (int i = 0; i < 8; ++i) {
        blocks[i] = s->Alloc();
        ASSERT_TRUE(Write(s, &blocks[i], static_cast<uint8_t>(0x10 + i)));
        ASSERT_EQ(s->WriteBlock(blocks[i]), 0);
    }
    EXPECT_EQ(m_IO.GetSize(), 8u * kBlock);
    EXPECT_EQ(s->MaintenanceVMFile(), 1); // no slack
    for (int i = 0; i < 5; ++i)
        ASSERT_EQ(s->Free(blocks[i], false), 0);
    EXPECT_EQ(m_IO.GetSize(), 8u * kBlock);
    EvictAll();
    ASSERT_TRUE(Reads(s, blocks[7], 0x17)); // read back, it moves to slot 0
    // Blocks 5 and 6 are in slots 5 and 6 and not resident.
    EXPECT_EQ(s->m_pHandles[blocks[7]].m_Slot, 0);
    EXPECT_TRUE(s->IsSwappedOut(blocks[5]));
    EXPECT_EQ(s->MaintenanceVMFile(), 0);
    EXPECT_EQ(s->m_pHandles[blocks[5]].m_Slot, 1);
    EXPECT_EQ(s->m_pHandles[blocks[6]].m_Slot, 2);
    EXPECT_EQ(m_IO.GetSize(), 4u * kBlock);
    EXPECT_EQ(s->MaintenanceVMFile(), 1);
    s->WriteBack(-1);
    EvictAll();
    for (int i = 5; i < 8; ++i)
        EXPECT_TRUE(Reads(s, blocks[i], static_cast<uint8_t>(0x10 + i))) << i;
}

TEST_F(StoreTest, SharedBlockWriteGivesTheWriterANewBlock)
{
    QanZMemVirtual* s = NewStore(4, 0, 4);
    ASSERT_NE(s, nullptr);
    int32_t a = s->Alloc();
    ASSERT_TRUE(Write(s, &a, 0x33));
    ASSERT_EQ(s->AddRef(a), a);
    int32_t mine = a;
    void* copy = s->LockWrite(mine, false);
    ASSERT_NE(copy, nullptr);
    EXPECT_NE(copy, s->m_pHandles[a].m_pBlock);
    EXPECT_TRUE(Holds(copy, 0x33));
    Fill(copy, 0x44);
    ASSERT_EQ(s->UnlockWrite(&mine, copy, true), 0);
    EXPECT_NE(mine, a);
    EXPECT_TRUE(Reads(s, a, 0x33));
    EXPECT_TRUE(Reads(s, mine, 0x44));
    EXPECT_EQ(s->m_pHandles[a].m_RefCount, 1);
    EXPECT_EQ(s->m_pHandles[mine].m_RefCount, 1);

    // An unmodified copy goes back; noCopy gives memory of undefined content.
    ASSERT_EQ(s->AddRef(a), a);
    const int32_t usedBefore = m_Manager.GetUsedCount();
    int32_t same = a;
    void* scratch = s->LockWrite(same, true);
    ASSERT_NE(scratch, nullptr);
    EXPECT_EQ(m_Manager.GetUsedCount(), usedBefore + 1);
    ASSERT_EQ(s->UnlockWrite(&same, scratch, false), 0);
    EXPECT_EQ(same, a);
    EXPECT_EQ(m_Manager.GetUsedCount(), usedBefore);
    EXPECT_EQ(s->m_pHandles[a].m_LockMode, QanZMemVirtualHandle::kUnlocked);
}

TEST_F(StoreTest, LockStatesAreChecked)
{
    QanZMemVirtual* s = NewStore(2, 0, 2);
    ASSERT_NE(s, nullptr);
    int32_t a = s->Alloc();
    EXPECT_EQ(s->Unlock(a), kErrVmBadBlock);
    EXPECT_EQ(s->LockRead(1), nullptr);  // no references
    EXPECT_EQ(s->LockRead(7), nullptr);  // out of range
    EXPECT_EQ(s->Free(1, false), kErrVmBadBlock);
    void* p = s->LockRead(a);
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(s->UnlockWrite(&a, p, true), kErrVmBadBlock);
    EXPECT_EQ(s->ReadBlock(a), kErrVmLocked);
    EXPECT_EQ(s->Unlock(a), 0);
    EXPECT_EQ(s->ReadBlock(a), kErrVmNoMemory); // no slot
    EXPECT_EQ(s->SetUserFlag(a, 7), 0);
    EXPECT_EQ(s->GetUserFlag(a), 7);
    EXPECT_EQ(s->SetUserFlag(1, 7), kErrVmBadBlock);
    EXPECT_EQ(s->GetUserFlag(1), 0);
    EXPECT_EQ(s->AddRef(1), kErrVmBadBlock);
}

TEST_F(StoreTest, FreeOfALockedBlockWaitsForItsLastLock)
{
    QanZMemVirtual* s = NewStore(2, 0, 2);
    ASSERT_NE(s, nullptr);
    int32_t a = s->Alloc();
    ASSERT_TRUE(Write(s, &a, 0x5A));
    void* p = s->LockRead(a);
    ASSERT_NE(p, nullptr);
    ASSERT_EQ(s->Free(a, false), 0);
    // The reader's memory stays valid and its lock can still be released.
    EXPECT_TRUE(Holds(p, 0x5A));
    EXPECT_EQ(s->m_pHandles[a].m_RefCount, 1);
    EXPECT_EQ(s->Unlock(a), 0);
    EXPECT_EQ(s->m_pHandles[a].m_RefCount, 0);
    EXPECT_EQ(s->m_AllocCount, 0);
    EXPECT_EQ(m_Manager.GetUsedCount(), 0);

    // With releaseLock the caller's own lock goes first.
    int32_t b = s->Alloc();
    ASSERT_NE(s->LockRead(b), nullptr);
    EXPECT_EQ(s->Free(b, true), 0);
    EXPECT_EQ(s->m_pHandles[b].m_RefCount, 0);
}

TEST_F(StoreTest, FailedReadAnswersNothingAndGivesTheMemoryBack)
{
    QanZMemVirtual* s = NewStore(4, 0, 4);
    ASSERT_NE(s, nullptr);
    int32_t a = s->Alloc();
    ASSERT_TRUE(Write(s, &a, 0x61));
    s->WriteBack(-1);
    EvictAll();
    ASSERT_TRUE(s->IsSwappedOut(a));
    m_IO.m_FailReads = true;
    EXPECT_EQ(s->LockRead(a), nullptr);
    EXPECT_EQ(s->LockWrite(a, false), nullptr);
    EXPECT_EQ(s->GetCheckSum(a, true, true), 0u);
    EXPECT_EQ(s->Prefetch(-1), 0);
    EXPECT_TRUE(s->IsSwappedOut(a));
    EXPECT_EQ(s->m_pHandles[a].m_LockCount, 0);
    EXPECT_EQ(m_Manager.GetUsedCount(), 0);
    m_IO.m_FailReads = false;
    EXPECT_EQ(s->Prefetch(-1), 1);
    EXPECT_FALSE(s->IsSwappedOut(a));
    EXPECT_TRUE(Reads(s, a, 0x61));
}

TEST_F(StoreTest, DiskFullCallbackCannotLoopForEver)
{
    static int calls;
    static int16_t answer;
    calls = 0;
    QanZMemVirtual* s = NewStore(2, 0, 2);
    ASSERT_NE(s, nullptr);
    int32_t a = s->Alloc();
    ASSERT_TRUE(Write(s, &a, 1));
    m_IO.m_FailExpand = true;
    EXPECT_EQ(s->WriteBlock(a), -1); // no callback
    s->m_pfnDiskFull = [] () -> int16_t {
        ++calls;
        return answer;
    };
    answer = 0; // "try again", for ever
    EXPECT_EQ(s->WriteBlock(a), -1);
    EXPECT_EQ(calls, QanZMemVirtual::kDiskFullRetries);
    calls = 0;
    answer = -77;
    EXPECT_EQ(s->WriteBlock(a), -77);
    EXPECT_EQ(calls, 1);
    m_IO.m_FailExpand = false;
    EXPECT_EQ(s->WriteBlock(a), 0);
    EXPECT_EQ(s->m_pHandles[a].m_State, QanZMemVirtualHandle::kStateClean);
}

TEST_F(StoreTest, ChecksumAndMerge)
{
    QanZMemVirtual* s = NewStore(6, 0, 6);
    ASSERT_NE(s, nullptr);
    int32_t a = s->Alloc();
    int32_t b = s->Alloc();
    int32_t c = s->Alloc();
    ASSERT_TRUE(Write(s, &a, 0x21));
    ASSERT_TRUE(Write(s, &b, 0x21));
    ASSERT_TRUE(Write(s, &c, 0x22));
    EXPECT_EQ(s->GetCheckSum(a, false, false), 0u);
    // 64 equal words XOR to 0, which is kept as 1.
    EXPECT_EQ(s->GetCheckSum(a, true, false), 1u);
    EXPECT_EQ(s->m_pHandles[a].m_CheckSum, 1u);
    void* p = s->LockWrite(c, false);
    ASSERT_NE(p, nullptr);
    static_cast<uint32_t*>(p)[5] = 0x01020304;
    ASSERT_EQ(s->UnlockWrite(&c, p, true), 0);
    EXPECT_EQ(s->GetCheckSum(c, true, false), 0x22222222u ^ 0x01020304u);
    EXPECT_EQ(s->Merge(a, a, false, nullptr), a);
    EXPECT_EQ(s->Merge(a, c, true, nullptr), kErrVmDifferent);
    EXPECT_EQ(s->Merge(a, 9, true, nullptr), kErrVmBadBlock);
    QanZIndexMap map;
    ASSERT_TRUE(map.Add(a, 100));
    // A tie keeps the second block.
    EXPECT_EQ(s->Merge(a, b, true, &map), b);
    EXPECT_EQ(s->m_pHandles[b].m_RefCount, 2);
    EXPECT_EQ(s->m_pHandles[a].m_RefCount, 0);
    EXPECT_EQ(map.GetAt(0).first, b);
    // More references win.
    int32_t d = s->Alloc();
    ASSERT_TRUE(Write(s, &d, 0x21));
    s->WriteBack(-1);
    EvictAll();
    EXPECT_EQ(s->Merge(b, d, false, nullptr), kErrVmDifferent); // not resident, no load
    EXPECT_EQ(s->Merge(d, b, true, nullptr), b);
    EXPECT_EQ(s->m_pHandles[b].m_RefCount, 3);
    EXPECT_EQ(s->m_pHandles[d].m_RefCount, 0);
}

TEST_F(StoreTest, MarkCleanSendsTheBlockToEvictionFirst)
{
    QanZMemVirtual* s = NewStore(4, 0, 4);
    ASSERT_NE(s, nullptr);
    int32_t a = s->Alloc();
    int32_t b = s->Alloc();
    ASSERT_TRUE(Write(s, &a, 1));
    ASSERT_TRUE(Write(s, &b, 2));
    EXPECT_EQ(s->m_DirtyCount, 2);
    EXPECT_EQ(s->MarkClean(b), 0);
    EXPECT_EQ(s->m_DirtyCount, 1);
    EXPECT_EQ(m_Manager.m_Resident.GetAt(m_Manager.m_Resident.GetCount() - 1), &s->m_pHandles[b]);
    EXPECT_EQ(s->MarkClean(9), kErrVmBadBlock);
    // Its content never reaches the file: once evicted it comes back undefined,
    // without a read.
    EvictAll();
    m_IO.m_FailReads = true;
    EXPECT_NE(s->LockRead(b), nullptr);
    EXPECT_EQ(s->Unlock(b), 0);
}

TEST_F(StoreTest, TableFileLayout)
{
    QanZMemVirtual* s = NewStore(3, 0, 3);
    ASSERT_NE(s, nullptr);
    int32_t a = s->Alloc();
    int32_t b = s->Alloc();
    ASSERT_TRUE(Write(s, &b, 7));
    s->AddRef(b);
    ASSERT_EQ(s->Commit(), 0);
    const std::string table = m_Dir / "store.vm1";
    ASSERT_EQ(FileSize(table), 8 + 12 * 3 + 4);
    std::ifstream in(table, std::ios::binary);
    std::vector<uint8_t> t((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    EXPECT_EQ(QanZGetLE32(&t[0]), 1u);
    EXPECT_EQ(QanZGetLE32(&t[4]), 3u);
    EXPECT_EQ(t[8 + 8 * a], QanZMemVirtualHandle::kStateEmpty);
    EXPECT_EQ(QanZGetLE32(&t[12 + 8 * a]), 1u);
    EXPECT_EQ(t[8 + 8 * b], QanZMemVirtualHandle::kStateClean);
    EXPECT_EQ(t[9 + 8 * b] | t[10 + 8 * b] | t[11 + 8 * b], 0);
    EXPECT_EQ(QanZGetLE32(&t[12 + 8 * b]), 2u);
    EXPECT_EQ(static_cast<int32_t>(QanZGetLE32(&t[32 + 4 * a])), -1);
    EXPECT_EQ(static_cast<int32_t>(QanZGetLE32(&t[32 + 4 * b])), 0);
    EXPECT_EQ(static_cast<int32_t>(QanZGetLE32(&t[32 + 4 * 2])), -1);
    EXPECT_EQ(QanZGetLE32(&t[44]), static_cast<uint32_t>(kBlock));
}

TEST_F(StoreTest, SaveAsWritesWhatReopeningNeeds)
{
    QanZMemVirtual* s = NewStore(12, 0, 12);
    ASSERT_NE(s, nullptr);
    std::vector<int32_t> blocks;
    for (int i = 0; i < 10; ++i) {
        int32_t b = s->Alloc();
        ASSERT_TRUE(Write(s, &b, static_cast<uint8_t>(0x40 + i)));
        blocks.push_back(b);
    }
    s->AddRef(blocks[2]);
    s->AddRef(blocks[2]);
    ASSERT_EQ(s->Free(blocks[5], false), 0); // a free handle in the middle
    const int32_t empty = s->Alloc();         // and an allocated block without content
    ASSERT_EQ(empty, 10);
    // Some blocks on disk, some dirty in memory only.
    EXPECT_EQ(s->SaveAs((m_Dir / "store").c_str()), kErrVmFileExists);
    const std::string saved = m_Dir / "saved";
    ASSERT_EQ(s->SaveAs(saved.c_str()), 0);
    EXPECT_EQ(s->m_DirtyCount, 0);
    // Later changes of the store do not reach the saved copy.
    int32_t first = blocks[0];
    ASSERT_TRUE(Write(s, &first, 0x99));
    s->WriteBack(-1);

    QanZMemVirtualManager other;
    ASSERT_EQ(other.Init(kBlock, 2, nullptr), 0);
    QanZMemVirtual* r = other.OpenVirtual(saved.c_str(), nullptr, 0, 16);
    ASSERT_NE(r, nullptr);
    EXPECT_EQ(r->GetBlockCount(), 12);
    EXPECT_EQ(r->m_AllocCount, 10);
    for (int i = 0; i < 10; ++i) {
        if (i == 5)
            continue;
        const void* p = r->LockRead(blocks[i]);
        ASSERT_NE(p, nullptr) << i;
        EXPECT_TRUE(Holds(p, static_cast<uint8_t>(0x40 + i))) << i;
        r->Unlock(blocks[i]);
    }
    EXPECT_EQ(r->m_pHandles[blocks[2]].m_RefCount, 3);
    EXPECT_EQ(r->m_pHandles[blocks[5]].m_RefCount, 0);
    EXPECT_EQ(r->m_pHandles[empty].m_State, QanZMemVirtualHandle::kStateEmpty);
    EXPECT_EQ(r->m_pHandles[empty].m_RefCount, 1);
    // The reopened store goes on working: new blocks and writes.
    int32_t n = r->Alloc();
    ASSERT_GE(n, 0);
    ASSERT_TRUE(Write(r, &n, 0x77));
    EXPECT_EQ(r->WriteBack(-1), 1);
    EXPECT_TRUE(Reads(r, n, 0x77));
    EXPECT_EQ(other.CloseVirtual(r), 0);
    // Closed stores keep their files and open again.
    QanZMemVirtual* again = other.OpenVirtual(saved.c_str(), nullptr, 0, 16);
    ASSERT_NE(again, nullptr);
    EXPECT_TRUE(Reads(again, n, 0x77));
    EXPECT_TRUE(Reads(again, blocks[9], 0x49));
    EXPECT_EQ(other.DeleteVirtual(again), 0);
    EXPECT_FALSE(Exists(saved + ".vm0"));
    EXPECT_FALSE(Exists(saved + ".vm1"));
}

TEST_F(StoreTest, CloseGivesTheDataFileItsNameAndOpenFindsIt)
{
    const std::string base = m_Dir / "closed";
    QanZMemVirtual* s = m_Manager.NewVirtual(4, base.c_str(), nullptr, 0, 4);
    ASSERT_NE(s, nullptr);
    int32_t a = s->Alloc();
    int32_t b = s->Alloc();
    ASSERT_TRUE(Write(s, &a, 0x0A));
    ASSERT_TRUE(Write(s, &b, 0x0B));
    EXPECT_EQ(m_Manager.CloseVirtual(s), 0);
    EXPECT_EQ(FileSize(base + ".vm0"), 128 * kBlock);
    QanZMemVirtual* r = m_Manager.OpenVirtual(base.c_str(), nullptr, 0, 4);
    ASSERT_NE(r, nullptr);
    EXPECT_TRUE(Reads(r, a, 0x0A));
    EXPECT_TRUE(Reads(r, b, 0x0B));
}

TEST_F(StoreTest, CommitWithALockedDirtyBlockFails)
{
    QanZMemVirtual* s = NewStore(2, 0, 2);
    ASSERT_NE(s, nullptr);
    int32_t a = s->Alloc();
    ASSERT_TRUE(Write(s, &a, 3));
    ASSERT_NE(s->LockRead(a), nullptr);
    EXPECT_EQ(s->Commit(), kErrVmLocked);
    EXPECT_FALSE(Exists(m_Dir / "store.vm1"));
    EXPECT_EQ(s->SaveAs((m_Dir / "copy").c_str()), kErrVmLocked);
    EXPECT_FALSE(Exists(m_Dir / "copy.vm1"));
    s->Unlock(a);
    EXPECT_EQ(s->Commit(), 0);
    EXPECT_TRUE(Exists(m_Dir / "store.vm1"));
}

TEST_F(StoreTest, FlushAndWriteFailuresAreReportedNotCountedAsDone)
{
    QanZMemVirtual* s = NewStore(4, 0, 4);
    ASSERT_NE(s, nullptr);
    int32_t a = s->Alloc();
    int32_t b = s->Alloc();
    ASSERT_TRUE(Write(s, &a, 1));
    ASSERT_TRUE(Write(s, &b, 2));
    m_IO.m_FailExpand = true;
    EXPECT_EQ(s->WriteBack(-1), 0) << "nothing reached the file";
    EXPECT_EQ(s->m_DirtyCount, 2);
    m_IO.m_FailExpand = false;
    m_IO.m_FailFlush = true;
    EXPECT_EQ(s->Commit(), kErrVmWrite);
    EXPECT_EQ(s->SaveAs((m_Dir / "copy").c_str()), kErrVmWrite);
    EXPECT_FALSE(Exists(m_Dir / "copy.vm1"));
    m_IO.m_FailFlush = false;
    EXPECT_EQ(s->Commit(), 0);
}

namespace {

struct TableBlock {
    uint8_t state;
    int32_t refs;
    int32_t slot;
};

void WriteTable(const std::string& path, int32_t marker, int32_t count, const std::vector<TableBlock>& blocks,
                int32_t blockSize)
{
    std::vector<uint8_t> t(8 + 12 * blocks.size() + 4);
    QanZSetLE32(&t[0], static_cast<uint32_t>(marker));
    QanZSetLE32(&t[4], static_cast<uint32_t>(count));
    for (size_t i = 0; i < blocks.size(); ++i) {
        t[8 + 8 * i] = blocks[i].state;
        QanZSetLE32(&t[12 + 8 * i], static_cast<uint32_t>(blocks[i].refs));
        QanZSetLE32(&t[8 + 8 * blocks.size() + 4 * i], static_cast<uint32_t>(blocks[i].slot));
    }
    QanZSetLE32(&t[8 + 12 * blocks.size()], static_cast<uint32_t>(blockSize));
    std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(t.data()), static_cast<std::streamsize>(t.size()));
}

} // namespace

TEST_F(StoreTest, OpenRefusesTablesThatDoNotFit)
{
    const std::string base = m_Dir / "t";
    std::ofstream(base + ".vm0", std::ios::binary) << std::string(2 * kBlock, 'x');
    const std::vector<TableBlock> good = {{1, 1, 0}, {0, 0, -1}, {1, 2, 1}};
    struct Case {
        const char* name;
        int32_t marker;
        int32_t count;
        std::vector<TableBlock> blocks;
        int32_t blockSize;
        int16_t expected;
    } cases[] = {
        {"sound", 1, 3, good, kBlock, 0},
        {"marker", 2, 3, good, kBlock, kErrVmBadTable},
        {"count beyond the file", 1, 1000000, good, kBlock, kErrVmBadTable},
        {"negative count", 1, -1, good, kBlock, kErrVmBadTable},
        {"block size", 1, 3, good, 512, kErrVmBadTable},
        {"slot beyond the data file", 1, 3, {{1, 1, 0}, {0, 0, -1}, {1, 1, 2}}, kBlock, kErrVmBadTable},
        {"slot beyond the table", 1, 3, {{1, 1, 0}, {0, 0, -1}, {1, 1, 3}}, kBlock, kErrVmBadTable},
        {"slot used twice", 1, 3, {{1, 1, 0}, {0, 0, -1}, {1, 1, 0}}, kBlock, kErrVmBadTable},
        {"dirty block", 1, 3, {{2, 1, 0}, {0, 0, -1}, {1, 1, 1}}, kBlock, kErrVmBadTable},
        {"slot of a free block", 1, 3, {{1, 1, 0}, {0, 0, 2}, {1, 1, 1}}, kBlock, kErrVmBadTable},
        {"bad state", 1, 3, {{9, 1, 0}, {0, 0, -1}, {1, 1, 1}}, kBlock, kErrVmBadTable},
    };
    for (const Case& c : cases) {
        WriteTable(base + ".vm1", c.marker, c.count, c.blocks, c.blockSize);
        QanZMemVirtual store(&m_Manager);
        EXPECT_EQ(store.Open(base.c_str(), nullptr, 0, 0), c.expected) << c.name;
        EXPECT_EQ(store.m_pIO != nullptr, c.expected == 0) << c.name;
        if (c.expected == 0) {
            EXPECT_EQ(store.m_AllocCount, 2);
            EXPECT_TRUE(store.m_SlotMap.GetBit(1));
            EXPECT_EQ(store.Close(), 0);
        }
    }
    QanZMemVirtual store(&m_Manager);
    EXPECT_EQ(store.Open((m_Dir / "missing").c_str(), nullptr, 0, 0), kErrVmFileOpenFailed);
}

TEST_F(StoreTest, BlocksBeyondTwoGibibytes)
{
    // A data file of 40001 blocks of 64 KiB, sparse, whose last block starts
    // beyond 2 GiB.
    QanZMemVirtualManager big;
    constexpr int32_t kBig = 65536;
    constexpr int32_t kCount = 40001;
    ASSERT_EQ(big.Init(kBig, 4, nullptr), 0);
    const std::string base = m_Dir / "big";
    const uint64_t lastOffset = static_cast<uint64_t>(kCount - 1) * kBig;
    ASSERT_GT(lastOffset, uint64_t{1} << 31);
    {
        const int fd = ::open((base + ".vm0").c_str(), O_CREAT | O_RDWR, 0600);
        ASSERT_GE(fd, 0);
        ASSERT_EQ(ftruncate(fd, static_cast<off_t>(lastOffset + kBig)), 0);
        std::vector<uint8_t> block(kBig, 0xC7);
        ASSERT_EQ(pwrite(fd, block.data(), kBig, static_cast<off_t>(lastOffset)), kBig);
        close(fd);
    }
    std::vector<TableBlock> blocks(kCount);
    for (int32_t i = 0; i < kCount; ++i)
        blocks[static_cast<size_t>(i)] = {1, 1, i};
    WriteTable(base + ".vm1", 1, kCount, blocks, kBig);
    QanZMemVirtual* s = big.OpenVirtual(base.c_str(), nullptr, 0, 0);
    ASSERT_NE(s, nullptr);
    const int32_t last = kCount - 1;
    const auto* p = static_cast<const uint8_t*>(s->LockRead(last));
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(p[0], 0xC7);
    EXPECT_EQ(p[kBig - 1], 0xC7);
    s->Unlock(last);
    int32_t index = last;
    auto* w = static_cast<uint8_t*>(s->LockWrite(index, false));
    ASSERT_NE(w, nullptr);
    std::memset(w, 0x3C, kBig);
    ASSERT_EQ(s->UnlockWrite(&index, w, true), 0);
    ASSERT_EQ(index, last);
    ASSERT_EQ(s->WriteBlock(last), 0);
    EXPECT_EQ(s->m_pHandles[last].m_Slot, last);
    EXPECT_EQ(big.CloseVirtual(s), 0);
    const int fd = ::open((base + ".vm0").c_str(), O_RDONLY);
    ASSERT_GE(fd, 0);
    uint8_t back[2] = {};
    EXPECT_EQ(pread(fd, &back[0], 1, static_cast<off_t>(lastOffset)), 1);
    EXPECT_EQ(pread(fd, &back[1], 1, static_cast<off_t>(lastOffset + kBig - 1)), 1);
    close(fd);
    EXPECT_EQ(back[0], 0x3C);
    EXPECT_EQ(back[1], 0x3C);
    QanZMemVirtual* again = big.OpenVirtual(base.c_str(), nullptr, 0, 0);
    ASSERT_NE(again, nullptr);
    p = static_cast<const uint8_t*>(again->LockRead(last));
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(p[kBig / 2], 0x3C);
    again->Unlock(last);
}
