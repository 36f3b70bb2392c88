#pragma once
// Six-tap midpoint interpolation of equally spaced samples and its detail test,
// shared by the up-scaling filter and the grid conversions. Integer arithmetic on
// 32-bit values; every division truncates toward zero.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>

// The value halfway between p2 and p3 (not limited).
inline int32_t Interpolate6Tap(int32_t p0, int32_t p1, int32_t p2, int32_t p3, int32_t p4, int32_t p5)
{
    const int32_t s1 = p0 - 2 * p1 + p2;
    const int32_t g1 = p1 - 2 * p2 + p3 - s1 / 4;
    const int32_t g2 = p2 - 2 * p3 + p4 - g1 / 4;
    const int32_t g3 = p3 - 2 * p4 + p5 - g2 / 4;
    const int32_t m2 = (g2 - g3 / 4) / 4;
    const int32_t m1 = (g1 - m2) / 4;
    return p2 + (((m2 - m1) / 2 + 3 * m1) / 2 - 2 * m1 - m2 + (p3 - p2)) / 2;
}

inline int32_t Interpolate6Tap(const int32_t* w)
{
    return Interpolate6Tap(w[0], w[1], w[2], w[3], w[4], w[5]);
}

// True when two neighbouring samples, or two samples two apart, differ by more
// than threshold (512 for the grid conversions, 32 for the up-scaling filter).
inline bool IsDetailed6(const int32_t* w, int32_t threshold = 512)
{
    for (int32_t i = 0; i < 5; ++i)
        if (std::abs(w[i] - w[i + 1]) > threshold)
            return true;
    for (int32_t i = 0; i < 4; ++i)
        if (std::abs(w[i] - w[i + 2]) > threshold)
            return true;
    return false;
}

// B, G and R (16-bit values at bytes 0, 2 and 4 of a record of `stride` bytes) of
// the centre of the cell whose top-left pixel is column c of row r; rows[k] is grid
// row k. Reads rows r - 2 .. r + 3 and columns c - 2 .. c + 3. Along the two rows
// bounding the cell, then across them, the six-tap midpoint is taken where the
// samples show detail (held within the four corners), the plain mean elsewhere.
// Nothing else of out is written.
inline void InterpolateCellCentre(uint8_t* out, int32_t c, int32_t r, const uint8_t* const* rows, int32_t stride)
{
    for (int32_t ch = 0; ch < 3; ++ch) {
        auto P = [&](int32_t dr, int32_t dc) {
            uint16_t v;
            std::memcpy(&v, rows[r + dr] + static_cast<ptrdiff_t>(c + dc) * stride + 2 * ch, 2);
            return static_cast<int32_t>(v);
        };
        auto along = [&](int32_t dr) {
            const int32_t a[6] = {P(dr, -2), P(dr, -1), P(dr, 0), P(dr, 1), P(dr, 2), P(dr, 3)};
            if (!IsDetailed6(a))
                return (a[2] + a[3]) >> 1;
            const int32_t t = Interpolate6Tap(a);
            return t < 0 ? 0 : t;
        };
        const int32_t h0 = along(0), h1 = along(1);
        const int32_t v[6] = {(P(-2, 0) + P(-2, 1)) >> 1, (P(-1, 0) + P(-1, 1)) >> 1, h0, h1,
                              (P(2, 0) + P(2, 1)) >> 1,   (P(3, 0) + P(3, 1)) >> 1};
        int32_t t;
        if (IsDetailed6(v)) {
            const int32_t lo = std::min({P(0, 0), P(0, 1), P(1, 0), P(1, 1)});
            const int32_t hi = std::max({P(0, 0), P(0, 1), P(1, 0), P(1, 1)});
            t = std::clamp(Interpolate6Tap(v), lo, hi);
        } else {
            t = std::min((h0 + h1) / 2, 65535);
        }
        const uint16_t value = static_cast<uint16_t>(t);
        std::memcpy(out + 2 * ch, &value, 2);
    }
}
