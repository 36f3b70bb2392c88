#include <gtest/gtest.h>

#include <cmath>

#include "qanbasiclibs/qanz/colour/QanZColorCIE.h"
#include "qanbasiclibs/qanz/math/QanZMatrix.h"
#include "qanbasiclibs/qanz/metadata/QanZTiffExifDNGWriteInfo.h"

namespace {

QanZMatrix3 Identity()
{
    QanZMatrix3 m;
    m.E(0) = m.E(4) = m.E(8) = 1.0;
    return m;
}

struct CfaCall {
    const double* neutral = nullptr;
    const double* whiteXY = nullptr;
    double exposure = 2.0;
    int32_t illuminant[2] = {17, 21};
    QanZMatrix3 camera[2] = {Identity(), Identity()};
    double gain[2][2] = {{1.0, 1.0}, {1.0, 1.0}};
    const QanZRect* crop = nullptr;
    int32_t phase = 0;
    QanZRect active{0, 0, 100, 80};

    int16_t Run(QanZTiffExifDNGWriteInfo& info) const
    {
        return info.SetCFAColor(neutral, whiteXY, &exposure, illuminant, camera, gain, 10, 11, 12, 13, crop, phase,
                                32803, 1, active);
    }
};

} // namespace

TEST(QanZTiffExifDNGColor, PhaseMovesToTheActiveArea)
{
    struct Case {
        int32_t phase, left, top, expected;
        uint16_t pattern[4];
    } cases[] = {
        {0, 1, 0, 1, {11, 10, 13, 12}},
        {3, 1, 1, 0, {10, 11, 12, 13}},
        {2, 0, 2, 2, {12, 13, 10, 11}},
    };
    for (const Case& c : cases) {
        QanZTiffExifDNGWriteInfo info;
        CfaCall call;
        call.phase = c.phase;
        call.active = QanZRect(c.left, c.top, c.left + 50, c.top + 40);
        ASSERT_EQ(call.Run(info), 0);
        EXPECT_EQ(info.m_nCFAPatternCode, c.expected);
        ASSERT_TRUE(info.m_bHasCFAPattern);
        for (int32_t k = 0; k < 4; ++k)
            EXPECT_EQ(info.m_CFAPattern.m_Data[k], c.pattern[k]) << c.phase << " cell " << k;
        EXPECT_TRUE(info.m_bHasCFARepeatPatternDim);
        EXPECT_EQ(info.m_CFARepeatPatternDim[0], 2);
        EXPECT_EQ(info.m_ActiveArea[0], c.top);
        EXPECT_EQ(info.m_ActiveArea[1], c.left);
        EXPECT_EQ(info.m_ActiveArea[3], c.left + 50);
    }
    EXPECT_EQ(QanZTiffExifDNGWriteInfo::ShiftCFAPhase(5, 1, 0), 4);
    EXPECT_EQ(QanZTiffExifDNGWriteInfo::ShiftCFAPhase(256, 1, 0), 257);
    EXPECT_EQ(QanZTiffExifDNGWriteInfo::ShiftCFAPhase(256, 0, 3), 259);
    EXPECT_EQ(QanZTiffExifDNGWriteInfo::ShiftCFAPhase(273, -1, -1), 266);
    EXPECT_EQ(QanZTiffExifDNGWriteInfo::ShiftCFAPhase(12, 0, 0), -1);

    QanZTiffExifDNGWriteInfo info;
    CfaCall call;
    call.phase = 4;
    EXPECT_EQ(call.Run(info), -1) << "four-colour phases have no 2 x 2 pattern here";
    EXPECT_FALSE(info.m_bHasCFAPattern);
    EXPECT_EQ(info.m_nPhotometric, 34892) << "nothing stored";
}

