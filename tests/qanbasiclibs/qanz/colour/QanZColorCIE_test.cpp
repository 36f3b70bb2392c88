#include "qanbasiclibs/qanz/colour/QanZColorCIE.h"

#include <gtest/gtest.h>

#include <cmath>

namespace {

double At(const QanZMatrix3& m, int r, int c)
{
    return m.E(3 * c + r);
}

_QANZVECTOR3 Apply(const QanZMatrix3& m, double x, double y, double z)
{
    return _QANZVECTOR3{At(m, 0, 0) * x + At(m, 0, 1) * y + At(m, 0, 2) * z,
                        At(m, 1, 0) * x + At(m, 1, 1) * y + At(m, 1, 2) * z,
                        At(m, 2, 0) * x + At(m, 2, 1) * y + At(m, 2, 2) * z};
}

} // namespace

TEST(QanZColorCIE, PrimariesMatrixOfSRGB)
{
    QanZMatrix3 m;
    QanZColorCIE::GetSRGB2XYZMatrix(&m, 1);
    // The sRGB matrix of these primaries and D65 (0.3127, 0.3290), as ITU-R
    // BT.709 gives it (0.4124, 0.3576, 0.1805 / 0.2126, 0.7152, 0.0722 / ...).
    const double expected[3][3] = {{0.412391, 0.357584, 0.180481},
                                   {0.212639, 0.715169, 0.072192},
                                   {0.019331, 0.119195, 0.950532}};
    for (int r = 0; r < 3; ++r)
        for (int c = 0; c < 3; ++c)
            EXPECT_NEAR(At(m, r, c), expected[r][c], 1e-6) << r << "," << c;
    // Unnormalised, RGB (1, 1, 1) is 3 times the white's (x, y, z).
    QanZColorCIE::GetSRGB2XYZMatrix(&m, 0);
    const _QANZVECTOR3 white = Apply(m, 1, 1, 1);
    EXPECT_NEAR(white.x, 3 * 0.3127, 1e-12);
    EXPECT_NEAR(white.y, 3 * 0.3290, 1e-12);
    EXPECT_NEAR(white.z, 3 * (1 - 0.3127 - 0.3290), 1e-12);
    const double degenerate[6] = {0.5, 0.25, 0.5, 0.25, 0.25, 0.5}; // red equals green
    EXPECT_EQ(QanZColorCIE::Primaries2XYZMatrix(&m, degenerate, QanZColorCIE::kD65, 0), -10101);
}

TEST(QanZColorCIE, xyY2XYZ)
{
    _QANZVECTOR3 out{7, 7, 7};
    ASSERT_EQ(QanZColorCIE::xyY2XYZ(&out, {0.25, 0.5, 2}), 0);
    EXPECT_DOUBLE_EQ(out.x, 1.0);
    EXPECT_DOUBLE_EQ(out.y, 2.0);
    EXPECT_DOUBLE_EQ(out.z, 1.0);
    ASSERT_EQ(QanZColorCIE::xyY2XYZ(&out, {0.3, 0, 0}), 0);
    EXPECT_EQ(out.x, 0.0);
    EXPECT_EQ(out.z, 0.0);
    out = {7, 7, 7};
    EXPECT_EQ(QanZColorCIE::xyY2XYZ(&out, {0.3, 0, 1}), -1);
    EXPECT_EQ(out.x, 7.0);
}


