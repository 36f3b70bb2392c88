#include "qanbasiclibs/qanz/math/QanZSpline.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "qanbasiclibs/qanz/core/QanZPolygon2.h"

namespace {

// Expected values below come from scipy.interpolate.CubicSpline (natural and
// periodic end conditions) over the same knots; the inverse lookups from brentq on
// that spline.

TEST(QanZSpline, NaturalTableMatchesIndependentSpline)
{
    QanZSpline s;
    const double x[] = {0, 1, 2.5, 4, 5};
    const double y[] = {0, 2, 1, 3, 2.5};
    ASSERT_TRUE(s.Alloc(5));
    for (int i = 0; i < 5; ++i) {
        s.m_X[i] = x[i];
        s.m_Y[i] = y[i];
    }
    ASSERT_TRUE(s.MakeUpTable());
    struct Case {
        double v, value, slope;
    };
    const Case cases[] = {
        {-0.5, -1.2738970588235294, 2.1825980392156863}, // extrapolated by the first cubic
        {0.3, 0.7993970588235294, 2.533186274509804},
        {1.7, 1.6209934640522876, -1.1689215686274512},
        {3.2, 1.8323137254901967, 1.7709803921568628},
        {4.9, 2.6058088235294115, -1.0468137254901964},
        {5.5, 2.038602941176471, -0.6409313725490193},
    };
    for (const Case& c : cases) {
        double slope = 0;
        EXPECT_NEAR(s.Interpolate(c.v, s.m_X, s.m_Y, s.m_Z, &slope), c.value, 1e-12) << c.v;
        EXPECT_NEAR(slope, c.slope, 1e-12) << c.v;
        EXPECT_NEAR(s.Calc(c.v), c.value, 1e-12) << c.v;
    }
    for (int i = 0; i < 5; ++i)
        EXPECT_NEAR(s.Calc(x[i]), y[i], 1e-14);
}

TEST(QanZSpline, NaturalTableRefusesRepeatedKnots)
{
    QanZSpline s;
    ASSERT_TRUE(s.Alloc(3));
    const double x[] = {0, 1, 1};
    for (int i = 0; i < 3; ++i) {
        s.m_X[i] = x[i];
        s.m_Y[i] = i;
    }
    EXPECT_FALSE(s.MakeUpTable());
}

TEST(QanZSpline, OpenCurveMatchesIndependentSpline)
{
    QanZSpline s;
    const double x[] = {0, 1, 3, 4, 6};
    const double y[] = {0, 2, 3, 1, 2};
    ASSERT_GT(s.SetCurve(5, x, y, 0.0, 11), 0);
    EXPECT_NEAR(s.GetTotalLength(), 8.94427190999916, 1e-12);
    struct Case {
        double t, x, y, dx, dy;
    };
    const Case cases[] = {
        {0.1, 0.28, 0.8, 3.257142857142857, 8.0},
        {0.37, 1.9828205714285712, 2.849408, 8.799085714285715, 5.2352},
        {0.5, 3.0, 3.0, 6.000000000000001, -4.0},
        {0.8, 4.297142857142857, 0.912, 6.685714285714288, 0.3200000000000034},
    };
    for (const Case& c : cases) {
        _QANZVECTOR2 p{};
        double dx = 0, dy = 0;
        ASSERT_TRUE(s.GetPoint(c.t, &p, &dx, &dy));
        EXPECT_NEAR(p.x, c.x, 1e-12) << c.t;
        EXPECT_NEAR(p.y, c.y, 1e-12) << c.t;
        EXPECT_NEAR(dx, c.dx, 1e-11) << c.t;
        EXPECT_NEAR(dy, c.dy, 1e-11) << c.t;
    }
    EXPECT_FALSE(s.GetPoint(-0.01, static_cast<_QANZVECTOR2*>(nullptr)));
    EXPECT_FALSE(s.GetPoint(1.01, static_cast<_QANZVECTOR2*>(nullptr)));
    EXPECT_DOUBLE_EQ(s.GetT(0), 0.0);
    EXPECT_DOUBLE_EQ(s.GetT(4), 1.0);
    EXPECT_DOUBLE_EQ(s.GetT(5), -1.0);
    EXPECT_DOUBLE_EQ(s.GetT(-1), -1.0);
}

TEST(QanZSpline, ClosedCurveMatchesIndependentPeriodicSpline)
{
    QanZSpline s;
    const double x[] = {0, 2, 2, 0.5};
    const double y[] = {0, 0, 1, 1.5};
    ASSERT_GT(s.SetLoop(4, x, y, 0.0, 5), 0);
    EXPECT_NEAR(s.GetTotalLength(), 6.16227766016838, 1e-12);
    struct Case {
        double t, x, y;
    };
    const Case cases[] = {
        {0.1, 0.530526827193979, -0.35487878586510024},
        {0.3, 1.8960069561041373, -0.11531499736106182},
        {0.62, 1.2958994496065308, 1.5470469386867107},
        {0.9, -0.09108394298212513, 0.6242517941203278},
    };
    for (const Case& c : cases) {
        double px = 0, py = 0, dx = 1, dy = 1;
        ASSERT_TRUE(s.GetPoint(c.t, &px, &py, &dx, &dy));
        EXPECT_NEAR(px, c.x, 1e-12) << c.t;
        EXPECT_NEAR(py, c.y, 1e-12) << c.t;
        EXPECT_EQ(dx, 0.0);
        EXPECT_EQ(dy, 0.0);
    }
    // One period on gives the same value; a far or infinite parameter ends.
    EXPECT_NEAR(s.InterpolatePeriodic(1.1, s.m_T, s.m_X, s.m_ZX), 0.530526827193979, 1e-12);
    EXPECT_NEAR(s.InterpolatePeriodic(-0.9, s.m_T, s.m_X, s.m_ZX), 0.530526827193979, 1e-12);
    EXPECT_NEAR(s.InterpolatePeriodic(s.m_T[0] + 1.0, s.m_T, s.m_X, s.m_ZX), s.m_X[0], 1e-12);
    EXPECT_TRUE(std::isfinite(s.InterpolatePeriodic(1e300, s.m_T, s.m_X, s.m_ZX)) ||
                std::isnan(s.InterpolatePeriodic(1e300, s.m_T, s.m_X, s.m_ZX)));
    EXPECT_TRUE(std::isnan(s.InterpolatePeriodic(INFINITY, s.m_T, s.m_X, s.m_ZX)));
}

TEST(QanZSpline, CollinearPointsGiveStraightCurve)
{
    QanZSpline s;
    const double x[] = {0, 1, 2};
    const double y[] = {0, 1, 2};
    ASSERT_GT(s.SetCurve(3, x, y, 0.0, 3), 0);
    EXPECT_DOUBLE_EQ(s.GetT(1), 0.5);
    for (int i = 0; i < 3; ++i) {
        EXPECT_NEAR(s.m_ZX[i], 0.0, 1e-15);
        EXPECT_NEAR(s.m_ZY[i], 0.0, 1e-15);
    }
}

// Walks the whole curve from GetFirst; returns the parameters (x of the points of a
// curve whose x equals its parameter).
std::vector<double> Walk(QanZSpline& s)
{
    std::vector<double> out;
    double x = 0, y = 0;
    if (!s.GetFirst(&x, &y))
        return out;
    out.push_back(x);
    while (s.GetNext(&x, &y))
        out.push_back(x);
    return out;
}

TEST(QanZSpline, WalkYieldsTheCountedPointsEndingAtOne)
{
    // x = t along a straight line, so the walked x values are the parameters.
    const double x[] = {0, 0.5, 1};
    const double y[] = {0, 0, 0};
    struct Case {
        int division;
        int expected;
    };
    const Case cases[] = {{9, 9}, {11, 11}, {50, 50}, {3, 3}, {100, 100}};
    for (const Case& c : cases) {
        QanZSpline s;
        ASSERT_EQ(s.SetCurve(3, x, y, 0.0, c.division), c.expected) << c.division;
        const std::vector<double> t = Walk(s);
        ASSERT_EQ(static_cast<int>(t.size()), c.expected) << c.division;
        EXPECT_EQ(t.front(), 0.0);
        EXPECT_EQ(t.back(), 1.0);
        EXPECT_NEAR(t[1], 1.0 / (c.division - 1), 1e-15);
        EXPECT_FALSE(s.GetNext(static_cast<_QANZVECTOR2*>(nullptr)));
    }
}

TEST(QanZSpline, NextAloneStartsAtZero)
{
    const double x[] = {0, 0.5, 1};
    const double y[] = {0, 0, 0};
    QanZSpline s;
    ASSERT_EQ(s.SetCurve(3, x, y, 0.0, 9), 9);
    EXPECT_DOUBLE_EQ(s.GetStep(), 0.125);
    int count = 0;
    double px = -1, py = 0, first = -1, last = -1;
    while (s.GetNext(&px, &py)) {
        if (count == 0)
            first = px;
        last = px;
        ++count;
    }
    EXPECT_EQ(count, 9);
    EXPECT_EQ(first, 0.0);
    EXPECT_EQ(last, 1.0);
}

TEST(QanZSpline, StepLengthSetsTheWalk)
{
    const double x[] = {0, 5, 10};
    const double y[] = {0, 0, 0};
    QanZSpline s;
    // Length 10, step 1: 11 points.
    ASSERT_EQ(s.SetCurve(3, x, y, 1.0, 0), 11);
    EXPECT_EQ(static_cast<int>(Walk(s).size()), 11);
    // A step far below the length still sets the curve; the count saturates.
    ASSERT_EQ(s.SetCurve(3, x, y, 1e-300, 0), 2147483646);
    double v = 0;
    EXPECT_TRUE(s.GetY(5.0, &v));
}

TEST(QanZSpline, ClosedSquareWalksItsCornersAndCloses)
{
    const double x[] = {0, 1, 1, 0};
    const double y[] = {0, 0, 1, 1};
    QanZSpline s;
    ASSERT_EQ(s.SetLoop(4, x, y, 0.0, 5), 4);
    EXPECT_DOUBLE_EQ(s.GetStep(), 0.25);
    std::vector<_QANZVECTOR2> pts;
    _QANZVECTOR2 p{};
    ASSERT_TRUE(s.GetFirst(&p));
    pts.push_back(p);
    while (s.GetNext(&p))
        pts.push_back(p);
    ASSERT_EQ(pts.size(), 5u);
    for (int i = 0; i < 4; ++i) {
        EXPECT_NEAR(pts[i].x, x[i], 1e-12);
        EXPECT_NEAR(pts[i].y, y[i], 1e-12);
    }
    EXPECT_NEAR(pts[4].x, pts[0].x, 1e-12);
    EXPECT_NEAR(pts[4].y, pts[0].y, 1e-12);
    // A loop given with its closing point repeated is the same loop.
    const double xc[] = {0, 1, 1, 0, 0};
    const double yc[] = {0, 0, 1, 1, 0};
    QanZSpline c;
    ASSERT_EQ(c.SetLoop(5, xc, yc, 0.0, 5), 4);
    EXPECT_EQ(c.GetCount(), 4);
}

TEST(QanZSpline, FailedSetsLeaveNoCurve)
{
    const double good[] = {0, 1, 2, 3};
    struct Case {
        const char* name;
        int n;
        double x[4];
        double y[4];
        double stepLength;
        int division;
    };
    const Case cases[] = {
        {"two points", 2, {0, 1}, {0, 1}, 0.0, 5},
        {"all coincide", 4, {1, 1, 1, 1}, {2, 2, 2, 2}, 0.0, 5},
        {"one moving segment", 4, {0, 0, 1, 1}, {0, 0, 1, 1}, 0.0, 5},
        {"division below 3", 3, {0, 1, 2}, {0, 1, 0}, 0.0, 2},
        {"negative step", 3, {0, 1, 2}, {0, 1, 0}, -1.0, 5},
        {"negative division", 3, {0, 1, 2}, {0, 1, 0}, 0.5, -1},
        {"step underflows to 0", 3, {0, 1, 2}, {0, 1, 0}, 5e-324, 0},
        {"NaN step", 3, {0, 1, 2}, {0, 1, 0}, NAN, 0},
    };
    for (const Case& c : cases) {
        QanZSpline s;
        ASSERT_GT(s.SetCurve(4, good, good, 0.0, 5), 0);
        EXPECT_EQ(s.SetCurve(c.n, c.x, c.y, c.stepLength, c.division), 0) << c.name;
        EXPECT_EQ(s.GetMode(), QanZSpline::kModeNone) << c.name;
        EXPECT_EQ(s.GetCount(), 0) << c.name;
        double px = 0, py = 0, y = 0;
        EXPECT_FALSE(s.GetFirst(&px, &py)) << c.name;
        EXPECT_FALSE(s.GetNext(&px, &py)) << c.name;
        EXPECT_FALSE(s.GetPoint(0.5, &px, &py)) << c.name;
        EXPECT_FALSE(s.GetY(1.5, &y)) << c.name;
        EXPECT_EQ(s.GetT(0), -1.0) << c.name;
    }
}

TEST(QanZSpline, RepeatedPointsAreDroppedNotTurnedIntoNaN)
{
    const double x[] = {0, 0, 0.5, 0.5, 1};
    const double y[] = {0, 0, 0.7, 0.7, 1};
    QanZSpline s;
    ASSERT_GT(s.SetCurve(5, x, y, 0.01, 0), 0);
    EXPECT_EQ(s.GetCount(), 3);
    double px = 0, py = 0;
    ASSERT_TRUE(s.GetFirst(&px, &py));
    while (s.GetNext(&px, &py)) {
        ASSERT_TRUE(std::isfinite(px));
        ASSERT_TRUE(std::isfinite(py));
    }
    EXPECT_NEAR(px, 1.0, 1e-15);
    EXPECT_NEAR(py, 1.0, 1e-15);
}

TEST(QanZSpline, AllocNeedsThreePoints)
{
    QanZSpline s;
    EXPECT_FALSE(s.Alloc(2));
    EXPECT_TRUE(s.Alloc(3));
    EXPECT_EQ(s.GetCount(), 3);
}

TEST(QanZSpline, InverseLookupMatchesIndependentSolution)
{
    const double x[] = {0, 0.25, 0.5, 1};
    const double y[] = {0, 0.4, 0.7, 1};
    QanZSpline s;
    ASSERT_GT(s.SetCurve(4, x, y, 0.01, 0), 0);
    struct Case {
        double x, y;
    };
    const Case cases[] = {
        {0.1, 0.16626603573708798},
        {0.3, 0.4711250066301444},
        {0.6, 0.7796985364573219},
        {0.95, 0.975950481621757},
        {0.25, 0.4}, // a control point's own y without bisection
        {0.0, 0.0},
        {1.0, 1.0},
    };
    for (const Case& c : cases) {
        double v = -1;
        ASSERT_TRUE(s.GetY(c.x, &v)) << c.x;
        EXPECT_NEAR(v, c.y, 1e-9) << c.x;
    }
    double v = 0;
    double lo[2] = {-1, -1}, hi[2] = {-1, -1};
    EXPECT_FALSE(s.GetY(-0.5, &v, nullptr, nullptr, lo, hi));
    EXPECT_EQ(lo[0], 0.0);
    EXPECT_EQ(lo[1], 0.0);
    double cx = 0, cy = 0;
    s.CalcCurve(0.01, &cx, &cy, nullptr, nullptr);
    EXPECT_EQ(hi[0], cx);
    EXPECT_EQ(hi[1], cy);
    EXPECT_FALSE(s.GetY(1.5, &v, nullptr, nullptr, lo, hi));
    EXPECT_EQ(hi[0], 1.0);
    EXPECT_EQ(hi[1], 1.0);
    EXPECT_FALSE(s.GetY(NAN, &v, nullptr, nullptr, lo, hi));
}

TEST(QanZSpline, BoundRectHoldsTheOvershoot)
{
    const double x[] = {0, 1, 3, 4, 6};
    const double y[] = {0, 2, 3, 1, 2};
    QanZSpline s;
    ASSERT_GT(s.SetCurve(5, x, y, 0.0, 200), 0);
    const QanZRectW r = s.GetBoundRect();
    // Dense sampling never leaves the rectangle and comes close to each side.
    double minX = 1e9, maxX = -1e9, minY = 1e9, maxY = -1e9;
    for (int i = 0; i <= 100000; ++i) {
        double px = 0, py = 0;
        s.CalcCurve(i / 100000.0, &px, &py, nullptr, nullptr);
        minX = std::min(minX, px);
        maxX = std::max(maxX, px);
        minY = std::min(minY, py);
        maxY = std::max(maxY, py);
    }
    EXPECT_LE(r.left, minX + 1e-12);
    EXPECT_GE(r.right, maxX - 1e-12);
    EXPECT_LE(r.top, minY + 1e-12);
    EXPECT_GE(r.bottom, maxY - 1e-12);
    EXPECT_NEAR(r.left, minX, 1e-6);
    EXPECT_NEAR(r.right, maxX, 1e-6);
    EXPECT_NEAR(r.top, minY, 1e-6);
    EXPECT_NEAR(r.bottom, maxY, 1e-6);
    EXPECT_GT(r.bottom, 3.0); // the cubic overshoots the top point
}

TEST(QanZSpline2, TwoPointsWalkStartThenEnd)
{
    QanZSpline2 s;
    const double x[] = {1, 4};
    const double y[] = {2, 6};
    EXPECT_EQ(s.SetCurve(2, x, y, 0.0, 10), 2);
    EXPECT_DOUBLE_EQ(s.GetLineLength(), 5.0);
    EXPECT_DOUBLE_EQ(s.GetTotalLength(), 5.0);
    EXPECT_EQ(s.GetStepCount(), 2);
    _QANZVECTOR2 p{};
    double dx = 0, dy = 0;
    ASSERT_TRUE(s.GetFirst(&p, &dx, &dy));
    EXPECT_EQ(p.x, 1.0);
    EXPECT_EQ(p.y, 2.0);
    EXPECT_EQ(dx, 3.0);
    EXPECT_EQ(dy, 4.0);
    ASSERT_TRUE(s.GetNext(&p));
    EXPECT_EQ(p.x, 4.0);
    EXPECT_EQ(p.y, 6.0);
    EXPECT_FALSE(s.GetNext(&p));
    ASSERT_TRUE(s.GetPoint(0.5, &p));
    EXPECT_EQ(p.x, 2.5);
    EXPECT_EQ(p.y, 4.0);
    EXPECT_FALSE(s.GetPoint(1.5, &p));
    EXPECT_EQ(s.GetT(0), 0.0);
    EXPECT_EQ(s.GetT(1), 1.0);
    EXPECT_EQ(s.GetT(2), -1.0);
}

TEST(QanZSpline2, FivePointsAfterALineWalkTheSpline)
{
    QanZSpline2 s;
    const double lx[] = {0, 1};
    ASSERT_EQ(s.SetCurve(2, lx, lx, 0.0, 10), 2);
    const double x[] = {0, 1, 3, 4, 6};
    const double y[] = {0, 2, 3, 1, 2};
    ASSERT_EQ(s.SetCurve(5, x, y, 0.0, 50), 50);
    EXPECT_FALSE(s.m_LineMode);
    int count = 0;
    _QANZVECTOR2 p{};
    ASSERT_TRUE(s.GetFirst(&p));
    ++count;
    while (s.GetNext(&p))
        ++count;
    EXPECT_EQ(count, 50);
    EXPECT_NEAR(p.x, 6.0, 1e-12);
    EXPECT_NEAR(p.y, 2.0, 1e-12);
    EXPECT_EQ(s.GetStepCount(), 49);
}

TEST(QanZSpline2, PointListFormsMatchTheArrays)
{
    const double x[] = {0, 1, 3, 4, 6};
    const double y[] = {0, 2, 3, 1, 2};
    QanZPolygon2 list;
    for (int i = 0; i < 5; ++i)
        list.AddTail({x[i], y[i]});
    QanZSpline2 a;
    QanZSpline2 b;
    ASSERT_EQ(a.SetCurve(list, 0.0, 11), b.SetCurve(5, x, y, 0.0, 11));
    for (int i = 0; i <= 10; ++i) {
        _QANZVECTOR2 pa{}, pb{};
        ASSERT_TRUE(a.GetPoint(i / 10.0, &pa));
        ASSERT_TRUE(b.GetPoint(i / 10.0, &pb));
        EXPECT_EQ(pa.x, pb.x);
        EXPECT_EQ(pa.y, pb.y);
    }
    ASSERT_EQ(a.SetLoop(list, 0.0, 9), 8);
    EXPECT_EQ(a.GetMode(), QanZSpline::kModeClosed);
    QanZPolygon2 two;
    two.AddTail({1, 1});
    two.AddTail({2, 3});
    EXPECT_EQ(a.SetCurve(two, 0.0, 5), 2);
    EXPECT_TRUE(a.m_LineMode);
    QanZSpline plain;
    EXPECT_EQ(plain.SetCurve(two, 0.0, 5), 0);
}

} // namespace
