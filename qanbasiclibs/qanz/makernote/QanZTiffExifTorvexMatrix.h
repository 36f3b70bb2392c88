#pragma once
// Row-major 3x3 helpers of the maker-note colour code. Matrices act on row
// vectors (blue, green, red); Then(a, b) applies a first: the plain product a·b.
#include <cstdint>

#include "qanbasiclibs/qanz/math/QanZMatrix.h"

namespace QanZTiffExifTorvexMatrix {

// The camera's fixed sRGB-to-Adobe-RGB factor, row by row.
inline constexpr double kSRGBToAdobeRGB[9] = {0.958984, 0.0, 0.0, 0.0408936, 1.0, 0.284912, 0.0, 0.0, 0.714966};

inline QanZMatrix3 FromArray(const double* values)
{
    QanZMatrix3 m;
    for (int32_t k = 0; k < 9; ++k)
        m.m[k / 3][k % 3] = values[k];
    return m;
}

inline QanZMatrix3 Then(const QanZMatrix3& a, const QanZMatrix3& b)
{
    QanZMatrix3 p;
    for (int32_t i = 0; i < 3; ++i)
        for (int32_t j = 0; j < 3; ++j)
            p.m[i][j] = a.m[i][0] * b.m[0][j] + a.m[i][1] * b.m[1][j] + a.m[i][2] * b.m[2][j];
    return p;
}

// Reduces a pixel to one grey value: row i holds percentage i / 100 three times.
inline QanZMatrix3 Weights(const int32_t percent[3])
{
    QanZMatrix3 w;
    for (int32_t i = 0; i < 3; ++i)
        for (int32_t j = 0; j < 3; ++j)
            w.m[i][j] = percent[i] / 100.0;
    return w;
}

} // namespace QanZTiffExifTorvexMatrix
