#include "qanbasiclibs/qanz/math/QanZAffinCnv.h"

#include <algorithm>
#include <cmath>

#include "qanbasiclibs/qanz/core/QanZMath.h"

namespace {

// Row-vector product a × b (a applied first), in element order.
QanZMatrix3 Then(const QanZMatrix3& a, const QanZMatrix3& b)
{
    QanZMatrix3 out;
    for (int32_t i = 0; i < 3; ++i)
        for (int32_t j = 0; j < 3; ++j)
            out.E(3 * i + j) = a.E(3 * i) * b.E(j) + a.E(3 * i + 1) * b.E(3 + j) + a.E(3 * i + 2) * b.E(6 + j);
    return out;
}

// [x y 1] × m.
void Apply(const QanZMatrix3& m, double x, double y, double out[3])
{
    for (int32_t j = 0; j < 3; ++j)
        out[j] = x * m.E(j) + y * m.E(3 + j) + m.E(6 + j);
}

// The matrix whose rows are (q_i.x, q_i.y, 1) for the first three corners.
QanZMatrix3 CornerRows(const _QANZVECTOR2 q[4])
{
    QanZMatrix3 m;
    for (int32_t i = 0; i < 3; ++i) {
        m.E(3 * i) = q[i].x;
        m.E(3 * i + 1) = q[i].y;
        m.E(3 * i + 2) = 1.0;
    }
    return m;
}

bool IsUnit(const QanZMatrix3& m)
{
    const QanZMatrix3& unit = QanZMatrix3::Unit();
    for (int32_t i = 0; i < 3; ++i) {
        double d2 = 0.0, r2 = 0.0;
        for (int32_t j = 0; j < 3; ++j) {
            const double e = m.E(3 * i + j);
            const double d = e - unit.E(3 * i + j);
            d2 += d * d;
            r2 += e * e;
        }
        if (std::sqrt(d2) > std::sqrt(r2) * 1e-10)
            return false;
    }
    return true;
}

int64_t RoundToInt64(double v)
{
    const double r = std::floor(v + 0.5);
    if (!(r > -9223372036854775808.0))
        return INT64_MIN;
    if (r >= 9223372036854775808.0)
        return INT64_MAX;
    return static_cast<int64_t>(r);
}

int32_t SaturateToInt32(__int128 v)
{
    if (v > INT32_MAX)
        return INT32_MAX;
    if (v < INT32_MIN)
        return INT32_MIN;
    return static_cast<int32_t>(v);
}

// num / den with saturation; a zero denominator (a point on the horizon of the
// map) gives the limit in the numerator's direction. Numerators that fit in 64
// bits, the normal case, take the 64-bit division.
int32_t DivideSaturated(__int128 num, int64_t den)
{
    if (den == 0)
        return num == 0 ? 0 : (num > 0 ? INT32_MAX : INT32_MIN);
    if (num >= INT64_MIN && num <= INT64_MAX)
        return SaturateToInt32(static_cast<int64_t>(num) / den);
    return SaturateToInt32(num / den);
}

} // namespace

QanZAffinCnv::QanZAffinCnv() : m_Matrix(QanZMatrix3::Unit()), m_Inverse(QanZMatrix3::Unit())
{
    MakeFixed();
}

_QANZVECTOR2 QanZAffinCnv::Map(const _QANZVECTOR2& p) const
{
    if (!m_bValid)
        return p;
    double h[3];
    Apply(m_Matrix, p.x, p.y, h);
    const double w = m_Scale / h[2];
    return {h[0] * w, h[1] * w};
}

_QANZVECTOR2 QanZAffinCnv::MapInverse(const _QANZVECTOR2& p) const
{
    if (!m_bValid)
        return p;
    double h[3];
    Apply(m_Inverse, p.x * m_InvScale, p.y * m_InvScale, h);
    const double w = 1.0 / h[2];
    return {h[0] * w, h[1] * w};
}

