// The reader: a TIFF structure, or a JPEG file whose APP segments carry the Exif
// TIFF structure, the XMP packet, the ICC profile and the private data blocks,
// into the five IFD lists and the blocks of the model.
#include <algorithm>
#include <climits>
#include <iterator>
#include <cmath>
#include <cstring>
#include <set>
#include <vector>

#include "qanbasiclibs/qanz/formats/QanZIptcRecord.h"
#include "qanbasiclibs/qanz/formats/QanZPSImageResource.h"
#include "qanbasiclibs/qanz/metadata/QanZTiffExif.h"
#include "qanbasiclibs/qany/storage/QanZStorage.h"

namespace {

// The Exif APP1 signature; only its first five bytes are compared.
constexpr uint8_t kExifSignature[5] = {'E', 'x', 'i', 'f', 0};
// The XMP APP1 signature: the namespace identifier with its NUL.
constexpr char kXmpSignature[] = "http://ns.adobe.com/xap/1.0/";
constexpr int32_t kXmpSignatureSize = sizeof kXmpSignature; // 29, the NUL included
constexpr char kIccSignature[12] = "ICC_PROFILE";
constexpr char kCamYYSignature[12] = "QANRAWCAMYY";
constexpr char kCamCCSignature[12] = "QANRAWCAMCC";

// Layout of the private APP2 blocks: chunk 1 carries the block information,
// every later chunk a fixed share of the data.
constexpr int32_t kCamYYInfoSize = 52;
constexpr int32_t kCamYYChunkData = 65465;
constexpr int32_t kCamCCInfoSize = 44;
constexpr int32_t kCamCCChunkData = 65473;
constexpr int32_t kCamChunkUnit = 65536;

// JPEG data read as an IFD offset ends the main chain.
constexpr uint32_t kJpegDataAsOffset = 0xFFD8FFDB;

// Tags of the Exif IFD of Exif 2.2 (with Gamma) that a TIFF without an Exif
// pointer may carry in IFD 0; Read gathers them into an Exif IFD of its own.
// Ascending.
constexpr uint16_t kExifTagSet[] = {
    33434, 33437, 34850, 34852, 34855, 34856, 36864, 36867, 36868, 37121, 37122, 37377, 37378, 37379, 37380,
    37381, 37382, 37383, 37384, 37385, 37386, 37396, 37500, 37510, 37520, 37521, 37522, 40960, 40961, 40962,
    40963, 40964, 40965, 41483, 41484, 41486, 41487, 41488, 41492, 41493, 41495, 41728, 41729, 41730, 41985,
    41986, 41987, 41988, 41989, 41990, 41991, 41992, 41993, 41994, 41995, 41996, 42016, 42240,
};

bool IsSofMarker(uint8_t m)
{
    return m >= 0xC0 && m <= 0xCF && m != 0xC4 && m != 0xC8 && m != 0xCC;
}

int16_t SeekAbsolute(QanZStorage* storage, int64_t position)
{
    if (position < 0 || position > INT32_MAX)
        return -1;
    return storage->Seek(static_cast<int32_t>(position), QanZStorage::kSeekBegin);
}

// The storage's size, or -1 when it does not know it.
int64_t KnownSize(QanZStorage* storage)
{
    const int32_t size = storage->GetSize();
    return size > 0 ? size : -1;
}

bool InsideStorage(int64_t limit, int64_t start, int64_t size)
{
    return start >= 0 && size >= 0 && (limit < 0 || start + size <= limit);
}

// Places one chunk of a private block. Chunk 1 makes the block (chunks × 64 KiB);
// a later chunk goes to its place. Chunks that do not fit a block made by chunk 1
// (number 0, beyond the count, before chunk 1, or running past the block) are
// left out. -1 only when the block cannot be allocated.
int16_t PlaceCamChunk(QanZBufferINT8U& block, int32_t number, int32_t total, const uint8_t* data, int32_t size,
                      int32_t infoSize, int32_t chunkData)
{
    if (number == 1) {
        if (total < 1)
            return 0;
        if (!block.Alloc(total * kCamChunkUnit, true))
            return -1;
        std::memset(block.GetData(), 0, static_cast<size_t>(block.GetCount()));
        if (size <= block.GetCount())
            std::memcpy(block.GetData(), data, static_cast<size_t>(size));
        return 0;
    }
    if (number < 2 || !block.GetData())
        return 0;
    const int64_t chunks = block.GetCount() / kCamChunkUnit;
    const int64_t place = static_cast<int64_t>(number - 1) * chunkData + infoSize;
    if (number > chunks || place + size > block.GetCount())
        return 0;
    std::memcpy(block.GetData() + place, data, static_cast<size_t>(size));
    return 0;
}

// Files are taken as gamma-encoded with this exponent.
constexpr double kFileGamma = 2.2;

// The white level of the file read: 255 for JPEG; for TIFF, from main IFD 0,
// MaxSampleValue (SHORT), else the white of ReferenceBlackWhite (LONG), else
// the largest value of BitsPerSample bits, else 255.
double WhiteLevelOf(QanZTiffExif& model)
{
    if (!model.m_bTiff)
        return 255.0;
    QanZBuffer<uint16_t> maxSample;
    if (model.GetMaxSampleValue(maxSample, 0) == 0 && maxSample.GetCount() >= 1)
        return maxSample.GetData()[0];
    QanZBuffer<uint32_t> blackWhite;
    if (model.GetReferenceBlackWhite(blackWhite, 0) == 0 && blackWhite.GetCount() >= 2)
        return blackWhite.GetData()[1];
    const int32_t bits = model.GetBitsPerSample(0);
    // Wider than any sample a TIFF file holds: the shift would leave 32 bits.
    if (bits > 0 && bits <= 32)
        return std::ldexp(1.0, bits) - 1.0;
    return 255.0;
}

} // namespace

