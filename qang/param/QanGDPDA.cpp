#include "qang/param/QanGDPDA.h"

#include "qang/engine/QanG.h"
#include "qang/param/QanGDPWB.h"

using QanGDPCompare::InRange;
using QanGDPCompare::Near;

namespace {

bool In(int32_t v, int32_t lo, int32_t hi)
{
    return v >= lo && v <= hi;
}

} // namespace

// --- QanGDPDA ----------------------------------------------------------------

int16_t QanGDPDA::operator=(const QanGDPDA& o)
{
    if (SetValue(o.DemosaicPrecision, o.RawNRLevel, o.LowpassLevel, o.LPFLevel, o.BandNRLevel, o.RapplicateRate,
                 o.CromaNRVTMode, o.CromaNRVer5Mode, o.RPFLevel, o.F66Version, o.NRMode, o.SkinBeautyLevel,
                 o.SkinResolutionFact, o.AddNoiseLevel, o.AddNoiseFineness, o.NRShadowAdjustmentLevel, o.AuxLevel1,
                 o.AuxLevel2, o.AuxLevel3, o.AuxLevel4) != 0)
        return -1;
    QanGDPBase::operator=(o);
    return 0;
}

int16_t QanGDPDA::SetValue(int32_t demosaicPrecision, int32_t rawNRLevel, int32_t lowpassLevel, int32_t lpfLevel,
                           int32_t bandNRLevel, int32_t rapplicateRate, bool cromaNRVTMode, bool cromaNRVer5Mode,
                           int32_t rpfLevel, int32_t f66Version, int32_t nrMode, int32_t skinBeautyLevel,
                           int32_t skinResolutionFact, int32_t addNoiseLevel, int32_t addNoiseFineness,
                           int32_t nrShadowAdjustmentLevel, int32_t auxLevel1, int32_t auxLevel2, int32_t auxLevel3,
                           int32_t auxLevel4)
{
    if (!In(demosaicPrecision, 0, 999) || !In(rawNRLevel, 0, 200) || !In(lowpassLevel, 1, 3) ||
        !In(bandNRLevel, 0, 100) || !(rapplicateRate == -1 || In(rapplicateRate, 0, 256)) ||
        !In(skinBeautyLevel, 0, 256) || !In(skinResolutionFact, 1, 100) || !In(addNoiseLevel, 0, 256) ||
        !In(addNoiseFineness, 0, 256) || !In(nrShadowAdjustmentLevel, -5, 5) || !In(auxLevel1, 0, 200) ||
        !In(auxLevel2, 0, 256) || !In(auxLevel3, 0, 100))
        return -1;
    DemosaicPrecision = demosaicPrecision;
    RawNRLevel = rawNRLevel;
    LowpassLevel = lowpassLevel;
    LPFLevel = lpfLevel;
    BandNRLevel = bandNRLevel;
    RapplicateRate = rapplicateRate;
    CromaNRVTMode = cromaNRVTMode;
    CromaNRVer5Mode = cromaNRVer5Mode;
    RPFLevel = rpfLevel;
    F66Version = f66Version;
    NRMode = nrMode;
    SkinBeautyLevel = skinBeautyLevel;
    SkinResolutionFact = skinResolutionFact;
    AddNoiseLevel = addNoiseLevel;
    AddNoiseFineness = addNoiseFineness;
    NRShadowAdjustmentLevel = nrShadowAdjustmentLevel;
    AuxLevel1 = auxLevel1;
    AuxLevel2 = auxLevel2;
    AuxLevel3 = auxLevel3;
    AuxLevel4 = auxLevel4;
    return 0;
}

