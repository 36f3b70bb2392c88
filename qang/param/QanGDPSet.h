#pragma once
// The parameter groups: one class per group over QanGDPSetTemplate, with the
// group's value class, method enumeration, number of methods and default
// method. Groups that the develop-parameter set compares for development add
// IsEqualForDevelop (only method 0 counts while the current method is 0, the
// "NONE" method), its negation and the strict IsEqualAll; a few add members of
// their own.
#include <cstdint>

#include "qanbasiclibs/qanz/core/QanZCacheManKey.h"
#include "qanbasiclibs/qanz/math/QanZCnvPolyLine.h"
#include "qang/param/QanGDPBase.h"
#include "qang/param/QanGDPDA.h"
#include "qang/param/QanGDPSat.h"
#include "qang/param/QanGDPShad.h"
#include "qang/param/QanGDPWB.h"

class QanGDPSetCM;

using QanGDPSetTmcBase = QanGDPSetTemplate<QanGDPTmc, QanGDPTypeDefine::_TMC_METHOD, 4, 0>;
using QanGDPSetDABase = QanGDPSetTemplate<QanGDPDA, QanGDPTypeDefine::_DA_METHOD, 11, 6>;
using QanGDPSetDCBase = QanGDPSetTemplate<QanGDPDC, QanGDPTypeDefine::_DC_METHOD, 4, 2>;
using QanGDPSetNonLinearBase = QanGDPSetTemplate<QanGDPNonLinear, QanGDPTypeDefine::_NL_METHOD, 2, 0>;
using QanGDPSetBrightnessBase = QanGDPSetTemplate<QanGDPBrightness, QanGDPTypeDefine::_BRIGHTNESS_METHOD, 2, 0>;
using QanGDPSetWBBase = QanGDPSetTemplate<QanGDPWB, QanGDPTypeDefine::_WB_METHOD, 49, 0>;
using QanGDPSetSharpBase = QanGDPSetTemplate<QanGDPSharp, QanGDPTypeDefine::_SHARP_METHOD, 21, 0>;
using QanGDPSetToneBase = QanGDPSetTemplate<QanGDPTone, QanGDPTypeDefine::_TONE_METHOD, 22, 0>;
using QanGDPSetSatBase = QanGDPSetTemplate<QanGDPSat, QanGDPTypeDefine::_SAT_METHOD, 13, 0>;
using QanGDPSetShadBase = QanGDPSetTemplate<QanGDPShad, QanGDPTypeDefine::_SHADING_METHOD, 5, 0>;
using QanGDPSetDistBase = QanGDPSetTemplate<QanGDPDist, QanGDPTypeDefine::_DISTORTION_METHOD, 4, 0>;
using QanGDPSetUserToneBase = QanGDPSetTemplate<QanGDPUserTone, QanGDPTypeDefine::_USERTONE_METHOD, 2, 0>;
using QanGDPSetCLBase = QanGDPSetTemplate<QanGDPCL, QanGDPTypeDefine::_CL_METHOD, 5, 3>;
using QanGDPSetRBBase = QanGDPSetTemplate<QanGDPRB, QanGDPTypeDefine::_RB_METHOD, 4, 0>;
using QanGDPSetCShadBase = QanGDPSetTemplate<QanGDPCShad, QanGDPTypeDefine::_CSHAD_METHOD, 3, 0>;
using QanGDPSetHotPixelBase = QanGDPSetTemplate<QanGDPHotPixel, QanGDPTypeDefine::_HOTPIXEL_METHOD, 7, 0>;
using QanGDPSetRotAffineBase = QanGDPSetTemplate<QanGDPRotAffine, QanGDPTypeDefine::_ROTAFFINE_METHOD, 2, 0>;
using QanGDPSetFineColorControlBase =
    QanGDPSetTemplate<QanGDPFineColorControl, QanGDPTypeDefine::_FINECOLORCONTROL_METHOD, 2, 0>;
using QanGDPSetColorConversionToolBase =
    QanGDPSetTemplate<QanGDPColorConversionTool, QanGDPTypeDefine::_COLOR_CONVERSION_TOOL_METHOD, 2, 0>;
using QanGDPSetLuminanceEqualizerBase =
    QanGDPSetTemplate<QanGDPLuminanceEqualizer, QanGDPTypeDefine::_LUMINANCEEQUALIZER_METHOD, 2, 0>;
using QanGDPSetUSMBase = QanGDPSetTemplate<QanGDPUSM, QanGDPTypeDefine::_USM_METHOD, 2, 0>;
using QanGDPSetMarineBase = QanGDPSetTemplate<QanGDPMarine, QanGDPTypeDefine::_MARINE_METHOD, 3, 0>;
using QanGDPSetOFBase = QanGDPSetTemplate<QanGDPOF, QanGDPTypeDefine::_OF_METHOD, 7, 0>;
using QanGDPSetLensInfoBase = QanGDPSetTemplate<QanGDPLensInfo, QanGDPTypeDefine::LENSINFO_METHOD, 2, 0>;
using QanGDPSetLensProfileBase = QanGDPSetTemplate<QanGDPLensProfile, QanGDPTypeDefine::_LENSPROFILE_METHOD, 2, 0>;
using QanGDPSetEffectBase = QanGDPSetTemplate<QanGDPEffect, QanGDPTypeDefine::_EFFECT_METHOD, 2, 0>;

