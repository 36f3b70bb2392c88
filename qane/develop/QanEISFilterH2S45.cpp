#include "qane/develop/QanEISFilterH2S45.h"

#include <algorithm>
#include <cstring>

#include "qane/develop/QanEDevelopStageKey.h"
#include "qane/filter/QanERegion.h"
#include "qane/server/QanEImageBasicFunctions.h"
#include "qanbasiclibs/qanz/core/QanZPolygon2.h"
#include "qanbasiclibs/qany/debug/QanYPerformanceProfiler.h"

namespace {

constexpr const char* kOpen = "QanEISFilterH2S45::OpenSequentialRead";

bool Empty(const QanZRect& r)
{
    return r.right - r.left <= 0 || r.bottom - r.top <= 0;
}

QanZRect Doubled(const QanZRect& r)
{
    return QanZRect{r.left, 2 * r.top, r.right, 2 * r.bottom};
}

template <class F>
void MapRegion(QanERegion& out, const QanERegion& region, F map)
{
    out.Clear();
    QanZPolygon2 points;
    if (region.GetPolygon(&points) != 0 || points.GetCount() == 0)
        return;
    for (int32_t i = 0; i < points.GetCount(); ++i)
        points.SetAt(i, map(points.GetAt(i)));
    out.SetPolygon(&points);
}

} // namespace

QanEISFilterH2S45::~QanEISFilterH2S45()
{
    if (m_bStageOpen)
        CloseSequentialRead();
}

// --- Geometry ----------------------------------------------------------------------

int32_t QanEISFilterH2S45::HalfHeight(const QanZRect& r)
{
    const int32_t n = r.bottom - r.top - 1;
    return n >= 0 ? n / 2 : (n - 1) / 2;
}

QanZRect QanEISFilterH2S45::MapRectFromSrc(const QanZRect& r, const QanZRect& ref)
{
    if (Empty(r))
        return r;
    const int32_t h = HalfHeight(ref);
    return QanZRect{FloorHalf(r.left + 1 + 2 * h - ref.left - (r.bottom - 1)),
                    FloorHalf(r.left - ref.left + r.top),
                    FloorHalf(r.right - 1 + 2 * h - ref.left - (r.top + 1)) + 1,
                    FloorHalf(r.right - 1 - ref.left + r.bottom - 1) + 1};
}

QanZRect QanEISFilterH2S45::MapRectToSrc(const QanZRect& r, const QanZRect& ref)
{
    if (Empty(r))
        return r;
    const int32_t h = HalfHeight(ref);
    return QanZRect{ref.left - h + r.left + r.top, h - (r.right - 1) + r.top + 1,
                    ref.left - h + r.right - 1 + r.bottom, h - (r.left + 1) + r.bottom};
}

_QANZVECTOR2 QanEISFilterH2S45::PointFromSrc(const _QANZVECTOR2& p, const QanZRect& ref)
{
    const double h = HalfHeight(ref);
    const double u = p.x - (ref.left - h), v = p.y - h;
    return _QANZVECTOR2{(u - v) / 2, (u + v) / 2};
}

_QANZVECTOR2 QanEISFilterH2S45::PointToSrc(const _QANZVECTOR2& p, const QanZRect& ref)
{
    const double h = HalfHeight(ref);
    return _QANZVECTOR2{ref.left - h + p.x + p.y, h - p.x + p.y};
}

void QanEISFilterH2S45::MapRegionFromSrc(QanERegion& out, const QanERegion& region, const QanZRect& ref)
{
    MapRegion(out, region, [&](const _QANZVECTOR2& p) { return PointFromSrc(p, ref); });
}

void QanEISFilterH2S45::MapRegionToSrc(QanERegion& out, const QanERegion& region, const QanZRect& ref)
{
    MapRegion(out, region, [&](const _QANZVECTOR2& p) { return PointToSrc(p, ref); });
}

void QanEISFilterH2S45::RegionToSrc(QanERegion& out, const QanERegion& region)
{
    MapRegionToSrc(out, region, GetSrcImageRect2Y());
}

QanZRect QanEISFilterH2S45::GetSrcImageRect2Y()
{
    return Doubled(QanEImageServerFilter::GetImageRect());
}

QanZRect QanEISFilterH2S45::GetSrcValidRect2Y()
{
    return Doubled(QanEImageServerFilter::GetValidRect());
}

QanEISFilterH2S45* QanEISFilterH2S45::CastFrom(QanEImageServer* server)
{
    return server && server->GetClassID() == kClassId ? static_cast<QanEISFilterH2S45*>(server) : nullptr;
}

QanZRect QanEISFilterH2S45::GetImageRect()
{
    if (!GetSrc())
        return QanZRect();
    const QanZRect d = GetSrcImageRect2Y();
    return MapRectFromSrc(d, d);
}

QanZRect QanEISFilterH2S45::GetValidRect()
{
    if (!GetSrc())
        return QanZRect();
    return MapRectFromSrc(GetSrcValidRect2Y(), GetSrcImageRect2Y());
}