int16_t QanGDPDA::AssignSelected(const QanGDPDA& s, const bool f[13])
{
    if (!f)
        return -1;
    // Flag 6 takes RapplicateRate only when neither side is unset (-1).
    const bool rapplicate = f[5] && RapplicateRate != -1 && s.RapplicateRate != -1;
    const int16_t r =
        SetValue(f[0] ? s.DemosaicPrecision : DemosaicPrecision, f[1] ? s.RawNRLevel : RawNRLevel,
                 f[2] ? s.LowpassLevel : LowpassLevel, f[3] ? s.LPFLevel : LPFLevel, f[4] ? s.BandNRLevel : BandNRLevel,
                 rapplicate ? s.RapplicateRate : RapplicateRate, f[3] ? s.CromaNRVTMode : CromaNRVTMode,
                 f[1] ? s.CromaNRVer5Mode : CromaNRVer5Mode, f[3] ? s.RPFLevel : RPFLevel,
                 f[6] ? s.F66Version : F66Version, f[7] ? s.NRMode : NRMode, f[8] ? s.SkinBeautyLevel : SkinBeautyLevel,
                 f[9] ? s.SkinResolutionFact : SkinResolutionFact, f[10] ? s.AddNoiseLevel : AddNoiseLevel,
                 f[11] ? s.AddNoiseFineness : AddNoiseFineness,
                 f[12] ? s.NRShadowAdjustmentLevel : NRShadowAdjustmentLevel, AuxLevel1, AuxLevel2, AuxLevel3,
                 AuxLevel4);
    if (r != 0)
        return r;
    QanGDPBase::operator=(s);
    return 0;
}

void QanGDPDA::Reset()
{
    SetValue(800, 0, 1, 0, 0, -1, false, false, 0, 2, 0, 0, 1, 0, 0, 0, 0, 0, 0, 0);
}

bool QanGDPDA::IsEqual(const QanGDPDA& o) const
{
    return m_bFixed == o.m_bFixed && DemosaicPrecision == o.DemosaicPrecision && RawNRLevel == o.RawNRLevel &&
           LowpassLevel == o.LowpassLevel && LPFLevel == o.LPFLevel && BandNRLevel == o.BandNRLevel &&
           RapplicateRate == o.RapplicateRate && CromaNRVTMode == o.CromaNRVTMode &&
           CromaNRVer5Mode == o.CromaNRVer5Mode && RPFLevel == o.RPFLevel && F66Version == o.F66Version &&
           NRMode == o.NRMode && SkinBeautyLevel == o.SkinBeautyLevel && SkinResolutionFact == o.SkinResolutionFact &&
           AddNoiseLevel == o.AddNoiseLevel && AddNoiseFineness == o.AddNoiseFineness &&
           NRShadowAdjustmentLevel == o.NRShadowAdjustmentLevel && AuxLevel1 == o.AuxLevel1 &&
           AuxLevel2 == o.AuxLevel2 && AuxLevel3 == o.AuxLevel3 && AuxLevel4 == o.AuxLevel4;
}

// --- QanGDPSharp -------------------------------------------------------------

int32_t QanGDPSharp::GetSharpFactorMax()
{
    return QanG::IsDevelopParamVersion3OrLater() ? 4096 : 1024;
}

int16_t QanGDPSharp::operator=(const QanGDPSharp& o)
{
    if (SetValue(o.SharpFactor, o.SharpDetail, o.NoiseLevel, o.NRFactor, o.AntiCromaFactor, o.DotRemove,
                 o.SharpUSMFactor, o.SharpUSMRadius, o.SharpUSMThreshold, o.SharpMacroFactor,
                 o.SharpMacroRingingCtrlValue, o.SharpMacroMacroPerUSM, o.AvgSharpMode, o.NRFromUI) != 0)
        return -1;
    QanGDPBase::operator=(o);
    return 0;
}

