#include "qanbasiclibs/qanz/math/QanZCnvPolarPolyLine.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>

namespace {

constexpr double kPi = 3.14159265358979323846;

QanZVector2 V(double x, double y)
{
    QanZVector2 v;
    v.x = x;
    v.y = y;
    return v;
}

} // namespace

TEST(QanZCnvPolarPolyLine, EmptyAndSinglePair)
{
    QanZCnvPolarPolyLine c;
    QanZVector2 out;
    ASSERT_EQ(c.SetPoints(V(0, 0), nullptr, nullptr, 0), 0);
    c.Convert(V(3, 4), out);
    EXPECT_EQ(out.x, 3.0);
    EXPECT_EQ(c.SetPoints(V(0, 0), nullptr, nullptr, 2), -1);
    EXPECT_EQ(c.SetPoints(V(0, 0), nullptr, nullptr, -1), -1);

    // One pair: turn by 90 degrees and double, everywhere.
    const QanZVector2 in[1] = {V(1, 0)};
    const QanZVector2 to[1] = {V(0, 2)};
    ASSERT_EQ(c.SetPoints(V(0, 0), in, to, 1), 0);
    EXPECT_EQ(c.m_CnvGain.GetCount(), 3);
    for (double a : {-3.0, -1.0, 0.0, 0.5, 2.9}) {
        c.Convert(V(std::cos(a), std::sin(a)), out);
        EXPECT_NEAR(out.x, 2 * std::cos(a + kPi / 2), 1e-9) << a;
        EXPECT_NEAR(out.y, 2 * std::sin(a + kPi / 2), 1e-9) << a;
    }
    c.Convert(V(0, 0), out);
    EXPECT_EQ(out.x, 0.0) << "the centre stays";

    // +3 rad from angle 3: the offset is corrected into (-pi, pi].
    const QanZVector2 in3[1] = {V(std::cos(3.0), std::sin(3.0))};
    const QanZVector2 to3[1] = {V(std::cos(6.0), std::sin(6.0))};
    ASSERT_EQ(c.SetPoints(V(0, 0), in3, to3, 1), 0);
    EXPECT_NEAR(c.m_CnvAngle.GetPoints()[1].y, 3.0, 1e-12);
}

TEST(QanZCnvPolarPolyLine, InterpolatesLinearlyInTheAngleAcrossTheSeam)
{
    QanZCnvPolarPolyLine c;
    const QanZVector2 centre = V(10, 20);
    // Gains 1 at 0 rad and 3 at pi/2; offset 0 and 0.2.
    const QanZVector2 in[2] = {V(11, 20), V(10, 22)};
    const QanZVector2 to[2] = {V(11, 20), V(10 + 6 * std::cos(kPi / 2 + 0.2), 20 + 6 * std::sin(kPi / 2 + 0.2))};
    ASSERT_EQ(c.SetPoints(centre, in, to, 2), 0);
    auto expect = [&](double theta, double gain, double offset) {
        QanZVector2 out;
        c.Convert(V(10 + 5 * std::cos(theta), 20 + 5 * std::sin(theta)), out);
        EXPECT_NEAR(out.x, 10 + 5 * gain * std::cos(theta + offset), 1e-9) << theta;
        EXPECT_NEAR(out.y, 20 + 5 * gain * std::sin(theta + offset), 1e-9) << theta;
    };
    expect(kPi / 4, 2.0, 0.1);
    // Across the seam from pi/2 to 2 pi: the span is 1.5 pi.
    const double t = (kPi - kPi / 2) / (1.5 * kPi);
    expect(kPi, 3.0 + (1.0 - 3.0) * t, 0.2 * (1 - t));
    const double u = (-kPi / 2 - (kPi / 2 - 2 * kPi)) / (1.5 * kPi);
    expect(-kPi / 2, 3.0 + (1.0 - 3.0) * u, 0.2 * (1 - u));
}

TEST(QanZCnvPolarPolyLine, PairsAtTheCentreAreLeftOut)
{
    QanZCnvPolarPolyLine c;
    const QanZVector2 in[2] = {V(0, 0), V(2, 0)};
    const QanZVector2 to[2] = {V(1, 1), V(4, 0)};
    ASSERT_EQ(c.SetPoints(V(0, 0), in, to, 2), 0);
    EXPECT_EQ(c.m_CnvGain.GetCount(), 3) << "only the pair off the centre";
    QanZVector2 out;
    c.Convert(V(0, 3), out);
    EXPECT_NEAR(out.y, 6.0, 1e-9);
    EXPECT_TRUE(std::isfinite(out.x));
    ASSERT_EQ(c.SetPoints(V(0, 0), in, to, 1), 0) << "a grey pair alone: identity";
    c.Convert(V(1, 2), out);
    EXPECT_EQ(out.y, 2.0);
}

TEST(QanZCnvPolarPolyLine, HeightGainGrowsWithTheRadius)
{
    QanZCnvPolarPolyLine25D c;
    const QanZVector3 in[1] = {QanZVector3(10, 0, 50)};
    const QanZVector3 to[1] = {QanZVector3(10, 0, 75)};
    ASSERT_EQ(c.SetPoints(V(0, 0), in, to, 1), 0);
    QanZVector2 out;
    double g = 0.0;
    c.Convert(V(10, 0), out, g);
    EXPECT_NEAR(g, 1.5, 1e-12) << "zout / zin at the control point";
    c.Convert(V(0, 5), out, g);
    EXPECT_NEAR(g, 1.25, 1e-12);
    c.Convert(V(0, 0), out, g);
    EXPECT_EQ(g, 1.0);
    ASSERT_EQ(c.SetPoints(V(0, 0), in, to, 0), 0);
    c.Convert(V(4, 4), out, g);
    EXPECT_EQ(g, 1.0);
    EXPECT_EQ(c.m_CnvHeight.GetCount(), 0);
}

TEST(QanZCnvPolarPolyLine, SelfTestAndScene)
{
    testing::internal::CaptureStdout();
    QanZCnvPolarPolyLine::SelfTest(1.0);
    std::string text = testing::internal::GetCapturedStdout();
    EXPECT_EQ(text.rfind("OK\tTotal=", 0), 0u) << text;
    EXPECT_NE(text.find("(40401回)"), std::string::npos) << text;

    testing::internal::CaptureStdout();
    QanZCnvPolarPolyLine25D::WriteTestScene();
    text = testing::internal::GetCapturedStdout();
    EXPECT_EQ(text.rfind("setup 10 0.5 1;eye 0,50,0 -225,-175,0/4,0,0 0,0,100 112;\n", 0), 0u);
    EXPECT_NE(text.find("line \"→\" 70, 70, 0:0 50, 50, 0:0 1 0,0,0;\n"), std::string::npos);
    size_t grid = 0;
    for (size_t at = text.find(":0 1 "); at != std::string::npos; at = text.find(":0 1 ", at + 1))
        ++grid;
    // 3 axes, 8 arrows and 5115 grid segments.
    EXPECT_EQ(grid, 3u + 8u + 5115u);
    EXPECT_EQ(text.back(), '\n');
}
