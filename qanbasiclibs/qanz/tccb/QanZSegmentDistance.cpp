#include "qanbasiclibs/qanz/tccb/QanZSegmentDistance.h"

#include <cmath>

double SegmentDistance(QanZLineSegment& s, const QanZPointD& p, QanZPointD* nearest, double* overshoot)
{
    QanZPointD near;
    double over = 0.0;
    double distance = 0.0;
    const double dx = s.x1 - s.x0;
    const double dy = s.y1 - s.y0;
    if (dx * dx + dy * dy <= (s.x0 * s.x0 + s.y0 * s.y0) * 1e-20) {
        near = {s.x0, s.y0};
        distance = std::hypot(p.x - s.x0, p.y - s.y0);
    } else {
        const bool vertical = s.x0 == s.x1;
        const bool horizontal = !vertical && s.slope == 0.0;
        if (!vertical) {
            if (s.norm == 0.0)
                s.norm = std::sqrt(s.slope * s.slope + 1.0);
            if (s.normalSlope == 0.0 && s.slope != 0.0)
                s.normalSlope = -1.0 / s.slope;
        }
        const double perpendicular =
            vertical ? std::fabs(p.x - s.x0) : std::fabs(p.y - p.x * s.slope - s.intercept) / s.norm;
        QanZPointD foot;
        if (vertical) {
            foot = {s.x0, p.y};
        } else if (horizontal) {
            foot = {p.x, s.y0};
        } else {
            foot.x = -(s.intercept - (p.y - p.x * s.normalSlope)) / (s.slope - s.normalSlope);
            foot.y = s.slope * foot.x + s.intercept;
        }
        if (s.mode == QanZLineSegment::kModeNone) {
            distance = 2147483647.0;
            near = {0.0, 0.0};
        } else if (s.mode == QanZLineSegment::kModeLine) {
            distance = perpendicular;
            near = foot;
        } else {
            // Compared along the segment: by y for a vertical one, else by x.
            const double a = vertical ? s.y0 : s.x0;
            const double b = vertical ? s.y1 : s.x1;
            const double f = vertical ? foot.y : foot.x;
            const bool aFirst = a <= b;
            const double low = aFirst ? a : b;
            const double high = aFirst ? b : a;
            const QanZPointD start{s.x0, s.y0};
            const QanZPointD end{s.x1, s.y1};
            if (f < low || f > high) {
                const bool towardsA = (f < low) == aFirst;
                near = towardsA ? start : end;
                distance = std::hypot(p.x - near.x, p.y - near.y);
                if (vertical)
                    over = std::fabs(near.y - foot.y);
                else if (horizontal)
                    over = std::fabs(near.x - foot.x);
                else
                    over = std::fabs(near.x - foot.x) * s.norm;
            } else {
                distance = perpendicular;
                near = foot;
            }
        }
    }
    if (nearest)
        *nearest = near;
    if (overshoot)
        *overshoot = over;
    return distance;
}

QanZPenSegment::QanZPenSegment(const QanZPointD& from, const QanZPointD& to)
{
    m_Segment.x0 = from.x;
    m_Segment.y0 = from.y;
    m_Segment.x1 = to.x;
    m_Segment.y1 = to.y;
    if (from.x != to.x) {
        m_Segment.slope = (to.y - from.y) / (to.x - from.x);
        m_Segment.intercept = from.y - m_Segment.slope * from.x;
    }
}

void QanZPenSegment::Measure(double x, double y, double* distance, double* overshoot)
{
    double over = 0.0;
    const double d = SegmentDistance(m_Segment, QanZPointD{x, y}, nullptr, &over);
    if (distance)
        *distance = d;
    if (overshoot)
        *overshoot = over;
}
