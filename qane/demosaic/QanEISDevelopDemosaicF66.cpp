// Kernels and stage classes of the 6×6 demosaic chain and of its half-size form.
//
// Integer kernels divide with truncation toward zero; products that can leave 32
// bits (an estimated ratio times green, the share products of First2, ratio sums)
// are formed in 64 bits and clamped, so extreme ratios saturate instead of wrapping.
#include "qane/demosaic/QanEISDevelopDemosaicF66.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "qane/develop/QanEDevelopStageKey.h"
#include "qanbasiclibs/qanz/core/QanZMath.h"
#include "qanbasiclibs/qany/debug/QanYPerformanceProfiler.h"

namespace {

inline int32_t ClampWord(int64_t v)
{
    return static_cast<int32_t>(std::clamp<int64_t>(v, 0, 65535));
}

inline int16_t ClampShort(int64_t v)
{
    return static_cast<int16_t>(std::clamp<int64_t>(v, -32768, 32767));
}

// Reads the 6×6 canonical frame of a red or blue site: s(r, c) is r rows below and
// c columns right of the site after the class's rotation or mirror.
struct Frame {
    const uint16_t* const* rows;
    int32_t x;
    int32_t a, b, e, f; // row = a·r + b·c, column = x + e·r + f·c

    int32_t operator()(int32_t r, int32_t c) const { return rows[a * r + b * c][x + e * r + f * c]; }
};

bool FrameOf(int32_t site, const uint16_t* const* rows, int32_t x, Frame* frame)
{
    switch (site) {
    case kF66B01:
    case kF66R04: *frame = Frame{rows, x, 1, 0, 0, 1}; return true;
    case kF66B21:
    case kF66R24: *frame = Frame{rows, x, -1, 0, 0, 1}; return true;
    case kF66R10:
    case kF66B13: *frame = Frame{rows, x, 0, 1, 1, 0}; return true;
    case kF66R12:
    case kF66B15: *frame = Frame{rows, x, 0, 1, -1, 0}; return true;
    default: return false;
    }
}

// Ranges of a diagonal test: the five greens beside the site's diagonal and the
// pair on it.
struct DiagonalRanges {
    int32_t gap;
    int32_t spread;
};

DiagonalRanges Ranges(const int32_t five[5], int32_t p0, int32_t p1)
{
    const auto [lo1, hi1] = std::minmax({five[0], five[1], five[2], five[3], five[4]});
    const int32_t lo2 = std::min(p0, p1), hi2 = std::max(p0, p1);
    return DiagonalRanges{std::max(lo2 - hi1, lo1 - hi2), std::max(hi1 - lo1, hi2 - lo2)};
}

// G from the four direction estimates weighted by how much cheaper than ref each is.
int32_t Blend(const int32_t cost[4], const int32_t estimate[4], double blend)
{
    const int64_t m = (int64_t{cost[0]} + cost[1] + cost[2] + cost[3]) / 4;
    const int64_t lo = std::min({cost[0], cost[1], cost[2], cost[3]});
    const int64_t ref = m - static_cast<int64_t>(static_cast<double>(m - lo) * blend) + 1;
    int64_t sum = 0, weights = 0;
    for (int32_t i = 0; i < 4; ++i) {
        const int64_t w = std::max<int64_t>(ref - cost[i], 0);
        sum += w * estimate[i];
        weights += w;
    }
    return static_cast<int32_t>(sum / weights);
}

void EstimateGreen(const Frame& s, int32_t threshold, double blend, _QANEF66PPIXEL* out)
{
    const int32_t six[6] = {s(0, -1), s(0, 1), s(1, 0), s(-1, -1), s(-1, 1), s(-2, 0)};
    const auto [gmin, gmax] = std::minmax({six[0], six[1], six[2], six[3], six[4], six[5]});
    if (gmax - gmin < threshold) {
        out->G = static_cast<uint16_t>((six[0] + six[1] + six[2] + six[3] + six[4] + six[5]) / 6);
        out->N = 1;
        out->C = 0;
        return;
    }
    const auto d = [](int32_t a, int32_t b) { return std::abs(a - b); };
    const int32_t h =
        (19 * (d(s(-1, 1), s(-1, 2)) + d(s(-1, -2), s(-1, -1)) + d(s(0, 1), s(0, 2)) + d(s(0, -2), s(0, -1)) +
               d(s(2, 1), s(2, 2)) + d(s(2, -2), s(2, -1))) +
         6 * (d(s(0, -1), s(0, 1)) + d(s(-1, -1), s(-1, 1)) + d(s(1, -1), s(1, 1)) + d(s(2, -1), s(2, 1))) +
         7 * (d(s(0, 0) + s(1, 0), s(0, 2) + s(1, 2)) + d(s(0, 0) + s(1, 0), s(0, -2) + s(1, -2)))) /
        704;
    const int32_t v =
        (22 * (d(s(0, -2), s(-1, -2)) + d(s(0, 1), s(-1, 1)) + d(s(0, 2), s(-1, 2)) + d(s(0, -1), s(-1, -1))) +
         8 * (d(s(1, 0), s(-2, 0)) + d(s(2, 1), s(0, 1)) + d(s(2, 0), s(0, 0)) + d(s(2, -1), s(0, -1)) +
              d(s(2, -2), s(0, -2)) + d(s(2, 2), s(0, 2))) +
         14 * (d(s(1, -1) + s(1, 0), s(-1, -1) + s(-1, 0)) + d(s(1, 1) + s(1, 0), s(-1, 1) + s(-1, 0)) +
               d(s(0, 0) + s(0, 1), s(-2, 0) + s(-2, 1)) + d(s(0, 0) + s(0, -1), s(-2, 0) + s(-2, -1)))) /
        1056;
    const int32_t a = 8 *
                      (3 * (d(s(1, -2), s(-2, 1)) + d(s(2, -2), s(-1, 1)) + d(s(1, -1), s(-2, 2))) +
                       d(s(2, -1), s(3, -2)) + d(s(-1, -1), s(-2, 0)) + d(s(0, -2), s(-1, -1)) + d(s(0, 1), s(-1, 2)) +
                       d(s(1, 0), s(0, 1)) + d(s(2, -1), s(1, 0))) /
                      672;
    const int32_t dd = 8 *
                       (3 * (d(s(1, 2), s(-2, -1)) + d(s(2, 2), s(-1, -1)) + d(s(1, 1), s(-2, -2))) +
                        d(s(3, 2), s(2, 1)) + d(s(-1, 1), s(-2, 0)) + d(s(0, 2), s(-1, 1)) + d(s(0, -1), s(-1, -2)) +
                        d(s(1, 0), s(0, -1)) + d(s(2, 1), s(1, 0))) /
                       672;
    const int32_t fiveD[5] = {s(1, 0), s(2, 1), s(3, 2), s(0, -1), s(-1, -2)};
    const DiagonalRanges rd = Ranges(fiveD, s(2, 2), s(-1, -1));
    const int32_t ed = rd.gap - d(s(-2, -2), s(1, 1)) - rd.spread < 1 ? (s(-1, -1) + s(1, 0) + s(0, 1)) / 3
                                                                        : (s(2, 2) + 2 * s(-1, -1)) / 3;
    const int32_t fiveA[5] = {s(1, 0), s(0, 1), s(-1, 2), s(2, -1), s(3, -2)};
    const DiagonalRanges ra = Ranges(fiveA, s(-1, 1), s(2, -2));
    const int32_t ea = ra.gap - d(s(1, -1), s(-2, 2)) - ra.spread < 1 ? (s(-1, 1) + s(1, 0) + s(0, -1)) / 3
                                                                        : (s(2, -2) + 2 * s(-1, 1)) / 3;
    const int32_t cost[4] = {a, dd, v, h};
    const int32_t estimate[4] = {ea, ed, (s(-2, 0) + 2 * s(1, 0)) / 3, (s(0, -1) + s(0, 1)) / 2};
    out->G = static_cast<uint16_t>(Blend(cost, estimate, blend));
    out->N = 0;
    out->C = static_cast<uint8_t>(std::min(255, std::max({h, v, a, dd}) * 64 / threshold));
}

void EstimateGreenV1(const Frame& s, int32_t threshold, double blend, _QANEF66PPIXEL* out)
{
    const auto d = [](int32_t a, int32_t b) { return std::abs(a - b); };
    const int32_t h = 32 *
                      (d(s(0, 0) + s(1, 0), s(0, -2) + s(1, -2)) + d(s(0, 0) + s(1, 0), s(0, 2) + s(1, 2)) +
                       d(s(-1, -1), s(-1, 1)) + d(s(-1, 1), s(-1, 2)) + d(s(-1, -2), s(-1, -1)) + d(s(0, -1), s(0, 1)) +
                       d(s(0, 1), s(0, 2)) + d(s(0, -2), s(0, -1)) + d(s(1, -1), s(1, 1)) + d(s(2, -1), s(2, 1)) +
                       d(s(2, 1), s(2, 2)) + d(s(2, -2), s(2, -1))) /
                      704;
    const int32_t v = 48 *
                      (d(s(1, 0) + s(1, 1), s(-2, 0) + s(-1, 1)) + d(s(1, 0) + s(1, -1), s(-2, 0) + s(-1, -1)) +
                       d(s(0, 0) + s(0, 1), s(-2, 1) + s(-2, 0)) + d(s(0, 0) + s(0, -1), s(-2, -1) + s(-2, 0)) +
                       d(s(2, 2), s(0, 2)) + d(s(0, 2), s(-1, 2)) + d(s(2, 1), s(0, 1)) + d(s(0, 1), s(-1, 1)) +
                       d(s(1, 0), s(-2, 0)) + d(s(2, 0), s(0, 0)) + d(s(2, -1), s(0, -1)) + d(s(0, -1), s(-1, -1)) +
                       d(s(2, -2), s(0, -2)) + d(s(0, -2), s(-1, -2))) /
                      1056;
    const int32_t a = 64 *
                      (d(s(2, -2), s(-1, 1)) + d(s(1, -1), s(-2, 2)) + d(s(-1, -1), s(-2, 0)) + d(s(0, -2), s(-1, -1)) +
                       d(s(0, 1), s(-1, 2)) + d(s(1, 0), s(0, 1)) + d(s(2, -1), s(1, 0))) /
                      512;
    const int32_t dd = 64 *
                       (d(s(2, 2), s(-1, -1)) + d(s(1, 1), s(-2, -2)) + d(s(-1, 1), s(-2, 0)) + d(s(0, 2), s(-1, 1)) +
                        d(s(0, -1), s(-1, -2)) + d(s(1, 0), s(0, -1)) + d(s(2, 1), s(1, 0))) /
                       512;
    if (h < threshold && v < threshold && a < threshold && dd < threshold) {
        out->G = static_cast<uint16_t>((2 * (s(0, -1) + s(0, 1) + s(1, 0)) + s(-1, -1) + s(-1, 1)) / 8);
        out->N = 1;
        out->C = 0;
        return;
    }
    const int32_t fiveD[5] = {s(1, 0), s(2, 1), s(3, 2), s(0, -1), s(-1, -2)};
    const int32_t fiveA[5] = {s(1, 0), s(0, 1), s(-1, 2), s(2, -1), s(3, -2)};
    const int32_t gd = Ranges(fiveD, s(2, 2), s(-1, -1)).gap - d(s(-2, -2), s(1, 1));
    const int32_t ga = Ranges(fiveA, s(-1, 1), s(2, -2)).gap - d(s(1, -1), s(-2, 2));
    int32_t ea, ed;
    if (threshold >= std::max(gd, ga)) {
        ea = (s(-1, 1) + s(1, 0) + s(0, -1)) / 3;
        ed = (s(-1, -1) + s(1, 0) + s(0, 1)) / 3;
    } else {
        ea = (s(2, -2) + 2 * s(-1, 1)) / 3;
        ed = (s(2, 2) + 2 * s(-1, -1)) / 3;
    }
    const int32_t cost[4] = {a, dd, v, h};
    const int32_t estimate[4] = {ea, ed, (s(-2, 0) + 2 * s(1, 0)) / 3, (s(0, -1) + s(0, 1)) / 2};
    out->G = static_cast<uint16_t>(Blend(cost, estimate, blend));
    out->N = 0;
    out->C = static_cast<uint8_t>(std::clamp(std::min({h, v, a, dd}), 0, 255));
}

// Trimmed weighted mean: the first largest and the first smallest entry drop out.
int32_t TrimmedMean(const int32_t* e, double* w, int32_t n, double a, double b)
{
    int32_t hi = 0, lo = 0;
    for (int32_t i = 1; i < n; ++i) {
        if (e[i] > e[hi])
            hi = i;
        else if (e[i] < e[lo])
            lo = i;
    }
    w[hi] = 0;
    w[lo] = 0;
    double s = 0, sw = 0;
    for (int32_t i = 0; i < n; ++i) {
        s += e[i] * w[i];
        sw += w[i];
    }
    return QanZMath::Round((s + a) / (sw + b));
}

inline double PairWeight(int32_t g, int32_t c, int32_t mode)
{
    return mode != 0 ? static_cast<double>(g + c) : static_cast<double>(g + c) / (std::abs(c - g) + 1);
}

// The colour value of ratio q at green g.
inline int32_t FromRatio(int64_t q, int32_t g)
{
    return ClampWord((q * g + 128) / 256);
}

} // namespace

