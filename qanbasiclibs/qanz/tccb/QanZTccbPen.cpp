// The anti-aliased pen dab: one round-capped stretch of a stroke painted into
// 4- or 8-byte pixels, each pixel covered by the part of its area that lies
// within the pen's radius of the segment.
#include <algorithm>
#include <cmath>
#include <cstring>

#include "qanbasiclibs/qanz/tccb/QanZSegmentDistance.h"
#include "qanbasiclibs/qanz/tccb/QanZTccb.h"

namespace {

// Coverage of a pixel whose centre lies o = distance - radius outside the
// pen's edge: the area of a disc of radius 0.5 (the pixel) on the inner side of
// a straight edge, relative to the disc's area.
double Coverage(double o)
{
    if (o < -0.5)
        return 1.0;
    const double m = std::fabs(o);
    const double t = std::sqrt(std::max(0.0, 0.25 - m * m));
    // Area of the segment cut off at distance m from the disc's centre.
    const double cut = (m != 0.0 ? 2.0 * std::atan(t / m) : M_PI) * 0.125 - t * m;
    const double share = cut / (M_PI / 4.0);
    return o >= 0 ? share : 1.0 - share;
}

template <class Channel, uint32_t Max>
bool Blend(uint8_t* pixel, const uint8_t* colour, double coverage)
{
    Channel p[4], c[4];
    std::memcpy(p, pixel, sizeof p);
    std::memcpy(c, colour, sizeof c);
    const uint32_t g = static_cast<uint32_t>(c[3] * coverage);
    Channel out[4];
    if (p[3] == 0) {
        out[0] = c[0];
        out[1] = c[1];
        out[2] = c[2];
        out[3] = static_cast<Channel>(g);
    } else {
        for (int32_t k = 0; k < 3; ++k)
            out[k] = static_cast<Channel>((uint64_t{g} * c[k] + uint64_t{Max - g} * p[k]) / Max);
        out[3] = static_cast<Channel>(std::max<uint32_t>(g, p[3]));
    }
    if (std::memcmp(out, p, sizeof p) == 0)
        return false;
    std::memcpy(pixel, out, sizeof out);
    return true;
}

} // namespace

int16_t QanZTccb::PaintPenDab(int32_t x, int32_t y, QanZPenSegment& segment, const void* colour, double width,
                              const QanZPoint* previous)
{
    if (!colour)
        return -1;
    // A pen narrower than a pixel paints nothing.
    if (!(width >= 1.0))
        return 0;
    const double r = width / 2.0;
    const int32_t k = std::max(1, static_cast<int32_t>(std::min(r + 0.5, 65536.0)));
    const int32_t bytes = GetPixelSize();
    const bool paints = bytes == 4 || bytes == 8;
    QanZTccbPixelBlock held;
    bool modified = false;
    int16_t failure = 0;
    const int64_t x0 = static_cast<int64_t>(x) - k, x1 = static_cast<int64_t>(x) + k;
    const int64_t y0 = static_cast<int64_t>(y) - k, y1 = static_cast<int64_t>(y) + k;
    for (int64_t py = std::max<int64_t>(y0, INT32_MIN); py <= std::min<int64_t>(y1, INT32_MAX) && failure == 0; ++py) {
        for (int64_t px = std::max<int64_t>(x0, INT32_MIN); px <= std::min<int64_t>(x1, INT32_MAX); ++px) {
            if (previous && std::llabs(previous->x - px) <= k && std::llabs(previous->y - py) <= k)
                continue;
            double d = 0.0, s = 0.0;
            segment.Measure(static_cast<double>(px), static_cast<double>(py), &d, &s);
            const double o = d - r;
            if (!(o < 0.5))
                continue;
            double c = Coverage(o);
            if (s != 0.0) {
                const double q = 1.0 - ((r + 0.5) - s);
                if (q >= 1.0)
                    continue;
                if (q > 0.0)
                    c *= 1.0 - q;
            }
            const int32_t ix = static_cast<int32_t>(px), iy = static_cast<int32_t>(py);
            if (paints) {
                const int32_t column = GetBlockColumn(ix), row = GetBlockRow(iy);
                if (held.m_Block < 0 || held.m_Column != column || held.m_Row != row) {
                    if (held.m_Block >= 0) {
                        failure = UnlockBlock(&held, modified);
                        if (failure != 0)
                            break;
                    }
                    modified = false;
                    failure = LockBlock(&held, column, row, true);
                    if (failure != 0)
                        break;
                }
                const int64_t left = static_cast<int64_t>(column) * m_BlockWidth;
                const int64_t top = static_cast<int64_t>(row) * m_BlockHeight;
                uint8_t* pixel = held.m_pData + ((iy - top) * m_BlockWidth + (ix - left)) * bytes;
                const auto* pen = static_cast<const uint8_t*>(colour);
                modified |= bytes == 4 ? Blend<uint8_t, 255>(pixel, pen, c) : Blend<uint16_t, 65535>(pixel, pen, c);
            }
            ExtendImageRect(ix, iy);
        }
    }
    if (held.m_Block >= 0) {
        const int16_t result = UnlockBlock(&held, modified);
        if (failure == 0)
            failure = result;
    }
    return failure;
}
