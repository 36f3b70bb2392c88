#pragma once
// Colorimetric conversions of the engine's colour library: free functions over
// built-in constant tables. Chromaticities are _QANZVECTOR2 (x, y), colour
// triples _QANZVECTOR3; results go through out pointers; 0 success, -1 failure,
// or the matrix inverse's -10101.
#include <cstdint>

#include "qanbasiclibs/qanz/math/QanZMatrix.h"
#include "qanbasiclibs/qanz/math/QanZVector.h"

namespace QanZColorCIE {

// Primaries of sRGB (red, green, blue x and y) and its white, D65.
inline constexpr double kSRGBPrimaries[6] = {0.64, 0.33, 0.30, 0.60, 0.15, 0.06};
inline constexpr _QANZVECTOR2 kD65 = {0.3127, 0.3290};

// (x, y, Y) to XYZ: X = Y/y x, Y, Z = (1 - x - y) Y/y. With y within 1e-10 of
// 0: zeros and 0 when Y is too, else -1.
int16_t xyY2XYZ(_QANZVECTOR3* out, const _QANZVECTOR3& xyY);

// The RGB-to-XYZ matrix of three primaries (six doubles, red x, y, green x, y,
// blue x, y) and a white: column k is primary k's (x, y, 1 - x - y) scaled so
// that RGB (1, 1, 1) gives 3 (xw, yw, 1 - xw - yw); with normalise, scaled so
// that the white has Y = 1. The inverse's code for degenerate primaries.
int16_t Primaries2XYZMatrix(QanZMatrix3* out, const double primaries[6], const _QANZVECTOR2& white, uint8_t normalise);

// The sRGB-to-XYZ matrix, normalised or not, computed once and copied to out;
// answers out.
QanZMatrix3* GetSRGB2XYZMatrix(QanZMatrix3* out, uint8_t normalised);

} // namespace QanZColorCIE
