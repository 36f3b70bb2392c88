#pragma once
// Value objects of the detail and noise groups: demosaic and raw noise
// reduction (DA), the DC group (no values), sharpness, unsharp mask, hot-pixel
// removal and the lens-sharpness effect. Setters and assignment are all or
// nothing.
#include <cstdint>

#include "qang/param/QanGDPBase.h"

class QanGDPDA : public QanGDPBase {
public:
    QanGDPDA() = default;
    QanGDPDA(const QanGDPDA& other) = default;
    int16_t operator=(const QanGDPDA& other);

    // The twenty fields in declaration order; DemosaicPrecision 0..999,
    // RawNRLevel 0..200, LowpassLevel 1..3, BandNRLevel 0..100, RapplicateRate
    // -1 or 0..256, SkinBeautyLevel 0..256, SkinResolutionFact 1..100,
    // AddNoiseLevel and AddNoiseFineness 0..256, NRShadowAdjustmentLevel -5..5,
    // AuxLevel1 0..200, AuxLevel2 0..256, AuxLevel3 0..100.
    int16_t SetValue(int32_t demosaicPrecision, int32_t rawNRLevel, int32_t lowpassLevel, int32_t lpfLevel,
                     int32_t bandNRLevel, int32_t rapplicateRate, bool cromaNRVTMode, bool cromaNRVer5Mode,
                     int32_t rpfLevel, int32_t f66Version, int32_t nrMode, int32_t skinBeautyLevel,
                     int32_t skinResolutionFact, int32_t addNoiseLevel, int32_t addNoiseFineness,
                     int32_t nrShadowAdjustmentLevel, int32_t auxLevel1, int32_t auxLevel2, int32_t auxLevel3,
                     int32_t auxLevel4);
    // Fixed flag and title of source, then the field groups whose flag is set
    // (flags[0] DemosaicPrecision ... flags[12] NRShadowAdjustmentLevel; see the
    // .cpp), the AuxLevels kept.
    int16_t AssignSelected(const QanGDPDA& source, const bool flags[13]);
    // DemosaicPrecision 800, LowpassLevel 1, RapplicateRate -1, F66Version 2,
    // SkinResolutionFact 1, every other value 0 (the AuxLevels included).
    void Reset();
    bool IsEqual(const QanGDPDA& other) const;

    int32_t DemosaicPrecision = 800;
    int32_t RawNRLevel = 0;
    int32_t LowpassLevel = 1;
    int32_t LPFLevel = 0;
    int32_t BandNRLevel = 0;
    // -1: not set.
    int32_t RapplicateRate = -1;
    bool CromaNRVTMode = false;
    bool CromaNRVer5Mode = false;
    int32_t RPFLevel = 0;
    int32_t F66Version = 2;
    int32_t NRMode = 0;
    int32_t SkinBeautyLevel = 0;
    int32_t SkinResolutionFact = 1;
    int32_t AddNoiseLevel = 0;
    int32_t AddNoiseFineness = 0;
    int32_t NRShadowAdjustmentLevel = 0;
    // Per-camera defaults of RawNRLevel, LPFLevel, BandNRLevel and RPFLevel.
    int32_t AuxLevel1 = 0;
    int32_t AuxLevel2 = 80;
    int32_t AuxLevel3 = 0;
    int32_t AuxLevel4 = 0;
};

// The method alone selects the treatment.
class QanGDPDC : public QanGDPBase {
public:
    QanGDPDC() = default;
    QanGDPDC(const QanGDPDC& other) = default;
    int16_t operator=(const QanGDPDC& other) { return QanGDPBase::operator=(other); }
    void Reset() {}
    bool IsEqual(const QanGDPDC& other) const { return m_bFixed == other.m_bFixed; }
};

class QanGDPSharp : public QanGDPBase {
public:
    QanGDPSharp() = default;
    QanGDPSharp(const QanGDPSharp& other) = default;
    int16_t operator=(const QanGDPSharp& other);

