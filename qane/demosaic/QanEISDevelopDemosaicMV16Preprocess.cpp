// Preprocess kernels of the MV16 family: per Bayer site, the first estimates of
// the missing colours, the flat flag, the structure strength, the two direction
// scores and the gradients.
//
// MV16 and MV17 use one arithmetic on every processor: averages round half up and
// the flat thresholds are TV(u) = t/4 + (u × F) >> 16 with F = 65536 t / 4095
// (16.16 fixed point, limited to 16 bits). It is exact for every 16-bit sample, and
// the SSE2 first pass computes the same numbers in unsigned lanes. MV18 has its own
// flat test (sign changes of neighbour differences) and truncating averages.
#include "qane/demosaic/QanEISDevelopDemosaicMV16.h"

#include <algorithm>
#include <cstdlib>

#include "qanbasiclibs/qanz/core/QanZCpuFeatures.h"
#include "qanbasiclibs/qany/debug/QanYPerformanceProfiler.h"

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

std::atomic<bool> QanEMV16Kernels::s_bUseVectorKernels{true};

namespace {

inline int32_t Avg(int32_t a, int32_t b)
{
    return (a + b + 1) >> 1;
}
inline int32_t Up(int32_t k)
{
    return std::min(128 + k, 255);
}
inline int32_t Down(int32_t k)
{
    return std::max(128 - k, 1);
}
inline int32_t Min2(int32_t a, int32_t b)
{
    return a < b ? a : b;
}
inline int32_t Max2(int32_t a, int32_t b)
{
    return a > b ? a : b;
}
// gap of two pairs: positive exactly when their ranges do not overlap.
inline int32_t Gap(int32_t a1, int32_t a2, int32_t b1, int32_t b2)
{
    return Max2(Min2(a1, a2) - Max2(b1, b2), Min2(b1, b2) - Max2(a1, a2));
}
// inside: positive exactly when the range of A lies strictly within the range of B.
inline int32_t Inside(int32_t aMin, int32_t aMax, int32_t b1, int32_t b2)
{
    return Min2(aMin - Min2(b1, b2), Max2(b1, b2) - aMax);
}

// The eight neighbours and the site; two further same-colour samples each way for MV17.
struct Sites {
    int32_t C, N, S, W, E, NW, NE, SW, SE;
    int32_t NN = 0, SS = 0, WW = 0, EE = 0;
};

template <class Fetch>
Sites Gather(const Fetch& at, int32_t x, bool wide)
{
    Sites p{at(x, 0), at(x, -1), at(x, 1), at(x - 1, 0), at(x + 1, 0), at(x - 1, -1), at(x + 1, -1), at(x - 1, 1),
            at(x + 1, 1)};
    if (wide) {
        p.NN = at(x, -2);
        p.SS = at(x, 2);
        p.WW = at(x - 2, 0);
        p.EE = at(x + 2, 0);
    }
    return p;
}

struct Scores {
    int32_t c = 0, v = 128, s = 128;
};

// Left column against right column and top row against bottom row of the four
// diagonal samples, exact also where they overlap (not positive).
inline int32_t LeftRight(const Sites& p)
{
    return p.SW > p.NE ? Min2(p.NW, p.SW) - Max2(p.NE, p.SE) : Min2(p.NE, p.SE) - Max2(p.NW, p.SW);
}
inline int32_t TopBottom(const Sites& p)
{
    return p.NE > p.SW ? Min2(p.NW, p.NE) - Max2(p.SW, p.SE) : Min2(p.SW, p.SE) - Max2(p.NW, p.NE);
}

void Blend(const Sites& p, int32_t lr, int32_t tb, bool mv17, Scores& out)
{
    if (!mv17) {
        const int32_t v = 128 + std::abs((p.NW + p.SW) - (p.NE + p.SE)) - std::abs((p.NW + p.NE) - (p.SW + p.SE));
        out.v = std::clamp(v, 65, 191);
        return;
    }
    int32_t k = lr;
    if (!(lr > 0 && lr < 64) && lr <= 0 && tb > 0 && tb < 64)
        k = -tb;
    const int32_t v = 128 + (std::abs(2 * p.C - p.W - p.E) - std::abs(2 * p.C - p.N - p.S) + 31 * k) / 32;
    out.v = std::clamp(v, 1, 255);
}

// The decision on the four diagonal samples once the site's own test found a
// structure of height g > 0.
void Corner(const Sites& p, int32_t g, bool mv17, Scores& out)
{
    const int32_t lr = LeftRight(p), tb = TopBottom(p);
    const int32_t d1 = Inside(Min2(p.NW, p.SE), Max2(p.NW, p.SE), p.NE, p.SW);
    const int32_t d2 = Inside(Min2(p.NE, p.SW), Max2(p.NE, p.SW), p.NW, p.SE);
    if (g <= 64) {
        if (lr > 0)
            out.v = Up(lr);
        else if (tb > 0)
            out.v = Down(tb);
        else if (d1 > 0)
            out.s = Up(d1);
        else if (d2 > 0)
            out.s = Down(d2);
        return;
    }
    if (lr >= 64) {
        out.v = Up(lr);
    } else if (lr > 0) {
        Blend(p, lr, tb, mv17, out);
    } else if (tb >= 64) {
        out.v = Down(tb);
    } else if (tb > 0) {
        Blend(p, lr, tb, mv17, out);
    } else if (d1 >= 64) {
        out.s = Up(d1);
    } else if (d1 > 0) {
        Blend(p, lr, tb, mv17, out);
    } else if (d2 >= 64) {
        out.s = Down(d2);
    } else {
        Blend(p, lr, tb, mv17, out);
    }
}

inline void DiagonalStrength(const Sites& p, Scores& out)
{
    const int32_t dg = Gap(p.NW, p.SE, p.NE, p.SW);
    if (dg > 0)
        out.c = Min2(dg, 255);
}

// Non-flat part of the red/blue analysis.
Scores AnalyzeRBSite(const Sites& p, bool mv17)
{
    Scores out;
    const int32_t g = Gap(p.N, p.S, p.W, p.E);
    if (g <= 0) {
        DiagonalStrength(p, out);
        int32_t k;
        if ((k = Inside(Min2(p.N, p.S), Max2(p.N, p.S), p.W, p.E)) > 0)
            out.v = Up(k);
        else if ((k = Inside(Min2(p.W, p.E), Max2(p.W, p.E), p.N, p.S)) > 0)
            out.v = Down(k);
        else if ((k = Gap(p.N, p.E, p.S, p.W)) > 0)
            out.s = Up(k);
        else if ((k = Gap(p.N, p.W, p.S, p.E)) > 0)
            out.s = Down(k);
    } else {
        out.c = Min2(g, 255);
        Corner(p, g, mv17, out);
    }
    if (mv17) {
        // The same-colour samples two sites away test the horizontal/vertical
        // decision once more; only a clearer structure changes it.
        const int32_t a = std::abs(out.v - 128);
        const int32_t cnsMin = std::min({p.C, p.NN, p.SS}), cnsMax = std::max({p.C, p.NN, p.SS});
        const int32_t cweMin = std::min({p.C, p.WW, p.EE}), cweMax = std::max({p.C, p.WW, p.EE});
        const int32_t weMin = Min2(p.WW, p.EE), weMax = Max2(p.WW, p.EE);
        const int32_t nsMin = Min2(p.NN, p.SS), nsMax = Max2(p.NN, p.SS);
        int32_t k;
        if ((k = Min2(cnsMin - weMin, weMax - cnsMax)) > a)
            out.v = Up(k);
        else if ((k = Min2(cweMin - nsMin, nsMax - cweMax)) > a)
            out.v = Down(k);
        else if ((k = Max2(cnsMin - weMax, weMin - cnsMax)) > a)
            out.v = Up(k);
        else if ((k = Max2(cweMin - nsMax, nsMin - cweMax)) > a)
            out.v = Down(k);
    }
    return out;
}

// Non-flat part of the green analysis.
Scores AnalyzeGSite(const Sites& p, bool mv17)
{
    Scores out;
    const int32_t dMax = std::max({p.NW, p.NE, p.SW, p.SE}), dMin = std::min({p.NW, p.NE, p.SW, p.SE});
    const int32_t g = Max2(p.C - dMax, dMin - p.C);
    if (g > 0) {
        out.c = Min2(g, 255);
        Corner(p, g, mv17, out);
        return out;
    }
    DiagonalStrength(p, out);
    int32_t k;
    if ((k = Inside(std::min({p.NW, p.C, p.SE}), std::max({p.NW, p.C, p.SE}), p.NE, p.SW)) > 0)
        out.s = Up(k);
    else if ((k = Inside(std::min({p.NE, p.C, p.SW}), std::max({p.NE, p.C, p.SW}), p.NW, p.SE)) > 0)
        out.s = Down(k);
    else if ((k = LeftRight(p)) > 0)
        out.v = Up(k);
    else if ((k = TopBottom(p)) > 0)
        out.v = Down(k);
    return out;
}

// Fixed-point flat thresholds of one flat threshold t.
struct FlatThresholds {
    explicit FlatThresholds(int32_t t)
        : q(static_cast<uint32_t>(t / 4)),
          f(static_cast<uint32_t>(std::min<int64_t>(int64_t{65536} * t / 4095, 65535)))
    {
    }
    int32_t TV(int32_t u) const
    {
        return static_cast<int32_t>(std::min<uint32_t>(q + ((static_cast<uint32_t>(u) * f) >> 16), 65535u));
    }
    uint32_t q, f;
};

inline int32_t Range4(int32_t a, int32_t b, int32_t c, int32_t d)
{
    return std::max({a, b, c, d}) - std::min({a, b, c, d});
}

void Place(_QANEMV16PPIXEL& o, int32_t phase, int32_t own, int32_t a, int32_t b)
{
    // a, b: for red/blue sites the G and D estimates; for green sites the H and V estimates.
    switch (phase) {
    case 0: o.b = static_cast<uint16_t>(b), o.g = static_cast<uint16_t>(a), o.r = static_cast<uint16_t>(own); break;
    case 3: o.b = static_cast<uint16_t>(own), o.g = static_cast<uint16_t>(a), o.r = static_cast<uint16_t>(b); break;
    case 1: o.b = static_cast<uint16_t>(b), o.g = static_cast<uint16_t>(own), o.r = static_cast<uint16_t>(a); break;
    case 2: o.b = static_cast<uint16_t>(a), o.g = static_cast<uint16_t>(own), o.r = static_cast<uint16_t>(b); break;
    default: break;
    }
}

void SetDefault(_QANEMV16PPIXEL& o, const Sites& p)
{
    o.b = o.g = o.r = o.value = static_cast<uint16_t>(p.C);
    o.n = 1;
    o.c = 0;
    o.v = 128;
    o.s = 128;
    o.dH = static_cast<uint16_t>(std::abs(p.W - p.E));
    o.dV = static_cast<uint16_t>(std::abs(p.N - p.S));
}

inline void SetScores(_QANEMV16PPIXEL& o, const Scores& sc)
{
    o.n = 0;
    o.c = static_cast<uint8_t>(sc.c);
    o.v = static_cast<uint8_t>(sc.v);
    o.s = static_cast<uint8_t>(sc.s);
}

// One MV16/MV17 record: the first pass (estimates and flat test) and, for a site
// that is not flat, the analysis of its phase.
inline void PreprocessSite(_QANEMV16PPIXEL& o, const Sites& p, int32_t phase, const FlatThresholds& th, bool mv17)
{
    SetDefault(o, p);
    if (phase == 0 || phase == 3) {
        const int32_t hV = Avg(p.N, p.S), hH = Avg(p.W, p.E);
        const int32_t dA = Avg(Avg(p.NW, p.SW), Avg(p.NE, p.SE));
        Place(o, phase, p.C, Avg(hV, hH), dA);
        if (Range4(p.NW, p.NE, p.SW, p.SE) <= th.TV(p.NW) && Range4(p.N, p.S, p.W, p.E) <= th.TV(p.N))
            return;
        SetScores(o, AnalyzeRBSite(p, mv17));
    } else if (phase == 1 || phase == 2) {
        const int32_t hV = Avg(p.N, p.S), hH = Avg(p.W, p.E);
        const int32_t dA = Avg(Avg(p.NW, p.SW), Avg(p.NE, p.SE));
        const bool flat = Range4(p.NW, p.NE, p.SW, p.SE) <= th.TV(p.NW) && std::abs(p.N - p.S) <= th.TV(p.N) &&
                          std::abs(p.W - p.E) <= th.TV(p.W) &&
                          std::abs(p.NW - p.C) <= th.TV(p.C) + std::abs(p.W - p.N) / 4;
        Place(o, phase, flat ? Avg(dA, p.C) : p.C, hH, hV);
        if (!flat)
            SetScores(o, AnalyzeGSite(p, mv17));
    }
}

struct PlainFetch {
    const uint16_t* const* rows;
    int32_t operator()(int32_t x, int32_t j) const { return rows[j][x]; }
};

#if defined(__SSE2__)
// Unsigned 16-bit helpers on SSE2 (which has signed 16-bit min/max only).
inline __m128i Flip(__m128i a)
{
    return _mm_xor_si128(a, _mm_set1_epi16(static_cast<int16_t>(0x8000)));
}
inline __m128i MaxU16(__m128i a, __m128i b)
{
    return Flip(_mm_max_epi16(Flip(a), Flip(b)));
}
inline __m128i MinU16(__m128i a, __m128i b)
{
    return Flip(_mm_min_epi16(Flip(a), Flip(b)));
}
inline __m128i AbsDiffU16(__m128i a, __m128i b)
{
    return _mm_or_si128(_mm_subs_epu16(a, b), _mm_subs_epu16(b, a));
}
// All-ones where a <= b (unsigned).
inline __m128i LessEqualU16(__m128i a, __m128i b)
{
    return _mm_cmpeq_epi16(_mm_subs_epu16(a, b), _mm_setzero_si128());
}
inline __m128i Load(const uint16_t* p)
{
    return _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
}

// First pass of eight sites x .. x + 7 (columns x - 1 .. x + 8 are read): the
// estimates, the smoothed green and the flat flag, as the scalar first pass has them.
void FirstPass8(const uint16_t* const* rows, int32_t x, bool evenIsRB, const FlatThresholds& th, uint16_t* a,
                uint16_t* b, uint16_t* green, uint16_t* flat)
{
    const __m128i q = _mm_set1_epi16(static_cast<int16_t>(th.q)), f = _mm_set1_epi16(static_cast<int16_t>(th.f));
    const auto tv = [&](__m128i u) { return _mm_adds_epu16(q, _mm_mulhi_epu16(u, f)); };
    const __m128i C = Load(rows[0] + x), W = Load(rows[0] + x - 1), E = Load(rows[0] + x + 1);
    const __m128i N = Load(rows[-1] + x), NW = Load(rows[-1] + x - 1), NE = Load(rows[-1] + x + 1);
    const __m128i S = Load(rows[1] + x), SW = Load(rows[1] + x - 1), SE = Load(rows[1] + x + 1);
    const __m128i hV = _mm_avg_epu16(N, S), hH = _mm_avg_epu16(W, E);
    const __m128i dA = _mm_avg_epu16(_mm_avg_epu16(NW, SW), _mm_avg_epu16(NE, SE));
    const __m128i cA = _mm_avg_epu16(hV, hH), sm = _mm_avg_epu16(dA, C);
    const __m128i dRange = _mm_subs_epu16(MaxU16(MaxU16(NW, NE), MaxU16(SW, SE)), MinU16(MinU16(NW, NE), MinU16(SW, SE)));
    const __m128i dFlat = LessEqualU16(dRange, tv(NW));
    const __m128i aRange = _mm_subs_epu16(MaxU16(MaxU16(N, S), MaxU16(W, E)), MinU16(MinU16(N, S), MinU16(W, E)));
    const __m128i tvN = tv(N);
    const __m128i rbFlat = _mm_and_si128(dFlat, LessEqualU16(aRange, tvN));
    const __m128i gRhs = _mm_adds_epu16(tv(C), _mm_srli_epi16(AbsDiffU16(W, N), 2));
    const __m128i gFlat = _mm_and_si128(
        _mm_and_si128(dFlat, LessEqualU16(AbsDiffU16(N, S), tvN)),
        _mm_and_si128(LessEqualU16(AbsDiffU16(W, E), tv(W)), LessEqualU16(AbsDiffU16(NW, C), gRhs)));
    // Lanes alternate between the red/blue and the green kind of site.
    const __m128i rbLanes = evenIsRB ? _mm_set_epi16(0, -1, 0, -1, 0, -1, 0, -1) : _mm_set_epi16(-1, 0, -1, 0, -1, 0, -1, 0);
    const auto pick = [&](__m128i rb, __m128i gr) {
        return _mm_or_si128(_mm_and_si128(rbLanes, rb), _mm_andnot_si128(rbLanes, gr));
    };
    const __m128i fl = pick(rbFlat, gFlat);
    _mm_storeu_si128(reinterpret_cast<__m128i*>(a), pick(cA, hH));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(b), pick(dA, hV));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(green), pick(C, _mm_or_si128(_mm_and_si128(gFlat, sm), _mm_andnot_si128(gFlat, C))));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(flat), fl);
}
#endif

