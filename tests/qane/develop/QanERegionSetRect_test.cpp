#include <gtest/gtest.h>

#include <cmath>

#include "qane/filter/QanERegion.h"
#include "qanbasiclibs/qanz/math/QanZMathSpecial.h"

TEST(QanERegionSetRect, CornersSitJustInsideTheExclusiveEdges)
{
    QanERegion region;
    QanERegion::SetRect(region, QanZRect{7, 7, 9, 9});
    QanERegion::SetRect(region, QanZRect{0, 0, 100, 50});
    ASSERT_EQ(region.GetPointNum(), 4);
    const double expected[4][2] = {{0, 0}, {99.00000001, 0}, {99.00000001, 49.00000001}, {0, 49.00000001}};
    for (int32_t i = 0; i < 4; ++i) {
        const _QANZVECTOR2 p = region.m_Points.GetAt(i);
        EXPECT_NEAR(p.x, expected[i][0], 1e-12);
        EXPECT_NEAR(p.y, expected[i][1], 1e-12);
    }
}

TEST(QanZCalcStdDeviation, SampleDeviationFromSums)
{
    double sum = 6, squares = 14;
    EXPECT_DOUBLE_EQ(QanZCalcStdDeviation(&sum, &squares, 3), 1.0);
    EXPECT_EQ(QanZCalcStdDeviation(&sum, &squares, 1), 0.0);
    EXPECT_EQ(QanZCalcStdDeviation(&sum, &squares, 0), 0.0);
    // Rounding may push n·Σx² - (Σx)² below zero for equal values.
    double s = 3 * 0.1, q = 3 * (0.1 * 0.1) - 1e-18;
    EXPECT_EQ(QanZCalcStdDeviation(&s, &q, 3), 0.0);
    EXPECT_FALSE(std::isnan(QanZCalcStdDeviation(&s, &q, 3)));
}