int16_t QanGDPSharp::SetValue(int32_t sharpFactor, int32_t sharpDetail, double noiseLevel, int32_t nrFactor,
                              int32_t antiCromaFactor, bool dotRemove, int32_t sharpUSMFactor, double sharpUSMRadius,
                              double sharpUSMThreshold, int32_t sharpMacroFactor, int32_t sharpMacroRingingCtrlValue,
                              int32_t sharpMacroMacroPerUSM, int32_t avgSharpMode, bool nrFromUI)
{
    if (!In(sharpFactor, 0, GetSharpFactorMax()) || !In(sharpDetail, 0, 1024) ||
        !QanGDPCompare::InRangeWide(noiseLevel, 0.0, 50.0) || !In(nrFactor, 0, 256) || !In(antiCromaFactor, 0, 256) ||
        !In(sharpUSMFactor, 0, 500) || !InRange(sharpUSMRadius, 0.2, 5.0) || !InRange(sharpUSMThreshold, 0.0, 1.0) ||
        !In(sharpMacroFactor, 0, 100) || !In(sharpMacroRingingCtrlValue, 0, 100) || !In(sharpMacroMacroPerUSM, 0, 100))
        return -1;
    SharpFactor = sharpFactor;
    SharpDetail = sharpDetail;
    NoiseLevel = noiseLevel;
    NRFactor = nrFactor;
    AntiCromaFactor = antiCromaFactor;
    DotRemove = dotRemove;
    SharpUSMFactor = sharpUSMFactor;
    SharpUSMRadius = sharpUSMRadius;
    SharpUSMThreshold = sharpUSMThreshold;
    SharpMacroFactor = sharpMacroFactor;
    SharpMacroRingingCtrlValue = sharpMacroRingingCtrlValue;
    SharpMacroMacroPerUSM = sharpMacroMacroPerUSM;
    AvgSharpMode = avgSharpMode;
    NRFromUI = nrFromUI;
    return 0;
}

int16_t QanGDPSharp::SetSharpFactor(int32_t sharpFactor)
{
    if (!In(sharpFactor, 0, GetSharpFactorMax()))
        return -1;
    SharpFactor = sharpFactor;
    return 0;
}

int16_t QanGDPSharp::SetNoiseLevel(double noiseLevel)
{
    if (!QanGDPCompare::InRangeWide(noiseLevel, 0.0, 50.0))
        return -1;
    NoiseLevel = noiseLevel;
    return 0;
}

void QanGDPSharp::Reset()
{
    SharpFactor = 512;
    SharpDetail = 768;
    NoiseLevel = 8.0;
    NRFactor = 128;
    AntiCromaFactor = 0;
    DotRemove = true;
    SharpUSMFactor = 0;
    SharpUSMRadius = 0.6;
    SharpUSMThreshold = 1.0 / 255.0;
    SharpMacroFactor = SharpMacroRingingCtrlValue = SharpMacroMacroPerUSM = 0;
    AvgSharpMode = 0;
    NRFromUI = true;
}

void QanGDPSharp::SetNeutral()
{
    SharpFactor = SharpDetail = NRFactor = AntiCromaFactor = SharpUSMFactor = 0;
    NoiseLevel = 0.0;
    SharpUSMThreshold = 0.0;
    SharpMacroFactor = SharpMacroRingingCtrlValue = SharpMacroMacroPerUSM = 0;
    AvgSharpMode = 0;
    DotRemove = true;
    NRFromUI = true;
    SharpUSMRadius = 0.2;
}

bool QanGDPSharp::IsEqual(const QanGDPSharp& o) const
{
    return m_bFixed == o.m_bFixed && SharpFactor == o.SharpFactor && SharpDetail == o.SharpDetail &&
           Near(NoiseLevel, o.NoiseLevel) && NRFactor == o.NRFactor && AntiCromaFactor == o.AntiCromaFactor &&
           DotRemove == o.DotRemove && SharpUSMFactor == o.SharpUSMFactor && SharpUSMRadius == o.SharpUSMRadius &&
           SharpUSMThreshold == o.SharpUSMThreshold && SharpMacroFactor == o.SharpMacroFactor &&
           SharpMacroRingingCtrlValue == o.SharpMacroRingingCtrlValue &&
           SharpMacroMacroPerUSM == o.SharpMacroMacroPerUSM && AvgSharpMode == o.AvgSharpMode &&
           NRFromUI == o.NRFromUI;
}

int16_t QanGDPSharp::CopyTitle(const QanGDPBase* other)
{
    const auto* sharp = dynamic_cast<const QanGDPSharp*>(other);
    if (!sharp)
        return -1;
    m_Title = sharp->m_Title;
    if (AvgSharpMode == 0)
        AvgSharpMode = sharp->AvgSharpMode;
    NRFromUI = sharp->NRFromUI;
    return 0;
}

// --- QanGDPUSM ---------------------------------------------------------------

