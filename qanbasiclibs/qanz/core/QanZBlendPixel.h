#pragma once
// Moves the three 16-bit channels of a pixel toward a target colour by an 8-bit
// weight: each step is ceil(w × |d| / 255), at least 1 while a channel differs and
// never past the target; weight 255 replaces the pixel, 0 leaves it.
#include <cstdint>

// Targets t1..t3 in 0..65535, channels c1..c3 changed in place; 3 when a channel
// differed from its target, else 0.
uint8_t QanZBlendPixel48(int32_t t1, int32_t t2, int32_t t3, uint16_t* c1, uint16_t* c2, uint16_t* c3, uint8_t w);