template <class Out, class Fetch, class Extra>
void PreprocessMV18Impl(Out* dst, const Fetch& at, int32_t x0, int32_t x1, int32_t phase, int32_t t, int32_t k1,
                        int32_t k2, const Extra& extra)
{
    const auto U = [t](int32_t u) { return static_cast<int32_t>(int64_t{t} * u / 8190 + t / 16); };
    for (int32_t x = x0; x < x1; ++x) {
        _QANEMV16PPIXEL& o = reinterpret_cast<_QANEMV16PPIXEL&>(dst[x]);
        const Sites p = Gather(at, x, false);
        SetDefault(o, p);
        extra(dst[x], x);
        const int32_t ph = QanEBayerPhaseAt(x, 0, phase);
        if (ph < 0 || ph > 3)
            continue;
        int32_t acc = 0;
        bool failed = false;
        const auto pair = [&](int32_t d1, int32_t d2, int32_t threshold, bool tested) {
            if (tested && (std::abs(d1) > threshold || std::abs(d2) > threshold))
                failed = true;
            if ((d1 < 0) != (d2 < 0))
                acc += std::abs(d1) + std::abs(d2);
        };
        const int32_t uN = U(p.N), uNW = U(p.NW);
        bool flat;
        if (ph == 0 || ph == 3) {
            pair(p.N - p.E, p.W - p.S, uN, true);
            pair(p.W - p.N, p.S - p.E, uN, true);
            pair(p.NW - p.SW, p.NE - p.SE, uNW, true);
            pair(p.NW - p.NE, p.SW - p.SE, uNW, true);
            flat = !failed && std::abs(p.N - p.S) <= uN && std::abs(p.W - p.E) <= uN &&
                   std::abs(p.NW - p.SE) <= uNW && std::abs(p.NE - p.SW) <= uNW;
            Place(o, ph, p.C, (p.N + p.S + p.W + p.E) / 4, (p.NW + p.NE + p.SW + p.SE) / 4);
        } else {
            pair(p.NW - p.SW, p.NE - p.SE, uNW, true);
            pair(p.NW - p.NE, p.SW - p.SE, uNW, true);
            flat = !failed && std::abs(p.NW - p.SE) <= uNW && std::abs(p.NE - p.SW) <= uNW &&
                   std::abs(p.N - p.S) <= uN && std::abs(p.W - p.E) <= U(p.W) &&
                   std::abs(p.NW - p.C) <= U(p.C) + std::abs(p.N - p.W) / 4;
            if (!flat) {
                pair(p.C - p.SE, p.NW - p.C, 0, false);
                pair(p.C - p.SW, p.NE - p.C, 0, false);
            }
            Place(o, ph, flat ? (4 * p.C + p.NW + p.NE + p.SW + p.SE) / 8 : p.C, (p.W + p.E) / 2, (p.N + p.S) / 2);
        }
        if (flat)
            continue;
        const int32_t dn = std::abs(p.W - p.N) + std::abs(p.S - p.E) + std::abs(p.C - p.NE) + std::abs(p.SW - p.C);
        const int32_t dp = std::abs(p.W - p.S) + std::abs(p.N - p.E) + std::abs(p.C - p.SE) + std::abs(p.NW - p.C);
        const int32_t dh = std::abs(p.S - p.SE) + std::abs(p.SW - p.S) + std::abs(p.C - p.E) + std::abs(p.W - p.C) +
                           std::abs(p.N - p.NE) + std::abs(p.NW - p.N);
        const int32_t dv = std::abs(p.E - p.SE) + std::abs(p.NE - p.E) + std::abs(p.C - p.S) + std::abs(p.N - p.C) +
                           std::abs(p.W - p.SW) + std::abs(p.NW - p.W);
        Scores sc;
        sc.s = std::clamp(static_cast<int32_t>(128 + int64_t{k1} * (dn - dp) / 256), 1, 255);
        sc.c = static_cast<int32_t>(std::min<int64_t>(int64_t{k2} * acc / 256, 255));
        sc.v = std::clamp(static_cast<int32_t>(128 + int64_t{k1} * (dh - dv) / 256), 1, 255);
        SetScores(o, sc);
    }
}

} // namespace

