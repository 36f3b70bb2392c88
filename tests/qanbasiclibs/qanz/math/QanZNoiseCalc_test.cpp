#include "qanbasiclibs/qanz/math/QanZNoiseCalc.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "qanbasiclibs/qanz/core/QanZRandom.h"
#include "qanbasiclibs/qanz/math/QanZCnvPolyLine.h"

namespace {

QanZCnvPolyLine Curve(const std::vector<_QANZVECTOR2>& points)
{
    QanZCnvPolyLine c;
    EXPECT_EQ(c.SetPoints(points.data(), static_cast<int32_t>(points.size()), true), 0);
    return c;
}

// Points of the exact model at levels spread over the white range.
std::vector<_QANZVECTOR2> ModelPoints(double nd, double ns, double white, int32_t n)
{
    std::vector<_QANZVECTOR2> p;
    for (int32_t i = 0; i < n; ++i) {
        const double x = white * (i + 0.5) / n;
        p.push_back({x, std::sqrt(white * ns * ns * x + white * nd * white * nd)});
    }
    return p;
}

} // namespace

TEST(QanZNoiseCalc, SensitivityApproximation)
{
    QanZNoiseCalc n;
    ASSERT_EQ(n.SetFromSensitivity(4095, 100, 0.0), 0);
    EXPECT_DOUBLE_EQ(n.m_Ns, (1.52404e-5 + 7.43075e-5 + 0.610766 + 0.136036) * 0.0164);
    EXPECT_DOUBLE_EQ(n.m_Nd, 1e-5) << "negative before the floor";
    EXPECT_EQ(n.m_Kind, 0);
    EXPECT_EQ(n.m_Valid, 1);
    EXPECT_DOUBLE_EQ(n.m_WhiteNd, 4095 * 1e-5);
    EXPECT_DOUBLE_EQ(n.m_WhiteNs2, 4095 * n.m_Ns * n.m_Ns);
    EXPECT_DOUBLE_EQ(n.m_Norm, 1.0 / (std::sqrt(n.m_Nd * n.m_Nd + n.m_Ns * n.m_Ns) - n.m_Nd));

    ASSERT_EQ(n.SetFromSensitivity(4095, 1000000, 0.0), 0);
    EXPECT_DOUBLE_EQ(n.m_Ns, 0.2);
    EXPECT_DOUBLE_EQ(n.m_Nd, 0.05);
    ASSERT_EQ(n.SetFromSensitivity(4095, 400, 82.0), 0);
    EXPECT_DOUBLE_EQ(n.m_Ns, 0.0);
    EXPECT_EQ(n.m_Valid, 0) << "Ns 0: no denominator";
}

TEST(QanZNoiseCalc, InitAndSet)
{
    QanZNoiseCalc n;
    n.Init();
    EXPECT_EQ(n.m_Valid, 0);
    EXPECT_DOUBLE_EQ(n.m_WhiteNd2, 1e-4);
    const double nd = 0.01, ns = 0.0, white = 100.0;
    EXPECT_EQ(n.Set(&nd, &ns, &white, 3), -1) << "Ns 0 gives a zero denominator";
    EXPECT_EQ(n.m_Valid, 0);
    const double ns2 = 0.02;
    EXPECT_EQ(n.Set(&nd, &ns2, &white, 3), 0);
    EXPECT_EQ(n.m_Kind, 3);
    EXPECT_DOUBLE_EQ(n.Sigma(50.0), std::sqrt(100 * 0.0004 * 50 + 1.0));
}

TEST(QanZNoiseCalc, EstimateRejectsThreeOutliersFromNinePoints)
{
    std::vector<_QANZVECTOR2> p = ModelPoints(0.002, 0.02, 4095.0, 8);
    p[3].y += 10.0;
    double e = 0.0;
    ASSERT_EQ(EstimateNdNs(&e, 0.002, 0.02, 4095.0, p.data(), 8), 0);
    EXPECT_NEAR(e, 100.0, 1e-6) << "8 points: plain sum";
    p = ModelPoints(0.002, 0.02, 4095.0, 9);
    p[1].y += 10.0;
    p[4].y -= 3.0;
    p[7].y += 2.0;
    ASSERT_EQ(EstimateNdNs(&e, 0.002, 0.02, 4095.0, p.data(), 9), 0);
    EXPECT_NEAR(e, 0.0, 1e-9) << "9 points: the three worst dropped";
    EXPECT_EQ(EstimateNdNs(&e, 0.01, 0.0, 4095.0, p.data(), 9), -1);
}

