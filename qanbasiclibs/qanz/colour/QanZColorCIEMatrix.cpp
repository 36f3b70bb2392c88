// Matrices between linear RGB spaces and CIE XYZ, Bradford adaptation, single
// colours in sRGB and wide RGB, and two geometric helpers of the spectral model.
// The matrices of the built-in spaces are function-local constants computed on
// first use (thread-safe statics); nothing here keeps mutable state.
#include <cmath>

#include "qanbasiclibs/qanz/colour/QanZColorCIE.h"
#include "qanbasiclibs/qanz/core/QanZMath.h"

namespace {

using QanZColorCIE::kAdobeRGBPrimaries;
using QanZColorCIE::kD50;
using QanZColorCIE::kD65;
using QanZColorCIE::kRec2020Primaries;
using QanZColorCIE::kSRGBPrimaries;
using QanZColorCIE::kWideRGBPrimaries;

double At(const QanZMatrix3& m, int32_t r, int32_t c)
{
    return m.E(3 * c + r);
}

_QANZVECTOR3 Apply(const QanZMatrix3& m, const _QANZVECTOR3& v)
{
    return _QANZVECTOR3{At(m, 0, 0) * v.x + At(m, 0, 1) * v.y + At(m, 0, 2) * v.z,
                        At(m, 1, 0) * v.x + At(m, 1, 1) * v.y + At(m, 1, 2) * v.z,
                        At(m, 2, 0) * v.x + At(m, 2, 1) * v.y + At(m, 2, 2) * v.z};
}

double Component(const _QANZVECTOR3& v, int32_t k)
{
    return k == 0 ? v.x : (k == 1 ? v.y : v.z);
}

QanZMatrix3 Diagonal(double a, double b, double c)
{
    QanZMatrix3 d;
    d.E(0) = a;
    d.E(4) = b;
    d.E(8) = c;
    return d;
}

bool NotNegative(double v)
{
    return v >= 0.0 || QanZMath::IsNearZero(v);
}

// A space's RGB-to-XYZ matrix (unnormalised and normalised) and their inverses.
struct SpaceMatrices {
    QanZMatrix3 m_ToXYZ[2];
    QanZMatrix3 m_FromXYZ[2];
};

SpaceMatrices MakeSpace(const double primaries[6])
{
    SpaceMatrices s;
    for (int32_t n = 0; n < 2; ++n) {
        QanZColorCIE::Primaries2XYZMatrix(&s.m_ToXYZ[n], primaries, kD65, static_cast<uint8_t>(n));
        s.m_ToXYZ[n].Inverse(&s.m_FromXYZ[n]);
    }
    return s;
}

const SpaceMatrices& SRGB()
{
    static const SpaceMatrices s = MakeSpace(kSRGBPrimaries);
    return s;
}

const SpaceMatrices& AdobeRGB()
{
    static const SpaceMatrices s = MakeSpace(kAdobeRGBPrimaries);
    return s;
}

const SpaceMatrices& WideRGB()
{
    static const SpaceMatrices s = MakeSpace(kWideRGBPrimaries);
    return s;
}

const SpaceMatrices& Rec2020()
{
    static const SpaceMatrices s = MakeSpace(kRec2020Primaries);
    return s;
}

QanZMatrix3* Copy(QanZMatrix3* out, const QanZMatrix3& m)
{
    *out = m;
    return out;
}

// The Bradford cone-response matrix.
const QanZMatrix3& Bradford()
{
    static const QanZMatrix3 b = [] {
        const double rows[3][3] = {{0.8951, 0.2664, -0.1614}, {-0.7502, 1.7135, 0.0367}, {0.0389, -0.0685, 1.0296}};
        QanZMatrix3 m;
        for (int32_t r = 0; r < 3; ++r)
            for (int32_t c = 0; c < 3; ++c)
                m.E(3 * c + r) = rows[r][c];
        return m;
    }();
    return b;
}

// B^-1 D B with D the ratio of the whites' cone responses.
int16_t BradfordMatrix(QanZMatrix3* out, const _QANZVECTOR3& destination, const _QANZVECTOR3& source)
{
    const QanZMatrix3& b = Bradford();
    QanZMatrix3 inverse;
    const int16_t result = b.Inverse(&inverse);
    if (result != 0)
        return result;
    const _QANZVECTOR3 d = Apply(b, destination);
    const _QANZVECTOR3 s = Apply(b, source);
    *out = inverse * Diagonal(d.x / s.x, d.y / s.y, d.z / s.z) * b;
    return 0;
}

int16_t WhiteXYZ(_QANZVECTOR3* out, const _QANZVECTOR2& xy)
{
    if (QanZMath::IsNearZero(xy.y))
        return -1;
    *out = _QANZVECTOR3{xy.x / xy.y, 1.0, (1.0 - xy.x - xy.y) / xy.y};
    return 0;
}

struct AdaptMatrices {
    int16_t m_Result = 0;
    QanZMatrix3 m_D65ToD50;
    QanZMatrix3 m_D50ToD65;
};

const AdaptMatrices& Adapt()
{
    static const AdaptMatrices a = [] {
        AdaptMatrices m;
        _QANZVECTOR3 src, dst;
        m.m_Result = WhiteXYZ(&src, kD65);
        if (m.m_Result == 0)
            m.m_Result = WhiteXYZ(&dst, kD50);
        if (m.m_Result == 0)
            m.m_Result = BradfordMatrix(&m.m_D65ToD50, dst, src);
        if (m.m_Result == 0)
            m.m_Result = m.m_D65ToD50.Inverse(&m.m_D50ToD65);
        return m;
    }();
    return a;
}

_QANZVECTOR3* RelativeToWhite(_QANZVECTOR3* out, const QanZMatrix3& fromXYZ, const _QANZVECTOR3& xyz,
                              const _QANZVECTOR3& white)
{
    const _QANZVECTOR3 c = Apply(fromXYZ, xyz);
    const _QANZVECTOR3 w = Apply(fromXYZ, white);
    *out = _QANZVECTOR3{c.x / w.x, c.y / w.y, c.z / w.z};
    return out;
}

_QANZVECTOR3* AbsoluteFromWhite(_QANZVECTOR3* out, const QanZMatrix3& toXYZ, const _QANZVECTOR3& rgb,
                                const _QANZVECTOR3& white)
{
    const _QANZVECTOR3 c = Apply(toXYZ, rgb);
    double v[3];
    for (int32_t k = 0; k < 3; ++k) {
        const double rowSum = At(toXYZ, k, 0) + At(toXYZ, k, 1) + At(toXYZ, k, 2);
        v[k] = Component(c, k) * Component(white, k) / rowSum;
    }
    *out = _QANZVECTOR3{v[0], v[1], v[2]};
    return out;
}

// Order of rows and columns reversed: a blue-green-red matrix read as red-green-blue.
QanZMatrix3 Reversed(const QanZMatrix3& m)
{
    QanZMatrix3 r;
    for (int32_t k = 0; k < 9; ++k)
        r.E(k) = m.E(8 - k);
    return r;
}

} // namespace