void QanZTiffExif::ClearReadData()
{
    DeleteAll();
    m_bHasImageData = false;
    m_bImageDataJpeg = false;
    m_nImageDataWidth = 0;
    m_nImageDataHeight = 0;
    m_ImageData.DeleteFunc();
    m_bThumbnailJpeg = false;
    m_nThumbnailWidth = 0;
    m_nThumbnailHeight = 0;
    m_Thumbnail.DeleteFunc();
    SetIptc(nullptr);
    m_bIptcAsLong = false;
    m_IccProfile.DeleteFunc();
    m_XmpSegment.DeleteFunc();
    m_CamYYSegment.DeleteFunc();
    m_CamCCSegment.DeleteFunc();
    m_MakerNoteObject = QanZObjContainer<QanZTiffExif>();
    m_nFileKind = -1;
    m_nRawFileKind = -1;
    m_bHasExifIFD = false;
    for (double& v : m_LensSpec)
        v = 0.0;
    m_bBigEndian = true;
    m_bTiff = true;
    m_nMagicNumber = 42;
    m_nJpegStart = -1;
    m_nExifSegmentLength = -1;
    m_nExifSegmentStart = -1;
    m_nJpegWidth = 0;
    m_nJpegHeight = 0;
    m_nTiffHeaderOffset = 0;
    m_bHasSubIFDImage = false;
    m_SubIFDImage.DeleteFunc();
    m_SubIFDImageIFD.DeleteAllTags();
}

bool QanZTiffExif::HoldsReadData()
{
    auto held = [](const QanZBufferINT8U& b) { return b.GetData() && b.GetValidCount() > 0; };
    return GetIFDCount() > 0 || held(m_XmpSegment) || held(m_IccProfile) || held(m_CamYYSegment) ||
           held(m_CamCCSegment) || m_pIptc != nullptr;
}

