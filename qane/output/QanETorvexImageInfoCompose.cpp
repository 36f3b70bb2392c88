// The maker-note composition of the maker's image information: how the written
// file states the develop (custom image, white balance, exposure, quality, size,
// lens corrections, colour information), and the DCF camera-JPEG composition.
#include <algorithm>
#include <cmath>
#include <cstring>
#include <memory>
#include <vector>

#include "qane/output/QanETorvexImageInfo.h"
#include "qanbasiclibs/qanz/makernote/QanZTiffExifKestu.h"
#include "qanbasiclibs/qanz/makernote/QanZTiffExifTorvex.h"
#include "qanbasiclibs/qanz/math/QanZMatrix.h"
#include "qanbasiclibs/qanz/metadata/QanZTiffExif.h"

namespace {

constexpr uint16_t kTagOrientation = 274;
constexpr uint16_t kTagIcc = 34675;
constexpr double kFixedOne = 8192.0;

// Develop tags, removed when the develop is not to be recorded.
const std::vector<uint16_t>& DevelopTags()
{
    static const std::vector<uint16_t> tags = [] {
        std::vector<uint16_t> t = {31, 32, 33, 58, 79};
        for (uint16_t id = 80; id <= 90; ++id)
            t.push_back(id);
        for (uint16_t id = 512; id <= 516; ++id)
            t.push_back(id);
        for (uint16_t id = 525; id <= 532; ++id)
            t.push_back(id);
        for (uint16_t id = 538; id <= 542; ++id)
            t.push_back(id);
        t.insert(t.end(), {1024, 1025, 1027, 1026});
        return t;
    }();
    return tags;
}

// Tags that no longer describe a developed image.
const std::vector<uint16_t>& FinalRemovalTags()
{
    static const std::vector<uint16_t> tags = [] {
        std::vector<uint16_t> t = {56, 57, 59, 1024, 1025, 538, 539, 540, 1027};
        for (uint16_t id = 83; id <= 90; ++id)
            t.push_back(id);
        t.insert(t.end(), {548, 81, 82, 9, 544, 545, 547, 1026, 1028, 1029});
        return t;
    }();
    return tags;
}

constexpr uint16_t kCrossProcessRemoval[] = {31, 32, 33, 103, 108, 109, 110, 111, 112, 115, 116, 127};

template <class List>
void DeleteAll(QanZTiffExifTorvex* maker, const List& ids)
{
    for (uint16_t id : ids)
        maker->DeleteMakerNoteTag(0, id);
}

void SetShorts(QanZTiffExifTorvex* maker, uint16_t id, std::initializer_list<uint16_t> values)
{
    QanZTiffExifTag tag;
    const std::vector<uint16_t> v(values);
    if (tag.SetSHORT(id, v.data(), static_cast<int32_t>(v.size())) == 0)
        maker->SetMakerNoteTag(tag, 0);
}

void SetBytes(QanZTiffExifTorvex* maker, uint16_t id, std::initializer_list<uint8_t> values, bool undefined = false)
{
    QanZTiffExifTag tag;
    const std::vector<uint8_t> v(values);
    const int16_t r = undefined ? tag.SetUNDEFINED(id, v.data(), static_cast<int32_t>(v.size()))
                                : tag.SetBYTE(id, v.data(), static_cast<int32_t>(v.size()));
    if (r == 0)
        maker->SetMakerNoteTag(tag, 0);
}

// Values of a maker-note tag; false when absent or of another type.
bool GetShorts(QanZTiffExifTorvex* maker, uint16_t id, std::vector<uint16_t>& out)
{
    QanZTiffExifTag tag;
    QanZBuffer<uint16_t> values;
    if (maker->GetMakerNoteTag(&tag, id) != 0 || tag.GetSHORT(values) != 0)
        return false;
    out.assign(values.GetData(), values.GetData() + values.GetValidCount());
    return true;
}

bool GetRawBytes(QanZTiffExifTorvex* maker, uint16_t id, std::vector<uint8_t>& out, uint16_t* type = nullptr)
{
    QanZTiffExifTag tag;
    if (maker->GetMakerNoteTag(&tag, id) != 0 || !tag.HasData())
        return false;
    QanZBuffer<uint8_t> bytes;
    if (tag.GetUNDEFINED(bytes) != 0 && tag.GetBYTE(bytes) != 0)
        return false;
    out.assign(bytes.GetData(), bytes.GetData() + bytes.GetValidCount());
    if (type)
        *type = tag.type;
    return true;
}

// The second SSHORT of tag id, 0 when absent.
int16_t SecondSShort(QanZTiffExifTorvex* maker, uint16_t id)
{
    QanZTiffExifTag tag;
    QanZBuffer<int16_t> values;
    if (maker->GetMakerNoteTag(&tag, id) != 0 || tag.GetSSHORT(values) != 0 || values.GetValidCount() < 2)
        return 0;
    return values.GetData()[1];
}

void SetWord(std::vector<uint8_t>& record, size_t at, uint16_t v, bool big)
{
    if (at + 1 >= record.size())
        return;
    record[at] = static_cast<uint8_t>(big ? v >> 8 : v);
    record[at + 1] = static_cast<uint8_t>(big ? v : v >> 8);
}

// Whole part of v × 8192, held to the range of the type.
int32_t Fixed(double v, int32_t low, int32_t high)
{
    const double x = std::trunc(v * kFixedOne);
    if (!(x >= low))
        return low;
    return x > high ? high : static_cast<int32_t>(x);
}

void ExifShort(QanZTiffExif* model, uint16_t id, int32_t value)
{
    QanZTiffExifTag tag;
    tag.SetSHORT(id, value);
    model->SetExifTag(tag, 0);
}

// Tag 579: byte 0 the flag (0 or 1), byte 4 the variant (0 or 32) on a tag
// longer than 4 bytes. 1 when absent, -1 for a value out of range.
int16_t UpdateMultiShot(QanZTiffExifTorvex* maker, int32_t flag, int32_t variant)
{
    std::vector<uint8_t> bytes;
    uint16_t type = 0;
    if (!GetRawBytes(maker, 579, bytes, &type) || bytes.empty())
        return 1;
    if (flag != 0 && flag != 1)
        return -1;
    bytes[0] = static_cast<uint8_t>(flag);
    if (bytes.size() > 4) {
        if (variant != 0 && variant != 32)
            return -1;
        bytes[4] = static_cast<uint8_t>(variant);
    }
    QanZTiffExifTag tag;
    if (type == QanZTiffExifTypeDefine::kTypeBYTE)
        tag.SetBYTE(579, bytes.data(), static_cast<int32_t>(bytes.size()));
    else
        tag.SetUNDEFINED(579, bytes.data(), static_cast<int32_t>(bytes.size()));
    return maker->SetMakerNoteTag(tag, 0);
}

// Replaces the given bytes of a tag of at least minimum bytes; -10002 when shorter.
int16_t PatchBytes(QanZTiffExifTorvex* maker, uint16_t id, std::initializer_list<std::pair<size_t, uint8_t>> bytes,
                   size_t minimum)
{
    std::vector<uint8_t> value;
    uint16_t type = 0;
    if (!GetRawBytes(maker, id, value, &type))
        return -1;
    if (value.size() < minimum)
        return -10002;
    for (const auto& b : bytes)
        value[b.first] = b.second;
    QanZTiffExifTag tag;
    if (type == QanZTiffExifTypeDefine::kTypeBYTE)
        tag.SetBYTE(id, value.data(), static_cast<int32_t>(value.size()));
    else
        tag.SetUNDEFINED(id, value.data(), static_cast<int32_t>(value.size()));
    return maker->SetMakerNoteTag(tag, 0);
}

} // namespace

