// Kernels and stage classes of the MV10 demosaic pair. Integer arithmetic with
// truncating divisions; the scaled differences are formed in 64 bits.
#include "qane/demosaic/QanEISDevelopDemosaicMV10.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>

#include "qane/demosaic/QanEISDevelopDemosaicMV16.h"
#include "qane/demosaic/QanEMVClassify.h"

namespace {

using namespace QanEMVClassify;

struct Nine {
    int32_t x, up, down, left, right, ul, ur, dl, dr;
    int32_t Lap() const { return std::abs(2 * x - left - right) - std::abs(2 * x - up - down); }
};

struct Indicators {
    int32_t c = 0, v = 128, s = 128;
};

inline int32_t ClampByte(int32_t x)
{
    return x <= 0 ? 1 : x >= 256 ? 255 : x;
}

// The column step (c), row step (r) and diagonal insides (i1, i2) of the diagonals.
struct Steps {
    int32_t c, r, i1, i2;
};
Steps StepsOf(const Nine& n)
{
    return Steps{Gap(Of(n.ul, n.dl), Of(n.ur, n.dr)), Gap(Of(n.ul, n.ur), Of(n.dl, n.dr)),
                 Inside(Of(n.ul, n.dr), Of(n.ur, n.dl)), Inside(Of(n.ur, n.dl), Of(n.ul, n.dr))};
}

// The moderate rule: the first step that shows.
void Moderate(const Steps& t, Indicators& o)
{
    if (t.c > 0)
        o.v = Plus(t.c);
    else if (t.r > 0)
        o.v = Minus(t.r);
    else if (t.i1 > 0)
        o.s = Plus(t.i1);
    else if (t.i2 > 0)
        o.s = Minus(t.i2);
}

// The strong rule once the column step is known not to decide.
void StrongWithoutColumn(const Nine& n, const Steps& t, Indicators& o)
{
    if (t.c <= 0) {
        if (t.r >= 64) {
            o.v = Minus(t.r);
            return;
        }
        if (t.r <= 0) {
            if (t.i1 >= 64) {
                o.s = Plus(t.i1);
                return;
            }
            if (t.i1 <= 0 && t.i2 >= 64) {
                o.s = Minus(t.i2);
                return;
            }
        }
    }
    o.v = ClampByte(128 + n.Lap());
}

Indicators RedBlue(const Nine& n)
{
    Indicators o;
    const int32_t g = Gap(Of(n.up, n.down), Of(n.left, n.right));
    if (g <= 0) {
        if (const int32_t s = Gap(Of(n.ul, n.dr), Of(n.ur, n.dl)); s > 0)
            o.c = std::min(s, 255);
        if (const int32_t m = Inside(Of(n.up, n.down), Of(n.left, n.right)); m > 0)
            o.v = Plus(m);
        else if (const int32_t m2 = Inside(Of(n.left, n.right), Of(n.up, n.down)); m2 > 0)
            o.v = Minus(m2);
        else if (const int32_t p = Gap(Of(n.up, n.right), Of(n.down, n.left)); p > 0)
            o.s = Plus(p);
        else if (const int32_t q = Gap(Of(n.up, n.left), Of(n.down, n.right)); q > 0)
            o.s = Minus(q);
        return o;
    }
    o.c = std::min(g, 255);
    const Steps t = StepsOf(n);
    if (g > 64) {
        if (t.c >= 64)
            o.v = Plus(t.c);
        else
            StrongWithoutColumn(n, t, o);
    } else {
        Moderate(t, o);
    }
    return o;
}

Indicators Green(const Nine& n)
{
    Indicators o;
    const int32_t m = std::max(n.x - std::max({n.ul, n.ur, n.dl, n.dr}), std::min({n.ul, n.ur, n.dl, n.dr}) - n.x);
    const Steps t = StepsOf(n);
    if (m <= 0) {
        if (const int32_t s = Gap(Of(n.ul, n.dr), Of(n.ur, n.dl)); s > 0)
            o.c = std::min(s, 255);
        if (const int32_t a = Inside(Of(n.ul, n.x, n.dr), Of(n.ur, n.dl)); a > 0)
            o.s = Plus(a);
        else if (const int32_t u = Inside(Of(n.ur, n.x, n.dl), Of(n.ul, n.dr)); u > 0)
            o.s = Minus(u);
        else if (t.c > 0)
            o.v = Plus(t.c);
        else if (t.r > 0)
            o.v = Minus(t.r);
        return o;
    }
    o.c = std::min(m, 255);
    if (m > 64 && t.c <= 0)
        StrongWithoutColumn(n, t, o);
    else
        Moderate(t, o);
    return o;
}

// Sixteen (target, reference) positions as window indices 5 (row + 2) + column + 2.
struct Table {
    int8_t t[16];
    int8_t r[16];
};
constexpr int8_t W(int32_t row, int32_t col)
{
    return static_cast<int8_t>(5 * (row + 2) + col + 2);
}
constexpr Table kT1{{W(-2, -1), W(-2, 1), W(0, -1), W(0, -1), W(0, 1), W(0, 1), W(2, -1), W(2, 1), W(-1, 0),
                     W(-1, -2), W(-1, 0), W(-1, 2), W(1, -2), W(1, 0), W(1, 2), W(1, 0)},
                    {W(-2, 0), W(-2, 0), W(0, -2), W(0, 0), W(0, 0), W(0, 2), W(2, 0), W(2, 0), W(-2, 0), W(0, -2),
                     W(0, 0), W(0, 2), W(0, -2), W(0, 0), W(0, 2), W(2, 0)}};
constexpr Table kT2{{W(-1, -1), W(-1, -1), W(-1, 1), W(-1, 1), W(1, -1), W(1, -1), W(1, 1), W(1, 1), W(-1, -1),
                     W(-1, 1), W(-1, -1), W(-1, 1), W(1, -1), W(1, 1), W(1, -1), W(1, 1)},
                    {W(-1, -2), W(-1, 0), W(-1, 0), W(-1, 2), W(1, -2), W(1, 0), W(1, 0), W(1, 2), W(-2, -1),
                     W(-2, 1), W(0, -1), W(0, 1), W(0, -1), W(0, 1), W(2, -1), W(2, 1)}};
constexpr Table kT3{{W(-1, -2), W(-1, 0), W(-1, 0), W(-1, 2), W(1, -2), W(1, 0), W(1, 0), W(1, 2), W(-1, 0),
                     W(-1, -2), W(-1, 0), W(-1, 2), W(1, -2), W(1, 0), W(1, 2), W(1, 0)},
                    {W(-1, -1), W(-1, -1), W(-1, 1), W(-1, 1), W(1, -1), W(1, -1), W(1, 1), W(1, 1), W(-2, 0),
                     W(0, -2), W(0, 0), W(0, 2), W(0, -2), W(0, 0), W(0, 2), W(2, 0)}};
constexpr Table kT4{{W(-2, -1), W(-2, 1), W(0, -1), W(0, -1), W(0, 1), W(0, 1), W(2, -1), W(2, 1), W(-2, -1),
                     W(-2, 1), W(0, -1), W(0, 1), W(0, -1), W(0, 1), W(2, -1), W(2, 1)},
                    {W(-2, 0), W(-2, 0), W(0, -2), W(0, 0), W(0, 0), W(0, 2), W(2, 0), W(2, 0), W(-1, -1), W(-1, 1),
                     W(-1, -1), W(-1, 1), W(1, -1), W(1, 1), W(1, -1), W(1, 1)}};

struct Estimator {
    const uint16_t* window;
    int32_t v;
    int32_t level;
    int32_t flatLevel;
    bool scale;
    bool flat;