TEST(QanZColorCIE, ChromaticityEdges)
{
    _QANZVECTOR2 xy{9, 9};
    ASSERT_EQ(QanZColorCIE::XYZ2xy(&xy, {0, 0, 0}), 0);
    EXPECT_DOUBLE_EQ(xy.x, 1.0 / 3.0);
    EXPECT_DOUBLE_EQ(xy.y, 1.0 / 3.0);
    _QANZVECTOR2 uv;
    ASSERT_EQ(QanZColorCIE::xy2uv(&uv, QanZColorCIE::kD65), 0);
    EXPECT_NEAR(uv.x, 0.197830, 1e-6);
    EXPECT_NEAR(uv.y, 0.468320, 1e-6);
    // Round trips through every pair of forward and backward conversions.
    const _QANZVECTOR3 colour{0.3, 0.4, 0.5};
    _QANZVECTOR3 a, b;
    ASSERT_EQ(QanZColorCIE::XYZ2uvY1960(&a, colour), 0);
    ASSERT_EQ(QanZColorCIE::UVY1960ToXYZ(&b, a), 0);
    EXPECT_NEAR(b.x, 0.3, 1e-12);
    EXPECT_NEAR(b.z, 0.5, 1e-12);
    ASSERT_EQ(QanZColorCIE::XYZ2uvY(&a, colour), 0);
    ASSERT_EQ(QanZColorCIE::UVY1976ToXYZ(&b, a), 0);
    EXPECT_NEAR(b.x, 0.3, 1e-12);
    EXPECT_NEAR(b.z, 0.5, 1e-12);
    // A denominator of 0 fails and leaves the output alone.
    uv = {5, 5};
    EXPECT_EQ(QanZColorCIE::UV1960ToXY(&uv, {2, 1}), -1);
    EXPECT_EQ(uv.x, 5.0);
    xy = {5, 5};
    EXPECT_EQ(QanZColorCIE::GetStandardIlluminantXY(&xy, 7), -1);
    EXPECT_EQ(QanZColorCIE::GetStandardIlluminantXY(&xy, -1), -1);
    ASSERT_EQ(QanZColorCIE::GetStandardIlluminantXY(&xy, 3), 0);
    EXPECT_EQ(xy.x, 0.345703);
}

TEST(QanZColorCIE, LabAndLuv)
{
    const _QANZVECTOR3 white{0.950456, 1.0, 1.089058};
    _QANZVECTOR3 lab, xyz;
    ASSERT_EQ(QanZColorCIE::XYZ2Lab(&lab, white, white), 0);
    EXPECT_NEAR(lab.x, 100.0, 1e-9);
    EXPECT_NEAR(lab.y, 0.0, 1e-9);
    ASSERT_EQ(QanZColorCIE::Lab2XYZ(&xyz, {100, 0, 0}, white), 0);
    EXPECT_NEAR(xyz.x, white.x, 1e-9);
    EXPECT_NEAR(xyz.z, white.z, 1e-9);
    EXPECT_NEAR(QanZColorCIE::Y2L(0.008856), 7.9995919930638095, 1e-12); // linear branch
    const _QANZVECTOR3 colours[] = {{0.2, 0.3, 0.4}, {0.001, 0.002, 0.0005}, {0.9, 0.5, 0.1}};
    for (const auto& c : colours) {
        _QANZVECTOR3 back;
        ASSERT_EQ(QanZColorCIE::XYZ2Lab(&lab, c, white), 0);
        ASSERT_EQ(QanZColorCIE::Lab2XYZ(&back, lab, white), 0);
        EXPECT_NEAR(back.y, c.y, 1e-6);
        _QANZVECTOR3 luv;
        ASSERT_EQ(QanZColorCIE::XYZ2Luv(&luv, c, white), 0);
        ASSERT_EQ(QanZColorCIE::Luv2XYZ(&back, luv, white), 0);
        EXPECT_NEAR(back.x, c.x, 1e-6);
        EXPECT_NEAR(back.z, c.z, 1e-6);
    }
    ASSERT_EQ(QanZColorCIE::Luv2XYZ(&xyz, {-1, 3, 3}, white), 0);
    EXPECT_EQ(xyz.y, 0.0);
}

TEST(QanZColorCIE, SRGBCurveKnee)
{
    EXPECT_NEAR(QanZColorCIE::LinearToSRGB(0.0034), 0.043928, 1e-15);
    EXPECT_NEAR(QanZColorCIE::LinearToSRGB(0.0035), 1.055 * std::pow(0.0035, 1 / 2.4) - 0.055, 1e-15);
    EXPECT_NEAR(QanZColorCIE::SRGBToLinear(0.043928), std::pow((0.043928 + 0.055) / 1.055, 2.4), 1e-15);
    EXPECT_NEAR(QanZColorCIE::SRGBToLinear(QanZColorCIE::LinearToSRGB(0.5)), 0.5, 1e-12);
    EXPECT_LT(QanZColorCIE::LinearToSRGB(-0.1), 0.0);
}

