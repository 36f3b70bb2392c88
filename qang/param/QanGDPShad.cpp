#include "qang/param/QanGDPShad.h"

#include <algorithm>
#include <cmath>

#include "qang/param/QanGDPWB.h"

using QanGDPCompare::InRange;
using QanGDPCompare::Near;
using namespace QanGDPAngle;

namespace {

bool CurvesEqual(const QanZCnvPolyLine& a, const QanZCnvPolyLine& b)
{
    return QanZCnvPolyLine::IsEqual(a, b);
}

void TakeCurve(QanZCnvPolyLine& target, const QanZCnvPolyLine* source)
{
    if (source && source != &target)
        target = *source;
}

double Clamp(double v, double lo, double hi)
{
    if (std::isnan(v))
        return lo;
    return std::min(std::max(v, lo), hi);
}

// Absolute 1e-10 for an other value below 1 in magnitude, relative otherwise.
bool NearMixed(double a, double b)
{
    if (std::fabs(b) < 1.0)
        return std::fabs(a - b) <= 1e-10;
    return Near(a, b);
}

} // namespace

// --- QanGDPShad --------------------------------------------------------------

int16_t QanGDPShad::operator=(const QanGDPShad& o)
{
    if (SetValue(o.ShadFactor, o.ShadCos4, &o.CurveB, &o.CurveG, &o.CurveR, o.ShadAng, o.ShadFactorAng, o.ShadAngDef,
                 o.ShadCenterFactWidth, o.ShadCenterFactHeight, o.ShadCenterTarget) != 0)
        return -1;
    QanGDPBase::operator=(o);
    return 0;
}

int16_t QanGDPShad::SetValue(double shadFactor, double shadCos4, const QanZCnvPolyLine* curveB,
                             const QanZCnvPolyLine* curveG, const QanZCnvPolyLine* curveR, double shadAng,
                             double shadFactorAng, double shadAngDef, double shadCenterFactWidth,
                             double shadCenterFactHeight, int32_t shadCenterTarget)
{
    if (!InRange(shadFactor, 0.0, 2.0) || !InRange(shadCos4, 0.0, 1.0) || !InRange(shadAng, kDeg5, kDeg125) ||
        !InRange(shadFactorAng, -0.5, 2.0) || !InRange(shadAngDef, kDeg5, kDeg125) ||
        !InRange(shadCenterFactWidth, -0.5, 1.5) || !InRange(shadCenterFactHeight, -0.5, 1.5) ||
        shadCenterTarget < 0 || shadCenterTarget > 2)
        return -1;
    ShadFactor = shadFactor;
    ShadCos4 = shadCos4;
    TakeCurve(CurveB, curveB);
    TakeCurve(CurveG, curveG);
    TakeCurve(CurveR, curveR);
    ShadAng = shadAng;
    ShadFactorAng = shadFactorAng;
    ShadAngDef = shadAngDef;
    ShadCenterFactWidth = shadCenterFactWidth;
    ShadCenterFactHeight = shadCenterFactHeight;
    ShadCenterTarget = shadCenterTarget;
    return 0;
}

void QanGDPShad::SetShadAng(double angle)
{
    ShadAng = Clamp(angle, kDeg5, kDeg125);
}

void QanGDPShad::SetShadAngDef(double angle)
{
    ShadAngDef = Clamp(angle, kDeg5, kDeg125);
}

void QanGDPShad::Reset()
{
    SetValue(1.0, 1.0, nullptr, nullptr, nullptr, kDeg47, 0.0, kDeg47, 0.5, 0.5, 0);
}

bool QanGDPShad::IsEqual(const QanGDPShad& o) const
{
    return m_bFixed == o.m_bFixed && Near(ShadFactor, o.ShadFactor) && Near(ShadCos4, o.ShadCos4) &&
           Near(ShadAng, o.ShadAng) && Near(ShadFactorAng, o.ShadFactorAng) && Near(ShadAngDef, o.ShadAngDef) &&
           Near(ShadCenterFactWidth, o.ShadCenterFactWidth) && Near(ShadCenterFactHeight, o.ShadCenterFactHeight) &&
           CurvesEqual(CurveB, o.CurveB) && CurvesEqual(CurveG, o.CurveG) && CurvesEqual(CurveR, o.CurveR) &&
           ShadCenterTarget == o.ShadCenterTarget;
}

