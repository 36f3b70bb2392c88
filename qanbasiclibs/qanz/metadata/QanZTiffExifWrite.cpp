// The writer: the TIFF structure of a model (header, main IFD chain, the Exif,
// Interoperability, GPS and sub-IFDs hanging from IFD 0, and the data blocks the
// IFDs point to), the link tags that connect them, and the in-place rewrite of
// single values in a written file.
//
// Layout, every position relative to the header:
//   header (8) | IFD 0 | Exif 0 | Interop 0 | GPS 0 | sub 0 [| sub 1 [| sub data]
//   | sub 2 ...] | main image data | IFD 1 | thumbnail | IFD 2 | IFD 3 ...
// Every IFD has an even size; a data block of odd length is followed by one zero
// byte when an IFD comes next, so that every IFD starts at an even offset.
#include <climits>
#include <cstring>
#include <vector>

#include "qanbasiclibs/qanz/core/QanZUnicode.h"
#include "qanbasiclibs/qanz/formats/QanZIptcRecord.h"
#include "qanbasiclibs/qanz/metadata/QanZTiffExif.h"
#include "qanbasiclibs/qany/storage/QanZStorage.h"
#include "qanbasiclibs/qany/storage/QanZStorageMemory.h"

namespace {

constexpr int32_t kHeaderSize = 8;
constexpr int32_t kMemoryGrowth = 65536;

int64_t AlignEven(int64_t position)
{
    return position + (position & 1);
}

// Sets a LONG tag of n values all equal to v (placeholders and strip offsets).
int16_t SetLongValues(QanZTiffExifIFD* ifd, uint16_t id, const std::vector<uint32_t>& values)
{
    QanZTiffExifTag tag;
    if (values.empty() || tag.SetLONG(id, values.data(), static_cast<int32_t>(values.size())) != 0) {
        // A value that cannot be allocated leaves the tag with count 0, which
        // makes the IFD writer refuse it.
        tag.tagId = id;
        tag.type = QanZTiffExifTypeDefine::kTypeLONG;
        tag.count = 0;
        ifd->SetTag(tag);
        return -1;
    }
    return ifd->SetTag(tag);
}

int16_t SetLong(QanZTiffExifIFD* ifd, uint16_t id, uint32_t v)
{
    return SetLongValues(ifd, id, std::vector<uint32_t>(1, v));
}

// Offsets of the rows of an uncompressed block: one strip per row of 3 × width
// bytes.
std::vector<uint32_t> RowOffsets(int64_t start, int32_t width, int32_t height)
{
    std::vector<uint32_t> offsets(height > 0 ? static_cast<size_t>(height) : 0);
    for (size_t j = 0; j < offsets.size(); ++j)
        offsets[j] = static_cast<uint32_t>(start + static_cast<int64_t>(j) * 3 * width);
    return offsets;
}

} // namespace

struct QanZTiffExif::Layout {
    bool hasExif = false;
    bool hasInterop = false;
    bool hasGPS = false;
    bool hasSub = false;
    bool subImageMode = false;
    int32_t imageBytes = 0;     // main-image block
    int32_t thumbnailBytes = 0; // thumbnail block, 0 when not written
    int32_t subImageBytes = 0;
    int64_t exif = 0;
    int64_t interop = 0;
    int64_t gps = 0;
    std::vector<int64_t> subs; // position of each sub-IFD
    int64_t subImage = 0;
    int64_t image = 0;
    int64_t thumbnail = 0;
    std::vector<int64_t> mainIFDs; // position of each main IFD
    int64_t total = kHeaderSize;
};

