#include "qanbasiclibs/qanz/makernote/QanZTiffExifCanon.h"

#include <algorithm>
#include <cstring>
#include <vector>

#include "qanbasiclibs/qanz/metadata/QanZTiffExifTag.h"
#include "qanbasiclibs/qany/storage/QanZStorage.h"

namespace {

// Heaps nest a few levels deep; more is a damaged or hostile file.
constexpr int32_t kMaxHeapDepth = 8;
constexpr int32_t kMaxRecords = 4096;
// Record kinds in bits 14 and 15 of a tag: data inside the directory entry.
constexpr uint16_t kInRecord = 0x4000;
constexpr uint16_t kLocationMask = 0xC000;

uint32_t Get32(const uint8_t* p, bool big)
{
    return big ? (uint32_t(p[0]) << 24) | (uint32_t(p[1]) << 16) | (uint32_t(p[2]) << 8) | p[3]
               : (uint32_t(p[3]) << 24) | (uint32_t(p[2]) << 16) | (uint32_t(p[1]) << 8) | p[0];
}

uint16_t Get16(const uint8_t* p, bool big)
{
    return static_cast<uint16_t>(big ? (p[0] << 8) | p[1] : (p[1] << 8) | p[0]);
}

bool ReadAt(QanZStorage* storage, int64_t position, void* out, int32_t count)
{
    if (position < 0 || position > INT32_MAX || count < 0)
        return false;
    if (storage->Seek(static_cast<int32_t>(position), QanZStorage::kSeekBegin) != 0)
        return false;
    return storage->ReadBytes(out, count) == 0;
}

} // namespace

int16_t QanZTiffExifCanon::Read(QanZStorage* storage)
{
    m_bCiff = false;
    m_RawWidth = m_RawHeight = m_RawDataOffset = -1;
    m_DecoderTable.DeleteFunc();
    m_bHasModelId = false;
    m_CiffModel.Empty();
    if (!storage)
        return -1;
    uint8_t header[14];
    const int32_t start = storage->GetPos();
    if (storage->ReadBytes(header, 14) == 0 && std::memcmp(header + 6, "HEAPCCDR", 8) == 0 &&
        (std::memcmp(header, "II", 2) == 0 || std::memcmp(header, "MM", 2) == 0)) {
        const int16_t code = ReadCiff(storage, header[0] == 'M');
        storage->Seek(start, QanZStorage::kSeekBegin);
        return code;
    }
    storage->Seek(start, QanZStorage::kSeekBegin);
    return QanZTiffExifWithMakerNote::Read(storage);
}

int16_t QanZTiffExifCanon::ReadCiff(QanZStorage* storage, bool bigEndian)
{
    m_bCiff = true;
    m_bCiffBigEndian = bigEndian;
    m_RecordCount = 0;
    m_FileSize = storage->GetSize();
    uint8_t word[4];
    if (!ReadAt(storage, 2, word, 4))
        return -1;
    const int64_t headerLength = Get32(word, bigEndian);
    if (headerLength < 14 || headerLength >= m_FileSize)
        return -1;
    return ReadHeap(storage, headerLength, m_FileSize - headerLength, 0);
}

