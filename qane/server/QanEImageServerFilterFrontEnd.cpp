#include "qane/server/QanEImageServerFilterFrontEnd.h"

#include <algorithm>
#include <new>

#include "qane/server/QanEImageInfo.h"
#include "qanbasiclibs/qanz/colour/QanZColorProfile.h"

QanEImageServerFilterFrontEnd::~QanEImageServerFilterFrontEnd()
{
    delete m_pColorProfile;
    m_pColorProfile = nullptr;
    m_LineBuffer.DeleteFunc();
}

// --- Settings --------------------------------------------------------------------------

int16_t QanEImageServerFilterFrontEnd::SetWorkPixelFormat(int32_t pixelFormat)
{
    if (pixelFormat != PF_BGR48 && pixelFormat != PF_BGR64)
        return -1;
    m_nWorkPixelFormat = pixelFormat;
    return 0;
}

int16_t QanEImageServerFilterFrontEnd::SetUniformMaxValue(const _QANZPIXEL64* maximum)
{
    if (!maximum)
        return kErrNullArgument;
    if (maximum->B != maximum->G || maximum->G != maximum->R)
        return -1;
    m_OwnMaxValue = *maximum;
    return 0;
}

int16_t QanEImageServerFilterFrontEnd::SetColorProfile(const QanZColorProfile* profile)
{
    delete m_pColorProfile;
    m_pColorProfile = nullptr;
    m_bUseSrcColorProfile = false;
    if (!profile)
        return 0;
    m_pColorProfile = new (std::nothrow) QanZColorProfile(*profile);
    if (!m_pColorProfile)
        return -1;
    m_pColorProfile->m_ClipFactor1 = m_ColorLimitLFact;
    m_pColorProfile->m_ClipFactor2 = m_ColorLimitHFact;
    m_pColorProfile->m_bClipExtended = m_bColorLimitGLGH;
    m_pColorProfile->m_ClipFactor3 = m_ColorLimitGLFact;
    m_pColorProfile->m_ClipFactor4 = m_ColorLimitGHFact;
    m_pColorProfile->ClearConvertCache();
    return 0;
}

int16_t QanEImageServerFilterFrontEnd::SetUseSrcColorProfile(bool use)
{
    m_bUseSrcColorProfile = use;
    return 0;
}

int16_t QanEImageServerFilterFrontEnd::SetSrcPixelMaxValue(const _QANZPIXEL64* maximum)
{
    if (maximum) {
        m_SrcMaxOverride = *maximum;
        m_bSrcMaxOverride = true;
    } else {
        m_bSrcMaxOverride = false;
    }
    return 0;
}

int16_t QanEImageServerFilterFrontEnd::ResetColorLimit(bool on)
{
    m_ColorLimitHFact = 128;
    m_bColorLimitGLGH = false;
    m_ColorLimitLFact = on ? 0 : -1;
    return 0;
}

int16_t QanEImageServerFilterFrontEnd::SetColorLimit(int32_t lFact, int32_t hFact, bool glgh, int32_t glFact,
                                                     int32_t ghFact)
{
    m_ColorLimitLFact = lFact;
    m_ColorLimitHFact = hFact;
    m_bColorLimitGLGH = glgh;
    if (glgh) {
        m_ColorLimitGLFact = glFact;
        m_ColorLimitGHFact = ghFact;
    }
    return 0;
}

_QANZPIXEL64 QanEImageServerFilterFrontEnd::GetSrcPixelMaxValue()
{
    return m_bSrcMaxOverride ? m_SrcMaxOverride : QanEImageServerFilter::GetPixelMaxValue();
}

_QANZPIXEL64 QanEImageServerFilterFrontEnd::SrcMaxForRows()
{
    if (m_bSrcMaxOverride)
        return m_SrcMaxOverride;
    return m_pSrc ? QanEImageServerFilter::GetPixelMaxValue() : _QANZPIXEL64{0, 0, 0, 0};
}

uint16_t QanEImageServerFilterFrontEnd::SmallestBGR(const _QANZPIXEL64& v)
{
    return std::min({v.B, v.G, v.R});
}

int16_t QanEImageServerFilterFrontEnd::SetSrc(QanEImageServer* source)
{
    m_pSrc = source;
    if (!GetUseSrcColorProfile() || !source)
        return 0;
    QanEImageInfo* info = source->GetImageInfo();
    QanZColorProfile* profile = info ? info->GetColorProfile() : nullptr;
    if (!profile)
        return 0;
    const int16_t result = SetColorProfile(profile);
    SetUseSrcColorProfile(true);
    return result;
}

// --- Properties --------------------------------------------------------------------------

namespace {

QanEPixelWhite ScaleWhite(const QanEPixelWhite& white, const _QANZPIXEL64& own, const _QANZPIXEL64& source)
{
    auto scale = [](double w, uint16_t o, uint16_t s) { return s == 0 ? 0.0 : o * w / s; };
    return QanEPixelWhite{scale(white.B, own.B, source.B), scale(white.G, own.G, source.G),
                          scale(white.R, own.R, source.R)};
}

} // namespace

QanEPixelWhite QanEImageServerFilterFrontEnd::GetPixelWhiteValue()
{
    const QanEPixelWhite white = m_PixelWhiteValue.IsSet() ? m_PixelWhiteValue
                                 : m_pSrc                  ? m_pSrc->GetPixelWhiteValue()
                                                           : QanEPixelWhite{0.0, 0.0, 0.0};
    return ScaleWhite(white, m_OwnMaxValue, QanEImageServerFilter::GetPixelMaxValue());
}

