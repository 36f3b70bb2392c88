// Setters and getters of the raw-read parameter record, one family per develop
// function. A setter stores the method first, takes each value through its
// pointer (null keeps the member), puts the members it resets back to their
// defaults before that, and answers 0 or -1; a getter copies into the outputs
// that are not null and answers the family's method.
#include <cmath>

#include "qanbasiclibs/qanz/core/QanZMath.h"
#include "qanbasiclibs/qany/storage/QanZIniFileIO.h"
#include "qanbtiffmono16bitread/QanBRawReadParam.h"

namespace {

template <class T>
void Take(T& member, const T* value)
{
    if (value)
        member = *value;
}

template <class T>
void Give(T* out, const T& member)
{
    if (out)
        *out = member;
}

void TakeMatrix(QanZMatrix3& member, const double* values)
{
    if (values) {
        for (int k = 0; k < 9; ++k)
            member.E(k) = values[k];
    }
}

void GiveMatrix(double* out, const QanZMatrix3& member)
{
    if (out) {
        for (int k = 0; k < 9; ++k)
            out[k] = member.E(k);
    }
}

void TakeCurve(QanZCnvPolyLine& member, const QanZCnvPolyLine* curve)
{
    if (curve)
        member = *curve;
}

void GiveCurve(QanZCnvPolyLine* out, const QanZCnvPolyLine& member)
{
    if (out)
        *out = member;
}

bool NearOrSame(double a, double b)
{
    return QanZMath::IsNear(a, b) || (std::isnan(a) && std::isnan(b));
}

} // namespace

// --- TMC ---------------------------------------------------------------------------

int16_t QanBRawReadParam::SetTMC(int32_t method, const int32_t* dir, const int32_t* fact, const int32_t* factGb)
{
    m_TMCMethod = method;
    m_TMCDir = 2;
    m_TMCFact = 0;
    m_TMCFactGb = 0;
    if (method == 2) {
        Take(m_TMCDir, dir);
        Take(m_TMCFact, fact);
        Take(m_TMCFactGb, factGb);
    }
    return 0;
}

int32_t QanBRawReadParam::GetTMC(int32_t* dir, int32_t* fact, int32_t* factGb) const
{
    Give(dir, m_TMCDir);
    Give(fact, m_TMCFact);
    Give(factGb, m_TMCFactGb);
    return m_TMCMethod;
}

// --- Shading -------------------------------------------------------------------------

int16_t QanBRawReadParam::SetShading(int32_t method, const double* factor, const QanZCnvPolyLine* cnvR,
                                     const QanZCnvPolyLine* cnvG, const QanZCnvPolyLine* cnvB, const double* angle,
                                     const double* centerW, const double* centerH, const int32_t* target)
{
    m_ShadingMethod = method;
    Take(m_ShadingCenterFactWidth, centerW);
    Take(m_ShadingCenterFactHeight, centerH);
    Take(m_ShadingCenterTarget, target);
    auto resetCurves = [this] {
        m_ShadingCnvR.Reset();
        m_ShadingCnvG.Reset();
        m_ShadingCnvB.Reset();
    };
    const double givenFactor = factor ? *factor : 1.0;
    switch (method) {
    case 0:
        m_ShadingFactor = 1.0;
        resetCurves();
        break;
    case 1:
    case 3:
        m_ShadingFactor = givenFactor;
        resetCurves();
        break;
    case 2: {
        QanZCnvPolyLine* members[3] = {&m_ShadingCnvR, &m_ShadingCnvG, &m_ShadingCnvB};
        const QanZCnvPolyLine* given[3] = {cnvR, cnvG, cnvB};
        for (int c = 0; c < 3; ++c) {
            if (given[c])
                *members[c] = *given[c];
            else
                members[c]->Reset();
        }
        m_ShadingFactor = givenFactor;
        break;
    }
    case 4:
        m_ShadingAng = angle ? *angle : 0.0;
        m_ShadingFactor = givenFactor;
        resetCurves();
        break;
    case 10:
        m_ShadingFactor = givenFactor;
        break;
    default:
        m_ShadingMethod = 0;
        m_ShadingFactor = 1.0;
        resetCurves();
        break;
    }
    return 0;
}

int32_t QanBRawReadParam::GetShading(double* factor, QanZCnvPolyLine* cnvR, QanZCnvPolyLine* cnvG,
                                     QanZCnvPolyLine* cnvB, double* angle, double* centerW, double* centerH,
                                     int32_t* target) const
{
    Give(factor, m_ShadingFactor);
    GiveCurve(cnvR, m_ShadingCnvR);
    GiveCurve(cnvG, m_ShadingCnvG);
    GiveCurve(cnvB, m_ShadingCnvB);
    Give(angle, m_ShadingAng);
    Give(centerW, m_ShadingCenterFactWidth);
    Give(centerH, m_ShadingCenterFactHeight);
    Give(target, m_ShadingCenterTarget);
    return m_ShadingMethod;
}

int16_t QanBRawReadParam::SetShadingValidCamera(bool flag)
{
    m_bShadingValidCamera = flag;
    return 0;
}

int16_t QanBRawReadParam::GetShadingValidCamera(bool* flag) const
{
    if (!flag)
        return -1;
    *flag = m_bShadingValidCamera;
    return 0;
}

int16_t QanBRawReadParam::SetShadingCameraLevel(int32_t level)
{
    m_ShadingCameraLevel = level;
    return 0;
}

int16_t QanBRawReadParam::GetShadingCameraLevel(int32_t* level) const
{
    if (!level)
        return -1;
    *level = m_ShadingCameraLevel;
    return 0;
}

// --- Develop -----------------------------------------------------------------------------

int16_t QanBRawReadParam::SetDevelop(int32_t method, const int32_t* rdUse, const bool* colorDiffScale,
                                     const int32_t* avgUse, int32_t developNR, int32_t cromaLPF, int32_t bandNR,
                                     int32_t rapplicateRate, uint8_t cromaNRVTMode, int32_t developNR2,
                                     uint8_t cromaNRVer5Mode, int32_t rpf, int32_t f66Version, int32_t nrMode,
                                     int32_t skinBeauty, int32_t skinResolution, int32_t addNoise,
                                     int32_t addNoiseFineness, double nsdFact)
{
    m_DevelopMethod = method;
    switch (method) {
    case 101:
        if (rdUse && colorDiffScale) {
            m_RDUseLevel = *rdUse;
            m_bColorDiffScale = *colorDiffScale;
        } else {
            m_DevelopMethod = 100;
        }
        break;
    case 201:
        if (rdUse && avgUse) {
            m_RDUseLevel = *rdUse;
            m_AvgUseLevel = *avgUse;
            m_DevelopNRLevel = developNR;
        } else {
            m_DevelopMethod = 200;
        }
        break;
    case 203:
    case 205:
    case 207:
        if (rdUse && avgUse) {
            m_RDUseLevel = *rdUse;
            m_AvgUseLevel = *avgUse;
            m_NRNsdFact = nsdFact;
            m_DevelopNRLevel = developNR;
            m_CromaLPFLevel = cromaLPF;
            m_BandNRLevel = bandNR;
            m_RapplicateRate = rapplicateRate;
            m_CromaNRVTMode = cromaNRVTMode;
            m_DevelopNR2Level = developNR2;
            m_bCromaNRVer5Mode = cromaNRVer5Mode != 0;
            m_RPFLevel = rpf;
            m_F66Version = f66Version;
            m_NRMode = nrMode;
            m_SkinBeautyLevel = skinBeauty;
            m_SkinResolutionFact = skinResolution;
            m_AddNoiseLevel = addNoise;
            m_AddNoiseFineness = addNoiseFineness;
        } else {
            m_DevelopMethod = method - 1;
        }
        break;
    default:
        break;
    }
    return 0;
}

