#pragma once
// Hue, saturation and value. The 8-bit form covers the colour circle in 256
// steps of six sectors (rising sectors divide by 43, falling ones by 42); the
// real form gives the hexcone hue as a fraction of a full turn.
#include <cstdint>

class QanZColorHSV {
public:
    // Bytes blue, green, red of an 8-bit hue, saturation and value.
    static void HSV2RGB8(int32_t hue, int32_t saturation, int32_t value, uint8_t* blue, uint8_t* green,
                         uint8_t* red);
    // Hue 0..1 (0 for a grey), saturation 0..1 and value of a colour given as
    // blue, green, red.
    static void RGB2HSV(double blue, double green, double red, double* hue, double* saturation, double* value);
};

// 8-bit hue (0 red, 85 green, 170 blue; 0..255 over the whole circle),
// saturation 255 (max - min) / max and value max of channel bytes 0, 1, 2 (blue,
// green, red), in integer arithmetic. Returns value.
uint8_t* QanZCnvRGB2HSV8(uint8_t blue, uint8_t green, uint8_t red, uint8_t* hue, uint8_t* saturation,
                         uint8_t* value);
