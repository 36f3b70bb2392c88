#include "qanbasiclibs/qanz/tccb/QanZSegmentDistance.h"

#include <gtest/gtest.h>

#include <cmath>

namespace {

QanZLineSegment Segment(double x0, double y0, double x1, double y1, int32_t mode = QanZLineSegment::kModeSegment)
{
    QanZLineSegment s;
    s.x0 = x0;
    s.y0 = y0;
    s.x1 = x1;
    s.y1 = y1;
    s.mode = mode;
    if (x1 != x0) {
        s.slope = (y1 - y0) / (x1 - x0);
        s.intercept = y0 - s.slope * x0;
    }
    return s;
}

TEST(QanZSegmentDistance, DistancesNearestPointsAndOvershoot)
{
    struct Case {
        const char* name;
        QanZLineSegment segment;
        QanZPointD point;
        double distance;
        QanZPointD nearest;
        double overshoot;
    };
    const double r2 = std::sqrt(2.0);
    const Case cases[] = {
        {"above a horizontal segment", Segment(0, 0, 10, 0), {5, 5}, 5, {5, 0}, 0},
        {"past the end of a horizontal segment", Segment(0, 0, 10, 0), {15, 0}, 5, {10, 0}, 5},
        {"before the start of a reversed segment", Segment(10, 0, 0, 0), {-3, 4}, 5, {0, 0}, 3},
        {"beside a vertical segment", Segment(2, 0, 2, 10), {5, 4}, 3, {2, 4}, 0},
        {"below a vertical segment", Segment(2, 0, 2, 10), {2, 14}, 4, {2, 10}, 4},
        {"beside an oblique segment", Segment(0, 0, 10, 10), {0, 2}, r2, {1, 1}, 0},
        {"past an oblique segment", Segment(0, 0, 10, 10), {12, 12}, 2 * r2, {10, 10}, 2 * r2},
        {"the infinite line has no ends", Segment(0, 0, 10, 0, QanZLineSegment::kModeLine), {15, 3}, 3, {15, 0}, 0},
        {"no segment", Segment(0, 0, 10, 0, QanZLineSegment::kModeNone), {1, 1}, 2147483647.0, {0, 0}, 0},
        {"a point segment is its start", Segment(3, 4, 3, 4), {6, 8}, 5, {3, 4}, 0},
    };
    for (Case c : cases) {
        QanZPointD nearest{-99, -99};
        double overshoot = -1;
        const double d = SegmentDistance(c.segment, c.point, &nearest, &overshoot);
        EXPECT_NEAR(d, c.distance, 1e-9) << c.name;
        EXPECT_NEAR(nearest.x, c.nearest.x, 1e-9) << c.name;
        EXPECT_NEAR(nearest.y, c.nearest.y, 1e-9) << c.name;
        EXPECT_NEAR(overshoot, c.overshoot, 1e-9) << c.name;
        // The optional outputs may be left out.
        EXPECT_NEAR(SegmentDistance(c.segment, c.point, nullptr, nullptr), c.distance, 1e-9) << c.name;
    }
}

TEST(QanZSegmentDistance, NormAndNormalSlopeAreCachedInTheRecord)
{
    QanZLineSegment s = Segment(0, 0, 4, 8);
    SegmentDistance(s, {1, 1}, nullptr, nullptr);
    EXPECT_DOUBLE_EQ(s.norm, std::sqrt(5.0));
    EXPECT_DOUBLE_EQ(s.normalSlope, -0.5);
    QanZLineSegment h = Segment(0, 0, 4, 0);
    SegmentDistance(h, {1, 1}, nullptr, nullptr);
    EXPECT_DOUBLE_EQ(h.norm, 1.0);
    EXPECT_DOUBLE_EQ(h.normalSlope, 0.0);
}

} // namespace
