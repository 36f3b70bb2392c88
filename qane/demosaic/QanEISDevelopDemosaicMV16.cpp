// Main kernel of the MV16 family and the stage classes of the pairs.
//
// Per pixel the kernel copies the preprocess record, passes flat sites through,
// refines the direction bytes (trimmed 4 × 4 means) and the structure byte (5 × 5
// window), and fills each missing colour from a simple directional estimate (a vote
// of candidate directions with a colour-ratio fallback from neighbouring green
// sites) blended with trimmed means of colour differences over a horizontal and a
// vertical set of sample pairs. Integer arithmetic throughout; divisions truncate;
// products that can leave 32 bits (rescaled differences, mixes, ratios) are 64-bit.
#include "qane/demosaic/QanEISDevelopDemosaicMV16.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>

#include "qane/develop/QanEDevelopStageKey.h"
#include "qanbasiclibs/qany/debug/QanYPerformanceProfiler.h"

namespace {

inline const _QANEMV16PPIXEL& Rec(const _QANEMV16PPIXEL& r)
{
    return r;
}
inline const _QANEMV16PPIXEL& Rec(const _QANEMV16SRPPIXEL& r)
{
    return r.p;
}
inline _QANEMV1xPIXEL& Out(_QANEMV1xPIXEL& r)
{
    return r;
}
inline _QANEMV1xPIXEL& Out(_QANEMV1xSRPIXEL& r)
{
    return r.p;
}

// One candidate of a vote: a cost and one or two estimates. A pair candidate (m = 2)
// fills two slots; sum1/sum2 are what it adds to the sums of the accepted (twice
// its estimates, or the plain sum of its two samples). Estimates are 16-bit values
// (samples and votes of samples), so every sum of a vote fits 32 bits.
struct Slot {
    int32_t cost = 0;
    int32_t e1 = 0;
    int32_t e2 = 0;
    int32_t m = 1;
    int32_t sum1 = 0;
    int32_t sum2 = 0;
    bool accepted = false;
};

struct VoteResult {
    int32_t e1 = 0;
    int32_t e2 = 0;
    int32_t cost = 0;
    int32_t k = 0;
};

// a / b truncated toward zero, for 0 < b < 65536. While |a| < 2^36 the double
// quotient lies within 2^-17 of the exact one, closer than any non-integral
// quotient comes to an integer (1 / b), so truncating it is exact.
inline int64_t Quotient(int64_t a, int32_t b)
{
    if (a < (int64_t{1} << 36) && a > -(int64_t{1} << 36))
        return static_cast<int64_t>(static_cast<double>(a) / static_cast<double>(b));
    return a / b;
}

// Vote weights 16384 / cost for the costs above the vote threshold that give more
// than 1.
class WeightTable {
public:
    WeightTable()
    {
        for (int32_t c = 1; c <= 16384; ++c)
            m_Weight[c] = static_cast<uint16_t>(16384 / c);
        m_Weight[0] = 16384;
    }
    // max(16384 / max(tv, cost), 1).
    int32_t operator()(int32_t tv, int32_t cost) const
    {
        const int32_t d = std::max(tv, cost);
        return d > 16384 ? 1 : m_Weight[d];
    }

private:
    uint16_t m_Weight[16385];
};
const WeightTable& Weights()
{
    static const WeightTable s_Table;
    return s_Table;
}

// Division of a non-negative sum by an accepted count 1 .. 4, by constants.
inline int32_t DivideByCount(int32_t v, int32_t k)
{
    switch (k) {
    case 1: return v;
    case 2: return v / 2;
    case 3: return v / 3;
    default: return v / 4;
    }
}

// The accepted mean when at least minK slots are accepted, else the weighted mean
// over all slots with the smallest cost.
VoteResult DirectionalVote(const Slot* slots, int32_t n, int32_t minK, int32_t tv)
{
    VoteResult r;
    int32_t s1 = 0, s2 = 0, sc = 0;
    for (int32_t i = 0; i < n; ++i)
        if (slots[i].accepted) {
            r.k += slots[i].m;
            s1 += slots[i].sum1;
            s2 += slots[i].sum2;
            sc += slots[i].m * slots[i].cost;
        }
    if (r.k >= minK) {
        r.e1 = DivideByCount(s1, r.k);
        r.e2 = DivideByCount(s2, r.k);
        r.cost = DivideByCount(sc, r.k);
        return r;
    }
    int32_t w1 = 0, w2 = 0, ws = 0;
    int32_t minCost = slots[0].cost;
    const WeightTable& weight = Weights();
    for (int32_t i = 0; i < n; ++i) {
        const int32_t w = slots[i].m * weight(tv, slots[i].cost);
        w1 += w * slots[i].e1;
        w2 += w * slots[i].e2;
        ws += w;
        minCost = std::min(minCost, slots[i].cost);
    }
    r.e1 = static_cast<int32_t>(Quotient(w1, ws));
    // Single-sample slots carry no second estimate: skip the division.
    r.e2 = w2 == 0 ? 0 : static_cast<int32_t>(Quotient(w2, ws));
    r.cost = minCost;
    return r;
}

Slot Single(int32_t estimate, int32_t cost, int32_t tv)
{
    Slot s;
    s.cost = cost;
    s.e1 = s.sum1 = estimate;
    s.accepted = cost <= tv;
    return s;
}

// A pair of samples a, b with the pair cost.
Slot SamplePair(int32_t a, int32_t b, int32_t cost, int32_t tv)
{
    Slot s;
    s.cost = cost;
    s.e1 = (a + b) / 2;
    s.sum1 = a + b;
    s.m = 2;
    s.accepted = cost <= tv;
    return s;
}

using QanEMV16Kernels::PairSet;
using QanEMV16Kernels::kA;
using QanEMV16Kernels::kB;
using QanEMV16Kernels::kC;
using QanEMV16Kernels::kC2;
using QanEMV16Kernels::kD;
using QanEMV16Kernels::kD2;

enum Colour : int32_t { kBlue, kGreen, kRed };
enum class Axis { Horizontal, Vertical };
struct Site {
    int8_t i, j;
    Axis axis; // where the site's two chroma samples lie
};
// The green sites of the ratio fallback, in opposite pairs (0 with 1, 2 with 3).
constexpr Site kAxialSites[4] = {{0, -1, Axis::Horizontal}, {0, 1, Axis::Horizontal}, {-1, 0, Axis::Vertical},
                                 {1, 0, Axis::Vertical}};

// Everything one pixel's estimators read.
template <class In>
struct Window {
    const In* const* rows;
    int32_t x;
    const QanEMV16MainParams* prm;
    int32_t c; // refined structure byte
    int32_t v; // refined horizontal/vertical byte