int16_t QanZTiffExif::PlanLayout(Layout& layout)
{
    layout = Layout();
    QanZTiffExifIFD* ifd0 = IFDAt(kListMain, 0);
    if (!ifd0)
        return 0;
    int16_t result = 0;
    auto note = [&result](int16_t code) {
        if (result == 0 && code != 0)
            result = code;
    };

    // IPTC record: its byte stream, as bytes or as 32-bit words.
    if (m_pIptc && m_pIptc->GetCount() >= 1) {
        QanZTiffExifTag tag;
        int16_t code;
        if (m_bIptcAsLong) {
            QanZBufferINT32U words;
            code = m_pIptc->WriteToBuffer(words);
            if (code == 0)
                code = words.GetValidCount() > 0 ? tag.SetLONG(kTagIPTC, words.GetData(), words.GetValidCount()) : -1;
        } else {
            QanZBufferINT8U bytes;
            code = m_pIptc->WriteToBuffer(bytes);
            if (code == 0)
                code = bytes.GetValidCount() > 0 ? tag.SetBYTE(kTagIPTC, bytes.GetData(), bytes.GetValidCount()) : -1;
        }
        if (code == 0)
            code = ifd0->SetTag(tag);
        note(code);
    }
    // ICC profile.
    if (m_IccProfile.GetData() && m_IccProfile.GetValidCount() > 0) {
        QanZTiffExifTag tag;
        int16_t code = tag.SetUNDEFINED(kTagICCProfile, m_IccProfile.GetData(), m_IccProfile.GetValidCount());
        if (code == 0)
            code = ifd0->SetTag(tag);
        note(code);
    } else {
        ifd0->DeleteTag(kTagICCProfile);
    }
    // Exif and Interoperability.
    QanZTiffExifIFD* exif0 = IFDAt(kListExif, 0);
    QanZTiffExifIFD* interop0 = IFDAt(kListInterop, 0);
    layout.hasExif = exif0 != nullptr;
    layout.hasInterop = layout.hasExif && interop0 != nullptr;
    if (!layout.hasExif) {
        ifd0->DeleteTag(kTagExifIFD);
    } else {
        note(SetLong(ifd0, kTagExifIFD, 0));
        if (layout.hasInterop)
            note(SetLong(exif0, kTagInteroperabilityIFD, 0));
        else
            exif0->DeleteTag(kTagInteroperabilityIFD);
    }
    // GPS.
    QanZTiffExifIFD* gps0 = IFDAt(kListGPS, 0);
    layout.hasGPS = gps0 != nullptr;
    if (layout.hasGPS)
        note(SetLong(ifd0, kTagGPSInfo, 0));
    else
        ifd0->DeleteTag(kTagGPSInfo);
    // Sub-IFDs: every one is written and named in SubIFDs; with the second
    // sub-IFD's data, its strip offset is one LONG and the data follows it.
    const int32_t subCount = GetSubIFDCount();
    layout.hasSub = subCount > 0;
    layout.subImageMode = layout.hasSub && subCount >= 2 && HasSecondSubIFDData();
    if (!layout.hasSub) {
        ifd0->DeleteTag(kTagSubIFDs);
    } else {
        note(SetLongValues(ifd0, kTagSubIFDs, std::vector<uint32_t>(static_cast<size_t>(subCount), 0)));
        if (layout.subImageMode) {
            note(SetLong(IFDAt(kListSub, 1), kTagStripOffsets, 0));
            layout.subImageBytes = m_SubIFDImage.GetData() ? m_SubIFDImage.GetValidCount() : 0;
        }
    }
    // Main-image block of IFD 0.
    layout.imageBytes = m_bHasImageData && m_ImageData.GetData() ? m_ImageData.GetValidCount() : 0;
    if (layout.imageBytes > 0) {
        if (m_bImageDataJpeg)
            note(SetLong(ifd0, kTagJPEGInterchangeFormat, 0));
        else
            note(SetLongValues(ifd0, kTagStripOffsets, RowOffsets(0, 0, m_nImageDataHeight)));
    }
    // Thumbnail block of IFD 1.
    QanZTiffExifIFD* ifd1 = IFDAt(kListMain, 1);
    const int32_t thumbnailBytes = m_Thumbnail.GetData() ? m_Thumbnail.GetValidCount() : 0;
    if (ifd1 && m_bThumbnailEnabled && thumbnailBytes > 0) {
        layout.thumbnailBytes = thumbnailBytes;
        if (m_bThumbnailJpeg)
            note(SetLong(ifd1, kTagJPEGInterchangeFormat, 0));
        else
            note(SetLongValues(ifd1, kTagStripOffsets, RowOffsets(0, 0, m_nThumbnailHeight)));
    }

    // Positions; the sizes are final now.
    auto sizeOf = [](QanZTiffExifIFD* ifd) -> int64_t { return ifd ? ifd->GetSize() : 0; };
    int64_t p = kHeaderSize;
    layout.mainIFDs.push_back(p);
    p += sizeOf(ifd0);
    if (layout.hasExif) {
        layout.exif = p;
        p += sizeOf(exif0);
        if (layout.hasInterop) {
            layout.interop = p;
            p += sizeOf(interop0);
        }
    }
    if (layout.hasGPS) {
        layout.gps = p;
        p += sizeOf(gps0);
    }
    for (int32_t k = 0; k < GetSubIFDCount(); ++k) {
        layout.subs.push_back(p);
        p += sizeOf(IFDAt(kListSub, k));
        if (k == 1 && layout.subImageMode) {
            layout.subImage = p;
            p += layout.subImageBytes;
        }
    }
    layout.image = p;
    p += layout.imageBytes;
    for (int32_t i = 1; i < GetIFDCount(); ++i) {
        p = AlignEven(p);
        layout.mainIFDs.push_back(p);
        p += sizeOf(IFDAt(kListMain, i));
        if (i == 1) {
            layout.thumbnail = p;
            p += layout.thumbnailBytes;
        }
    }
    layout.total = p;
    return result;
}

