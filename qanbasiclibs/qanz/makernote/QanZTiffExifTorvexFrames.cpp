// Three-frame files: the frame data of a VXR or DNG file with three frames, the
// split into three single-frame models, and the writing of one frame as a
// complete VXR or DNG file. The per-frame lists stay index-aligned: a frame that
// lacks an item holds an empty IFD or buffer in its slot, which counts as absent.
#include <algorithm>
#include <climits>
#include <cstring>

#include "qanbasiclibs/qanz/makernote/QanZTiffExifTorvex.h"
#include "qanbasiclibs/qanz/makernote/QanZTiffExifTorvexData.h"
#include "qanbasiclibs/qany/storage/QanZStorage.h"
#include "qanbasiclibs/qany/storage/QanZStorageMemory.h"

using namespace QanZTiffExifTorvexData;

namespace {

constexpr uint16_t kTagImageQuality = 8;
constexpr uint16_t kTagDriveSetting = 52;
constexpr uint16_t kTagSetting133 = 133;
constexpr uint16_t kTagCustomRendered = 41985;
constexpr uint16_t kTagPlanarConfiguration = 284;

bool IsEmpty(const QanZTiffExifIFD* ifd)
{
    return !ifd || ifd->entryCount == 0;
}

bool IsEmpty(const QanZBufferINT8U* data)
{
    return !data || !data->GetData() || data->GetValidCount() == 0;
}

template <class T>
int16_t InsertAt(QanZListTemplate<T>& list, const T& value, int32_t index)
{
    auto* element = new (std::nothrow) typename QanZListTemplate<T>::Element(value);
    if (!element)
        return -1;
    const int16_t code = list.InsertAt(element, index);
    if (code != 0)
        delete element;
    return code;
}

// Empty slots up to index, so that entry index belongs to frame index + 2.
template <class T>
int16_t FillTo(QanZListTemplate<T>& list, int32_t index, const T& empty)
{
    while (list.GetCount() < index) {
        const int16_t code = InsertAt(list, empty, list.GetCount());
        if (code != 0)
            return code;
    }
    return 0;
}

// Element 0 of a LONG or SHORT tag of the IFD.
bool FirstValue(QanZTiffExifIFD* ifd, uint16_t id, uint32_t* value)
{
    QanZTiffExifTag tag;
    if (!ifd || ifd->FindTag(&tag, id, nullptr) != 0)
        return false;
    QanZBuffer<uint32_t> longs;
    if (tag.GetLONG(longs) == 0 && longs.GetData() && longs.GetValidCount() > 0) {
        *value = longs.GetData()[0];
        return true;
    }
    QanZBuffer<uint16_t> shorts;
    if (tag.GetSHORT(shorts) == 0 && shorts.GetData() && shorts.GetValidCount() > 0) {
        *value = shorts.GetData()[0];
        return true;
    }
    return false;
}

// All values of a LONG or SHORT tag.
bool AllValues(QanZTiffExifIFD* ifd, uint16_t id, QanZBuffer<uint32_t>* out)
{
    QanZTiffExifTag tag;
    if (!ifd || ifd->FindTag(&tag, id, nullptr) != 0)
        return false;
    if (tag.GetLONG(*out) == 0 && out->GetData())
        return true;
    QanZBuffer<uint16_t> shorts;
    if (tag.GetSHORT(shorts) != 0 || !shorts.GetData() || !out->Alloc(shorts.GetValidCount(), true))
        return false;
    for (int32_t i = 0; i < shorts.GetValidCount(); ++i)
        out->GetData()[i] = shorts.GetData()[i];
    return true;
}

int16_t SetLongs(QanZTiffExifIFD* ifd, uint16_t id, const uint32_t* values, int32_t n)
{
    if (!ifd || n < 1)
        return -1;
    QanZTiffExifTag tag;
    const int16_t code = tag.SetLONG(id, values, n);
    return code != 0 ? code : ifd->SetTag(tag);
}

int16_t SetLong(QanZTiffExifIFD* ifd, uint16_t id, uint32_t value)
{
    return SetLongs(ifd, id, &value, 1);
}

int32_t Length(const QanZBufferINT8U& data)
{
    return data.GetData() ? data.GetValidCount() : 0;
}

// How one IFD's image data is written: as a JPEG stream (513, 514) or as strips
// (273, 279) with their byte counts.
struct DataPlan {
    QanZTiffExifIFD* ifd = nullptr;
    const QanZBufferINT8U* data = nullptr;
    bool strips = false;
    QanZBuffer<uint32_t> counts;
};

// Strip counts for a block of length bytes: the IFD's own counts when they add
// up to the block (compressed strips keep their sizes), else rows-per-strip
// strips of ceil(length / S) bytes, the last taking what is left. Without a
// usable RowsPerStrip the block is one strip when singleStrip, else refused.
int16_t PlanStrips(DataPlan& plan, bool singleStrip)
{
    const int64_t length = plan.data ? Length(*plan.data) : 0;
    QanZBuffer<uint32_t> own;
    if (AllValues(plan.ifd, QanZTiffExifTypeDefine::kTagStripByteCounts, &own) && own.GetValidCount() > 0) {
        int64_t sum = 0;
        for (int32_t i = 0; i < own.GetValidCount(); ++i)
            sum += own.GetData()[i];
        if (sum == length) {
            plan.counts = own;
            return 0;
        }
    }
    uint32_t rows = 0;
    const int32_t height = plan.ifd->GetImageLength();
    int64_t strips = 0;
    if (FirstValue(plan.ifd, QanZTiffExifTypeDefine::kTagRowsPerStrip, &rows) && rows != 0 && height > 0)
        strips = (static_cast<int64_t>(height) + rows - 1) / rows;
    if (strips == 0) {
        if (!singleStrip)
            return -1;
        strips = 1;
    }
    if (strips > 65535 * 16 || !plan.counts.Alloc(static_cast<int32_t>(strips), true))
        return -1;
    const int64_t each = (length + strips - 1) / strips;
    for (int64_t i = 0; i < strips; ++i) {
        const int64_t left = length - i * each;
        plan.counts.GetData()[i] = static_cast<uint32_t>(i + 1 < strips ? std::min(each, std::max<int64_t>(left, 0))
                                                                         : std::max<int64_t>(left, 0));
    }
    return 0;
}

// Reserves the data tags with zeros so that the IFD has its final size.
int16_t ReserveDataTags(DataPlan& plan)
{
    // The other form's tags would point into the source file.
    if (plan.strips) {
        plan.ifd->DeleteTag(QanZTiffExifTypeDefine::kTagJPEGInterchangeFormat);
        plan.ifd->DeleteTag(QanZTiffExifTypeDefine::kTagJPEGInterchangeFormatLength);
    } else {
        plan.ifd->DeleteTag(QanZTiffExifTypeDefine::kTagStripOffsets);
        plan.ifd->DeleteTag(QanZTiffExifTypeDefine::kTagStripByteCounts);
    }
    if (!plan.strips) {
        int16_t code = SetLong(plan.ifd, QanZTiffExifTypeDefine::kTagJPEGInterchangeFormat, 0);
        if (code == 0)
            code = SetLong(plan.ifd, QanZTiffExifTypeDefine::kTagJPEGInterchangeFormatLength, 0);
        return code;
    }
    QanZBuffer<uint32_t> zeros;
    const int32_t n = plan.counts.GetValidCount();
    if (!zeros.Alloc(n, true))
        return -1;
    std::memset(zeros.GetData(), 0, sizeof(uint32_t) * static_cast<size_t>(n));
    int16_t code = SetLongs(plan.ifd, QanZTiffExifTypeDefine::kTagStripOffsets, zeros.GetData(), n);
    if (code == 0)
        code = SetLongs(plan.ifd, QanZTiffExifTypeDefine::kTagStripByteCounts, zeros.GetData(), n);
    return code;
}

int16_t SetDataTags(DataPlan& plan, int64_t position)
{
    const int64_t length = plan.data ? Length(*plan.data) : 0;
    if (position + length > UINT32_MAX)
        return -1;
    if (!plan.strips) {
        int16_t code = SetLong(plan.ifd, QanZTiffExifTypeDefine::kTagJPEGInterchangeFormat,
                               static_cast<uint32_t>(position));
        if (code == 0)
            code = SetLong(plan.ifd, QanZTiffExifTypeDefine::kTagJPEGInterchangeFormatLength,
                           static_cast<uint32_t>(length));
        return code;
    }
    const int32_t n = plan.counts.GetValidCount();
    QanZBuffer<uint32_t> offsets;
    if (!offsets.Alloc(n, true))
        return -1;
    int64_t at = position;
    for (int32_t i = 0; i < n; ++i) {
        offsets.GetData()[i] = static_cast<uint32_t>(at);
        at += plan.counts.GetData()[i];
    }
    int16_t code = SetLongs(plan.ifd, QanZTiffExifTypeDefine::kTagStripOffsets, offsets.GetData(), n);
    if (code == 0)
        code = SetLongs(plan.ifd, QanZTiffExifTypeDefine::kTagStripByteCounts, plan.counts.GetData(), n);
    return code;
}

int16_t WriteBlock(QanZStorage* storage, const QanZBufferINT8U& data)
{
    const int32_t n = Length(data);
    return n > 0 ? storage->WriteBytes(data.GetData(), n) : 0;
}

} // namespace

