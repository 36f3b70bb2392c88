#pragma once
// The coefficients between RGB and the engine's YCC (luma and two colour
// differences, ITU-R BT.601), in double precision and as integers scaled by
// 1024, and the matrix that turns the hue of YCC values.
#include <cstdint>

class QanZColorYCC {
public:
    // Fills the four tables once; 0, also on every later call.
    static int16_t Init();
    // [1, 0, 0; 0, cos a, sin a; 0, -sin a, cos a] (row order) into out; out.
    static double* MakeHueRotationMatrix(double out[9], double angle);
    // The hue of an 8-bit YCC pixel (Y unsigned, Cb and Cr signed) turned by
    // angle (radians), rounded and clamped; 0.
    static int16_t RotateHue(const uint8_t in[3], double angle, uint8_t out[3]);

    // RGB to YCC by input channel (R, then G, then B), each Y, Cb, Cr.
    static double s_RGBToYCC[9];
    // YCC to RGB by input channel (Y, then Cb, then Cr), each R, G, B.
    static double s_YCCToRGB[9];
    // floor(c x 1024 + 0.5) of the coefficients by output row: Y, Cb, Cr rows of
    // R, G, B weights; and R, G, B rows of Y, Cb, Cr weights.
    static int32_t s_RGBToYCCInt[9];
    static int32_t s_YCCToRGBInt[9];
};
