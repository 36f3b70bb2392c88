#include "qane/filter/QanEISFilterLanczos.h"

#include <algorithm>
#include <cmath>

#include "qane/develop/QanEDevelopStageKey.h"
#include "qanbasiclibs/qany/debug/QanYPerformanceProfiler.h"

namespace {

int32_t TruncSat(double v)
{
    if (!(v == v))
        return 0;
    return static_cast<int32_t>(std::clamp(std::trunc(v), -2147483648.0, 2147483647.0));
}

} // namespace

// --- Shared ------------------------------------------------------------------------

int16_t QanEISFilterLanczosBase::SetScale(double scale)
{
    if (!(scale > 0.0) || !std::isfinite(scale))
        return -10001;
    m_Scale = scale;
    return 0;
}

int32_t QanEISFilterLanczosBase::Map(int32_t v) const
{
    return TruncSat(v * m_Scale);
}

int32_t QanEISFilterLanczosBase::Unmap(int32_t v) const
{
    return TruncSat(v / m_Scale);
}

int32_t QanEISFilterLanczosBase::GetKeyMargin() const
{
    const int32_t r = QanEResampleTable::RadiusFor(m_Filter.GetLobes(), m_Scale);
    if (r < 0)
        return 3;
    return TruncSat(std::ceil(r * m_Scale - 1e-10)) + 1;
}

int16_t QanEISFilterLanczosBase::GetCacheManKey(QanZCacheManKey* key, QanZCacheManKey* secondKey, QanZRect* rect)
{
    const int16_t result = GetSrcCacheManKey(key, secondKey, rect);
    if (result != 0 || !key)
        return result;
    QanZCacheManKey own;
    own.AddInt(GetClassID());
    own.AddDouble(m_Scale);
    own.AddInt(m_Filter.GetLobes());
    if (MixOwnKey(own, key, secondKey, rect)) {
        *rect = ResizeRectFromSrc(*rect, *rect, *rect);
        const int32_t m = GetKeyMargin();
        QanEGrowRect(rect, m, m);
    }
    return 0;
}

void QanEISFilterLanczosBase::SourceSpan(int32_t count, int32_t imageLo, int32_t imageHi,
                                         int32_t* lo, int32_t* hi) const
{
    const int32_t r = m_Filter.GetRadius();
    const int64_t a = static_cast<int64_t>(m_Filter.GetCenter(0)) - r;
    const int64_t b = static_cast<int64_t>(m_Filter.GetCenter(count - 1)) + r + 1;
    *lo = static_cast<int32_t>(std::clamp<int64_t>(a, imageLo, std::max(imageLo, imageHi - 1)));
    *hi = static_cast<int32_t>(std::clamp<int64_t>(b, *lo + 1, std::max(imageHi, *lo + 1)));
}

// --- Horizontal --------------------------------------------------------------------

QanEISFilterLanczosHorizon::~QanEISFilterLanczosHorizon()
{
    if (m_bStageOpen)
        CloseSequentialRead();
}

QanZRect QanEISFilterLanczosHorizon::ResizeRectFromSrc(const QanZRect& r, const QanZRect&, const QanZRect&)
{
    return QanZRect(Map(r.left), r.top, Map(r.right), r.bottom);
}

QanZRect QanEISFilterLanczosHorizon::ResizeRectToSrc(const QanZRect& r, const QanZRect&, const QanZRect&)
{
    return QanZRect(Unmap(r.left), r.top, Unmap(r.right), r.bottom);
}

_QANZVECTOR2 QanEISFilterLanczosHorizon::ResizePointFromSrc(const _QANZVECTOR2& p)
{
    return _QANZVECTOR2{p.x * m_Scale, p.y};
}

_QANZVECTOR2 QanEISFilterLanczosHorizon::ResizePointToSrc(const _QANZVECTOR2& p)
{
    return _QANZVECTOR2{p.x / m_Scale, p.y};
}

