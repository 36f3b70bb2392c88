#include "qane/develop/QanEISFilterPyramid.h"

#include <cstring>

#include "qane/develop/QanEDevelopStageKey.h"
#include "qanbasiclibs/qany/debug/QanYPerformanceProfiler.h"

namespace {

constexpr const char* kOpen = "QanEISFilterPyramid::OpenSequentialRead";

// Bytes per pixel of the formats the stage copies; 0 for others.
int32_t PixelBytes(int32_t format)
{
    switch (format) {
    case 48:
    case 4456:
        return 6;
    case 32:
    case 33:
    case 39:
    case 4070:
    case 4071:
        return 4;
    case 16:
        return 2;
    case 8:
        return 1;
    default:
        return 0;
    }
}

} // namespace

QanEISFilterPyramid::~QanEISFilterPyramid()
{
    if (m_bStageOpen)
        CloseSequentialRead();
}

const int32_t* QanEISFilterPyramid::GetReductionList()
{
    static const int32_t kList[] = {2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16, 0};
    return kList;
}

int16_t QanEISFilterPyramid::SetSrc(QanEImageServer* source)
{
    if (source && PixelBytes(source->GetPixelFormat()) == 0)
        return -1;
    return QanEISFilterResizeBase::SetSrc(source);
}

QanZZoomParam QanEISFilterPyramid::GetCoordTransform()
{
    const QanZZoomParam inner = QanEISFilterResizeBase::GetCoordTransform();
    const int32_t d = m_nTransformScale > 0 ? m_nTransformScale : GetReduction();
    QanZZoomParam own;
    if (d > 0)
        own.Set(d, _QANZVECTOR2{-(d - 1) / 2.0, -(d - 1) / 2.0});
    QanZZoomParam out;
    inner.Compose(&out, own);
    return out;
}

QanZRect QanEISFilterPyramid::MapRectFromSrc(const QanZRect& r)
{
    const int32_t f = GetReduction();
    return QanZRect{r.left / f, r.top / f, r.right / f, r.bottom / f};
}

QanZRect QanEISFilterPyramid::MapRectToSrc(const QanZRect& r)
{
    const int32_t f = GetReduction();
    return QanZRect{r.left * f, r.top * f, r.right * f, r.bottom * f};
}

_QANZVECTOR2* QanEISFilterPyramid::MapPointFromSrc(_QANZVECTOR2* out, const _QANZVECTOR2* p)
{
    const double s = 1.0 / GetReduction();
    *out = _QANZVECTOR2{p->x * s, p->y * s};
    return out;
}

_QANZVECTOR2* QanEISFilterPyramid::MapPointToSrc(_QANZVECTOR2* out, const _QANZVECTOR2* p)
{
    const double s = GetReduction();
    *out = _QANZVECTOR2{p->x * s, p->y * s};
    return out;
}

int16_t QanEISFilterPyramid::OpenSequentialRead(const QanZRect* area, QanZProgress* progress)
{
    m_StageLock.ExLock(QANZ_HERE);
    if (m_bStageOpen) {
        m_StageLock.ExUnlock();
        return QANE_REPORT(-1, kOpen);
    }
    m_rcAreaOut = ResolveArea(area, false);
    int16_t result = SetNeighborhood(0, 1, 0);
    const QanZRect src = MapRectToSrc(m_rcAreaOut);
    if (result == 0)
        result = QanEImageServerFilterBuffer::OpenSequentialRead(&src, progress);
    if (result != 0) {
        m_StageLock.ExUnlock();
        return QANE_REPORT(result, kOpen);
    }
    m_nNextRow = m_rcAreaOut.top;
    m_nNextSrcRow = src.top;
    m_bStageOpen = true;
    return 0;
}

int16_t QanEISFilterPyramid::GetLine(void* row)
{
    if (!m_bStageOpen)
        return -1;
    const int32_t f = GetReduction();
    const int32_t t = f * m_nNextRow;
    while (m_nNextSrcRow <= t) {
        const int16_t r = QanEImageServerFilterBuffer::GetLine(nullptr);
        if (r != 0)
            return r;
        ++m_nNextSrcRow;
    }
    const int32_t format = QanEImageServerFilter::GetPixelFormat();
    const int32_t bpp = PixelBytes(format);
    if (bpp > 0 && row) {
        static QanYPerformanceProfiler s_Bgr48("QanEISFilterPyramid::GetLine() : BGR48 の処理時間");
        static QanYPerformanceProfiler s_Bgr32("QanEISFilterPyramid::GetLine() : BGR32 の処理時間");
        QanYPerformanceProfilerScope scope(!QanYPerformanceProfiler::IsProfiling() ? nullptr
                                           : format == 48                          ? &s_Bgr48
                                           : bpp == 4                              ? &s_Bgr32
                                                                                   : nullptr);
        int16_t r = LockNeighborLines(false, 0);
        if (r != 0)
            return r;
        RowTable rows = GetNeighborLine(0, 0);
        if (!rows) {
            UnlockNeighborLines();
            return -1;
        }
        const uint8_t* s = rows[0];
        uint8_t* out = static_cast<uint8_t*>(row);
        const int32_t width = m_rcAreaOut.right - m_rcAreaOut.left;
        for (int32_t x = 0; x < width; ++x)
            std::memcpy(out + static_cast<ptrdiff_t>(x) * bpp, s + static_cast<ptrdiff_t>(f) * x * bpp,
                        static_cast<size_t>(bpp));
        UnlockNeighborLines();
    }
    ++m_nNextRow;
    return 0;
}

int16_t QanEISFilterPyramid::CloseSequentialRead()
{
    if (!m_bStageOpen)
        return -1;
    const int16_t result = QanEImageServerFilterBuffer::CloseSequentialRead();
    m_nNextRow = 0;
    m_nNextSrcRow = 0;
    m_bStageOpen = false;
    m_StageLock.ExUnlock();
    return result;
}

int16_t QanEISFilterPyramid::GetCacheManKey(QanZCacheManKey* key, QanZCacheManKey* areaKey, QanZRect* rect)
{
    const int16_t result = GetSrcCacheManKey(key, areaKey, rect);
    if (result != 0 || !key)
        return result;
    QanZCacheManKey own;
    own.AddInt(kClassId);
    own.AddInt(GetReduction());
    if (QanEAddStageKey(key, areaKey, rect, own)) {
        const int32_t f = GetReduction();
        *rect = QanZRect{(rect->left - 1) / f, (rect->top - 1) / f, (rect->right + 1) / f, (rect->bottom + 1) / f};
    }
    return 0;
}
