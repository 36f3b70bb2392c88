#pragma once
// A colour adjustment defined in YCbCr but applied as one affine matrix on BGR
// pixels: the chroma plane (Cb, Cr) is rotated by an angle and shifted by two
// offsets, the luma kept. Works on PF_BGR32, PF_BGR48 and PF_BGR64 rows and keeps
// the format; 48-bit rows (white 4095) may pass a 3 × 3 pre-matrix and a tone curve
// first. The composite is held in fixed point (1024 = 1.0).
#include <cstdint>

#include "qane/server/QanEISFilterNxNBase.h"
#include "qanbasiclibs/qanz/math/QanZCnvPolyLine.h"

class QanEISFilterYCbCr : public QanEISFilterNxNBase {
public:
    static constexpr int32_t kClassId = 3241;

    QanEISFilterYCbCr();
    ~QanEISFilterYCbCr() override = default;

    int32_t GetClassID() override { return kClassId; }
    int16_t GetCacheManKey(QanZCacheManKey* key, QanZCacheManKey* secondKey, QanZRect* rect) override;
    // Formats 32, 48 and 64; null and others -1.
    int16_t SetSrc(QanEImageServer* source) override;
    int16_t StartFiltering(int32_t* rx, int32_t* ry, int32_t width) override;
    int16_t FilteringLine(uint8_t* dst, RowTable rows, int32_t width, int32_t* side, int32_t worker, int32_t count,
                          const QanEFilterPosition& position) override;
    int16_t EndFiltering() override { return 0; }
    int32_t GetMaxThreadNum() override { return 128; }

    // Angle in radians and the offsets added to Cb and Cr; 0.
    int16_t SetChromaParam(double angle, double cbOffset, double crOffset);
    // The four chroma values, the tone curve and the pre-matrix (nine values, null
    // for the identity); angle and offsets become 0. 0.
    int16_t SetMatrixParam(double c11, double c12, double c21, double c22, const QanZCnvPolyLine* toneCurve,
                           const double* preMatrix);
    // The real and fixed-point composites from the angle and offsets.
    void MakeUpMatrix();

    double m_Angle = 0.0;
    double m_CbOffset = 0.0;
    double m_CrOffset = 0.0;
    double m_Chroma[4] = {1.0, 0.0, 0.0, 1.0};
    QanZCnvPolyLine m_ToneCurve;
    double m_PreMatrix[9] = {1, 0, 0, 0, 1, 0, 0, 0, 1};
    double m_Matrix[4][4] = {{1, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, 1, 0}, {0, 0, 0, 1}};
    // Rows B, G, R; columns B, G, R and the constant.
    int32_t m_Fixed[3][4] = {};
};
