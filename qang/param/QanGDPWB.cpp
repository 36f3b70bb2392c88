#include "qang/param/QanGDPWB.h"

#include <cmath>

#include "qanbasiclibs/qanz/core/QanZMath.h"

using QanGDPCompare::InRange;
using QanGDPCompare::Near;

bool QanGDPCompare::Near(double a, double b)
{
    return QanZMath::IsNear(a, b);
}

bool QanGDPCompare::InRangeWide(double v, double lo, double hi)
{
    const double slack = std::fabs(v) * QanZMath::DefaultTolerance;
    return v >= lo - slack && v <= hi + slack;
}

// --- QanGDPTmc --------------------------------------------------------------

int16_t QanGDPTmc::operator=(const QanGDPTmc& other)
{
    if (SetValue(other.FactGrB, other.FactGbR) != 0)
        return -1;
    QanGDPBase::operator=(other);
    return 0;
}

int16_t QanGDPTmc::SetValue(int32_t factGrB, int32_t factGbR)
{
    if (factGrB < kFactMin || factGrB > kFactMax || factGbR < kFactMin || factGbR > kFactMax)
        return -1;
    FactGrB = factGrB;
    FactGbR = factGbR;
    return 0;
}

bool QanGDPTmc::IsEqual(const QanGDPTmc& other) const
{
    return m_bFixed == other.m_bFixed && FactGrB == other.FactGrB && FactGbR == other.FactGbR;
}

// --- QanGDPBrightness -------------------------------------------------------

int16_t QanGDPBrightness::operator=(const QanGDPBrightness& other)
{
    if (SetValue(other.BiasEV, other.BiasEVAdjust, other.FactDOVAN, other.MethodDOVAN, other.FactQANDOVAN,
                 other.ModeDOVAN, other.FactHilight, other.FactShadow, &other.BeforeNonLinear) != 0)
        return -1;
    QanGDPBase::operator=(other);
    return 0;
}

int16_t QanGDPBrightness::SetValue(double biasEV, double biasEVAdjust, double factDOVAN, int32_t methodDOVAN,
                                   double factQANDOVAN, int32_t modeDOVAN, double factHilight, double factShadow,
                                   const QanZColorNonlinear* beforeNonLinear)
{
    if (!InRange(biasEV, -10.0, 10.0) || !InRange(biasEVAdjust, -1.0, 1.0) || !InRange(factDOVAN, 0.0, 1.0) ||
        methodDOVAN < 0 || methodDOVAN > 1 || !InRange(factQANDOVAN, 0.0, 1.0) || modeDOVAN < 0 || modeDOVAN > 2 ||
        !InRange(factHilight, -1.0, 1.0) || !InRange(factShadow, -1.0, 1.0))
        return -1;
    BiasEV = biasEV;
    BiasEVAdjust = biasEVAdjust;
    FactDOVAN = factDOVAN;
    MethodDOVAN = methodDOVAN;
    FactQANDOVAN = factQANDOVAN;
    ModeDOVAN = modeDOVAN;
    FactHilight = factHilight;
    FactShadow = factShadow;
    if (beforeNonLinear && beforeNonLinear != &BeforeNonLinear)
        BeforeNonLinear = *beforeNonLinear;
    return 0;
}

int16_t QanGDPBrightness::AssignSelected(const QanGDPBrightness& source, const bool flags[9])
{
    if (!flags)
        return -1;
    const QanGDPBrightness& s = source;
    const int16_t r = SetValue(flags[0] ? s.BiasEV : BiasEV, flags[1] ? s.BiasEVAdjust : BiasEVAdjust,
                               flags[2] ? s.FactDOVAN : FactDOVAN, flags[3] ? s.MethodDOVAN : MethodDOVAN,
                               flags[4] ? s.FactQANDOVAN : FactQANDOVAN, flags[5] ? s.ModeDOVAN : ModeDOVAN,
                               flags[6] ? s.FactHilight : FactHilight, flags[7] ? s.FactShadow : FactShadow,
                               flags[8] ? &s.BeforeNonLinear : nullptr);
    if (r != 0)
        return r;
    QanGDPBase::operator=(source);
    return 0;
}

