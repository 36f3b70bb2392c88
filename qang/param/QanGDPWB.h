#pragma once
// Value objects of the exposure, white-balance and tone groups. Each holds the
// values of one method; setters check every value before storing any and answer
// -1 with nothing changed when one is out of range. Assignment is all or
// nothing too: a refused source leaves the target whole (fixed flag and title
// included). Reals compare with the library's relative tolerance (1e-10).
#include <cstdint>

#include "qanbasiclibs/qanz/colour/QanZColorNonlinear.h"
#include "qanbasiclibs/qanz/math/QanZCnvPolyLine.h"
#include "qang/param/QanGDPBase.h"

// Green-channel crosstalk correction factors.
class QanGDPTmc : public QanGDPBase {
public:
    static constexpr int32_t kFactMin = -999;
    static constexpr int32_t kFactMax = 999;

    QanGDPTmc() = default;
    QanGDPTmc(const QanGDPTmc& other) = default;
    int16_t operator=(const QanGDPTmc& other);

    // Both in -999..999, else -1.
    int16_t SetValue(int32_t factGrB, int32_t factGbR);
    void Reset() {}
    bool IsEqual(const QanGDPTmc& other) const;

    int32_t FactGrB = kFactMin;
    int32_t FactGbR = kFactMin;
};

// Exposure bias, automatic dodging and highlight/shadow factors.
class QanGDPBrightness : public QanGDPBase {
public:
    QanGDPBrightness() = default;
    QanGDPBrightness(const QanGDPBrightness& other) = default;
    int16_t operator=(const QanGDPBrightness& other);

    // BiasEV -10..10, BiasEVAdjust -1..1, FactDOVAN 0..1, MethodDOVAN 0..1,
    // FactQANDOVAN 0..1, ModeDOVAN 0..2, FactHilight -1..1, FactShadow -1..1;
    // the curve set replaces BeforeNonLinear only when given.
    int16_t SetValue(double biasEV, double biasEVAdjust, double factDOVAN, int32_t methodDOVAN, double factQANDOVAN,
                     int32_t modeDOVAN, double factHilight, double factShadow, const QanZColorNonlinear* beforeNonLinear);
    // Fixed flag and title of source, then per field (in declaration order, the
    // curve set last) the source's value where flags[i] is set, else this one's.
    int16_t AssignSelected(const QanGDPBrightness& source, const bool flags[9]);
    // The eight numbers 0; the curve set stays.
    void Reset();
    bool IsEqual(const QanGDPBrightness& other) const;

    double BiasEV = 0.0;
    double BiasEVAdjust = 0.0;
    double FactDOVAN = 0.0;
    int32_t MethodDOVAN = 0;
    double FactQANDOVAN = 0.0;
    int32_t ModeDOVAN = 0;
    double FactHilight = 0.0;
    double FactShadow = 0.0;
    // Non-linear characteristic applied right after the black level.
    QanZColorNonlinear BeforeNonLinear;
};

// White-balance gains, fine adjustment and colour temperature of one method.
class QanGDPWB : public QanGDPBase {
public:
    QanGDPWB() = default;
    QanGDPWB(const QanGDPWB& other) = default;
    // Every field copied unchecked; 0.
    int16_t operator=(const QanGDPWB& other);

    // Upper limit of WBR and WBB.
    static double GetGainMax() { return 9.9; }

    // Gains in 0..GetGainMax: stored, the gains then valid. A colour temperature
    // survives only while the gains it produced stay (within the tolerance).
    int16_t SetGain(double wbR, double wbB);
    // Both in 0.25..4.
    int16_t SetAdjust(double wbRAdjust, double wbBAdjust);
    // Gains, adjustment and OBShift (-0.1..0.1) checked first, then all stored.
    int16_t SetValue(double wbR, double wbB, double wbRAdjust, double wbBAdjust, double obShift, double hueValue,
                     int32_t mawb);
    // Neutral gains and adjustment, OBShift, HueValue and MAWB 0.
    void Reset();
    bool IsEqual(const QanGDPWB& other) const;

    // Fixed flag and title, then the other's adjustment when both factors lie in
    // 0.25..4, and its HueValue in any case.
    int16_t AssignAdjust(const QanGDPWB& other);
    // Fixed flag and title, then the other's MAWB.
    int16_t AssignMAWB(const QanGDPWB& other);

    // The value from its section: see the group's reader. 0, or -25002 without
    // the section.
    int16_t Read(QanZIniFileIO* file, const char* sectionName);
    // The section of a fixed value; 0 or the first failing code.
    int16_t Write(QanZIniFileIO* file, const char* sectionName) const;

    double WBR = 1.0;
    double WBB = 1.0;
    double WBRAdjust = 1.0;
    double WBBAdjust = 1.0;
    bool bGainsValid = true;
    // -1: not set.
    double Kelvin = -1.0;
    double DeltaBlackBody = 0.0;
    double OBShift = 0.0;
    double HueValue = 0.0;
    int32_t MAWB = 0;
};

// Underwater correction: water depth, its factor and two correction strengths.
class QanGDPMarine : public QanGDPBase {
public:
    QanGDPMarine() = default;
    QanGDPMarine(const QanGDPMarine& other) = default;
    // Plain copy; 0.
    int16_t operator=(const QanGDPMarine& other);

