// The table as a map file: one compressed chunk of the multi-purpose file.
#include <cstdint>

#include "qanbasiclibs/qanz/colour3d/QanZColor3DLut.h"
#include "qanbasiclibs/qanz/colour3d/QanZColor3DMapping.h"
#include "qanbasiclibs/qanz/formats/QanZHuffman.h"
#include "qanbasiclibs/qany/storage/QanZStorageMemory.h"

namespace {

constexpr int32_t kModelInterval = 32767;

// A memory storage that refuses to grow past the longest payload a table can
// need, so that a chunk cannot expand without bound.
class CappedMemory : public QanZStorageMemoryWrite {
public:
    int16_t Write(const void* data, int32_t* count) override
    {
        if (count && static_cast<int64_t>(GetPos()) + *count > QanZColor3DLut::kMaxPayloadBytes) {
            *count = 0;
            return -1;
        }
        return QanZStorageMemoryWrite::Write(data, count);
    }
};

} // namespace

int16_t QanZColor3DLut::Read(QanZStorage* storage)
{
    if (!storage)
        return -1;
    const int32_t start = storage->GetPos();
    const struct {
        uint32_t chunk;
        int32_t type;
    } kinds[] = {{kChunkType0, 0}, {kChunkType1, 1}, {kChunkType2, 2}};
    int16_t result = -1;
    for (const auto& kind : kinds) {
        if ((result = storage->Seek(start, 1)) != 0)
            return result;
        CappedMemory payload;
        uint8_t byteOrder = 0;
        int32_t id = 0;
        result = QanZHuffmanReadChunk(storage, &payload, static_cast<int32_t>(kind.chunk), -1, &byteOrder, &id, true);
        if (result != 0)
            continue;
        if ((result = payload.Seek(0, 1)) != 0)
            return result;
        if ((result = DecodeData(&payload, byteOrder != 0, kind.type)) != 0)
            return result;
        m_Identifier = id;
        return 0;
    }
    return result;
}

int16_t QanZColor3DLut::Write(QanZStorage* target, int32_t type)
{
    if (!target || type < 0 || type > 2)
        return -1;
    QanZStorageMemoryWrite payload;
    int16_t result = EncodeData(&payload, type);
    if (result != 0 || (result = payload.Seek(0, 1)) != 0)
        return result;
    if (type < 2)
        return QanZHuffmanWriteChunk(&payload, target, false, kModelInterval,
                                     static_cast<int32_t>(type == 0 ? kChunkType0 : kChunkType1), m_Identifier, true);
    // Type 2: the model interval of 256 .. 65536 that gives the smallest chunk.
    int32_t best = 256;
    int64_t bestSize = INT64_MAX;
    for (int32_t interval = 256; interval <= 65536; interval *= 2) {
        QanZStorageMemoryWrite scratch;
        if ((result = payload.Seek(0, 1)) != 0)
            return result;
        if ((result = QanZHuffmanWriteChunk(&payload, &scratch, false, interval, static_cast<int32_t>(kChunkType2),
                                            m_Identifier, true)) != 0)
            return result;
        if (scratch.GetSize() < bestSize) {
            bestSize = scratch.GetSize();
            best = interval;
        }
    }
    if ((result = payload.Seek(0, 1)) != 0)
        return result;
    return QanZHuffmanWriteChunk(&payload, target, false, best, static_cast<int32_t>(kChunkType2), m_Identifier, true);
}

int16_t QanZColor3DMapping::ReadTable(QanZStorage* storage)
{
    QanZColor3DLut* table = m_Table.Get();
    return table ? table->Read(storage) : -1;
}

int16_t QanZColor3DMapping::WriteTable(QanZStorage* target, int32_t type) const
{
    QanZColor3DLut* table = m_Table.Get();
    return table ? table->Write(target, type) : -1;
}
