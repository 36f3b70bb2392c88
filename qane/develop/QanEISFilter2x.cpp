#include "qane/develop/QanEISFilter2x.h"

#include <algorithm>
#include <cstring>

#include "qane/demosaic/QanEInterpolate6Tap.h"
#include "qane/develop/QanEDevelopStageKey.h"

namespace {

constexpr const char* kOpenV = "QanEISFilter2xV::OpenSequentialRead";
constexpr const char* kOpenH = "QanEISFilter2xH::OpenSequentialRead";

int32_t FloorHalf(int32_t v)
{
    return v >= 0 ? v / 2 : -((1 - v) / 2);
}

bool Supported(int32_t format)
{
    return format == QanEImageTypeDefine::PF_GRAYSCALE16 || format == QanEImageTypeDefine::PF_BGR48 ||
           format == kPixelFormatGainMap;
}

// Samples per pixel and samples interpolated per pixel of a supported format; 0
// for others.
void Layout(int32_t format, int32_t* samples, int32_t* interpolated)
{
    *samples = format == QanEImageTypeDefine::PF_GRAYSCALE16 ? 1 : (Supported(format) ? 3 : 0);
    *interpolated = format == kPixelFormatGainMap ? 1 : *samples;
}

// The source rows (columns) lo .. hi - 1 that output rows (columns) [a, b) need.
void CoverHalf(int32_t a, int32_t b, int32_t* lo, int32_t* hi)
{
    *lo = FloorHalf(a);
    *hi = std::max(FloorHalf(b - 1) + 2, *lo + 1);
}

} // namespace

// --- 2xV -----------------------------------------------------------------------------

QanEISFilter2xV::~QanEISFilter2xV()
{
    if (m_bStageOpen)
        CloseSequentialRead();
}

int16_t QanEISFilter2xV::SetSrc(QanEImageServer* source)
{
    if (source && !Supported(source->GetPixelFormat()))
        return -1;
    return QanEISFilterResizeBase::SetSrc(source);
}

QanZRect QanEISFilter2xV::MapRectFromSrc(const QanZRect& r)
{
    return QanZRect{r.left, r.top * 2, r.right, r.bottom * 2};
}

QanZRect QanEISFilter2xV::MapRectToSrc(const QanZRect& r)
{
    QanZRect s = r;
    CoverHalf(r.top, r.bottom, &s.top, &s.bottom);
    return s;
}

_QANZVECTOR2* QanEISFilter2xV::MapPointFromSrc(_QANZVECTOR2* out, const _QANZVECTOR2* p)
{
    *out = _QANZVECTOR2{p->x, p->y * 2.0};
    return out;
}

_QANZVECTOR2* QanEISFilter2xV::MapPointToSrc(_QANZVECTOR2* out, const _QANZVECTOR2* p)
{
    *out = _QANZVECTOR2{p->x, p->y * 0.5};
    return out;
}

int16_t QanEISFilter2xV::SetInterpolationMode(int32_t mode)
{
    if (mode != 0 && mode != 1)
        return -1;
    m_nMode = mode;
    return 0;
}

int16_t QanEISFilter2xV::GetInterpolationMode(int32_t* mode)
{
    if (!mode)
        return -1;
    *mode = m_nMode;
    return 0;
}

int16_t QanEISFilter2xV::OpenSequentialRead(const QanZRect* area, QanZProgress* progress)
{
    m_StageLock.ExLock(QANZ_HERE);
    if (m_bStageOpen) {
        m_StageLock.ExUnlock();
        return QANE_REPORT(-1, kOpenV);
    }
    m_rcArea2x = ResolveArea(area, false);
    int16_t result = SetNeighborhood(0, m_nMode == 1 ? 3 : 1, 0);
    const QanZRect src = MapRectToSrc(m_rcArea2x);
    m_nNextRow = m_rcArea2x.top;
    if (result == 0)
        result = QanEImageServerFilterBuffer::OpenSequentialRead(&src, progress);
    if (result == 0 && (m_rcArea2x.top & 1) != 0) {
        result = QanEImageServerFilterBuffer::GetLine(nullptr);
        if (result != 0)
            QanEImageServerFilterBuffer::CloseSequentialRead();
    }
    if (result != 0) {
        m_StageLock.ExUnlock();
        return QANE_REPORT(result, kOpenV);
    }
    m_bStageOpen = true;
    return 0;
}

int16_t QanEISFilter2xV::GetLine(void* row)
{
    if (!m_bStageOpen)
        return -1;
    const int32_t width = m_rcArea2x.right - m_rcArea2x.left;
    const int32_t format = QanEImageServerFilter::GetPixelFormat();
    int32_t samples, interpolated;
    Layout(format, &samples, &interpolated);
    if (samples == 0)
        return -1;
    int16_t result;
    if ((m_nNextRow & 1) == 0) {
        result = QanEImageServerFilterBuffer::GetLine(row);
    } else {
        result = LockNeighborLines(false, 0);
        if (result != 0)
            return result;
        RowTable rows = GetNeighborLine(0, 0);
        if (!rows) {
            UnlockNeighborLines();
            return -1;
        }
        if (row) {
            uint16_t* out = static_cast<uint16_t*>(row);
            auto r = [&](int32_t j, int32_t i) { return static_cast<int32_t>(reinterpret_cast<const uint16_t*>(rows[j])[i]); };
            for (int32_t x = 0; x < width; ++x)
                for (int32_t s = 0; s < samples; ++s) {
                    const int32_t i = x * samples + s;
                    if (s >= interpolated) {
                        out[i] = 0;
                        continue;
                    }
                    int32_t v = (r(0, i) + r(1, i)) >> 1;
                    if (m_nMode == 1) {
                        const int32_t w[6] = {r(-2, i), r(-1, i), r(0, i), r(1, i), r(2, i), r(3, i)};
                        if (IsDetailed6(w, 32))
                            v = std::clamp(Interpolate6Tap(w), 0, 65535);
                    }
                    out[i] = static_cast<uint16_t>(v);
                }
        }
        UnlockNeighborLines();
        result = 0;
    }
    if (result == 0)
        ++m_nNextRow;
    return result;
}