int32_t QanEF66Colour(int32_t site)
{
    switch (site) {
    case kF66B01:
    case kF66B13:
    case kF66B15:
    case kF66B21: return 0;
    case kF66R04:
    case kF66R10:
    case kF66R12:
    case kF66R24: return 2;
    default: return QanEIsF66Site(site) ? 1 : -1;
    }
}

namespace QanEF66Kernels {

int32_t FlatThreshold(int32_t level, int32_t greenMax)
{
    return static_cast<int32_t>(int64_t{greenMax} * level / 100000) + 8;
}

double BlendFactor(int32_t level)
{
    return std::max(1.0 - level / 1000.0, 0.0);
}

_QANEF66PPIXEL Preprocess(const uint16_t* const* rows, int32_t x, int32_t site, int32_t threshold, double blend,
                          bool v1)
{
    _QANEF66PPIXEL out{};
    const int32_t colour = QanEF66Colour(site);
    if (colour < 0)
        return out;
    const uint16_t sample = rows[0][x];
    out.V = 128;
    out.S = 128;
    if (colour == 1) {
        out.G = sample;
        return out;
    }
    (colour == 0 ? out.B : out.R) = sample;
    out.Raw = sample;
    Frame frame{};
    FrameOf(site, rows, x, &frame);
    if (v1)
        EstimateGreenV1(frame, threshold, blend, &out);
    else
        EstimateGreen(frame, threshold, blend, &out);
    return out;
}

int32_t Ratio(int32_t c, int32_t g, int32_t mode)
{
    const int32_t k = mode == 1 ? 1 : 16;
    return (c + k) * 256 / (g + k);
}

_QANEMV1xPIXEL4F66 First(const _QANEF66PPIXEL& p, int32_t mode)
{
    _QANEMV1xPIXEL4F66 q{};
    q.B = p.B;
    q.G = p.G;
    q.R = p.R;
    q.N = p.N;
    q.C = p.C;
    q.V = p.V;
    q.S = p.S;
    q.RatioR = Ratio(p.R, p.G, mode);
    q.RatioB = Ratio(p.B, p.G, mode);
    return q;
}

const Offsets& First2Group(int32_t site)
{
    static const Offsets kA{5, {{-2, -1}, {-2, 1}, {1, -2}, {1, 2}, {2, 0}}};
    static const Offsets kB{5, {{1, -2}, {-1, -2}, {2, 1}, {-2, 1}, {0, 2}}};
    static const Offsets kC{5, {{-1, 2}, {1, 2}, {-2, -1}, {2, -1}, {0, -2}}};
    static const Offsets kD{5, {{2, 1}, {2, -1}, {-1, 2}, {-1, -2}, {-2, 0}}};
    static const Offsets kNone{0, {}};
    switch (site) {
    case kF66B01:
    case kF66R04: return kA;
    case kF66R10:
    case kF66B13: return kB;
    case kF66R12:
    case kF66B15: return kC;
    case kF66B21:
    case kF66R24: return kD;
    default: return kNone;
    }
}

void SplitCorrection(int32_t f, int32_t sumH, int32_t sumV, int32_t sumD1, int32_t sumD2, int16_t aux[4])
{
    const int32_t smax = std::max({sumH, sumV, sumD1, sumD2});
    const int32_t smin = std::min({sumH, sumV, sumD1, sumD2});
    if (smin < smax - smin) {
        QanZFixedDivider divider;
        divider.Set((smax - sumH) + (smax - sumV) + (smax - sumD1) + (smax - sumD2));
        const auto share = [&](int32_t sum) {
            const __int128 t = static_cast<__int128>(int64_t{smax - sum} * f + divider.m_Half) * divider.m_Reciprocal;
            return ClampShort(static_cast<int64_t>(std::clamp<__int128>(t >> 31, INT64_MIN, INT64_MAX)));
        };
        aux[1] = share(sumV);
        aux[2] = share(sumD1);
        aux[3] = share(sumD2);
        aux[0] = ClampShort(int64_t{f} - aux[2] - aux[3] - aux[1]);
    } else {
        const int16_t q4 = ClampShort((int64_t{f} + 2) / 4);
        aux[1] = aux[2] = aux[3] = q4;
        aux[0] = ClampShort(int64_t{f} - 3 * int64_t{q4});
    }
}

_QANEMV1xPIXEL4F66 First2(const _QANEMV1xPIXEL4F66* const* rows, int32_t x, int32_t site, int32_t mode,
                          int32_t channelMaxMin, bool v1)
{
    const _QANEMV1xPIXEL4F66& c = rows[0][x];
    _QANEMV1xPIXEL4F66 out = c;
    const Offsets& group = First2Group(site);
    if (group.n == 0 || (!v1 && (c.N != 0)))
        return out;
    const bool blue = QanEF66Colour(site) == 0;
    const auto native = [&](const _QANEMV1xPIXEL4F66& p) { return static_cast<int32_t>(blue ? p.B : p.R); };
    const auto ratio = [&](const _QANEMV1xPIXEL4F66& p) { return blue ? p.RatioB : p.RatioR; };
    const int32_t X = native(c);
    if (!v1 && X >= channelMaxMin)
        return out;
    const _QANEMV1xPIXEL4F66* six[6];
    for (int32_t i = 0; i < 5; ++i)
        six[i] = &rows[group.at[i][0]][x + group.at[i][1]];
    six[5] = &c;
    int32_t e[9];
    double w[9];
    for (int32_t i = 0; i < 6; ++i) {
        e[i] = ratio(*six[i]);
        w[i] = PairWeight(six[i]->G, native(*six[i]), mode);
    }
    int32_t q;
    if (v1) {
        q = TrimmedMean(e, w, 6, 256.0, 1.0);
    } else {
        int32_t nmin = native(*six[0]), nmax = nmin, nsum = 0;
        for (const auto* p : six) {
            nmin = std::min(nmin, native(*p));
            nmax = std::max(nmax, native(*p));
            nsum += native(*p);
        }
        const int32_t mid6 = (nmax + nmin + 1) / 2;
        const int32_t mean6 = (nsum + 3) / 6;
        // Smallest two and largest two of the 5 × 5 greens, equal values counted apart.
        int32_t min1 = 65536, min2 = 65536, max1 = -1, max2 = -1, gsum = 0;
        for (int32_t dy = -2; dy <= 2; ++dy)
            for (int32_t dx = -2; dx <= 2; ++dx) {
                const int32_t g = rows[dy][x + dx].G;
                gsum += g;
                if (g < min1) {
                    min2 = min1;
                    min1 = g;
                } else if (g < min2) {
                    min2 = g;
                }
                if (g > max1) {
                    max2 = max1;
                    max1 = g;
                } else if (g > max2) {
                    max2 = g;
                }
            }
        const int32_t mid25 = (max1 + min1 + 1) / 2;
        const int32_t mid25b = (max2 + min2 + 1) / 2;
        const int32_t mean25 = gsum / 25;
        e[6] = Ratio(mid6, mid25, mode);
        w[6] = PairWeight(mid25, mid6, mode);
        e[7] = Ratio(mid6, mid25b, mode);
        w[7] = PairWeight(mid25b, mid6, mode);
        e[8] = Ratio(mean6, mean25, mode);
        w[8] = PairWeight(mean25, mean6, mode);
        q = TrimmedMean(e, w, 9, 0.256, 0.001);
    }
    const int32_t G = c.G;
    const int32_t v = FromRatio(q, G);
    (blue ? out.B : out.R) = static_cast<uint16_t>(v);
    (blue ? out.RatioB : out.RatioR) = Ratio(v, G, mode);
    if (v1)
        return out;

    const int32_t f = q != 0 ? (X - v) * 256 / q : 0;
    // The bias: the same estimate from the site's own ratio alone, with both sets of
    // constants.
    const double s = static_cast<double>(G + X) / (std::abs(X - G) + 1);
    const int32_t p = Ratio(X, G, mode);
    const double P = (p * s) * 9, T = s * 9;
    const auto correction = [&](double r) {
        const int32_t ri = static_cast<int32_t>(r);
        return ri != 0 ? (X - FromRatio(ri, G)) * 256 / ri : 0;
    };
    out.GDiff = correction((P + 256) / (T + 1)) - correction((P + 0.256) / (T + 0.001));
    if (f == 0)
        return out;

    const auto g = [&](int32_t dy, int32_t dx) { return static_cast<int32_t>(rows[dy][x + dx].G); };
    int32_t sumH = 0, sumV = 0, sumD1 = 0, sumD2 = 0;
    for (int32_t a = -2; a <= 1; ++a) {
        for (int32_t b = -1; b <= 1; ++b) {
            sumH += std::abs(g(b, a) - g(b, a + 1));
            sumV += std::abs(g(a, b) - g(a + 1, b));
        }
        for (int32_t b = -2; b <= 1; ++b)
            sumD1 += std::abs(g(a, b) - g(a + 1, b + 1));
        for (int32_t b = -1; b <= 2; ++b)
            sumD2 += std::abs(g(a, b) - g(a + 1, b - 1));
    }
    for (int32_t a = -1; a <= 0; ++a)
        for (int32_t b : {-2, 2}) {
            sumH += std::abs(g(b, a) - g(b, a + 1));
            sumV += std::abs(g(a, b) - g(a + 1, b));
        }
    int16_t aux[4];
    SplitCorrection(f, sumH, sumV, sumD1, sumD2, aux);
    out.Aux0 = aux[0];
    out.Aux1 = aux[1];
    out.Aux2 = aux[2];
    out.Aux3 = aux[3];
    return out;
}

int32_t Smooth7(const int32_t v[7], int32_t offset)
{
    const int64_t s = int64_t{v[0]} + 2 * (int64_t{v[1]} + v[2] + v[3] + v[4] + v[5]) + v[6];
    return static_cast<int32_t>((s + offset) / 12);
}

const Offsets& SecondList(int32_t site, bool red)
{
    // By class: the red list, then the blue list; n 0 where the site has the colour.
    static const Offsets kLists[18][2] = {
        {{5, {{-2, -1}, {-1, 1}, {0, -2}, {1, 0}, {1, 2}}}, {5, {{-2, 0}, {-1, -2}, {0, 1}, {1, -1}, {2, 1}}}},
        {{6, {{-3, 0}, {-2, -2}, {-2, 2}, {-1, 0}, {1, -1}, {1, 1}}}, {0, {}}},
        {{5, {{-2, 1}, {-1, -1}, {0, 2}, {1, -2}, {1, 0}}}, {5, {{-2, 0}, {-1, 2}, {0, -1}, {1, 1}, {2, -1}}}},
        {{5, {{-2, 0}, {-1, -2}, {0, 1}, {1, -1}, {2, 1}}}, {5, {{-2, -1}, {-1, 1}, {0, -2}, {1, 0}, {1, 2}}}},
        {{0, {}}, {6, {{-3, 0}, {-2, -2}, {-2, 2}, {-1, 0}, {1, -1}, {1, 1}}}},
        {{5, {{-2, 0}, {-1, 2}, {0, -1}, {1, 1}, {2, -1}}}, {5, {{-2, 1}, {-1, -1}, {0, 2}, {1, -2}, {1, 0}}}},
        {{0, {}}, {6, {{-2, -2}, {-1, 1}, {0, -3}, {0, -1}, {1, 1}, {2, -2}}}},
        {{4, {{-2, 0}, {0, -1}, {0, 1}, {2, 0}}}, {4, {{-1, 0}, {0, -2}, {0, 2}, {1, 0}}}},
        {{0, {}}, {6, {{-2, 2}, {-1, -1}, {0, 1}, {0, 3}, {1, -1}, {2, 2}}}},
        {{6, {{-2, -2}, {-1, 1}, {0, -3}, {0, -1}, {1, 1}, {2, -2}}}, {0, {}}},
        {{4, {{-1, 0}, {0, -2}, {0, 2}, {1, 0}}}, {4, {{-2, 0}, {0, -1}, {0, 1}, {2, 0}}}},
        {{6, {{-2, 2}, {-1, -1}, {0, 1}, {0, 3}, {1, -1}, {2, 2}}}, {0, {}}},
        {{5, {{-1, 0}, {-1, 2}, {0, -2}, {1, 1}, {2, -1}}}, {5, {{-2, 1}, {-1, -1}, {0, 1}, {1, -2}, {2, 0}}}},
        {{6, {{-1, -1}, {-1, 1}, {1, 0}, {2, -2}, {2, 2}, {3, 0}}}, {0, {}}},
        {{5, {{-1, -2}, {-1, 0}, {0, 2}, {1, -1}, {2, 1}}}, {5, {{-2, -1}, {-1, 1}, {0, -1}, {1, 2}, {2, 0}}}},
        {{5, {{-2, 1}, {-1, -1}, {0, 1}, {1, -2}, {2, 0}}}, {5, {{-1, 0}, {-1, 2}, {0, -2}, {1, 1}, {2, -1}}}},
        {{0, {}}, {6, {{-1, -1}, {-1, 1}, {1, 0}, {2, -2}, {2, 2}, {3, 0}}}},
        {{5, {{-2, -1}, {-1, 1}, {0, -1}, {1, 2}, {2, 0}}}, {5, {{-1, -2}, {-1, 0}, {0, 2}, {1, -1}, {2, 1}}}},
    };
    static const Offsets kNone{0, {}};
    return QanEIsF66Site(site) ? kLists[site - kF66G00][red ? 0 : 1] : kNone;
}

namespace {

// The estimate of one colour from a neighbour list: G0 times the weighted mean of
// the neighbours' ratios, favouring greens near G0 and colours near their mean.
template <bool Red>
int32_t RatioEstimate(const _QANEMV1xPIXEL4F66* const* rows, int32_t x, const Offsets& list, int32_t g0)
{
    int32_t g[6], c[6], rho[6];
    int32_t sum = 0;
    for (int32_t k = 0; k < list.n; ++k) {
        const _QANEMV1xPIXEL4F66& p = rows[list.at[k][0]][x + list.at[k][1]];
        g[k] = std::abs(p.G - g0);
        c[k] = Red ? p.R : p.B;
        rho[k] = Red ? p.RatioR : p.RatioB;
        sum += c[k];
    }
    const int32_t mean = (sum + list.n / 2) / list.n;
    int32_t maxG = 0, maxC = 0;
    for (int32_t k = 0; k < list.n; ++k) {
        c[k] = std::abs(c[k] - mean);
        maxG = std::max(maxG, g[k]);
        maxC = std::max(maxC, c[k]);
    }
    int64_t w = 0, s = 0;
    for (int32_t k = 0; k < list.n; ++k) {
        const int64_t wk = (maxG - g[k]) + (maxC - c[k]) + 1;
        w += wk;
        s += wk * rho[k];
    }
    return FromRatio((w / 2 + s) / w, g0);
}

} // namespace

_QANEMV1xPIXEL Second(const _QANEMV1xPIXEL4F66* const* rows, int32_t x, int32_t site, bool v1)
{
    const _QANEMV1xPIXEL4F66& c = rows[0][x];
    _QANEMV1xPIXEL out{};
    std::memcpy(&out, &c, v1 ? offsetof(_QANEMV1xPIXEL, B2) : offsetof(_QANEMV1xPIXEL, reserved));
    const int32_t g0 = c.G;
    if (QanEIsF66Site(site)) {
        if (const Offsets& r = SecondList(site, true); r.n > 0)
            out.R = static_cast<uint16_t>(RatioEstimate<true>(rows, x, r, g0));
        if (const Offsets& b = SecondList(site, false); b.n > 0)
            out.B = static_cast<uint16_t>(RatioEstimate<false>(rows, x, b, g0));
    } else if (v1) {
        return out;
    }
    if (v1)
        return out;
    int32_t v[4][7];
    for (int32_t k = -3; k <= 3; ++k) {
        v[0][k + 3] = rows[0][x + k].Aux0;
        v[1][k + 3] = rows[k][x].Aux1;
        v[2][k + 3] = rows[k][x + k].Aux2;
        v[3][k + 3] = rows[k][x - k].Aux3;
    }
    const int64_t d = int64_t{Smooth7(v[0], 6)} + Smooth7(v[1], 6) + Smooth7(v[2], 6) + Smooth7(v[3], 6) + c.GDiff;
    if (d == 0)
        return out;
    const int32_t g1 = ClampWord(g0 + d);
    const int64_t q = int64_t{g1 + 1} * 4096 / (g0 + 1);
    out.B = static_cast<uint16_t>(ClampWord((out.B * q + 2048) / 4096));
    out.R = static_cast<uint16_t>(ClampWord((out.R * q + 2048) / 4096));
    out.G = static_cast<uint16_t>(g1);
    return out;
}

_QANEMV1xPIXEL Third(const _QANEMV1xPIXEL* const* rows, int32_t x, bool v1)
{
    _QANEMV1xPIXEL out = rows[0][x];
    if (out.N != 0)
        return out;
    int64_t sg = 1, sb = 1, sr = 1;
    uint8_t cmax = 0;
    for (int32_t dy = -1; dy <= 1; ++dy)
        for (int32_t dx = -1; dx <= 1; ++dx) {
            const _QANEMV1xPIXEL& p = rows[dy][x + dx];
            const int32_t w = (dy == 0 ? 2 : 1) * (dx == 0 ? 2 : 1);
            sg += w * p.G;
            sb += w * p.B;
            sr += w * p.R;
            cmax = std::max(cmax, p.C);
        }
    out.B = static_cast<uint16_t>(ClampWord(out.G * sb / sg));
    out.R = static_cast<uint16_t>(ClampWord(out.G * sr / sg));
    out.N = 1;
    if (!v1)
        out.C = cmax;
    return out;
}

const Offsets& HalfAverageList(int32_t site, int32_t colour)
{
    // By class: the blue, green and red sites averaged by mode 1.
    static const Offsets kLists[18][3] = {
        {{3, {{-2, 0}, {0, 1}, {1, -1}}}, {4, {{-1, 0}, {0, -1}, {0, 0}, {1, 1}}}, {3, {{-1, 1}, {0, -2}, {1, 0}}}},
        {{6, {{-2, -1}, {-2, 1}, {0, 0}, {1, -2}, {1, 2}, {2, 0}}},
         {5, {{-1, -1}, {-1, 1}, {0, -1}, {0, 1}, {1, 0}}},
         {3, {{-1, 0}, {1, -1}, {1, 1}}}},
        {{3, {{-2, 0}, {0, -1}, {1, 1}}}, {4, {{-1, 0}, {0, 0}, {0, 1}, {1, -1}}}, {3, {{-1, -1}, {0, 2}, {1, 0}}}},
        {{3, {{-1, 1}, {0, -2}, {1, 0}}}, {4, {{-1, 0}, {0, -1}, {0, 0}, {1, 1}}}, {3, {{-2, 0}, {0, 1}, {1, -1}}}},
        {{3, {{-1, 0}, {1, -1}, {1, 1}}},
         {5, {{-1, -1}, {-1, 1}, {0, -1}, {0, 1}, {1, 0}}},
         {6, {{-2, -1}, {-2, 1}, {0, 0}, {1, -2}, {1, 2}, {2, 0}}}},
        {{3, {{-1, -1}, {0, 2}, {1, 0}}}, {4, {{-1, 0}, {0, 0}, {0, 1}, {1, -1}}}, {3, {{-2, 0}, {0, -1}, {1, 1}}}},
        {{3, {{-1, 1}, {0, -1}, {1, 1}}},
         {5, {{-1, -1}, {-1, 0}, {0, 1}, {1, -1}, {1, 0}}},
         {6, {{-2, 1}, {-1, -2}, {0, 0}, {0, 2}, {1, -2}, {2, 1}}}},
        {{4, {{-1, 0}, {0, -2}, {0, 2}, {1, 0}}},
         {5, {{-1, -1}, {-1, 1}, {0, 0}, {1, -1}, {1, 1}}},
         {4, {{-2, 0}, {0, -1}, {0, 1}, {2, 0}}}},
        {{3, {{-1, -1}, {0, 1}, {1, -1}}},
         {5, {{-1, 0}, {-1, 1}, {0, -1}, {1, 0}, {1, 1}}},
         {6, {{-2, -1}, {-1, 2}, {0, -2}, {0, 0}, {1, 2}, {2, -1}}}},
        {{6, {{-2, 1}, {-1, -2}, {0, 0}, {0, 2}, {1, -2}, {2, 1}}},
         {5, {{-1, -1}, {-1, 0}, {0, 1}, {1, -1}, {1, 0}}},
         {3, {{-1, 1}, {0, -1}, {1, 1}}}},
        {{4, {{-2, 0}, {0, -1}, {0, 1}, {2, 0}}},
         {5, {{-1, -1}, {-1, 1}, {0, 0}, {1, -1}, {1, 1}}},
         {4, {{-1, 0}, {0, -2}, {0, 2}, {1, 0}}}},
        {{6, {{-2, -1}, {-1, 2}, {0, -2}, {0, 0}, {1, 2}, {2, -1}}},
         {5, {{-1, 0}, {-1, 1}, {0, -1}, {1, 0}, {1, 1}}},
         {3, {{-1, -1}, {0, 1}, {1, -1}}}},
        {{3, {{-1, -1}, {0, 1}, {2, 0}}}, {4, {{-1, 1}, {0, -1}, {0, 0}, {1, 0}}}, {3, {{-1, 0}, {0, -2}, {1, 1}}}},
        {{6, {{-2, 0}, {-1, -2}, {-1, 2}, {0, 0}, {2, -1}, {2, 1}}},
         {5, {{-1, 0}, {0, -1}, {0, 1}, {1, -1}, {1, 1}}},
         {3, {{-1, -1}, {-1, 1}, {1, 0}}}},
        {{3, {{-1, 1}, {0, -1}, {2, 0}}}, {4, {{-1, -1}, {0, 0}, {0, 1}, {1, 0}}}, {3, {{-1, 0}, {0, 2}, {1, -1}}}},
        {{3, {{-1, 0}, {0, -2}, {1, 1}}}, {4, {{-1, 1}, {0, -1}, {0, 0}, {1, 0}}}, {3, {{-1, -1}, {0, 1}, {2, 0}}}},
        {{3, {{-1, -1}, {-1, 1}, {1, 0}}},
         {5, {{-1, 0}, {0, -1}, {0, 1}, {1, -1}, {1, 1}}},
         {6, {{-2, 0}, {-1, -2}, {-1, 2}, {0, 0}, {2, -1}, {2, 1}}}},
        {{3, {{-1, 0}, {0, 2}, {1, -1}}}, {4, {{-1, -1}, {0, 0}, {0, 1}, {1, 0}}}, {3, {{-1, 1}, {0, -1}, {2, 0}}}},
    };
    static const Offsets kNone{0, {}};
    return QanEIsF66Site(site) && colour >= 0 && colour <= 2 ? kLists[site - kF66G00][colour] : kNone;
}

_QANZPIXEL48 Half(const uint16_t* const* rows, int32_t x, int32_t site, int32_t mode, const _QANZPIXEL64& max)
{
    if (!QanEIsF66Site(site))
        return _QANZPIXEL48{0, 0, 0};
    const auto s = [&](int32_t r, int32_t c) { return static_cast<int32_t>(rows[r][x + c]); };
    if (mode == 1 || mode == 2) {
        int32_t v[3];
        for (int32_t colour = 0; colour < 3; ++colour) {
            const Offsets& list = HalfAverageList(site, colour);
            int32_t sum = 0;
            for (int32_t k = 0; k < list.n; ++k)
                sum += s(list.at[k][0], list.at[k][1]);
            v[colour] = sum / list.n;
        }
        if (mode == 2) {
            const int32_t own = QanEF66Colour(site);
            const int32_t d = s(0, 0) - v[own];
            const int32_t limit[3] = {max.B, max.G, max.R};
            for (int32_t colour = 0; colour < 3; ++colour)
                v[colour] = colour == own ? s(0, 0) : std::clamp(d + v[colour], 0, limit[colour]);
        }
        return _QANZPIXEL48{static_cast<uint16_t>(v[0]), static_cast<uint16_t>(v[1]), static_cast<uint16_t>(v[2])};
    }
    const auto m = [](int32_t a, int32_t b) { return (a + b + 1) >> 1; };
    const auto P = [&](int32_t a, int32_t b, int32_t c) { return (205 * a + 51 * m(b, c) + 128) >> 8; };
    const auto Q = [&](int32_t a, int32_t b, int32_t c) { return (154 * m(a, b) + 102 * c + 128) >> 8; };
    const auto E = [&](int32_t a, int32_t b, int32_t c, int32_t d) {
        return (((171 * a + 85 * b + 128) >> 8) + m(c, d)) >> 1;
    };
    const auto O = [&](int32_t a, int32_t b, int32_t c) { return (m(b, c) + a + 1) >> 1; };
    const int32_t c0 = s(0, 0);
    int32_t b, g, r;
    switch (site) {
    case kF66G00: b = P(s(-2, 0), s(0, 1), s(1, -1)), g = c0, r = P(s(0, -2), s(-1, 1), s(1, 0)); break;
    case kF66B01: b = c0, g = E(s(-2, 0), s(1, 0), s(0, -1), s(0, 1)), r = O(s(-1, 0), s(1, -1), s(1, 1)); break;
    case kF66G02: b = P(s(-2, 0), s(0, -1), s(1, 1)), g = c0, r = P(s(0, 2), s(-1, -1), s(1, 0)); break;
    case kF66G03: b = P(s(0, -2), s(-1, 1), s(1, 0)), g = c0, r = Q(s(-1, -2), s(1, -1), s(0, 1)); break;
    case kF66R04: b = O(s(-1, 0), s(1, -1), s(1, 1)), g = E(s(-2, 0), s(1, 0), s(0, -1), s(0, 1)), r = c0; break;
    case kF66G05: b = Q(s(-2, 1), s(-1, -1), s(1, 0)), g = c0, r = Q(s(-1, 2), s(1, 1), s(0, -1)); break;
    case kF66R10: b = O(s(0, -1), s(-1, 1), s(1, 1)), g = E(s(0, -2), s(0, 1), s(-1, 0), s(1, 0)), r = c0; break;
    case kF66G11: b = m(s(-1, 0), s(1, 0)), g = c0, r = m(s(0, -1), s(0, 1)); break;
    case kF66R12: b = O(s(0, 1), s(-1, -1), s(1, -1)), g = E(s(0, 2), s(0, -1), s(-1, 0), s(1, 0)), r = c0; break;
    case kF66B13: b = c0, g = E(s(0, -2), s(0, 1), s(-1, 0), s(1, 0)), r = O(s(0, -1), s(-1, 1), s(1, 1)); break;
    case kF66G14: b = m(s(0, -1), s(0, 1)), g = c0, r = m(s(-1, 0), s(1, 0)); break;
    case kF66B15: b = c0, g = E(s(0, 2), s(0, -1), s(-1, 0), s(1, 0)), r = O(s(0, 1), s(-1, -1), s(1, -1)); break;
    case kF66G20: b = P(s(2, 0), s(-1, -1), s(0, 1)), g = c0, r = P(s(0, -2), s(-1, 0), s(1, 1)); break;
    case kF66B21: b = c0, g = E(s(2, 0), s(-1, 0), s(0, -1), s(0, 1)), r = O(s(1, 0), s(-1, -1), s(-1, 1)); break;
    case kF66G22: b = P(s(2, 0), s(-1, 1), s(0, -1)), g = c0, r = P(s(0, 2), s(-1, 0), s(1, -1)); break;
    case kF66G23: b = P(s(0, -2), s(-1, 0), s(1, 1)), g = c0, r = Q(s(-1, -1), s(1, -2), s(0, 1)); break;
    case kF66R24: b = O(s(1, 0), s(-1, -1), s(-1, 1)), g = E(s(2, 0), s(-1, 0), s(0, -1), s(0, 1)), r = c0; break;
    default: b = P(s(0, 2), s(-1, 0), s(1, -1)), g = c0, r = P(s(2, 0), s(-1, 1), s(0, -1)); break;
    }
    return _QANZPIXEL48{static_cast<uint16_t>(b), static_cast<uint16_t>(g), static_cast<uint16_t>(r)};
}

} // namespace QanEF66Kernels

