#pragma once
// The defective sensor sites of one image plane: 16-bit coordinates sorted by
// line, then column, with a per-line table into them, and the queries of defect
// correction: membership, a line's defects, the mean of usable same-colour
// neighbours and the first defect-free scaled copy of a neighbour pattern.
//
// The neighbour queries read the caller's five lines (rows y-2 .. y+2), each of
// `width` 16-bit samples starting at column x origin.
#include <cstdint>

#include "qanbasiclibs/qanz/core/QanZBuffer.h"
#include "qanbasiclibs/qanz/core/QanZBuffer2D.h"
#include "qanbasiclibs/qanz/core/QanZRect.h"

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

    // Room for capacity points on a plane of (maxX + 1) x (maxY + 1) sites, both
    // maxima at most 65535; the list is emptied. 0, or -1 (the list is then empty
    // with capacity and maxima 0).
    int16_t Create(int32_t maxX, int32_t maxY, int32_t capacity);
    // Appends a site inside the plane while there is room; 0 or -1. No ordering.
    int16_t Add(int32_t x, int32_t y);
    int16_t Add(const _QANZPOINT& point) { return Add(point.x, point.y); }
    // Every site of the rectangle (right and bottom exclusive), row by row; -1 at
    // the first site refused.
    int16_t AddRect(const QanZRect& rect);
    // Sorts the points by line, then column, and rebuilds the line table.
    int16_t Sort();

    // The line table from the sorted points: one entry per line 0..m_MaxY. 0 when
    // the points buffer holds no element; -1 without storage or when the table
    // cannot be had (there is then no table).
    int16_t BuildLineTable();

    // The columns of row's defects, ascending, into x (which must hold them all);
    // their number, or -1 for a row outside the plane or without table.
    int32_t GetRowX(int32_t row, int32_t* x) const;
    int32_t GetRowCount(int32_t row) const;
    // True for every site outside the plane; false without table.
    bool IsDefect(int32_t x, int32_t y) const;

    // The truncated mean of the usable same-colour neighbours of the site at index
    // xi of the lines (column x0 + xi, row y) into *out; -1 when none is usable.
    int16_t Average(uint16_t* out, const uint16_t* const* lines, int32_t xi, int32_t x0, int32_t width,
                    int32_t y) const;
    // Replaces every listed defect of row y that the lines cover by its Average:
    // 1 nothing to correct, 0 all corrected, -1 some defect had no usable neighbour.
    int16_t CorrectRow(uint16_t* outRow, const uint16_t* const* lines, int32_t x0, int32_t width,
                       int32_t y) const;
    // The smallest scale 1..maxScale at which every offset of the pattern, scaled,
    // stays within lower..upper and lands on a usable site; the scaled offsets go
    // to out as window coordinates (x index, window row). 0 or -1.
    int16_t FindPattern(int32_t xi, int32_t y, int32_t x0, _QANZPOINT* out, const _QANZPOINT* in, int32_t count,
                        int32_t maxScale, int32_t lower, int32_t upper) const;

    // Mode 1: same-colour steps of 2; mode 2: cube tables and the binomial kernel;
    // mode 3: both. Always 0.
    int16_t SetMode(int32_t mode);
    // Cube-root and cube tables of n + 1 entries on the 0..n scale; 0 or -1.
    int16_t MakeCubeTables(int32_t n);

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
    // The point list of row (already checked to lie in the table), or null.
    const _QANZPIXELDEFECTS_LINETBL* Line(int32_t row) const;

    int16_t m_AssignResult = 0;
};

// C(n, k); 0 when n < 0, k < 0 or n < k.
int64_t QanZBinomial(int32_t n, int32_t k);
// The (2r + 1)-square kernel of binomial weights C(2r, i) * C(2r, j) and its sum
// 2^(4r). 0, -1 (r < 0), -2 (kernel allocation) or -3 (work buffer allocation).
int16_t QanZMakeBinomialKernel(QanZBuffer2D<int64_t>& kernel, int32_t& sum, int32_t radius);