void QanGDPBrightness::Reset()
{
    BiasEV = BiasEVAdjust = FactDOVAN = FactQANDOVAN = FactHilight = FactShadow = 0.0;
    MethodDOVAN = ModeDOVAN = 0;
}

bool QanGDPBrightness::IsEqual(const QanGDPBrightness& other) const
{
    return m_bFixed == other.m_bFixed && Near(BiasEV, other.BiasEV) && Near(BiasEVAdjust, other.BiasEVAdjust) &&
           Near(FactDOVAN, other.FactDOVAN) && Near(MethodDOVAN, other.MethodDOVAN) &&
           Near(FactQANDOVAN, other.FactQANDOVAN) && ModeDOVAN == other.ModeDOVAN &&
           Near(FactHilight, other.FactHilight) && Near(FactShadow, other.FactShadow) &&
           BeforeNonLinear.IsEqual(other.BeforeNonLinear);
}

// --- QanGDPWB ---------------------------------------------------------------

int16_t QanGDPWB::operator=(const QanGDPWB& other)
{
    QanGDPBase::operator=(other);
    WBR = other.WBR;
    WBB = other.WBB;
    WBRAdjust = other.WBRAdjust;
    WBBAdjust = other.WBBAdjust;
    bGainsValid = other.bGainsValid;
    Kelvin = other.Kelvin;
    DeltaBlackBody = other.DeltaBlackBody;
    OBShift = other.OBShift;
    HueValue = other.HueValue;
    MAWB = other.MAWB;
    return 0;
}

int16_t QanGDPWB::SetGain(double wbR, double wbB)
{
    if (!InRange(wbR, 0.0, GetGainMax()) || !InRange(wbB, 0.0, GetGainMax()))
        return -1;
    if (!bGainsValid || !Near(wbR, WBR) || !Near(wbB, WBB)) {
        Kelvin = -1.0;
        DeltaBlackBody = 0.0;
    }
    WBR = wbR;
    WBB = wbB;
    bGainsValid = true;
    return 0;
}

int16_t QanGDPWB::SetAdjust(double wbRAdjust, double wbBAdjust)
{
    if (!InRange(wbRAdjust, 0.25, 4.0) || !InRange(wbBAdjust, 0.25, 4.0))
        return -1;
    WBRAdjust = wbRAdjust;
    WBBAdjust = wbBAdjust;
    return 0;
}

int16_t QanGDPWB::SetValue(double wbR, double wbB, double wbRAdjust, double wbBAdjust, double obShift,
                           double hueValue, int32_t mawb)
{
    if (!InRange(wbR, 0.0, GetGainMax()) || !InRange(wbB, 0.0, GetGainMax()) || !InRange(wbRAdjust, 0.25, 4.0) ||
        !InRange(wbBAdjust, 0.25, 4.0) || !InRange(obShift, -0.1, 0.1) || !std::isfinite(hueValue))
        return -1;
    SetGain(wbR, wbB);
    SetAdjust(wbRAdjust, wbBAdjust);
    OBShift = obShift;
    HueValue = hueValue;
    MAWB = mawb;
    return 0;
}

void QanGDPWB::Reset()
{
    SetValue(1.0, 1.0, 1.0, 1.0, 0.0, 0.0, 0);
}

bool QanGDPWB::IsEqual(const QanGDPWB& other) const
{
    if (m_bFixed != other.m_bFixed || bGainsValid != other.bGainsValid)
        return false;
    if (bGainsValid && (!Near(WBR, other.WBR) || !Near(WBB, other.WBB) || !Near(OBShift, other.OBShift)))
        return false;
    return Near(WBRAdjust, other.WBRAdjust) && Near(WBBAdjust, other.WBBAdjust) && Near(Kelvin, other.Kelvin) &&
           Near(DeltaBlackBody, other.DeltaBlackBody) && Near(OBShift, other.OBShift) &&
           Near(HueValue, other.HueValue) && MAWB == other.MAWB;
}

