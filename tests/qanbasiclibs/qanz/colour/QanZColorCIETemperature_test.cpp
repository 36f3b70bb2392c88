#include <gtest/gtest.h>

#include <cmath>

#include "qanbasiclibs/qanz/colour/QanZColorCIE.h"

namespace {

struct Row {
    double mired, u, v;
};

} // namespace

TEST(QanZColorCIETemperature, LocusReproducesTheGivenRows)
{
    ASSERT_EQ(QanZColorCIE::InitBlackBodyLocus(), 0);
    EXPECT_EQ(QanZColorCIE::InitBlackBodyLocus(), 0);
    EXPECT_EQ(QanZColorCIE::GetBlackBodyNodeCount(), 65);
    EXPECT_EQ(QanZColorCIE::GetBlackBodyPivotCount(), 64);
    const Row rows[] = {{0, 0.180046, 0.263577},     {10, 0.180638, 0.265948},  {20, 0.181309, 0.268506},
                        {100, 0.190312, 0.293293},   {300, 0.240097, 0.34308},  {500, 0.305053, 0.359066},
                        {620, 0.34353, 0.360531},    {640, 0.349746, 0.360483}};
    for (const Row& r : rows) {
        _QANZVECTOR2 uv;
        ASSERT_EQ(QanZColorCIE::MiredDelta2uv(&uv, r.mired, 0.0), 0);
        EXPECT_NEAR(uv.x, r.u, 1e-12) << r.mired;
        EXPECT_NEAR(uv.y, r.v, 1e-12) << r.mired;
    }
    // Every node lies on a smooth locus: the isotemperature lines through the
    // nodes are close to perpendicular to the chord of their neighbours.
    for (int m = 10; m < 640; m += 10) {
        _QANZVECTOR2 a, b, c;
        QanZColorCIE::MiredDelta2uv(&a, m - 10, 0);
        QanZColorCIE::MiredDelta2uv(&b, m, 0);
        QanZColorCIE::MiredDelta2uv(&c, m + 10, 0);
        _QANZVECTOR2 off;
        QanZColorCIE::MiredDelta2uv(&off, m, 0.01);
        const double tx = c.x - a.x, ty = c.y - a.y;
        const double nx = off.x - b.x, ny = off.y - b.y;
        EXPECT_NEAR((tx * nx + ty * ny) / std::hypot(tx, ty) / std::hypot(nx, ny), 0.0, 0.03) << m;
        EXPECT_GT(off.y, b.y) << m;
    }
}

TEST(QanZColorCIETemperature, KelvinAndChromaticity)
{
    _QANZVECTOR2 xy;
    ASSERT_EQ(QanZColorCIE::Kelvin2xy(&xy, 6500, 0), 0);
    EXPECT_NEAR(xy.x, 0.31355, 5e-5);
    EXPECT_NEAR(xy.y, 0.32364, 5e-5);
    double k = 0, d = 1;
    ASSERT_EQ(QanZColorCIE::xy2Kelvin(&k, xy, &d), 0);
    EXPECT_NEAR(k, 6500, 1e-6);
    EXPECT_NEAR(d, 0, 1e-12);
    ASSERT_EQ(QanZColorCIE::Kelvin2xy(&xy, 5000, 0.01), 0);
    EXPECT_NEAR(xy.x, 0.34711, 5e-5);
    EXPECT_NEAR(xy.y, 0.37387, 5e-5);
    ASSERT_EQ(QanZColorCIE::xy2Kelvin(&k, xy, &d), 0);
    EXPECT_NEAR(k, 5000, 1e-6);
    EXPECT_NEAR(d, 0.01, 1e-12);
    // Forward and backward are inverses over the whole range.
    for (double m = 0.5; m < 640; m += 7.3)
        for (double delta : {-0.04, 0.0, 0.03}) {
            _QANZVECTOR2 uv;
            ASSERT_EQ(QanZColorCIE::MiredDelta2uv(&uv, m, delta), 0);
            double mired = 0, back = 0;
            ASSERT_EQ(QanZColorCIE::uv2MiredDelta(&mired, uv, &back), 0) << m;
            EXPECT_NEAR(mired, m, 1e-9);
            EXPECT_NEAR(back, delta, 1e-9);
        }
    EXPECT_EQ(QanZColorCIE::Kelvin2xy(&xy, 1562.5, 0), 0);
    EXPECT_EQ(QanZColorCIE::Kelvin2xy(&xy, 1500, 0), -1);
    EXPECT_EQ(QanZColorCIE::Kelvin2xy(&xy, 0, 0), -1);
    EXPECT_EQ(QanZColorCIE::MiredDelta2uv(reinterpret_cast<_QANZVECTOR2*>(&k), std::nan(""), 0), -1);
    double mired;
    EXPECT_EQ(QanZColorCIE::Kelvin2Mired(&mired, -1), -1);
}