// --- Image data of one IFD -----------------------------------------------------------

int32_t QanZTiffExifTorvex::GetImageDataStart(QanZTiffExifIFD* ifd)
{
    uint32_t v = 0;
    if (FirstValue(ifd, kTagStripOffsets, &v) || FirstValue(ifd, kTagJPEGInterchangeFormat, &v))
        return v <= INT32_MAX ? static_cast<int32_t>(v) : -1;
    return -1;
}

int32_t QanZTiffExifTorvex::GetImageDataLength(QanZTiffExifIFD* ifd)
{
    QanZBuffer<uint32_t> counts;
    if (AllValues(ifd, kTagStripByteCounts, &counts)) {
        int64_t sum = 0;
        for (int32_t i = 0; i < counts.GetValidCount(); ++i)
            sum += counts.GetData()[i];
        return sum <= INT32_MAX ? static_cast<int32_t>(sum) : -1;
    }
    uint32_t v = 0;
    if (FirstValue(ifd, kTagJPEGInterchangeFormatLength, &v))
        return v <= INT32_MAX ? static_cast<int32_t>(v) : -1;
    return -1;
}

int16_t QanZTiffExifTorvex::ReadImageData(QanZStorage* storage, QanZTiffExifIFD* ifd, QanZBufferINT8U* buffer,
                                          int32_t base)
{
    if (!storage || !buffer)
        return -1;
    const int32_t start = GetImageDataStart(ifd);
    const int32_t length = GetImageDataLength(ifd);
    if (start < 0 || length < 0)
        return -1;
    QanZBuffer<uint32_t> offsets;
    QanZBuffer<uint32_t> counts;
    // Strips are gathered one by one: they need not lie back to back.
    if (AllValues(ifd, kTagStripOffsets, &offsets) && AllValues(ifd, kTagStripByteCounts, &counts) &&
        offsets.GetValidCount() == counts.GetValidCount() && offsets.GetValidCount() > 1) {
        QanZBufferINT8U whole;
        if (length > 0 && !whole.Alloc(length, true))
            return -1;
        int32_t at = 0;
        for (int32_t i = 0; i < offsets.GetValidCount(); ++i) {
            QanZBufferINT8U strip;
            const uint32_t offset = offsets.GetData()[i];
            const uint32_t count = counts.GetData()[i];
            if (offset > INT32_MAX || count > INT32_MAX)
                return -1;
            const int16_t code =
                ReadBytesAt(storage, &strip, static_cast<int32_t>(offset), static_cast<int32_t>(count), base);
            if (code != 0)
                return code;
            if (count > 0)
                std::memcpy(whole.GetData() + at, strip.GetData(), count);
            at += static_cast<int32_t>(count);
        }
        *buffer = whole;
        return 0;
    }
    return ReadBytesAt(storage, buffer, start, length, base);
}

