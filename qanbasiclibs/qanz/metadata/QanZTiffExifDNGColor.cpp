// The colour and mosaic metadata of a DNG output: colour matrices from camera
// matrices and calibration illuminants, the CFA phase moved to the active area,
// crop and active area; or the fixed description of linear sRGB data.
#include <algorithm>
#include <cmath>
#include <cstring>

#include "qanbasiclibs/qanz/colour/QanZColorCIE.h"
#include "qanbasiclibs/qanz/math/QanZMatrix.h"
#include "qanbasiclibs/qanz/metadata/QanZTiffExifBasicFunctions.h"
#include "qanbasiclibs/qanz/metadata/QanZTiffExifDNGWriteInfo.h"

namespace {

// Phase codes of the 6 x 6 pattern at row offsets 0..5 (the pattern repeats
// with a shift of three columns every three rows).
constexpr int32_t kPhase6x6[6][6] = {
    {256, 257, 258, 259, 260, 261}, {262, 263, 264, 265, 266, 267}, {268, 269, 270, 271, 272, 273},
    {259, 260, 261, 256, 257, 258}, {265, 266, 267, 262, 263, 264}, {271, 272, 273, 268, 269, 270},
};

bool ValidPhase(int32_t phase)
{
    return (phase >= 0 && phase <= 11) || (phase >= 256 && phase <= 273);
}

int32_t Mod6(int32_t v)
{
    const int32_t m = v % 6;
    return m < 0 ? m + 6 : m;
}

// Index of the standard illuminant (A, B, C, D50, D55, D65, D75) of an EXIF
// light-source code; D65 for codes without one.
int32_t IlluminantIndex(int32_t exifCode)
{
    switch (exifCode) {
    case 3:
    case 17:
        return 0; // A
    case 18:
        return 1; // B
    case 19:
        return 2; // C
    case 23:
        return 3; // D50
    case 20:
        return 4; // D55
    case 22:
        return 6; // D75
    default:
        return 5; // D65: daylight, fluorescent, 21 and unknown codes
    }
}

uint16_t ClampU16(int64_t v)
{
    return static_cast<uint16_t>(std::clamp<int64_t>(v, 0, 65535));
}

} // namespace

int16_t QanZTiffExifDNGWriteInfo::SetCFAPattern(const uint16_t* pattern, int32_t count)
{
    if (!pattern) {
        uint16_t* p = m_CFAPattern.Alloc(2, true);
        if (!p)
            return -1;
        p[0] = p[1] = 0;
        m_bHasCFAPattern = false;
        return 0;
    }
    if (count <= 0 || count > 36)
        return -1;
    uint16_t* p = m_CFAPattern.Alloc(count, true);
    if (!p)
        return -1;
    std::memcpy(p, pattern, sizeof(uint16_t) * static_cast<size_t>(count));
    m_bHasCFAPattern = true;
    return 0;
}

int32_t QanZTiffExifDNGWriteInfo::ShiftCFAPhase(int32_t phase, int32_t left, int32_t top)
{
    if (!ValidPhase(phase))
        return -1;
    int32_t shifted = -1;
    const int32_t m = (top & 1) * 2 + (left & 1);
    if (phase <= 3)
        shifted = phase ^ m;
    else if (phase <= 7)
        shifted = ((phase - 4) ^ m) + 4;
    else if (phase <= 11)
        shifted = ((phase - 8) ^ m) + 8;
    else {
        const int32_t h = phase - 256;
        shifted = kPhase6x6[Mod6(h / 6 + top)][Mod6(h + left)];
    }
    return ValidPhase(shifted) ? shifted : -1;
}