// --- Stage frame --------------------------------------------------------------------------

template <class I, int32_t IF, class O, int32_t OF>
int16_t QanEISDevelopDemosaicF66BaseT<I, IF, O, OF>::GetCacheManKey(QanZCacheManKey* key, QanZCacheManKey* areaKey,
                                                                     QanZRect* area)
{
    const int16_t result = this->GetSrcCacheManKey(key, areaKey, area);
    if (result != 0 || !key)
        return result;
    QanZCacheManKey own;
    own.AddInt(this->GetClassID());
    own.AddBool(IsV1());
    AddKeyParameters(own);
    if (QanEAddStageKey(key, areaKey, area, own))
        QanEGrowRect(area, GetReach(), GetReach());
    return result;
}

template <class I, int32_t IF, class O, int32_t OF>
int16_t QanEISDevelopDemosaicF66BaseT<I, IF, O, OF>::StartDemosaic(int32_t* marginX, int32_t* marginY, int32_t)
{
    if (!QanEIsF66Site(QanEBayerPhaseAt(0, 0, QanEImageServerFilter::GetBayerPattern())))
        return QANE_REPORT(-1, "QanEISDevelopDemosaicF66::StartDemosaic");
    *marginX = GetReach();
    *marginY = GetReach();
    PrepareOpen();
    return 0;
}