int16_t QanZTiffExifTorvex::ReadEmbeddedPreview(QanZStorage* storage, QanZTiffExifIFD* makerNote,
                                                QanZBufferINT8U* buffer, QanZRect* area, QanZRect* imageArea,
                                                int32_t base)
{
    if (!makerNote || !buffer || !area || !imageArea)
        return -1;
    int32_t width = -1;
    int32_t height = -1;
    QanZTiffExifTag tag;
    QanZBuffer<uint16_t> shorts;
    if (makerNote->FindTag(&tag, kTagEmbeddingImageXYSize, nullptr) == 0 && tag.GetSHORT(shorts) == 0 &&
        shorts.GetData() && shorts.GetValidCount() >= 2) {
        width = shorts.GetData()[0];
        height = shorts.GetData()[1];
    }
    uint32_t length = 0;
    uint32_t start = 0;
    FirstValue(makerNote, kTagEmbeddingImageCodeSize, &length);
    FirstValue(makerNote, kTagEmbeddingImageOffset, &start);
    int32_t padding[4] = {0, 0, 0, 0};
    QanZBufferINT8U bytes;
    if (makerNote->FindTag(&tag, kTagEmbeddingImagePadding, nullptr) == 0) {
        if (tag.GetBYTE(bytes) == 0 && bytes.GetData() && bytes.GetValidCount() >= 4) {
            for (int32_t i = 0; i < 4; ++i)
                padding[i] = bytes.GetData()[i];
        } else if (tag.GetSHORT(shorts) == 0 && shorts.GetData() && shorts.GetValidCount() >= 4) {
            for (int32_t i = 0; i < 4; ++i)
                padding[i] = shorts.GetData()[i] & 0xFF;
        }
    }
    *area = QanZRect(0, 0, width, height);
    *imageArea = QanZRect(padding[2], padding[0], width - padding[3], height - padding[1]);
    if (length == 0) {
        buffer->DeleteFunc();
        return 0;
    }
    if (length > INT32_MAX || start > INT32_MAX)
        return -1;
    return ReadBytesAt(storage, buffer, static_cast<int32_t>(start), static_cast<int32_t>(length), base);
}

int16_t QanZTiffExifTorvex::ReadMakerNoteIFDOf(QanZStorage* storage, QanZTiffExifIFD* destination,
                                               QanZTiffExifIFD* source)
{
    if (!storage || !destination || !source)
        return -1;
    QanZTiffExifTag tag;
    const bool inExif = source->FindTag(&tag, kTagMakerNote, nullptr) == 0;
    if (!inExif && source->FindTag(&tag, kTagDNGPrivateData, nullptr) != 0)
        return -1;
    QanZBufferINT8U bytes;
    if ((tag.GetUNDEFINED(bytes) != 0 && tag.GetBYTE(bytes) != 0) || !bytes.GetData())
        return -1;
    uint8_t mark = 0;
    const int32_t header = CheckMakerNoteHeader(bytes.GetData(), bytes.GetValidCount(), &mark);
    if (header < 0)
        return -1;
    const int64_t tiffHeader = m_nTiffHeaderOffset;
    const int64_t at = tiffHeader + tag.valueOffset;
    const bool selfRelative = bytes.GetValidCount() >= 10 && std::memcmp(bytes.GetData(), "TORVEX \0", 8) == 0;
    int64_t base = selfRelative ? at : GetMakerNoteOffset(m_nTiffHeaderOffset, static_cast<int32_t>(tag.valueOffset));
    if (!inExif && !selfRelative)
        base = at; // offsets in DNG private data count from its first byte
    if (!FitsInt32(at + header) || !FitsInt32(base))
        return -1;
    QanZTiffExifIFD ifd;
    int16_t code = 0;
    if (inExif) {
        code = storage->Seek(static_cast<int32_t>(at + header), QanZStorage::kSeekBegin);
        if (code == 0)
            code = ifd.Read(storage, mark != 0, static_cast<int32_t>(base), true, 0, true, INT_MAX, false);
    } else {
        // A DNG's private data is parsed inside its own bytes.
        QanZStorageMemBrowse block(bytes.GetData() + header, static_cast<uint32_t>(bytes.GetValidCount() - header));
        const int64_t bias = -(at + header);
        if (!FitsInt32(bias))
            return -1;
        code = ifd.Read(&block, mark != 0, static_cast<int32_t>(base), true, static_cast<int32_t>(bias), true, INT_MAX,
                        false);
    }
    if (code != 0)
        return code;
    destination->Copy(ifd);
    destination->AssignValueOffsets(static_cast<int32_t>(base - tiffHeader));
    return 0;
}

// --- Frame data -----------------------------------------------------------------------

int16_t QanZTiffExifTorvex::ReadFrameData(QanZStorage* storage)
{
    switch (GetMakerDataKind()) {
    case kMakerDataVxr:
        return ReadVXRFrameData(storage);
    case kMakerDataDngTorvex:
        return ReadDNGFrameData(storage);
    default:
        return -1;
    }
}

