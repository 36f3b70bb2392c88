#pragma once
// Small drawing helpers over pixels and TCCBs: alpha composition of one pixel,
// spans, thick lines painted with pen dabs, the bounds of a point set and the
// packing of images into rows.
#include <cstdint>

#include "qanbasiclibs/qanz/core/QanZRect.h"
#include "qanbasiclibs/qanz/math/QanZVector.h"

class QanZTccb;

// Lays an 8-bit BGRA colour over an 8-bit BGRA pixel (both as 32-bit values,
// blue in the low byte) and returns the new pixel: colour alpha 255 or pixel
// alpha 0 give the colour, colour alpha 0 the pixel; an opaque pixel gets
// (colour a + pixel (255 - a)) / 255 with alpha 255; otherwise, with
// c = 255 a and d = (255 - a) pixel alpha, (colour c + pixel d) / (c + d) and
// alpha (c + d) / 255.
uint32_t QanZComposePixel32(uint32_t pixel, uint32_t colour);
// The same for 16-bit BGRA (65535 in place of 255).
uint64_t QanZComposePixel64(uint64_t pixel, uint64_t colour);

// Writes the 4-byte colour into length pixels of one row from start, block by
// block, without blending: 0 or a block-lock code.
int16_t QanZFillSpan32(QanZTccb* tccb, const QanZPoint& start, int32_t length, const void* colour);

// The line between two real points painted with pen dabs of width at every
// step along its longer axis and at its end: 0 or the first lock code.
int16_t QanZDrawThickLine(QanZTccb* tccb, const _QANZVECTOR2& from, const _QANZVECTOR2& to, const void* pixel,
                          double width);

// Smallest and largest x and y of the points: 0, or -1 (out untouched) for
// fewer than 2 points or an extent in x or y not above 1e-10.
int16_t QanZGetPolygonBoundRect(QanZRectW* out, const _QANZVECTOR2* points, int32_t count);

// Places images (by their image rectangles) in rows: largest first by height,
// then width; the row width is the widest image rounded up to a multiple of
// step; each row is filled from the left, a later image that still fits taking
// the place of one that does not. Writes one position per image in the order
// given: 0, or -1 without memory.
int16_t QanZLayoutImages(QanZPoint* positions, QanZTccb* const* images, int32_t count, int32_t step);