int32_t QanBRawReadParam::GetDevelop(int32_t* rdUse, bool* colorDiffScale, int32_t* avgUse, int32_t* developNR,
                                     int32_t* cromaLPF, int32_t* bandNR, int32_t* rapplicateRate,
                                     uint8_t* cromaNRVTMode, int32_t* developNR2, bool* cromaNRVer5Mode,
                                     int32_t* rpf, int32_t* f66Version, int32_t* nrMode, int32_t* skinBeauty,
                                     int32_t* skinResolution, int32_t* addNoise, int32_t* addNoiseFineness,
                                     double* nsdFact) const
{
    Give(rdUse, m_RDUseLevel);
    Give(colorDiffScale, m_bColorDiffScale);
    Give(avgUse, m_AvgUseLevel);
    Give(developNR, m_DevelopNRLevel);
    Give(cromaLPF, m_CromaLPFLevel);
    Give(bandNR, m_BandNRLevel);
    Give(rapplicateRate, m_RapplicateRate);
    Give(cromaNRVTMode, m_CromaNRVTMode);
    Give(developNR2, m_DevelopNR2Level);
    Give(cromaNRVer5Mode, m_bCromaNRVer5Mode);
    Give(rpf, m_RPFLevel);
    Give(f66Version, m_F66Version);
    Give(nrMode, m_NRMode);
    Give(skinBeauty, m_SkinBeautyLevel);
    Give(skinResolution, m_SkinResolutionFact);
    Give(addNoise, m_AddNoiseLevel);
    Give(addNoiseFineness, m_AddNoiseFineness);
    Give(nsdFact, m_NRNsdFact);
    return m_DevelopMethod;
}

int16_t QanBRawReadParam::SetDevelopMode(int32_t mode)
{
    m_DevelopMode = mode;
    return 0;
}

int16_t QanBRawReadParam::SetDCMethod(int32_t method)
{
    m_DCMethod = method;
    return 0;
}

int16_t QanBRawReadParam::SetDefaultNRLevels(int32_t nr, int32_t randomNR, int32_t cromaLPF, int32_t rpf)
{
    m_DefaultNRLevel = nr;
    m_DefaultRandomNRLevel = randomNR;
    m_DefaultCromaLPFLevel = cromaLPF;
    m_DefaultRPFLevel = rpf;
    return 0;
}

void QanBRawReadParam::GetDefaultNRLevels(int32_t* nr, int32_t* randomNR, int32_t* cromaLPF, int32_t* rpf) const
{
    Give(nr, m_DefaultNRLevel);
    Give(randomNR, m_DefaultRandomNRLevel);
    Give(cromaLPF, m_DefaultCromaLPFLevel);
    Give(rpf, m_DefaultRPFLevel);
}

void QanBRawReadParam::CopyDevelopLevels(const QanBRawReadParam& source)
{
    m_RDUseLevel = source.m_RDUseLevel;
    m_bColorDiffScale = source.m_bColorDiffScale;
    m_AvgUseLevel = source.m_AvgUseLevel;
    m_DevelopNRLevel = source.m_DevelopNRLevel;
    m_CromaLPFLevel = source.m_CromaLPFLevel;
    m_BandNRLevel = source.m_BandNRLevel;
    m_RapplicateRate = source.m_RapplicateRate;
    m_CromaNRVTMode = source.m_CromaNRVTMode;
    m_DevelopNR2Level = source.m_DevelopNR2Level;
    m_bCromaNRVer5Mode = source.m_bCromaNRVer5Mode;
    m_RPFLevel = source.m_RPFLevel;
    m_F66Version = source.m_F66Version;
    m_NRMode = source.m_NRMode;
    m_SkinBeautyLevel = source.m_SkinBeautyLevel;
    m_SkinResolutionFact = source.m_SkinResolutionFact;
    m_AddNoiseLevel = source.m_AddNoiseLevel;
    m_AddNoiseFineness = source.m_AddNoiseFineness;
    m_NRNsdFact = source.m_NRNsdFact;
}

// --- White balance -------------------------------------------------------------------------

int16_t QanBRawReadParam::SetWB(int32_t method, const double* r, const double* b, const double* temp,
                                const double* delta)
{
    // 1000 keeps a camera-relative choice camera-relative.
    if (method == 1000)
        method = m_WBMethod == 1 || m_WBMethod == 3 ? 3 : 2;
    m_WBMethod = method;
    m_WBR = 1.0;
    m_WBB = 1.0;
    m_ColorTemp = 0.0;
    m_DeltaBlackBody = 0.0;
    if (IsWBRatioMethod(method)) {
        Take(m_WBR, r);
        Take(m_WBB, b);
    } else if (method == 6) {
        Take(m_ColorTemp, temp);
        Take(m_DeltaBlackBody, delta);
    }
    return 0;
}

int32_t QanBRawReadParam::GetWB(double* r, double* b, double* temp, double* delta) const
{
    Give(r, m_WBR);
    Give(b, m_WBB);
    Give(temp, m_ColorTemp);
    Give(delta, m_DeltaBlackBody);
    return m_WBMethod;
}

// --- Brightness ------------------------------------------------------------------------------

int16_t QanBRawReadParam::SetBrightness(int32_t method, const double* brightness, const double* factDOVAN,
                                        int32_t methodDOVAN, const double* factQANDOVAN, int32_t modeDOVAN,
                                        const double* factHilight, const double* factShadow)
{
    m_BrightnessMethod = method;
    m_Brightness = 1.0;
    if (method == 2 || method == 3) {
        Take(m_Brightness, brightness);
        Take(m_FactDOVAN, factDOVAN);
        Take(m_FactQANDOVAN, factQANDOVAN);
    }
    m_MethodDOVAN = methodDOVAN;
    m_ModeDOVAN = modeDOVAN;
    Take(m_FactHilight, factHilight);
    Take(m_FactShadow, factShadow);
    return 0;
}

int32_t QanBRawReadParam::GetBrightness(double* brightness, double* factDOVAN, int32_t* methodDOVAN,
                                        double* factQANDOVAN, int32_t* modeDOVAN, double* factHilight,
                                        double* factShadow) const
{
    Give(brightness, m_Brightness);
    Give(factDOVAN, m_FactDOVAN);
    Give(methodDOVAN, m_MethodDOVAN);
    Give(factQANDOVAN, m_FactQANDOVAN);
    Give(modeDOVAN, m_ModeDOVAN);
    Give(factHilight, m_FactHilight);
    Give(factShadow, m_FactShadow);
    return m_BrightnessMethod;
}

int16_t QanBRawReadParam::SetBrightnessNonlinear(const QanZColorNonlinear* set)
{
    if (set)
        m_BrightnessNonlinear = *set;
    else
        m_BrightnessNonlinear.ResetCurves();
    return 0;
}

int16_t QanBRawReadParam::GetBrightnessNonlinear(QanZColorNonlinear* set) const
{
    if (!set)
        return -1;
    *set = m_BrightnessNonlinear;
    return 0;
}

// --- Colour space and matrices ---------------------------------------------------------------

int16_t QanBRawReadParam::SetColorSpace(int32_t method, const double* matrix, const double* gamma,
                                        const int32_t* cs, const int32_t* inputCS, const bool* useCameraMatrix)
{
    m_ColorSpace = method;
    m_Matrix = QanZMatrix3::Unit();
    m_Gamma = gamma ? *gamma : 2.2;
    m_CS = cs ? *cs : -1;
    m_InputCS = inputCS ? *inputCS : -1;
    if (method == 0)
        m_Gamma = 1.0;
    else if (method == 2 || (method >= 101 && method <= 199))
        TakeMatrix(m_Matrix, matrix);
    m_bUseCameraMatrix = useCameraMatrix ? *useCameraMatrix : false;
    return 0;
}

int32_t QanBRawReadParam::GetColorSpace(double* matrix, double* gamma, int32_t* cs, int32_t* inputCS,
                                        bool* useCameraMatrix) const
{
    GiveMatrix(matrix, m_Matrix);
    Give(gamma, m_Gamma);
    Give(cs, m_CS);
    Give(inputCS, m_InputCS);
    Give(useCameraMatrix, m_bUseCameraMatrix);
    return m_ColorSpace;
}

int16_t QanBRawReadParam::SetMixerMatrix(const double* matrix)
{
    if (!matrix)
        return -1;
    TakeMatrix(m_MixerMatrix, matrix);
    return 0;
}

int16_t QanBRawReadParam::GetMixerMatrix(double* matrix) const
{
    if (!matrix || m_MixerMatrix.IsZero())
        return -1;
    GiveMatrix(matrix, m_MixerMatrix);
    return 0;
}