int16_t QanZTiffExifTorvex::ReadVXRFrameData(QanZStorage* storage)
{
    if (!storage)
        return -1;
    const int32_t tiffHeader = m_nTiffHeaderOffset;
    int16_t code = ReadEmbeddedPreview(storage, &m_MakerNoteIFD, &m_PreviewImage, &m_PreviewArea, &m_PreviewImageArea,
                                       m_nMakerNoteOffset);
    if (code != 0)
        return code;
    QanZBufferINT8U* mainData[3] = {&m_RawData, &m_ThumbnailData, &m_LargePreviewData};
    for (int32_t i = 0; i < std::min(GetIFDCount(), 3); ++i) {
        code = ReadImageData(storage, GetIFDInternal(i), mainData[i], tiffHeader);
        if (code != 0)
            return code;
    }
    const QanZTiffExifIFD noIFD{};
    const QanZBufferINT8U noData{};
    const QanZRect noRect(0, 0, 0, 0);
    for (int32_t k = 0; k < std::min(GetSubIFDCount(), 2); ++k) {
        QanZTiffExifIFD* sub = GetSubIFDInternal(k);
        uint32_t exifOffset = 0;
        if (FirstValue(sub, kTagExifIFD, &exifOffset)) {
            QanZTiffExifIFD exif;
            QanZTiffExifIFD makerNote;
            QanZBufferINT8U preview;
            QanZRect area(0, 0, 0, 0);
            QanZRect imageArea(0, 0, 0, 0);
            const int64_t at = static_cast<int64_t>(exifOffset) + tiffHeader;
            code = FitsInt32(at) ? storage->Seek(static_cast<int32_t>(at), QanZStorage::kSeekBegin) : -1;
            if (code == 0)
                code = exif.Read(storage, IsBigEndian(), tiffHeader, true, 0, true, INT_MAX, false);
            if (code != 0)
                return code;
            QanZTiffExifTag note;
            if (exif.FindTag(&note, kTagMakerNote, nullptr) == 0 &&
                ReadMakerNoteIFDOf(storage, &makerNote, &exif) == 0) {
                const int64_t base = static_cast<int64_t>(note.valueOffset) + tiffHeader;
                if (!FitsInt32(base))
                    return -1;
                code = ReadEmbeddedPreview(storage, &makerNote, &preview, &area, &imageArea,
                                           static_cast<int32_t>(base));
                if (code != 0)
                    return code;
            }
            code = FillTo(m_SubFrameExifIFDs, k, noIFD);
            if (code == 0)
                code = FillTo(m_SubFrameMakerNoteIFDs, k, noIFD);
            if (code == 0)
                code = InsertAt(m_SubFrameExifIFDs, exif, k);
            if (code == 0)
                code = InsertAt(m_SubFrameMakerNoteIFDs, makerNote, k);
            if (code == 0)
                code = FillTo(m_SubFramePreviewImages, k, noData);
            if (code == 0)
                code = FillTo(m_SubFramePreviewAreas, k, noRect);
            if (code == 0)
                code = FillTo(m_SubFramePreviewImageAreas, k, noRect);
            if (code == 0)
                code = InsertAt(m_SubFramePreviewImages, preview, k);
            if (code == 0)
                code = InsertAt(m_SubFramePreviewAreas, area, k);
            if (code == 0)
                code = InsertAt(m_SubFramePreviewImageAreas, imageArea, k);
            if (code != 0) {
                m_SubFrameExifIFDs.DelAll();
                m_SubFrameMakerNoteIFDs.DelAll();
                m_SubFramePreviewImages.DelAll();
                m_SubFramePreviewAreas.DelAll();
                m_SubFramePreviewImageAreas.DelAll();
                return code;
            }
        }
        // The next-IFD field follows the entries the file declares.
        const int32_t entries = sub->storedEntryCount >= 0 ? sub->storedEntryCount : sub->entryCount;
        const int64_t nextAt = static_cast<int64_t>(tiffHeader) + sub->offset + 2 + 12 * static_cast<int64_t>(entries);
        uint8_t field[4];
        code = FitsInt32(nextAt) ? storage->Seek(static_cast<int32_t>(nextAt), QanZStorage::kSeekBegin) : -1;
        if (code == 0)
            code = storage->ReadBytes(field, 4);
        if (code != 0)
            return code;
        const uint32_t next = GetINT32U(field, IsBigEndian());
        QanZTiffExifIFD chained;
        if (next != 0) {
            const int64_t at = static_cast<int64_t>(next) + tiffHeader;
            code = FitsInt32(at) ? storage->Seek(static_cast<int32_t>(at), QanZStorage::kSeekBegin) : -1;
            if (code == 0)
                code = chained.Read(storage, IsBigEndian(), tiffHeader, true, 0, true, INT_MAX, false);
            if (code != 0)
                return code;
        }
        QanZBufferINT8U data;
        QanZBufferINT8U thumbnail;
        code = ReadImageData(storage, sub, &data, tiffHeader);
        if (code == 0 && next != 0)
            code = ReadImageData(storage, &chained, &thumbnail, tiffHeader);
        if (code != 0)
            return code;
        code = FillTo(m_SubFrameThumbnailIFDs, k, noIFD);
        if (code == 0)
            code = InsertAt(m_SubFrameThumbnailIFDs, chained, k);
        if (code == 0)
            code = FillTo(m_SubFrameData, k, noData);
        if (code == 0)
            code = FillTo(m_SubFrameThumbnailData, k, noData);
        if (code == 0)
            code = InsertAt(m_SubFrameData, data, k);
        if (code == 0)
            code = InsertAt(m_SubFrameThumbnailData, thumbnail, k);
        if (code != 0) {
            m_SubFrameData.DelAll();
            m_SubFrameThumbnailData.DelAll();
            return code;
        }
    }
    return 0;
}

int16_t QanZTiffExifTorvex::ReadDNGFrameData(QanZStorage* storage)
{
    if (!storage)
        return -1;
    const int32_t tiffHeader = m_nTiffHeaderOffset;
    int16_t code = ReadEmbeddedPreview(storage, &m_MakerNoteIFD, &m_PreviewImage, &m_PreviewArea, &m_PreviewImageArea,
                                       m_nMakerNoteOffset);
    if (code != 0)
        return code;
    const QanZBufferINT8U noData{};
    const QanZTiffExifIFD noIFD{};
    const QanZRect noRect(0, 0, 0, 0);
    for (int32_t i = 0; i < std::min(GetIFDCount(), 3); ++i) {
        QanZBufferINT8U data;
        code = ReadImageData(storage, GetIFDInternal(i), i == 0 ? &m_ThumbnailData : &data, tiffHeader);
        if (code == 0 && i > 0) {
            code = FillTo(m_SubFrameThumbnailData, i - 1, noData);
            if (code == 0)
                code = InsertAt(m_SubFrameThumbnailData, data, i - 1);
        }
        if (code != 0)
            return code;
    }
    for (int32_t j = 0; j < std::min(GetSubIFDCount(), 4); ++j) {
        QanZBufferINT8U data;
        QanZBufferINT8U* target = j == 0 ? &m_RawData : (j == 1 ? &m_LargePreviewData : &data);
        code = ReadImageData(storage, GetSubIFDInternal(j), target, tiffHeader);
        if (code == 0 && j >= 2) {
            code = FillTo(m_SubFrameData, j - 2, noData);
            if (code == 0)
                code = InsertAt(m_SubFrameData, data, j - 2);
        }
        if (code != 0)
            return code;
    }
    for (int32_t k = 0; k < 2 && k + 1 < GetIFDCount(); ++k) {
        QanZTiffExifIFD* ifd = GetIFDInternal(k + 1);
        QanZTiffExifTag privateData;
        if (ifd->FindTag(&privateData, kTagDNGPrivateData, nullptr) != 0)
            continue;
        QanZTiffExifIFD makerNote;
        QanZBufferINT8U preview;
        QanZRect area(0, 0, 0, 0);
        QanZRect imageArea(0, 0, 0, 0);
        code = ReadMakerNoteIFDOf(storage, &makerNote, ifd);
        if (code != 0)
            return code;
        const int64_t base = static_cast<int64_t>(privateData.valueOffset) + tiffHeader;
        if (!FitsInt32(base))
            return -1;
        code = ReadEmbeddedPreview(storage, &makerNote, &preview, &area, &imageArea,
                                           static_cast<int32_t>(base));
        if (code != 0)
            return code;
        code = FillTo(m_SubFrameMakerNoteIFDs, k, noIFD);
        if (code == 0)
            code = FillTo(m_SubFramePreviewImages, k, noData);
        if (code == 0)
            code = FillTo(m_SubFramePreviewAreas, k, noRect);
        if (code == 0)
            code = FillTo(m_SubFramePreviewImageAreas, k, noRect);
        if (code == 0)
            code = InsertAt(m_SubFrameMakerNoteIFDs, makerNote, k);
        if (code == 0)
            code = InsertAt(m_SubFramePreviewImages, preview, k);
        if (code == 0)
            code = InsertAt(m_SubFramePreviewAreas, area, k);
        if (code == 0)
            code = InsertAt(m_SubFramePreviewImageAreas, imageArea, k);
        if (code != 0) {
            m_SubFrameMakerNoteIFDs.DelAll();
            m_SubFramePreviewImages.DelAll();
            m_SubFramePreviewAreas.DelAll();
            m_SubFramePreviewImageAreas.DelAll();
            return code;
        }
    }
    return 0;
}

