#include "qane/demosaic/QanEISDevelopDemosaicHalf.h"

#include <algorithm>
#include <vector>

#include "qane/develop/QanEDevelopStageKey.h"
#include "qane/engine/QanE.h"
#include "qane/filter/QanERegion.h"
#include "qanbasiclibs/qany/debug/QanYPerformanceProfiler.h"

// --- Half base --------------------------------------------------------------------------

QanZRect QanEISDevelopDemosaicHalfBaseT::Reduce(const QanZRect& r)
{
    const int32_t f = GetReduction();
    if (r.right - r.left <= 0 || r.bottom - r.top <= 0 || f < 1)
        return r;
    return QanZRect{r.left / f, r.top / f, r.right / f, r.bottom / f};
}

QanZRect QanEISDevelopDemosaicHalfBaseT::GetImageRect()
{
    return Reduce(QanEImageServerFilter::GetImageRect());
}

QanZRect QanEISDevelopDemosaicHalfBaseT::GetValidRect()
{
    return Reduce(QanEImageServerFilter::GetValidRect());
}

QanZRect QanEISDevelopDemosaicHalfBaseT::GetDefaultCropRect()
{
    return Reduce(QanEImageServerFilter::GetDefaultCropRect());
}

const int32_t* QanEISDevelopDemosaicHalfBaseT::GetReductionList()
{
    static const int32_t kList[] = {2, 4, 6, 8, 10, 12, 14, 16, 0};
    return kList;
}

QanZZoomParam QanEISDevelopDemosaicHalfBaseT::GetCoordTransform()
{
    const QanZZoomParam inner = QanEImageServerFilter::GetCoordTransform();
    const int32_t f = GetReduction();
    QanZZoomParam own;
    if (f > 0)
        own.Set(f, _QANZVECTOR2{-(f - 1) * 0.5, -(f - 1) * 0.5});
    QanZZoomParam out;
    inner.Compose(&out, own);
    return out;
}

_QANZVECTOR2* QanEISDevelopDemosaicHalfBaseT::MapPointFromSrc(_QANZVECTOR2* out, const _QANZVECTOR2* point)
{
    const double s = 1.0 / GetReduction();
    *out = _QANZVECTOR2{point->x * s, point->y * s};
    return out;
}

_QANZVECTOR2* QanEISDevelopDemosaicHalfBaseT::MapPointToSrc(_QANZVECTOR2* out, const _QANZVECTOR2* point)
{
    const double f = GetReduction();
    *out = _QANZVECTOR2{point->x * f, point->y * f};
    return out;
}

int16_t QanEISDevelopDemosaicHalfBaseT::SetRegionToSrc(int32_t marginX, int32_t marginY)
{
    if (!m_pSrc)
        return -1;
    QanERegion region;
    if (HasRegion())
        GetRegion(region);
    else
        QanERegion::SetRect(region, GetImageRect());
    // An output pixel stands for f source columns and rows from its own site on:
    // one pixel more before scaling keeps the last site's reach in the source area.
    region.Expand(region, 1.0, 1.0);
    QanZPolygon2 points;
    if (region.GetPolygon(&points) != 0)
        return m_pSrc->SetRegion(nullptr);
    const double f = GetReduction();
    for (int32_t i = 0; i < points.GetCount(); ++i) {
        const _QANZVECTOR2 p = points.GetAt(i);
        points.SetAt(i, _QANZVECTOR2{p.x * f, p.y * f});
    }
    QanERegion scaled;
    if (scaled.SetPolygon(&points) != 0 || scaled.GetPointNum() < 3 || scaled.Expand(scaled, marginX, marginY) != 0)
        return m_pSrc->SetRegion(nullptr);
    return m_pSrc->SetRegion(&scaled);
}