namespace QanEMV16Kernels {

void PreprocessMV16Scalar(_QANEMV16PPIXEL* dst, const uint16_t* const* rows, int32_t x0, int32_t x1, int32_t phase,
                          int32_t flatThreshold, bool mv17)
{
    const FlatThresholds th(flatThreshold);
    const PlainFetch at{rows};
    for (int32_t x = x0; x < x1; ++x)
        PreprocessSite(dst[x], Gather(at, x, mv17), QanEBayerPhaseAt(x, 0, phase), th, mv17);
}

void PreprocessMV16(_QANEMV16PPIXEL* dst, const uint16_t* const* rows, int32_t x0, int32_t x1, int32_t phase,
                    int32_t flatThreshold, bool mv17)
{
#if defined(__SSE2__)
    const int32_t p0 = QanEBayerPhaseAt(x0, 0, phase);
    if (!s_bUseVectorKernels.load(std::memory_order_relaxed) || !QanZIsSSE2Available() || p0 < 0 || p0 > 3) {
        PreprocessMV16Scalar(dst, rows, x0, x1, phase, flatThreshold, mv17);
        return;
    }
    const FlatThresholds th(flatThreshold);
    const PlainFetch at{rows};
    alignas(16) uint16_t a[8], b[8], green[8], flat[8];
    int32_t x = x0;
    // The eight-lane loads read one column past the block, so blocks stop where
    // that column would leave the row's margin of one; the scalar code does the rest.
    for (; x + 8 <= x1; x += 8) {
        const int32_t pe = QanEBayerPhaseAt(x, 0, phase);
        FirstPass8(rows, x, pe == 0 || pe == 3, th, a, b, green, flat);
        for (int32_t i = 0; i < 8; ++i) {
            _QANEMV16PPIXEL& o = dst[x + i];
            const int32_t ph = QanEBayerPhaseAt(x + i, 0, phase);
            const int32_t C = rows[0][x + i], N = rows[-1][x + i], S = rows[1][x + i], W = rows[0][x + i - 1],
                          E = rows[0][x + i + 1];
            o.value = static_cast<uint16_t>(C);
            o.dH = static_cast<uint16_t>(std::abs(W - E));
            o.dV = static_cast<uint16_t>(std::abs(N - S));
            Place(o, ph, ph == 0 || ph == 3 ? C : green[i], a[i], b[i]);
            o.n = 1;
            o.c = 0;
            o.v = 128;
            o.s = 128;
            if (!flat[i]) {
                const Sites p = Gather(at, x + i, mv17);
                SetScores(o, ph == 0 || ph == 3 ? AnalyzeRBSite(p, mv17) : AnalyzeGSite(p, mv17));
            }
        }
    }
    if (x < x1)
        PreprocessMV16Scalar(dst, rows, x, x1, phase, flatThreshold, mv17);
#else
    PreprocessMV16Scalar(dst, rows, x0, x1, phase, flatThreshold, mv17);
#endif
}

void PreprocessMV18(_QANEMV16PPIXEL* dst, const uint16_t* const* rows, int32_t x0, int32_t x1, int32_t phase,
                    int32_t flatThreshold, int32_t directionGain, int32_t strengthGain)
{
    PreprocessMV18Impl(dst, PlainFetch{rows}, x0, x1, phase, flatThreshold, directionGain, strengthGain,
                       [](_QANEMV16PPIXEL&, int32_t) {});
}

void PreprocessMV18SR(_QANEMV16SRPPIXEL* dst, const _QANEPIXEL_BAYER_SR* const* rows, int32_t x0, int32_t x1,
                      int32_t phase, int32_t flatThreshold, int32_t directionGain, int32_t strengthGain)
{
    const auto at = [rows](int32_t x, int32_t j) { return static_cast<int32_t>(rows[j][x].V); };
    PreprocessMV18Impl(dst, at, x0, x1, phase, flatThreshold, directionGain, strengthGain,
                       [rows](_QANEMV16SRPPIXEL& o, int32_t x) {
                           o.srV = rows[0][x].R;
                           o.srF = rows[0][x].F;
                       });
}

} // namespace QanEMV16Kernels

