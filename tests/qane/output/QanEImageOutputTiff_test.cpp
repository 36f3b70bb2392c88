#include "qane/output/QanEImageOutputTiff.h"

#include <gtest/gtest.h>

#include "qane/output/QanEImageOutputDNG.h"
#include "tests/qane/output/OutputTestSupport.h"
#include "tests/support/ToolOracle.h"

namespace {

using outputtest::ExpectedRGB;
using outputtest::MakeSource;
using outputtest::StripBytes;
using testsupport::RunTool;
using testsupport::ShellQuote;

struct WriteSpec {
    int32_t format = 25;
    int32_t kind = 0;
    int32_t metadataMode = 3;
    int32_t thumbnailMode = 2;
};

int16_t Write(QanEImageOutputTiff& out, QanEImageServer* source, const std::filesystem::path& path,
              const WriteSpec& spec)
{
    out.SetSource(source);
    out.SetOutputFormat(spec.format);
    out.SetFileKind(spec.kind);
    out.SetMetadataMode(spec.metadataMode);
    out.SetThumbnail(spec.thumbnailMode, 160, 120);
    int16_t r = out.OpenStorage(path.c_str());
    if (r != 0)
        return r;
    r = out.DoOutput(nullptr, nullptr);
    out.Close();
    return r;
}

void ExpectTiffinfoAccepts(const std::filesystem::path& path)
{
    const auto result = RunTool("tiffinfo " + ShellQuote(path.string()), true);
    EXPECT_EQ(result.exitCode, 0) << result.output;
    EXPECT_EQ(result.output.find("Error"), std::string::npos) << result.output;
}

void ExpectExiftoolValidates(const std::filesystem::path& path)
{
    const auto result = RunTool("exiftool -validate -warning -a " + ShellQuote(path.string()), true);
    EXPECT_EQ(result.exitCode, 0) << result.output;
    EXPECT_NE(result.output.find("Validate                        : OK"), std::string::npos) << result.output;
}

TEST(QanEImageOutputTiff, BitsPerSampleAndSamplesFollowFormatAndSource)
{
    struct Case {
        int32_t format, pf, bits, samples;
    } cases[] = {{25, 32, 8, 3},  {25, 24, 8, 3},  {49, 48, 16, 3}, {49, 64, 16, 3}, {49, 32, 16, 3},
                 {-2, 32, 8, 3},  {-2, 48, 16, 3}, {-2, 16, 16, 1}, {16, 16, 16, 1}, {17, 17, 16, 1},
                 {16, 17, 16, 1}, {17, 16, 16, 1}, {25, 48, -1, 3}, {30, 32, -1, 3}, {-2, 24, -1, 3}};
    for (const Case& c : cases) {
        EXPECT_EQ(QanEImageOutputTiff::BitsPerSample(c.format, c.pf), c.bits) << c.format << "/" << c.pf;
        if (c.bits > 0) {
            EXPECT_EQ(QanEImageOutputTiff::SamplesPerPixel(c.format, c.pf), c.samples) << c.format << "/" << c.pf;
        }
    }
}

TEST(QanEImageOutputTiff, EightBitRowsReadBackEqualAndPassTiffinfo)
{
    QAN_REQUIRE_TOOL("tiffinfo");
    testsupport::TempFolder dir;
    // An odd width: each strip is 999 bytes, one zero byte after the last.
    auto source = MakeSource(32, 333, 9);
    QanEImageOutputTiff out;
    ASSERT_EQ(Write(out, source.get(), dir / "a.tif", {}), 0);
    QanZTiffExif model;
    EXPECT_EQ(StripBytes(dir / "a.tif", false, &model), ExpectedRGB(333, 9, 8));
    QanZBuffer<uint32_t> offsets, counts;
    ASSERT_EQ(model.GetStripOffsets(offsets, 0), 0);
    ASSERT_EQ(model.GetStripByteCounts(counts, 0), 0);
    ASSERT_EQ(counts.GetValidCount(), 9);
    for (int32_t i = 0; i < 9; ++i) {
        EXPECT_EQ(counts.GetData()[i], 999u);
        if (i > 0) {
            EXPECT_EQ(offsets.GetData()[i], offsets.GetData()[i - 1] + 999u);
        }
    }
    EXPECT_EQ(std::filesystem::file_size(dir / "a.tif"), offsets.GetData()[8] + 999u + 1u);
    EXPECT_EQ(model.GetIFDCount(), 2);
    EXPECT_EQ(model.GetImageWidth(1, false), 160);
    ExpectTiffinfoAccepts(dir / "a.tif");
    QAN_REQUIRE_TOOL("exiftool");
    ExpectExiftoolValidates(dir / "a.tif");
}

TEST(QanEImageOutputTiff, SixteenBitFormatsReadBackEqual)
{
    testsupport::TempFolder dir;
    {
        // Eight-bit samples scaled up: 128 becomes 128 × 65535 / 255.
        auto source = MakeSource(32, 4, 3, [](int32_t, int32_t, int32_t) -> uint16_t { return 128; });
        QanEImageOutputTiff out;
        ASSERT_EQ(Write(out, source.get(), dir / "s.tif", {49, 0, 0, 0}), 0);
        const auto bytes = StripBytes(dir / "s.tif");
        ASSERT_EQ(bytes.size(), 4u * 3u * 6u);
        EXPECT_EQ(bytes[0] | bytes[1] << 8, 32896);
    }
    {
        auto source = MakeSource(48, 31, 5);
        QanEImageOutputTiff out;
        ASSERT_EQ(Write(out, source.get(), dir / "w.tif", {49, 0, 2, 2}), 0);
        EXPECT_EQ(StripBytes(dir / "w.tif"), ExpectedRGB(31, 5, 16));
    }
}

TEST(QanEImageOutputTiff, SingleChannelSixteenBitHasOneSamplePerPixel)
{
    QAN_REQUIRE_TOOL("tiffinfo");
    testsupport::TempFolder dir;
    for (int32_t pf : {16, 17}) {
        for (int32_t format : {16, 17, -2}) {
            if (pf == 17 && format == -2)
                continue;
            auto source = MakeSource(pf, 21, 4);
            QanEImageOutputTiff out;
            const auto path = dir / ("g" + std::to_string(pf) + "_" + std::to_string(format + 10) + ".tif");
            ASSERT_EQ(Write(out, source.get(), path, {format, 0, 0, 0}), 0) << pf << "/" << format;
            QanZTiffExif model;
            const auto bytes = StripBytes(path, false, &model);
            EXPECT_EQ(model.GetSamplesPerPixel(0), 1);
            EXPECT_EQ(model.GetPhotometricInterpretation(0), 1);
            std::vector<uint8_t> expected;
            for (int32_t y = 0; y < 4; ++y)
                for (int32_t x = 0; x < 21; ++x) {
                    const uint16_t v = outputtest::Pattern(x, y, 0);
                    expected.push_back(static_cast<uint8_t>(v));
                    expected.push_back(static_cast<uint8_t>(v >> 8));
                }
            EXPECT_EQ(bytes, expected) << pf << "/" << format;
            ExpectTiffinfoAccepts(path);
        ExpectExiftoolValidates(path);
        }
    }
}

TEST(QanEImageOutputTiff, LzwStripsDecodeThroughLibtiff)
{
    QAN_REQUIRE_TOOL("tiffcp");
    testsupport::TempFolder dir;
    struct Case {
        int32_t pf, format, kind, height;
    } cases[] = {{32, 25, 112, 7}, {32, 25, 48, 7}, {48, 49, 48, 6}, {48, 49, 112, 1}};
    int n = 0;
    for (const Case& c : cases) {
        auto source = MakeSource(c.pf, 45, c.height);
        QanEImageOutputTiff out;
        const auto lzw = dir / ("l" + std::to_string(n) + ".tif");
        const auto plain = dir / ("p" + std::to_string(n++) + ".tif");
        ASSERT_EQ(Write(out, source.get(), lzw, {c.format, c.kind, 3, 2}), 0);
        QanZTiffExif model;
        model.SetMakerNotePass(false);
        ASSERT_EQ(model.ReadFile(lzw.c_str()), 0);
        EXPECT_EQ(model.GetCompression(0), 5);
        EXPECT_EQ(model.GetPredictor(0), c.kind == 48 ? 2 : -1);
        const auto r = RunTool("tiffcp -c none " + ShellQuote(lzw.string()) + " " + ShellQuote(plain.string()), true);
        ASSERT_EQ(r.exitCode, 0) << r.output;
        EXPECT_EQ(StripBytes(plain), ExpectedRGB(45, c.height, c.format == 25 ? 8 : 16)) << c.kind;
    }
}

TEST(QanEImageOutputTiff, RefusedModesAndFormatsLeaveTheTargetUntouched)
{
    testsupport::TempFolder dir;
    const auto path = dir / "keep.tif";
    ASSERT_TRUE(testsupport::WriteWholeFile(path, {1, 2, 3, 4}));
    auto source = MakeSource(32, 8, 8);
    {
        QanEImageOutputTiff out;
        EXPECT_EQ(Write(out, source.get(), path, {25, 0, 4, 0}), -1);
    }
    EXPECT_EQ(testsupport::ReadWholeFile(path), (std::vector<uint8_t>{1, 2, 3, 4}));
    {
        QanEImageOutputTiff out;
        EXPECT_EQ(Write(out, source.get(), path, {30, 0, 3, 0}), -1);
        EXPECT_EQ(out.DoOutput(nullptr, nullptr), -1);
    }
    EXPECT_EQ(testsupport::ReadWholeFile(path), (std::vector<uint8_t>{1, 2, 3, 4}));
    {
        QanEImageOutputTiff out;
        EXPECT_EQ(Write(out, source.get(), path, {25, 0, 3, 5}), -1);
    }
    EXPECT_EQ(testsupport::ReadWholeFile(path), (std::vector<uint8_t>{1, 2, 3, 4}));
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir.Path()), {}), 1) << "no temporary file left";
}

