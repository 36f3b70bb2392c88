#pragma once
// Fast poly-lines: a conversion curve turned into a table of segment start points
// and slopes, so that evaluation is one search step and one multiply-add. The
// double form serves the cached power function and the displays; the integer form
// (16.16 slopes, both axes scaled) serves pixel loops on integer values.
//
// Evaluation remembers the last segment: one object serves one thread at a time;
// a second cursor is a copy.
#include <cstdint>

#include "qanbasiclibs/qanz/core/QanZBuffer.h"

class QanZCnvPolyLine;

struct QanZCnvPolyLineHSPoint {
    double x;
    double y;
    double slope;
};

struct QanZCnvPolyLineHSIPoint {
    int32_t x;
    int32_t y;
    int32_t slope; // 16.16 fixed point
};

class QanZCnvPolyLineHS {
public:
    QanZCnvPolyLineHS() = default;
    ~QanZCnvPolyLineHS() = default;

    // Table of the source's segments; a source of fewer than 2 points gives no
    // table (the identity). -1 when the table cannot be allocated (then empty).
    int16_t Set(const QanZCnvPolyLine& source);
    // Value at x; the end segments extend beyond the points.
    double Calc(double x);

    int32_t GetCount() const { return m_Count; }

    int32_t m_Count = 0;
    // Entry i is the segment from point i to i + 1; the last entry only closes.
    QanZBuffer<QanZCnvPolyLineHSPoint> m_Table;
    int32_t m_CachedSegment = -1;
};

class QanZCnvPolyLineHSI {
public:
    QanZCnvPolyLineHSI() = default;
    ~QanZCnvPolyLineHSI() = default;

    // Table of the source scaled by sx in x and sy in y, rounded half up and
    // saturated to int32; slopes from the unrounded scaled values.
    int16_t Set(const QanZCnvPolyLine& source, double sx, double sy);
    // Value at x: y + ((x - x_f) · slope >> 16).
    int32_t Calc(int32_t x) { return Calc(x, &m_CachedSegment); }
    // The same with the caller's segment hint in place of the table's own cursor,
    // so that threads sharing one table never write to it. *hint may start at -1.
    int32_t Calc(int32_t x, int32_t* hint) const;

    int32_t GetCount() const { return m_Count; }

    int32_t m_Count = 0;
    QanZBuffer<QanZCnvPolyLineHSIPoint> m_Table;
    int32_t m_CachedSegment = -1;
};