int16_t QanETorvexImageInfo::MakeUpTiffExif(QanZTiffExif* model)
{
    QanZTiffExifTorvex* maker = QanZTiffExifTorvex::Cast(model);
    bool orientationFound = false;
    QanZTiffExifTag orientation;
    bool readOrder = true;
    double colorInfo[8];
    int8_t adjust[2];
    bool colorInfoRead = false;
    if (maker) {
        if (m_bHasSourceJpeg)
            orientationFound = model->GetTag(&orientation, 0, kTagOrientation, nullptr) == 0;
        readOrder = maker->IsMakerNoteBigEndian();
        colorInfoRead = ReadColorInfo(maker, true, colorInfo, adjust) == 0;
    }
    const int16_t result = QanEImageInfo::MakeUpTiffExif(model);
    if (m_nOutputMode == 2 || m_nOutputMode == 3)
        return MakeUpDcfJpegExif(model, nullptr, nullptr, 0, 0);
    if (!model)
        return result;
    model->DeleteTag(0, 50341);

    bool customWritten = false;
    if (maker) {
        const int16_t composed = ComposeMakerNote(maker, &customWritten);
        if (composed < 0)
            return composed;
        if (result == 0 && m_bHasDevelopInfo)
            ComposeDevelopTags(maker, customWritten, colorInfoRead, colorInfo);
        if (m_bHasSourceJpeg) {
            maker->m_nMakerNoteByteOrder = readOrder ? 1 : 0;
            model->SetSecondSubIFDData(true, m_SourceJpeg, m_SourceJpegIFD);
            SetShorts(maker, 8, {4});
            for (int32_t i = 0; i < model->GetIFDCount(); ++i)
                model->DeleteTag(i, kTagIcc);
            model->SetBuffer(nullptr);
            if (orientationFound)
                model->SetTag(orientation, 0);
            if (maker->GetCameraType() == 13) {
                QanZTiffExifTag tag;
                tag.SetLONG(50733, 2000u);
                model->SetTag(tag, 0);
                tag.SetRATIONAL(50738, 0, 1);
                model->SetTag(tag, 0);
            }
            model->DeleteExifTag(0, 40961);
            PatchBytes(maker, 52, {{3, 0}}, 4);
            PatchBytes(maker, 133, {{0, 0}, {3, 0}}, 4);
            UpdateMultiShot(maker, 0, 0);
        }
        return result;
    }

    // A compact camera's maker note records the cross process only.
    if (m_bHasDevelopInfo && model->GetKind() == QanZTiffExifKestu::kKindKestu) {
        std::unique_ptr<QanZTiffExifKestu> compact(QanZTiffExifKestu::CreateFromMakerNote(model));
        int32_t type = 0;
        if (compact && compact->GetModelType(&type, nullptr) == 0 && (type == 1 || type == 2)) {
            if (m_nCrossProcess != 0) {
                QanZTiffExifTag tag;
                tag.SetSHORT(4112, 10);
                compact->SetMakerNoteTag(tag, 0);
            }
            QanZTiffExifTag note;
            if (compact->MakeUpMakerNote(note, 0) == 0)
                model->SetExifTag(note, 0);
        }
    }
    return result;
}

