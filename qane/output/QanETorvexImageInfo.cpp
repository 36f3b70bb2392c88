#include "qane/output/QanETorvexImageInfo.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <new>

#include "qane/engine/QanE.h"
#include "qanbasiclibs/qanz/core/QanZString.h"
#include "qanbasiclibs/qanz/makernote/QanZTiffExifTorvex.h"
#include "qanbasiclibs/qanz/metadata/QanZTiffExif.h"

QanETorvexImageInfo::QanETorvexImageInfo() = default;

QanETorvexImageInfo::QanETorvexImageInfo(const QanEImageInfo& base) : QanEImageInfo(base)
{
    m_nHueCode = 0xFFFF;
    m_nToningColor = 0;
}

QanETorvexImageInfo::QanETorvexImageInfo(const QanETorvexImageInfo& other) : QanEImageInfo(other)
{
    CopyMakerFields(other);
}

QanEImageInfo* QanETorvexImageInfo::Clone() const
{
    return new (std::nothrow) QanETorvexImageInfo(*this);
}

void QanETorvexImageInfo::CopyMakerFields(const QanETorvexImageInfo& o)
{
    if (this == &o)
        return;
    m_bHasDevelopInfo = o.m_bHasDevelopInfo;
    m_bSaturationValid = o.m_bSaturationValid;
    m_nSaturation = o.m_nSaturation;
    m_nContrast = o.m_nContrast;
    m_nSharpness = o.m_nSharpness;
    m_nHueCode = o.m_nHueCode;
    m_nToningCode = o.m_nToningCode;
    m_nToningColor = o.m_nToningColor;
    m_bEngineAWB = o.m_bEngineAWB;
    m_nWhiteBalanceMode = o.m_nWhiteBalanceMode;
    m_fExposureBiasEV = o.m_fExposureBiasEV;
    m_fWBColorTemp = o.m_fWBColorTemp;
    m_fWBCTShift = o.m_fWBCTShift;
    m_fWBCCShift = o.m_fWBCCShift;
    m_nHostLevel = o.m_nHostLevel;
    m_bStripDevelopTags = o.m_bStripDevelopTags;
    m_nModePrmNo = o.m_nModePrmNo;
    m_nFilterEffect = o.m_nFilterEffect;
    std::memcpy(m_CustomFilter, o.m_CustomFilter, sizeof m_CustomFilter);
    m_nQualityLevel = o.m_nQualityLevel;
    m_nSizeVariant = o.m_nSizeVariant;
    m_OutputSize = o.m_OutputSize;
    m_OutputSize2 = o.m_OutputSize2;
    m_bTrimmed = o.m_bTrimmed;
    m_nSourceKind = o.m_nSourceKind;
    m_bHasSourceJpeg = o.m_bHasSourceJpeg;
    m_SourceJpeg = o.m_SourceJpeg;
    m_SourceJpegIFD.Copy(o.m_SourceJpegIFD);
    m_nWBRAdjustment = o.m_nWBRAdjustment;
    m_nWBBAdjustment = o.m_nWBBAdjustment;
    m_bShadowCorrCamera = o.m_bShadowCorrCamera;
    m_bShadowCorrect = o.m_bShadowCorrect;
    m_nShadowCorrTblNo = o.m_nShadowCorrTblNo;
    m_fShadowCorrFactor = o.m_fShadowCorrFactor;
    m_nKey = o.m_nKey;
    m_nContEnhance = o.m_nContEnhance;
    m_nContHilight = o.m_nContHilight;
    m_nContShadow = o.m_nContShadow;
    m_nCrossProcess = o.m_nCrossProcess;
    m_bDistortionCorr = o.m_bDistortionCorr;
    m_bLateralCACorr = o.m_bLateralCACorr;
    m_nLensCorrByte2Mode = o.m_nLensCorrByte2Mode;
    m_nLensCorrByte3Mode = o.m_nLensCorrByte3Mode;
    m_nLensCorrByte3Flag = o.m_nLensCorrByte3Flag;
    m_nMultiShotFlag = o.m_nMultiShotFlag;
    m_nMultiShotVariant = o.m_nMultiShotVariant;
    m_nFineSharpness = o.m_nFineSharpness;
    m_nFineSharpness2 = o.m_nFineSharpness2;
    m_nOutputMode = o.m_nOutputMode;
}

