// The pixel blend, the tolerance tests and the rounding to unsigned 32 bits.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "qanbasiclibs/qanz/core/QanZBlendPixel.h"
#include "qanbasiclibs/qanz/core/QanZMath.h"
#include "qanbasiclibs/qanz/core/QanZObjContainer.h"

TEST(QanZBlendPixel48, WorkedCases)
{
    struct Case {
        uint8_t w;
        uint16_t c[3];
        int32_t t[3];
        uint16_t out[3];
        uint8_t result;
    } cases[] = {
        {0, {1, 2, 3}, {9, 9, 9}, {1, 2, 3}, 0},
        {77, {5, 6, 7}, {5, 6, 7}, {5, 6, 7}, 0},
        {255, {1, 2, 3}, {1, 2, 4}, {1, 2, 4}, 3},
        {128, {0, 0, 0}, {100, 0, 255}, {51, 0, 128}, 3},
        {1, {100, 101, 0}, {101, 100, 255}, {101, 100, 1}, 3},
        {254, {0, 255, 0}, {255, 0, 0}, {254, 1, 0}, 3},
    };
    for (const Case& k : cases) {
        uint16_t c[3] = {k.c[0], k.c[1], k.c[2]};
        EXPECT_EQ(QanZBlendPixel48(k.t[0], k.t[1], k.t[2], &c[0], &c[1], &c[2], k.w), k.result) << int(k.w);
        for (int i = 0; i < 3; ++i)
            EXPECT_EQ(c[i], k.out[i]) << int(k.w) << " " << i;
    }
}

TEST(QanZMath, NotNearAndRounding)
{
    const double nan = std::numeric_limits<double>::quiet_NaN();
    EXPECT_FALSE(QanZMath::IsNotNear(1, 1, -1));
    EXPECT_TRUE(QanZMath::IsNotNear(0, 1e-12, -1));
    EXPECT_FALSE(QanZMath::IsNotNear2(0, 1e-12, -1));
    EXPECT_FALSE(QanZMath::IsNotNear(100, 100.5, 0.01));
    EXPECT_TRUE(QanZMath::IsNotNear2(1.5, 2, 0.2));
    EXPECT_FALSE(QanZMath::IsNotNear2(0.35, 0.5, 0.2));
    EXPECT_TRUE(QanZMath::IsNotNear(3, 0, -1));
    EXPECT_TRUE(QanZMath::IsNotNear(1, 1.0000001, 0));
    EXPECT_TRUE(QanZMath::IsNotNear(nan, 1, -1));
    EXPECT_TRUE(QanZMath::IsNotNear2(1, nan, -1));
    const struct {
        double x;
        uint32_t r;
    } rounds[] = {{2.5, 3}, {1.5, 2}, {-0.5, 0}, {-0.6, 0}, {4294967295.4, 4294967295u}, {1e20, 4294967295u}, {nan, 0}};
    for (const auto& k : rounds)
        EXPECT_EQ(QanZMath::RoundToUInt32(k.x), k.r) << k.x;
}

TEST(QanZObjContainer, NotEqualComparesTheHeldObject)
{
    QanZObjContainer<QanZObjContents> empty;
    EXPECT_EQ(empty.Get(), nullptr);
    EXPECT_FALSE(empty != nullptr);
    QanZObjContents object;
    EXPECT_TRUE(empty != &object);
}