// The three comparison slots of the groups the set compares for development.
#define QANGDP_DEVELOP_SLOTS(Self)                                                                                   \
    virtual bool IsEqualForDevelop(const Self& other) const { return IsEqualForDevelopValues(other); }               \
    virtual bool IsNotEqualForDevelop(const Self& other) const { return !IsEqualForDevelop(other); }                 \
    virtual bool IsEqualAll(const Self& other) const { return IsEqualAllValues(other); }

class QanGDPSetTmc : public QanGDPSetTmcBase {};

class QanGDPSetDA : public QanGDPSetDABase {
public:
    // Copy, then for every method fixed in both the other's noise-reduction
    // values (RawNRLevel, CromaNRVer5Mode, LPFLevel, CromaNRVTMode, RPFLevel,
    // BandNRLevel). -1 with no change for a refused value.
    virtual int16_t CompleteFromDefault(const QanGDPSetDA& other);
    QanGDPDA* GetParamForWrite(int32_t method) { return GetWritableParam(method); }
};

class QanGDPSetDC : public QanGDPSetDCBase {};
class QanGDPSetNonLinear : public QanGDPSetNonLinearBase {};

class QanGDPSetBrightness : public QanGDPSetBrightnessBase {
public:
    // Method 1 ("RELATIVE_CAMERA_AUTO").
    bool IsAutoMethod(int32_t method) const override { return method == 1; }
    // Copy without taking over the current method.
    virtual int16_t CompleteFromDefault(const QanGDPSetBrightness& other);
};

class QanGDPSetWB : public QanGDPSetWBBase {
public:
    // Method 3 ("AUTO") alone.
    bool IsAutoMethod(int32_t method) const override { return method == 3; }
    QanGDPWB* GetParamForWrite(int32_t method) { return GetWritableParam(method); }

    // The method sections in file order: 0 to 48, with 11 before 10 and 22
    // before 21.
    static int32_t GetSectionOrder(int32_t index);
    // "WB_" and the method's word.
    static QanZString GetSectionName(int32_t method);

    // Reads "WB_METHOD" and all 49 method sections. 0; -25002 when the method
    // section, its key or a known word is missing (method 0 then); -25001 for a
    // method outside 0..48.
    int16_t Read(QanZIniFileIO* file);
    // "WB_METHOD" and the fixed methods' sections; 0 or the first failure.
    int16_t Write(QanZIniFileIO* file) const;
    // Takes the other group's gains for each automatic method fixed there; 1
    // when none was taken, else 0. The fine adjustment stays (see the .cpp).
    int16_t TakeOverAuto(const QanGDPSetWB& other, const QanGDPSetCM* cm);
    // Methods whose gains the camera or an image scan gives: none, camera, the
    // automatic ones and the camera presets.
    static bool IsCameraOrAutoMethod(int32_t method);
    // The template's import of every fixed method stays available.
    using QanGDPSetWBBase::Import;
    // Imports from other, all or nothing: takeSetting moves the current method
    // (when fixed here or automatic) and the gains of the methods fixed in both
    // that the user sets, converted between cameras through colour temperature
    // with the two colour-matrix groups unless sameCamera; takeAdjust the fine
    // adjustment of the methods fixed in both; takeOBShift their OBShift (within
    // -0.1..0.1). -25001 for a method out of range, -1 when the method is not
    // fixed here.
    int16_t Import(const QanGDPSetWB& other, const QanGDPSetCM* cm, const QanGDPSetCM* otherCM, bool takeSetting,
                   bool takeAdjust, bool sameCamera, bool takeOBShift);
    // When a and b are fixed, a takes b's fine adjustment: as it is when both
    // factors are 1, else moved to a's gains through cm (as it is when that
    // fails); stored when both factors lie in 0.25..4. -25001 for a above 48.
    int16_t CarryAdjustToAuto(int32_t a, int32_t b, const QanGDPSetCM* cm);
};

class QanGDPSetSharp : public QanGDPSetSharpBase {};
class QanGDPSetTone : public QanGDPSetToneBase {};
class QanGDPSetSat : public QanGDPSetSatBase {};

class QanGDPSetShad : public QanGDPSetShadBase {
public:
    // Current method, a share of the other's array and ShadMustBeMode; 0.
    virtual int16_t Assign(const QanGDPSetShad& other);
    virtual bool IsEqualForDevelop(const QanGDPSetShad& other) const
    {
        return IsEqualForDevelopValues(other) && ShadMustBeMode == other.ShadMustBeMode;
    }
    virtual bool IsNotEqualForDevelop(const QanGDPSetShad& other) const { return !IsEqualForDevelop(other); }
    virtual bool IsEqualAll(const QanGDPSetShad& other) const
    {
        return IsEqualAllValues(other) && ShadMustBeMode == other.ShadMustBeMode;
    }