TEST(QanZColorCIE, GainsOfRGBSpaces)
{
    _QANZVECTOR3 g;
    ASSERT_EQ(QanZColorCIE::xy2GainSRGB(&g, QanZColorCIE::kD65), 0);
    EXPECT_NEAR(g.x, 1.0 / 3, 1e-12);
    EXPECT_NEAR(g.z, 1.0 / 3, 1e-12);
    _QANZVECTOR2 xy;
    ASSERT_EQ(QanZColorCIE::Gain2xySRGB(&xy, {1, 1, 1}), 0);
    EXPECT_NEAR(xy.x, 0.3127, 1e-12);
    EXPECT_NEAR(xy.y, 0.3290, 1e-12);
    // Gains of a chromaticity are the linear RGB of the normalised matrix, up to scale.
    QanZMatrix3 toRGB;
    QanZColorCIE::GetXYZ2SRGBMatrix(&toRGB, 1);
    _QANZVECTOR3 xyz;
    QanZColorCIE::xyY2XYZ(&xyz, {0.4, 0.38, 1});
    const _QANZVECTOR3 rgb = Apply(toRGB, xyz.x, xyz.y, xyz.z);
    ASSERT_EQ(QanZColorCIE::xy2GainSRGB(&g, {0.4, 0.38}), 0);
    EXPECT_NEAR(g.x / g.y, rgb.x / rgb.y, 1e-12);
    EXPECT_NEAR(g.z / g.y, rgb.z / rgb.y, 1e-12);
    ASSERT_EQ(QanZColorCIE::Gain2xySRGB(&xy, g), 0);
    EXPECT_NEAR(xy.x, 0.4, 1e-12);
    // Outside the triangle the sign check fails; opposing gains have no chromaticity.
    EXPECT_EQ(QanZColorCIE::xy2Gain(&g, {0.1, 0.8}, QanZColorCIE::kSRGBPrimaries, QanZColorCIE::kD65, 1), -1);
    EXPECT_EQ(QanZColorCIE::Gain2xySRGB(&xy, {0, 0, 0}), -1);
    const _QANZVECTOR3 triples[3] = {{1, 1, 1}, {1, 1, 1}, {0, 0, 0}};
    _QANZVECTOR2 three[3];
    EXPECT_EQ(QanZColorCIE::Gain2xy3(three, triples), -1);
    EXPECT_NEAR(three[1].x, 0.3127, 1e-12);
}