int16_t QanETorvexImageInfo::CopyAllFrom(const QanEImageInfo& other)
{
    const auto* maker = dynamic_cast<const QanETorvexImageInfo*>(&other);
    if (!maker)
        return -1;
    CopyFrom(other);
    CopyMakerFields(*maker);
    return 0;
}

// --- Accessors -----------------------------------------------------------------------

int16_t QanETorvexImageInfo::SetDevelopInfoValid(bool valid)
{
    m_bHasDevelopInfo = valid;
    return 0;
}
int16_t QanETorvexImageInfo::SetSaturationValid(bool valid)
{
    m_bSaturationValid = valid;
    return 0;
}
int16_t QanETorvexImageInfo::SetSaturation(int32_t v)
{
    m_nSaturation = v;
    return 0;
}
int16_t QanETorvexImageInfo::SetContrast(int32_t v)
{
    m_nContrast = v;
    return 0;
}
int16_t QanETorvexImageInfo::SetSharpness(int32_t v)
{
    m_nSharpness = v;
    return 0;
}
int16_t QanETorvexImageInfo::SetHueCode(int32_t v)
{
    m_nHueCode = v;
    return 0;
}
int16_t QanETorvexImageInfo::SetToningCode(int32_t v)
{
    m_nToningCode = v;
    return 0;
}
int16_t QanETorvexImageInfo::SetToningColor(int32_t v)
{
    m_nToningColor = v;
    return 0;
}

bool QanETorvexImageInfo::GetShadowCorrection(int32_t* tableNo, double* factor, bool* cameraSetting) const
{
    if (tableNo)
        *tableNo = m_nShadowCorrTblNo;
    if (factor)
        *factor = m_fShadowCorrFactor;
    if (cameraSetting)
        *cameraSetting = m_bShadowCorrCamera != 0;
    return m_bShadowCorrect != 0;
}

int16_t QanETorvexImageInfo::SetShadowCorrection(bool applied, int32_t tableNo, double factor, bool cameraSetting)
{
    m_bShadowCorrect = applied;
    m_nShadowCorrTblNo = tableNo;
    m_fShadowCorrFactor = factor;
    m_bShadowCorrCamera = cameraSetting;
    return 0;
}

int16_t QanETorvexImageInfo::GetContrastDetail(int16_t* key, uint8_t* enhance, int16_t* hilight,
                                               int16_t* shadow) const
{
    if (key)
        *key = m_nKey;
    if (enhance)
        *enhance = m_nContEnhance;
    if (hilight)
        *hilight = m_nContHilight;
    if (shadow)
        *shadow = m_nContShadow;
    return 0;
}

int16_t QanETorvexImageInfo::SetContrastDetail(int16_t key, uint8_t enhance, int16_t hilight, int16_t shadow)
{
    m_nKey = key;
    m_nContEnhance = enhance;
    m_nContHilight = hilight;
    m_nContShadow = shadow;
    return 0;
}

int32_t QanETorvexImageInfo::GetWhiteBalance(bool* engineAWB) const
{
    if (engineAWB)
        *engineAWB = m_bEngineAWB != 0;
    return m_nWhiteBalanceMode;
}

int16_t QanETorvexImageInfo::SetWhiteBalance(int32_t mode, bool engineAWB)
{
    m_nWhiteBalanceMode = mode;
    m_bEngineAWB = engineAWB;
    return 0;
}