// --- Splitting -------------------------------------------------------------------------

int16_t QanZTiffExifTorvex::SplitFrames(QanZTiffExifTorvex* frame1, QanZTiffExifTorvex* frame2,
                                        QanZTiffExifTorvex* frame3, const QanZTiffExifTag* xmpTag)
{
    const int32_t kind = GetMakerDataKind();
    if (kind != kMakerDataVxr && kind != kMakerDataDngTorvex)
        return -1;
    QanZTiffExifIFD* ifd0 = GetIFDInternal(0);
    const int32_t orientation = ifd0 ? ifd0->GetOrientation() : -1;
    const bool vxr = kind == kMakerDataVxr;
    int16_t code = vxr ? SplitMainFrameVXR(frame1) : SplitMainFrameDNG(frame1);
    if (code == 0)
        code = vxr ? SplitSecondFrameVXR(frame2, orientation, xmpTag)
                   : SplitSecondFrameDNG(frame2, orientation, xmpTag);
    if (code == 0)
        code = vxr ? SplitThirdFrameVXR(frame3, orientation, xmpTag) : SplitThirdFrameDNG(frame3, orientation, xmpTag);
    return code;
}

int16_t QanZTiffExifTorvex::SplitMainFrameVXR(QanZTiffExifTorvex* x)
{
    return SplitFrameVXR(x, 0, -1, nullptr);
}

int16_t QanZTiffExifTorvex::SplitSecondFrameVXR(QanZTiffExifTorvex* x, int32_t orientation,
                                                const QanZTiffExifTag* xmpTag)
{
    return SplitFrameVXR(x, 1, orientation, xmpTag);
}

int16_t QanZTiffExifTorvex::SplitThirdFrameVXR(QanZTiffExifTorvex* x, int32_t orientation,
                                               const QanZTiffExifTag* xmpTag)
{
    return SplitFrameVXR(x, 2, orientation, xmpTag);
}

int16_t QanZTiffExifTorvex::SplitMainFrameDNG(QanZTiffExifTorvex* x)
{
    return SplitFrameDNG(x, 0, -1, nullptr);
}

int16_t QanZTiffExifTorvex::SplitSecondFrameDNG(QanZTiffExifTorvex* x, int32_t orientation,
                                                const QanZTiffExifTag* xmpTag)
{
    return SplitFrameDNG(x, 1, orientation, xmpTag);
}

int16_t QanZTiffExifTorvex::SplitThirdFrameDNG(QanZTiffExifTorvex* x, int32_t orientation,
                                               const QanZTiffExifTag* xmpTag)
{
    return SplitFrameDNG(x, 2, orientation, xmpTag);
}

int16_t QanZTiffExifTorvex::BeginSplit(QanZTiffExifTorvex* x, int32_t kind)
{
    x->CopyMakerNoteDataFrom(*this);
    x->SetMakerDataKind(kind);
    x->m_SubFrameExifIFDs.DelAll();
    x->m_SubFrameMakerNoteIFDs.DelAll();
    x->m_SubFramePreviewImages.DelAll();
    x->m_SubFramePreviewAreas.DelAll();
    x->m_SubFramePreviewImageAreas.DelAll();
    x->m_SubFrameThumbnailData.DelAll();
    x->m_SubFrameThumbnailIFDs.DelAll();
    x->m_SubFrameData.DelAll();
    return x->DeleteAll();
}

int16_t QanZTiffExifTorvex::FinishSplitMakerNote(QanZTiffExifTorvex* x, const QanZTiffExifIFD& makerNote,
                                                 bool frameBigEndian)
{
    if (IsEmpty(&makerNote)) {
        x->QanZTiffExifWithMakerNote::DeleteAllMakerNoteTags();
        return 0;
    }
    int16_t code = x->SetMakerNoteIFD(makerNote, &frameBigEndian);
    if (code != 0)
        return code;
    QanZTiffExifTag tag;
    tag.SetSHORT(kTagImageQuality, x->GetCameraType() == 37 ? 9 : 4);
    code = x->SetMakerNoteTag(tag, 0);
    if (code != 0)
        return code;
    int32_t drive[4] = {-1, -1, -1, -1};
    x->GetDriveSetting(&drive[0], &drive[1], &drive[2], &drive[3]);
    if (drive[0] != -1) {
        const uint8_t bytes[4] = {static_cast<uint8_t>(drive[0]), static_cast<uint8_t>(drive[1]),
                                  static_cast<uint8_t>(drive[2]), 240};
        code = tag.SetBYTE(kTagDriveSetting, bytes, 4);
        if (code == 0)
            code = x->SetMakerNoteTag(tag, 0);
        if (code != 0)
            return code;
    }
    const int16_t deleted = x->DeleteMakerNoteTag(0, kTagSetting133);
    return deleted == 1 ? 0 : deleted;
}

int16_t QanZTiffExifTorvex::InsertSplitExifIFD(QanZTiffExifTorvex* x, const QanZTiffExifIFD& exif)
{
    if (IsEmpty(&exif))
        return 0;
    int16_t code = x->InsertExifIFD(exif, -1);
    if (code != 0)
        return code;
    QanZTiffExifTag tag;
    tag.SetSHORT(kTagCustomRendered, 0);
    return x->SetExifTag(tag, 0);
}