int16_t QanGDPWB::AssignAdjust(const QanGDPWB& other)
{
    const int16_t r = QanGDPBase::operator=(other);
    if (r != 0)
        return r;
    SetAdjust(other.WBRAdjust, other.WBBAdjust);
    HueValue = other.HueValue;
    return r;
}

int16_t QanGDPWB::AssignMAWB(const QanGDPWB& other)
{
    const int16_t r = QanGDPBase::operator=(other);
    if (r == 0)
        MAWB = other.MAWB;
    return r;
}

int16_t QanGDPWB::Read(QanZIniFileIO* file, const char* sectionName)
{
    m_bFixed = false;
    QanGDPReadTitle(file, sectionName, &m_Title);
    QanZIniFileIOSection* section = file ? file->GetSection(sectionName, nullptr, false, true) : nullptr;
    if (!section)
        return kQanGDPNotInFile;
    double r = 0.0;
    double b = 0.0;
    if (section->GetDouble("WBR", &r) != 0 || section->GetDouble("WBB", &b) != 0 || SetGain(r, b) != 0) {
        SetGain(1.0, 1.0);
        bGainsValid = false;
    }
    if (section->GetDouble("WBRAdjust", &r) != 0 || section->GetDouble("WBBAdjust", &b) != 0 ||
        SetAdjust(r, b) != 0)
        SetAdjust(1.0, 1.0);
    double kelvin = 0.0;
    if (section->GetDouble("Kelvin", &kelvin) == 0) {
        double delta = 0.0;
        if (section->GetDouble("DeltaBlackBody", &delta) == 0)
            DeltaBlackBody = delta;
        bGainsValid = false;
        Kelvin = kelvin;
    }
    double v = 0.0;
    OBShift = section->GetDouble("OBShift", &v) == 0 && InRange(v, -0.1, 0.1) ? v : 0.0;
    HueValue = section->GetDouble("HueValue", &v) == 0 && std::isfinite(v) ? v : 0.0;
    int32_t mawb = 0;
    MAWB = section->GetInt("MAWB", &mawb) == 0 ? mawb : 0;
    m_bFixed = true;
    return 0;
}

int16_t QanGDPWB::Write(QanZIniFileIO* file, const char* sectionName) const
{
    if (!m_bFixed)
        return 0;
    if (!file || !sectionName)
        return -1;
    QanZIniFileIOSection section;
    int16_t r = section.SetName(sectionName);
    // A method known by its colour temperature alone keeps it; its gains are
    // neutral placeholders and are not written.
    if (r == 0 && bGainsValid)
        r = section.SetDouble("WBR", WBR);
    if (r == 0 && bGainsValid)
        r = section.SetDouble("WBB", WBB);
    if (r == 0)
        r = section.SetDouble("WBRAdjust", WBRAdjust);
    if (r == 0)
        r = section.SetDouble("WBBAdjust", WBBAdjust);
    if (r == 0 && !bGainsValid && Kelvin != -1.0)
        r = section.SetDouble("Kelvin", Kelvin);
    if (r == 0 && !bGainsValid && Kelvin != -1.0)
        r = section.SetDouble("DeltaBlackBody", DeltaBlackBody);
    if (r == 0)
        r = section.SetDouble("OBShift", OBShift);
    if (r == 0 && HueValue != 0.0)
        r = section.SetDouble("HueValue", HueValue);
    if (r == 0 && MAWB != 0)
        r = section.SetInt("MAWB", MAWB);
    if (r == 0)
        r = file->SetSection(section, -1, true);
    return r;
}

// --- QanGDPMarine -----------------------------------------------------------

int16_t QanGDPMarine::operator=(const QanGDPMarine& other)
{
    QanGDPBase::operator=(other);
    WD = other.WD;
    GF = other.GF;
    FactUWCorrect = other.FactUWCorrect;
    FactPureCorrect = other.FactPureCorrect;
    return 0;
}

int16_t QanGDPMarine::SetValue(double wd, double gf, double factUWCorrect, double factPureCorrect)
{
    using QanGDPCompare::InRangeWide;
    if (!InRangeWide(wd, 0.0, 3000.0) || !InRangeWide(gf, -2.0, 2.0) || !InRangeWide(factUWCorrect, 0.0, 2.0) ||
        !InRangeWide(factPureCorrect, 0.0, 1.0))
        return -1;
    WD = wd;
    GF = gf;
    FactUWCorrect = factUWCorrect;
    FactPureCorrect = factPureCorrect;
    return 0;
}