int16_t QanEISDevelopDemosaicHalfBaseT::OpenSequentialRead(const QanZRect* area, QanZProgress* progress)
{
    m_rcHalfArea = ResolveArea(area, false);
    m_nHalfLine = m_rcHalfArea.top;
    const int32_t f = GetReduction();
    m_rcFullArea = m_rcHalfArea;
    if (m_rcHalfArea.right - m_rcHalfArea.left > 0 && m_rcHalfArea.bottom - m_rcHalfArea.top > 0)
        m_rcFullArea = QanZRect{m_rcHalfArea.left * f, m_rcHalfArea.top * f, m_rcHalfArea.right * f,
                                m_rcHalfArea.bottom * f};
    return QanEISDevelopDemosaicBaseT::OpenSequentialRead(&m_rcFullArea, progress);
}

int16_t QanEISDevelopDemosaicHalfBaseT::GetLine(void* dst)
{
    int16_t result = QanEISDevelopDemosaicBaseT::GetLine(dst);
    // Advanced here, not by the kernel, which column workers run at once.
    if (result == 0)
        ++m_nHalfLine;
    for (int32_t i = 1; result == 0 && i < GetReduction(); ++i)
        result = QanEISDevelopDemosaicBaseT::GetLine(nullptr);
    return result;
}

int16_t QanEISDevelopDemosaicHalfBaseT::StartDemosaic(int32_t* marginX, int32_t* marginY, int32_t)
{
    return GetHalfMargins(marginX, marginY, m_rcHalfArea.right - m_rcHalfArea.left);
}

int16_t QanEISDevelopDemosaicHalfBaseT::DemosaicLine(_QANZPIXEL48* dst, SrcRows rows, int32_t width, int32_t phase,
                                                      uint32_t* side, int32_t index, int32_t count)
{
    const HalfLineInfo info{m_rcHalfArea.left, m_nHalfLine, m_nHalfLine == m_rcHalfArea.top};
    return DemosaicLineHalf(dst, rows, m_rcHalfArea.right - m_rcHalfArea.left, width, phase, side, index, count,
                            info);
}

bool QanEISDevelopDemosaicHalfBaseT::HalfSpans(const HalfLineInfo& info, int32_t halfWidth, std::vector<int32_t>& spans)
{
    spans.clear();
    if (!HasRegion()) {
        spans = {0, halfWidth - 1};
        return halfWidth >= 1;
    }
    const QanZRect area = GetOpenArea();
    // As many spans as the region has on the row.
    std::vector<int32_t> pairs(32);
    int32_t n;
    while ((n = GetRegionSpans(info.line, pairs.data(), static_cast<int32_t>(pairs.size()), &area)) < 0 &&
           pairs.size() < (1u << 20))
        pairs.resize(pairs.size() * 2);
    if (n < 0 || halfWidth < 1)
        return false;
    for (int32_t i = 0; i + 1 < n; i += 2) {
        const int32_t x0 = pairs[i] - area.left, x1 = pairs[i + 1] - area.left;
        if (x0 < 0 || x1 >= halfWidth)
            return false;
        spans.push_back(x0);
        spans.push_back(x1);
    }
    return true;
}

// --- Bilinear half-size kernels -----------------------------------------------------------

int16_t QanEISDevelopDemosaicHalfBL::GetHalfMargins(int32_t* marginX, int32_t* marginY, int32_t)
{
    const int32_t m = m_nMode == 1 || m_nMode == 2 ? 2 : m_nMode == 3 ? 0 : 1;
    *marginX = m;
    *marginY = m;
    return 0;
}