int16_t QanGDPShad::CopyTitle(const QanGDPBase* other)
{
    const auto* shad = dynamic_cast<const QanGDPShad*>(other);
    if (!shad)
        return -1;
    m_Title = shad->m_Title;
    if (ShadCenterTarget == 0 && shad->ShadCenterTarget >= 0 && shad->ShadCenterTarget <= 2)
        ShadCenterTarget = shad->ShadCenterTarget;
    return 0;
}

// --- QanGDPDist --------------------------------------------------------------

int16_t QanGDPDist::operator=(const QanGDPDist& o)
{
    if (SetValue(o.DistFactor, o.DistMNFactor, &o.Curve, o.DistPow5) != 0)
        return -1;
    QanGDPBase::operator=(o);
    return 0;
}

int16_t QanGDPDist::SetValue(double distFactor, double distMNFactor, const QanZCnvPolyLine* curve, double distPow5)
{
    if (!InRange(distFactor, 0.0, 1.0) || !InRange(distMNFactor, 0.0, 1.0) || !InRange(distPow5, -0.5, 0.5))
        return -1;
    DistFactor = distFactor;
    DistMNFactor = distMNFactor;
    DistPow5 = distPow5;
    TakeCurve(Curve, curve);
    return 0;
}

void QanGDPDist::Reset()
{
    SetValue(1.0, 0.5, nullptr, 0.0);
}

bool QanGDPDist::IsEqual(const QanGDPDist& o) const
{
    return m_bFixed == o.m_bFixed && Near(DistFactor, o.DistFactor) && Near(DistMNFactor, o.DistMNFactor) &&
           Near(DistPow5, o.DistPow5) && CurvesEqual(Curve, o.Curve);
}

// --- QanGDPRB ----------------------------------------------------------------

int16_t QanGDPRB::operator=(const QanGDPRB& o)
{
    if (SetValue(o.RBFactor_R, o.RBFactor_B, &o.CurveR, &o.CurveB, o.RBFactorMan_R, o.RBFactorMan_B) != 0)
        return -1;
    QanGDPBase::operator=(o);
    return 0;
}

int16_t QanGDPRB::SetValue(double rbFactorR, double rbFactorB, const QanZCnvPolyLine* curveR,
                           const QanZCnvPolyLine* curveB, double rbFactorManR, double rbFactorManB)
{
    if (!InRange(rbFactorR, 0.0, 1.0) || !InRange(rbFactorB, 0.0, 1.0) || !InRange(rbFactorManR, -1.0, 1.0) ||
        !InRange(rbFactorManB, -1.0, 1.0))
        return -1;
    RBFactor_R = rbFactorR;
    RBFactor_B = rbFactorB;
    TakeCurve(CurveR, curveR);
    TakeCurve(CurveB, curveB);
    RBFactorMan_R = rbFactorManR;
    RBFactorMan_B = rbFactorManB;
    return 0;
}

void QanGDPRB::Reset()
{
    SetValue(1.0, 1.0, nullptr, nullptr, 0.0, 0.0);
}

bool QanGDPRB::IsEqual(const QanGDPRB& o) const
{
    return m_bFixed == o.m_bFixed && Near(RBFactor_R, o.RBFactor_R) && Near(RBFactor_B, o.RBFactor_B) &&
           Near(RBFactorMan_R, o.RBFactorMan_R) && Near(RBFactorMan_B, o.RBFactorMan_B) &&
           CurvesEqual(CurveR, o.CurveR) && CurvesEqual(CurveB, o.CurveB);
}

// --- QanGDPCShad -------------------------------------------------------------

int16_t QanGDPCShad::operator=(const QanGDPCShad& o)
{
    if (SetValue(o.CShadKelvin, o.CShadDelta) != 0)
        return -1;
    QanGDPBase::operator=(o);
    return 0;
}

