#pragma once
// Small records of the math classes inside chunks of a QanZFileFormat file:
// numbers in the writer's byte order (little-endian here; a file marked
// big-endian holds them the other way round), and the bound a reader keeps to.
#include <cstdint>
#include <cstring>

#include "qanbasiclibs/qanz/formats/QanZFileFormat.h"

// Bytes from position to the end of the file's current chunk, or to the end of
// the file when no chunk holds the position; -1 when neither is known.
inline int64_t QanZRecordBytesLeft(QanZFileFormat& file, int64_t position)
{
    const QanZFileFormat::ChunkHeader& chunk = file.GetChunkHeader();
    const int64_t start = file.GetChunkPosition();
    const int64_t end = start + chunk.length;
    if (chunk.length >= static_cast<uint32_t>(QanZFileFormat::kChunkHeaderSize) &&
        position >= start + QanZFileFormat::kChunkHeaderSize && position <= end)
        return end - position;
    const int64_t size = file.GetFileSize();
    return size >= position ? size - position : -1;
}

inline void QanZRecordPut32(uint8_t* p, uint32_t v)
{
    for (int32_t i = 0; i < 4; ++i)
        p[i] = static_cast<uint8_t>(v >> (8 * i));
}

inline void QanZRecordPutDouble(uint8_t* p, double v)
{
    uint64_t bits;
    std::memcpy(&bits, &v, sizeof bits);
    for (int32_t i = 0; i < 8; ++i)
        p[i] = static_cast<uint8_t>(bits >> (8 * i));
}

inline uint32_t QanZRecordGet32(const uint8_t* p, bool bigEndian)
{
    uint32_t v = 0;
    for (int32_t i = 0; i < 4; ++i)
        v |= static_cast<uint32_t>(p[bigEndian ? 3 - i : i]) << (8 * i);
    return v;
}

inline double QanZRecordGetDouble(const uint8_t* p, bool bigEndian)
{
    uint64_t bits = 0;
    for (int32_t i = 0; i < 8; ++i)
        bits |= static_cast<uint64_t>(p[bigEndian ? 7 - i : i]) << (8 * i);
    double v;
    std::memcpy(&v, &bits, sizeof v);
    return v;
}