int16_t QanBRawReadParam::SetOF(int32_t method, const double* matrix)
{
    m_OFMethod = method;
    TakeMatrix(m_OFMatrix, matrix);
    return 0;
}

int32_t QanBRawReadParam::GetOF(double* matrix) const
{
    GiveMatrix(matrix, m_OFMatrix);
    return m_OFMethod;
}

int16_t QanBRawReadParam::SetSensor2sRGB(const double* matrix)
{
    if (matrix)
        TakeMatrix(m_Sensor2sRGB, matrix);
    else
        m_Sensor2sRGB = QanZMatrix3();
    return 0;
}

int16_t QanBRawReadParam::GetSensor2sRGB(double* matrix) const
{
    if (m_Sensor2sRGB.IsZero())
        return -1;
    GiveMatrix(matrix, m_Sensor2sRGB);
    return 0;
}

int16_t QanBRawReadParam::SetSaturation(int32_t method, int32_t level, const double* matrix, int32_t step)
{
    m_Saturation = 100;
    m_SatMatrix = QanZMatrix3::Unit();
    switch (method) {
    case 2:
    case 101:
        if (level < 0)
            return -1;
        m_SatMethod = method;
        m_Saturation = level;
        break;
    case 3:
        TakeMatrix(m_SatMatrix, matrix);
        m_SatMethod = method;
        break;
    case 40:
        m_SatMethod = method;
        m_SatStep = step;
        break;
    default:
        m_SatMethod = method;
        break;
    }
    return 0;
}

int32_t QanBRawReadParam::GetSaturation(int32_t* level, double* matrix, int32_t* step) const
{
    Give(level, m_Saturation);
    GiveMatrix(matrix, m_SatMatrix);
    Give(step, m_SatStep);
    return m_SatMethod;
}

int16_t QanBRawReadParam::SetNonLinear(const QanZColorNonlinear* set)
{
    if (set)
        m_NonLinear = *set;
    else
        m_NonLinear.ResetCurves();
    return 0;
}

int16_t QanBRawReadParam::GetNonLinear(QanZColorNonlinear* set) const
{
    if (!set)
        return -1;
    *set = m_NonLinear;
    return 0;
}

// --- Lens-sharpness effect ------------------------------------------------------------------

int16_t QanBRawReadParam::SetEffect(int32_t method, const double* angle, const int32_t* factor,
                                    const double* centerW, const double* centerH)
{
    m_EffectMethod = method;
    m_EffectLensSharpAngle = 85.0;
    m_EffectLensSharpFactor = 0;
    m_EffectLensSharpCenterFactorWidth = 0.5;
    m_EffectLensSharpCenterFactorHeight = 0.5;
    if (method == 1) {
        Take(m_EffectLensSharpAngle, angle);
        Take(m_EffectLensSharpFactor, factor);
        Take(m_EffectLensSharpCenterFactorWidth, centerW);
        Take(m_EffectLensSharpCenterFactorHeight, centerH);
    }
    return 0;
}

int32_t QanBRawReadParam::GetEffect(double* angle, int32_t* factor, double* centerW, double* centerH) const
{
    Give(angle, m_EffectLensSharpAngle);
    Give(factor, m_EffectLensSharpFactor);
    Give(centerW, m_EffectLensSharpCenterFactorWidth);
    Give(centerH, m_EffectLensSharpCenterFactorHeight);
    return m_EffectMethod;
}

// --- Sharpening ---------------------------------------------------------------------------------

int16_t QanBRawReadParam::SetSharp(int32_t method, const int32_t* factor, const int32_t* filterSize,
                                   const int32_t* minLevel, const int32_t* maxLevel, const int32_t* factorNR,
                                   const int32_t* factorHigh, const int32_t* dotRemoveLevel,
                                   const bool* autoNoiseLevel, const int32_t* factorForMinus,
                                   const int32_t* antiCromaLevel, const int32_t* step, const bool* dotRemove,
                                   const int32_t* usmFactor, const double* usmSigma, const double* usmDiffThreshold,
                                   const int32_t* macroFactor, const int32_t* macroRingingCtrl,
                                   const int32_t* macroPerUSM)
{
    m_SharpMethod = method;
    m_SharpFilterSize = 3;
    m_SharpFactor = 0;
    m_SharpMaxLevel = 112;
    m_Factor_NR = 128;
    m_SharpMinLevel = 32.0;
    m_Factor_High = 64;
    m_DotRemoveLevel = 200;
    m_SharpFactorForMinus = -1;
    m_SharpAntiCromaLevel = 0;
    m_bAutoNoiseLevel = false;
    m_SharpStep = 0;
    m_bSharpDotRemove = true;
    m_USMFactor = 0;
    m_USMSigma = 0.0;
    m_USMDiffThreshold = 0.0;
    m_MacroFactor = 0;
    m_MacroRingingCtrl = 0;
    m_MacroPerUSM = 0;
    switch (method) {
    case 10:
    case 11:
    case 15:
    case 101:
        if (minLevel)
            m_SharpMinLevel = static_cast<double>(*minLevel);
        Take(m_SharpMaxLevel, maxLevel);
        Take(m_Factor_NR, factorNR);
        Take(m_Factor_High, factorHigh);
        Take(m_DotRemoveLevel, dotRemoveLevel);
        Take(m_bAutoNoiseLevel, autoNoiseLevel);
        Take(m_SharpFactorForMinus, factorForMinus);
        Take(m_SharpAntiCromaLevel, antiCromaLevel);
        Take(m_bSharpDotRemove, dotRemove);
        [[fallthrough]];
    case 2:
    case 3:
        Take(m_SharpFactor, factor);
        Take(m_SharpFilterSize, filterSize);
        break;
    case 20:
        Take(m_SharpStep, step);
        break;
    case 25:
    case 26:
        Take(m_USMFactor, usmFactor);
        Take(m_USMSigma, usmSigma);
        Take(m_USMDiffThreshold, usmDiffThreshold);
        break;
    case 27:
        Take(m_MacroFactor, macroFactor);
        Take(m_MacroRingingCtrl, macroRingingCtrl);
        Take(m_MacroPerUSM, macroPerUSM);
        break;
    default:
        break;
    }
    return 0;
}

int32_t QanBRawReadParam::GetSharp(int32_t* factor, int32_t* filterSize, int32_t* minLevel, int32_t* maxLevel,
                                   int32_t* factorNR, int32_t* factorHigh, int32_t* dotRemoveLevel,
                                   bool* autoNoiseLevel, int32_t* factorForMinus, int32_t* antiCromaLevel,
                                   int32_t* step, bool* dotRemove, int32_t* usmFactor, double* usmSigma,
                                   double* usmDiffThreshold, int32_t* macroFactor, int32_t* macroRingingCtrl,
                                   int32_t* macroPerUSM) const
{
    Give(factor, m_SharpFactor);
    Give(filterSize, m_SharpFilterSize);
    if (minLevel)
        *minLevel = QanZMath::SaturateToInt32(std::floor(m_SharpMinLevel + 0.5));
    Give(maxLevel, m_SharpMaxLevel);
    Give(factorNR, m_Factor_NR);
    Give(factorHigh, m_Factor_High);
    Give(dotRemoveLevel, m_DotRemoveLevel);
    Give(autoNoiseLevel, m_bAutoNoiseLevel);
    Give(factorForMinus, m_SharpFactorForMinus);
    Give(antiCromaLevel, m_SharpAntiCromaLevel);
    Give(step, m_SharpStep);
    Give(dotRemove, m_bSharpDotRemove);
    Give(usmFactor, m_USMFactor);
    Give(usmSigma, m_USMSigma);
    Give(usmDiffThreshold, m_USMDiffThreshold);
    Give(macroFactor, m_MacroFactor);
    Give(macroRingingCtrl, m_MacroRingingCtrl);
    Give(macroPerUSM, m_MacroPerUSM);
    return m_SharpMethod;
}

