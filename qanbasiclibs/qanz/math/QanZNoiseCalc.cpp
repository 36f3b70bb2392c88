#include "qanbasiclibs/qanz/math/QanZNoiseCalc.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <vector>

#include "qanbasiclibs/qanz/core/QanZDebug.h"
#include "qanbasiclibs/qanz/core/QanZMath.h"
#include "qanbasiclibs/qanz/core/QanZRandom.h"
#include "qanbasiclibs/qanz/math/QanZCnvPolyLine.h"
#include "qanbasiclibs/qanz/math/QanZMathSpecial.h"

namespace {

// The stabiliser's denominator sqrt(Nd^2 + Ns^2) - Nd, or 0 when degenerate.
bool Degenerate(double nd, double ns)
{
    return QanZMath::IsNearZero(std::sqrt(nd * nd + ns * ns) - nd);
}

} // namespace

QanZNoiseCalc& QanZNoiseCalc::Init()
{
    (void)Store(0.01, 0.01, 1.0, 0);
    m_Valid = 0;
    return *this;
}

int16_t QanZNoiseCalc::Store(double nd, double ns, double white, int32_t kind)
{
    m_Kind = kind;
    m_Nd = nd;
    m_Ns = ns;
    m_White = white;
    m_WhiteNd = white * nd;
    m_WhiteNd2 = m_WhiteNd * m_WhiteNd;
    m_WhiteNs2 = white * ns * ns;
    m_Norm = 1.0 / (std::sqrt(nd * nd + ns * ns) - nd);
    m_Valid = Degenerate(nd, ns) ? 0 : 1;
    return m_Valid ? 0 : -1;
}

int16_t QanZNoiseCalc::Set(const double* nd, const double* ns, const double* white, int32_t kind)
{
    return Store(*nd, *ns, *white, kind);
}

double QanZNoiseCalc::Sigma(double level) const
{
    const double v = m_WhiteNs2 * level + m_WhiteNd2;
    return v > 0.0 ? std::sqrt(v) : 0.0;
}

int16_t QanZNoiseCalc::SetFromSensitivity(int32_t white, int32_t sensitivity, double diagonal)
{
    const double c = sensitivity / 100.0;
    const double r = std::sqrt(c);
    double ns = (1.52404e-5 * c * c + 7.43075e-5 * c + 0.610766 * r + 0.136036) * (0.0164 - 0.0002 * diagonal);
    ns = std::clamp(ns, 0.0, 0.2);
    double nd = (0.00100266 * c * c - 0.271313 * c + 4.68606 * r - 5.08847) * (0.0006 - 8e-8 * diagonal);
    nd = std::clamp(nd, 1e-5, 0.05);
    (void)Store(nd, ns, white, 0);
    return 0;
}

int16_t EstimateNdNs(double* error, double nd, double ns, double white, const _QANZVECTOR2* points, int32_t count)
{
    if (Degenerate(nd, ns))
        return -1;
    const double a = white * ns * ns;
    const double b = (white * nd) * (white * nd);
    double sum = 0.0;
    // The three largest residuals, for the outlier rejection from 9 points on.
    double worst[3] = {0.0, 0.0, 0.0};
    for (int32_t i = 0; i < count; ++i) {
        const double model = std::sqrt(a * points[i].x + b);
        const double e = (points[i].y - model) * (points[i].y - model);
        sum += e;
        if (e > worst[2]) {
            worst[2] = e;
            if (worst[2] > worst[1])
                std::swap(worst[1], worst[2]);
            if (worst[1] > worst[0])
                std::swap(worst[0], worst[1]);
        }
    }
    if (count >= 9)
        sum -= worst[0] + worst[1] + worst[2];
    *error = sum;
    return 0;
}

int16_t QanZNoiseCalc::CalcBestNd(double* error, double* bestNd, double startNd, double ns, double white,
                                  const _QANZVECTOR2* points, int32_t count)
{
    constexpr double kStep = 0.0001;
    double best = 0.0;
    int16_t rc = EstimateNdNs(&best, startNd, ns, white, points, count);
    if (rc != 0) {
        QanZDebug::TraceLog("EstimateNdNs() に失敗しました");
        return rc;
    }
    double nd = startNd;
    bool up = true;
    bool firstPending = true;
    for (;;) {
        const double candidate = up ? nd + kStep : nd - kStep;
        if (!up && candidate < kStep)
            break;
        double e = 0.0;
        rc = EstimateNdNs(&e, candidate, ns, white, points, count);
        if (rc != 0) {
            QanZDebug::TraceLog("EstimateNdNS() に失敗しました");
            return rc;
        }
        if (e < best) {
            best = e;
            nd = candidate;
            firstPending = false;
            continue;
        }
        if (firstPending) {
            firstPending = false;
            up = false;
            continue;
        }
        break;
    }
    *error = best;
    *bestNd = nd;
    return 0;
}