// --- Stage classes ------------------------------------------------------------------

void QanEMV18Gains(int32_t a, int32_t* directionGain, int32_t* strengthGain)
{
    if (a < 150) {
        *directionGain = (262 - a) / 4;
        *strengthGain = 213 - a;
    } else {
        *directionGain = std::max((601 - a) / 16, 16);
        *strengthGain = std::max((405 - a) / 4, 24);
    }
}

void QanEISDevelopDemosaicMV18Preprocess::PrepareGains()
{
    QanEMV18Gains(m_FlatThreshold, &m_DirectionGain, &m_StrengthGain);
}

void QanEISDevelopDemosaicMV18SRPreprocess::PrepareGains()
{
    QanEMV18Gains(m_FlatThreshold, &m_DirectionGain, &m_StrengthGain);
}

namespace {

constexpr const char* kPlainLabel = "QanEISDevelopDemosaicMV16Preprocess::DemosaicLine() : 処理時間";
constexpr const char* kVectorLabel = "QanEISDevelopDemosaicMV16Preprocess::DemosaicLine_SSE2() : 処理時間";

template <class Out>
void WriteSideMap(uint32_t* side, const Out* dst, int32_t width)
{
    if (!side)
        return;
    for (int32_t x = 0; x < width; ++x) {
        const _QANEMV16PPIXEL& o = reinterpret_cast<const _QANEMV16PPIXEL&>(dst[x]);
        side[x] = QanEMV16Kernels::SideMapEntry(o.n, o.c, o.v, o.s);
    }
}

// The timed run of one preprocess kernel: the profiler is fed only while profiling is on.
template <class F>
void Timed(QanYPerformanceProfiler& profiler, int32_t width, F&& run)
{
    QanYPerformanceProfilerScope scope(QanYPerformanceProfiler::IsProfiling() ? &profiler : nullptr);
    if (width > 0)
        scope.m_Loops = width;
    run();
}

bool VectorPath()
{
    return QanEMV16Kernels::s_bUseVectorKernels.load(std::memory_order_relaxed) && QanZIsSSE2Available();
}

} // namespace

