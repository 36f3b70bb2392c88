#include "qanbasiclibs/qanz/math/QanZPixelDefects.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstring>
#include <vector>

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

int16_t QanZPixelDefects::Create(int32_t maxX, int32_t maxY, int32_t capacity)
{
    m_LineTable.DeleteFunc();
    m_Count = 0;
    if (maxX < 0 || maxY < 0 || maxX > 65535 || maxY > 65535 || capacity < 0) {
        m_Points.DeleteFunc();
        m_Capacity = 0;
        m_MaxX = 0;
        m_MaxY = 0;
        return -1;
    }
    m_Points.m_RetryCount = QanZBufferAligned<_QANZPIXELDEFECTS_POINT, 128>::DefaultRetryCount();
    if (!m_Points.Alloc(capacity, true) && capacity > 0) {
        m_Capacity = 0;
        m_MaxX = 0;
        m_MaxY = 0;
        return -1;
    }
    m_Capacity = capacity;
    m_MaxX = maxX;
    m_MaxY = maxY;
    return 0;
}

int16_t QanZPixelDefects::Add(int32_t x, int32_t y)
{
    if (m_Count >= m_Capacity || !m_Points.m_Data || m_Count >= m_Points.GetValidCount())
        return -1;
    if (x < 0 || x > m_MaxX || y < 0 || y > m_MaxY)
        return -1;
    m_Points.m_Data[m_Count++] = {static_cast<uint16_t>(x), static_cast<uint16_t>(y)};
    return 0;
}

int16_t QanZPixelDefects::AddRect(const QanZRect& rect)
{
    for (int32_t y = rect.top; y < rect.bottom; ++y)
        for (int32_t x = rect.left; x < rect.right; ++x)
            if (Add(x, y) != 0)
                return -1;
    return 0;
}

int16_t QanZPixelDefects::Sort()
{
    if (!m_Points.m_Data)
        return -1;
    const int32_t n = m_Count < m_Points.GetValidCount() ? m_Count : m_Points.GetValidCount();
    std::sort(m_Points.m_Data, m_Points.m_Data + n, [](const _QANZPIXELDEFECTS_POINT& a, const _QANZPIXELDEFECTS_POINT& b) {
        return a.y != b.y ? a.y < b.y : a.x < b.x;
    });
    return BuildLineTable();
}

const _QANZPIXELDEFECTS_LINETBL* QanZPixelDefects::Line(int32_t row) const
{
    if (row < 0 || row > m_MaxY || !m_LineTable.m_Data || row >= m_LineTable.GetValidCount())
        return nullptr;
    return &m_LineTable.m_Data[row];
}

int32_t QanZPixelDefects::GetRowX(int32_t row, int32_t* x) const
{
    const _QANZPIXELDEFECTS_LINETBL* line = Line(row);
    if (!line)
        return -1;
    for (int32_t i = 0; i < line->count; ++i)
        x[i] = line->first[i].x;
    return line->count;
}

int32_t QanZPixelDefects::GetRowCount(int32_t row) const
{
    const _QANZPIXELDEFECTS_LINETBL* line = Line(row);
    return line ? line->count : -1;
}

bool QanZPixelDefects::IsDefect(int32_t x, int32_t y) const
{
    if (x < 0 || x > m_MaxX || y < 0 || y > m_MaxY)
        return true;
    const _QANZPIXELDEFECTS_LINETBL* line = Line(y);
    if (!line)
        return false;
    // The row's columns are ascending: stop once past x.
    for (int32_t i = 0; i < line->count; ++i) {
        const int32_t px = line->first[i].x;
        if (px == x)
            return true;
        if (px > x)
            break;
    }
    return false;
}

int16_t QanZPixelDefects::Average(uint16_t* out, const uint16_t* const* lines, int32_t xi, int32_t x0, int32_t width,
                                  int32_t y) const
{
    int64_t sum = 0;
    int32_t count = 0;
    // A neighbour counts when it lies on the plane, inside the caller's lines (they
    // hold width samples) and off the list.
    auto take = [&](int32_t dx, int32_t dy) {
        const int32_t index = xi + dx;
        if (index < 0 || index >= width)
            return;
        if (IsDefect(x0 + index, y + dy))
            return;
        const uint16_t* line = lines[2 + dy];
        if (!line)
            return;
        sum += line[index];
        ++count;
    };
    for (int32_t dy = -2; dy <= 2; dy += 2)
        for (int32_t dx = -2; dx <= 2; dx += 2)
            take(dx, dy);
    for (int32_t k = 4; count < 4 && k < width; k += 2) {
        take(k, 0);
        take(-k, 0);
        if (count >= 4)
            break;
        take(k, -2);
        take(k, 2);
        take(-k, -2);
        take(-k, 2);
    }
    if (count == 0)
        return -1;
    *out = static_cast<uint16_t>(sum / count);
    return 0;
}