int16_t QanZTiffExif::Read(QanZStorage* storage)
{
    if (!storage)
        return -1;
    // Nothing of a file read before survives, whatever this read finds.
    ClearReadData();
    const int32_t start = storage->GetPos();
    if (start < 0)
        return -1;
    uint8_t soi[2];
    int16_t code = storage->ReadBytes(soi, 2);
    if (code != 0)
        return code;

    // A damaged part (a directory, the thumbnail, the rest of a JPEG file) is
    // left out and the read goes on; it then ends with kReadIncomplete.
    bool incomplete = false;
    bool tiffStructure = true;
    if (soi[0] != 0xFF || soi[1] != 0xD8) {
        m_bTiff = true;
        m_nTiffHeaderOffset = start;
        code = storage->Seek(start, QanZStorage::kSeekBegin);
        if (code != 0)
            return code;
    } else {
        m_bTiff = false;
        m_nJpegStart = start;
        bool exifFound = false;
        int32_t tiffHeader = 0;
        code = ReadJpegSegments(storage, &exifFound, &tiffHeader);
        if (code != 0) {
            // The segments before the damage still count.
            if (!exifFound && !HoldsReadData())
                return code;
            incomplete = true;
        }
        if (exifFound) {
            m_nTiffHeaderOffset = tiffHeader;
            if (storage->Seek(tiffHeader, QanZStorage::kSeekBegin) != 0) {
                exifFound = false;
                incomplete = true;
            }
        }
        tiffStructure = exifFound;
    }

    if (tiffStructure) {
        code = ReadTiffParts(storage, &incomplete);
        if (code != 0) {
            // A JPEG file whose Exif structure is unreadable may still hold XMP,
            // ICC or IPTC data.
            if (m_bTiff || !HoldsReadData())
                return code;
            DeleteAll();
            incomplete = true;
        }
    }

    if (GetFileKind() == -1)
        SetFileKind(m_bTiff ? kFileKindTiff : kFileKindJpeg);
    if (GetMakerNotePass())
        ReadMakerNote(storage);
    m_ColorProfile.SetGamma(kFileGamma, WhiteLevelOf(*this), nullptr, 100.0, 1.0, 1.0, 1.0);
    return incomplete ? kReadIncomplete : 0;
}

int16_t QanZTiffExif::ReadTiffHeader(QanZStorage* storage, int32_t defaultOrder, uint32_t* firstOffset)
{
    uint8_t header[8];
    const int16_t code = storage->ReadBytes(header, 8);
    if (code != 0)
        return code;
    if (header[0] == 'I' && header[1] == 'I')
        m_bBigEndian = false;
    else if (header[0] == 'M' && header[1] == 'M')
        m_bBigEndian = true;
    else if (defaultOrder == 0 || defaultOrder == 1)
        m_bBigEndian = defaultOrder == 1;
    else
        return -1;
    m_nMagicNumber = GetINT16U(header + 2, m_bBigEndian);
    // BigTIFF (magic 43) has 8-byte offsets this model cannot hold.
    if (m_nMagicNumber == kMagicBigTiff)
        return kErrUnsupportedFormat;
    *firstOffset = GetINT32U(header + 4, m_bBigEndian);
    return 0;
}

int16_t QanZTiffExif::ReadTiffParts(QanZStorage* storage, bool* incomplete)
{
    uint32_t first = 0;
    int16_t code = ReadTiffHeader(storage, -1, &first);
    if (code != 0)
        return code;
    DeleteAllIFDs();
    ReadBudget budget = BudgetOf(storage);
    code = ReadMainChain(storage, first, true, budget, incomplete);
    if (code != 0)
        return code;
    ReadLinkedIFDs(storage, budget, incomplete);
    if (ReadThumbnail(storage) != 0) {
        // The thumbnail's IFD may still describe the file; its bytes are gone.
        m_Thumbnail.DeleteFunc();
        *incomplete = true;
    }
    if (m_bTiff && ReadTiffBlocks() != 0)
        *incomplete = true;
    return 0;
}

