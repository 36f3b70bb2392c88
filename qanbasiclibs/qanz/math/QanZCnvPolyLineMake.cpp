// Curves from formulas and the composite tone curves.
#include <cmath>
#include <memory>
#include <new>

#include "qanbasiclibs/qanz/math/QanZCnvPolyLine.h"
#include "qanbasiclibs/qanz/math/QanZCnvPolyLineCache.h"
#include "qanbasiclibs/qanz/math/QanZMathSpecial.h"

namespace {

constexpr int32_t kDefaultCount = 1024;
// Recipe tag of the L* curve; the other makers use 1 to 6.
constexpr int32_t kTagLStar = 7;

bool IsNearOne(double v)
{
    return v == 1.0 || std::fabs(v - 1.0) <= 1e-10;
}

// The frame every formula maker shares: count default and minimum, the cache, the
// samples at t = i / (n - 1), thinning of default-count curves.
template <class Sample>
int16_t MakeFormula(QanZCnvPolyLine* curve, int32_t count, int32_t minimum, const QanZCacheManKey& key, double scale,
                    Sample sample)
{
    const int32_t n = count > 0 ? count : kDefaultCount;
    if (n < minimum)
        return -1;
    QanZCnvPolyLineCacheUse cache;
    if (cache.Begin(key, curve))
        return 0;
    std::unique_ptr<_QANZVECTOR2[]> work(new (std::nothrow) _QANZVECTOR2[static_cast<size_t>(n)]);
    if (!work)
        return -1;
    for (int32_t i = 0; i < n; ++i)
        work[i] = sample(static_cast<double>(i) / (n - 1));
    int16_t status = curve->SetPoints(work.get(), n, false);
    if (status == 0 && count <= 0)
        status = curve->Thin(scale * 1e-4);
    if (status == 0) {
        curve->SetRecipeKey(key);
        cache.Finish(curve);
    }
    return status;
}

QanZCacheManKey RecipeKey(int32_t n, std::initializer_list<double> values, int32_t tag)
{
    QanZCacheManKey key;
    key.AddInt(n);
    for (double v : values)
        key.AddDouble(v);
    key.AddInt(tag);
    return key;
}

int32_t CountOf(int32_t count)
{
    return count > 0 ? count : kDefaultCount;
}

} // namespace

int16_t QanZCnvPolyLine::MakeSCurve(int32_t count, double power, double pivot, double scale)
{
    const QanZCacheManKey key = RecipeKey(CountOf(count), {power, pivot, scale}, 1);
    return MakeFormula(this, count, 4, key, scale, [&](double t) -> _QANZVECTOR2 {
        double y;
        if (t == pivot || std::fabs(t - pivot) <= std::fabs(pivot * 1e-10))
            y = t;
        else if (t < pivot)
            y = pivot * std::pow(t / pivot, power);
        else
            y = 1.0 - (1.0 - pivot) * std::pow((1.0 - t) / (1.0 - pivot), power);
        return {t * scale, y * scale};
    });
}

int16_t QanZCnvPolyLine::MakeBT709Curve(int32_t count, double scale)
{
    const QanZCacheManKey key = RecipeKey(CountOf(count), {scale}, 2);
    return MakeFormula(this, count, 16, key, scale, [&](double t) -> _QANZVECTOR2 {
        const double y = t < 0.018 ? 4.5 * t : 1.099 * std::pow(t, 0.45) - 0.099;
        return {t * scale, y * scale};
    });
}

int16_t QanZCnvPolyLine::MakeBT2020Curve(int32_t count, double scale)
{
    const QanZCacheManKey key = RecipeKey(CountOf(count), {scale}, 6);
    return MakeFormula(this, count, 16, key, scale, [&](double t) -> _QANZVECTOR2 {
        const double y = t < 0.0181 ? 4.5 * t : 1.0993 * std::pow(t, 0.45) - 0.0993;
        return {t * scale, y * scale};
    });
}

int16_t QanZCnvPolyLine::MakeSRGBCurve(int32_t count, double scale)
{
    const QanZCacheManKey key = RecipeKey(CountOf(count), {scale}, 3);
    return MakeFormula(this, count, 16, key, scale, [&](double t) -> _QANZVECTOR2 {
        const double y = t <= 0.0031308 ? 12.92 * t : 1.055 * std::pow(t, 0.4166666666666667) - 0.055;
        return {t * scale, y * scale};
    });
}

