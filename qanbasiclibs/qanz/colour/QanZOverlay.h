#pragma once
// Kernels on 32-bit pixels (bytes blue, green, red, attribute) for the mask
// overlays of the blend tables: a source pixel is copied and the colour channels
// whose flag bits its attribute byte carries (for the classes switched on) are
// inverted. A mask is four bytes: per channel the bits that invert it, and in
// byte 3 the union of all bits in use.
#include <cstdint>

void QanZMakeOverlayMask1(uint8_t mask[4], bool first, bool second, bool third);
void QanZMakeOverlayMask2(uint8_t mask[4], bool on);
// For k = 0, 1, 2: when mask byte k shares a bit with the source's attribute
// byte, destination byte k = 255 - source byte k.
void QanZApplyOverlayMask(uint32_t source, uint8_t destination[4], uint32_t mask);
void QanZOverlayPixel1(uint32_t source, uint8_t destination[4], bool first, bool second, bool third);
void QanZOverlayLine1(const uint32_t* source, uint32_t* destination, int32_t count, bool first, bool second,
                      bool third);
// Destination pixel i takes source pixel floor((start + i) numerator / denominator).
// -1 for a denominator below 1.
int16_t QanZOverlayLineScaled1(const uint32_t* source, uint32_t* destination, int32_t count, int32_t start,
                               int32_t numerator, int32_t denominator, bool first, bool second, bool third);
void QanZOverlayPixel2(uint32_t source, uint8_t destination[4], bool on);
void QanZOverlayLine2(const uint32_t* source, uint32_t* destination, int32_t count, bool on);
int16_t QanZOverlayLineScaled2(const uint32_t* source, uint32_t* destination, int32_t count, int32_t start,
                               int32_t numerator, int32_t denominator, bool on);

// Moves each channel toward the colour by ceil(|colour - pixel| opacity / 255).
void QanZBlendToColor(const uint8_t colour[3], uint8_t& blue, uint8_t& green, uint8_t& red, int32_t opacity);
// Puts the colour (blue, green, red) into the pixel with opacity 0..255: 3 when
// a channel changed, else 0.
int32_t QanZPutColor(const uint8_t colour[3], uint8_t& blue, uint8_t& green, uint8_t& red, int32_t opacity);
