#pragma once
// Helpers of the JPEG codec's tests: decoding through the storage facade into
// RGB images, djpeg and cjpeg as oracles (PPM/PGM through the shell), PSNR, and
// small synthetic pictures.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "cam3/qanbh/jpeg/QanBHJpegReadStorage.h"
#include "qanbasiclibs/qany/storage/QanZStorageMemory.h"
#include "tests/support/TestData.h"
#include "tests/support/ToolOracle.h"

namespace jpegtest {

// Pixels as R, G, B bytes, row after row.
struct Image {
    int32_t width = 0;
    int32_t height = 0;
    std::vector<uint8_t> rgb;

    uint8_t* Pixel(int32_t x, int32_t y) { return rgb.data() + (static_cast<size_t>(y) * width + x) * 3; }
    const uint8_t* Pixel(int32_t x, int32_t y) const { return rgb.data() + (static_cast<size_t>(y) * width + x) * 3; }
};

// A binary PPM (P6) or PGM (P5) of 8-bit samples; false for anything else.
inline bool ParsePnm(const std::string& bytes, Image* out)
{
    size_t i = 0;
    std::string fields[4];
    for (int f = 0; f < 4; ++f) {
        while (i < bytes.size() && (std::isspace(static_cast<unsigned char>(bytes[i])) || bytes[i] == '#')) {
            if (bytes[i] == '#')
                while (i < bytes.size() && bytes[i] != '\n')
                    ++i;
            else
                ++i;
        }
        while (i < bytes.size() && !std::isspace(static_cast<unsigned char>(bytes[i])))
            fields[f] += bytes[i++];
    }
    ++i;
    const bool colour = fields[0] == "P6";
    if ((!colour && fields[0] != "P5") || fields[3] != "255")
        return false;
    out->width = std::stoi(fields[1]);
    out->height = std::stoi(fields[2]);
    const size_t pixels = static_cast<size_t>(out->width) * out->height;
    if (bytes.size() - i < pixels * (colour ? 3 : 1))
        return false;
    out->rgb.resize(pixels * 3);
    for (size_t p = 0; p < pixels; ++p)
        for (int c = 0; c < 3; ++c)
            out->rgb[p * 3 + c] = static_cast<uint8_t>(bytes[i + (colour ? p * 3 + c : p)]);
    return true;
}

// djpeg's decode of a file with the given options; an empty image on failure.
inline Image RunDjpeg(const std::filesystem::path& file, const std::string& options)
{
    Image image;
    const testsupport::ToolResult r =
        testsupport::RunTool("djpeg " + options + " " + testsupport::ShellQuote(file.string()));
    if (!r.ran || r.exitCode != 0 || !ParsePnm(r.output, &image))
        return Image();
    return image;
}

// PSNR over the area both images cover; 99 for equal pixels.
inline double Psnr(const Image& a, const Image& b)
{
    const int32_t w = std::min(a.width, b.width);
    const int32_t h = std::min(a.height, b.height);
    double sum = 0;
    for (int32_t y = 0; y < h; ++y)
        for (int32_t x = 0; x < w; ++x)
            for (int c = 0; c < 3; ++c) {
                const double d = static_cast<double>(a.Pixel(x, y)[c]) - b.Pixel(x, y)[c];
                sum += d * d;
            }
    if (w <= 0 || h <= 0)
        return 0;
    const double mse = sum / (3.0 * w * h);
    return mse == 0 ? 99.0 : 10.0 * std::log10(255.0 * 255.0 / mse);
}

// B, G, R rows of `width` pixels into an RGB image.
inline void StoreBgrRow(Image* image, int32_t y, const uint8_t* bgr)
{
    for (int32_t x = 0; x < image->width; ++x) {
        uint8_t* p = image->Pixel(x, y);
        p[0] = bgr[x * 3 + 2];
        p[1] = bgr[x * 3 + 1];
        p[2] = bgr[x * 3 + 0];
    }
}

struct DecodeResult {
    bool header = false;
    // Lines delivered before the first false.
    int32_t lines = 0;
    int32_t state = -1;
    // The decoder's warning: damage it decoded around.
    int32_t warning = 0;
    QANBHJIMAGEINFO info{};
    Image image;
};

// The general path: Open at scale 1, ReadHeader with tables, Rewind, a DIB
// writer and ReadLine per row.
inline DecodeResult DecodeLines(const std::vector<uint8_t>& jpeg, bool smooth = false)
{
    DecodeResult result;
    QanZStorageMemBrowse storage(jpeg.data(), static_cast<uint32_t>(jpeg.size()));
    QanBHJpegReadStorage decoder;
    decoder.m_bSmoothUpsampling = smooth;
    if (!decoder.Open(&storage, 1))
        return result;
    result.header = decoder.ReadHeader(&result.info, true);
    if (!result.header)
        return result;
    decoder.Rewind();
    QanBHJDIBWriter writer(&result.info);
    decoder.m_pImageWriter = &writer;
    Image& image = result.image;
    image.width = result.info.m_OutputWidth;
    image.height = result.info.m_OutputHeight;
    image.rgb.assign(static_cast<size_t>(image.width) * image.height * 3, 0);
    std::vector<uint8_t> line(static_cast<size_t>(image.width) * 3 + 1);
    while (result.lines < image.height && decoder.ReadLine(line.data()))
        StoreBgrRow(&image, result.lines++, line.data());
    result.state = decoder.GetState();
    result.warning = decoder.GetWarning();
    return result;
}

// Reduced line-by-line decoding (Open at scale 2, 4 or 8) from a growable
// memory storage, whose window the decoder shares. Lines are (width / scale)
// pixels wide; the output height is the decoder's.
inline DecodeResult DecodeScaled(const std::vector<uint8_t>& jpeg, int32_t scale)
{
    DecodeResult result;
    QanZStorageMemoryWrite storage;
    int32_t count = static_cast<int32_t>(jpeg.size());
    storage.Write(jpeg.data(), &count);
    storage.Seek(0, QanZStorage::kSeekBegin);
    QanBHJpegReadStorage decoder;
    if (!decoder.Open(&storage, scale))
        return result;
    result.header = decoder.ReadHeader(&result.info, true);
    Image& image = result.image;
    image.width = result.info.m_Width / scale;
    image.height = result.info.m_OutputHeight;
    image.rgb.assign(static_cast<size_t>(image.width) * image.height * 3, 0);
    std::vector<uint8_t> line(static_cast<size_t>(image.width) * 3 + 1);
    while (result.lines < image.height && decoder.ReadLine(line.data()))
        StoreBgrRow(&image, result.lines++, line.data());
    result.state = decoder.GetState();
    return result;
}

// A picture with smooth gradients, edges and some noise.
inline Image Synthetic(int32_t width, int32_t height, uint32_t seed = 1)
{
    Image image;
    image.width = width;
    image.height = height;
    image.rgb.resize(static_cast<size_t>(width) * height * 3);
    uint32_t state = seed * 2654435761u + 1;
    for (int32_t y = 0; y < height; ++y)
        for (int32_t x = 0; x < width; ++x) {
            state = state * 1664525u + 1013904223u;
            const int32_t noise = static_cast<int32_t>((state >> 24) & 15) - 8;
            uint8_t* p = image.Pixel(x, y);
            const bool edge = ((x / 13) + (y / 11)) % 2 == 0;
            p[0] = static_cast<uint8_t>(std::clamp(x * 255 / std::max(width - 1, 1) + noise, 0, 255));
            p[1] = static_cast<uint8_t>(std::clamp(y * 255 / std::max(height - 1, 1) + noise, 0, 255));
            p[2] = static_cast<uint8_t>(edge ? 200 : 40);
        }
    return image;
}

// The picture as a binary PPM.
inline std::vector<uint8_t> ToPpm(const Image& image)
{
    const std::string header = "P6\n" + std::to_string(image.width) + " " + std::to_string(image.height) + "\n255\n";
    std::vector<uint8_t> bytes(header.begin(), header.end());
    bytes.insert(bytes.end(), image.rgb.begin(), image.rgb.end());
    return bytes;
}

// cjpeg's encoding of the picture with the given options; empty on failure.
inline std::vector<uint8_t> RunCjpeg(const Image& image, const std::string& options,
                                     const testsupport::TempFolder& folder, const std::string& name = "in")
{
    const std::filesystem::path ppm = folder / (name + ".ppm");
    const std::filesystem::path jpg = folder / (name + ".jpg");
    if (!testsupport::WriteWholeFile(ppm, ToPpm(image)))
        return {};
    const testsupport::ToolResult r = testsupport::RunTool("cjpeg " + options + " -outfile " +
                                                           testsupport::ShellQuote(jpg.string()) + " " +
                                                           testsupport::ShellQuote(ppm.string()));
    if (!r.ran || r.exitCode != 0)
        return {};
    return testsupport::ReadWholeFile(jpg);
}

} // namespace jpegtest