template class QanEISDevelopDemosaicF66BaseT<uint16_t, 17, _QANEF66PPIXEL, 4004>;
template class QanEISDevelopDemosaicF66BaseT<_QANEF66PPIXEL, 4004, _QANEMV1xPIXEL4F66, 4012>;
template class QanEISDevelopDemosaicF66BaseT<_QANEMV1xPIXEL4F66, 4012, _QANEMV1xPIXEL4F66, 4012>;
template class QanEISDevelopDemosaicF66BaseT<_QANEMV1xPIXEL4F66, 4012, _QANEMV1xPIXEL, 4010>;
template class QanEISDevelopDemosaicF66BaseT<_QANEMV1xPIXEL, 4010, _QANEMV1xPIXEL, 4010>;

namespace K = QanEF66Kernels;

// --- Stages ---------------------------------------------------------------------------------

int16_t QanEISDevelopDemosaicF66Preprocess::DemosaicLine(_QANEF66PPIXEL* dst, SrcRows rows, int32_t width,
                                                         int32_t phase, uint32_t*, int32_t index, int32_t count)
{
    const int32_t t = K::FlatThreshold(m_RDLevel, m_PixelMax.G);
    const double x = K::BlendFactor(m_RDLevel);
    ForEachJobItem(index, count, width,
                   [&](int32_t j) { dst[j] = K::Preprocess(rows, j, QanEBayerPhaseAt(j, 0, phase), t, x, false); });
    return 0;
}

