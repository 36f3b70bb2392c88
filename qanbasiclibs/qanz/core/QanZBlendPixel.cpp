#include "qanbasiclibs/qanz/core/QanZBlendPixel.h"

#include <algorithm>

#include "qanbasiclibs/qanz/core/QanZTypes.h"

uint8_t QanZBlendPixel48(int32_t t1, int32_t t2, int32_t t3, uint16_t* c1, uint16_t* c2, uint16_t* c3, uint8_t w)
{
    if (w == 0)
        return 0;
    const int32_t targets[3] = {t1, t2, t3};
    uint16_t* channels[3] = {c1, c2, c3};
    bool changed = false;
    for (int32_t k = 0; k < 3; ++k) {
        const int32_t t = std::clamp(targets[k], 0, 65535);
        const int32_t d = t - *channels[k];
        if (d == 0)
            continue;
        changed = true;
        if (w == 255) {
            *channels[k] = static_cast<uint16_t>(t);
            continue;
        }
        const int32_t step = (w * (d > 0 ? d : -d) + 254) / 255;
        *channels[k] = static_cast<uint16_t>(*channels[k] + (d > 0 ? step : -step));
    }
    return changed ? 3 : 0;
}

namespace {

// Source over target with alphas in 0..full: an opaque source or a clear target
// gives the source, a clear source the target, an opaque target the mix by the
// source's alpha; otherwise the general operator (alpha a + b - a b / full,
// colours weighted a full for the source and (full - a) b for the target).
template <class P>
P BlendOverFull(const P& target, const P& source, uint64_t full)
{
    const uint64_t a = source.A, b = target.A;
    if (a == full || b == 0)
        return source;
    if (a == 0)
        return target;
    P out = target;
    if (b == full) {
        const auto mix = [&](uint64_t s, uint64_t t) { return (a * s + (full - a) * t) / full; };
        out.B = static_cast<decltype(out.B)>(mix(source.B, target.B));
        out.G = static_cast<decltype(out.G)>(mix(source.G, target.G));
        out.R = static_cast<decltype(out.R)>(mix(source.R, target.R));
        return out;
    }
    const uint64_t ws = a * full, wt = (full - a) * b, sum = ws + wt;
    const auto mix = [&](uint64_t s, uint64_t t) { return (ws * s + wt * t) / sum; };
    out.B = static_cast<decltype(out.B)>(mix(source.B, target.B));
    out.G = static_cast<decltype(out.G)>(mix(source.G, target.G));
    out.R = static_cast<decltype(out.R)>(mix(source.R, target.R));
    out.A = static_cast<decltype(out.A)>(a + b - a * b / full);
    return out;
}

} // namespace

_QANZPIXEL32 _QANZPIXEL32::BlendOver(const _QANZPIXEL32& target, const _QANZPIXEL32& source)
{
    return BlendOverFull(target, source, 255);
}

_QANZPIXEL64 _QANZPIXEL64::BlendOver(const _QANZPIXEL64& target, const _QANZPIXEL64& source)
{
    return BlendOverFull(target, source, 65535);
}