int16_t QanZTiffExif::ReadJpegSegments(QanZStorage* storage, bool* exifFound, int32_t* tiffHeader)
{
    QanZListTemplate<QanZBufferINT8U> iccChunks;
    // The segments up to a damaged one stay read: the ICC chunks found so far are
    // joined whatever the walk's end.
    auto walk = [&]() -> int16_t {
        uint8_t marker[4];
        int16_t code = storage->ReadBytes(marker, 2);
        if (code != 0)
            return code;
        for (;;) {
            if (marker[0] != 0xFF)
                return -1;
            const uint8_t m = marker[1];
            int32_t length = 2; // counts the length field itself
            if (m < 0xD0 || m > 0xD9) {
                if (m == 0x00 || m == 0xFF)
                    return -1;
                code = storage->ReadBytes(marker + 2, 2);
                if (code != 0)
                    return code;
                length = (marker[2] << 8) | marker[3];
                if (length < 2)
                    return -1;
            } else {
                marker[2] = marker[3] = 0;
            }
            if (m == 0xDA || m == 0xD9)
                return 0;
            const int32_t dataSize = length - 2;

            if (m == 0xE1) {
                const int32_t p = storage->GetPos();
                if (p < 0)
                    return -1;
                uint8_t signature[6];
                code = storage->ReadBytes(signature, 6);
                if (code != 0)
                    return code;
                if (std::memcmp(signature, kExifSignature, sizeof kExifSignature) == 0) {
                    // A later Exif segment is ignored.
                    if (!*exifFound) {
                        *exifFound = true;
                        *tiffHeader = p + 6;
                        m_nExifSegmentStart = p - 4;
                        m_nExifSegmentLength = length + 2;
                    }
                } else if (dataSize >= kXmpSignatureSize && storage->Seek(p, QanZStorage::kSeekBegin) == 0) {
                    QanZBufferINT8U data;
                    if (data.Alloc(dataSize, true) && storage->ReadBytes(data.GetData(), dataSize) == 0 &&
                        std::memcmp(data.GetData(), kXmpSignature, kXmpSignatureSize) == 0) {
                        const int32_t packet = dataSize - kXmpSignatureSize;
                        if (packet > 0 && m_XmpSegment.Alloc(packet, true))
                            std::memcpy(m_XmpSegment.GetData(), data.GetData() + kXmpSignatureSize,
                                        static_cast<size_t>(packet));
                        else
                            m_XmpSegment.DeleteFunc();
                    }
                }
                code = storage->Seek(p + dataSize, QanZStorage::kSeekBegin);
                if (code != 0)
                    return code;
            } else if (m == 0xE2) {
                const int32_t p = storage->GetPos();
                if (p < 0)
                    return -1;
                uint8_t header[14];
                code = storage->ReadBytes(header, 14);
                if (code != 0)
                    return code;
                const int32_t chunkSize = length - 16;
                const bool icc = std::memcmp(header, kIccSignature, 12) == 0;
                const bool camYY = std::memcmp(header, kCamYYSignature, 12) == 0;
                const bool camCC = std::memcmp(header, kCamCCSignature, 12) == 0;
                if (chunkSize > 0 && (icc || camYY || camCC)) {
                    QanZBufferINT8U chunk;
                    if (!chunk.Alloc(chunkSize, true))
                        return -1;
                    code = storage->ReadBytes(chunk.GetData(), chunkSize);
                    if (code != 0)
                        return code;
                    if (icc) {
                        // The chunk keeps its number and count in front of its data
                        // until the profile is assembled.
                        QanZBufferINT8U numbered;
                        if (!numbered.Alloc(chunkSize + 2, true))
                            return -1;
                        numbered.GetData()[0] = header[12];
                        numbered.GetData()[1] = header[13];
                        std::memcpy(numbered.GetData() + 2, chunk.GetData(), static_cast<size_t>(chunkSize));
                        if (!iccChunks.AddTail(numbered))
                            return -1;
                    } else if (camYY) {
                        code = PlaceCamChunk(m_CamYYSegment, header[12], header[13], chunk.GetData(), chunkSize,
                                             kCamYYInfoSize, kCamYYChunkData);
                    } else {
                        code = PlaceCamChunk(m_CamCCSegment, header[12], header[13], chunk.GetData(), chunkSize,
                                             kCamCCInfoSize, kCamCCChunkData);
                    }
                    if (code != 0)
                        return code;
                }
                code = storage->Seek(p + dataSize, QanZStorage::kSeekBegin);
                if (code != 0)
                    return code;
            } else if (m == 0xED) {
                const int32_t p = storage->GetPos();
                if (p < 0)
                    return -1;
                if (dataSize > 0) {
                    QanZBufferINT8U data;
                    if (data.Alloc(dataSize, true)) {
                        code = storage->ReadBytes(data.GetData(), dataSize);
                        if (code != 0)
                            return code;
                        ReadPhotoshopIptc(data.GetData(), dataSize);
                    }
                }
                code = storage->Seek(p + dataSize, QanZStorage::kSeekBegin);
                if (code != 0)
                    return code;
            } else if (m == 0xE3 || m == 0xE7) {
                const int32_t p = storage->GetPos();
                if (p < 0)
                    return -1;
                // The hooks' answers do not matter: the segment is skipped below.
                if (m == 0xE3)
                    ReadApp3Segment(storage, marker);
                else
                    ReadApp7Segment(storage, marker);
                code = storage->Seek(p + dataSize, QanZStorage::kSeekBegin);
                if (code != 0)
                    return code;
            } else if (IsSofMarker(m)) {
                if (dataSize < 8)
                    return -1;
                if (storage->GetPos() < 0)
                    return -1;
                uint8_t frame[8];
                code = storage->ReadBytes(frame, 8);
                if (code == 0)
                    code = storage->Seek(dataSize - 8, QanZStorage::kSeekCurrent);
                if (code != 0)
                    return code;
                m_nJpegHeight = (frame[1] << 8) | frame[2];
                m_nJpegWidth = (frame[3] << 8) | frame[4];
            } else if (dataSize > 0) {
                code = storage->Seek(dataSize, QanZStorage::kSeekCurrent);
                if (code != 0)
                    return code;
            }
            code = storage->ReadBytes(marker, 2);
            if (code != 0)
                return code;
        }
    };
    const int16_t walked = walk();
    if (iccChunks.GetCount() > 0) {
        const int16_t code = AssembleIccProfile(iccChunks);
        if (code != 0 && walked == 0)
            return code;
    }
    return walked;
}