QanEPixelWhite QanEImageServerFilterFrontEnd::GetPixelDefWValue()
{
    const QanEPixelWhite white = m_PixelDefWValue.IsSet() ? m_PixelDefWValue
                                 : m_pSrc                 ? m_pSrc->GetPixelDefWValue()
                                                          : QanEPixelWhite{0.0, 0.0, 0.0};
    return ScaleWhite(white, m_OwnMaxValue, QanEImageServerFilter::GetPixelMaxValue());
}

// --- Pull protocol ---------------------------------------------------------------------------

int16_t QanEImageServerFilterFrontEnd::OpenSequentialRead(const QanZRect* area, QanZProgress* progress)
{
    static constexpr const char* kFunction = "QanEImageServerFilterFrontEnd::OpenSequentialRead";
    m_FrontEndLock.ExLock(QANZ_HERE);
    auto fail = [this](int16_t code) {
        m_LineBuffer.DeleteFunc();
        m_rcOpen = QanZRect();
        m_FrontEndLock.ExUnlock();
        return QANE_REPORT(code, kFunction);
    };
    const QanZRect rect = area ? *area : GetValidRect();
    if (rect.right - rect.left <= 0)
        return fail(-1);
    const int32_t bpp = QanEImageServerFilter::GetBytesPerPixel();
    if (bpp <= 0)
        return fail(-1);
    const int64_t bytes = static_cast<int64_t>(rect.right - rect.left) * bpp;
    if (bytes > INT32_MAX || !m_LineBuffer.Alloc(static_cast<int32_t>(bytes), true))
        return fail(-1);
    const int16_t result = QanEImageServerFilter::OpenSequentialRead(&rect, progress);
    if (result != 0)
        return fail(result);
    m_rcOpen = rect;
    if (m_pColorProfile)
        m_pColorProfile->SetMaxValue(static_cast<double>(m_OwnMaxValue.B));
    return 0;
}

int16_t QanEImageServerFilterFrontEnd::GetLine(void* row)
{
    const int32_t width = m_rcOpen.right - m_rcOpen.left;
    if (width <= 0 || m_rcOpen.bottom - m_rcOpen.top <= 0 || !m_LineBuffer.GetData())
        return -1;
    uint8_t* buffer = m_LineBuffer.GetData();
    int16_t result = QanEImageServerFilter::GetLine(buffer);
    if (result != 0)
        return result;
    if (!row)
        return 0;
    const uint64_t srcMax = PackPixel64(SrcMaxForRows());
    const uint64_t dstMax = PackPixel64(GetPixelMaxValue());
    const bool to64 = m_nWorkPixelFormat == PF_BGR64;
    switch (QanEImageServerFilter::GetPixelFormat()) {
    case PF_BGR24:
        (to64 ? ScaleBGR24ToBGR64 : ScaleBGR24ToBGR48)(buffer, row, width, srcMax, dstMax);
        break;
    case 33:
        // 8-bit R, G, B, A: red and blue exchanged in place, then as BGRA.
        for (int32_t i = 0; i < width; ++i)
            std::swap(buffer[4 * i], buffer[4 * i + 2]);
        [[fallthrough]];
    case PF_BGR32:
        (to64 ? ScaleBGR32ToBGR64 : ScaleBGR32ToBGR48)(buffer, row, width, srcMax, dstMax);
        break;
    case PF_BGR64:
        (to64 ? ScaleBGR64ToBGR64 : ScaleBGR64ToBGR48)(buffer, row, width, srcMax, dstMax);
        break;
    default:
        return -1;
    }
    if (m_pColorProfile) {
        uint16_t* pixels = static_cast<uint16_t*>(row);
        result = to64 ? m_pColorProfile->ConvertBefore64(pixels, width)
                      : m_pColorProfile->ConvertBefore48(pixels, width);
    }
    return result;
}

int16_t QanEImageServerFilterFrontEnd::CloseSequentialRead()
{
    m_LineBuffer.DeleteFunc();
    m_rcOpen = QanZRect();
    const int16_t result = QanEImageServerFilter::CloseSequentialRead();
    m_FrontEndLock.ExUnlock();
    return result;
}

// --- Cache key ---------------------------------------------------------------------------------

void QanEImageServerFilterFrontEnd::AddSettingsKey(QanZCacheManKey& local)
{
    local.AddInt(m_nWorkPixelFormat);
    for (uint16_t v : {m_OwnMaxValue.B, m_OwnMaxValue.G, m_OwnMaxValue.R, m_OwnMaxValue.A})
        local.AddInt(v);
    local.AddBool(m_bSrcMaxOverride);
    if (m_bSrcMaxOverride)
        for (uint16_t v : {m_SrcMaxOverride.B, m_SrcMaxOverride.G, m_SrcMaxOverride.R, m_SrcMaxOverride.A})
            local.AddInt(v);
    for (int32_t v : {m_ColorLimitLFact, m_ColorLimitHFact, m_ColorLimitGLFact, m_ColorLimitGHFact})
        local.AddInt(v);
    local.AddBool(m_bColorLimitGLGH);
}

int16_t QanEImageServerFilterFrontEnd::GetCacheManKey(QanZCacheManKey* key, QanZCacheManKey* secondKey, QanZRect* rect)
{
    if (!m_pSrc)
        return -1;
    const int16_t result = GetSrcCacheManKey(key, secondKey, rect);
    if (result != 0 || !key)
        return result;
    QanZCacheManKey local;
    local.AddInt(GetClassID());
    if (m_pColorProfile) {
        QanZCacheManKey profileKey;
        m_pColorProfile->GetCacheManKey(&profileKey, false);
        local.AddInt(static_cast<int32_t>(profileKey.m_Low.m_State));
        local.AddInt(static_cast<int32_t>(profileKey.m_High.m_State));
    }
    AddSettingsKey(local);
    MixOwnKey(local, key, secondKey, rect);
    return result;
}