int16_t QanEISDevelopDemosaicF66PreprocessV1::DemosaicLine(_QANEF66PPIXEL* dst, SrcRows rows, int32_t width,
                                                           int32_t phase, uint32_t*, int32_t index, int32_t count)
{
    const int32_t t = K::FlatThreshold(m_RDLevel, m_PixelMax.G);
    const double x = K::BlendFactor(m_RDLevel);
    ForEachJobItem(index, count, width,
                   [&](int32_t j) { dst[j] = K::Preprocess(rows, j, QanEBayerPhaseAt(j, 0, phase), t, x, true); });
    return 0;
}

int16_t QanEISDevelopDemosaicF66First::DemosaicLine(_QANEMV1xPIXEL4F66* dst, SrcRows rows, int32_t width, int32_t,
                                                    uint32_t*, int32_t index, int32_t count)
{
    ForEachJobItem(index, count, width, [&](int32_t j) { dst[j] = K::First(rows[0][j], m_Mode); });
    return 0;
}

void QanEISDevelopDemosaicF66First2::PrepareOpen()
{
    const _QANZPIXEL64 max = GetPixelMaxValue();
    m_ChannelMaxMin = std::min({max.B, max.G, max.R});
}

int16_t QanEISDevelopDemosaicF66First2::DemosaicLine(_QANEMV1xPIXEL4F66* dst, SrcRows rows, int32_t width,
                                                     int32_t phase, uint32_t*, int32_t index, int32_t count)
{
    ForEachJobItem(index, count, width, [&](int32_t j) {
        dst[j] = K::First2(rows, j, QanEBayerPhaseAt(j, 0, phase), m_Mode, m_ChannelMaxMin, false);
    });
    return 0;
}

