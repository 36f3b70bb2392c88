// The maker note in written files: the colour-space record and DNG tags of the
// output tag sets, the maker note with its embedded preview, the data blocks of
// written frames, and the text dump with the partner calibration data.
#include <cstring>
#include <memory>

#include "qanbasiclibs/qanz/core/QanZStringEx2.h"
#include "qanbasiclibs/qanz/makernote/QanZSamsungMakerNoteData.h"
#include "qanbasiclibs/qanz/makernote/QanZTiffExifTorvexData.h"
#include "qanbasiclibs/qanz/makernote/QanZTiffExifTorvex.h"
#include "qanbasiclibs/qany/storage/QanZStorage.h"

using namespace QanZTiffExifTorvexData;

namespace {

constexpr uint16_t kTagColorSpaceUserSelect = 55;
constexpr uint16_t kTagPreviewColorSpace = 50970;
constexpr uint16_t kTagDNGBackwardVersion = 50707;
constexpr uint16_t kTagPartnerData = 1023;

// Maker-note tag 55: 1 for Adobe RGB (colour-space kind 2), else 0.
void SetColorSpaceRecord(QanZTiffExif* result, int32_t colorSpaceKind)
{
    QanZTiffExifTorvex* model = QanZTiffExifTorvex::Cast(result);
    if (!model)
        return;
    QanZTiffExifTag tag;
    tag.SetSHORT(kTagColorSpaceUserSelect, colorSpaceKind == 2 ? 1 : 0);
    model->SetMakerNoteTag(tag, 0);
}

} // namespace

QanZTiffExif* QanZTiffExifTorvex::MakeUpForJpeg(int32_t width, int32_t height, int32_t xResolution,
                                                int32_t yResolution, int32_t thumbnailWidth, int32_t thumbnailHeight,
                                                const QanZBufferINT8U* thumbnail, bool thumbnailJpeg, bool exifMode,
                                                int32_t colorSpaceKind, int32_t yCbCrPositioning,
                                                int32_t exifVersion, const QanZTiffExifTagList* keep)
{
    QanZTiffExif* result =
        QanZTiffExifWithMakerNote::MakeUpForJpeg(width, height, xResolution, yResolution, thumbnailWidth,
                                                 thumbnailHeight, thumbnail, thumbnailJpeg, exifMode, colorSpaceKind,
                                                 yCbCrPositioning, exifVersion, keep);
    if (result)
        SetColorSpaceRecord(result, colorSpaceKind);
    return result;
}

QanZTiffExif* QanZTiffExifTorvex::MakeUpForTiff(int32_t width, int32_t height, int32_t bitsPerSample,
                                                int32_t samplesPerPixel, const uint16_t* blackLevel,
                                                const uint16_t* whiteLevel, int32_t xResolution, int32_t yResolution,
                                                int32_t thumbnailWidth, int32_t thumbnailHeight,
                                                const QanZBufferINT8U* thumbnail, bool thumbnailJpeg, bool exifMode,
                                                int32_t colorSpaceKind, int32_t exifVersion, bool removeDNGTags,
                                                const QanZTiffExifTagList* keep)
{
    QanZTiffExif* result = QanZTiffExifWithMakerNote::MakeUpForTiff(
        width, height, bitsPerSample, samplesPerPixel, blackLevel, whiteLevel, xResolution, yResolution, thumbnailWidth,
        thumbnailHeight, thumbnail, thumbnailJpeg, exifMode, colorSpaceKind, exifVersion, removeDNGTags, keep);
    if (!result || result->GetKind() != kKindTorvex)
        return result;
    SetColorSpaceRecord(result, colorSpaceKind);
    // The maker note changed size: the rows start behind the new structure.
    const int32_t structure = result->PrepareLinkTags();
    QanZBuffer<uint32_t> counts;
    if (structure < 0 || result->GetStripByteCounts(counts, 0) != 0 || !counts.GetData())
        return result;
    const int32_t n = counts.GetValidCount();
    QanZBuffer<uint32_t> offsets;
    if (!offsets.Alloc(n, true))
        return result;
    uint64_t at = static_cast<uint32_t>(structure);
    for (int32_t i = 0; i < n; ++i) {
        offsets.GetData()[i] = static_cast<uint32_t>(at);
        at += counts.GetData()[i];
    }
    if (at > UINT32_MAX) {
        delete result;
        return nullptr;
    }
    QanZTiffExifTag tag;
    tag.SetLONG(kTagStripOffsets, offsets);
    result->SetTag(tag, 0);
    return result;
}