TEST(QanZColorCIETemperature, IlluminantTemperatures)
{
    _QANZVECTOR2 a, d50;
    QanZColorCIE::GetStandardIlluminantXY(&a, 0);
    QanZColorCIE::GetStandardIlluminantXY(&d50, 3);
    double k = 0, d = 0;
    ASSERT_EQ(QanZColorCIE::xy2Kelvin(&k, a, &d), 0);
    EXPECT_NEAR(k, 2854.86, 0.5);
    EXPECT_NEAR(d, -0.00002, 0.00001);
    ASSERT_EQ(QanZColorCIE::xy2Kelvin(&k, d50, &d), 0);
    EXPECT_NEAR(k, 5001.2, 0.5);
    EXPECT_NEAR(d, 0.00320, 0.00001);
    _QANZVECTOR3 gains{1, 1, 1};
    ASSERT_EQ(QanZColorCIE::Gain2Kelvin(&k, gains, QanZColorCIE::kSRGBPrimaries, QanZColorCIE::kD65, &d), 0);
    EXPECT_NEAR(k, 6505.6, 0.5);
    EXPECT_NEAR(d, 0.00321, 0.00001);
    ASSERT_EQ(QanZColorCIE::Kelvin2Gain(&gains, QanZColorCIE::kSRGBPrimaries, QanZColorCIE::kD65, k, d), 0);
    EXPECT_NEAR(gains.x / gains.y, 1.0, 1e-9);
    EXPECT_NEAR(gains.z / gains.y, 1.0, 1e-9);
}

TEST(QanZColorCIETemperature, DaylightLocus)
{
    _QANZVECTOR2 xy;
    // The CIE daylight formulas give (0.31271, 0.32911) for D65's 6504 K.
    ASSERT_EQ(QanZColorCIE::DaylightKelvin2xy(&xy, 6504), 0);
    EXPECT_NEAR(xy.x, 0.31271, 1e-5);
    EXPECT_NEAR(xy.y, 0.32911, 1e-5);
    ASSERT_EQ(QanZColorCIE::DaylightKelvin2xy(&xy, 7000), 0);
    const double t = 1000.0 / 7000;
    EXPECT_DOUBLE_EQ(xy.x, -2.0064 * t * t * t + 1.9018 * t * t + 0.24748 * t + 0.23704);
    EXPECT_EQ(QanZColorCIE::DaylightKelvin2xy(&xy, 2999), -1);
    EXPECT_EQ(QanZColorCIE::DaylightKelvin2xy(&xy, 25001), -1);
    EXPECT_EQ(QanZColorCIE::DaylightKelvin2xy(&xy, 3000 * (1 - 1e-11)), 0);
    double d = 1;
    ASSERT_EQ(QanZColorCIE::GetDaylightDelta(&d, 2999), 0);
    EXPECT_EQ(d, 0.0);
    ASSERT_EQ(QanZColorCIE::GetDaylightDelta(&d, 6500), 0);
    EXPECT_NEAR(d, 0.00326, 0.00001);
}