    const _QANEMV16PPIXEL& at(int32_t i, int32_t j) const { return Rec(rows[j][x + i]); }
    int32_t val(int32_t i, int32_t j) const { return at(i, j).value; }
    int32_t dH(int32_t i, int32_t j) const { return at(i, j).dH; }
    int32_t dV(int32_t i, int32_t j) const { return at(i, j).dV; }
    int32_t word(int32_t i, int32_t j, Colour k) const
    {
        const _QANEMV16PPIXEL& r = at(i, j);
        return k == kBlue ? r.b : k == kGreen ? r.g : r.r;
    }
};

template <class In>
int64_t Trimmed(const Window<In>& w, const PairSet& set, Colour target, Colour base, int64_t ref)
{
    int32_t t[8], b[8];
    for (int32_t k = 0; k < 8; ++k) {
        t[k] = w.word(set.t[k][0], set.t[k][1], target);
        b[k] = w.word(set.b[k][0], set.b[k][1], base);
    }
    return QanEMV16Kernels::TrimmedDifferenceEstimate(t, b, ref, w.c, *w.prm);
}

// Axial candidates (north, south, west, east; or the two pairs).
template <class In>
int32_t AxialSlots(const Window<In>& w, bool vertical, bool horizontal, Slot* s)
{
    const int32_t tv = w.prm->voteThreshold;
    int32_t n = 0;
    const int32_t dV0 = w.dV(0, 0), dH0 = w.dH(0, 0);
    if (w.prm->fastMode) {
        if (vertical)
            s[n++] = SamplePair(w.val(0, -1), w.val(0, 1), (2 * dV0 + w.dV(0, -1) + w.dV(0, 1)) / 2, tv);
        if (horizontal)
            s[n++] = SamplePair(w.val(-1, 0), w.val(1, 0), (2 * dH0 + w.dH(-1, 0) + w.dH(1, 0)) / 2, tv);
        return n;
    }
    if (vertical) {
        s[n++] = Single(w.val(0, -1), dV0 + w.dV(0, -1), tv);
        s[n++] = Single(w.val(0, 1), dV0 + w.dV(0, 1), tv);
    }
    if (horizontal) {
        s[n++] = Single(w.val(-1, 0), dH0 + w.dH(-1, 0), tv);
        s[n++] = Single(w.val(1, 0), dH0 + w.dH(1, 0), tv);
    }
    return n;
}

template <class In>
int32_t DiagonalSlots(const Window<In>& w, Slot* s)
{
    const int32_t tv = w.prm->voteThreshold;
    const int32_t c = w.val(0, 0);
    const int32_t p = std::abs(w.val(-1, -1) - w.val(1, 1)), q = std::abs(w.val(1, -1) - w.val(-1, 1));
    const int32_t nw = std::abs(c - w.val(-2, -2)), ne = std::abs(c - w.val(2, -2)), se = std::abs(c - w.val(2, 2)),
                  sw = std::abs(c - w.val(-2, 2));
    if (w.prm->fastMode) {
        s[0] = SamplePair(w.val(-1, -1), w.val(1, 1), (nw + 2 * p + se) / 2, tv);
        s[1] = SamplePair(w.val(1, -1), w.val(-1, 1), (ne + 2 * q + sw) / 2, tv);
        return 2;
    }
    s[0] = Single(w.val(-1, -1), p + nw, tv);
    s[1] = Single(w.val(1, -1), q + ne, tv);
    s[2] = Single(w.val(1, 1), p + se, tv);
    s[3] = Single(w.val(-1, 1), q + sw, tv);
    return 4;
}

// The fallback candidate of the green site q: the chroma from its two samples
// along axis, its green value, and the cost with the centre's green gc.
template <class In>
Slot NeighbourSite(const Window<In>& w, const Site& q, int32_t gc, int32_t* kq)
{
    const int32_t tv = w.prm->voteThreshold;
    const bool h = q.axis == Axis::Horizontal;
    const int32_t ai = h ? q.i - 1 : q.i, aj = h ? q.j : q.j - 1, bi = h ? q.i + 1 : q.i, bj = h ? q.j : q.j + 1;
    const auto grad = [&](int32_t i, int32_t j) { return h ? w.dH(i, j) : w.dV(i, j); };
    const int32_t g0 = grad(q.i, q.j);
    Slot slots[2];
    int32_t n;
    if (w.prm->fastMode) {
        slots[0] = SamplePair(w.val(ai, aj), w.val(bi, bj), (2 * g0 + grad(ai, aj) + grad(bi, bj)) / 2, tv);
        n = 1;
    } else {
        slots[0] = Single(w.val(ai, aj), g0 + grad(ai, aj), tv);
        slots[1] = Single(w.val(bi, bj), g0 + grad(bi, bj), tv);
        n = 2;
    }
    const VoteResult r = DirectionalVote(slots, n, 1, tv);
    *kq = r.k;
    const int32_t green = w.val(q.i, q.j);
    Slot s;
    s.cost = r.cost + std::abs(gc - green);
    s.e1 = s.sum1 = r.e1;
    s.e2 = s.sum2 = green;
    s.accepted = r.k > 0 && s.cost <= tv;
    return s;
}

// The ratio estimate from four neighbouring green sites: the chroma they see,
// rescaled by the centre's green against theirs; cost into *cost.
template <class In>
int64_t NeighbourRatioEstimate(const Window<In>& w, const Site* sites, int32_t gc, int32_t* cost)
{
    const int32_t tv = w.prm->voteThreshold;
    Slot s[4];
    int32_t k[4];
    for (int32_t i = 0; i < 4; ++i)
        s[i] = NeighbourSite(w, sites[i], gc, &k[i]);
    int32_t n = 4;
    if (w.prm->fastMode) {
        for (int32_t p = 0; p < 2; ++p) {
            const Slot& a = s[2 * p];
            const Slot& b = s[2 * p + 1];
            Slot j;
            j.cost = (a.cost + b.cost) / 2;
            j.e1 = (a.e1 + b.e1) / 2;
            j.e2 = (a.e2 + b.e2) / 2;
            j.m = 2;
            j.sum1 = 2 * j.e1;
            j.sum2 = 2 * j.e2;
            j.accepted = (k[2 * p] + k[2 * p + 1]) / 2 > 0 && j.cost <= tv;
            s[p] = j;
        }
        n = 2;
    }
    const VoteResult r = DirectionalVote(s, n, 3, tv);
    *cost = r.cost;
    return Quotient(int64_t{r.e1} * std::max(gc, 64), std::max(r.e2, 64));
}

struct Simple {
    int64_t x = 0;
    int32_t cost = 0;
    bool skipped = false;
};

// The missing-colour procedure: the simple estimate blended with the trimmed
// estimates over the horizontal set h and the vertical set v.
template <class In>
int64_t MissingColourEstimate(const Window<In>& w, const Simple& simple, const PairSet& h, const PairSet& vset, Colour target,
                      Colour base, int64_t ref)
{
    if (w.prm->fastMode)
        return simple.x;
    const int32_t d = simple.skipped ? 0 : (1184 - simple.cost) / 4 - w.c;
    if (d >= 256)
        return simple.x;
    const int64_t xh = Trimmed(w, h, target, base, ref);
    const int64_t xv = w.v > 0 ? Trimmed(w, vset, target, base, ref) : 0;
    int64_t x = ((256 - w.v) * xh + w.v * xv) / 256;
    if (d > 0)
        x = ((256 - d) * x + d * simple.x) / 256;
    return x;
}

// The simple estimate of a vote over candidate slots, with the ratio fallback
// from sites when the vote is not full. gc: the centre's green; extraCost: the
// cost of the simple green (red/blue centre) or 0 (green centre).
template <class In>
Simple SimpleEstimate(const Window<In>& w, const Slot* slots, int32_t n, const Site* sites, int32_t gc, int32_t extraCost)
{
    Simple r;
    if (!w.prm->fastMode && w.c >= 192) {
        r.skipped = true;
        return r;
    }
    const bool four = n * slots[0].m == 4 || (n == 2 && slots[0].m == 2 && slots[1].m == 2);
    const VoteResult v = DirectionalVote(slots, n, four ? 3 : 2, w.prm->voteThreshold);
    r.x = v.e1;
    r.cost = v.cost;
    const bool full = four ? v.k >= 3 : v.k == 2;
    if (full || !sites)
        return r;
    int32_t cn = 0;
    const int64_t ratio = NeighbourRatioEstimate(w, sites, gc, &cn);
    const int32_t fallbackCost = extraCost + cn;
    const int32_t own = w.prm->fastMode ? r.cost : 4 * w.c + r.cost;
    if (own > fallbackCost) {
        r.x = ratio;
        if (!w.prm->fastMode)
            r.cost = fallbackCost;
    }
    return r;
}

inline uint16_t Clamp16(int64_t v)
{
    return static_cast<uint16_t>(std::clamp<int64_t>(v, 0, 65535));
}

// Statistics of one column of the 4 × 4 direction window (rows -1 .. +2).
struct DirColumn {
    int32_t col = INT32_MIN;
    int32_t sumV, maxV, minV, sumS, maxS, minS;
};
// Statistics of one column of the 5 × 5 structure window.
struct StrColumn {
    int32_t col = INT32_MIN;
    int32_t total, count, high;
};

template <class In, class OutPixel>
void MainKernel(OutPixel* dst, const In* const* rows, int32_t x0, int32_t x1, int32_t phase,
                const QanEMV16MainParams& prm, QanEThread* threads, int32_t index, int32_t count, bool all)
{
    DirColumn dir[4];
    StrColumn str[8];
    const auto dirColumn = [&](int32_t col) -> const DirColumn& {
        DirColumn& d = dir[col & 3];
        if (d.col != col) {
            d.col = col;
            d.sumV = d.sumS = 0;
            d.maxV = d.maxS = 0;
            d.minV = d.minS = 255;
            for (int32_t j = -1; j <= 2; ++j) {
                const _QANEMV16PPIXEL& r = Rec(rows[j][col]);
                d.sumV += r.v;
                d.sumS += r.s;
                d.maxV = std::max<int32_t>(d.maxV, r.v);
                d.minV = std::min<int32_t>(d.minV, r.v);
                d.maxS = std::max<int32_t>(d.maxS, r.s);
                d.minS = std::min<int32_t>(d.minS, r.s);
            }
        }
        return d;
    };
    const auto strColumn = [&](int32_t col) -> const StrColumn& {
        StrColumn& s = str[col & 7];
        if (s.col != col) {
            s.col = col;
            s.total = s.count = s.high = 0;
            for (int32_t j = -2; j <= 2; ++j) {
                const int32_t c = Rec(rows[j][col]).c;
                s.total += c;
                if (c > 40) {
                    ++s.count;
                    s.high += c;
                }
            }
        }
        return s;
    };

    const auto pixel = [&](int32_t x) {
        const _QANEMV16PPIXEL& src = Rec(rows[0][x]);
        _QANEMV1xPIXEL& o = Out(dst[x]);
        std::memset(&o, 0, sizeof(o));
        o.B = src.b;
        o.G = src.g;
        o.R = src.r;
        o.N = src.n;
        o.C = src.c;
        o.V = src.v;
        o.S = src.s;
        if constexpr (sizeof(OutPixel) == sizeof(_QANEMV1xSRPIXEL)) {
            dst[x].srV = rows[0][x].srV;
            dst[x].srF = static_cast<uint16_t>(
                (uint32_t{rows[0][x].srF} + rows[0][x + 1].srF + rows[1][x].srF + rows[1][x + 1].srF) / 4);
        }
        if (src.n)
            return;

        // Direction bytes: trimmed 4 × 4 means; the one nearer neutral becomes neutral.
        int32_t sumV = 0, maxV = 0, minV = 255, sumS = 0, maxS = 0, minS = 255;
        for (int32_t i = -1; i <= 2; ++i) {
            const DirColumn& d = dirColumn(x + i);
            sumV += d.sumV;
            sumS += d.sumS;
            maxV = std::max(maxV, d.maxV);
            minV = std::min(minV, d.minV);
            maxS = std::max(maxS, d.maxS);
            minS = std::min(minS, d.minS);
        }
        int32_t v, s;
        QanEMV16Kernels::RefinedDirections(sumV, minV, maxV, sumS, minS, maxS, &v, &s);
        o.V = static_cast<uint8_t>(v);
        o.S = static_cast<uint8_t>(s);

        int32_t c = src.c;
        if (!prm.fastMode) {
            int32_t total = 0, k = 0, high = 0;
            for (int32_t i = -2; i <= 2; ++i) {
                const StrColumn& sc = strColumn(x + i);
                total += sc.total;
                k += sc.count;
                high += sc.high;
            }
            c = QanEMV16Kernels::RefinedStructure(total, k, high);
            o.C = static_cast<uint8_t>(c);
        }

        const int32_t ph = QanEBayerPhaseAt(x, 0, phase);
        if (ph < 0 || ph > 3)
            return;
        const Window<In> w{rows, x, &prm, c, v};
        Slot slots[4];
        if (ph == 0 || ph == 3) {
            // Red or blue centre: green from the four axial sites, then the other chroma
            // from the diagonals with the finished green as reference.
            const Colour own = ph == 0 ? kRed : kBlue, other = ph == 0 ? kBlue : kRed;
            const int32_t n = AxialSlots(w, true, true, slots);
            const Simple gs = SimpleEstimate(w, slots, n, nullptr, 0, 0);
            const int64_t g = MissingColourEstimate(w, gs, kA, kB, kGreen, own, src.value);
            const int32_t nd = DiagonalSlots(w, slots);
            const Simple xs = SimpleEstimate(w, slots, nd, kAxialSites, static_cast<int32_t>(gs.x), gs.cost);
            const int64_t xo = MissingColourEstimate(w, xs, kC, kD, other, kGreen, g);
            o.G = Clamp16(g);
            (ph == 0 ? o.B : o.R) = Clamp16(xo);
        } else {
            // Green centre: the chroma of its row from west and east, that of its column
            // from north and south; diagonal green sites for the fallback.
            const int32_t gc = src.value;
            const int64_t ref = src.g;
            const Colour rowColour = ph == 1 ? kRed : kBlue, colColour = ph == 1 ? kBlue : kRed;
            static constexpr Site kDiagH[4] = {{-1, -1, Axis::Horizontal}, {1, 1, Axis::Horizontal},
                                               {1, -1, Axis::Horizontal}, {-1, 1, Axis::Horizontal}};
            static constexpr Site kDiagV[4] = {{-1, -1, Axis::Vertical}, {1, 1, Axis::Vertical},
                                               {1, -1, Axis::Vertical}, {-1, 1, Axis::Vertical}};
            // Column colour (north and south): horizontal set C2, vertical set B; the
            // diagonal sites take it from their left and right samples.
            int32_t n = AxialSlots(w, true, false, slots);
            const Simple cs = SimpleEstimate(w, slots, n, kDiagH, gc, 0);
            const int64_t xc = MissingColourEstimate(w, cs, kC2, kB, colColour, kGreen, ref);
            // Row colour (west and east): sets A and D2; the sites take it from above and below.
            n = AxialSlots(w, false, true, slots);
            const Simple rs = SimpleEstimate(w, slots, n, kDiagV, gc, 0);
            const int64_t xr = MissingColourEstimate(w, rs, kA, kD2, rowColour, kGreen, ref);
            (colColour == kBlue ? o.B : o.R) = Clamp16(xc);
            (rowColour == kBlue ? o.B : o.R) = Clamp16(xr);
        }
    };
    if (all) {
        for (int32_t x = x0; x < x1; ++x)
            pixel(x);
    } else {
        threads->ForEachJobItem(index, count, x1, pixel);
    }
}

} // namespace