int16_t QanZTiffExifTorvex::FinishDNGOutputTags(QanZTiffExif* result)
{
    if (!result)
        return -1;
    int32_t colorSpace = -1;
    if (GetMakerNoteTagInt(&colorSpace, 0, kTagColorSpaceUserSelect) != 0)
        colorSpace = -1;
    QanZTiffExifTag tag;
    if (QanZTiffExifTorvex* model = Cast(result)) {
        tag.SetSHORT(kTagColorSpaceUserSelect, colorSpace);
        model->SetMakerNoteTag(tag, 0);
    }
    result->DeleteExifTag(0, kTagColorSpace);
    tag.SetLONG(kTagPreviewColorSpace, static_cast<uint32_t>(colorSpace == 1 ? 3 : 2));
    result->SetSubIFDTag(tag, 1);
    const uint8_t version[4] = {1, 2, 0, 0};
    tag.SetBYTE(kTagDNGVersion, version, 4);
    result->SetTag(tag, 0);
    tag.SetBYTE(kTagDNGBackwardVersion, version, 4);
    result->SetTag(tag, 0);
    result->DeleteSubIFDTag(0, kTagGPSInfo);

    const int32_t type = GetCameraType();
    if (IsCameraTypeSupported(type) && type == 37) {
        for (uint16_t id : {kTagColorMatrix1, kTagColorMatrix2, kTagAnalogBalance, kTagAsShotWhiteXY,
                            kTagCalibrationIlluminant1, kTagCalibrationIlluminant2})
            result->DeleteTag(0, id);
        for (uint16_t id : {kTagCFARepeatPatternDim, kTagCFAPattern, kTagCFALayout})
            result->DeleteSubIFDTag(0, id);
        uint16_t black[4];
        if (GetOBCorrect(black) == 0) {
            tag.SetSHORT(kTagBlackLevel, black[1]);
            result->SetSubIFDTag(tag, 0);
        }
        _VXR_RECORDED_AREA area{};
        if (GetRecordedArea(&area) == 0) {
            const uint16_t origin[2] = {area.X, area.Y};
            const uint16_t size[2] = {area.Width, area.Height};
            tag.SetSHORT(kTagDefaultCropOrigin, origin, 2);
            result->SetSubIFDTag(tag, 0);
            tag.SetSHORT(kTagDefaultCropSize, size, 2);
            result->SetSubIFDTag(tag, 0);
        }
    }
    return 0;
}