TEST(QanZColorCIETemperature, ParseIlluminant)
{
    struct Case {
        const char* text;
        int16_t result;
        double kelvin, delta, tolerance;
    } cases[] = {
        {"D65", 0, 6505.6, 0.00321, 0.5},   {"d65x", 0, 6505.6, 0.00321, 0.5}, {"d50", 0, 5001.2, 0.00320, 0.5},
        {"A", 0, 2854.86, -0.00002, 0.5},   {"D:6500K", 0, 6500, 0.00326, 1e-9}, {"B:5000K", 0, 5000, 0, 0},
        {"5000", 0, 5000, 0, 0},            {"5000K0.01", 0, 5000, 0.01, 0},    {"b:4000KK-0.02", 0, 4000, -0.02, 0},
        {"D:", -1, 0, 0, 0},                {"text", -1, 0, 0, 0},              {"", -1, 0, 0, 0},
    };
    for (const Case& c : cases) {
        double k = -7, d = -7;
        EXPECT_EQ(QanZColorCIE::ParseIlluminant(&k, &d, c.text), c.result) << c.text;
        if (c.result != 0) {
            EXPECT_EQ(k, -7) << c.text;
            continue;
        }
        EXPECT_NEAR(k, c.kelvin, c.tolerance) << c.text;
        EXPECT_NEAR(d, c.delta, c.tolerance == 0 ? 0 : 0.00001) << c.text;
    }
    double k;
    EXPECT_EQ(QanZColorCIE::ParseIlluminant(&k, nullptr, "A"), -1);
}

TEST(QanZColorCIETemperature, WhiteBalancePlane)
{
    _QANZVECTOR2 plane;
    ASSERT_EQ(QanZColorCIE::MiredDelta2WBPlane(&plane, 100, 0.01), 0);
    EXPECT_NEAR(plane.x, 21.9590162, 1e-9);
    EXPECT_NEAR(plane.y, 6.623207097, 1e-9);
    double k = 0, d = 0;
    ASSERT_EQ(QanZColorCIE::WBPlane2KelvinDelta(&k, plane, &d), 0);
    EXPECT_NEAR(k, 10000, 1e-6);
    EXPECT_NEAR(d, 0.01, 1e-12);
    EXPECT_EQ(QanZColorCIE::MiredDelta2WBPlane(nullptr, 1, 1), -1);
    EXPECT_EQ(QanZColorCIE::KelvinDelta2WBPlane(&plane, 0, 1), -1);
    EXPECT_EQ(QanZColorCIE::WBPlane2KelvinDelta(&k, {0, 1}, &d), -1);
    _QANZVECTOR2 uv;
    ASSERT_EQ(QanZColorCIE::WBPlane2UVDiff(&uv, plane), 0);
    ASSERT_EQ(QanZColorCIE::UVDiff2WBPlane(&plane, uv), 0);
    EXPECT_NEAR(plane.y, 6.623207097, 1e-9);
}

