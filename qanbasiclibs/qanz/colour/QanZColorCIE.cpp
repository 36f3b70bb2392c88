// Chromaticity, CIELAB/CIELUV, the sRGB curve and the gains of an RGB space.
// The constants are used exactly as they stand (903.296295513077 is not
// 24389/27): stored white-balance settings depend on these digits.
#include "qanbasiclibs/qanz/colour/QanZColorCIE.h"

#include <cmath>

#include "qanbasiclibs/qanz/core/QanZMath.h"

namespace {

constexpr double kThird = 0.3333333333333333;
constexpr double kKappa = 903.296295513077;
constexpr double kLabThreshold = 0.008856;
constexpr double kLThreshold = 7.9995919930638095;
constexpr double kFThreshold = 0.2068930344229638;
constexpr double kLabSlope = 7.78703703028514;
constexpr double kLabOffset = 0.13793103448275862;
constexpr double kInv116 = 0.008620689655172407;
constexpr double kSRGBKnee = 0.0034;
constexpr double kSRGBDecodeKnee = 0.043927999999999995;

bool NearZero(double v)
{
    return QanZMath::IsNearZero(v);
}

struct Illuminant {
    double x;
    double y;
};

constexpr Illuminant kIlluminants[QanZColorCIE::kStandardIlluminantCount] = {
    {0.4476, 0.4074}, {0.3484, 0.3516}, {0.3101, 0.3163}, {0.345703, 0.358538},
    {0.3324, 0.3474}, {0.3127, 0.3290}, {0.2990, 0.3149}};

// P (columns: the primaries' x, y, z) inverted, and the weights s = Q w of the
// white on the primaries.
int16_t PrimaryWeights(QanZMatrix3* q, double s[3], const double primaries[6], const _QANZVECTOR2& white)
{
    QanZMatrix3 p;
    for (int32_t k = 0; k < 3; ++k) {
        p.E(3 * k) = primaries[2 * k];
        p.E(3 * k + 1) = primaries[2 * k + 1];
        p.E(3 * k + 2) = 1.0 - primaries[2 * k] - primaries[2 * k + 1];
    }
    const int16_t result = p.Inverse(q);
    if (result != 0)
        return result;
    const double w[3] = {white.x, white.y, 1.0 - white.x - white.y};
    for (int32_t k = 0; k < 3; ++k)
        s[k] = q->E(k) * w[0] + q->E(3 + k) * w[1] + q->E(6 + k) * w[2];
    return 0;
}

} // namespace

