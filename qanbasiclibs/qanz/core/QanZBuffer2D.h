#pragma once
// Two-dimensional buffer: one row-buffer object of type B (a QanZBuffer or
// QanZBufferAligned of T) per row, each owning its row's storage. Rows can be
// allocated all at once or on first access. The object root's lock serves the
// owners (the cache manager keeps whole grids under their cache key).
//
// Invariant: m_Width and m_Height are both positive exactly when m_Rows holds
// m_Height row objects; every row then holds m_Width elements, or (lazy rows) none.
#include <cstdint>
#include <type_traits>

#include "qanbasiclibs/qanz/core/QanZBuffer.h"
#include "qanbasiclibs/qanz/core/QanZCacheManKey.h"
#include "qanbasiclibs/qanz/core/QanZObjContents.h"

class QanZBuffer2DBase : public QanZObjContents {};

template <class T, class B = QanZBuffer<T>>
class QanZBuffer2D : public QanZBuffer2DBase {
    static_assert(std::is_base_of_v<QanZBuffer<T>, B>, "rows are buffers of T");

public:
    QanZBuffer2D() = default;

    ~QanZBuffer2D() override
    {
        m_Rows.DeleteFunc();
        m_Width = 0;
        m_Height = 0;
        ClearCacheKey();
    }

    // Releases the old grid, then allocates rows row objects and, unless lazyRows,
    // every row of columns elements: 0, or -1 for a non-positive size or any
    // failed allocation (the grid is then empty).
    int16_t Alloc(int32_t rows, int32_t columns, bool lazyRows)
    {
        ClearCacheKey();
        m_Rows.DeleteFunc();
        m_Width = 0;
        m_Height = 0;
        if (columns <= 0 || rows <= 0)
            return -1;
        m_Rows.m_RetryCount = QanZBuffer<B>::DefaultRetryCount();
        B* rowObjects = m_Rows.Alloc(rows, true);
        if (m_Rows.m_AliasCell)
            *m_Rows.m_AliasCell = rowObjects;
        if (!rowObjects)
            return -1;
        if (!lazyRows) {
            for (int32_t y = 0; y < rows; ++y) {
                if (!AllocRow(&rowObjects[y], columns)) {
                    m_Rows.DeleteFunc();
                    return -1;
                }
            }
        }
        m_Width = columns;
        m_Height = rows;
        m_LazyRows = lazyRows;
        return 0;
    }

    // First element of row y, allocating a lazy row on first access; null for a row
    // outside the grid or a lazy row that could not be allocated.
    T* GetRow(int32_t y)
    {
        B* row = GetRowBuffer(y);
        return row ? row->m_Data : nullptr;
    }

    // Row object y, its storage allocated first when rows are lazy; null for a row
    // outside the grid.
    B* GetRowBuffer(int32_t y)
    {
        if (y < 0 || y >= m_Height)
            return nullptr;
        B* row = &m_Rows.m_Data[y];
        if (m_LazyRows && !row->m_Data)
            AllocRow(row, m_Width);
        return row;
    }

    int32_t GetWidth() const { return m_Width; }
    int32_t GetHeight() const { return m_Height; }

    // Elements per row and rows; both 0 when nothing is allocated.
    int32_t m_Width = 0;
    int32_t m_Height = 0;
    QanZBuffer<B> m_Rows;
    bool m_LazyRows = false;
    // Identifies the contents for the cache holding the grid; both halves 0: none.
    QanZCacheManKey m_CacheKey;

private:
    void ClearCacheKey()
    {
        m_CacheKey.m_Low.m_State = 0;
        m_CacheKey.m_High.m_State = 0;
    }

    static T* AllocRow(B* row, int32_t columns)
    {
        row->m_RetryCount = QanZBuffer<T>::DefaultRetryCount();
        T* data = row->Alloc(columns, true);
        if (row->m_AliasCell)
            *row->m_AliasCell = data;
        return data;
    }
};

// Self-test of the two-dimensional buffer with 32-bit elements: a grid with
// aligned rows allocated at once, then one with plain rows allocated on first
// access, each written, read back and changed through its row accessor; the
// rows never reached must stay unallocated and rows outside the grid must be
// refused. 0 when every check holds, -1 at the first failure.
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
