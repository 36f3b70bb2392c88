#include "qanbasiclibs/qanz/math/QanZTorvexShading.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "tests/support/TestData.h"

namespace {

QanZTorvexShadingRecord Record(double radius, int32_t kind = 2)
{
    QanZTorvexShadingRecord r;
    r.m_Kind = kind;
    r.m_Radius = radius;
    // A falloff that deepens towards the edge and recovers when stopping down.
    const double t0[7] = {0.0, 0.02, 0.05, 0.08, 0.12, 0.1, 0.15};
    for (int32_t i = 0; i < 7; ++i) {
        r.m_Tables[0][i] = t0[i];
        r.m_Tables[1][i] = t0[i] / 4;
        r.m_Tables[2][i] = 0.03 * i;
        r.m_Tables[3][i] = 0.01 * i;
        r.m_Tables[4][i] = i >= 3 ? 0.005 * i : 0.0;
    }
    r.m_RangeStart = 2.0;
    r.m_RangeWidth[0] = 1.0;
    r.m_RangeWidth[1] = 1.0;
    r.m_RangeWidth[2] = 0.5;
    r.m_StartAperture = 2.0;
    return r;
}

// A sensor of 6000 x 4000 pixels of 3.9 um: half diagonal 14.06 mm.
const QanZTorvexSensorRecord kSensor{6000, 4000, 39000};

QanZBufferFLT64 Radii(std::initializer_list<double> values)
{
    QanZBufferFLT64 b;
    b.Alloc(static_cast<int32_t>(values.size()), true);
    int32_t i = 0;
    for (double v : values)
        b.m_Data[i++] = v;
    return b;
}

TEST(QanZTorvexAngleTable, FindsTheNearestAngle)
{
    const QanZTorvexAngleTable& t = QanZTorvexAngleTable::Shared();
    EXPECT_EQ(t.m_Tangents.GetValidCount(), 180);
    EXPECT_DOUBLE_EQ(t.FindAngle(std::tan(30.0 * std::acos(-1.0) / 180)), 30.0);
    EXPECT_DOUBLE_EQ(t.FindAngle(-3.0), 0.0);
    EXPECT_DOUBLE_EQ(t.FindAngle(1e9), 89.5);
    // Between 45 (1.0) and 45.5 (1.01761): nearer the first.
    EXPECT_DOUBLE_EQ(t.FindAngle(1.008), 45.0);
    EXPECT_DOUBLE_EQ(t.FindAngle(1.010), 45.5);
}

TEST(QanZTorvexShading, RadiusTablesAndAvailability)
{
    const QanZTorvexShading preset(Record(21.64), kSensor, 100);
    EXPECT_DOUBLE_EQ(preset.m_ModelRadii.m_Data[0], 6.0);
    EXPECT_DOUBLE_EQ(preset.m_ModelRadii.m_Data[5], 19.5);
    const QanZTorvexShading other(Record(21.65), kSensor, 100);
    EXPECT_NEAR(other.m_ModelRadii.m_Data[0], 4.9795, 1e-12);
    EXPECT_NEAR(other.m_ModelRadii.m_Data[1], 9.3095, 1e-12);
    EXPECT_DOUBLE_EQ(other.m_ModelRadii.m_Data[6], 21.65);
    EXPECT_NEAR(other.m_ModelNormalisedRadii.m_Data[0], 0.23, 1e-12);
    EXPECT_NEAR(preset.m_CircleRadius, 0.5 * std::hypot(23.4, 15.6), 1e-12);
    struct Case {
        int32_t kind;
        bool available, result;
    };
    for (const Case c : {Case{-1, false, false}, Case{0, false, false}, Case{1, true, false}, Case{2, true, true},
                         Case{3, true, true}, Case{4, true, false}}) {
        const QanZTorvexShading s(Record(21.64, c.kind), kSensor, 100);
        bool available = !c.available;
        EXPECT_EQ(s.IsAvailable(&available), c.result) << c.kind;
        EXPECT_EQ(available, c.available) << c.kind;
    }
}

TEST(QanZTorvexShadingIllumination, ProfileFromTheTables)
{
    const QanZTorvexShadingRecord r = Record(21.64);
    const QanZBufferFLT64 radii = Radii({6.0, 9.0, 12.0, 15.0, 18.0, 19.5, 21.64});
    // At the range start nothing recovers: g_i = 1 - cumulative T0, capped by
    // 1 - cumulative T1.
    const QanZTorvexShadingIllumination open(radii, 2.0, r, 2);
    ASSERT_TRUE(open.m_Valid);
    EXPECT_NEAR(open.m_Profile.m_Data[6], 1.0 - 0.52, 1e-12);
    // Two and a half stops down: the three ranges each add their part.
    const QanZTorvexShadingIllumination closed(radii, 4.5, r, 2);
    const double g6 = 1.0 - 0.52 + 1.0 * 0.18 + 1.0 * 0.06 + 0.5 * 0.03;
    EXPECT_NEAR(closed.m_Profile.m_Data[6], std::min(g6, 1.0 - 0.13), 1e-12);
    EXPECT_NEAR(closed.m_NormalisedRadii.m_Data[0], 6.0 / 21.64, 1e-15);
}

TEST(QanZTorvexShadingIllumination, FalloffScalingLimitAndPercentages)
{
    QanZTorvexShadingIllumination s(Radii({1, 2, 3, 4, 5, 6, 7}), 2.0, Record(7.0), 3);
    s.m_Profile.m_Data[6] = 0.2;
    s.m_Profile.m_Data[5] = 0.5;
    s.m_Profile.m_Data[4] = 0.9;
    EXPECT_DOUBLE_EQ(s.GetMinimum(), 0.2);
    QanZTorvexShadingIllumination scaled = s;
    ASSERT_EQ(scaled.ScaleFalloff(0.5), 0);
    EXPECT_NEAR(1.0 / scaled.m_Profile.m_Data[6] - 1.0, 0.5 * (1.0 / 0.2 - 1.0), 1e-12);
    ASSERT_EQ(s.LimitMinimum(0.3), 0);
    EXPECT_NEAR(s.GetMinimum(), 0.3, 1e-15);
    EXPECT_DOUBLE_EQ(s.m_Profile.m_Data[5], 0.5);
    EXPECT_DOUBLE_EQ(s.m_Profile.m_Data[4], 0.9);
    double p0 = -1, p1 = -1;
    struct Case {
        int32_t type;
        double p0, p1;
        int16_t result;
    };
    for (const Case c : {Case{3, 30, 40, 0}, Case{4, 60, 80, 0}, Case{5, 85, 95, 0}, Case{7, -1, -1, -1}}) {
        QanZTorvexShadingIllumination t = s;
        t.m_CorrectionType = c.type;
        p0 = p1 = -1;
        EXPECT_EQ(t.GetAdjustPercentages(&p0, &p1), c.result);
        EXPECT_EQ(p0, c.p0);
        EXPECT_EQ(p1, c.p1);
    }
    // Adaptive: a flat profile needs none; one between the lines a share; one
    // below the steep line all of it.
    QanZTorvexShadingIllumination adaptive(Radii({1, 2, 3, 4, 5, 6, 7}), 2.0, Record(7.0), 2);
    for (int32_t i = 0; i < 7; ++i)
        adaptive.m_Profile.m_Data[i] = 1.0;
    adaptive.GetAdjustPercentages(&p0, &p1);
    EXPECT_EQ(p0, 0.0);
    adaptive.m_Profile.m_Data[6] = 1.0 - 0.175; // halfway between 0.9 and 0.75 at r = 1
    adaptive.GetAdjustPercentages(&p0, &p1);
    EXPECT_NEAR(p0, 30.0, 1e-9);
    EXPECT_NEAR(p1, 40.0, 1e-9);
    adaptive.m_Profile.m_Data[6] = 0.7;
    adaptive.GetAdjustPercentages(&p0, &p1);
    EXPECT_EQ(p0, 60.0);
    EXPECT_EQ(p1, 80.0);
    QanZTorvexShadingIllumination empty;
    EXPECT_EQ(empty.ScaleFalloff(2.0), -1);
    EXPECT_EQ(empty.LimitMinimum(0.3), -1);
    EXPECT_EQ(empty.GetMinimum(), -1.0);
}

TEST(QanZTorvexShading, SensitivityTakesAwayUpToHalf)
{
    for (const int32_t iso : {6400, 102400}) {
        QanZTorvexShading s(Record(21.64), kSensor, iso);
        s.m_Profile = Radii({1.0, 0.9, 0.8, 0.6, 0.45, 0.4, 0.3});
        const double before = 1.0 / s.m_Profile.m_Data[6] - 1.0;
        ASSERT_EQ(s.AttenuateForSensitivity(102400, 50), 0);
        const double after = 1.0 / s.m_Profile.m_Data[6] - 1.0;
        EXPECT_NEAR(after, iso == 6400 ? before : before * 0.5, 1e-12) << iso;
    }
}

TEST(QanZTorvexShading, CurveFromTheCentreToTheEdge)
{
    for (const int32_t type : {2, 3, 4, 5}) {
        SCOPED_TRACE(type);
        QanZTorvexShading s(Record(21.64), kSensor, 200);
        QanZCnvPolyLine curve;
        ASSERT_EQ(s.MakeCurve(&curve, type), 0);
        const int32_t n = curve.GetCount();
        ASSERT_GE(n, 8);
        const _QANZVECTOR2* p = curve.GetPoints();
        EXPECT_EQ(p[0].x, 0.0);
        EXPECT_EQ(p[0].y, 1.0);
        for (int32_t i = 1; i < n; ++i) {
            EXPECT_GT(p[i].x, p[i - 1].x);
            EXPECT_LE(p[i].y, 1.0);
            EXPECT_GE(p[i].y, 0.3 - 1e-12);
        }
        EXPECT_NEAR(p[n - 1].x, 21.64 / s.m_CircleRadius, 1e-12);
        EXPECT_NEAR(p[n - 1].y, s.m_Profile.m_Data[6], 1e-15);
    }
    // No sensor size, no curve.
    QanZTorvexShading none(Record(21.64), QanZTorvexSensorRecord{}, 200);
    QanZCnvPolyLine curve;
    EXPECT_EQ(none.MakeCurve(&curve, 2), -1);
}

TEST(QanZTorvexShadingDebugInfo, WritesNamedProfiles)
{
    testsupport::TempFolder folder;
    QanZTorvexShadingDebugInfo info;
    QanZTorvexShadingIllumination valid(Radii({1, 2}), 2.0, Record(2.0), 2);
    ASSERT_EQ(info.Add(valid, "open"), 0);
    ASSERT_EQ(info.Add(QanZTorvexShadingIllumination(), "none"), 0);
    const std::string path = (folder / "debug.txt").string();
    ASSERT_EQ(info.Write(path.c_str()), 0);
    const std::vector<uint8_t> bytes = testsupport::ReadWholeFile(path);
    EXPECT_EQ(std::string(bytes.begin(), bytes.end()), "open\t1.000000\t0.980000\t\nnone\t\n");
}

} // namespace