TEST(QanZNoiseCalc, FitRecoversAKnownModel)
{
    struct Case {
        double nd, ns, white;
    } cases[] = {{0.002, 0.02, 4095.0}, {0.0005, 0.01, 16383.0}, {0.004, 0.05, 1023.0}};
    for (const Case& c : cases) {
        const std::vector<_QANZVECTOR2> p = ModelPoints(c.nd, c.ns, c.white, 24);
        QanZCnvPolyLine curve = Curve(p);
        QanZNoiseCalc n;
        ASSERT_EQ(n.CalcBestNdNs(curve, &c.white, 7), 0);
        EXPECT_EQ(n.m_Valid, 1);
        EXPECT_EQ(n.m_Kind, 7);
        EXPECT_NEAR(n.m_Ns, c.ns, c.ns * 0.03) << c.ns;
        // The grid is 1 % of the estimates' range: the fitted sigma follows the
        // curve closely even where Nd itself is weakly determined.
        for (const _QANZVECTOR2& q : p)
            EXPECT_NEAR(n.Sigma(q.x), q.y, q.y * 0.08) << c.nd << " at " << q.x;
    }
}

TEST(QanZNoiseCalc, FitRefusesUnusableCurves)
{
    QanZNoiseCalc n;
    n.Init();
    const double white = 4095.0;
    const double zero = 0.0;
    QanZCnvPolyLine empty;
    EXPECT_EQ(n.CalcBestNdNs(empty, &white, 0), -1);
    QanZCnvPolyLine curve = Curve(ModelPoints(0.002, 0.02, white, 8));
    EXPECT_EQ(n.CalcBestNdNs(curve, &zero, 0), -1);
    // Two points with the same estimate (the curve meets 0 at level 0): all equal.
    QanZCnvPolyLine flat = Curve({{0.0, 0.0}, {100.0, std::sqrt(4095.0 * 100.0) * 0.01}, {400.0, std::sqrt(4095.0 * 400.0) * 0.01}});
    EXPECT_EQ(n.CalcBestNdNs(flat, &white, 0), -1);
    // Levels at zero and below give no estimate; one usable point is not enough.
    QanZCnvPolyLine low = Curve({{-5.0, 0.0}, {0.0, 0.0}, {100.0, 4.0}});
    EXPECT_EQ(n.CalcBestNdNs(low, &white, 0), -1);
    EXPECT_DOUBLE_EQ(n.m_Nd, 0.01) << "the record stays as it was";
    EXPECT_EQ(n.m_Valid, 0);

    // A point at level zero beside usable ones is skipped, not an endless grid; a
    // point below the start's dark noise gives an estimate of 0, and the grid
    // values where the model has no denominator are passed over.
    std::vector<_QANZVECTOR2> p = ModelPoints(0.002, 0.02, white, 12);
    for (size_t i = 0; i < p.size(); ++i)
        p[i].y *= 1.0 + 0.02 * (static_cast<double>(i % 3) - 1.0);
    p.push_back({0.0, 8.19});
    QanZCnvPolyLine withZero = Curve(p);
    EXPECT_EQ(n.CalcBestNdNs(withZero, &white, 0), 0);
}

TEST(QanZNoiseCalc, BestNdStopsAtTheFloor)
{
    // The model wants Nd = 0: the first step up is worse, the step down meets the
    // floor at once, so the start value stays.
    std::vector<_QANZVECTOR2> p = ModelPoints(0.0, 0.02, 4095.0, 8);
    double e = -1.0;
    double nd = -1.0;
    ASSERT_EQ(QanZNoiseCalc::CalcBestNd(&e, &nd, 0.0001, 0.02, 4095.0, p.data(), 8), 0);
    EXPECT_DOUBLE_EQ(nd, 0.0001);
    p = ModelPoints(0.003, 0.02, 4095.0, 8);
    ASSERT_EQ(QanZNoiseCalc::CalcBestNd(&e, &nd, 0.0001, 0.02, 4095.0, p.data(), 8), 0);
    EXPECT_NEAR(nd, 0.003, 0.00011);
}

TEST(QanZNoiseCalc, SimulationHelpers)
{
    QanZSRand(5);
    int32_t hits = 0;
    for (int32_t i = 0; i < 10000; ++i)
        hits += RandomHit(0.25) ? 1 : 0;
    EXPECT_NEAR(hits, 2500, 200);
    EXPECT_FALSE(RandomHit(0.0));
    const double v = SimulateNoisyLevel(100, 1.0, 50.0, 0.0, 1.0);
    EXPECT_NEAR(v, 150.0, 1e-9);
    testing::internal::CaptureStdout();
    TestNoiseSimulation(10000);
    const std::string out = testing::internal::GetCapturedStdout();
    EXPECT_NE(out.find("Done.\n"), std::string::npos);
    EXPECT_NE(out.find("Sigma="), std::string::npos);
}