int16_t QanZTiffExifTorvex::SetSplitOrientation(QanZTiffExifTorvex* x, int32_t orientation,
                                                const QanZTiffExifTag* xmpTag)
{
    QanZTiffExifIFD* ifd0 = x->GetIFDInternal(0);
    if (!ifd0)
        return 0;
    if (ifd0->FindTag(nullptr, kTagOrientation, nullptr) != 0)
        return 1;
    // Without an orientation of the first frame each frame keeps its own.
    if (orientation != -1 && ifd0->SetOrientation(orientation) != 0)
        return -1;
    if (xmpTag)
        return x->SetTag(*xmpTag, 0);
    return 0;
}

int16_t QanZTiffExifTorvex::SetSplitPreview(QanZTiffExifTorvex* x, QanZBufferINT8U* preview, const QanZRect* area,
                                            const QanZRect* imageArea)
{
    if (IsEmpty(preview)) {
        x->m_PreviewImage.DeleteFunc();
        x->m_PreviewArea = QanZRect(0, 0, 0, 0);
        x->m_PreviewImageArea = QanZRect(0, 0, 0, 0);
        return 0;
    }
    x->m_PreviewImage = *preview;
    x->m_PreviewArea = area ? QanZRect(0, 0, area->right - area->left, area->bottom - area->top) : QanZRect(0, 0, 0, 0);
    x->m_PreviewImageArea = imageArea ? *imageArea : QanZRect(0, 0, 0, 0);
    return 0;
}

int16_t QanZTiffExifTorvex::SplitFrameVXR(QanZTiffExifTorvex* x, int32_t frame, int32_t orientation,
                                          const QanZTiffExifTag* xmpTag)
{
    if (!x)
        return 0;
    int16_t code = BeginSplit(x, kMakerDataVxr);
    if (code != 0)
        return code;
    const int32_t k = frame - 1;
    // IFD0.
    QanZTiffExifIFD* ifd0 = frame == 0 ? GetIFDInternal(0) : GetSubIFDInternal(k);
    if (frame == 1 && !ifd0)
        return -1;
    if (ifd0) {
        code = x->InsertIFD(*ifd0, -1);
        if (code == 0 && frame == 0)
            x->DeleteTag(0, kTagSubIFDs);
        if (code == 0 && frame > 0)
            code = SetSplitOrientation(x, orientation, xmpTag);
        if (code != 0)
            return code;
    }
    if (QanZTiffExifIFD* gps = GetGPSIFDInternal(0)) {
        code = x->InsertGPSIFD(*gps, -1);
        if (code != 0)
            return code;
    }
    QanZTiffExifIFD* exif = frame == 0 ? GetExifIFDInternal(0) : m_SubFrameExifIFDs.GetAt(k);
    if (exif) {
        code = InsertSplitExifIFD(x, *exif);
        if (code != 0)
            return code;
    }
    const QanZTiffExifIFD empty{};
    QanZTiffExifIFD* note = frame == 0 ? &m_MakerNoteIFD : m_SubFrameMakerNoteIFDs.GetAt(k);
    code = FinishSplitMakerNote(x, note ? *note : empty, m_bMakerNoteBigEndian);
    if (code != 0)
        return code;
    if (frame > 0)
        SetSplitPreview(x, m_SubFramePreviewImages.GetAt(k), m_SubFramePreviewAreas.GetAt(k),
                        m_SubFramePreviewImageAreas.GetAt(k));
    // IFD1 (the frame's thumbnail) and IFD2 (the shared large preview); the large
    // preview goes only behind a thumbnail IFD, where the file layout keeps it.
    QanZTiffExifIFD* ifd1 = frame == 0 ? GetIFDInternal(1) : m_SubFrameThumbnailIFDs.GetAt(k);
    const bool hasIFD1 = !IsEmpty(ifd1) && x->GetIFDCount() == 1;
    if (hasIFD1) {
        code = x->InsertIFD(*ifd1, -1);
        if (code != 0)
            return code;
        if (QanZTiffExifIFD* ifd2 = GetIFDInternal(2)) {
            code = x->InsertIFD(*ifd2, -1);
            if (code != 0)
                return code;
        }
    }
    QanZBufferINT8U* thumbnail = frame == 0 ? &m_ThumbnailData : m_SubFrameThumbnailData.GetAt(k);
    QanZBufferINT8U* raw = frame == 0 ? &m_RawData : m_SubFrameData.GetAt(k);
    if (hasIFD1 && thumbnail)
        x->m_ThumbnailData = *thumbnail;
    if (raw)
        x->m_RawData = *raw;
    if (hasIFD1)
        x->m_LargePreviewData = m_LargePreviewData;
    return 0;
}

int16_t QanZTiffExifTorvex::SplitFrameDNG(QanZTiffExifTorvex* x, int32_t frame, int32_t orientation,
                                          const QanZTiffExifTag* xmpTag)
{
    if (!x)
        return 0;
    int16_t code = BeginSplit(x, kMakerDataDngTorvex);
    if (code != 0)
        return code;
    const int32_t k = frame - 1;
    if (frame == 1 && GetIFDCount() < 2)
        return -1;
    if (QanZTiffExifIFD* ifd0 = GetIFDInternal(frame)) {
        code = x->InsertIFD(*ifd0, -1);
        if (code == 0 && frame > 0)
            code = SetSplitOrientation(x, orientation, xmpTag);
        if (code != 0)
            return code;
    }
    const QanZTiffExifIFD empty{};
    QanZTiffExifIFD* note = frame == 0 ? &m_MakerNoteIFD : m_SubFrameMakerNoteIFDs.GetAt(k);
    code = FinishSplitMakerNote(x, note ? *note : empty, m_bMakerNoteBigEndian);
    if (code != 0)
        return code;
    if (frame > 0)
        SetSplitPreview(x, m_SubFramePreviewImages.GetAt(k), m_SubFramePreviewAreas.GetAt(k),
                        m_SubFramePreviewImageAreas.GetAt(k));
    static const int32_t kRawSub[3] = {0, 2, 3};
    if (QanZTiffExifIFD* raw = GetSubIFDInternal(kRawSub[frame])) {
        code = x->InsertSubIFD(*raw, -1);
        if (code == 0 && x->GetSubIFDCount() == 1 && GetSubIFDInternal(1))
            code = x->InsertSubIFD(*GetSubIFDInternal(1), -1);
        if (code != 0)
            return code;
    }
    if (QanZTiffExifIFD* exif = GetExifIFDInternal(frame)) {
        code = InsertSplitExifIFD(x, *exif);
        if (code != 0)
            return code;
    }
    if (QanZTiffExifIFD* gps = GetGPSIFDInternal(0)) {
        code = x->InsertGPSIFD(*gps, -1);
        if (code != 0)
            return code;
    }
    QanZBufferINT8U* thumbnail = frame == 0 ? &m_ThumbnailData : m_SubFrameThumbnailData.GetAt(k);
    QanZBufferINT8U* raw = frame == 0 ? &m_RawData : m_SubFrameData.GetAt(k);
    if (thumbnail)
        x->m_ThumbnailData = *thumbnail;
    if (raw)
        x->m_RawData = *raw;
    x->m_LargePreviewData = m_LargePreviewData;
    return 0;
}

