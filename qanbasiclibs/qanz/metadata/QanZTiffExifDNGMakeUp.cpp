// The tag set of a DNG output: the preview image in IFD 0 with the camera-wide
// DNG tags, the raw image in sub-IFD 0 with its colour-filter and level tags,
// and optionally a larger JPEG preview in sub-IFD 1. The raw strips follow the
// metadata structure directly.
#include <algorithm>
#include <climits>
#include <memory>
#include <vector>

#include "qanbasiclibs/qanz/metadata/QanZTiffExif.h"
#include "qanbasiclibs/qanz/metadata/QanZTiffExifDNGWriteInfo.h"

namespace {

constexpr uint16_t kTagDNGVersion = 50706;
constexpr uint16_t kTagDNGBackwardVersion = 50707;
constexpr uint16_t kTagUniqueCameraModel = 50708;
constexpr uint16_t kTagLocalizedCameraModel = 50709;
constexpr uint16_t kTagBestQualityScale = 50780;
constexpr uint16_t kPhotometricYCbCr = 6;
constexpr uint16_t kCompressionJpeg = 7;
// The colour-filter plane order of the four-colour patterns.
constexpr uint8_t kFourColorPlanes[4] = {1, 4, 3, 5};
constexpr uint8_t kDNGVersion[4] = {1, 1, 0, 0};
// The scale of a CFA layout whose pixels are not square.
constexpr uint32_t kScaleNumerator = 3024;
constexpr uint32_t kScaleDenominatorX = 2128;
constexpr uint32_t kScaleDenominatorY = 4256;

using Rationals = QanZBufferQanZTiffExifRational;
using Srationals = QanZBufferQanZTiffExifSrational;

// A tag made by set; when that fails (no memory) the tag keeps its id and type
// with count 0 and is stored anyway, as the make-up's other steps go on.
template <typename Set>
QanZTiffExifTag MadeTag(uint16_t id, int32_t type, Set set)
{
    QanZTiffExifTag tag;
    if (set(tag) != 0) {
        tag.tagId = id;
        tag.type = type;
    }
    return tag;
}

QanZTiffExifTag ShortTag(uint16_t id, const std::vector<uint16_t>& values)
{
    return MadeTag(id, QanZTiffExifTypeDefine::kTypeSHORT, [&](QanZTiffExifTag& t) {
        return t.SetSHORT(id, values.data(), static_cast<int32_t>(values.size()));
    });
}

QanZTiffExifTag LongTag(uint16_t id, const std::vector<uint32_t>& values)
{
    return MadeTag(id, QanZTiffExifTypeDefine::kTypeLONG, [&](QanZTiffExifTag& t) {
        return t.SetLONG(id, values.data(), static_cast<int32_t>(values.size()));
    });
}

QanZTiffExifTag ByteTag(uint16_t id, const uint8_t* values, int32_t n)
{
    return MadeTag(id, QanZTiffExifTypeDefine::kTypeBYTE, [&](QanZTiffExifTag& t) { return t.SetBYTE(id, values, n); });
}

QanZTiffExifTag RationalTag(uint16_t id, const Rationals& values)
{
    return MadeTag(id, QanZTiffExifTypeDefine::kTypeRATIONAL,
                   [&](QanZTiffExifTag& t) { return t.SetRATIONAL(id, values); });
}

QanZTiffExifTag SrationalTag(uint16_t id, const Srationals& values)
{
    return MadeTag(id, QanZTiffExifTypeDefine::kTypeSRATIONAL,
                   [&](QanZTiffExifTag& t) { return t.SetSRATIONAL(id, values); });
}

bool RationalPair(Rationals& out, QanZTiffExifRational a, QanZTiffExifRational b)
{
    if (!out.Alloc(2, true))
        return false;
    out.GetData()[0] = a;
    out.GetData()[1] = b;
    return true;
}

} // namespace