int32_t QanZTiffExif::PrepareLinkTags()
{
    Layout layout;
    PlanLayout(layout);
    return layout.total > INT32_MAX ? -1 : static_cast<int32_t>(layout.total);
}

int16_t QanZTiffExif::Write(QanZStorage* storage)
{
    if (!storage)
        return -1;
    const int32_t headerPosition = storage->GetPos();
    if (headerPosition < 0)
        return -1;
    // The model as it was, for a write that fails: its value offsets must keep
    // naming the bytes of the file it was read from.
    QanZTiffExifIFDList saved[5];
    for (int32_t kind = kListMain; kind <= kListGPS; ++kind)
        saved[kind] = *ListOf(kind);

    QanZStorageMemoryWrite memory;
    memory.SetGrowSize(kMemoryGrowth);
    int16_t code = WriteStructure(&memory);
    if (code == 0) {
        const int32_t size = memory.GetSize();
        code = size > 0 && memory.GetBuffer() ? storage->WriteBytes(memory.GetBuffer(), size) : -1;
    }
    if (code != 0) {
        for (int32_t kind = kListMain; kind <= kListGPS; ++kind)
            *ListOf(kind) = saved[kind];
        return code;
    }
    m_nTiffHeaderOffset = headerPosition;
    return 0;
}

