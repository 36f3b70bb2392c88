#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "qanbasiclibs/qanz/math/QanZCacheMan.h"
#include "qanbasiclibs/qanz/math/QanZCnvPolyLine.h"
#include "qanbasiclibs/qanz/math/QanZSpline.h"

namespace {

// Expected sample values were computed independently (python3) from the
// published formulas: IEC 61966-2-1 (sRGB), ITU-R BT.709 and BT.2020, CIE L*.

TEST(QanZCnvPolyLineMake, SCurveSamples)
{
    QanZCnvPolyLine c;
    EXPECT_EQ(c.MakeSCurve(3, 2, 0.5, 1), -1);
    ASSERT_EQ(c.MakeSCurve(4, 2, 0.5, 1), 0);
    const double expected[4][2] = {{0, 0}, {1.0 / 3, 2.0 / 9}, {2.0 / 3, 7.0 / 9}, {1, 1}};
    ASSERT_EQ(c.GetCount(), 4);
    for (int i = 0; i < 4; ++i) {
        EXPECT_NEAR(c.GetPoints()[i].x, expected[i][0], 1e-15);
        EXPECT_NEAR(c.GetPoints()[i].y, expected[i][1], 1e-15);
    }
    ASSERT_EQ(c.MakeSCurve(11, 3, 0.0, 1), 0);
    for (int i = 0; i < 11; ++i)
        EXPECT_NEAR(c.GetPoints()[i].y, 1 - std::pow(1 - i / 10.0, 3), 1e-15);
    ASSERT_EQ(c.MakeSCurve(11, 3, 1.0, 2), 0);
    for (int i = 0; i < 11; ++i) {
        EXPECT_NEAR(c.GetPoints()[i].x, 2 * i / 10.0, 1e-15);
        EXPECT_NEAR(c.GetPoints()[i].y, 2 * std::pow(i / 10.0, 3), 1e-15);
    }
}

TEST(QanZCnvPolyLineMake, TransferCurveSamples)
{
    struct Case {
        const char* name;
        int index;
        double y;
    };
    QanZCnvPolyLine srgb;
    EXPECT_EQ(srgb.MakeSRGBCurve(15, 1), -1);
    ASSERT_EQ(srgb.MakeSRGBCurve(16, 1), 0);
    const Case srgbCases[] = {{"sRGB", 0, 0.0},
                              {"sRGB", 1, 0.2863614188900828},
                              {"sRGB", 2, 0.4006628266105141},
                              {"sRGB", 5, 0.61250102485184},
                              {"sRGB", 15, 1.0}};
    for (const Case& c : srgbCases)
        EXPECT_NEAR(srgb.GetPoints()[c.index].y, c.y, 2e-16) << c.name << c.index;

    QanZCnvPolyLine bt2020;
    ASSERT_EQ(bt2020.MakeBT2020Curve(16, 1), 0);
    EXPECT_NEAR(bt2020.GetPoints()[1].y, 0.22569386397962787, 2e-16);
    EXPECT_NEAR(bt2020.GetPoints()[8].y, 0.7291487662975711, 2e-16);

    // t = 9/500 = 0.018 takes the power branch of BT.709.
    QanZCnvPolyLine bt709;
    ASSERT_EQ(bt709.MakeBT709Curve(501, 1), 0);
    EXPECT_NEAR(bt709.GetPoints()[9].y, 0.08124794403514046, 2e-16);
    EXPECT_NEAR(bt709.GetPoints()[8].y, 4.5 * 8 / 500.0, 2e-16);

    QanZCnvPolyLine lstar;
    ASSERT_EQ(lstar.MakeLStarCurve(512, 1), 0);
    EXPECT_EQ(lstar.GetPoints()[0].x, 0.0);
    EXPECT_EQ(lstar.GetPoints()[0].y, 0.0);
    EXPECT_NEAR(lstar.GetPoints()[1].y, 0.017677031223347885, 2e-16);
    EXPECT_NEAR(lstar.GetPoints()[100].y, 0.5134691230977684, 2e-16);
    EXPECT_NEAR(lstar.GetPoints()[511].y, 1.0, 2e-16);
    ASSERT_EQ(lstar.MakeLStarCurve(512, 2), 0);
    EXPECT_EQ(lstar.GetPoints()[511].x, 2.0);
    EXPECT_NEAR(lstar.GetPoints()[511].y, 1.301508417878053, 2e-16);
}

TEST(QanZCnvPolyLineMake, DefaultCountIsThinnedExplicitCountIsNot)
{
    QanZCnvPolyLine c;
    ASSERT_EQ(c.MakeGammaCurve(0, 1 / 2.2, 0, 1), 0);
    EXPECT_LT(c.GetCount(), 1024);
    EXPECT_GE(c.GetCount(), 16);
    for (int i = 0; i <= 1000; ++i) {
        const double x = i / 1000.0;
        EXPECT_NEAR(c.Calc(x), std::pow(x, 1 / 2.2), 2e-3) << x;
    }
    ASSERT_EQ(c.MakeGammaCurve(1024, 1 / 2.2, 0, 1), 0);
    EXPECT_EQ(c.GetCount(), 1024);
}

TEST(QanZCnvPolyLineMake, GammaWithLimitedSlope)
{
    QanZCnvPolyLine c;
    ASSERT_EQ(c.MakeGammaCurve(16, 0.5, 4, 1), 0);
    // Near 0 the slope is cut to 4; above x = 1/16 the curve is the square root.
    for (int32_t i = 0; i < c.GetCount(); ++i) {
        const _QANZVECTOR2 p = c.GetPoints()[i];
        if (p.x < 1.0 / 16)
            EXPECT_NEAR(p.y, 4 * p.x, 1e-12) << i;
        else
            EXPECT_NEAR(p.y, std::sqrt(p.x), 2e-3) << i;
    }
    // Gamma above 1 with a limit: y = max(x^g, x / L).
    ASSERT_EQ(c.MakeGammaCurve(101, 2.0, 4, 1), 0);
    for (int i = 0; i <= 100; ++i) {
        const double x = i / 100.0;
        EXPECT_NEAR(c.GetPoints()[i].y, std::max(x * x, x / 4), 5e-4) << x;
    }
}

TEST(QanZCnvPolyLineMake, HighlightCurve)
{
    QanZCnvPolyLine c;
    double gain = 0, knee = 0;
    EXPECT_EQ(c.MakeHighlightCurve(8, 2.0, &gain, &knee, 1), 1);
    EXPECT_NEAR(gain, 1.2292558824, 1e-15);
    EXPECT_NEAR(knee, 0.5 / 1.2292558824, 1e-15);
    EXPECT_EQ(c.GetCount(), 0);
    EXPECT_EQ(c.MakeHighlightCurve(8, 2.0, nullptr, nullptr, 1), -1);

    ASSERT_EQ(c.MakeHighlightCurve(0, 1.0, nullptr, nullptr, 255), 0);
    ASSERT_EQ(c.GetCount(), 2);
    EXPECT_EQ(c.GetPoints()[1].x, 1.0);
    EXPECT_EQ(c.GetPoints()[1].y, 1.0);

    const double X = 3.0;
    ASSERT_EQ(c.MakeHighlightCurve(257, X, &gain, &knee, 2), 0);
    ASSERT_EQ(c.GetCount(), 257);
    // X · s maps to s; the knee and below are unchanged.
    EXPECT_NEAR(c.GetPoints()[256].x, X * 2, 1e-9);
    EXPECT_EQ(c.GetPoints()[256].y, 2.0);
    EXPECT_NEAR(c.Calc(knee * 0.5), knee * 0.5, 1e-12);
    EXPECT_TRUE(c.IsMonotone());
    // Slope 1 where the compression starts.
    const double d = knee / 2;
    const double above = (c.Calc(knee + 2 * d / 256 * 2) - c.Calc(knee)) / (2 * d / 256 * 2);
    EXPECT_NEAR(above, 1.0, 0.02);
}

TEST(QanZCnvPolyLineMake, HighlightBelowOneKeepsTheCurveAndCachesNothing)
{
    QanZCnvPolyLine::SetCacheLimit(128);
    QanZCnvPolyLine c;
    ASSERT_EQ(c.MakeLinear(0.5), 0);
    const int32_t before = QanZCnvPolyLine::GetCurveCache().GetCount();
    EXPECT_EQ(c.MakeHighlightCurve(64, 0.5, nullptr, nullptr, 1), 0);
    EXPECT_EQ(c.GetCount(), 2);
    EXPECT_EQ(c.GetPoints()[1].y, 0.5);
    EXPECT_EQ(c.GetRecipeKey().GetValue(), 0u);
    EXPECT_EQ(QanZCnvPolyLine::GetCurveCache().GetCount(), before);
    QanZCnvPolyLine::SetCacheLimit(0);
}

TEST(QanZCnvPolyLineMake, LinearPresetAndToneConversion)
{
    QanZCnvPolyLine c;
    ASSERT_EQ(c.MakeLinear(1.5), 0);
    EXPECT_EQ(c.Calc(0.5), 0.75);
    EXPECT_EQ(c.MakePresetCurve(12), -1);
    QanZCnvPolyLine p10;
    QanZCnvPolyLine p11;
    ASSERT_EQ(p10.MakePresetCurve(10), 0);
    ASSERT_EQ(p11.MakePresetCurve(11), 0);
    EXPECT_EQ(p10.GetCount(), 17);
    EXPECT_TRUE(QanZCnvPolyLine::IsEqual(p10, p11));
    EXPECT_EQ(p10.GetPoints()[16].x, 1.0 - 1.0 / 16384);
    EXPECT_EQ(p10.GetPoints()[7].y, 0.42578125);

    ASSERT_EQ(c.MakeToneConversion(1.2, 0.5, 2.2, 1.2, 0.5, 2.2), 0);
    EXPECT_EQ(c.GetCount(), 0);
    EXPECT_EQ(c.Calc(0.3), 0.3);
}

TEST(QanZCnvPolyLineMake, ToneConversionMapsOneToneOntoTheOther)
{
    // Values encoded with tone 2 come out encoded with tone 1.
    QanZCnvPolyLine conv;
    ASSERT_EQ(conv.MakeToneConversion(1.3, 0.4, 2.2, 1.0, 0.5, 1.8), 0);
    QanZCnvPolyLine t1;
    QanZCnvPolyLine t2;
    ASSERT_EQ(t1.MakeGammaSCurve(0, 2.2, 1.3, 0.4, 0, 1), 0);
    ASSERT_EQ(t2.MakeGammaSCurve(0, 1.8, 1.0, 0.5, 0, 1), 0);
    for (int i = 1; i < 100; ++i) {
        const double linear = i / 100.0;
        EXPECT_NEAR(conv.Calc(t2.Calc(linear)), t1.Calc(linear), 1e-3) << linear;
    }
}

TEST(QanZCnvPolyLineMake, ToneCurvesComposeTheirParts)
{
    QanZCnvPolyLine tone;
    ASSERT_EQ(tone.MakeToneCurve(1.2, 1.4, 0.5), 0);
    QanZCnvPolyLine s, r, g;
    ASSERT_EQ(s.MakeSCurve(0, 1.4, 0.5, 1), 0);
    ASSERT_EQ(r.MakeSRGBCurve(0, 1), 0);
    ASSERT_EQ(g.MakeGammaCurve(0, 1 / 1.2, 0, 1), 0);
    for (int i = 0; i <= 200; ++i) {
        const double x = i / 200.0;
        EXPECT_NEAR(tone.Calc(x), s.Calc(g.Calc(r.Calc(x))), 1e-9) << x;
    }
    QanZCnvPolyLine inv;
    ASSERT_EQ(inv.MakeInverseToneCurve(1.2, 1.4, 0.5), 0);
    for (int i = 1; i < 100; ++i)
        EXPECT_NEAR(inv.Calc(tone.Calc(i / 100.0)), i / 100.0, 1e-9);
    QanZCnvPolyLine g22, inv22;
    ASSERT_EQ(g22.MakeGamma22ToneCurve(1.0, 1.0, 0.5), 0);
    ASSERT_EQ(inv22.MakeInverseGamma22ToneCurve(1.0, 1.0, 0.5), 0);
    for (int i = 1; i < 100; ++i) {
        const double x = i / 100.0;
        EXPECT_NEAR(g22.Calc(x), std::pow(x, 1 / 2.2), 2e-3) << x;
        EXPECT_NEAR(inv22.Calc(g22.Calc(x)), x, 1e-9) << x;
    }
}

TEST(QanZCnvPolyLineMake, SplineThroughGivenPoints)
{
    const double xs[] = {0, 0.25, 0.5, 1};
    const double ys[] = {0, 0.4, 0.7, 1};
    QanZCnvPolyLine c;
    ASSERT_EQ(c.MakeFromSpline(101, xs, ys, 4, 1.0), 0);
    ASSERT_EQ(c.GetCount(), 101);
    EXPECT_EQ(c.GetRecipeKey().GetValue(), 0u);
    QanZSpline s;
    ASSERT_GT(s.SetCurve(4, xs, ys, 1.0 / 101, 0), 0);
    for (int i = 0; i <= 100; ++i) {
        double y = 0;
        ASSERT_TRUE(s.GetY(i / 100.0, &y));
        EXPECT_NEAR(c.GetPoints()[i].y, y, 1e-15);
    }
    EXPECT_NEAR(c.Calc(0.3), 0.4711250066301444, 1e-4);
    EXPECT_EQ(c.MakeFromSpline(2, xs, ys, 4, 1.0), -1);
    EXPECT_EQ(c.MakeFromSpline(10, xs, ys, 2, 1.0), -1);
    // A range beyond the points cannot be sampled.
    EXPECT_EQ(c.MakeFromSpline(10, xs, ys, 4, 2.0), -1);
    EXPECT_EQ(c.GetCount(), 101);
}

TEST(QanZCnvPolyLineMake, SecondCallCopiesTheCachedCurve)
{
    QanZCnvPolyLine::SetCacheLimit(128);
    QanZCnvPolyLine a;
    ASSERT_EQ(a.MakeSRGBCurve(0, 255), 0);
    QanZCacheManKey key;
    key.AddInt(1024);
    key.AddDouble(255);
    key.AddInt(3);
    EXPECT_TRUE(a.GetRecipeKey() == key);
    QanZObjContainer<QanZCnvPolyLine> cached;
    ASSERT_EQ(QanZCnvPolyLine::GetCurveCache().Find(key, &cached, false, nullptr), 0);
    EXPECT_TRUE(QanZCnvPolyLine::IsEqual(*cached.Get(), a));
    QanZCnvPolyLine b;
    ASSERT_EQ(b.MakeSRGBCurve(0, 255), 0);
    EXPECT_TRUE(QanZCnvPolyLine::IsEqual(a, b));
    EXPECT_TRUE(b.GetRecipeKey() == key);
    QanZCnvPolyLine::SetCacheLimit(0);
}

} // namespace