// An APP13 payload: "Photoshop 3.0", NUL, image-resource blocks; the IPTC record
// is resource 1028. A payload that does not parse adds nothing.
void QanZTiffExif::ReadPhotoshopIptc(const uint8_t* data, int32_t size)
{
    static constexpr char kPhotoshopSignature[] = "Photoshop 3.0"; // 14 bytes with its NUL
    if (size < static_cast<int32_t>(sizeof kPhotoshopSignature) ||
        std::memcmp(data, kPhotoshopSignature, sizeof kPhotoshopSignature) != 0)
        return;
    QanZPSImageResource resources;
    if (resources.SetFromBytes(data + sizeof kPhotoshopSignature,
                               size - static_cast<int32_t>(sizeof kPhotoshopSignature)) != 0)
        return;
    QanZIptcRecord* record = resources.GetIptcRecord();
    if (record) {
        SetIptc(record);
        delete record;
    }
}

int16_t QanZTiffExif::AssembleIccProfile(QanZListTemplate<QanZBufferINT8U>& chunks)
{
    // Chunks are joined by their numbers, 1 to the count the first one declares.
    // A number met again is a copy of the same chunk: the first copy is kept, as
    // other readers do. Chunks of another count or number are no part of the
    // profile; a number that never comes leaves no whole profile.
    const int32_t n = chunks.GetCount();
    const QanZBufferINT8U* first = chunks.GetAt(0);
    const int32_t count = first ? first->GetData()[1] : 0;
    if (count < 1)
        return 0;
    std::vector<const QanZBufferINT8U*> ordered(static_cast<size_t>(count), nullptr);
    for (int32_t i = 0; i < n; ++i) {
        const QanZBufferINT8U* chunk = chunks.GetAt(i);
        const int32_t number = chunk->GetData()[0];
        if (chunk->GetData()[1] != count || number < 1 || number > count || ordered[number - 1])
            continue;
        ordered[number - 1] = chunk;
    }
    int64_t total = 0;
    for (const QanZBufferINT8U* chunk : ordered) {
        if (!chunk)
            return 0;
        total += chunk->GetValidCount() - 2;
    }
    QanZBufferINT8U profile;
    if (total > INT32_MAX || !profile.Alloc(static_cast<int32_t>(total), true))
        return -1;
    int64_t at = 0;
    for (const QanZBufferINT8U* chunk : ordered) {
        const int32_t size = chunk->GetValidCount() - 2;
        std::memcpy(profile.GetData() + at, chunk->GetData() + 2, static_cast<size_t>(size));
        at += size;
    }
    return SetBuffer(&profile);
}

