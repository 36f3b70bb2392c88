#pragma once
// Clip handling of one pixel of three signed integer components: components
// outside 0..max are brought back in range while a weighted brightness is kept
// and the hue pulled back toward the pixel's own. All divisions truncate toward
// zero; products are formed in 64 bits.
#include <cstdint>

#include "qanbasiclibs/qanz/core/QanZTypes.h"

// Components below 0 give their deficit to the others (weights 2, 5, 3 for c0,
// c1, c2), components above max their excess (equal weights); spread and restore
// factors in 1/256, white fade in 1/48 (lifts a pixel whose receivers overflow
// too). Factors of 0 or less switch a step off.
void QanZColorAdjustPixel(int32_t& c0, int32_t& c1, int32_t& c2, int32_t max, int32_t spreadOver, int32_t restoreOver,
                          int32_t whiteFade, int32_t spreadUnder, int32_t restoreUnder);

// The colour limit of the profile's output stage: negative channels become 0,
// and a pixel with a channel above limit moves toward the grey of (about) equal
// channel sum until its largest channel equals limit. l and h in 1/256: how much
// of the overshoot counts in that sum, and how much of it is kept before the
// move (256: all).
void QanZColorLimitPixel(int32_t& b, int32_t& g, int32_t& r, int32_t limit, int32_t l, int32_t h);

// Stores a converter's R, G, B result as a 16-bit B, G, R pixel: through
// QanZColorAdjustPixel (max 65535, no white fade) when adjust is on, then
// clamped to 0..65535.
void QanZColorAdjustStore48(int64_t r, int64_t g, int64_t b, bool adjust, int32_t spreadOver, int32_t restoreOver,
                            int32_t spreadUnder, int32_t restoreUnder, _QANZPIXEL48& out);