int16_t QanBRawReadParam::SetSharpEx(int32_t method, const int32_t* factor, const int32_t* filterSize,
                                     const double* minLevel, const int32_t* maxLevel, const int32_t* factorNR,
                                     const int32_t* factorHigh, const int32_t* dotRemoveLevel,
                                     const bool* autoNoiseLevel, const int32_t* factorForMinus,
                                     const int32_t* antiCromaLevel, const int32_t* step, const bool* dotRemove,
                                     const int32_t* usmFactor, const double* usmSigma,
                                     const double* usmDiffThreshold, const int32_t* avgSharpMode,
                                     const bool* sharpNRFromUI, const double* giUSMSigma, const int32_t* macroFactor,
                                     const int32_t* macroRingingCtrl, const int32_t* macroPerUSM)
{
    const int16_t result = SetSharp(method, factor, filterSize, nullptr, maxLevel, factorNR, factorHigh,
                                    dotRemoveLevel, autoNoiseLevel, factorForMinus, antiCromaLevel, step, dotRemove,
                                    usmFactor, usmSigma, usmDiffThreshold, macroFactor, macroRingingCtrl, macroPerUSM);
    if (result != 0)
        return result;
    Take(m_SharpMinLevel, minLevel);
    Take(m_AvgSharpMode, avgSharpMode);
    Take(m_bSharpNRFromUI, sharpNRFromUI);
    Take(m_SharpGIUSMSigma, giUSMSigma);
    Take(m_MacroFactor, macroFactor);
    Take(m_MacroRingingCtrl, macroRingingCtrl);
    Take(m_MacroPerUSM, macroPerUSM);
    return 0;
}

int32_t QanBRawReadParam::GetSharpEx(int32_t* factor, int32_t* filterSize, double* minLevel, int32_t* maxLevel,
                                     int32_t* factorNR, int32_t* factorHigh, int32_t* dotRemoveLevel,
                                     bool* autoNoiseLevel, int32_t* factorForMinus, int32_t* antiCromaLevel,
                                     int32_t* step, bool* dotRemove, int32_t* usmFactor, double* usmSigma,
                                     double* usmDiffThreshold, int32_t* avgSharpMode, bool* sharpNRFromUI,
                                     double* giUSMSigma, int32_t* macroFactor, int32_t* macroRingingCtrl,
                                     int32_t* macroPerUSM) const
{
    GetSharp(factor, filterSize, nullptr, maxLevel, factorNR, factorHigh, dotRemoveLevel, autoNoiseLevel,
             factorForMinus, antiCromaLevel, step, dotRemove, usmFactor, usmSigma, usmDiffThreshold, macroFactor,
             macroRingingCtrl, macroPerUSM);
    Give(minLevel, m_SharpMinLevel);
    Give(avgSharpMode, m_AvgSharpMode);
    Give(sharpNRFromUI, m_bSharpNRFromUI);
    Give(giUSMSigma, m_SharpGIUSMSigma);
    return m_SharpMethod;
}

int16_t QanBRawReadParam::SetSharpnessAfter4TORVEX(bool valid, double factP, uint16_t corP, uint16_t clipP,
                                                   double factM, uint16_t corM, uint16_t clipM)
{
    m_bValidSharpnessAfter4TORVEX = valid;
    m_SharpnessAfter4TORVEX_fFactP = factP;
    m_SharpnessAfter4TORVEX_nCorP = corP;
    m_SharpnessAfter4TORVEX_nClipP = clipP;
    m_SharpnessAfter4TORVEX_fFactM = factM;
    m_SharpnessAfter4TORVEX_nCorM = corM;
    m_SharpnessAfter4TORVEX_nClipM = clipM;
    return 0;
}

int16_t QanBRawReadParam::GetSharpnessAfter4TORVEX(bool* valid, double* factP, uint16_t* corP, uint16_t* clipP,
                                                   double* factM, uint16_t* corM, uint16_t* clipM) const
{
    if (!valid || !factP || !corP || !clipP || !factM || !corM || !clipM)
        return -1;
    *valid = m_bValidSharpnessAfter4TORVEX;
    *factP = m_SharpnessAfter4TORVEX_fFactP;
    *corP = m_SharpnessAfter4TORVEX_nCorP;
    *clipP = m_SharpnessAfter4TORVEX_nClipP;
    *factM = m_SharpnessAfter4TORVEX_fFactM;
    *corM = m_SharpnessAfter4TORVEX_nCorM;
    *clipM = m_SharpnessAfter4TORVEX_nClipM;
    return 0;
}

int16_t QanBRawReadParam::SetUSM(int32_t method, const int32_t* factor, const double* radius,
                                 const double* threshold)
{
    m_USMMethod = method;
    if (method != 0) {
        Take(m_USMFactorUSM, factor);
        Take(m_USMRadius, radius);
        Take(m_USMThreshold, threshold);
    }
    return 0;
}

int32_t QanBRawReadParam::GetUSM(int32_t* factor, double* radius, double* threshold) const
{
    Give(factor, m_USMFactorUSM);
    Give(radius, m_USMRadius);
    Give(threshold, m_USMThreshold);
    return m_USMMethod;
}

int16_t QanBRawReadParam::SetOlympusNoiseCut(bool flag)
{
    m_bOlympusNoiseCut = flag;
    return 0;
}

bool QanBRawReadParam::IsSameSharpness(const QanBRawReadParam& o) const
{
    if (m_SharpMethod != o.m_SharpMethod)
        return false;
    if (m_SharpMethod != 0) {
        if (m_SharpFactor != o.m_SharpFactor || m_SharpFilterSize != o.m_SharpFilterSize ||
            !NearOrSame(m_SharpMinLevel, o.m_SharpMinLevel) || m_SharpMaxLevel != o.m_SharpMaxLevel ||
            m_Factor_NR != o.m_Factor_NR || m_Factor_High != o.m_Factor_High ||
            m_DotRemoveLevel != o.m_DotRemoveLevel || m_bAutoNoiseLevel != o.m_bAutoNoiseLevel ||
            m_SharpFactorForMinus != o.m_SharpFactorForMinus || m_SharpAntiCromaLevel != o.m_SharpAntiCromaLevel ||
            m_SharpStep != o.m_SharpStep || m_bSharpDotRemove != o.m_bSharpDotRemove ||
            m_USMFactor != o.m_USMFactor || !NearOrSame(m_USMSigma, o.m_USMSigma) ||
            !NearOrSame(m_USMDiffThreshold, o.m_USMDiffThreshold) || m_AvgSharpMode != o.m_AvgSharpMode ||
            m_bSharpNRFromUI != o.m_bSharpNRFromUI || !NearOrSame(m_SharpGIUSMSigma, o.m_SharpGIUSMSigma))
            return false;
    }
    if (m_bValidSharpnessAfter4TORVEX != o.m_bValidSharpnessAfter4TORVEX)
        return false;
    if (m_bValidSharpnessAfter4TORVEX &&
        (!NearOrSame(m_SharpnessAfter4TORVEX_fFactP, o.m_SharpnessAfter4TORVEX_fFactP) ||
         !NearOrSame(m_SharpnessAfter4TORVEX_fFactM, o.m_SharpnessAfter4TORVEX_fFactM) ||
         m_SharpnessAfter4TORVEX_nCorP != o.m_SharpnessAfter4TORVEX_nCorP ||
         m_SharpnessAfter4TORVEX_nClipP != o.m_SharpnessAfter4TORVEX_nClipP ||
         m_SharpnessAfter4TORVEX_nCorM != o.m_SharpnessAfter4TORVEX_nCorM ||
         m_SharpnessAfter4TORVEX_nClipM != o.m_SharpnessAfter4TORVEX_nClipM))
        return false;
    if (m_bDiffraction != o.m_bDiffraction)
        return false;
    if (m_bDiffraction &&
        (!NearOrSame(m_DiffractionFactP, o.m_DiffractionFactP) || !NearOrSame(m_DiffractionFactM, o.m_DiffractionFactM) ||
         !NearOrSame(m_DiffractionExifValue, o.m_DiffractionExifValue) ||
         !NearOrSame(m_DiffractionStrength, o.m_DiffractionStrength) || m_DiffractionCorP != o.m_DiffractionCorP ||
         m_DiffractionClipP != o.m_DiffractionClipP || m_DiffractionCorM != o.m_DiffractionCorM ||
         m_DiffractionClipM != o.m_DiffractionClipM))
        return false;
    return true;
}