int16_t QanEISDevelopDemosaicF66First2V1::DemosaicLine(_QANEMV1xPIXEL4F66* dst, SrcRows rows, int32_t width,
                                                       int32_t phase, uint32_t*, int32_t index, int32_t count)
{
    ForEachJobItem(index, count, width, [&](int32_t j) {
        dst[j] = K::First2(rows, j, QanEBayerPhaseAt(j, 0, phase), m_Mode, m_ChannelMaxMin, true);
    });
    return 0;
}

int16_t QanEISDevelopDemosaicF66GDiffH::DemosaicLine(_QANEMV1xPIXEL4F66* dst, SrcRows rows, int32_t width, int32_t,
                                                     uint32_t*, int32_t index, int32_t count)
{
    ForEachJobItem(index, count, width, [&](int32_t j) {
        int32_t v[7];
        for (int32_t k = -3; k <= 3; ++k)
            v[k + 3] = rows[0][j + k].GDiff;
        dst[j] = rows[0][j];
        dst[j].GDiff = K::Smooth7(v, 0);
    });
    return 0;
}

int16_t QanEISDevelopDemosaicF66GDiffV::DemosaicLine(_QANEMV1xPIXEL4F66* dst, SrcRows rows, int32_t width, int32_t,
                                                     uint32_t*, int32_t index, int32_t count)
{
    ForEachJobItem(index, count, width, [&](int32_t j) {
        int32_t v[7];
        for (int32_t k = -3; k <= 3; ++k)
            v[k + 3] = rows[k][j].GDiff;
        dst[j] = rows[0][j];
        dst[j].GDiff = K::Smooth7(v, 0);
    });
    return 0;
}