QanZTiffExif::ReadBudget QanZTiffExif::BudgetOf(QanZStorage* storage)
{
    ReadBudget budget;
    const int64_t size = KnownSize(storage);
    if (size >= 0) {
        budget.entries = size / kEntrySize;
        budget.valueBytes = size;
    }
    return budget;
}

int16_t QanZTiffExif::ReadListIFD(QanZStorage* storage, int32_t listKind, int64_t offset, bool withHook,
                                  ReadBudget& budget)
{
    QanZTiffExifIFDList* list = ListOf(listKind);
    if (!list)
        return -1;
    const int16_t sought = SeekAbsolute(storage, static_cast<int64_t>(m_nTiffHeaderOffset) + offset);
    if (sought != 0)
        return sought;
    const int32_t n = list->GetCount();
    if (!list->AddTail(QanZTiffExifIFD()))
        return -1;
    QanZTiffExifIFD* ifd = list->GetAt(n);
    if (withHook)
        PrepareIFDRead(ifd, n, listKind);
    int16_t code = ifd->Read(storage, m_bBigEndian, m_nTiffHeaderOffset, true, 0, true, INT_MAX, false);
    if (code == 0) {
        budget.entries -= ifd->storedEntryCount > 0 ? ifd->storedEntryCount : 0;
        for (int32_t i = 0; i < ifd->entryCount; ++i) {
            const QanZTiffExifTag* tag = ifd->tags.GetAt(i);
            if (tag && tag->HasData() && tag->GetValueSize() > kInlineValueSize)
                budget.valueBytes -= tag->GetValueSize();
        }
        if (budget.entries < 0 || budget.valueBytes < 0)
            code = -1;
    }
    if (code != 0) {
        DeleteIFDOf(listKind, n);
        return code;
    }
    return 0;
}

int16_t QanZTiffExif::ReadMainChain(QanZStorage* storage, uint32_t firstOffset, bool withHooks, ReadBudget& budget,
                                    bool* incomplete)
{
    // Every IFD of the chain is read once: a next offset that leads back to any
    // IFD already read ends the chain.
    std::set<uint32_t> visited;
    uint32_t at = firstOffset;
    while (at != 0 && visited.insert(at).second) {
        const int16_t code = ReadListIFD(storage, kListMain, at, withHooks, budget);
        if (code != 0) {
            // IFD 0 is the file's own description: without it nothing is usable.
            // A later IFD that cannot be read ends the chain.
            if (GetIFDCount() == 0 || !incomplete)
                return code;
            *incomplete = true;
            break;
        }
        uint8_t next[4];
        if (storage->ReadBytes(next, 4) != 0)
            break;
        at = GetINT32U(next, m_bBigEndian);
        if (at == kJpegDataAsOffset)
            break;
    }
    return 0;
}

