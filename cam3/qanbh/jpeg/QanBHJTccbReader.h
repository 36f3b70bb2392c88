#pragma once
// The image reader over an engine bitmap (a TCCB). It reads a rectangle of the
// bitmap (the area, by default the image rectangle): block by block for the
// JPEG encoder through a small cache of container blocks locked for reading,
// or row by row for the lossless encoder through a sequential pixel reader.
// The reader works on its own copy of the bitmap (sharing its blocks), so the
// caller's bitmap may change while it encodes.
#include <cstdint>

#include "qanbasiclibs/qanz/core/QanZBuffer.h"
#include "qanbasiclibs/qanz/core/QanZRect.h"
#include "qanbasiclibs/qanz/core/QanZSemaphoreX.h"
#include "qanbasiclibs/qanz/core/QanZStDeleter.h"
#include "cam3/qanbh/jpeg/QanBHJImageReader.h"
#include "qanbasiclibs/qanz/math/QanZPtrArrayEx.h"
#include "qanbasiclibs/qanz/tccb/QanZTccb.h"
#include "qanbasiclibs/qanz/tccb/QanZTccbPixelsIO.h"

class QanBHJTccbReader : public QanBHJImageReader {
public:
    // One locked container block of the cache.
    class QanBHJTccbReaderTccbPixelBlock {
    public:
        QanBHJTccbReaderTccbPixelBlock() = default;
        QanBHJTccbReaderTccbPixelBlock(const QanBHJTccbReaderTccbPixelBlock&) = delete;
        QanBHJTccbReaderTccbPixelBlock& operator=(const QanBHJTccbReaderTccbPixelBlock&) = delete;

        bool IsEmpty() const { return m_Lock.m_Block < 0; }

        // Block number (-1 = empty), pixels, block column and row.
        QanZTccbPixelBlock m_Lock;
        QanZSemaphoreX m_EntryLock;
        int32_t m_Users = 0;
        // Held while the entry has users, so that it is not replaced under them.
        QanZSemaphoreX m_BusyLock;
    };

    // Throws error 4096 for a null bitmap and 4101 when its copy cannot be
    // made. area null: the bitmap's image rectangle. sequential: rows for the
    // lossless encoder instead of the block cache.
    QanBHJTccbReader(QanZTccb* bitmap, const QanZRect* area, bool sequential);
    ~QanBHJTccbReader() override;

    // 4-byte pixels (B, G, R, A): three 8-bit components in 4:2:0. 2-byte pixels:
    // two 16-bit components of half width; 6-byte pixels: three 16-bit ones.
    bool GetImageInfo(QanBHJFrameInfo* frame) override;
    // x and y relative to the area. Blocks are read from 4-byte pixels; other
    // pixel sizes (read by rows only) give zeros.
    void ReadBlock(int32_t x, int32_t y, int32_t width, int32_t height, int32_t component, int32_t* out) override;
    // Sequential mode: one area row of raw container pixels into out.
    int16_t ReadLine(int32_t row, uint16_t* out) override;
    QanBHJImageReader* Clone() override;

    // Unlocks every cached block and closes the line reader.
    void ReleaseBlocks();

    // The cache entry holding block (column, row), locked into the least recently
    // used entry on a miss; null when the block cannot be locked. The entry's use
    // count has grown by one.
    QanBHJTccbReaderTccbPixelBlock* FindBlock(int32_t column, int32_t row);
    // Converts realWidth x realHeight pixels from (ox, oy) of the entry's block
    // into out (row stride), pads to paddedWidth x paddedHeight, and ends one use
    // of the entry.
    void CopyBlockPixels(QanBHJTccbReaderTccbPixelBlock* entry, int32_t* out, int32_t ox, int32_t oy,
                         int32_t realWidth, int32_t realHeight, int32_t paddedWidth, int32_t paddedHeight,
                         int32_t stride);
    // The conversion and padding of CopyBlockPixels alone: no use of the entry ends.
    void ConvertBlockPixels(const QanBHJTccbReaderTccbPixelBlock* entry, int32_t* out, int32_t ox, int32_t oy,
                            int32_t realWidth, int32_t realHeight, int32_t paddedWidth, int32_t paddedHeight,
                            int32_t stride);
    // CopyBlockPixels from block (column, row); false, with nothing written, when
    // the block cannot be locked.
    bool CopyPiece(int32_t column, int32_t row, int32_t* out, int32_t ox, int32_t oy, int32_t realWidth,
                   int32_t realHeight, int32_t paddedWidth, int32_t paddedHeight, int32_t stride);

    QanBHJImageConverter m_Converter;
    QanZTccb* m_pBitmap = nullptr;
    QanZRect m_Area;
    int32_t m_BlockWidth = 0;
    int32_t m_BlockHeight = 0;
    int32_t m_BlockRowBytes = 0;
    QanZBuffer<QanBHJTccbReaderTccbPixelBlock> m_Cache;
    // Cache entries, most recently used first.
    QanZPtrArrayEx<QanBHJTccbReaderTccbPixelBlock> m_UseOrder;
    int32_t m_PixelBytes = 0;
    QanZStDeleter<QanZTccbPixelsIO> m_LineReader;
    int32_t m_LineRow = -1;
    bool m_bLineOpen = false;
    QanZSemaphoreX m_Lock;
    // Block requests never cross container blocks: 4 cache entries suffice.
    bool m_bAligned = false;
    // The entry FindBlock returned last, the front of the use order. ReadBlock
    // reads it again without the cache's locks: a reader serves one thread, so
    // nothing replaces the entry meanwhile.
    QanBHJTccbReaderTccbPixelBlock* m_pRecent = nullptr;
};
