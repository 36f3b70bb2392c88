#pragma once
// Helpers of the filter-stage tests: real photographs decoded by the project's
// JPEG decoder as 48-bit BGR sources, and small synthetic sources.
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "tests/cam3/qanbh/jpeg/JpegTestSupport.h"
#include "tests/qane/develop/DevelopTestSupport.h"

namespace filtertest {

// A BGR48 image (three 16-bit samples per pixel, row-major).
struct Image48 {
    int32_t width = 0;
    int32_t height = 0;
    std::vector<uint16_t> bgr;
    uint16_t At(int32_t x, int32_t y, int32_t c) const { return bgr[(static_cast<size_t>(y) * width + x) * 3 + c]; }
};

// The part (x0, y0, w, h) of a JPEG file's image, each 8-bit sample v widened to
// v · 257; empty (width 0) when it cannot be decoded.
inline Image48 DecodeJpeg48(const std::vector<uint8_t>& bytes, int32_t x0, int32_t y0, int32_t w, int32_t h)
{
    Image48 out;
    const jpegtest::DecodeResult decoded = jpegtest::DecodeLines(bytes);
    const jpegtest::Image& image = decoded.image;
    if (decoded.lines < y0 + h || image.width < x0 + w)
        return out;
    out.width = w;
    out.height = h;
    out.bgr.resize(static_cast<size_t>(w) * h * 3);
    for (int32_t y = 0; y < h; ++y)
        for (int32_t x = 0; x < w; ++x)
            for (int32_t c = 0; c < 3; ++c)
                out.bgr[(static_cast<size_t>(y) * w + x) * 3 + c] =
                    static_cast<uint16_t>(image.Pixel(x0 + x, y0 + y)[2 - c] * 257);
    return out;
}

// A BGR48 server over an image.
inline std::unique_ptr<develtest::MosaicSource> Source48(const Image48& image)
{
    auto source = std::make_unique<develtest::MosaicSource>(image.width, image.height, image.bgr,
                                                            QanEImageTypeDefine::PF_BGR48, 3);
    source->m_Max = {65535, 65535, 65535, 0xFFFF};
    return source;
}

} // namespace filtertest

// Decodes part of a sample JPEG into `var` (an Image48); skips (fails under CI) when
// the sample is missing, fails when it does not decode.
#define QAN_REQUIRE_JPEG48(var, relative, x0, y0, w, h)                                          \
    filtertest::Image48 var;                                                                    \
    do {                                                                                        \
        QAN_REQUIRE_SAMPLE(qanJpegPath, relative);                                              \
        var = filtertest::DecodeJpeg48(testsupport::ReadWholeFile(qanJpegPath), x0, y0, w, h);  \
        ASSERT_GT(var.width, 0) << relative;                                                    \
    } while (0)