void QanZTiffExif::ReadLinkedIFDs(QanZStorage* storage, ReadBudget& budget, bool* incomplete)
{
    QanZTiffExifTag tag;
    // A directory that cannot be read is left out, for every make; the others
    // stay.
    auto readOrDrop = [&](int32_t listKind, int64_t offset) -> bool {
        // Once the structure has claimed more than the storage holds, it points
        // many times at the same bytes: nothing more is read.
        if (budget.entries >= 0 && budget.valueBytes >= 0 &&
            ReadListIFD(storage, listKind, offset, true, budget) == 0)
            return true;
        *incomplete = true;
        return false;
    };

    // Exif IFDs: through each main IFD's pointer, or gathered from the Exif tags
    // of a main IFD that has no pointer.
    DeleteAllExifIFDs();
    m_bHasExifIFD = false;
    for (int32_t i = 0; i < GetIFDCount(); ++i) {
        QanZTiffExifIFD* ifd = IFDAt(kListMain, i);
        if (ifd->FindTag(&tag, kTagExifIFD, nullptr) == 0) {
            QanZBuffer<uint32_t> pointer;
            if (tag.GetLONG(pointer) != 0 || pointer.GetValidCount() < 1)
                continue;
            if (readOrDrop(kListExif, pointer.GetData()[0]))
                m_bHasExifIFD = true;
            continue;
        }
        // One walk over the IFD: the first tag of each id of the set, in id order
        // (the IFD's own order).
        QanZTiffExifIFD gathered;
        uint16_t last = 0;
        for (int32_t k = 0; k < ifd->entryCount; ++k) {
            const QanZTiffExifTag* t = ifd->tags.GetAt(k);
            if (!t || (gathered.entryCount > 0 && t->tagId == last) ||
                !std::binary_search(std::begin(kExifTagSet), std::end(kExifTagSet), t->tagId))
                continue;
            gathered.InsertTag(*t, -1, -1);
            last = t->tagId;
        }
        if (gathered.entryCount > 0 && InsertExifIFD(gathered, -1) != 0)
            *incomplete = true;
    }

    DeleteAllInteropIFDs();
    if (m_bReadInteropIFDs) {
        for (int32_t i = 0; i < GetExifIFDCount(); ++i) {
            QanZBuffer<uint32_t> pointer;
            if (IFDAt(kListExif, i)->FindTag(&tag, kTagInteroperabilityIFD, nullptr) != 0 ||
                tag.GetLONG(pointer) != 0 || pointer.GetValidCount() < 1)
                continue;
            // A pointer with several values is followed through its first one.
            readOrDrop(kListInterop, pointer.GetData()[0]);
        }
    }

    DeleteAllSubIFDs();
    if (m_bReadSubIFDs) {
        for (int32_t i = 0; i < GetIFDCount(); ++i) {
            QanZBuffer<uint32_t> pointers;
            if (IFDAt(kListMain, i)->FindTag(&tag, kTagSubIFDs, nullptr) != 0 || tag.GetLONG(pointers) != 0)
                continue;
            for (int32_t k = 0; k < pointers.GetValidCount(); ++k)
                readOrDrop(kListSub, pointers.GetData()[k]);
        }
    }

    DeleteAllGPSIFDs();
    for (int32_t i = 0; i < GetIFDCount(); ++i) {
        int32_t pointer = 0;
        if (IFDAt(kListMain, i)->GetTagValueAsInt(&pointer, kTagGPSInfo) != 0)
            continue;
        readOrDrop(kListGPS, static_cast<uint32_t>(pointer));
    }
}

