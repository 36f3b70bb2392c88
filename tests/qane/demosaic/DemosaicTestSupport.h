#pragma once
// Helpers of the demosaic tests: a known colour image, its Bayer mosaic, and the
// error of a demosaiced image against the image.
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <utility>
#include <vector>

#include "qane/server/QanEImageBasicFunctions.h"
#include "qanbasiclibs/qanz/core/QanZTypes.h"

namespace demosaictest {

// A smooth colour field with a few hard edges (a disc, a diagonal band and
// vertical stripes), 12-bit values.
inline std::vector<_QANZPIXEL48> ColourImage(int32_t w, int32_t h)
{
    std::vector<_QANZPIXEL48> out(static_cast<size_t>(w) * h);
    for (int32_t y = 0; y < h; ++y)
        for (int32_t x = 0; x < w; ++x) {
            double r = 1600 + 900 * std::sin(x / 23.0) * std::cos(y / 31.0);
            double g = 2000 + 700 * std::cos((x + y) / 37.0);
            double b = 1200 + 800 * std::sin((x - 2 * y) / 41.0);
            const double dx = x - w * 0.4, dy = y - h * 0.5;
            if (dx * dx + dy * dy < (h * 0.25) * (h * 0.25)) {
                r = 3400 - r * 0.3;
                g = g * 0.6;
                b = 500 + b * 0.2;
            }
            if (std::abs(x - y - w / 3) < 6) {
                r *= 0.4;
                g *= 1.5;
                b *= 1.8;
            }
            if (x > w * 3 / 4 && (x / 4) % 2 == 0) {
                r = r * 0.5 + 1500;
                g = g * 0.7;
            }
            const auto q = [](double v) { return static_cast<uint16_t>(std::lround(std::fmin(std::fmax(v, 0), 4095))); };
            out[static_cast<size_t>(y) * w + x] = _QANZPIXEL48{q(b), q(g), q(r)};
        }
    return out;
}

inline uint16_t SiteSample(const _QANZPIXEL48& p, int32_t phase)
{
    return phase == 0 ? p.R : phase == 3 ? p.B : p.G;
}

inline std::vector<uint16_t> Mosaic(const std::vector<_QANZPIXEL48>& image, int32_t w, int32_t h, int32_t pattern)
{
    std::vector<uint16_t> out(image.size());
    for (int32_t y = 0; y < h; ++y)
        for (int32_t x = 0; x < w; ++x)
            out[static_cast<size_t>(y) * w + x] =
                SiteSample(image[static_cast<size_t>(y) * w + x], QanEBayerPhaseAt(x, y, pattern));
    return out;
}

// Mean absolute error per channel value over the pixels at least margin inside;
// rgb holds B, G, R triples of 16-bit values.
inline double MeanError(const std::vector<uint16_t>& rgb, const std::vector<_QANZPIXEL48>& truth, int32_t w, int32_t h,
                        int32_t margin)
{
    double sum = 0;
    int64_t n = 0;
    for (int32_t y = margin; y < h - margin; ++y)
        for (int32_t x = margin; x < w - margin; ++x) {
            const size_t i = static_cast<size_t>(y) * w + x;
            const _QANZPIXEL48& t = truth[i];
            sum += std::abs(rgb[3 * i] - t.B) + std::abs(rgb[3 * i + 1] - t.G) + std::abs(rgb[3 * i + 2] - t.R);
            n += 3;
        }
    return sum / static_cast<double>(n);
}

// Mean absolute error over the diagonal band of the test image and over its smooth
// part (the stripes at the right, a pattern near the sampling limit, left out).
inline std::pair<double, double> BandAndSmoothErrors(const std::vector<uint16_t>& rgb, const std::vector<_QANZPIXEL48>& truth,
                                              int32_t w, int32_t h)
{
    double e[2] = {0, 0};
    int32_t n[2] = {0, 0};
    for (int32_t y = 3; y < h - 3; ++y)
        for (int32_t x = 3; x < w * 3 / 4 - 2; ++x) {
            const size_t i = static_cast<size_t>(y) * w + x;
            const int32_t band = std::abs(x - y - w / 3) < 9 ? 0 : 1;
            e[band] += std::abs(rgb[3 * i] - truth[i].B) + std::abs(rgb[3 * i + 1] - truth[i].G) +
                       std::abs(rgb[3 * i + 2] - truth[i].R);
            n[band] += 3;
        }
    return {e[0] / n[0], e[1] / n[1]};
}

} // namespace demosaictest
