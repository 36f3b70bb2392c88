#include "qanbasiclibs/qanz/core/QanZPolygon2.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <new>
#include <string>
#include <vector>

#include "qanbasiclibs/qanz/core/QanZDebug.h"
#include "qanbasiclibs/qanz/core/QanZMath.h"
#include "qanbasiclibs/qanz/core/QanZResultCodes.h"
#include "qanbasiclibs/qanz/drawing/QanZPolygonRect.h"
#include "qanbasiclibs/qanz/formats/QanZFileFormat.h"
#include "qanbasiclibs/qanz/math/QanZRecordIO.h"
#include "qanbasiclibs/qany/storage/QanZStorage.h"

namespace {

// Crossings of a vertex closer than this to an end of either segment do not count.
constexpr double kCrossMargin = 0.01;
constexpr int32_t kIncludeCapacity = 32;
constexpr int32_t kResampleCapacity = 128;
// Vertices read from a file per block.
constexpr int32_t kReadBlock = 4096;

double Main(const _QANZVECTOR2& p, bool swap)
{
    return swap ? p.x : p.y;
}

double Other(const _QANZVECTOR2& p, bool swap)
{
    return swap ? p.y : p.x;
}

// Inserts v after the equal values of the ascending out[0..*n); false when full.
bool InsertSorted(double* out, int32_t* n, int32_t capacity, double v)
{
    if (*n >= capacity)
        return false;
    int32_t i = *n;
    while (i > 0 && out[i - 1] > v) {
        out[i] = out[i - 1];
        --i;
    }
    out[i] = v;
    ++*n;
    return true;
}

// Do segments a0-a1 and b0-b1 cross more than the margin inside both?
bool SegmentsCross(const _QANZVECTOR2& a0, const _QANZVECTOR2& a1, const _QANZVECTOR2& b0, const _QANZVECTOR2& b1)
{
    double ax = a1.x - a0.x, ay = a1.y - a0.y;
    double bx = b1.x - b0.x, by = b1.y - b0.y;
    const double la = std::sqrt(ax * ax + ay * ay);
    const double lb = std::sqrt(bx * bx + by * by);
    if (la == 0.0 || lb == 0.0)
        return false;
    ax /= la;
    ay /= la;
    bx /= lb;
    by /= lb;
    const double den = ax * by - ay * bx;
    if (QanZMath::IsNearZero(den))
        return false; // parallel
    const double qx = b0.x - a0.x, qy = b0.y - a0.y;
    const double s = (qx * by - qy * bx) / den; // along a, in coordinate units
    const double t = (qx * ay - qy * ax) / den; // along b
    return kCrossMargin < s && s < la - kCrossMargin && kCrossMargin < t && t < lb - kCrossMargin;
}

// Six decimals in the C locale, as "%f" writes them.
void AppendFixed(std::string& text, double v)
{
    char buffer[400];
    const std::to_chars_result r = std::to_chars(buffer, buffer + sizeof buffer, v, std::chars_format::fixed, 6);
    text.append(buffer, r.ec == std::errc() ? r.ptr : buffer);
}

// A rectangle that calc makes of the vertices in order; all zero when the
// vertices cannot be copied or calc refuses them.
template <typename Calc>
QanZRectW RectOfVertices(QanZPolygon2& polygon, Calc calc)
{
    QanZRectW result;
    const int32_t n = polygon.GetCount();
    std::vector<_QANZVECTOR2> points;
    try {
        points.reserve(static_cast<size_t>(n));
    } catch (const std::bad_alloc&) {
        return result;
    }
    for (int32_t i = 0; i < n; ++i)
        points.push_back(polygon.GetAt(i));
    _QANZRECTW r;
    if (calc(&r, points.data(), n) == 0)
        static_cast<_QANZRECTW&>(result) = r;
    return result;
}

} // namespace

QanZPolygon2::~QanZPolygon2()
{
    DelAll();
}

QanZPolygon2Element* QanZPolygon2::AddTail(const _QANZVECTOR2& point)
{
    auto* element = new (std::nothrow) QanZPolygon2Element(point);
    if (element)
        InsBottom(element);
    return element;
}

QanZPolygon2Element* QanZPolygon2::AddHead(const _QANZVECTOR2& point)
{
    auto* element = new (std::nothrow) QanZPolygon2Element(point);
    if (element)
        InsTop(element);
    return element;
}

_QANZVECTOR2 QanZPolygon2::GetAt(int32_t index)
{
    QanZListElement* element = QanZList::GetAt(index);
    if (!element)
        return _QANZVECTOR2{0.0, 0.0};
    return static_cast<QanZPolygon2Element*>(element)->m_Point;
}