    int64_t operator()(const Table& table, int64_t b0)
    {
        flat = false;
        int64_t d[16];
        int64_t rows = 0, cols = 0;
        for (int32_t k = 0; k < 16; ++k) {
            d[k] = int64_t{window[table.t[k]]} - window[table.r[k]];
            (k < 8 ? rows : cols) += d[k];
        }
        const int64_t h = (rows * (256 - v) + cols * v) / 2048;
        if (level == 255)
            return b0 + h;
        const auto [lo, hi] = std::minmax_element(d, d + 16);
        if (*hi - *lo < flatLevel) {
            flat = true;
            return b0 + h;
        }
        if (scale) {
            const int64_t top = std::max<int64_t>(b0, 400);
            for (int32_t k = 0; k < 16; ++k)
                d[k] = d[k] * top / std::max<int32_t>(window[table.r[k]], 400);
        }
        // Rows tagged even, columns odd; the middle four of the sixteen.
        int64_t t[16];
        for (int32_t k = 0; k < 16; ++k)
            t[k] = 2 * d[k] + (k < 8 ? 0 : 1);
        std::nth_element(t, t + 6, t + 16);
        std::nth_element(t + 7, t + 9, t + 16);
        int64_t sum = 0, weights = 0;
        for (int32_t k = 6; k < 10; ++k) {
            const int64_t w = (t[k] & 1) ? v : 256 - v;
            sum += (t[k] >> 1) * w;
            weights += w;
        }
        const int64_t e = sum / weights;
        if (level == 0)
            return b0 + e;
        return b0 + ((255 - level) * e + level * h) / 255;
    }
};

inline uint16_t Clamp16(int64_t v)
{
    return static_cast<uint16_t>(std::clamp<int64_t>(v, 0, 65535));
}

} // namespace

