#include "qanbasiclibs/qanz/colour/QanZOverlay.h"

#include <cstring>


namespace {

uint32_t MaskWord(const uint8_t mask[4])
{
    uint32_t w;
    std::memcpy(&w, mask, 4);
    return w;
}

uint8_t Byte(uint32_t v, int32_t k)
{
    uint8_t b[4];
    std::memcpy(b, &v, 4);
    return b[k];
}

void CopyAndMask(uint32_t source, uint32_t* destination, uint32_t mask)
{
    *destination = source;
    // Quick test of the attribute byte against the union of the bits in use.
    if ((Byte(source, 3) & Byte(mask, 3)) == 0)
        return;
    uint8_t out[4];
    std::memcpy(out, destination, 4);
    QanZApplyOverlayMask(source, out, mask);
    std::memcpy(destination, out, 4);
}

int16_t Scaled(const uint32_t* source, uint32_t* destination, int32_t count, int32_t start, int32_t numerator,
               int32_t denominator, uint32_t mask)
{
    if (denominator < 1)
        return -1;
    // An exact quotient: a truncated 2^31 / denominator reciprocal would pick the
    // previous pixel whenever the quotient is whole (every pixel for step 1).
    for (int32_t i = 0; i < count; ++i) {
        const int64_t index = (static_cast<int64_t>(start) + i) * numerator / denominator;
        CopyAndMask(source[index], &destination[i], mask);
    }
    return 0;
}

uint32_t Mask1(bool first, bool second, bool third)
{
    uint8_t m[4];
    QanZMakeOverlayMask1(m, first, second, third);
    return MaskWord(m);
}

uint32_t Mask2(bool on)
{
    uint8_t m[4];
    QanZMakeOverlayMask2(m, on);
    return MaskWord(m);
}

} // namespace

void QanZMakeOverlayMask1(uint8_t mask[4], bool first, bool second, bool third)
{
    std::memset(mask, first ? 0x80 : 0, 4);
    if (second) {
        mask[0] |= 0x40;
        mask[1] |= 0x20;
        mask[2] |= 0x10;
        mask[3] |= 0x70;
    }
    if (third) {
        mask[0] |= 0x08;
        mask[1] |= 0x04;
        mask[2] |= 0x02;
        mask[3] |= 0x0E;
    }
}

void QanZMakeOverlayMask2(uint8_t mask[4], bool on)
{
    std::memset(mask, on ? 0x02 : 0, 4);
}

void QanZApplyOverlayMask(uint32_t source, uint8_t destination[4], uint32_t mask)
{
    const uint8_t attribute = Byte(source, 3);
    for (int32_t k = 0; k < 3; ++k)
        if (Byte(mask, k) & attribute)
            destination[k] = static_cast<uint8_t>(255 - Byte(source, k));
}

void QanZOverlayPixel1(uint32_t source, uint8_t destination[4], bool first, bool second, bool third)
{
    std::memcpy(destination, &source, 4);
    QanZApplyOverlayMask(source, destination, Mask1(first, second, third));
}

void QanZOverlayLine1(const uint32_t* source, uint32_t* destination, int32_t count, bool first, bool second,
                      bool third)
{
    const uint32_t mask = Mask1(first, second, third);
    for (int32_t i = 0; i < count; ++i)
        CopyAndMask(source[i], &destination[i], mask);
}

int16_t QanZOverlayLineScaled1(const uint32_t* source, uint32_t* destination, int32_t count, int32_t start,
                               int32_t numerator, int32_t denominator, bool first, bool second, bool third)
{
    return Scaled(source, destination, count, start, numerator, denominator, Mask1(first, second, third));
}

void QanZOverlayPixel2(uint32_t source, uint8_t destination[4], bool on)
{
    std::memcpy(destination, &source, 4);
    QanZApplyOverlayMask(source, destination, Mask2(on));
}

void QanZOverlayLine2(const uint32_t* source, uint32_t* destination, int32_t count, bool on)
{
    const uint32_t mask = Mask2(on);
    for (int32_t i = 0; i < count; ++i)
        CopyAndMask(source[i], &destination[i], mask);
}

int16_t QanZOverlayLineScaled2(const uint32_t* source, uint32_t* destination, int32_t count, int32_t start,
                               int32_t numerator, int32_t denominator, bool on)
{
    return Scaled(source, destination, count, start, numerator, denominator, Mask2(on));
}

void QanZBlendToColor(const uint8_t colour[3], uint8_t& blue, uint8_t& green, uint8_t& red, int32_t opacity)
{
    uint8_t* channel[3] = {&blue, &green, &red};
    for (int32_t k = 0; k < 3; ++k) {
        const int32_t p = *channel[k], c = colour[k];
        const int32_t step = ((c > p ? c - p : p - c) * opacity + 254) / 255;
        *channel[k] = static_cast<uint8_t>(p < c ? p + step : p - step);
    }
}

int32_t QanZPutColor(const uint8_t colour[3], uint8_t& blue, uint8_t& green, uint8_t& red, int32_t opacity)
{
    if (opacity <= 0)
        return 0;
    const uint8_t before[3] = {blue, green, red};
    if (opacity >= 255) {
        blue = colour[0];
        green = colour[1];
        red = colour[2];
    } else {
        QanZBlendToColor(colour, blue, green, red, opacity);
    }
    return before[0] != blue || before[1] != green || before[2] != red ? 3 : 0;
}
