#include "qang/param/QanGDevelopParamAppendix.h"

#include <cmath>
#include <new>
#include <strings.h>

#include "qanbasiclibs/qanz/core/QanZMath.h"
#include "qanbasiclibs/qany/storage/QanZIniFileIO.h"

namespace {

bool SameRect(const QanZRect& a, const QanZRect& b)
{
    return a.left == b.left && a.top == b.top && a.right == b.right && a.bottom == b.bottom;
}

const char* const kRealKeys[4] = {"ISOASA", "EXPOSURE_TIME", "FNO", "FOCAL_LENGTH"};

} // namespace

QanGDevelopParamAppendix::QanGDevelopParamAppendix(const QanGDevelopParamAppendix& other)
    : QanZObjContents(other), QanGDPTypeDefine(other)
{
    *this = other;
}

QanGDevelopParamAppendix& QanGDevelopParamAppendix::operator=(const QanGDevelopParamAppendix& other)
{
    if (this == &other)
        return *this;
    m_CameraName = other.m_CameraName;
    m_ISO = other.m_ISO;
    m_ExposureTime = other.m_ExposureTime;
    m_FNumber = other.m_FNumber;
    m_FocalLength = other.m_FocalLength;
    m_bTiffJpegDevelop = other.m_bTiffJpegDevelop;
    m_SubjectDistance = other.m_SubjectDistance;
    m_LensID = other.m_LensID;
    m_Make = other.m_Make;
    m_Model = other.m_Model;
    m_LensMake = other.m_LensMake;
    m_LensModel = other.m_LensModel;
    m_ImageRect = other.m_ImageRect;
    m_FileKindID = other.m_FileKindID;
    m_CropRect = other.m_CropRect;
    return *this;
}

QanGDevelopParamAppendix* QanGDevelopParamAppendix::Dup() const
{
    return new (std::nothrow) QanGDevelopParamAppendix(*this);
}

bool QanGDevelopParamAppendix::IsEqual(const QanGDevelopParamAppendix& other) const
{
    using QanZMath::IsNear;
    return m_CameraName == other.m_CameraName && IsNear(m_ISO, other.m_ISO) &&
           IsNear(m_ExposureTime, other.m_ExposureTime) && IsNear(m_FNumber, other.m_FNumber) &&
           IsNear(m_FocalLength, other.m_FocalLength) && m_bTiffJpegDevelop == other.m_bTiffJpegDevelop &&
           IsNear(m_SubjectDistance, other.m_SubjectDistance) && m_LensID == other.m_LensID &&
           m_Make == other.m_Make && m_Model == other.m_Model && m_LensMake == other.m_LensMake &&
           m_LensModel == other.m_LensModel && SameRect(m_ImageRect, other.m_ImageRect) &&
           m_FileKindID == other.m_FileKindID && SameRect(m_CropRect, other.m_CropRect);
}

int16_t QanGDevelopParamAppendix::Clear()
{
    m_CameraName.Empty();
    m_ISO = 0.0;
    m_ExposureTime = 0.0;
    m_FNumber = 0.0;
    m_bTiffJpegDevelop = false;
    m_LensID.Empty();
    m_Make.Empty();
    m_Model.Empty();
    m_LensMake.Empty();
    m_LensModel.Empty();
    m_ImageRect = QanZRect();
    m_CropRect = QanZRect();
    return 0;
}

int16_t QanGDevelopParamAppendix::GetImageRect(QanZRect* out) const
{
    if (!out || m_ImageRect.right - m_ImageRect.left < 1 || m_ImageRect.bottom - m_ImageRect.top < 1)
        return -1;
    *out = m_ImageRect;
    return 0;
}

int16_t QanGDevelopParamAppendix::SetImageRect(const QanZRect* rect)
{
    m_ImageRect = rect ? *rect : QanZRect();
    return 0;
}

int16_t QanGDevelopParamAppendix::GetCropRect(QanZRect* out) const
{
    if (!out)
        return -1;
    *out = m_CropRect;
    return 0;
}

int16_t QanGDevelopParamAppendix::SetCropRect(const QanZRect* rect)
{
    m_CropRect = rect ? *rect : QanZRect();
    return 0;
}

int16_t QanGDevelopParamAppendix::Read(QanZIniFileIO* file)
{
    QanZIniFileIOSection* section = file ? file->GetSection("APPENDIX", nullptr, false, true) : nullptr;
    if (!section)
        return Clear();
    QanZString name;
    if (section->FindKey("CAMERA_NAME", &name, nullptr) == 0)
        m_CameraName = name;
    else
        m_CameraName.Empty();
    double* const reals[4] = {&m_ISO, &m_ExposureTime, &m_FNumber, &m_FocalLength};
    for (int32_t i = 0; i < 4; ++i) {
        double v[2] = {0.0, 0.0};
        const int32_t n = section->GetDoubleArray(kRealKeys[i], v, 2);
        *reals[i] = (n == 1 && v[0] > 0.0 && std::isfinite(v[0])) ? v[0] : 0.0;
    }
    uint8_t flag = 0;
    m_bTiffJpegDevelop = section->GetBool("TIFFJPEGDEVELOP", &flag, 1) == 1 && flag != 0;
    QanZString kind;
    if (section->FindKey("RAWAPPFILEKINDID", &kind, nullptr) == 0 && strcasecmp(kind.GetText(), "RAW_MORVALEX") == 0)
        m_FileKindID = kFileKindMorvalexRaw;
    return 0;
}

int16_t QanGDevelopParamAppendix::Write(QanZIniFileIO* file) const
{
    if (!file)
        return -1;
    QanZIniFileIOSection empty;
    int16_t r = empty.SetName("APPENDIX");
    if (r == 0)
        r = file->SetSection(empty, -1, true);
    QanZIniFileIOSection* section = r == 0 ? file->GetSection("APPENDIX", nullptr, false, true) : nullptr;
    if (!section)
        return r != 0 ? r : -1;
    if (!m_CameraName.IsEmpty())
        r = section->SetValue("CAMERA_NAME", m_CameraName.GetText(), -1, true, QanZString::kCodePageDefault);
    const double reals[4] = {m_ISO, m_ExposureTime, m_FNumber, m_FocalLength};
    for (int32_t i = 0; r == 0 && i < 4; ++i) {
        if (reals[i] > 0.0)
            r = section->SetDouble(kRealKeys[i], reals[i]);
    }
    if (r == 0 && m_bTiffJpegDevelop)
        r = section->SetBool("TIFFJPEGDEVELOP", true);
    return r;
}

int16_t QanGDevelopParamAppendix::GetText(const QanZString& text, QanZString* out)
{
    if (text.IsEmpty() || !out)
        return -1;
    *out = text;
    return 0;
}

int16_t QanGDevelopParamAppendix::SetText(QanZString& text, const char* value)
{
    if (value)
        text = value;
    else
        text.Empty();
    return 0;
}

int16_t QanGDevelopParamAppendix::GetReal(double value, double* out)
{
    if (!out || !(value > 0.0))
        return -1;
    *out = value;
    return 0;
}

int16_t QanGDevelopParamAppendix::SetReal(double& member, double value)
{
    member = (value > 0.0 && std::isfinite(value)) ? value : 0.0;
    return 0;
}
