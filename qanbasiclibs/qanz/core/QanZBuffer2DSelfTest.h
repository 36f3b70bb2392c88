#pragma once
// Self-test of the two-dimensional buffer with 32-bit elements: a grid with
// aligned rows allocated at once, then one with plain rows allocated on first
// access, each written, read back and changed through its row accessor; the
// rows never reached must stay unallocated and rows outside the grid must be
// refused. 0 when every check holds, -1 at the first failure.
#include <cstdint>

#include "qanbasiclibs/qanz/core/QanZBuffer.h"
#include "qanbasiclibs/qanz/core/QanZBuffer2D.h"

// The grid's sides are parameters; the default is 512 × 256.
int16_t QanZBuffer2DSelfTest(int32_t width = 512, int32_t height = 256);

// The same over the given row types (buffers of int32_t), so that the test can
// be run against a row type known to be broken.
template <class AlignedRow, class PlainRow>
int16_t QanZBuffer2DSelfTestWith(int32_t width, int32_t height)
{
    if (width < 1 || height < 1)
        return -1;
    auto value = [](int32_t c, int32_t r) { return static_cast<int32_t>(static_cast<int64_t>(c) * r); };
    {
        QanZBuffer2D<int32_t, AlignedRow> grid;
        if (grid.Alloc(height, width, false) != 0)
            return -1;
        for (int32_t r = 0; r < height; ++r) {
            int32_t* row = grid.GetRow(r);
            if (!row)
                return -1;
            for (int32_t c = 0; c < width; ++c)
                row[c] = value(c, r);
        }
        for (int32_t r = 0; r < height; ++r) {
            const int32_t* row = grid.GetRow(r);
            for (int32_t c = 0; c < width; ++c) {
                if (row[c] != value(c, r))
                    return -1;
            }
        }
        for (int32_t r = 0; r < height; ++r) {
            int32_t* row = grid.GetRow(r);
            for (int32_t c = 0; c < width; ++c) {
                if (row[c] != value(c, r))
                    return -1;
                ++row[c];
            }
        }
        for (int32_t r = 0; r < height; ++r) {
            const int32_t* row = grid.GetRow(r);
            for (int32_t c = 0; c < width; ++c) {
                if (row[c] != value(c, r) + 1)
                    return -1;
            }
        }
    }
    QanZBuffer2D<int32_t, PlainRow> grid;
    if (grid.Alloc(height, width, true) != 0)
        return -1;
    // A row's storage without allocating it: null while it was never reached.
    auto stored = [&grid](int32_t r) { return grid.m_Rows.m_Data[r].m_Data; };
    for (int32_t r = 0; r < height; r += 2) {
        int32_t* row = grid.GetRow(r);
        if (!row)
            return -1;
        for (int32_t c = 0; c < width; ++c)
            row[c] = value(c, r);
    }
    for (int32_t r = 0; r < height; r += 2) {
        const int32_t* row = stored(r);
        for (int32_t c = 0; c < width; ++c) {
            if (!row || row[c] != value(c, r))
                return -1;
        }
    }
    for (int32_t r = 0; r < height; r += 2) {
        int32_t* row = grid.GetRow(r);
        for (int32_t c = 0; c < width; ++c) {
            if (row[c] != value(c, r))
                return -1;
            ++row[c];
        }
    }
    for (int32_t r = 0; r < height; ++r) {
        const int32_t* row = stored(r);
        if (r % 2 != 0) {
            if (row)
                return -1;
            continue;
        }
        for (int32_t c = 0; c < width; ++c) {
            if (!row || row[c] != value(c, r) + 1)
                return -1;
        }
    }
    // Rows outside the grid are refused, not reached past its end.
    if (grid.GetRow(height) || grid.GetRow(-1) || grid.GetRowBuffer(height))
        return -1;
    return 0;
}
