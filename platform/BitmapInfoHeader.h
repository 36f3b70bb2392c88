#pragma once
// The 40-byte header of a device-independent bitmap as the bitmap file format
// lays it out (little-endian in files; in memory a plain record). Pixel rows of
// such a bitmap are padded to 4 bytes and run bottom-up for a positive height,
// top-down for a negative one.
#include <cstdint>

namespace platform {

struct BitmapInfoHeader {
    uint32_t biSize = 40;
    int32_t biWidth = 0;
    // Negative: top-down rows.
    int32_t biHeight = 0;
    uint16_t biPlanes = 1;
    uint16_t biBitCount = 0;
    // 0: uncompressed RGB.
    uint32_t biCompression = 0;
    uint32_t biSizeImage = 0;
    int32_t biXPelsPerMeter = 0;
    int32_t biYPelsPerMeter = 0;
    uint32_t biClrUsed = 0;
    uint32_t biClrImportant = 0;
};
static_assert(sizeof(BitmapInfoHeader) == 40, "the header is 40 bytes");

} // namespace platform