int16_t QanZTiffExif::WriteStructure(QanZStorage* memory)
{
    Layout layout;
    const int16_t planned = PlanLayout(layout);
    uint8_t header[kHeaderSize];
    header[0] = header[1] = m_bBigEndian ? 'M' : 'I';
    SetINT16U(header + 2, m_nMagicNumber, m_bBigEndian);
    SetINT32U(header + 4, GetIFDCount() > 0 ? kHeaderSize : 0, m_bBigEndian);
    if (GetIFDCount() == 0)
        return memory->WriteBytes(header, kHeaderSize);
    if (planned != 0)
        return planned;
    if (layout.total > INT32_MAX)
        return -1;

    // Link tags; their type and count were fixed by the plan.
    QanZTiffExifIFD* ifd0 = IFDAt(kListMain, 0);
    int16_t code = 0;
    auto note = [&code](int16_t c) {
        if (code == 0 && c != 0)
            code = c;
    };
    if (layout.hasExif) {
        note(SetLong(ifd0, kTagExifIFD, static_cast<uint32_t>(layout.exif)));
        if (layout.hasInterop)
            note(SetLong(IFDAt(kListExif, 0), kTagInteroperabilityIFD, static_cast<uint32_t>(layout.interop)));
    }
    if (layout.hasGPS)
        note(SetLong(ifd0, kTagGPSInfo, static_cast<uint32_t>(layout.gps)));
    if (layout.hasSub) {
        std::vector<uint32_t> subs;
        for (int64_t position : layout.subs)
            subs.push_back(static_cast<uint32_t>(position));
        note(SetLongValues(ifd0, kTagSubIFDs, subs));
        if (layout.subImageMode)
            note(SetLong(IFDAt(kListSub, 1), kTagStripOffsets, static_cast<uint32_t>(layout.subImage)));
    }
    if (layout.imageBytes > 0) {
        if (m_bImageDataJpeg)
            note(SetLong(ifd0, kTagJPEGInterchangeFormat, static_cast<uint32_t>(layout.image)));
        else
            note(SetLongValues(ifd0, kTagStripOffsets,
                               RowOffsets(layout.image, m_nImageDataWidth, m_nImageDataHeight)));
    }
    if (layout.thumbnailBytes > 0) {
        QanZTiffExifIFD* ifd1 = IFDAt(kListMain, 1);
        if (m_bThumbnailJpeg)
            note(SetLong(ifd1, kTagJPEGInterchangeFormat, static_cast<uint32_t>(layout.thumbnail)));
        else
            note(SetLongValues(ifd1, kTagStripOffsets,
                               RowOffsets(layout.thumbnail, m_nThumbnailWidth, m_nThumbnailHeight)));
    }
    if (code != 0)
        return code;

    code = memory->WriteBytes(header, kHeaderSize);
    // Writes one IFD at its planned position; gap is what lies between its
    // values and the next main IFD.
    auto writeIFD = [&](QanZTiffExifIFD* ifd, int64_t position, bool last, int64_t gap) -> int16_t {
        if (memory->GetPos() != position || gap < 0 || gap > INT32_MAX)
            return -1;
        // The buffer's first byte stands at the IFD's position relative to the
        // header, so the header lies at minus that position.
        QanZBufferINT8U bytes;
        int16_t written = ifd->WriteToBuffer(bytes, m_bBigEndian, -static_cast<int32_t>(position), last,
                                             static_cast<int32_t>(gap));
        if (written == 0)
            written = memory->WriteBytes(bytes.GetData(), bytes.GetValidCount());
        if (written == 0)
            ifd->offset = static_cast<int32_t>(position);
        return written;
    };
    auto writeData = [&](const QanZBufferINT8U& data, int32_t size) -> int16_t {
        return size > 0 ? memory->WriteBytes(data.GetData(), size) : 0;
    };
    auto padTo = [&](int64_t position) -> int16_t {
        static constexpr uint8_t kZero = 0;
        const int32_t at = memory->GetPos();
        if (at == position)
            return 0;
        return at + 1 == position ? memory->WriteBytes(&kZero, 1) : -1;
    };

    const int32_t mainCount = GetIFDCount();
    const int64_t size0 = ifd0->GetSize();
    const int64_t gap0 = mainCount > 1 ? layout.mainIFDs[1] - (kHeaderSize + size0) : 0;
    if (code == 0)
        code = writeIFD(ifd0, kHeaderSize, mainCount == 1, gap0);
    if (code == 0 && layout.hasExif)
        code = writeIFD(IFDAt(kListExif, 0), layout.exif, true, 0);
    if (code == 0 && layout.hasInterop)
        code = writeIFD(IFDAt(kListInterop, 0), layout.interop, true, 0);
    if (code == 0 && layout.hasGPS)
        code = writeIFD(IFDAt(kListGPS, 0), layout.gps, true, 0);
    for (size_t k = 0; code == 0 && k < layout.subs.size(); ++k) {
        code = writeIFD(IFDAt(kListSub, static_cast<int32_t>(k)), layout.subs[k], true, 0);
        if (code == 0 && k == 1 && layout.subImageMode)
            code = writeData(m_SubIFDImage, layout.subImageBytes);
    }
    if (code == 0)
        code = writeData(m_ImageData, layout.imageBytes);
    for (int32_t i = 1; code == 0 && i < mainCount; ++i) {
        QanZTiffExifIFD* ifd = IFDAt(kListMain, i);
        const int64_t position = layout.mainIFDs[i];
        const bool last = i == mainCount - 1;
        const int64_t end = position + ifd->GetSize() + (i == 1 ? layout.thumbnailBytes : 0);
        code = padTo(position);
        if (code == 0)
            code = writeIFD(ifd, position, last, last ? 0 : layout.mainIFDs[i + 1] - (position + ifd->GetSize()));
        if (code == 0 && i == 1)
            code = writeData(m_Thumbnail, layout.thumbnailBytes);
        if (code == 0 && memory->GetPos() != end)
            code = -1;
    }
    if (code == 0 && memory->GetPos() != layout.total)
        code = -1;
    if (code != 0)
        return code;

    // Every written tag now stands at its list index in the file.
    std::vector<QanZTiffExifIFD*> written;
    for (int32_t i = 0; i < mainCount; ++i)
        written.push_back(IFDAt(kListMain, i));
    if (layout.hasExif)
        written.push_back(IFDAt(kListExif, 0));
    if (layout.hasInterop)
        written.push_back(IFDAt(kListInterop, 0));
    if (layout.hasGPS)
        written.push_back(IFDAt(kListGPS, 0));
    for (size_t k = 0; k < layout.subs.size(); ++k)
        written.push_back(IFDAt(kListSub, static_cast<int32_t>(k)));
    for (QanZTiffExifIFD* ifd : written) {
        for (int32_t i = 0; i < ifd->entryCount; ++i) {
            if (QanZTiffExifTag* tag = ifd->tags.GetAt(i))
                tag->entryIndex = i;
        }
    }
    return 0;
}

