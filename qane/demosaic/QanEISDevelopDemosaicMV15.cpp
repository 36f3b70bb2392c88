// Kernels and stage classes of the MV15 demosaic pair. Integer arithmetic, every
// division truncating; tolerances and rescaled differences are formed in 64 bits
// so that any level and any 16-bit sample stay exact.
#include "qane/demosaic/QanEISDevelopDemosaicMV15.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>

#include "qane/demosaic/QanEISDevelopDemosaicMV16.h"
#include "qane/demosaic/QanEMVClassify.h"

namespace {

using QanEMVClassify::Gap;
using QanEMVClassify::Inside;
using QanEMVClassify::Of;
using Pair = QanEMVClassify::Range;

// The 3 × 3 samples around a site and the level.
struct Nine {
    int32_t Z, U, D, L, R, UL, UR, DL, DR;
    int64_t m;
    int64_t Tol(int32_t t) const { return m / 4 + t * m / 4095; }
};

struct Scores {
    int32_t c = 0, v = 128, s = 128;
};

inline void VPlus(Scores& r, int32_t x)
{
    r.v = QanEMVClassify::Plus(x);
}
inline void VMinus(Scores& r, int32_t x)
{
    r.v = QanEMVClassify::Minus(x);
}
inline void SPlus(Scores& r, int32_t x)
{
    r.s = QanEMVClassify::Plus(x);
}
inline void SMinus(Scores& r, int32_t x)
{
    r.s = QanEMVClassify::Minus(x);
}

// The diagonal measures: steps across the site left to right (hg) and top to
// bottom (vg), one diagonal within the other (fin, rin), the diagonals apart (dg).
struct Diagonals {
    int32_t hg, vg, fin, rin, dg;
};
Diagonals DiagonalMeasures(const Nine& n)
{
    return Diagonals{Gap(Of(n.UL, n.DL), Of(n.UR, n.DR)), Gap(Of(n.UL, n.UR), Of(n.DL, n.DR)),
                     Inside(Of(n.UL, n.DR), Of(n.UR, n.DL)), Inside(Of(n.UR, n.DL), Of(n.UL, n.DR)),
                     Gap(Of(n.UL, n.DR), Of(n.UR, n.DL))};
}

void Balance(const Nine& n, Scores& r)
{
    r.v = std::clamp(128 + std::abs((n.UL + n.DL) - (n.UR + n.DR)) - std::abs((n.UL + n.UR) - (n.DL + n.DR)), 65, 191);
}

// The scores of a site with structure A > 0 (strong above 64).
void Structured(const Nine& n, const Diagonals& d, int32_t a, Scores& r)
{
    r.c = std::min(a, 255);
    if (a > 64) {
        if (d.hg >= 64)
            VPlus(r, d.hg);
        else if (d.hg > 0)
            Balance(n, r);
        else if (d.vg >= 64)
            VMinus(r, d.vg);
        else if (d.vg > 0)
            Balance(n, r);
        else if (d.fin >= 64)
            SPlus(r, d.fin);
        else if (d.fin > 0)
            Balance(n, r);
        else if (d.rin >= 64)
            SMinus(r, d.rin);
        else
            Balance(n, r);
        return;
    }
    if (d.hg > 0)
        VPlus(r, d.hg);
    else if (d.vg > 0)
        VMinus(r, d.vg);
    else if (d.fin > 0)
        SPlus(r, d.fin);
    else if (d.rin > 0)
        SMinus(r, d.rin);
}

inline bool Within(int64_t spread, int64_t tol)
{
    return spread <= tol;
}

// Red or blue site; false when flat.
bool ClassifyChromaSite(const Nine& n, Scores& r)
{
    const Pair diag{std::min({n.UL, n.UR, n.DL, n.DR}), std::max({n.UL, n.UR, n.DL, n.DR})};
    const Pair axial{std::min({n.U, n.D, n.L, n.R}), std::max({n.U, n.D, n.L, n.R})};
    if (Within(diag.hi - diag.lo, n.Tol(n.UL)) && Within(axial.hi - axial.lo, n.Tol(n.U)))
        return false;
    const Diagonals d = DiagonalMeasures(n);
    const int32_t a = Gap(Of(n.U, n.D), Of(n.L, n.R));
    if (a > 0) {
        Structured(n, d, a, r);
        return true;
    }
    if (d.dg > 0)
        r.c = std::min(d.dg, 255);
    if (const int32_t t = Inside(Of(n.U, n.D), Of(n.L, n.R)); t > 0)
        VPlus(r, t);
    else if (const int32_t t2 = Inside(Of(n.L, n.R), Of(n.U, n.D)); t2 > 0)
        VMinus(r, t2);
    else if (const int32_t t3 = Gap(Of(n.U, n.R), Of(n.L, n.D)); t3 > 0)
        SPlus(r, t3);
    else if (const int32_t t4 = Gap(Of(n.U, n.L), Of(n.R, n.D)); t4 > 0)
        SMinus(r, t4);
    return true;
}

// Green site; false when flat.
bool ClassifyGreenSite(const Nine& n, Scores& r)
{
    const Pair diag{std::min({n.UL, n.UR, n.DL, n.DR}), std::max({n.UL, n.UR, n.DL, n.DR})};
    if (Within(diag.hi - diag.lo, n.Tol(n.UL)) && Within(std::abs(n.U - n.D), n.Tol(n.U)) &&
        Within(std::abs(n.L - n.R), n.Tol(n.L)) && Within(std::abs(n.UL - n.Z), n.Tol(n.Z) + std::abs(n.U - n.L) / 4))
        return false;
    const Diagonals d = DiagonalMeasures(n);
    const int32_t a = std::max(n.Z - diag.hi, diag.lo - n.Z);
    if (a > 0) {
        Structured(n, d, a, r);
        return true;
    }
    if (d.dg > 0)
        r.c = std::min(d.dg, 255);
    if (const int32_t t = Inside(Of(n.UL, n.Z, n.DR), Of(n.UR, n.DL)); t > 0)
        SPlus(r, t);
    else if (const int32_t t2 = Inside(Of(n.UR, n.Z, n.DL), Of(n.UL, n.DR)); t2 > 0)
        SMinus(r, t2);
    else if (d.hg > 0)
        VPlus(r, d.hg);
    else if (d.vg > 0)
        VMinus(r, d.vg);
    return true;
}

inline uint16_t Clamp16(int64_t v)
{
    return static_cast<uint16_t>(std::clamp<int64_t>(v, 0, 65535));
}

enum Word { kB, kG, kR };

} // namespace

