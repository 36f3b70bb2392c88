#include "qane/filter/QanERegion.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

namespace {

QanERegion Make(std::initializer_list<_QANZVECTOR2> points)
{
    QanZPolygon2 polygon;
    for (const auto& p : points)
        polygon.AddTail(p);
    QanERegion region;
    region.SetPolygon(&polygon);
    return region;
}

std::vector<_QANZVECTOR2> Points(QanERegion& region)
{
    std::vector<_QANZVECTOR2> out;
    for (int32_t i = 0; i < region.GetPointNum(); ++i)
        out.push_back(region.m_Points.GetAt(i));
    return out;
}

TEST(QanERegion, ExpandMovesEveryEdgeOutwardsWhicheverWayTheOutlineRuns)
{
    for (bool clockwise : {true, false}) {
        QanERegion square = clockwise ? Make({{0, 0}, {10, 0}, {10, 10}, {0, 10}})
                                      : Make({{0, 0}, {0, 10}, {10, 10}, {10, 0}});
        QanERegion grown;
        ASSERT_EQ(square.Expand(grown, 2, 3), 0);
        const QanZRect box = grown.GetBoundRect();
        EXPECT_EQ(box.left, -2);
        EXPECT_EQ(box.top, -3);
        EXPECT_EQ(box.right, 13) << "12 inclusive";
        EXPECT_EQ(box.bottom, 14);
        ASSERT_EQ(grown.GetPointNum(), 4);
        QanERegion shrunk;
        ASSERT_EQ(square.Expand(shrunk, -1, -1), 0);
        EXPECT_EQ(shrunk.GetBoundRect().left, 1);
    }
    QanERegion square = Make({{0, 0}, {10, 0}, {10, 10}, {0, 10}});
    QanERegion same;
    ASSERT_EQ(square.Expand(same, 0, 1e-12), 0);
    EXPECT_EQ(same.GetPointNum(), 4);
    EXPECT_EQ(square.Expand(square, 1, 1), 0) << "the output may be the region itself";
    EXPECT_EQ(square.GetBoundRect().left, -1);
}

TEST(QanERegion, SimplifyDropsCollinearPointsAndTurningAngleGivesTheDirection)
{
    QanERegion r = Make({{0, 0}, {5, 0}, {10, 0}, {10, 10}, {0, 10}});
    QanERegion simple;
    ASSERT_EQ(r.Simplify(simple, 1e-10), 0);
    EXPECT_EQ(simple.GetPointNum(), 4);
    EXPECT_NEAR(r.GetTurningAngle(), 2 * M_PI, 1e-9);
    QanERegion ccw = Make({{0, 0}, {0, 10}, {10, 10}, {10, 0}});
    EXPECT_NEAR(ccw.GetTurningAngle(), -2 * M_PI, 1e-9);
    QanERegion line = Make({{0, 0}, {5, 0}, {10, 0}});
    EXPECT_EQ(line.Simplify(simple, 1e-10), 0) << "an empty result clears";
    EXPECT_EQ(simple.GetPointNum(), 0);
}

TEST(QanERegion, ABowTieSplitsIntoTwoLoopsAndTheLargestIsKept)
{
    // Two loops crossing near (7.1, 5); the right one has more points.
    QanERegion bow = Make({{0, 0}, {20, 14}, {25, 5}, {20, -4}, {0, 10}});
    QanERegion loops[8];
    const int32_t n = bow.DivideClosedRegion(loops, 8);
    ASSERT_EQ(n, 2);
    QanERegion largest;
    ASSERT_EQ(bow.KeepLargestLoop(largest), 0);
    EXPECT_EQ(largest.GetPointNum(), 4);
    const QanZRect box = largest.GetBoundRect();
    EXPECT_EQ(box.left, 7);
    EXPECT_EQ(box.right, 26);
}

TEST(QanERegion, PolygonsOfOneOrTwoPointsAreRefused)
{
    QanZPolygon2 two;
    two.AddTail({1, 1});
    two.AddTail({2, 2});
    QanERegion region = Make({{0, 0}, {4, 0}, {4, 4}});
    EXPECT_EQ(region.SetPolygon(&two), -1);
    EXPECT_EQ(region.GetPointNum(), 3);
    EXPECT_EQ(region.SetPolygon(nullptr), 0);
    EXPECT_EQ(region.GetPointNum(), 0);
    QanERegion fromTwo(&two);
    EXPECT_EQ(fromTwo.GetPointNum(), 0);
    double x[4];
    QanERegion tri = Make({{0, 0}, {8, 0}, {0, 8}});
    EXPECT_EQ(tri.GetCrossPointsH(2, x, 4), 2);
    EXPECT_EQ(x[1], 6);
    EXPECT_EQ(Points(tri).size(), 3u);
}

} // namespace

TEST(QanERegion, AssignmentCopiesThePointsInOrder)
{
    QanERegion five = Make({{0, 0}, {4, 0}, {5, 3}, {2, 5}, {0, 3}});
    QanERegion empty;
    five = empty;
    EXPECT_EQ(five.GetPointNum(), 0);
    QanERegion tri = Make({{1, 1}, {9, 2}, {3, 7}});
    QanERegion target = Make({{0, 0}, {4, 0}, {5, 3}, {2, 5}, {0, 3}});
    target = tri;
    const auto got = Points(target);
    ASSERT_EQ(got.size(), 3u);
    EXPECT_EQ(got[1].x, 9);
    EXPECT_EQ(got[2].y, 7);
    const QanERegion& same = target;
    target = same;
    EXPECT_EQ(target.GetPointNum(), 3);
}
