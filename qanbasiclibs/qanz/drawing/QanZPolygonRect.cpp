#include "qanbasiclibs/qanz/drawing/QanZPolygonRect.h"

#include <algorithm>
#include <cmath>
#include <new>
#include <vector>

namespace {

constexpr double kEpsilon = 1e-10;

// A line segment: origin, unit direction, length.
struct Segment {
    double ox, oy;
    double ux, uy;
    double length;
};

double Width(const _QANZRECTW& r)
{
    return r.right - r.left;
}

double Height(const _QANZRECTW& r)
{
    return r.bottom - r.top;
}

// Area of the largest rectangle of that aspect inside a rectangle.
double AspectFitArea(const _QANZRECTW& r, double aspect)
{
    const double w = Width(r), h = Height(r);
    return w > h * aspect ? h * h * aspect : w * w / aspect;
}

// Cuts of one inside point; the areas come from measure, the cut goes to current.
void Cut(_QANZRECTW* current, const _QANZRECTW& measure, double x, double y)
{
    const double w = Width(measure), h = Height(measure);
    const double above = (y - measure.top) * w;
    const double below = (measure.bottom - y) * w;
    const double leftSide = (x - measure.left) * h;
    const double rightSide = (measure.right - x) * h;
    if (above >= std::max({leftSide, below, rightSide}))
        current->bottom = y;
    else if (below >= std::max({leftSide, above, rightSide}))
        current->top = y;
    else if (leftSide >= std::max({below, above, rightSide}))
        current->right = x;
    else
        current->left = x;
}

int16_t Shrink(_QANZRECTW* out, const _QANZVECTOR2* points, int32_t count, const _QANZRECTW* start,
               bool measureOnStart)
{
    if (!points || count < 2)
        return -1;
    _QANZRECTW r;
    if (start) {
        r = *start;
    } else {
        const int16_t result = GetPolygonBoundRect(&r, points, count);
        if (result != 0)
            return result;
    }
    const _QANZRECTW first = r;
    for (int32_t i = 0; i < count; ++i) {
        const double x = points[i].x, y = points[i].y;
        if (r.left <= x && x < r.right && r.top <= y && y < r.bottom)
            Cut(&r, measureOnStart ? first : r, x, y);
    }
    *out = r;
    return 0;
}

double Cross(double ax, double ay, double bx, double by)
{
    return ax * by - ay * bx;
}

// Rectangle of aspect a around c from the first outline hits of the four
// diagonal rays (up-left, up-right, down-right, down-left; y grows downwards).
_QANZRECTW RectByDiagonalRays(const std::vector<Segment>& segments, double a, double cx, double cy)
{
    const double norm = std::sqrt(a * a + 1.0);
    const double dirs[4][2] = {{-a, -1.0}, {a, -1.0}, {a, 1.0}, {-a, 1.0}};
    double hit[4][2];
    for (int32_t k = 0; k < 4; ++k) {
        const double dx = dirs[k][0] / norm, dy = dirs[k][1] / norm;
        double best = 1000000.0;
        hit[k][0] = hit[k][1] = 0.0;
        for (const Segment& s : segments) {
            const double qx = s.ox - cx, qy = s.oy - cy;
            const double den = Cross(dx, dy, s.ux, s.uy);
            const double num = Cross(qx, qy, s.ux, s.uy);
            double t, along;
            if (den != 0.0) {
                t = num / den;
                along = Cross(qx, qy, dx, dy) / den;
            } else if (num != 0.0) {
                continue; // parallel
            } else {
                // The ray runs along the segment: it starts on it.
                t = 0.0;
                along = std::fabs(s.ux) > std::fabs(s.uy) ? (cx - s.ox) / s.ux : (cy - s.oy) / s.uy;
            }
            const double slack = std::fabs(along * kEpsilon);
            if (t >= -kEpsilon && -slack <= along && along <= s.length + slack && t < best) {
                best = t;
                hit[k][0] = cx + t * dx;
                hit[k][1] = cy + t * dy;
            }
        }
    }
    _QANZRECTW r;
    r.left = std::max(hit[0][0], hit[3][0]);
    r.top = std::max(hit[0][1], hit[1][1]);
    r.right = std::min(hit[1][0], hit[2][0]);
    r.bottom = std::min(hit[2][1], hit[3][1]);
    return r;
}

bool IsUsable(const _QANZRECTW& r)
{
    return Width(r) > kEpsilon && Height(r) > kEpsilon;
}

int16_t MaxAspectRect(_QANZRECTW* out, const _QANZVECTOR2* points, int32_t count, double aspect,
                      const _QANZVECTOR2* centre, bool measureOnStart)
{
    if (!points || count < 2 || !(aspect > 0.0))
        return -1;
    _QANZRECTW bound;
    int16_t result = GetPolygonBoundRect(&bound, points, count);
    if (result != 0)
        return result;
    double cx, cy;
    if (centre) {
        cx = centre->x;
        cy = centre->y;
    } else {
        cx = Width(bound) * 0.5 + bound.left;
        cy = Height(bound) * 0.5 + bound.top;
    }

    std::vector<Segment> segments;
    try {
        segments.reserve(static_cast<size_t>(count));
    } catch (const std::bad_alloc&) {
        return -1;
    }
    auto add = [&segments](const _QANZVECTOR2& p, const _QANZVECTOR2& q) {
        const double dx = q.x - p.x, dy = q.y - p.y;
        const double length = std::sqrt(dx * dx + dy * dy);
        // A repeated point makes no segment.
        if (length > 0.0)
            segments.push_back({p.x, p.y, dx / length, dy / length, length});
    };
    for (int32_t i = 0; i + 1 < count; ++i)
        add(points[i], points[i + 1]);
    const _QANZVECTOR2& p0 = points[0];
    const _QANZVECTOR2& pl = points[count - 1];
    const double gap = (p0.x - pl.x) * (p0.x - pl.x) + (p0.y - pl.y) * (p0.y - pl.y);
    if ((p0.x * p0.x + p0.y * p0.y) * 1e-20 < gap)
        add(pl, p0);

    _QANZRECTW s = RectByDiagonalRays(segments, aspect, cx, cy);
    if (!IsUsable(s))
        return -1;
    _QANZRECTW best;
    result = Shrink(&best, points, count, &s, measureOnStart);
    if (result != 0)
        return result;
    double h = AspectFitArea(best, aspect);
    const double m = std::max(Width(best), Height(best));
    if (m > 0.0) {
        const double stepX = Width(best) / m, stepY = Height(best) / m;
        const double threshold = 1.0 + 1.0 / m;
        // Each step gains at least a factor 1 + 1/m of area, which is bounded, so
        // the climb ends; the cap guards against absurd inputs only.
        for (int32_t iteration = 0; iteration < 1000000; ++iteration) {
            const double trials[4][2] = {{cx, cy - stepY}, {cx, cy + stepY}, {cx - stepX, cy}, {cx + stepX, cy}};
            double t = h;
            bool found = false;
            _QANZRECTW candidate{};
            double nx = cx, ny = cy;
            for (const auto& trial : trials) {
                s = RectByDiagonalRays(segments, aspect, trial[0], trial[1]);
                if (!IsUsable(s))
                    continue;
                _QANZRECTW r;
                if (Shrink(&r, points, count, &s, measureOnStart) != 0)
                    continue;
                const double area = AspectFitArea(r, aspect);
                if (area > t) {
                    t = area;
                    candidate = r;
                    nx = trial[0];
                    ny = trial[1];
                    found = true;
                }
            }
            if (!found || t / h < threshold)
                break;
            cx = nx;
            cy = ny;
            best = candidate;
            h = t;
        }
    }
    *out = best;
    return 0;
}

} // namespace

