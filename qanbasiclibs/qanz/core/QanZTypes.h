#pragma once
// Plain pixel and matrix records shared by the whole engine. They have no
// constructors: arrays of them are raw storage. The vectors are in QanZVector.h.
#include <cstdint>

#include "qanbasiclibs/qanz/math/QanZVector.h"

// 8-bit BGR pixel.
struct _QANZPIXEL24 {
    uint8_t B;
    uint8_t G;
    uint8_t R;
};

// 8-bit BGRA pixel.
struct _QANZPIXEL32 {
    uint8_t B;
    uint8_t G;
    uint8_t R;
    uint8_t A;

    // Source-over compositing of source onto target (QanZBlendPixel.cpp).
    static _QANZPIXEL32 BlendOver(const _QANZPIXEL32& target, const _QANZPIXEL32& source);
};

// 16-bit BGR pixel.
struct _QANZPIXEL48 {
    uint16_t B;
    uint16_t G;
    uint16_t R;
};

// 16-bit BGRA pixel.
struct _QANZPIXEL64 {
    uint16_t B;
    uint16_t G;
    uint16_t R;
    uint16_t A;

    // As the 8-bit form with 65535 as full scale.
    static _QANZPIXEL64 BlendOver(const _QANZPIXEL64& target, const _QANZPIXEL64& source);
};

// 3 x 3 matrix, row by row.
struct _QANZMATRIX3 {
    double m[3][3];
};

static_assert(sizeof(_QANZPIXEL24) == 3 && sizeof(_QANZPIXEL32) == 4 && sizeof(_QANZPIXEL48) == 6 &&
              sizeof(_QANZPIXEL64) == 8 && sizeof(_QANZVECTOR2) == 16 && sizeof(_QANZVECTOR3) == 24 &&
              sizeof(_QANZMATRIX3) == 72);
