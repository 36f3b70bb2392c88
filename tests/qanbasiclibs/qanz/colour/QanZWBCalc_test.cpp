#include "qanbasiclibs/qanz/colour/QanZWBCalc.h"

#include <gtest/gtest.h>

#include <thread>
#include <vector>

#include "qanbasiclibs/qanz/colour/QanZColorCIE.h"

namespace {

const double kPrimaries[3][2] = {{0.64, 0.33}, {0.30, 0.60}, {0.15, 0.06}};
const double kRefGain[2] = {2.0, 1.5};

int16_t InitPlain(QanZWBCalc& calc, const double* kelvinMin = nullptr, const double* deltaMin = nullptr,
                  const double* deltaMax = nullptr)
{
    return calc.Init(kRefGain, 5000, 0, kPrimaries, nullptr, nullptr, kelvinMin, nullptr, deltaMin, deltaMax, 0,
                     nullptr, nullptr, nullptr);
}

} // namespace

TEST(QanZWBCalc, InitChecksItsLimits)
{
    QanZWBCalc calc;
    EXPECT_EQ(calc.m_TablePointCount, -1);
    _QANZVECTOR2 xy;
    EXPECT_EQ(calc.Gain2xy(1, 1, &xy), -10101);
    const double k1600 = 1600, k1599 = 1599.9, kEqual = 90000;
    const double dLow = -0.15, dHigh = 0.15, dTooLow = -0.1501, dTooHigh = 0.1501, dEqual = 0.05;
    EXPECT_EQ(InitPlain(calc, &k1600), 0);
    EXPECT_EQ(calc.m_TablePointCount, 0);
    EXPECT_EQ(InitPlain(calc, &k1599), -1);
    EXPECT_EQ(InitPlain(calc, &kEqual), -1);
    EXPECT_EQ(InitPlain(calc, nullptr, &dLow, &dHigh), 0);
    EXPECT_EQ(InitPlain(calc, nullptr, &dTooLow, &dHigh), -1);
    EXPECT_EQ(InitPlain(calc, nullptr, &dLow, &dTooHigh), -1);
    EXPECT_EQ(InitPlain(calc, nullptr, &dEqual, &dEqual), -1);
    // A failed Init leaves the calculator as it was.
    EXPECT_EQ(calc.m_DeltaMin, -0.15);
    const double big[2] = {20, 1};
    EXPECT_EQ(calc.Init(big, 5000, 0, kPrimaries, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, 0, nullptr,
                        nullptr, nullptr),
              -1);
    EXPECT_EQ(calc.Init(kRefGain, 1900, 0, kPrimaries, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, 0,
                        nullptr, nullptr, nullptr),
              -1);
    EXPECT_EQ(calc.Init(kRefGain, 5000, 0.06, kPrimaries, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, 0,
                        nullptr, nullptr, nullptr),
              -1);
    const double minPair[2] = {9.9, 9.9};
    EXPECT_EQ(calc.Init(kRefGain, 5000, 0, kPrimaries, minPair, nullptr, nullptr, nullptr, nullptr, nullptr, 0,
                        nullptr, nullptr, nullptr),
              -1);
    const double one[1][2] = {{2, 1.5}};
    const double oneK[1] = {5000};
    EXPECT_EQ(calc.Init(kRefGain, 5000, 0, kPrimaries, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, 1, one,
                        oneK, nullptr),
              -1);
    const double singular[3][2] = {{0.5, 0.25}, {0.5, 0.25}, {0.25, 0.5}};
    EXPECT_EQ(calc.Init(kRefGain, 5000, 0, singular, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, 0,
                        nullptr, nullptr, nullptr),
              -10101);
}