int16_t QanZCnvPolyLine::MakeGammaCurve(int32_t count, double gamma, double limit, double scale)
{
    const QanZCacheManKey key = RecipeKey(CountOf(count), {gamma, limit, scale}, 4);
    return MakeFormula(this, count, 16, key, scale, [&](double t) -> _QANZVECTOR2 {
        double x;
        double y;
        if (limit <= 0.0) {
            // Below 1 the steep start is sampled densely along y.
            if (gamma >= 1.0) {
                x = t;
                y = QanZMath::Pow(t, gamma);
            } else {
                x = QanZMath::Pow(t, 1.0 / gamma);
                y = t;
            }
        } else if (gamma >= 1.0) {
            x = t;
            if (gamma > 1.0) {
                const double power = IsNearOne(gamma) ? t : QanZMath::Pow(t, gamma);
                y = std::max(power, t / limit);
            } else {
                y = std::min(t, limit * t);
            }
        } else {
            const double k = 1.0 / gamma;
            double v = IsNearOne(k) ? t : QanZMath::Pow(t, k);
            v = k > 1.0 ? std::max(v, t / limit) : std::min(v, t / limit);
            x = v;
            y = t;
        }
        return {x * scale, y * scale};
    });
}

int16_t QanZCnvPolyLine::MakeHighlightCurve(int32_t count, double inputMax, double* gain, double* knee, double scale)
{
    const int32_t n = CountOf(count);
    const double b = 1.0 + 0.2292558824 * std::pow(inputMax - 1.0, 0.15);
    const double d = 0.5 / b;
    if (gain)
        *gain = b;
    if (knee)
        *knee = d * scale;
    if (n < 16)
        return (gain || knee) ? 1 : -1;
    const bool identity = inputMax == 1.0 || std::fabs(inputMax - 1.0) <= 1e-10;
    // Nothing to compress below 1: the curve stays as it is, and neither its old
    // points nor an empty element go into the cache under this recipe.
    if (!identity && !(inputMax > 1.0))
        return 0;
    const QanZCacheManKey key = RecipeKey(n, {inputMax, scale}, 5);
    QanZCnvPolyLineCacheUse cache;
    if (cache.Begin(key, this))
        return 0;
    int16_t status;
    if (identity) {
        const _QANZVECTOR2 line[] = {{0.0, 0.0}, {1.0, 1.0}};
        status = SetPoints(line, 2, false);
    } else {
        const double x1 = inputMax * b;
        const double h = 7.0 * std::pow(d, 6.0);
        const double l = std::pow(d, 7.0);
        const double denominator = (d - 1.0) * h - (l - 1.0);
        if (denominator == 0.0)
            return -10101;
        const double m = 1.0 / denominator;
        const double o = m * (x1 - 0.5) + m * (d - 1.0) * b;
        const double tau = -(l - 1.0) * m * b + (0.5 - x1) * m * h;
        const double u = x1 - o - tau;
        std::unique_ptr<_QANZVECTOR2[]> work(new (std::nothrow) _QANZVECTOR2[static_cast<size_t>(n)]);
        if (!work)
            return -1;
        for (int32_t i = 0; i < n; ++i) {
            const double w = static_cast<double>(i) / (n - 1);
            // Unchanged up to the knee; above it a 7th-degree rise that joins with
            // slope 1 and reaches the input maximum at output 1.
            const double f = w <= d ? w : (o * std::pow(w, 7.0) + tau * w + u) / b;
            work[i] = {f * scale, w * scale};
        }
        status = SetPoints(work.get(), n, false);
        if (status == 0 && count <= 0)
            status = Thin(scale * 1e-4);
    }
    if (status == 0) {
        m_RecipeKey.Assign(key);
        cache.Finish(this);
    }
    return status;
}

int16_t QanZCnvPolyLine::MakeLStarCurve(int32_t count, double scale)
{
    const QanZCacheManKey key = RecipeKey(CountOf(count), {scale}, kTagLStar);
    return MakeFormula(this, count, 16, key, scale, [&](double t) -> _QANZVECTOR2 {
        const double v = t * scale;
        const double lightness = v > 0.008856 ? 116.0 * std::pow(v, 0.3333333333333333) - 16.0 : 903.296295513077 * v;
        return {v, lightness / 100.0};
    });
}

int16_t QanZCnvPolyLine::MakeLinear(double gain)
{
    const _QANZVECTOR2 line[] = {{0.0, 0.0}, {1.0, gain}};
    return SetPoints(line, 2, false);
}

int16_t QanZCnvPolyLine::MakePresetCurve(int32_t kind)
{
    static const _QANZVECTOR2 kPreset[] = {
        {0.0, 0.0},
        {0.0078125, 0.04296875},
        {0.015625, 0.0859375},
        {0.03125, 0.15625},
        {0.046875, 0.22265625},
        {0.0625, 0.28515625},
        {0.078125, 0.33984375},
        {0.109375, 0.42578125},
        {0.140625, 0.4921875},
        {0.203125, 0.59765625},
        {0.265625, 0.6796875},
        {0.328125, 0.74609375},
        {0.390625, 0.796875},
        {0.453125, 0.83984375},
        {0.578125, 0.90234375},
        {0.703125, 0.9453125},
        {0.99993896484375, 1.0},
    };
    if (kind != 10 && kind != 11)
        return -1;
    return SetPoints(kPreset, static_cast<int32_t>(sizeof(kPreset) / sizeof(kPreset[0])), true);
}

