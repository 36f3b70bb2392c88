#pragma once
// Helpers of the lossless decoder's tests: a memory storage that owns its
// bytes, line reading, a DNG wrapper around a lossless stream for dcraw, and
// the reading of dcraw's PNM output.
#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "cam3/qanbh/lossless/QanBHJLossLessDecoder.h"
#include "qanbasiclibs/qany/storage/QanZStorageMemory.h"
#include "tests/support/TiffBuilder.h"

namespace lltest {

// Bytes and a read-only storage over them.
struct Source {
    explicit Source(std::vector<uint8_t> data)
        : bytes(std::move(data)), storage(std::make_unique<QanZStorageMemBrowse>(bytes.data(),
                                                                                 static_cast<uint32_t>(bytes.size())))
    {
    }
    QanZStorage* get() { return storage.get(); }

    std::vector<uint8_t> bytes;
    std::unique_ptr<QanZStorageMemBrowse> storage;
};

// count lines of width samples; an empty result when a call fails.
inline std::vector<std::vector<uint16_t>> ReadLines(QanBHJLossLessDecoder& decoder, int count, int width)
{
    std::vector<std::vector<uint16_t>> lines;
    for (int i = 0; i < count; ++i) {
        std::vector<uint16_t> line(static_cast<size_t>(width), 0xDEAD);
        if (!decoder.DecodeLine(line.data(), 0, width))
            return {};
        lines.push_back(line);
    }
    return lines;
}

// A DNG of one strip holding the lossless stream: a CFA image of 16-bit
// samples (photometric 32803) or, with three samples per pixel, linear raw.
inline std::vector<uint8_t> WrapInDng(const std::vector<uint8_t>& jpeg, int width, int height, int samplesPerPixel)
{
    testsupport::TiffBuilder b(false);
    const uint32_t data = b.AddData(jpeg);
    using E = testsupport::TiffBuilder::Entry;
    std::vector<uint32_t> bits(static_cast<size_t>(samplesPerPixel), 16);
    std::vector<E> entries = {
        b.Long(254, {0}),
        b.Long(256, {uint32_t(width)}),
        b.Long(257, {uint32_t(height)}),
        b.Short(258, bits),
        b.Short(259, {7}),
        b.Short(262, {samplesPerPixel == 3 ? 34892u : 32803u}),
        b.Ascii(271, "Qan"),
        b.Ascii(272, "Lossless Test"),
        b.Long(273, {data}),
        b.Short(277, {uint32_t(samplesPerPixel)}),
        b.Long(278, {uint32_t(height)}),
        b.Long(279, {uint32_t(jpeg.size())}),
        b.Short(284, {1}),
    };
    if (samplesPerPixel == 1) {
        entries.push_back(b.Short(33421, {2, 2}));
        entries.push_back(testsupport::TiffBuilder::Bytes(33422, 1, {0, 1, 1, 2}));
    }
    entries.push_back(testsupport::TiffBuilder::Bytes(50706, 1, {1, 4, 0, 0}));
    entries.push_back(b.Ascii(50708, "Qan Lossless Test"));
    const uint32_t ifd = b.AddIFD(entries);
    b.SetFirst(ifd);
    return b.Bytes();
}

// Samples of a binary PGM or PPM with 16-bit values; empty when it is none.
inline std::vector<uint16_t> ParsePnm(const std::string& text, int* width, int* height, int* channels)
{
    size_t pos = 0;
    auto token = [&]() {
        while (pos < text.size() && isspace(static_cast<unsigned char>(text[pos])))
            ++pos;
        const size_t start = pos;
        while (pos < text.size() && !isspace(static_cast<unsigned char>(text[pos])))
            ++pos;
        return text.substr(start, pos - start);
    };
    const std::string magic = token();
    if (magic != "P5" && magic != "P6")
        return {};
    *channels = magic == "P5" ? 1 : 3;
    *width = std::stoi(token());
    *height = std::stoi(token());
    if (std::stoi(token()) != 65535)
        return {};
    ++pos;
    const size_t count = static_cast<size_t>(*width) * *height * *channels;
    if (text.size() < pos + 2 * count)
        return {};
    std::vector<uint16_t> samples(count);
    for (size_t i = 0; i < count; ++i)
        samples[i] = static_cast<uint16_t>((static_cast<uint8_t>(text[pos + 2 * i]) << 8) |
                                           static_cast<uint8_t>(text[pos + 2 * i + 1]));
    return samples;
}

} // namespace lltest