int16_t QanETorvexImageInfo::ComposeMakerNote(QanZTiffExifTorvex* maker, bool* customWritten)
{
    const bool big = maker->IsMakerNoteBigEndian();
    std::vector<uint16_t> size;
    if (GetShorts(maker, 9, size) && !size.empty()) {
        if (m_bTrimmed) {
            maker->DeleteMakerNoteTag(0, 9);
        } else {
            uint16_t second = size.size() > 1 ? size[1] : 0xFFFF;
            if (m_bHasDevelopInfo)
                second = m_nSizeVariant == 1 || m_nSizeVariant == 2 ? static_cast<uint16_t>(m_nSizeVariant) : 0;
            SetShorts(maker, 9, {static_cast<uint16_t>(CalcImageSizeCode(m_OutputSize)), second});
        }
    }
    if (m_bStripDevelopTags)
        DeleteAll(maker, DevelopTags());
    SetShorts(maker, 8, {static_cast<uint16_t>(CalcQualityCode(*this, maker))});
    while (maker->GetIFDCount() > 1)
        maker->DeleteIFD(maker->GetIFDCount() - 1);
    if (!m_bHasDevelopInfo)
        return 0;

    // Custom-image record.
    std::vector<uint8_t> record;
    if (!GetRawBytes(maker, 583, record)) {
        record.assign(kCustomImageBytes, 0);
        for (size_t at = 0; at <= 20; at += 2)
            SetWord(record, at, 0x8000, big);
        for (size_t at = 22; at <= 32; at += 2)
            SetWord(record, at, 0xFFFF, big);
        SetWord(record, 34, 8, big);
        SetWord(record, 38, 8, big);
        for (size_t at : {42, 44, 46})
            SetWord(record, at, 0xFFFF, big);
    }
    if (record.size() >= static_cast<size_t>(kCustomImageBytes)) {
        const int32_t mode = m_nModePrmNo;
        const bool special = mode >= 0x8000 && mode <= 0x8002;
        auto word = [&](size_t at, int32_t v) { SetWord(record, at, static_cast<uint16_t>(v), big); };
        if (m_nCrossProcess != 0) {
            for (size_t at = 0; at <= 20; at += 2)
                word(at, 0x8000);
            for (size_t at = 22; at <= 32; at += 2)
                word(at, 0xFFFF);
            word(34, 8);
            word(38, 8);
            word(42, 0xFFFF);
            word(44, m_nCrossProcess);
            word(46, 0xFFFF);
        } else {
            word(0, mode == 19 || mode == 23 || special ? 0x8000 : m_nSaturation);
            word(2, mode == 19 || mode == 20 || mode == 23 || mode == 24 || mode == 29 || special
                        ? 0x8000
                        : HueCodeToStep(m_nHueCode));
            word(4, mode == 23 ? 0x8000 : m_nKey);
            word(6, mode == 23 ? 0x8000 : m_nContrast);
            word(8, mode == 23 ? 0x8000 : m_nContHilight);
            word(10, mode == 23 ? 0x8000 : m_nContShadow);
            word(12, m_nSharpness);
            word(14, mode == 19 || special ? ToningCodeToStep(m_nToningCode) : 0x8000);
            word(22, mode == 19 ? m_nFilterEffect : 0xFFFF);
            word(24, mode == 20 || mode == 24 || mode == 29 ? m_nToningColor : 0xFFFF);
            if (mode == 19) {
                if (m_nFilterEffect == 254)
                    PackCustomFilter(m_CustomFilter, &record[34]);
            } else {
                word(34, 8);
            }
            word(46, m_nFineSharpness);
        }
        QanZTiffExifTag tag;
        tag.SetUNDEFINED(583, record.data(), static_cast<int32_t>(record.size()));
        maker->SetMakerNoteTag(tag, 0);
        *customWritten = true;
    } else {
        SetBytes(maker, 123, {static_cast<uint8_t>(m_nCrossProcess)});
    }

    std::vector<uint8_t> lens;
    uint16_t lensType = 0;
    if (GetRawBytes(maker, 125, lens, &lensType) && lens.size() >= 3) {
        lens[0] = m_bDistortionCorr != 0;
        lens[1] = m_bLateralCACorr != 0;
        lens[2] = static_cast<uint8_t>(LensSelectorCode(m_nLensCorrByte2Mode));
        if (lens.size() > 3)
            lens[3] = static_cast<uint8_t>(LensSelectorCode(m_nLensCorrByte3Mode) + (m_nLensCorrByte3Flag == 1 ? 16 : 0));
        QanZTiffExifTag tag;
        tag.SetBYTE(125, lens.data(), static_cast<int32_t>(lens.size()));
        maker->SetMakerNoteTag(tag, 0);
    }
    const int16_t multiShot = UpdateMultiShot(maker, m_nMultiShotFlag, m_nMultiShotVariant);
    if (multiShot < 0)
        return multiShot;
    if (!*customWritten)
        SetBytes(maker, 112, {static_cast<uint8_t>(m_nFineSharpness), static_cast<uint8_t>(m_nFineSharpness2)});
    return 0;
}