int32_t QanEISFilterH2S45::GetBayerPattern()
{
    if (!GetSrc())
        return -1;
    const QanZRect d = GetSrcImageRect2Y();
    const QanZRect out = MapRectFromSrc(d, d);
    const int32_t top = QanEImageServerFilter::GetImageRect().top;
    const int32_t dx = out.left - FloorHalf(2 * HalfHeight(d) - top);
    const int32_t dy = out.top - FloorHalf(top);
    // The site class at (dx, dy) of the source's arrangement is the arrangement of
    // the grid's origin, for every family of codes.
    return QanEBayerPhaseAt(dx, dy, QanEImageServerFilter::GetBayerPattern());
}

_QANZVECTOR2* QanEISFilterH2S45::MapPointFromSrc(_QANZVECTOR2* out, const _QANZVECTOR2* point)
{
    *out = PointFromSrc(*point, GetSrcImageRect2Y());
    return out;
}

_QANZVECTOR2* QanEISFilterH2S45::MapPointToSrc(_QANZVECTOR2* out, const _QANZVECTOR2* point)
{
    *out = PointToSrc(*point, GetSrcImageRect2Y());
    return out;
}

// --- Connection and key ---------------------------------------------------------------

bool QanEISFilterH2S45::SourceAccepted(QanEImageServer* source)
{
    if (!source)
        return false;
    const int32_t format = source->GetPixelFormat();
    const int32_t sensor = source->GetSensorType();
    return (format == 17 || format == 47) && sensor >= 2 && sensor <= 5;
}

int16_t QanEISFilterH2S45::SetSrc(QanEImageServer* source)
{
    if (!SourceAccepted(source))
        return -1;
    return QanEISFilterNxNBase::SetSrc(source);
}

int16_t QanEISFilterH2S45::GetCacheManKey(QanZCacheManKey* key, QanZCacheManKey* areaKey, QanZRect* area)
{
    const int16_t result = GetSrcCacheManKey(key, areaKey, area);
    if (result != 0 || !key)
        return result;
    QanZCacheManKey own;
    own.AddInt(kClassId);
    QanEAddStageKey(key, areaKey, area, own);
    return result;
}

int16_t QanEISFilterH2S45::SetRegionToSrc(int32_t, int32_t)
{
    if (!m_pSrc)
        return -1;
    QanERegion region;
    if (HasRegion()) {
        GetRegion(region);
    } else {
        constexpr double kEdge = 0.99999999;
        QanZPolygon2 corners;
        const QanZRect& a = m_Area;
        corners.AddTail(_QANZVECTOR2{static_cast<double>(a.left), static_cast<double>(a.top)});
        corners.AddTail(_QANZVECTOR2{a.right - kEdge, static_cast<double>(a.top)});
        corners.AddTail(_QANZVECTOR2{a.right - kEdge, a.bottom - kEdge});
        corners.AddTail(_QANZVECTOR2{static_cast<double>(a.left), a.bottom - kEdge});
        region.SetPolygon(&corners);
    }
    QanERegion mapped;
    RegionToSrc(mapped, region);
    QanERegion rows;
    MapRegion(rows, mapped, [](const _QANZVECTOR2& p) { return _QANZVECTOR2{p.x, p.y / 2}; });
    if (rows.GetPointNum() < 3 || rows.Expand(rows, 5.0, 5.0) != 0)
        return m_pSrc->SetRegion(nullptr);
    return m_pSrc->SetRegion(&rows);
}

// --- Reading ---------------------------------------------------------------------------

