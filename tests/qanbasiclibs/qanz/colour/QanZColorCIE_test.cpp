#include "qanbasiclibs/qanz/colour/QanZColorCIE.h"

#include <gtest/gtest.h>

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

