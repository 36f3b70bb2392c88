#include "qane/server/QanEImageInfo.h"

#include <new>

#include "qane/engine/QanE.h"
#include "qane/input/QanERawInfo.h"
#include "qanbasiclibs/qanz/metadata/QanZTiffExif.h"
#include "qanbasiclibs/qanz/metadata/QanZTiffExifBasicFunctions.h"
#include "qanbasiclibs/qanz/metadata/QanZTiffExifIFD.h"
#include "qanbasiclibs/qanz/metadata/QanZTiffExifTag.h"
#include "qanbasiclibs/qany/path/QanYPathSpecA.h"

namespace {

constexpr uint16_t kTagOrientation = 274;
constexpr uint16_t kTagSoftware = 305;

const char* TextOrNull(const QanZString& text)
{
    return text.IsEmpty() ? nullptr : text.GetText();
}

// Null empties the text, which makes its inline buffer current again.
int16_t SetText(QanZString& to, const char* text)
{
    if (text)
        to = text;
    else
        to.Empty();
    return 0;
}

} // namespace

QanEImageInfo::QanEImageInfo()
{
    m_JpegQuality.m_Mode = QanBHJQuantParam::kModeQuality;
    m_JpegQuality.m_Quality = 95;
    ResetColorProfile();
    const QanZString* software = QanE::GetSoftwareName();
    if (software)
        m_Software = *software;
}

QanEImageInfo::QanEImageInfo(const QanEImageInfo& other) : QanZObjContents(other)
{
    CopyFrom(other);
}

QanEImageInfo::~QanEImageInfo()
{
    delete m_pTiffExif;
    m_spRawInfo.Set(nullptr, 0);
}

void QanEImageInfo::CopyFrom(const QanEImageInfo& other)
{
    if (this == &other)
        return;
    SetTiffExif(other.m_pTiffExif);
    m_JpegQuality = other.m_JpegQuality;
    m_nOrientation = other.m_nOrientation;
    m_nThumbnailOrientation = other.m_nThumbnailOrientation;
    m_nOrientation3 = other.m_nOrientation3;
    m_nSrcPixelFormat = other.m_nSrcPixelFormat;
    m_WBGainFactorR = other.m_WBGainFactorR;
    m_WBGainFactorB = other.m_WBGainFactorB;
    m_ReferenceLevel = other.m_ReferenceLevel;
    m_ColorProfile = other.m_ColorProfile;
    m_FileDistortionCurve = other.m_FileDistortionCurve;
    m_GeneratedDistortionCurve = other.m_GeneratedDistortionCurve;
    m_ShadingCurve1 = other.m_ShadingCurve1;
    m_ShadingCurve2 = other.m_ShadingCurve2;
    m_ShadingCurve3 = other.m_ShadingCurve3;
    m_ShadingValue1 = other.m_ShadingValue1;
    m_ShadingValue2 = other.m_ShadingValue2;
    m_ShadingValue3 = other.m_ShadingValue3;
    m_nColorSpace = other.m_nColorSpace;
    m_nResolution = other.m_nResolution;
    m_ICCData = other.m_ICCData;
    m_spRawInfo = other.m_spRawInfo;
    m_Software = other.m_Software;
    m_DateTime = other.m_DateTime;
    m_nOutputOrientation = other.m_nOutputOrientation;
    m_nFormatCode = other.m_nFormatCode;
    m_nValue22 = other.m_nValue22;
    m_bFlag1 = other.m_bFlag1;
    m_bFlag2 = other.m_bFlag2;
    m_bFlag3 = other.m_bFlag3;
}

QanEImageInfo* QanEImageInfo::Clone() const
{
    return new (std::nothrow) QanEImageInfo(*this);
}

int16_t QanEImageInfo::SetTiffExif(const QanZTiffExif* exif)
{
    if (exif == m_pTiffExif)
        return 0;
    delete m_pTiffExif;
    m_pTiffExif = exif ? exif->Clone() : nullptr;
    return 0;
}

int16_t QanEImageInfo::SetSrcPixelFormat(int32_t pixelFormat)
{
    m_nSrcPixelFormat = pixelFormat;
    return 0;
}

int16_t QanEImageInfo::SetQuality(int32_t quality)
{
    if (static_cast<uint32_t>(quality) > 100)
        return -1;
    m_JpegQuality.m_Mode = QanBHJQuantParam::kModeQuality;
    m_JpegQuality.m_Quality = quality;
    return 0;
}

