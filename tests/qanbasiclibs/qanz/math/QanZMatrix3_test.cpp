#include <gtest/gtest.h>

#include <cmath>
#include <numbers>
#include <string>

#include "qanbasiclibs/qanz/colour/QanZColorCIE.h"
#include "qanbasiclibs/qanz/core/QanZString.h"
#include "qanbasiclibs/qanz/math/QanZMatrix.h"
#include "qanbasiclibs/qanz/math/QanZVector.h"
#include "qanbasiclibs/qany/storage/QanZIniFileIO.h"

namespace {

constexpr double kPi = std::numbers::pi;

QanZVector2 V(double x, double y)
{
    QanZVector2 v;
    v.x = x;
    v.y = y;
    return v;
}

// The matrix whose rows are given, element (r, c) = rows[r][c].
QanZMatrix3 Rows(std::initializer_list<std::initializer_list<double>> rows)
{
    QanZMatrix3 m;
    int r = 0;
    for (const auto& row : rows) {
        int c = 0;
        for (double v : row)
            m.E(3 * c++ + r) = v;
        ++r;
    }
    return m;
}

double At(const QanZMatrix3& m, int r, int c)
{
    return m.E(3 * c + r);
}

// M v for a column vector v.
_QANZVECTOR3 Apply(const QanZMatrix3& m, double x, double y, double z)
{
    return _QANZVECTOR3{At(m, 0, 0) * x + At(m, 0, 1) * y + At(m, 0, 2) * z,
                        At(m, 1, 0) * x + At(m, 1, 1) * y + At(m, 1, 2) * z,
                        At(m, 2, 0) * x + At(m, 2, 1) * y + At(m, 2, 2) * z};
}

} // namespace

TEST(QanZVector2, Angles)
{
    struct Case {
        double x, y;
        double line, normal, deviation;
    } cases[] = {
        {0, 0, 0, 0, 0},
        {-1, 0, 0, kPi / 2, 0},
        {1, 1, kPi / 4, -kPi / 4, kPi / 4},
        {0, 1, kPi / 2, 0, 0},
        {1, 0.1, std::atan(0.1), std::atan2(-1, 0.1), std::atan(0.1)},
        {0.1, 1, std::atan2(1, 0.1), -std::atan(0.1), -std::atan(0.1)},
        {-1, -1, kPi / 4, -kPi / 4, kPi / 4},
    };
    for (const Case& c : cases) {
        const QanZVector2 v = V(c.x, c.y);
        EXPECT_NEAR(v.GetLineAngle(), c.line, 1e-12) << c.x << "," << c.y;
        EXPECT_NEAR(v.GetNormalLineAngle(), c.normal, 1e-12) << c.x << "," << c.y;
        EXPECT_NEAR(v.GetAxisDeviation(), c.deviation, 1e-12) << c.x << "," << c.y;
    }
    EXPECT_NEAR(V(1, 0.1).GetAxisDeviation(), 0.0997, 1e-4);
    EXPECT_DOUBLE_EQ(V(0, 1).GetNormalAngle(), 0.0);
    EXPECT_DOUBLE_EQ(V(1, 0).GetNormalAngle(), -kPi / 2);
    EXPECT_DOUBLE_EQ(V(-1, 0).GetNormalAngle(), kPi / 2);
    EXPECT_DOUBLE_EQ(V(0, 0).GetNormalAngle(), 0.0);
}