int16_t QanEISFilterH2S45::OpenSequentialRead(const QanZRect* area, QanZProgress* progress)
{
    m_StageLock.ExLock(QANZ_HERE);
    auto fail = [&](int16_t code) {
        m_StageLock.ExUnlock();
        return QANE_REPORT(code, kOpen);
    };
    if (m_bStageOpen || !SourceAccepted(GetSrc()))
        return fail(-1);
    m_D = GetSrcImageRect2Y();
    m_H = HalfHeight(m_D);
    m_Bpp = GetSrc()->GetPixelFormat() == 17 ? 2 : 6;
    m_Area = ResolveArea(area, false);
    if (Empty(m_Area))
        return fail(-1);
    const QanZRect e{m_Area.left - 5, m_Area.top - 5, m_Area.right + 5, m_Area.bottom + 5};
    const QanZRect s = MapRectToSrc(e, m_D);
    const int32_t ox = (s.left + (s.right - s.left) / 2) - (m_Area.left + (m_Area.right - m_Area.left) / 2);
    const int32_t oy = (s.top + (s.bottom - s.top) / 2) - (m_Area.top + (m_Area.bottom - m_Area.top) / 2);
    m_SrcArea = QanZRect{m_Area.left + ox, m_Area.top + oy, m_Area.right + ox, m_Area.bottom + oy};
    m_RadiusX = std::max({m_SrcArea.left - s.left, s.right - m_SrcArea.right, 0}) + 2;
    auto sy = [&](int32_t x, int32_t y) { return m_H - x + y; };
    m_RadiusY = std::max({m_SrcArea.top - sy(e.right, e.top) + 1, sy(e.left, e.top) - m_SrcArea.top + 1,
                          sy(e.left, e.bottom) - m_SrcArea.bottom + 1, m_SrcArea.bottom - sy(e.right, e.bottom) + 1,
                          0}) +
                 2;
    m_Row = m_Area.top;
    m_SrcRow = m_SrcArea.top;
    m_LineBytes = (m_Area.right - m_Area.left) * m_Bpp;
    m_bPending = false;
    int16_t result = StartProgressDivide(progress, m_Area.bottom - m_Area.top);
    if (result != 0)
        return fail(result);
    if (!m_PendingLine.Alloc(m_LineBytes, true)) {
        EndProgressDivide();
        return fail(-1);
    }
    // Each source row gives two output rows: enough rows for an odd height too.
    const int32_t top = m_SrcArea.top / 2;
    const QanZRect rows{m_SrcArea.left, top, m_SrcArea.right, top + (m_Area.bottom - m_Area.top + 1) / 2};
    result = QanEISFilterNxNBase::OpenSequentialRead(&rows, nullptr);
    if (result != 0) {
        EndProgressDivide();
        return fail(result);
    }
    m_bStageOpen = true;
    return 0;
}

int16_t QanEISFilterH2S45::StartFiltering(int32_t* rx, int32_t* ry, int32_t)
{
    *rx = m_RadiusX;
    *ry = m_RadiusY;
    return 0;
}

int16_t QanEISFilterH2S45::ProduceLine(uint8_t* dst, RowTable rows, int32_t width)
{
    const int32_t y = m_Row;
    const int32_t x0 = m_Area.left;
    const int32_t s0 = m_H - x0 + y;
    const int32_t dx = m_D.left - m_H + y + x0 - m_SrcArea.left;
    const int32_t baseRow = (m_SrcRow - m_SrcArea.top) / 2 + m_SrcArea.top / 2;
    // Rows and columns the line reads must lie in the table.
    const int32_t first = s0 / 2 - baseRow, last = (s0 - width + 1) / 2 - baseRow;
    if (dx < -m_RadiusX || dx > m_RadiusX || first > m_RadiusY || last < -m_RadiusY || first < -m_RadiusY ||
        last > m_RadiusY)
        return -1;
    if (dst && m_Bpp == 2) {
        uint16_t* out = reinterpret_cast<uint16_t*>(dst);
        for (int32_t i = 0; i < width; ++i)
            out[i] = reinterpret_cast<const uint16_t*>(rows[(s0 - i) / 2 - baseRow])[dx + i];
    } else if (dst) {
        const int32_t bpp = m_Bpp;
        for (int32_t i = 0; i < width; ++i) {
            const int32_t k = (s0 - i) / 2 - baseRow;
            std::memcpy(dst + static_cast<ptrdiff_t>(i) * bpp, rows[k] + static_cast<ptrdiff_t>(dx + i) * bpp,
                        static_cast<size_t>(bpp));
        }
    }
    ++m_Row;
    return 0;
}

int16_t QanEISFilterH2S45::FilteringLine(uint8_t* dst, RowTable rows, int32_t width, int32_t*, int32_t, int32_t,
                                         const QanEFilterPosition&)
{
    static QanYPerformanceProfiler s_Profiler("QanEISFilterH2S45::FilteringLine() : 処理時間");
    QanYPerformanceProfilerScope scope(QanYPerformanceProfiler::IsProfiling() ? &s_Profiler : nullptr);
    int16_t result = ProduceLine(dst, rows, width);
    if (result != 0)
        return result;
    if (!m_bPending && m_Row < m_Area.bottom) {
        m_bPending = true;
        result = ProduceLine(m_PendingLine.GetData(), rows, width);
    }
    m_SrcRow += 2;
    return result;
}

int16_t QanEISFilterH2S45::GetLine(void* row)
{
    if (!m_bStageOpen)
        return -1;
    int16_t result;
    if (m_bPending) {
        if (row)
            std::memcpy(row, m_PendingLine.GetData(), static_cast<size_t>(m_LineBytes));
        m_bPending = false;
        result = 0;
    } else {
        result = QanEISFilterNxNBase::GetLine(row);
    }
    if (result != 0)
        return result;
    return SetProgressDividePos(m_Row - m_Area.top);
}

int16_t QanEISFilterH2S45::CloseSequentialRead()
{
    if (!m_bStageOpen)
        return -1;
    const int16_t result = QanEISFilterNxNBase::CloseSequentialRead();
    EndProgressDivide();
    m_bPending = false;
    m_bStageOpen = false;
    m_StageLock.ExUnlock();
    return result;
}