// --- Noise reduction ------------------------------------------------------------------------------

int16_t QanBRawReadParam::SetNR(int32_t method, const int32_t* factor, const int32_t* level,
                                const int32_t* unsharpFact)
{
    m_NRMethod = method;
    m_NRFactor = 0;
    m_NRLevel = 30;
    m_NRUnsharpFact = 128;
    if (method == 2) {
        Take(m_NRFactor, factor);
        Take(m_NRLevel, level);
        Take(m_NRUnsharpFact, unsharpFact);
    }
    return 0;
}

int32_t QanBRawReadParam::GetNR(int32_t* factor, int32_t* level, int32_t* unsharpFact) const
{
    Give(factor, m_NRFactor);
    Give(level, m_NRLevel);
    Give(unsharpFact, m_NRUnsharpFact);
    return m_NRMethod;
}

int16_t QanBRawReadParam::SetICR(int32_t method, const int32_t* factor, const int32_t* level)
{
    m_ICRMethod = method;
    m_ICRFactor = 0;
    m_ICRLevel = 30;
    if (method == 2) {
        Take(m_ICRFactor, factor);
        Take(m_ICRLevel, level);
    }
    return 0;
}

int32_t QanBRawReadParam::GetICR(int32_t* factor, int32_t* level) const
{
    Give(factor, m_ICRFactor);
    Give(level, m_ICRLevel);
    return m_ICRMethod;
}

int16_t QanBRawReadParam::SetDotGainAVGC(int32_t method, const int32_t* dotGain)
{
    m_AVGCMethod = method;
    m_AVGCDotGain = 0;
    if (method == 2)
        Take(m_AVGCDotGain, dotGain);
    return 0;
}

int32_t QanBRawReadParam::GetDotGainAVGC(int32_t* dotGain) const
{
    Give(dotGain, m_AVGCDotGain);
    return m_AVGCMethod;
}

int16_t QanBRawReadParam::SetHotPixel(int32_t method, const double* wtTh, const double* bkTh,
                                      const double* allowance)
{
    m_HPMethod = method;
    if (method != 0) {
        Take(m_HP_WtTh, wtTh);
        Take(m_HP_BkTh, bkTh);
        Take(m_HP_AllowanceFact, allowance);
    }
    return 0;
}

int32_t QanBRawReadParam::GetHotPixel(double* wtTh, double* bkTh, double* allowance) const
{
    Give(wtTh, m_HP_WtTh);
    Give(bkTh, m_HP_BkTh);
    Give(allowance, m_HP_AllowanceFact);
    return m_HPMethod;
}

int16_t QanBRawReadParam::SetOB(int32_t method, const uint16_t* levels)
{
    if (method == 1 && !levels)
        return -1;
    m_OBMethod = method;
    if (method == 1) {
        for (int i = 0; i < 4; ++i)
            m_OBLevel[i] = levels[i];
    }
    return 0;
}

int32_t QanBRawReadParam::GetOB(uint16_t* levels) const
{
    if (levels) {
        for (int i = 0; i < 4; ++i)
            levels[i] = m_OBLevel[i];
    }
    return m_OBMethod;
}

// --- Tone and contrast ----------------------------------------------------------------------------

int16_t QanBRawReadParam::SetTone2(int32_t method, const QanZCnvPolyLine* curve, const QanZColorNonlinear* set,
                                   const bool* newToneMode, const bool* useCameraTone, const int32_t* avgToneMode)
{
    m_Tone2Method = method;
    if (method == 2)
        TakeCurve(m_Tone2Curve, curve);
    else if (method == 13 && set)
        m_Tone2Nonlinear = *set;
    Take(m_bNewToneMode, newToneMode);
    Take(m_bUseCameraTone, useCameraTone);
    Take(m_AvgToneMode, avgToneMode);
    return 0;
}

int32_t QanBRawReadParam::GetTone2(QanZCnvPolyLine* curve, QanZColorNonlinear* set, bool* newToneMode,
                                   bool* useCameraTone, int32_t* avgToneMode) const
{
    GiveCurve(curve, m_Tone2Curve);
    if (set)
        *set = m_Tone2Nonlinear;
    Give(newToneMode, m_bNewToneMode);
    Give(useCameraTone, m_bUseCameraTone);
    Give(avgToneMode, m_AvgToneMode);
    return m_Tone2Method;
}

int16_t QanBRawReadParam::SetContrast(int32_t method, const double* contrast, const double* center,
                                      const double* gamma, const int32_t* step, const int32_t* localContrast,
                                      const int32_t* dehaze)
{
    m_ContrastMethod = method;
    if (method == 2) {
        Take(m_Contrast, contrast);
        Take(m_ContrastCenter, center);
        Take(m_ContrastGamma, gamma);
        Take(m_LocalContrast, localContrast);
        Take(m_nDehaze, dehaze);
    } else if (method == 10) {
        Take(m_ContrastStep, step);
    }
    return 0;
}

int32_t QanBRawReadParam::GetContrast(double* contrast, double* center, double* gamma, int32_t* step,
                                      int32_t* localContrast, int32_t* dehaze) const
{
    Give(contrast, m_Contrast);
    Give(center, m_ContrastCenter);
    Give(gamma, m_ContrastGamma);
    Give(step, m_ContrastStep);
    Give(localContrast, m_LocalContrast);
    Give(dehaze, m_nDehaze);
    return m_ContrastMethod;
}

int16_t QanBRawReadParam::SetUserTone(int32_t method, uint16_t bkLevel, const QanZCnvPolyLine* rgb,
                                      const int32_t* rgbType, const QanZCnvPolyLine* r, const int32_t* rType,
                                      const QanZCnvPolyLine* g, const int32_t* gType, const QanZCnvPolyLine* b,
                                      const int32_t* bType, const QanZCnvPolyLine* l, const int32_t* lType)
{
    if (!rgbType || !rType || !gType || !bType || !lType)
        return -1;
    m_UToneMethod = method;
    m_nUToneBkLevel = bkLevel;
    TakeCurve(m_UToneRGB, rgb);
    TakeCurve(m_UToneR, r);
    TakeCurve(m_UToneG, g);
    TakeCurve(m_UToneB, b);
    TakeCurve(m_UToneL, l);
    m_UToneRGBType = *rgbType;
    m_UToneRType = *rType;
    m_UToneGType = *gType;
    m_UToneBType = *bType;
    m_UToneLType = *lType;
    return 0;
}

int32_t QanBRawReadParam::GetUserTone(uint16_t* bkLevel, QanZCnvPolyLine* rgb, int32_t* rgbType,
                                      QanZCnvPolyLine* r, int32_t* rType, QanZCnvPolyLine* g, int32_t* gType,
                                      QanZCnvPolyLine* b, int32_t* bType, QanZCnvPolyLine* l, int32_t* lType) const
{
    Give(bkLevel, m_nUToneBkLevel);
    GiveCurve(rgb, m_UToneRGB);
    Give(rgbType, m_UToneRGBType);
    GiveCurve(r, m_UToneR);
    Give(rType, m_UToneRType);
    GiveCurve(g, m_UToneG);
    Give(gType, m_UToneGType);
    GiveCurve(b, m_UToneB);
    Give(bType, m_UToneBType);
    GiveCurve(l, m_UToneL);
    Give(lType, m_UToneLType);
    return m_UToneMethod;
}

int16_t QanBRawReadParam::SetTORVEXTone(int16_t key, uint8_t contEnhance, int16_t contHilight, int16_t contShadow,
                                        const int32_t* rgb)
{
    if (!rgb)
        return -1;
    m_TORVEX_nKey = key;
    m_TORVEX_nContEnhance = contEnhance;
    m_TORVEX_nContHilight = contHilight;
    m_TORVEX_nContShadow = contShadow;
    m_TORVEX_FEUsrRGB.b = rgb[0];
    m_TORVEX_FEUsrRGB.g = rgb[1];
    m_TORVEX_FEUsrRGB.r = rgb[2];
    return 0;
}