int16_t QanZTiffExifCanon::ReadHeap(QanZStorage* storage, int64_t start, int64_t length, int32_t depth)
{
    if (depth > kMaxHeapDepth || length < 6 || start < 0 || start + length > m_FileSize)
        return -1;
    const bool big = m_bCiffBigEndian;
    uint8_t word[4];
    if (!ReadAt(storage, start + length - 4, word, 4))
        return -1;
    const int64_t directory = start + Get32(word, big);
    if (directory < start || directory + 2 > start + length - 4)
        return -1;
    uint8_t countBytes[2];
    if (!ReadAt(storage, directory, countBytes, 2))
        return -1;
    const int32_t count = Get16(countBytes, big);
    if (directory + 2 + static_cast<int64_t>(count) * 10 > start + length)
        return -1;
    std::vector<uint8_t> entries(static_cast<size_t>(count) * 10);
    if (count > 0 && !ReadAt(storage, directory + 2, entries.data(), count * 10))
        return -1;
    for (int32_t i = 0; i < count; ++i) {
        if (++m_RecordCount > kMaxRecords)
            return -1;
        const uint8_t* e = entries.data() + static_cast<size_t>(i) * 10;
        const uint16_t tag = Get16(e, big);
        const uint16_t id = tag & 0x3FFF;
        const uint8_t* inRecord = nullptr;
        int64_t size = 8;
        int64_t offset = -1;
        if ((tag & kLocationMask) == kInRecord) {
            inRecord = e + 2;
        } else {
            size = Get32(e + 2, big);
            offset = start + Get32(e + 6, big);
            if (offset < start || offset + size > start + length)
                continue;
        }
        // Kinds 0x28 and 0x30 of bits 11 to 13 are sub-heaps.
        const uint16_t kind = (tag >> 8) & 0x38;
        if (!inRecord && (kind == 0x28 || kind == 0x30)) {
            if (const int16_t code = ReadHeap(storage, offset, size, depth + 1); code != 0)
                return code;
            continue;
        }
        std::vector<uint8_t> data;
        auto load = [&](int64_t bytes) -> const uint8_t* {
            if (inRecord)
                return bytes <= 8 ? inRecord : nullptr;
            if (bytes > size || bytes > (1 << 20))
                return nullptr;
            data.resize(static_cast<size_t>(bytes));
            return ReadAt(storage, offset, data.data(), static_cast<int32_t>(bytes)) ? data.data() : nullptr;
        };
        switch (id) {
        case kCiffRawData:
            if (!inRecord && offset <= INT32_MAX)
                m_RawDataOffset = static_cast<int32_t>(offset);
            break;
        case kCiffSensorInfo:
            if (const uint8_t* p = load(6)) {
                m_RawWidth = Get16(p + 2, big);
                m_RawHeight = Get16(p + 4, big);
                if (m_RawWidth < 1)
                    m_RawWidth = -1;
                if (m_RawHeight < 1)
                    m_RawHeight = -1;
            }
            break;
        case kCiffDecoderTable:
            if (const uint8_t* p = load(inRecord ? 8 : size)) {
                const int32_t n = inRecord ? 8 : static_cast<int32_t>(size);
                if (uint8_t* table = m_DecoderTable.Alloc(n, true))
                    std::memcpy(table, p, static_cast<size_t>(n));
            }
            break;
        case kCiffModelId:
            if (const uint8_t* p = load(8)) {
                m_ModelId[0] = Get32(p, big);
                m_ModelId[1] = Get32(p + 4, big);
                m_bHasModelId = true;
            }
            break;
        case kCiffMakeModel:
            if (const uint8_t* p = load(inRecord ? 8 : std::min<int64_t>(size, 256))) {
                const int32_t n = inRecord ? 8 : static_cast<int32_t>(std::min<int64_t>(size, 256));
                // "make\0model\0".
                const void* end = std::memchr(p, 0, static_cast<size_t>(n));
                if (end) {
                    const int32_t makeLength = static_cast<int32_t>(static_cast<const uint8_t*>(end) - p);
                    m_CiffModel = QanZString(reinterpret_cast<const char*>(p) + makeLength + 1, n - makeLength - 1);
                }
            }
            break;
        default:
            break;
        }
    }
    return 0;
}

int32_t QanZTiffExifCanon::IsMakerNoteHeader(const uint8_t*, int32_t length)
{
    QanZString make;
    if (length < 2 || GetMake(make, 0) != 0 || std::strncmp(make.GetText(), "Canon", 5) != 0)
        return -1;
    return 0;
}

int16_t QanZTiffExifCanon::GetDecoderTable(QanZBufferINT8U& out) const
{
    out = m_DecoderTable;
    return 0;
}

int16_t QanZTiffExifCanon::GetModelId(uint32_t out[2]) const
{
    if (!m_bHasModelId)
        return -1;
    out[0] = m_ModelId[0];
    out[1] = m_ModelId[1];
    return 0;
}

QanZString QanZTiffExifCanon::GetModelText()
{
    if (m_bCiff)
        return m_CiffModel;
    QanZString model;
    GetModel(model, 0);
    return model;
}

QanZString QanZTiffExifCanon::GetImageTypeText()
{
    QanZString text;
    QanZTiffExifTag tag;
    if (GetMakerNoteTag(&tag, 6) == 0)
        tag.GetASCII(text);
    return text;
}

int32_t QanZTiffExifCanon::GetMakerNoteTag129()
{
    int32_t value = 0;
    return GetMakerNoteTagInt(&value, 0, 129) == 0 ? value : kMissingTag129;
}