QanYPerformanceProfiler& QanEISFilterLanczosHorizon::Profiler()
{
    static QanYPerformanceProfiler s_Profiler("QanEISFilterLanczosHorizon::GetLine() : 処理時間");
    return s_Profiler;
}

QanYPerformanceProfiler& QanEISFilterResizeHorizon::Profiler()
{
    static QanYPerformanceProfiler s_Profiler("QanEISFilterResizeHorizon::GetLine() : 処理時間");
    return s_Profiler;
}

int16_t QanEISFilterLanczosHorizon::OpenSequentialRead(const QanZRect* area, QanZProgress* progress)
{
    static constexpr const char* kOpen = "QanEISFilterLanczosHorizon::OpenSequentialRead";
    m_StageLock.ExLock(QANZ_HERE);
    if (m_bStageOpen) {
        m_StageLock.ExUnlock();
        return QANE_REPORT(-1, kOpen);
    }
    m_rcOutArea = ResolveArea(area, false);
    const QanZRect image = QanEImageServerFilter::GetImageRect();
    int16_t result = -1;
    if (!m_rcOutArea.IsEmpty() && !image.IsEmpty())
        result = m_Filter.MakeTable(m_Scale, m_rcOutArea.right - m_rcOutArea.left, m_rcOutArea.left);
    if (result == 0) {
        int32_t lo, hi;
        SourceSpan(m_rcOutArea.right - m_rcOutArea.left, image.left, image.right, &lo, &hi);
        m_rcSrcArea = QanZRect(lo, m_rcOutArea.top, hi, m_rcOutArea.bottom);
        if (!m_SrcLine.Alloc(3 * (hi - lo), true))
            result = -10001;
    }
    if (result == 0)
        result = QanEImageServerFilterBuffer::OpenSequentialRead(&m_rcSrcArea, progress);
    if (result != 0) {
        m_Filter.Clear();
        m_SrcLine.DeleteFunc();
        m_StageLock.ExUnlock();
        return QANE_REPORT(result, kOpen);
    }
    m_bStageOpen = true;
    return 0;
}

int16_t QanEISFilterLanczosHorizon::GetLine(void* row)
{
    QanYPerformanceProfilerScope scope(QanYPerformanceProfiler::IsProfiling() ? &Profiler() : nullptr);
    if (!m_bStageOpen)
        return -1;
    int16_t result = QanEImageServerFilterBuffer::GetLine(row ? m_SrcLine.GetData() : nullptr);
    if (result != 0 || !row)
        return result;
    return m_Filter.FilterLineH(m_SrcLine.GetData(), m_rcSrcArea.right - m_rcSrcArea.left,
                               static_cast<uint16_t*>(row), m_rcOutArea.right - m_rcOutArea.left,
                               m_rcSrcArea.left);
}

int16_t QanEISFilterLanczosHorizon::CloseSequentialRead()
{
    if (!m_bStageOpen)
        return -1;
    m_Filter.Clear();
    const int16_t result = QanEImageServerFilterBuffer::CloseSequentialRead();
    m_SrcLine.DeleteFunc();
    m_bStageOpen = false;
    m_StageLock.ExUnlock();
    return result;
}

// --- Vertical ----------------------------------------------------------------------

QanEISFilterLanczosVertical::~QanEISFilterLanczosVertical()
{
    if (m_bStageOpen)
        CloseSequentialRead();
}

QanZRect QanEISFilterLanczosVertical::ResizeRectFromSrc(const QanZRect& r, const QanZRect&, const QanZRect&)
{
    return QanZRect(r.left, Map(r.top), r.right, Map(r.bottom));
}

QanZRect QanEISFilterLanczosVertical::ResizeRectToSrc(const QanZRect& r, const QanZRect&, const QanZRect&)
{
    return QanZRect(r.left, Unmap(r.top), r.right, Unmap(r.bottom));
}

