#include "qanbasiclibs/qanz/colour/QanZColorLCC.h"

#include <gtest/gtest.h>

#include <cmath>

TEST(QanZColorLCC, DefaultWeightsMatricesAndFixedPoint)
{
    QanZColorLCC c;
    ASSERT_EQ(c.SetParam(nullptr, 0, nullptr, nullptr, 1.0, 1.0, nullptr, nullptr), 0);
    EXPECT_EQ(c.m_WeightB, 5041u);
    EXPECT_EQ(c.m_WeightG, 7562u);
    EXPECT_EQ(c.m_WeightR, 3781u);
    EXPECT_EQ(c.m_KCb, -10082);
    EXPECT_EQ(c.m_KCr, -7562);
    EXPECT_EQ(c.m_Curve.m_Data, nullptr);
    // Forward then inverse gives the pixel back.
    const double px[3] = {1000.0, 2000.0, 3000.0};
    double lcc[3] = {};
    for (int j = 0; j < 3; ++j)
        for (int i = 0; i < 3; ++i)
            lcc[j] += px[i] * c.m_ToLCC[i][j];
    EXPECT_NEAR(lcc[1], (1000.0 - 2000.0) / 2, 1e-9);
    for (int j = 0; j < 3; ++j) {
        double back = 0.0;
        for (int i = 0; i < 3; ++i)
            back += lcc[i] * c.m_ToRGB[i][j];
        EXPECT_NEAR(back, px[j], 1e-9);
    }
    EXPECT_NEAR(c.m_ToRGB[0][1], 1.0, 1e-12);
    const double zero[2] = {0.0, 0.0};
    EXPECT_NE(c.SetParam(zero, 0, nullptr, nullptr, 1.0, 1.0, nullptr, nullptr), 0);
    EXPECT_EQ(c.m_WeightB, 5041u) << "a failed inverse keeps the earlier members";
}

TEST(QanZColorLCC, LightnessTableAgainstTheCieFormula)
{
    QanZColorLCC c;
    const double white[3] = {65535.0, 65535.0, 65535.0};
    ASSERT_EQ(c.SetParam(nullptr, 1, white, nullptr, 1.0, 1.0, nullptr, nullptr), 0);
    ASSERT_EQ(c.m_Curve.GetValidCount(), 65537);
    EXPECT_EQ(c.m_Curve.m_Data[65536], 65535);
    for (int32_t i : {0, 10, 500, 1000, 30000, 65535}) {
        const double t = i / 65535.0;
        const double l = t > 0.008856 ? 116.0 * std::cbrt(t) - 16.0 : 903.296295513077 * t;
        EXPECT_NEAR(c.m_Curve.m_Data[i], std::floor(655.35 * l + 0.5), 1.0) << i;
    }
    ASSERT_EQ(c.m_InvCurve.GetValidCount(), 65536);
    // The inverse undoes the forward within its quantisation.
    for (int32_t i : {100, 5000, 40000})
        EXPECT_NEAR(c.m_InvCurve.m_Data[c.m_Curve.m_Data[i]], i, 2.0 + i * 0.003) << i;
    EXPECT_EQ(c.ToneLuminance(65535, 65535, 65535), c.m_Curve.m_Data[65535]);
}

