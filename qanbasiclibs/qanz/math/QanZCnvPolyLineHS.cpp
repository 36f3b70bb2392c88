#include "qanbasiclibs/qanz/math/QanZCnvPolyLineHS.h"

#include "qanbasiclibs/qanz/core/QanZMath.h"
#include "qanbasiclibs/qanz/math/QanZCnvPolyLine.h"

namespace {

// Segment of x in a table of n >= 2 entries, starting from the remembered one: the
// same segment or a neighbour costs one or two comparisons.
template <class Point, class V>
int32_t FindSegment(const Point* p, int32_t n, int32_t cached, V x)
{
    int32_t hi = n - 2;
    int32_t lo = 0;
    int32_t f = (cached >= 0 && cached <= hi) ? cached : (n - 1) / 2;
    for (;;) {
        if (x >= p[f].x) {
            if (f >= hi || x < p[f + 1].x)
                break;
            lo = f;
            f = (hi + f + 1) / 2;
        } else {
            if (lo >= f)
                break;
            hi = f - 1;
            if (x >= p[f - 1].x) {
                --f;
                break;
            }
            f = (f + lo - 1) / 2;
        }
    }
    return f;
}

// Storage for count entries; the buffer is reallocated only when the count changes.
template <class Point>
bool Size(QanZBuffer<Point>& table, int32_t* tableCount, int32_t count)
{
    if (count == *tableCount && table.GetData())
        return true;
    *tableCount = 0;
    if (!table.Alloc(count, true))
        return false;
    *tableCount = count;
    return true;
}

} // namespace

int16_t QanZCnvPolyLineHS::Set(const QanZCnvPolyLine& source)
{
    const int32_t n = source.GetCount();
    const _QANZVECTOR2* p = source.GetPoints();
    m_CachedSegment = -1;
    if (!p || n < 2) {
        m_Count = 0;
        m_Table.DeleteFunc();
        return 0;
    }
    if (!Size(m_Table, &m_Count, n))
        return -1;
    QanZCnvPolyLineHSPoint* t = m_Table.GetData();
    for (int32_t i = 0; i + 1 < n; ++i) {
        const double dx = p[i + 1].x - p[i].x;
        t[i].x = p[i].x;
        t[i].y = p[i].y;
        t[i].slope = dx == 0.0 ? 0.0 : (p[i + 1].y - p[i].y) / dx;
    }
    t[n - 1] = {p[n - 1].x, p[n - 1].y, 0.0};
    return 0;
}

double QanZCnvPolyLineHS::Calc(double x)
{
    const QanZCnvPolyLineHSPoint* t = m_Table.GetData();
    if (!t || m_Count < 2)
        return x;
    const int32_t f = FindSegment(t, m_Count, m_CachedSegment, x);
    m_CachedSegment = f;
    return (x - t[f].x) * t[f].slope + t[f].y;
}

int16_t QanZCnvPolyLineHSI::Set(const QanZCnvPolyLine& source, double sx, double sy)
{
    const int32_t n = source.GetCount();
    const _QANZVECTOR2* p = source.GetPoints();
    m_CachedSegment = -1;
    if (!p || n < 2) {
        m_Count = 0;
        m_Table.DeleteFunc();
        return 0;
    }
    if (!Size(m_Table, &m_Count, n))
        return -1;
    QanZCnvPolyLineHSIPoint* t = m_Table.GetData();
    for (int32_t i = 0; i + 1 < n; ++i) {
        t[i].x = QanZMath::Round(sx * p[i].x);
        t[i].y = QanZMath::Round(sy * p[i].y);
        // From the unrounded scaled values, so that rounding of the entry points
        // does not accumulate into the slopes.
        const double d = sx * p[i + 1].x - sx * p[i].x;
        t[i].slope = d == 0.0 ? 0 : QanZMath::Round((sy * p[i + 1].y - sy * p[i].y) * 65536.0 / d);
    }
    t[n - 1] = {QanZMath::Round(sx * p[n - 1].x), QanZMath::Round(sy * p[n - 1].y), 0};
    return 0;
}

int32_t QanZCnvPolyLineHSI::Calc(int32_t x, int32_t* hint) const
{
    const QanZCnvPolyLineHSIPoint* t = m_Table.GetData();
    if (!t || m_Count < 2)
        return x;
    const int32_t f = FindSegment(t, m_Count, *hint, x);
    *hint = f;
    // The difference is taken in 32 bits and the sum wraps in 32 bits, as the
    // table's integer arithmetic is defined; unsigned arithmetic keeps that defined.
    const int32_t dx = static_cast<int32_t>(static_cast<uint32_t>(x) - static_cast<uint32_t>(t[f].x));
    const int64_t product = static_cast<int64_t>(dx) * t[f].slope;
    return static_cast<int32_t>(static_cast<uint32_t>(t[f].y) + static_cast<uint32_t>(product >> 16));
}
