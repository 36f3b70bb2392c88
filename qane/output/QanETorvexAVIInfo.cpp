#include "qane/output/QanETorvexAVIInfo.h"

#include <algorithm>
#include <climits>
#include <cstring>
#include <memory>
#include <new>
#include <vector>

#include "cam3/qanbh/jpeg/QanBHJpegTools.h"
#include "qane/engine/QanE.h"
#include "qanbasiclibs/qanz/makernote/QanZTiffExifTorvex.h"
#include "qanbasiclibs/qanz/tccb/QanZTccb.h"
#include "qanbasiclibs/qany/storage/QanZStorage.h"
#include "qanbasiclibs/qany/storage/QanZStorageMemory.h"

namespace {

constexpr uint32_t kList = QanEFourCC("LIST");
constexpr uint32_t kRiff = QanEFourCC("RIFF");
constexpr uint32_t kAvi = QanEFourCC("AVI ");
constexpr uint32_t kMovi = QanEFourCC("movi");
// The largest chunk the reader copies into memory (maker note, thumbnail).
constexpr uint32_t kMaxBlock = 16 * 1024 * 1024;

uint32_t Le32(const uint8_t* p)
{
    return static_cast<uint32_t>(p[0]) | static_cast<uint32_t>(p[1]) << 8 | static_cast<uint32_t>(p[2]) << 16 |
           static_cast<uint32_t>(p[3]) << 24;
}

uint16_t Le16(const uint8_t* p)
{
    return static_cast<uint16_t>(p[0] | p[1] << 8);
}

bool InList(const uint32_t* list, uint32_t type)
{
    for (; list && *list; ++list)
        if (*list == type)
            return true;
    return false;
}

// Reads n bytes of a chunk of size bytes; false when the chunk is shorter or the
// read fails.
bool ReadField(QanZStorage* storage, uint8_t* out, int32_t n)
{
    return storage->ReadBytes(out, n) == 0;
}

} // namespace

int16_t QanETorvexAVIInfo::WalkRiffChunks(QanZStorage* storage, uint32_t byteCount, uint32_t parentType,
                                          ChunkCallback callback, void* context, const uint32_t* skipTypes,
                                          int32_t depth)
{
    if (!storage || byteCount == 0 || depth > kMaxDepth)
        return -1;
    uint64_t consumed = 0;
    while (consumed < byteCount) {
        uint8_t head[8];
        if (byteCount - consumed < 8 || storage->ReadBytes(head, 8) != 0)
            return -1;
        const uint32_t id = Le32(head);
        const uint32_t size = Le32(head + 4);
        if (head[0] == 0)
            return 0;
        consumed += 8;
        const uint64_t padded = static_cast<uint64_t>(size) + (size & 1);
        // The pad byte of the parent's last chunk may be missing.
        if (size > byteCount - consumed)
            return -1;
        const int64_t start = storage->GetPos();
        if (start < 0)
            return -1;
        if (id != kList) {
            if (callback && !callback(context, storage, size, id, parentType))
                return 0;
        } else {
            uint8_t type[4];
            if (size < 4 || storage->ReadBytes(type, 4) != 0)
                return -1;
            const uint32_t listType = Le32(type);
            if (!InList(skipTypes, listType)) {
                const int16_t r = WalkRiffChunks(storage, size - 4, listType, callback, context, skipTypes, depth + 1);
                if (r != 0)
                    return -1;
            }
        }
        const uint64_t step = std::min<uint64_t>(padded, byteCount - consumed);
        const int64_t next = start + static_cast<int64_t>(step);
        if (next > INT32_MAX || storage->Seek(static_cast<int32_t>(next), QanZStorage::kSeekBegin) != 0)
            return -1;
        consumed += step;
    }
    return 0;
}

