#pragma once
// Helpers of the JPEG encoder's tests: device-independent bitmaps made from
// test pictures, encoding into memory through the storage facade, the marker
// segments of a stream, a started thread service for a scope, and exiftool's
// validation as an oracle.
#include <gtest/gtest.h>

#include <cstdint>
#include <random>
#include <string>
#include <vector>

#include "platform/BitmapInfoHeader.h"
#include "qanbasiclibs/qanz/core/QanZThreadService.h"
#include "cam3/qanbh/jpeg/QanBHJpegWriteStorage.h"
#include "qanbasiclibs/qany/storage/QanZStorageMemory.h"
#include "qanbasiclibs/qany/thread/QanYThreadService.h"
#include "qanbasiclibs/qanz/tccb/QanZTccbSection.h"
#include "tests/cam3/qanbh/jpeg/JpegTestSupport.h"

namespace jpegenctest {

// A 24- or 32-bit bitmap of a picture; bottom-up unless topDown.
struct Dib {
    Dib(const jpegtest::Image& image, int32_t bitsPerPixel = 24, bool topDown = false, int32_t xPelsPerMeter = 2835,
        int32_t yPelsPerMeter = 2835)
    {
        header.biWidth = image.width;
        header.biHeight = topDown ? -image.height : image.height;
        header.biBitCount = static_cast<uint16_t>(bitsPerPixel);
        header.biXPelsPerMeter = xPelsPerMeter;
        header.biYPelsPerMeter = yPelsPerMeter;
        const int32_t bytes = bitsPerPixel / 8;
        stride = bitsPerPixel == 32 ? 4 * image.width : (bytes * image.width + 3) & ~3;
        bits.assign(static_cast<size_t>(stride) * image.height, 0);
        for (int32_t y = 0; y < image.height; ++y) {
            uint8_t* row = bits.data() + static_cast<size_t>(topDown ? y : image.height - 1 - y) * stride;
            for (int32_t x = 0; x < image.width; ++x) {
                const uint8_t* p = image.Pixel(x, y);
                row[x * bytes + 0] = p[2];
                row[x * bytes + 1] = p[1];
                row[x * bytes + 2] = p[0];
                if (bytes == 4)
                    row[x * bytes + 3] = 0xA5;
            }
        }
    }
    platform::BitmapInfoHeader header;
    std::vector<uint8_t> bits;
    int32_t stride = 0;
};

// A TCCB of 4-byte pixels (B, G, R, 255) holding the picture at (ox, oy).
inline QanZTccb* MakeBitmap(QanZTccbSection* section, const jpegtest::Image& image, int32_t ox = 0, int32_t oy = 0)
{
    QanZTccb* t = section->CreateTccb(4, nullptr, 0);
    if (!t)
        return nullptr;
    std::vector<uint8_t> plane(static_cast<size_t>(image.width) * image.height * 4);
    for (int32_t y = 0; y < image.height; ++y)
        for (int32_t x = 0; x < image.width; ++x) {
            const uint8_t* p = image.Pixel(x, y);
            uint8_t* q = plane.data() + (static_cast<size_t>(y) * image.width + x) * 4;
            q[0] = p[2];
            q[1] = p[1];
            q[2] = p[0];
            q[3] = 255;
        }
    EXPECT_EQ(t->WriteRect(QanZRect(ox, oy, ox + image.width, oy + image.height),
                           QanZRect(0, 0, image.width, image.height), plane.data(), image.width, image.height),
              0);
    return t;
}

// The picture of a TCCB of 4-byte pixels from (x, y).
inline jpegtest::Image ReadBitmap(QanZTccb* t, int32_t x0, int32_t y0, int32_t width, int32_t height)
{
    jpegtest::Image image;
    image.width = width;
    image.height = height;
    image.rgb.resize(static_cast<size_t>(width) * height * 3);
    std::vector<uint8_t> plane(static_cast<size_t>(width) * height * 4);
    EXPECT_EQ(t->ReadRect(QanZRect(x0, y0, x0 + width, y0 + height), QanZRect(0, 0, width, height), plane.data(),
                          width, height),
              0);
    for (int32_t y = 0; y < height; ++y)
        for (int32_t x = 0; x < width; ++x) {
            const uint8_t* q = plane.data() + (static_cast<size_t>(y) * width + x) * 4;
            uint8_t* p = image.Pixel(x, y);
            p[0] = q[2];
            p[1] = q[1];
            p[2] = q[0];
        }
    return image;
}

struct EncodeOptions {
    int32_t quality = 75;
    int32_t type = QanBHJPEGEncoder::kType420;
    int32_t scanMode = QanBHJPEGEncoder::kScanSequential;
    int32_t restartRows = 0;
    bool averageChroma = true;
    bool standardTables = false;
    const QanZBufferINT8U* thumbnail = nullptr;
    QanZJpegAppContainer* container = nullptr;
};

struct EncodeResult {
    bool ok = false;
    int16_t error = 0;
    std::vector<uint8_t> bytes;
};

// Encodes the reader's picture into a growable memory storage.
inline EncodeResult EncodeToMemory(QanBHJImageReader* reader, const EncodeOptions& o)
{
    EncodeResult result;
    QanZStorageMemoryWrite storage;
    QanBHJpegWriteStorage encoder(reader);
    EXPECT_TRUE(encoder.Open(&storage));
    QanBHJQuantParam quant;
    quant.m_Mode = QanBHJQuantParam::kModeQuality;
    quant.m_Quality = o.quality;
    result.ok = encoder.Start(&quant, o.scanMode, true, o.restartRows, o.type, o.container, o.thumbnail,
                              o.averageChroma, o.standardTables);
    result.error = encoder.m_Error;
    encoder.Close();
    const int32_t size = storage.GetSize();
    result.bytes.assign(storage.GetBuffer(), storage.GetBuffer() + size);
    return result;
}

inline EncodeResult EncodeImage(const jpegtest::Image& image, const EncodeOptions& o)
{
    Dib dib(image);
    QanBHJDIBReader reader(&dib.header, dib.bits.data(), false);
    return EncodeToMemory(&reader, o);
}

// One marker segment of a stream: its marker and payload (after the length).
struct Segment {
    int32_t marker;
    std::vector<uint8_t> payload;
};

// The marker segments up to EOI; entropy-coded data and restart markers are
// skipped (restart markers are listed with an empty payload).
inline std::vector<Segment> Segments(const std::vector<uint8_t>& jpeg)
{
    std::vector<Segment> out;
    size_t i = 2;
    if (jpeg.size() < 2 || jpeg[0] != 0xFF || jpeg[1] != 0xD8)
        return out;
    out.push_back({0xD8, {}});
    while (i + 1 < jpeg.size()) {
        if (jpeg[i] != 0xFF) {
            ++i;
            continue;
        }
        const int32_t marker = jpeg[i + 1];
        if (marker == 0x00 || marker == 0xFF) {
            i += marker == 0x00 ? 2 : 1;
            continue;
        }
        if (marker == 0xD9 || (marker >= 0xD0 && marker <= 0xD7)) {
            out.push_back({marker, {}});
            i += 2;
            if (marker == 0xD9)
                break;
            continue;
        }
        if (i + 3 >= jpeg.size())
            break;
        const size_t length = static_cast<size_t>(jpeg[i + 2]) << 8 | jpeg[i + 3];
        if (length < 2 || i + 2 + length > jpeg.size())
            break;
        out.push_back({marker, std::vector<uint8_t>(jpeg.begin() + static_cast<std::ptrdiff_t>(i + 4),
                                                    jpeg.begin() + static_cast<std::ptrdiff_t>(i + 2 + length))});
        i += 2 + length;
    }
    return out;
}

inline std::vector<int32_t> Markers(const std::vector<uint8_t>& jpeg)
{
    std::vector<int32_t> markers;
    for (const Segment& s : Segments(jpeg))
        markers.push_back(s.marker);
    return markers;
}

inline int32_t CountMarker(const std::vector<uint8_t>& jpeg, int32_t marker)
{
    int32_t n = 0;
    for (const Segment& s : Segments(jpeg))
        n += s.marker == marker;
    return n;
}

// exiftool's validation warnings of a file (empty when it finds none).
inline std::string ExifToolWarnings(const std::filesystem::path& file)
{
    const testsupport::ToolResult r = testsupport::RunTool(
        "exiftool -q -q -validate -warning -a -G1 -s " + testsupport::ShellQuote(file.string()), true);
    std::string warnings;
    size_t start = 0;
    while (start < r.output.size()) {
        size_t end = r.output.find('\n', start);
        if (end == std::string::npos)
            end = r.output.size();
        const std::string line = r.output.substr(start, end - start);
        const bool ok = line.find("Validate") != std::string::npos && line.size() >= 2 &&
                        line.compare(line.size() - 2, 2, "OK") == 0;
        if (!ok && !line.empty())
            warnings += line + "\n";
        start = end + 1;
    }
    return r.ran && r.exitCode == 0 ? warnings : "exiftool failed: " + r.output;
}

// The decoded picture of djpeg, through a file in the folder.
inline jpegtest::Image Djpeg(const std::vector<uint8_t>& jpeg, const testsupport::TempFolder& folder,
                             const std::string& name = "out.jpg")
{
    const std::filesystem::path path = folder / name;
    if (!testsupport::WriteWholeFile(path, jpeg))
        return jpegtest::Image();
    return jpegtest::RunDjpeg(path, "");
}

// A started thread service in the process-wide holder for the life of the scope.
class ServiceScope {
public:
    ServiceScope()
    {
        auto* service = new QanYThreadService;
        QanZThreadService::s_spService.Set(service, sizeof *service);
        EXPECT_EQ(0, service->Start(0));
    }
    ~ServiceScope()
    {
        QanZThreadService::s_spService->Stop();
        QanZThreadService::s_spService.Set(nullptr, 0);
    }
    ServiceScope(const ServiceScope&) = delete;
    ServiceScope& operator=(const ServiceScope&) = delete;
};

// The kernel limit for a scope; the best kernel again afterwards.
struct KernelLimit {
    explicit KernelLimit(int32_t limit) { QanBHJImageConverter::SetKernelLimit(limit); }
    ~KernelLimit() { QanBHJImageConverter::SetKernelLimit(QanBHJImageConverter::kKernelAvx2); }
};

// The kernels this processor offers beyond the tables.
inline std::vector<int32_t> VectorKernels()
{
    std::vector<int32_t> kernels;
    KernelLimit limit(QanBHJImageConverter::kKernelAvx2);
    for (int32_t k = QanBHJImageConverter::kKernelSse2; k <= QanBHJImageConverter::GetKernel(); ++k)
        kernels.push_back(k);
    return kernels;
}

// Random pixels, with runs of the extremes 0 and 255 in every channel.
inline jpegtest::Image Noise(int32_t width, int32_t height, uint32_t seed)
{
    jpegtest::Image image;
    image.width = width;
    image.height = height;
    image.rgb.resize(static_cast<size_t>(width) * height * 3);
    std::mt19937 random(seed);
    for (uint8_t& b : image.rgb) {
        const uint32_t r = random();
        b = (r & 7) == 0 ? 0 : ((r & 7) == 1 ? 255 : static_cast<uint8_t>(r >> 8));
    }
    return image;
}

} // namespace jpegenctest