int16_t QanBRawReadParam::GetTORVEXTone(int16_t* key, uint8_t* contEnhance, int16_t* contHilight,
                                        int16_t* contShadow, int32_t* rgb) const
{
    Give(key, m_TORVEX_nKey);
    Give(contEnhance, m_TORVEX_nContEnhance);
    Give(contHilight, m_TORVEX_nContHilight);
    Give(contShadow, m_TORVEX_nContShadow);
    if (rgb) {
        rgb[0] = m_TORVEX_FEUsrRGB.b;
        rgb[1] = m_TORVEX_FEUsrRGB.g;
        rgb[2] = m_TORVEX_FEUsrRGB.r;
    }
    return 0;
}

int16_t QanBRawReadParam::SetToneOSMethod(int32_t method)
{
    m_ToneOSMethod = method;
    return 0;
}

int16_t QanBRawReadParam::SetBkLevel2(uint16_t level)
{
    m_BkLevel2 = level;
    return 0;
}

int16_t QanBRawReadParam::SetSurfaceColorClipEX(bool flag, int32_t factL, int32_t factH)
{
    m_bSurfaceColorClipEX = flag;
    m_FactL = factL;
    m_FactH = factH;
    return 0;
}

bool QanBRawReadParam::GetSurfaceColorClipEX(int32_t* factL, int32_t* factH) const
{
    Give(factL, m_FactL);
    Give(factH, m_FactH);
    return m_bSurfaceColorClipEX;
}

int16_t QanBRawReadParam::SetColorClip(int32_t value)
{
    m_ColorClip = value;
    return 0;
}

// --- Geometry and lens corrections ----------------------------------------------------------------

int16_t QanBRawReadParam::SetRotAffine(int32_t method, const double* rotate, const double* vertical,
                                       const double* horizontal, const double* shift)
{
    m_RotAffineMethod = method;
    if (method != 0) {
        Take(m_RA_RotateAng, rotate);
        Take(m_RA_VirticalAffineFact, vertical);
        Take(m_RA_HorizontalAffineFact, horizontal);
        Take(m_RA_ShiftAng, shift);
    }
    return 0;
}

int32_t QanBRawReadParam::GetRotAffine(double* rotate, double* vertical, double* horizontal, double* shift) const
{
    Give(rotate, m_RA_RotateAng);
    Give(vertical, m_RA_VirticalAffineFact);
    Give(horizontal, m_RA_HorizontalAffineFact);
    Give(shift, m_RA_ShiftAng);
    return m_RotAffineMethod;
}

int16_t QanBRawReadParam::SetDistortion(int32_t method, const double* adoptFact, const QanZCnvPolyLine* curve,
                                        const int32_t* zoomType, const int32_t* zoomQuality, const double* pow3,
                                        const double* pow5, const double* centerW, const double* centerH)
{
    m_DistortionMethod = method;
    Take(m_DistortionAdoptFact, adoptFact);
    TakeCurve(m_DistortionCurve, curve);
    Take(m_DistortionZoomType, zoomType);
    Take(m_DistortionZoomQuality, zoomQuality);
    Take(m_DistortionPow3Fact, pow3);
    Take(m_DistortionPow5Fact, pow5);
    Take(m_DistortionCenterFactWidth, centerW);
    Take(m_DistortionCenterFactHeight, centerH);
    return 0;
}

int32_t QanBRawReadParam::GetDistortion(double* adoptFact, QanZCnvPolyLine* curve, int32_t* zoomType,
                                        int32_t* zoomQuality, double* pow3, double* pow5, double* centerW,
                                        double* centerH) const
{
    Give(adoptFact, m_DistortionAdoptFact);
    GiveCurve(curve, m_DistortionCurve);
    Give(zoomType, m_DistortionZoomType);
    Give(zoomQuality, m_DistortionZoomQuality);
    Give(pow3, m_DistortionPow3Fact);
    Give(pow5, m_DistortionPow5Fact);
    Give(centerW, m_DistortionCenterFactWidth);
    Give(centerH, m_DistortionCenterFactHeight);
    return m_DistortionMethod;
}

int16_t QanBRawReadParam::SetDistortionBlendInfNearFact(double value)
{
    m_DistortionBlendInfNearFact = value;
    return 0;
}

int16_t QanBRawReadParam::SetDistortionValidCamera(bool flag)
{
    m_bDistortionValidCamera = flag;
    return 0;
}

int16_t QanBRawReadParam::GetDistortionValidCamera(bool* flag) const
{
    if (!flag)
        return -1;
    *flag = m_bDistortionValidCamera;
    return 0;
}

int16_t QanBRawReadParam::SetDistortionOption(bool flag)
{
    m_bDistortionOption = flag;
    return 0;
}

int16_t QanBRawReadParam::GetDistortionOption(bool* flag) const
{
    if (!flag)
        return -1;
    *flag = m_bDistortionOption;
    return 0;
}

int16_t QanBRawReadParam::SetRB(int32_t method, const double* adoptR, const double* adoptB,
                                const QanZCnvPolyLine* curveR, const QanZCnvPolyLine* curveB, const double* linearR,
                                const double* linearB, const double* centerW, const double* centerH)
{
    m_RBMethod = method;
    Take(m_RBAdoptFactR, adoptR);
    Take(m_RBAdoptFactB, adoptB);
    TakeCurve(m_RBCurveR, curveR);
    TakeCurve(m_RBCurveB, curveB);
    Take(m_RBLinearFactR, linearR);
    Take(m_RBLinearFactB, linearB);
    Take(m_RBCenterFactWidth, centerW);
    Take(m_RBCenterFactHeight, centerH);
    return 0;
}

int32_t QanBRawReadParam::GetRB(double* adoptR, double* adoptB, QanZCnvPolyLine* curveR, QanZCnvPolyLine* curveB,
                                double* linearR, double* linearB, double* centerW, double* centerH) const
{
    Give(adoptR, m_RBAdoptFactR);
    Give(adoptB, m_RBAdoptFactB);
    GiveCurve(curveR, m_RBCurveR);
    GiveCurve(curveB, m_RBCurveB);
    Give(linearR, m_RBLinearFactR);
    Give(linearB, m_RBLinearFactB);
    Give(centerW, m_RBCenterFactWidth);
    Give(centerH, m_RBCenterFactHeight);
    return m_RBMethod;
}

int16_t QanBRawReadParam::SetRBValidCamera(bool flag)
{
    m_bRBValidCamera = flag;
    return 0;
}

int16_t QanBRawReadParam::GetRBValidCamera(bool* flag) const
{
    if (!flag)
        return -1;
    *flag = m_bRBValidCamera;
    return 0;
}

int16_t QanBRawReadParam::SetCShad(int32_t method, const int32_t* kelvin, const int32_t* delta)
{
    m_CShadMethod = method;
    Take(m_CShadKelvin, kelvin);
    Take(m_CShadDelta, delta);
    return 0;
}

int32_t QanBRawReadParam::GetCShad(int32_t* kelvin, int32_t* delta) const
{
    Give(kelvin, m_CShadKelvin);
    Give(delta, m_CShadDelta);
    return m_CShadMethod;
}

int16_t QanBRawReadParam::SetObjectDistance(double value)
{
    m_ObjectDistance = value;
    return 0;
}

int16_t QanBRawReadParam::GetObjectDistance(double* value) const
{
    Give(value, m_ObjectDistance);
    return 0;
}

int16_t QanBRawReadParam::SetEnableDistortionWithProfile(bool flag)
{
    m_bEnableDistortionWithProfile = flag;
    return 0;
}

namespace {

int16_t SetRequired(double& member, const double* value)
{
    if (!value)
        return -1;
    member = *value;
    return 0;
}

int16_t GetRequired(double* out, double member)
{
    if (!out)
        return -1;
    *out = member;
    return 0;
}

} // namespace

int16_t QanBRawReadParam::SetRateOfDistCorrection(const double* value)
{
    return SetRequired(m_RateOfDistCorrection, value);
}

int16_t QanBRawReadParam::GetRateOfDistCorrection(double* value) const
{
    return GetRequired(value, m_RateOfDistCorrection);
}

int16_t QanBRawReadParam::SetDistCenterFactor(const double* value)
{
    if (!value)
        return -1;
    m_DistCenterFactor[0] = value[0];
    m_DistCenterFactor[1] = value[1];
    return 0;
}

