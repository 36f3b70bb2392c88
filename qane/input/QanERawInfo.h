#pragma once
// The RAW metadata digest: camera and shot data that develop stages need besides
// the pixels (exposure gain, white balances, black levels, matrices and
// calibrations, colour space and embedded profile, curves, defects, lens
// corrections, optical centre, spatial gain, reader-specific values). A RAW-capable
// input builds one while it opens a file and attaches a clone to its image
// information; the stages read it back from there and test each item's Valid flag
// before using its payload. The record is a value: copies are deep and share
// nothing. It lives in memory only.
#include <cstdint>
#include <vector>

#include "qane/server/QanEImageTypeDefine.h"
#include "qanbasiclibs/qanz/colour/QanZColorNonlinear.h"
#include "qanbasiclibs/qanz/core/QanZObjContents.h"
#include "qanbasiclibs/qanz/core/QanZRect.h"
#include "qanbasiclibs/qanz/core/QanZString.h"
#include "qanbasiclibs/qanz/math/QanZCnvPolyLine.h"
#include "qanbasiclibs/qanz/math/QanZPixelDefects.h"

// Header of every item: the payload counts only when Valid.
struct QanERawInfoItem {
    bool Valid = false;
    uint8_t Aux = 0;
};

// One value of type T.
template <class T>
struct QanERawInfoValue : QanERawInfoItem {
    QanERawInfoValue() = default;
    explicit QanERawInfoValue(const T& value) : Value(value) {}
    int16_t SetValue(const T* value)
    {
        if (value) {
            Value = *value;
            Valid = true;
        }
        return 0;
    }
    T Value{};
};

struct QanERawInfoGain : QanERawInfoItem {
    // Gain = *value.
    int16_t SetValue(const double* value);
    double Gain = 1.0;
};

// White balance: red and blue gain relative to green, colour temperature and the
// distance from the black-body locus (-10: none given).
struct QanERawInfoWB : QanERawInfoItem {
    // WBR and WBB; Kelvin and DeltaBlackBody are kept.
    int16_t SetPair(const double* wbr, const double* wbb);
    double WBR = 1.0;
    double WBB = 1.0;
    double Kelvin = 0.0;
    double DeltaBlackBody = -10.0;
};

// Row-major 3 × 3, identity by default.
struct QanERawInfoMatrix : QanERawInfoItem {
    int16_t Set(const double m[3][3]);
    double M[3][3] = {{1.0, 0.0, 0.0}, {0.0, 1.0, 0.0}, {0.0, 0.0, 1.0}};
};

struct QanERawInfoNamedKind : QanERawInfoItem {
    // Kind -1 makes the item not valid and keeps the name; otherwise Name = text
    // (empty for null).
    int16_t Set(int32_t kind, const char* text);
    int32_t Kind = -1;
    QanZString Name;
};

struct QanERawInfoCurve : QanERawInfoItem {
    // Valid with a copy for a curve of at least 2 points; otherwise not valid and
    // the curve emptied.
    int16_t Set(const QanZCnvPolyLine* curve);
    QanZCnvPolyLine Curve;
};

struct QanERawInfoCurvePair : QanERawInfoItem {
    // Both given: both copied, valid; otherwise nothing changes.
    int16_t Set(const QanZCnvPolyLine* first, const QanZCnvPolyLine* second);
    QanZCnvPolyLine First;
    QanZCnvPolyLine Second;
};

struct QanERawInfoShad : QanERawInfoItem {
    QanZCnvPolyLine R;
    QanZCnvPolyLine G;
    QanZCnvPolyLine B;
};

// Up to ten shading entries in parallel columns; Aux is true once the columns exist.
struct QanERawInfoShadSet : QanERawInfoItem {
    enum _SHAD_KIND : int32_t { kNoEntry = -1, kEntrySet = 0 };
    static constexpr int32_t kCapacity = 10;

    QanERawInfoShadSet();
    // -1 without storage or for an index outside 0..9; r null: nothing; r, g and b:
    // copies and SameForAll when the three are equal; r alone: CurveR, SameForAll 1;
    // r with only one of g, b: nothing.
    int16_t SetEntry(const QanZCnvPolyLine* r, const QanZCnvPolyLine* g, const QanZCnvPolyLine* b, int32_t index);

    std::vector<uint8_t> SameForAll;
    std::vector<uint8_t> Used;
    std::vector<_SHAD_KIND> Kind;
    std::vector<QanZCnvPolyLine> CurveR;
    std::vector<QanZCnvPolyLine> CurveG;
    std::vector<QanZCnvPolyLine> CurveB;
};