int16_t QanEISDevelopDemosaicF66Second::DemosaicLine(_QANEMV1xPIXEL* dst, SrcRows rows, int32_t width, int32_t phase,
                                                     uint32_t*, int32_t index, int32_t count)
{
    ForEachJobItem(index, count, width,
                   [&](int32_t j) { dst[j] = K::Second(rows, j, QanEBayerPhaseAt(j, 0, phase), false); });
    return 0;
}

int16_t QanEISDevelopDemosaicF66SecondV1::DemosaicLine(_QANEMV1xPIXEL* dst, SrcRows rows, int32_t width,
                                                       int32_t phase, uint32_t*, int32_t index, int32_t count)
{
    ForEachJobItem(index, count, width,
                   [&](int32_t j) { dst[j] = K::Second(rows, j, QanEBayerPhaseAt(j, 0, phase), true); });
    return 0;
}

int16_t QanEISDevelopDemosaicF66Third::DemosaicLine(_QANEMV1xPIXEL* dst, SrcRows rows, int32_t width, int32_t,
                                                    uint32_t*, int32_t index, int32_t count)
{
    ForEachJobItem(index, count, width, [&](int32_t j) { dst[j] = K::Third(rows, j, false); });
    return 0;
}

int16_t QanEISDevelopDemosaicF66ThirdV1::DemosaicLine(_QANEMV1xPIXEL* dst, SrcRows rows, int32_t width, int32_t,
                                                      uint32_t*, int32_t index, int32_t count)
{
    ForEachJobItem(index, count, width, [&](int32_t j) { dst[j] = K::Third(rows, j, true); });
    return 0;
}

