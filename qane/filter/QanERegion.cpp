#include "qane/filter/QanERegion.h"

#include <cmath>
#include <vector>

#include "qanbasiclibs/qanz/core/QanZDebug.h"

namespace {

using PointList = std::vector<_QANZVECTOR2>;

PointList ToVector(QanZPolygon2& polygon)
{
    PointList points;
    const int32_t n = polygon.GetCount();
    points.reserve(static_cast<size_t>(n));
    for (int32_t i = 0; i < n; ++i)
        points.push_back(polygon.GetAt(i));
    return points;
}

double Cross(double ax, double ay, double bx, double by)
{
    return ax * by - ay * bx;
}

struct Segment {
    double x, y, dx, dy, length;
};

} // namespace

QanERegion::QanERegion(const QanERegion& other) : QanZObjContents(other), QanEImageBasicFunctions()
{
    *this = other;
}

QanERegion::QanERegion(const QanZPolygon2* points)
{
    if (points && points->GetCount() >= 3)
        m_Points.Copy(const_cast<QanZPolygon2&>(*points));
}

QanERegion& QanERegion::operator=(const QanERegion& other)
{
    if (&other != this)
        m_Points.Copy(other.Points());
    return *this;
}

int16_t QanERegion::SetPolygon(const QanZPolygon2* points)
{
    if (!points || points->GetCount() == 0) {
        m_Points.DelAll();
        return 0;
    }
    if (points->GetCount() < 3)
        return -1;
    m_Points.Copy(const_cast<QanZPolygon2&>(*points));
    return 0;
}

int16_t QanERegion::GetPolygon(QanZPolygon2* out) const
{
    if (!out)
        return -1;
    out->Copy(Points());
    return 0;
}

int32_t QanERegion::GetCrossPointsH(double y, double* out, int32_t capacity) const
{
    return Points().GetCrossX(y, out, capacity);
}

QanZRect QanERegion::GetBoundRect() const
{
    QanZRect rect;
    Points().GetBoundRect(&rect, true);
    return rect;
}

double QanERegion::GetTurningAngle() const
{
    const PointList p = ToVector(Points());
    const size_t n = p.size();
    if (n < 3)
        return 0.0;
    double sum = 0.0;
    for (size_t i = 0; i < n; ++i) {
        const _QANZVECTOR2& prev = p[(i + n - 1) % n];
        const _QANZVECTOR2& v = p[i];
        const _QANZVECTOR2& next = p[(i + 1) % n];
        const double ax = v.x - prev.x, ay = v.y - prev.y;
        const double bx = next.x - v.x, by = next.y - v.y;
        const double c = Cross(ax, ay, bx, by);
        const double d = ax * bx + ay * by;
        if (c != 0.0 || d != 0.0)
            sum += std::atan2(c, d);
    }
    return sum;
}

int16_t QanERegion::Store(QanERegion& out, QanZPolygon2& result)
{
    const int32_t n = result.GetCount();
    if (n == 1 || n == 2)
        return -1;
    out.m_Points.Copy(result);
    return 0;
}

int16_t QanERegion::Simplify(QanERegion& out, double tolerance) const
{
    const PointList p = ToVector(Points());
    const size_t n = p.size();
    QanZPolygon2 result;
    for (size_t i = 0; i < n; ++i) {
        const _QANZVECTOR2& P = p[(i + n - 1) % n];
        const _QANZVECTOR2& V = p[i];
        const _QANZVECTOR2& Q = p[(i + 1) % n];
        double ux = Q.x - P.x, uy = Q.y - P.y;
        const double len2 = ux * ux + uy * uy;
        if (len2 > 0.0) {
            const double len = std::sqrt(len2);
            ux /= len;
            uy /= len;
        }
        const double ax = V.x - P.x, ay = V.y - P.y;
        const double l = ux * ax + uy * ay;
        const double ex = ax - l * ux, ey = ay - l * uy;
        const double t = tolerance < 0 ? len2 * 1e-20 : tolerance;
        if (ex * ex + ey * ey > t)
            result.AddTail(V);
    }
    return Store(out, result);
}