int16_t QanZPolygon2::SetAt(int32_t index, const _QANZVECTOR2& point)
{
    QanZListElement* element = QanZList::GetAt(index);
    if (!element)
        return -1;
    static_cast<QanZPolygon2Element*>(element)->m_Point = point;
    return 0;
}

void QanZPolygon2::Copy(QanZPolygon2& other)
{
    if (&other == this)
        return;
    DelAll();
    const int32_t n = other.GetCount();
    for (int32_t i = 0; i < n; ++i)
        AddTail(other.GetAt(i));
}

int16_t QanZPolygon2::WriteTo(QanZFileFormat* file)
{
    if (!file)
        return -1;
    const int32_t n = GetCount();
    uint8_t bytes[16];
    QanZRecordPut32(bytes, static_cast<uint32_t>(n));
    int16_t result = file->WriteChunkData(bytes, 4);
    for (int32_t i = 0; i < n && result == 0; ++i) {
        const _QANZVECTOR2 p = GetAt(i);
        QanZRecordPutDouble(bytes, p.x);
        QanZRecordPutDouble(bytes + 8, p.y);
        result = file->WriteChunkData(bytes, 16);
    }
    return result;
}

int16_t QanZPolygon2::ReadFrom(QanZFileFormat* file)
{
    if (!file)
        return -1;
    DelAll();
    int64_t position = 0;
    int16_t result = file->Tell(&position);
    if (result != 0)
        return result;
    uint8_t head[4];
    if ((result = file->ReadData(head, sizeof head)) != 0)
        return result;
    const bool bigEndian = file->IsBigEndian();
    const int64_t count = static_cast<int32_t>(QanZRecordGet32(head, bigEndian));
    // The count comes from the file: the vertices must lie in the data the
    // polygon came with.
    const int64_t left = QanZRecordBytesLeft(*file, position + 4);
    if (count < 0 || (left >= 0 && count * 16 > left))
        return kErrRecord;
    std::vector<uint8_t> block;
    try {
        block.resize(static_cast<size_t>(std::min<int64_t>(count, kReadBlock)) * 16);
    } catch (const std::bad_alloc&) {
        return kErrNoMemory;
    }
    for (int64_t done = 0; done < count;) {
        const int32_t n = static_cast<int32_t>(std::min<int64_t>(count - done, kReadBlock));
        result = file->ReadData(block.data(), static_cast<size_t>(n) * 16);
        if (result == 0) {
            for (int32_t i = 0; i < n && result == 0; ++i) {
                const uint8_t* p = block.data() + 16 * static_cast<size_t>(i);
                if (!AddTail({QanZRecordGetDouble(p, bigEndian), QanZRecordGetDouble(p + 8, bigEndian)}))
                    result = kErrNoMemory;
            }
        }
        if (result != 0) {
            DelAll();
            return result;
        }
        done += n;
    }
    return 0;
}

int16_t QanZPolygon2::WriteText(QanZStorage* storage, const char* name)
{
    if (!storage)
        return -1;
    const int32_t n = GetCount();
    std::string line = name ? std::string(name) + "\t" : std::string("QanZPolygon2=\t");
    line += std::to_string(n);
    line += "\r\n";
    int16_t result = storage->WriteBytes(line.data(), static_cast<int32_t>(line.size()));
    for (int32_t i = 0; i < n && result == 0; ++i) {
        const _QANZVECTOR2 p = GetAt(i);
        line.clear();
        AppendFixed(line, p.x);
        line += '\t';
        AppendFixed(line, p.y);
        line += "\r\n";
        result = storage->WriteBytes(line.data(), static_cast<int32_t>(line.size()));
    }
    return result;
}

void QanZPolygon2::Offset(int32_t dx, int32_t dy)
{
    for (QanZListElement* e = m_Top.m_Next; e != &m_Top; e = e->m_Next) {
        _QANZVECTOR2& p = static_cast<QanZPolygon2Element*>(e)->m_Point;
        p.x += dx;
        p.y += dy;
    }
}

