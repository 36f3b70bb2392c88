#include "qane/output/QanEImageOutputJpeg.h"

#include <gtest/gtest.h>

#include <cmath>
#include <sstream>

#include "qane/server/QanEImageInfo.h"
#include "tests/qane/output/OutputTestSupport.h"
#include "tests/support/ToolOracle.h"

namespace {

using outputtest::MakeSource;
using testsupport::RunTool;
using testsupport::ShellQuote;

// A smooth picture, so that the lossy round trip stays close.
uint16_t Smooth(int32_t x, int32_t y, int32_t c)
{
    return static_cast<uint16_t>(c == 3 ? 255 : (x * 2 + y * (c + 1)) % 256);
}

int16_t WriteJpeg(QanEImageOutputJpeg& out, QanEImageServer* source, const std::filesystem::path& path,
                  int32_t format, int32_t metadataMode, int32_t mpf, int32_t thumbnailMode = 2)
{
    out.SetSource(source);
    out.SetOutputFormat(format);
    out.SetMetadataMode(metadataMode);
    out.SetThumbnail(thumbnailMode, 160, 120);
    out.SetMpfMode(mpf);
    int16_t r = out.Open(path.c_str());
    if (r != 0)
        return r;
    r = out.DoOutput(nullptr, nullptr);
    out.Close();
    return r;
}

// Mean absolute difference of the decoded picture (djpeg to PPM) from Smooth.
double MeanError(const std::filesystem::path& jpeg, int32_t w, int32_t h)
{
    const auto ppm = jpeg.string() + ".ppm";
    const auto r = RunTool("djpeg -pnm -outfile " + ShellQuote(ppm) + " " + ShellQuote(jpeg.string()), true);
    EXPECT_EQ(r.exitCode, 0) << r.output;
    const auto bytes = testsupport::ReadWholeFile(ppm);
    const std::string header = "P6\n" + std::to_string(w) + " " + std::to_string(h) + "\n255\n";
    if (bytes.size() != header.size() + static_cast<size_t>(w) * h * 3 ||
        std::string(bytes.begin(), bytes.begin() + static_cast<std::ptrdiff_t>(header.size())) != header)
        return 1e9;
    double sum = 0;
    const uint8_t* p = bytes.data() + header.size();
    for (int32_t y = 0; y < h; ++y)
        for (int32_t x = 0; x < w; ++x)
            for (int32_t c : {2, 1, 0})
                sum += std::abs(static_cast<int>(*p++) - static_cast<int>(Smooth(x, y, c)));
    return sum / (static_cast<double>(w) * h * 3);
}

TEST(QanEImageOutputJpeg, SetJpegQualityChecksModeThenQuality)
{
    QanEImageOutputJpeg out;
    EXPECT_EQ(out.SetJpegQuality(101, 0), -3);
    EXPECT_EQ(out.SetJpegQuality(-1, 1), -3);
    EXPECT_EQ(out.SetJpegQuality(75, 2), -2);
    EXPECT_EQ(out.SetJpegQuality(75, 3), -1);
    EXPECT_EQ(out.m_nQuality, 75);
    EXPECT_EQ(out.SetJpegQuality(90, 1), 0);
    EXPECT_EQ(out.m_nQuality, 90);
    EXPECT_EQ(out.m_nParamMode, 1);
}

TEST(QanEImageOutputJpeg, SamplingCodesAndSecondImageSizes)
{
    EXPECT_EQ(QanEImageOutputJpeg::SamplingCode(28, 0), 0);
    EXPECT_EQ(QanEImageOutputJpeg::SamplingCode(29, 1), 1);
    EXPECT_EQ(QanEImageOutputJpeg::SamplingCode(30, 0), 2);
    EXPECT_EQ(QanEImageOutputJpeg::SamplingCode(28, 2), 16);
    EXPECT_EQ(QanEImageOutputJpeg::SamplingCode(29, 3), 4);
    EXPECT_EQ(QanEImageOutputJpeg::SamplingCode(30, 3), 32);
    EXPECT_EQ(QanEImageOutputJpeg::SamplingCode(-2, 0), 4);
    int32_t w, h;
    QanEImageOutputJpeg::SecondImageBox(1, QanZRect(0, 0, 6000, 4000), &w, &h);
    EXPECT_EQ(w, 640);
    EXPECT_EQ(h, 0);
    QanEImageOutputJpeg::SecondImageBox(2, QanZRect(0, 0, 4000, 6000), &w, &h);
    EXPECT_EQ(w, 0);
    EXPECT_EQ(h, 1080);
}

TEST(QanEImageOutputJpeg, FormatsDecodeCloseToTheSourceAndValidate)
{
    QAN_REQUIRE_TOOL("djpeg");
    QAN_REQUIRE_TOOL("exiftool");
    testsupport::TempFolder dir;
    auto source = MakeSource(32, 96, 64, Smooth);
    int n = 0;
    for (int32_t format : {28, 29, 30, -2}) {
        for (int32_t mode : {0, 3}) {
            QanEImageOutputJpeg out;
            out.SetJpegQuality(95, 1);
            const auto path = dir / ("j" + std::to_string(n++) + ".jpg");
            ASSERT_EQ(WriteJpeg(out, source.get(), path, format, mode, -1), 0) << format << "/" << mode;
            EXPECT_LT(MeanError(path, 96, 64), 3.0) << format << "/" << mode;
            const auto v = RunTool("exiftool -validate -warning -a " + ShellQuote(path.string()), true);
            EXPECT_NE(v.output.find("Validate                        : OK"), std::string::npos) << v.output;
            const auto exif = RunTool("exiftool -s -s -s -ExifVersion " + ShellQuote(path.string()), true);
            EXPECT_EQ(exif.output, mode == 3 ? "0220\n" : "") << format << "/" << mode;
        }
    }
}

TEST(QanEImageOutputJpeg, MpfIndexPointsAtTheSecondImage)
{
    QAN_REQUIRE_TOOL("exiftool");
    QAN_REQUIRE_TOOL("djpeg");
    testsupport::TempFolder dir;
    auto source = MakeSource(32, 900, 600, Smooth);
    QanEImageOutputJpeg out;
    out.SetJpegQuality(95, 1);
    const auto path = dir / "mpf.jpg";
    ASSERT_EQ(WriteJpeg(out, source.get(), path, 29, 3, 1), 0);
    const auto info = RunTool("exiftool -s -s -s -n -MPF:NumberOfImages -MPImageStart -MPImageLength " +
                                  ShellQuote(path.string()),
                              true);
    const auto file = testsupport::ReadWholeFile(path);
    std::istringstream lines(info.output);
    int64_t count = 0, start = 0, length = 0;
    lines >> count >> start >> length;
    ASSERT_EQ(count, 2) << info.output;
    // The second image starts with SOI where the index says (exiftool shows the
    // offset from the MPF header as a file position) and runs to the end.
    const int64_t at = start;
    ASSERT_LT(at + 1, static_cast<int64_t>(file.size()));
    EXPECT_EQ(file[at], 0xFF);
    EXPECT_EQ(file[at + 1], 0xD8);
    EXPECT_EQ(at + length, static_cast<int64_t>(file.size()));
    const std::vector<uint8_t> second(file.begin() + at, file.end());
    ASSERT_TRUE(testsupport::WriteWholeFile(dir / "second.jpg", second));
    EXPECT_LT(MeanError(path, 900, 600), 4.0);
    const auto size = RunTool("exiftool -s -s -s -ImageSize " + ShellQuote((dir / "second.jpg").string()), true);
    EXPECT_EQ(size.output, "640x426\n");
    const auto type = RunTool("exiftool -s -s -s -MPImageType " + ShellQuote(path.string()), true);
    EXPECT_EQ(type.output, "Large Thumbnail (VGA equivalent)\n");
    const auto v = RunTool("exiftool -validate -warning -a " + ShellQuote(path.string()), true);
    EXPECT_NE(v.output.find("Validate                        : OK"), std::string::npos) << v.output;
}

TEST(QanEImageOutputJpeg, NoMpfWithoutTheModeAndRefusedFormats)
{
    testsupport::TempFolder dir;
    auto source = MakeSource(32, 40, 30, Smooth);
    QanEImageOutputJpeg out;
    ASSERT_EQ(WriteJpeg(out, source.get(), dir / "plain.jpg", 28, 3, -1), 0);
    const auto file = testsupport::ReadWholeFile(dir / "plain.jpg");
    int64_t start;
    int32_t bytes;
    EXPECT_EQ(QanEFindMpfIndex(file.data(), static_cast<int64_t>(file.size()), &start, &bytes), -1);
    // A DQT before any MPF segment ends the scan.
    const uint8_t dqtFirst[] = {0xFF, 0xD8, 0xFF, 0xDB, 0x00, 0x04, 0, 0, 0xFF, 0xE2, 0x00, 0x08, 'M', 'P', 'F', 0, 1, 2};
    EXPECT_EQ(QanEFindMpfIndex(dqtFirst, sizeof dqtFirst, &start, &bytes), -1);
    const uint8_t mpfFirst[] = {0xFF, 0xD8, 0xFF, 0xE2, 0x00, 0x08, 'M', 'P', 'F', 0, 1, 2};
    ASSERT_EQ(QanEFindMpfIndex(mpfFirst, sizeof mpfFirst, &start, &bytes), 0);
    EXPECT_EQ(start, 10);
    EXPECT_EQ(bytes, 2);
    // Truncated segment lengths are refused.
    EXPECT_EQ(QanEFindMpfIndex(mpfFirst, 8, &start, &bytes), -1);

    auto wide = MakeSource(48, 8, 8);
    QanEImageOutputJpeg refused;
    EXPECT_EQ(WriteJpeg(refused, wide.get(), dir / "r.jpg", 29, 3, -1), -1);
    QanEImageOutputJpeg badFormat;
    EXPECT_EQ(WriteJpeg(badFormat, source.get(), dir / "r.jpg", 25, 3, -1), -1);
    EXPECT_FALSE(std::filesystem::exists(dir / "r.jpg"));
    QanEImageOutputJpeg thumb7;
    EXPECT_EQ(WriteJpeg(thumb7, source.get(), dir / "r.jpg", 29, 3, -1, 7), -1);
    EXPECT_FALSE(std::filesystem::exists(dir / "r.jpg"));
}

} // namespace
