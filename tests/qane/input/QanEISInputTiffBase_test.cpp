// The TIFF input against libtiff's decoding (tiff2rgba), and its layout rules,
// reductions, refusals and strip-table checks on small built files.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "qane/input/QanEISInputTiffBase.h"
#include "qane/server/QanEImageInfo.h"
#include "qanbasiclibs/qany/storage/QanZStorageMemory.h"
#include "tests/qane/QaneTestSupport.h"
#include "tests/support/FileTreeSupport.h"
#include "tests/support/TestData.h"
#include "tests/support/TiffBuilder.h"
#include "tests/support/TiffStrips.h"
#include "tests/support/ToolOracle.h"

namespace {

constexpr int32_t kAny = QanEImageTypeDefine::PF_NODEFINE;
constexpr int32_t kPF32 = QanEImageTypeDefine::PF_BGR32;
constexpr int32_t kPF48 = QanEImageTypeDefine::PF_BGR48;
constexpr int32_t kPF64 = QanEImageTypeDefine::PF_BGR64;

// The whole image in the open format.
std::vector<uint8_t> ReadAll(QanEImageServer& server)
{
    const QanZRect r = server.GetImageRect();
    const int32_t w = r.right - r.left;
    const int32_t bpp = server.GetBytesPerPixel();
    std::vector<uint8_t> out(static_cast<size_t>(w) * (r.bottom - r.top) * bpp);
    EXPECT_EQ(server.OpenSequentialRead(nullptr, nullptr), 0);
    for (int32_t y = 0; y < r.bottom - r.top; ++y)
        EXPECT_EQ(server.GetLine(out.data() + static_cast<size_t>(y) * w * bpp), 0) << y;
    server.CloseSequentialRead();
    return out;
}

// libtiff's RGBA decoding of the file.
testsupport::TiffPixels LibtiffRgba(const std::filesystem::path& path)
{
    testsupport::TempFolder folder;
    const std::string out = (folder / "rgba.tif").string();
    const auto r = testsupport::RunTool("tiff2rgba -c none " + testsupport::ShellQuote(path.string()) + " " +
                                        testsupport::ShellQuote(out));
    EXPECT_EQ(r.exitCode, 0) << r.output;
    return testsupport::ReadUncompressedTiff(out);
}

#define REQUIRE_TIFF2RGBA()                                                                    \
    do {                                                                                       \
        if (!testsupport::ToolAvailable("tiff2rgba")) {                                        \
            if (testsupport::UnderCi())                                                        \
                FAIL() << "tiff2rgba missing";                                                 \
            GTEST_SKIP() << "tiff2rgba missing";                                               \
        }                                                                                      \
    } while (0)

TEST(QanEImageServerInputTiff, EightBitRgbEqualsLibtiff)
{
    REQUIRE_TIFF2RGBA();
    QAN_REQUIRE_SAMPLE(path, "tiff/8bit/image-tiff/rgb-3c-8b.tiff");
    QanEImageServerInputTiff input;
    ASSERT_EQ(input.OpenFile(path.c_str(), kAny), 0);
    EXPECT_EQ(input.GetPixelFormat(), kPF32);
    EXPECT_EQ(input.GetImageInfo()->GetSrcPixelFormat(), 25);
    const std::vector<uint8_t> ours = ReadAll(input);
    const testsupport::TiffPixels ref = LibtiffRgba(path);
    ASSERT_EQ(ref.samples, 4);
    ASSERT_EQ(ours.size(), ref.bytes.size());
    int32_t differences = 0;
    for (size_t i = 0; i < ours.size(); i += 4)
        differences += ours[i] != ref.bytes[i + 2] || ours[i + 1] != ref.bytes[i + 1] || ours[i + 2] != ref.bytes[i];
    EXPECT_EQ(differences, 0);
    // 16-bit lines of the same file scale each byte to the maximum.
    input.CloseFile();
    ASSERT_EQ(input.OpenFile(path.c_str(), kPF48), 0);
    const std::vector<uint8_t> wide = ReadAll(input);
    const uint16_t* w = reinterpret_cast<const uint16_t*>(wide.data());
    EXPECT_EQ(w[0], ref.bytes[2] * 255 / 255);
    EXPECT_EQ(w[2], ref.bytes[0]);
}

TEST(QanEImageServerInputTiff, SixteenBitRgbEqualsLibtiff)
{
    REQUIRE_TIFF2RGBA();
    for (const char* name : {"tiff/16bit/oiio-images-libtiffpic/flower-rgb-contig-16.tif",
                             "tiff/16bit/sharp/tifftag-photoshop.tiff"}) {
        QAN_REQUIRE_SAMPLE(path, name);
        QanEImageServerInputTiff input;
        ASSERT_EQ(input.OpenFile(path.c_str(), kAny), 0) << name;
        EXPECT_EQ(input.GetPixelFormat(), kPF64);
        const std::vector<uint8_t> ours = ReadAll(input);
        const testsupport::TiffPixels ref = LibtiffRgba(path);
        ASSERT_EQ(ours.size(), ref.bytes.size() * 2) << name;
        const uint16_t* s = reinterpret_cast<const uint16_t*>(ours.data());
        int32_t worst = 0;
        for (size_t p = 0; p < ref.bytes.size() / 4; ++p)
            for (int c = 0; c < 3; ++c) {
                const int32_t eight = (s[p * 4 + 2 - c] + 128) / 257;
                worst = std::max(worst, std::abs(eight - ref.bytes[p * 4 + c]));
            }
        EXPECT_LE(worst, 1) << name;
        input.CloseFile();
    }
}

// The file recompressed by libtiff's tiffcp with the given options.
std::string Recompressed(const std::filesystem::path& source, const std::filesystem::path& folder, const char* options,
                         const char* name)
{
    const std::string out = (folder / name).string();
    const auto r = testsupport::RunTool(std::string("tiffcp ") + options + " " + testsupport::ShellQuote(source.string()) +
                                        " " + testsupport::ShellQuote(out));
    EXPECT_EQ(r.exitCode, 0) << r.output;
    return out;
}

std::vector<uint8_t> ReadFile(const std::string& path, int32_t format)
{
    QanEImageServerInputTiff input;
    EXPECT_EQ(input.OpenFile(path.c_str(), format), 0) << path;
    if (input.GetPixelFormat() < 0)
        return {};
    std::vector<uint8_t> out = ReadAll(input);
    input.CloseFile();
    return out;
}

TEST(QanEImageServerInputTiff, LzwStripsEqualTheUncompressedImage)
{
    if (!testsupport::ToolAvailable("tiffcp")) {
        if (testsupport::UnderCi())
            FAIL() << "tiffcp missing";
        GTEST_SKIP() << "tiffcp missing";
    }
    testsupport::TempFolder folder;
    // 8-bit RGB, 16-bit RGB and 8-bit RGBA; one and several strips, with and
    // without horizontal differencing.
    for (const char* name : {"tiff/8bit/image-tiff/rgb-3c-8b.tiff",
                             "tiff/16bit/oiio-images-libtiffpic/flower-rgb-contig-16.tif",
                             "tiff/8bit/oiio-images-libtiffpic/strike.tif"}) {
        QAN_REQUIRE_SAMPLE(path, name);
        const std::string plain = Recompressed(path, folder.Path(), "-c none -r 1000000", "plain.tif");
        for (const char* options : {"-c lzw -r 1000000", "-c lzw:2 -r 7", "-c lzw:2 -r 1"}) {
            const std::string lzw = Recompressed(path, folder.Path(), options, "lzw.tif");
            for (int32_t format : {kAny, kPF48}) {
                const std::vector<uint8_t> expected = ReadFile(plain, format);
                ASSERT_FALSE(expected.empty()) << name;
                EXPECT_TRUE(ReadFile(lzw, format) == expected) << name << " " << options << " " << format;
            }
        }
    }
}

TEST(QanEImageServerInputTiff, LzwFileOfOtherProgramsEqualsLibtiff)
{
    REQUIRE_TIFF2RGBA();
    QAN_REQUIRE_SAMPLE(path, "tiff/8bit/oiio-images-libtiffpic/quad-lzw.tif");
    const std::vector<uint8_t> ours = ReadFile(path.string(), kAny);
    const testsupport::TiffPixels ref = LibtiffRgba(path);
    ASSERT_EQ(ours.size(), ref.bytes.size());
    int32_t differences = 0;
    for (size_t i = 0; i < ours.size(); i += 4)
        differences += ours[i] != ref.bytes[i + 2] || ours[i + 1] != ref.bytes[i + 1] || ours[i + 2] != ref.bytes[i];
    EXPECT_EQ(differences, 0);
}

TEST(QanEImageServerInputTiff, ReducedPreviewTakesEveryRthPixel)
{
    QAN_REQUIRE_SAMPLE(path, "tiff/16bit/oiio-images-libtiffpic/flower-rgb-contig-16.tif");
    QanEImageServerInputTiff full;
    ASSERT_EQ(full.OpenFile(path.c_str(), kPF32), 0);
    EXPECT_EQ(full.GetPixelMaxValue().R, 255);
    const std::vector<uint8_t> all = ReadAll(full);
    const int32_t fw = full.GetImageRect().right;
    QanEImageServerInputTiff small;
    small.SetMinReducedSize(20);
    ASSERT_EQ(small.OpenFile(path.c_str(), kPF32), 0);
    const int32_t r = small.GetReduction();
    ASSERT_GT(r, 1);
    const std::vector<uint8_t> reduced = ReadAll(small);
    const int32_t w = small.GetImageRect().right;
    for (int32_t y = 0; y < small.GetImageRect().bottom; y += 7)
        for (int32_t x = 0; x < w; x += 5)
            for (int j = 0; j < 4; ++j)
                ASSERT_EQ(reduced[(static_cast<size_t>(y) * w + x) * 4 + j],
                          all[(static_cast<size_t>(y) * r * fw + x * r) * 4 + j]);
}

TEST(QanEImageServerInputTiff, RefusedLayouts)
{
    const struct {
        const char* name;
        int16_t code;
    } cases[] = {
        {"tiff/16bit/oiio-images-libtiffpic/flower-rgb-planar-16.tif", -1},  // separate planes
        {"tiff/8bit/oiio-images-libtiffpic/quad-tile.tif", -1},
        {"tiff/8bit/oiio-images-libtiffpic/quad-jpeg.tif", -1},  // compression 7 in the file input
        {"tiff/16bit/oiio-images-libtiffpic/flower-rgb-contig-10.tif", -1},
    };
    for (const auto& c : cases) {
        QAN_REQUIRE_SAMPLE(path, c.name);
        QanEImageServerInputTiff input;
        EXPECT_EQ(input.OpenFile(path.c_str(), kAny), c.code) << c.name;
    }
}

// A one-strip TIFF of the given samples; photometric 0xFFFF leaves the tag out.
std::vector<uint8_t> BuildTiff(int32_t w, int32_t h, int32_t bits, int32_t samples, uint32_t photometric,
                               const std::vector<uint8_t>& pixels, int32_t countDelta = 0, uint32_t offsetShift = 0)
{
    testsupport::TiffBuilder b(false);
    const uint32_t data = b.AddData(pixels);
    using E = testsupport::TiffBuilder::Entry;
    std::vector<E> entries = {b.Long(256, {uint32_t(w)}), b.Long(257, {uint32_t(h)}),
                              b.Short(258, std::vector<uint32_t>(static_cast<size_t>(samples), bits)),
                              b.Short(259, {1})};
    if (photometric != 0xFFFF)
        entries.push_back(b.Short(262, {photometric}));
    entries.push_back(b.Long(273, {data + offsetShift}));
    entries.push_back(b.Short(277, {uint32_t(samples)}));
    entries.push_back(b.Long(278, {uint32_t(h)}));
    entries.push_back(b.Long(279, {uint32_t(static_cast<int32_t>(pixels.size()) + countDelta)}));
    b.SetFirst(b.AddIFD(entries));
    std::vector<uint8_t> bytes = b.Bytes();
    return bytes;
}

struct Opened {
    explicit Opened(std::vector<uint8_t> data) : bytes(std::move(data)), storage(bytes.data(), uint32_t(bytes.size()))
    {
    }
    std::vector<uint8_t> bytes;
    QanZStorageMemBrowse storage;
};

TEST(QanEImageServerInputTiff, GreyWithoutPhotometricIsMinIsBlackAsInLibtiff)
{
    std::vector<uint8_t> pixels = {0, 10, 200, 255};
    for (uint32_t photometric : {0xFFFFu, 1u, 0u}) {
        Opened f(BuildTiff(4, 1, 8, 1, photometric, pixels));
        QanEImageServerInputTiff input;
        ASSERT_EQ(input.OpenImage(&f.storage, kAny), 0);
        const std::vector<uint8_t> line = ReadAll(input);
        const uint8_t expected = photometric == 0 ? 255 : 0;
        EXPECT_EQ(line[0], expected) << photometric;
        EXPECT_EQ(line[8 + 1], photometric == 0 ? 55 : 200);
        if (photometric == 0xFFFF && testsupport::ToolAvailable("tiff2rgba")) {
            testsupport::TempFolder folder;
            const auto file = folder / "grey.tif";
            testsupport::WriteWholeFile(file, f.bytes);
            EXPECT_EQ(LibtiffRgba(file).bytes[0], expected);
        }
    }
}

TEST(QanEImageServerInputTiff, BilevelSpanReadsItsBytes)
{
    // 16 pixels: byte 0 = 0b00100100, byte 1 = 0b10000001; min-is-black.
    Opened f(BuildTiff(16, 1, 1, 1, 1, {0x24, 0x81}));
    QanEImageServerInputTiff input;
    ASSERT_EQ(input.OpenImage(&f.storage, kAny), 0);
    const QanZRect area(5, 0, 12, 1);
    std::vector<uint8_t> line(7 * 4);
    ASSERT_EQ(input.OpenSequentialRead(&area, nullptr), 0);
    ASSERT_EQ(input.GetLine(line.data()), 0);
    input.CloseSequentialRead();
    EXPECT_EQ(line[0], 255);  // bit 0x04 of byte 0
    EXPECT_EQ(line[4], 0);
    EXPECT_EQ(line[3 * 4], 255);  // column 8: bit 0x80 of byte 1
    EXPECT_EQ(line[4 * 4], 0);
}

TEST(QanEImageServerInputTiff, StripTablesAreCheckedAtOpen)
{
    std::vector<uint8_t> pixels(4 * 3 * 3, 9);
    {
        Opened f(BuildTiff(4, 3, 8, 3, 2, pixels, -1));  // byte count one short
        QanEImageServerInputTiff input;
        EXPECT_EQ(input.OpenImage(&f.storage, kAny), -1);
    }
    {
        Opened f(BuildTiff(4, 3, 8, 3, 2, pixels, 0, 0x10000));  // the strip lies past the file's end
        QanEImageServerInputTiff input;
        EXPECT_NE(input.OpenImage(&f.storage, kAny), 0);
    }
    {
        Opened f(BuildTiff(4, 3, 8, 3, 2, pixels));
        QanEImageServerInputTiff input;
        ASSERT_EQ(input.OpenImage(&f.storage, kAny), 0);
        EXPECT_EQ(ReadAll(input)[4 * 11], 9);
        EXPECT_EQ(input.OpenImage(&f.storage, kPF64), -1);
    }
}

TEST(QanEImageServerInputTiff, LzwStripsNeedTheirByteCountsInsideTheFile)
{
    // A valid LZW stream of 2 × 1 RGB pixels: clear, six literal bytes, end.
    const std::vector<uint8_t> codes = {0x80, 0x00, 0x20, 0x10, 0x00, 0x00, 0x02, 0x00, 0x40, 0x20, 0x10, 0x20};
    for (int variant = 0; variant < 3; ++variant) {
        testsupport::TiffBuilder b(false);
        const uint32_t data = b.AddData(codes);
        using E = testsupport::TiffBuilder::Entry;
        std::vector<E> entries = {b.Long(256, {2}), b.Long(257, {1}), b.Short(258, {8, 8, 8}), b.Short(259, {5}),
                                  b.Short(262, {2}), b.Long(273, {data}), b.Short(277, {3}), b.Long(278, {1})};
        if (variant == 1)
            entries.push_back(b.Long(279, {100000}));  // runs past the end of the file
        if (variant == 2)
            entries.push_back(b.Long(279, {uint32_t(codes.size())}));
        b.SetFirst(b.AddIFD(entries));
        Opened o(b.Bytes());
        QanEImageServerInputTiff input;
        EXPECT_EQ(input.OpenImage(&o.storage, kAny), variant == 2 ? 0 : -1) << variant;
    }
}

} // namespace