int32_t QanERegion::DivideClosedRegion(QanERegion* out, int32_t capacity) const
{
    if (capacity < 1)
        return -1;
    const PointList p = ToVector(Points());
    const int32_t n = static_cast<int32_t>(p.size());
    if (n <= 3) {
        out[0] = *this;
        return 1;
    }
    std::vector<Segment> segs;
    segs.reserve(static_cast<size_t>(n));
    for (int32_t i = 0; i < n; ++i) {
        const _QANZVECTOR2& a = p[static_cast<size_t>(i)];
        const _QANZVECTOR2& b = p[static_cast<size_t>((i + 1) % n)];
        const double length = std::hypot(b.x - a.x, b.y - a.y);
        if (length == 0.0 || std::fabs(length) <= 1e-10)
            continue;
        segs.push_back(Segment{a.x, a.y, (b.x - a.x) / length, (b.y - a.y) / length, length});
    }
    const int32_t j = static_cast<int32_t>(segs.size());
    if (j <= 3) {
        out[0] = *this;
        return 1;
    }
    std::vector<uint8_t> used(static_cast<size_t>(j), 0);
    // Every step moves along the outline; a bound keeps degenerate outlines from
    // looping for ever.
    const int64_t stepLimit = 4 * static_cast<int64_t>(j) * j + 16;
    int64_t steps = 0;
    int32_t r = 0;
    int32_t start = 0;
    for (;;) {
        QanZPolygon2 loop;
        int32_t pos = start;
        for (;;) {
            const Segment& s = segs[static_cast<size_t>(pos)];
            loop.AddTail(_QANZVECTOR2{s.x, s.y});
            if (used[static_cast<size_t>(pos)]) {
                QanZDebug::Assert(0, __FILE__, __LINE__, nullptr, true, 0, nullptr, "QanERegion::DivideClosedRegion");
                loop.DelAll();
                break;
            }
            used[static_cast<size_t>(pos)] = 1;
            Segment cur = s;
            for (;;) {
                if (++steps > stepLimit)
                    return -1;
                double bestT = 1e10;
                int32_t bestE = -1;
                for (int32_t k = 2; k <= j - 2; ++k) {
                    const int32_t e = (pos + k) % j;
                    const Segment& se = segs[static_cast<size_t>(e)];
                    const double det = se.dy * cur.dx - se.dx * cur.dy;
                    if (det == 0.0)
                        continue; // parallel: skipped, and a collinear piece never crosses at t > 0
                    const double wx = se.x - cur.x, wy = se.y - cur.y;
                    const double t = (wx * se.dy - se.dx * wy) / det;
                    const double u = (wx * cur.dy - cur.dx * wy) / det;
                    const double ends[4] = {t, cur.length - t, u, se.length - u};
                    bool ok = true;
                    for (double v : ends)
                        ok = ok && v > 0 && v > 1e-6;
                    if (ok && t < bestT) {
                        bestT = t;
                        bestE = e;
                    }
                }
                if (bestE < 0)
                    break;
                const double xx = cur.x + bestT * cur.dx, xy = cur.y + bestT * cur.dy;
                loop.AddTail(_QANZVECTOR2{xx, xy});
                const Segment& next = segs[static_cast<size_t>((bestE + 1) % j)];
                const double dist = std::hypot(next.x - xx, next.y - xy);
                if (dist != 0.0)
                    cur = Segment{xx, xy, (next.x - xx) / dist, (next.y - xy) / dist, dist};
                pos = bestE;
            }
            pos = (pos + 1) % j;
            if (pos == start)
                break;
        }
        if (loop.GetCount() == 0) {
            QanZDebug::Assert(0, __FILE__, __LINE__, nullptr, true, 0, nullptr, "QanERegion::DivideClosedRegion");
            return r;
        }
        if (loop.GetCount() < 3)
            return -1;
        out[r].m_Points.Copy(loop);
        ++r;
        int32_t firstUnused = -1;
        for (int32_t i = 0; i < j && firstUnused < 0; ++i) {
            if (!used[static_cast<size_t>(i)])
                firstUnused = i;
        }
        if (firstUnused < 0 || r == capacity)
            return r;
        start = firstUnused;
    }
}

