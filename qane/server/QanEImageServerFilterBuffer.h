#pragma once
// Filter base of every stage that needs neighbouring source pixels for one output
// pixel. While a read is open it keeps a ring of source rows around the current
// output row: 2·ry + 1 rows, each extended by rx columns on both sides. Rows and
// columns outside the source are either one constant fill pixel or copies of the
// nearest source row or column of the same parity, so that 2×2 colour-filter data
// keeps its phase: above the source row y0 - d repeats row y0 + (d mod 2), below it
// row y1 - 1 + d repeats row y1 - 1 - (d mod 2), likewise for columns (a source one
// row or column wide repeats that row or column). A stage over a mosaic with a
// longer period (the 6×6 array) sets that period: a row or column outside then
// repeats the nearest source row or column a whole number of periods away, while
// the source spans at least one period in that direction. These rows are made as they enter
// the ring, so an area far off the source costs no more memory than one inside it.
//
// Derived stages read the ring through row-pointer tables (LockNeighborLines,
// GetNeighborLine) or, on worker threads, through per-row snapshots
// (GetNeighborLinePointers) that stay valid for spare-count further rows.
// Optionally a second ring of reduced rows (every factor-th row and column,
// low-pass filtered) serves stages that look at a large neighbourhood through a
// downscaled copy. A stage that sets no neighbourhood is a plain filter.
//
// Locks: the object lock is taken by the open and held until the close, before
// the filter base's lock.
#include <cstdint>
#include <vector>

#include "qane/server/QanEImageServerFilter.h"
#include "qanbasiclibs/qanz/core/QanZBuffer.h"
#include "qanbasiclibs/qanz/core/QanZFIFOPixelLine.h"
#include "qanbasiclibs/qanz/core/QanZSemaphoreX.h"

class QanZFilterObject1D;

class QanEImageServerFilterBuffer : public QanEImageServerFilter {
public:
    using Ring = QanZFIFOPixelLine<unsigned char>;
    using RowTable = uint8_t* const*;

    QanEImageServerFilterBuffer() = default;
    ~QanEImageServerFilterBuffer() override;

    int16_t OpenSequentialRead(const QanZRect* area, QanZProgress* progress) override;
    // The next row of the area; a null row advances the ring without copying.
    int16_t GetLine(void* row) override;
    int16_t CloseSequentialRead() override;

    virtual void FillPixels(void* dst, const void* pixel, int32_t count, int32_t pixelBytes);
    virtual void CopyPixels(void* dst, const void* src, int32_t count, int32_t pixelBytes);
    // One pixel used for everything outside the source; null clears it (the ring
    // then replicates by parity). 0.
    virtual int16_t SetFillPixel(const void* pixel);
    virtual const void* GetFillPixel();
    // Period of the border copies, 2 to kMaxBorderPeriod (2 by default); -1 for any
    // other value. Called before the open.
    int16_t SetBorderPeriod(int32_t period);
    int32_t GetBorderPeriod() const { return m_nBorderPeriod; }
    static constexpr int32_t kMaxBorderPeriod = 6;
    // Radii the stage needs (0 is read as a ring radius of 1) and the spare count;
    // -1 for a negative radius. Called before the open.
    virtual int16_t SetNeighborhood(int32_t rx, int32_t ry, int32_t spare);
    // Publishes the 2·ry + 1 ring rows in the row-pointer table, each pointer moved
    // by byteOffset when useByteOffset, else to the area's left edge; -1 when the
    // ring is not in use, the ring's code when it holds too few rows.
    virtual int16_t LockNeighborLines(bool useByteOffset, int32_t byteOffset);
    // The table entry of row offset dy (the caller reads entries -ry .. +ry around
    // it), every pointer moved dx pixels right; null unless locked or for dx < 0.
    virtual RowTable GetNeighborLine(int32_t dx, int32_t dy);
    virtual int16_t UnlockNeighborLines();
    // Hook for every source row entering the ring (the area's first pixel, the area
    // width, x0 and the source row); non-zero fails the read.
    virtual int16_t FilteringAfterGetLineSrc(uint8_t* line, int32_t width, int32_t x0, int32_t row);
    // The same on the reduced ring (centred on the last advance, at the reduced
    // area's left edge).
    virtual RowTable GetNeighborLine2(int32_t dx);
    // One reduced row of count pixels from the 48-bit rows around rowEntry; -1 for
    // a source of another format (a stage using the reduced ring with another
    // format supplies its own).
    virtual int16_t PrepareLine48(uint8_t* dst, RowTable rowEntry, int32_t fullWidth, double scale, int32_t count,
                                  int32_t factor, int32_t left, int32_t row);
    virtual int16_t LockNeighborLines2();
    virtual int16_t UnlockNeighborLines2();
    // Hook for every reduced row; non-zero fails the read.
    virtual int16_t FilteringAfterGetReducedLine(uint8_t* line, int32_t count, int32_t reducedLeft,
                                                 int32_t reducedRow);