TEST(QanEImageOutputTiff, DngKindsPassRawIdentifyAndKeepEveryPixel)
{
    QAN_REQUIRE_TOOL("raw-identify");
    QAN_REQUIRE_TOOL("unprocessed_raw");
    testsupport::TempFolder dir;
    // 301 × 261: neither side a multiple of the tile, so the edge tiles are padded.
    const int32_t w = 301, h = 261;
    auto f = [](int32_t x, int32_t y, int32_t) -> uint16_t { return static_cast<uint16_t>((x * 7 + y * 13) % 4000); };
    for (int32_t kind : {266, 298}) {
        auto source = MakeSource(17, w, h, f, 4095);
        QanEImageOutputDNG out;
        QanZTiffExifDNGWriteInfo info;
        info.m_nCFAPatternCode = 0;
        info.m_nPhotometric = 32803;
        ASSERT_EQ(out.SetDNGWriteInfo(&info), 0);
        const auto path = dir / ("r" + std::to_string(kind) + ".dng");
        ASSERT_EQ(Write(out, source.get(), path, {17, kind, 3, 2}), 0) << kind;
        const auto id = RunTool("raw-identify -v " + ShellQuote(path.string()), true);
        EXPECT_EQ(id.exitCode, 0) << id.output;
        EXPECT_NE(id.output.find("DNG"), std::string::npos) << id.output;
        ExpectTiffinfoAccepts(path);
        ExpectExiftoolValidates(path);
        const auto raw = RunTool("cd " + ShellQuote(dir.Path().string()) + " && unprocessed_raw -T " +
                                     ShellQuote(path.filename().string()),
                                 true);
        ASSERT_EQ(raw.exitCode, 0) << raw.output;
        QanZTiffExif model;
        const auto bytes = StripBytes(dir / (path.filename().string() + ".tiff"), false, &model);
        ASSERT_EQ(model.GetImageWidth(0, false), w) << kind;
        ASSERT_EQ(bytes.size(), static_cast<size_t>(w) * h * 2) << kind;
        int32_t wrong = 0;
        for (int32_t y = 0; y < h; ++y)
            for (int32_t x = 0; x < w; ++x) {
                const size_t at = (static_cast<size_t>(y) * w + x) * 2;
                wrong += (bytes[at] | bytes[at + 1] << 8) != f(x, y, 0);
            }
        EXPECT_EQ(wrong, 0) << kind;
    }
}