    // Upper limit of SharpFactor: 4096 from develop-parameter version 3.0, else
    // 1024.
    static int32_t GetSharpFactorMax();
    // The fourteen values; the flags and AvgSharpMode take any value.
    int16_t SetValue(int32_t sharpFactor, int32_t sharpDetail, double noiseLevel, int32_t nrFactor,
                     int32_t antiCromaFactor, bool dotRemove, int32_t sharpUSMFactor, double sharpUSMRadius,
                     double sharpUSMThreshold, int32_t sharpMacroFactor, int32_t sharpMacroRingingCtrlValue,
                     int32_t sharpMacroMacroPerUSM, int32_t avgSharpMode, bool nrFromUI);
    int16_t SetSharpFactor(int32_t sharpFactor);
    // 0..50, widened by |value| x 1e-10.
    int16_t SetNoiseLevel(double noiseLevel);
    // The defaults.
    void Reset();
    // Everything off: numbers 0, the flags set, SharpUSMRadius 0.2.
    void SetNeutral();
    bool IsEqual(const QanGDPSharp& other) const;
    // The title of another Sharp value, its AvgSharpMode when this one's is 0,
    // and always its NRFromUI; -1 for a null or non-Sharp value.
    int16_t CopyTitle(const QanGDPBase* other);

    int32_t SharpFactor = 512;
    int32_t SharpDetail = 768;
    double NoiseLevel = 8.0;
    int32_t NRFactor = 128;
    int32_t AntiCromaFactor = 0;
    bool DotRemove = true;
    int32_t SharpUSMFactor = 0;
    double SharpUSMRadius = 0.6;
    double SharpUSMThreshold = 1.0 / 255.0;
    int32_t SharpMacroFactor = 0;
    int32_t SharpMacroRingingCtrlValue = 0;
    int32_t SharpMacroMacroPerUSM = 0;
    int32_t AvgSharpMode = 0;
    bool NRFromUI = true;
};

class QanGDPUSM : public QanGDPBase {
public:
    // Starts fixed, unlike every other value.
    QanGDPUSM() { m_bFixed = true; }
    QanGDPUSM(const QanGDPUSM& other) = default;
    int16_t operator=(const QanGDPUSM& other);

    // FACTOR 0..500, RADIUS 0.2..5, THRESHOLD 0..1.
    int16_t SetValue(int32_t factor, double radius, double threshold);
    void Reset();
    bool IsEqual(const QanGDPUSM& other) const;

    int32_t FACTOR = 0;
    double RADIUS = 0.6;
    double THRESHOLD = 1.0 / 255.0;
};

class QanGDPHotPixel : public QanGDPBase {
public:
    QanGDPHotPixel() = default;
    QanGDPHotPixel(const QanGDPHotPixel& other) = default;
    int16_t operator=(const QanGDPHotPixel& other);

    // All three 0..1.
    int16_t SetValue(double whiteTh, double blackTh, double allowanceFact);
    void Reset();
    bool IsEqual(const QanGDPHotPixel& other) const;

    double WhiteTh = 1.0;
    double BlackTh = 0.0;
    double AllowanceFact = 0.0;
};

// Interface-side description of the effect; not stored in files.
class QanGDPEffectInfo4UI {
public:
    QanGDPEffectInfo4UI() = default;
    QanGDPEffectInfo4UI(const QanGDPEffectInfo4UI& other) = default;
    QanGDPEffectInfo4UI& operator=(const QanGDPEffectInfo4UI& other) = default;
    virtual ~QanGDPEffectInfo4UI() = default;

    bool InfoFlag = false;
    int32_t InfoLevel = 50;
    int32_t InfoValue = 0;
    double InfoReal1 = 0.0;
    double InfoReal2 = 0.0;
};

class QanGDPEffect : public QanGDPBase, public QanGDPEffectInfo4UI {
public:
    QanGDPEffect() = default;
    // The interface part starts at its defaults: it is not copied.
    QanGDPEffect(const QanGDPEffect& other);
    // Fixed flag, title and the four values; the interface part stays.
    int16_t operator=(const QanGDPEffect& other);

    // Angle 5..175, factor -100..100, both centre values -0.5..1.5.
    int16_t SetValue(double lensSharpAngle, int32_t lensSharpFactor, double lensSharpCenterWidth,
                     double lensSharpCenterHeight);
    void Reset();
    bool IsEqual(const QanGDPEffect& other) const;

    double LensSharpAngle = 85.0;
    int32_t LensSharpFactor = 0;
    double LensSharpCenterWidth = 0.5;
    double LensSharpCenterHeight = 0.5;
};
