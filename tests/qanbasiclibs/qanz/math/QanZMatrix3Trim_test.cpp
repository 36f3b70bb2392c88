#include <gtest/gtest.h>

#include <cmath>
#include <numbers>
#include <string>

#include "qanbasiclibs/qanz/core/QanZDebug.h"
#include "qanbasiclibs/qanz/core/QanZRect.h"
#include "qanbasiclibs/qanz/core/QanZString.h"
#include "qanbasiclibs/qanz/math/QanZMatrix.h"
#include "qanbasiclibs/qanz/math/QanZSegment2.h"

namespace {

// Affine map x' = a x + b y + tx, y' = c x + d y + ty.
QanZMatrix3 Affine(double a, double b, double tx, double c, double d, double ty)
{
    QanZMatrix3 m;
    m.E(0) = a;
    m.E(3) = b;
    m.E(6) = tx;
    m.E(1) = c;
    m.E(4) = d;
    m.E(7) = ty;
    m.E(8) = 1;
    return m;
}

// Rotation by deg and scaling by s about (cx, cy).
QanZMatrix3 AboutCentre(double deg, double s, double cx, double cy)
{
    const double t = deg * std::numbers::pi / 180;
    const double a = s * std::cos(t), b = -s * std::sin(t), c = s * std::sin(t), d = s * std::cos(t);
    return Affine(a, b, cx - a * cx - b * cy, c, d, cy - c * cx - d * cy);
}

QanZRectW Frame(double l, double t, double r, double b)
{
    QanZRectW f;
    f.left = l;
    f.top = t;
    f.right = r;
    f.bottom = b;
    return f;
}

} // namespace

TEST(QanZMatrix3, IsZero)
{
    QanZMatrix3 zero;
    EXPECT_TRUE(zero.IsZero());
    EXPECT_FALSE(QanZMatrix3::Unit().IsZero());
    QanZMatrix3 negative;
    for (int k = 0; k < 9; ++k)
        negative.E(k) = -0.0;
    EXPECT_TRUE(negative.IsZero());
    negative.E(8) = NAN;
    EXPECT_FALSE(negative.IsZero());
    negative.E(8) = 1e-300;
    EXPECT_FALSE(negative.IsZero());
}

TEST(QanZMatrix3, ToStringRowByRow)
{
    EXPECT_STREQ(QanZMatrix3::Unit().ToString().GetText(), "|    1.000    0.000    0.000 |\n"
                                                           "|    0.000    1.000    0.000 |\n"
                                                           "|    0.000    0.000    1.000 |\n");
    QanZMatrix3 m;
    for (int k = 0; k < 9; ++k)
        m.E(k) = k;
    EXPECT_STREQ(m.ToString("%g %g %g;%g %g %g;%g %g %g").GetText(), "0 3 6;1 4 7;2 5 8");
}

TEST(QanZMatrix3, TrimmingZoomFactor)
{
    const QanZRectW frame = Frame(0, 0, 4000, 3000);
    struct Case {
        const char* name;
        QanZMatrix3 map;
        double zoom;
        double tolerance;
    };
    // A 1° rotation of 4000 x 3000: the rotated corner (2000, 1500) rays meet the
    // long edges; zoom = 1500 / (1500 cos 1° + 2000 sin 1°).
    const double t = std::numbers::pi / 180;
    const Case cases[] = {
        {"identity", QanZMatrix3::Unit(), 1.0, 1e-12},
        {"half size about the centre", AboutCentre(0, 0.5, 2000, 1500), 2.0, 1e-12},
        {"1 degree", AboutCentre(1, 1, 2000, 1500), 1500 / (1500 * std::cos(t) + 2000 * std::sin(t)), 1e-12},
        {"-1 degree", AboutCentre(-1, 1, 2000, 1500), 1500 / (1500 * std::cos(t) + 2000 * std::sin(t)), 1e-12},
        {"small shift", Affine(1, 0, 100, 0, 1, 0), 1900.0 / 2000, 1e-12},
    };
    for (const Case& k : cases)
        EXPECT_NEAR(k.map.CalcTrimmingZoomFactAffin(frame), k.zoom, k.tolerance) << k.name;
    EXPECT_NEAR(AboutCentre(1, 1, 2000, 1500).CalcTrimmingZoomFactAffin(frame), 0.9774, 5e-5);
}

TEST(QanZMatrix3, TrimmingZoomFailuresAreReported)
{
    int before = 0;
    QanZDebug::GetAssertCount(&before);
    const QanZRectW frame = Frame(0, 0, 400, 300);
    EXPECT_EQ(Affine(1, 0, 1000, 0, 1, 0).CalcTrimmingZoomFactAffin(frame), 0.0);
    // Everything onto the centre.
    EXPECT_EQ(Affine(0, 0, 200, 0, 0, 150).CalcTrimmingZoomFactAffin(frame), 0.0);
    int after = 0;
    QanZDebug::GetAssertCount(&after);
    EXPECT_EQ(after - before, 2);
}

TEST(QanZMatrix3, InterpolateByDistance)
{
    QanZMatrix3 matrices[3];
    for (int i = 0; i < 3; ++i)
        for (int k = 0; k < 9; ++k)
            matrices[i].E(k) = 10 * i + k;
    const _QANZVECTOR2 points[3] = {{0, 0}, {2, 0}, {10, 10}};
    QanZMatrix3 out;
    // On a sample: that matrix.
    ASSERT_EQ(QanZMatrix3::InterpolateByDistance(&out, {10, 10}, matrices, points, 3), 0);
    EXPECT_EQ(out.E(4), 24);
    // Two samples at equal distance: the mean.
    ASSERT_EQ(QanZMatrix3::InterpolateByDistance(&out, {1, 0}, matrices, points, 2), 0);
    EXPECT_DOUBLE_EQ(out.E(0), 5);
    // Inverse squared distances from x = 1 to samples at 0 and 4: weights 1 and 1/9.
    const _QANZVECTOR2 line[2] = {{0, 0}, {4, 0}};
    ASSERT_EQ(QanZMatrix3::InterpolateByDistance(&out, {1, 0}, matrices, line, 2), 0);
    EXPECT_DOUBLE_EQ(out.E(0), (1.0 * 0 + 10.0 / 9) / (1 + 1.0 / 9));
    // One matrix, whatever the point.
    ASSERT_EQ(QanZMatrix3::InterpolateByDistance(&out, {5, 5}, matrices + 2, nullptr, 1), 0);
    EXPECT_EQ(out.E(0), 20);
    out.E(0) = -3;
    EXPECT_EQ(QanZMatrix3::InterpolateByDistance(&out, {5, 5}, matrices, points, 0), -1);
    EXPECT_EQ(out.E(0), -3);
}

TEST(QanZSegment2, SetPoints)
{
    QanZSegment2 s;
    ASSERT_EQ(s.SetPoints({1, 1}, {4, 5}), 0);
    EXPECT_EQ(s.m_Length, 5);
    EXPECT_DOUBLE_EQ(s.m_Direction.x, 0.6);
    EXPECT_DOUBLE_EQ(s.m_Direction.y, 0.8);
    EXPECT_EQ(s.SetPoints({2, 2}, {2, 2}), -1);
    EXPECT_EQ(s.m_Length, 5);
}