int16_t QanBRawReadParam::GetDistCenterFactor(double* value) const
{
    if (!value)
        return -1;
    value[0] = m_DistCenterFactor[0];
    value[1] = m_DistCenterFactor[1];
    return 0;
}

int16_t QanBRawReadParam::SetProfileDistModel(int32_t model)
{
    m_ProfileDistModel = model;
    return 0;
}

int16_t QanBRawReadParam::SetProfileFocalLength(const double* value)
{
    return SetRequired(m_ProfileFocalLength, value);
}

int16_t QanBRawReadParam::GetProfileFocalLength(double* value) const
{
    return GetRequired(value, m_ProfileFocalLength);
}

int16_t QanBRawReadParam::SetProfileFNumber(const double* value)
{
    return SetRequired(m_ProfileFNumber, value);
}

int16_t QanBRawReadParam::GetProfileFNumber(double* value) const
{
    return GetRequired(value, m_ProfileFNumber);
}

int16_t QanBRawReadParam::SetProfileCropFactor(const double* value)
{
    return SetRequired(m_ProfileCropFactor, value);
}

int16_t QanBRawReadParam::GetProfileCropFactor(double* value) const
{
    return GetRequired(value, m_ProfileCropFactor);
}

// --- Colour limit ------------------------------------------------------------------------------------

int16_t QanBRawReadParam::SetColorLimit(int32_t method, const int32_t* lFact, const int32_t* hFact,
                                        const int32_t* highestFact, const double* expandDynamicRange,
                                        const bool* hilightColorRecover, const int32_t* glFact, const int32_t* ghFact)
{
    m_ColorLimitMethod = method;
    Take(m_ColorLimitLFact, lFact);
    Take(m_ColorLimitHFact, hFact);
    Take(m_ColorLimitHighestFact, highestFact);
    Take(m_ColorLimitExpandDynamicRange, expandDynamicRange);
    Take(m_bHilightColorRecover, hilightColorRecover);
    Take(m_ColorLimitGLFact, glFact);
    Take(m_ColorLimitGHFact, ghFact);
    return 0;
}

int32_t QanBRawReadParam::GetColorLimit(int32_t* lFact, int32_t* hFact, int32_t* highestFact,
                                        double* expandDynamicRange, bool* hilightColorRecover, int32_t* glFact,
                                        int32_t* ghFact) const
{
    Give(lFact, m_ColorLimitLFact);
    Give(hFact, m_ColorLimitHFact);
    Give(highestFact, m_ColorLimitHighestFact);
    Give(expandDynamicRange, m_ColorLimitExpandDynamicRange);
    Give(hilightColorRecover, m_bHilightColorRecover);
    Give(glFact, m_ColorLimitGLFact);
    Give(ghFact, m_ColorLimitGHFact);
    return m_ColorLimitMethod;
}

int16_t QanBRawReadParam::SetColorLimitG(const int32_t* glFact, const int32_t* ghFact)
{
    Take(m_ColorLimitGLFact, glFact);
    Take(m_ColorLimitGHFact, ghFact);
    return 0;
}

// --- Reading geometry, sensor data, input switches ----------------------------------------------------

int16_t QanBRawReadParam::SetHalfResolutionFact(int32_t divisor)
{
    m_HalfResolutionFact = divisor;
    return 0;
}

int16_t QanBRawReadParam::SetDarkCorrect(int32_t value)
{
    m_DarkCorrect = value;
    return 0;
}

int16_t QanBRawReadParam::SetStitchCorrect(int32_t value)
{
    m_StitchCorrect = value;
    return 0;
}

int16_t QanBRawReadParam::SetDiagMode(int32_t value)
{
    m_DiagMode = value;
    return 0;
}

int16_t QanBRawReadParam::SetCameraParam(int32_t value)
{
    m_CameraParam = value;
    return 0;
}

int16_t QanBRawReadParam::SetCameraParam2(int16_t value)
{
    m_CameraParam2 = value;
    return 0;
}

int16_t QanBRawReadParam::SetReduceMethod(int32_t method)
{
    m_ReduceMethod = method;
    return 0;
}

int16_t QanBRawReadParam::SetSDCMethod(int32_t method)
{
    m_SDCMethodMethod = method;
    return 0;
}

int16_t QanBRawReadParam::SetGPInfo(int32_t headerBytes, int32_t width, int32_t height, int32_t pfRaw,
                                    int32_t caTopLeft, const int16_t* caLevel, int32_t maxLevel, const int32_t* crop,
                                    int32_t lineBytes, double sensorSize, double focalLength, double focalLength35)
{
    if (!caLevel)
        return -1;
    m_GPHeaderBytes = headerBytes;
    m_GPWidth = width;
    m_GPHeight = height;
    m_GPpfRaw = pfRaw;
    m_GPCaTopLeft = caTopLeft;
    for (int i = 0; i < 4; ++i) {
        m_GPCaLevel[i] = caLevel[i];
        m_GPCrop[i] = crop ? crop[i] : 0;
    }
    m_GPMaxLevel = maxLevel;
    m_GPLineBytes = lineBytes;
    m_GPSensorSize = sensorSize;
    m_GPFocalLength = focalLength;
    m_GPFocalLength35 = focalLength35;
    return 0;
}

int16_t QanBRawReadParam::GetGPInfo(int32_t* headerBytes, int32_t* width, int32_t* height, int32_t* pfRaw,
                                    int32_t* caTopLeft, int16_t* caLevel, int32_t* maxLevel, int32_t* crop,
                                    int32_t* lineBytes) const
{
    if (!headerBytes || !width || !height || !pfRaw || !caTopLeft || !caLevel || !maxLevel || !crop || !lineBytes)
        return -1;
    *headerBytes = m_GPHeaderBytes;
    *width = m_GPWidth;
    *height = m_GPHeight;
    *pfRaw = m_GPpfRaw;
    *caTopLeft = m_GPCaTopLeft;
    for (int i = 0; i < 4; ++i) {
        caLevel[i] = m_GPCaLevel[i];
        crop[i] = m_GPCrop[i];
    }
    *maxLevel = m_GPMaxLevel;
    *lineBytes = m_GPLineBytes;
    return 0;
}

namespace {

int16_t SetPair(double* member, const double* value)
{
    if (!value)
        return -1;
    member[0] = value[0];
    member[1] = value[1];
    return 0;
}

int16_t GetPair(double* out, const double* member)
{
    if (!out)
        return -1;
    out[0] = member[0];
    out[1] = member[1];
    return 0;
}

} // namespace

int16_t QanBRawReadParam::SetSensorSize(const double* size)
{
    return SetPair(m_SensorSize, size);
}

int16_t QanBRawReadParam::GetSensorSize(double* size) const
{
    return GetPair(size, m_SensorSize);
}

int16_t QanBRawReadParam::SetSensorPixelSize(const double* size)
{
    return SetPair(m_SensorPixelSize, size);
}

int16_t QanBRawReadParam::GetSensorPixelSize(double* size) const
{
    return GetPair(size, m_SensorPixelSize);
}

int16_t QanBRawReadParam::SetSensorRangeType(int32_t type)
{
    m_SensorRangeType = type;
    return 0;
}

int16_t QanBRawReadParam::GetSensorRangeType(int32_t* type) const
{
    if (!type)
        return -1;
    *type = m_SensorRangeType;
    return 0;
}

int16_t QanBRawReadParam::SetAfterVer5(bool flag)
{
    m_bAfterVer5 = flag;
    return 0;
}

int16_t QanBRawReadParam::GetAfterVer5(bool* flag) const
{
    if (!flag)
        return -1;
    *flag = m_bAfterVer5;
    return 0;
}

int16_t QanBRawReadParam::SetCMapSatLimit(double value)
{
    m_fCMapSatLimit = value;
    return 0;
}

int16_t QanBRawReadParam::SetCMapFixuvLen(double value)
{
    m_fCMapFixuvLen = value;
    return 0;
}

int16_t QanBRawReadParam::SetYCCAdjust(double cbCrRot, double cbOffset, double crOffset)
{
    m_fYCC_CbCrRot = cbCrRot;
    m_fYCC_CbOffset = cbOffset;
    m_fYCC_CrOffset = crOffset;
    return 0;
}