// --- Half size ------------------------------------------------------------------------------

int16_t QanEISDevelopDemosaicHalfF66::GetHalfMargins(int32_t* marginX, int32_t* marginY, int32_t)
{
    if (!QanEIsF66Site(QanEBayerPhaseAt(0, 0, QanEImageServerFilter::GetBayerPattern())))
        return QANE_REPORT(-1, "QanEISDevelopDemosaicHalfF66::StartDemosaicHalf");
    *marginX = 2;
    *marginY = 2;
    return 0;
}

int16_t QanEISDevelopDemosaicHalfF66::DemosaicLineHalf(_QANZPIXEL48* dst, SrcRows rows, int32_t halfWidth, int32_t,
                                                       int32_t phase, uint32_t*, int32_t index, int32_t count,
                                                       const HalfLineInfo& info)
{
    static QanYPerformanceProfiler s_Profiler("QanEISDevelopDemosaicHalfF66::DemosaicLineHalf() : 処理時間");
    QanYPerformanceProfilerScope scope(QanYPerformanceProfiler::IsProfiling() ? &s_Profiler : nullptr);
    const int32_t f = GetReduction();
    const _QANZPIXEL64 max = GetPixelMaxValue();
    std::vector<int32_t> spans;
    if (!HalfSpans(info, halfWidth, spans))
        return -1;
    const int32_t mode = m_HalfMode == 1 || m_HalfMode == 2 ? m_HalfMode : 0;
    for (size_t i = 0; i + 1 < spans.size(); i += 2) {
        const int32_t x0 = spans[i];
        ForEachJobItem(index, count, spans[i + 1] - x0 + 1, [&](int32_t k) {
            const int32_t e = (x0 + k) * f;
            dst[x0 + k] = K::Half(rows, e, QanEBayerPhaseAt(e, 0, phase), mode, max);
        });
    }
    return 0;
}

int16_t QanEISDevelopDemosaicHalfF66::GetCacheManKey(QanZCacheManKey* key, QanZCacheManKey* areaKey, QanZRect* area)
{
    const int16_t result = GetSrcCacheManKey(key, areaKey, area);
    if (result != 0 || !key)
        return result;
    const int32_t f = GetReduction();
    QanZCacheManKey own;
    own.AddInt(kClassId);
    own.AddInt(f);
    if (m_HalfMode != 0)
        own.AddInt(m_HalfMode);
    if (m_HalfMode == 2)
        own.AddBool(true);
    if (QanEAddStageKey(key, areaKey, area, own)) {
        QanEGrowRect(area, 2, 2);
        *area = QanZRect{area->left / f, area->top / f, area->right / f, area->bottom / f};
    }
    return 0;
}