namespace QanEMV16Kernels {

int64_t TrimmedDifferenceEstimate(const int32_t target[8], const int32_t base[8], int64_t ref, int32_t c,
                                  const QanEMV16MainParams& prm)
{
    int32_t d[8];
    int32_t s8 = 0;
    for (int32_t k = 0; k < 8; ++k) {
        d[k] = target[k] - base[k];
        s8 += d[k];
    }
    int32_t minPos = 0, maxPos = 0;
    if (d[1] <= d[0])
        minPos = 1;
    else
        maxPos = 1;
    for (int32_t k = 2; k < 8; ++k) {
        if (d[k] < d[minPos])
            minPos = k;
        else if (d[k] > d[maxPos])
            maxPos = k;
    }
    const int32_t m8 = static_cast<int32_t>(s8 / 8);
    int64_t t = prm.diffThreshold;
    if (c > 0) {
        if (prm.plainSpread)
            t += (c * 4095) / 255;
        else if (511 - std::abs(m8) > 0)
            t += ((c * (511 - std::abs(m8))) / 511) * 4095 / 255;
    }
    if (int64_t{d[maxPos]} - d[minPos] < t)
        return ref + m8;
    // Rescale each difference to the centre's level; a floor below 1 counts as 1.
    const int32_t floor = std::max(prm.ratioFloor, 1);
    const int64_t level = std::max<int64_t>(ref, floor);
    int64_t r[6];
    int32_t n = 0;
    if (level < (int64_t{1} << 19) && floor < 65536) {
        // |difference × level| < 2^36 with divisors below 2^16: the truncated double
        // quotients are exact (see Quotient); all eight in one pass, in pairs.
        double q[8];
        const double lv = static_cast<double>(level);
        for (int32_t k = 0; k < 8; ++k)
            q[k] = static_cast<double>(d[k]) * lv / static_cast<double>(std::max(base[k], floor));
        for (int32_t k = 0; k < 8; ++k)
            if (k != minPos && k != maxPos)
                r[n++] = static_cast<int64_t>(q[k]);
    } else {
        for (int32_t k = 0; k < 8; ++k)
            if (k != minPos && k != maxPos) {
                const int32_t divisor = std::max(base[k], floor);
                r[n++] = divisor < 65536 ? Quotient(int64_t{d[k]} * level, divisor) : int64_t{d[k]} * level / divisor;
            }
    }
    int64_t s6 = 0;
    int32_t lo = 0, hi = 0;
    for (int32_t k = 0; k < 6; ++k) {
        s6 += r[k];
        if (r[k] < r[lo])
            lo = k;
        if (r[k] > r[hi])
            hi = k;
    }
    if (r[hi] - r[lo] < t)
        return ref + s6 / 6;
    if (lo == hi)
        hi = lo == 0 ? 1 : 0;
    const int64_t s4 = s6 - r[lo] - r[hi];
    int32_t lo4 = -1, hi4 = -1;
    for (int32_t k = 0; k < 6; ++k) {
        if (k == lo || k == hi)
            continue;
        if (lo4 < 0 || r[k] < r[lo4])
            lo4 = k;
        if (hi4 < 0 || r[k] > r[hi4])
            hi4 = k;
    }
    if (r[hi4] - r[lo4] < t)
        return ref + s4 / 4;
    return ref + (s4 - r[lo4] - r[hi4]) / 2;
}

void MainMV16(_QANEMV1xPIXEL* dst, const _QANEMV16PPIXEL* const* rows, int32_t x0, int32_t x1, int32_t phase,
              const QanEMV16MainParams& params)
{
    MainKernel(dst, rows, x0, x1, phase, params, nullptr, 0, 1, true);
}

void MainMV18SR(_QANEMV1xSRPIXEL* dst, const _QANEMV16SRPPIXEL* const* rows, int32_t x0, int32_t x1, int32_t phase,
                const QanEMV16MainParams& params)
{
    MainKernel(dst, rows, x0, x1, phase, params, nullptr, 0, 1, true);
}

} // namespace QanEMV16Kernels