int16_t QanZPixelDefects::CorrectRow(uint16_t* outRow, const uint16_t* const* lines, int32_t x0, int32_t width,
                                     int32_t y) const
{
    const _QANZPIXELDEFECTS_LINETBL* line = Line(y);
    if (!line)
        return 1;
    int16_t result = 1;
    for (int32_t i = 0; i < line->count; ++i) {
        const int32_t index = line->first[i].x - x0;
        if (index < 0 || index >= width)
            continue;
        if (Average(&outRow[index], lines, index, x0, width, y) != 0)
            result = -1;
        else if (result == 1)
            result = 0;
    }
    return result;
}

int16_t QanZPixelDefects::FindPattern(int32_t xi, int32_t y, int32_t x0, _QANZPOINT* out, const _QANZPOINT* in,
                                      int32_t count, int32_t maxScale, int32_t lower, int32_t upper) const
{
    if (!in || count <= 0)
        return -1;
    for (int32_t s = 1; s <= maxScale; ++s) {
        bool fits = true;
        for (int32_t i = 0; i < count && fits; ++i) {
            const int64_t dx = static_cast<int64_t>(s) * in[i].x;
            const int64_t dy = static_cast<int64_t>(s) * in[i].y;
            fits = dx >= lower && dx <= upper && dy >= lower && dy <= upper &&
                   !IsDefect(static_cast<int32_t>(x0 + xi + dx), static_cast<int32_t>(y + dy));
        }
        if (!fits)
            continue;
        for (int32_t i = 0; i < count; ++i)
            out[i] = {xi + s * in[i].x, m_HalfHeight + s * in[i].y};
        return 0;
    }
    return -1;
}

int16_t QanZPixelDefects::SetMode(int32_t mode)
{
    if (mode == m_Mode)
        return 0;
    m_Mode = mode;
    if (mode == 1 || mode == 3) {
        m_StepX = 2;
        m_StepY = 2;
    }
    if (mode == 2 || mode == 3) {
        // A failed table leaves the mode set without it; the users check the tables.
        (void)MakeCubeTables(0x3FFF);
        (void)QanZMakeBinomialKernel(m_Kernel, m_KernelSum, 2);
    }
    return 0;
}

int16_t QanZPixelDefects::MakeCubeTables(int32_t n)
{
    if (n <= 0 || n == INT32_MAX)
        return -1;
    int32_t* root = m_CubeRootTable.Alloc(n + 1, true);
    int32_t* cube = m_CubeTable.Alloc(n + 1, true);
    if (!root || !cube)
        return -1;
    auto clampInt = [](double v) {
        v = std::floor(v + 0.5);
        if (v < -2147483648.0)
            return INT32_MIN;
        if (v > 2147483647.0)
            return INT32_MAX;
        return static_cast<int32_t>(v);
    };
    for (int32_t i = 0; i <= n; ++i) {
        const double u = static_cast<double>(i) / n;
        root[i] = clampInt(std::cbrt(u) * n);
        cube[i] = clampInt(u * u * u * n);
    }
    return 0;
}

int64_t QanZBinomial(int32_t n, int32_t k)
{
    if (n < 0 || k < 0 || n < k)
        return 0;
    if (n == 0 || n == k)
        return 1;
    // Pascal's rule row by row: the same values as the recursion without its
    // exponential cost.
    std::vector<int64_t> row(static_cast<size_t>(k) + 1, 0);
    row[0] = 1;
    for (int32_t i = 1; i <= n; ++i)
        for (int32_t j = std::min(i, k); j >= 1; --j)
            row[static_cast<size_t>(j)] += row[static_cast<size_t>(j) - 1];
    return row[static_cast<size_t>(k)];
}

int16_t QanZMakeBinomialKernel(QanZBuffer2D<int64_t>& kernel, int32_t& sum, int32_t radius)
{
    // The sum 2^(4r) must fit the int sum.
    if (radius < 0 || radius > 7)
        return -1;
    const int32_t taps = 2 * radius + 1;
    if (kernel.Alloc(taps, taps, false) != 0)
        return -2;
    QanZBuffer<int64_t> weights;
    int64_t* w = weights.Alloc(taps, true);
    if (!w)
        return -3;
    int64_t total = 0;
    for (int32_t i = 0; i < taps; ++i) {
        w[i] = QanZBinomial(2 * radius, i);
        total += w[i];
    }
    for (int32_t j = 0; j < taps; ++j) {
        int64_t* row = kernel.GetRow(j);
        for (int32_t i = 0; i < taps; ++i)
            row[i] = w[i] * w[j];
    }
    sum = static_cast<int32_t>(total * total);
    return 0;
}