int16_t QanZCnvPolyLine::MakeFromSpline(int32_t count, const double* xs, const double* ys, int32_t given,
                                        double range)
{
    const int32_t n = CountOf(count);
    if (n < 3)
        return -1;
    QanZSpline spline;
    if (spline.SetCurve(given, xs, ys, range / n, 0) <= 0)
        return -1;
    std::unique_ptr<_QANZVECTOR2[]> work(new (std::nothrow) _QANZVECTOR2[static_cast<size_t>(n)]);
    if (!work)
        return -1;
    for (int32_t i = 0; i < n; ++i) {
        const double x = i * range / (n - 1);
        double y = 0.0;
        if (!spline.GetY(x, &y))
            return -1;
        work[i] = {x, y};
    }
    return SetPoints(work.get(), n, false);
}

int16_t QanZCnvPolyLine::MakeGammaSCurve(int32_t count, double gamma, double power, double pivot, double limit,
                                         double scale)
{
    QanZCnvPolyLine s;
    int16_t status = s.MakeSCurve(count, power, pivot, scale);
    if (status != 0)
        return status;
    if (IsNearOne(gamma)) {
        *this = s;
        return 0;
    }
    QanZCnvPolyLine g;
    status = g.MakeGammaCurve(count, 1.0 / gamma, limit, scale);
    if (status != 0)
        return status;
    const QanZCnvPolyLine result = s.Compose(g);
    if (result.GetCount() < 2)
        return -1;
    *this = result;
    return 0;
}

int16_t QanZCnvPolyLine::MakeInverseGammaSCurve(int32_t count, double gamma, double power, double pivot,
                                                double limit, double scale)
{
    QanZCnvPolyLine forward;
    const int16_t status = forward.MakeGammaSCurve(count, gamma, power, pivot, limit, scale);
    if (status != 0)
        return status;
    return MakeInverse(forward);
}

int16_t QanZCnvPolyLine::MakeToneCurve(double gamma, double power, double pivot)
{
    QanZCnvPolyLine s;
    QanZCnvPolyLine r;
    QanZCnvPolyLine g;
    int16_t status = s.MakeSCurve(0, power, pivot, 1.0);
    if (status == 0)
        status = r.MakeSRGBCurve(0, 1.0);
    if (status == 0)
        status = g.MakeGammaCurve(0, 1.0 / gamma, 0.0, 1.0);
    if (status != 0)
        return status;
    // sRGB encoding, then the extra gamma, then the contrast curve.
    const QanZCnvPolyLine result = s.Compose(g).Compose(r);
    if (result.GetCount() < 2)
        return -1;
    *this = result;
    return 0;
}

int16_t QanZCnvPolyLine::MakeInverseToneCurve(double gamma, double power, double pivot)
{
    QanZCnvPolyLine forward;
    const int16_t status = forward.MakeToneCurve(gamma, power, pivot);
    if (status != 0)
        return status;
    return MakeInverse(forward);
}

int16_t QanZCnvPolyLine::MakeGamma22ToneCurve(double gamma, double power, double pivot)
{
    QanZCnvPolyLine s;
    QanZCnvPolyLine g;
    int16_t status = s.MakeSCurve(0, power, pivot, 1.0);
    if (status == 0)
        status = g.MakeGammaCurve(0, 1.0 / (2.2 * gamma), 0.0, 1.0);
    if (status != 0)
        return status;
    const QanZCnvPolyLine result = s.Compose(g);
    if (result.GetCount() < 2)
        return -1;
    *this = result;
    return 0;
}

int16_t QanZCnvPolyLine::MakeInverseGamma22ToneCurve(double gamma, double power, double pivot)
{
    QanZCnvPolyLine forward;
    const int16_t status = forward.MakeGamma22ToneCurve(gamma, power, pivot);
    if (status != 0)
        return status;
    return MakeInverse(forward);
}

int16_t QanZCnvPolyLine::MakeToneConversion(double power1, double pivot1, double gamma1, double power2, double pivot2,
                                            double gamma2)
{
    auto same = [](double a, double b) { return a == b || std::fabs(a - b) <= 1e-10 * std::fabs(b); };
    if (same(power1, power2) && same(pivot1, pivot2) && same(gamma1, gamma2))
        return Reset();
    QanZCnvPolyLine t1;
    QanZCnvPolyLine t2;
    int16_t status = t1.MakeGammaSCurve(0, gamma1, power1, pivot1, 0.0, 1.0);
    if (status == 0)
        status = t2.MakeInverseGammaSCurve(0, gamma2, power2, pivot2, 0.0, 1.0);
    if (status != 0)
        return status;
    const QanZCnvPolyLine result = t1.Compose(t2);
    if (result.GetCount() < 2)
        return -1;
    *this = result;
    return 0;
}
