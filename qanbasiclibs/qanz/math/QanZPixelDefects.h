#pragma once
// The defective sensor sites of one image plane: 16-bit coordinates sorted by
// line, then column, with a per-line table into them. Here the record itself:
// construction, copying and the rebuilding of the line table; the queries of
// defect correction build on it.
#include <cstdint>

#include "qanbasiclibs/qanz/core/QanZBuffer.h"
#include "qanbasiclibs/qanz/core/QanZBuffer2D.h"

// One defective site: column, then line.
struct _QANZPIXELDEFECTS_POINT {
    uint16_t x;
    uint16_t y;
};

// One line's entry: its number of defects and its first point (null when none).
struct _QANZPIXELDEFECTS_LINETBL {
    int32_t count;
    _QANZPIXELDEFECTS_POINT* first;
};

class QanZPixelDefects {
public:
    QanZPixelDefects() = default;
    QanZPixelDefects(const QanZPixelDefects& other);
    // Copies the points (reallocated to the other's valid count), the plane's
    // size, the steps, the window and the tables, then rebuilds the line table
    // from the points; answers through the re-indexing result (BuildLineTable).
    // Assigning an object to itself keeps its points and map.
    QanZPixelDefects& operator=(const QanZPixelDefects& other);
    ~QanZPixelDefects() = default;

    // The line table from the sorted points: one entry per line 0..m_MaxY. 0 when
    // the points buffer holds no element; -1 without storage or when the table
    // cannot be had (there is then no table).
    int16_t BuildLineTable();
    // The result of the last re-indexing of an assignment.
    int16_t GetAssignResult() const { return m_AssignResult; }

    int32_t m_Count = 0;
    int32_t m_Capacity = 0;
    QanZBufferAligned<_QANZPIXELDEFECTS_POINT, 128> m_Points;
    int32_t m_MaxX = 0;
    int32_t m_MaxY = 0;
    QanZBufferAligned<_QANZPIXELDEFECTS_LINETBL, 128> m_LineTable;
    int32_t m_Mode = 0;
    // Distance between sites of one colour.
    int32_t m_StepX = 1;
    int32_t m_StepY = 1;
    // Half the size of the neighbourhood window.
    int32_t m_HalfWidth = 2;
    int32_t m_HalfHeight = 2;
    // Cube-root and cube tables of the samples.
    QanZBufferINT32S m_CubeRootTable;
    QanZBufferINT32S m_CubeTable;
    // The neighbour kernel and its sum.
    QanZBuffer2D<int64_t> m_Kernel;
    int32_t m_KernelSum = 1;

private:
    int16_t m_AssignResult = 0;
};