// --- Stage classes ------------------------------------------------------------------

namespace {

bool Is2x2Bayer(int32_t pattern)
{
    return pattern >= 0 && pattern <= 3;
}

} // namespace

template <class I, int32_t IF, class O, int32_t OF>
int16_t QanEISDevelopDemosaicMV16PreprocessBaseT<I, IF, O, OF>::SetFlatThreshold(int32_t level)
{
    m_FlatThreshold = std::clamp(level, kMinFlatThreshold, kMaxFlatThreshold);
    return 0;
}

template <class I, int32_t IF, class O, int32_t OF>
int16_t QanEISDevelopDemosaicMV16PreprocessBaseT<I, IF, O, OF>::GetCacheManKey(QanZCacheManKey* key,
                                                                                QanZCacheManKey* areaKey,
                                                                                QanZRect* rect)
{
    const int16_t result = this->GetSrcCacheManKey(key, areaKey, rect);
    if (result != 0 || !key)
        return result;
    QanZCacheManKey own;
    own.AddInt(GetClassID());
    own.AddInt(static_cast<int32_t>(GetVariant()));
    own.AddInt(m_FlatThreshold);
    if (QanEAddStageKey(key, areaKey, rect, own))
        QanEGrowRect(rect, 2, 2);
    return result;
}

