#pragma once
// Reading pixels of an image container block by block: the cursor keeps one block
// locked for reading and moves to another only when a pixel outside it is asked for.
#include <cstdint>

#include "qanbasiclibs/qanz/core/QanZRect.h"
#include "qanbasiclibs/qanz/tccb/QanZTccb.h"

class QanZTccbBlockCursor {
public:
    explicit QanZTccbBlockCursor(QanZTccb* image);
    // Unlocks the block it holds.
    ~QanZTccbBlockCursor();
    QanZTccbBlockCursor(const QanZTccbBlockCursor&) = delete;
    QanZTccbBlockCursor& operator=(const QanZTccbBlockCursor&) = delete;

    // Unlocks the held block and locks, for reading, the block holding pixel (x, y)
    // (block coordinates rounded towards minus infinity): 0, or the lock's code
    // with no block held.
    int16_t MoveTo(int32_t x, int32_t y);
    // Copies the pixel-size bytes of pixel (x, y), moving first when it lies
    // outside the held block: 0 or MoveTo's code.
    int16_t GetPixel(int32_t x, int32_t y, void* pixel);

    QanZTccb* m_pImage;
    int32_t m_PixelSize;
    QanZRect m_Rect; // pixels of the held block; right and bottom exclusive
    QanZTccbPixelBlock m_Block;
    const uint8_t* m_pData = nullptr; // null when no block is held

private:
    void Unlock();
};