QanZTiffExif* QanZTiffExif::MakeUpWithThumbnail(int32_t width, int32_t height, int32_t bitsPerSample,
                                                int32_t samples, const uint16_t* black, const uint16_t* white,
                                                int32_t xResolution, int32_t yResolution, int32_t previewWidth,
                                                int32_t previewHeight, const QanZBufferINT8U* preview,
                                                bool previewJpeg, bool exifMode, int32_t exifVersion,
                                                const QanZTiffExifDNGWriteInfo* info, const QanZTiffExifTagList* keep)
{
    if (!black || !white)
        return nullptr;
    // The DNG's own tags stay: the TIFF make-up keeps the source's (sRGB, no
    // DNG removal).
    std::unique_ptr<QanZTiffExif> dng(MakeUpForTiff(width, height, bitsPerSample, samples, black, white,
                                                    xResolution, yResolution, previewWidth, previewHeight, preview,
                                                    previewJpeg, exifMode, 1, exifVersion, false, keep));
    if (!dng)
        return nullptr;
    const QanZTiffExifDNGWriteInfo defaults;
    const QanZTiffExifDNGWriteInfo& d = info ? *info : defaults;
    if (width < 0)
        width = std::max(GetImageWidth(0, false), 0);
    if (height < 0)
        height = std::max(GetImageLength(0, false), 0);

    // 2: the thumbnail IFD becomes IFD 0, the main image sub-IFD 0.
    if (dng->GetIFDCount() < 2)
        return nullptr;
    QanZTiffExifIFD image;
    QanZTiffExifIFD thumbnail;
    if (dng->CopyIFD(image, 0) != 0 || dng->CopyIFD(thumbnail, 1) != 0)
        return nullptr;
    if (dng->DeleteIFD(1) != 0 || dng->SetIFD(thumbnail, 0) != 0 || dng->InsertSubIFD(image, 0) != 0)
        return nullptr;
    if (samples < 0) {
        samples = dng->GetSubIFDSamplesPerPixel(0);
        if (samples < 0)
            samples = 3;
    }

    // 3: the preview is the image data of IFD 0; no IFD-1 thumbnail.
    dng->m_bHasImageData = true;
    dng->m_bImageDataJpeg = previewJpeg;
    dng->m_nImageDataWidth = previewWidth;
    dng->m_nImageDataHeight = previewHeight;
    if (preview && preview->GetData())
        dng->m_ImageData = *preview;
    else
        dng->m_ImageData.DeleteFunc();
    dng->SetThumbnail(nullptr, 0, 0);
    dng->SetTiffThumbnail(nullptr, 0, 0, 0, 0);
    dng->SetThumbnailEnabled(false);

    // 4, 5: camera-wide tags move up from the raw IFD.
    QanZTiffExifTag tag;
    QanZString cameraName;
    auto moveUp = [&](uint16_t id) -> bool {
        if (dng->GetSubIFDTag(&tag, 0, id, nullptr) != 0)
            return false;
        dng->SetTag(tag, 0);
        dng->DeleteSubIFDTag(0, id);
        return true;
    };
    moveUp(kTagMake);
    if (moveUp(kTagModel) && tag.type == kTypeASCII) {
        tag.GetASCII(cameraName);
        QanZString trimmed = cameraName;
        trimmed.TrimRight();
        // A name of blanks only stays as it is.
        if (!trimmed.IsEmpty())
            cameraName = trimmed;
    }
    moveUp(kTagSoftware);
    moveUp(kTagDateTime);
    moveUp(kTagOrientation);
    dng->DeleteSubIFDTag(0, kTagExifIFD);

    // 6 to 8: subfile types, raw photometry, the colour-filter pattern.
    dng->SetTag(LongTag(kTagNewSubfileType, {1}), 0);
    dng->SetSubIFDTag(LongTag(kTagNewSubfileType, {0}), 0);
    dng->SetSubIFDTag(ShortTag(kTagPhotometricInterpretation, {static_cast<uint16_t>(d.m_nPhotometric)}), 0);
    dng->SetSubIFDTag(ShortTag(kTagCFARepeatPatternDim, {2, 2}), 0);
    const int32_t code = d.m_nCFAPatternCode;
    uint8_t pattern[4];
    if (GetCFAPatternBytes(code, pattern) != 0)
        return nullptr;
    dng->SetSubIFDTag(ByteTag(kTagCFAPattern, pattern, 4), 0);
    const bool fourColors = code > QanZTiffExifDNGWriteInfo::kLastThreeColorPattern;

    // 9, 10: versions and the camera's name.
    dng->SetTag(ByteTag(kTagDNGVersion, kDNGVersion, 4), 0);
    dng->SetTag(ByteTag(kTagDNGBackwardVersion, kDNGVersion, 4), 0);
    if (!cameraName.IsEmpty()) {
        for (uint16_t id : {kTagUniqueCameraModel, kTagLocalizedCameraModel}) {
            QanZTiffExifTag name;
            if (name.SetASCII(id, cameraName) == 0)
                dng->SetTag(name, 0);
        }
    }

    // 11 to 16: plane colours, layout, levels, scale and crop of the raw IFD.
    if (fourColors) {
        QanZTiffExifTag planes;
        if (planes.SetBYTE(kTagCFAPlaneColor, kFourColorPlanes, 4) != 0)
            return nullptr;
        dng->SetSubIFDTag(planes, 0);
    }
    dng->SetSubIFDTag(ShortTag(kTagCFALayout, {static_cast<uint16_t>(d.m_nCFALayout)}), 0);
    const uint16_t rows = d.m_bHasBlackLevelRepeatDim ? d.m_nBlackLevelRepeatRows : 1;
    const uint16_t cols = d.m_bHasBlackLevelRepeatDim ? d.m_nBlackLevelRepeatCols : 1;
    dng->SetSubIFDTag(ShortTag(kTagBlackLevelRepeatDim, {rows, cols}), 0);
    std::vector<uint16_t> blackLevel;
    if (d.m_bHasBlackLevel && d.m_BlackLevel.GetData()) {
        blackLevel.assign(d.m_BlackLevel.GetData(), d.m_BlackLevel.GetData() + d.m_BlackLevel.GetValidCount());
    } else {
        const int64_t n = static_cast<int64_t>(rows) * cols * std::max(samples, 0);
        if (n > QanZTiffExifIFD::kNoValueSizeLimit / 2)
            return nullptr;
        // The levels come blue, green, red; the tags list red first.
        if (samples == 3) {
            for (int64_t i = 0; i < n / 3; ++i)
                blackLevel.insert(blackLevel.end(), {black[2], black[1], black[0]});
        } else {
            blackLevel.assign(static_cast<size_t>(n), std::max({black[0], black[1], black[2]}));
        }
    }
    dng->SetSubIFDTag(ShortTag(kTagBlackLevel, blackLevel), 0);
    std::vector<uint16_t> whiteLevel;
    if (samples == 3)
        whiteLevel = {white[2], white[1], white[0]};
    else
        whiteLevel.assign(static_cast<size_t>(std::max(samples, 0)), std::min({white[0], white[1], white[2]}));
    dng->SetSubIFDTag(ShortTag(kTagWhiteLevel, whiteLevel), 0);
    Rationals scale;
    if (d.m_nCFALayout == 1) {
        const double one = 1.0;
        QanZTiffExifRational r{};
        QanZTiffExifRationalFromDouble(&r, &one);
        if (RationalPair(scale, r, r))
            dng->SetSubIFDTag(RationalTag(kTagDefaultScale, scale), 0);
    } else {
        if (RationalPair(scale, {kScaleNumerator, kScaleDenominatorX}, {kScaleNumerator, kScaleDenominatorY}))
            dng->SetSubIFDTag(RationalTag(kTagDefaultScale, scale), 0);
        Rationals best;
        if (best.Alloc(1, true)) {
            best.GetData()[0] = {kScaleDenominatorY, kScaleNumerator};
            dng->SetSubIFDTag(RationalTag(kTagBestQualityScale, best), 0);
        }
    }
    dng->SetSubIFDTag(ShortTag(kTagDefaultCropOrigin, {d.m_DefaultCropOrigin[0], d.m_DefaultCropOrigin[1]}), 0);
    if (d.m_DefaultCropSize[0] == 0 || d.m_DefaultCropSize[1] == 0) {
        // The raw size, as LONG values when it does not fit SHORT ones.
        if (width <= UINT16_MAX && height <= UINT16_MAX)
            dng->SetSubIFDTag(
                ShortTag(kTagDefaultCropSize, {static_cast<uint16_t>(width), static_cast<uint16_t>(height)}), 0);
        else
            dng->SetSubIFDTag(
                LongTag(kTagDefaultCropSize, {static_cast<uint32_t>(width), static_cast<uint32_t>(height)}), 0);
    } else
        dng->SetSubIFDTag(ShortTag(kTagDefaultCropSize, {d.m_DefaultCropSize[0], d.m_DefaultCropSize[1]}), 0);

    // 17 to 21: the colour tags of IFD 0.
    Srationals matrix;
    if (fourColors) {
        if (QanZTiffExifFourColorMatrix(&matrix) == 0) {
            dng->SetTag(SrationalTag(kTagColorMatrix1, matrix), 0);
            dng->SetTag(SrationalTag(kTagColorMatrix2, matrix), 0);
        }
    } else {
        if (QanZTiffExifSrationalMatrix3x3(&matrix, d.m_ColorMatrix1) == 0)
            dng->SetTag(SrationalTag(kTagColorMatrix1, matrix), 0);
        if (QanZTiffExifSrationalMatrix3x3(&matrix, d.m_ColorMatrix2) == 0)
            dng->SetTag(SrationalTag(kTagColorMatrix2, matrix), 0);
    }
    // The description is only read; its conversions are not const.
    auto& description = const_cast<QanZTiffExifDNGWriteInfo&>(d);
    Rationals balance;
    if (description.GetAnalogBalance(balance) != 0)
        return nullptr;
    dng->SetTag(RationalTag(kTagAnalogBalance, balance), 0);
    Rationals white2;
    if (d.m_bHasAsShotNeutral && !fourColors) {
        if (description.GetAsShotNeutral(white2) == 0)
            dng->SetTag(RationalTag(kTagAsShotNeutral, white2), 0);
    } else if (description.GetAsShotWhiteXY(white2) == 0) {
        dng->SetTag(RationalTag(kTagAsShotWhiteXY, white2), 0);
    }
    Srationals exposure;
    if (description.GetBaselineExposure(exposure) != 0) {
        if (exposure.Alloc(1, true))
            exposure.GetData()[0] = {-5, 10};
    }
    dng->SetTag(SrationalTag(kTagBaselineExposure, exposure), 0);
    dng->SetTag(ShortTag(kTagCalibrationIlluminant1, {static_cast<uint16_t>(d.m_nCalibrationIlluminant1)}), 0);
    dng->SetTag(ShortTag(kTagCalibrationIlluminant2, {static_cast<uint16_t>(d.m_nCalibrationIlluminant2)}), 0);

    // 22: the active area.
    uint16_t area[4];
    if (description.GetActiveArea(area) == 0)
        dng->SetSubIFDTag(ShortTag(kTagActiveArea, {area[0], area[1], area[2], area[3]}), 0);

    // 23: the larger preview as sub-IFD 1.
    if (HasSecondSubIFDData()) {
        if (dng->InsertSubIFD(m_SubIFDImageIFD, 1) != 0)
            return nullptr;
        dng->SetSubIFDTag(LongTag(kTagNewSubfileType, {1}), 1);
        dng->SetSubIFDTag(ShortTag(kTagCompression, {kCompressionJpeg}), 1);
        dng->SetSubIFDTag(ShortTag(kTagPhotometricInterpretation, {kPhotometricYCbCr}), 1);
        dng->SetSubIFDTag(ShortTag(kTagBitsPerSample, {8, 8, 8}), 1);
        dng->SetSubIFDTag(ShortTag(kTagSamplesPerPixel, {3}), 1);
        dng->DeleteSubIFDTag(1, kTagJPEGInterchangeFormat);
        dng->DeleteSubIFDTag(1, kTagJPEGInterchangeFormatLength);
        const int32_t rowsPerStrip = dng->GetSubIFDImageLength(1);
        dng->SetSubIFDTag(LongTag(kTagRowsPerStrip, {static_cast<uint32_t>(rowsPerStrip)}), 1);
        dng->SetSubIFDTag(LongTag(kTagStripOffsets, {0}), 1);
        const int32_t bytes = m_SubIFDImage.GetData() ? m_SubIFDImage.GetValidCount() : 0;
        dng->SetSubIFDTag(LongTag(kTagStripByteCounts, {static_cast<uint32_t>(bytes)}), 1);
    }

    // 24: the raw rows right behind the structure.
    QanZBuffer<uint32_t> counts;
    if (dng->GetSubIFDStripByteCounts(counts, 0) != 0 || counts.GetValidCount() != height || height < 1)
        return nullptr;
    const int32_t structure = dng->PrepareLinkTags();
    if (structure < 0)
        return nullptr;
    std::vector<uint32_t> offsets(static_cast<size_t>(height));
    int64_t at = structure;
    for (int32_t i = 0; i < height; ++i) {
        if (at > UINT32_MAX)
            return nullptr;
        offsets[static_cast<size_t>(i)] = static_cast<uint32_t>(at);
        at += counts.GetData()[i];
    }
    dng->SetSubIFDTag(LongTag(kTagStripOffsets, offsets), 0);
    return dng.release();
}
