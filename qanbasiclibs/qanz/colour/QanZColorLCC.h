#pragma once
// Luminance / colour-difference converter of 16-bit B, G, R pixels: a forward
// matrix to (L, C1, C2) and its inverse, their 14-bit fixed-point forms (16384 =
// 1.0) and an optional pair of 16-bit tone tables that bend the luminance onto
// an even scale. It does no pixel work itself: filters read its fields in their
// own line loops. A pixel is a row vector: output j = sum_i x_i * matrix[i][j].
#include <cstdint>

#include "qanbasiclibs/qanz/core/QanZBuffer.h"
#include "qanbasiclibs/qanz/core/QanZObjContents.h"

class QanZColorLCC : public QanZObjContents {
public:
    QanZColorLCC() = default;
    // An independent converter equal to other (the tables are deep copies).
    QanZColorLCC(const QanZColorLCC& other);
    QanZColorLCC& operator=(const QanZColorLCC&) = delete;
    ~QanZColorLCC() override;

    // Tone modes of SetParam.
    enum : int32_t { kToneNone = 0, kToneLightness = 1, kTonePower = 2, kToneNoise = 3, kToneCubeRoot = 4 };

    // Builds the matrices from the weights (null: 2.0, 1.5) and the tone tables of
    // toneMode. 0; the inverse's code (-10101) for a singular matrix; -1 for an
    // unknown mode, a missing or degenerate mode-3 argument, a white luminance of
    // 0 where the mode divides by it, or a failed table allocation.
    int16_t SetParam(const double* weights, int32_t toneMode, const double* white, const uint16_t* refPixel,
                     double gamma, double headroom, const double* nd, const double* ns);

    // Histograms the round-trip error of each channel (B, G, R) of a pixel into
    // three profile counters, error -16..47 in passes 0..63.
    static void TestProfileGosa(uint32_t b0, uint32_t g0, uint32_t r0, uint32_t b1, uint32_t g1, uint32_t r1);

    // (wB * p0 + wG * p1 + wR * p2 + 8192) >> 14 in unsigned 32-bit arithmetic.
    uint32_t Luminance(uint32_t p0, uint32_t p1, uint32_t p2) const
    {
        return (m_WeightB * p0 + m_WeightG * p1 + m_WeightR * p2 + 8192u) >> 14;
    }
    // The luminance through the forward table when it holds data (an index at or
    // beyond its usable length takes the last entry).
    uint32_t ToneLuminance(uint32_t p0, uint32_t p1, uint32_t p2) const;

    // Inverse matrix: (B, G, R) = (L, C1, C2) * m_ToRGB, row-major.
    double m_ToRGB[3][3] = {};
    // Forward matrix: (L, C1, C2) = (B, G, R) * m_ToLCC, row-major.
    double m_ToLCC[3][3] = {};
    uint32_t m_WeightB = 0;
    uint32_t m_WeightG = 0;
    uint32_t m_WeightR = 0;
    // m_ToRGB[1][1] and m_ToRGB[2][1]: the C1 and C2 terms of G.
    int32_t m_KCb = 0;
    int32_t m_KCr = 0;
    // Luminance tone table (linear to coded) and its inverse.
    QanZBufferINT16U m_Curve;
    QanZBufferINT16U m_InvCurve;
};