int16_t QanEISDevelopDemosaicMV16Preprocess::DemosaicLine(_QANEMV16PPIXEL* dst, SrcRows rows, int32_t width,
                                                          int32_t phase, uint32_t* side, int32_t, int32_t)
{
    if (width <= 0)
        return 0;
    static QanYPerformanceProfiler s_Plain(kPlainLabel);
    static QanYPerformanceProfiler s_Vector(kVectorLabel);
    Timed(VectorPath() ? s_Vector : s_Plain, width,
          [&] { QanEMV16Kernels::PreprocessMV16(dst, rows, 0, width, phase, m_FlatThreshold, false); });
    WriteSideMap(side, dst, width);
    return 0;
}

int16_t QanEISDevelopDemosaicMV17Preprocess::DemosaicLine(_QANEMV16PPIXEL* dst, SrcRows rows, int32_t width,
                                                          int32_t phase, uint32_t* side, int32_t, int32_t)
{
    if (width <= 0)
        return 0;
    static QanYPerformanceProfiler s_Plain(kPlainLabel);
    static QanYPerformanceProfiler s_Vector(kVectorLabel);
    Timed(VectorPath() ? s_Vector : s_Plain, width,
          [&] { QanEMV16Kernels::PreprocessMV16(dst, rows, 0, width, phase, m_FlatThreshold, true); });
    WriteSideMap(side, dst, width);
    return 0;
}

