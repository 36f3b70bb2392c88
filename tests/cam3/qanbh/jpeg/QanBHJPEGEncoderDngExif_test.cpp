// A DNG's metadata carried into an encoded JPEG: the output tag set of the DNG,
// its Exif segment and the encoder's stream, which exiftool reads.
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "qanbasiclibs/qanz/metadata/QanZJpegAppContainer.h"
#include "qanbasiclibs/qanz/metadata/QanZTiffExif.h"
#include "tests/cam3/qanbh/jpeg/JpegEncodeTestSupport.h"
#include "tests/support/TestData.h"
#include "tests/support/ToolOracle.h"

namespace {

std::string Exiftool(const std::filesystem::path& file, const std::string& tag)
{
    std::string v =
        testsupport::RunTool("exiftool -s3 -" + tag + " " + testsupport::ShellQuote(file.string())).output;
    while (!v.empty() && (v.back() == '\n' || v.back() == '\r'))
        v.pop_back();
    return v;
}

TEST(QanBHJPEGEncoderDngExif, DngConvertedToJpegKeepsItsExif)
{
    QAN_REQUIRE_TOOL("exiftool");
    QAN_REQUIRE_SAMPLE(dng, "dng/photoprism/canon_eos_6d.dng");
    QanZTiffExif source;
    ASSERT_EQ(source.ReadFile(dng.c_str()), 0);
    std::unique_ptr<QanZTiffExif> tags(
        source.MakeUpForJpeg(120, 90, 300, 300, 0, 0, nullptr, false, true, 1, 1, 0x0231, nullptr));
    ASSERT_TRUE(tags);
    QanZJpegAppContainer container;
    ASSERT_EQ(container.AddJfif(), 0);
    ASSERT_EQ(container.AddExifFromModel(tags.get()), 0);
    jpegenctest::EncodeOptions options;
    options.type = QanBHJPEGEncoder::kTypeExif420;
    options.container = &container;
    const jpegenctest::EncodeResult jpeg = jpegenctest::EncodeImage(jpegtest::Synthetic(120, 90), options);
    ASSERT_TRUE(jpeg.ok) << jpeg.error;
    testsupport::TempFolder folder;
    const auto path = folder / "from-dng.jpg";
    ASSERT_TRUE(testsupport::WriteWholeFile(path, jpeg.bytes));
    EXPECT_EQ(Exiftool(path, "EXIF:Make"), "Canon");
    EXPECT_EQ(Exiftool(path, "EXIF:Model"), "Canon EOS 6D");
    EXPECT_EQ(Exiftool(path, "EXIF:ExposureTime"), Exiftool(dng, "EXIF:ExposureTime"));
    EXPECT_EQ(Exiftool(path, "EXIF:FNumber"), Exiftool(dng, "EXIF:FNumber"));
    EXPECT_EQ(Exiftool(path, "EXIF:DateTimeOriginal"), Exiftool(dng, "EXIF:DateTimeOriginal"));
    EXPECT_EQ(Exiftool(path, "EXIF:ExifImageWidth"), "120");
}

} // namespace