// --- In-place updates -------------------------------------------------------------

int16_t QanZTiffExif::UpdateListTagInFile(int32_t listKind, QanZStorage* storage, const QanZTiffExifTag& tag,
                                          int32_t n)
{
    if (!storage)
        return -1;
    QanZTiffExifIFD* ifd = IFDAt(listKind, n);
    QanZTiffExifTag stored;
    int32_t index = -1;
    if (!ifd || ifd->FindTag(&stored, tag.tagId, &index) != 0)
        return -1;
    int64_t padded = 0;
    const bool outOfLine = stored.GetValueByteSize(&padded);
    if (stored.valueOffset == 0 || stored.type != tag.type || stored.count != tag.count ||
        GetTypeSize(stored.type) <= 0 || padded <= 0 || padded > INT32_MAX)
        return -1;

    // The entry on disk must be the one the object recorded: same id, type and
    // count, and for an out-of-line value the same offset. Otherwise the file
    // changed, or the object does not describe it, and nothing is written.
    const int32_t entryNumber = stored.entryIndex >= 0 ? stored.entryIndex : index;
    const int64_t entryPosition =
        static_cast<int64_t>(ifd->offset) + 2 + static_cast<int64_t>(entryNumber) * kEntrySize;
    if (!outOfLine && static_cast<int64_t>(stored.valueOffset) != entryPosition + 8)
        return -1;
    const int64_t entryAt = static_cast<int64_t>(m_nTiffHeaderOffset) + entryPosition;
    const int64_t valueAt = static_cast<int64_t>(m_nTiffHeaderOffset) + stored.valueOffset;
    const int32_t storageSize = storage->GetSize();
    const int64_t valueEnd = valueAt + (outOfLine ? stored.GetValueSize() : padded);
    if (entryAt < 0 || valueEnd > INT32_MAX ||
        (storageSize > 0 && (entryAt + kEntrySize > storageSize || valueEnd > storageSize)))
        return -1;
    uint8_t entry[kEntrySize];
    if (storage->Seek(static_cast<int32_t>(entryAt), QanZStorage::kSeekBegin) != 0 ||
        storage->ReadBytes(entry, kEntrySize) != 0)
        return -1;
    if (GetINT16U(entry, m_bBigEndian) != stored.tagId || GetINT16U(entry + 2, m_bBigEndian) != stored.type ||
        GetINT32U(entry + 4, m_bBigEndian) != stored.count ||
        (outOfLine && GetINT32U(entry + 8, m_bBigEndian) != stored.valueOffset))
        return -1;

    QanZBufferINT8U bytes;
    int32_t length = 0;
    if (!bytes.Alloc(static_cast<int32_t>(padded), true) ||
        tag.GetValueForFile(bytes.GetData(), &length, m_bBigEndian) != 0 || length != padded)
        return -1;
    // An out-of-line value is rewritten without its pad byte: a writer that did
    // not pad may have put the next value right behind it.
    const int32_t count = outOfLine ? static_cast<int32_t>(stored.GetValueSize()) : length;
    if (storage->Seek(static_cast<int32_t>(valueAt), QanZStorage::kSeekBegin) != 0)
        return -1;
    const int16_t written = storage->WriteBytes(bytes.GetData(), count);
    if (written != 0)
        return written;
    // The replacement keeps the recorded place of the value.
    QanZTiffExifTag replacement;
    replacement.Copy(tag);
    replacement.valueOffset = stored.valueOffset;
    replacement.entryIndex = stored.entryIndex;
    return ifd->SetTagAt(replacement, index);
}