int16_t QanEImageInfo::SetJpegQualityRecord(const QanBHJQuantParam* record)
{
    if (!record)
        return kErrNullArgument;
    m_JpegQuality = *record;
    return 0;
}

int16_t QanEImageInfo::GetWBGainFactors(double* factorR, double* factorB) const
{
    if (factorR)
        *factorR = m_WBGainFactorR;
    if (factorB)
        *factorB = m_WBGainFactorB;
    return 0;
}

int16_t QanEImageInfo::SetWBGainFactors(const double* factorR, const double* factorB)
{
    if (!factorR || !factorB)
        return kErrNullArgument;
    m_WBGainFactorR = *factorR;
    m_WBGainFactorB = *factorB;
    return 0;
}

int16_t QanEImageInfo::SetReferenceLevel(const double* level)
{
    if (!level)
        return kErrNullArgument;
    m_ReferenceLevel = *level;
    return 0;
}

int16_t QanEImageInfo::SetOrientation(int32_t orientation)
{
    m_nOrientation = orientation;
    return 0;
}

int16_t QanEImageInfo::SetThumbnailOrientation(int32_t orientation)
{
    m_nThumbnailOrientation = orientation;
    return 0;
}

int16_t QanEImageInfo::SetOrientation3(int32_t orientation)
{
    m_nOrientation3 = orientation;
    return 0;
}

void QanEImageInfo::ResetColorProfile()
{
    m_ColorProfile.Reset();
    m_ColorProfile.SetGamma(2.2, 255.0, nullptr, 100.0, 1.0, 1.0, 1.0);
}

int16_t QanEImageInfo::SetColorProfile(const QanZColorProfile* profile)
{
    if (profile)
        m_ColorProfile = *profile;
    else
        ResetColorProfile();
    return 0;
}

const QanZCnvPolyLine* QanEImageInfo::GetDistortionCurve(double strength)
{
    if (strength < 0)
        return &m_FileDistortionCurve;
    // r³ ÷ r with r³ taken from constants, so the points are k r² up to rounding.
    static constexpr double kCubes[10] = {0.001, 0.008, 0.027, 0.064, 0.125, 0.216, 0.343, 0.512, 0.729, 1.0};
    const double k = (strength - 0.5) * 0.4;
    _QANZVECTOR2 points[10];
    for (int32_t i = 0; i < 10; ++i) {
        const double r = (i + 1) / 10.0;
        points[i].x = r;
        points[i].y = k * kCubes[i] / r;
    }
    if (m_GeneratedDistortionCurve.SetPoints(points, 10, true) != 0)
        m_GeneratedDistortionCurve.Reset();
    return &m_GeneratedDistortionCurve;
}

void QanEImageInfo::CopyCurve(QanZCnvPolyLine& to, const QanZCnvPolyLine* from)
{
    if (from)
        to = *from;
    else
        to.Reset();
}

int16_t QanEImageInfo::SetDistortionCurve(const QanZCnvPolyLine* curve)
{
    CopyCurve(m_FileDistortionCurve, curve);
    return 0;
}

int16_t QanEImageInfo::SetShadingCurves(const QanZCnvPolyLine* curve1, const QanZCnvPolyLine* curve2,
                                        const QanZCnvPolyLine* curve3)
{
    CopyCurve(m_ShadingCurve1, curve1);
    CopyCurve(m_ShadingCurve2, curve2);
    CopyCurve(m_ShadingCurve3, curve3);
    return 0;
}

int16_t QanEImageInfo::SetShadingValues(double value1, double value2, double value3)
{
    m_ShadingValue1 = value1;
    m_ShadingValue2 = value2;
    m_ShadingValue3 = value3;
    return 0;
}

int16_t QanEImageInfo::SetColorSpace(int32_t colorSpace)
{
    m_nColorSpace = colorSpace;
    return 0;
}

int16_t QanEImageInfo::SetResolution(int32_t resolution)
{
    m_nResolution = resolution;
    return 0;
}

const QanZBufferINT8U* QanEImageInfo::GetICCData() const
{
    return m_ICCData.GetData() && m_ICCData.GetValidCount() > 0 ? &m_ICCData : nullptr;
}

int16_t QanEImageInfo::SetICCData(const QanZBufferINT8U* data)
{
    if (data)
        m_ICCData = *data;
    else
        m_ICCData.DeleteFunc();
    return 0;
}

int16_t QanEImageInfo::Reset()
{
    SetTiffExif(nullptr);
    m_nSrcPixelFormat = -2;
    SetQuality(95);
    const QanZString* software = QanE::GetSoftwareName();
    SetSoftware(software ? software->GetText() : nullptr);
    return 0;
}