int16_t QanZAffinCnv::QuadToQuad(QanZMatrix3* target, const _QANZVECTOR2 a[4], const _QANZVECTOR2 b[4])
{
    QanZMatrix3 pInverse, qMatrix = CornerRows(b), qInverse;
    int16_t result = CornerRows(a).Inverse(&pInverse);
    if (result != 0)
        return result;
    result = qMatrix.Inverse(&qInverse);
    if (result != 0)
        return result;
    // Homogeneous coefficients of the fourth corners in the frames of the first
    // three.
    double lambda[3], mu[3];
    Apply(pInverse, a[3].x, a[3].y, lambda);
    Apply(qInverse, b[3].x, b[3].y, mu);
    QanZMatrix3 d;
    for (int32_t i = 0; i < 3; ++i) {
        if (lambda[i] == 0.0)
            return kErrDegenerate;
        d.E(4 * i) = mu[i] / lambda[i];
    }
    *target = Then(Then(pInverse, d), qMatrix);
    return 0;
}

int16_t QanZAffinCnv::SetQuads(const _QANZVECTOR2 source[4], const _QANZVECTOR2 destination[4])
{
    QanZMatrix3 forward, inverse;
    m_bValid = false;
    int16_t result = QuadToQuad(&forward, source, destination);
    if (result != 0)
        return result;
    result = QuadToQuad(&inverse, destination, source);
    if (result != 0)
        return result;
    m_Matrix = forward;
    m_Inverse = inverse;
    m_bValid = !IsUnit(m_Matrix);
    return MakeFixed();
}

int16_t QanZAffinCnv::SetScale(double scale)
{
    m_Scale = scale;
    m_InvScale = 1.0 / scale;
    return MakeFixed();
}

int16_t QanZAffinCnv::MakeFixed()
{
    QanZMatrix3 n = m_Inverse;
    for (int32_t k = 0; k < 6; ++k)
        n.E(k) *= m_InvScale;
    n.NormalizeForFixed();
    for (int32_t k = 0; k < 6; ++k)
        m_Fixed[k] = QanZMath::Round(n.E(k) * 65536.0);
    // The translation and denominator terms keep their fractions: rounded to
    // whole units (x 2^32 and x 2^16) they would shift strongly keystoned pixels
    // by a tenth of a pixel. The normalisation keeps them within 64 bits.
    m_Fixed6 = RoundToInt64(n.E(6) * 4294967296.0);
    m_Fixed7 = RoundToInt64(n.E(7) * 4294967296.0);
    m_Fixed8 = RoundToInt64(n.E(8) * 65536.0);
    return 0;
}

void QanZAffinCnv::MapInverseFixed(int32_t dx, int32_t dy, int32_t* u, int32_t* v) const
{
    // 128-bit sums: the coefficients keep them within 64 bits only up to about
    // 32768 pixels from the centre.
    using Wide = __int128;
    const Wide den = Wide{m_Fixed[2]} * dx + Wide{m_Fixed[5]} * dy + m_Fixed8;
    // The denominator is a 32-bit value (16 fraction bits); saturated, not wrapped.
    const int64_t den32 = den > INT32_MAX ? INT32_MAX : (den < INT32_MIN ? INT32_MIN : static_cast<int64_t>(den));
    const Wide nx = (Wide{m_Fixed[0]} * dx + Wide{m_Fixed[3]} * dy) * 65536 + m_Fixed6;
    const Wide ny = (Wide{m_Fixed[1]} * dx + Wide{m_Fixed[4]} * dy) * 65536 + m_Fixed7;
    *u = DivideSaturated(nx, den32);
    *v = DivideSaturated(ny, den32);
}

