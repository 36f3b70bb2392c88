#include "qanf/develop/QanFGamma.h"

#include <algorithm>
#include <cmath>

namespace {

// x + 0.5 truncated.
int32_t R(double x)
{
    return static_cast<int32_t>(x + 0.5);
}

} // namespace

int16_t QanFGammaEncode8::Make(double g0, double g1, double g2, uint8_t m0, uint8_t m1, uint8_t m2, bool clamp)
{
    const double g[3] = {g0, g1, g2};
    const uint8_t m[3] = {m0, m1, m2};
    const int32_t top = std::max({m0, m1, m2, uint8_t(1)});
    for (int c = 0; c < 3; ++c) {
        const double s = static_cast<double>(m[c]) * 255.0 / top;
        for (int32_t i = 0; i < 4088; ++i) {
            int32_t v = R(std::pow(i / 4087.0, 1.0 / g[c]) * s);
            if (clamp) {
                if (i < 256)
                    v = std::min(v, i);
                v = std::max(v, std::max(0, static_cast<int32_t>(s - (4087 - i) + 0.5)));
            }
            m_Table[c][i] = static_cast<uint8_t>(std::clamp(v, 0, 255));
        }
    }
    return 0;
}

int16_t QanFGammaDecode8::Make(double g0, double g1, double g2, uint8_t m0, uint8_t m1, uint8_t m2, bool clamp)
{
    const double g[3] = {g0, g1, g2};
    const uint8_t m[3] = {m0, m1, m2};
    const double low = std::min({m0, m1, m2});
    for (int c = 0; c < 3; ++c) {
        const double s = m[c] == 0 ? 0.0 : low * 4087.0 / m[c];
        for (int32_t k = 0; k < 256; ++k) {
            int32_t v = R(std::pow(k / 255.0, g[c]) * s);
            if (clamp) {
                v = std::max(v, k);
                v = std::min(v, std::max(0, static_cast<int32_t>(s - (255 - k) + 0.5)));
            }
            m_Table[c][k] = static_cast<uint16_t>(std::clamp(v, 0, 65535));
        }
    }
    return 0;
}

int16_t QanFGammaDecode12::Make(double g0, double g1, double g2, uint8_t m0, uint8_t m1, uint8_t m2, bool clamp)
{
    const double g[3] = {g0, g1, g2};
    const uint8_t m[3] = {m0, m1, m2};
    const double low = std::min({m0, m1, m2});
    for (int c = 0; c < 3; ++c) {
        const double s = m[c] == 0 ? 0.0 : low * 4087.0 / m[c];
        for (int32_t i = 0; i < 4088; ++i) {
            int32_t v = R(std::pow(i / 4087.0, g[c]) * s);
            if (clamp) {
                v = std::max(v, static_cast<int32_t>(i * 0.0625 + 0.5));
                v = std::min(v, std::max(0, static_cast<int32_t>(s - (4087 - i) * 0.0625 + 0.5)));
            }
            m_Table[c][i] = static_cast<uint16_t>(std::clamp(v, 0, 65535));
        }
    }
    return 0;
}

int16_t QanFGammaEncode12::Make(double g0, double g1, double g2, uint8_t m0, uint8_t m1, uint8_t m2)
{
    const double g[3] = {g0, g1, g2};
    const uint8_t m[3] = {m0, m1, m2};
    const int32_t top = std::max({m0, m1, m2, uint8_t(1)});
    for (int c = 0; c < 3; ++c) {
        const double s = static_cast<double>(m[c]) * 4087.0 / top;
        for (int32_t i = 0; i < 4088; ++i)
            m_Table[c][i] = static_cast<uint16_t>(std::clamp(R(std::pow(i / 4087.0, 1.0 / g[c]) * s), 0, 65535));
    }
    return 0;
}
