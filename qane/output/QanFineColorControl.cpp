#include "qane/output/QanFineColorControl.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>

#include "qanbasiclibs/qanz/tccb/QanZTccb.h"
#include "qanbasiclibs/qanz/tccb/QanZTccbPixelsIO.h"

namespace {

constexpr double kPi = 3.14159265358979323846;
constexpr double kTolerance = 1e-10;

double Deg(double r)
{
    return r * 180.0 / kPi;
}

double Rad(double d)
{
    return d * kPi / 180.0;
}

int32_t LowX(int64_t packed)
{
    return static_cast<int32_t>(static_cast<uint32_t>(static_cast<uint64_t>(packed)));
}

int32_t HighY(int64_t packed)
{
    return static_cast<int32_t>(static_cast<uint32_t>(static_cast<uint64_t>(packed) >> 32));
}

bool Within(double v, double n)
{
    const double t = n * kTolerance;
    return -n - t <= v && v <= n + t;
}

double Distance(const _QANZVECTOR3& a, const _QANZVECTOR3& b)
{
    return std::sqrt((a.x - b.x) * (a.x - b.x) + (a.y - b.y) * (a.y - b.y) + (a.z - b.z) * (a.z - b.z));
}

double Length(const _QANZVECTOR3& a)
{
    return std::sqrt(a.x * a.x + a.y * a.y + a.z * a.z);
}

bool Differs(const std::vector<_QANZVECTOR3>& a, const std::vector<_QANZVECTOR3>& b)
{
    for (size_t i = 0; i < a.size() && i < b.size(); ++i)
        if (Distance(a[i], b[i]) > kTolerance * Length(a[i]))
            return true;
    return false;
}

} // namespace

QanZPoint QanFineColorControl::PlaneToPixel(double a, double b)
{
    const QanZRect r = GetDrawRect();
    const int32_t w = r.right - r.left, h = r.bottom - r.top;
    const double range2 = 2.0 * m_nPlaneRange;
    return QanZPoint(r.left + w / 2 + static_cast<int32_t>(std::trunc(w * a / range2)),
                     r.top + h / 2 - static_cast<int32_t>(std::trunc(h * b / range2)));
}

_QANZVECTOR3 QanFineColorControl::PixelToPlane(int64_t packed, double lightness)
{
    const QanZRect r = GetDrawRect();
    const int32_t w = r.right - r.left, h = r.bottom - r.top;
    const double range2 = 2.0 * m_nPlaneRange;
    return {(LowX(packed) - r.left - w / 2) / (w / range2), (r.top + h / 2 - HighY(packed)) / (h / range2),
            lightness};
}

bool QanFineColorControl::FindDstHandle(int64_t packed, int32_t* index)
{
    const int32_t x = LowX(packed), y = HighY(packed), radius = m_nHandleRadius;
    for (size_t i = 0; i < m_DstPoints.size(); ++i) {
        const QanZPoint p = PlaneToPixel(m_DstPoints[i].x, m_DstPoints[i].y);
        if (p.x - radius <= x && x < p.x + radius && p.y - radius <= y && y < p.y + radius) {
            if (index)
                *index = static_cast<int32_t>(i);
            return true;
        }
    }
    return false;
}

bool QanFineColorControl::FindSrcNear(int64_t packed, int32_t* index)
{
    const _QANZVECTOR3 p = PixelToPlane(packed, 0.0);
    const double angle = AngleOf(p.x, p.y), chroma = ChromaOf(p.x, p.y);
    for (size_t i = 0; i < m_SrcPoints.size(); ++i) {
        const _QANZVECTOR3& s = m_SrcPoints[i];
        const double sc = ChromaOf(s.x, s.y);
        if (!(sc > 0.0))
            continue;
        if (IsWithin20(Deg(AngleDiff(angle, AngleOf(s.x, s.y)))) && IsWithin60((chroma / sc - 1.0) * 100.0)) {
            if (index)
                *index = static_cast<int32_t>(i);
            return true;
        }
    }
    return false;
}

bool QanFineColorControl::IsSelectionValid() const
{
    return !m_DstPoints.empty() && m_SrcPoints.size() == m_DstPoints.size() && m_nSelected >= 0 &&
           static_cast<size_t>(m_nSelected) < m_DstPoints.size();
}