struct QanERawInfoDistortionMustBe : QanERawInfoItem {
    // Valid with a copy for a curve of at least 2 points and scale > 0; otherwise
    // reset and not valid.
    int16_t Set(const QanZCnvPolyLine* curve, double scale, uint8_t flagA, uint8_t flagB);
    QanZCnvPolyLine Curve;
    double Scale = 0.0;
    uint8_t FlagA = 0;
    uint8_t FlagB = 0;
};

// Per-plane gain tables of one white balance.
using QanERawInfoGainTable = std::vector<std::vector<double>>;

struct QanERawInfoSpatialGain : QanERawInfoItem {
    int16_t Set(const QanERawInfoGainTable gain0[3], const QanERawInfoGainTable gain1[3],
                const QanERawInfoGainTable gain2[3], const QanERawInfoGainTable gain3[3], const double pair0[2],
                const double pair1[2], const double pair2[2], const double pair3[2]);
    QanERawInfoGainTable Gain0[3];
    QanERawInfoGainTable Gain1[3];
    QanERawInfoGainTable Gain2[3];
    QanERawInfoGainTable Gain3[3];
    double Pair0[2] = {0.0, 0.0};
    double Pair1[2] = {0.0, 0.0};
    double Pair2[2] = {0.0, 0.0};
    double Pair3[2] = {0.0, 0.0};
};

struct QanERawInfoLayerCalib : QanERawInfoItem {
    int32_t Value = 0;
    QanZCnvPolyLine Curve0;
    QanZCnvPolyLine Curve1;
    QanZCnvPolyLine Curve2;
    std::vector<QanZPoint> Table;
    int32_t Count = 0;
};

struct QanERawInfoPixelDefectsItem : QanERawInfoItem {
    QanZPixelDefects Mosaic;
    QanZPixelDefects Plane[3];
};

struct QanERawInfoTMC : QanERawInfoItem {
    int16_t SetInts(int32_t dir, int32_t fact);
    int32_t Dir = 0;
    int32_t Fact = 0;
};

struct QanERawInfoPresetWB {
    QanERawInfoWB WB;
    QanERawInfoValue<double> Level{1.0};
};

struct QanERawInfoBlackLevel : QanERawInfoItem {
    // R, G1 (green on red rows), G2 (green on blue rows), B.
    int16_t SetLevels(int16_t r, int16_t g1, int16_t g2, int16_t b);
    uint16_t R = 0;
    uint16_t G1 = 0;
    uint16_t G2 = 0;
    uint16_t B = 0;
};

struct QanERawInfoOB : QanERawInfoItem {
    double Coef[4] = {0.0, 0.0, 0.0, 0.0};
    double Fact = 1.0;
    int32_t Param = 0;
    uint8_t Flag = 0;
    std::vector<QanZRect> Areas;
};

struct QanERawInfoCalibration {
    QanERawInfoMatrix Matrix;
    QanERawInfoWB WhitePoint;
};

struct QanERawInfoDistortionData : QanERawInfoItem {
    std::vector<_QANZVECTOR2> First;
    std::vector<_QANZVECTOR2> Second;
};

struct QanERawInfoOpticalCenter : QanERawInfoItem {
    // Flag always; both coordinates given: stored and valid, else (0.5, 0.5) and not
    // valid.
    int16_t SetOpticalCenter(const double* x, const double* y, uint8_t flag);
    double X = 0.5;
    double Y = 0.5;
    uint8_t Flag = 0;
};

struct QanERawInfoBlendMode : QanERawInfoItem {
    int32_t Mode = 0;
    double A = 1.0;
    double B = 0.0;
    double C = 0.0;
};

struct QanERawInfoNoiseModel : QanERawInfoItem {
    double A = 1.0;
    double B = 1.0;
    double ISOFact = 1.0;
};

struct QanERawInfoSensorSize : QanERawInfoItem {
    double Width = 0.0;
    double Height = 0.0;
};

struct QanERawInfoByteBlocks : QanERawInfoItem {
    std::vector<std::vector<uint8_t>> Blocks;
};

struct QanERawInfoLayerBlend : QanERawInfoItem {
    double Values[4] = {0.0, 0.0, 0.0, 0.0};
    uint64_t Words[3] = {0, 0, 0};
};

struct QanERawInfoHint {
    uint8_t Flag = 0;
    int32_t Value = 0;
};

class QanERawInfo : public QanZObjContents {
public:
    QanERawInfo() = default;
    // Deep copies; the object part of the copy is fresh, and assignment keeps the
    // receiver's own.
    QanERawInfo(const QanERawInfo& other) = default;
    QanERawInfo& operator=(const QanERawInfo& other) = default;
    ~QanERawInfo() override = default;