TEST(QanZVector2, IsNearLine)
{
    struct Case {
        const char* name;
        QanZVector2 p, a, b;
        double tolerance;
        bool expected;
    } cases[] = {
        {"on the line beyond b", V(5, 5), V(0, 0), V(1, 1), 1e-12, true},
        {"off by 0.1: squared distance 0.005", V(0.1, 0), V(0, 0), V(1, 1), 0.0051, true},
        {"off by 0.1, tighter", V(0.1, 0), V(0, 0), V(1, 1), 0.0049, false},
        {"a equals b: plain squared distance", V(3, 4), V(0, 0), V(0, 0), 25.0, true},
        {"a equals b, short", V(3, 4), V(0, 0), V(0, 0), 24.9, false},
        {"default tolerance, exact", V(2, 0), V(0, 0), V(1, 0), -1, true},
        {"default tolerance, off", V(2, 1e-3), V(0, 0), V(1, 0), -1, false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(QanZVector2::IsNearLine(c.p, c.a, c.b, c.tolerance), c.expected) << c.name;
}

TEST(QanZVector2, TextForms)
{
    const QanZVector2 v = V(1.5, -2.25);
    char buffer[64];
    EXPECT_EQ(v.Format(buffer, sizeof buffer, nullptr), 20);
    EXPECT_STREQ(buffer, "(   1.500,   -2.250)");
    EXPECT_EQ(v.Format(buffer, 6, nullptr), 5);
    EXPECT_STREQ(buffer, "(   1");
    EXPECT_EQ(v.Format(buffer, sizeof buffer, "%g;%g"), 9);
    EXPECT_STREQ(buffer, "1.5;-2.25");
    EXPECT_STREQ(v.ToString(nullptr).GetText(), "(   1.500,   -2.250)");
    EXPECT_STREQ(v.ToString("%.1f %.1f").GetText(), "1.5 -2.2");
}

TEST(QanZMatrix3, ProductAndInverse)
{
    const QanZMatrix3 a = Rows({{1, 2, 3}, {0, 1, 4}, {5, 6, 0}});
    const QanZMatrix3 b = Rows({{2, 0, 1}, {1, 1, 0}, {0, 3, 1}});
    const QanZMatrix3 ab = a * b;
    const QanZMatrix3 expected = Rows({{4, 11, 4}, {1, 13, 4}, {16, 6, 5}});
    for (int k = 0; k < 9; ++k)
        EXPECT_DOUBLE_EQ(ab.E(k), expected.E(k)) << k;
    QanZMatrix3 inverse;
    ASSERT_EQ(a.Inverse(&inverse), 0);
    const QanZMatrix3 unit = a * inverse;
    for (int k = 0; k < 9; ++k)
        EXPECT_NEAR(unit.E(k), QanZMatrix3::Unit().E(k), 1e-12) << k;
    EXPECT_DOUBLE_EQ(At(inverse, 0, 0), -24.0);
    EXPECT_DOUBLE_EQ(At(inverse, 0, 1), 18.0);
    EXPECT_DOUBLE_EQ(At(inverse, 2, 0), -5.0);

    QanZMatrix3 d;
    ASSERT_EQ(Rows({{2, 0, 0}, {0, 4, 0}, {0, 0, 8}}).Inverse(&d), 0);
    EXPECT_DOUBLE_EQ(At(d, 0, 0), 0.5);
    EXPECT_DOUBLE_EQ(At(d, 1, 1), 0.25);
    EXPECT_DOUBLE_EQ(At(d, 2, 2), 0.125);
    QanZMatrix3 untouched = Rows({{9, 9, 9}, {9, 9, 9}, {9, 9, 9}});
    EXPECT_EQ(Rows({{1, 2, 3}, {1, 2, 3}, {4, 5, 6}}).Inverse(&untouched), -10101);
    EXPECT_EQ(untouched.E(4), 9.0);
}

TEST(QanZMatrix3, SetRotation)
{
    QanZMatrix3 m = Rows({{7, 7, 7}, {7, 7, 7}, {7, 7, 7}});
    m.SetRotation(0, 0, 0);
    for (int k = 0; k < 9; ++k)
        EXPECT_EQ(m.E(k), QanZMatrix3::Unit().E(k));
    struct Case {
        const char* name;
        double a, b, c;
        _QANZVECTOR3 in, out;
    } cases[] = {
        {"third axis", 0, 0, kPi / 2, {1, 0, 0}, {0, 1, 0}},
        {"second axis", 0, kPi / 2, 0, {0, 0, 1}, {1, 0, 0}},
        {"first axis", kPi / 2, 0, 0, {0, 1, 0}, {0, 0, 1}},
        // The first axis turns first, then the second.
        {"first then second", kPi / 2, kPi / 2, 0, {0, 1, 0}, {1, 0, 0}},
        {"second then third", 0, kPi / 2, kPi / 2, {0, 0, 1}, {0, 1, 0}},
    };
    for (const Case& c : cases) {
        m.SetRotation(c.a, c.b, c.c);
        const _QANZVECTOR3 r = Apply(m, c.in.x, c.in.y, c.in.z);
        EXPECT_NEAR(r.x, c.out.x, 1e-12) << c.name;
        EXPECT_NEAR(r.y, c.out.y, 1e-12) << c.name;
        EXPECT_NEAR(r.z, c.out.z, 1e-12) << c.name;
    }
}

TEST(QanZMatrix3, Format)
{
    char buffer[256];
    const int32_t n = QanZMatrix3::Unit().Format(buffer, sizeof buffer, nullptr);
    EXPECT_STREQ(buffer, "|    1.000    0.000    0.000 |\n|    0.000    1.000    0.000 |\n"
                         "|    0.000    0.000    1.000 |\n");
    EXPECT_EQ(n, 93);
    const QanZMatrix3 m = Rows({{1, 2, 3}, {4, 5, 6}, {7, 8, 9}});
    m.Format(buffer, sizeof buffer, "%g %g %g/%g %g %g/%g %g %g");
    EXPECT_STREQ(buffer, "1 2 3/4 5 6/7 8 9");
    EXPECT_EQ(m.Format(buffer, 4, nullptr), 3);
    EXPECT_STREQ(buffer, "|  ");
}

TEST(QanZMatrix3, FixedPoint)
{
    double p[2] = {9, 9};
    // A quarter turn about (1, 1).
    QanZMatrix3 turn;
    turn.E(0) = 0;
    turn.E(1) = 1;
    turn.E(3) = -1;
    turn.E(4) = 0;
    turn.E(6) = 2;
    turn.E(7) = 0;
    turn.E(8) = 1;
    ASSERT_EQ(turn.GetFixedPoint(p), 0);
    EXPECT_NEAR(p[0], 1.0, 1e-12);
    EXPECT_NEAR(p[1], 1.0, 1e-12);
    QanZMatrix3 shift = QanZMatrix3::Unit();
    shift.E(6) = 3;
    EXPECT_EQ(shift.GetFixedPoint(p), -10101);
    ASSERT_EQ(QanZMatrix3::Unit().GetFixedPoint(p), 0);
    EXPECT_EQ(p[0], 0.0);
    EXPECT_EQ(p[1], 0.0);
}

TEST(QanZMatrix3, GainRatios)
{
    const QanZMatrix3 unit = QanZMatrix3::Unit();
    const QanZMatrix3 gains = Rows({{2, 0, 0}, {0, 1, 0}, {0, 0, 4}});
    double out[2] = {};
    ASSERT_EQ(QanZMatrix3::GetGainRatios(out, unit, gains, {0.3457, 0.3585}), 0);
    EXPECT_DOUBLE_EQ(out[0], 2.0);
    EXPECT_DOUBLE_EQ(out[1], 4.0);
    // Through the sRGB matrix the white of D65 has equal RGB, so the gains show.
    ASSERT_EQ(QanZMatrix3::GetGainRatiosStd(out, unit, gains, QanZColorCIE::kD65), 0);
    EXPECT_NEAR(out[0], 2.0, 1e-12);
    EXPECT_NEAR(out[1], 4.0, 1e-12);
    ASSERT_EQ(QanZMatrix3::GetGainRatiosStd(out, gains, gains, {0.3457, 0.3585}), 0);
    EXPECT_NEAR(out[0], 1.0, 1e-12);
    EXPECT_NEAR(out[1], 1.0, 1e-12);
    EXPECT_EQ(QanZMatrix3::GetGainRatios(nullptr, unit, gains, QanZColorCIE::kD65), -1);
    EXPECT_EQ(QanZMatrix3::GetGainRatiosStd(nullptr, unit, gains, QanZColorCIE::kD65), -1);
    EXPECT_EQ(QanZMatrix3::GetGainRatios(out, unit, gains, {0.3, 0.0}), -1);
    EXPECT_EQ(QanZMatrix3::GetGainRatios(out, unit, QanZMatrix3(), QanZColorCIE::kD65), -10101);
}

TEST(QanZMatrix3, IniRowsRoundTrip)
{
    QanZIniFileIO ini;
    const QanZMatrix3 m = Rows({{1.5, -2, 3}, {0.25, 5, 6e-7}, {7, 8, 9.125}});
    ASSERT_EQ(m.WriteIni(ini, "ColorMatrix"), 0);
    QanZString value;
    ASSERT_EQ(ini.GetValueOf("ColorMatrix", "Matrix1", &value, nullptr, nullptr), 0);
    EXPECT_STREQ(value.GetText(), "0.25,5,6e-07");
    QanZMatrix3 back;
    ASSERT_EQ(back.ReadIni(ini, "colormatrix"), 0);
    for (int k = 0; k < 9; ++k)
        EXPECT_EQ(back.E(k), m.E(k)) << k;

    struct Case {
        const char* name;
        const char* matrix2;
        int16_t expected;
    } cases[] = {
        {"two numbers", "1,2", -1},
        {"four numbers: the first three", "1,2,3,4", 0},
    };
    for (const Case& c : cases) {
        QanZIniFileIO doc;
        ASSERT_EQ(QanZMatrix3::Unit().WriteIni(doc, "M"), 0);
        ASSERT_EQ(doc.SetValueOf("M", "Matrix2", c.matrix2), 0);
        QanZMatrix3 target = m;
        EXPECT_EQ(target.ReadIni(doc, "M"), c.expected) << c.name;
        EXPECT_EQ(target.E(0), c.expected == 0 ? 1.0 : 1.5) << c.name;
    }
    QanZMatrix3 untouched = m;
    EXPECT_EQ(untouched.ReadIni(ini, "Missing"), -1);
    EXPECT_EQ(untouched.E(0), 1.5);
}
