#include "qanbasiclibs/qanz/math/QanZTccbBlockCursor.h"

#include <algorithm>
#include <cstring>

QanZTccbBlockCursor::QanZTccbBlockCursor(QanZTccb* image)
    : m_pImage(image), m_PixelSize(image ? image->GetPixelSize() : 0)
{
}

QanZTccbBlockCursor::~QanZTccbBlockCursor()
{
    Unlock();
}

void QanZTccbBlockCursor::Unlock()
{
    if (m_pData)
        m_pImage->UnlockBlock(&m_Block, false);
    m_pData = nullptr;
    m_Rect = QanZRect();
}

int16_t QanZTccbBlockCursor::MoveTo(int32_t x, int32_t y)
{
    Unlock();
    if (!m_pImage)
        return -1;
    const int32_t column = m_pImage->GetBlockColumn(x);
    const int32_t row = m_pImage->GetBlockRow(y);
    const int16_t status = m_pImage->LockBlockRead(&m_Block, column, row);
    if (status != 0)
        return status;
    const int32_t bw = m_pImage->GetBlockWidth();
    const int32_t bh = m_pImage->GetBlockHeight();
    // Block origins at the ends of the int32 plane lie outside it: clamp the
    // rectangle, which only has to contain the pixels of the block.
    auto clamp = [](int64_t v) { return static_cast<int32_t>(std::clamp<int64_t>(v, INT32_MIN, INT32_MAX)); };
    m_Rect = QanZRect(clamp(static_cast<int64_t>(column) * bw), clamp(static_cast<int64_t>(row) * bh),
                      clamp(static_cast<int64_t>(column) * bw + bw), clamp(static_cast<int64_t>(row) * bh + bh));
    m_pData = m_Block.m_pData;
    return 0;
}

int16_t QanZTccbBlockCursor::GetPixel(int32_t x, int32_t y, void* pixel)
{
    if (!m_pData || x < m_Rect.left || x >= m_Rect.right || y < m_Rect.top || y >= m_Rect.bottom) {
        const int16_t status = MoveTo(x, y);
        if (status != 0)
            return status;
    }
    const int64_t bw = m_pImage->GetBlockWidth();
    const int64_t left = static_cast<int64_t>(m_pImage->GetBlockColumn(x)) * bw;
    const int64_t top = static_cast<int64_t>(m_pImage->GetBlockRow(y)) * m_pImage->GetBlockHeight();
    const size_t offset = static_cast<size_t>(((y - top) * bw + (x - left)) * m_PixelSize);
    std::memcpy(pixel, m_pData + offset, static_cast<size_t>(m_PixelSize));
    return 0;
}
