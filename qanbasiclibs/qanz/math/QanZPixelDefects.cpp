#include "qanbasiclibs/qanz/math/QanZPixelDefects.h"

#include <cstring>

namespace {

// The grid's values, size and row mode into target; the cache key is copied by
// the caller whatever happens here.
void CopyGrid(QanZBuffer2D<int64_t>& target, const QanZBuffer2D<int64_t>& source)
{
    if (source.GetHeight() < 1 || source.GetWidth() < 1) {
        target.Alloc(0, 0, false);
        return;
    }
    if (target.Alloc(source.GetHeight(), source.GetWidth(), source.m_LazyRows) != 0)
        return;
    for (int32_t y = 0; y < source.GetHeight(); ++y) {
        // A lazy row that was never reached stays unallocated in the copy too.
        const int64_t* row = source.m_Rows.m_Data[y].m_Data;
        if (!row)
            continue;
        if (int64_t* to = target.GetRow(y))
            std::memcpy(to, row, sizeof(int64_t) * static_cast<size_t>(source.GetWidth()));
    }
}

} // namespace

QanZPixelDefects::QanZPixelDefects(const QanZPixelDefects& other)
{
    *this = other;
}

QanZPixelDefects& QanZPixelDefects::operator=(const QanZPixelDefects& other)
{
    m_Count = other.m_Count;
    m_Capacity = other.m_Capacity;
    if (this != &other) {
        const int32_t n = other.m_Points.GetValidCount();
        m_Points.m_RetryCount = QanZBufferAligned<_QANZPIXELDEFECTS_POINT, 128>::DefaultRetryCount();
        _QANZPIXELDEFECTS_POINT* points = m_Points.Alloc(n, m_Points.m_Own);
        if (points && other.m_Points.m_Data)
            std::memcpy(points, other.m_Points.m_Data, sizeof(_QANZPIXELDEFECTS_POINT) * static_cast<size_t>(n));
    }
    m_MaxX = other.m_MaxX;
    m_MaxY = other.m_MaxY;
    m_Mode = other.m_Mode;
    m_CubeRootTable = other.m_CubeRootTable;
    m_CubeTable = other.m_CubeTable;
    m_KernelSum = other.m_KernelSum;
    m_StepX = other.m_StepX;
    m_StepY = other.m_StepY;
    if (this != &other)
        CopyGrid(m_Kernel, other.m_Kernel);
    m_Kernel.m_CacheKey.Assign(other.m_Kernel.m_CacheKey);
    m_HalfWidth = other.m_HalfWidth;
    m_HalfHeight = other.m_HalfHeight;
    m_AssignResult = BuildLineTable();
    return *this;
}

int16_t QanZPixelDefects::BuildLineTable()
{
    m_LineTable.DeleteFunc();
    if (!m_Points.m_Data)
        return m_Points.GetValidCount() == 0 ? 0 : -1;
    const int32_t stored = m_Points.GetValidCount();
    if (stored == 0)
        return 0;
    if (m_MaxY < 0)
        return -1;
    m_LineTable.m_RetryCount = QanZBufferAligned<_QANZPIXELDEFECTS_LINETBL, 128>::DefaultRetryCount();
    _QANZPIXELDEFECTS_LINETBL* table = m_LineTable.Alloc(m_MaxY + 1, true);
    if (!table)
        return -1;
    for (int32_t y = 0; y <= m_MaxY; ++y)
        table[y] = {0, nullptr};
    // Only the points in use are indexed; they lie sorted by line.
    const int32_t count = m_Count < stored ? m_Count : stored;
    for (int32_t i = 0; i < count; ++i) {
        _QANZPIXELDEFECTS_POINT* p = &m_Points.m_Data[i];
        if (p->y > m_MaxY)
            continue;
        _QANZPIXELDEFECTS_LINETBL& line = table[p->y];
        if (line.count++ == 0)
            line.first = p;
    }
    return 0;
}
