#pragma once
// Plain 2-D and 3-D vectors of doubles.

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
