#pragma once
// Measures on pairs of samples that the MV preprocess classifications share.
#include <algorithm>
#include <cstdint>

namespace QanEMVClassify {

// The range of two or three samples.
struct Range {
    int32_t lo, hi;
};
inline Range Of(int32_t a, int32_t b)
{
    return Range{std::min(a, b), std::max(a, b)};
}
inline Range Of(int32_t a, int32_t b, int32_t c)
{
    return Range{std::min({a, b, c}), std::max({a, b, c})};
}
// Positive when one range lies wholly above the other: their distance.
inline int32_t Gap(Range p, Range q)
{
    return std::max(p.lo - q.hi, q.lo - p.hi);
}
// Positive when p lies strictly within q: the smaller margin.
inline int32_t Inside(Range p, Range q)
{
    return std::min(p.lo - q.lo, q.hi - p.hi);
}
// Direction bytes around the neutral 128, kept within 1..255.
inline int32_t Plus(int32_t x)
{
    return std::min(128 + x, 255);
}
inline int32_t Minus(int32_t x)
{
    return std::max(128 - x, 1);
}

} // namespace QanEMVClassify