int16_t QanETorvexImageInfo::SetExposureBias(double ev)
{
    m_fExposureBiasEV = ev;
    return 0;
}
int16_t QanETorvexImageInfo::SetWBColorTemp(double kelvin)
{
    m_fWBColorTemp = kelvin;
    return 0;
}
int16_t QanETorvexImageInfo::SetWBCTShift(double v)
{
    m_fWBCTShift = v;
    return 0;
}
int16_t QanETorvexImageInfo::SetWBCCShift(double v)
{
    m_fWBCCShift = v;
    return 0;
}
int16_t QanETorvexImageInfo::SetModePrmNo(int32_t v)
{
    m_nModePrmNo = v;
    return 0;
}
int16_t QanETorvexImageInfo::SetQualityLevel(int32_t v)
{
    m_nQualityLevel = v;
    return 0;
}
int16_t QanETorvexImageInfo::SetSizeVariant(int32_t v)
{
    m_nSizeVariant = v;
    return 0;
}
int16_t QanETorvexImageInfo::SetOutputSize(int64_t size)
{
    m_OutputSize = size;
    return 0;
}
int16_t QanETorvexImageInfo::GetOutputSize(int64_t* size) const
{
    if (size)
        *size = m_OutputSize;
    return 0;
}
int16_t QanETorvexImageInfo::SetOutputSize2(int64_t size)
{
    m_OutputSize2 = size;
    return 0;
}
int16_t QanETorvexImageInfo::GetOutputSize2(int64_t* size) const
{
    if (size)
        *size = m_OutputSize2;
    return 0;
}

int16_t QanETorvexImageInfo::SetWBAdjustment(int32_t red, int32_t blue)
{
    if (red < -14 || red > 14 || blue < -14 || blue > 14)
        return -1;
    m_nWBRAdjustment = red;
    m_nWBBAdjustment = blue;
    return 0;
}

int16_t QanETorvexImageInfo::SetFilterEffect(int32_t v)
{
    m_nFilterEffect = v;
    return 0;
}
int16_t QanETorvexImageInfo::SetCrossProcess(int32_t v)
{
    m_nCrossProcess = v;
    return 0;
}
int16_t QanETorvexImageInfo::SetDistortionCorr(bool on)
{
    m_bDistortionCorr = on;
    return 0;
}
int16_t QanETorvexImageInfo::SetLateralCACorr(bool on)
{
    m_bLateralCACorr = on;
    return 0;
}
int16_t QanETorvexImageInfo::SetLensCorrByte2Mode(int32_t v)
{
    m_nLensCorrByte2Mode = v;
    return 0;
}
int16_t QanETorvexImageInfo::SetHostLevel(int32_t v)
{
    m_nHostLevel = v;
    return 0;
}
int16_t QanETorvexImageInfo::SetStripDevelopTags(bool on)
{
    m_bStripDevelopTags = on;
    return 0;
}
int16_t QanETorvexImageInfo::SetTrimmed(bool on)
{
    m_bTrimmed = on;
    return 0;
}
int16_t QanETorvexImageInfo::SetSourceKind(int32_t v)
{
    m_nSourceKind = v;
    return 0;
}

int16_t QanETorvexImageInfo::SetSourceJpeg(bool flag, const QanZBufferINT8U* bytes, const QanZTiffExifIFD& ifd)
{
    m_bHasSourceJpeg = flag;
    if (bytes && bytes->GetData() && bytes->GetValidCount() > 0) {
        m_SourceJpeg = *bytes;
        if (!m_SourceJpeg.GetData())
            return -1;
    } else {
        m_SourceJpeg.DeleteFunc();
    }
    m_SourceJpegIFD.Copy(ifd);
    return 0;
}

// --- Tables --------------------------------------------------------------------------

int32_t QanETorvexImageInfo::CalcImageSizeCode(int64_t packedSize)
{
    struct Entry {
        int32_t w, h, code;
    };
    static constexpr Entry kSizes[] = {
        {640, 480, 0},    {800, 600, 1},    {1024, 768, 2},   {1280, 960, 3},   {1600, 1200, 4},
        {2048, 1536, 5},  {2272, 1704, 7},  {2560, 1920, 8},  {1600, 1210, 16}, {2304, 1712, 17},
        {2240, 1680, 18}, {320, 240, 19},   {2288, 1712, 20}, {2592, 1944, 21}, {2304, 1728, 22},
        {3056, 2296, 23}, {160, 120, 24},   {960, 640, 32},   {1152, 768, 33},  {1536, 1024, 34},
        {2400, 1600, 35}, {3008, 2008, 36}, {3008, 2000, 37}, {640, 424, 64},   {1024, 680, 65},
        {1600, 1064, 66}, {2048, 1368, 67}, {2592, 1728, 68}, {3056, 2040, 69}, {320, 212, 70},
    };
    const auto w = static_cast<int32_t>(static_cast<uint64_t>(packedSize) & 0xFFFFFFFFu);
    const auto h = static_cast<int32_t>(static_cast<uint64_t>(packedSize) >> 32);
    for (const Entry& e : kSizes) {
        if (e.w == w && e.h == h)
            return e.code;
        if (e.w == h && e.h == w)
            return e.code + 0x8000;
    }
    return 0xFFFF;
}