    // WD 0..3000, GF -2..2, FactUWCorrect 0..2, FactPureCorrect 0..1, each range
    // widened by |value| x 1e-10; all four or none.
    int16_t SetValue(double wd, double gf, double factUWCorrect, double factPureCorrect);
    void Reset();
    bool IsEqual(const QanGDPMarine& other) const;

    double WD = 0.0;
    double GF = 0.0;
    double FactUWCorrect = 0.0;
    double FactPureCorrect = 0.0;
};

// Contrast and the tone base curve.
class QanGDPTone : public QanGDPBase {
public:
    static constexpr double kContrastMin = 0.2;
    static constexpr double kContrastMax = 5.0;
    static constexpr double kCenterMin = 0.0;
    static constexpr double kCenterMax = 1.0;
    static constexpr double kGammaMin = 0.2;
    static constexpr double kGammaMax = 5.0;
    static constexpr int32_t kLocalContrastMin = -200;
    static constexpr int32_t kLocalContrastMax = 200;

    QanGDPTone() = default;
    QanGDPTone(const QanGDPTone& other) = default;
    int16_t operator=(const QanGDPTone& other);

    // Contrast, ContrastCenter, ContrastGamma, BaseCurve (0..3) and
    // LocalContrast checked; all nine stored, or none.
    int16_t SetValue(double contrast, double contrastCenter, double contrastGamma, int32_t baseCurve, bool bNewToneMode,
                     bool bUseCameraTone, int32_t avgToneMode, int32_t localContrast, int32_t dehaze);
    void Reset();
    bool IsEqual(const QanGDPTone& other) const;
    // The title, and AvgToneMode when this one's is 0.
    int16_t CopyTitle(const QanGDPBase* other);

    double Contrast = 1.0;
    double ContrastCenter = 0.461;
    double ContrastGamma = 1.0;
    int32_t LocalContrast = 0;
    int32_t Dehaze = 0;
    int32_t BaseCurve = 0;
    bool bNewToneMode = false;
    bool bUseCameraTone = false;
    int32_t AvgToneMode = 0;
};

// The user's tone curves, in the order RGB, B, G, R, L, each with its type.
class QanGDPUserTone : public QanGDPBase {
public:
    static constexpr int32_t kCurveCount = 5;
    static constexpr uint16_t kBkLevelMax = 100;

    QanGDPUserTone();
    QanGDPUserTone(const QanGDPUserTone& other) = default;
    // The whole value, or -1 with nothing taken when the source's BkLevel
    // exceeds 100.
    int16_t operator=(const QanGDPUserTone& other);

    // BkLevel 0..100; curves (null keeps the held curve) and types of the five
    // channels.
    int16_t SetValue(uint16_t bkLevel, const QanZCnvPolyLine* const curves[kCurveCount],
                     const int32_t types[kCurveCount]);
    int16_t SetBkLevel(uint16_t bkLevel);
    // BkLevel 0 and five identity curves of type 1; BkMode and the further
    // integers stay.
    void Reset();
    bool IsEqual(const QanGDPUserTone& other) const;

    uint16_t BkLevel = 0;
    QanZCnvPolyLine Curves[kCurveCount];
    int32_t CurveTypes[kCurveCount] = {1, 1, 1, 1, 1};
    int32_t BkMode = 0;
    int32_t AuxValue1 = -1;
    int32_t AuxValue2 = -1;
    int32_t AuxValue3 = -1;
    int32_t AuxValue4 = -1;
    int32_t AuxValue5 = -1;
};

// The camera's non-linear characteristic.
class QanGDPNonLinear : public QanGDPBase {
public:
    QanGDPNonLinear() = default;
    QanGDPNonLinear(const QanGDPNonLinear& other) = default;
    int16_t operator=(const QanGDPNonLinear& other);

    // The three curves emptied; the five reals stay.
    void Reset() { NonLinear.ResetCurves(); }
    bool IsEqual(const QanGDPNonLinear& other) const;

    QanZColorNonlinear NonLinear;
};

// Highlight colour treatment.
class QanGDPCL : public QanGDPBase {
public:
    QanGDPCL() = default;
    QanGDPCL(const QanGDPCL& other) = default;
    int16_t operator=(const QanGDPCL& other);

    // The three factors 0..256, ExpandDynamicRange 0..6300 or -1 (within 1e-10).
    int16_t SetValue(int32_t luminanceFact, int32_t hueFact, int32_t highestFact, double expandDynamicRange,
                     bool bHilightColorRecover);
    int16_t SetExpandDynamicRange(double expandDynamicRange);
    void Reset();
    bool IsEqual(const QanGDPCL& other) const;

    int32_t LuminanceFact = 64;
    int32_t HueFact = 128;
    int32_t HighestFact = 0;
    double ExpandDynamicRange = 0.0;
    bool bHilightColorRecover = false;
};

// Shared helpers of the value classes.
namespace QanGDPCompare {
// Relative tolerance 1e-10 (identical values always equal).
bool Near(double a, double b);
// Within [lo, hi].
inline bool InRange(double v, double lo, double hi)
{
    return v >= lo && v <= hi;
}
// Within [lo, hi] widened at both ends by |v| x 1e-10.
bool InRangeWide(double v, double lo, double hi);
} // namespace QanGDPCompare
