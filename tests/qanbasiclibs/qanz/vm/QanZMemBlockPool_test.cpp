#include "qanbasiclibs/qanz/vm/QanZMemBlockPool.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "qanbasiclibs/qanz/core/QanZResultCodes.h"

namespace {

// Hands out pieces of one arena at chosen offsets, and moves a block on every
// resize to the next offset, so that the distance to a block boundary changes.
class ArenaAlloc : public QanZMemAlloc {
public:
    ArenaAlloc() : m_Arena(1 << 20) {}
    ~ArenaAlloc() override { FreeAll(); }
    void* Alloc(uint64_t size) override { return Place(size); }
    void* Realloc(void* block, uint64_t newSize, uint64_t oldSize) override
    {
        if (m_FailRealloc)
            return nullptr;
        void* moved = Place(newSize);
        if (moved)
            std::memcpy(moved, block, oldSize < newSize ? oldSize : newSize);
        return moved;
    }
    void Free(void*, uint64_t) override { ++m_Frees; }
    void Commit(void*, uint64_t) override { ++m_Commits; }
    void Decommit(void*, uint64_t) override { ++m_Decommits; }
    int64_t QueryAvailableMemory() override { return m_Available; }

    std::vector<uint8_t> m_Arena;
    std::vector<uint64_t> m_Offsets{100, 300000, 700007}; // where the next pieces go
    size_t m_Next = 0;
    bool m_FailRealloc = false;
    int m_Frees = 0;
    int m_Commits = 0;
    int m_Decommits = 0;
    int64_t m_Available = -1;

private:
    void* Place(uint64_t size)
    {
        if (m_Next >= m_Offsets.size() || m_Offsets[m_Next] + size > m_Arena.size())
            return nullptr;
        return m_Arena.data() + m_Offsets[m_Next++];
    }
};

} // namespace

TEST(QanZMemBlockPool, CreateRefusesBadSizesAndSecondReservation)
{
    QanZMemBlockPool pool;
    EXPECT_EQ(pool.Create(0, 4, nullptr, true), kErrVmSetup);
    EXPECT_EQ(pool.Create(64, 0, nullptr, true), kErrVmSetup);
    EXPECT_EQ(pool.Create(-64, 4, nullptr, true), kErrVmSetup);
    ASSERT_EQ(pool.Create(62, 4, nullptr, true), 0);
    EXPECT_EQ(pool.GetBlockSize(), 64);
    EXPECT_EQ(reinterpret_cast<uintptr_t>(pool.GetAlignedBase()) % 64, 0u);
    EXPECT_EQ(pool.Create(64, 4, nullptr, true), kErrVmSetup);
    pool.Release();
    EXPECT_EQ(pool.GetBlockCount(), 0);
    EXPECT_EQ(pool.AllocBlock(), nullptr);
}

TEST(QanZMemBlockPool, HandsOutEveryBlockOnceAndReusesFreedOnes)
{
    ArenaAlloc arena;
    QanZMemBlockPool pool;
    ASSERT_EQ(pool.Create(4096, 6, &arena, true), 0);
    std::vector<uint8_t*> blocks;
    for (int i = 0; i < 6; ++i) {
        auto* b = static_cast<uint8_t*>(pool.AllocBlock());
        ASSERT_NE(b, nullptr);
        EXPECT_EQ(b, pool.GetAlignedBase() + i * 4096);
        blocks.push_back(b);
    }
    EXPECT_EQ(pool.AllocBlock(), nullptr);
    EXPECT_EQ(arena.m_Commits, 6);
    pool.FreeBlock(blocks[3]);
    pool.FreeBlock(blocks[3]);          // not in use any more: ignored
    pool.FreeBlock(blocks[0] + 1000000); // outside: ignored
    EXPECT_EQ(pool.GetUsedCount(), 5);
    EXPECT_EQ(arena.m_Decommits, 1);
    EXPECT_EQ(pool.AllocBlock(), blocks[3]);
}

TEST(QanZMemBlockPool, ResizeKeepsUsedBlocksAndRefusesToCutThem)
{
    ArenaAlloc arena;
    QanZMemBlockPool pool;
    ASSERT_EQ(pool.Create(4096, 4, &arena, true), 0);
    void* b0 = pool.AllocBlock();
    void* b1 = pool.AllocBlock();
    std::memset(b0, 0x11, 4096);
    std::memset(b1, 0x22, 4096);
    pool.FreeBlock(b0);
    pool.AllocBlock(); // block 0 again
    void* b2 = pool.AllocBlock();
    ASSERT_EQ(pool.Resize(2), kErrVmBusy); // block 2 in use
    EXPECT_EQ(pool.GetBlockCount(), 4);
    pool.FreeBlock(b2);
    std::memset(b0, 0x11, 4096);
    // Growing moves the area to an offset with another distance to a boundary.
    const int16_t moved = pool.Resize(8);
    ASSERT_EQ(moved, 1);
    EXPECT_EQ(reinterpret_cast<uintptr_t>(pool.GetAlignedBase()) % 4096, 0u);
    auto* t0 = static_cast<uint8_t*>(pool.TranslatePointer(b0));
    auto* t1 = static_cast<uint8_t*>(pool.TranslatePointer(b1));
    EXPECT_EQ(t0, pool.GetAlignedBase());
    EXPECT_EQ(t0[0], 0x11);
    EXPECT_EQ(t0[4095], 0x11);
    EXPECT_EQ(t1[0], 0x22);
    EXPECT_EQ(t1[4095], 0x22);
    for (int i = 0; i < 6; ++i)
        EXPECT_NE(pool.AllocBlock(), nullptr);
    EXPECT_EQ(pool.AllocBlock(), nullptr);
    arena.m_FailRealloc = true;
    EXPECT_EQ(pool.Resize(16), kErrVmBusy);
    EXPECT_EQ(pool.GetBlockCount(), 8);
}

TEST(QanZMemBlockPool, ResizeOfAnEmptyPool)
{
    ArenaAlloc arena; // outlives the pool, which gives its area back to it
    QanZMemBlockPool pool;
    EXPECT_EQ(pool.Resize(4), kErrVmNotInitialized);
    ASSERT_EQ(pool.Create(256, 2, &arena, false), 0);
    EXPECT_EQ(pool.Resize(3), 0); // moved, but no block was in use
    EXPECT_EQ(pool.GetBlockCount(), 3);
    EXPECT_EQ(pool.Resize(0), kErrVmBusy);
}

TEST(QanZMemBlockPool, RoomAndAvailableFollowTheAllocator)
{
    ArenaAlloc arena;
    QanZMemBlockPool pool;
    EXPECT_TRUE(pool.HasRoom(1000000));
    ASSERT_EQ(pool.Create(65536, 2, &arena, true), 0);
    arena.m_Available = -1;
    EXPECT_EQ(pool.Available(), 0);
    EXPECT_TRUE(pool.HasRoom(1000000));
    arena.m_Available = QanZMemBlockPool::kHeadroomBytes + 10 * 65536;
    EXPECT_EQ(pool.Available(), static_cast<int32_t>((QanZMemBlockPool::kHeadroomBytes + 10 * 65536) / 65536 - 1));
}