TEST(QanZTiffExifDNGColor, ColourMatricesAndTheRest)
{
    QanZTiffExifDNGWriteInfo info;
    CfaCall call;
    call.illuminant[0] = 23; // D50
    call.gain[1][0] = 2.0;
    call.gain[1][1] = 4.0;
    const double neutral[2] = {0.5, 0.7};
    call.neutral = neutral;
    ASSERT_EQ(call.Run(info), 0);
    double primaries[6];
    QanZColorCIE::GetSRGBPrimaries(primaries, nullptr);
    QanZMatrix3 d50, d65;
    ASSERT_EQ(QanZColorCIE::Primaries2RGBMatrix(&d50, primaries, QanZColorCIE::kD50, 0), 0);
    ASSERT_EQ(QanZColorCIE::Primaries2RGBMatrix(&d65, primaries, QanZColorCIE::kD65, 0), 0);
    for (int32_t k = 0; k < 9; ++k) {
        EXPECT_NEAR(info.m_ColorMatrix1[k], d50.E(k), 1e-12) << "code 23 uses the D50 white";
        const double g = k % 3 == 0 ? 2.0 : k % 3 == 2 ? 4.0 : 1.0;
        EXPECT_NEAR(info.m_ColorMatrix2[k], d65.E(k) / g, 1e-12) << k;
    }
    EXPECT_EQ(info.m_nCalibrationIlluminant1, 23) << "stored unchanged";
    EXPECT_EQ(info.m_nPhotometric, 32803);
    EXPECT_TRUE(info.m_bHasAsShotNeutral);
    EXPECT_DOUBLE_EQ(info.m_AsShotNeutral[2], 0.7);
    EXPECT_DOUBLE_EQ(info.m_dBaselineExposure, 1.0);
    EXPECT_DOUBLE_EQ(info.m_AsShotWhiteXY[0], 0.3127);

    // A camera matrix composes in front: XYZ -> sRGB -> camera.
    QanZTiffExifDNGWriteInfo scaled;
    CfaCall twice;
    twice.camera[1].E(0) = 2.0;
    ASSERT_EQ(twice.Run(scaled), 0);
    for (int32_t c = 0; c < 3; ++c) {
        EXPECT_NEAR(scaled.m_ColorMatrix2[3 * c], d65.E(3 * c) / 2.0, 1e-12);
        EXPECT_NEAR(scaled.m_ColorMatrix2[3 * c + 1], d65.E(3 * c + 1), 1e-12);
    }
    QanZTiffExifDNGWriteInfo singular;
    CfaCall bad;
    bad.camera[0] = QanZMatrix3();
    EXPECT_EQ(bad.Run(singular), -10101);
    EXPECT_FALSE(singular.m_bHasCFAPattern);
    bad = CfaCall();
    bad.exposure = 0.0;
    EXPECT_EQ(bad.Run(singular), -1) << "log2 of 0";
}

TEST(QanZTiffExifDNGColor, CropIsClampedToTheActiveArea)
{
    struct Case {
        QanZRect crop;
        int16_t rc;
        uint16_t origin[2], size[2];
    } cases[] = {
        {{14, 12, 94, 72}, 0, {4, 2}, {80, 60}},
        {{6, 12, 94, 72}, 0, {0, 2}, {84, 60}},
        {{14, 12, 12, 72}, -1, {0, 0}, {0, 0}},
    };
    for (const Case& c : cases) {
        QanZTiffExifDNGWriteInfo info;
        CfaCall call;
        call.active = QanZRect(10, 10, 100, 80);
        call.crop = &c.crop;
        ASSERT_EQ(call.Run(info), c.rc);
        EXPECT_EQ(info.m_DefaultCropOrigin[0], c.origin[0]);
        EXPECT_EQ(info.m_DefaultCropOrigin[1], c.origin[1]);
        EXPECT_EQ(info.m_DefaultCropSize[0], c.size[0]);
        EXPECT_EQ(info.m_DefaultCropSize[1], c.size[1]);
    }
}

TEST(QanZTiffExifDNGColor, LinearRawAnalogBalance)
{
    QanZTiffExifDNGWriteInfo info;
    const double d65[2] = {0.3127, 0.3290};
    ASSERT_EQ(info.SetLinearRawColor(0, d65), 0);
    EXPECT_EQ(info.m_nPhotometric, 34892);
    EXPECT_EQ(info.m_nCalibrationIlluminant1, 17);
    EXPECT_EQ(info.m_nCalibrationIlluminant2, 21);
    EXPECT_TRUE(info.m_bHasAsShotNeutral);
    for (double a : info.m_AnalogBalance)
        EXPECT_NEAR(a, 1.0, 1e-12);
    const double a[2] = {0.4476, 0.4074};
    ASSERT_EQ(info.SetLinearRawColor(1, a), 0);
    EXPECT_EQ(info.m_nCFAPatternCode, 1);
    EXPECT_GT(info.m_AnalogBalance[2], 1.5) << "a warm white needs more blue";
    EXPECT_LT(info.m_AnalogBalance[0], 1.0);
    ASSERT_EQ(info.SetLinearRawColor(0, nullptr), 0);
    EXPECT_DOUBLE_EQ(info.m_AsShotWhiteXY[1], 0.3290);
    EXPECT_DOUBLE_EQ(info.m_ColorMatrix1[0], info.m_ColorMatrix2[0]);
}
