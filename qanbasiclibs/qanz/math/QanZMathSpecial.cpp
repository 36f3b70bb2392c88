#include "qanbasiclibs/qanz/math/QanZMathSpecial.h"

#include <cmath>
#include <mutex>

#include "qanbasiclibs/qanz/core/QanZDebug.h"
#include "qanbasiclibs/qanz/core/QanZRandom.h"
#include "qanbasiclibs/qanz/math/QanZCnvPolyLine.h"
#include "qanbasiclibs/qanz/math/QanZCnvPolyLineHS.h"

namespace {

constexpr int32_t kSeriesTerms = 1024;
constexpr int16_t kErrArgument = -10007;
constexpr double kPi = 3.14159265358979323846;
constexpr double kSqrt2 = 1.41421356237309504880;

// Coefficients of the inverse error function's series, c[0] = c[1] = 1, built once
// by the first caller of any thread.
const double* ErfInvCoefficients()
{
    static double c[kSeriesTerms];
    static std::once_flag once;
    std::call_once(once, [] {
        c[0] = 1.0;
        c[1] = 1.0;
        for (int32_t k = 2; k < kSeriesTerms; ++k) {
            double sum = 0.0;
            for (int32_t j = 0; j < k; ++j)
                sum += c[j] * c[k - 1 - j] / ((j + 1.0) * (2.0 * j + 1.0));
            c[k] = sum;
        }
    });
    return c;
}

// Power table of one exponent.
struct PowSlot {
    QanZCnvPolyLineHS line;
    double exponent = 0.0;
};

constexpr int kPowSlots = 8;
constexpr int kPowPoints = 512;

struct PowCache {
    PowSlot slots[kPowSlots];
    int last = 0;
};

// Per thread, so a value never depends on which thread built or holds a table.
thread_local PowCache t_PowCache;

void BuildPowSlot(PowSlot* slot, double g)
{
    _QANZVECTOR2 pts[kPowPoints];
    for (int i = 0; i < kPowPoints; ++i) {
        const double s = i / static_cast<double>(kPowPoints - 1);
        // Below 1 the steep start is sampled densely along y.
        if (g >= 1.0)
            pts[i] = {s, std::pow(s, g)};
        else
            pts[i] = {std::pow(s, 1.0 / g), s};
    }
    QanZCnvPolyLine curve;
    curve.SetPoints(pts, kPowPoints, false);
    slot->line.Set(curve);
    slot->exponent = g;
}

struct BoxMullerSpare {
    double value = 0.0;
    bool available = false;
};

thread_local BoxMullerSpare t_Spare;

} // namespace