void QanGDPMarine::Reset()
{
    SetValue(0.0, 0.0, 0.0, 0.0);
}

bool QanGDPMarine::IsEqual(const QanGDPMarine& other) const
{
    return m_bFixed == other.m_bFixed && Near(WD, other.WD) && Near(GF, other.GF) &&
           Near(FactUWCorrect, other.FactUWCorrect) && Near(FactPureCorrect, other.FactPureCorrect);
}

// --- QanGDPTone -------------------------------------------------------------

int16_t QanGDPTone::operator=(const QanGDPTone& other)
{
    if (SetValue(other.Contrast, other.ContrastCenter, other.ContrastGamma, other.BaseCurve, other.bNewToneMode,
                 other.bUseCameraTone, other.AvgToneMode, other.LocalContrast, other.Dehaze) != 0)
        return -1;
    QanGDPBase::operator=(other);
    return 0;
}

int16_t QanGDPTone::SetValue(double contrast, double contrastCenter, double contrastGamma, int32_t baseCurve,
                             bool newToneMode, bool useCameraTone, int32_t avgToneMode, int32_t localContrast,
                             int32_t dehaze)
{
    if (!InRange(contrast, kContrastMin, kContrastMax) || !InRange(contrastCenter, kCenterMin, kCenterMax) ||
        !InRange(contrastGamma, kGammaMin, kGammaMax) || baseCurve < 0 || baseCurve > 3 ||
        localContrast < kLocalContrastMin || localContrast > kLocalContrastMax)
        return -1;
    Contrast = contrast;
    ContrastCenter = contrastCenter;
    ContrastGamma = contrastGamma;
    BaseCurve = baseCurve;
    bNewToneMode = newToneMode;
    bUseCameraTone = useCameraTone;
    AvgToneMode = avgToneMode;
    LocalContrast = localContrast;
    Dehaze = dehaze;
    return 0;
}

void QanGDPTone::Reset()
{
    SetValue(1.0, 0.461, 1.0, 0, false, false, 0, 0, 0);
}

bool QanGDPTone::IsEqual(const QanGDPTone& other) const
{
    return m_bFixed == other.m_bFixed && Near(Contrast, other.Contrast) &&
           Near(ContrastCenter, other.ContrastCenter) && Near(ContrastGamma, other.ContrastGamma) &&
           LocalContrast == other.LocalContrast && Dehaze == other.Dehaze && BaseCurve == other.BaseCurve &&
           bNewToneMode == other.bNewToneMode && bUseCameraTone == other.bUseCameraTone &&
           AvgToneMode == other.AvgToneMode;
}

int16_t QanGDPTone::CopyTitle(const QanGDPBase* other)
{
    const auto* tone = dynamic_cast<const QanGDPTone*>(other);
    if (!tone)
        return -1;
    m_Title = tone->m_Title;
    if (AvgToneMode == 0)
        AvgToneMode = tone->AvgToneMode;
    return 0;
}

// --- QanGDPUserTone ---------------------------------------------------------

namespace {

void MakeIdentity(QanZCnvPolyLine& curve)
{
    static const _QANZVECTOR2 kIdentity[2] = {{0.0, 0.0}, {1.0, 1.0}};
    curve.SetPoints(kIdentity, 2, false);
}

} // namespace

QanGDPUserTone::QanGDPUserTone()
{
    for (QanZCnvPolyLine& curve : Curves)
        MakeIdentity(curve);
}

int16_t QanGDPUserTone::operator=(const QanGDPUserTone& other)
{
    if (other.BkLevel > kBkLevelMax)
        return -1;
    QanGDPBase::operator=(other);
    BkLevel = other.BkLevel;
    for (int32_t i = 0; i < kCurveCount; ++i) {
        Curves[i] = other.Curves[i];
        CurveTypes[i] = other.CurveTypes[i];
    }
    BkMode = other.BkMode;
    AuxValue1 = other.AuxValue1;
    AuxValue2 = other.AuxValue2;
    AuxValue3 = other.AuxValue3;
    AuxValue4 = other.AuxValue4;
    AuxValue5 = other.AuxValue5;
    return 0;
}