    int32_t ShadMustBeMode = 0;
};

class QanGDPSetDist : public QanGDPSetDistBase {
public:
    virtual int16_t Assign(const QanGDPSetDist& other);
    virtual bool IsEqualForDevelop(const QanGDPSetDist& other) const
    {
        return IsEqualForDevelopValues(other) && DistMustBeMode == other.DistMustBeMode;
    }
    virtual bool IsNotEqualForDevelop(const QanGDPSetDist& other) const { return !IsEqualForDevelop(other); }
    virtual bool IsEqualAll(const QanGDPSetDist& other) const
    {
        return IsEqualAllValues(other) && DistMustBeMode == other.DistMustBeMode &&
               DistAutoZoomDetail == other.DistAutoZoomDetail;
    }

    int32_t DistMustBeMode = 0;
    int32_t DistAutoZoomDetail = 0;
};

class QanGDPSetUserTone : public QanGDPSetUserToneBase {};
class QanGDPSetCL : public QanGDPSetCLBase {};

class QanGDPSetRB : public QanGDPSetRBBase {
public:
    QANGDP_DEVELOP_SLOTS(QanGDPSetRB)
};

class QanGDPSetCShad : public QanGDPSetCShadBase {
public:
    // Method 1 ("AUTO").
    bool IsAutoMethod(int32_t method) const override { return method == 1; }
    QANGDP_DEVELOP_SLOTS(QanGDPSetCShad)
    // Of the current method; 0 when it is out of range.
    int32_t GetCShadKelvin() const;
    int32_t GetCShadDelta() const;
};

class QanGDPSetHotPixel : public QanGDPSetHotPixelBase {};

class QanGDPSetRotAffine : public QanGDPSetRotAffineBase {
public:
    virtual bool IsEqualForDevelop(const QanGDPSetRotAffine& other) const { return IsEqualForDevelopValues(other); }
    virtual bool IsNotEqualForDevelop(const QanGDPSetRotAffine& other) const { return !IsEqualForDevelop(other); }
    // Every value compared, also where a flag switches it off.
    virtual bool IsEqualAll(const QanGDPSetRotAffine& other) const;
};

class QanGDPSetFineColorControl : public QanGDPSetFineColorControlBase {
public:
    QANGDP_DEVELOP_SLOTS(QanGDPSetFineColorControl)
    virtual int16_t CompleteFromDefault(const QanGDPSetFineColorControl& other) { return Copy(&other); }
};

class QanGDPSetColorConversionTool : public QanGDPSetColorConversionToolBase {
public:
    QANGDP_DEVELOP_SLOTS(QanGDPSetColorConversionTool)
    virtual int16_t CompleteFromDefault(const QanGDPSetColorConversionTool& other) { return Copy(&other); }
};

class QanGDPSetLuminanceEqualizer : public QanGDPSetLuminanceEqualizerBase {
public:
    QANGDP_DEVELOP_SLOTS(QanGDPSetLuminanceEqualizer)
};

class QanGDPSetUSM : public QanGDPSetUSMBase {};

class QanGDPSetMarine : public QanGDPSetMarineBase {
public:
    // Values of the current method; 0 when it is out of range.
    double GetWD() const;
    double GetGF() const;
    double GetFactUWCorrect() const;
    double GetFactPureCorrect() const;

    // Underwater colour table over the depth.
    QanZCnvPolyLine m_UWColorRG;
    QanZCnvPolyLine m_UWColorRB;
    // One curve per coefficient of the underwater colour matrix.
    QanZCnvPolyLine m_UWMatrix[9];
    // The colour matrix at the surface.
    double m_SurfaceMatrix[9] = {0, 0, 0, 0, 0, 0, 0, 0, 0};
};

class QanGDPSetOF : public QanGDPSetOFBase {};

class QanGDPSetLensInfo : public QanGDPSetLensInfoBase {
public:
    QANGDP_DEVELOP_SLOTS(QanGDPSetLensInfo)
};

class QanGDPSetLensProfile : public QanGDPSetLensProfileBase {
public:
    QANGDP_DEVELOP_SLOTS(QanGDPSetLensProfile)
};

class QanGDPSetEffect : public QanGDPSetEffectBase {
public:
    virtual int16_t Assign(const QanGDPSetEffect& other);
    QANGDP_DEVELOP_SLOTS(QanGDPSetEffect)
};

#undef QANGDP_DEVELOP_SLOTS

// Mixes method, a and b into key (integer step, then the real step twice).
void AddToCacheKey(QanZCacheManKey* key, int32_t method, double a, double b);
// The white point of the sRGB primaries (x 0.3127, y 0.3290) as CIE 1976 u'v'.
void GetWhitePointUV(double out[2]);
