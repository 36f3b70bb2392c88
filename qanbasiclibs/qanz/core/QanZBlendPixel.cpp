#include "qanbasiclibs/qanz/core/QanZBlendPixel.h"

#include <algorithm>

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
