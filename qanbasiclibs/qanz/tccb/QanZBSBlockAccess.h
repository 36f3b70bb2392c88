#pragma once
// A read cursor over the blocks of one TCCB, used by filters that fetch pixels
// near each other: it keeps one block locked for reading and moves to another
// block only when a pixel outside it is asked for.
#include <cstdint>

#include "qanbasiclibs/qanz/core/QanZRect.h"
#include "qanbasiclibs/qanz/tccb/QanZTccb.h"

class QanZBSBlockAccess {
public:
    // An accessor of tccb (null: none yet), holding no block.
    explicit QanZBSBlockAccess(QanZTccb* tccb = nullptr);
    // Release.
    ~QanZBSBlockAccess();
    QanZBSBlockAccess(const QanZBSBlockAccess&) = delete;
    QanZBSBlockAccess& operator=(const QanZBSBlockAccess&) = delete;

    // Unlocks the held block (not modified), then the block rectangle, the TCCB
    // and the data are cleared.
    void Release();
    // Locks for reading the block that contains pixel (x, y) (the fill block where
    // the position has none), after unlocking the block held; the block rectangle
    // becomes that block's pixel rectangle. 0 or the TCCB's lock code (nothing is
    // held then).
    int16_t SeekBlock(int32_t x, int32_t y);
    // Whether (x, y) lies in the held block.
    bool Contains(int32_t x, int32_t y) const
    {
        return m_pData && x >= m_BlockRect.left && x < m_BlockRect.right && y >= m_BlockRect.top &&
               y < m_BlockRect.bottom;
    }
    // The held block's pixel at (x, y), which must lie in it. The origin comes
    // from the block position: near the ends of the plane it lies beyond the
    // 32-bit rectangle.
    const uint8_t* PixelAt(int32_t x, int32_t y) const
    {
        const int64_t left = static_cast<int64_t>(m_Lock.m_Column) * m_BlockWidth;
        const int64_t top = static_cast<int64_t>(m_Lock.m_Row) * m_pTccb->GetBlockHeight();
        return m_pData +
               (static_cast<size_t>(y - top) * static_cast<size_t>(m_BlockWidth) + static_cast<size_t>(x - left)) *
                   static_cast<size_t>(m_PixelSize);
    }

    // Bilinear samples at (x, y) in 16.16 fixed point, pixel positions at pixel
    // corners: the four pixels (c, d) to (c + 1, d + 1) around the floor (c, d)
    // of the position weighted by the fractions fx, fy in 1/256, each channel
    // ((p00 (256 - fx) + p10 fx) (256 - fy) + (p01 (256 - fx) + p11 fx) fy) >> 16.
    // GetBilinearRGBA: 4-byte pixels, bytes 0-2 interpolated and the alpha of
    // p00; when any of the four has alpha 0, p00 with alpha 0.
    // GetBilinearBGR: three 16-bit channels.
    // Both read straight from the held block when the four pixels lie in it,
    // else through SeekBlock: 0 or the lock code (out then unchanged).
    int16_t GetBilinearRGBA(int32_t x, int32_t y, void* out);
    int16_t GetBilinearBGR(int32_t x, int32_t y, void* out);
    // Copies the pixel at (x, y), seeking its block when needed: 0 or the lock
    // code.
    int16_t GetPixel(int32_t x, int32_t y, void* out)
    {
        if (!Contains(x, y)) {
            const int16_t result = SeekBlock(x, y);
            if (result != 0)
                return result;
        }
        const uint8_t* p = PixelAt(x, y);
        for (int32_t i = 0; i < m_PixelSize; ++i)
            static_cast<uint8_t*>(out)[i] = p[i];
        return 0;
    }

    QanZTccb* m_pTccb = nullptr;
    int32_t m_PixelSize = 0;
    int32_t m_BlockWidth = 0;         // row pitch of a block, in pixels
    QanZRect m_BlockRect;             // pixel rectangle of the held block; empty when none
    QanZTccbPixelBlock m_Lock;        // the lock record of the held block
    const uint8_t* m_pData = nullptr; // the held block's bytes, null when none
};
