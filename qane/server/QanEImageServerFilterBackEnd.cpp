#include "qane/server/QanEImageServerFilterBackEnd.h"

#include <algorithm>
#include <cmath>
#include <new>

#include "qanbasiclibs/qanz/colour/QanZColorNonlinear.h"
#include "qanbasiclibs/qanz/colour/QanZColorProfile.h"
#include "qanbasiclibs/qany/debug/QanYPerformanceProfiler.h"

namespace {

// Timing scope that costs a flag test while profiling is off.
QanYPerformanceProfiler* Timed(QanYPerformanceProfiler& profiler)
{
    return QanYPerformanceProfiler::IsProfiling() ? &profiler : nullptr;
}


} // namespace

QanEImageServerFilterBackEnd::QanEImageServerFilterBackEnd()
{
    m_nWorkPixelFormat = PF_BGR32;
    m_OwnMaxValue = _QANZPIXEL64{255, 255, 255, 255};
}

int16_t QanEImageServerFilterBackEnd::SetWorkPixelFormat(int32_t pixelFormat)
{
    if (pixelFormat != PF_BGR32 && pixelFormat != PF_BGR48 && pixelFormat != PF_BGR64)
        return -1;
    m_nWorkPixelFormat = pixelFormat;
    return 0;
}

int16_t QanEImageServerFilterBackEnd::SetOutputScaleMode(int32_t mode)
{
    if (mode != 1 && mode != 16)
        return -1;
    m_nOutputScaleMode = mode;
    return 0;
}

int16_t QanEImageServerFilterBackEnd::SetDitherFlag(bool on)
{
    m_bDitherFlag = on;
    return 0;
}

int16_t QanEImageServerFilterBackEnd::SetAfterTone(const double* gammaFactor, const QanZColorNonlinear* const* sets,
                                                   int32_t count)
{
    if (!m_pColorProfile) {
        m_pColorProfile = new (std::nothrow) QanZColorProfile;
        if (!m_pColorProfile)
            return -1;
    }
    if (gammaFactor) {
        const double gamma = m_pColorProfile->m_Gamma * *gammaFactor;
        m_pColorProfile->SetGammaValue(&gamma);
    }
    if (!sets || count <= 0)
        return (m_pColorProfile->ResetNonlinearOut(), 0);
    if (count == 1)
        return m_pColorProfile->SetNonlinearOut(sets[0]);
    QanZColorNonlinear composed = *sets[count - 1];
    for (int32_t k = count - 2; k >= 0; --k) {
        QanZColorNonlinear next;
        composed.Compose(&next, *sets[k]);
        composed = next;
    }
    return m_pColorProfile->SetNonlinearOut(&composed);
}

_QANZPIXEL64* QanEImageServerFilterBackEnd::GetConvertedMaxValue(_QANZPIXEL64* out)
{
    if (!out)
        return out;
    const _QANZPIXEL64 sourceMax = QanEImageServerFilter::GetPixelMaxValue();
    _QANZPIXEL64 converted = sourceMax;
    _QANZPIXEL64 from = m_bSrcMaxOverride ? m_SrcMaxOverride : sourceMax;
    if (m_pColorProfile) {
        const double in[3] = {static_cast<double>(sourceMax.B), static_cast<double>(sourceMax.G),
                              static_cast<double>(sourceMax.R)};
        double result[3];
        m_pColorProfile->ConvertColorAfter(in, result);
        uint16_t* channels[3] = {&converted.B, &converted.G, &converted.R};
        for (int32_t c = 0; c < 3; ++c) {
            const double v = std::floor(result[c] + 0.5);
            *channels[c] = static_cast<uint16_t>(std::isnan(v) ? 0.0 : std::clamp(v, 0.0, 65535.0));
        }
        if (m_nOutputScaleMode > 1)
            from = m_OwnMaxValue;
    }
    ScaleBGR64ToBGR64(&converted, out, 1, PackPixel64(from), PackPixel64(m_OwnMaxValue));
    return out;
}