int16_t QanZTiffExifTorvex::WriteMakerNote(QanZBufferINT8U& out, int32_t shift)
{
    const bool hasPreview = m_PreviewImage.GetData() && m_PreviewImage.GetValidCount() > 0;
    if (!hasPreview) {
        for (uint16_t id : {kTagEmbeddingImageXYSize, kTagEmbeddingImageCodeSize, kTagEmbeddingImagePadding,
                            kTagEmbeddingImageOffset})
            QanZTiffExifWithMakerNote::DeleteMakerNoteTag(0, id);
        return QanZTiffExifWithMakerNote::WriteMakerNote(out, shift);
    }
    const int32_t previewBytes = m_PreviewImage.GetValidCount();
    QanZTiffExifTag tag;
    const uint16_t size[2] = {static_cast<uint16_t>(m_PreviewArea.right - m_PreviewArea.left),
                              static_cast<uint16_t>(m_PreviewArea.bottom - m_PreviewArea.top)};
    const uint16_t padding[4] = {static_cast<uint16_t>(m_PreviewImageArea.top - m_PreviewArea.top),
                                 static_cast<uint16_t>(m_PreviewArea.bottom - m_PreviewImageArea.bottom),
                                 static_cast<uint16_t>(m_PreviewImageArea.left - m_PreviewArea.left),
                                 static_cast<uint16_t>(m_PreviewArea.right - m_PreviewImageArea.right)};
    int16_t code = tag.SetSHORT(kTagEmbeddingImageXYSize, size, 2);
    if (code == 0)
        code = QanZTiffExifWithMakerNote::SetMakerNoteTag(tag, 0);
    if (code == 0)
        code = tag.SetLONG(kTagEmbeddingImageCodeSize, static_cast<uint32_t>(previewBytes));
    if (code == 0)
        code = QanZTiffExifWithMakerNote::SetMakerNoteTag(tag, 0);
    if (code == 0)
        code = tag.SetSHORT(kTagEmbeddingImagePadding, padding, 4);
    if (code == 0)
        code = QanZTiffExifWithMakerNote::SetMakerNoteTag(tag, 0);
    if (code == 0)
        code = tag.SetLONG(kTagEmbeddingImageOffset, 0u);
    if (code == 0)
        code = QanZTiffExifWithMakerNote::SetMakerNoteTag(tag, 0);
    if (code != 0)
        return code;
    const int32_t header = GetMakerNoteHeaderSize();
    // The preview follows the IFD; its offset counts like every other offset of
    // the maker note.
    const int64_t previewAt = static_cast<int64_t>(m_MakerNoteIFD.GetSize()) + header - shift;
    if (m_MakerNoteIFD.GetSize() < 0 || previewAt < 0 || previewAt > UINT32_MAX)
        return -1;
    code = tag.SetLONG(kTagEmbeddingImageOffset, static_cast<uint32_t>(previewAt));
    if (code == 0)
        code = QanZTiffExifWithMakerNote::SetMakerNoteTag(tag, 0);
    if (code != 0)
        return code;
    QanZBufferINT8U ifd;
    code = m_MakerNoteIFD.WriteToBuffer(ifd, m_bMakerNoteBigEndian, shift - header, true, 0);
    if (code != 0)
        return code;
    const int64_t total = static_cast<int64_t>(header) + ifd.GetValidCount() + previewBytes;
    if (total > INT32_MAX)
        return -1;
    QanZBufferINT8U bytes;
    if (!bytes.Alloc(static_cast<int32_t>(total), true))
        return -1;
    code = WriteMakerNoteHeader(bytes.GetData());
    if (code != 0)
        return code;
    std::memcpy(bytes.GetData() + header, ifd.GetData(), static_cast<size_t>(ifd.GetValidCount()));
    std::memcpy(bytes.GetData() + header + ifd.GetValidCount(), m_PreviewImage.GetData(),
                static_cast<size_t>(previewBytes));
    out = bytes;
    return 0;
}

int16_t QanZTiffExifTorvex::SetEmbeddedPreview(const QanZBufferINT8U* jpeg, int32_t width, int32_t height,
                                               const int32_t pictureArea[4])
{
    if (!jpeg || !jpeg->GetData() || jpeg->GetValidCount() < 1) {
        m_PreviewImage.DeleteFunc();
        m_PreviewArea = QanZRect(0, 0, 0, 0);
        m_PreviewImageArea = QanZRect(0, 0, 0, 0);
        return 0;
    }
    m_PreviewImage = *jpeg;
    m_PreviewArea = QanZRect(0, 0, width, height);
    m_PreviewImageArea = pictureArea ? QanZRect(pictureArea[0], pictureArea[1], pictureArea[2], pictureArea[3])
                                     : QanZRect(0, 0, width, height);
    return 0;
}

int16_t QanZTiffExifTorvex::SetThumbnailData(const QanZBufferINT8U* jpeg, int32_t width, int32_t height,
                                             bool mainLayout)
{
    if (!jpeg) {
        m_ThumbnailData.DeleteFunc();
        return 0;
    }
    m_ThumbnailData = *jpeg;
    const int32_t n = mainLayout ? 1 : 0;
    if (SetImageWidth(width, n, false) != 0 || SetImageLength(height, n, false) != 0)
        return -1;
    return 0;
}