int16_t GetPolygonBoundRect(_QANZRECTW* out, const _QANZVECTOR2* points, int32_t count)
{
    if (!points || count < 2)
        return -1;
    double left = points[0].x, right = points[0].x, top = points[0].y, bottom = points[0].y;
    for (int32_t i = 1; i < count; ++i) {
        left = std::min(left, points[i].x);
        right = std::max(right, points[i].x);
        top = std::min(top, points[i].y);
        bottom = std::max(bottom, points[i].y);
    }
    if (!(right - left > kEpsilon) || !(bottom - top > kEpsilon))
        return -1;
    out->left = left;
    out->top = top;
    out->right = right;
    out->bottom = bottom;
    return 0;
}

int16_t ShrinkRectByVertices(_QANZRECTW* out, const _QANZVECTOR2* points, int32_t count, const _QANZRECTW* start)
{
    return Shrink(out, points, count, start, false);
}

int16_t ShrinkRectByVertices2(_QANZRECTW* out, const _QANZVECTOR2* points, int32_t count, const _QANZRECTW* start)
{
    return Shrink(out, points, count, start, true);
}

int16_t CalcMaxAspectRectInPolygon(_QANZRECTW* out, const _QANZVECTOR2* points, int32_t count, double aspect,
                                   const _QANZVECTOR2* centre)
{
    return MaxAspectRect(out, points, count, aspect, centre, false);
}

int16_t CalcMaxAspectRectInPolygon2(_QANZRECTW* out, const _QANZVECTOR2* points, int32_t count, double aspect,
                                    const _QANZVECTOR2* centre)
{
    return MaxAspectRect(out, points, count, aspect, centre, true);
}