int16_t QanZTiffExif::ReadThumbnail(QanZStorage* storage)
{
    if (!m_bThumbnailEnabled || GetIFDCount() < 2)
        return 0;
    QanZTiffExifIFD* ifd1 = IFDAt(kListMain, 1);
    const int64_t limit = KnownSize(storage);
    const int32_t compression = ifd1->GetCompression();
    if (compression == 6) {
        const int32_t format = ifd1->GetJPEGInterchangeFormat();
        const int32_t length = ifd1->GetJPEGInterchangeFormatLength();
        if (format <= 0 || length <= 0)
            return 0;
        const int64_t startPosition = static_cast<int64_t>(m_nTiffHeaderOffset) + format;
        if (!InsideStorage(limit, startPosition, length))
            return -1;
        if (!m_Thumbnail.Alloc(length, true))
            return 0;
        int16_t code = SeekAbsolute(storage, startPosition);
        if (code == 0)
            code = storage->ReadBytes(m_Thumbnail.GetData(), length);
        if (code != 0) {
            m_Thumbnail.DeleteFunc();
            return code;
        }
        m_bThumbnailJpeg = true;
        return 0;
    }
    if (compression != 1)
        return 0;

    const int32_t width = ifd1->GetImageWidth();
    const int32_t height = ifd1->GetImageLength();
    const int32_t rowsPerStrip = ifd1->GetRowsPerStrip();
    QanZBuffer<uint32_t> strips;
    if (width <= 0 || height <= 0 || ifd1->GetBitsPerSample() != 8 || ifd1->GetStripOffsets(strips) != 0 ||
        rowsPerStrip <= 0 || ifd1->GetSamplesPerPixel() != 3)
        return 0;
    const int64_t rowBytes = static_cast<int64_t>(width) * 3;
    const int64_t size = (static_cast<int64_t>(width) * 24 + 7) / 8 * height;
    if (size > INT32_MAX || (limit >= 0 && size > limit))
        return 0;
    if (!m_Thumbnail.Alloc(static_cast<int32_t>(size), true))
        return 0;
    for (int32_t y = 0; y < height; ++y) {
        const int32_t strip = y / rowsPerStrip;
        int16_t code = -1;
        if (strip < strips.GetValidCount()) {
            const int64_t position = static_cast<int64_t>(m_nTiffHeaderOffset) + strips.GetData()[strip] +
                                     static_cast<int64_t>(y % rowsPerStrip) * rowBytes;
            if (InsideStorage(limit, position, rowBytes))
                code = SeekAbsolute(storage, position);
            if (code == 0)
                code = storage->ReadBytes(m_Thumbnail.GetData() + y * rowBytes, static_cast<int32_t>(rowBytes));
        }
        if (code != 0) {
            m_Thumbnail.DeleteFunc();
            return code;
        }
        m_nThumbnailWidth = width;
        m_nThumbnailHeight = height;
        m_bThumbnailJpeg = false;
    }
    return 0;
}

int16_t QanZTiffExif::ReadTiffBlocks()
{
    QanZTiffExifIFD* ifd0 = IFDAt(kListMain, 0);
    QanZTiffExifTag tag;
    int16_t result = 0;
    if (ifd0 && ifd0->FindTag(&tag, kTagIPTC, nullptr) == 0) {
        QanZIptcRecord record;
        if (tag.type == kTypeBYTE || tag.type == kTypeUNDEFINED) {
            // Image editors write the record as UNDEFINED bytes, cameras as BYTE.
            QanZBufferINT8U bytes;
            m_bIptcAsLong = false;
            if ((tag.type == kTypeBYTE ? tag.GetBYTE(bytes) : tag.GetUNDEFINED(bytes)) == 0)
                record.SetFromBuffer(bytes);
            result = SetIptc(&record);
        } else if (tag.type == kTypeLONG) {
            // The value bytes are kept in file order, so the words hold the stream.
            QanZBufferINT32U words;
            m_bIptcAsLong = true;
            if (tag.GetLONG(words) == 0)
                record.SetFromBuffer(words);
            result = SetIptc(&record);
        } else {
            result = SetIptc(nullptr);
        }
    } else {
        result = SetIptc(nullptr);
    }
    if (ifd0 && ifd0->FindTag(&tag, kTagICCProfile, nullptr) == 0) {
        if (tag.type == kTypeUNDEFINED && tag.HasData())
            result = SetBuffer(&tag.value);
        else
            result = SetBuffer(nullptr);
    }
    return result;
}

int16_t QanZTiffExif::ReadTiffStructure(QanZStorage* storage, int32_t defaultOrder, bool readExif)
{
    if (!storage)
        return -1;
    uint32_t first = 0;
    int16_t code = ReadTiffHeader(storage, defaultOrder, &first);
    if (code != 0)
        return code;
    DeleteAllIFDs();
    ReadBudget budget = BudgetOf(storage);
    code = ReadMainChain(storage, first, false, budget, nullptr);
    if (code != 0 || !readExif)
        return code;
    DeleteAllExifIFDs();
    QanZTiffExifTag tag;
    for (int32_t i = 0; i < GetIFDCount(); ++i) {
        QanZBuffer<uint32_t> pointer;
        if (IFDAt(kListMain, i)->FindTag(&tag, kTagExifIFD, nullptr) != 0 || tag.GetLONG(pointer) != 0 ||
            pointer.GetValidCount() < 1)
            continue;
        code = ReadListIFD(storage, kListExif, pointer.GetData()[0], false, budget);
        if (code != 0)
            return code;
    }
    return 0;
}
