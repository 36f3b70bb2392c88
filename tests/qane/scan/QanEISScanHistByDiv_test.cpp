// Ratio histograms and their two-class split.
#include "qane/scan/QanEISScanHistByDiv.h"

#include <gtest/gtest.h>

#include <limits>

TEST(QanEISScanHistByDiv, SplitsAtTheMostCompactThreshold)
{
    QanEISScanHistByDiv h;
    for (int i = 0; i < 10; ++i)
        h.AddValue1(0.2);
    for (int i = 0; i < 5; ++i) {
        h.AddValue2(0.1);
        h.AddValue2(0.9);
    }
    h.Compute(0, 0, 0);
    // One value everywhere: every split is as good, the first wins.
    EXPECT_DOUBLE_EQ(h.GetThreshold1(), 0.001);
    EXPECT_EQ(h.GetLowerCount1(), 0);
    EXPECT_EQ(h.GetUpperCount1(), 10);
    EXPECT_DOUBLE_EQ(h.GetUpperMean1(), 0.2);
    EXPECT_DOUBLE_EQ(h.GetThreshold2(), 0.101);
    EXPECT_DOUBLE_EQ(h.GetLowerMean2(), 0.1);
    EXPECT_DOUBLE_EQ(h.GetUpperMean2(), 0.9);
    EXPECT_NEAR(h.GetLowerVariance2(), 0.0, 1e-12);
    EXPECT_EQ(h.GetLowerCount2(), 5);

    h.Reset();
    EXPECT_EQ(h.GetThreshold2(), 0.0);
    EXPECT_EQ(h.GetUpperCount1(), 0);
    h.Compute(0, 0, 0);
    EXPECT_DOUBLE_EQ(h.GetThreshold1(), 0.001) << "empty histograms";
    EXPECT_EQ(h.GetUpperMean1(), 0.0);
}

TEST(QanEISScanHistByDiv, ValuesOutsideTheRangeAreHeld)
{
    QanEISScanHistByDiv h;
    h.AddValue1(1.0);
    h.AddValue1(7.5);
    h.AddValue1(-3.0);
    h.AddValue1(std::numeric_limits<double>::quiet_NaN());
    EXPECT_EQ(h.m_Hist1.GetData()[1000], 2);
    EXPECT_EQ(h.m_Hist1.GetData()[0], 1);
}