_QANZVECTOR2 QanEISFilterLanczosVertical::ResizePointFromSrc(const _QANZVECTOR2& p)
{
    return _QANZVECTOR2{p.x, p.y * m_Scale};
}

_QANZVECTOR2 QanEISFilterLanczosVertical::ResizePointToSrc(const _QANZVECTOR2& p)
{
    return _QANZVECTOR2{p.x, p.y / m_Scale};
}

QanYPerformanceProfiler& QanEISFilterLanczosVertical::Profiler()
{
    static QanYPerformanceProfiler s_Profiler("QanEISFilterLanczosVertical::GetLine() : 処理時間");
    return s_Profiler;
}

QanYPerformanceProfiler& QanEISFilterResizeVertical::Profiler()
{
    static QanYPerformanceProfiler s_Profiler("QanEISFilterResizeVertical::GetLine() : 処理時間");
    return s_Profiler;
}

int16_t QanEISFilterLanczosVertical::OpenSequentialRead(const QanZRect* area, QanZProgress* progress)
{
    static constexpr const char* kOpen = "QanEISFilterLanczosVertical::OpenSequentialRead";
    m_StageLock.ExLock(QANZ_HERE);
    if (m_bStageOpen) {
        m_StageLock.ExUnlock();
        return QANE_REPORT(-1, kOpen);
    }
    m_rcOutArea = ResolveArea(area, false);
    const int32_t height = m_rcOutArea.bottom - m_rcOutArea.top;
    int16_t result = m_rcOutArea.IsEmpty() ? int16_t{-1} : m_Filter.MakeTable(m_Scale, height, m_rcOutArea.top);
    if (result == 0)
        result = SetNeighborhood(0, m_Filter.GetRadius(), 0);
    if (result == 0) {
        // The ring centres on each row's centre; rows beyond the image come from
        // the buffered base.
        const QanZRect src(m_rcOutArea.left, m_Filter.GetCenter(0), m_rcOutArea.right,
                           m_Filter.GetCenter(height - 1) + 1);
        m_nSrcRow = src.top - 1;
        m_nOutRow = m_rcOutArea.top;
        result = QanEImageServerFilterBuffer::OpenSequentialRead(&src, progress);
    }
    if (result != 0) {
        m_Filter.Clear();
        m_StageLock.ExUnlock();
        return QANE_REPORT(result, kOpen);
    }
    m_bStageOpen = true;
    return 0;
}

int16_t QanEISFilterLanczosVertical::GetLine(void* row)
{
    QanYPerformanceProfilerScope scope(QanYPerformanceProfiler::IsProfiling() ? &Profiler() : nullptr);
    if (!m_bStageOpen)
        return -1;
    const int32_t index = m_nOutRow - m_rcOutArea.top;
    if (index < 0 || index >= m_Filter.GetCount())
        return -10001;
    const int32_t centre = m_Filter.GetCenter(index);
    while (m_nSrcRow < centre) {
        const int16_t r = QanEImageServerFilterBuffer::GetLine(nullptr);
        if (r != 0)
            return r;
        ++m_nSrcRow;
    }
    int16_t result = LockNeighborLines(false, 0);
    if (result == 0) {
        RowTable rows = GetNeighborLine(0, 0);
        if (!rows)
            result = -1;
        else if (row)
            result = m_Filter.FilterLineV(reinterpret_cast<const uint16_t* const*>(rows), static_cast<uint16_t*>(row),
                                          m_rcOutArea.right - m_rcOutArea.left, index);
        UnlockNeighborLines();
    }
    ++m_nOutRow;
    return result;
}

int16_t QanEISFilterLanczosVertical::CloseSequentialRead()
{
    if (!m_bStageOpen)
        return -1;
    m_Filter.Clear();
    const int16_t result = QanEImageServerFilterBuffer::CloseSequentialRead();
    m_bStageOpen = false;
    m_StageLock.ExUnlock();
    return result;
}