TEST(QanEImageOutputTiff, DngRefusesKindsAndModesThatMakeNoModel)
{
    testsupport::TempFolder dir;
    auto bayer = MakeSource(17, 32, 32);
    auto rgb = MakeSource(48, 32, 32);
    struct Case {
        QanEImageServer* source;
        int32_t format, kind, mode;
    } cases[] = {{bayer.get(), 17, 162, 3}, {bayer.get(), 17, 266, 2}, {rgb.get(), 49, 130, 2},
                 {bayer.get(), 17, 130, 3}, {rgb.get(), 49, 298, 3}};
    for (const Case& c : cases) {
        QanEImageOutputDNG out;
        EXPECT_EQ(Write(out, c.source, dir / "x.dng", {c.format, c.kind, c.mode, 2}), -1) << c.kind << "/" << c.mode;
        EXPECT_FALSE(std::filesystem::exists(dir / "x.dng"));
    }
    EXPECT_EQ(QanEImageOutputDNG().SetDNGWriteInfo(nullptr), -1);
    QanZTiffExifDNGWriteInfo info;
    const uint16_t levels[4] = {1, 2, 3, 4};
    info.m_BlackLevel.Alloc(4, true);
    std::memcpy(info.m_BlackLevel.GetData(), levels, sizeof levels);
    QanEImageOutputDNG out;
    ASSERT_EQ(out.SetDNGWriteInfo(&info), 0);
    EXPECT_EQ(out.GetDNGWriteInfo()->m_BlackLevel.GetValidCount(), 4);
    EXPECT_EQ(out.GetDNGWriteInfo()->m_BlackLevel.GetData()[3], 4);
}

} // namespace
