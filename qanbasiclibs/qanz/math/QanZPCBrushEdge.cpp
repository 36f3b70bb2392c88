// One-sided soft-edge profiles: a spline through symmetric control points,
// sampled on 0..1 and scaled to a width, as a fast integer profile of strength
// in 1/65536 by distance.
#include <algorithm>
#include <cmath>
#include <vector>

#include "qanbasiclibs/qanz/math/QanZCnvPolyLine.h"
#include "qanbasiclibs/qanz/math/QanZCnvPolyLineHS.h"
#include "qanbasiclibs/qanz/math/QanZPCBrush.h"

namespace {

constexpr int32_t kSamples = 16384;
constexpr int32_t kControls = 13;
constexpr double kX[kControls] = {-1, -0.99, -0.9, -0.8, -0.5, -0.25, 0, 0.25, 0.5, 0.8, 0.9, 0.99, 1};
// x^2 / 2 at |x| = 0.99, 0.9, 0.8, 0.5, 0.25, then 0 (index by distance from the
// centre of kX).
constexpr double kHalfSquare[7] = {0.0, 0.03125, 0.125, 0.32, 0.405, 0.49005, 0.5};
// 8 x^2 and 32 x^2 at the same points.
constexpr double kEightSquare[6] = {0.0, 0.5, 2.0, 5.12, 6.48, 7.8408};
constexpr double kThirtyTwoSquare[6] = {0.0, 2.0, 8.0, 20.48, 25.92, 31.3632};

// Control points of the gradient profiles; false for a softness outside
// 0..100. narrow: the Gaussian reaches the ends, the hard form is steeper.
bool ControlPoints(int32_t softness, bool narrow, std::vector<double>& xs, std::vector<double>& ys)
{
    if (softness < 0 || softness > 100)
        return false;
    if (softness == 0) {
        xs = {0, 0.999, 1};
        ys = {1, 1, 0};
        return true;
    }
    xs.assign(kX, kX + kControls);
    ys.assign(kControls, 0.0);
    for (int32_t i = 0; i < kControls; ++i) {
        const int32_t fromCentre = std::abs(i - 6);
        const bool end = fromCentre == 6;
        if (softness <= 50) {
            const double d = 0.16 * softness;
            ys[i] = end && !narrow ? 0.0 : std::exp(-kHalfSquare[fromCentre] * d * d);
        } else if (!end) {
            const double k = 50.0 / softness;
            ys[i] = k * std::exp(-(narrow ? kThirtyTwoSquare : kEightSquare)[fromCentre]);
        }
    }
    return true;
}

} // namespace

int16_t QanZPCBrush::ScaleProfile(int32_t width, QanZCnvPolyLine* curve, QanZCnvPolyLineHSI* profile)
{
    if (!curve || !profile)
        return -1;
    std::vector<_QANZVECTOR2> points(curve->GetPoints(), curve->GetPoints() + curve->GetCount());
    for (_QANZVECTOR2& p : points) {
        p.x *= width;
        p.y *= 256;
    }
    const int16_t code = curve->SetPoints(points.data(), static_cast<int32_t>(points.size()), false);
    if (code != 0)
        return code;
    return profile->Set(*curve, 1.0, 256.0);
}

int16_t QanZPCBrush::MakeProfileFromPoints(const double* xs, const double* ys, int32_t count, int32_t width,
                                           QanZCnvPolyLine* curve, QanZCnvPolyLineHSI* profile)
{
    if (!xs || !ys || !curve || !profile)
        return -1;
    const int16_t code = curve->MakeFromSpline(kSamples, xs, ys, count, 1.0);
    if (code != 0)
        return code;
    return ScaleProfile(width, curve, profile);
}

int16_t QanZPCBrush::MakeGradientProfile(int32_t softness, int32_t width, QanZCnvPolyLineHSI* profile, int32_t* peak)
{
    std::vector<double> xs, ys;
    if (!ControlPoints(softness, false, xs, ys) || !profile)
        return -1;
    QanZCnvPolyLine curve;
    const int16_t code =
        MakeProfileFromPoints(xs.data(), ys.data(), static_cast<int32_t>(xs.size()), width, &curve, profile);
    if (code != 0)
        return code;
    if (peak)
        *peak = std::clamp(profile->Calc(0), 0, 65536);
    return 0;
}

int16_t QanZPCBrush::MakeGradientProfileNarrow(int32_t softness, int32_t width, QanZCnvPolyLine* curve,
                                               QanZCnvPolyLineHSI* profile)
{
    std::vector<double> xs, ys;
    if (!ControlPoints(softness, true, xs, ys) || !curve || !profile)
        return -1;
    return MakeProfileFromPoints(xs.data(), ys.data(), static_cast<int32_t>(xs.size()), width, curve, profile);
}