// --- Pull protocol ---------------------------------------------------------------------------

int16_t QanEImageServerFilterBackEnd::OpenSequentialRead(const QanZRect* area, QanZProgress* progress)
{
    static constexpr const char* kFunction = "QanEImageServerFilterBackEnd::OpenSequentialRead";
    m_BackEndLock.ExLock(QANZ_HERE);
    auto fail = [this](int16_t code) {
        m_BackEndLock.ExUnlock();
        return QANE_REPORT(code, kFunction);
    };
    if (!m_pSrc)
        return fail(-1);
    const int32_t format = QanEImageServerFilter::GetPixelFormat();
    if (format != PF_BGR48 && format != PF_BGR64 && format != PF_BGR48_AVG)
        return fail(-1);
    if (format == PF_BGR64 && m_nWorkPixelFormat == PF_BGR48)
        return fail(-1);
    const QanZRect rect = area ? *area : GetValidRect();
    if (rect.right - rect.left <= 0)
        return fail(-1);
    const int32_t bpp = QanEImageServerFilter::GetBytesPerPixel();
    const int64_t bytes = static_cast<int64_t>(rect.right - rect.left) * bpp;
    if (bpp <= 0 || bytes > INT32_MAX || !m_LineBuffer.Alloc(static_cast<int32_t>(bytes), true))
        return fail(-1);
    const int16_t result = QanEImageServerFilter::OpenSequentialRead(&rect, progress);
    if (result != 0) {
        m_LineBuffer.DeleteFunc();
        return fail(result);
    }
    m_rcOpen = rect;
    m_nSrcFormat = format;
    if (m_pColorProfile) {
        const uint16_t input = SmallestBGR(SrcMaxForRows());
        if (input == 0) {
            QanEImageServerFilter::CloseSequentialRead();
            m_rcOpen = QanZRect();
            return fail(-1);
        }
        m_pColorProfile->SetMaxValue(static_cast<double>(input));
        m_pColorProfile->SetOversampling(m_nOutputScaleMode, SmallestBGR(m_OwnMaxValue));
        if (m_pColorProfile->m_bLevelByTable != m_bDitherFlag) {
            m_pColorProfile->m_bLevelByTable = m_bDitherFlag;
            m_pColorProfile->ClearConvertCache();
        }
    }
    return 0;
}

