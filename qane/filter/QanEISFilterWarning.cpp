#include "qane/filter/QanEISFilterWarning.h"

#include <cmath>
#include <cstring>

#include "qane/server/QanEImageTypeDefine.h"
#include "qanbasiclibs/qanz/core/QanZMath.h"
#include "qanbasiclibs/qany/debug/QanYPerformanceProfiler.h"

namespace {

using PF = QanEImageTypeDefine;

// Real to int saturating at the int range; a NaN limit (none gets here) would be 0.
int32_t SatInt(double r)
{
    return std::isnan(r) ? 0 : QanZMath::SaturateToInt32(std::trunc(r));
}

} // namespace

QanEISFilterWarning::~QanEISFilterWarning()
{
    if (m_bStageOpen)
        CloseSequentialRead();
}

int32_t QanEISFilterWarning::GetPixelFormat()
{
    switch (QanEImageServerFilter::GetPixelFormat()) {
    case PF::PF_BGR32:
        return PF::PF_BGR32;
    case PF::PF_BGR48:
        return PF::PF_WARNING48;
    default:
        return 0;
    }
}

int32_t QanEISFilterWarning::GetBytesPerPixel()
{
    switch (GetPixelFormat()) {
    case PF::PF_BGR32:
        return 4;
    case PF::PF_WARNING48:
        return 8;
    default:
        return 0;
    }
}

int16_t QanEISFilterWarning::SetSrc(QanEImageServer* source)
{
    if (!source)
        return 0;
    const int32_t format = source->GetPixelFormat();
    if (format != PF::PF_BGR32 && format != PF::PF_BGR48)
        return -1;
    return QanEImageServerFilter::SetSrc(source);
}

int16_t QanEISFilterWarning::SetThresholds(double low, double high, double colour)
{
    // A NaN limit would switch a test on with limits nobody chose.
    if (!std::isfinite(low) || !std::isfinite(high) || !std::isfinite(colour))
        return -1;
    m_dLow = low;
    m_dHigh = high;
    m_dColor = colour;
    return 0;
}

void QanEISFilterWarning::PrepareThresholds()
{
    const _QANZPIXEL64 max = QanEImageServerFilter::GetPixelMaxValue();
    const double m[3] = {double(max.B), double(max.G), double(max.R)};
    const int32_t zero = QanEImageServerFilter::GetPixelFormat() == PF::PF_BGR48 ? 511 : 0;
    for (int c = 0; c < 3; ++c) {
        m_nLowLimit[c] = SatInt(std::ceil(m[c] * m_dLow + 1.0 - QanZMath::DefaultTolerance));
        m_nHighLimit[c] = SatInt(std::floor(m_dHigh * m[c] - 1.0 + QanZMath::DefaultTolerance));
        m_nColorLimit[c] = SatInt(std::ceil(m_dColor * m[c] - QanZMath::DefaultTolerance));
        m_nZeroLimit[c] = zero;
    }
}

int16_t QanEISFilterWarning::OpenSequentialRead(const QanZRect* area, QanZProgress* progress)
{
    m_StageLock.ExLock(QANZ_HERE);
    int16_t result = -1;
    if (!m_bStageOpen && m_pSrc && GetBytesPerPixel() > 0) {
        m_rcArea = ResolveArea(area, false);
        result = QanEISFilterNxNBase::OpenSequentialRead(&m_rcArea, progress);
    }
    if (result != 0) {
        m_StageLock.ExUnlock();
        return QANE_REPORT(result, "QanEISFilterWarning::OpenSequentialRead");
    }
    m_bStageOpen = true;
    return 0;
}

int16_t QanEISFilterWarning::CloseSequentialRead()
{
    if (!m_bStageOpen)
        return -1;
    const int16_t result = QanEISFilterNxNBase::CloseSequentialRead();
    m_bStageOpen = false;
    m_StageLock.ExUnlock();
    return result;
}

