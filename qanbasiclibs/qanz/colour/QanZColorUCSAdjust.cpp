// Local corrections applied on the way from BGR48 to UCS.
#include <algorithm>
#include <cmath>
#include <vector>

#include "qanbasiclibs/qanz/colour/QanZColorUCS.h"
#include "qanbasiclibs/qanz/colour/QanZColorUCSElem.h"
#include "qanbasiclibs/qany/debug/QanYPerformanceProfiler.h"

namespace {

using Elem = QanZColorUCS::QanZColorUCSElem;

constexpr int64_t kPi16 = 205887; // pi in 16.16

int16_t Saturate16(int64_t v)
{
    return static_cast<int16_t>(std::clamp<int64_t>(v, -32768, 32767));
}

uint16_t ClampL(int64_t v)
{
    return static_cast<uint16_t>(std::clamp<int64_t>(v, 0, 65535));
}

// x' and y' of the element's 16.16 affine map at (x, y).
void MapPosition(const Elem& e, int64_t x, int64_t y, int64_t* xp, int64_t* yp)
{
    const int32_t* m = e.m_Transform;
    *xp = m[0] * x + m[1] * y + m[2];
    *yp = m[3] * x + m[4] * y + m[5];
}

bool InBox(const QanZRect& box, int32_t x, int32_t y)
{
    return box.left <= x && x < box.right && box.top <= y && y < box.bottom;
}

// Hue-range test on the plain chroma; dist gets |centre - E| folded across pi.
bool InHueRange(const Elem& e, int32_t up, int32_t vp, int64_t* dist)
{
    const int64_t centre = e.m_HueCenter, half = e.m_HueHalfWidth;
    const int64_t angle = static_cast<int64_t>(std::floor(std::atan2(static_cast<double>(vp), up) * 65536.0 + 0.5));
    *dist = std::llabs(centre - angle);
    if (centre - half <= angle && angle <= centre + half)
        return true;
    if (centre - half < -kPi16) {
        if (angle >= centre - half + 2 * kPi16 && angle <= kPi16) {
            *dist = 2 * kPi16 - *dist;
            return true;
        }
    } else if (centre + half > kPi16) {
        if (angle <= centre + half - 2 * kPi16 && angle >= -kPi16) {
            *dist = 2 * kPi16 - *dist;
            return true;
        }
    }
    return false;
}

} // namespace

int16_t QanZColorUCS::BGR48ToUCS48WithElem(const _QANZPIXEL48* in, _QANZPIXEL48UCS* out, int32_t count,
                                           const QanZColorUCSElem* element, int32_t x, int32_t y, bool convertAll,
                                           int32_t* distances, int32_t* weights) const
{
    if (!element || m_ForwardLast < 0 || count < 0 || (count > 0 && (!in || !out || !distances || !weights)))
        return -1;
    const Elem& e = *element;
    const int32_t cs = e.m_ChromaMatrix[0], sn = e.m_ChromaMatrix[1], ns = e.m_ChromaMatrix[2];
    int32_t hint = -1;
    for (int32_t i = 0; i < count; ++i) {
        int64_t xp, yp;
        MapPosition(e, static_cast<int64_t>(x) + i, y, &xp, &yp);
        xp >>= 16;
        yp >>= 16;
        // 64-bit, so that far pixels never wrap into the element.
        const int32_t s = static_cast<int32_t>(std::min<int64_t>(xp * xp + yp * yp, INT32_MAX));
        distances[i] = s;
        int32_t w = 0;
        if (s <= e.m_RadiusLimit)
            w = std::clamp((e.m_ProfileHSI.Calc(s, &hint) + 32768) / 65536, 0, 256);
        weights[i] = w;
        if (w == 0) {
            if (convertAll)
                ForwardPixel(in[i].R, in[i].G, in[i].B, out[i]);
            continue;
        }
        _QANZPIXEL48UCS adjusted;
        ForwardPixel((static_cast<int64_t>(e.m_GainR) * in[i].R) >> 16, in[i].G,
                     (static_cast<int64_t>(e.m_GainB) * in[i].B) >> 16, adjusted);
        const int64_t la = std::clamp<int64_t>((static_cast<int64_t>(adjusted.L) * e.m_GainL) >> 16, 0, 65535);
        const int64_t ua = Saturate16((static_cast<int64_t>(cs) * adjusted.u + static_cast<int64_t>(sn) * adjusted.v) >> 16);
        const int64_t va = Saturate16((static_cast<int64_t>(ns) * adjusted.u + static_cast<int64_t>(cs) * adjusted.v) >> 16);
        if (w >= 256) {
            out[i] = {static_cast<uint16_t>(la), static_cast<int16_t>(ua), static_cast<int16_t>(va)};
            continue;
        }
        _QANZPIXEL48UCS plain;
        ForwardPixel(in[i].R, in[i].G, in[i].B, plain);
        out[i].L = ClampL((w * la + (256 - w) * plain.L) / 256);
        out[i].u = Saturate16((w * ua + (256 - w) * plain.u) / 256);
        out[i].v = Saturate16((w * va + (256 - w) * plain.v) / 256);
    }
    return 0;
}