int16_t QanZTiffExifDNGWriteInfo::SetCFAColor(const double* neutral, const double* whiteXY, const double* exposure,
                                              const int32_t illuminant[2], const QanZMatrix3 cameraMatrix[2],
                                              const double gain[2][2], uint16_t cfa0, uint16_t cfa1, uint16_t cfa2,
                                              uint16_t cfa3, const QanZRect* crop, int32_t phase,
                                              int32_t photometric, int32_t cfaLayout, const QanZRect& activeArea)
{
    const int32_t shifted = ShiftCFAPhase(phase, activeArea.left, activeArea.top);
    // Only 2 x 2 phases give a four-cell pattern.
    if (shifted < 0 || shifted > 3)
        return -1;
    if (!exposure || !(*exposure > 0.0) || !std::isfinite(*exposure))
        return -1;

    double primaries[6];
    _QANZVECTOR2 srgbWhite{};
    int16_t rc = QanZColorCIE::GetSRGBPrimaries(primaries, &srgbWhite);
    if (rc != 0)
        return rc;
    QanZMatrix3 colour[2];
    for (int32_t i = 0; i < 2; ++i) {
        _QANZVECTOR2 white{};
        rc = QanZColorCIE::GetStandardIlluminantXY(&white, IlluminantIndex(illuminant[i]));
        if (rc != 0)
            return rc;
        QanZMatrix3 toRgb;
        rc = QanZColorCIE::Primaries2RGBMatrix(&toRgb, primaries, white, 0);
        if (rc != 0)
            return rc;
        QanZMatrix3 inverse;
        rc = cameraMatrix[i].InverseEps(&inverse);
        if (rc != 0)
            return rc;
        colour[i] = inverse * toRgb;
        // Camera channel k is the matrix's row k: element (k, c) is E(3c + k).
        for (int32_t c = 0; c < 3; ++c) {
            colour[i].E(3 * c) /= gain[i][0];
            colour[i].E(3 * c + 2) /= gain[i][1];
        }
    }

    const uint16_t cells[4] = {cfa0, cfa1, cfa2, cfa3};
    uint16_t pattern[4];
    for (int32_t k = 0; k < 4; ++k)
        pattern[k] = cells[k ^ shifted];

    bool hasCrop = false;
    uint16_t cropOrigin[2] = {0, 0};
    uint16_t cropSize[2] = {0, 0};
    if (crop) {
        // A crop reaching outside the active area's origin starts at that origin,
        // so that origin and size always describe the same rectangle.
        const int64_t left = std::max(crop->left, activeArea.left);
        const int64_t top = std::max(crop->top, activeArea.top);
        const int64_t width = static_cast<int64_t>(crop->right) - left;
        const int64_t height = static_cast<int64_t>(crop->bottom) - top;
        if (width < 0 || height < 0)
            return -1;
        cropOrigin[0] = ClampU16(left - activeArea.left);
        cropOrigin[1] = ClampU16(top - activeArea.top);
        cropSize[0] = ClampU16(width);
        cropSize[1] = ClampU16(height);
        hasCrop = true;
    }

    // Every step succeeded: store.
    const int16_t patternRc = SetCFAPattern(pattern, 4);
    if (patternRc != 0)
        return patternRc;
    m_nPhotometric = photometric;
    m_nCFAPatternCode = shifted;
    m_nCFALayout = cfaLayout;
    for (int32_t k = 0; k < 9; ++k) {
        m_ColorMatrix1[k] = colour[0].E(k);
        m_ColorMatrix2[k] = colour[1].E(k);
    }
    m_nCalibrationIlluminant1 = illuminant[0];
    m_nCalibrationIlluminant2 = illuminant[1];
    SetAsShotNeutral(neutral);
    if (whiteXY) {
        m_AsShotWhiteXY[0] = whiteXY[0];
        m_AsShotWhiteXY[1] = whiteXY[1];
    } else {
        m_AsShotWhiteXY[0] = srgbWhite.x;
        m_AsShotWhiteXY[1] = srgbWhite.y;
    }
    m_dBaselineExposure = QanZTiffExifBasicFunctions::Log2(exposure);
    for (double& a : m_AnalogBalance)
        a = 1.0;
    m_CFARepeatPatternDim[0] = 2;
    m_CFARepeatPatternDim[1] = 2;
    m_bHasCFARepeatPatternDim = true;
    if (hasCrop) {
        std::memcpy(m_DefaultCropOrigin, cropOrigin, sizeof cropOrigin);
        std::memcpy(m_DefaultCropSize, cropSize, sizeof cropSize);
    }
    if (!activeArea.IsEmpty()) {
        m_ActiveArea[0] = ClampU16(activeArea.top);
        m_ActiveArea[1] = ClampU16(activeArea.left);
        m_ActiveArea[2] = ClampU16(activeArea.bottom);
        m_ActiveArea[3] = ClampU16(activeArea.right);
    }
    return 0;
}

int16_t QanZTiffExifDNGWriteInfo::SetLinearRawColor(int32_t phase, const double* whiteXY)
{
    double primaries[6];
    _QANZVECTOR2 srgbWhite{};
    int16_t rc = QanZColorCIE::GetSRGBPrimaries(primaries, &srgbWhite);
    if (rc != 0)
        return rc;
    QanZMatrix3 m;
    rc = QanZColorCIE::Primaries2RGBMatrix(&m, primaries, srgbWhite, 0);
    if (rc != 0)
        return rc;
    double balance[3] = {1.0, 1.0, 1.0};
    if (whiteXY) {
        _QANZVECTOR3 xd{};
        _QANZVECTOR3 xw{};
        rc = QanZColorCIE::xyY2XYZ(&xd, _QANZVECTOR3{srgbWhite.x, srgbWhite.y, 1.0});
        if (rc != 0)
            return rc;
        rc = QanZColorCIE::xyY2XYZ(&xw, _QANZVECTOR3{whiteXY[0], whiteXY[1], 1.0});
        if (rc != 0)
            return rc;
        const double d[3] = {xd.x, xd.y, xd.z};
        const double w[3] = {xw.x, xw.y, xw.z};
        for (int32_t k = 0; k < 3; ++k) {
            double standard = 0.0;
            double given = 0.0;
            // Channel k's response: row k of the XYZ-to-RGB matrix.
            for (int32_t i = 0; i < 3; ++i) {
                standard += d[i] * m.E(3 * i + k);
                given += w[i] * m.E(3 * i + k);
            }
            if (given == 0.0 || !std::isfinite(standard / given))
                return -1;
            balance[k] = standard / given;
        }
    }
    m_nPhotometric = 34892;
    m_nCFAPatternCode = phase;
    m_nCFALayout = 1;
    for (int32_t k = 0; k < 9; ++k) {
        m_ColorMatrix1[k] = m.E(k);
        m_ColorMatrix2[k] = m.E(k);
    }
    m_nCalibrationIlluminant1 = 17;
    m_nCalibrationIlluminant2 = 21;
    const double unit[2] = {1.0, 1.0};
    SetAsShotNeutral(unit);
    m_AsShotWhiteXY[0] = whiteXY ? whiteXY[0] : srgbWhite.x;
    m_AsShotWhiteXY[1] = whiteXY ? whiteXY[1] : srgbWhite.y;
    std::memcpy(m_AnalogBalance, balance, sizeof balance);
    return 0;
}