template <class I, int32_t IF, class O, int32_t OF>
int16_t QanEISDevelopDemosaicMV16PreprocessBaseT<I, IF, O, OF>::StartDemosaic(int32_t* marginX, int32_t* marginY,
                                                                               int32_t)
{
    if (!Is2x2Bayer(QanEImageServerFilter::GetBayerPattern()))
        return QANE_REPORT(-1, "QanEISDevelopDemosaicMV16Preprocess::StartDemosaic");
    *marginX = GetMargin();
    *marginY = GetMargin();
    PrepareGains();
    return 0;
}

template <class I, int32_t IF, class O, int32_t OF>
int16_t QanEISDevelopDemosaicMV16MainBaseT<I, IF, O, OF>::SetThresholds(int32_t diffThreshold, int32_t voteThreshold)
{
    m_DiffThreshold = std::max(diffThreshold, kMinThreshold);
    m_VoteThreshold = std::max(voteThreshold, kMinThreshold);
    return 0;
}

template <class I, int32_t IF, class O, int32_t OF>
int16_t QanEISDevelopDemosaicMV16MainBaseT<I, IF, O, OF>::GetCacheManKey(QanZCacheManKey* key, QanZCacheManKey* areaKey,
                                                                          QanZRect* rect)
{
    const int16_t result = this->GetSrcCacheManKey(key, areaKey, rect);
    if (result != 0 || !key)
        return result;
    QanZCacheManKey own;
    own.AddInt(GetClassID());
    own.AddInt(static_cast<int32_t>(GetVariant()));
    own.AddInt(m_DiffThreshold);
    own.AddInt(m_VoteThreshold);
    own.AddBool(m_FastMode != 0);
    if (QanEAddStageKey(key, areaKey, rect, own))
        QanEGrowRect(rect, 3, 3);
    return result;
}