TEST(QanZColorLCC, PowerNoiseAndCubeRootTables)
{
    QanZColorLCC c;
    const double white[3] = {4095.0, 4095.0, 4095.0};
    EXPECT_EQ(c.SetParam(nullptr, 2, white, nullptr, 1.0, 1.0, nullptr, nullptr), 0);
    EXPECT_EQ(c.m_Curve.m_Data, nullptr) << "gamma 1: no tables";

    const uint16_t ref[3] = {4095, 4095, 4095};
    ASSERT_EQ(c.SetParam(nullptr, 2, white, ref, 2.2, 1.0, nullptr, nullptr), 0);
    ASSERT_EQ(c.m_Curve.GetValidCount(), 4096);
    EXPECT_EQ(c.m_Curve.m_Data[1], 8) << "linear toe of slope 8";
    EXPECT_EQ(c.m_Curve.m_Data[2000], static_cast<uint16_t>(std::floor(4095 * std::pow(2000 / 4095.0, 1 / 2.2) + 0.5)));
    EXPECT_EQ(c.m_Curve.m_Data[4095], 4095);

    const double nd = 0.002;
    const double ns0 = 0.0;
    EXPECT_EQ(c.SetParam(nullptr, 3, white, ref, 1.0, 1.0, &nd, &ns0), -1);
    EXPECT_EQ(c.m_Curve.m_Data, nullptr);
    EXPECT_EQ(c.SetParam(nullptr, 3, white, nullptr, 1.0, 1.0, &nd, &ns0), -1) << "no reference pixel";
    const double ns = 0.02;
    ASSERT_EQ(c.SetParam(nullptr, 3, white, ref, 1.0, 1.0, &nd, &ns), 0);
    EXPECT_EQ(c.m_Curve.m_Data[0], 0);
    EXPECT_EQ(c.m_Curve.m_Data[4095], 4095) << "c maps to c";
    // Flat stretches at the bottom of the curve share their middle index.
    const uint16_t* t = c.m_Curve.m_Data;
    const uint16_t* u = c.m_InvCurve.m_Data;
    int32_t first = 0;
    while (t[first + 1] == t[0])
        ++first;
    EXPECT_EQ(u[t[0]], (first * (first + 1) / 2 + (first + 1) / 2) / (first + 1));
    // Every coded level maps back into the run of the first forward value at or
    // above it (gaps take the next run).
    int32_t i = 0;
    for (int32_t v = 0; v <= t[4095]; ++v) {
        while (t[i] < v)
            ++i;
        ASSERT_EQ(t[u[v]], t[i]) << v;
    }

    ASSERT_EQ(c.SetParam(nullptr, 4, white, ref, 1.0, 1.0, nullptr, nullptr), 0);
    EXPECT_EQ(c.m_Curve.m_Data[512], static_cast<uint16_t>(std::floor(4095 * std::cbrt(512 / 4095.0) + 0.5)));
    EXPECT_EQ(c.m_InvCurve.m_Data[2048], static_cast<uint16_t>(std::floor(2048 * std::pow(2048 / 4095.0, 2) + 0.5)));
}

TEST(QanZColorLCC, RefusesModesAndAZeroWhite)
{
    QanZColorLCC c;
    EXPECT_EQ(c.SetParam(nullptr, 5, nullptr, nullptr, 1.0, 1.0, nullptr, nullptr), -1);
    const double black[3] = {0.0, 0.0, 0.0};
    EXPECT_EQ(c.SetParam(nullptr, 1, black, nullptr, 1.0, 1.0, nullptr, nullptr), -1) << "E = 0";
    EXPECT_EQ(c.SetParam(nullptr, 2, black, nullptr, 2.2, 1.0, nullptr, nullptr), -1) << "E = 0";
    EXPECT_EQ(c.m_Curve.m_Data, nullptr);
}

TEST(QanZColorLCC, CopyIsIndependent)
{
    QanZColorLCC c;
    const double white[3] = {1023.0, 1023.0, 1023.0};
    ASSERT_EQ(c.SetParam(nullptr, 1, white, nullptr, 1.0, 1.0, nullptr, nullptr), 0);
    QanZColorLCC copy(c);
    EXPECT_NE(copy.m_Curve.m_Data, c.m_Curve.m_Data);
    EXPECT_EQ(copy.m_Curve.GetValidCount(), c.m_Curve.GetValidCount());
    EXPECT_EQ(copy.m_Curve.m_Data[500], c.m_Curve.m_Data[500]);
    EXPECT_EQ(copy.m_WeightG, c.m_WeightG);
    EXPECT_EQ(copy.m_ToRGB[2][1], c.m_ToRGB[2][1]);
    c.m_Curve.m_Data[500] = 1;
    EXPECT_NE(copy.m_Curve.m_Data[500], 1);
}