namespace QanZColorCIE {

int16_t Primaries2XYZMatrix(QanZMatrix3* out, const double primaries[6], const _QANZVECTOR2& white, uint8_t normalise)
{
    // P holds the primaries' (x, y, z) as its columns.
    QanZMatrix3 p;
    for (int32_t k = 0; k < 3; ++k) {
        const double x = primaries[2 * k];
        const double y = primaries[2 * k + 1];
        p.E(3 * k) = x;
        p.E(3 * k + 1) = y;
        p.E(3 * k + 2) = 1.0 - x - y;
    }
    QanZMatrix3 q;
    const int16_t result = p.Inverse(&q);
    if (result != 0)
        return result;
    const double w[3] = {white.x, white.y, 1.0 - white.x - white.y};
    QanZMatrix3 m;
    for (int32_t k = 0; k < 3; ++k) {
        // Q(k, j) is element 3j + k.
        const double s = 3.0 * (q.E(k) * w[0] + q.E(3 + k) * w[1] + q.E(6 + k) * w[2]);
        for (int32_t r = 0; r < 3; ++r)
            m.E(3 * k + r) = s * p.E(3 * k + r);
    }
    if (normalise) {
        // Row 1 (Y) sums to the white's luminance.
        const double c = 1.0 / (m.E(1) + m.E(4) + m.E(7));
        for (int32_t k = 0; k < 9; ++k)
            m.E(k) *= c;
    }
    *out = m;
    return 0;
}

int16_t Primaries2RGBMatrix(QanZMatrix3* out, const double primaries[6], const _QANZVECTOR2& white, uint8_t normalise)
{
    QanZMatrix3 m;
    const int16_t result = Primaries2XYZMatrix(&m, primaries, white, normalise);
    if (result != 0)
        return result;
    return m.Inverse(out);
}

int16_t Primaries2PrimariesMatrix(QanZMatrix3* out, const double primariesA[6], const _QANZVECTOR2& whiteA,
                                  const double primariesB[6], const _QANZVECTOR2& whiteB)
{
    QanZMatrix3 a, bInverse;
    int16_t result = Primaries2XYZMatrix(&a, primariesA, whiteA, 0);
    if (result != 0)
        return result;
    result = Primaries2RGBMatrix(&bInverse, primariesB, whiteB, 0);
    if (result != 0)
        return result;
    *out = bInverse * a;
    return 0;
}

int16_t NormalizeMatrixRows(QanZMatrix3* out, const QanZMatrix3& m, _QANZVECTOR3* diagonal, QanZMatrix3* correction)
{
    QanZMatrix3 n;
    for (int32_t r = 0; r < 3; ++r) {
        const double sum = At(m, r, 0) + At(m, r, 1) + At(m, r, 2);
        if (QanZMath::IsNearZero(sum))
            return -1;
        for (int32_t c = 0; c < 3; ++c)
            n.E(3 * c + r) = At(m, r, c) / sum;
    }
    if (diagonal || correction) {
        QanZMatrix3 nInverse, gInverse;
        int16_t result = n.Inverse(&nInverse);
        if (result != 0)
            return result;
        const QanZMatrix3 t = nInverse * m;
        const _QANZVECTOR3 d{At(t, 0, 0), At(t, 1, 1), At(t, 2, 2)};
        result = Diagonal(d.x, d.y, d.z).Inverse(&gInverse);
        if (result != 0)
            return result;
        if (diagonal)
            *diagonal = d;
        if (correction)
            *correction = m * gInverse * nInverse;
    }
    *out = n;
    return 0;
}

QanZMatrix3* GetSRGB2WideRGBMatrix(QanZMatrix3* out)
{
    static const QanZMatrix3 m = WideRGB().m_FromXYZ[0] * SRGB().m_ToXYZ[0];
    return Copy(out, m);
}

QanZMatrix3* GetWideRGB2SRGBMatrix(QanZMatrix3* out)
{
    static const QanZMatrix3 m = SRGB().m_FromXYZ[0] * WideRGB().m_ToXYZ[0];
    return Copy(out, m);
}

QanZMatrix3* GetAdobeRGB2WideRGBMatrix(QanZMatrix3* out)
{
    static const QanZMatrix3 m = WideRGB().m_FromXYZ[0] * AdobeRGB().m_ToXYZ[0];
    return Copy(out, m);
}

QanZMatrix3* GetWideRGB2AdobeRGBMatrix(QanZMatrix3* out)
{
    static const QanZMatrix3 m = AdobeRGB().m_FromXYZ[0] * WideRGB().m_ToXYZ[0];
    return Copy(out, m);
}

QanZMatrix3* GetRec2020ToWideRGBMatrix(QanZMatrix3* out)
{
    static const QanZMatrix3 m = WideRGB().m_FromXYZ[0] * Rec2020().m_ToXYZ[0];
    return Copy(out, m);
}

QanZMatrix3* GetWideRGB2Rec2020Matrix(QanZMatrix3* out)
{
    static const QanZMatrix3 m = Rec2020().m_FromXYZ[0] * WideRGB().m_ToXYZ[0];
    return Copy(out, m);
}

QanZMatrix3* GetSRGB2XYZMatrix(QanZMatrix3* out, uint8_t normalised)
{
    return Copy(out, SRGB().m_ToXYZ[normalised ? 1 : 0]);
}

QanZMatrix3* GetXYZ2SRGBMatrix(QanZMatrix3* out, uint8_t normalised)
{
    return Copy(out, SRGB().m_FromXYZ[normalised ? 1 : 0]);
}

QanZMatrix3* GetAdobeRGB2XYZMatrix(QanZMatrix3* out, uint8_t normalised)
{
    return Copy(out, AdobeRGB().m_ToXYZ[normalised ? 1 : 0]);
}

QanZMatrix3* GetXYZ2AdobeRGBMatrix(QanZMatrix3* out, uint8_t normalised)
{
    return Copy(out, AdobeRGB().m_FromXYZ[normalised ? 1 : 0]);
}

QanZMatrix3* GetWideRGB2XYZMatrix(QanZMatrix3* out, uint8_t normalised)
{
    return Copy(out, WideRGB().m_ToXYZ[normalised ? 1 : 0]);
}

QanZMatrix3* GetXYZ2WideRGBMatrix(QanZMatrix3* out, uint8_t normalised)
{
    return Copy(out, WideRGB().m_FromXYZ[normalised ? 1 : 0]);
}

QanZMatrix3* GetRec2020ToXYZMatrix(QanZMatrix3* out, uint8_t normalised)
{
    return Copy(out, Rec2020().m_ToXYZ[normalised ? 1 : 0]);
}

QanZMatrix3* GetXYZ2Rec2020Matrix(QanZMatrix3* out, uint8_t normalised)
{
    return Copy(out, Rec2020().m_FromXYZ[normalised ? 1 : 0]);
}

// --- Chromatic adaptation -----------------------------------------------------------

int16_t AdaptD65ToD50(_QANZVECTOR3* out, const _QANZVECTOR3& in)
{
    const AdaptMatrices& a = Adapt();
    if (a.m_Result != 0)
        return a.m_Result;
    if (out)
        *out = Apply(a.m_D65ToD50, in);
    return 0;
}

int16_t AdaptD50ToD65(_QANZVECTOR3* out, const _QANZVECTOR3& in)
{
    const AdaptMatrices& a = Adapt();
    if (a.m_Result != 0)
        return a.m_Result;
    if (out)
        *out = Apply(a.m_D50ToD65, in);
    return 0;
}

int16_t AdaptD65ToD50x3(_QANZVECTOR3 out[3], const _QANZVECTOR3 in[3])
{
    for (int32_t i = 0; i < 3; ++i) {
        const int16_t result = AdaptD65ToD50(&out[i], in[i]);
        if (result != 0)
            return result;
    }
    return 0;
}

int16_t AdaptD50ToD65x3(_QANZVECTOR3 out[3], const _QANZVECTOR3 in[3])
{
    for (int32_t i = 0; i < 3; ++i) {
        const int16_t result = AdaptD50ToD65(&out[i], in[i]);
        if (result != 0)
            return result;
    }
    return 0;
}

int16_t AdaptBradford(_QANZVECTOR3* out, const _QANZVECTOR3& in, const _QANZVECTOR3& destinationWhite,
                      const _QANZVECTOR3& sourceWhite)
{
    const _QANZVECTOR3 zero{0.0, 0.0, 0.0};
    if (QanZVector3::IsNear(zero, destinationWhite) && QanZVector3::IsNear(zero, sourceWhite)) {
        // No whites: nothing to adapt to, the zero matrix.
        if (out)
            *out = zero;
        return 0;
    }
    const double k = sourceWhite.y / destinationWhite.y;
    const _QANZVECTOR3 scaled{k * destinationWhite.x, k * destinationWhite.y, k * destinationWhite.z};
    QanZMatrix3 m;
    const int16_t result = BradfordMatrix(&m, scaled, sourceWhite);
    if (result != 0)
        return result;
    if (out)
        *out = Apply(m, in);
    return 0;
}

// --- Single colours -----------------------------------------------------------------

_QANZVECTOR3* XYZ2SRGB(_QANZVECTOR3* out, const _QANZVECTOR3& xyz, const _QANZVECTOR3& white, uint8_t encode)
{
    RelativeToWhite(out, SRGB().m_FromXYZ[0], xyz, white);
    if (encode)
        LinearToSRGB3(out, *out);
    return out;
}

_QANZVECTOR3* SRGB2XYZ(_QANZVECTOR3* out, const _QANZVECTOR3& rgb, const _QANZVECTOR3& white, uint8_t decode)
{
    _QANZVECTOR3 linear = rgb;
    *out = _QANZVECTOR3{0.0, 0.0, 0.0};
    if (decode)
        SRGBToLinear3(&linear, rgb);
    return AbsoluteFromWhite(out, SRGB().m_ToXYZ[0], linear, white);
}

bool IsInSRGBGamut(const _QANZVECTOR3& xyz)
{
    const _QANZVECTOR3 c = Apply(SRGB().m_FromXYZ[0], xyz);
    return NotNegative(c.x) && NotNegative(c.y) && NotNegative(c.z);
}

uint8_t* XYZ2BGRA8(uint8_t out[4], const _QANZVECTOR3& xyz, const _QANZVECTOR3& white)
{
    _QANZVECTOR3 rgb;
    XYZ2SRGB(&rgb, xyz, white, 1);
    const double v[3] = {rgb.z, rgb.y, rgb.x};
    for (int32_t k = 0; k < 3; ++k) {
        const double b = std::floor(v[k] * 255.0 + 0.5);
        out[k] = !(b > 0.0) ? 0 : (b >= 255.0 ? 255 : static_cast<uint8_t>(b));
    }
    out[3] = 255;
    return out;
}

_QANZVECTOR3* BGR82XYZ(_QANZVECTOR3* out, const uint8_t bgr[3], const _QANZVECTOR3& white)
{
    const _QANZVECTOR3 rgb{bgr[2] / 255.0, bgr[1] / 255.0, bgr[0] / 255.0};
    return SRGB2XYZ(out, rgb, white, 1);
}

_QANZVECTOR3* XYZ2WideRGB(_QANZVECTOR3* out, const _QANZVECTOR3& xyz, const _QANZVECTOR3& white)
{
    return RelativeToWhite(out, WideRGB().m_FromXYZ[0], xyz, white);
}

_QANZVECTOR3* WideRGB2XYZ(_QANZVECTOR3* out, const _QANZVECTOR3& rgb, const _QANZVECTOR3& white)
{
    return AbsoluteFromWhite(out, WideRGB().m_ToXYZ[0], rgb, white);
}

// --- Geometric helpers --------------------------------------------------------------

int16_t IntersectSegmentPlane(double r4[4], double* scale, _QANZVECTOR3* x, const _QANZVECTOR3 points[4])
{
    const _QANZVECTOR3& p1 = points[0];
    const _QANZVECTOR3& p2 = points[1];
    const _QANZVECTOR3& p3 = points[2];
    const _QANZVECTOR3& p4 = points[3];
    QanZMatrix3 m, q;
    const double columns[3][3] = {{p1.x, p1.y, p1.z}, {-p2.x, -p2.y, -p2.z}, {p4.x - p3.x, p4.y - p3.y, p4.z - p3.z}};
    for (int32_t c = 0; c < 3; ++c)
        for (int32_t r = 0; r < 3; ++r)
            m.E(3 * c + r) = columns[c][r];
    const int16_t result = m.Inverse(&q);
    if (result != 0)
        return result;
    const _QANZVECTOR3 t = Apply(q, _QANZVECTOR3{p4.x - p2.x, p4.y - p2.y, p4.z - p2.z});
    const double lambda = t.x, s = t.y, r = t.z;
    r4[0] = s;
    r4[1] = 1.0 - s;
    r4[2] = r;
    r4[3] = 1.0 - r;
    const bool positive = lambda > 0.0 && !QanZMath::IsNearZero(lambda) && s > 0.0 && !QanZMath::IsNearZero(s);
    if (!positive || !NotNegative(1.0 - s) || !NotNegative(r) || !NotNegative(1.0 - r))
        return -1;
    if (scale)
        *scale = lambda / s;
    if (x)
        *x = _QANZVECTOR3{lambda * p1.x + (1.0 - s) * p2.x, lambda * p1.y + (1.0 - s) * p2.y,
                          lambda * p1.z + (1.0 - s) * p2.z};
    return 0;
}

int16_t GetDevelopXYZTransform(QanZMatrix3* out, const QanZMatrix3& a, double gain1A, double gain2A,
                               const QanZMatrix3& b, double gain1B, double gain2B)
{
    if (!out)
        return -1;
    const QanZMatrix3& s = SRGB().m_ToXYZ[0];
    const QanZMatrix3 x = s * Reversed(a) * Diagonal(gain1A, 1.0, gain2A);
    const QanZMatrix3 y = s * Reversed(b) * Diagonal(gain1B, 1.0, gain2B);
    QanZMatrix3 yInverse;
    const int16_t result = y.Inverse(&yInverse);
    if (result != 0)
        return result;
    *out = x * yInverse;
    return 0;
}

} // namespace QanZColorCIE