int32_t QanETorvexImageInfo::CalcQualityCode(const QanETorvexImageInfo& info, QanZTiffExifTorvex* makerNote)
{
    static constexpr int32_t kUntrimmed[8] = {0, 0, 1, 1, 2, 3, 3, 5};
    static constexpr int32_t kTrimmed[8] = {2, 2, 2, 2, 2, 3, 3, 2};
    int32_t sourceQuality = -1;
    QanZTiffExifTag tag;
    QanZBuffer<uint16_t> values;
    if (makerNote && makerNote->GetMakerNoteTag(&tag, 8) == 0 && tag.GetSHORT(values) == 0 &&
        values.GetValidCount() > 0)
        sourceQuality = values.GetData()[0];
    const int32_t level = std::clamp(info.m_nQualityLevel, 1, 8);
    const int32_t code = info.m_bTrimmed ? kTrimmed[level - 1] : kUntrimmed[level - 1];
    if (info.m_nOutputMode == 3)
        return 0;
    if (info.m_nOutputMode != 0)
        return code;
    if (info.m_bTrimmed && info.m_nSourceKind == 2 && code != 3 && sourceQuality >= 0)
        return sourceQuality;
    return code;
}

int32_t QanETorvexImageInfo::MakerStepCode(int32_t step)
{
    static constexpr int32_t kCodes[9] = {7, 5, 0, 3, 1, 4, 2, 6, 8};
    return kCodes[std::clamp(step, -4, 4) + 4];
}

int32_t QanETorvexImageInfo::ExifStepCode(int32_t step)
{
    return step < 0 ? 1 : step == 0 ? 0 : 2;
}

int32_t QanETorvexImageInfo::WhiteBalanceCode(int32_t mode, bool engineAWB, int32_t sourceCode)
{
    if (engineAWB)
        return 0;
    switch (mode) {
    case 0:
        return sourceCode >= 0 ? sourceCode : 0;
    case 1:
        return 16;
    case 10:
        return 1;
    case 12:
        return 10;
    case 14:
        return 2;
    case 16:
        return 6;
    case 18:
        return 8;
    case 20:
        return 7;
    case 22:
        return 4;
    case 24:
        return 9;
    case 30:
        return 17;
    case 31:
        return 15;
    case 32:
        return 0;
    case 33:
        return 11;
    default:
        // A mode without a code of its own keeps what the camera recorded.
        return sourceCode >= 0 ? sourceCode : 0;
    }
}

void QanETorvexImageInfo::ModeTable(int32_t mode, int32_t* tone, int32_t* tag91, int32_t* scene)
{
    static constexpr int8_t kRows[34][3] = {
        {0, 0, 0},  {1, 0, 0},  {2, 1, 2},   {3, 2, 1},  {0, 3, 0},  {1, 4, 0},  {2, 5, 3},  {1, 6, 3},  {1, 7, 1},
        {1, 8, 0},  {1, 9, 1},  {2, 10, 2},  {1, 11, 0}, {1, 12, 0}, {0, 13, 0}, {1, 14, 0}, {2, 0, 2},  {3, 0, 1},
        {4, 0, 0},  {5, 0, 0},  {6, 15, 0},  {3, 0, 0},  {1, 0, 0},  {7, 16, 0}, {8, 17, 0}, {9, 0, 0},  {4, 0, 0},
        {11, 0, 0}, {12, 0, 0}, {13, 0, 0},  {14, 0, 0}, {15, 0, 0}, {16, 0, 0}, {17, 0, 0},
    };
    *tone = *tag91 = *scene = 0;
    if (mode >= 0 && mode < 34) {
        *tone = kRows[mode][0];
        *tag91 = kRows[mode][1];
        *scene = kRows[mode][2];
    } else if (mode >= 0x8000 && mode <= 0x8002) {
        *tone = mode;
    }
}