int16_t QanGDPUSM::operator=(const QanGDPUSM& o)
{
    if (SetValue(o.FACTOR, o.RADIUS, o.THRESHOLD) != 0)
        return -1;
    QanGDPBase::operator=(o);
    return 0;
}

int16_t QanGDPUSM::SetValue(int32_t factor, double radius, double threshold)
{
    if (!In(factor, 0, 500) || !InRange(radius, 0.2, 5.0) || !InRange(threshold, 0.0, 1.0))
        return -1;
    FACTOR = factor;
    RADIUS = radius;
    THRESHOLD = threshold;
    return 0;
}

void QanGDPUSM::Reset()
{
    SetValue(0, 0.6, 1.0 / 255.0);
}

bool QanGDPUSM::IsEqual(const QanGDPUSM& o) const
{
    return m_bFixed == o.m_bFixed && FACTOR == o.FACTOR && Near(RADIUS, o.RADIUS) && Near(THRESHOLD, o.THRESHOLD);
}

// --- QanGDPHotPixel ----------------------------------------------------------

int16_t QanGDPHotPixel::operator=(const QanGDPHotPixel& o)
{
    if (SetValue(o.WhiteTh, o.BlackTh, o.AllowanceFact) != 0)
        return -1;
    QanGDPBase::operator=(o);
    return 0;
}

int16_t QanGDPHotPixel::SetValue(double whiteTh, double blackTh, double allowanceFact)
{
    if (!InRange(whiteTh, 0.0, 1.0) || !InRange(blackTh, 0.0, 1.0) || !InRange(allowanceFact, 0.0, 1.0))
        return -1;
    WhiteTh = whiteTh;
    BlackTh = blackTh;
    AllowanceFact = allowanceFact;
    return 0;
}

void QanGDPHotPixel::Reset()
{
    SetValue(1.0, 0.0, 0.0);
}

bool QanGDPHotPixel::IsEqual(const QanGDPHotPixel& o) const
{
    return m_bFixed == o.m_bFixed && Near(WhiteTh, o.WhiteTh) && Near(BlackTh, o.BlackTh) &&
           Near(AllowanceFact, o.AllowanceFact);
}

// --- QanGDPEffect ------------------------------------------------------------

QanGDPEffect::QanGDPEffect(const QanGDPEffect& other)
    : QanGDPBase(other), QanGDPEffectInfo4UI(), LensSharpAngle(other.LensSharpAngle),
      LensSharpFactor(other.LensSharpFactor), LensSharpCenterWidth(other.LensSharpCenterWidth),
      LensSharpCenterHeight(other.LensSharpCenterHeight)
{
}

int16_t QanGDPEffect::operator=(const QanGDPEffect& o)
{
    if (SetValue(o.LensSharpAngle, o.LensSharpFactor, o.LensSharpCenterWidth, o.LensSharpCenterHeight) != 0)
        return -1;
    QanGDPBase::operator=(o);
    return 0;
}

int16_t QanGDPEffect::SetValue(double lensSharpAngle, int32_t lensSharpFactor, double lensSharpCenterWidth,
                               double lensSharpCenterHeight)
{
    if (!InRange(lensSharpAngle, 5.0, 175.0) || !In(lensSharpFactor, -100, 100) ||
        !InRange(lensSharpCenterWidth, -0.5, 1.5) || !InRange(lensSharpCenterHeight, -0.5, 1.5))
        return -1;
    LensSharpAngle = lensSharpAngle;
    LensSharpFactor = lensSharpFactor;
    LensSharpCenterWidth = lensSharpCenterWidth;
    LensSharpCenterHeight = lensSharpCenterHeight;
    return 0;
}

void QanGDPEffect::Reset()
{
    SetValue(85.0, 0, 0.5, 0.5);
}

bool QanGDPEffect::IsEqual(const QanGDPEffect& o) const
{
    return m_bFixed == o.m_bFixed && Near(LensSharpAngle, o.LensSharpAngle) &&
           Near(LensSharpFactor, o.LensSharpFactor) && Near(LensSharpCenterWidth, o.LensSharpCenterWidth) &&
           Near(LensSharpCenterHeight, o.LensSharpCenterHeight);
}