TEST(QanZColorCIE, SpaceMatricesAgainstDirectComputation)
{
    QanZMatrix3 toXYZ, fromXYZ, a, b;
    for (int n = 0; n < 2; ++n) {
        QanZColorCIE::GetSRGB2XYZMatrix(&toXYZ, n);
        QanZColorCIE::GetXYZ2SRGBMatrix(&fromXYZ, n);
        const QanZMatrix3 unit = fromXYZ * toXYZ;
        for (int k = 0; k < 9; ++k)
            EXPECT_NEAR(unit.E(k), k % 4 == 0 ? 1.0 : 0.0, 1e-12);
    }
    QanZMatrix3 n0, n1;
    QanZColorCIE::GetAdobeRGB2XYZMatrix(&n0, 0);
    QanZColorCIE::GetAdobeRGB2XYZMatrix(&n1, 1);
    EXPECT_NEAR(n0.E(4) / n1.E(4), 3 * 0.3290, 1e-12);
    QanZColorCIE::GetSRGB2WideRGBMatrix(&a);
    QanZColorCIE::GetWideRGB2SRGBMatrix(&b);
    const _QANZVECTOR3 grey = Apply(a, 1, 1, 1);
    EXPECT_NEAR(grey.x, 1.0, 1e-12);
    EXPECT_NEAR(grey.z, 1.0, 1e-12);
    const QanZMatrix3 unit = b * a;
    for (int k = 0; k < 9; ++k)
        EXPECT_NEAR(unit.E(k), k % 4 == 0 ? 1.0 : 0.0, 1e-12);
    // BT.2020 to wide RGB equals the product of the two spaces' own matrices.
    QanZMatrix3 rec, wide, direct;
    QanZColorCIE::Primaries2XYZMatrix(&rec, QanZColorCIE::kRec2020Primaries, QanZColorCIE::kD65, 0);
    QanZColorCIE::Primaries2RGBMatrix(&wide, QanZColorCIE::kWideRGBPrimaries, QanZColorCIE::kD65, 0);
    QanZColorCIE::GetRec2020ToWideRGBMatrix(&direct);
    const QanZMatrix3 product = wide * rec;
    for (int k = 0; k < 9; ++k)
        EXPECT_NEAR(direct.E(k), product.E(k), 1e-12);
    QanZMatrix3 pp;
    ASSERT_EQ(QanZColorCIE::Primaries2PrimariesMatrix(&pp, QanZColorCIE::kRec2020Primaries, QanZColorCIE::kD65,
                                                      QanZColorCIE::kWideRGBPrimaries, QanZColorCIE::kD65),
              0);
    for (int k = 0; k < 9; ++k)
        EXPECT_NEAR(pp.E(k), product.E(k), 1e-12);
}

TEST(QanZColorCIE, NormalizeMatrixRows)
{
    QanZMatrix3 m, n, correction;
    const double rows[3][3] = {{2, 1, 1}, {0.5, 1.5, 0}, {0, 1, 3}};
    for (int r = 0; r < 3; ++r)
        for (int c = 0; c < 3; ++c)
            m.E(3 * c + r) = rows[r][c];
    _QANZVECTOR3 diagonal;
    ASSERT_EQ(QanZColorCIE::NormalizeMatrixRows(&n, m, &diagonal, &correction), 0);
    const _QANZVECTOR3 one = Apply(n, 1, 1, 1);
    EXPECT_NEAR(one.x, 1.0, 1e-12);
    EXPECT_NEAR(one.y, 1.0, 1e-12);
    EXPECT_NEAR(one.z, 1.0, 1e-12);
    QanZMatrix3 zeroRow = m;
    zeroRow.E(2) = zeroRow.E(5) = zeroRow.E(8) = 0;
    EXPECT_EQ(QanZColorCIE::NormalizeMatrixRows(&n, zeroRow, nullptr, nullptr), -1);
}

TEST(QanZColorCIE, BradfordAdaptation)
{
    const _QANZVECTOR3 d65{0.3127 / 0.3290, 1.0, (1 - 0.3127 - 0.3290) / 0.3290};
    _QANZVECTOR3 d50;
    ASSERT_EQ(QanZColorCIE::AdaptD65ToD50(&d50, d65), 0);
    EXPECT_NEAR(d50.x, 0.964202, 1e-6);
    EXPECT_NEAR(d50.y, 1.0, 1e-9);
    EXPECT_NEAR(d50.z, 0.824903, 1e-6);
    _QANZVECTOR3 back;
    ASSERT_EQ(QanZColorCIE::AdaptD50ToD65(&back, d50), 0);
    EXPECT_NEAR(back.x, d65.x, 1e-12);
    EXPECT_NEAR(back.z, d65.z, 1e-12);
    // The general form with those whites is the same matrix; equal whites are the identity.
    const _QANZVECTOR3 colour{0.3, 0.2, 0.1};
    _QANZVECTOR3 a, b;
    QanZColorCIE::AdaptD65ToD50(&a, colour);
    ASSERT_EQ(QanZColorCIE::AdaptBradford(&b, colour, d50, d65), 0);
    EXPECT_NEAR(a.x, b.x, 1e-6);
    EXPECT_NEAR(a.z, b.z, 1e-6);
    ASSERT_EQ(QanZColorCIE::AdaptBradford(&b, colour, d65, d65), 0);
    EXPECT_NEAR(b.x, 0.3, 1e-12);
    EXPECT_NEAR(b.z, 0.1, 1e-12);
}

