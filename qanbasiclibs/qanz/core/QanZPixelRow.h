#pragma once
// Rows of 4-byte pixels (byte 0 blue, 1 green, 2 red, 3 alpha): colour copies and
// fills that keep the destination's alpha, compare-and-copy functions whose
// answer tells whether the destination changed, and straight-alpha blending.
// Source and destination never overlap; counts of 0 or less are empty rows.
#include <cstdint>

#include "qanbasiclibs/qanz/core/QanZTypes.h"

// Bytes 0-2 of every pixel from source; byte 3 of the destination stays.
void QanZCopyPixel32Colors(_QANZPIXEL32* destination, const _QANZPIXEL32* source, int32_t n);
// Bytes 0, 1, 2 from bits 0-7, 8-15, 16-23 of color; byte 3 stays.
void QanZFillPixel32Colors(_QANZPIXEL32* destination, uint32_t color, int32_t n);
// From the first byte that differs, the rest of the n bytes is copied: true;
// false when all are equal.
bool QanZCopyBytesIfDifferent(void* destination, const void* source, int32_t n);
// From the first pixel whose colour bytes differ, the colour bytes of it and of
// every later pixel are copied: true. Byte 3 is neither compared nor copied.
bool QanZCopyPixel32ColorsIfDifferent(_QANZPIXEL32* destination, const _QANZPIXEL32* source, int32_t n);
// The same on every fourth byte from the pointers, n times (callers point at
// byte 3 of the first pixel, so only alpha is compared and copied).
bool QanZCopyPixel32ByteIfDifferent(uint8_t* destination, const uint8_t* source, int32_t n);
// Lays every source pixel over the destination pixel, in place, with straight
// (not premultiplied) alpha.
void QanZBlendPixel32Over(const _QANZPIXEL32* source, _QANZPIXEL32* destination, int32_t n);