int16_t QanBRawReadParam::GetYCCAdjust(double* cbCrRot, double* cbOffset, double* crOffset) const
{
    if (!cbCrRot || !cbOffset || !crOffset)
        return -1;
    *cbCrRot = m_fYCC_CbCrRot;
    *cbOffset = m_fYCC_CbOffset;
    *crOffset = m_fYCC_CrOffset;
    return 0;
}

int16_t QanBRawReadParam::SetCameraOption(int32_t value)
{
    m_CameraOption = value;
    return 0;
}

int16_t QanBRawReadParam::SetCameraOptionLevel(int32_t value)
{
    m_CameraOptionLevel = value;
    return 0;
}

// --- Fringe scan and diffraction ---------------------------------------------------------------------

int16_t QanBRawReadParam::SetFringeLevel(int32_t level)
{
    if (level < 0 || level > 4) {
        m_FringeLevel = 0;
        return -1;
    }
    m_FringeLevel = level;
    return 0;
}

int16_t QanBRawReadParam::SetFringeMode(int32_t value)
{
    m_FringeMode = value;
    return 0;
}

int16_t QanBRawReadParam::SetFringeAreas(const funcEllipse* area1, const funcEllipse* area2)
{
    if (!area1 || !area2)
        return -1;
    m_FringeArea1.CopyValues(*area1);
    m_FringeArea2.CopyValues(*area2);
    return 0;
}

int16_t QanBRawReadParam::GetFringeAreas(funcEllipse* area1, funcEllipse* area2) const
{
    if (!area1 || !area2)
        return -1;
    area1->CopyValues(m_FringeArea1);
    area2->CopyValues(m_FringeArea2);
    return 0;
}

void QanBRawReadParam::SetDiffraction(double factP, int32_t corP, int32_t clipP, double factM, int32_t corM,
                                      int32_t clipM, double strength)
{
    m_DiffractionFactP = factP;
    m_DiffractionCorP = corP;
    m_DiffractionClipP = clipP;
    m_DiffractionFactM = factM;
    m_DiffractionCorM = corM;
    m_DiffractionClipM = clipM;
    m_DiffractionStrength = strength;
}

void QanBRawReadParam::GetDiffraction(double* factP, int32_t* corP, int32_t* clipP, double* factM, int32_t* corM,
                                      int32_t* clipM, double* strength) const
{
    Give(factP, m_DiffractionFactP);
    Give(corP, m_DiffractionCorP);
    Give(clipP, m_DiffractionClipP);
    Give(factM, m_DiffractionFactM);
    Give(corM, m_DiffractionCorM);
    Give(clipM, m_DiffractionClipM);
    Give(strength, m_DiffractionStrength);
}

// --- White-balance section ---------------------------------------------------------------------------

int16_t QanBRawReadParam::WriteWBSection(QanZIniFileIO* ini) const
{
    if (!ini)
        return -1;
    QanZIniFileIOSection section;
    int16_t code = section.SetName("RawReadParam");
    if (code != 0)
        return code;
    code = section.SetDouble("WBR", m_WBR, -1);
    if (code != 0)
        return code;
    code = section.SetDouble("WBB", m_WBB, -1);
    if (code != 0)
        return code;
    return ini->SetSection(section, -1, true);
}

int16_t QanBRawReadParam::WriteWBFile(QanZStorage* storage) const
{
    if (!storage)
        return -1;
    QanZIniFileIO ini;
    const int16_t code = WriteWBSection(&ini);
    if (code != 0)
        return code;
    return ini.Write(storage, false);
}

// --- Colour tools, tone, lens and sensor data ---------------------------------------------------------

int16_t QanBRawReadParam::SetFineColorControl(int32_t method, const QanZBuffer<QanZVector3>* src,
                                              const QanZBuffer<QanZVector3>* dst, uint8_t ver5Mode)
{
    m_FineColorControlMethod = method;
    if (method != 0) {
        Take(m_FCCSrc, src);
        Take(m_FCCDst, dst);
        m_FCC_Ver5Mode = ver5Mode != 0;
    }
    return 0;
}

int32_t QanBRawReadParam::GetFineColorControl(QanZBuffer<QanZVector3>* src, QanZBuffer<QanZVector3>* dst,
                                              uint8_t* ver5Mode) const
{
    Give(src, m_FCCSrc);
    Give(dst, m_FCCDst);
    if (ver5Mode)
        *ver5Mode = m_FCC_Ver5Mode ? 1 : 0;
    return m_FineColorControlMethod;
}

int16_t QanBRawReadParam::SetColorConversionTool(int32_t method, const QanZBuffer<QanZVector3>* src,
                                                 const QanZBuffer<QanZVector3>* dst)
{
    m_ColorConversionToolMethod = method;
    if (method != 0) {
        Take(m_CCTSrc, src);
        Take(m_CCTDst, dst);
    }
    return 0;
}

int32_t QanBRawReadParam::GetColorConversionTool(QanZBuffer<QanZVector3>* src, QanZBuffer<QanZVector3>* dst) const
{
    Give(src, m_CCTSrc);
    Give(dst, m_CCTDst);
    return m_ColorConversionToolMethod;
}

int16_t QanBRawReadParam::SetLuminanceEqualizer(int32_t method, const QanZBuffer<QanZVector3>* src,
                                                const QanZBuffer<QanZVector3>* dst)
{
    m_LuminanceEqualizerMethod = method;
    if (method != 0) {
        Take(m_LESrc, src);
        Take(m_LEDst, dst);
    }
    return 0;
}

int32_t QanBRawReadParam::GetLuminanceEqualizer(QanZBuffer<QanZVector3>* src, QanZBuffer<QanZVector3>* dst) const
{
    Give(src, m_LESrc);
    Give(dst, m_LEDst);
    return m_LuminanceEqualizerMethod;
}

int32_t QanBRawReadParam::GetTone(uint16_t* tableR, uint16_t* tableG, uint16_t* tableB) const
{
    uint16_t* out[3] = {tableR, tableG, tableB};
    const QanZBuffer<uint16_t>* in[3] = {&m_ToneTableR, &m_ToneTableG, &m_ToneTableB};
    for (int c = 0; c < 3; ++c) {
        if (out[c] && in[c]->m_Data) {
            for (int32_t i = 0; i < kToneEntries; ++i)
                out[c][i] = in[c]->m_Data[i];
        }
    }
    return m_ToneMethod;
}

int16_t QanBRawReadParam::SetMultiAreaWB(const QanBRawReadTable2D* red, const QanBRawReadTable2D* blue)
{
    if (red)
        m_MultiAreaWBR = *red;
    else
        m_MultiAreaWBR.Alloc(0);
    if (blue)
        m_MultiAreaWBB = *blue;
    else
        m_MultiAreaWBB.Alloc(0);
    return 0;
}

int16_t QanBRawReadParam::GetMultiAreaWB(QanBRawReadTable2D* red, QanBRawReadTable2D* blue) const
{
    Give(red, m_MultiAreaWBR);
    Give(blue, m_MultiAreaWBB);
    return 0;
}

int16_t QanBRawReadParam::SetZoomFact(double value)
{
    if (!(value >= 1e-4 && value <= 40.0))
        return -1;
    m_ZoomFact = value;
    return 0;
}

int16_t QanBRawReadParam::SetLensName(const QanZString* name)
{
    if (!name)
        return -1;
    m_LensName = *name;
    return 0;
}

int16_t QanBRawReadParam::GetLensName(QanZString* name) const
{
    Give(name, m_LensName);
    return 0;
}

int16_t QanBRawReadParam::SetSensorRangeData(const QanZBuffer<_SensorRangeData>* data)
{
    if (data)
        m_SensorRangeData = *data;
    else
        m_SensorRangeData.DeleteFunc();
    return 0;
}

int16_t QanBRawReadParam::GetSensorRangeData(QanZBuffer<_SensorRangeData>* data) const
{
    if (!data)
        return -1;
    *data = m_SensorRangeData;
    return 0;
}

bool QanBRawReadParam::IsWBRatioMethod(int32_t method)
{
    switch (method) {
    case 2:
    case 3:
    case 5:
    case 11:
    case 13:
    case 15:
    case 17:
    case 19:
    case 21:
    case 23:
    case 25:
        return true;
    default:
        return false;
    }
}