int16_t QanEImageInfo::SetValue22(int32_t value)
{
    m_nValue22 = value;
    return 0;
}

int16_t QanEImageInfo::SetFlag1(int32_t value)
{
    m_bFlag1 = static_cast<uint8_t>(value);
    return 0;
}

int16_t QanEImageInfo::SetFlag2(int32_t value)
{
    m_bFlag2 = static_cast<uint8_t>(value);
    return 0;
}

int16_t QanEImageInfo::SetFlag3(int32_t value)
{
    m_bFlag3 = static_cast<uint8_t>(value);
    return 0;
}

const char* QanEImageInfo::GetSoftware() const
{
    return TextOrNull(m_Software);
}

int16_t QanEImageInfo::SetSoftware(const char* text)
{
    return SetText(m_Software, text);
}

const char* QanEImageInfo::GetDateTime() const
{
    return TextOrNull(m_DateTime);
}

int16_t QanEImageInfo::SetDateTime(const char* text)
{
    return SetText(m_DateTime, text);
}

int16_t QanEImageInfo::SetOutputOrientation(int32_t orientation)
{
    m_nOutputOrientation = orientation;
    return 0;
}

int16_t QanEImageInfo::SetSourcePath(const char*)
{
    return 0;
}

int16_t QanEImageInfo::SetSourcePathSpec(const QanYPathSpecA& path)
{
    return SetSourcePath(path.GetPathText());
}

int16_t QanEImageInfo::ImportFromTiffExif()
{
    if (!m_pTiffExif)
        return 0;
    const int32_t orientation = m_pTiffExif->GetOrientation(0);
    if (QanZTiffExifBasicFunctions::IsValidOrientation(orientation)) {
        m_nOrientation = orientation;
        m_nThumbnailOrientation = orientation;
    }
    SetColorProfile(m_pTiffExif->GetToneCurve());
    SetICCData(m_pTiffExif->GetBuffer());
    if (m_nColorSpace == -1) {
        const int32_t space = m_pTiffExif->DetectColorSpace();
        m_nColorSpace = space == 1 ? 0 : space == 2 ? 1 : -1;
    }
    return 0;
}

int16_t QanEImageInfo::ExportToTiffExif(QanZTiffExif* exif)
{
    if (!exif)
        return -1;
    if (exif->GetIFDCount() == 0)
        exif->InsertIFD(QanZTiffExifIFD(), -1);
    if (const char* software = GetSoftware())
        exif->SetSoftware(software, 0);
    else
        exif->DeleteTag(0, kTagSoftware);
    exif->SetDateTime(GetDateTime(), 0);
    QanZTiffExifTag orientation;
    orientation.SetSHORT(kTagOrientation, m_nOutputOrientation);
    exif->SetTag(orientation, 0);
    exif->SetBuffer(GetICCData());
    return 0;
}

int16_t QanEImageInfo::MakeExifForOutput(QanZObjContainer<QanZTiffExif>& holder)
{
    if (!m_pTiffExif)
        return -1;
    QanZTiffExif* clone = m_pTiffExif->Clone();
    if (!clone)
        return -1;
    QanZObjContainer<QanZTiffExif> temporary;
    temporary.Set(clone, kTiffExifBytes);
    const int16_t result = ExportToTiffExif(clone);
    if (result == 0)
        holder = temporary;
    return result;
}

int16_t QanEImageInfo::MakeUpTiffExif(QanZTiffExif* exif)
{
    return ExportToTiffExif(exif);
}

int16_t QanEImageInfo::GetTiffExifCopy(QanZObjContainer<QanZTiffExif>& holder)
{
    holder.Set(nullptr, 0);
    if (!m_pTiffExif)
        return 0;
    QanZTiffExif* clone = m_pTiffExif->Clone();
    if (!clone)
        return -1;
    holder.Set(clone, kTiffExifBytes);
    return 0;
}

int16_t QanEImageInfo::SetFormatCode(int32_t code)
{
    m_nFormatCode = code;
    return 0;
}

QanERawInfo* QanEImageInfo::GetRawInfo() const
{
    return m_spRawInfo.Get();
}

int16_t QanEImageInfo::SetRawInfo(const QanERawInfo* digest)
{
    if (!digest) {
        m_spRawInfo.Set(nullptr, 0);
        return 0;
    }
    QanERawInfo* clone = digest->Clone();
    m_spRawInfo.Set(clone, kRawInfoBytes);
    return clone ? 0 : -1;
}
