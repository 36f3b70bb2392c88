#pragma once
// Moves pixels between a TCCB and packed caller memory one run at a time: a run
// is one row or one column of the opened rectangle, in one of eight scan orders
// numbered like image orientation codes:
//   1 rows left to right from the top      5 columns top to bottom from the left
//   2 rows right to left from the top      6 columns top to bottom from the right
//   3 rows right to left from the bottom   7 columns bottom to top from the right
//   4 rows left to right from the bottom   8 columns bottom to top from the left
// While consecutive runs start in the same block the blocks stay locked, so a
// whole pass locks every block once. A writer locks blocks wholly inside the
// rectangle without loading them (with the whole-block option), as such blocks
// are overwritten completely.
//
// An object opened on a rectangle takes exactly as many runs as the rectangle
// has (its height for orders 1 to 4, its width for 5 to 8) and refuses more;
// SetUpRuns leaves the count to the caller.
//
// One object belongs to one thread. Between runs it holds block locks; the
// TCCB's own lock is taken only inside each lock and unlock.
#include <cstdint>
#include <vector>

#include "qanbasiclibs/qanz/core/QanZObjContainer.h"
#include "qanbasiclibs/qanz/core/QanZRect.h"
#include "qanbasiclibs/qanz/tccb/QanZTccb.h"

class QanZTccbPixelsIO {
public:
    QanZTccbPixelsIO() = default;
    // Close without output; the shared ownership goes.
    ~QanZTccbPixelsIO();
    QanZTccbPixelsIO(const QanZTccbPixelsIO&) = delete;
    QanZTccbPixelsIO& operator=(const QanZTccbPixelsIO&) = delete;

    // Opens rect (null: the TCCB's image rectangle) for runs in the scan order.
    // -1 for a null TCCB, an empty rectangle or an order outside 1 to 8.
    int16_t Open(QanZTccb* tccb, int32_t scanOrder, bool write, const QanZRect* rect = nullptr,
                 bool wholeBlocks = true);
    // Open with a share of the holder's TCCB, kept until Close, so that it is not
    // released while runs are in progress. -1 for a null holder.
    int16_t OpenShared(QanZObjContainer<QanZTccb>* holder, int32_t scanOrder, bool write,
                       const QanZRect* rect = nullptr, bool wholeBlocks = true);
    // Runs of runLength pixels from (x, y) on, without a rectangle: no block
    // counts as wholly inside and runs are not counted. -1 for a null TCCB, a
    // length not above 0 or an order outside 1 to 8 (which also closes).
    int16_t SetUpRuns(QanZTccb* tccb, int32_t x, int32_t y, int32_t runLength, int32_t scanOrder, bool write,
                      bool wholeBlocks = true);
    // The next run into destination as packed pixels, in run order, and on to the
    // following run. -1 for a writer or a run past the rectangle; a null
    // destination skips the run (nothing locked or copied); else the lock's code
    // (the position advances also then).
    int16_t ReadRun(void* destination);
    // Stores the next run from packed pixels and goes on. -1 for a reader or a run
    // past the rectangle; a lock's code (nothing advances). A null source locks
    // the run's blocks (making missing ones from the fill) and widens the written
    // rectangle without storing pixels.
    int16_t WriteRun(const void* source);
    // Unlocks everything; a writer widens the TCCB's image rectangle by what it
    // wrote and reports that rectangle (a reader reports (0, 0, 0, 0)). The object
    // can be opened again. 0.
    int16_t Close(QanZRect* written = nullptr);

    // Copies the source rectangle (null: the source's image rectangle) of the
    // source into the destination in a scan order. orderOnRead: the source is
    // read in the order and written row by row (2 mirrors, 3 turns by 180°, 4
    // flips, 5 transposes, 6 turns a quarter counter-clockwise, 7 transposes
    // across the other diagonal, 8 turns a quarter clockwise); otherwise the
    // inverse arrangement. toOrigin: the copy starts at (0, 0). -1 for a null
    // TCCB or no buffer, kErrTccbPixelSize when the pixel sizes differ, else an
    // open, lock or unlock code.
    static int16_t TransferImage(QanZTccb* destination, QanZTccb* source, int32_t scanOrder,
                                 const QanZRect* sourceRect = nullptr, bool toOrigin = false,
                                 bool orderOnRead = true);

    QanZTccb* GetTccb() const { return m_pTccb; }
    bool IsOpen() const { return m_pTccb != nullptr; }
    int32_t GetRunLength() const { return m_RunLength; }
    int32_t GetPixelBytes() const { return m_PixelBytes; }

private:
    int16_t LockRun();
    // Whether the next run's far end is a pixel of the plane.
    bool RunInPlane() const;
    // Unlocks blocks [0, count) of the table; keep: a writer keeps what it wrote.
    int16_t UnlockRun(int32_t count, bool keep);
    // Copies between the locked blocks and packed pixels.
    void CopyRun(uint8_t* packed, bool toBlocks);
    void Advance();
    bool RunsLeft() const { return m_RunsLeft != 0; }

    QanZTccb* m_pTccb = nullptr;
    int32_t m_X = 0;
    int32_t m_Y = 0;
    int32_t m_BlockWidth = 0;
    int32_t m_BlockHeight = 0;
    int32_t m_RunLength = 0;
    int32_t m_BlockCount = 0;
    std::vector<QanZTccbPixelBlock> m_Blocks;
    // Whether the table holds locked blocks.
    bool m_Locked = false;
    int32_t m_StepX = 0;
    int32_t m_StepY = 0;
    int32_t m_PixelBytes = 0;
    int64_t m_ByteStep = 0;
    int32_t m_FirstCount = 0;
    int32_t m_MiddleCount = 0;
    int32_t m_LastCount = 0;
    int32_t m_AdvanceX = 0;
    int32_t m_AdvanceY = 0;
    QanZRect m_Opened;
    bool m_Write = false;
    bool m_WholeBlocks = true;
    QanZRect m_Written;
    QanZRect m_InnerBlocks;
    QanZObjContainer<QanZTccb> m_Shared;
    // Runs still to come of an opened rectangle; -1 uncounted.
    int64_t m_RunsLeft = -1;
    // Byte offsets of the run's first pixel in its first block and in the others.
    size_t m_FirstOffset = 0;
    size_t m_FurtherOffset = 0;
};