int16_t QanGDPCShad::SetValue(int32_t kelvin, int32_t delta)
{
    if (kelvin < 2000 || kelvin > 90000 || delta < -50 || delta > 50)
        return -1;
    CShadKelvin = kelvin;
    CShadDelta = delta;
    bValid = true;
    return 0;
}

void QanGDPCShad::Reset()
{
    SetValue(5000, 0);
}

bool QanGDPCShad::IsEqual(const QanGDPCShad& o) const
{
    return m_bFixed == o.m_bFixed && Near(CShadKelvin, o.CShadKelvin) && Near(CShadDelta, o.CShadDelta);
}

// --- QanGDPLensInfo ----------------------------------------------------------

int16_t QanGDPLensInfo::operator=(const QanGDPLensInfo& o)
{
    if (this == &o)
        return 0;
    QanGDPBase::operator=(o);
    return SetValue(&o.Lens, o.LensAutoResolved, o.ObjectDistance);
}

int16_t QanGDPLensInfo::SetLens(const QanZString* lens)
{
    if (lens)
        Lens = *lens;
    else
        Lens.Empty();
    return 0;
}

int16_t QanGDPLensInfo::SetValue(const QanZString* lens, bool lensAutoResolved, double objectDistance)
{
    SetLens(lens);
    LensAutoResolved = lensAutoResolved;
    ObjectDistance = objectDistance;
    return 0;
}

bool QanGDPLensInfo::IsEqual(const QanGDPLensInfo& o) const
{
    return m_bFixed == o.m_bFixed && Lens == o.Lens && LensAutoResolved == o.LensAutoResolved &&
           Near(ObjectDistance, o.ObjectDistance);
}

// --- QanGDPLensProfile -------------------------------------------------------

int16_t QanGDPLensProfile::operator=(const QanGDPLensProfile& o)
{
    if (this == &o)
        return 0;
    QanGDPBase::operator=(o);
    EnableDistortionWithProfile = o.EnableDistortionWithProfile;
    LensProfileMaker = o.LensProfileMaker;
    LensProfileName = o.LensProfileName;
    ProfileDistModel = o.ProfileDistModel;
    FocalLength = o.FocalLength;
    FNumber = o.FNumber;
    SensorSizeName = o.SensorSizeName;
    CropFactor = o.CropFactor;
    RateOfDistCorrection = o.RateOfDistCorrection;
    DistCenterFactor = o.DistCenterFactor;
    AuxMode = o.AuxMode;
    return 0;
}

int16_t QanGDPLensProfile::SetValue(bool enableDistortionWithProfile, const StringWithMode* maker,
                                    const StringWithMode* name, const IntWithMode* distModel,
                                    const RealWithMode* focalLength, const RealWithMode* fNumber,
                                    const StringWithMode* sensorSizeName, const RealWithMode* cropFactor,
                                    const double* rateOfDistCorrection, const PointWithMode* distCenterFactor,
                                    int32_t auxMode)
{
    EnableDistortionWithProfile = enableDistortionWithProfile;
    LensProfileMaker = maker ? *maker : StringWithMode();
    LensProfileName = name ? *name : StringWithMode();
    ProfileDistModel = distModel ? *distModel : IntWithMode{-1, LDMode_AUTO};
    FocalLength = focalLength ? *focalLength : RealWithMode{-1.0, LDMode_AUTO};
    FNumber = fNumber ? *fNumber : RealWithMode{0.5, LDMode_AUTO};
    SensorSizeName = sensorSizeName ? *sensorSizeName : StringWithMode();
    CropFactor = cropFactor ? *cropFactor : RealWithMode{1.0, LDMode_AUTO};
    RateOfDistCorrection = rateOfDistCorrection ? *rateOfDistCorrection : 100.0;
    DistCenterFactor = distCenterFactor ? *distCenterFactor : PointWithMode{0.5, 0.5, LDMode_AUTO};
    AuxMode = auxMode;
    return 0;
}

void QanGDPLensProfile::Reset()
{
    SetValue(false, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, -1);
}

