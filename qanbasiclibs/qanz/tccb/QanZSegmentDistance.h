#pragma once
// How far a point lies from a line segment (or from its whole line) and where
// the nearest point is. The anti-aliased line painter of the image container
// asks it for every pixel near a segment: the distance gives the pen coverage,
// the overshoot past an end point the fading of the line's ends.
#include <cstdint>

struct QanZLineSegment {
    // mode
    static constexpr int32_t kModeSegment = 0;
    static constexpr int32_t kModeNone = 1;
    static constexpr int32_t kModeLine = 2;

    double x0 = 0.0;
    double y0 = 0.0;
    double x1 = 0.0;
    double y1 = 0.0;
    int32_t mode = kModeSegment;
    // y = slope · x + intercept; the caller fills both for a line that is not
    // vertical (x0 != x1).
    double slope = 0.0;
    double intercept = 0.0;
    // sqrt(slope² + 1) and -1 / slope: 0 until first needed, then kept here.
    double norm = 0.0;
    double normalSlope = 0.0;
};

struct QanZPointD {
    double x = 0.0;
    double y = 0.0;
};

// Distance of the point from the segment (mode 0), from its line (mode 2), or
// 2147483647 (mode 1, nearest point (0, 0)). A segment whose length is
// negligible against its start's distance from the origin counts as its start
// point. nearest and overshoot may be null; the overshoot is 0 when the nearest
// point is the foot of the perpendicular, else the distance from that foot to
// the nearest end point along the line.
double SegmentDistance(QanZLineSegment& segment, const QanZPointD& point, QanZPointD* nearest, double* overshoot);

// The segment of a pen stroke: for a point, its distance from the stretch and
// how far past the stretch's nearer end it lies along the line (0 beside the
// stretch), which fades the stroke's ends.
class QanZPenSegment {
public:
    QanZPenSegment(const QanZPointD& from, const QanZPointD& to);

    void Measure(double x, double y, double* distance, double* overshoot);

    QanZLineSegment m_Segment;
};