int16_t QanZNoiseCalc::CalcBestNdNs(const QanZCnvPolyLine& curve, const double* white, int32_t kind)
{
    const int32_t n = curve.GetCount();
    const _QANZVECTOR2* points = curve.GetPoints();
    if (!white || !(*white > 0.0) || n <= 0 || !points)
        return -1;
    const double w = *white;
    double startNd = n >= 2 ? curve.Evaluate(0.0, false) / w : 0.0;
    if (!(startNd > 0.0))
        startNd = 0.0;

    const double d0 = w * startNd;
    int32_t used = 0;
    double sum = 0.0;
    double lo = 1e10;
    double hi = 0.0;
    for (int32_t i = 0; i < n; ++i) {
        const double x = points[i].x;
        const double y = points[i].y;
        // A level at zero would divide by zero: only levels clearly above it count.
        if (!(x > QanZMath::DefaultTolerance))
            continue;
        const double estimate = y < d0 ? 0.0 : std::sqrt((y * y - d0 * d0) / (w * x));
        if (!std::isfinite(estimate))
            continue;
        ++used;
        sum += estimate;
        lo = std::min(lo, estimate);
        hi = std::max(hi, estimate);
    }
    if (used == 0 || !(lo < hi))
        return -1;

    double bestNs = sum / used;
    double best = 0.0;
    int16_t rc = EstimateNdNs(&best, startNd, bestNs, w, points, n);
    if (rc != 0)
        return rc;
    double nd = startNd;
    const double gridLo = 0.5 * lo;
    const double gridHi = 1.5 * hi;
    const double step = (gridHi - gridLo) * 0.01;
    if (!(step > 0.0) || !std::isfinite(step))
        return -1;
    // Counted steps: a sum of steps could fall short of gridHi by rounding.
    for (int32_t k = 0; k <= 100; ++k) {
        const double ns = gridLo + step * k;
        if (ns > gridHi)
            break;
        // Ns = 0 beside Nd > 0 has no stabiliser: no model to compare.
        if (Degenerate(nd, ns))
            continue;
        double e = 0.0;
        double ndOut = 0.0;
        rc = CalcBestNd(&e, &ndOut, nd, ns, w, points, n);
        if (rc != 0) {
            QanZDebug::TraceLog("QanZNoiseCalc::CalcBestNd() に失敗しました");
            return rc;
        }
        if (e < best) {
            best = e;
            bestNs = ns;
            nd = ndOut;
        }
    }
    return Store(nd, bestNs, w, kind);
}

bool RandomHit(double p)
{
    return QanZRand() < static_cast<int32_t>(p * kQanZRandMax);
}

double SimulateNoisyLevel(int32_t n, double a, double m, double s, double p)
{
    double v = QanZMath::GetNDCIRandFLT64(m, s);
    for (int32_t i = 0; i < n; ++i)
        if (RandomHit(p))
            v += a;
    return v;
}

namespace {

// The histogram lines: bin, count, cumulative count, the expected cumulative
// count of the normal distribution and their relative difference.
void PrintHistogram(const std::vector<int32_t>& hist, double mean, double sigma, double total)
{
    int64_t cumulative = 0;
    for (int32_t b = 0; b < static_cast<int32_t>(hist.size()); ++b) {
        if (hist[static_cast<size_t>(b)] == 0)
            continue;
        cumulative += hist[static_cast<size_t>(b)];
        const double expected = QanZMath::NormalCdf(b + 1, mean, sigma) * total;
        const double c = static_cast<double>(cumulative);
        std::printf("%d\t%d\t%d\t%6.0f\t%4.1f%%\n", b, hist[static_cast<size_t>(b)], static_cast<int32_t>(cumulative),
                    expected, (c - expected) * 100.0 / ((c + expected) / 2.0));
    }
}

void Progress(int64_t i, int64_t total)
{
    const int64_t tenth = total / 10 > 0 ? total / 10 : 1;
    const int64_t dot = total / 100 > 0 ? total / 100 : 1;
    if (i % tenth == 0)
        std::printf("%d", static_cast<int32_t>(i / tenth));
    else if (i % dot == 0)
        std::printf(".");
}

} // namespace

void TestNoiseSimulation(int32_t divisor)
{
    if (divisor < 1)
        divisor = 1;
    std::vector<int32_t> hist(4096, 0);
    auto bin = [](double v) { return std::clamp(static_cast<int32_t>(v), 0, 4095); };

    const int64_t normals = 10000000 / divisor;
    for (int64_t i = 0; i < normals; ++i) {
        Progress(i, normals);
        ++hist[static_cast<size_t>(bin(QanZMath::GetNDCIRandFLT64(2048.0, 100.0)))];
    }
    std::printf("Done.\n");
    PrintHistogram(hist, 2048.0, 100.0, static_cast<double>(normals));

    std::fill(hist.begin(), hist.end(), 0);
    const int64_t samples = 100000 / divisor;
    double sx = 0.0;
    double sxx = 0.0;
    for (int64_t i = 0; i < samples; ++i) {
        Progress(i, samples);
        int32_t hits = 0;
        for (int32_t t = 0; t < 20480; ++t)
            if (QanZRand() < 3276)
                ++hits;
        sx += hits;
        sxx += static_cast<double>(hits) * hits;
        ++hist[static_cast<size_t>(bin(hits))];
    }
    std::printf("Done.\n");
    const double ns = static_cast<double>(samples);
    const double radicand = (sxx * ns - sx * sx) / (ns * (ns - 1.0));
    const double sigma = radicand > 0.0 ? std::sqrt(radicand) : 0.0;
    std::printf("Sigma=%f\n", sigma);
    PrintHistogram(hist, 2048.0, sigma, ns);

    const int64_t perLevel = 10000 / divisor;
    for (int32_t level = 10; level <= 10010; level += 200) {
        const int32_t trials = static_cast<int32_t>(level / 0.03);
        double s = 0.0;
        double ss = 0.0;
        for (int64_t i = 0; i < perLevel; ++i) {
            double v = QanZMath::GetNDCIRandFLT64(2048.0, 64.0);
            for (int32_t t = 0; t < trials; ++t)
                if (QanZRand() < 983)
                    v += 1.0;
            s += v;
            ss += v * v;
        }
        const double m = static_cast<double>(perLevel);
        const double r = m > 1.0 ? (ss * m - s * s) / (m * (m - 1.0)) : 0.0;
        std::printf("%7.1f\t%7.4f\n", s / m, r > 0.0 ? std::sqrt(r) : 0.0);
    }
}
