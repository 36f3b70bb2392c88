#pragma once
// The bilinear blend of four neighbouring pixels at fractions fx, fy (in
// 1/256) shared by the block accessors and the resamplers: per channel
// ((p00 (256 - fx) + p10 fx) (256 - fy) + (p01 (256 - fx) + p11 fx) fy) >> 16 in
// unsigned 32-bit arithmetic, which 16-bit channels fit.
#include <bit>
#include <cstdint>
#include <cstring>

namespace qanzbilinear {

inline uint32_t Blend(uint32_t p00, uint32_t p10, uint32_t p01, uint32_t p11, uint32_t fx, uint32_t fy)
{
    return ((p00 * (256 - fx) + p10 * fx) * (256 - fy) + (p01 * (256 - fx) + p11 * fx) * fy) >> 16;
}

// 4-byte pixels: bytes 0-2 blended and the alpha of p00; when any of the four
// is transparent (alpha 0), p00 with alpha 0.
inline void RGBA(const uint8_t* const p[4], uint32_t fx, uint32_t fy, uint8_t* out)
{
    if (p[0][3] == 0 || p[1][3] == 0 || p[2][3] == 0 || p[3][3] == 0) {
        out[0] = p[0][0];
        out[1] = p[0][1];
        out[2] = p[0][2];
        out[3] = 0;
        return;
    }
    for (int32_t i = 0; i < 3; ++i)
        out[i] = static_cast<uint8_t>(Blend(p[0][i], p[1][i], p[2][i], p[3][i], fx, fy));
    out[3] = p[0][3];
}

// Three 16-bit channels, little-endian.
static_assert(std::endian::native == std::endian::little, "16-bit channels are read in place");
inline void BGR(const uint8_t* const p[4], uint32_t fx, uint32_t fy, uint8_t* out)
{
    auto word = [](const uint8_t* q) {
        uint16_t v;
        std::memcpy(&v, q, 2);
        return static_cast<uint32_t>(v);
    };
    for (int32_t i = 0; i < 6; i += 2) {
        const auto v = static_cast<uint16_t>(Blend(word(p[0] + i), word(p[1] + i), word(p[2] + i), word(p[3] + i), fx, fy));
        std::memcpy(out + i, &v, 2);
    }
}

} // namespace qanzbilinear