TEST(QanZColorCIE, SingleColoursInSRGB)
{
    const _QANZVECTOR3 white{0.950456, 1.0, 1.089058};
    uint8_t bgra[4];
    QanZColorCIE::XYZ2BGRA8(bgra, white, white);
    EXPECT_EQ(bgra[0], 255);
    EXPECT_EQ(bgra[2], 255);
    EXPECT_EQ(bgra[3], 255);
    QanZColorCIE::XYZ2BGRA8(bgra, {0, 0, 0}, white);
    EXPECT_EQ(bgra[1], 0);
    EXPECT_EQ(bgra[3], 255);
    QanZColorCIE::XYZ2BGRA8(bgra, {-0.5, 0, 0}, white);
    EXPECT_EQ(bgra[2], 0);
    const uint8_t full[3] = {255, 255, 255};
    _QANZVECTOR3 xyz;
    QanZColorCIE::BGR82XYZ(&xyz, full, white);
    EXPECT_NEAR(xyz.x, white.x, 1e-12);
    EXPECT_NEAR(xyz.z, white.z, 1e-12);
    // A spectral green at 520 nm lies outside sRGB.
    _QANZVECTOR3 green;
    QanZColorCIE::xyY2XYZ(&green, {0.0743, 0.8338, 1});
    EXPECT_FALSE(QanZColorCIE::IsInSRGBGamut(green));
    EXPECT_TRUE(QanZColorCIE::IsInSRGBGamut(white));
    _QANZVECTOR3 rgb;
    QanZColorCIE::XYZ2WideRGB(&rgb, white, white);
    EXPECT_NEAR(rgb.y, 1.0, 1e-12);
    QanZColorCIE::WideRGB2XYZ(&xyz, rgb, white);
    EXPECT_NEAR(xyz.x, white.x, 1e-12);
}

TEST(QanZColorCIE, GeometricHelpers)
{
    // Plane through the origin, P1 = (1, 0, 0) and P2 = (0, 1, 0) is z = 0; the
    // segment from (0.2, 0.2, 1) to (0.2, 0.2, -1) meets it at (0.2, 0.2, 0).
    const _QANZVECTOR3 points[4] = {{1, 0, 0}, {0, 1, 0}, {0.2, 0.2, 1}, {0.2, 0.2, -1}};
    double r4[4], scale = 0;
    _QANZVECTOR3 x;
    ASSERT_EQ(QanZColorCIE::IntersectSegmentPlane(r4, &scale, &x, points), 0);
    EXPECT_NEAR(x.x, 0.2, 1e-12);
    EXPECT_NEAR(x.y, 0.2, 1e-12);
    EXPECT_NEAR(x.z, 0.0, 1e-12);
    EXPECT_NEAR(r4[2], 0.5, 1e-12);
    const _QANZVECTOR3 above[4] = {{1, 0, 0}, {0, 1, 0}, {0.2, 0.2, 1}, {0.2, 0.2, 0.5}};
    EXPECT_EQ(QanZColorCIE::IntersectSegmentPlane(r4, &scale, &x, above), -1);
    QanZMatrix3 a;
    for (int k = 0; k < 9; ++k)
        a.E(k) = k == 0 || k == 4 || k == 8 ? 1.5 : 0.1 * k;
    QanZMatrix3 r;
    ASSERT_EQ(QanZColorCIE::GetDevelopXYZTransform(&r, a, 2.0, 1.5, a, 2.0, 1.5), 0);
    for (int k = 0; k < 9; ++k)
        EXPECT_NEAR(r.E(k), k % 4 == 0 ? 1.0 : 0.0, 1e-12);
    EXPECT_EQ(QanZColorCIE::GetDevelopXYZTransform(nullptr, a, 2.0, 1.5, a, 2.0, 1.5), -1);
}
