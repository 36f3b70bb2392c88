#include "qane/develop/QanEISDevelopDemosaic43A.h"

#include <cstdlib>

int32_t QanEISDevelopDemosaic43A::GetBayerPattern()
{
    static constexpr int32_t kMapped[8] = {1, 0, 3, 2, 2, 3, 0, 1};
    const int32_t code = QanEImageServerFilter::GetBayerPattern();
    return code >= 4 && code <= 11 ? kMapped[code - 4] : -1;
}

int16_t QanEISDevelopDemosaic43A::StartDemosaic(int32_t* marginX, int32_t* marginY, int32_t)
{
    const int32_t code = QanEImageServerFilter::GetBayerPattern();
    if (code < 4 || code > 11)
        return -1;
    *marginX = 2;
    *marginY = 2;
    return 0;
}

int16_t QanEISDevelopDemosaic43A::DemosaicLine(uint16_t* dst, SrcRows rows, int32_t width, int32_t phase, uint32_t*,
                                               int32_t index, int32_t count)
{
    const uint16_t* r0 = rows[0];
    ForEachJobItem(index, count, width, [&](int32_t j) {
        const int32_t c = QanEBayerPhaseAt(j, 0, phase);
        if (c != 4 && c != 8) {
            dst[j] = r0[j];
            return;
        }
        const int32_t centre = r0[j];
        const int32_t nw = rows[-1][j - 1], ne = rows[-1][j + 1], sw = rows[1][j - 1], se = rows[1][j + 1];
        const int32_t a = std::abs(nw - se), b = std::abs(ne - sw);
        const int32_t wnw = 512 / (std::abs(rows[-2][j - 2] - centre) + a + 1) + 1;
        const int32_t wne = 512 / (std::abs(rows[-2][j + 2] - centre) + b + 1) + 1;
        const int32_t wsw = 512 / (std::abs(rows[2][j - 2] - centre) + b + 1) + 1;
        const int32_t wse = 512 / (std::abs(rows[2][j + 2] - centre) + a + 1) + 1;
        dst[j] = static_cast<uint16_t>((wnw * nw + wne * ne + wsw * sw + wse * se) / (wnw + wne + wsw + wse));
    });
    return 0;
}