int16_t QanEISFilterWarning::GetCacheManKey(QanZCacheManKey* key, QanZCacheManKey* secondKey, QanZRect* rect)
{
    const int16_t result = GetSrcCacheManKey(key, secondKey, rect);
    if (result != 0 || !key)
        return result;
    QanZCacheManKey own;
    own.AddInt(kClassId);
    own.AddDouble(m_dLow);
    own.AddDouble(m_dHigh);
    own.AddDouble(m_dColor);
    MixOwnKey(own, key, secondKey, rect);
    return 0;
}

int16_t QanEISFilterWarning::StartFiltering(int32_t* rx, int32_t* ry, int32_t)
{
    if (!rx || !ry)
        return -1;
    // Each pixel is marked from itself alone.
    *rx = 0;
    *ry = 0;
    // The limits are fixed before the workers start and stay so until the close.
    PrepareThresholds();
    return 0;
}

template <class T>
void QanEISFilterWarning::FilteringLineInternal(uint8_t* pixels, int32_t count, int32_t stride, int32_t flag) const
{
    const bool low = m_dLow != kOff;
    const bool high = m_dHigh != kOff;
    const bool colour = m_dColor != kOff;
    const int32_t* A = m_nLowLimit;
    const int32_t* H = m_nHighLimit;
    const int32_t* C = m_nColorLimit;
    const int32_t* Z = m_nZeroLimit;
    for (int32_t i = 0; i < count; ++i, pixels += stride) {
        if (pixels[flag] == 0)
            continue;
        T s[3];
        std::memcpy(s, pixels, sizeof s);
        const int32_t b = s[0], g = s[1], r = s[2];
        uint8_t f = kMarked;
        if (low && b <= A[0] && g <= A[1] && r <= A[2])
            f |= kLow;
        if (high) {
            if (b >= H[0])
                f |= kHighB;
            if (g >= H[1])
                f |= kHighG;
            if (r >= H[2])
                f |= kHighR;
        }
        if (colour) {
            if (b <= Z[0] && (g >= C[1] || r >= C[2]))
                f |= kZeroB;
            if (g <= Z[1] && (b >= C[0] || r >= C[2]))
                f |= kZeroG;
            if (r <= Z[2] && (b >= C[0] || g >= C[1]))
                f |= kZeroR;
        }
        pixels[flag] = f;
    }
}

int16_t QanEISFilterWarning::FilteringLine(uint8_t* dst, RowTable rows, int32_t width, int32_t*, int32_t worker,
                                           int32_t count, const QanEFilterPosition&)
{
    static QanYPerformanceProfiler s_32("QanEISFilterWarning::GetLine() : FilteringLineInternal(PF_BGR32) 処理時間");
    static QanYPerformanceProfiler s_48("QanEISFilterWarning::GetLine() : FilteringLineInternal(PF_BGR48) 処理時間");
    if (!dst)
        return 0;
    const bool wide = QanEImageServerFilter::GetPixelFormat() == PF::PF_BGR48;
    QanYPerformanceProfilerScope scope(QanYPerformanceProfiler::IsProfiling() ? (wide ? &s_48 : &s_32) : nullptr);
    scope.m_Loops = width;
    const uint8_t* src = rows[0];
    if (!wide) {
        ForEachJobItem(worker, count, width, [&](int32_t x) {
            std::memcpy(dst + 4 * x, src + 4 * x, 4);
            FilteringLineInternal<uint8_t>(dst + 4 * x, 1, 4, 3);
        });
        return 0;
    }
    ForEachJobItem(worker, count, width, [&](int32_t x) {
        std::memcpy(dst + 8 * x, src + 6 * x, 6);
        dst[8 * x + 6] = 0xFF;
        dst[8 * x + 7] = 0;
        FilteringLineInternal<uint16_t>(dst + 8 * x, 1, 8, 6);
    });
    return 0;
}