namespace {

QanZMatrix3 Rotation(double angle)
{
    QanZMatrix3 r = QanZMatrix3::Unit();
    const double c = std::cos(angle), sn = std::sin(angle);
    r.E(0) = c;
    r.E(1) = sn;
    r.E(3) = -sn;
    r.E(4) = c;
    return r;
}

QanZMatrix3 Translation(double x, double y)
{
    QanZMatrix3 t = QanZMatrix3::Unit();
    t.E(6) = x;
    t.E(7) = y;
    return t;
}

// Coefficients (a, b) with d = a e1 + b e2; false for a zero determinant.
bool InBasis(const _QANZVECTOR2& e1, const _QANZVECTOR2& e2, const _QANZVECTOR2& d, double* a, double* b)
{
    const double det = e1.x * e2.y - e1.y * e2.x;
    if (det == 0.0)
        return false;
    *a = (d.x * e2.y - d.y * e2.x) / det;
    *b = (e1.x * d.y - e1.y * d.x) / det;
    return true;
}

_QANZVECTOR2 Minus(const _QANZVECTOR2& a, const _QANZVECTOR2& b)
{
    return {a.x - b.x, a.y - b.y};
}

_QANZVECTOR2 Unit2(double x, double y)
{
    const double length = std::sqrt(x * x + y * y);
    return length == 0.0 ? _QANZVECTOR2{0.0, 0.0} : _QANZVECTOR2{x / length, y / length};
}

} // namespace

int16_t QanZAffinCnv::Rotate(double angle)
{
    m_Matrix = Then(Rotation(angle), m_Matrix);
    m_Inverse = Then(m_Inverse, Rotation(-angle));
    return MakeFixed();
}

int16_t QanZAffinCnv::RotateAbout(double angle, const _QANZVECTOR2& centre)
{
    const QanZMatrix3 to = Translation(-centre.x, -centre.y);
    const QanZMatrix3 back = Translation(centre.x, centre.y);
    m_Matrix = Then(Then(Then(to, Rotation(angle)), back), m_Matrix);
    m_Inverse = Then(Then(Then(m_Inverse, to), Rotation(-angle)), back);
    return MakeFixed();
}

int16_t QanZAffinCnv::SetQuadToRect(const _QANZVECTOR2 quad[4])
{
    const _QANZVECTOR2 centre{(quad[0].x + quad[1].x + quad[2].x + quad[3].x) / 4.0,
                              (quad[0].y + quad[1].y + quad[2].y + quad[3].y) / 4.0};
    const _QANZVECTOR2 e1 = Unit2((quad[1].x - quad[0].x) + (quad[2].x - quad[3].x),
                                  (quad[1].y - quad[0].y) + (quad[2].y - quad[3].y));
    const _QANZVECTOR2 e2 = Unit2((quad[2].x - quad[1].x) + (quad[3].x - quad[0].x),
                                  (quad[2].y - quad[1].y) + (quad[3].y - quad[0].y));
    double x0 = 0, x1 = 0, y0 = 0, y1 = 0;
    for (int32_t i = 0; i < 3; ++i) {
        double a, b;
        if (!InBasis(e1, e2, Minus(quad[i], centre), &a, &b)) {
            m_bValid = false;
            return kErrDegenerate;
        }
        x0 = i == 0 ? a : std::min(x0, a);
        x1 = i == 0 ? a : std::max(x1, a);
        y0 = i == 0 ? b : std::min(y0, b);
        y1 = i == 0 ? b : std::max(y1, b);
    }
    const _QANZVECTOR2 rect[4] = {{centre.x + x0, centre.y + y0},
                                  {centre.x + x1, centre.y + y0},
                                  {centre.x + x1, centre.y + y1},
                                  {centre.x + x0, centre.y + y1}};
    return SetQuads(quad, rect);
}

bool QanZAffinCnv::IsConvexQuad(const _QANZVECTOR2 quad[4])
{
    double a, b;
    if (!InBasis(Minus(quad[1], quad[0]), Minus(quad[3], quad[0]), Minus(quad[2], quad[0]), &a, &b) || a <= 0 ||
        b <= 0)
        return false;
    return InBasis(Minus(quad[0], quad[1]), Minus(quad[2], quad[1]), Minus(quad[3], quad[1]), &a, &b) && a > 0 &&
           b > 0;
}
