#pragma once
// Skin-colour weight of an 8-bit hue, saturation and value: a fixed map of 32
// hue cells (hue / 8) x 16 saturation cells (saturation / 16) x 16 value cells
// (value / 16), 8192 bytes, interpolated trilinearly between neighbouring cells
// (the top cell of each axis repeats at the edge). Cell (h, s, v) is byte
// h + 32 s + 512 v of the map.
#include <cstdint>

inline constexpr int32_t kQanZSkinWeightMapBytes = 8192;

// Weight 0 (never skin) to 255.
uint8_t QanZSkinWeightHSV8(uint8_t hue, uint8_t saturation, uint8_t value);
// Replaces the map (8192 bytes, copied); null restores the built-in one.
void QanZSetSkinWeightMap(const uint8_t* map);
