// The 3 x 3 matrix operations of trimming, interpolation and text.
#include <cmath>
#include <memory>
#include <new>

#include "qanbasiclibs/qanz/core/QanZBuffer.h"
#include "qanbasiclibs/qanz/core/QanZDebug.h"
#include "qanbasiclibs/qanz/core/QanZMath.h"
#include "qanbasiclibs/qanz/core/QanZRect.h"
#include "qanbasiclibs/qanz/core/QanZString.h"
#include "qanbasiclibs/qanz/math/QanZMatrix.h"
#include "qanbasiclibs/qanz/math/QanZSegment2.h"

namespace {

constexpr const char* kDefaultFormat =
    "| %8.3f %8.3f %8.3f |\n| %8.3f %8.3f %8.3f |\n| %8.3f %8.3f %8.3f |\n";
constexpr double kEpsilon = 1e-10;
constexpr const char* kTrimFunction = "QanZMatrix3::CalcTrimmingZoomFactAffin";

// The affine image of (x, y): the third row takes no part.
_QANZVECTOR2 Apply(const QanZMatrix3& a, double x, double y)
{
    return {a.E(0) * x + a.E(3) * y + a.E(6), a.E(1) * x + a.E(4) * y + a.E(7)};
}

} // namespace

bool QanZMatrix3::IsZero() const
{
    for (int32_t k = 0; k < 9; ++k)
        if (!(E(k) == 0.0))
            return false;
    return true;
}

QanZString QanZMatrix3::ToString(const char* format) const
{
    QanZString text;
    text.Format(format ? format : kDefaultFormat, E(0), E(3), E(6), E(1), E(4), E(7), E(2), E(5), E(8));
    return text;
}

double QanZMatrix3::CalcTrimmingZoomFactAffin(const QanZRectW& frame) const
{
    const double l = frame.left, t = frame.top, r = frame.right, b = frame.bottom;
    const _QANZVECTOR2 centre = Apply(*this, (r - l) * 0.5 + l, (b - t) * 0.5 + t);
    if (!(l <= centre.x && centre.x < r && t <= centre.y && centre.y < b)) {
        QanZDebug::Assert(0, __FILE__, __LINE__, "the transformed centre lies outside the frame", false, 0, nullptr,
                          kTrimFunction);
        return 0.0;
    }
    const _QANZVECTOR2 corners[5] = {{l, t}, {r, t}, {r, b}, {l, b}, {l, t}};
    QanZVector2 rays[4];
    double distances[4];
    QanZSegment2 edges[4];
    for (int32_t k = 0; k < 4; ++k) {
        const _QANZVECTOR2 image = Apply(*this, corners[k].x, corners[k].y);
        double dx = image.x - centre.x;
        double dy = image.y - centre.y;
        const double distance = std::sqrt(dx * dx + dy * dy);
        if (QanZMath::IsNearZero(distance)) {
            QanZDebug::Assert(0, __FILE__, __LINE__, "a transformed corner lies on the centre", false, 0, nullptr,
                              kTrimFunction);
            return 0.0;
        }
        dx /= distance;
        dy /= distance;
        const double unit = std::sqrt(dx * dx + dy * dy);
        if (unit == 0.0) {
            QanZDebug::Verify(-1, __FILE__, __LINE__, false);
        } else {
            dx /= unit;
            dy /= unit;
        }
        rays[k].x = dx;
        rays[k].y = dy;
        distances[k] = distance;
        QanZDebug::Verify(edges[k].SetPoints(corners[k], corners[k + 1]), __FILE__, __LINE__, false);
    }
    double zoom = 1e30;
    for (int32_t k = 0; k < 4; ++k) {
        const QanZVector2& u = rays[k];
        for (const QanZSegment2& edge : edges) {
            const QanZVector2& s = edge.m_Start;
            const QanZVector2& e = edge.m_Direction;
            const double cross = u.x * e.y - u.y * e.x;
            const double q = (s.x - centre.x) * e.y - (s.y - centre.y) * e.x;
            double tau = 0.0;
            double sigma = 0.0;
            if (cross != 0.0) {
                tau = q / cross;
                sigma = ((s.x - centre.x) * u.y - (s.y - centre.y) * u.x) / cross;
                if (tau < 0.0 && !QanZMath::IsNearZero(tau))
                    continue;
            } else {
                if (q != 0.0)
                    continue;
                sigma = std::fabs(e.x) > std::fabs(e.y) ? (centre.x - s.x) / e.x : (centre.y - s.y) / e.y;
            }
            const double slack = std::fabs(sigma * kEpsilon);
            if (-slack <= sigma && sigma <= edge.m_Length + slack)
                zoom = std::fmin(zoom, tau / distances[k]);
        }
    }
    return zoom;
}

int16_t QanZMatrix3::InterpolateByDistance(QanZMatrix3* out, const _QANZVECTOR2& query, const QanZMatrix3* matrices,
                                           const _QANZVECTOR2* points, int32_t count)
{
    if (!out || count < 1 || !matrices)
        return -1;
    if (count == 1) {
        *out = matrices[0];
        return 0;
    }
    if (!points)
        return -1;
    QanZBufferFLT64 weights(count, 1);
    double* w = weights.GetData();
    if (!w)
        return -1;
    double total = 0.0;
    for (int32_t i = 0; i < count; ++i) {
        const double dx = points[i].x - query.x;
        const double dy = points[i].y - query.y;
        const double d2 = dx * dx + dy * dy;
        if (QanZMath::IsNearZero(d2)) {
            *out = matrices[i];
            return 0;
        }
        w[i] = 1.0 / d2;
        total += w[i];
    }
    QanZMatrix3 mean;
    for (int32_t k = 0; k < 9; ++k) {
        double sum = 0.0;
        for (int32_t i = 0; i < count; ++i)
            sum += w[i] * matrices[i].E(k);
        mean.E(k) = sum / total;
    }
    *out = mean;
    return 0;
}