void QanETorvexImageInfo::ComposeDevelopTags(QanZTiffExifTorvex* maker, bool customWritten, bool colorInfoRead,
                                             const double colorInfo[8])
{
    QanZTiffExif* model = maker;
    std::vector<uint16_t> wb;
    const bool hasWB = GetShorts(maker, 25, wb) && !wb.empty();
    const int32_t sourceWB = hasWB ? wb[0] : -1;
    ExifShort(model, 41987, (sourceWB != 0 || m_nWhiteBalanceMode != 0) ? 1 : 0);
    ExifShort(model, 41993, ExifStepCode(m_nSaturation));
    ExifShort(model, 41992, ExifStepCode(m_nContrast));
    ExifShort(model, 41994, ExifStepCode(m_nSharpness));
    const double bias = std::floor((m_fExposureBiasEV + 5.0) * 10.0 + 0.5);
    SetShorts(maker, 64, {static_cast<uint16_t>(std::clamp(bias, 0.0, 65535.0))});
    SetShorts(maker, 25, {static_cast<uint16_t>(WhiteBalanceCode(m_nWhiteBalanceMode, m_bEngineAWB, sourceWB))});
    if (m_nWhiteBalanceMode != 0) {
        // The temperature code of mode 30 is held to the SHORT range instead of
        // wrapping.
        const int64_t kelvin = static_cast<int64_t>(m_fWBColorTemp);
        const int64_t code = m_nWhiteBalanceMode == 30 ? std::clamp<int64_t>(53190 - kelvin, 0, 65535) : 0;
        SetShorts(maker, 80, {static_cast<uint16_t>(code)});
    }
    if (!customWritten) {
        SetShorts(maker, 31, {static_cast<uint16_t>(m_bSaturationValid ? MakerStepCode(m_nSaturation) : 0xFFFF)});
        SetShorts(maker, 32, {static_cast<uint16_t>(MakerStepCode(m_nContrast))});
        SetShorts(maker, 33, {static_cast<uint16_t>(MakerStepCode(m_nSharpness))});
        SetShorts(maker, 103, {static_cast<uint16_t>(m_nHueCode)});
        SetShorts(maker, 116, {static_cast<uint16_t>(m_nToningCode)});
        SetShorts(maker, 127, {static_cast<uint16_t>(m_nToningColor)});
        SetShorts(maker, 115, {static_cast<uint16_t>(m_nFilterEffect)});
    }
    if (!m_bShadowCorrCamera) {
        uint8_t strength = 0;
        if (m_bShadowCorrect) {
            const double f = m_fShadowCorrFactor;
            auto near = [f](double v) { return std::fabs(f - v) <= 1e-10 * std::fabs(v); };
            // Other factors take the nearest of the three strengths.
            strength = near(1.0) ? 3 : near(2.0 / 3.0) ? 2 : near(1.0 / 3.0) ? 1
                                                        : static_cast<uint8_t>(std::clamp(std::lround(f * 3.0), 1L, 3L));
        }
        SetBytes(maker, 121, {static_cast<uint8_t>(m_bShadowCorrect ? 1 : 0), strength});
    }
    SetBytes(maker, 111, {m_nContEnhance});
    if (!customWritten) {
        const std::pair<uint16_t, int16_t> pairs[] = {{108, m_nKey}, {109, m_nContHilight}, {110, m_nContShadow}};
        for (const auto& p : pairs) {
            const int16_t values[2] = {p.second, SecondSShort(maker, p.first)};
            QanZTiffExifTag tag;
            tag.SetSSHORT(p.first, values, 2);
            maker->SetMakerNoteTag(tag, 0);
        }
    }

    // Colour matrix of the output stage, 1/8192 fixed point, held to SSHORT.
    QanZMatrix3 m;
    GetColorProfile()->GetOutMatrix(&m);
    int16_t matrix[9];
    static constexpr int kOrder[9] = {8, 5, 2, 7, 4, 1, 6, 3, 0};
    for (int i = 0; i < 9; ++i)
        matrix[i] = static_cast<int16_t>(Fixed(m.E(kOrder[i]), INT16_MIN, INT16_MAX));
    const int32_t space = GetColorSpace();
    if (space == 0 || space == 1) {
        const uint16_t tag = space == 0 ? 515 : 516;
        const uint16_t other = space == 0 ? 516 : 515;
        if (space == 1 || !m_bHasSourceJpeg)
            SetShorts(maker, 55, {static_cast<uint16_t>(space)});
        QanZTiffExifTag t;
        t.SetSSHORT(tag, matrix, 9);
        maker->SetMakerNoteTag(t, 0);
        if (m_nHostLevel == 2)
            maker->DeleteMakerNoteTag(0, other);
    }
    double r = 1.0, b = 1.0;
    GetWBGainFactors(&r, &b);
    SetShorts(maker, 513, {static_cast<uint16_t>(Fixed(r, 0, 65535)), 8192, 8192, static_cast<uint16_t>(Fixed(b, 0, 65535))});

    if (m_nHostLevel == 2) {
        int32_t tone, tag91, scene;
        ModeTable(m_nModePrmNo, &tone, &tag91, &scene);
        SetBytes(maker, 91, {0, static_cast<uint8_t>(tag91)}, true);
        SetShorts(maker, 79, {static_cast<uint16_t>(m_nCrossProcess != 0 ? 10 : tone)});
        QanZTiffExifTag existing;
        if (model->GetExifTag(&existing, 0, 41990, nullptr) == 0)
            ExifShort(model, 41990, scene);
        if (m_bStripDevelopTags)
            DeleteAll(maker, DevelopTags());
    }

    // Colour information (tag 546).
    std::vector<uint8_t> current;
    const bool hasCurrent = GetRawBytes(maker, 546, current);
    const bool adjustmentsMatch = hasCurrent && current.size() >= 18 &&
                                  static_cast<int8_t>(current[16]) == m_nWBRAdjustment &&
                                  static_cast<int8_t>(current[17]) == m_nWBBAdjustment;
    if (!adjustmentsMatch) {
        double now[8];
        int8_t nowAdjust[2];
        ReadColorInfo(maker, false, now, nowAdjust);
        bool rewrite = false;
        if (colorInfoRead)
            for (int i = 0; i < 8; ++i)
                rewrite = rewrite || std::fabs(colorInfo[i] - now[i]) > 1e-12;
        const bool big = maker->IsMakerNoteBigEndian();
        if (hasCurrent && current.size() >= 18 && !rewrite) {
            current[16] = static_cast<uint8_t>(m_nWBRAdjustment);
            current[17] = static_cast<uint8_t>(m_nWBBAdjustment);
        } else {
            current.assign(18, 0);
            for (int i = 0; i < 8; ++i) {
                const double v = rewrite ? colorInfo[i] : now[i];
                SetWord(current, 2 * static_cast<size_t>(i),
                        static_cast<uint16_t>(Fixed(v, INT16_MIN, INT16_MAX)), rewrite ? big : true);
            }
            current[16] = static_cast<uint8_t>(m_nWBRAdjustment);
            current[17] = static_cast<uint8_t>(m_nWBBAdjustment);
        }
        QanZTiffExifTag tag;
        tag.SetUNDEFINED(546, current.data(), static_cast<int32_t>(current.size()));
        maker->SetMakerNoteTag(tag, 0);
    }

    if (m_nCrossProcess != 0)
        DeleteAll(maker, kCrossProcessRemoval);
    DeleteAll(maker, FinalRemovalTags());
    if (m_bStripDevelopTags) {
        maker->DeleteMakerNoteTag(0, 546);
    } else {
        for (uint16_t id : {514, 515, 516})
            maker->DeleteMakerNoteTag(0, id);
    }
}