namespace QanEMV15Kernels {

_QANEMV15PPIXEL Preprocess(const uint16_t* const* rows, int32_t x, int32_t phase, int32_t flatThreshold)
{
    const uint16_t* u = rows[-1];
    const uint16_t* c = rows[0];
    const uint16_t* d = rows[1];
    const Nine n{c[x], u[x], d[x], c[x - 1], c[x + 1], u[x - 1], u[x + 1], d[x - 1], d[x + 1], flatThreshold};
    const uint16_t z = c[x];
    _QANEMV15PPIXEL out{z, z, z, 1, 0, 128, 128};
    const int32_t p = QanEBayerPhaseAt(x, 0, phase);
    if (p < 0 || p > 3)
        return out;
    Scores s;
    const bool structured = p == 0 || p == 3 ? ClassifyChromaSite(n, s) : ClassifyGreenSite(n, s);
    if (!structured) {
        const auto avg4 = [](int32_t a, int32_t b, int32_t e, int32_t f) { return static_cast<uint16_t>((a + b + e + f) / 4); };
        if (p == 0 || p == 3) {
            out.g = avg4(n.U, n.D, n.L, n.R);
            (p == 0 ? out.b : out.r) = avg4(n.UL, n.UR, n.DL, n.DR);
        } else {
            out.g = static_cast<uint16_t>((n.UL + n.UR + n.DL + n.DR + 4 * n.Z) / 8);
            const uint16_t lr = static_cast<uint16_t>((n.L + n.R) / 2), ud = static_cast<uint16_t>((n.U + n.D) / 2);
            out.r = p == 1 ? lr : ud;
            out.b = p == 1 ? ud : lr;
        }
        return out;
    }
    out.n = 0;
    out.c = static_cast<uint8_t>(s.c);
    out.v = static_cast<uint8_t>(s.v);
    out.s = static_cast<uint8_t>(s.s);
    return out;
}

_QANEMV1xPIXEL Main(const _QANEMV15PPIXEL* const* rows, int32_t x, int32_t phase, int32_t diffThreshold,
                    int32_t ratioFloor, int32_t noiseThreshold)
{
    const auto at = [&](int32_t i, int32_t j) -> const _QANEMV15PPIXEL& { return rows[j][x + i]; };
    const auto word = [&](int32_t i, int32_t j, Word w) -> int32_t {
        const _QANEMV15PPIXEL& r = at(i, j);
        return w == kB ? r.b : w == kG ? r.g : r.r;
    };
    const _QANEMV15PPIXEL& src = at(0, 0);
    _QANEMV1xPIXEL o{};
    o.B = src.b;
    o.G = src.g;
    o.R = src.r;
    o.N = src.n;
    o.C = src.c;
    o.V = src.v;
    o.S = src.s;
    const int32_t p = QanEBayerPhaseAt(x, 0, phase);
    const bool bayer = p >= 0 && p <= 3;
    const Word own = p == 0 ? kR : p == 3 ? kB : kG;
    uint16_t& ownOut = own == kR ? o.R : own == kB ? o.B : o.G;
    const int32_t h = noiseThreshold;
    if (h > 0 && bayer) {
        static constexpr int8_t kChroma[8][2] = {{0, -2}, {0, 2}, {-2, 0}, {2, 0}, {-2, -2}, {2, -2}, {-2, 2}, {2, 2}};
        static constexpr int8_t kGreen[8][2] = {{0, -2}, {0, 2}, {-2, 0}, {2, 0}, {-1, -1}, {1, -1}, {-1, 1}, {1, 1}};
        const auto& set = own == kG ? kGreen : kChroma;
        const int32_t z = word(0, 0, own);
        int32_t k = 0, sum = 0, all = 0, above = 0, below = 0;
        for (const auto& q : set) {
            const int32_t nk = word(q[0], q[1], own);
            all += nk;
            above += z > nk;
            below += z < nk;
            if (z - nk > -h && z - nk < h) {
                ++k;
                sum += nk;
            }
        }
        if (k > 0)
            ownOut = static_cast<uint16_t>((z + sum) / (k + 1));
        else if (src.n && (above == 8 || below == 8))
            ownOut = static_cast<uint16_t>(all / 8);
    }
    if (h > 0) {
        bool flat = true;
        for (int32_t j = -1; j <= 1 && flat; ++j)
            for (int32_t i = -1; i <= 1; ++i)
                flat = flat && at(i, j).n != 0;
        if (flat) {
            const auto six = [&](Word w, const int8_t (&q)[6][2]) {
                int32_t s = 0;
                for (const auto& e : q)
                    s += word(e[0], e[1], w);
                return static_cast<uint16_t>(s / 6);
            };
            static constexpr int8_t kAxisH[6][2] = {{-1, 0}, {1, 0}, {-1, -2}, {1, -2}, {-1, 2}, {1, 2}};
            static constexpr int8_t kAxisV[6][2] = {{0, -1}, {0, 1}, {-2, -1}, {2, -1}, {-2, 1}, {2, 1}};
            if (p == 0 || p == 3) {
                static constexpr int8_t kRing[8][2] = {{-1, -2}, {1, -2}, {-2, -1}, {2, -1},
                                                       {-2, 1},  {2, 1},  {-1, 2},  {1, 2}};
                int32_t s = 8 * o.G;
                for (const auto& e : kRing)
                    s += word(e[0], e[1], kG);
                o.G = static_cast<uint16_t>(s / 16);
            } else if (p == 1) {
                o.R = six(kR, kAxisH);
                o.B = six(kB, kAxisV);
            } else if (p == 2) {
                o.B = six(kB, kAxisH);
                o.R = six(kR, kAxisV);
            }
        }
    }
    if (src.n)
        return o;

    int32_t sumV = 0, minV = 255, maxV = 0, sumS = 0, minS = 255, maxS = 0;
    for (int32_t j = -1; j <= 2; ++j)
        for (int32_t i = -1; i <= 2; ++i) {
            const _QANEMV15PPIXEL& r = at(i, j);
            sumV += r.v;
            minV = std::min<int32_t>(minV, r.v);
            maxV = std::max<int32_t>(maxV, r.v);
            sumS += r.s;
            minS = std::min<int32_t>(minS, r.s);
            maxS = std::max<int32_t>(maxS, r.s);
        }
    int32_t v, s;
    QanEMV16Kernels::RefinedDirections(sumV, minV, maxV, sumS, minS, maxS, &v, &s);
    o.V = static_cast<uint8_t>(v);
    o.S = static_cast<uint8_t>(s);
    int32_t total = 0, count = 0, high = 0;
    for (int32_t j = -2; j <= 2; ++j)
        for (int32_t i = -2; i <= 2; ++i) {
            const int32_t c = at(i, j).c;
            total += c;
            if (c > 40) {
                ++count;
                high += c;
            }
        }
    const int32_t c = QanEMV16Kernels::RefinedStructure(total, count, high);
    o.C = static_cast<uint8_t>(c);
    if (!bayer)
        return o;

    const QanEMV16MainParams params{diffThreshold, 0, false, false, ratioFloor};
    const auto estimate = [&](const QanEMV16Kernels::PairSet& hs, const QanEMV16Kernels::PairSet& vs, Word target,
                              Word base, int64_t ref) {
        const auto trimmed = [&](const QanEMV16Kernels::PairSet& set) {
            int32_t t[8], b[8];
            for (int32_t k = 0; k < 8; ++k) {
                t[k] = word(set.t[k][0], set.t[k][1], target);
                b[k] = word(set.b[k][0], set.b[k][1], base);
            }
            return QanEMV16Kernels::TrimmedDifferenceEstimate(t, b, ref, c, params);
        };
        const int64_t xh = trimmed(hs);
        const int64_t xv = v > 0 ? trimmed(vs) : 0;
        return ((256 - v) * xh + v * xv) / 256;
    };
    namespace K = QanEMV16Kernels;
    switch (p) {
    case 0: {
        const int64_t g = estimate(K::kA, K::kB, kG, kR, o.R);
        o.B = Clamp16(estimate(K::kC, K::kD, kB, kG, g));
        o.G = Clamp16(g);
        break;
    }
    case 3: {
        const int64_t g = estimate(K::kA, K::kB, kG, kB, o.B);
        o.R = Clamp16(estimate(K::kC, K::kD, kR, kG, g));
        o.G = Clamp16(g);
        break;
    }
    case 1: {
        const int64_t b = estimate(K::kC2, K::kB, kB, kG, o.G);
        o.R = Clamp16(estimate(K::kA, K::kD2, kR, kG, o.G));
        o.B = Clamp16(b);
        break;
    }
    default: {
        const int64_t b = estimate(K::kA, K::kD2, kB, kG, o.G);
        o.R = Clamp16(estimate(K::kC2, K::kB, kR, kG, o.G));
        o.B = Clamp16(b);
        break;
    }
    }
    return o;
}

} // namespace QanEMV15Kernels

