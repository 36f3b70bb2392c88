#include "qanbasiclibs/qanz/pixelcopy/QanZPixelCopyMgr.h"

#include <gtest/gtest.h>

#include <cstring>

namespace {

using FastAccess = QanZPixelCopyMgr::QanZPixelCopyFastAccess;

TEST(QanZPixelCopyFastAccess, BlockElements)
{
    QanZPixelCopyMgr::QanZPixelCopyFastAccessElm empty;
    EXPECT_EQ(empty.DeleteFunc(), -1);
    EXPECT_EQ(empty.m_Data, nullptr);

    FastAccess access;
    EXPECT_EQ(access.GetBlock(), nullptr);
    uint8_t* block = access.AllocateBlock(100);
    ASSERT_NE(block, nullptr);
    ASSERT_NE(access.GetBlock(), nullptr);
    EXPECT_EQ(access.GetBlock()->m_Count, 100);
    std::memcpy(block, "retouch", 7);
    // Growing in place keeps the first bytes.
    uint8_t* grown = access.GetBlock()->Realloc(5000);
    ASSERT_NE(grown, nullptr);
    EXPECT_EQ(std::memcmp(grown, "retouch", 7), 0);
    // A second allocation reuses the element.
    QanZPixelCopyMgr::QanZPixelCopyFastAccessElm* element = access.GetBlock();
    ASSERT_NE(access.AllocateBlock(10), nullptr);
    EXPECT_EQ(access.GetBlock(), element);
    EXPECT_EQ(access.GetBlock()->m_Count, 10);
}

TEST(QanZPixelCopyFastAccess, AccessTablesStartEmptyAndAreShared)
{
    QanZPixelCopyMgr::TableHolder holder;
    int32_t* entries = FastAccess::CreateAccessTable(&holder, 12, true);
    ASSERT_NE(entries, nullptr);
    for (int32_t i = 0; i < 12; ++i)
        EXPECT_EQ(entries[i], -1);
    entries[5] = 64;
    EXPECT_EQ(FastAccess::CreateAccessTable(nullptr, 12, true), nullptr);

    FastAccess access;
    access.m_rcChanged = QanZRect(1, 2, 3, 4);
    QanZCacheManKey key;
    key.AddInt(77);
    const uint64_t grid = 4u | (uint64_t{3} << 32);
    const uint64_t lowest = 1u | (uint64_t{2} << 32);
    EXPECT_EQ(access.SetAccessData(grid, &holder, 9, key, lowest), 0);
    EXPECT_EQ(holder.Get(), nullptr) << "the given holder is emptied";
    ASSERT_NE(access.GetAccessTable(), nullptr);
    EXPECT_EQ(access.GetAccessTable()->m_Data[5], 64);
    EXPECT_EQ(access.m_nBlockCols, 4);
    EXPECT_EQ(access.m_nBlockRows, 3);
    EXPECT_EQ(access.m_nFirstBlockCol, 1);
    EXPECT_EQ(access.m_nFirstBlockRow, 2);
    EXPECT_EQ(access.m_nBlocks, 9);
    EXPECT_TRUE(access.m_key == key);
    EXPECT_TRUE(access.m_rcChanged.IsEmpty()) << "the remembered change no longer applies";
}

} // namespace
