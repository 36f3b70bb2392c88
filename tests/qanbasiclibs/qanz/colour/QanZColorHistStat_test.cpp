#include "qanbasiclibs/qanz/colour/QanZColorHistStat.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

namespace {

// Adds a grey-ish pixel (v, v + 1, v + 2) at level index level.
void AddPixel(QanZColorHistStat& s, int32_t level, int32_t v)
{
    QanZColorHistStatBin& b = s.m_Bins[static_cast<size_t>(level) + 1];
    for (int32_t k = 0; k < 3; ++k) {
        const int64_t c = v + k;
        b.m_Sum[k] += c;
        s.m_Sum[k] += c;
        s.m_SumSq[k] += c * c / 256;
        ++s.m_N[k];
    }
    ++b.m_Count;
}

} // namespace

TEST(QanZColorHistStat, StdDevAgainstADirectComputation)
{
    QanZColorHistStat s;
    ASSERT_EQ(s.Init(0, 65535, 16), 0);
    EXPECT_EQ(s.Init(5, 5, 16), -1);
    ASSERT_EQ(s.Init(0, 65535, 16), 0);
    const std::vector<int32_t> values = {25600, 51200, 12800, 38400, 64000};
    double mean = 0.0;
    for (int32_t v : values) {
        AddPixel(s, 3, v);
        mean += v;
    }
    mean /= values.size();
    double var = 0.0;
    for (int32_t v : values)
        var += (v - mean) * (v - mean);
    double sd[3];
    ASSERT_EQ(s.GetStdDev(sd), 0);
    // Squares stored in units of 256 lose at most one unit per value.
    EXPECT_NEAR(sd[0], std::sqrt(var / (values.size() - 1)), 1.0);

    QanZColorHistStat one;
    ASSERT_EQ(one.Init(0, 100, 4), 0);
    AddPixel(one, 0, 7000);
    ASSERT_EQ(one.GetStdDev(sd), 0);
    EXPECT_EQ(sd[1], 0.0);

    // Millions of 16-bit pixels overflow 32-bit sums; the record keeps them.
    QanZColorHistStat big;
    ASSERT_EQ(big.Init(0, 65535, 4), 0);
    big.m_Sum[0] = big.m_Sum[1] = big.m_Sum[2] = 60000LL * 4000000;
    big.m_SumSq[0] = big.m_SumSq[1] = big.m_SumSq[2] = 60000LL * 60000 / 256 * 4000000;
    big.m_N[0] = big.m_N[1] = big.m_N[2] = 4000000;
    ASSERT_EQ(big.GetStdDev(sd), 0);
    EXPECT_LT(sd[0], 20.0);
}

TEST(QanZColorHistStat, TopMeansLevelsAndBands)
{
    QanZColorHistStat s;
    ASSERT_EQ(s.Init(0, 1000, 10), 0);
    // 10 pixels at level 8, 10 at level 6, 20 at level 2, 60 at level 0.
    for (int32_t i = 0; i < 10; ++i)
        AddPixel(s, 8, 800);
    for (int32_t i = 0; i < 10; ++i)
        AddPixel(s, 6, 600);
    for (int32_t i = 0; i < 20; ++i)
        AddPixel(s, 2, 200);
    for (int32_t i = 0; i < 60; ++i)
        AddPixel(s, 0, 0);
    double a[3], b[3], c[3];
    bool third = false;
    ASSERT_EQ(s.GetTopMeans(10.0, a, b, c, &third), 0);
    EXPECT_DOUBLE_EQ(a[0], 800.0);
    EXPECT_DOUBLE_EQ(b[1], 601.0);
    EXPECT_TRUE(third);
    EXPECT_DOUBLE_EQ(c[2], 202.0) << "20 pixels in one bin form the group alone";
    ASSERT_EQ(s.GetTopMeans(0.0, a, b, nullptr, &third), 0) << "at least one bin per group";
    EXPECT_FALSE(third);
    ASSERT_EQ(s.GetTopMeans(25.0, a, b, nullptr, nullptr), 0);
    EXPECT_DOUBLE_EQ(a[0], 700.0) << "levels 8 and 6 together";
    EXPECT_DOUBLE_EQ(b[0], 200.0);

    EXPECT_EQ(s.GetLevelAtPercent(0), 0);
    EXPECT_EQ(s.GetLevelAtPercent(60), 0);
    EXPECT_EQ(s.GetLevelAtPercent(61), 2);
    EXPECT_EQ(s.GetLevelAtPercent(100), 8);
    EXPECT_EQ(s.GetLevelAtPercent(101), -1);

    int32_t m[3];
    ASSERT_EQ(s.GetMeanInBand(m, 70, 90), 0);
    EXPECT_EQ(m[0], (20 * 200 + 10 * 600) / 30) << "bins whose cumulative count ends within 70..90 %";
    ASSERT_EQ(s.GetMeanInBand(m, 60, 100), 0);
    EXPECT_EQ(m[0], (20 * 200 + 10 * 600 + 10 * 800) / 100) << "the level-0 bin reaches 60 % itself";
    ASSERT_EQ(s.GetMeanInBand(m, 85, 88), 0);
    EXPECT_EQ(m[0], 600) << "one bin passing both limits is taken alone";
    EXPECT_EQ(s.GetMeanInBand(m, 50, 50), -1);

    QanZColorHistStat top;
    ASSERT_EQ(top.Init(0, 1000, 10), 0);
    AddPixel(top, 9, 999);
    EXPECT_EQ(top.GetTopMeans(10.0, a, b, nullptr, nullptr), -1) << "the top level bin is not used";
}

TEST(QanZColorHistStat, AddCopiesOrSumsAndChecksTheLayout)
{
    QanZColorHistStat s;
    ASSERT_EQ(s.Init(0, 1000, 10), 0);
    AddPixel(s, 4, 400);
    QanZColorHistStat empty;
    ASSERT_EQ(empty.Add(s), 0);
    EXPECT_EQ(empty.m_BinCount, 10);
    EXPECT_EQ(empty.m_LevelMax, 1000);
    EXPECT_EQ(empty.m_Bins[5].m_Count, 1);
    ASSERT_EQ(empty.Add(s), 0);
    EXPECT_EQ(empty.m_Bins[5].m_Count, 2);
    EXPECT_EQ(empty.m_N[0], 2);
    QanZColorHistStat other;
    ASSERT_EQ(other.Init(0, 1000, 20), 0);
    EXPECT_EQ(empty.Add(other), -1);
    EXPECT_EQ(empty.m_N[0], 2) << "nothing added";
    QanZColorHistStat copy(empty);
    EXPECT_EQ(copy.m_Bins[5].m_Count, 2);
}
