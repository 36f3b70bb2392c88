#include "qanbasiclibs/qanz/colour/QanZColorYCC.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <mutex>

namespace {

constexpr double kRGBToYCC[9] = {0.299, -0.168736, 0.5, 0.587, -0.331264, -0.418688, 0.114, 0.5, -0.081312};
constexpr double kYCCToRGB[9] = {1.0, 1.0, 1.0, 0.0, -0.34414, 1.772, 1.402, -0.71414, 0.0};

std::atomic<bool> g_Done{false};

int32_t Scaled(double c)
{
    return static_cast<int32_t>(std::floor(c * 1024.0 + 0.5));
}

} // namespace

double QanZColorYCC::s_RGBToYCC[9];
double QanZColorYCC::s_YCCToRGB[9];
int32_t QanZColorYCC::s_RGBToYCCInt[9];
int32_t QanZColorYCC::s_YCCToRGBInt[9];

int16_t QanZColorYCC::Init()
{
    if (g_Done.load(std::memory_order_acquire))
        return 0;
    static std::mutex lock;
    std::lock_guard<std::mutex> guard(lock);
    if (g_Done.load(std::memory_order_relaxed))
        return 0;
    for (int32_t i = 0; i < 9; ++i) {
        s_RGBToYCC[i] = kRGBToYCC[i];
        s_YCCToRGB[i] = kYCCToRGB[i];
    }
    // The integer tables are stored by output row: row r of the tables by input
    // channel is column r of the double tables.
    for (int32_t r = 0; r < 3; ++r)
        for (int32_t c = 0; c < 3; ++c) {
            s_RGBToYCCInt[3 * r + c] = Scaled(kRGBToYCC[3 * c + r]);
            s_YCCToRGBInt[3 * r + c] = Scaled(kYCCToRGB[3 * c + r]);
        }
    g_Done.store(true, std::memory_order_release);
    return 0;
}

double* QanZColorYCC::MakeHueRotationMatrix(double out[9], double angle)
{
    const double c = std::cos(angle);
    const double s = std::sin(angle);
    const double m[9] = {1, 0, 0, 0, c, s, 0, -s, c};
    std::copy(m, m + 9, out);
    return out;
}

int16_t QanZColorYCC::RotateHue(const uint8_t in[3], double angle, uint8_t out[3])
{
    const double cb = static_cast<int8_t>(in[1]);
    const double cr = static_cast<int8_t>(in[2]);
    const double c = std::cos(angle);
    const double s = std::sin(angle);
    const double cb2 = std::floor(cb * c - cr * s + 0.5);
    const double cr2 = std::floor(cb * s + cr * c + 0.5);
    out[0] = in[0];
    out[1] = static_cast<uint8_t>(static_cast<int8_t>(std::clamp(cb2, -128.0, 127.0)));
    out[2] = static_cast<uint8_t>(static_cast<int8_t>(std::clamp(cr2, -128.0, 127.0)));
    return 0;
}