    // A new copy, null when memory is short.
    virtual QanERawInfo* Clone() const;
    virtual bool HasCameraMatrix() const { return m_Matrix[7].Valid; }
    // The values of the sRGB camera matrix, valid or not, into m (row-major); m.
    virtual double* GetCameraMatrix(double m[3][3]) const;
    virtual bool ReservedQuery() const { return false; }

    void SetRectA(const QanZRect& rect) { m_RectA = rect; }

    QanERawInfoPixelDefectsItem m_PixelDefects;
    QanERawInfoTMC m_TMC;
    QanERawInfoGain m_ExposureGain;
    QanERawInfoValue<double> m_ReservedGain{1.0};
    QanERawInfoWB m_AsShotWB;
    QanERawInfoPresetWB m_PresetWB[12];
    QanERawInfoValue<double> m_DynamicRange{1.0};
    uint16_t m_SaturationLevel[4] = {0, 0, 0, 0xFFFF};
    QanERawInfoWB m_CameraWB;
    QanERawInfoBlackLevel m_BlackLevel;
    QanERawInfoOB m_OB;
    QanERawInfoNamedKind m_ColorSpace;
    QanERawInfoNamedKind m_InputColorSpace;
    QanERawInfoNamedKind m_ICCProfile;
    QanERawInfoNamedKind m_OtherICCProfile;
    QanERawInfoMatrix m_Matrix[10];
    QanERawInfoCalibration m_Calibration[3];
    QanERawInfoCurve m_ToneCurve;
    QanERawInfoValue<QanZColorNonlinear> m_Nonlinear[3];
    QanERawInfoValue<int32_t> m_ImageKindA{-1};
    QanERawInfoMatrix m_ModeMatrix[3];
    QanERawInfoValue<int32_t> m_ImageKindB{-1};
    QanERawInfoValue<int32_t> m_ImageKindC{-1};
    QanERawInfoShad m_Shading;
    QanERawInfoShadSet m_ShadSet;
    std::vector<QanERawInfoShad> m_ShadList;
    bool m_ShadingEnable = true;
    QanERawInfoCurvePair m_LateralCAData;
    QanERawInfoCurvePair m_LateralCA;
    bool m_LateralCAEnable = true;
    QanERawInfoDistortionData m_DistortionData;
    QanERawInfoDistortionMustBe m_DistortionMustBe[4];
    bool m_DistortionEnable = true;
    std::vector<QanERawInfoDistortionMustBe> m_DistortionMustBeList;
    bool m_DistortionFlagA = false;
    bool m_DistortionFlagB = false;
    QanZString m_LensName;
    QanERawInfoOpticalCenter m_OpticalCenter;
    QanERawInfoValue<int32_t> m_MakerValueA;
    QanERawInfoBlendMode m_BlendMode;
    QanERawInfoNoiseModel m_NoiseModel;
    int32_t m_UserCommentState = -1;
    QanZString m_UserComment;
    QanZString m_ModelName;
    bool m_NoModelDefaults = false;
    QanERawInfoSensorSize m_SensorSizeMM;
    QanERawInfoValue<int32_t> m_MinLPFLevel;
    QanERawInfoValue<int32_t> m_DemosaicHint;
    QanERawInfoByteBlocks m_ByteBlocks;
    int32_t m_ParamHint = 1;
    bool m_ThreeLayer = false;
    bool m_ThreeLayerB = false;
    bool m_PixelScaleMode = false;
    bool m_PixelScaleDouble = false;
    double m_PixelScale = 1.0;
    uint8_t m_AuxScaleValid = 0;
    double m_AuxScale = 1.0;
    QanERawInfoSpatialGain m_SpatialGain;
    QanERawInfoLayerBlend m_LayerBlend;
    int32_t m_MakerCodeA = -1;
    int32_t m_MakerCodeB = -1;
    QanERawInfoHint m_DefaultHintA;
    QanERawInfoHint m_DefaultHintB;
    QanZRect m_RectA;
    QanZRect m_SpatialGainRect;
    int32_t m_IntC = -1;
    int32_t m_IntD = 0;
    int32_t m_ProcessKind = 0;
    int16_t m_ShortA = 0;
    int16_t m_ShortB = 0;
    double m_RealA = 0.0;
    double m_RealB = 0.0;
    int32_t m_LevelA = 0;
    int32_t m_LevelB = 255;
    bool m_ByteC = false;
    int32_t m_IntF = -1;
    int32_t m_IntG = 0;
    bool m_LayerFlagA = false;
    bool m_LayerFlagB = false;
    QanERawInfoLayerCalib m_LayerCalib;
};

// Element-wise assignment of a triple of defect lists; returns target.
QanZPixelDefects* CopyPixelDefects3(QanZPixelDefects target[3], const QanZPixelDefects source[3]);
