#include "qanbasiclibs/qanz/jpeg/QanBHJPEGEncoder.h"

#include <gtest/gtest.h>

#include "tests/qanbasiclibs/qanz/jpeg/JpegEncodeTestSupport.h"

namespace {

using jpegenctest::EncodeImage;
using jpegenctest::EncodeOptions;

TEST(QanBHJPEGEncoder, Smoke)
{
    QanBHJFDCT::SetMethod(QanBHJFDCT::kMethodFloat);
    const jpegtest::Image image = jpegtest::Synthetic(203, 157);
    for (int32_t mode : {1, 2, 4}) {
        EncodeOptions o;
        o.scanMode = mode;
        const auto r = EncodeImage(image, o);
        ASSERT_TRUE(r.ok) << r.error;
        testsupport::WriteWholeFile("/tmp/jpegenc_smoke/out" + std::to_string(mode) + ".jpg", r.bytes);
        const auto decoded = jpegtest::DecodeLines(r.bytes);
        EXPECT_GT(jpegtest::Psnr(decoded.image, image), 30.0);
    }
}

} // namespace
