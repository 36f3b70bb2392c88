#pragma once
// The grid shared by the move-vector classes of motion analysis: rows x columns of
// cells over an image area divided into blocks of a given size.
#include <cstdint>

#include "qanbasiclibs/qanz/core/QanZBuffer2D.h"
#include "qanbasiclibs/qanz/core/QanZRect.h"

template <class T, class B = QanZBuffer<T>>
class QanZMoveVectorGrid {
public:
    // Allocates every row of a columns x rows grid and records the area and block
    // size: 0, or -1 with area and block size zeroed.
    int16_t SetUp(int32_t columns, int32_t rows, int32_t cellWidth, int32_t cellHeight, const QanZRect& area)
    {
        const int16_t result = m_Cells.Alloc(rows, columns, false);
        if (result != 0) {
            m_rcArea = QanZRect();
            m_CellWidth = 0;
            m_CellHeight = 0;
            return result;
        }
        m_rcArea = area;
        m_CellWidth = cellWidth;
        m_CellHeight = cellHeight;
        return 0;
    }

    QanZBuffer2D<T, B> m_Cells;
    // Image area the grid covers, in pixels of the full frame.
    QanZRect m_rcArea;
    // Block size in pixels.
    int32_t m_CellWidth = 0;
    int32_t m_CellHeight = 0;
};