int32_t QanZPolygon2::Cross(double line, double* out, int32_t capacity, bool swap)
{
    const int32_t n = GetCount();
    if (n < 3)
        return 0;
    int32_t found = 0;
    // Δ along the line's normal of the edge before the current one.
    double previous = Main(GetAt(0), swap) - Main(GetAt(n - 1), swap);
    _QANZVECTOR2 from = GetAt(0);
    for (int32_t k = 1; k <= n; ++k) {
        const _QANZVECTOR2 to = GetAt(k % n);
        const double m0 = Main(from, swap), m1 = Main(to, swap);
        double edge = m1 - m0;
        bool hit = false;
        double at = 0.0;
        if (line != m0) {
            // A vertex on the line is handled where it starts an edge.
            if (line != m1 && (m0 < line) == (line < m1)) {
                const double o0 = Other(from, swap), o1 = Other(to, swap);
                at = o0 + (line - m0) * (o1 - o0) / (m1 - m0);
                hit = true;
            }
        } else if (edge == 0.0) {
            // A horizontal run counts at its start; the next vertex then sees the
            // run's incoming direction reversed, so a run on a monotone pass
            // counts once and one at an extremum twice.
            at = Other(from, swap);
            hit = true;
            edge = -previous;
        } else if ((edge > 0.0 && previous > 0.0) || (edge < 0.0 && previous < 0.0)) {
            // The outline passes the vertex; where it turns back, no crossing.
            at = Other(from, swap);
            hit = true;
        }
        if (hit && !InsertSorted(out, &found, capacity, at))
            return -1;
        previous = edge;
        from = to;
    }
    return found;
}

int32_t QanZPolygon2::GetCrossX(double y, double* out, int32_t capacity)
{
    if (!out || capacity < 0)
        return -1;
    return Cross(y, out, capacity, false);
}

int32_t QanZPolygon2::GetCrossY(double x, double* out, int32_t capacity)
{
    if (!out || capacity < 0)
        return -1;
    return Cross(x, out, capacity, true);
}

bool QanZPolygon2::IsInclude(const _QANZVECTOR2& p)
{
    double cross[kIncludeCapacity];
    const int32_t c = GetCrossX(p.y, cross, kIncludeCapacity);
    for (int32_t i = 0; i + 1 < c; i += 2) {
        if (cross[i] <= p.x && p.x <= cross[i + 1])
            return true;
    }
    return false;
}

bool QanZPolygon2::CrossesEdges(const _QANZVECTOR2& a, const _QANZVECTOR2& b, int32_t first, int32_t count)
{
    const int32_t n = GetCount();
    for (int32_t i = 0; i < count; ++i) {
        const int32_t k = (first + i) % n;
        if (SegmentsCross(a, b, GetAt(k), GetAt((k + 1) % n)))
            return true;
    }
    return false;
}

bool QanZPolygon2::IsCrossEdge(int32_t n, const _QANZVECTOR2* point)
{
    const int32_t count = GetCount();
    if (count < 4 || n < 0 || n >= count)
        return false;
    const _QANZVECTOR2 start = point ? *point : GetAt(n);
    const _QANZVECTOR2 next = GetAt((n + 1) % count);
    // Every edge but the tested one and its two neighbours.
    if (CrossesEdges(start, next, (n + 2) % count, count - 3))
        return true;
    if (!point)
        return false;
    const _QANZVECTOR2 before = GetAt((n + count - 1) % count);
    return CrossesEdges(before, *point, (n + 1) % count, count - 3);
}

bool QanZPolygon2::IsSelfCross()
{
    const int32_t count = GetCount();
    for (int32_t i = 0; i < count; ++i) {
        if (IsCrossEdge(i, nullptr))
            return true;
    }
    return false;
}

QanZRectW QanZPolygon2::GetBoundRectW()
{
    return RectOfVertices(*this, [](_QANZRECTW* r, const _QANZVECTOR2* points, int32_t n) {
        return GetPolygonBoundRect(r, points, n);
    });
}

QanZRect* QanZPolygon2::GetBoundRect(QanZRect* out, bool inclusive)
{
    const QanZRectW r = GetBoundRectW();
    const int32_t extra = inclusive ? 1 : 0;
    out->left = QanZMath::FloorEps(r.left);
    out->top = QanZMath::FloorEps(r.top);
    out->right = QanZMath::SaturateToInt32(static_cast<double>(QanZMath::Ceil(r.right)) + extra);
    out->bottom = QanZMath::SaturateToInt32(static_cast<double>(QanZMath::Ceil(r.bottom)) + extra);
    return out;
}

QanZRectW QanZPolygon2::GetInnerRectW()
{
    return RectOfVertices(*this, [](_QANZRECTW* r, const _QANZVECTOR2* points, int32_t n) {
        return ShrinkRectByVertices(r, points, n, nullptr);
    });
}

QanZRect* QanZPolygon2::GetInnerRect(QanZRect* out)
{
    const QanZRectW r = GetInnerRectW();
    out->left = QanZMath::Ceil(r.left);
    out->top = QanZMath::Ceil(r.top);
    out->right = QanZMath::FloorEps(r.right);
    out->bottom = QanZMath::FloorEps(r.bottom);
    return out;
}

