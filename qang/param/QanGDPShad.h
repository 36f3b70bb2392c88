#pragma once
// Value objects of the lens and geometry groups: shading, distortion, lateral
// chromatic aberration, colour shading, lens information, lens profile and
// rotation with keystone correction. Angles are in radians. Setters and
// assignment are all or nothing.
#include <cstdint>

#include "qanbasiclibs/qanz/math/QanZCnvPolyLine.h"
#include "qang/param/QanGDPBase.h"

namespace QanGDPAngle {
inline constexpr double kDeg5 = 0.08726646259971647;
inline constexpr double kDeg20 = 0.3490658503988659;
inline constexpr double kDeg45 = 0.7853981633974483;
inline constexpr double kDeg47 = 0.8203047484373349;
inline constexpr double kDeg125 = 2.181661564992912;
} // namespace QanGDPAngle

class QanGDPShad : public QanGDPBase {
public:
    QanGDPShad() = default;
    QanGDPShad(const QanGDPShad& other) = default;
    int16_t operator=(const QanGDPShad& other);

    // ShadFactor 0..2, ShadCos4 0..1, ShadAng and ShadAngDef 5..125 degrees,
    // ShadFactorAng -0.5..2, the centre factors -0.5..1.5, ShadCenterTarget
    // 0..2; a given curve replaces the held one.
    int16_t SetValue(double shadFactor, double shadCos4, const QanZCnvPolyLine* curveB, const QanZCnvPolyLine* curveG,
                     const QanZCnvPolyLine* curveR, double shadAng, double shadFactorAng, double shadAngDef,
                     double shadCenterFactWidth, double shadCenterFactHeight, int32_t shadCenterTarget);
    // Clamped into 5..125 degrees.
    void SetShadAng(double angle);
    void SetShadAngDef(double angle);
    // The numbers to their defaults; the curves stay.
    void Reset();
    bool IsEqual(const QanGDPShad& other) const;
    // The title, and ShadCenterTarget when this one's is 0 and the other's lies
    // in 0..2.
    int16_t CopyTitle(const QanGDPBase* other);

    double ShadFactor = 1.0;
    double ShadCos4 = 1.0;
    QanZCnvPolyLine CurveB;
    QanZCnvPolyLine CurveG;
    QanZCnvPolyLine CurveR;
    double ShadFactorAng = 0.0;
    double ShadAng = QanGDPAngle::kDeg47;
    double ShadAngDef = QanGDPAngle::kDeg47;
    double ShadCenterFactWidth = 0.5;
    double ShadCenterFactHeight = 0.5;
    int32_t ShadCenterTarget = 0;
};

class QanGDPDist : public QanGDPBase {
public:
    QanGDPDist() = default;
    QanGDPDist(const QanGDPDist& other) = default;
    int16_t operator=(const QanGDPDist& other);

    // DistFactor and DistMNFactor 0..1, DistPow5 -0.5..0.5; a given curve
    // replaces the held one. -1 with nothing stored when a number is refused.
    int16_t SetValue(double distFactor, double distMNFactor, const QanZCnvPolyLine* curve, double distPow5);
    // The numbers to their defaults; the curve stays.
    void Reset();
    bool IsEqual(const QanGDPDist& other) const;

    double DistFactor = 1.0;
    double DistMNFactor = 0.5;
    QanZCnvPolyLine Curve;
    double DistPow5 = 0.0;
};

class QanGDPRB : public QanGDPBase {
public:
    QanGDPRB() = default;
    QanGDPRB(const QanGDPRB& other) = default;
    int16_t operator=(const QanGDPRB& other);

    // Factors 0..1, manual factors -1..1; given curves replace the held ones.
    // -1 with nothing stored when a number is refused.
    int16_t SetValue(double rbFactorR, double rbFactorB, const QanZCnvPolyLine* curveR, const QanZCnvPolyLine* curveB,
                     double rbFactorManR, double rbFactorManB);
    void Reset();
    bool IsEqual(const QanGDPRB& other) const;

    double RBFactor_R = 1.0;
    double RBFactor_B = 1.0;
    QanZCnvPolyLine CurveR;
    QanZCnvPolyLine CurveB;
    double RBFactorMan_R = 0.0;
    double RBFactorMan_B = 0.0;
};

class QanGDPCShad : public QanGDPBase {
public:
    QanGDPCShad() = default;
    QanGDPCShad(const QanGDPCShad& other) = default;
    // Fixed flag, title, Kelvin and delta, bValid set; -1 with nothing taken when
    // Kelvin or delta is out of range.
    int16_t operator=(const QanGDPCShad& other);

