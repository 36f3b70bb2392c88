#pragma once
// The parameter block of the line developer and the shot record that travels
// with it. A new block holds the developer's defaults. Sample 0, 1 and 2 are the
// three 16-bit samples of a 48-bit pixel (blue, green, red); 4087 is full scale of
// the developer's 12-bit working range.
#include <cstdint>

#include "qanbasiclibs/qanz/colour/QanZColorNonlinear.h"
#include "qanbasiclibs/qanz/math/QanZMatrix.h"
#include "qanbasiclibs/qanz/math/QanZPixelDefects.h"

// Parameter block of the TMC stage; the stage runs when TMCFact is above 0.
struct _QanFDevelopTMCParam {
    int32_t TMCDir = 3;
    int32_t TMCFact = 0;
    int32_t TMCFact2 = 0;
    int32_t TMCFactGb = 0;
};

// Parameter block of the ST (shading) stage: per channel a curve of (position,
// gain) pairs; the stage runs when any count is 2 or more.
struct _QanFDevelopSTParam {
    static constexpr int32_t kMaxPairs = 64;

    // Two reals of the stage, -100000 while unset.
    double Reference[2] = {-100000.0, -100000.0};
    int32_t Count[3] = {0, 0, 0};
    double Pairs[3][kMaxPairs][2] = {};
};

struct _QanFDevelopParam {
    // Tone curves of sample 0 (CnvB), 1 (CnvG) and 2 (CnvR); when any has two or
    // more points the input tables are built through them.
    QanZColorNonlinear Nonlinear;
    // Gain of sample 2 relative to sample 1 (the red white-balance factor).
    double GainSample2 = 1.0;
    // Gain of sample 0 relative to sample 1 (the blue factor).
    double GainSample0 = 1.0;
    // Gain of all three samples (the brightness factor).
    double Gain = 1.0;
    // Input value at which each channel's table leaves 0.
    int32_t BlackLevel[3] = {0, 0, 0};
    // Input value that maps to 4087 without knee points; the scale of the knee
    // points' x values otherwise.
    int32_t WhiteLevel[3] = {65535, 65535, 65535};
    // Knee points per channel (up to 32).
    int32_t KneeCount = 0;
    // Per channel, KneeCount pairs {x, y}: x in units of WhiteLevel / 4087, y in
    // 12-bit output units.
    int32_t Knee[3][32][2] = {};
    // Raw level at which each channel saturates; 0 or less: none given.
    int32_t Saturation[3] = {0, 0, 0};
    _QanFDevelopTMCParam TMC;
    _QanFDevelopSTParam ST;
    // Factors of the RS (red and blue magnification) stage; it runs when either
    // differs from 1.
    double RowFactorA = 1.0;
    double RowFactorB = 1.0;
    // Level of the sharpening before demosaic; 0: none.
    int32_t SharpLevel1 = 30;
    // Demosaic arrangement: 0, 3, 4 or any other value.
    int32_t DevelopMethod = 0;
    int32_t DevelopFactor = 100;
    uint8_t DevelopOption = 0;
    int32_t DirectionFactor = 200;
    int32_t DevelopFactor2 = 0;
    // Refine stages after the demosaic (at most 5 are made).
    int32_t RefineCount = 0;
    // Level of the develop noise reduction; 0: none.
    int32_t NRLevel = 3;
    uint8_t OLNoiseCut = 0;
    // Colour matrices in use; 0 or less: none.
    int32_t MatrixCount = 0;
    QanZMatrix3 Matrix[16];
    // Selection matrices, one per colour matrix, used when MatrixCount is above 1.
    QanZMatrix3 RegionMatrix[16];
    uint8_t ColorCorrect = 0;
    // Level of the final sharpening; 0: none; negative: the plain sharpening at
    // the level's magnitude.
    int32_t SharpLevel2 = 0;
    int32_t SharpSize2 = 9;
    // Below 0 the final sharpening is the plain one; 0 or more the smart one.
    int32_t SmartSharp = -1;
    // The further six values of the smart sharpening.
    int32_t SmartSharpValues[6] = {112, 0, 0, 0, -1, 0};
    // The final sharpening works on luminance and chrominance.
    uint8_t SharpInYCC = 1;
    // Above 0 enables the noise cut; with the four values after it the cut's
    // five settings.
    int32_t NoiseCutLevel = 0;
    int32_t NoiseCutValues[4] = {30, 128, 255, 30};
    uint8_t DensityCorrect = 0;
    int32_t DensityLevel = 0;
    // Final per-channel tone tables in 12-bit units.
    uint16_t ToneTable[3][4088] = {};
    uint8_t UseToneTable = 0;
    double OutputGamma[3] = {1.8, 1.8, 1.8};
    // Highlight reconstruction of clipped channels.
    uint8_t ClipRecover = 1;
    // Highlight compression with the two factors below (before ClipRecover).
    uint8_t ClipBlend = 0;
    // In 1/256.
    int32_t ClipBlendKnee = 0;
    int32_t ClipBlendSlope = 0;
    // When not 1, 12-bit gamma tables applied before the demosaic and in the
    // colour step.
    double GammaBeforeDemosaic = 1.0;
    double GammaBeforeMatrix = 1.0;
    // 1 full resolution; k develops every k x k block of sites into one pixel.
    int32_t BinFactor = 1;
    // What GetLine delivers: 0 the developed image, other values diagnostic views.
    int32_t OutputMode = 0;
    uint8_t Reserved[256] = {};
    // The camera's listed defective sites; empty for most cameras.
    QanZPixelDefects PixelDefects;

    // Runs the colour part of the block backwards for one colour: in holds three
    // developed samples on 0 .. 1, out receives linear values on 0 .. 4087. 0, or
    // -10101 (out untouched) when the first colour matrix is singular.
    int16_t MapColorToCamera(const double in[3], double out[3]) const;
};

// The position of value in a 4088-entry tone table: the first i with value
// between entries i and i + 1 (either direction); value itself when none.
int32_t FindTonePosition(const uint16_t* table, int32_t value);

// Header data of a shot that the camera records with its frames: texts, an ISO
// code in third stops, the exposure time, white-balance gains and settings.
struct _QanFShotInfo {
    char Text1[11] = {};
    char Text2[12] = {};
    char Text3[12] = {};
    char Text4[21] = {};
    // ISO code, third-stop steps.
    uint8_t Code55 = 0;
    // Exposure time in seconds.
    double ExposureFactor = 0.0;
    double GainR = 1.0;
    double GainB = 1.0;
    double LevelG = 1.0;
    uint8_t Setting79 = 0;
    uint8_t Setting83 = 0;
    uint8_t Setting87 = 0;
    double Ratio1 = 0.0;
    double Ratio2 = 0.0;
    double Ratio3 = 0.0;
    double Ratio4 = 0.0;
    char Text5[16] = {};
    char Text6[7] = {};
};
