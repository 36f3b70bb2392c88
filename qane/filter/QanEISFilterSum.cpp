#include "qane/filter/QanEISFilterSum.h"

#include <algorithm>
#include <cstring>

namespace {

constexpr const char* kOpen = "QanEISFilterSum::OpenSequentialRead";

// Adds v to a saturating 32-bit sum.
inline uint32_t Add32(uint32_t s, uint64_t v)
{
    return static_cast<uint32_t>(std::min<uint64_t>(uint64_t{s} + v, 0xFFFFFFFFu));
}

inline uint16_t Add16(uint32_t s, uint32_t v)
{
    return static_cast<uint16_t>(std::min<uint32_t>(s + std::min<uint32_t>(v, 65535u), 65535u));
}

} // namespace

QanEISFilterSumBase::~QanEISFilterSumBase()
{
    if (m_bStageOpen)
        QanEISFilterSumBase::CloseSequentialRead();
}

int32_t QanEISFilterSumBase::GetBitsPerPixel()
{
    return m_nOutputFormat == 96 ? 96 : m_nOutputFormat == 48 ? 48 : -1;
}

int32_t QanEISFilterSumBase::GetBytesPerPixel()
{
    return m_nOutputFormat == 96 ? 12 : m_nOutputFormat == 48 ? 6 : -1;
}

_QANZPIXEL64 QanEISFilterSumBase::GetPixelMaxValue()
{
    _QANZPIXEL64 m = QanEISFilterResizeBase::GetPixelMaxValue();
    auto up = [&](uint16_t v) { return static_cast<uint16_t>(std::min<int64_t>(int64_t{v} * m_nFactor, 65535)); };
    m.B = up(m.B);
    m.G = up(m.G);
    m.R = up(m.R);
    return m;
}

int16_t QanEISFilterSumBase::SetOutputPixelFormat(int32_t format)
{
    if (format != 48 && format != 96)
        return -1;
    m_nOutputFormat = format;
    return 0;
}

int16_t QanEISFilterSumBase::SetFactor(int32_t factor)
{
    if (factor < 1)
        return -10001;
    m_nFactor = factor;
    return 0;
}

QanZRect QanEISFilterSumBase::ResizeRectFromSrc(const QanZRect& r, const QanZRect&, const QanZRect&)
{
    const int32_t n = std::max(m_nFactor, 1);
    QanZRect out = r;
    int32_t& a = m_bVertical ? out.top : out.left;
    int32_t& b = m_bVertical ? out.bottom : out.right;
    a /= n;
    b /= n;
    if (a >= b)
        b = a + 1;
    return out;
}

QanZRect QanEISFilterSumBase::ResizeRectToSrc(const QanZRect& r, const QanZRect&, const QanZRect&)
{
    const int64_t n = std::max(m_nFactor, 1);
    auto mul = [&](int32_t v) { return static_cast<int32_t>(std::clamp<int64_t>(v * n, INT32_MIN, INT32_MAX)); };
    QanZRect out = r;
    if (m_bVertical) {
        out.top = mul(r.top);
        out.bottom = mul(r.bottom);
    } else {
        out.left = mul(r.left);
        out.right = mul(r.right);
    }
    return out;
}

_QANZVECTOR2 QanEISFilterSumBase::ResizePointFromSrc(const _QANZVECTOR2& p)
{
    const double n = std::max(m_nFactor, 1);
    return m_bVertical ? _QANZVECTOR2{p.x, p.y / n} : _QANZVECTOR2{p.x / n, p.y};
}

_QANZVECTOR2 QanEISFilterSumBase::ResizePointToSrc(const _QANZVECTOR2& p)
{
    const double n = std::max(m_nFactor, 1);
    return m_bVertical ? _QANZVECTOR2{p.x, p.y * n} : _QANZVECTOR2{p.x * n, p.y};
}

int16_t QanEISFilterSumBase::GetCacheManKey(QanZCacheManKey* key, QanZCacheManKey* secondKey, QanZRect* rect)
{
    const int16_t result = GetSrcCacheManKey(key, secondKey, rect);
    if (result != 0 || !key)
        return result;
    QanZCacheManKey own;
    own.AddInt(GetClassID());
    own.AddInt(m_nFactor);
    if (MixOwnKey(own, key, secondKey, rect) && m_nFactor >= 1) {
        if (m_bVertical) {
            rect->top /= m_nFactor;
            rect->bottom /= m_nFactor;
        } else {
            rect->left /= m_nFactor;
            rect->right /= m_nFactor;
        }
    }
    return 0;
}

int16_t QanEISFilterSumBase::OpenSequentialRead(const QanZRect* area, QanZProgress* progress)
{
    m_StageLock.ExLock(QANZ_HERE);
    if (m_bStageOpen || m_nFactor < 1) {
        m_StageLock.ExUnlock();
        return QANE_REPORT(m_bStageOpen ? -1 : -10001, kOpen);
    }
    m_rcOutArea = ResolveArea(area, false);
    int16_t result = m_bVertical ? SetNeighborhood(0, m_nFactor - 1, 0) : SetNeighborhood(m_nFactor - 1, 0, 0);
    m_rcSrcArea = RectToSrc(m_rcOutArea);
    if (result == 0)
        result = QanEImageServerFilterBuffer::OpenSequentialRead(&m_rcSrcArea, progress);
    if (result != 0) {
        m_StageLock.ExUnlock();
        return QANE_REPORT(result, kOpen);
    }
    m_bStageOpen = true;
    return 0;
}