int16_t QanFineColorControl::GetAdjustment(const _QANZVECTOR3& p, double* hue, double* chroma,
                                           double* lightness) const
{
    if (!hue || !chroma || !lightness || !IsSelectionValid())
        return -1;
    const _QANZVECTOR3& s = m_SrcPoints[static_cast<size_t>(m_nSelected)];
    *hue = Deg(AngleDiff(AngleOf(p.x, p.y), AngleOf(s.x, s.y)));
    *chroma = ChromaOf(p.x, p.y) / ChromaOf(s.x, s.y) - 1.0;
    *lightness = p.z / s.z - 1.0;
    return IsWithin20(*hue) && IsWithin60(*chroma * 100.0) ? 0 : -1;
}

int16_t QanFineColorControl::GetSelectedAdjustment(double* hue, double* chroma, double* lightness) const
{
    if (!IsSelectionValid())
        return -1;
    return GetAdjustment(m_DstPoints[static_cast<size_t>(m_nSelected)], hue, chroma, lightness);
}

int16_t QanFineColorControl::ResetDstPoint(int32_t index)
{
    if (index < 0 || static_cast<size_t>(index) >= m_DstPoints.size() ||
        static_cast<size_t>(index) >= m_SrcPoints.size())
        return -1;
    m_DstPoints[static_cast<size_t>(index)] = m_SrcPoints[static_cast<size_t>(index)];
    return 0;
}

QanZRect QanFineColorControl::GetSectorRect(int32_t index)
{
    if (index == -1)
        index = m_nSelected;
    if (index < 0 || static_cast<size_t>(index) >= m_SrcPoints.size())
        return QanZRect(0, 0, 0, 0);
    const _QANZVECTOR3& s = m_SrcPoints[static_cast<size_t>(index)];
    const double theta = AngleOf(s.x, s.y), r = ChromaOf(s.x, s.y);
    const double sector = Rad(kSectorDegrees);
    QanZRect out(INT32_MAX, INT32_MAX, INT32_MIN, INT32_MIN);
    for (double angle : {theta - sector, theta + sector, theta}) {
        for (double c : {0.4 * r, 1.6 * r}) {
            const QanZPoint p = PlaneToPixel(c * std::cos(angle), c * std::sin(angle));
            out.left = std::min(out.left, p.x);
            out.top = std::min(out.top, p.y);
            out.right = std::max(out.right, p.x);
            out.bottom = std::max(out.bottom, p.y);
        }
    }
    const int32_t grow = m_nHandleRadius + 1;
    return QanZRect(out.left - grow, out.top - grow, out.right + grow, out.bottom + grow);
}

bool QanFineColorControl::IsModified() const
{
    return m_SrcPoints.size() == m_DstPoints.size() && Differs(m_SrcPoints, m_DstPoints);
}

bool QanFineColorControl::IsSameAs(const std::vector<_QANZVECTOR3>& sources,
                                   const std::vector<_QANZVECTOR3>& destinations) const
{
    if (sources.size() == m_SrcPoints.size() && Differs(m_SrcPoints, sources))
        return false;
    if (destinations.size() == m_DstPoints.size() && Differs(m_DstPoints, destinations))
        return false;
    return true;
}

int16_t QanFineColorControl::PutPixel(int64_t packed, const uint8_t* colour)
{
    if (!colour || !m_pSurface || m_pSurface->GetPixelSize() != 4)
        return -1;
    const int32_t x = LowX(packed), y = HighY(packed);
    const QanZRect one(x, y, x + 1, y + 1);
    QanZTccbPixelsIO writer;
    if (writer.Open(m_pSurface, 1, true, &one, false) != 0)
        return -1;
    const int16_t r = writer.WriteRun(colour);
    writer.Close(nullptr);
    return r;
}

