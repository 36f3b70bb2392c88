#include "qanbasiclibs/qanz/drawing/QanZPolygonRect.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

namespace {

void ExpectRect(const _QANZRECTW& r, double l, double t, double rt, double b, double tolerance = 1e-9)
{
    EXPECT_NEAR(r.left, l, tolerance);
    EXPECT_NEAR(r.top, t, tolerance);
    EXPECT_NEAR(r.right, rt, tolerance);
    EXPECT_NEAR(r.bottom, b, tolerance);
}

TEST(QanZPolygonRect, BoundRect)
{
    const _QANZVECTOR2 p[] = {{3, -1}, {-2, 4}, {7, 2}};
    _QANZRECTW r{9, 9, 9, 9};
    ASSERT_EQ(GetPolygonBoundRect(&r, p, 3), 0);
    ExpectRect(r, -2, -1, 7, 4);
    const _QANZVECTOR2 flat[] = {{0, 1}, {5, 1}, {9, 1}};
    _QANZRECTW keep{9, 9, 9, 9};
    EXPECT_EQ(GetPolygonBoundRect(&keep, flat, 3), -1);
    EXPECT_EQ(GetPolygonBoundRect(&keep, p, 1), -1);
    EXPECT_EQ(GetPolygonBoundRect(&keep, nullptr, 3), -1);
    ExpectRect(keep, 9, 9, 9, 9, 0);
}

TEST(QanZPolygonRect, ShrinkByVertices)
{
    // Only (2, 8) is inside (a point on the right or bottom edge does not cut):
    // above 80, below 20, left 20, right 80; above wins the tie.
    const _QANZRECTW start{0, 0, 10, 10};
    const _QANZVECTOR2 p[] = {{2, 8}, {10, 10}};
    _QANZRECTW r;
    ASSERT_EQ(ShrinkRectByVertices(&r, p, 2, &start), 0);
    ExpectRect(r, 0, 0, 10, 8);
    // A point on the left edge counts as inside, but its best cut (the left
    // side onto itself) keeps the whole area.
    const _QANZVECTOR2 edge[] = {{0, 3}, {20, 20}};
    ASSERT_EQ(ShrinkRectByVertices(&r, edge, 2, &start), 0);
    ExpectRect(r, 0, 0, 10, 10);

    // The second form measures the areas on the start rectangle, so it differs
    // from the second inside vertex on. (2, 8) cuts the bottom in both: (0, 0,
    // 10, 8). (7, 3) on that: above 30, below 50, left 56, right 24 -> right =
    // 7. On the start rectangle: above 30, below 70, left 70, right 30 -> below
    // wins the tie with left -> top = 3.
    const _QANZVECTOR2 q[] = {{2, 8}, {7, 3}};
    _QANZRECTW a, b;
    ASSERT_EQ(ShrinkRectByVertices(&a, q, 2, &start), 0);
    ASSERT_EQ(ShrinkRectByVertices2(&b, q, 2, &start), 0);
    ExpectRect(a, 0, 0, 7, 8);
    ExpectRect(b, 0, 3, 10, 8);

    // Without a start rectangle the bounding rectangle of the points is used.
    const _QANZVECTOR2 tri[] = {{0, 0}, {10, 0}, {5, 10}, {4, 4}};
    ASSERT_EQ(ShrinkRectByVertices(&a, tri, 4, nullptr), 0);
    // (4, 4) on (0, 0, 10, 10): above 40, below 60, left 40, right 60 -> top = 4.
    ExpectRect(a, 0, 4, 10, 10);
    EXPECT_EQ(ShrinkRectByVertices(&a, tri, 1, nullptr), -1);
}

TEST(QanZPolygonRect, MaxAspectRectInPolygon)
{
    // A rectangle outline with its own aspect: the rays hit the corners and no
    // vertex lies strictly inside.
    const _QANZVECTOR2 box[] = {{0, 0}, {400, 0}, {400, 300}, {0, 300}, {0, 0}};
    for (int32_t n : {4, 5}) {
        _QANZRECTW r;
        ASSERT_EQ(CalcMaxAspectRectInPolygon(&r, box, n, 4.0 / 3.0, nullptr), 0) << n;
        ExpectRect(r, 0, 0, 400, 300);
        ASSERT_EQ(CalcMaxAspectRectInPolygon2(&r, box, n, 4.0 / 3.0, nullptr), 0) << n;
        ExpectRect(r, 0, 0, 400, 300);
    }
    const _QANZVECTOR2 line[] = {{0, 5}, {10, 5}, {20, 5}};
    _QANZRECTW keep{1, 2, 3, 4};
    EXPECT_EQ(CalcMaxAspectRectInPolygon(&keep, line, 3, 1.0, nullptr), -1);
    ExpectRect(keep, 1, 2, 3, 4, 0);

    // A barrel-shaped outline (edges bulging inwards) around (0, 0): the result
    // lies inside the outline and is larger than the rectangle of the inner
    // edge points alone.
    std::vector<_QANZVECTOR2> barrel;
    auto push = [&barrel](double x, double y) {
        const double r2 = (x * x + y * y) / (200.0 * 200.0);
        const double k = 1.0 - 0.1 * r2;
        barrel.push_back({x * k, y * k});
    };
    for (int32_t i = 0; i <= 20; ++i)
        push(-200 + 20 * i, -150);
    for (int32_t i = 1; i <= 15; ++i)
        push(200, -150 + 20 * i);
    for (int32_t i = 1; i <= 20; ++i)
        push(200 - 20 * i, 150);
    for (int32_t i = 1; i < 15; ++i)
        push(-200, 150 - 20 * i);
    _QANZRECTW r;
    ASSERT_EQ(CalcMaxAspectRectInPolygon(&r, barrel.data(), static_cast<int32_t>(barrel.size()), 4.0 / 3.0, nullptr),
              0);
    EXPECT_GT(r.right - r.left, 0.0);
    // No vertex strictly inside the result.
    for (const _QANZVECTOR2& p : barrel)
        EXPECT_FALSE(r.left < p.x && p.x < r.right && r.top < p.y && p.y < r.bottom) << p.x << "," << p.y;
    // The corners lie inside the convex outline: within the scaled corners of
    // the image rectangle.
    EXPECT_GE(r.left, -200 * 0.85 - 1e-9);
    EXPECT_LE(r.right, 200 * 0.85 + 1e-9);
}

} // namespace