bool QanGDPLensProfile::operator==(const QanGDPLensProfile& o) const
{
    if (m_bFixed != o.m_bFixed || EnableDistortionWithProfile != o.EnableDistortionWithProfile ||
        !(LensProfileMaker == o.LensProfileMaker) || !(LensProfileName == o.LensProfileName) ||
        ProfileDistModel.Value != o.ProfileDistModel.Value || ProfileDistModel.LDMode != o.ProfileDistModel.LDMode ||
        !NearMixed(FocalLength.Value, o.FocalLength.Value) || !NearMixed(FNumber.Value, o.FNumber.Value) ||
        !(SensorSizeName == o.SensorSizeName) || !NearMixed(CropFactor.Value, o.CropFactor.Value) ||
        !NearMixed(RateOfDistCorrection, o.RateOfDistCorrection))
        return false;
    const double dx = DistCenterFactor.X - o.DistCenterFactor.X;
    const double dy = DistCenterFactor.Y - o.DistCenterFactor.Y;
    const double len = DistCenterFactor.X * DistCenterFactor.X + DistCenterFactor.Y * DistCenterFactor.Y;
    if (!(dx * dx + dy * dy <= 1e-20 * len) || DistCenterFactor.LDMode != o.DistCenterFactor.LDMode)
        return false;
    return AuxMode == o.AuxMode;
}

// --- QanGDPRotAffine ---------------------------------------------------------

int16_t QanGDPRotAffine::operator=(const QanGDPRotAffine& o)
{
    if (SetValue(o.bRotateAng, o.RotateAng, o.bAffine, o.VirticalAffineFactor, o.HorizontalAffineFactor, o.ShiftAng,
                 o.ShiftAngDef) != 0)
        return -1;
    QanGDPBase::operator=(o);
    return 0;
}

int16_t QanGDPRotAffine::SetValue(bool rotateAng, double rotateAngle, bool affine, double virticalAffineFactor,
                                  double horizontalAffineFactor, double shiftAng, double shiftAngDef)
{
    if (!InRange(rotateAngle, -kDeg45, kDeg45) || !InRange(virticalAffineFactor, -1.0, 1.0) ||
        !InRange(horizontalAffineFactor, -1.0, 1.0) || !std::isfinite(shiftAng) || !std::isfinite(shiftAngDef))
        return -1;
    bRotateAng = rotateAng;
    RotateAng = rotateAngle;
    bAffine = affine;
    VirticalAffineFactor = virticalAffineFactor;
    HorizontalAffineFactor = horizontalAffineFactor;
    ShiftAng = shiftAng;
    ShiftAngDef = shiftAngDef;
    return 0;
}

void QanGDPRotAffine::SetShiftAng(double angle)
{
    ShiftAng = Clamp(angle, kDeg20, kDeg125);
}

void QanGDPRotAffine::SetShiftAngDef(double angle)
{
    ShiftAngDef = Clamp(angle, kDeg20, kDeg125);
}

void QanGDPRotAffine::Reset()
{
    SetValue(false, 0.0, false, 0.0, 0.0, kDeg47, kDeg47);
}

bool QanGDPRotAffine::IsEqual(const QanGDPRotAffine& o) const
{
    if (m_bFixed != o.m_bFixed || bRotateAng != o.bRotateAng || bAffine != o.bAffine)
        return false;
    if (bRotateAng && !Near(RotateAng, o.RotateAng))
        return false;
    if (bAffine && (!Near(VirticalAffineFactor, o.VirticalAffineFactor) ||
                    !Near(HorizontalAffineFactor, o.HorizontalAffineFactor) || !Near(ShiftAng, o.ShiftAng) ||
                    !Near(ShiftAngDef, o.ShiftAngDef)))
        return false;
    return true;
}

bool QanGDPRotAffine::IsEqualStrict(const QanGDPRotAffine& o) const
{
    return m_bFixed == o.m_bFixed && bRotateAng == o.bRotateAng && bAffine == o.bAffine &&
           Near(RotateAng, o.RotateAng) && Near(VirticalAffineFactor, o.VirticalAffineFactor) &&
           Near(HorizontalAffineFactor, o.HorizontalAffineFactor) && Near(ShiftAng, o.ShiftAng) &&
           Near(ShiftAngDef, o.ShiftAngDef);
}