int16_t QanERegion::KeepLargestLoop(QanERegion& out) const
{
    std::vector<QanERegion> loops(64);
    const int32_t n = DivideClosedRegion(loops.data(), 64);
    if (n < 0)
        return -1;
    if (n == 0) {
        out.Clear();
        return -1;
    }
    int32_t best = 0;
    for (int32_t i = 1; i < n; ++i) {
        if (loops[static_cast<size_t>(i)].GetPointNum() > loops[static_cast<size_t>(best)].GetPointNum())
            best = i;
    }
    if (loops[static_cast<size_t>(best)].GetPointNum() == 0)
        return -1;
    out = loops[static_cast<size_t>(best)];
    return 0;
}

QanERegion& QanERegion::SetRect(QanERegion& region, const QanZRect& rect)
{
    constexpr double kInside = 0.99999999;
    region.m_Points.DelAll();
    const double l = rect.left, t = rect.top, r = rect.right - kInside, b = rect.bottom - kInside;
    region.m_Points.AddTail(_QANZVECTOR2{l, t});
    region.m_Points.AddTail(_QANZVECTOR2{r, t});
    region.m_Points.AddTail(_QANZVECTOR2{r, b});
    region.m_Points.AddTail(_QANZVECTOR2{l, b});
    return region;
}

int16_t QanERegion::Expand(QanERegion& out, double dx, double dy) const
{
    QanERegion simple;
    if (Simplify(simple, 1e-10) != 0)
        return -1;
    const PointList v = ToVector(simple.m_Points);
    const size_t n = v.size();
    if (n < 3 || (std::fabs(dx) <= 1e-10 && std::fabs(dy) <= 1e-10)) {
        out = *this;
        return 0;
    }
    struct Line {
        double x, y, dx, dy;
    };
    std::vector<Line> lines(n);
    const double turning = simple.GetTurningAngle();
    for (size_t i = 0; i < n; ++i) {
        _QANZVECTOR2 P = v[i], Q = v[(i + 1) % n];
        if (!(turning > 0))
            std::swap(P, Q);
        const double ax = std::fabs(P.x - Q.x), ay = std::fabs(P.y - Q.y);
        if (ax > ay * 1e-9) {
            const double shift = P.x < Q.x ? -dy : dy;
            P.y += shift;
            Q.y += shift;
        }
        if (ay > ax * 1e-9) {
            const double shift = Q.y > P.y ? dx : -dx;
            P.x += shift;
            Q.x += shift;
        }
        const double len = std::hypot(Q.x - P.x, Q.y - P.y);
        if (len == 0.0)
            return -1;
        lines[i] = Line{P.x, P.y, (Q.x - P.x) / len, (Q.y - P.y) / len};
    }
    QanERegion grown;
    for (size_t i = 0; i < n; ++i) {
        const Line& a = lines[(i + n - 1) % n];
        const Line& b = lines[i];
        const double numerator = Cross(a.x - b.x, a.y - b.y, a.dx, a.dy);
        const double denominator = Cross(b.dx, b.dy, a.dx, a.dy);
        double t = 0.0;
        if (denominator == 0.0) {
            if (numerator != 0.0)
                return -1;
        } else {
            t = numerator / denominator;
        }
        grown.m_Points.AddTail(_QANZVECTOR2{b.x + t * b.dx, b.y + t * b.dy});
    }
    return grown.KeepLargestLoop(out);
}