TEST(QanZColorCIETemperature, UnderwaterModel)
{
    _QANZVECTOR2 shift;
    ASSERT_EQ(QanZColorCIE::Water2uvShift(&shift, 0, 1.7), 0);
    EXPECT_NEAR(shift.x, 0.0, 1e-15);
    EXPECT_NEAR(shift.y, 0.0, 1e-15);
    double w = 9, t = 9;
    ASSERT_EQ(QanZColorCIE::uvShift2Water(&w, &t, {0, 0.01}), 0);
    EXPECT_EQ(w, 0.0);
    EXPECT_EQ(t, 0.0);
    EXPECT_EQ(QanZColorCIE::uvShift2Water(&w, &t, {0.01, 0}), -1);
    EXPECT_EQ(QanZColorCIE::uvShift2Water(&w, &t, {-0.2, 0}), -1);
    ASSERT_EQ(QanZColorCIE::Water2uvShift(&shift, 500, 1.5), 0);
    ASSERT_EQ(QanZColorCIE::uvShift2Water(&w, &t, shift), 0);
    EXPECT_NEAR(w, 500, 1e-9);
    EXPECT_NEAR(t, 1.5, 1e-9);
    _QANZVECTOR2 base{0.33, 0.34}, moved;
    ASSERT_EQ(QanZColorCIE::xyPair2Water(&w, &t, base, base), 0);
    EXPECT_EQ(w, 0.0);
    ASSERT_EQ(QanZColorCIE::ApplyWater2xy(&moved, base, 800, 1.2), 0);
    ASSERT_EQ(QanZColorCIE::xyPair2Water(&w, &t, moved, base), 0);
    EXPECT_NEAR(w, 800, 1e-6);
    EXPECT_NEAR(t, 1.2, 1e-6);

    // A point near the locus is a plain temperature.
    _QANZVECTOR2 uv;
    ASSERT_EQ(QanZColorCIE::Kelvin2uv(&uv, 5000, 0), 0);
    double k = 0, d = 1;
    ASSERT_EQ(QanZColorCIE::uv2UnderwaterWB(&w, &t, &k, &d, uv, 30), 0);
    EXPECT_EQ(w, 0.0);
    EXPECT_NEAR(k, 5000, 1e-6);
    EXPECT_NEAR(d, 0, 1e-12);
    // Daylight at 6500 K shifted by water 800: found in the first pass.
    double daylight = 0;
    ASSERT_EQ(QanZColorCIE::GetDaylightDelta(&daylight, 6500), 0);
    ASSERT_EQ(QanZColorCIE::MiredDelta2uv(&uv, 1e6 / 6500, daylight), 0);
    ASSERT_EQ(QanZColorCIE::Water2uvShift(&shift, 800, 1), 0);
    const _QANZVECTOR2 wet{uv.x + shift.x, uv.y + shift.y};
    ASSERT_EQ(QanZColorCIE::uv2UnderwaterWB(&w, &t, &k, &d, wet, 30), 0);
    EXPECT_NEAR(w, 800, 1e-6);
    EXPECT_NEAR(t, 1, 1e-6);
    EXPECT_NEAR(k, 6500, 1e-9);
    EXPECT_NEAR(d, daylight, 1e-12);
    // The 5000 K daylight point shifted by (300, 1.5) needs the search.
    ASSERT_EQ(QanZColorCIE::GetDaylightDelta(&daylight, 5000), 0);
    ASSERT_EQ(QanZColorCIE::MiredDelta2uv(&uv, 200, daylight), 0);
    ASSERT_EQ(QanZColorCIE::Water2uvShift(&shift, 300, 1.5), 0);
    const _QANZVECTOR2 searched{uv.x + shift.x, uv.y + shift.y};
    ASSERT_EQ(QanZColorCIE::uv2UnderwaterWB(&w, &t, &k, &d, searched, 30), 0);
    EXPECT_NEAR(w, 83, 3);
    EXPECT_NEAR(t, -0.61, 0.1);
    EXPECT_NEAR(k, 5752, 20);
    _QANZVECTOR2 back;
    ASSERT_EQ(QanZColorCIE::Kelvin2uv(&back, k, d), 0);
    ASSERT_EQ(QanZColorCIE::Water2uvShift(&shift, w, t), 0);
    EXPECT_NEAR(back.x + shift.x, searched.x, 1e-9);
    EXPECT_NEAR(back.y + shift.y, searched.y, 1e-9);
    w = 42;
    EXPECT_EQ(QanZColorCIE::uv2UnderwaterWB(&w, &t, &k, &d, searched, 7), -1);
    EXPECT_EQ(w, 42);
    EXPECT_EQ(QanZColorCIE::uv2UnderwaterWB(&w, &t, &k, &d, searched, 0), -1);
}
