#include "qane/input/QanEISInputBayerBase.h"

#include <algorithm>
#include <cmath>
#include <memory>

#include "qane/input/QanERawInfo.h"
#include "qane/server/QanEImageInfo.h"
#include "qanbasiclibs/qanz/core/QanZString.h"
#include "qanbasiclibs/qanz/icc/QanZcmsProfile.h"
#include "qanbasiclibs/qanz/icc/QanZcmsProfileData.h"
#include "qanbasiclibs/qanz/metadata/QanZTiffExif.h"
#include "qanbasiclibs/qany/debug/QanYPerformanceProfiler.h"
#include "qanbasiclibs/qany/storage/QanZStorage.h"

namespace {

constexpr uint32_t kSpaceRGB = 0x52474220;  // 'RGB '
constexpr uint32_t kSpaceXYZ = 0x58595A20;  // 'XYZ '

// Blanks and tabs off both ends.
void TrimBlanks(QanZString& text)
{
    const char* s = text.GetText();
    if (!s)
        return;
    std::string t(s);
    const size_t first = t.find_first_not_of(" \t");
    if (first == std::string::npos) {
        text = "";
        return;
    }
    const size_t last = t.find_last_not_of(" \t");
    text = t.substr(first, last - first + 1).c_str();
}

} // namespace

int16_t QanEISInputBayerBase::GetLine(void* row)
{
    if (m_pStorage)
        m_pStorage->SetReadAhead(0, 0x200000, 0x200000);
    return QanEImageServerInputStorage::GetLine(row);
}

bool QanEISInputBayerBase::GetWhiteLevelScale(double* out)
{
    if (out)
        *out = m_WhiteLevelScale;
    return m_bWhiteLevelScaleValid;
}

int32_t QanEISInputBayerBase::CalcWhiteLevelScale(double* out)
{
    if (out)
        *out = 1.0;
    return 2;
}

int16_t QanEISInputBayerBase::MakeUpRawInfo(QanERawInfo* record, QanZTiffExif*)
{
    if (!record)
        return -1;
    record->m_IntC = -1;
    return 0;
}

int32_t QanEISInputBayerBase::RoundPixelValue(double x)
{
    const double c = std::ceil(x - 1e-10);
    if (!(c > 0.0))
        return 0;
    if (c > 65535.0)
        return 65535;
    return static_cast<int32_t>(c);
}

int16_t QanEISInputBayerBase::OpenInternal(QanZStorage* storage, int32_t requestedFormat, int32_t* pixelFormat,
                                           QanZRect*, uint16_t black[4], uint16_t white[4], QanEImageInfo* info)
{
    int32_t format = requestedFormat;
    if (format == PF_NODEFINE)
        format = PF_BAYER;
    else if (format != PF_BAYER && format != PF_GRAYSCALE16 && format != PF_BGR48)
        return -1;
    if (pixelFormat)
        *pixelFormat = format;
    for (int i = 0; i < 4; ++i) {
        black[i] = 0;
        white[i] = 4095;
    }
    QanZTiffExif* exif = GetAttachment();
    if (exif && storage) {
        exif->SetThumbnailEnabled(false);
        static QanYPerformanceProfiler profiler(
            "QanEISInputBayerBase::OpenInternal() : QanZTiffExif::Read() にかかる時間");
        int16_t r;
        {
            QanYPerformanceProfilerScope scope(QanYPerformanceProfiler::IsProfiling() ? &profiler : nullptr);
            r = exif->Read(storage);
        }
        if (r >= 0 && info) {
            info->SetTiffExif(exif);
            info->SetSrcPixelFormat(PF_BAYER);
        }
    }
    if (!info)
        return -1;
    QanERawInfo record;
    int16_t r = FillRawInfoColor(&record, exif, GetClassID());
    if (r != 0)
        return r;
    r = MakeUpRawInfo(&record, exif);
    if (r != 0)
        return r;
    return info->SetRawInfo(&record);
}

