#pragma once
// JPEG streams rebuilt around other application segments, for writer tests whose
// output an outside tool reads back: the image of a real file with the APPn
// segments a test made. Independent of the code under test.
#include <cstdint>
#include <utility>
#include <vector>

namespace testsupport {

struct AppSegment {
    int marker; // n of APPn
    std::vector<uint8_t> payload;
};

// SOI, the given segments in order, then every segment of jpeg except its APPn
// ones, from its first non-APP marker through the end. Empty when jpeg does not
// start with SOI or its marker structure breaks before the scan.
inline std::vector<uint8_t> JpegWithAppSegments(const std::vector<uint8_t>& jpeg,
                                                const std::vector<AppSegment>& segments)
{
    if (jpeg.size() < 4 || jpeg[0] != 0xFF || jpeg[1] != 0xD8)
        return {};
    std::vector<uint8_t> out = {0xFF, 0xD8};
    for (const AppSegment& s : segments) {
        const size_t length = s.payload.size() + 2;
        out.insert(out.end(), {0xFF, static_cast<uint8_t>(0xE0 + s.marker), static_cast<uint8_t>(length >> 8),
                               static_cast<uint8_t>(length)});
        out.insert(out.end(), s.payload.begin(), s.payload.end());
    }
    size_t at = 2;
    while (at + 4 <= jpeg.size()) {
        if (jpeg[at] != 0xFF)
            return {};
        const uint8_t marker = jpeg[at + 1];
        if (marker == 0xDA) {
            out.insert(out.end(), jpeg.begin() + static_cast<long>(at), jpeg.end());
            return out;
        }
        const size_t length = (static_cast<size_t>(jpeg[at + 2]) << 8) | jpeg[at + 3];
        if (length < 2 || at + 2 + length > jpeg.size())
            return {};
        if (marker < 0xE0 || marker > 0xEF)
            out.insert(out.end(), jpeg.begin() + static_cast<long>(at),
                       jpeg.begin() + static_cast<long>(at + 2 + length));
        at += 2 + length;
    }
    return {};
}

} // namespace testsupport
