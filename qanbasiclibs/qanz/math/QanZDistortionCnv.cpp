#include "qanbasiclibs/qanz/math/QanZDistortionCnv.h"

#include <cmath>
#include <new>
#include <vector>

#include "qanbasiclibs/qanz/core/QanZMath.h"
#include "qanbasiclibs/qanz/core/QanZStringEx2.h"
#include "qanbasiclibs/qanz/drawing/QanZPolygonRect.h"

namespace {

constexpr double kEpsilon = QanZMath::DefaultTolerance;
// Key spacing (pixels²) above which the forward factor curve gets extra points,
// so that the linear interpolation of the integer table stays close to the model.
constexpr double kFactorKeyStep = 6553.6;
constexpr int32_t kMaxPiecesPerSegment = 16;
// At most 8 outline points, 4 samples per segment, and the closing point.
constexpr int32_t kMaxOutlineSamples = 33;

// Factor of a curve at key x; a curve without points leaves radii unchanged.
double Factor(const QanZCnvPolyLine& curve, double x)
{
    if (curve.GetCount() < 2)
        return 1.0;
    int32_t hint = -1;
    return curve.Evaluate(x, false, &hint);
}

} // namespace

void QanZDistortionCnvLine::Reset(int32_t count)
{
    const uint32_t right = count > 0 ? static_cast<uint32_t>(count) : 0u;
    m_Span.store(static_cast<uint64_t>(right) << 32, std::memory_order_relaxed);
    m_bLineSecond.store(false, std::memory_order_relaxed);
}

QanZDistortionCnv::QanZDistortionCnv() = default;

QanZDistortionCnv::QanZDistortionCnv(const QanZDistortionCnv& other)
    : QanZObjContents(other), m_Distortion(other.m_Distortion), m_o(other.m_o), m_ZoomFact(other.m_ZoomFact),
      m_RotateAng(other.m_RotateAng), m_bValidConvert(other.m_bValidConvert), m_CnvLine(other.m_CnvLine),
      m_RevLine(other.m_RevLine), m_od(other.m_od), m_oI{other.m_oI[0], other.m_oI[1]},
      m_odI{other.m_odI[0], other.m_odI[1]}, m_CnvLineI(other.m_CnvLineI), m_bValidRotate(other.m_bValidRotate),
      m_sinI(other.m_sinI), m_cosI(other.m_cosI), m_bValidAffin(other.m_bValidAffin), m_Affin(other.m_Affin),
      m_bCalcInsideRectWithBaseRect(other.m_bCalcInsideRectWithBaseRect)
{
    m_CnvLineI.m_CachedSegment = -1;
}

QanZDistortionCnv::~QanZDistortionCnv() = default;

void QanZDistortionCnv::SetCenter(const _QANZVECTOR2& p)
{
    m_o = p;
    m_oI[0] = QanZMath::Round(p.x * 65536.0);
    m_oI[1] = QanZMath::Round(p.y * 65536.0);
}

void QanZDistortionCnv::SetDestCenter(const _QANZVECTOR2& p)
{
    m_od = p;
    m_odI[0] = QanZMath::Round(p.x);
    m_odI[1] = QanZMath::Round(p.y);
}

int16_t QanZDistortionCnv::SetDestOffset(const _QANZVECTOR2* offset)
{
    if (offset)
        SetDestCenter({m_o.x + offset->x, m_o.y + offset->y});
    else
        SetDestCenter(m_o);
    return 0;
}

int16_t QanZDistortionCnv::SetRotateAng(double angle)
{
    m_bValidRotate = false;
    if (QanZMath::IsNearZero(angle)) {
        m_RotateAng = 0.0;
        m_sinI = 0;
        m_cosI = 0x10000;
        return 0;
    }
    m_RotateAng = angle;
    // Without a radial curve the fixed-point rotation also carries the zoom.
    const double scale = m_bValidConvert ? 65536.0 : 65536.0 * m_ZoomFact;
    m_sinI = QanZMath::Round(std::sin(angle) * scale);
    m_cosI = QanZMath::Round(std::cos(angle) * scale);
    m_bValidRotate = true;
    return 0;
}