int16_t QanEISDevelopDemosaicHalfBL::DemosaicLineHalf(_QANZPIXEL48* dst, SrcRows rows, int32_t halfWidth, int32_t,
                                                      int32_t phase, uint32_t*, int32_t index, int32_t count,
                                                      const HalfLineInfo& info)
{
    static QanYPerformanceProfiler s_Profiler("QanEISDevelopDemosaicHalfBL::DemosaicLineHalf() : 処理時間");
    QanYPerformanceProfilerScope scope(QanYPerformanceProfiler::IsProfiling() ? &s_Profiler : nullptr);
    const int32_t f = GetReduction();
    const _QANZPIXEL64 max = GetPixelMaxValue();
    std::vector<int32_t> spans;
    if (!HalfSpans(info, halfWidth, spans))
        return -1;
    const int32_t mode = m_nMode >= 0 && m_nMode <= 3 ? m_nMode : 0;
    auto pixel = [&](int32_t x) {
        const int32_t c = x * f;
        const int32_t p = QanEBayerPhaseAt(c, 0, phase);
        auto V = [&](int32_t k, int32_t j) { return static_cast<int32_t>(rows[k][c + j]); };
        if (mode == 3) {
            const uint16_t s = rows[0][c];
            dst[x] = _QANZPIXEL48{s, s, s};
            return;
        }
        if (p < 0 || p > 3) {
            dst[x] = _QANZPIXEL48{0, 0, 0};
            return;
        }
        int32_t b, g, r;
        const int32_t d4 = (V(-1, -1) + V(-1, 1) + V(1, -1) + V(1, 1)) >> 2;
        const int32_t o4 = (V(-1, 0) + V(0, -1) + V(0, 1) + V(1, 0)) >> 2;
        if (mode == 0) {
            switch (p) {
            case 0: b = d4; g = o4; r = V(0, 0); break;
            case 1: b = (V(-1, 0) + V(1, 0)) >> 1; g = V(0, 0); r = (V(0, -1) + V(0, 1)) >> 1; break;
            case 2: b = (V(0, -1) + V(0, 1)) >> 1; g = V(0, 0); r = (V(-1, 0) + V(1, 0)) >> 1; break;
            default: b = V(0, 0); g = o4; r = d4; break;
            }
        } else {
            const int32_t c5 = (V(-2, 0) + V(2, 0) + V(0, -2) + V(0, 0) + V(0, 2)) / 5;
            const int32_t x5 = (V(-1, -1) + V(-1, 1) + V(1, -1) + V(1, 1) + V(0, 0)) / 5;
            const int32_t h6 = (V(-1, -2) + V(-1, 0) + V(-1, 2) + V(1, -2) + V(1, 0) + V(1, 2)) / 6;
            const int32_t w6 = (V(-2, -1) + V(-2, 1) + V(0, -1) + V(0, 1) + V(2, -1) + V(2, 1)) / 6;
            switch (p) {
            case 0: b = d4; g = o4; r = c5; break;
            case 1: b = h6; g = x5; r = w6; break;
            case 2: b = w6; g = x5; r = h6; break;
            default: b = c5; g = o4; r = d4; break;
            }
            if (mode == 2) {
                // The smooth colour differences around the site's own value.
                const int32_t s = V(0, 0);
                auto clip = [](int32_t v, int32_t m) { return std::clamp(v, 0, m); };
                switch (p) {
                case 0: b = clip(s - r + b, max.B); g = clip(s - r + g, max.G); r = s; break;
                case 3: g = clip(s - b + g, max.G); r = clip(s - b + r, max.R); b = s; break;
                default: b = clip(s - g + b, max.B); r = clip(s - g + r, max.R); g = s; break;
                }
            }
        }
        dst[x] = _QANZPIXEL48{static_cast<uint16_t>(b), static_cast<uint16_t>(g), static_cast<uint16_t>(r)};
    };
    for (size_t i = 0; i + 1 < spans.size(); i += 2) {
        const int32_t x0 = spans[i];
        ForEachJobItem(index, count, spans[i + 1] - x0 + 1, [&](int32_t x) { pixel(x0 + x); });
    }
    return 0;
}

int16_t QanEISDevelopDemosaicHalfBL::GetCacheManKey(QanZCacheManKey* key, QanZCacheManKey* areaKey, QanZRect* area)
{
    const int16_t result = GetSrcCacheManKey(key, areaKey, area);
    if (result != 0 || !key)
        return result;
    const int32_t f = GetReduction();
    QanZCacheManKey own;
    own.AddInt(kClassId);
    own.AddInt(f);
    if (m_nMode != 0)
        own.AddInt(m_nMode);
    if (m_nMode == 2)
        own.AddBool(true);
    if (QanEAddStageKey(key, areaKey, area, own)) {
        QanEGrowRect(area, 1, 1);
        *area = QanZRect{area->left / f, area->top / f, area->right / f, area->bottom / f};
    }
    return 0;
}
