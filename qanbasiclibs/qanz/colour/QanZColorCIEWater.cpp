// The underwater white-balance model: a two-parameter shift of the white point
// in CIE 1960 uv (water parameter w, tint t), and the search that splits a white
// point into daylight of some temperature plus such a shift.
#include <algorithm>
#include <cmath>

#include "qanbasiclibs/qanz/colour/QanZColorCIE.h"
#include "qanbasiclibs/qanz/core/QanZMath.h"

namespace {

constexpr double kWaterA = 119.596295682795;
constexpr double kWaterB = 938.816355140135;
// kWaterA / kWaterB cut to the stored digits: the shift of w = 0 is 0 within 1e-15.
constexpr double kWaterC = 0.127390511496727;
constexpr double kTintSlope = 1.5626e-5;
constexpr double kMaxWater = 3000.0;
constexpr double kMaxTint = 2.0;

double ShiftU(double water)
{
    return kWaterA / (water + kWaterB) - kWaterC;
}

double ShiftV(double water, double tint)
{
    return (tint - 1.0) * water * kTintSlope;
}

bool NearOrBeyond(double value, double bound, bool above)
{
    return (above ? value >= bound : value <= bound) || QanZMath::IsNear(value, bound);
}

} // namespace

namespace QanZColorCIE {

int16_t Water2uvShift(_QANZVECTOR2* out, double water, double tint)
{
    if (!out)
        return -1;
    *out = _QANZVECTOR2{ShiftU(water), ShiftV(water, tint)};
    return 0;
}

int16_t uvShift2Water(double* water, double* tint, const _QANZVECTOR2& shift)
{
    if (!water || !tint)
        return -1;
    if (QanZMath::IsNearZero(shift.x)) {
        *water = 0.0;
        *tint = 0.0;
        return 0;
    }
    if (shift.x >= 0.0)
        return -1;
    const double a = shift.x + kWaterC;
    if (!(a > 0.0) || QanZMath::IsNearZero(a))
        return -1;
    const double w = kWaterA / a - kWaterB;
    *water = w;
    *tint = shift.y / (w * kTintSlope) + 1.0;
    return 0;
}

int16_t ApplyWater2xy(_QANZVECTOR2* out, const _QANZVECTOR2& base, double water, double tint)
{
    _QANZVECTOR2 uv;
    if (xy2uv1960(&uv, base) != 0)
        return -1;
    return UV1960ToXY(out, _QANZVECTOR2{uv.x + ShiftU(water), uv.y + ShiftV(water, tint)});
}

int16_t xyPair2Water(double* water, double* tint, const _QANZVECTOR2& target, const _QANZVECTOR2& base)
{
    _QANZVECTOR2 t, b;
    if (xy2uv1960(&t, target) != 0 || xy2uv1960(&b, base) != 0)
        return -1;
    return uvShift2Water(water, tint, _QANZVECTOR2{t.x - b.x, t.y - b.y});
}

int16_t uv2UnderwaterWB(double* water, double* tint, double* kelvin, double* delta, const _QANZVECTOR2& uv,
                        int32_t maxIter)
{
    auto finish = [&](double w, double t, double k, double d) {
        if (water)
            *water = w;
        if (tint)
            *tint = t;
        if (kelvin)
            *kelvin = k;
        if (delta)
            *delta = d;
        return int16_t{0};
    };
    double m0 = 0.0, d0 = 0.0;
    if (uv2MiredDelta(&m0, uv, &d0) == 0 && m0 > 0.0) {
        const double k0 = 1000000.0 / m0;
        if (k0 <= 10000.0 && d0 <= 0.015)
            return finish(0.0, 0.0, k0, d0);
    }
    const double n = static_cast<double>(maxIter);
    double k = 6500.0, offset = 0.0, lastWater = 0.0, lastTint = 0.0;
    double daylight = 0.0;
    if (GetDaylightDelta(&daylight, k) != 0)
        return -1;
    for (int32_t i = 0;; ++i) {
        const double h = offset + daylight;
        _QANZVECTOR2 z;
        if (k > 0.0 && MiredDelta2uv(&z, 1000000.0 / k, h) == 0) {
            const double du = uv.x - z.x;
            const double dv = uv.y - z.y;
            if (QanZMath::IsNearZero(du))
                return finish(0.0, 0.0, k, h);
            const double a = du + kWaterC;
            if (du < 0.0 && a > 0.0 && !QanZMath::IsNearZero(a)) {
                lastWater = kWaterA / a - kWaterB;
                lastTint = dv / (lastWater * kTintSlope) + 1.0;
                if (lastWater <= kMaxWater && lastTint >= -kMaxTint && lastTint <= kMaxTint)
                    return finish(lastWater, lastTint, k, h);
            }
        }
        if (i >= maxIter || NearOrBeyond(k, 3000.0, false) || NearOrBeyond(k, 90000.0, true) || !(k > 0.0))
            return -1;
        double m = 1000000.0 / k;
        if (lastTint > kMaxTint && h <= 0.03)
            offset += std::max(0.03 / n, 0.004);
        else if (lastTint < -kMaxTint && h >= -0.01)
            offset -= std::max(0.01 / n, 0.002);
        else if (lastWater > kMaxWater || lastTint < -kMaxTint)
            m -= std::max(100.0 / n, 10.0);
        else
            m += std::max(100.0 / n, 10.0);
        k = m > 0.0 && !QanZMath::IsNearZero(m) ? std::min(1000000.0 / m, 90000.0) : 90000.0;
        if (GetDaylightDelta(&daylight, k) != 0)
            return -1;
    }
}

int16_t xy2UnderwaterWB(double* water, double* tint, double* kelvin, double* delta, const _QANZVECTOR2& xy,
                        int32_t maxIter)
{
    _QANZVECTOR2 uv;
    if (xy2uv1960(&uv, xy) != 0)
        return -1;
    return uv2UnderwaterWB(water, tint, kelvin, delta, uv, maxIter);
}

} // namespace QanZColorCIE