int16_t QanEISFilterSumBase::CloseSequentialRead()
{
    if (!m_bStageOpen)
        return -1;
    const int16_t result = QanEImageServerFilterBuffer::CloseSequentialRead();
    m_bStageOpen = false;
    m_StageLock.ExUnlock();
    return result;
}

// --- Horizontal ----------------------------------------------------------------------

int16_t QanEISFilterSumH::SetSrc(QanEImageServer* source)
{
    if (source && source->GetPixelFormat() != QanEImageTypeDefine::PF_BGR48)
        return -1;
    return QanEISFilterResizeBase::SetSrc(source);
}

int16_t QanEISFilterSumH::GetLine(void* row)
{
    if (!m_bStageOpen)
        return -1;
    int16_t result = QanEImageServerFilterBuffer::GetLine(nullptr);
    if (result != 0)
        return result;
    result = LockNeighborLines(false, 0);
    if (result != 0)
        return result;
    RowTable rows = GetNeighborLine(0, 0);
    const int32_t n = m_nFactor;
    if (!rows || QanEImageServerFilter::GetPixelFormat() != QanEImageTypeDefine::PF_BGR48 ||
        (m_nOutputFormat != 48 && m_nOutputFormat != 96)) {
        result = -1;
    } else if (row) {
        const uint16_t* src = reinterpret_cast<const uint16_t*>(rows[0]);
        for (int32_t i = m_rcOutArea.left; i < m_rcOutArea.right; ++i) {
            const int64_t f = int64_t{n} * i - m_rcSrcArea.left;
            const uint16_t* p = src + 3 * f;
            const int32_t o = i - m_rcOutArea.left;
            if (m_nOutputFormat == 96) {
                uint32_t* d = static_cast<uint32_t*>(row) + 3 * o;
                d[0] = d[1] = d[2] = 0;
                for (int32_t k = 0; k < n; ++k, p += 3)
                    for (int32_t c = 0; c < 3; ++c)
                        d[c] = Add32(d[c], p[c]);
            } else {
                uint16_t* d = static_cast<uint16_t*>(row) + 3 * o;
                d[0] = d[1] = d[2] = 0;
                for (int32_t k = 0; k < n; ++k, p += 3)
                    for (int32_t c = 0; c < 3; ++c)
                        d[c] = Add16(d[c], p[c]);
            }
        }
    }
    UnlockNeighborLines();
    return result;
}

// --- Vertical ------------------------------------------------------------------------

int16_t QanEISFilterSumV::SetSrc(QanEImageServer* source)
{
    if (source && source->GetPixelFormat() != QanEImageTypeDefine::PF_BGR96)
        return -1;
    return QanEISFilterResizeBase::SetSrc(source);
}

int16_t QanEISFilterSumV::OpenSequentialRead(const QanZRect* area, QanZProgress* progress)
{
    const int16_t result = QanEISFilterSumBase::OpenSequentialRead(area, progress);
    if (result == 0) {
        m_nOutRow = m_rcOutArea.top;
        m_nSrcRow = m_rcSrcArea.top;
    }
    return result;
}

int16_t QanEISFilterSumV::GetLine(void* row)
{
    if (!m_bStageOpen)
        return -1;
    int16_t result = QanEImageServerFilterBuffer::GetLine(nullptr);
    if (result != 0)
        return result;
    result = LockNeighborLines(false, 0);
    if (result != 0)
        return result;
    RowTable rows = GetNeighborLine(0, 0);
    const int32_t n = m_nFactor;
    const int32_t width = m_rcOutArea.right - m_rcOutArea.left;
    if (!rows || QanEImageServerFilter::GetPixelFormat() != QanEImageTypeDefine::PF_BGR96 ||
        (m_nOutputFormat != 48 && m_nOutputFormat != 96)) {
        result = -1;
    } else if (row) {
        const int32_t at = static_cast<int32_t>(int64_t{n} * m_nOutRow - m_nSrcRow);
        for (int32_t i = 0; i < 3 * width; ++i) {
            if (m_nOutputFormat == 96) {
                uint32_t s = 0;
                for (int32_t k = 0; k < n; ++k)
                    s = Add32(s, reinterpret_cast<const uint32_t*>(rows[at + k])[i]);
                static_cast<uint32_t*>(row)[i] = s;
            } else {
                uint16_t s = 0;
                for (int32_t k = 0; k < n; ++k)
                    s = Add16(s, reinterpret_cast<const uint32_t*>(rows[at + k])[i]);
                static_cast<uint16_t*>(row)[i] = s;
            }
        }
    }
    UnlockNeighborLines();
    if (result != 0)
        return result;
    for (int32_t k = 1; k < n; ++k) {
        result = QanEImageServerFilterBuffer::GetLine(nullptr);
        if (result != 0)
            return result;
    }
    ++m_nOutRow;
    m_nSrcRow += n;
    return 0;
}