int16_t QanGDPUserTone::SetValue(uint16_t bkLevel, const QanZCnvPolyLine* const curves[kCurveCount],
                                 const int32_t types[kCurveCount])
{
    if (bkLevel > kBkLevelMax)
        return -1;
    BkLevel = bkLevel;
    for (int32_t i = 0; i < kCurveCount; ++i) {
        if (curves && curves[i] && curves[i] != &Curves[i])
            Curves[i] = *curves[i];
        if (types)
            CurveTypes[i] = types[i];
    }
    return 0;
}

int16_t QanGDPUserTone::SetBkLevel(uint16_t bkLevel)
{
    if (bkLevel > kBkLevelMax)
        return -1;
    BkLevel = bkLevel;
    return 0;
}

void QanGDPUserTone::Reset()
{
    BkLevel = 0;
    for (int32_t i = 0; i < kCurveCount; ++i) {
        MakeIdentity(Curves[i]);
        CurveTypes[i] = 1;
    }
}

bool QanGDPUserTone::IsEqual(const QanGDPUserTone& other) const
{
    if (m_bFixed != other.m_bFixed || BkLevel != other.BkLevel || BkMode != other.BkMode)
        return false;
    for (int32_t i = 0; i < kCurveCount; ++i) {
        if (CurveTypes[i] != other.CurveTypes[i] || !QanZCnvPolyLine::IsEqual(Curves[i], other.Curves[i]))
            return false;
    }
    return true;
}

// --- QanGDPNonLinear --------------------------------------------------------

int16_t QanGDPNonLinear::operator=(const QanGDPNonLinear& other)
{
    QanGDPBase::operator=(other);
    NonLinear = other.NonLinear;
    return 0;
}

bool QanGDPNonLinear::IsEqual(const QanGDPNonLinear& other) const
{
    return m_bFixed == other.m_bFixed && NonLinear.IsEqual(other.NonLinear);
}

// --- QanGDPCL ---------------------------------------------------------------

namespace {

bool IsExpandDynamicRange(double v)
{
    return InRange(v, 0.0, 6300.0) || Near(v, -1.0);
}

} // namespace

int16_t QanGDPCL::operator=(const QanGDPCL& other)
{
    if (SetValue(other.LuminanceFact, other.HueFact, other.HighestFact, other.ExpandDynamicRange,
                 other.bHilightColorRecover) != 0)
        return -1;
    QanGDPBase::operator=(other);
    return 0;
}

int16_t QanGDPCL::SetValue(int32_t luminanceFact, int32_t hueFact, int32_t highestFact, double expandDynamicRange,
                           bool hilightColorRecover)
{
    if (static_cast<uint32_t>(luminanceFact) > 256 || static_cast<uint32_t>(hueFact) > 256 ||
        static_cast<uint32_t>(highestFact) > 256 || !IsExpandDynamicRange(expandDynamicRange))
        return -1;
    LuminanceFact = luminanceFact;
    HueFact = hueFact;
    HighestFact = highestFact;
    ExpandDynamicRange = expandDynamicRange;
    bHilightColorRecover = hilightColorRecover;
    return 0;
}

int16_t QanGDPCL::SetExpandDynamicRange(double expandDynamicRange)
{
    if (!IsExpandDynamicRange(expandDynamicRange))
        return -1;
    ExpandDynamicRange = expandDynamicRange;
    return 0;
}

void QanGDPCL::Reset()
{
    SetValue(64, 128, 0, 0.0, false);
}

bool QanGDPCL::IsEqual(const QanGDPCL& other) const
{
    return m_bFixed == other.m_bFixed && LuminanceFact == other.LuminanceFact && HueFact == other.HueFact &&
           HighestFact == other.HighestFact && Near(ExpandDynamicRange, other.ExpandDynamicRange) &&
           bHilightColorRecover == other.bHilightColorRecover;
}
