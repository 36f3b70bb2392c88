#pragma once
// Per-pixel colour conversions between RGB and YCbCr, HSV and HSL, grey
// conversions, inversions, per-channel tables and the stored hue/saturation/
// value map, with the process-wide tables the table-driven ones read
// (QanZInitColorTables fills them once).
//
// 8-bit colour pixels are bytes B, G, R (a fourth byte, where the pixel has
// one, is copied unchanged by the array forms); YCbCr pixels are Y, Cb, Cr with
// Cb and Cr offset by 128; byte HSV and HSL pixels are H, S, V (or L). 16-bit
// pixels are three 16-bit words B, G, R. Run forms take a pixel count and
// strides in bytes; array forms take a pixel size (3 or 4) and return -10002
// for any other.
#include <cstdint>

// Fills the tables on the first call; later calls return at once. Safe when
// several threads make the first call together.
void QanZInitColorTables();
// ceil(i / 10) for i = 0..2550: the grey level (6 G + 3 R + B) / 10, rounded up.
const uint8_t* QanZGetTenthTable();

void QanZCnvRGB2YCC8(const uint8_t* source, uint8_t* destination);
void QanZCnvRGB2YCC8InPlace(uint8_t* pixel);
int16_t QanZCnvRGB2YCC8Run(const uint8_t* source, uint8_t* destination, int32_t count, int32_t sourceStride,
                           int32_t destinationStride);
int16_t QanZCnvRGB2YCC8RunInPlace(uint8_t* pixels, int32_t count, int32_t stride);
void QanZCnvYCC2RGB8(const uint8_t* source, uint8_t* destination);
void QanZCnvYCC2RGB8InPlace(uint8_t* pixel);
int16_t QanZCnvYCC2RGB8Run(const uint8_t* source, uint8_t* destination, int32_t count, int32_t sourceStride,
                           int32_t destinationStride);
int16_t QanZCnvYCC2RGB8RunInPlace(uint8_t* pixels, int32_t count, int32_t stride);

int16_t QanZCnvHSV2RGB8RunInPlace(uint8_t* pixels, int32_t count, int32_t stride);
// The same, the outputs stored R, G, B.
int16_t QanZCnvHSV2RGB8RunInPlaceReversed(uint8_t* pixels, int32_t count, int32_t stride);
int16_t QanZCnvHSV2RGB8Array(const uint8_t* source, uint8_t* destination, int32_t count, int32_t pixelSize);
int16_t QanZCnvRGB2HSV8RunInPlace(uint8_t* pixels, int32_t count, int32_t stride);
int16_t QanZCnvRGB2HSV8Array(const uint8_t* source, uint8_t* destination, int32_t count, int32_t pixelSize);
// RGB to HSV, then H, S and V each through its own 256-byte table.
int16_t QanZCnvRGB2HSV8LUTRunInPlace(uint8_t* pixels, int32_t count, int32_t stride, const uint8_t* hueTable,
                                     const uint8_t* saturationTable, const uint8_t* valueTable);
// The previous conversion, then back to RGB.
int16_t QanZCnvApplyHSVLUT8RunInPlace(uint8_t* pixels, int32_t count, int32_t stride, const uint8_t* hueTable,
                                      const uint8_t* saturationTable, const uint8_t* valueTable);
// The three HSV bytes through their tables, then to RGB.
int16_t QanZCnvHSVLUT2RGB8RunInPlace(uint8_t* pixels, int32_t count, int32_t stride, const uint8_t* hueTable,
                                     const uint8_t* saturationTable, const uint8_t* valueTable);
// Byte k of every pixel through table k.
int16_t QanZCnvApplyLUT8RunInPlace(uint8_t* pixels, int32_t count, int32_t stride, const uint8_t* table0,
                                   const uint8_t* table1, const uint8_t* table2);
// Complements in reverse byte order (first = 255 - third, ...).
int16_t QanZCnvRGB2CMY8Array(const uint8_t* source, uint8_t* destination, int32_t count, int32_t pixelSize);
int16_t QanZCnvCMY2RGB8Array(const uint8_t* source, uint8_t* destination, int32_t count, int32_t pixelSize);

// Grey written to all three channels.
int16_t QanZCnvGrayWeighted8(uint8_t* pixels, int32_t count, int32_t stride);
int16_t QanZCnvGrayAverage8(uint8_t* pixels, int32_t count, int32_t stride);
int16_t QanZCnvGrayMax8(uint8_t* pixels, int32_t count, int32_t stride);
int16_t QanZCnvGrayWeighted16(uint16_t* pixels, int32_t count, int32_t stride);
int16_t QanZCnvGrayAverage16(uint16_t* pixels, int32_t count, int32_t stride);
int16_t QanZCnvGrayMax16(uint16_t* pixels, int32_t count, int32_t stride);

// Hue 0..1 around the circle (0 red), saturation 0..1, value the largest input.
void QanZCnvRGB2HSV(double blue, double green, double red, double* hue, double* saturation, double* value);
void QanZCnvHSV2RGB(double hue, double saturation, double value, double* blue, double* green, double* red);
// Hue 0..65535 around the circle (21845 green, 43690 blue), saturation 0..65535.
void QanZCnvRGB2HSV16(uint16_t blue, uint16_t green, uint16_t red, uint16_t* hue, uint16_t* saturation,
                      uint16_t* value);
void QanZCnvHSV2RGB16(uint16_t hue, uint16_t saturation, uint16_t value, uint16_t* blue, uint16_t* green,
                      uint16_t* red);
// Hue 0..1, saturation 0..1, lightness in the unit of the inputs. Black and
// white (lightness 0 or 1) give hue 0 and saturation 0.
void QanZCnvRGB2HSL(double blue, double green, double red, double* hue, double* saturation, double* lightness);
void QanZCnvHSL2RGB(double hue, double saturation, double lightness, double* blue, double* green, double* red);
void QanZCnvRGB2HSL8(uint8_t blue, uint8_t green, uint8_t red, uint8_t* hue, uint8_t* saturation, uint8_t* lightness);
void QanZCnvHSL2RGB8(uint8_t hue, uint8_t saturation, uint8_t lightness, uint8_t* blue, uint8_t* green, uint8_t* red);

// Trilinear lookup in the stored hue/saturation/value map (two planes of 32
// hue x 16 saturation x 16 value cells); a null output skips its plane.
void QanZCnvLookupHSVMap8(uint8_t hue, uint8_t saturation, uint8_t value, uint8_t* first, uint8_t* second);
// The same lookup in a map of that layout given by the caller.
void QanZCnvLookupHSVMap8In(const uint8_t* map, uint8_t hue, uint8_t saturation, uint8_t value, uint8_t* first,
                            uint8_t* second);
// Bytes of the map: 2 planes x 16 values x 16 saturations x 32 hues.
inline constexpr int32_t kQanZHSVMap8Size = 2 * 16 * 16 * 32;