// --- Single-frame files --------------------------------------------------------------

int16_t QanZTiffExifTorvex::WriteSingleFrame(QanZStorage* storage)
{
    switch (GetMakerDataKind()) {
    case kMakerDataVxr:
        return WriteSingleFrameVXR(storage);
    case kMakerDataDngTorvex:
        return WriteSingleFrameDNG(storage);
    default:
        return -1;
    }
}

namespace {

// The header, the first-IFD offset and the link placeholders both writers share;
// *h receives the header's storage position.
int16_t BeginSingleFrame(QanZTiffExif& model, QanZStorage* storage, int32_t* h, uint8_t header[8])
{
    if (!storage)
        return -1;
    const int32_t position = storage->GetPos();
    if (position < 0)
        return -1;
    *h = position;
    const bool big = model.IsBigEndian();
    header[0] = header[1] = big ? 'M' : 'I';
    QanZTiffExifBasicFunctions::SetINT16U(header + 2, model.GetMagicNumber(), big);
    QanZTiffExifBasicFunctions::SetINT32U(header + 4, model.GetIFDCount() > 0 ? 8u : 0u, big);
    if (model.GetGPSIFDCount() == 0 && model.GetExifIFDCount() == 0 && model.GetIFDCount() == 0)
        return -1;
    QanZTiffExifTag tag;
    tag.SetLONG(QanZTiffExifTypeDefine::kTagGPSInfo, 0u);
    if (model.GetGPSIFDCount() > 0) {
        const int16_t code = model.SetTag(tag, 0);
        if (code != 0)
            return code;
    }
    tag.SetLONG(QanZTiffExifTypeDefine::kTagExifIFD, 0u);
    if (model.GetExifIFDCount() > 0) {
        const int16_t code = model.SetTag(tag, 0);
        if (code != 0)
            return code;
    }
    return 0;
}

int64_t SizeOf(QanZTiffExifIFD* ifd)
{
    return ifd ? ifd->GetSize() : 0;
}

int16_t WriteIFD(QanZStorage* storage, QanZTiffExifIFD* ifd, bool big, int32_t h, bool last, int64_t gap)
{
    if (!ifd || !FitsInt32(gap))
        return ifd ? -1 : 0;
    return ifd->Write(storage, big, h, last, static_cast<int32_t>(gap));
}

} // namespace

int16_t QanZTiffExifTorvex::WriteSingleFrameVXR(QanZStorage* storage)
{
    int32_t h = 0;
    uint8_t header[8];
    int16_t code = BeginSingleFrame(*this, storage, &h, header);
    if (code != 0)
        return code;
    m_nTiffHeaderOffset = h;
    const int32_t type = GetCameraType();
    DataPlan plans[3];
    const QanZBufferINT8U* blocks[3] = {&m_RawData, &m_ThumbnailData, &m_LargePreviewData};
    const int32_t mainCount = std::min(GetIFDCount(), 3);
    for (int32_t i = 0; i < mainCount; ++i) {
        DataPlan& plan = plans[i];
        plan.ifd = GetIFDInternal(i);
        plan.data = blocks[i];
        uint32_t planar = 0;
        if (FirstValue(plan.ifd, kTagPlanarConfiguration, &planar)) {
            if (planar == 2)
                return -1;
            plan.strips = planar == 1 || i == 0;
        } else {
            plan.strips = type == 37 && plan.ifd->FindTag(nullptr, kTagPhotometricInterpretation, nullptr) == 0;
        }
        if (plan.strips && PlanStrips(plan, true) != 0)
            return -1;
        code = ReserveDataTags(plan);
        if (code != 0)
            return code;
    }
    if (PrepareLinkTags() < 0)
        return -1;
    QanZTiffExifIFD* ifd0 = GetIFDInternal(0);
    QanZTiffExifIFD* gps = GetGPSIFDInternal(0);
    QanZTiffExifIFD* exif = GetExifIFDInternal(0);
    QanZTiffExifIFD* ifd1 = GetIFDInternal(1);
    QanZTiffExifIFD* ifd2 = GetIFDInternal(2);
    // The maker note in two passes: its size is fixed by the first.
    QanZBufferINT8U note;
    if (exif) {
        QanZTiffExifTag tag;
        if (WriteMakerNote(note, 0) == 0 && tag.SetUNDEFINED(kTagMakerNote, note) == 0) {
            code = exif->SetTag(tag);
            if (code != 0)
                return code;
        } else {
            exif->DeleteTag(kTagMakerNote);
            note.DeleteFunc();
        }
    }
    const int64_t c = SizeOf(ifd0);
    const int64_t d = SizeOf(gps);
    const int64_t e = SizeOf(exif);
    const int64_t l = SizeOf(ifd1);
    const int64_t f = SizeOf(ifd2);
    const int64_t g = Length(m_ThumbnailData);
    const int64_t hRaw = Length(m_RawData);
    const int64_t dataAt = 8 + c + d + e + l + f;
    if (c < 0 || d < 0 || e < 0 || l < 0 || f < 0 || dataAt + g + hRaw + Length(m_LargePreviewData) > UINT32_MAX)
        return -1;
    if (ifd0) {
        if (gps && (code = SetLong(ifd0, kTagGPSInfo, static_cast<uint32_t>(8 + c))) != 0)
            return code;
        if (exif && (code = SetLong(ifd0, kTagExifIFD, static_cast<uint32_t>(8 + c + d))) != 0)
            return code;
    }
    if (exif && Length(note) > 0) {
        exif->AssignValueOffsets(static_cast<int32_t>(8 + c + d));
        QanZTiffExifTag tag;
        exif->FindTag(&tag, kTagMakerNote, nullptr);
        const int64_t v = tag.valueOffset;
        if (!FitsInt32(v + GetMakerNoteHeaderSize()))
            return -1;
        m_MakerNoteIFD.AssignValueOffsets(static_cast<int32_t>(v + GetMakerNoteHeaderSize()));
        m_nMakerNoteOffset = GetMakerNoteOffset(h, static_cast<int32_t>(v));
        const int64_t shift = static_cast<int64_t>(m_nMakerNoteOffset) - (h + v);
        if (!FitsInt32(shift))
            return -1;
        QanZBufferINT8U final;
        code = WriteMakerNote(final, static_cast<int32_t>(shift));
        if (code == 0 && Length(final) != Length(note))
            code = -1;
        if (code == 0)
            code = tag.SetUNDEFINED(kTagMakerNote, final);
        if (code == 0)
            code = exif->SetTag(tag);
        if (code != 0)
            return code;
    }
    const int64_t positions[3] = {dataAt + g, dataAt, dataAt + g + hRaw};
    for (int32_t i = 0; i < mainCount; ++i) {
        code = SetDataTags(plans[i], positions[i]);
        if (code != 0)
            return code;
    }
    const bool big = IsBigEndian();
    code = storage->WriteBytes(header, 8);
    if (code == 0 && ifd0)
        code = WriteIFD(storage, ifd0, big, h, l == 0, l == 0 ? 0 : d + e);
    if (code == 0)
        code = WriteIFD(storage, gps, big, h, true, 0);
    if (code == 0)
        code = WriteIFD(storage, exif, big, h, true, 0);
    if (code == 0)
        code = WriteIFD(storage, ifd1, big, h, f == 0, 0);
    if (code == 0)
        code = WriteIFD(storage, ifd2, big, h, true, 0);
    if (code == 0)
        code = WriteBlock(storage, m_ThumbnailData);
    if (code == 0)
        code = WriteBlock(storage, m_RawData);
    if (code == 0)
        code = WriteBlock(storage, m_LargePreviewData);
    return code;
}