int16_t QanZPolygon2::SetResample(QanZPolygon2& source, int32_t count, bool alongY)
{
    const int32_t n = source.GetCount();
    if (count >= n) {
        Copy(source);
        return 0;
    }
    if (count < 4)
        return -1;
    // The main axis is the one the sampling lines step along.
    const bool swap = !alongY;
    int32_t low = 0, high = 0;
    for (int32_t i = 1; i < n; ++i) {
        const double m = Main(source.GetAt(i), swap);
        if (m < Main(source.GetAt(low), swap))
            low = i;
        if (m > Main(source.GetAt(high), swap))
            high = i;
    }
    const _QANZVECTOR2 minimum = source.GetAt(low);
    const _QANZVECTOR2 maximum = source.GetAt(high);
    const double extent = Main(maximum, swap) - Main(minimum, swap);
    if (!(extent > 0.0))
        return -1;

    // The source may be this polygon: sample it before it is rebuilt.
    const int32_t steps = count / 2;
    std::vector<_QANZVECTOR2> large, small;
    double cross[kResampleCapacity];
    for (int32_t i = 1; i < steps; ++i) {
        const double m = Main(minimum, swap) + i * extent / steps;
        const int32_t c = source.Cross(m, cross, kResampleCapacity, swap);
        if (c >= 2) {
            large.push_back(swap ? _QANZVECTOR2{m, cross[c - 1]} : _QANZVECTOR2{cross[c - 1], m});
            small.push_back(swap ? _QANZVECTOR2{m, cross[0]} : _QANZVECTOR2{cross[0], m});
        }
    }
    DelAll();
    AddTail(minimum);
    for (size_t i = 0; i < large.size(); ++i) {
        AddHead(large[i]);
        AddTail(small[i]);
    }
    AddHead(maximum);
    return 0;
}

int16_t QanZPolygon2::SetIncludeRough(const _QANZVECTOR2* points, int32_t count, int32_t limit, bool byY)
{
    if (!points || count <= 2 || limit <= 2)
        return -1;
    if (count == 3) {
        DelAll();
        for (int32_t i = 0; i < 3; ++i)
            AddTail(points[i]);
        return 0;
    }
    if (limit == 3)
        return -1;
    // Main axis x (y when byY); the other is the cross axis.
    auto mainOf = [byY](const _QANZVECTOR2& p) { return byY ? p.y : p.x; };
    auto crossOf = [byY](const _QANZVECTOR2& p) { return byY ? p.x : p.y; };
    std::vector<_QANZVECTOR2> sorted;
    try {
        sorted.assign(points, points + count);
    } catch (const std::bad_alloc&) {
        return -1;
    }
    std::stable_sort(sorted.begin(), sorted.end(), [&](const _QANZVECTOR2& a, const _QANZVECTOR2& b) {
        if (mainOf(a) != mainOf(b))
            return mainOf(a) < mainOf(b);
        return crossOf(a) < crossOf(b);
    });
    const _QANZVECTOR2 minimum = sorted.front();
    const _QANZVECTOR2 maximum = sorted.back();
    const double extent = mainOf(maximum) - mainOf(minimum);
    if (!(extent > 0.0))
        return -1;

    int32_t m = 1;
    while (m < count && mainOf(sorted[m]) == mainOf(minimum))
        ++m;
    for (int32_t g = limit, round = 0;; ++round) {
        if (round >= 1)
            QanZDebug::TracePrintf("QanZPolygon2::SetIncludeRough(): round %d with %d pieces for a limit of %d (%p)\n",
                                   round + 1, g, limit, static_cast<void*>(this));
        DelAll();
        AddTail(minimum);
        if (m > 1)
            AddHead(sorted[m - 1]);
        int32_t next = m;
        const int32_t bands = g / 2 - 1;
        for (int32_t j = 1; j <= bands; ++j) {
            const double upper = j == bands ? mainOf(maximum) : mainOf(minimum) + j * extent / bands;
            int32_t e = -1, f = -1;
            double largest = -1e10, smallest = 1e10;
            for (; next < count && mainOf(sorted[next]) < upper; ++next) {
                const double c = crossOf(sorted[next]);
                if (c > largest) {
                    largest = c;
                    e = next;
                }
                if (c < smallest) {
                    smallest = c;
                    f = next;
                }
            }
            if (e >= 0) {
                AddHead(sorted[e]);
                if (crossOf(sorted[e]) != crossOf(sorted[f]))
                    AddTail(sorted[f]);
            }
        }
        // The points on the maximum's main coordinate: the first of them.
        if (next < count - 1)
            AddTail(sorted[next]);
        AddHead(maximum);
        const int32_t made = GetCount();
        if (made <= limit)
            return 0;
        // Fewer bands by the excess; with no bands left at most four vertices
        // remain, so the rounds end.
        g += limit - made;
    }
}
