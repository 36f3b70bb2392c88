#pragma once
// Reading and writing packed pixel-copy blocks: the bounded views through which
// every walker of a packed buffer goes, and the writer of new packed buffers.
// Used by the data set's operations, its text form and the manager only.
#include <cstdint>
#include <cstring>
#include <vector>

#include "qanbasiclibs/qanz/pixelcopy/QanZPixelCopyMgr.h"

namespace qanzpixelcopy {

using Mgr = QanZPixelCopyMgr;
constexpr int32_t kHeader = Mgr::kGroupHeaderBytes;
constexpr int32_t kRecord = Mgr::kRecordBytes;
// Largest block column and row whose pixels have 16-bit positions.
constexpr int32_t kMaxBlockCol = INT16_MAX / Mgr::kCellWidth;
constexpr int32_t kMaxBlockRow = INT16_MAX / Mgr::kCellHeight;

inline int32_t Get32(const uint8_t* p)
{
    int32_t v;
    std::memcpy(&v, p, 4);
    return v;
}

inline uint32_t GetU32(const uint8_t* p)
{
    uint32_t v;
    std::memcpy(&v, p, 4);
    return v;
}

inline int16_t Get16(const uint8_t* p)
{
    int16_t v;
    std::memcpy(&v, p, 2);
    return v;
}

inline void Put32(uint8_t* p, uint32_t v)
{
    std::memcpy(p, &v, 4);
}

inline void Put16(uint8_t* p, int16_t v)
{
    std::memcpy(p, &v, 2);
}

inline bool FitsInt16(int64_t v)
{
    return v >= INT16_MIN && v <= INT16_MAX;
}

// One block of a packed buffer.
struct BlockView {
    const uint8_t* data = nullptr;
    int32_t size = 0;
    int32_t count = 0;
    uint32_t key0 = 0;
    uint32_t key1 = 0;

    bool HasRecords() const { return size > kHeader; }
    bool SameBytes(const BlockView& other) const
    {
        return size == other.size && std::memcmp(data, other.data, static_cast<size_t>(size)) == 0;
    }
};

// The block at offset when its header and its whole size lie in the buffer.
bool ViewBlock(const uint8_t* packed, int64_t bytes, int64_t offset, BlockView* out);
// The block of a set at (column, row): false when there is none or it does
// not lie in the buffer (damaged is set then).
bool ViewBlockAt(const Mgr::QanZPixelCopyFastAccess& set, int32_t column, int32_t row, BlockView* out,
                 bool* damaged = nullptr);

struct RecordView {
    int16_t x = 0;
    int16_t y = 0;
    int16_t n = 0;
    const uint8_t* sources = nullptr; // n times int16 x, y, weight

    int16_t SourceX(int32_t k) const { return Get16(sources + k * kRecord); }
    int16_t SourceY(int32_t k) const { return Get16(sources + k * kRecord + 2); }
    int16_t Weight(int32_t k) const { return Get16(sources + k * kRecord + 4); }
};

// Walks the records of a block up to its end.
class RecordWalker {
public:
    explicit RecordWalker(const BlockView& block)
        : m_p(block.data + kHeader), m_End(block.data + (block.size > kHeader ? block.size : kHeader))
    {
    }
    // The next record; false at the block's end or when a record does not fit
    // (Broken then).
    bool Next(RecordView* record);
    bool Broken() const { return m_Broken; }

private:
    const uint8_t* m_p;
    const uint8_t* m_End;
    bool m_Broken = false;
};

// The key of a block's records as stored in its header.
void BlockKey(const BlockView& block, uint32_t* key0, uint32_t* key1);

} // namespace qanzpixelcopy

// A packed buffer being built: blocks are written one after another, then the
// index table is made over their extent.
struct QanZPixelCopyMgr::QanZPixelCopyFastAccess::Packed {
    struct Position {
        int32_t column;
        int32_t row;
        int32_t offset;
    };

    // A new buffer of bytes bytes: 0, -1 beyond the 32-bit range, kErrNoMemory.
    int16_t Reserve(int64_t bytes);
    // Starts a block at the write position.
    void Open(int32_t column, int32_t row);
    void Record(int16_t x, int16_t y, int16_t n);
    void Source(int16_t x, int16_t y, int16_t weight);
    // Completes the open block's header (record count, size, key).
    void Close();
    // A block copied unchanged with its stored count and key.
    void Copy(int32_t column, int32_t row, const qanzpixelcopy::BlockView& block);
    // An erase marker: record count 1, size 16, key 0.
    void Erase(int32_t column, int32_t row);
    // Shrinks the buffer to what was written and makes the index table: 0, -1
    // when more was written than reserved, kErrNoMemory.
    int16_t Finish();

    BlockHolder m_Holder;
    uint8_t* m_pData = nullptr;
    int64_t m_Capacity = 0;
    int64_t m_Pos = 0;
    bool m_Overflow = false;
    std::vector<Position> m_Blocks;
    // The open block.
    int64_t m_BlockStart = -1;
    int32_t m_BlockRecords = 0;
    QanZCacheManKey m_BlockKey;
    // The whole set.
    int64_t m_Records = 0;
    QanZCacheManKey m_Key;
    TableHolder m_Table;
    int32_t m_Cols = 0;
    int32_t m_Rows = 0;
    int32_t m_FirstCol = 0;
    int32_t m_FirstRow = 0;

private:
    bool Room(int64_t bytes);
    // Three values at the write position, fed into the open block's key.
    void Triple(int16_t a, int16_t b, int16_t c, bool keyThird);
    void AddBlockToKey(uint32_t key0, uint32_t key1);
};