int16_t QanEISFilter2xV::CloseSequentialRead()
{
    if (!m_bStageOpen)
        return -1;
    const int16_t result = QanEImageServerFilterBuffer::CloseSequentialRead();
    m_nNextRow = 0;
    m_bStageOpen = false;
    m_StageLock.ExUnlock();
    return result;
}

int16_t QanEISFilter2xV::GetCacheManKey(QanZCacheManKey* key, QanZCacheManKey* areaKey, QanZRect* rect)
{
    const int16_t result = GetSrcCacheManKey(key, areaKey, rect);
    if (result != 0 || !key)
        return result;
    QanZCacheManKey own;
    own.AddInt(kClassId);
    own.AddInt(m_nMode);
    if (QanEAddStageKey(key, areaKey, rect, own)) {
        rect->top *= 2;
        rect->bottom *= 2;
    }
    return 0;
}

// --- 2xH -----------------------------------------------------------------------------

QanEISFilter2xH::~QanEISFilter2xH()
{
    if (m_bStageOpen)
        CloseSequentialRead();
}

int16_t QanEISFilter2xH::SetSrc(QanEImageServer* source)
{
    if (source && !Supported(source->GetPixelFormat()))
        return -1;
    return QanEISFilterResizeBase::SetSrc(source);
}

QanZRect QanEISFilter2xH::MapRectFromSrc(const QanZRect& r)
{
    return QanZRect{r.left * 2, r.top, r.right * 2, r.bottom};
}

QanZRect QanEISFilter2xH::MapRectToSrc(const QanZRect& r)
{
    QanZRect s = r;
    CoverHalf(r.left, r.right, &s.left, &s.right);
    return s;
}

_QANZVECTOR2* QanEISFilter2xH::MapPointFromSrc(_QANZVECTOR2* out, const _QANZVECTOR2* p)
{
    *out = _QANZVECTOR2{p->x * 2.0, p->y};
    return out;
}

_QANZVECTOR2* QanEISFilter2xH::MapPointToSrc(_QANZVECTOR2* out, const _QANZVECTOR2* p)
{
    *out = _QANZVECTOR2{p->x * 0.5, p->y};
    return out;
}

int16_t QanEISFilter2xH::OpenSequentialRead(const QanZRect* area, QanZProgress* progress)
{
    m_StageLock.ExLock(QANZ_HERE);
    if (m_bStageOpen) {
        m_StageLock.ExUnlock();
        return QANE_REPORT(-1, kOpenH);
    }
    m_rcArea2x = ResolveArea(area, false);
    int16_t result = SetNeighborhood(1, 1, 0);
    m_rcSrcArea = MapRectToSrc(m_rcArea2x);
    if (result == 0)
        result = QanEImageServerFilterBuffer::OpenSequentialRead(&m_rcSrcArea, progress);
    if (result != 0) {
        m_StageLock.ExUnlock();
        return QANE_REPORT(result, kOpenH);
    }
    m_bStageOpen = true;
    return 0;
}

int16_t QanEISFilter2xH::GetLine(void* row)
{
    if (!m_bStageOpen)
        return -1;
    int32_t samples, interpolated;
    Layout(QanEImageServerFilter::GetPixelFormat(), &samples, &interpolated);
    int16_t result = QanEImageServerFilterBuffer::GetLine(nullptr);
    if (result != 0)
        return result;
    result = LockNeighborLines(false, 0);
    if (result != 0)
        return result;
    RowTable rows = GetNeighborLine(0, 0);
    if (!rows || samples == 0) {
        UnlockNeighborLines();
        return -1;
    }
    if (row) {
        const uint16_t* s = reinterpret_cast<const uint16_t*>(rows[0]);
        uint16_t* out = static_cast<uint16_t*>(row);
        for (int32_t i = m_rcArea2x.left; i < m_rcArea2x.right; ++i) {
            const int32_t j = FloorHalf(i) - m_rcSrcArea.left;
            uint16_t* o = out + static_cast<ptrdiff_t>(i - m_rcArea2x.left) * samples;
            for (int32_t c = 0; c < samples; ++c) {
                const int32_t a = s[j * samples + c];
                if ((i & 1) == 0)
                    o[c] = static_cast<uint16_t>(a);
                else
                    o[c] = c < interpolated ? static_cast<uint16_t>((a + s[(j + 1) * samples + c]) >> 1) : 0;
            }
        }
    }
    UnlockNeighborLines();
    return 0;
}

int16_t QanEISFilter2xH::CloseSequentialRead()
{
    if (!m_bStageOpen)
        return -1;
    const int16_t result = QanEImageServerFilterBuffer::CloseSequentialRead();
    m_bStageOpen = false;
    m_StageLock.ExUnlock();
    return result;
}

int16_t QanEISFilter2xH::GetCacheManKey(QanZCacheManKey* key, QanZCacheManKey* areaKey, QanZRect* rect)
{
    const int16_t result = GetSrcCacheManKey(key, areaKey, rect);
    if (result != 0 || !key)
        return result;
    QanZCacheManKey own;
    own.AddInt(kClassId);
    if (QanEAddStageKey(key, areaKey, rect, own)) {
        rect->left *= 2;
        rect->right *= 2;
    }
    return 0;
}
