#pragma once
// Helpers of the scan tests: a sample JPEG decoded by the project's decoder into a
// 24-bit BGR TCCB served by QanEImageServerTccb, and synthetic sources.
#include <cstdint>
#include <memory>
#include <vector>

#include "qane/engine/QanE.h"
#include "qane/server/QanEImageServerTccb.h"
#include "qanbasiclibs/qanz/tccb/QanZTccb.h"
#include "qanbasiclibs/qanz/tccb/QanZTccbPixelsIO.h"
#include "tests/cam3/qanbh/jpeg/JpegTestSupport.h"
#include "tests/qane/develop/DevelopTestSupport.h"
#include "tests/support/TestData.h"

namespace scantest {

// A developed photograph as B, G, R bytes and the server over it.
struct DevelopedImage {
    int32_t width = 0;
    int32_t height = 0;
    std::vector<uint8_t> bgr;
    std::unique_ptr<QanEImageServerTccb> server;
};

// Decodes the JPEG and serves it from a TCCB (24-bit BGR); width 0 on failure.
inline DevelopedImage ServeJpeg(const std::vector<uint8_t>& bytes)
{
    DevelopedImage out;
    const jpegtest::DecodeResult decoded = jpegtest::DecodeLines(bytes);
    const jpegtest::Image& image = decoded.image;
    if (decoded.lines < image.height || image.width <= 0)
        return out;
    out.width = image.width;
    out.height = image.height;
    out.bgr.resize(static_cast<size_t>(image.width) * image.height * 3);
    for (int32_t y = 0; y < image.height; ++y)
        for (int32_t x = 0; x < image.width; ++x)
            for (int32_t c = 0; c < 3; ++c)
                out.bgr[(static_cast<size_t>(y) * image.width + x) * 3 + c] = image.Pixel(x, y)[2 - c];
    const QanZRect rect(0, 0, image.width, image.height);
    QanZTccb* tccb = QanE::CreateTccb(3, nullptr, 0);
    QanZTccbPixelsIO writer;
    if (writer.Open(tccb, 1, true, &rect) != 0) {
        tccb->DeleteSelf();
        out.width = 0;
        return out;
    }
    for (int32_t y = 0; y < image.height; ++y)
        writer.WriteRun(out.bgr.data() + static_cast<size_t>(y) * image.width * 3);
    writer.Close(nullptr);
    out.server = std::make_unique<QanEImageServerTccb>();
    const int32_t format = QanEImageTypeDefine::PF_BGR24;
    const _QANZPIXEL64 maximum{255, 255, 255, 255};
    const int16_t attached = out.server->AttachTccb(tccb, nullptr, nullptr, &maximum, &format, nullptr);
    tccb->DeleteSelf();
    if (attached != 0)
        out.width = 0;
    return out;
}

} // namespace scantest

// Decodes a sample JPEG into `var` (a DevelopedImage); skips (fails under CI) when
// the sample is missing, fails when it does not decode.
#define QAN_REQUIRE_DEVELOPED(var, relative)                                                  \
    scantest::DevelopedImage var;                                                            \
    do {                                                                                     \
        QAN_REQUIRE_SAMPLE(qanJpegPath, relative);                                           \
        var = scantest::ServeJpeg(testsupport::ReadWholeFile(qanJpegPath));                  \
        ASSERT_GT(var.width, 0) << relative;                                                 \
    } while (0)