    // Kelvin 2000..90000, delta -50..50; bValid set.
    int16_t SetValue(int32_t kelvin, int32_t delta);
    void Reset();
    bool IsEqual(const QanGDPCShad& other) const;

    int32_t CShadKelvin = 5000;
    int32_t CShadDelta = 0;
    bool bValid = true;
};

class QanGDPLensInfo : public QanGDPBase {
public:
    QanGDPLensInfo() = default;
    QanGDPLensInfo(const QanGDPLensInfo& other) = default;
    int16_t operator=(const QanGDPLensInfo& other);

    // The name (text and code page), emptied for none; 0.
    int16_t SetLens(const QanZString* lens);
    int16_t SetValue(const QanZString* lens, bool lensAutoResolved, double objectDistance);
    void Reset() { SetValue(nullptr, false, 0.0); }
    bool IsEqual(const QanGDPLensInfo& other) const;

    QanZString Lens;
    bool LensAutoResolved = false;
    double ObjectDistance = 0.0;
};

class QanGDPLensProfile : public QanGDPBase {
public:
    // LDMode: -1 taken from the lens-profile database, 1 chosen by the user.
    static constexpr int32_t LDMode_AUTO = -1;
    static constexpr int32_t LDMode_SELECT = 1;

    class StringWithMode {
    public:
        bool operator==(const StringWithMode& other) const { return Text == other.Text && LDMode == other.LDMode; }
        QanZString Text;
        int32_t LDMode = LDMode_AUTO;
    };
    struct IntWithMode {
        int32_t Value;
        int32_t LDMode;
    };
    struct RealWithMode {
        double Value;
        int32_t LDMode;
    };
    struct PointWithMode {
        double X;
        double Y;
        int32_t LDMode;
    };

    QanGDPLensProfile() = default;
    QanGDPLensProfile(const QanGDPLensProfile& other) = default;
    // Every field copied unchanged; 0.
    int16_t operator=(const QanGDPLensProfile& other);

    // Each given value stored unchanged, each absent one its reset value; 0.
    int16_t SetValue(bool enableDistortionWithProfile, const StringWithMode* maker, const StringWithMode* name,
                     const IntWithMode* distModel, const RealWithMode* focalLength, const RealWithMode* fNumber,
                     const StringWithMode* sensorSizeName, const RealWithMode* cropFactor,
                     const double* rateOfDistCorrection, const PointWithMode* distCenterFactor, int32_t auxMode);
    void Reset();
    bool operator==(const QanGDPLensProfile& other) const;
    bool IsEqual(const QanGDPLensProfile& other) const { return *this == other; }

    bool EnableDistortionWithProfile = false;
    StringWithMode LensProfileMaker;
    StringWithMode LensProfileName;
    // "LPDModel_UNDEFINED" -1 ... "LPDModel_TAMRON" 4.
    IntWithMode ProfileDistModel{-1, LDMode_AUTO};
    RealWithMode FocalLength{0.1, LDMode_AUTO};
    RealWithMode FNumber{0.5, LDMode_AUTO};
    StringWithMode SensorSizeName;
    RealWithMode CropFactor{1.0, LDMode_AUTO};
    double RateOfDistCorrection = 100.0;
    PointWithMode DistCenterFactor{0.5, 0.5, LDMode_AUTO};
    int32_t AuxMode = -1;
};

class QanGDPRotAffine : public QanGDPBase {
public:
    QanGDPRotAffine() = default;
    QanGDPRotAffine(const QanGDPRotAffine& other) = default;
    int16_t operator=(const QanGDPRotAffine& other);

    // RotateAng -45..45 degrees, both affine factors -1..1; all seven or none.
    int16_t SetValue(bool rotateAng, double rotateAngle, bool affine, double virticalAffineFactor,
                     double horizontalAffineFactor, double shiftAng, double shiftAngDef);
    // Clamped into 20..125 degrees.
    void SetShiftAng(double angle);
    void SetShiftAngDef(double angle);
    void Reset();
    // RotateAng only when bRotateAng is set, the affine values only when
    // bAffine is set.
    bool IsEqual(const QanGDPRotAffine& other) const;
    // Every value, whatever the two flags.
    bool IsEqualStrict(const QanGDPRotAffine& other) const;

    bool bRotateAng = false;
    double RotateAng = 0.0;
    bool bAffine = false;
    double VirticalAffineFactor = 0.0;
    double HorizontalAffineFactor = 0.0;
    double ShiftAng = QanGDPAngle::kDeg47;
    double ShiftAngDef = QanGDPAngle::kDeg47;
};