template <class I, int32_t IF, class O, int32_t OF>
int16_t QanEISDevelopDemosaicMV16MainBaseT<I, IF, O, OF>::StartDemosaic(int32_t* marginX, int32_t* marginY, int32_t)
{
    if (!Is2x2Bayer(QanEImageServerFilter::GetBayerPattern()))
        return QANE_REPORT(-1, "QanEISDevelopDemosaicMV16::StartDemosaic");
    *marginX = 3;
    *marginY = 3;
    return 0;
}

template <class I, int32_t IF, class O, int32_t OF>
int16_t QanEISDevelopDemosaicMV16MainBaseT<I, IF, O, OF>::DemosaicLine(
    O* dst, typename QanEISDevelopDemosaicBaseT<I, IF, O, OF>::SrcRows rows, int32_t width, int32_t phase,
    uint32_t* side, int32_t index, int32_t count)
{
    // One profiler per variant, all with the MV16 label.
    static QanYPerformanceProfiler s_Profilers[4] = {
        QanYPerformanceProfiler("QanEISDevelopDemosaicMV16::DemosaicLine() : 処理時間"),
        QanYPerformanceProfiler("QanEISDevelopDemosaicMV16::DemosaicLine() : 処理時間"),
        QanYPerformanceProfiler("QanEISDevelopDemosaicMV16::DemosaicLine() : 処理時間"),
        QanYPerformanceProfiler("QanEISDevelopDemosaicMV16::DemosaicLine() : 処理時間")};
    const QanEMV16Variant variant = GetVariant();
    const int32_t which = variant == QanEMV16Variant::MV16 ? 0 : variant == QanEMV16Variant::MV17 ? 1
                          : variant == QanEMV16Variant::MV18                                    ? 2
                                                                                                : 3;
    QanYPerformanceProfilerScope scope(QanYPerformanceProfiler::IsProfiling() ? &s_Profilers[which] : nullptr);
    if (width > 0)
        scope.m_Loops = width;
    const QanEMV16MainParams params{m_DiffThreshold, m_VoteThreshold, m_FastMode != 0,
                                    variant == QanEMV16Variant::MV17};
    MainKernel(dst, rows, 0, width, phase, params, this, index, count, false);
    if (side) {
        this->ForEachJobItem(index, count, width, [&](int32_t x) {
            const _QANEMV1xPIXEL& o = Out(dst[x]);
            side[x] = QanEMV16Kernels::SideMapEntry(o.N, o.C, o.V, o.S);
        });
    }
    return 0;
}

template class QanEISDevelopDemosaicMV16PreprocessBaseT<uint16_t, 17, _QANEMV16PPIXEL, 4002>;
template class QanEISDevelopDemosaicMV16PreprocessBaseT<_QANEPIXEL_BAYER_SR, 47, _QANEMV16SRPPIXEL, 4003>;
template class QanEISDevelopDemosaicMV16MainBaseT<_QANEMV16PPIXEL, 4002, _QANEMV1xPIXEL, 4010>;
template class QanEISDevelopDemosaicMV16MainBaseT<_QANEMV16SRPPIXEL, 4003, _QANEMV1xSRPIXEL, 4011>;