// --- DCF camera JPEG ----------------------------------------------------------------

int16_t QanETorvexImageInfo::MakeUpDcfJpegExif(QanZTiffExif* model, const QanZBufferINT8U* preview,
                                               const QanZBufferINT8U* thumbnail, int32_t width, int32_t height)
{
    QanZTiffExifTorvex* maker = QanZTiffExifTorvex::Cast(model);
    if (maker)
        maker->m_nMakerNoteByteOrder = maker->IsMakerNoteBigEndian() ? 1 : 0;
    const int32_t orientation = model ? model->GetOrientation(0) : -1;
    const int16_t result = QanEImageInfo::MakeUpTiffExif(model);
    if (!model)
        return result;
    if (orientation > 0)
        model->SetOrientationTag(static_cast<uint16_t>(orientation), 0);
    if (!maker)
        return result;

    int32_t space = -1;
    const bool srgb = maker->GetMakerNoteTagInt(&space, 0, 55) == 0 && space == 0;
    QanZTiffExifTag tag;
    if (!srgb) {
        QanZBuffer<QanZTiffExifRational> r;
        auto setRationals = [&](uint16_t id, std::initializer_list<std::pair<uint32_t, uint32_t>> values) {
            r.Alloc(static_cast<int32_t>(values.size()), true);
            int i = 0;
            for (const auto& v : values)
                r.GetData()[i++] = QanZTiffExifRational{v.first, v.second};
            tag.SetRATIONAL(id, r);
            model->SetTag(tag, 0);
        };
        setRationals(318, {{313, 1000}, {329, 1000}});
        setRationals(319, {{64, 100}, {33, 100}, {21, 100}, {71, 100}, {15, 100}, {6, 100}});
        setRationals(529, {{299, 1000}, {587, 1000}, {114, 1000}});
    }
    tag.SetSHORT(531, 2);
    model->SetTag(tag, 0);
    for (uint16_t id : {256, 257, 258, 259, 262, 273, 277, 278, 279, 284, 34675, 50706, 50707, 50708, 50721, 50722,
                        50727, 50728, 50730, 50731, 50732, 50734, 50740, 50778, 50779})
        model->DeleteTag(0, id);

    if (model->GetExifIFDCount() < 1)
        model->InsertExifIFD(QanZTiffExifIFD(), -1);
    tag.SetUNDEFINED(36864, reinterpret_cast<const uint8_t*>("0221"), 4);
    model->SetExifTag(tag, 0);
    static constexpr uint8_t kComponents[4] = {1, 2, 3, 0};
    tag.SetUNDEFINED(37121, kComponents, 4);
    model->SetExifTag(tag, 0);
    tag.SetUNDEFINED(40960, reinterpret_cast<const uint8_t*>("0100"), 4);
    model->SetExifTag(tag, 0);
    ExifShort(model, 40961, srgb ? 1 : 0xFFFF);
    if (width > 0)
        ExifShort(model, 40962, width);
    if (height > 0)
        ExifShort(model, 40963, height);
    if (!srgb) {
        tag.SetRATIONAL(42240, 22, 10);
        model->SetExifTag(tag, 0);
    }
    model->DeleteExifTag(0, 41730);

    if (model->GetInteropIFDCount() < 1)
        model->InsertInteroperabilityIFD(QanZTiffExifIFD(), -1);
    tag.SetASCII(1, srgb ? "R98" : "R03");
    model->SetInteropTag(tag, 0);
    tag.SetUNDEFINED(2, reinterpret_cast<const uint8_t*>("0100"), 4);
    model->SetInteropTag(tag, 0);

    if (preview && preview->GetData()) {
        std::vector<uint16_t> size;
        const bool hasSize = GetShorts(maker, 2, size) && size.size() >= 2;
        const int32_t pw = hasSize ? size[0] : -1;
        const int32_t ph = hasSize ? size[1] : -1;
        int32_t rect[4] = {0, 0, hasSize ? pw : 0, hasSize ? ph : 0};
        std::vector<uint8_t> borders;
        if (GetRawBytes(maker, 62, borders) && borders.size() >= 4) {
            rect[0] = borders[2];
            rect[1] = borders[0];
            // Borders wider than the preview leave an empty rectangle, not an
            // inverted one.
            rect[2] = std::max(rect[0], rect[2] - borders[3]);
            rect[3] = std::max(rect[1], rect[3] - borders[1]);
        }
        maker->SetEmbeddedPreview(preview, pw, ph, rect);
    }
    SetShorts(maker, 8, {static_cast<uint16_t>(CalcQualityCode(*this, maker))});
    for (uint16_t id : {56, 57, 59, 83, 84, 85, 86, 87, 88, 89, 90, 538, 539, 540, 1024, 1025, 1027, 544, 545, 547,
                        1028, 548, 9, 514, 515, 516, 1026, 1029, 1033})
        maker->DeleteMakerNoteTag(0, id);
    if (thumbnail && thumbnail->GetData())
        model->SetThumbnail(thumbnail, 72, 72);
    if (srgb) {
        while (model->GetIFDCount() > 2)
            model->DeleteIFD(model->GetIFDCount() - 1);
    } else if (model->GetIFDCount() > 2) {
        model->DeleteIFD(2);
    }
    model->DeleteAllSubIFDs();
    model->SetBuffer(nullptr);
    return result;
}