    // Reduction scale of the reduced ring: -1 below 1 (ring off); the factor is the
    // scale rounded up; a scale of 1 leaves the ring off. Called before the open.
    int16_t SetReducedImageScale(double scale);
    // Snapshots of the row-pointer table for worker threads, one slot per row
    // (current row mod spare count); null on any failure.
    RowTable GetNeighborLinePointers(int32_t dx, int32_t dy);
    RowTable GetNeighborLinePointers2(int32_t dx);
    // The reduction kernel of the current scale: a box of the scale's width (taps
    // 1, 2, …, 2, 1 for an even width) or, for a fractional scale, fractional end
    // taps quantised to integers summing to 32768. -1 when it cannot be made.
    int16_t BuildReductionKernel(QanZFilterObject1D& kernel);

    bool IsRingOpen() const { return m_bOpenRing; }
    int32_t GetRingRadiusX() const { return m_nRx; }
    int32_t GetRingRadiusY() const { return m_nRy; }
    int32_t GetReductionFactor() const { return m_nFactor; }
    int32_t GetLastAdvanceRow() const { return m_nLastAdvanceRow; }
    int32_t GetCurrentRow() const { return m_nCurrentRow; }
    double GetReductionScale() const { return m_Scale; }
    bool IsReducedRingOn() const { return m_bReduced; }

    QanZRect m_rcArea;
    QanZRect m_rcExtended;
    QanZRect m_rcClipped;
    int32_t m_nCurrentRow = 0;
    // Ring row (source coordinates) the ring makes next; may lie outside the source.
    int32_t m_nNextSrcRow = 0;
    bool m_bFirstLine = false;
    bool m_bOpenRing = false;
    Ring m_Ring;
    int32_t m_nRx = 0;
    int32_t m_nRy = 0;
    int32_t m_nSpare = 0;
    QanZBufferINT8U m_FillPixel;
    bool m_bRingLocked = false;
    std::vector<uint8_t*> m_RowTable;
    std::vector<uint8_t*> m_ShiftedTable;
    bool m_bReduced = false;
    double m_Scale = 1.0;
    int32_t m_nFactor = 1;
    Ring m_ReducedRing;
    std::vector<uint8_t*> m_ReducedTable;
    std::vector<uint8_t*> m_ReducedShiftedTable;
    std::vector<uint8_t*> m_ReducedSlots;
    int32_t m_nReqRx = 0;
    int32_t m_nReqRy = 0;
    int32_t m_nRx2 = 0;
    int32_t m_nRy2 = 0;
    int32_t m_nFirstOutputRow = 0;
    int32_t m_nLastAdvanceRow = 0;
    bool m_bReducedLocked = false;
    int32_t m_nReducedMarginX = 1;
    int32_t m_nReducedMarginY = 1;
    std::vector<uint8_t*> m_Slots;
    bool m_bFillOnly = false;
    QanZSemaphoreX m_ObjectLock;
    bool m_bSrcOpened = false;

private:
    int32_t Bpp() { return QanEImageServerFilter::GetBytesPerPixel(); }
    // Makes ring row r into line: the fill pixel, a parity copy or the next source row.
    int16_t MakeRow(uint8_t* line, int32_t r);
    // The next source row into line at its place, borders filled, hook run.
    int16_t ReadSourceRow(uint8_t* line, int32_t r);
    // The source row a ring row outside the source repeats.
    int32_t MirrorRow(int32_t r) const;
    int16_t FirstLine();
    int16_t AdvanceRing();
    int16_t MakeReducedRows(bool first);
    void FreeTables();
    int16_t FailOpen(int16_t result);
    RowTable Snapshot(std::vector<uint8_t*>& slots, RowTable entry, int32_t radius, int32_t dy);

    bool m_bNeighborhoodSet = false;
    bool m_bPassThrough = false;
    bool m_bOpen = false;
    int32_t m_nBpp = 0;
    size_t m_nLineBytes = 0;
    int16_t m_nReducedError = 0;
    // Rows of the border period (in use when the clipped area spans a period).
    int32_t KeepCount() const;
    int32_t PeriodColumnsOf(int32_t width) const { return m_nBorderPeriod > 2 && width >= m_nBorderPeriod ? m_nBorderPeriod : 2; }

    int32_t m_nBorderPeriod = 2;
    // The first rows of the clipped area, which the rows above repeat.
    QanZBufferINT8U m_KeepRows[kMaxBorderPeriod];
    // With a period above 2: the last rows read, by row mod period, which the rows
    // below repeat.
    QanZBufferINT8U m_TailRows[kMaxBorderPeriod];
};
