#include "qanbasiclibs/qanz/math/QanZTccbBlockCursor.h"

#include <vector>

#include <gtest/gtest.h>

#include "qanbasiclibs/qanz/tccb/QanZTccbSection.h"
#include "tests/qanbasiclibs/qanz/tccb/TccbTestSupport.h"

TEST(QanZTccbBlockCursor, MovesToTheBlockOfAPixel)
{
    tccbtest::Store store;
    QanZTccb* t = store.m_pSection->CreateTccb(4, nullptr, 0);
    ASSERT_NE(t, nullptr);
    const int32_t bw = t->GetBlockWidth();
    const int32_t bh = t->GetBlockHeight();
    QanZTccbBlockCursor cursor(t);
    ASSERT_EQ(cursor.MoveTo(-1, 0), 0);
    EXPECT_EQ(cursor.m_Rect.left, -bw); // block column -1, not 0
    EXPECT_EQ(cursor.m_Rect.right, 0);
    EXPECT_EQ(cursor.m_Rect.top, 0);
    EXPECT_EQ(cursor.m_Rect.bottom, bh);
    ASSERT_EQ(cursor.MoveTo(bw, -bh - 1), 0);
    EXPECT_EQ(cursor.m_Rect.left, bw);
    EXPECT_EQ(cursor.m_Rect.top, -2 * bh);
    EXPECT_NE(cursor.m_pData, nullptr);
}

TEST(QanZTccbBlockCursor, ReadsWhatTheContainerHolds)
{
    tccbtest::Store store;
    QanZTccb* t = store.m_pSection->CreateTccb(6, nullptr, 0);
    ASSERT_NE(t, nullptr);
    const int32_t bw = t->GetBlockWidth();
    const int32_t bh = t->GetBlockHeight();
    const int32_t xs[] = {-bw - 1, -1, 0, 1, bw - 1, bw, 2 * bw + 3};
    const int32_t ys[] = {-bh, -1, 0, bh - 1, bh, 3 * bh};
    uint32_t seed = 1;
    for (int32_t y : ys) {
        for (int32_t x : xs)
            ASSERT_EQ(t->PutPixel(x, y, tccbtest::Pixel(6, seed++).data()), 0);
    }
    QanZTccbBlockCursor cursor(t);
    seed = 1;
    for (int32_t y : ys) {
        for (int32_t x : xs) {
            std::vector<uint8_t> p(6);
            ASSERT_EQ(cursor.GetPixel(x, y, p.data()), 0);
            EXPECT_EQ(p, tccbtest::Pixel(6, seed++)) << x << "," << y;
        }
    }
}