bool QanETorvexAVIInfo::ReadAviChunk(void* raw, QanZStorage* storage, uint32_t size, uint32_t id,
                                     uint32_t parentType)
{
    auto* context = static_cast<Context*>(raw);
    if (!context || !storage || size == 0)
        return false;
    AVI_INFO* info = context->info ? context->info->Get() : nullptr;
    int32_t streamType = 0;
    bool ok = true;

    if (id == QanEFourCC("avih") && parentType == QanEFourCC("hdrl")) {
        if (info && size >= info->m_nMainHeaderSizeNeeded) {
            uint8_t b[56];
            ok = ReadField(storage, b, 56);
            if (ok) {
                for (int i = 0; i < 14; ++i)
                    info->m_MainHeader[i] = Le32(b + 4 * i);
                info->m_bMainHeaderValid = 1;
                info->m_bAnyData = 1;
            }
        }
    } else if (id == QanEFourCC("strh") && parentType == QanEFourCC("strl")) {
        uint8_t type[4];
        if (info && size >= 4 && (ok = ReadField(storage, type, 4))) {
            const uint32_t t = Le32(type);
            STREAM_HEADER* header = t == QanEFourCC("vids") ? &info->m_VideoStream
                                    : t == QanEFourCC("auds") ? &info->m_AudioStream
                                                              : nullptr;
            if (header && !header->m_bValid && size >= header->m_nSizeNeeded) {
                uint8_t b[52];
                ok = ReadField(storage, b, 52);
                if (ok) {
                    header->m_Type = t;
                    header->m_Handler = Le32(b);
                    header->m_Flags = Le32(b + 4);
                    header->m_Priority = Le16(b + 8);
                    header->m_Language = Le16(b + 10);
                    uint32_t* fields[] = {&header->m_InitialFrames, &header->m_Scale,   &header->m_Rate,
                                          &header->m_Start,         &header->m_Length,  &header->m_SuggestedBufferSize,
                                          &header->m_Quality,       &header->m_SampleSize};
                    for (int i = 0; i < 8; ++i)
                        *fields[i] = Le32(b + 12 + 4 * i);
                    for (int i = 0; i < 4; ++i)
                        header->m_Frame[i] = static_cast<int16_t>(Le16(b + 44 + 2 * i));
                    header->m_bValid = 1;
                    info->m_bAnyData = 1;
                    streamType = header == &info->m_VideoStream ? 1 : 2;
                }
            }
        }
    } else if (id == QanEFourCC("strf") && parentType == QanEFourCC("strl")) {
        if (info && context->lastStreamType == 1 && size >= info->m_nVideoFormatSizeNeeded) {
            uint8_t b[40];
            if ((ok = ReadField(storage, b, 40))) {
                auto& f = info->m_VideoFormat;
                f.size = Le32(b);
                f.width = static_cast<int32_t>(Le32(b + 4));
                f.height = static_cast<int32_t>(Le32(b + 8));
                f.planes = Le16(b + 12);
                f.bitCount = Le16(b + 14);
                f.compression = Le32(b + 16);
                f.imageSize = Le32(b + 20);
                f.xPelsPerMeter = static_cast<int32_t>(Le32(b + 24));
                f.yPelsPerMeter = static_cast<int32_t>(Le32(b + 28));
                f.colorsUsed = Le32(b + 32);
                f.colorsImportant = Le32(b + 36);
                info->m_bVideoFormatValid = 1;
                info->m_bAnyData = 1;
            }
        } else if (info && context->lastStreamType == 2 && size >= info->m_nAudioFormatSizeNeeded) {
            uint8_t b[16];
            if ((ok = ReadField(storage, b, 16))) {
                auto& f = info->m_AudioFormat;
                f.formatTag = Le16(b);
                f.channels = Le16(b + 2);
                f.samplesPerSec = Le32(b + 4);
                f.avgBytesPerSec = Le32(b + 8);
                f.blockAlign = Le16(b + 12);
                f.bitsPerSample = Le16(b + 14);
                info->m_bAudioFormatValid = 1;
                info->m_bAnyData = 1;
            }
        }
    } else if (id == QanEFourCC("IDIT") && parentType == QanEFourCC("hdrl")) {
        if (info && size > 19 && (ok = ReadField(storage, reinterpret_cast<uint8_t*>(info->m_Date), 20))) {
            info->m_Date[20] = 0;
            info->m_bTextInfoValid = 1;
            info->m_bAnyData = 1;
        }
    } else if (id == QanEFourCC("ISFT") && parentType == QanEFourCC("INFO")) {
        if (info && size > 39 && (ok = ReadField(storage, reinterpret_cast<uint8_t*>(info->m_Software), 40))) {
            info->m_Software[40] = 0;
            info->m_bTextInfoValid = 1;
            info->m_bAnyData = 1;
        }
    } else if (id == QanEFourCC("hymn") && parentType == QanEFourCC("hydt") && context->makerNote) {
        if (size >= 10 && size <= kMaxBlock) {
            std::vector<uint8_t> block(size);
            ok = ReadField(storage, block.data(), static_cast<int32_t>(size));
            const bool little = ok && std::memcmp(block.data(), "TORVEX \0II", 10) == 0;
            const bool big = ok && std::memcmp(block.data(), "TORVEX \0MM", 10) == 0;
            if (little || big) {
                auto* model = new (std::nothrow) QanZTiffExifTorvex;
                if (!model)
                    return false;
                if (model->ReadMakerNoteInBlock(block.data(), static_cast<int32_t>(size), 10, 0, 0, big) != 0) {
                    delete model;
                    return false;
                }
                context->makerNote->Set(model, sizeof(QanZTiffExifTorvex));
            }
        }
    } else if (id == QanEFourCC("hyth") && parentType == QanEFourCC("hydt") && context->thumbnail) {
        if (size <= kMaxBlock) {
            std::vector<uint8_t> block(size);
            if ((ok = ReadField(storage, block.data(), static_cast<int32_t>(size)))) {
                QanZTccb* bitmap = QanE::CreateTccb(4, nullptr, 0);
                if (bitmap) {
                    QanZStorageMemBrowse jpeg(block.data(), size);
                    if (QanBHJpegTools::DecodeToBitmap(&jpeg, bitmap, false, 0, nullptr) == 0)
                        context->thumbnail->Set(bitmap, 0);
                    else
                        bitmap->DeleteSelf();
                }
            }
        }
    }
    context->lastStreamType = streamType;
    return ok;
}

int16_t QanETorvexAVIInfo::ReadAviFile(QanZStorage* storage, Context* context)
{
    if (!storage || !context)
        return -1;
    uint8_t head[12];
    if (storage->ReadBytes(head, 12) != 0 || Le32(head) != kRiff || Le32(head + 8) != kAvi)
        return -1;
    const uint32_t size = Le32(head + 4);
    if (size < 4)
        return -1;
    // A RIFF size beyond the file is cut to what the file holds.
    const int64_t fileSize = storage->GetSize();
    uint32_t body = size - 4;
    if (fileSize >= 12 && body > static_cast<uint64_t>(fileSize - 12))
        body = static_cast<uint32_t>(fileSize - 12);
    if (body == 0)
        return 0;
    static constexpr uint32_t kSkip[] = {kMovi, 0};
    return WalkRiffChunks(storage, body, kAvi, &ReadAviChunk, context, kSkip);
}
