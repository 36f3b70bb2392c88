#include "qanbasiclibs/qanz/colour/QanZColorHSV.h"

#include <algorithm>

namespace {

// ceil(a / d) for a >= 0.
int32_t CeilDiv(int32_t a, int32_t d)
{
    return (a + d - 1) / d;
}

} // namespace

void QanZColorHSV::HSV2RGB8(int32_t hue, int32_t saturation, int32_t value, uint8_t* blue, uint8_t* green,
                            uint8_t* red)
{
    const int32_t h = std::clamp(hue, 0, 255);
    const int32_t s = std::clamp(saturation, 0, 255);
    const int32_t v = std::clamp(value, 0, 255);
    int32_t b = v, g = v, r = v;
    if (s != 0) {
        const int32_t c = CeilDiv(s * v, 255);
        const int32_t m = v - c;
        if (h <= 43) {
            b = m, g = m + CeilDiv(h * c, 43), r = v;
        } else if (h <= 84) {
            b = m, g = v, r = m + CeilDiv((85 - h) * c, 42);
        } else if (h <= 128) {
            b = m + CeilDiv((h - 85) * c, 43), g = v, r = m;
        } else if (h <= 169) {
            b = v, g = m + CeilDiv((170 - h) * c, 42), r = m;
        } else if (h <= 213) {
            b = v, g = m, r = m + CeilDiv((h - 170) * c, 43);
        } else {
            b = m + CeilDiv((255 - h) * c, 42), g = m, r = v;
        }
    }
    *blue = static_cast<uint8_t>(std::clamp(b, 0, 255));
    *green = static_cast<uint8_t>(std::clamp(g, 0, 255));
    *red = static_cast<uint8_t>(std::clamp(r, 0, 255));
}

void QanZColorHSV::RGB2HSV(double blue, double green, double red, double* hue, double* saturation, double* value)
{
    const double max = std::max({blue, green, red});
    const double min = std::min({blue, green, red});
    const double chroma = max - min;
    double h = 0.0;
    if (chroma > 0.0) {
        if (max == red)
            h = (green - blue) / chroma;
        else if (max == green)
            h = 2.0 + (blue - red) / chroma;
        else
            h = 4.0 + (red - green) / chroma;
        h /= 6.0;
        if (h < 0.0)
            h += 1.0;
    }
    if (hue)
        *hue = h;
    if (saturation)
        *saturation = max > 0.0 ? chroma / max : 0.0;
    if (value)
        *value = max;
}

uint8_t* QanZCnvRGB2HSV8(uint8_t blue, uint8_t green, uint8_t red, uint8_t* hue, uint8_t* saturation,
                         uint8_t* value)
{
    const int32_t b = blue, g = green, r = red;
    int32_t h, s, v;
    if (b <= g && g <= r && b < r) {
        h = 43 * (g - b) / (r - b), s = 255 * (r - b) / r, v = r;
    } else if (r <= b && b <= g && r < g) {
        h = 85 + 43 * (b - r) / (g - r), s = 255 * (g - r) / g, v = g;
    } else if (b < r && r < g) {
        h = 85 - 42 * (r - b) / (g - b), s = 255 * (g - b) / g, v = g;
    } else if (g <= r && r <= b && g < b) {
        h = 170 + 43 * (r - g) / (b - g), s = 255 * (b - g) / b, v = b;
    } else if (g < b && b < r) {
        h = 255 - 42 * (b - g) / (r - g), s = 255 * (r - g) / r, v = r;
    } else if (r < g && g < b) {
        h = 170 - 42 * (g - r) / (b - r), s = 255 * (b - r) / b, v = b;
    } else {
        h = 0, s = 0, v = r;
    }
    *hue = static_cast<uint8_t>(h);
    *saturation = static_cast<uint8_t>(s);
    *value = static_cast<uint8_t>(v);
    return value;
}
