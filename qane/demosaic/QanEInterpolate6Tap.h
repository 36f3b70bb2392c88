#pragma once
// Six-tap midpoint interpolation of equally spaced samples and its detail test,
// shared by the up-scaling filter and the grid conversions. Integer arithmetic on
// 32-bit values; every division truncates toward zero.
#include <cstdint>
#include <cstdlib>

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