int16_t QanZDistortionCnv::SetDistortion(const double* diagonal2, const _QANZVECTOR2& centre,
                                         const QanZCnvPolyLine* curve, double strength, double zoom, double angle,
                                         const QanZAffinCnv* map, bool insideWithBase)
{
    SetCenter(centre);
    SetDestCenter(centre);
    m_bCalcInsideRectWithBaseRect = insideWithBase;
    m_bValidAffin = false;
    m_bValidConvert = false;
    m_CnvLine.Reset();
    m_RevLine.Reset();
    m_CnvLineI.Set(m_CnvLine, 1.0, 65536.0);

    int16_t status = 0;
    if (!(zoom > 0.0) || !std::isfinite(zoom)) {
        // Every radius would be divided by it.
        status = -1;
        zoom = 1.0;
    }
    // A map that is not enabled maps nothing, so it could not carry the zoom.
    if (map && map->m_bValid) {
        m_Affin = *map;
        m_Affin.SetScale(1.0 / zoom);
        m_bValidAffin = true;
        zoom = 1.0;
    }
    m_ZoomFact = zoom;

    if (!curve || curve->GetCount() < 2 || QanZMath::IsNearZero(strength) || status != 0) {
        m_Distortion.Reset();
    } else {
        status = m_Distortion.MakeScaled(*curve, 1.0, strength);
        if (status == 0 && (!diagonal2 || !(*diagonal2 > 0.0) || !std::isfinite(*diagonal2)))
            status = -1;
        if (status == 0) {
            const double radius = std::sqrt(*diagonal2) / 2.0;
            const int32_t n = m_Distortion.GetCount();
            const _QANZVECTOR2* d = m_Distortion.GetPoints();
            std::vector<_QANZVECTOR2> work;
            try {
                // Room for the densified forward curve, at most 16 pieces per segment.
                work.reserve(static_cast<size_t>(n) * kMaxPiecesPerSegment);
                // Undistorted radius -> lens radius, in pixels, and its inverse.
                work.resize(static_cast<size_t>(n));
            } catch (const std::bad_alloc&) {
                status = -1;
            }
            QanZCnvPolyLine radii, inverse;
            if (status == 0) {
                for (int32_t i = 0; i < n; ++i) {
                    const double x = d[i].x * radius;
                    work[i] = {x, (d[i].y + 1.0) * x};
                }
                status = radii.SetPoints(work.data(), n, false);
            }
            if (status == 0)
                status = inverse.MakeInverse(radii);
            if (status == 0) {
                // Forward factors keyed by the squared destination radius.
                work.clear();
                const double zoom2 = zoom * zoom;
                for (int32_t i = 0; i < n; ++i) {
                    const double r = d[i].x * radius;
                    const _QANZVECTOR2 p{r * r / zoom2, (d[i].y + 1.0) * zoom};
                    if (i > 0) {
                        const _QANZVECTOR2 q = work.back();
                        const double gap = p.x - q.x;
                        if (gap > kFactorKeyStep) {
                            const int32_t pieces = std::min(
                                kMaxPiecesPerSegment, static_cast<int32_t>(std::ceil(gap / kFactorKeyStep - kEpsilon)));
                            for (int32_t k = 1; k < pieces; ++k) {
                                const double t = static_cast<double>(k) / pieces;
                                work.push_back({q.x + (p.x - q.x) * t, q.y + (p.y - q.y) * t});
                            }
                        }
                    }
                    work.push_back(p);
                }
                status = m_CnvLine.SetPoints(work.data(), static_cast<int32_t>(work.size()), true);
            }
            if (status == 0) {
                // Reverse factors keyed by the squared source radius. At the centre
                // the ratio u / s is the limit 1 / (1 + d(0)): taking 1 there would
                // bend every radius up to the next point of a curve that does not
                // start at displacement 0.
                const double centre = 1.0 + m_Distortion.Calc(0.0);
                const double atCentre = QanZMath::IsNearZero(centre) ? 1.0 / zoom : 1.0 / (centre * zoom);
                const int32_t m = inverse.GetCount();
                const _QANZVECTOR2* v = inverse.GetPoints();
                work.clear();
                for (int32_t i = 0; i < m; ++i) {
                    const double s = v[i].x;
                    const double q = QanZMath::IsNearZero(s) ? atCentre : (v[i].y / s) / zoom;
                    work.push_back({s * s, q});
                }
                status = m_RevLine.SetPoints(work.data(), m, true);
            }
            if (status == 0)
                status = m_CnvLineI.Set(m_CnvLine, 1.0, 65536.0);
            if (status == 0) {
                m_bValidConvert = true;
            } else {
                m_CnvLine.Reset();
                m_RevLine.Reset();
                m_CnvLineI.Set(m_CnvLine, 1.0, 65536.0);
            }
        }
        if (!m_bValidConvert)
            m_Distortion.Reset();
    }
    SetRotateAng(angle);
    return status;
}

_QANZVECTOR2 QanZDistortionCnv::CnvPoint(const _QANZVECTOR2& p) const
{
    _QANZVECTOR2 v{p.x - m_od.x, p.y - m_od.y};
    if (m_bValidAffin)
        v = m_Affin.MapInverse(v);
    if (m_bValidRotate) {
        const double c = std::cos(m_RotateAng), s = std::sin(m_RotateAng);
        v = {v.x * c + v.y * s, -v.x * s + v.y * c};
    }
    const double k = m_bValidConvert ? Factor(m_CnvLine, v.x * v.x + v.y * v.y) : m_ZoomFact;
    return {v.x * k + m_o.x, v.y * k + m_o.y};
}

_QANZVECTOR2 QanZDistortionCnv::CnvPointReverse(const _QANZVECTOR2& p) const
{
    _QANZVECTOR2 v{p.x - m_o.x, p.y - m_o.y};
    if (m_bValidConvert) {
        const double q = Factor(m_RevLine, v.x * v.x + v.y * v.y);
        v = {v.x * q, v.y * q};
    } else {
        v = {v.x / m_ZoomFact, v.y / m_ZoomFact};
    }
    if (m_bValidRotate) {
        const double c = std::cos(m_RotateAng), s = std::sin(m_RotateAng);
        v = {v.x * c - v.y * s, v.x * s + v.y * c};
    }
    if (m_bValidAffin)
        v = m_Affin.Map(v);
    return {v.x + m_od.x, v.y + m_od.y};
}

