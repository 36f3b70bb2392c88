#pragma once
// Reads or writes a rectangle of a TCCB one pixel row at a time, top to bottom.
// A row crosses many blocks, so the object keeps a strip one block row high and
// as wide as the blocks the rectangle touches, and moves whole block rows
// between the strip and the TCCB: readers get pointers into the strip, writers
// collect rows in it and write a block row into the blocks when it is complete,
// with one of the write operations below. Between calls no block is locked.
//
// Write operations (all but the plain copy take 4-byte pixels only and change
// nothing for other sizes):
//    1  colour bytes 0-2 copied from the first pixel whose colour differs; alpha kept
//    4  colour bytes set to the pattern's; alpha kept
//   16  alpha copied from the first pixel whose alpha differs
//   51  the source composited over the destination (straight alpha)
//   64  alpha set to the pattern's
//   68  all four bytes set to the pattern
//   85  the source blended into the destination through a look-up-table set
//   96  destination alpha × source alpha / 255 where the source alpha is not 255
//   17 and any other code: plain copy from the first byte that differs
// Comparing operations leave unchanged blocks unmodified, so they stay shared
// with copies and off the spill file.
//
// A writer keeps the first failure of its block writes: later rows go on into
// the next strip, and CloseSequential answers that failure.
//
// One object is used by one thread.
#include <cstdint>
#include <memory>
#include <vector>

#include "qanbasiclibs/qanz/core/QanZRect.h"

class QanZLookUpTable;
class QanZTccb;

class QanZTccbSequential {
public:
    static constexpr int32_t kOpColors = 1;
    static constexpr int32_t kOpFillColors = 4;
    static constexpr int32_t kOpAlpha = 16;
    static constexpr int32_t kOpCopy = 17;
    static constexpr int32_t kOpBlendOver = 51;
    static constexpr int32_t kOpFillAlpha = 64;
    static constexpr int32_t kOpFill = 68;
    static constexpr int32_t kOpConvert = 85;
    static constexpr int32_t kOpMultiplyAlpha = 96;

    // Made by QanZTccb::OpenSequential for a rectangle with width and height.
    QanZTccbSequential(QanZTccb* tccb, const QanZRect& rect, bool write, uint8_t optimizeMode, bool compare,
                       int32_t writeOperation, const void* pattern, QanZLookUpTable* converter);
    // A writer writes its last rows (and deduplicates with an optimise mode).
    virtual ~QanZTccbSequential();
    QanZTccbSequential(const QanZTccbSequential&) = delete;
    QanZTccbSequential& operator=(const QanZTccbSequential&) = delete;

    // The next row (width × pixel size bytes, valid until the next call); null
    // for a writer, after the last row of the rectangle, or when a block cannot
    // be read.
    const uint8_t* ReadLine();
    // Stores the next row (width × pixel size bytes; null leaves the strip row as
    // it is, which is how the fill operations fill). 0; kErrTccbNotWriter on a
    // reader; kErrNoMemory when the strip cannot be had; -1 past the last row of
    // the rectangle; else the code of writing the previous block row.
    int16_t WriteLine(const void* row);
    // Writes the rows collected in the strip into the blocks: 0 or the first lock
    // or unlock code. Rows are written once: a flush of a strip that is not yet
    // complete writes its rows so far, and the rest follow later.
    int16_t Flush();
    // Advances by min(n, rows left) without reading or writing; rows skipped by a
    // writer keep the TCCB's pixels. The rows skipped.
    int32_t SkipLines(int32_t n);
    // The writer's last flush and optimisation: the first failure of any block
    // write of this object, else 0. Called by QanZTccb::CloseSequential.
    int16_t Close();

    QanZTccb* GetTccb() const { return m_pTccb; }
    int32_t GetRowsDone() const { return m_RowsDone; }
    // Bytes of one row: the rectangle's width times the pixel size.
    int64_t GetLineBytes() const { return static_cast<int64_t>(m_Width) * m_PixelSize; }

    QanZTccb* m_pTccb = nullptr;
    QanZRect m_Rect;
    QanZRect m_BlockRect;
    // The block rectangle in pixels (64-bit: it may reach past the int range).
    int64_t m_AlignedLeft = 0;
    int64_t m_AlignedTop = 0;
    int64_t m_AlignedRight = 0;
    int64_t m_AlignedBottom = 0;
    bool m_Write = false;
    uint8_t m_OptimizeMode = 0;
    bool m_Compare = false;
    int32_t m_WriteOperation = kOpCopy;
    uint8_t m_Pattern[4] = {};
    QanZLookUpTable* m_pConverter = nullptr;
    int32_t m_BlockWidth = 0;
    int32_t m_BlockHeight = 0;
    int32_t m_Width = 0;
    int32_t m_PixelSize = 0;
    int32_t m_StripWidth = 0;
    int32_t m_LeftOffset = 0;
    std::unique_ptr<uint8_t[]> m_Strip;
    int64_t m_StripTop = 0;
    int32_t m_RowsDone = 0;

private:
    size_t StripRowBytes() const { return static_cast<size_t>(m_StripWidth) * static_cast<size_t>(m_PixelSize); }
    bool AllocStrip();
    int16_t FillStrip(int64_t y);
    // Writes rows [from, to) of the strip (absolute rows) into the block row.
    int16_t WriteStripRows(int64_t from, int64_t to);
    // Applies the write operation to n pixels; true when the destination changed.
    bool Apply(uint8_t* destination, const uint8_t* source, int32_t n) const;
    int16_t Optimize(const QanZRect& rect);

    bool m_Closed = false;
    // Writer: rows of the current strip that hold a row (given or null).
    std::vector<bool> m_RowPresent;
    // Writer: rows of the current strip already written into the blocks.
    int64_t m_FlushedTo = 0;
    // The first failure of a block write.
    int16_t m_Error = 0;
};
