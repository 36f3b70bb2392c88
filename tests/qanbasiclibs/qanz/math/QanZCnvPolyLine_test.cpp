#include "qanbasiclibs/qanz/math/QanZCnvPolyLine.h"

#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <vector>

namespace {

QanZCnvPolyLine Curve(std::vector<_QANZVECTOR2> pts, bool sort = false)
{
    QanZCnvPolyLine c;
    EXPECT_EQ(c.SetPoints(pts.data(), static_cast<int32_t>(pts.size()), sort), 0);
    return c;
}

void ExpectPoints(const QanZCnvPolyLine& c, const std::vector<_QANZVECTOR2>& pts)
{
    ASSERT_EQ(c.GetCount(), static_cast<int32_t>(pts.size()));
    for (size_t i = 0; i < pts.size(); ++i) {
        EXPECT_EQ(c.GetPoints()[i].x, pts[i].x) << i;
        EXPECT_EQ(c.GetPoints()[i].y, pts[i].y) << i;
    }
}

TEST(QanZCnvPolyLine, StorageInlineUpTo16PointsThenHeap)
{
    std::vector<_QANZVECTOR2> pts;
    for (int i = 0; i < 17; ++i)
        pts.push_back({i * 1.0, i * 2.0});
    QanZCnvPolyLine c;
    ASSERT_EQ(c.SetPoints(pts.data(), 16, false), 0);
    EXPECT_EQ(c.GetPoints(), c.m_Inline);
    ASSERT_EQ(c.SetPoints(pts.data(), 17, false), 0);
    const _QANZVECTOR2* heap = c.GetPoints();
    EXPECT_NE(heap, c.m_Inline);
    pts[3].y = 100;
    ASSERT_EQ(c.SetPoints(pts.data(), 17, false), 0);
    EXPECT_EQ(c.GetPoints(), heap);
    EXPECT_EQ(c.GetPoints()[3].y, 100.0);
    // Setting a curve from its own points keeps them.
    ASSERT_EQ(c.SetPoints(c.GetPoints(), 16, false), 0);
    EXPECT_EQ(c.GetPoints(), c.m_Inline);
    EXPECT_EQ(c.GetPoints()[3].y, 100.0);
    EXPECT_EQ(c.GetPoints()[15].y, 30.0);
}

TEST(QanZCnvPolyLine, CountOneOrNegativeChangesNothingZeroEmpties)
{
    QanZCnvPolyLine c = Curve({{0, 0}, {1, 1}});
    const _QANZVECTOR2 one{5, 5};
    EXPECT_EQ(c.SetPoints(&one, 1, false), -1);
    EXPECT_EQ(c.SetPoints(&one, -3, false), -1);
    EXPECT_EQ(c.GetCount(), 2);
    EXPECT_EQ(c.SetPoints(nullptr, 0, false), 0);
    EXPECT_EQ(c.GetCount(), 0);
    EXPECT_EQ(c.GetPoints(), nullptr);
    // An empty curve is the identity.
    EXPECT_EQ(c.Calc(0.3), 0.3);
    EXPECT_EQ(c.EvaluateSpline(0.3, true), 0.3);
}

TEST(QanZCnvPolyLine, SortFlagOrdersByX)
{
    const std::vector<_QANZVECTOR2> desc = {{1, 1}, {0.5, 0.7}, {0, 0}};
    ExpectPoints(Curve(desc, true), {{0, 0}, {0.5, 0.7}, {1, 1}});
    // Without the flag the order stays (the end-run flattening assumes rising x).
    QanZCnvPolyLine kept = Curve(desc, false);
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(kept.GetPoints()[i].x, desc[i].x);
    // The quick-sort size sorts too.
    std::vector<_QANZVECTOR2> many;
    for (int i = 19; i >= 0; --i)
        many.push_back({i * 0.1, i * 0.2});
    QanZCnvPolyLine c = Curve(many, true);
    for (int i = 0; i < 20; ++i)
        EXPECT_NEAR(c.GetPoints()[i].x, i * 0.1, 1e-15);
}

TEST(QanZCnvPolyLine, EndRunsAreFlattened)
{
    QanZCnvPolyLine lead = Curve({{0, 5}, {0, 2}, {0, 3}, {1, 1}});
    ExpectPoints(lead, {{0, 5}, {0, 2}, {0, 2}, {1, 1}});
    EXPECT_EQ(lead.Calc(0.0), 2.0);
    EXPECT_EQ(lead.Calc(-1.0), 5.0);
    EXPECT_EQ(lead.Evaluate(-1.0, true), 5.0);

    ExpectPoints(Curve({{0, 0}, {1, 1}, {1, 0.4}, {1, 0.7}}), {{0, 0}, {1, 1}, {1, 1}, {1, 0.7}});
}

TEST(QanZCnvPolyLine, LinearValuesTable)
{
    QanZCnvPolyLine c = Curve({{0, 0}, {0.25, 0.5}, {0.5, 0.6}, {1, 1.2}});
    struct Case {
        double x;
        bool clamp;
        double y;
    };
    const Case cases[] = {
        {0.0, false, 0.0},   {0.125, false, 0.25}, {0.25, false, 0.5},  {0.375, false, 0.55},
        {0.75, false, 0.9},  {1.0, false, 1.2},    {-0.25, false, -0.5}, // first segment extended
        {1.5, false, 1.8},   // last segment extended
        {-0.25, true, 0.0},  {0.9, true, 1.0},     // interpolated 1.08 limited to 1
        {2.0, true, 1.2},    // beyond the last point: its y as it is
    };
    for (const Case& k : cases)
        EXPECT_NEAR(c.Evaluate(k.x, k.clamp), k.y, 1e-15) << k.x << " clamp " << k.clamp;
    // Random order gives the same values as rising order (the remembered segment
    // is only a hint).
    std::mt19937 rng(7);
    std::uniform_real_distribution<double> u(-0.5, 1.5);
    QanZCnvPolyLine fresh = c;
    for (int i = 0; i < 2000; ++i) {
        const double x = u(rng);
        fresh.m_CachedSegment = -1;
        EXPECT_EQ(c.Evaluate(x, false), fresh.Evaluate(x, false)) << x;
    }
}

TEST(QanZCnvPolyLine, TwoPointCurveExtrapolates)
{
    QanZCnvPolyLine c = Curve({{1, 2}, {3, 6}});
    EXPECT_EQ(c.Calc(0.0), 0.0);
    EXPECT_EQ(c.Calc(5.0), 10.0);
}

TEST(QanZCnvPolyLine, SmoothValuesFollowTheSpline)
{
    // The spline through these points was checked against scipy in the spline tests;
    // here the curve must give the spline's inverse lookup.
    QanZCnvPolyLine c = Curve({{0, 0}, {0.25, 0.4}, {0.5, 0.7}, {1, 1}});
    EXPECT_NEAR(c.EvaluateSpline(0.3, false), 0.4711250066301444, 1e-9);
    EXPECT_NEAR(c.EvaluateSpline(0.6, false), 0.7796985364573219, 1e-9);
    EXPECT_NEAR(c.EvaluateSpline(0.25, false), 0.4, 1e-15);
    EXPECT_TRUE(c.m_SplineReady);
    // Outside the points without clamp: a straight line to the neighbouring curve
    // point; with clamp the end values.
    EXPECT_EQ(c.EvaluateSpline(-1.0, true), 0.0);
    EXPECT_EQ(c.EvaluateSpline(2.0, true), 1.0);
    EXPECT_TRUE(std::isfinite(c.EvaluateSpline(-0.1, false)));
    EXPECT_LT(c.EvaluateSpline(-0.1, false), 0.0);
}

TEST(QanZCnvPolyLine, SmoothValueOfTwoPointsIsTheLineNotZero)
{
    QanZCnvPolyLine c = Curve({{0, 0.2}, {1, 0.8}});
    EXPECT_EQ(c.PrepareSpline(), -1);
    EXPECT_NEAR(c.EvaluateSpline(0.5, false), 0.5, 1e-15);
    EXPECT_NEAR(c.EvaluateSpline(2.0, true), 0.8, 1e-15);
    // Near-duplicate points leave two: a line again.
    QanZCnvPolyLine d = Curve({{0, 0}, {0, 0}, {1, 1}});
    EXPECT_NEAR(d.EvaluateSpline(0.25, false), 0.25, 1e-15);
}

TEST(QanZCnvPolyLine, PrepareSplineSkipsNearDuplicates)
{
    QanZCnvPolyLine c = Curve({{0, 0}, {0, 0}, {0.5, 0.7}, {1, 1}});
    ASSERT_EQ(c.PrepareSpline(), 0);
    EXPECT_EQ(c.m_Spline.GetCount(), 3);
    // Changing the points drops the spline.
    const _QANZVECTOR2 pts[] = {{0, 0}, {1, 1}};
    c.SetPoints(pts, 2, false);
    EXPECT_FALSE(c.m_SplineReady);
}

TEST(QanZCnvPolyLine, EqualityIsRelativeToTheFirstCurve)
{
    EXPECT_FALSE(QanZCnvPolyLine::IsEqual(Curve({{0, 0}, {1, 1}}), Curve({{0, 1e-30}, {1, 1}})));
    EXPECT_TRUE(QanZCnvPolyLine::IsEqual(Curve({{0, 1}, {1, 1}}), Curve({{0, 1 + 1e-12}, {1, 1}})));
    EXPECT_FALSE(QanZCnvPolyLine::IsEqual(Curve({{0, 0}, {1, 1}}), Curve({{0, 0}, {0.5, 0.5}, {1, 1}})));
    EXPECT_TRUE(QanZCnvPolyLine::IsEqual(QanZCnvPolyLine(), QanZCnvPolyLine()));
}

TEST(QanZCnvPolyLine, Monotony)
{
    struct Case {
        std::vector<double> y;
        bool monotone;
    };
    const Case cases[] = {
        {{0, 0.5, 0.5}, false}, {{1, 1, 0}, true}, {{0, 0.5, 1}, true}, {{1, 0.5, 0.5}, true}, {{1, 0.5, 0.7}, false},
    };
    for (const Case& k : cases) {
        std::vector<_QANZVECTOR2> pts;
        for (size_t i = 0; i < k.y.size(); ++i)
            pts.push_back({static_cast<double>(i), k.y[i]});
        EXPECT_EQ(Curve(pts).IsMonotone(), k.monotone);
    }
}

TEST(QanZCnvPolyLine, SameCurveComparesAtEachOthersPoints)
{
    QanZCnvPolyLine a = Curve({{0, 0}, {1, 1}});
    QanZCnvPolyLine b = Curve({{0, 0}, {0.5, 0.5}, {1, 1}});
    EXPECT_TRUE(a.IsSameCurve(b, true));
    QanZCnvPolyLine c = Curve({{0, 0}, {0.5, 0.6}, {1, 1}});
    EXPECT_FALSE(a.IsSameCurve(c, false));
    // A point of the other curve beyond this one's range is compared on the
    // extension.
    QanZCnvPolyLine d = Curve({{0, 0}, {1, 1}, {2, 3}});
    EXPECT_FALSE(a.IsSameCurve(d, false));
    EXPECT_TRUE(a.IsSameCurve(QanZCnvPolyLine(), true));
}

TEST(QanZCnvPolyLine, AddPointsAppendsAndSorts)
{
    QanZCnvPolyLine empty;
    const _QANZVECTOR2 extra[] = {{0.5, 0.2}, {2, 2}};
    EXPECT_EQ(empty.AddPoints(extra, 2), -1);
    QanZCnvPolyLine c = Curve({{0, 0}, {1, 1}});
    EXPECT_EQ(c.AddPoints(nullptr, 2), -1);
    EXPECT_EQ(c.AddPoints(extra, 0), -1);
    ASSERT_EQ(c.AddPoints(extra, 2), 0);
    ExpectPoints(c, {{0, 0}, {0.5, 0.2}, {1, 1}, {2, 2}});
}

TEST(QanZCnvPolyLine, ScaledAndOddsCopies)
{
    QanZCnvPolyLine src = Curve({{0, 0}, {0.5, 0.25}, {1, 1}});
    QanZCnvPolyLine c;
    ASSERT_EQ(c.MakeScaled(src, -1, 2), 0);
    ExpectPoints(c, {{-1, 2}, {-0.5, 0.5}, {-0.0, 0}});
    ASSERT_EQ(c.MakeScaled(src, 2, 3), 0);
    ExpectPoints(c, {{0, 0}, {1, 0.75}, {2, 3}});
    // Odds of 0.25 are 1/3; divided by 3 they are 1/9, which is y = 0.1.
    ASSERT_EQ(c.MakeOddsCurve(src, 3), 0);
    EXPECT_EQ(c.GetPoints()[0].y, 0.0);
    EXPECT_NEAR(c.GetPoints()[1].y, 0.1, 1e-15);
    EXPECT_EQ(c.GetPoints()[2].y, 1.0);
    ASSERT_EQ(c.MakeOddsCurve(src, 0), 0);
    EXPECT_EQ(c.GetPoints()[0].y, 0.0);
    EXPECT_EQ(c.GetPoints()[1].y, 1.0);
    // A source of fewer than 2 points empties the copy.
    ASSERT_EQ(c.MakeScaled(QanZCnvPolyLine(), 1, 1), 0);
    EXPECT_EQ(c.GetCount(), 0);
}

TEST(QanZCnvPolyLine, KeysFollowThePoints)
{
    QanZCnvPolyLine a = Curve({{0, 0}, {0.5, 0.3}, {1, 1}});
    QanZCnvPolyLine b = Curve({{0, 0}, {0.5, 0.3}, {1, 1}});
    QanZCnvPolyLine c = Curve({{0, 0}, {0.5, 0.31}, {1, 1}});
    EXPECT_TRUE(a.GetCacheManKey() == b.GetCacheManKey());
    EXPECT_FALSE(a.GetCacheManKey() == c.GetCacheManKey());
    EXPECT_EQ(QanZCnvPolyLine().GetCacheManKey().GetValue(), 0u);

    QanZCacheManKey recipe;
    recipe.AddInt(42);
    a.SetRecipeKey(recipe);
    QanZCnvPolyLine copy(a);
    EXPECT_TRUE(copy.GetRecipeKey() == recipe);
    QanZCnvPolyLine assigned;
    assigned = a;
    EXPECT_TRUE(assigned.GetRecipeKey() == recipe);
    EXPECT_TRUE(assigned.GetCacheManKey() == a.GetCacheManKey());
    const _QANZVECTOR2 pts[] = {{0, 0}, {1, 1}};
    ASSERT_EQ(copy.SetPoints(pts, 2, false), 0);
    EXPECT_EQ(copy.GetRecipeKey().GetValue(), 0u);
    EXPECT_EQ(copy.m_Key.GetValue(), 0u);
}

// A caller's hint gives the same values as the curve's own cursor and leaves
// that cursor alone, whatever the hint starts at.
TEST(QanZCnvPolyLine, CallerHintLeavesTheCursorAlone)
{
    const QanZCnvPolyLine c = Curve({{0, 0}, {0.1, 0.3}, {0.4, 0.5}, {0.5, 0.52}, {0.9, 0.95}, {1, 1}});
    std::mt19937 rng(4);
    std::uniform_real_distribution<double> u(-0.5, 1.5);
    for (int32_t start : {-1, 0, 4, 5, 77}) {
        int32_t hint = start;
        for (int i = 0; i < 500; ++i) {
            const double x = u(rng);
            const double hinted = c.Evaluate(x, false, &hint);
            EXPECT_EQ(c.m_CachedSegment, -1);
            const QanZCnvPolyLine fresh = c;
            EXPECT_EQ(hinted, fresh.Evaluate(x, false)) << x;
        }
    }
}

} // namespace
