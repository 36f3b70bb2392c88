#pragma once
// The calibration block that the partner cameras store in maker-note tag 1023:
// version, counts, colour space, an eleven-point tone curve, colour matrices for
// sRGB and Adobe RGB output, capture gains and a colour-temperature table. Every
// integer of the block is a signed 32-bit big-endian value; the decoder
// (QanZTiffExifTag::DecodeSamsungCalibration) reads bytes 7424 to 7791.
#include <cstdint>

#include "qanbasiclibs/qanz/core/QanZStringEx2.h"
#include "qanbasiclibs/qanz/math/QanZMatrix.h"
#include "qanbasiclibs/qanz/math/QanZVector.h"

class QanZSamsungMakerNoteData {
public:
    // Offset of the stretch the decoder reads and the block's least size.
    static constexpr int32_t kStart = 7424;
    static constexpr int32_t kMinimumSize = 7792;

    QanZSamsungMakerNoteData();

    QanZStringEx2 m_strVersion;
    // DNG_TONE_NUM, CTSPLINE_NUM, DNG_TONE_SET_NUM, DNG_COLORSPACE_SET_NUM.
    int32_t m_ariNumInfo[4];
    int32_t m_iColSpace;
    int32_t m_ariKey[11];
    _QANZVECTOR2 m_ariTone[11];
    QanZMatrix3 m_CMsRGB;
    QanZMatrix3 m_CMadobeRGB;
    int32_t m_ariCapGain[4];
    int32_t m_ariCTtable[5][4];
};