int16_t QanZTiffExifTorvex::SetLargePreviewData(const QanZBufferINT8U* jpeg, int32_t width, int32_t height,
                                                bool mainLayout)
{
    if (!jpeg) {
        m_LargePreviewData.DeleteFunc();
        return 0;
    }
    m_LargePreviewData = *jpeg;
    const int32_t n = mainLayout ? 2 : 1;
    const bool subIFD = !mainLayout;
    if (SetImageWidth(width, n, subIFD) != 0 || SetImageLength(height, n, subIFD) != 0)
        return -1;
    return 0;
}

int16_t QanZTiffExifTorvex::WriteFrameData(QanZStorage* storage, int32_t which)
{
    if (!storage)
        return -1;
    QanZBufferINT8U* data = nullptr;
    if (which == 0)
        data = &m_RawData;
    else if (which == 1 || which == 2)
        data = m_SubFrameData.GetAt(which - 1);
    if (!data)
        return -1;
    if (!data->GetData() || data->GetValidCount() == 0)
        return 0;
    return storage->WriteBytes(data->GetData(), data->GetValidCount());
}

// --- Dump ------------------------------------------------------------------------------

int16_t QanZTiffExifTorvex::Dump(QanZTiffExifMessageFunc callback, void* user)
{
    const int16_t result = QanZTiffExifWithMakerNote::Dump(callback, user);
    QanZTiffExifTag tag;
    if (GetMakerNoteTag(&tag, kTagPartnerData) != 0)
        return result;
    QanZSamsungMakerNoteData data;
    if (tag.DecodeSamsungCalibration(data) != 0)
        return result;
    QanZStringEx2 block;
    QanZStringEx2 line;
    block += "Samsung MakerNote Data:\n";
    line.Format("\tm_strVersion: %s\n", static_cast<const char*>(data.m_strVersion));
    block += line;
    line.Format("\tm_ariNumInfo: [0] DNG_TONE_NUM '%d', [1] CTSPLINE_NUM '%d', [2] DNG_TONE_SET_NUM '%d', [3] "
                "DNG_COLORSPACE_SET_NUM '%d'\n",
                data.m_ariNumInfo[0], data.m_ariNumInfo[1], data.m_ariNumInfo[2], data.m_ariNumInfo[3]);
    block += line;
    line.Format("\tm_iColSpace: %d\n", data.m_iColSpace);
    block += line;
    block += "\tm_ariKey:";
    for (int32_t k = 0; k < 11; ++k) {
        line.Format(" %d", data.m_ariKey[k]);
        block += line;
    }
    block += "\n\tm_ariTone:";
    for (int32_t k = 0; k < 11; ++k) {
        line.Format(" (%f, %f)", data.m_ariTone[k].x, data.m_ariTone[k].y);
        block += line;
    }
    block += "\n";
    line.Format("\tm_CMsRGB: (%f, %f, %f)\n", data.m_CMsRGB.m[0][2], data.m_CMsRGB.m[1][2], data.m_CMsRGB.m[2][2]);
    block += line;
    line.Format("\tm_CMadobeRGB: (%f, %f, %f)\n", data.m_CMadobeRGB.m[0][2], data.m_CMadobeRGB.m[1][2],
                data.m_CMadobeRGB.m[2][2]);
    block += line;
    line.Format("\tm_ariCapGain: %d, %d, %d, %d\n", data.m_ariCapGain[0], data.m_ariCapGain[1], data.m_ariCapGain[2],
                data.m_ariCapGain[3]);
    block += line;
    block += "\tm_ariCTtable:\n";
    for (int32_t r = 0; r < 5; ++r) {
        line.Format("\t%d: %d, %d, %d, %d\n", r, data.m_ariCTtable[r][0], data.m_ariCTtable[r][1],
                    data.m_ariCTtable[r][2], data.m_ariCTtable[r][3]);
        block += line;
    }
    CallMessageFunc(static_cast<const char*>(block), callback, user);
    return result;
}
