#include "qanbasiclibs/qanz/colour/QanZColorClip.h"

#include <gtest/gtest.h>

#include <random>

namespace {

int64_t Weighted(int32_t p, int32_t q, int32_t r)
{
    return 2LL * p + 5LL * q + 3LL * r;
}

} // namespace

TEST(QanZColorClip, PairOperations)
{
    // Strength 0 moves nothing; the negative cut goes into the other component.
    int32_t p = -10, q = 100;
    QanZColorClipPairToZero(p, q, 2, 5, 3, 4, 0);
    EXPECT_EQ(p, 0);
    EXPECT_EQ(q, 100 - 2 * 10 / 5);
    // Without a cut the weighted sum holds exactly when the move divides evenly.
    p = 100;
    q = 200;
    QanZColorClipPairToZero(p, q, 5, 5, 1, 3, 256);
    EXPECT_EQ(5 * p + 5 * q, 1500);
    EXPECT_GE(p, 0);

    p = 900;
    q = 1200;
    const int32_t r = QanZColorClipPairToRange(1000, p, q, 5, 3, 100, 100, 1000, 256);
    EXPECT_LE(q, 1000);
    EXPECT_LE(p, 1000);
    EXPECT_NE(r, 0) << "a cut happened";
    p = 500;
    q = 600;
    EXPECT_EQ(QanZColorClipPairToRange(1000, p, q, 5, 3, 100, 100, 1000, 0), 0);
    EXPECT_EQ(p, 500);

    int32_t a = 70000, b = 1, c = 2;
    EXPECT_EQ(QanZColorClipToGrey(a, b, c, 2, 5, 3, 65535, 1000), 65535);
    EXPECT_EQ(b, 65535);
    a = 4200;
    const int32_t g = QanZColorClipToGrey(a, b, c, 2, 5, 3, 4095, 160);
    EXPECT_EQ(g, 4095 + 105 * 2 * 160 / 160);
    EXPECT_EQ(c, g);
}

TEST(QanZColorClip, UnderZero)
{
    int32_t p = -100, q = 50, r = 50;
    QanZColorClipOneUnderZero(p, q, r, 2, 5, 3, 0, 0);
    EXPECT_EQ(p, 0);
    EXPECT_EQ(q, 50);
    EXPECT_EQ(r, 50);

    // Full spread keeps the weighted sum within rounding.
    p = -100;
    q = 500;
    r = 400;
    const int64_t before = Weighted(p, q, r);
    QanZColorClipOneUnderZero(p, q, r, 2, 5, 3, 256, 0);
    EXPECT_EQ(p, 0);
    EXPECT_NEAR(static_cast<double>(Weighted(p, q, r)), static_cast<double>(before), 5.0);

    // A deficit larger than both: everything ends at 0.
    p = -100000;
    q = 10;
    r = 10;
    QanZColorClipOneUnderZero(p, q, r, 2, 5, 3, 256, 256);
    EXPECT_EQ(q, 0);
    EXPECT_EQ(r, 0);

    p = -10;
    q = -20;
    r = 1000;
    QanZColorClipTwoUnderZero(p, q, r, 2, 5, 3, 256, 0);
    EXPECT_EQ(p, 0);
    EXPECT_EQ(q, 0);
    EXPECT_EQ(r, 1000 + (2 * -10 + 5 * -20) / 3);
    p = -10;
    q = -20;
    r = 10;
    QanZColorClipTwoUnderZero(p, q, r, 2, 5, 3, 256, 256);
    EXPECT_EQ(r, 0) << "r went negative: the operation ends";
}

TEST(QanZColorClip, OverMax)
{
    int32_t p = 70000, q = 70000, r = 70000;
    QanZColorClipAllOverMax(p, q, r, 2, 5, 3, 65535, 256, 256);
    EXPECT_EQ(p, 65535);
    EXPECT_EQ(r, 65535);
    p = q = r = 5000;
    QanZColorClipAllOverMax(p, q, r, 2, 5, 3, 4095, 0, 256);
    EXPECT_EQ(q, 4095);
    p = 4200;
    q = 4100;
    r = 4150;
    QanZColorClipAllOverMax(p, q, r, 2, 5, 3, 4095, 256, 16);
    const int64_t r1 = ((4150 - 4095) * 3 + (4200 - 4095) * 2 + (4100 - 4095) * 5) / 3 + 4095;
    EXPECT_EQ(p, 4095 + (r1 - 4095) * 3 * 16 / 160);

    // One over: the excess moves into q and r and the weighted sum holds.
    p = 4500;
    q = 1000;
    r = 1000;
    const int64_t before = Weighted(p, q, r);
    QanZColorClipOneOverMax(p, q, r, 2, 5, 3, 4095, 256, 0, 0);
    EXPECT_EQ(p, 4095);
    EXPECT_LE(q, 4095);
    EXPECT_NEAR(static_cast<double>(Weighted(p, q, r)), static_cast<double>(before), 5.0);
    // Receivers that overflow too: grey with s3, else clamped with the overflow returned.
    p = 60000;
    q = 4000;
    r = 4000;
    const int32_t over = QanZColorClipOneOverMax(p, q, r, 2, 5, 3, 4095, 256, 0, 0);
    EXPECT_GT(over, 4095);
    EXPECT_EQ(q, 4095);
    EXPECT_EQ(r, 4095);
    p = 60000;
    q = 4000;
    r = 4000;
    const int32_t grey = QanZColorClipOneOverMax(p, q, r, 2, 5, 3, 4095, 256, 0, 16);
    EXPECT_EQ(p, grey);
    EXPECT_EQ(q, grey);
    EXPECT_GT(grey, 4095);
    EXPECT_EQ(QanZColorClipOneOverMax(p = 4200, q = 100, r = 100, 2, 5, 3, 4095, 0, -3, 0), -3);

    p = 4200;
    q = 4300;
    r = 1000;
    QanZColorClipTwoOverMax(p, q, r, 2, 5, 3, 4095, 256, 0, 0);
    EXPECT_EQ(p, 4095);
    EXPECT_EQ(q, 4095);
    EXPECT_EQ(r, 1000 + ((4200 - 4095) * 2 + (4300 - 4095) * 5) / 3);
    p = 40000;
    q = 40000;
    r = 1000;
    const int32_t unclamped = QanZColorClipTwoOverMax(p, q, r, 2, 5, 3, 4095, 256, 0, 0);
    EXPECT_EQ(r, 4095);
    EXPECT_GT(unclamped, 4095);
}

TEST(QanZColorClip, RandomPixelsEndInRange)
{
    std::mt19937 rng(9);
    std::uniform_int_distribution<int32_t> v(-5000, 70000);
    for (int32_t i = 0; i < 2000; ++i) {
        int32_t p = v(rng), q = std::clamp(v(rng), 0, 4095), r = std::clamp(v(rng), 0, 4095);
        if (p < 0) {
            QanZColorClipOneUnderZero(p, q, r, 2, 5, 3, 256, 256);
            EXPECT_GE(q, 0);
            EXPECT_GE(r, 0);
        } else if (p > 4095) {
            const int32_t g = QanZColorClipOneOverMax(p, q, r, 2, 5, 3, 4095, 256, 256, 0);
            EXPECT_LE(q, 4095);
            EXPECT_LE(r, 4095);
            EXPECT_GE(q, 0);
            (void)g;
        }
        EXPECT_GE(p, 0);
    }
}