int16_t QanEISInputBayerBase::FillRawInfoColor(QanERawInfo* record, QanZTiffExif* exif, int32_t classId)
{
    if (!record || !exif)
        return -1;
    int32_t guess = 100;
    if (classId == 2310 || classId == 2320) {
        QanZBufferINT8U* icc = exif->GetBuffer();
        if (icc && icc->GetData() && icc->GetValidCount() > 0) {
            QanZcmsProfileData data(icc->GetData(), icc->GetValidCount());
            QanZcmsProfile profile(data);
            if (profile.Open(0) == 0 && profile.GetHeader()) {
                const QanZcmsProfileHead* head = profile.GetHeader();
                const QanZString description = profile.GetDescription();
                if (head->GetColorSpace() == kSpaceRGB && head->GetPcs() == kSpaceXYZ) {
                    int32_t kind = 100;
                    if (profile.IsAdobeRGB(false))
                        kind = 1;
                    else if (profile.IsSRGB())
                        kind = 0;
                    record->m_ICCProfile.Set(kind, description.GetText());
                    guess = profile.IsAdobeRGB(true) ? 1 : 100;
                } else {
                    record->m_OtherICCProfile.Set(100, description.GetText());
                    guess = 100;
                }
            }
        }
    }
    const int32_t space = exif->GetColorSpaceKind();
    if (space == 1)
        record->m_ColorSpace.Set(0, nullptr);
    else if (space == 2)
        record->m_ColorSpace.Set(1, nullptr);
    else if (space == -1 && guess == 1)
        record->m_ColorSpace.Set(1, nullptr);

    record->m_NoiseModel.A = 1.5;
    record->m_NoiseModel.B = 1.2;
    const uint32_t iso = exif->GetISOSpeed();
    record->m_NoiseModel.ISOFact = iso < 1 ? 1.0 : iso / 100.0;
    record->m_NoiseModel.Valid = true;

    QanZString comment;
    const int16_t state = exif->GetUserCommentText(comment);
    if (state == -1) {
        record->m_UserCommentState = -1;
        record->m_UserComment = "";
    } else if (state == 0 || state == 1) {
        TrimBlanks(comment);
        record->m_UserCommentState = 1;
        record->m_UserComment = comment;
    } else {
        record->m_UserCommentState = 0;
        record->m_UserComment = "";
    }
    return 0;
}

int16_t QanEISInputBayerBase::OpenImage(QanZStorage* storage, int32_t pixelFormat)
{
    const int16_t r = QanEImageServerInputStorage::OpenImage(storage, pixelFormat);
    if (r != 0)
        return r;
    const int32_t kind = CalcWhiteLevelScale(&m_WhiteLevelScale);
    if (kind == 0) {
        m_bWhiteLevelScaleValid = false;
        return 0;
    }
    m_bWhiteLevelScaleValid = true;
    if (kind == 1)
        return 0;
    const QanEImageInfo* info = GetImageInfo();
    const QanERawInfo* raw = info ? info->GetRawInfo() : nullptr;
    if (!raw)
        return 0;
    const double g = raw->m_ExposureGain.Gain;
    if (!(g > 1.001)) {
        m_bWhiteLevelScaleValid = false;
        return 0;
    }
    const double f = std::max(0.85, (1.0 / g + 2.0) / 3.0);
    uint16_t white[4];
    for (int i = 0; i < 4; ++i)
        white[i] = static_cast<uint16_t>(RoundPixelValue(m_PixelMax[i] * f));
    std::unique_ptr<QanEImageInfo> copy(info->Clone());
    if (!copy)
        return 0;
    QanERawInfo scaled(*raw);
    const double gain = f * g;
    scaled.m_ExposureGain.SetValue(&gain);
    if (copy->SetRawInfo(&scaled) == 0 && QanEImageServer::SetImageInfo(copy.get()) == 0)
        SetPixelMaxValue(white[0], white[1], white[2], white[3]);
    return 0;
}