namespace QanEMV10Kernels {

_QANEMV10PPIXEL Preprocess(const uint16_t* const* rows, int32_t x, int32_t site)
{
    const uint16_t* u = rows[-1];
    const uint16_t* c = rows[0];
    const uint16_t* d = rows[1];
    const Nine n{c[x], u[x], d[x], c[x - 1], c[x + 1], u[x - 1], u[x + 1], d[x - 1], d[x + 1]};
    Indicators o;
    if (site == 0 || site == 3)
        o = RedBlue(n);
    else if (site == 1 || site == 2)
        o = Green(n);
    return _QANEMV10PPIXEL{c[x], static_cast<uint8_t>(o.c), static_cast<uint8_t>(o.v), static_cast<uint8_t>(o.s), 0};
}

void Main(_QANEMV1xPIXEL* dst, const _QANEMV10PPIXEL* const* rows, int32_t width, int32_t phase, int32_t level,
          bool colorDiffScale, uint16_t* window)
{
    for (int32_t x = 0; x < width; ++x) {
        int32_t sumV = 0, minV = 255, maxV = 0, sumS = 0, minS = 255, maxS = 0;
        for (int32_t j = -1; j <= 1; ++j)
            for (int32_t i = -1; i <= 1; ++i) {
                const _QANEMV10PPIXEL& p = rows[j][x + i];
                sumV += p.V;
                minV = std::min<int32_t>(minV, p.V);
                maxV = std::max<int32_t>(maxV, p.V);
                sumS += p.S;
                minS = std::min<int32_t>(minS, p.S);
                maxS = std::max<int32_t>(maxS, p.S);
            }
        int32_t v, s;
        QanEMV16Kernels::RefinedDirections(sumV, minV, maxV, sumS, minS, maxS, &v, &s, 9);
        int32_t total = 0, count = 0, high = 0;
        for (int32_t j = -2; j <= 2; ++j)
            for (int32_t i = -2; i <= 2; ++i) {
                const int32_t c = rows[j][x + i].C;
                total += c;
                if (c > 40) {
                    ++count;
                    high += c;
                }
            }
        _QANEMV1xPIXEL& o = dst[x];
        std::memset(&o, 0, sizeof(o));
        o.C = static_cast<uint8_t>(QanEMV16Kernels::RefinedStructure(total, count, high));
        o.V = static_cast<uint8_t>(v);
        o.S = static_cast<uint8_t>(s);
    }
    // The window slides: base x holds row r, column c of pixel x at x + 5 (r + 2) + c + 2.
    for (int32_t x = 0; x < width; ++x) {
        for (int32_t c = x == 0 ? -2 : 2; c <= 2; ++c)
            for (int32_t r = -2; r <= 2; ++r)
                window[x + 5 * (r + 2) + c + 2] = rows[r][x + c].Raw;
        _QANEMV1xPIXEL& o = dst[x];
        Estimator estimate{window + x, o.V, o.C, level, colorDiffScale, false};
        const int32_t sample = rows[0][x].Raw;
        switch (QanEBayerPhaseAt(x, 0, phase)) {
        case 0:
        case 3: {
            const bool red = QanEBayerPhaseAt(x, 0, phase) == 0;
            const int64_t g = estimate(kT1, sample);
            const uint16_t other = Clamp16(estimate(kT2, g));
            o.G = Clamp16(g);
            (red ? o.R : o.B) = static_cast<uint16_t>(sample);
            (red ? o.B : o.R) = other;
            break;
        }
        case 1:
            o.G = static_cast<uint16_t>(sample);
            o.B = Clamp16(estimate(kT3, sample));
            o.R = Clamp16(estimate(kT4, sample));
            break;
        case 2:
            o.G = static_cast<uint16_t>(sample);
            o.B = Clamp16(estimate(kT4, sample));
            o.R = Clamp16(estimate(kT3, sample));
            break;
        default: break;
        }
        o.N = estimate.flat ? 1 : 0;
    }
}

} // namespace QanEMV10Kernels