int32_t QanETorvexImageInfo::HueCodeToStep(int32_t code)
{
    static constexpr int32_t kSteps[13] = {-2, 0, 2, -1, 1, -3, 3, -4, 4, -5, 5, -6, 6};
    return code >= 0 && code <= 12 ? kSteps[code] : 0;
}

int32_t QanETorvexImageInfo::ToningCodeToStep(int32_t code)
{
    return code >= 0 && code <= 8 ? code - 4 : 0;
}

int32_t QanETorvexImageInfo::LensSelectorCode(int32_t selector)
{
    switch (selector) {
    case 1:
    case 4:
        return 9;
    case 2:
        return 3;
    case 3:
        return 5;
    case 5:
        return 13;
    default:
        return 0;
    }
}

void QanETorvexImageInfo::PackCustomFilter(const int32_t w[3], uint8_t out[4])
{
    out[0] = static_cast<uint8_t>(1 | (w[2] < 0 ? 0x10 : 0) | (w[1] < 0 ? 0x20 : 0) | (w[0] < 0 ? 0x40 : 0));
    out[1] = static_cast<uint8_t>(std::min(std::abs(w[2]), 255));
    out[2] = static_cast<uint8_t>(std::min(std::abs(w[1]), 255));
    out[3] = static_cast<uint8_t>(std::min(std::abs(w[0]), 255));
}

// --- Colour information ---------------------------------------------------------------

namespace {

constexpr double kColorScale = 8192.0;

// Whether the Software text names this application (the engine's software name)
// at version 5.9.3 or later.
bool WrittenByCurrentScale(const QanZString& software)
{
    const QanZString* name = QanE::GetSoftwareName();
    if (!name || name->IsEmpty())
        return false;
    const char* text = software.GetText();
    const size_t n = std::strlen(name->GetText());
    if (std::strncmp(text, name->GetText(), n) != 0)
        return false;
    int major = 0, minor = 0, patch = 0;
    if (std::sscanf(text + n, " %d.%d.%d", &major, &minor, &patch) < 2)
        return false;
    return major > 5 || (major == 5 && (minor > 9 || (minor == 9 && patch >= 3)));
}

} // namespace

int16_t QanETorvexImageInfo::ReadColorInfo(QanZTiffExif* model, bool convert, double values[8], int8_t adjust[2])
{
    static constexpr double kDefaults[8] = {1.016, 0.981, 0.984, 1.019, 1.04, 1.03, 0.975, 0.97};
    QanZTiffExifTorvex* maker = QanZTiffExifTorvex::Cast(model);
    if (!maker)
        return -1;
    std::memcpy(values, kDefaults, sizeof kDefaults);
    adjust[0] = adjust[1] = 0;
    QanZTiffExifTag tag;
    QanZBuffer<uint8_t> bytes;
    if (maker->GetMakerNoteTag(&tag, 546) != 0 || tag.GetUNDEFINED(bytes) != 0 || bytes.GetValidCount() < 18)
        return 0;
    const bool big = maker->IsMakerNoteBigEndian();
    const uint8_t* b = bytes.GetData();
    for (int i = 0; i < 8; ++i) {
        const uint16_t u = big ? static_cast<uint16_t>(b[2 * i] << 8 | b[2 * i + 1])
                               : static_cast<uint16_t>(b[2 * i] | b[2 * i + 1] << 8);
        values[i] = static_cast<int16_t>(u) / kColorScale;
    }
    const int32_t type = maker->GetCameraType();
    if (type == 16 || type == 20 || type == 24 || type == 28)
        std::swap(values[4], values[6]);
    adjust[0] = static_cast<int8_t>(b[16]);
    adjust[1] = static_cast<int8_t>(b[17]);
    if (convert && !WrittenByCurrentScale(model->GetSoftware(0)) && type >= 1 && type <= 34) {
        for (int i = 0; i < 8; ++i)
            values[i] = (values[i] - 1.0) * 0.5 + 1.0;
        adjust[0] = static_cast<int8_t>(std::clamp(adjust[0] * 2, -128, 127));
        adjust[1] = static_cast<int8_t>(std::clamp(adjust[1] * 2, -128, 127));
    }
    return 0;
}
