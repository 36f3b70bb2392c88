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

    QanZVector3(double vx, double vy, double vz) : _QANZVECTOR3{vx, vy, vz} {}

    // |a - b| <= 1e-10 · |a|: relative to a, so only a zero vector is near a zero
    // vector.
    static bool IsNear(const _QANZVECTOR3& a, const _QANZVECTOR3& b);
    static bool IsEqual(const _QANZVECTOR3& a, const _QANZVECTOR3& b) { return IsNear(a, b); }
    static bool IsNotNear(const _QANZVECTOR3& a, const _QANZVECTOR3& b) { return !IsNear(a, b); }
    // Any component differs (exact; a NaN counts as different).
    static bool IsNotEqual(const _QANZVECTOR3& a, const _QANZVECTOR3& b)
    {
        return !(a.x == b.x) || !(a.y == b.y) || !(a.z == b.z);
    }

    // Rotations that turn this direction toward target. A rotation by θ about x
    // maps (y, z) to (y cos θ − z sin θ, y sin θ + z cos θ); about y it maps (x, z)
    // to (x cos θ + z sin θ, −x sin θ + z cos θ). Angles are in radians.
    //
    // The angles about x that give the rotated vector target's y: 0 (out of
    // reach), 1 (rotated z is 0; both slots hold it) or 2 solutions, the smaller
    // magnitude first. rotated (optional, two vectors) receives the rotated
    // vectors in the same order.
    int32_t SolveRotX(const _QANZVECTOR3& target, double angles[2], QanZVector3* rotated) const;
    // The same about y, reaching target's x.
    int32_t SolveRotY(const _QANZVECTOR3& target, double angles[2], QanZVector3* rotated) const;
    // Pairs (angle about x, angle about y) that turn this into the direction of
    // target, rotating about x first; target is first scaled to this's length.
    // The angle about y lies within ±π/2. 0 to 2 pairs; 0 for a zero vector.
    int32_t SolveRotXY(const _QANZVECTOR3& target, double pairs[2][2]) const;
    // The same rotating about y first; the pairs are still (about x, about y).
    int32_t SolveRotYX(const _QANZVECTOR3& target, double pairs[2][2]) const;
    // out = in / |in|, or in unchanged when |in| is 0.
    static void Normalize(const _QANZVECTOR3& in, _QANZVECTOR3* out);
    // Orthonormal basis around this direction: n = this / |this|, u and w
    // perpendicular to it and to each other (w = n × u). Outputs may be null.
    // 0, or -1 for a vector within 1e-10 of zero length.
    int16_t MakeBasis(QanZVector3* u, QanZVector3* w, QanZVector3* n) const;
    // x, y and z printed with format (null: "(%8.3f, %8.3f, %8.3f)") into buffer
    // of size bytes, cut to fit; the characters written.
    int32_t Print(char* buffer, size_t size, const char* format) const;
    // The same text into out; returns out.
    QanZString& ToString(QanZString& out, const char* format) const;
};

class QanZVector2 : public _QANZVECTOR2 {
public:
    // Zero, so arrays of vectors start cleared.
    QanZVector2() : _QANZVECTOR2{0.0, 0.0} {}

    // Squared distance at most 1e-20 × a's squared length: relative to a, so only
    // a zero vector is near a zero vector.
    static bool IsNear(const _QANZVECTOR2& a, const _QANZVECTOR2& b)
    {
        const double dx = a.x - b.x;
        const double dy = a.y - b.y;
        return dx * dx + dy * dy <= 1e-20 * (a.x * a.x + a.y * a.y);
    }
    // The squared distance exceeds a's squared length × 1e-20.
    static bool IsFar(const _QANZVECTOR2& a, const _QANZVECTOR2& b)
    {
        const double dx = a.x - b.x;
        const double dy = a.y - b.y;
        return dx * dx + dy * dy > 1e-20 * (a.x * a.x + a.y * a.y);
    }
    // Scales to unit length and returns 1 / the old length; a zero vector stays
    // (0, 0) and gives 0.
    double Normalize();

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

// Four unsigned 16-bit values (black levels, pixel samples).
class QanZUInt16x4 {
public:
    // Each integer clamped to 0 .. 65535.
    void SetClamped(int32_t a, int32_t b, int32_t c, int32_t d)
    {
        const int32_t in[4] = {a, b, c, d};
        for (int i = 0; i < 4; ++i)
            v[i] = static_cast<uint16_t>(in[i] < 0 ? 0 : in[i] > 65535 ? 65535 : in[i]);
    }
    bool IsNotEqual(const QanZUInt16x4& other) const
    {
        return v[0] != other.v[0] || v[1] != other.v[1] || v[2] != other.v[2] || v[3] != other.v[3];
    }

    uint16_t v[4] = {0, 0, 0, 0};
};