int16_t QanEImageServerFilterBackEnd::GetLine(void* row)
{
    const int32_t width = m_rcOpen.right - m_rcOpen.left;
    if (width <= 0 || m_rcOpen.bottom - m_rcOpen.top <= 0 || !m_LineBuffer.GetData())
        return -1;
    const int32_t y = GetCurrentLine();
    const int32_t x = m_rcOpen.left;
    if (m_pColorProfile && m_nOutputScaleMode > 1 && m_nSrcFormat == PF_BGR48 && m_nWorkPixelFormat == PF_BGR48) {
        int16_t result = QanEImageServerFilter::GetLine(row);
        if (result != 0 || !row)
            return result;
        if (!m_pColorProfile->m_bCacheValid)
            result = m_pColorProfile->MakeUpConvertCacheInternal(m_pOpenProgress, false);
        if (result == 0)
            result = m_pColorProfile->ConvertAfter(static_cast<uint16_t*>(row), width, y, x);
        return result;
    }
    if (!row)
        return QanEImageServerFilter::GetLine(nullptr);
    uint8_t* buffer = m_LineBuffer.GetData();
    int16_t result = QanEImageServerFilter::GetLine(buffer);
    if (result != 0)
        return result;

    static QanYPerformanceProfiler s_ProfileAll("QanEImageServerFilterBackEnd::GetLine() : 2");
    static QanYPerformanceProfiler s_ProfileProfile("QanEImageServerFilterBackEnd::GetLine() : 3");
    static QanYPerformanceProfiler s_ProfileAfter48("QanEImageServerFilterBackEnd::GetLine() : ConvertAfter(48)");
    static QanYPerformanceProfiler s_ProfileAfterAvg(
        "QanEImageServerFilterBackEnd::GetLine() : ConvertAfterAvgTone(96_AVG)");
    static QanYPerformanceProfiler s_ProfileAfter64("QanEImageServerFilterBackEnd::GetLine() : ConvertAfter(64)");
    QanYPerformanceProfilerScope all(Timed(s_ProfileAll));
    _QANZPIXEL64 srcMax = SrcMaxForRows();
    if (m_pColorProfile) {
        QanYPerformanceProfilerScope withProfile(Timed(s_ProfileProfile));
        if (!m_pColorProfile->m_bCacheValid) {
            result = m_pColorProfile->MakeUpConvertCacheInternal(m_pOpenProgress, false);
            if (result != 0)
                return result;
        }
        if (m_nOutputScaleMode > 1)
            srcMax = m_OwnMaxValue;
        uint16_t* pixels = reinterpret_cast<uint16_t*>(buffer);
        if (m_nSrcFormat == PF_BGR48) {
            QanYPerformanceProfilerScope scope(Timed(s_ProfileAfter48));
            result = m_pColorProfile->ConvertAfter(pixels, width, y, x);
        } else if (m_nSrcFormat == PF_BGR48_AVG) {
            QanYPerformanceProfilerScope scope(Timed(s_ProfileAfterAvg));
            result = m_pColorProfile->ConvertAfterAvgTone(pixels, width, y, x);
        } else {
            QanYPerformanceProfilerScope scope(Timed(s_ProfileAfter64));
            result = m_pColorProfile->ConvertAfter64(pixels, width, y, x);
        }
        if (result != 0)
            return result;
    }
    return ConvertOutput(buffer, row, width, m_nSrcFormat, srcMax);
}

int16_t QanEImageServerFilterBackEnd::ConvertOutput(const uint8_t* buffer, void* row, int32_t width,
                                                    int32_t sourceFormat, const _QANZPIXEL64& srcMax)
{
    const uint64_t from = PackPixel64(srcMax);
    const uint64_t to = PackPixel64(m_OwnMaxValue);
    switch (m_nWorkPixelFormat) {
    case PF_BGR32:
        if (sourceFormat == PF_BGR64)
            ScaleBGR64ToBGR32(buffer, row, width, from, to);
        else if (m_pColorProfile)
            (sourceFormat == PF_BGR48 ? ScaleBGR48ToBGR32ByTable : ScaleBGR96ToBGR32ByTable)(buffer, row, width, from,
                                                                                             to, &m_ConvTable32);
        else
            (sourceFormat == PF_BGR48 ? ScaleBGR48ToBGR32 : ScaleBGR96ToBGR32)(buffer, row, width, from, to);
        return 0;
    case PF_BGR48:
        if (sourceFormat == PF_BGR64)
            return -1;
        (sourceFormat == PF_BGR48 ? ScaleBGR48ToBGR48 : ScaleBGR96ToBGR48)(buffer, row, width, from, to);
        return 0;
    case PF_BGR64:
        if (sourceFormat == PF_BGR64)
            ScaleBGR64ToBGR64(buffer, row, width, from, to);
        else
            (sourceFormat == PF_BGR48 ? ScaleBGR48ToBGR64 : ScaleBGR96ToBGR64)(buffer, row, width, from, to);
        return 0;
    default:
        return -1;
    }
}

int16_t QanEImageServerFilterBackEnd::CloseSequentialRead()
{
    const int16_t result = QanEImageServerFilter::CloseSequentialRead();
    m_rcOpen = QanZRect();
    m_BackEndLock.ExUnlock();
    return result;
}

void QanEImageServerFilterBackEnd::AddSettingsKey(QanZCacheManKey& local)
{
    QanEImageServerFilterFrontEnd::AddSettingsKey(local);
    local.AddInt(m_nOutputScaleMode);
    local.AddBool(m_bDitherFlag);
}
