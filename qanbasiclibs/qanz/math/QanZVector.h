#pragma once
// Plain 2-D and 3-D vectors of doubles.
#include <cstddef>
#include <cstdint>

class QanZString;

// 2-D point or vector: x then y.
struct _QANZVECTOR2 {
    double x;
    double y;
};

// 3-D vector: x, y, z.
struct _QANZVECTOR3 {
    double x;
    double y;
    double z;
};

class QanZVector3 : public _QANZVECTOR3 {
public:
    // Zero, so arrays of vectors start cleared.
    QanZVector3() : _QANZVECTOR3{0.0, 0.0, 0.0} {}

    // |a - b| <= 1e-10 · |a|: relative to a, so only a zero vector is near a zero
    // vector.
    static bool IsNear(const _QANZVECTOR3& a, const _QANZVECTOR3& b);
};

class QanZVector2 : public _QANZVECTOR2 {
public:
    // Zero, so arrays of vectors start cleared.
    QanZVector2() : _QANZVECTOR2{0.0, 0.0} {}

    // Angles in radians; 0 for the zero vector.
    // atan2(-x, y): the direction turned a quarter turn clockwise.
    double GetNormalAngle() const;
    // atan2(y, x) folded into [-pi/2, pi/2]: the angle of the line through the vector.
    double GetLineAngle() const;
    // GetNormalAngle folded the same way.
    double GetNormalLineAngle() const;
    // The signed angle to the nearest axis, in [-pi/4, pi/4].
    double GetAxisDeviation() const;
    // Whether p lies within the squared distance tolerance of the line through a
    // and b; a negative tolerance means |b - a|² x 1e-20.
    static bool IsNearLine(const QanZVector2& p, const QanZVector2& a, const QanZVector2& b, double tolerance);
    // x and y printed with format (null: "(%8.3f, %8.3f)") into buffer of size
    // bytes, cut to fit; the characters written.
    int32_t Format(char* buffer, size_t size, const char* format) const;
    // The same text as a string in the library default code page.
    QanZString ToString(const char* format) const;
};