int32_t QanZDistortionCnv::SampleOutline(_QANZVECTOR2* out, const _QANZRECTW& rect, const _QANZVECTOR2& centre,
                                         bool reverse) const
{
    const bool xInside = rect.left < centre.x && centre.x < rect.right;
    const bool yInside = rect.top < centre.y && centre.y < rect.bottom;
    // Clockwise from the top-left corner, through the centre lines where they
    // cross the border: that is where barrel and pincushion bulge most.
    _QANZVECTOR2 outline[9];
    int32_t n = 0;
    outline[n++] = {rect.left, rect.top};
    if (xInside)
        outline[n++] = {centre.x, rect.top};
    outline[n++] = {rect.right, rect.top};
    if (yInside)
        outline[n++] = {rect.right, centre.y};
    outline[n++] = {rect.right, rect.bottom};
    if (xInside)
        outline[n++] = {centre.x, rect.bottom};
    outline[n++] = {rect.left, rect.bottom};
    if (yInside)
        outline[n++] = {rect.left, centre.y};
    outline[n++] = {rect.left, rect.top};
    int32_t count = 0;
    for (int32_t k = 0; k + 1 < n; ++k) {
        const _QANZVECTOR2& a = outline[k];
        const _QANZVECTOR2& b = outline[k + 1];
        for (int32_t q = 0; q < 4; ++q) {
            const double t = q * 0.25;
            const _QANZVECTOR2 p{a.x + (b.x - a.x) * t, a.y + (b.y - a.y) * t};
            out[count++] = reverse ? CnvPointReverse(p) : CnvPoint(p);
        }
    }
    out[count++] = reverse ? CnvPointReverse(outline[n - 1]) : CnvPoint(outline[n - 1]);
    return count;
}

QanZRectW QanZDistortionCnv::CnvRectReverse(const _QANZRECTW& rect, bool inside) const
{
    return OutlineRect(rect, true, inside, m_bCalcInsideRectWithBaseRect);
}

QanZRectW QanZDistortionCnv::CalcConvertedBounds(const _QANZRECTW& rect, bool keepAspect) const
{
    return OutlineRect(rect, false, keepAspect, false);
}

QanZRectW QanZDistortionCnv::OutlineRect(const _QANZRECTW& rect, bool reverse, bool inside, bool withBaseRect) const
{
    // The outline's centre lines run through the centre of rect's own plane; the
    // inscribed rectangle is centred in the other plane.
    const _QANZVECTOR2& from = reverse ? m_o : m_od;
    const _QANZVECTOR2* to = reverse ? &m_od : &m_o;
    _QANZVECTOR2 points[kMaxOutlineSamples];
    const int32_t n = SampleOutline(points, rect, from, reverse);
    QanZRectW result;
    _QANZRECTW r;
    int16_t status;
    if (!inside) {
        status = GetPolygonBoundRect(&r, points, n);
    } else {
        const double aspect = (rect.right - rect.left) / (rect.bottom - rect.top);
        status = withBaseRect ? CalcMaxAspectRectInPolygon2(&r, points, n, aspect, to)
                              : CalcMaxAspectRectInPolygon(&r, points, n, aspect, to);
    }
    if (status == 0)
        static_cast<_QANZRECTW&>(result) = r;
    return result;
}

int16_t QanZDistortionCnv::DumpMembers(QanZStringEx2& text, const char* separator) const
{
    const char* sep = separator ? separator : "";
    text.AppendFormat("m_o=%f,%f%s", m_o.x, m_o.y, sep);
    text += sep;
    text.AppendFormat("m_ZoomFact=%f%s", m_ZoomFact, sep);
    text.AppendFormat("m_RotateAng=%f%s", m_RotateAng, sep);
    text += sep;
    text.AppendFormat("m_bValidConvert=%d%s", m_bValidConvert ? 1 : 0, sep);
    text.AppendFormat("m_od=%f,%f%s", m_od.x, m_od.y, sep);
    text += sep;
    text.AppendFormat("m_oI=%d,%d%s", m_oI[0], m_oI[1], sep);
    text.AppendFormat("m_odI=%d,%d%s", m_odI[0], m_odI[1], sep);
    text += sep;
    text.AppendFormat("m_bValidRotate=%d%s", m_bValidRotate ? 1 : 0, sep);
    text.AppendFormat("m_sinI=%d%s", m_sinI, sep);
    text.AppendFormat("m_cosI=%d%s", m_cosI, sep);
    text += sep;
    text.AppendFormat("m_bCalcInsideRectWithBaseRect=%d%s", m_bCalcInsideRectWithBaseRect ? 1 : 0, sep);
    text += sep;
    text.AppendFormat("m_bValidAffin=%d%s", m_bValidAffin ? 1 : 0, sep);
    return 0;
}