TEST(QanZWBCalc, ConversionsWithoutTable)
{
    QanZWBCalc calc;
    ASSERT_EQ(InitPlain(calc), 0);
    double r = 0, b = 0, k = 0, d = 0;
    // The reference light gives the reference gains.
    ASSERT_EQ(calc.Kelvin2Gain(5000, 0, &r, &b), 0);
    EXPECT_NEAR(r, 2.0, 1e-9);
    EXPECT_NEAR(b, 1.5, 1e-9);
    for (double kelvin : {4000.0, 6500.0, 9000.0})
        for (double delta : {-0.01, 0.0, 0.02}) {
            ASSERT_EQ(calc.Kelvin2Gain(kelvin, delta, &r, &b), 0) << kelvin;
            ASSERT_EQ(calc.Gain2Kelvin(r, b, &k, &d), 0);
            EXPECT_NEAR(k, kelvin, 1e-6 * kelvin);
            EXPECT_NEAR(d, delta, 1e-9);
            _QANZVECTOR2 xy, uv;
            ASSERT_EQ(calc.Gain2xy(r, b, &xy), 0);
            double r2 = 0, b2 = 0;
            ASSERT_EQ(calc.xy2Gain(xy, false, &r2, &b2), 0);
            EXPECT_NEAR(r2, r, 1e-9);
            ASSERT_EQ(calc.Gain2uv(r, b, &uv), 0);
            ASSERT_EQ(calc.uv2Gain(uv, false, &r2, &b2), 0);
            EXPECT_NEAR(b2, b, 1e-9);
        }
    EXPECT_EQ(calc.Kelvin2Gain(0, 0, &r, &b), -1);
    EXPECT_EQ(calc.Gain2Kelvin(0, 1, &k, &d), -1);
    // Outside the primaries' triangle a channel is negative.
    EXPECT_EQ(calc.xy2Gain({0.1, 0.8}, true, &r, &b), -1);
}

TEST(QanZWBCalc, ClampOfGainsAboveTheMaximum)
{
    QanZWBCalc calc;
    const double gainMin[2] = {1.0, 1.0}, gainMax[2] = {3.0, 3.0};
    ASSERT_EQ(calc.Init(kRefGain, 5000, 0, kPrimaries, gainMin, gainMax, nullptr, nullptr, nullptr, nullptr, 0,
                        nullptr, nullptr, nullptr),
              0);
    _QANZVECTOR2 warm;
    ASSERT_EQ(QanZColorCIE::Kelvin2xy(&warm, 2000, 0), 0); // blue gain far above 3
    double r = 0, b = 0;
    EXPECT_EQ(calc.xy2Gain(warm, false, &r, &b), -1);
    ASSERT_EQ(calc.xy2Gain(warm, true, &r, &b), 0);
    EXPECT_EQ(b, 3.0);
    _QANZVECTOR2 cold;
    ASSERT_EQ(QanZColorCIE::Kelvin2xy(&cold, 20000, 0), 0); // blue gain below its minimum
    ASSERT_EQ(calc.xy2Gain(cold, true, &r, &b), 0);
    EXPECT_LT(b, 1.0);
}