int16_t QanFineColorControl::AvoidCrossing(const std::vector<_QANZVECTOR3>& sources,
                                           const std::vector<_QANZVECTOR3>& destinations,
                                           std::vector<_QANZVECTOR3>* out) const
{
    if (!out || sources.size() != destinations.size())
        return -1;
    *out = destinations;
    const size_t n = sources.size();
    auto cross = [](const _QANZVECTOR3& p, const _QANZVECTOR3& q) { return p.x * q.y - p.y * q.x; };
    for (size_t i = 0; i < n; ++i) {
        const _QANZVECTOR3& di = destinations[i];
        for (size_t j = 0; j < n; ++j) {
            if (i == j)
                continue;
            const _QANZVECTOR3& sj = sources[j];
            const _QANZVECTOR3& dj = destinations[j];
            if (!(cross(di, sj) * cross(di, dj) < 0.0))
                continue;
            // The point at half the source's chroma in destination i's direction.
            const double half = ChromaOf(sj.x, sj.y) / 2.0;
            const double angleI = AngleOf(di.x, di.y);
            const double rotation = AngleDiff(AngleOf(dj.x, dj.y), AngleOf(sj.x, sj.y));
            const double toPoint = AngleDiff(angleI, AngleOf(sj.x, sj.y));
            const bool inside = half > 0.0 && rotation != 0.0 && toPoint * rotation > 0.0 &&
                                std::fabs(toPoint) < std::fabs(rotation);
            if (!inside)
                continue;
            size_t steps = i > j ? i - j : j - i;
            // Around the ends for the first and the last point.
            if (i == 0 || i + 1 == n || j == 0 || j + 1 == n)
                steps = std::min(steps, n - steps);
            const double extra = Rad(3.0) * static_cast<double>(steps) * (rotation > 0 ? 1.0 : -1.0);
            const double angle = AngleOf(sj.x, sj.y) + rotation + extra;
            const double length = ChromaOf(di.x, di.y);
            (*out)[i].x = length * std::cos(angle);
            (*out)[i].y = length * std::sin(angle);
        }
    }
    return 0;
}

_QANZVECTOR3 QanFineColorControl::RotateScaleDeg(const _QANZVECTOR3& v, double degrees, double factor)
{
    const double angle = Rad(AngleOfDeg(v.x, v.y) + degrees);
    const double chroma = ChromaOf(v.x, v.y) * (1.0 + factor);
    return {chroma * std::cos(angle), chroma * std::sin(angle), v.z};
}

_QANZVECTOR2 QanFineColorControl::RotateScale(const _QANZVECTOR2& v, double radians, double factor)
{
    const double angle = AngleOf(v.x, v.y) + radians;
    const double chroma = ChromaOf(v.x, v.y) * factor;
    return {chroma * std::cos(angle), chroma * std::sin(angle)};
}

double QanFineColorControl::AngleOf(double a, double b)
{
    if (a == 0.0 && b == 0.0)
        return 0.0;
    double t = std::atan2(b, a);
    if (t < 0.0)
        t += 2.0 * kPi;
    return t >= 2.0 * kPi ? 0.0 : t;
}

double QanFineColorControl::AngleOfDeg(double a, double b)
{
    return Deg(AngleOf(a, b));
}

double QanFineColorControl::ChromaOf(double a, double b)
{
    return std::sqrt(a * a + b * b);
}

double QanFineColorControl::AngleDiff(double x, double y)
{
    double d = x - y;
    if (d <= -kPi)
        d += 2.0 * kPi;
    else if (d > kPi)
        d -= 2.0 * kPi;
    return d;
}

bool QanFineColorControl::IsWithin20(double v)
{
    return Within(v, 20.0);
}

bool QanFineColorControl::IsWithin40(double v)
{
    return Within(v, 40.0);
}

bool QanFineColorControl::IsWithin60(double v)
{
    return Within(v, 60.0);
}

_QANZVECTOR2 QanFineColorControl::BlendPolar(const _QANZVECTOR2& u, double wu, const _QANZVECTOR2& v, double wv)
{
    const double au = AngleOfDeg(u.x, u.y);
    double av = AngleOfDeg(v.x, v.y);
    if (au > av)
        av += 360.0;
    const double angle = Rad((au * wu + av * wv) / (wu + wv));
    const double chroma = (ChromaOf(v.x, v.y) * wv + ChromaOf(u.x, u.y) * wu) / (wu + wv);
    return {chroma * std::cos(angle), chroma * std::sin(angle)};
}