namespace QanZMath {

double Erf(double x, int32_t* terms)
{
    if (x < -4.4 || x > 4.3) {
        if (terms)
            *terms = 0;
        return x < 0.0 ? -1.0 : 1.0;
    }
    double s = x;
    double term = x;
    int32_t n = 1;
    for (; n < kSeriesTerms; ++n) {
        term = term * (-x * x) / n;
        const double next = s + term / (2.0 * n + 1.0);
        if (next == s)
            break;
        s = next;
    }
    if (terms)
        *terms = n;
    if (n >= kSeriesTerms) {
        static const char kMessage[] = "QanZMath::Erf() : 一定回数以内で収束が行われませんでした。"
                                       "誤差を含んだ値を生成した可能性があります。";
        QanZDebug::Assert(0, __FILE__, __LINE__, kMessage, false, 0, nullptr, "QanZMath::Erf");
    }
    return s * 2.0 / std::sqrt(kPi);
}

double NormalPdf(double x, double mean, double sigma)
{
    const double u = (x - mean) / sigma;
    return std::exp(-u * u / 2.0) / (std::sqrt(2.0 * kPi) * sigma);
}

double NormalCdf(double x, double mean, double sigma)
{
    return (Erf((x - mean) / (sigma * kSqrt2)) + 1.0) / 2.0;
}

int16_t ErfInv(double* result, double z, int32_t* terms)
{
    if (!(z > -1.0 && z < 1.0))
        return kErrArgument;
    const double* c = ErfInvCoefficients();
    const double u = std::sqrt(kPi) / 2.0 * z;
    const double u2 = u * u;
    double power = u;
    double r = u;
    int32_t k = 1;
    for (; k < kSeriesTerms; ++k) {
        power *= u2;
        const double next = r + c[k] / (2.0 * k + 1.0) * power;
        if (next == r)
            break;
        r = next;
    }
    if (terms)
        *terms = k;
    // Near ±1 the series converges too slowly for its 1024 terms (erfinv(0.9998) is
    // off by about 1.5 %): Newton steps on erf finish the root.
    for (int step = 0; step < 50; ++step) {
        const double slope = 2.0 / std::sqrt(kPi) * std::exp(-r * r);
        if (!(slope > 0.0))
            break;
        const double next = r - (std::erf(r) - z) / slope;
        if (next == r || !std::isfinite(next))
            break;
        r = next;
    }
    if (result)
        *result = r;
    return 0;
}

int16_t CdfInv(double* result, double p, double mean, double sigma)
{
    double r = 0.0;
    const int16_t status = ErfInv(&r, 2.0 * p - 1.0);
    if (status == 0 && result)
        *result = mean + r * kSqrt2 * sigma;
    return status;
}

int16_t FitNormal(double* mean, double* sigma, double x1, double p1, double x2, double p2)
{
    double a1 = 0.0;
    double a2 = 0.0;
    int16_t status = ErfInv(&a1, 2.0 * p1 - 1.0);
    if (status != 0)
        return status;
    status = ErfInv(&a2, 2.0 * p2 - 1.0);
    if (status != 0)
        return status;
    const double d = a1 - a2;
    if (d == 0.0 || std::fabs(d) <= DefaultTolerance)
        return kErrArgument;
    const double s = (x1 - x2) / (d * kSqrt2);
    if (sigma)
        *sigma = s;
    if (mean)
        *mean = x1 - a1 * kSqrt2 * s;
    return 0;
}

double GetRandFLT64(double lo, double hi)
{
    if (!(hi - lo > 0.0))
        return lo;
    double v = lo + QanZRand() * (hi - lo) / kQanZRandMax;
    if (v < lo)
        v = lo;
    else if (v > hi)
        v = hi;
    return v;
}

int32_t GetSumRandINT32(int32_t lo, int32_t hi)
{
    int64_t sum = 0;
    for (int i = 0; i < 12; ++i) {
        int64_t v = lo;
        if (lo < hi) {
            const int64_t span = static_cast<int64_t>(hi) - lo + 1;
            v = lo + QanZRand() * span / kQanZRandMax;
            if (v > hi)
                v = hi;
        }
        sum += v;
    }
    return static_cast<int32_t>((sum + 6) / 12);
}

double GetBoxMullerRandFLT64(double mean, double sigma)
{
    double value;
    if (t_Spare.available) {
        value = t_Spare.value;
        t_Spare.available = false;
    } else {
        const double u1 = GetRandFLT64(1e-10, 1.0);
        const double u2 = GetRandFLT64(0.0, 1.0);
        const double r = std::sqrt(-2.0 * std::log(u1));
        const double phi = 2.0 * kPi * u2;
        value = r * std::sin(phi);
        t_Spare.value = r * std::cos(phi);
        t_Spare.available = true;
    }
    return value * sigma + mean;
}

int32_t GetBoxMullerRandINT32(double mean, double sigma)
{
    return Round(GetBoxMullerRandFLT64(mean, sigma));
}

double GetNDCIRandFLT64(double mean, double sigma)
{
    double r = 0.0;
    for (;;) {
        const double u = GetRandFLT64(0.0001, 0.9999);
        if (ErfInv(&r, 2.0 * u - 1.0) == 0)
            break;
        static const char kMessage[] = "GetNDCIRandFLT64() : CdfInv() 計算に失敗しました。";
        QanZDebug::Assert(0, __FILE__, __LINE__, kMessage, false, 0, nullptr, "QanZMath::GetNDCIRandFLT64");
    }
    return mean + r * kSqrt2 * sigma;
}

int32_t GetNDCIRandINT32(double mean, double sigma)
{
    return Round(GetNDCIRandFLT64(mean, sigma));
}

double Pow(double x, double g)
{
    if (g == 1.0 || std::fabs(g - 1.0) <= DefaultTolerance)
        return x;
    if (!(x >= 0.0 && x <= 1.0))
        return std::pow(x, g);
    PowCache& cache = t_PowCache;
    for (int k = 0; k < kPowSlots; ++k) {
        const int i = (cache.last + k) % kPowSlots;
        PowSlot& slot = cache.slots[i];
        if (slot.line.GetCount() >= 2 &&
            (slot.exponent == g || std::fabs(slot.exponent - g) <= std::fabs(DefaultTolerance * g))) {
            cache.last = i;
            return slot.line.Calc(x);
        }
    }
    // Miss: the slot just before the most recent one is the oldest in the ring.
    const int i = (cache.last + kPowSlots - 1) % kPowSlots;
    BuildPowSlot(&cache.slots[i], g);
    cache.last = i;
    if (cache.slots[i].line.GetCount() < 2)
        return std::pow(x, g);
    return cache.slots[i].line.Calc(x);
}

bool IsNearScaled(double a, double b, double eps)
{
    if (a == b)
        return true;
    if (eps < 0.0)
        eps = DefaultTolerance;
    const double tol = std::fabs(b) < 1.0 ? eps : eps * std::fabs(b);
    return b - tol <= a && a <= b + tol;
}

uint16_t RoundToUInt16(double x)
{
    const double v = std::floor(x + 0.5);
    if (!(v > 0.0))
        return 0;
    return v >= 65535.0 ? 65535 : static_cast<uint16_t>(v);
}

uint16_t FloorEpsToUInt16(double x)
{
    const double v = std::floor(x + DefaultTolerance);
    if (!(v > 0.0))
        return 0;
    return v >= 65535.0 ? 65535 : static_cast<uint16_t>(v);
}

} // namespace QanZMath

int32_t QanZClampToInt32(double x)
{
    return QanZMath::SaturateToInt32(std::trunc(x));
}

double QanZCalcStdDeviation(const double* sum, const double* sumOfSquares, int32_t n)
{
    if (n < 2 || !sum || !sumOfSquares)
        return 0.0;
    const double count = n;
    const double radicand = (count * *sumOfSquares - *sum * *sum) / ((count - 1.0) * count);
    return radicand > 0.0 ? std::sqrt(radicand) : 0.0;
}
