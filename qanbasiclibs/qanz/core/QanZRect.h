#pragma once
// Rectangles of the engine: integer pixel rectangles (right and bottom exclusive)
// and real-valued rectangles; integer points.
#include <cstdint>

// Integer rectangle; right and bottom are exclusive.
class QanZRect {
public:
    QanZRect() = default;
    QanZRect(int32_t l, int32_t t, int32_t r, int32_t b) : left(l), top(t), right(r), bottom(b) {}

    // Intersection of a and b into *out, which may be a or b. Rectangles that only
    // touch intersect (empty result, true); disjoint ones give all zero and false.
    static bool Intersect(QanZRect* out, const QanZRect& a, const QanZRect& b);

    // Width or height not above 0.
    bool IsEmpty() const { return right <= left || bottom <= top; }
    // This becomes its intersection with other, copied to *out when out is given;
    // rectangles that only touch or do not meet give all zero. Returns out.
    QanZRect* Intersect(QanZRect* out, const QanZRect& other);

    int32_t left = 0;
    int32_t top = 0;
    int32_t right = 0;
    int32_t bottom = 0;
};

// Integer point record and its class (both coordinates 0 when constructed).
struct _QANZPOINT {
    int32_t x;
    int32_t y;
};

class QanZPoint : public _QANZPOINT {
public:
    QanZPoint() : _QANZPOINT{0, 0} {}
    QanZPoint(int32_t px, int32_t py) : _QANZPOINT{px, py} {}
};

// Integer size record and its class (both extents 0 when constructed).
struct _QANZSIZE {
    int32_t cx;
    int32_t cy;
};

class QanZSize : public _QANZSIZE {
public:
    QanZSize() : _QANZSIZE{0, 0} {}
    QanZSize(int32_t w, int32_t h) : _QANZSIZE{w, h} {}
};

// Plain real-valued rectangle record.
struct _QANZRECTW {
    double left;
    double top;
    double right;
    double bottom;
};

class QanZRectW : public _QANZRECTW {
public:
    QanZRectW() : _QANZRECTW{0.0, 0.0, 0.0, 0.0} {}
    QanZRectW(const QanZRectW&) = default;
    QanZRectW& operator=(const QanZRectW&) = default;
    virtual ~QanZRectW() = default;

    // True when any coordinate differs or is unordered (a NaN).
    bool operator!=(const QanZRectW& other) const
    {
        return !(left == other.left) || !(top == other.top) || !(right == other.right) || !(bottom == other.bottom);
    }
};
