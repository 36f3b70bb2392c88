#include "qanbasiclibs/qanz/math/QanZInterpValueCache.h"

#include <gtest/gtest.h>

TEST(QanZInterpValueCache, LayoutAndMarker)
{
    QanZInterpValueCache cache;
    ASSERT_EQ(cache.Init(10, 10), 0);
    EXPECT_EQ(cache.m_Stride, 16);
    EXPECT_EQ(cache.m_Count, 128);
    EXPECT_EQ(cache.Index(0, 0), 19);
    EXPECT_EQ(cache.Index(0, -3), 3);
    // Rows -3 and -2 share the first entry row; so do 1 and 2.
    EXPECT_EQ(cache.Index(-3, -3), 0);
    EXPECT_EQ(cache.Index(-3, -2), 0);
    EXPECT_EQ(cache.Index(0, 1), cache.Index(0, 2));
    // x = width + 2 on the last row lies inside.
    EXPECT_LT(cache.Index(12, 9), cache.m_Count);
    for (int32_t i = 0; i < cache.m_Count; ++i)
        ASSERT_EQ(cache.Get(i), QanZInterpValueCache::kNotComputed);
    cache.Set(19, 77);
    EXPECT_EQ(cache.Get(19), 77);
    // Odd heights round the entry rows up.
    ASSERT_EQ(cache.Init(1, 9), 0);
    EXPECT_EQ(cache.m_Count, 7 * 8);
    EXPECT_LT(cache.Index(3, 8), cache.m_Count);
    cache.Free();
    EXPECT_EQ(cache.m_Values, nullptr);
}

TEST(QanZInterpValueCache, RefusesSizesItCannotHold)
{
    QanZInterpValueCache cache;
    EXPECT_EQ(cache.Init(0, 10), -1);
    EXPECT_EQ(cache.Init(10, -1), -1);
    EXPECT_EQ(cache.Init(INT32_MAX, 2), -1);
    EXPECT_EQ(cache.Init(1 << 20, 1 << 20), -1);
    EXPECT_EQ(cache.m_Values, nullptr);
}

TEST(QanZInterpEdge, Classify)
{
    struct Case {
        int32_t a, b, c, expected;
    };
    const Case cases[] = {
        {100, 100, 100, 0}, // flat
        {100, 50, 50, 1},   // falling on the left only
        {50, 100, 100, 2},  // rising on the left only
        {100, 100, 40, 3},  // falling on the right only
        {100, 100, 160, 6}, // rising on the right only
        {100, 80, 60, 4},   // falling on both sides
        {60, 80, 60, 5},    // rising then falling
        {100, 80, 100, 7},  // falling then rising
        {60, 80, 100, 8},   // rising on both sides
        {100, 88, 76, 0},   // steps of 12 are flat
        {100, 87, 74, 4},   // steps of 13 are not
        {0, 10, 60, 6},     // right step larger by more than 32 wins alone
        {60, 10, 0, 1},     // left step larger by more than 32 wins alone
    };
    for (const Case& c : cases)
        EXPECT_EQ(QanZInterpEdge::Classify(c.a, c.b, c.c), c.expected) << c.a << "," << c.b << "," << c.c;
}

TEST(QanZInterpEdge, RoughnessAndEdge)
{
    const int32_t ramp[6] = {0, 32, 64, 96, 128, 160};
    EXPECT_TRUE(QanZInterpEdge::IsRough32(ramp)); // differences two apart are 64
    EXPECT_FALSE(QanZInterpEdge::IsRough512(ramp));
    const int32_t gentle[6] = {0, 16, 32, 48, 64, 80};
    EXPECT_FALSE(QanZInterpEdge::IsRough32(gentle));
    const int32_t spike[6] = {0, 0, 0, 0, 0, 513};
    EXPECT_TRUE(QanZInterpEdge::IsRough512(spike));
    const int32_t step[6] = {0, 0, 50, 62, 0, 0};
    EXPECT_FALSE(QanZInterpEdge::IsEdge(step));
    EXPECT_TRUE(QanZInterpEdge::IsEdge(ramp));
    const int32_t thirteen[6] = {0, 0, 0, 13, 0, 0};
    EXPECT_TRUE(QanZInterpEdge::IsEdge(thirteen));
}