TEST(QanZWBCalc, TableDefinesTheNominalScale)
{
    // Gains of a camera measured at 3000 and 7000 K, called 3200 and 6800 K.
    QanZWBCalc plain;
    ASSERT_EQ(InitPlain(plain), 0);
    double table[2][2];
    ASSERT_EQ(plain.Kelvin2Gain(3000, 0.002, &table[0][0], &table[0][1]), 0);
    ASSERT_EQ(plain.Kelvin2Gain(7000, -0.001, &table[1][0], &table[1][1]), 0);
    const double nominal[2] = {3200, 6800};
    const double deltas[2] = {0.0, -10.0};
    QanZWBCalc calc;
    ASSERT_EQ(calc.Init(kRefGain, 5000, 0, kPrimaries, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, 2, table,
                        nominal, deltas),
              0);
    EXPECT_EQ(calc.m_TablePointCount, 4);
    EXPECT_EQ(calc.m_ForwardCurve.GetCount(), 4);
    double r = 0, b = 0, k = 0, d = 0;
    ASSERT_EQ(calc.Kelvin2Gain(3200, 0.0, &r, &b), 0);
    EXPECT_NEAR(r, table[0][0], 1e-6);
    EXPECT_NEAR(b, table[0][1], 1e-6);
    ASSERT_EQ(calc.Gain2Kelvin(table[0][0], table[0][1], &k, &d), 0);
    EXPECT_NEAR(k, 3200, 1e-3);
    EXPECT_NEAR(d, 0.0, 1e-9);
    // The second entry's delta -10 means "none": its offset is 0.
    ASSERT_EQ(calc.Gain2Kelvin(table[1][0], table[1][1], &k, &d), 0);
    EXPECT_NEAR(k, 6800, 1e-3);
    EXPECT_NEAR(d, -0.001, 1e-9);
    // At the anchors the scales agree.
    double ck = 0, cd = 0;
    ASSERT_EQ(calc.Nominal2Colorimetric(1562.5, 0.01, &ck, &cd), 0);
    EXPECT_NEAR(ck, 1562.5, 1e-9);
    EXPECT_NEAR(cd, 0.01, 1e-12);

    QanZWBCalc copy;
    copy.InitFrom(calc, true);
    EXPECT_EQ(copy.m_TablePointCount, 4);
    ASSERT_EQ(copy.Kelvin2Gain(3200, 0.0, &r, &b), 0);
    EXPECT_NEAR(r, table[0][0], 1e-6);
    copy.InitFrom(calc, false);
    EXPECT_EQ(copy.m_TablePointCount, 0);

    double dMin = 0, dMax = 0;
    ASSERT_EQ(calc.GetDeltaRange(5000, 1e-6, &dMin, &dMax), 0);
    EXPECT_EQ(dMin, calc.m_DeltaMin);
    EXPECT_EQ(dMax, calc.m_DeltaMax);
}

TEST(QanZWBCalc, DeltaRangeNarrowedByTheGainLimits)
{
    QanZWBCalc calc;
    const double gainMax[2] = {2.3, 9.9};
    ASSERT_EQ(calc.Init(kRefGain, 5000, 0, kPrimaries, nullptr, gainMax, nullptr, nullptr, nullptr, nullptr, 0,
                        nullptr, nullptr, nullptr),
              0);
    double dMin = 0, dMax = 0;
    ASSERT_EQ(calc.GetDeltaRange(5000, 1e-7, &dMin, &dMax), 0);
    double r = 0, b = 0;
    EXPECT_EQ(calc.Kelvin2Gain(5000, dMin, &r, &b), 0);
    EXPECT_EQ(calc.Kelvin2Gain(5000, dMax, &r, &b), 0);
    EXPECT_NE(calc.Kelvin2Gain(5000, dMin - 1e-5, &r, &b) == 0 && calc.Kelvin2Gain(5000, dMax + 1e-5, &r, &b) == 0,
              true);
    // Cold light needs a blue gain below 1.5 whatever the delta.
    const double tight[2] = {1.9, 1.5};
    ASSERT_EQ(calc.Init(kRefGain, 5000, 0, kPrimaries, tight, nullptr, nullptr, nullptr, nullptr, nullptr, 0, nullptr,
                        nullptr, nullptr),
              0);
    EXPECT_EQ(calc.GetDeltaRange(9000, 1e-6, &dMin, &dMax), -1);
}

TEST(QanZWBCalc, ThreadsShareOneCalculator)
{
    QanZWBCalc calc;
    ASSERT_EQ(InitPlain(calc), 0);
    std::vector<std::thread> threads;
    std::vector<double> results(4, 0);
    for (int t = 0; t < 4; ++t)
        threads.emplace_back([&, t] {
            _QANZVECTOR2 xy;
            calc.Gain2xy(2.0, 1.5, &xy);
            results[t] = xy.x;
        });
    for (auto& t : threads)
        t.join();
    for (double x : results)
        EXPECT_EQ(x, results[0]);
}
