// Block deduplication of the section (QanZTccbSection::Optimize) and of one
// TCCB (QanZTccb::OptimizeRect).
#include <gtest/gtest.h>

#include <set>
#include <vector>

#include "qanbasiclibs/qanz/tccb/QanZTccb.h"
#include "qanbasiclibs/qanz/tccb/QanZTccbBlockPosMap.h"
#include "qanbasiclibs/qanz/tccb/QanZTccbSection.h"
#include "qanbasiclibs/qanz/vm/QanZMemVirtual.h"
#include "tests/qanbasiclibs/qanz/tccb/TccbModel.h"
#include "tests/qanbasiclibs/qanz/tccb/TccbTestSupport.h"

using tccbtest::Pixel;
using tccbtest::Read;

namespace {

constexpr int32_t kBlockBytes = 4096; // 4-byte pixels: 32 x 32 blocks

// Writes every pixel of blocks (0..columns-1, 0..rows-1) with the value of
// pixelOf(column, row).
void FillBlocks(QanZTccb* t, int32_t columns, int32_t rows, uint32_t (*valueOf)(int32_t, int32_t))
{
    for (int32_t by = 0; by < rows; ++by)
        for (int32_t bx = 0; bx < columns; ++bx) {
            const std::vector<uint8_t> p = Pixel(4, valueOf(bx, by));
            for (int32_t y = 0; y < 32; ++y)
                for (int32_t x = 0; x < 32; ++x)
                    ASSERT_EQ(t->PutPixel(bx * 32 + x, by * 32 + y, p.data()), 0);
        }
}

std::set<int32_t> BlockNumbers(QanZTccb* t, int32_t columns, int32_t rows)
{
    std::set<int32_t> numbers;
    for (int32_t by = 0; by < rows; ++by)
        for (int32_t bx = 0; bx < columns; ++bx)
            numbers.insert(t->GetBlockId(bx, by));
    return numbers;
}

TEST(QanZTccbOptimize, EqualBlocksOfOneTccbShareOneBlock)
{
    // 29 candidates compare pairwise, 30 and more go through the hash buckets.
    for (int32_t columns : {29, 30, 40}) {
        tccbtest::Store store(kBlockBytes);
        QanZTccb* t = store.m_pSection->CreateTccb(4, nullptr, 0);
        ASSERT_NE(t, nullptr);
        FillBlocks(t, columns, 1, [](int32_t bx, int32_t) { return static_cast<uint32_t>(bx % 3); });
        ASSERT_EQ(BlockNumbers(t, columns, 1).size(), static_cast<size_t>(columns));
        const int32_t usedBefore = store.m_pSection->GetUsedBlockCount();
        QanZRect image;
        t->GetImageRect(&image);
        ASSERT_EQ(t->OptimizeRect(image, false, nullptr), 0);
        EXPECT_EQ(BlockNumbers(t, columns, 1).size(), 3u) << columns;
        EXPECT_EQ(store.m_pSection->GetUsedBlockCount(), usedBefore - (columns - 3)) << columns;
        for (int32_t bx = 0; bx < columns; ++bx)
            EXPECT_EQ(Read(t, bx * 32 + 5, 7), Pixel(4, static_cast<uint32_t>(bx % 3))) << columns << "/" << bx;
        // Writing one position afterwards gives it a block of its own again.
        const std::vector<uint8_t> other = Pixel(4, 77);
        ASSERT_EQ(t->PutPixel(0, 0, other.data()), 0);
        EXPECT_EQ(Read(t, 3 * 32, 0), Pixel(4, 0));
        EXPECT_EQ(Read(t, 0, 0), other);
    }
}

TEST(QanZTccbOptimize, PositionsWithoutBlocksAreNoCandidates)
{
    tccbtest::Store store(kBlockBytes);
    const std::vector<uint8_t> fill = Pixel(4, 1);
    QanZTccb* t = store.m_pSection->CreateTccb(4, fill.data(), 4);
    ASSERT_NE(t, nullptr);
    // Block (1, 0) holds the fill's content but is a block of its own: written
    // with another value first (writing the fill's value alone makes no block).
    FillBlocks(t, 2, 1, [](int32_t, int32_t) { return 5u; });
    FillBlocks(t, 2, 1, [](int32_t bx, int32_t) { return bx == 0 ? 5u : 1u; });
    const int32_t own = t->GetBlockId(1, 0);
    ASSERT_NE(own, t->GetFillBlock());
    EXPECT_EQ(t->OptimizeRect(QanZRect(0, 0, 32 * 4, 32), false, nullptr), 0);
    EXPECT_EQ(t->GetBlockId(1, 0), own);
    EXPECT_FALSE(tccbtest::HasOwnBlock(t, 2, 0));
}

TEST(QanZTccbOptimize, PairingTwoTccbs)
{
    tccbtest::Store store(kBlockBytes);
    QanZTccb* a = store.m_pSection->CreateTccb(4, nullptr, 0);
    ASSERT_NE(a, nullptr);
    FillBlocks(a, 3, 2, [](int32_t bx, int32_t by) { return static_cast<uint32_t>(bx + 3 * by); });

    // Copies share every block already: nothing to do.
    QanZTccb* copy = a->Dup();
    ASSERT_NE(copy, nullptr);
    const std::set<int32_t> shared = BlockNumbers(a, 3, 2);
    EXPECT_EQ(store.m_pSection->Optimize(a, copy, nullptr, true, false, nullptr, nullptr), 0);
    EXPECT_EQ(BlockNumbers(copy, 3, 2), shared);

    // A TCCB written separately with the same content comes to share a's blocks;
    // a position map follows the numbers that went.
    QanZTccb* b = store.m_pSection->CreateTccb(4, nullptr, 0);
    ASSERT_NE(b, nullptr);
    FillBlocks(b, 3, 2, [](int32_t bx, int32_t by) { return static_cast<uint32_t>(bx + 3 * by); });
    QanZTccbBlockPosMap map;
    for (int32_t by = 0; by < 2; ++by)
        for (int32_t bx = 0; bx < 3; ++bx)
            ASSERT_TRUE(map.AddPair(b->GetBlockId(bx, by), 1000 + 10 * (bx + 3 * by)));
    const int32_t usedBefore = store.m_pSection->GetUsedBlockCount();
    EXPECT_EQ(store.m_pSection->Optimize(a, b, nullptr, true, false, nullptr, &map), 0);
    for (int32_t by = 0; by < 2; ++by)
        for (int32_t bx = 0; bx < 3; ++bx) {
            EXPECT_EQ(b->GetBlockId(bx, by), a->GetBlockId(bx, by));
            EXPECT_EQ(map.FindPosition(a->GetBlockId(bx, by)), 1000 + 10 * (bx + 3 * by));
        }
    EXPECT_EQ(b->GetFillBlock(), a->GetFillBlock()) << "equal fill blocks are shared too";
    EXPECT_EQ(store.m_pSection->GetUsedBlockCount(), usedBefore - 7);

    // With a target rectangle, a's area corresponds to a shifted area of c.
    QanZTccb* c = store.m_pSection->CreateTccb(4, Pixel(4, 9).data(), 4);
    ASSERT_NE(c, nullptr);
    for (int32_t y = 0; y < 32; ++y)
        for (int32_t x = 0; x < 32; ++x)
            ASSERT_EQ(c->PutPixel(64 + x, 32 + y, Pixel(4, 1).data()), 0);
    const QanZRect area(32, 0, 64, 32);
    const QanZRect target(64, 32, 1000, 1000);
    EXPECT_EQ(store.m_pSection->Optimize(a, c, &area, false, false, &target, nullptr), 0);
    EXPECT_EQ(c->GetBlockId(2, 1), a->GetBlockId(1, 0));
    EXPECT_NE(c->GetFillBlock(), a->GetFillBlock());
    EXPECT_EQ(store.m_pSection->Optimize(nullptr, c, nullptr, true, false, nullptr, nullptr), 0);
}

} // namespace