int16_t QanZTiffExifTorvex::WriteSingleFrameDNG(QanZStorage* storage)
{
    int32_t h = 0;
    uint8_t header[8];
    int16_t code = BeginSingleFrame(*this, storage, &h, header);
    if (code != 0)
        return code;
    m_nTiffHeaderOffset = h;
    DataPlan plans[3];
    QanZTiffExifIFD* ifds[3] = {GetIFDInternal(0), GetSubIFDInternal(0), GetSubIFDInternal(1)};
    const QanZBufferINT8U* blocks[3] = {&m_ThumbnailData, &m_RawData, &m_LargePreviewData};
    const int32_t count = std::min(GetSubIFDCount() + 1, 3);
    for (int32_t j = 0; j < count; ++j) {
        DataPlan& plan = plans[j];
        plan.ifd = ifds[j];
        plan.data = blocks[j];
        plan.strips = true;
        if (!plan.ifd)
            continue;
        uint32_t planar = 0;
        if (FirstValue(plan.ifd, kTagPlanarConfiguration, &planar) && planar == 2)
            return -1;
        if (PlanStrips(plan, false) != 0)
            return -1;
        code = ReserveDataTags(plan);
        if (code != 0)
            return code;
    }
    QanZTiffExifIFD* ifd0 = ifds[0];
    m_UseLongHeader = true;
    QanZBufferINT8U note;
    if (ifd0) {
        QanZTiffExifTag tag;
        if (WriteMakerNote(note, 0) == 0 && tag.SetBYTE(kTagDNGPrivateData, note) == 0) {
            code = ifd0->SetTag(tag);
            if (code != 0)
                return code;
        } else {
            ifd0->DeleteTag(kTagDNGPrivateData);
        }
    }
    if (PrepareLinkTags() < 0)
        return -1;
    const int32_t subCount = std::min(GetSubIFDCount(), 2);
    if (ifd0 && subCount > 0) {
        const uint32_t zeros[2] = {0, 0};
        code = SetLongs(ifd0, kTagSubIFDs, zeros, subCount);
        if (code != 0)
            return code;
    }
    if (QanZTiffExifIFD* exif = GetExifIFDInternal(0))
        exif->DeleteTag(kTagMakerNote);
    QanZTiffExifIFD* exif = GetExifIFDInternal(0);
    QanZTiffExifIFD* gps = GetGPSIFDInternal(0);
    const int64_t e = SizeOf(ifd0);
    const int64_t f = subCount > 0 ? SizeOf(ifds[1]) : 0;
    const int64_t g = subCount > 1 ? SizeOf(ifds[2]) : 0;
    const int64_t x = SizeOf(exif);
    const int64_t y = SizeOf(gps);
    const int64_t m = Length(m_ThumbnailData);
    const int64_t o = Length(m_RawData);
    const int64_t dataAt = 8 + e + f + g + x + y;
    if (e < 0 || f < 0 || g < 0 || x < 0 || y < 0 || dataAt + m + o + Length(m_LargePreviewData) > UINT32_MAX)
        return -1;
    if (ifd0) {
        if (gps && (code = SetLong(ifd0, kTagGPSInfo, static_cast<uint32_t>(8 + e + f + g + x))) != 0)
            return code;
        if (exif && (code = SetLong(ifd0, kTagExifIFD, static_cast<uint32_t>(8 + e + f + g))) != 0)
            return code;
        if (subCount > 0) {
            const uint32_t subs[2] = {static_cast<uint32_t>(8 + e), static_cast<uint32_t>(8 + e + f)};
            if ((code = SetLongs(ifd0, kTagSubIFDs, subs, subCount)) != 0)
                return code;
        }
        ifd0->AssignValueOffsets(8);
    }
    const int64_t positions[3] = {dataAt, dataAt + m, dataAt + m + o};
    for (int32_t j = 0; j < count; ++j) {
        if (plans[j].ifd && (code = SetDataTags(plans[j], positions[j])) != 0)
            return code;
    }
    const bool big = IsBigEndian();
    code = storage->WriteBytes(header, 8);
    if (code == 0)
        code = WriteIFD(storage, ifd0, big, h, true, 0);
    if (code == 0 && subCount > 0)
        code = WriteIFD(storage, ifds[1], big, h, true, 0);
    if (code == 0 && subCount > 1)
        code = WriteIFD(storage, ifds[2], big, h, true, 0);
    if (code == 0)
        code = WriteIFD(storage, exif, big, h, true, 0);
    if (code == 0)
        code = WriteIFD(storage, gps, big, h, true, 0);
    if (code == 0)
        code = WriteBlock(storage, m_ThumbnailData);
    if (code == 0)
        code = WriteBlock(storage, m_RawData);
    if (code == 0 && subCount > 1)
        code = WriteBlock(storage, m_LargePreviewData);
    return code;
}