int16_t QanZColorUCS::ConvertHS2AddParam(const _QANZPIXEL48* in, _QANZPIXEL48UCS* out, int32_t count,
                                         const QanZBuffer<const QanZColorUCSElem*>& elements, int32_t x,
                                         int32_t y) const
{
    const int32_t n = elements.GetData() ? elements.GetValidCount() : 0;
    if (n <= 0)
        return BGR48ToUCS48(in, out, count);
    if (m_ForwardLast < 0 || count < 0 || (count > 0 && (!in || !out)))
        return -1;

    static QanYPerformanceProfiler profiler("QanZColorUCS::ConvertHS2AddParam()");
    QanYPerformanceProfilerScope timer(QanYPerformanceProfiler::IsProfiling() ? &profiler : nullptr);

    const Elem* const* list = elements.GetData();
    std::vector<uint8_t> applied(static_cast<size_t>(n));
    std::vector<int64_t> weight(static_cast<size_t>(n));
    const int32_t* sinTable = GetSinTable();
    const int32_t* cosTable = GetCosTable();

    for (int32_t i = 0; i < count; ++i) {
        const int32_t px = x + i;
        const _QANZPIXEL48& source = in[i];
        _QANZPIXEL48UCS plain;
        ForwardPixel(source.R, source.G, source.B, plain);
        int64_t sumR = 65536, sumB = 65536, sumL = 65536, sumS = 65536, sumH = 0;
        bool any = false;

        for (int32_t k = 0; k < n; ++k) {
            applied[k] = 0;
            weight[k] = 0;
            const Elem* e = list[k];
            if (!e)
                continue;
            const QanZRect& box = e->m_MaskBoxSet ? e->m_MaskBox : e->m_ShapeBox;
            bool covered = false;
            int64_t w = 0, dist = 0;
            bool inRange = true;
            if (InBox(box, px, y)) {
                if (e->m_PreparedHueRangeOn)
                    inRange = InHueRange(*e, plain.u, plain.v, &dist);
                if (inRange) {
                    if (e->m_Kind == Elem::kKindEllipse || e->m_Kind == Elem::kKindBand) {
                        int64_t xp, yp;
                        MapPosition(*e, px, y, &xp, &yp);
                        covered = e->m_Kind == Elem::kKindEllipse ? e->EllipseWeight(xp, yp, &w)
                                                                  : e->BandWeight(xp, yp, &w);
                    } else if (e->m_Kind == Elem::kKindBrush) {
                        QanZBuffer2D<uint8_t>& mask = const_cast<QanZBuffer2D<uint8_t>&>(e->m_Mask);
                        const uint8_t* row = mask.GetRow(y - e->m_MaskBox.top);
                        const int32_t column = px - e->m_MaskBox.left;
                        if (row && column >= 0 && column < mask.GetWidth() && row[column] != 0) {
                            covered = true;
                            w = static_cast<int64_t>(row[column]) * 65536;
                        }
                    }
                }
            }
            if (!covered) {
                // Outside the shape (or the hue range) only an inverted element acts,
                // at full weight.
                if (!e->m_PreparedInverted || e->m_Kind < Elem::kKindEllipse || e->m_Kind > Elem::kKindBrush)
                    continue;
                w = Elem::kFullWeight;
            } else {
                if (e->m_PreparedHueRangeOn) {
                    const double half = e->m_HueHalfWidth;
                    const double ratio = half > 0 ? std::min(1.0, std::max(0.0, dist / half)) : (dist == 0 ? 0.0 : 1.0);
                    w = static_cast<int64_t>(std::floor(static_cast<double>(w) * (1.0 - ratio) + 0.5));
                }
                if (e->m_PreparedInverted)
                    w = Elem::kFullWeight - w;
            }
            applied[k] = 1;
            weight[k] = w;
            any = true;
            sumR += ((static_cast<int64_t>(e->m_GainR) - 65536) * w) >> 24;
            sumB += ((static_cast<int64_t>(e->m_GainB) - 65536) * w) >> 24;
            sumL += ((static_cast<int64_t>(e->m_GainL) - 65536) * w) >> 24;
            sumS += ((static_cast<int64_t>(e->m_GainS) - 65536) * w) >> 24;
            sumH += (static_cast<int64_t>(e->m_HueAngle) * w) >> 24;
        }

        if (!any) {
            out[i] = plain;
            continue;
        }
        int64_t j = (sumH >> 16) % kAngleSteps;
        if (j < 0)
            j += kAngleSteps;
        const int64_t s = std::max<int64_t>(sumS, 256);
        const int64_t c = (cosTable[j] * s) >> 16;
        const int64_t sn = (sinTable[j] * s) >> 16;
        const int64_t ns = (-static_cast<int64_t>(sinTable[j]) * s) >> 16;
        _QANZPIXEL48UCS adjusted;
        ForwardPixel(std::clamp<int64_t>((source.R * sumR) >> 16, 0, 65535), source.G,
                     std::clamp<int64_t>((source.B * sumB) >> 16, 0, 65535), adjusted);
        int64_t l = std::clamp<int64_t>((adjusted.L * sumL) >> 16, 0, 65535);
        for (int32_t k = 0; k < n; ++k) {
            const Elem* e = list[k];
            if (!applied[k] || !e->m_HasLightnessCurve)
                continue;
            const int32_t* curve = e->m_LightnessTable.GetData();
            const int32_t curveCount = e->m_LightnessTable.GetCount();
            if (!curve || curveCount <= 0)
                continue;
            const int64_t cv = std::clamp<int64_t>(curve[std::min<int64_t>(l, curveCount - 1)], 0, 65535);
            const int64_t w = weight[k];
            l = std::clamp<int64_t>((((Elem::kCurveOne - w) * l + cv * w) >> 16) >> 8, 0, 65535);
        }
        out[i].L = static_cast<uint16_t>(l);
        out[i].u = Saturate16((c * adjusted.u + sn * adjusted.v) >> 16);
        out[i].v = Saturate16((ns * adjusted.u + c * adjusted.v) >> 16);
    }
    return 0;
}