int16_t QanZTiffExif::UpdateTagInFile(QanZStorage* storage, const QanZTiffExifTag& tag, int32_t n)
{
    return UpdateListTagInFile(kListMain, storage, tag, n);
}

int16_t QanZTiffExif::UpdateSubIFDTagInFile(QanZStorage* storage, const QanZTiffExifTag& tag, int32_t n)
{
    return UpdateListTagInFile(kListSub, storage, tag, n);
}

int16_t QanZTiffExif::UpdateExifTagInFile(QanZStorage* storage, const QanZTiffExifTag& tag, int32_t n)
{
    return UpdateListTagInFile(kListExif, storage, tag, n);
}

int16_t QanZTiffExif::UpdateOrientationInFile(QanZStorage* storage, int32_t orientation, bool combine,
                                              int32_t* result)
{
    QanZTiffExifTag stored;
    if (GetTag(&stored, 0, kTagOrientation, nullptr) != 0)
        return -1;
    int32_t v = orientation;
    if (combine) {
        int32_t current = 0;
        const int16_t code = stored.GetValueAsInt(&current, 0);
        if (code != 0)
            return code;
        v = CombineOrientation(current, orientation);
        // An orientation outside 1..8 has no composition; nothing is written.
        if (v < 0)
            return -1;
    }
    // Only the eight orientations exist: a SHORT would store any other value
    // truncated or wrapped.
    if (!IsValidOrientation(v))
        return -1;
    QanZTiffExifTag tag;
    if (tag.SetSHORT(kTagOrientation, v) != 0)
        return -1;
    const int16_t code = UpdateTagInFile(storage, tag, 0);
    if (code != 0)
        return code;
    if (result)
        *result = v;
    return 0;
}

// --- UserComment -------------------------------------------------------------------

int16_t QanZTiffExif::SetUserCommentUnicode(const QanZString& text)
{
    QanZUnicode unicode;
    const int16_t code = unicode.SetString(text.GetText(), text.GetCodePage());
    if (code != 0)
        return code;
    const int64_t units = unicode.GetLength();
    const int64_t size = units * 2 + 12;
    if (size > INT32_MAX || !IFDAt(kListExif, 0))
        return -1;
    std::vector<uint8_t> bytes(static_cast<size_t>(size), 0);
    static constexpr uint8_t kHeader[10] = {'U', 'N', 'I', 'C', 'O', 'D', 'E', 0, 0xFF, 0xFE};
    std::memcpy(bytes.data(), kHeader, sizeof kHeader);
    const char16_t* utf16 = unicode.GetText();
    for (int64_t i = 0; i < units; ++i) {
        bytes[10 + 2 * i] = static_cast<uint8_t>(utf16[i] & 0xFF);
        bytes[11 + 2 * i] = static_cast<uint8_t>(utf16[i] >> 8);
    }
    QanZTiffExifTag tag;
    if (tag.SetUNDEFINED(kTagUserComment, bytes.data(), static_cast<int32_t>(size)) != 0)
        return -1;
    return SetExifTag(tag, 0);
}
