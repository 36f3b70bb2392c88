#pragma once
// The DNG-specific facts a DNG output's metadata needs beyond the source's Exif
// data (raw layout, colour matrices with their illuminants, white balance as
// shot, baseline exposure, black levels, crop and active area), and their
// conversion into the values of the DNG colour tags: rationals over 65536, the
// transposed 3 × 3 matrices and the fixed matrix of the four-colour patterns.
#include <cstdint>

#include "qanbasiclibs/qanz/core/QanZBuffer.h"
#include "qanbasiclibs/qanz/core/QanZObjContents.h"
#include "qanbasiclibs/qanz/core/QanZRect.h"
#include "qanbasiclibs/qanz/metadata/QanZTiffExifTag.h"
#include "qanbasiclibs/qanz/metadata/QanZTiffExifTypeDefine.h"

// value × 65536 rounded, over 65536. Unsigned: a negative value or NaN gives
// 0/0 and -1; a numerator beyond 32 bits is clamped to 4294967295 (still 0).
int16_t QanZTiffExifRationalFromDouble(QanZTiffExifRational* out, const double* value);
// Signed: the numerator clamped to the 32-bit range; NaN gives 0/65536.
int16_t QanZTiffExifSrationalFromDouble(QanZTiffExifSrational* out, const double* value);
// Nine SRATIONALs: output element 3r + c is input element 3c + r (a matrix held
// column by column written row by row). -1 for a null buffer or no memory.
int16_t QanZTiffExifSrationalMatrix3x3(QanZBuffer<QanZTiffExifSrational>* out, const double matrix[9]);
// The twelve SRATIONALs (four rows of three) of the colour matrices of the
// four-colour patterns; the same for every call.
int16_t QanZTiffExifFourColorMatrix(QanZBuffer<QanZTiffExifSrational>* out);

class QanZMatrix3;

class QanZTiffExifDNGWriteInfo : public QanZObjContents, public QanZTiffExifTypeDefine {
public:
    // Pattern codes 0 to 3 are three-colour Bayer patterns, 4 to 11 four-colour
    // ones.
    static constexpr int32_t kLastThreeColorPattern = 3;
    static constexpr int32_t kLastFourColorPattern = 11;

    QanZTiffExifDNGWriteInfo();
    ~QanZTiffExifDNGWriteInfo() override = default;

    // Nine doubles held column by column, or null for the identity.
    void SetColorMatrix1(const double* matrix);
    void SetColorMatrix2(const double* matrix);
    // Red and blue factors (green 1); null restores 1, 1, 1 and clears the flag.
    void SetAsShotNeutral(const double* redBlue);
    // Two doubles, or null for D65.
    void SetAsShotWhiteXY(const double* xy);

    // The CFA pattern's cells (count of them, at most 36), marked present; null
    // stores a two-entry zero pattern marked absent. 0, or -1 for a count out of
    // range or no memory.
    int16_t SetCFAPattern(const uint16_t* pattern, int32_t count = 4);

    // Colour and mosaic metadata of raw CFA data. The CFA phase moves to the
    // active area's origin; each colour matrix is XYZ to camera: the inverse of
    // the camera matrix (camera to linear sRGB) after sRGB's XYZ-to-RGB matrix
    // for the illuminant's white, with camera channels 0 and 2 divided by that
    // illuminant's gains. cfa: the colour codes of the 2 x 2 cells at phase 0.
    // crop is clamped to start inside the active area. Nothing is stored unless
    // every step succeeds: 0, -1 for an invalid phase, a non-positive exposure or
    // a negative crop size, or a colour computation's code.
    int16_t SetCFAColor(const double* neutral, const double* whiteXY, const double* exposure,
                        const int32_t illuminant[2], const QanZMatrix3 cameraMatrix[2], const double gain[2][2],
                        uint16_t cfa0, uint16_t cfa1, uint16_t cfa2, uint16_t cfa3, const QanZRect* crop,
                        int32_t phase, int32_t photometric, int32_t cfaLayout, const QanZRect& activeArea);
    // Demosaiced linear data in the sRGB primaries (LinearRaw); with whiteXY the
    // analog balance makes that white neutral. 0 or a colour computation's code.
    int16_t SetLinearRawColor(int32_t phase, const double* whiteXY);

    // The phase code of the 2 x 2 cell (or 6 x 6 cell) at an offset's origin: -1
    // for an invalid code.
    static int32_t ShiftCFAPhase(int32_t phase, int32_t left, int32_t top);

    // Tag values; 0, or -1 when the description gives none or memory runs out.
    // AnalogBalance: three RATIONALs for the three-colour patterns, four of 1.0
    // for the four-colour ones.
    int16_t GetAnalogBalance(QanZBuffer<QanZTiffExifRational>& out);
    // Only when given (m_bHasAsShotNeutral) for a three-colour pattern.
    int16_t GetAsShotNeutral(QanZBuffer<QanZTiffExifRational>& out);
    int16_t GetAsShotWhiteXY(QanZBuffer<QanZTiffExifRational>& out);
    // One SRATIONAL: the baseline exposure less 0.5 EV.
    int16_t GetBaselineExposure(QanZBuffer<QanZTiffExifSrational>& out);
    // Top, left, bottom, right when top < bottom and left < right; -1 and nothing
    // written otherwise.
    int16_t GetActiveArea(uint16_t area[4]);

    // PhotometricInterpretation of the raw IFD (34892 LinearRaw).
    int32_t m_nPhotometric = 34892;
    // Colour-filter pattern code 0 to 11; others give no colour values.
    int32_t m_nCFAPatternCode = 0;
    int32_t m_nCFALayout = 1;
    // Nine doubles each, column after column.
    double m_ColorMatrix1[9] = {1, 0, 0, 0, 1, 0, 0, 0, 1};
    double m_ColorMatrix2[9] = {1, 0, 0, 0, 1, 0, 0, 0, 1};
    int32_t m_nCalibrationIlluminant1 = 17; // standard light A
    int32_t m_nCalibrationIlluminant2 = 21; // D65
    double m_AnalogBalance[3] = {1.0, 1.0, 1.0};
    double m_AsShotNeutral[3] = {1.0, 1.0, 1.0};
    bool m_bHasAsShotNeutral = false;
    double m_AsShotWhiteXY[2] = {0.3127, 0.3290};
    // EV before the output's offset of -0.5.
    double m_dBaselineExposure = 0.0;
    bool m_bHasBlackLevelRepeatDim = false;
    uint16_t m_nBlackLevelRepeatRows = 1;
    uint16_t m_nBlackLevelRepeatCols = 1;
    bool m_bHasBlackLevel = false;
    QanZBufferINT16U m_BlackLevel;
    // Horizontal first.
    uint16_t m_DefaultCropOrigin[2] = {0, 0};
    uint16_t m_DefaultCropSize[2] = {0, 0};
    // Top, left, bottom, right; all 0 writes no ActiveArea.
    uint16_t m_ActiveArea[4] = {0, 0, 0, 0};
    // Rows, columns.
    uint16_t m_CFARepeatPatternDim[2] = {0, 0};
    bool m_bHasCFARepeatPatternDim = false;
    QanZBufferINT16U m_CFAPattern;
    bool m_bHasCFAPattern = false;
};