namespace {

bool Is2x2Bayer(int32_t pattern)
{
    return pattern >= 0 && pattern <= 3;
}

} // namespace

int16_t QanEISDevelopDemosaicMV10Preprocess::StartDemosaic(int32_t* marginX, int32_t* marginY, int32_t)
{
    if (!Is2x2Bayer(QanEImageServerFilter::GetBayerPattern()))
        return QANE_REPORT(-1, "QanEISDevelopDemosaicMV10Preprocess::StartDemosaic");
    *marginX = 1;
    *marginY = 1;
    return 0;
}

int16_t QanEISDevelopDemosaicMV10Preprocess::DemosaicLine(_QANEMV10PPIXEL* dst, SrcRows rows, int32_t width,
                                                          int32_t phase, uint32_t* side, int32_t index, int32_t count)
{
    ForEachJobItem(index, count, width, [&](int32_t x) {
        dst[x] = QanEMV10Kernels::Preprocess(rows, x, QanEBayerPhaseAt(x, 0, phase));
        if (side)
            side[x] = uint32_t{dst[x].V} | uint32_t{dst[x].C} << 8 | uint32_t{dst[x].S} << 16 | 255u << 24;
    });
    return 0;
}

int16_t QanEISDevelopDemosaicMV10::StartDemosaic(int32_t* marginX, int32_t* marginY, int32_t width)
{
    if (!Is2x2Bayer(QanEImageServerFilter::GetBayerPattern()))
        return QANE_REPORT(-1, "QanEISDevelopDemosaicMV10::StartDemosaic");
    *marginX = 2;
    *marginY = 2;
    if (width < 0 || !m_Window.Alloc(width + 25, true))
        return QANE_REPORT(-1, "QanEISDevelopDemosaicMV10::StartDemosaic");
    return 0;
}

int16_t QanEISDevelopDemosaicMV10::EndDemosaic()
{
    m_Window.DeleteFunc();
    return 0;
}

int16_t QanEISDevelopDemosaicMV10::DemosaicLine(_QANEMV1xPIXEL* dst, SrcRows rows, int32_t width, int32_t phase,
                                                uint32_t* side, int32_t, int32_t)
{
    QanEMV10Kernels::Main(dst, rows, width, phase, m_RDLevel, m_ColorDiffScale, m_Window.GetData());
    if (side)
        for (int32_t x = 0; x < width; ++x)
            side[x] = uint32_t{dst[x].V} | uint32_t{dst[x].C} << 8 | uint32_t{dst[x].S} << 16 | 255u << 24;
    return 0;
}