namespace QanZColorCIE {

// --- Built-in tables -----------------------------------------------------------------

int16_t GetStandardIlluminantXY(_QANZVECTOR2* out, int32_t index)
{
    if (static_cast<uint32_t>(index) >= static_cast<uint32_t>(kStandardIlluminantCount))
        return -1;
    *out = _QANZVECTOR2{kIlluminants[index].x, kIlluminants[index].y};
    return 0;
}

int16_t GetSRGBPrimaries(double out[6], _QANZVECTOR2* white)
{
    for (int32_t k = 0; k < 6; ++k)
        out[k] = kSRGBPrimaries[k];
    if (white)
        *white = kD65;
    return 0;
}

// --- Chromaticity conversions -------------------------------------------------------

int16_t XYZ2xy(_QANZVECTOR2* out, const _QANZVECTOR3& xyz)
{
    const double s = xyz.x + xyz.y + xyz.z;
    if (NearZero(s))
        *out = _QANZVECTOR2{kThird, kThird};
    else
        *out = _QANZVECTOR2{xyz.x / s, xyz.y / s};
    return 0;
}

int16_t XYZ2xyY(_QANZVECTOR3* out, const _QANZVECTOR3& xyz)
{
    _QANZVECTOR2 xy;
    XYZ2xy(&xy, xyz);
    *out = _QANZVECTOR3{xy.x, xy.y, xyz.y};
    return 0;
}

int16_t xyY2XYZ(_QANZVECTOR3* out, const _QANZVECTOR3& xyY)
{
    const double x = xyY.x;
    const double y = xyY.y;
    const double luminance = xyY.z;
    if (NearZero(y)) {
        if (!NearZero(luminance))
            return -1;
        *out = _QANZVECTOR3{0.0, 0.0, 0.0};
        return 0;
    }
    *out = _QANZVECTOR3{luminance / y * x, luminance, (1.0 - x - y) * luminance / y};
    return 0;
}

int16_t xy2uv(_QANZVECTOR2* out, const _QANZVECTOR2& xy)
{
    const double d = -2.0 * xy.x + 12.0 * xy.y + 3.0;
    if (NearZero(d))
        return -1;
    *out = _QANZVECTOR2{4.0 * xy.x / d, 9.0 * xy.y / d};
    return 0;
}

int16_t UV1976ToXY(_QANZVECTOR2* out, const _QANZVECTOR2& uv)
{
    const double d = 3.0 * uv.x - 8.0 * uv.y + 6.0;
    if (NearZero(d))
        return -1;
    *out = _QANZVECTOR2{4.5 * uv.x / d, 2.0 * uv.y / d};
    return 0;
}

int16_t xy2uv1960(_QANZVECTOR2* out, const _QANZVECTOR2& xy)
{
    const double d = -2.0 * xy.x + 12.0 * xy.y + 3.0;
    if (NearZero(d))
        return -1;
    *out = _QANZVECTOR2{4.0 * xy.x / d, 6.0 * xy.y / d};
    return 0;
}

int16_t UV1960ToXY(_QANZVECTOR2* out, const _QANZVECTOR2& uv)
{
    const double d = uv.x - 4.0 * uv.y + 2.0;
    if (NearZero(d))
        return -1;
    *out = _QANZVECTOR2{1.5 * uv.x / d, uv.y / d};
    return 0;
}

int16_t XYZ2uvY1960(_QANZVECTOR3* out, const _QANZVECTOR3& xyz)
{
    _QANZVECTOR2 xy, uv;
    XYZ2xy(&xy, xyz);
    if (xy2uv1960(&uv, xy) != 0)
        return -1;
    *out = _QANZVECTOR3{uv.x, uv.y, xyz.y};
    return 0;
}

int16_t UVY1960ToXYZ(_QANZVECTOR3* out, const _QANZVECTOR3& uvY)
{
    _QANZVECTOR2 xy;
    if (UV1960ToXY(&xy, _QANZVECTOR2{uvY.x, uvY.y}) != 0)
        return -1;
    return xyY2XYZ(out, _QANZVECTOR3{xy.x, xy.y, uvY.z});
}

int16_t XYZ2uvY(_QANZVECTOR3* out, const _QANZVECTOR3& xyz)
{
    _QANZVECTOR2 xy, uv;
    XYZ2xy(&xy, xyz);
    if (xy2uv(&uv, xy) != 0)
        return -1;
    *out = _QANZVECTOR3{uv.x, uv.y, xyz.y};
    return 0;
}

int16_t UVY1976ToXYZ(_QANZVECTOR3* out, const _QANZVECTOR3& uvY)
{
    _QANZVECTOR2 xy;
    if (UV1976ToXY(&xy, _QANZVECTOR2{uvY.x, uvY.y}) != 0)
        return -1;
    return xyY2XYZ(out, _QANZVECTOR3{xy.x, xy.y, uvY.z});
}

int16_t uv2Polar(double* radius, double* angle, const _QANZVECTOR2& uv, const _QANZVECTOR2& centre)
{
    const double dx = uv.x - centre.x;
    const double dy = uv.y - centre.y;
    double a = std::atan2(dy, dx);
    if (a < 0.0)
        a += 2.0 * M_PI;
    if (radius)
        *radius = std::sqrt(dx * dx + dy * dy);
    if (angle)
        *angle = a;
    return 0;
}

int16_t Polar2uv(_QANZVECTOR2* out, double radius, double angle, const _QANZVECTOR2& centre)
{
    *out = _QANZVECTOR2{centre.x + radius * std::cos(angle), centre.y + radius * std::sin(angle)};
    return 0;
}

// --- CIELAB and CIELUV --------------------------------------------------------------

double Y2L(double t)
{
    return t > kLabThreshold ? 116.0 * std::pow(t, kThird) - 16.0 : kKappa * t;
}

double L2Y(double lightness)
{
    return lightness > kLThreshold ? std::pow((lightness + 16.0) / 116.0, 3.0) : lightness / kKappa;
}

double LabF(double t)
{
    return t > kLabThreshold ? std::pow(t, kThird) : kLabSlope * t + kLabOffset;
}

double LabFInv(double f)
{
    return f > kFThreshold ? std::pow(f, 3.0) : (f - kLabOffset) / kLabSlope;
}

int16_t XYZ2Lab(_QANZVECTOR3* out, const _QANZVECTOR3& xyz, const _QANZVECTOR3& white)
{
    const double fx = LabF(xyz.x / white.x);
    const double fy = LabF(xyz.y / white.y);
    const double fz = LabF(xyz.z / white.z);
    *out = _QANZVECTOR3{Y2L(xyz.y / white.y), 500.0 * (fx - fy), 200.0 * (fy - fz)};
    return 0;
}

int16_t Lab2XYZ(_QANZVECTOR3* out, const _QANZVECTOR3& lab, const _QANZVECTOR3& white)
{
    double fy, yr;
    if (lab.x > kLThreshold) {
        fy = (lab.x + 16.0) / 116.0;
        yr = std::pow(fy, 3.0);
    } else {
        fy = lab.x * kInv116 + kLabOffset;
        yr = lab.x / kKappa;
    }
    const double fx = fy + lab.y / 500.0;
    const double fz = fy - lab.z / 200.0;
    *out = _QANZVECTOR3{LabFInv(fx) * white.x, yr * white.y, LabFInv(fz) * white.z};
    return 0;
}

int16_t XYZ2Luv(_QANZVECTOR3* out, const _QANZVECTOR3& xyz, const _QANZVECTOR3& white)
{
    _QANZVECTOR3 c, w;
    int16_t result = XYZ2uvY(&c, xyz);
    if (result != 0)
        return result;
    result = XYZ2uvY(&w, white);
    if (result != 0)
        return result;
    const double l = Y2L(xyz.y / white.y);
    *out = _QANZVECTOR3{l, 13.0 * l * (c.x - w.x), 13.0 * l * (c.y - w.y)};
    return 0;
}

int16_t Luv2XYZ(_QANZVECTOR3* out, const _QANZVECTOR3& luv, const _QANZVECTOR3& white)
{
    if (NearZero(luv.x) || luv.x <= 0.0) {
        *out = _QANZVECTOR3{0.0, 0.0, 0.0};
        return 0;
    }
    _QANZVECTOR3 w;
    const int16_t result = XYZ2uvY(&w, white);
    if (result != 0)
        return result;
    const double luminance = w.z * L2Y(luv.x);
    const double u = luv.y / (13.0 * luv.x) + w.x;
    const double v = luv.z / (13.0 * luv.x) + w.y;
    return UVY1976ToXYZ(out, _QANZVECTOR3{u, v, luminance});
}

// --- sRGB transfer function ---------------------------------------------------------

double LinearToSRGB(double v)
{
    return v <= kSRGBKnee ? 12.92 * v : 1.055 * std::pow(v, 0.4166666666666667) - 0.055;
}

double SRGBToLinear(double v)
{
    return v <= kSRGBDecodeKnee ? v / 12.92 : std::pow((v + 0.055) / 1.055, 2.4);
}

_QANZVECTOR3* LinearToSRGB3(_QANZVECTOR3* out, const _QANZVECTOR3& in)
{
    *out = _QANZVECTOR3{LinearToSRGB(in.x), LinearToSRGB(in.y), LinearToSRGB(in.z)};
    return out;
}

_QANZVECTOR3* SRGBToLinear3(_QANZVECTOR3* out, const _QANZVECTOR3& in)
{
    *out = _QANZVECTOR3{SRGBToLinear(in.x), SRGBToLinear(in.y), SRGBToLinear(in.z)};
    return out;
}

// --- Gains of an RGB space ----------------------------------------------------------

int16_t xy2Gain(_QANZVECTOR3* out, const _QANZVECTOR2& xy, const double primaries[6], const _QANZVECTOR2& white,
                uint8_t checkSign)
{
    QanZMatrix3 q;
    double s[3];
    const int16_t result = PrimaryWeights(&q, s, primaries, white);
    if (result != 0)
        return result;
    const double c[3] = {xy.x, xy.y, 1.0 - xy.x - xy.y};
    double g[3];
    for (int32_t k = 0; k < 3; ++k) {
        const double a = q.E(k) * c[0] + q.E(3 + k) * c[1] + q.E(6 + k) * c[2];
        const double d = 3.0 * s[k];
        if (checkSign && (a < 0.0 || d < 0.0))
            return -1;
        g[k] = a / d;
    }
    *out = _QANZVECTOR3{g[0], g[1], g[2]};
    return 0;
}

int16_t Gain2xy(_QANZVECTOR2* out, const _QANZVECTOR3& gains, const double primaries[6], const _QANZVECTOR2& white,
                uint8_t checkSign)
{
    QanZMatrix3 q;
    double s[3];
    const int16_t result = PrimaryWeights(&q, s, primaries, white);
    if (result != 0)
        return result;
    const double g[3] = {gains.x, gains.y, gains.z};
    double xyz[3] = {0.0, 0.0, 0.0};
    for (int32_t k = 0; k < 3; ++k) {
        if (checkSign && s[k] < 0.0)
            return -1;
        const double x = primaries[2 * k], y = primaries[2 * k + 1];
        xyz[0] += g[k] * s[k] * x;
        xyz[1] += g[k] * s[k] * y;
        xyz[2] += g[k] * s[k] * (1.0 - x - y);
    }
    if (checkSign && (xyz[0] < 0.0 || xyz[1] < 0.0 || xyz[2] < 0.0))
        return -1;
    const double sum = xyz[0] + xyz[1] + xyz[2];
    // A zero sum (zero or opposing gains) has no chromaticity.
    if (NearZero(sum) || !std::isfinite(sum))
        return -1;
    *out = _QANZVECTOR2{xyz[0] / sum, xyz[1] / sum};
    return 0;
}

int16_t xy2GainSRGB(_QANZVECTOR3* out, const _QANZVECTOR2& xy)
{
    return xy2Gain(out, xy, kSRGBPrimaries, kD65, 0);
}

int16_t xy2GainAdobeRGB(_QANZVECTOR3* out, const _QANZVECTOR2& xy)
{
    return xy2Gain(out, xy, kAdobeRGBPrimaries, kD65, 0);
}

int16_t xy2GainRec2020(_QANZVECTOR3* out, const _QANZVECTOR2& xy)
{
    return xy2Gain(out, xy, kRec2020Primaries, kD65, 0);
}

int16_t Gain2xySRGB(_QANZVECTOR2* out, const _QANZVECTOR3& gains)
{
    return Gain2xy(out, gains, kSRGBPrimaries, kD65, 0);
}

int16_t Gain2xy3Primaries(_QANZVECTOR2 out[3], const _QANZVECTOR3 gains[3], const double primaries[6],
                          const _QANZVECTOR2& white)
{
    for (int32_t i = 0; i < 3; ++i) {
        const int16_t result = Gain2xy(&out[i], gains[i], primaries, white, 0);
        if (result != 0)
            return result;
    }
    return 0;
}

int16_t Gain2xy3(_QANZVECTOR2 out[3], const _QANZVECTOR3 gains[3])
{
    return Gain2xy3Primaries(out, gains, kSRGBPrimaries, kD65);
}

int16_t UnderwaterShift(_QANZVECTOR2* out, const _QANZVECTOR2& xy, double d, double g)
{
    if (!out)
        return -1;
    const double a = 3.0 - 2.0 * xy.x + 12.0 * xy.y;
    if (std::fabs(a) <= QanZMath::DefaultTolerance)
        return -1;
    const double u = 4.0 * xy.x / a + 119.596295682795 / (d + 938.816355140135) - 0.127390511496727;
    const double v = 6.0 * xy.y / a - 1.5626e-5 * d * (1.0 - g);
    const double b = u - 4.0 * v + 2.0;
    if (std::fabs(b) <= QanZMath::DefaultTolerance)
        return -1;
    out->x = 1.5 * u / b;
    out->y = v / b;
    return 0;
}

} // namespace QanZColorCIE
