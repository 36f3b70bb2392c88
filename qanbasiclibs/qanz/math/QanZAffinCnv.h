#pragma once
// The plane projective (keystone) transform: a forward 3 × 3 matrix M, its
// inverse N, an output scale s, and a 16.16 fixed-point copy of N with 1/s folded
// in, so that a row of pixels can be mapped back with integer arithmetic. Points
// are row vectors: [x y 1] × M = (u, v, w) gives (u / w, v / w); element k of a
// matrix is QanZMatrix3::E(k), so u = x·M0 + y·M3 + M6.
//
// A transform is set up before use and then only read, from any thread.
#include <cstdint>

#include "qanbasiclibs/qanz/math/QanZMatrix.h"
#include "qanbasiclibs/qanz/math/QanZVector.h"

class QanZAffinCnv {
public:
    static constexpr int16_t kErrDegenerate = -10101;

    // Unit matrices, scale 1, not enabled.
    QanZAffinCnv();

    // Forward map: s · (M applied to p); p itself when not enabled.
    _QANZVECTOR2 Map(const _QANZVECTOR2& p) const;
    // Inverse map: N applied to p / s; p itself when not enabled.
    _QANZVECTOR2 MapInverse(const _QANZVECTOR2& p) const;

    // M maps the source quad onto the destination quad (corners in order) and N
    // back. The transform is enabled unless M is the unit matrix. kErrDegenerate
    // (three collinear corners, or a fourth corner with a zero homogeneous
    // coefficient) leaves it disabled.
    int16_t SetQuads(const _QANZVECTOR2 source[4], const _QANZVECTOR2 destination[4]);
    // Output scale s; the enabled flag is not changed. Returns 0.
    int16_t SetScale(double scale);
    // Turns the source plane by angle (radians) before the map: M becomes R x M
    // and N becomes N x R^-1; about the centre point with RotateAbout. The
    // enabled flag is not changed. Return 0.
    int16_t Rotate(double angle);
    int16_t RotateAbout(double angle, const _QANZVECTOR2& centre);
    // Maps the quad onto the upright rectangle around its centre that bounds its
    // first three corners in the frame of its two mean edge directions;
    // kErrDegenerate when that frame cannot be inverted or the quads are
    // degenerate.
    int16_t SetQuadToRect(const _QANZVECTOR2 quad[4]);
    // The third corner strictly inside the angle at the first corner spanned by
    // the second and fourth, and the fourth inside the angle at the second
    // corner spanned by the first and third.
    static bool IsConvexQuad(const _QANZVECTOR2 quad[4]);
    // The fixed-point inverse from N and 1/s. Returns 0.
    int16_t MakeFixed();
    // The matrix that maps the corners of quad a onto those of quad b (same
    // index): 0, or kErrDegenerate with target untouched.
    static int16_t QuadToQuad(QanZMatrix3* target, const _QANZVECTOR2 a[4], const _QANZVECTOR2 b[4]);

    // The inverse map in fixed point for an integer offset (dx, dy) from the
    // destination centre: 16.16 results, saturated to int32. Equals MapInverse
    // (times 65536) up to the rounding of the coefficients.
    void MapInverseFixed(int32_t dx, int32_t dy, int32_t* u, int32_t* v) const;

    QanZMatrix3 m_Matrix;  // M
    QanZMatrix3 m_Inverse; // N
    double m_Scale = 1.0;
    double m_InvScale = 1.0;
    bool m_bValid = false; // enabled
    // Fixed-point N/s after QanZMatrix3::NormalizeForFixed: a0 .. a5 and a8 with
    // 16 fraction bits, a6 and a7 with 32.
    int32_t m_Fixed[6] = {0, 0, 0, 0, 0, 0};
    int64_t m_Fixed6 = 0;
    int64_t m_Fixed7 = 0;
    int64_t m_Fixed8 = 0;
};
