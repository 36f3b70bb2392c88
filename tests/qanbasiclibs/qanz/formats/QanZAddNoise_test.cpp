#include "qanbasiclibs/qanz/formats/QanZAddNoise.h"

#include "qanbasiclibs/qanz/math/QanZFilterObject.h"

#include <gtest/gtest.h>

#include <cmath>
#include <thread>
#include <vector>

namespace {

const uint16_t kMax8[3] = {255, 255, 255};

std::vector<int16_t> Cells(QanZAddNoise& n)
{
    std::vector<int16_t> cells;
    for (int32_t y = 0; y < n.m_PatternHeight; ++y)
        cells.insert(cells.end(), n.m_Pattern.GetRow(y), n.m_Pattern.GetRow(y) + n.m_PatternWidth);
    return cells;
}

TEST(QanZAddNoise, LevelTable)
{
    QanZAddNoise n;
    ASSERT_EQ(n.SetParam(2, 0.1, 0.0, kMax8, 21, 1), 0);
    ASSERT_EQ(n.m_Table.GetCount(), 256);
    const int16_t* t = n.m_Table.GetData();
    EXPECT_EQ(t[127], 1024);
    EXPECT_EQ(t[128], 1024);
    EXPECT_EQ(t[64], 380);
    EXPECT_EQ(t[191], 380);
    EXPECT_EQ(t[0], 19);
    EXPECT_EQ(t[255], 19);
}

TEST(QanZAddNoise, PatternSizesAndMasks)
{
    const struct {
        int32_t mode;
        double fineness;
        int32_t reduction;
        int32_t side;
        int32_t mask;
    } cases[] = {
        {2, 0.0, 1, 1024, 1023}, // grain of one cell: smoothed noise
        {2, 1.0, 1, 1024, 1023}, // 204 x 204 noise enlarged
        {2, 1.0, 4, 256, 255},
        {1, 0.0, 5, 204, 0},     // no power of two: the filter takes the modulo
        {0, 0.0, 1, 1024, 1023}, // plain noise
        {2, 0.0, 1024, 1, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(::testing::Message() << "mode " << c.mode << " fineness " << c.fineness << " reduction "
                                          << c.reduction);
        QanZAddNoise n;
        ASSERT_EQ(n.SetParam(c.mode, 0.05, c.fineness, kMax8, 21, c.reduction), 0);
        EXPECT_EQ(n.m_PatternWidth, c.side);
        EXPECT_EQ(n.m_PatternHeight, c.side);
        EXPECT_EQ(n.m_WidthMask, c.mask);
        EXPECT_EQ(n.m_HeightMask, c.mask);
    }
    QanZAddNoise bad;
    EXPECT_EQ(bad.SetParam(7, 0.05, 0.0, kMax8, 21, 1), -1);
    EXPECT_EQ(bad.SetParam(2, 0.05, 0.0, kMax8, 21, 0), -1);
}

TEST(QanZAddNoise, SameParametersSamePatternAnywhere)
{
    QanZAddNoise a;
    ASSERT_EQ(a.SetParam(2, 0.08, 0.5, kMax8, 21, 2), 0);
    const int16_t* row = a.m_Pattern.GetRow(0);
    // The same values again build nothing.
    ASSERT_EQ(a.SetParam(2, 0.08, 0.5, kMax8, 21, 2), 0);
    EXPECT_EQ(a.m_Pattern.GetRow(0), row);
    const std::vector<int16_t> expected = Cells(a);
    bool nonZero = false;
    for (int16_t v : expected)
        nonZero |= v != 0;
    EXPECT_TRUE(nonZero);

    std::vector<std::vector<int16_t>> results(3);
    std::vector<std::thread> threads;
    for (int k = 0; k < 3; ++k)
        threads.emplace_back([&results, k] {
            QanZAddNoise n;
            if (n.SetParam(2, 0.08, 0.5, kMax8, 21, 2) == 0)
                results[k] = Cells(n);
        });
    for (auto& t : threads)
        t.join();
    for (const auto& r : results)
        EXPECT_EQ(r, expected);

    // Another seed, another pattern; level 0, no noise at all.
    QanZAddNoise other;
    ASSERT_EQ(other.SetParam(2, 0.08, 0.5, kMax8, 22, 2), 0);
    EXPECT_NE(Cells(other), expected);
    QanZAddNoise silent;
    ASSERT_EQ(silent.SetParam(0, 0.0, 0.0, kMax8, 21, 1), 0);
    for (int16_t v : Cells(silent))
        ASSERT_EQ(v, 0);
}

TEST(QanZAddNoise, ResamplingSteps)
{
    QanZAddNoise n;
    QanZAddNoise::Pattern source, big, small;
    ASSERT_EQ(source.Alloc(2, 2, false), 0);
    source.GetRow(0)[0] = 100, source.GetRow(0)[1] = 200;
    source.GetRow(1)[0] = 300, source.GetRow(1)[1] = 400;
    ASSERT_EQ(n.EnlargePattern(&big, 4, 4, &source, 2, 2), 0);
    // Cells at the source positions keep their values; between them, the mean.
    EXPECT_EQ(big.GetRow(0)[0], 100);
    EXPECT_EQ(big.GetRow(0)[2], 200);
    EXPECT_EQ(big.GetRow(2)[2], 400);
    EXPECT_EQ(big.GetRow(0)[1], 150);
    EXPECT_EQ(big.GetRow(1)[1], 250);
    ASSERT_EQ(n.ReducePattern(&small, 2, 2, &big, 2), 0);
    EXPECT_EQ(small.GetRow(0)[0], (100 + 150 + 200 + 250) / 4);
    // Smoothing a constant tiled pattern keeps it constant.
    QanZAddNoise::Pattern flat;
    ASSERT_EQ(flat.Alloc(8, 8, false), 0);
    for (int y = 0; y < 8; ++y)
        for (int x = 0; x < 8; ++x)
            flat.GetRow(y)[x] = 777;
    ASSERT_EQ(n.SmoothPattern(&flat, 8, 8, 0.7), 0);
    EXPECT_EQ(flat.GetRow(3)[5], 777);
    EXPECT_EQ(n.ReducePattern(&small, 2, 2, &big, 0), -1);
    // The smoothing kernel of the grain: five taps summing to 32768.
    QanZFilterObject1D g;
    ASSERT_EQ(QanZFilterObject1D::SetGaussian(&g, 0.7, 0, 0.005, M_E, false), 0);
    EXPECT_EQ(g.GetLength(), 5);
    EXPECT_EQ(g.m_nDiv, 32768);
}

} // namespace