int16_t QanEISDevelopDemosaicMV18Preprocess::DemosaicLine(_QANEMV16PPIXEL* dst, SrcRows rows, int32_t width,
                                                          int32_t phase, uint32_t* side, int32_t, int32_t)
{
    if (width <= 0)
        return 0;
    static QanYPerformanceProfiler s_Plain(kPlainLabel);
    Timed(s_Plain, width, [&] {
        QanEMV16Kernels::PreprocessMV18(dst, rows, 0, width, phase, m_FlatThreshold, m_DirectionGain, m_StrengthGain);
    });
    WriteSideMap(side, dst, width);
    return 0;
}

int16_t QanEISDevelopDemosaicMV18SRPreprocess::DemosaicLine(_QANEMV16SRPPIXEL* dst, SrcRows rows, int32_t width,
                                                            int32_t phase, uint32_t* side, int32_t, int32_t)
{
    if (width <= 0)
        return 0;
    static QanYPerformanceProfiler s_Plain(kPlainLabel);
    Timed(s_Plain, width, [&] {
        QanEMV16Kernels::PreprocessMV18SR(dst, rows, 0, width, phase, m_FlatThreshold, m_DirectionGain,
                                          m_StrengthGain);
    });
    WriteSideMap(side, dst, width);
    return 0;
}