namespace {

bool Is2x2Bayer(int32_t pattern)
{
    return pattern >= 0 && pattern <= 3;
}

} // namespace

int16_t QanEISDevelopDemosaicMV15Preprocess::StartDemosaic(int32_t* marginX, int32_t* marginY, int32_t)
{
    if (!Is2x2Bayer(QanEImageServerFilter::GetBayerPattern()))
        return QANE_REPORT(-1, "QanEISDevelopDemosaicMV15Preprocess::StartDemosaic");
    *marginX = 1;
    *marginY = 1;
    return 0;
}

int16_t QanEISDevelopDemosaicMV15Preprocess::DemosaicLine(_QANEMV15PPIXEL* dst, SrcRows rows, int32_t width,
                                                          int32_t phase, uint32_t* side, int32_t index, int32_t count)
{
    ForEachJobItem(index, count, width, [&](int32_t x) {
        dst[x] = QanEMV15Kernels::Preprocess(rows, x, phase, m_FlatThreshold);
        if (side)
            side[x] = QanEMV16Kernels::SideMapEntry(dst[x].n, dst[x].c, dst[x].v, dst[x].s);
    });
    return 0;
}

int16_t QanEISDevelopDemosaicMV15::StartDemosaic(int32_t* marginX, int32_t* marginY, int32_t)
{
    if (!Is2x2Bayer(QanEImageServerFilter::GetBayerPattern()))
        return QANE_REPORT(-1, "QanEISDevelopDemosaicMV15::StartDemosaic");
    *marginX = 2;
    *marginY = 2;
    return 0;
}

int16_t QanEISDevelopDemosaicMV15::DemosaicLine(_QANEMV1xPIXEL* dst, SrcRows rows, int32_t width, int32_t phase,
                                                uint32_t* side, int32_t index, int32_t count)
{
    ForEachJobItem(index, count, width, [&](int32_t x) {
        dst[x] = QanEMV15Kernels::Main(rows, x, phase, m_DiffThreshold, m_RatioFloor, m_NoiseThreshold);
        if (side)
            side[x] = QanEMV16Kernels::SideMapEntry(dst[x].N, dst[x].C, dst[x].V, dst[x].S);
    });
    return 0;
}
