#pragma once
// Reads the pixels of IFD 0 of an uncompressed, chunky classic TIFF (what
// `tiff2rgba -c none` writes) into one byte vector, for comparisons with libtiff's
// decoding. Empty when the file is not such a TIFF.
#include <cstdint>
#include <string>
#include <vector>

#include "tests/support/TestData.h"

namespace testsupport {

struct TiffPixels {
    int32_t width = 0;
    int32_t height = 0;
    int32_t samples = 0;
    int32_t bits = 8;
    bool bigEndian = false;
    std::vector<uint8_t> bytes;  // rows top first, samples as stored

    // Sample i of 16-bit data.
    uint16_t Sample16(size_t i) const
    {
        return bigEndian ? static_cast<uint16_t>(bytes[2 * i] << 8 | bytes[2 * i + 1])
                         : static_cast<uint16_t>(bytes[2 * i + 1] << 8 | bytes[2 * i]);
    }
};

inline TiffPixels ReadUncompressedTiff(const std::string& path)
{
    TiffPixels out;
    const std::vector<uint8_t> f = ReadWholeFile(path);
    if (f.size() < 8)
        return out;
    const bool be = f[0] == 'M';
    out.bigEndian = be;
    auto u16 = [&](size_t at) -> uint32_t {
        return at + 2 > f.size() ? 0 : be ? (f[at] << 8 | f[at + 1]) : (f[at + 1] << 8 | f[at]);
    };
    auto u32 = [&](size_t at) -> uint32_t {
        return at + 4 > f.size() ? 0 : be ? (u16(at) << 16 | u16(at + 2)) : (u16(at + 2) << 16 | u16(at));
    };
    const size_t ifd = u32(4);
    const uint32_t n = u16(ifd);
    std::vector<uint32_t> offsets;
    std::vector<uint32_t> counts;
    uint32_t compression = 1;
    auto values = [&](size_t entry) {
        const uint32_t type = u16(entry + 2);
        const uint32_t count = u32(entry + 4);
        const uint32_t size = type == 3 ? 2 : 4;
        const size_t at = count * size <= 4 ? entry + 8 : u32(entry + 8);
        std::vector<uint32_t> v;
        for (uint32_t i = 0; i < count && at + (i + 1) * size <= f.size(); ++i)
            v.push_back(size == 2 ? u16(at + i * 2) : u32(at + i * 4));
        return v;
    };
    for (uint32_t i = 0; i < n; ++i) {
        const size_t e = ifd + 2 + i * 12;
        const uint32_t tag = u16(e);
        const std::vector<uint32_t> v = values(e);
        if (v.empty())
            continue;
        if (tag == 256)
            out.width = static_cast<int32_t>(v[0]);
        else if (tag == 257)
            out.height = static_cast<int32_t>(v[0]);
        else if (tag == 277)
            out.samples = static_cast<int32_t>(v[0]);
        else if (tag == 258)
            out.bits = static_cast<int32_t>(v[0]);
        else if (tag == 259)
            compression = v[0];
        else if (tag == 273)
            offsets = v;
        else if (tag == 279)
            counts = v;
    }
    if (compression != 1 || offsets.size() != counts.size())
        return TiffPixels();
    for (size_t s = 0; s < offsets.size(); ++s) {
        if (static_cast<size_t>(offsets[s]) + counts[s] > f.size())
            return TiffPixels();
        out.bytes.insert(out.bytes.end(), f.begin() + offsets[s], f.begin() + offsets[s] + counts[s]);
    }
    return out;
}

} // namespace testsupport
