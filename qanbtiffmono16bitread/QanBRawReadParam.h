#pragma once
// The raw-read parameter record: every develop setting of one image, carried from
// the develop parameters and the camera settings into the engine. Each develop
// function owns a block of members, most led by a method code; the per-function
// setters and getters fill and read the blocks. The record holds settings only,
// never pixels or file handles. Plain members and matrices copy as values; the
// four m_sp containers share their objects between copies.
//
// Matrices are nine doubles in QanZMatrix3 memory order (element (r, c) at 3c + r).
#include <cstdint>

#include "qanbasiclibs/qanz/colour/QanZColorNonlinear.h"
#include "qanbasiclibs/qanz/core/QanZBuffer.h"
#include "qanbasiclibs/qanz/core/QanZCacheManKey.h"
#include "qanbasiclibs/qanz/core/QanZInlineArray.h"
#include "qanbasiclibs/qanz/core/QanZList.h"
#include "qanbasiclibs/qanz/core/QanZObjContainer.h"
#include "qanbasiclibs/qanz/core/QanZObjContents.h"
#include "qanbasiclibs/qanz/core/QanZRect.h"
#include "qanbasiclibs/qanz/core/QanZStDeleter.h"
#include "qanbasiclibs/qanz/core/QanZString.h"
#include "qanbasiclibs/qanz/math/QanZCnvPolyLine.h"
#include "qanbasiclibs/qanz/math/QanZMatrix.h"
#include "qanbasiclibs/qanz/math/QanZVector.h"
#include "qanbasiclibs/qanz/pixelcopy/QanZPCParam.h"
#include "qanbasiclibs/qanz/pixelcopy/QanZPixelCopyMgr.h"
#include "qane/server/QanEImageTypeDefine.h"
#include "qanbtiffmono16bitread/func2DRegion.h"

class QanBRawReadParam;
class QanZIniFileIO;
class QanZLensProfile;
class QanZStorage;
class QanZStringEx2;
struct _QanFDevelopParam;

// Two-level table of doubles (rows of variable length).
using QanBRawReadTable2D = QanZMatrixN;

// The nested types of the record.
class QanBRawReadParamTypes {
public:
    // One white-balance point of a colour map with its paired source and
    // destination colours (CIE xyY).
    class MapDataElement {
    public:
        MapDataElement() = default;
        MapDataElement(const MapDataElement&) = default;
        MapDataElement& operator=(const MapDataElement&) = default;

        // Computed from the values on first use and then kept: a key describes the
        // data as it was when it was first asked for.
        const QanZCacheManKey& GetCacheManKey() const;
        // MapWB nearly equal and both point buffers equal point by point.
        bool operator==(const MapDataElement& other) const;
        bool operator!=(const MapDataElement& other) const { return !(*this == other); }

        double MapWB[2] = {0.0, 0.0};
        QanZBuffer<QanZVector3> m_Src;
        QanZBuffer<QanZVector3> m_Dst;
        mutable QanZCacheManKey m_Key;
    };

    // One colour map: its elements and a key.
    class MapData : public QanZBufferC<MapDataElement> {
    public:
        const QanZCacheManKey& GetCacheManKey() const;
        bool operator==(const MapData& other) const;
        bool operator!=(const MapData& other) const { return !(*this == other); }
    };

    // The colour maps of a record and their key.
    class MapDataList : public QanZListTemplate<MapData> {
    public:
        MapDataList() = default;
        MapDataList(const MapDataList& other) : QanZListTemplate<MapData>(other), m_Key(other.m_Key) {}
        MapDataList& operator=(const MapDataList& other)
        {
            if (this != &other) {
                QanZListTemplate<MapData>::operator=(other);
                m_Key = other.m_Key;
            }
            return *this;
        }

        const QanZCacheManKey& GetCacheManKey() const;
        bool operator==(const MapDataList& other) const;
        bool operator!=(const MapDataList& other) const { return !(*this == other); }
        // The entry at index, or null.
        const MapData* GetMap(int32_t index) const;

        mutable QanZCacheManKey m_Key;
    };

    // A sensor range: two reals, its point count and the image sizes of the range.
    struct _SensorRangeData {
        double m_Range[2] = {0.0, 0.0};
        // Points of the range (never more than m_Sizes holds when it is written).
        int32_t m_PointNum = 0;
        QanZBuffer<QanZSize> m_Sizes;
    };
};

// The TORVEX custom RGB triple, stored b, g, r.
struct QanBRawReadFEUsrRGB {
    int32_t b = 0;
    int32_t g = 0;
    int32_t r = 0;
};

// Every member of the record, in record order.
struct QanBRawReadParamFields : public QanBRawReadParamTypes {
    QanBRawReadParamFields();

    // TMC
    int32_t m_TMCMethod = 1;
    int32_t m_TMCDir = 0;
    int32_t m_TMCFact = 0;
    int32_t m_TMCFactGb = 0;

    // Shading (vignetting)
    int32_t m_ShadingMethod = 0;
    double m_ShadingFactor = 0.0;
    QanZCnvPolyLine m_ShadingCnvR;
    QanZCnvPolyLine m_ShadingCnvG;
    QanZCnvPolyLine m_ShadingCnvB;
    double m_ShadingAng = 0.0;
    double m_ShadingCenterFactWidth = 0.5;
    double m_ShadingCenterFactHeight = 0.5;
    int32_t m_ShadingCenterTarget = 0;
    bool m_bShadingValidCamera = true;
    int32_t m_ShadingCameraLevel = 0;

    // Develop (demosaic) and develop-stage noise reduction
    int32_t m_DevelopMethod = 1000;
    int32_t m_DCMethod = 1000;
    int32_t m_RDUseLevel = 100;
    int32_t m_AvgUseLevel = 150;
    int32_t m_DevelopNRLevel = 0;
    int32_t m_CromaLPFLevel = 0;
    int32_t m_BandNRLevel = 0;
    int32_t m_RapplicateRate = 128;
    uint8_t m_CromaNRVTMode = 0;
    int32_t m_DevelopNR2Level = 0;
    bool m_bCromaNRVer5Mode = false;
    int32_t m_RPFLevel = 0;
    int32_t m_F66Version = 2;
    int32_t m_NRMode = 0;
    int32_t m_SkinBeautyLevel = 0;
    int32_t m_SkinResolutionFact = 1;
    int32_t m_AddNoiseLevel = 0;
    int32_t m_AddNoiseFineness = 0;
    double m_NRNsdFact = 1.0;
    int32_t m_DefaultNRLevel = 0;
    int32_t m_DefaultRandomNRLevel = 0;
    int32_t m_DefaultCromaLPFLevel = 0;
    int32_t m_DefaultRPFLevel = 0;
    int32_t m_DevelopMode = 0;
    bool m_bColorDiffScale = false;

    // White balance
    int32_t m_WBMethod = 1;
    double m_WBR = 1.0;
    double m_WBB = 1.0;
    double m_ColorTemp = 5500.0;
    double m_DeltaBlackBody = 0.0;
    double m_OBShift = 0.0;
    int32_t m_ApplyFact4MultiAreaAWB = 0;

    // Brightness and automatic dodging
    QanZColorNonlinear m_BrightnessNonlinear;
    int32_t m_BrightnessMethod = 1;
    double m_Brightness = 1.0;
    double m_FactDOVAN = 0.0;
    int32_t m_MethodDOVAN = 0;
    double m_FactQANDOVAN = 0.0;
    int32_t m_ModeDOVAN = 0;
    double m_FactHilight = 0.0;
    double m_FactShadow = 0.0;

    // Colour space and colour map
    int32_t m_ColorSpace = 1;
    QanZMatrix3 m_Matrix = QanZMatrix3::Unit();
    double m_Gamma = 2.2;
    bool m_bUseCameraMatrix = false;
    int32_t m_CS = -1;
    int32_t m_InputCS = -1;
    int32_t m_RVDLocalVersion = -1;
    MapDataList m_MapData;
    QanZColorNonlinear m_NonLinear;

    // Saturation and channel mixer
    int32_t m_SatMethod = 0;
    int32_t m_Saturation = 100;
    QanZMatrix3 m_SatMatrix = QanZMatrix3::Unit();
    int32_t m_SatStep = 0;
    QanZMatrix3 m_MixerMatrix = QanZMatrix3::Unit();

    // Lens-sharpness effect
    int32_t m_EffectMethod = 0;
    double m_EffectLensSharpAngle = 50.0;
    int32_t m_EffectLensSharpFactor = 0;
    double m_EffectLensSharpCenterFactorWidth = 0.5;
    double m_EffectLensSharpCenterFactorHeight = 0.5;

    // Sharpening (sharpening methods, unsharp mask and macro detail)
    int32_t m_SharpMethod = 1;
    int32_t m_SharpFactor = 0;
    int32_t m_SharpFilterSize = 0;
    double m_SharpMinLevel = 32.0;
    int32_t m_SharpMaxLevel = 112;
    int32_t m_Factor_NR = 128;
    int32_t m_Factor_High = 64;
    int32_t m_DotRemoveLevel = 200;
    int32_t m_SharpFactorForMinus = -1;
    int32_t m_SharpAntiCromaLevel = 0;
    bool m_bAutoNoiseLevel = false;
    int32_t m_SharpStep = 0;
    bool m_bSharpDotRemove = true;
    bool m_bSharpNRFromUI = true;
    double m_SharpGIUSMSigma = 0.7;
    bool m_bOlympusNoiseCut = false;
    int32_t m_USMFactor = 0;
    double m_USMSigma = 0.6;
    double m_USMDiffThreshold = 1.0;
    int32_t m_MacroFactor = 0;
    int32_t m_MacroRingingCtrl = 0;
    int32_t m_MacroPerUSM = 0;

    // Noise reduction, ICR and AVGC
    int32_t m_NRMethod = 0;
    int32_t m_NRFactor = 0;
    int32_t m_NRLevel = 30;
    int32_t m_NRUnsharpFact = 128;
    int32_t m_ICRMethod = 0;
    int32_t m_ICRFactor = 0;
    int32_t m_ICRLevel = 30;
    int32_t m_AVGCMethod = 1;
    int32_t m_AVGCDotGain = 0;

    // Tone tables: input and output 0 .. 4087, always kToneEntries entries.
    int32_t m_ToneMethod = 999;
    QanZBuffer<uint16_t> m_ToneTableR;
    QanZBuffer<uint16_t> m_ToneTableG;
    QanZBuffer<uint16_t> m_ToneTableB;

    // Output, develop switches and camera codes
    int32_t m_ColorClip = 0;
    int32_t m_HalfResolutionFact = 1;
    int32_t m_DarkCorrect = 0;
    int32_t m_StitchCorrect = 0;
    int32_t m_DiagMode = 0;
    int32_t m_CameraParam = -1;
    int16_t m_CameraParam2 = -1;

    // Raw geometry of a raw payload
    int32_t m_GPHeaderBytes = 0;
    int32_t m_GPWidth = 4008;
    int32_t m_GPHeight = 5344;
    int32_t m_GPpfRaw = 4097;
    int32_t m_GPCaTopLeft = 0;
    int16_t m_GPCaLevel[4] = {0, 0, 0, 0};
    int32_t m_GPMaxLevel = 4095;
    int32_t m_GPCrop[4] = {0, 0, 0, 0};
    int32_t m_GPLineBytes = -1;
    double m_GPSensorSize = 0.0;
    double m_GPFocalLength = 0.0;
    double m_GPFocalLength35 = 0.0;

    // Second tone stage, contrast and dehaze
    int32_t m_Tone2Method = 0;
    QanZCnvPolyLine m_Tone2Curve;
    QanZColorNonlinear m_Tone2Nonlinear;
    bool m_bNewToneMode = false;
    bool m_bUseCameraTone = false;
    int32_t m_AvgToneMode = 0;
    int32_t m_AvgSharpMode = 0;
    bool m_bValidSharpnessAfter4TORVEX = false;
    double m_SharpnessAfter4TORVEX_fFactP = 1.0;
    uint16_t m_SharpnessAfter4TORVEX_nCorP = 0;
    uint16_t m_SharpnessAfter4TORVEX_nClipP = 255;
    double m_SharpnessAfter4TORVEX_fFactM = 1.0;
    uint16_t m_SharpnessAfter4TORVEX_nCorM = 0;
    uint16_t m_SharpnessAfter4TORVEX_nClipM = 255;
    int32_t m_ContrastMethod = 0;
    double m_Contrast = 1.0;
    double m_ContrastCenter = 0.461;
    double m_ContrastGamma = 1.0;
    int32_t m_ContrastStep = 0;
    int32_t m_LocalContrast = 0;
    int32_t m_nDehaze = 0;

    // Distortion
    int32_t m_DistortionMethod = 0;
    double m_DistortionAdoptFact = 1.0;
    QanZCnvPolyLine m_DistortionCurve;
    int32_t m_DistortionZoomType = 0;
    int32_t m_DistortionZoomQuality = 1;
    double m_DistortionBlendInfNearFact = 1.0;
    double m_DistortionPow3Fact = 0.5;
    double m_DistortionPow5Fact = 0.0;
    double m_DistortionCenterFactWidth = 0.5;
    double m_DistortionCenterFactHeight = 0.5;
    bool m_bDistortionValidCamera = true;
    bool m_bDistortionOption = false;

    // Colour limit and highlight recovery
    int32_t m_ColorLimitMethod = 0;
    int32_t m_ColorLimitLFact = 0;
    int32_t m_ColorLimitHFact = 0;
    int32_t m_ColorLimitHighestFact = 0;
    double m_ColorLimitExpandDynamicRange = 0.0;
    bool m_bHilightColorRecover = false;
    int32_t m_ColorLimitGLFact = 256;
    int32_t m_ColorLimitGHFact = 256;

    // Lateral chromatic aberration (RB)
    int32_t m_RBMethod = 0;
    double m_RBAdoptFactR = 0.0;
    double m_RBAdoptFactB = 0.0;
    QanZCnvPolyLine m_RBCurveR;
    QanZCnvPolyLine m_RBCurveB;
    double m_RBLinearFactR = 0.0;
    double m_RBLinearFactB = 0.0;
    double m_RBCenterFactWidth = 0.5;
    double m_RBCenterFactHeight = 0.5;
    bool m_bRBValidCamera = true;

    // Lens information and lens profile
    QanZString m_LensName;
    double m_ObjectDistance = 0.0;
    bool m_bEnableDistortionWithProfile = false;
    // Per cent.
    double m_RateOfDistCorrection = 100.0;
    double m_DistCenterFactor[2] = {0.5, 0.5};
    int32_t m_ProfileDistModel = -1;
    double m_ProfileFocalLength = 0.1;
    double m_ProfileFNumber = 0.5;
    double m_ProfileCropFactor = 1.0;
    QanZObjContainer<QanZLensProfile> m_spLensProfile;

    // Colour shading and user tone curves
    int32_t m_CShadMethod = 0;
    int32_t m_CShadKelvin = 5000;
    int32_t m_CShadDelta = 0;
    int32_t m_UToneMethod = 0;
    uint16_t m_nUToneBkLevel = 0;
    QanZCnvPolyLine m_UToneRGB;
    QanZCnvPolyLine m_UToneR;
    QanZCnvPolyLine m_UToneG;
    QanZCnvPolyLine m_UToneB;
    int32_t m_UToneRGBType = 1;
    int32_t m_UToneRType = 1;
    int32_t m_UToneGType = 1;
    int32_t m_UToneBType = 1;
    QanZCnvPolyLine m_UToneL;
    int32_t m_UToneLType = 1;
    uint16_t m_BkLevel2 = 0;
    bool m_bSurfaceColorClipEX = false;
    int32_t m_FactL = 0;
    int32_t m_FactH = 0;

    // Hot pixels, optical black, tone output space and 3-D colour maps
    int32_t m_HPMethod = 0;
    double m_HP_WtTh = 1.0;
    double m_HP_BkTh = 0.0;
    double m_HP_AllowanceFact = 0.0;
    int32_t m_OBMethod = 0;
    uint16_t m_OBLevel[4] = {0, 0, 0, 0};
    int32_t m_ToneOSMethod = 0;
    int32_t m_ID3D = 0;
    // Ended by the first 0; no end mark when all 16 are used.
    int32_t m_ID3Ds[16] = {};
    int32_t m_ToneSpace = 0;

    // Rotation and keystone
    int32_t m_RotAffineMethod = 0;
    double m_RA_RotateAng = 0.0;
    double m_RA_VirticalAffineFact = 0.0;
    double m_RA_HorizontalAffineFact = 0.0;
    double m_RA_ShiftAng = 0.0;

    // Fine colour control, colour conversion tool, luminance equalizer
    int32_t m_FineColorControlMethod = 0;
    bool m_FCC_Ver5Mode = false;
    QanZBuffer<QanZVector3> m_FCCSrc;
    QanZBuffer<QanZVector3> m_FCCDst;
    int32_t m_ColorConversionToolMethod = 0;
    QanZBuffer<QanZVector3> m_CCTSrc;
    QanZBuffer<QanZVector3> m_CCTDst;
    int32_t m_LuminanceEqualizerMethod = 0;
    QanZBuffer<QanZVector3> m_LESrc;
    QanZBuffer<QanZVector3> m_LEDst;

    // Unsharp mask (output sharpening) and sensor matrix. The amount of this
    // block is written "m_USMFactor" in the text dump like the sharpening
    // block's own.
    int32_t m_USMMethod = 0;
    int32_t m_USMFactorUSM = 0;
    double m_USMRadius = 0.1;
    double m_USMThreshold = 0.0;
    // All zero: no sensor matrix.
    QanZMatrix3 m_Sensor2sRGB;
    double m_ZoomFact = 1.0;
    int32_t m_ReduceMethod = 0;

    // Retouching
    QanZListTemplate<QanZRect> m_RedEyeRects;
    QanZObjContainer<QanZPixelCopyParam> m_spPixelCopyParam;
    // When present, the copy-pen stage takes its pixel-copy parameter from here;
    // a copy of the record gets a new container sharing the same object.
    QanZStDeleterEx2<QanZObjContainer<QanZPixelCopyParam>> m_PixelCopyParamSource;
    int32_t m_SDCMethodMethod = 0;
    QanZCnvPolyLine m_SDCCurve;

    // Camera tone settings of the maker's cameras
    int16_t m_TORVEX_nKey = 0;
    uint8_t m_TORVEX_nContEnhance = 0;
    int16_t m_TORVEX_nContHilight = 0;
    int16_t m_TORVEX_nContShadow = 0;
    QanBRawReadFEUsrRGB m_TORVEX_FEUsrRGB;
    int32_t m_OFMethod = 0;
    QanZMatrix3 m_OFMatrix = QanZMatrix3::Unit();

    // Multi-area white balance, camera options and sensor data
    QanBRawReadTable2D m_MultiAreaWBR;
    QanBRawReadTable2D m_MultiAreaWBB;
    int32_t m_CameraOption = 0;
    QanZObjContainer<QanZObjContents> m_spCameraOptionData;
    int32_t m_CameraOptionLevel = -1;
    bool m_bAfterVer5 = false;
    double m_SensorSize[2] = {-1.0, -1.0};
    double m_SensorPixelSize[2] = {-1.0, -1.0};
    int32_t m_SensorRangeType = 0;
    QanZBuffer<_SensorRangeData> m_SensorRangeData;
    double m_fCMapSatLimit = -1.0;
    double m_fCMapFixuvLen = -1.0;
    double m_fYCC_CbCrRot = 0.0;
    double m_fYCC_CbOffset = 0.0;
    double m_fYCC_CrOffset = 0.0;
    bool m_bDistortionUseRegion = false;
    // A private record for the auxiliary develop of the fringe scan.
    QanZObjContainer<QanBRawReadParam> m_spFringeScanParam;

    // Fringe scan, pixel copy and diffraction correction
    int32_t m_FringeLevel = 0;
    int32_t m_FringeMode = 0;
    int32_t m_FringeValue = 0;
    double m_FringeParam = 0.0;
    funcEllipse m_FringeArea1;
    funcEllipse m_FringeArea2;
    QanZListTemplate<QanZPCParam> m_PCParamList;
    int32_t m_PCEditID = -1;
    bool m_bDiffraction = false;
    double m_DiffractionFactP = 0.0;
    int32_t m_DiffractionCorP = 0;
    int32_t m_DiffractionClipP = 0;
    double m_DiffractionFactM = 0.0;
    int32_t m_DiffractionCorM = 0;
    int32_t m_DiffractionClipM = 0;
    double m_DiffractionExifValue = 0.0;
    double m_DiffractionStrength = 0.0;
    bool m_bDevelopOption = true;
};

class QanBRawReadParam : public QanZObjContents, public QanEImageTypeDefine, public QanBRawReadParamFields {
public:
    // Entries of each tone table: input and output 0 .. 4087.
    static constexpr int32_t kToneEntries = 4088;

    QanBRawReadParam();
    // Equal to other member by member; the object root is new.
    QanBRawReadParam(const QanBRawReadParam& other);
    QanBRawReadParam& operator=(const QanBRawReadParam& other);
    ~QanBRawReadParam() override = default;

    // True when both describe the same develop. Reals compare exactly unless the
    // member has a tolerance; a NaN makes a copy equal to its original all the
    // same, since the members are compared bit for bit first.
    bool operator==(const QanBRawReadParam& other) const;
    bool operator!=(const QanBRawReadParam& other) const { return !(*this == other); }

    // --- Tone tables ------------------------------------------------------------
    // Stores method; table methods (10000 .. 10999, 11000 .. 11999, 20001, 20002)
    // then fill the tables. Count 4087 means full tables: the caller's 4087
    // entries scaled by 4087 / maxValue, the last entry repeated into entry 4087.
    // Any other count from 2 on is a curve of count points (x = i / (count - 1),
    // y = table[i] / maxValue) sampled at the 4088 entries; a count below 2 turns
    // the tables off (method 20000). -1, tables unchanged, for a table method
    // without tables or with a maximum of 0.
    int16_t SetTone(int32_t method, const uint16_t* tableR, const uint16_t* tableG, const uint16_t* tableB,
                    uint16_t maxValue, int32_t count);

    // --- Shared, listed and nested members ----------------------------------------
    int16_t SetMapData(const MapDataList* list);
    int16_t GetMapData(MapDataList* list) const;
    int16_t SetPCParamList(const QanZListTemplate<QanZPCParam>& list);
    int16_t GetPCParamList(QanZListTemplate<QanZPCParam>& list) const;
    int16_t GetRedEyeRects(QanZListTemplate<QanZRect>& list) const;
    int16_t SetLensProfile(const QanZObjContainer<QanZLensProfile>& container);
    int16_t GetLensProfile(QanZObjContainer<QanZLensProfile>& container) const;
    int16_t SetCameraOptionData(const QanZObjContainer<QanZObjContents>& container);
    QanZObjContainer<QanZObjContents> GetCameraOptionData() const;
    // A copy of other into m_spFringeScanParam; -1 (container empty) when it
    // cannot be made.
    int16_t SetFringeScanParam(const QanBRawReadParam& other);

    // --- TMC, shading, develop ------------------------------------------------------
    int16_t SetTMC(int32_t method, const int32_t* dir, const int32_t* fact, const int32_t* factGb);
    int32_t GetTMC(int32_t* dir, int32_t* fact, int32_t* factGb) const;
    int16_t SetShading(int32_t method, const double* factor, const QanZCnvPolyLine* cnvR, const QanZCnvPolyLine* cnvG,
                       const QanZCnvPolyLine* cnvB, const double* angle, const double* centerW,
                       const double* centerH, const int32_t* target);
    int32_t GetShading(double* factor, QanZCnvPolyLine* cnvR, QanZCnvPolyLine* cnvG, QanZCnvPolyLine* cnvB,
                       double* angle, double* centerW, double* centerH, int32_t* target) const;
    int16_t SetShadingValidCamera(bool flag);
    int16_t GetShadingValidCamera(bool* flag) const;
    int16_t SetShadingCameraLevel(int32_t level);
    int16_t GetShadingCameraLevel(int32_t* level) const;
    int16_t SetDevelop(int32_t method, const int32_t* rdUse, const bool* colorDiffScale, const int32_t* avgUse,
                       int32_t developNR, int32_t cromaLPF, int32_t bandNR, int32_t rapplicateRate,
                       uint8_t cromaNRVTMode, int32_t developNR2, uint8_t cromaNRVer5Mode, int32_t rpf,
                       int32_t f66Version, int32_t nrMode, int32_t skinBeauty, int32_t skinResolution,
                       int32_t addNoise, int32_t addNoiseFineness, double nsdFact);
    int32_t GetDevelop(int32_t* rdUse, bool* colorDiffScale, int32_t* avgUse, int32_t* developNR, int32_t* cromaLPF,
                       int32_t* bandNR, int32_t* rapplicateRate, uint8_t* cromaNRVTMode, int32_t* developNR2,
                       bool* cromaNRVer5Mode, int32_t* rpf, int32_t* f66Version, int32_t* nrMode,
                       int32_t* skinBeauty, int32_t* skinResolution, int32_t* addNoise, int32_t* addNoiseFineness,
                       double* nsdFact) const;
    int16_t SetDevelopMode(int32_t mode);
    int32_t GetDevelopMode() const { return m_DevelopMode; }
    int16_t SetDCMethod(int32_t method);
    int16_t SetDefaultNRLevels(int32_t nr, int32_t randomNR, int32_t cromaLPF, int32_t rpf);
    void GetDefaultNRLevels(int32_t* nr, int32_t* randomNR, int32_t* cromaLPF, int32_t* rpf) const;
    void CopyDevelopLevels(const QanBRawReadParam& source);

    // --- White balance, brightness -----------------------------------------------------
    int16_t SetWB(int32_t method, const double* r, const double* b, const double* temp, const double* delta);
    int32_t GetWB(double* r, double* b, double* temp, double* delta) const;
    int16_t SetBrightness(int32_t method, const double* brightness, const double* factDOVAN, int32_t methodDOVAN,
                          const double* factQANDOVAN, int32_t modeDOVAN, const double* factHilight,
                          const double* factShadow);
    int32_t GetBrightness(double* brightness, double* factDOVAN, int32_t* methodDOVAN, double* factQANDOVAN,
                          int32_t* modeDOVAN, double* factHilight, double* factShadow) const;
    int16_t SetBrightnessNonlinear(const QanZColorNonlinear* set);
    int16_t GetBrightnessNonlinear(QanZColorNonlinear* set) const;

    // --- Colour space and matrices ------------------------------------------------------
    int16_t SetColorSpace(int32_t method, const double* matrix, const double* gamma, const int32_t* cs,
                          const int32_t* inputCS, const bool* useCameraMatrix);
    int32_t GetColorSpace(double* matrix, double* gamma, int32_t* cs, int32_t* inputCS, bool* useCameraMatrix) const;
    int16_t SetMixerMatrix(const double* matrix);
    int16_t GetMixerMatrix(double* matrix) const;
    int16_t SetOF(int32_t method, const double* matrix);
    int32_t GetOF(double* matrix) const;
    int16_t SetSensor2sRGB(const double* matrix);
    int16_t GetSensor2sRGB(double* matrix) const;
    int16_t SetSaturation(int32_t method, int32_t level, const double* matrix, int32_t step);
    int32_t GetSaturation(int32_t* level, double* matrix, int32_t* step) const;
    int16_t SetNonLinear(const QanZColorNonlinear* set);
    // -1 for a null output.
    int16_t GetNonLinear(QanZColorNonlinear* set) const;

    // --- Lens-sharpness effect, sharpening ------------------------------------------------
    int16_t SetEffect(int32_t method, const double* angle, const int32_t* factor, const double* centerW,
                      const double* centerH);
    int32_t GetEffect(double* angle, int32_t* factor, double* centerW, double* centerH) const;
    int16_t SetSharp(int32_t method, const int32_t* factor, const int32_t* filterSize, const int32_t* minLevel,
                     const int32_t* maxLevel, const int32_t* factorNR, const int32_t* factorHigh,
                     const int32_t* dotRemoveLevel, const bool* autoNoiseLevel, const int32_t* factorForMinus,
                     const int32_t* antiCromaLevel, const int32_t* step, const bool* dotRemove,
                     const int32_t* usmFactor, const double* usmSigma, const double* usmDiffThreshold,
                     const int32_t* macroFactor, const int32_t* macroRingingCtrl, const int32_t* macroPerUSM);
    int32_t GetSharp(int32_t* factor, int32_t* filterSize, int32_t* minLevel, int32_t* maxLevel, int32_t* factorNR,
                     int32_t* factorHigh, int32_t* dotRemoveLevel, bool* autoNoiseLevel, int32_t* factorForMinus,
                     int32_t* antiCromaLevel, int32_t* step, bool* dotRemove, int32_t* usmFactor, double* usmSigma,
                     double* usmDiffThreshold, int32_t* macroFactor, int32_t* macroRingingCtrl,
                     int32_t* macroPerUSM) const;
    int16_t SetSharpEx(int32_t method, const int32_t* factor, const int32_t* filterSize, const double* minLevel,
                       const int32_t* maxLevel, const int32_t* factorNR, const int32_t* factorHigh,
                       const int32_t* dotRemoveLevel, const bool* autoNoiseLevel, const int32_t* factorForMinus,
                       const int32_t* antiCromaLevel, const int32_t* step, const bool* dotRemove,
                       const int32_t* usmFactor, const double* usmSigma, const double* usmDiffThreshold,
                       const int32_t* avgSharpMode, const bool* sharpNRFromUI, const double* giUSMSigma,
                       const int32_t* macroFactor, const int32_t* macroRingingCtrl, const int32_t* macroPerUSM);
    int32_t GetSharpEx(int32_t* factor, int32_t* filterSize, double* minLevel, int32_t* maxLevel, int32_t* factorNR,
                       int32_t* factorHigh, int32_t* dotRemoveLevel, bool* autoNoiseLevel, int32_t* factorForMinus,
                       int32_t* antiCromaLevel, int32_t* step, bool* dotRemove, int32_t* usmFactor, double* usmSigma,
                       double* usmDiffThreshold, int32_t* avgSharpMode, bool* sharpNRFromUI, double* giUSMSigma,
                       int32_t* macroFactor, int32_t* macroRingingCtrl, int32_t* macroPerUSM) const;
    int16_t SetSharpnessAfter4TORVEX(bool valid, double factP, uint16_t corP, uint16_t clipP, double factM,
                                     uint16_t corM, uint16_t clipM);
    int16_t GetSharpnessAfter4TORVEX(bool* valid, double* factP, uint16_t* corP, uint16_t* clipP, double* factM,
                                     uint16_t* corM, uint16_t* clipM) const;
    int16_t SetUSM(int32_t method, const int32_t* factor, const double* radius, const double* threshold);
    int32_t GetUSM(int32_t* factor, double* radius, double* threshold) const;
    int16_t SetOlympusNoiseCut(bool flag);
    // The sharpening, sharpness-after and diffraction blocks agree.
    bool IsSameSharpness(const QanBRawReadParam& other) const;

    // --- Noise reduction ---------------------------------------------------------------
    int16_t SetNR(int32_t method, const int32_t* factor, const int32_t* level, const int32_t* unsharpFact);
    int32_t GetNR(int32_t* factor, int32_t* level, int32_t* unsharpFact) const;
    int16_t SetICR(int32_t method, const int32_t* factor, const int32_t* level);
    int32_t GetICR(int32_t* factor, int32_t* level) const;
    int16_t SetDotGainAVGC(int32_t method, const int32_t* dotGain);
    int32_t GetDotGainAVGC(int32_t* dotGain) const;
    int16_t SetHotPixel(int32_t method, const double* wtTh, const double* bkTh, const double* allowance);
    int32_t GetHotPixel(double* wtTh, double* bkTh, double* allowance) const;
    int16_t SetOB(int32_t method, const uint16_t* levels);
    int32_t GetOB(uint16_t* levels) const;

    // --- Tone and contrast ---------------------------------------------------------------
    int16_t SetTone2(int32_t method, const QanZCnvPolyLine* curve, const QanZColorNonlinear* set,
                     const bool* newToneMode, const bool* useCameraTone, const int32_t* avgToneMode);
    int32_t GetTone2(QanZCnvPolyLine* curve, QanZColorNonlinear* set, bool* newToneMode, bool* useCameraTone,
                     int32_t* avgToneMode) const;
    int16_t SetContrast(int32_t method, const double* contrast, const double* center, const double* gamma,
                        const int32_t* step, const int32_t* localContrast, const int32_t* dehaze);
    int32_t GetContrast(double* contrast, double* center, double* gamma, int32_t* step, int32_t* localContrast,
                        int32_t* dehaze) const;
    // The five type pointers are required: -1, nothing stored, when one is null.
    int16_t SetUserTone(int32_t method, uint16_t bkLevel, const QanZCnvPolyLine* rgb, const int32_t* rgbType,
                        const QanZCnvPolyLine* r, const int32_t* rType, const QanZCnvPolyLine* g,
                        const int32_t* gType, const QanZCnvPolyLine* b, const int32_t* bType,
                        const QanZCnvPolyLine* l, const int32_t* lType);
    int32_t GetUserTone(uint16_t* bkLevel, QanZCnvPolyLine* rgb, int32_t* rgbType, QanZCnvPolyLine* r,
                        int32_t* rType, QanZCnvPolyLine* g, int32_t* gType, QanZCnvPolyLine* b, int32_t* bType,
                        QanZCnvPolyLine* l, int32_t* lType) const;
    // rgb (b, g, r) is required: -1, nothing stored, when it is null.
    int16_t SetTORVEXTone(int16_t key, uint8_t contEnhance, int16_t contHilight, int16_t contShadow,
                          const int32_t* rgb);
    int16_t GetTORVEXTone(int16_t* key, uint8_t* contEnhance, int16_t* contHilight, int16_t* contShadow,
                          int32_t* rgb) const;
    int16_t SetToneOSMethod(int32_t method);
    int32_t GetToneOSMethod() const { return m_ToneOSMethod; }
    int16_t SetBkLevel2(uint16_t level);
    uint16_t GetBkLevel2() const { return m_BkLevel2; }
    int16_t SetSurfaceColorClipEX(bool flag, int32_t factL, int32_t factH);
    bool GetSurfaceColorClipEX(int32_t* factL, int32_t* factH) const;
    int16_t SetColorClip(int32_t value);

    // --- Geometry and lens corrections -----------------------------------------------------
    int16_t SetRotAffine(int32_t method, const double* rotate, const double* vertical, const double* horizontal,
                         const double* shift);
    int32_t GetRotAffine(double* rotate, double* vertical, double* horizontal, double* shift) const;
    int16_t SetDistortion(int32_t method, const double* adoptFact, const QanZCnvPolyLine* curve,
                          const int32_t* zoomType, const int32_t* zoomQuality, const double* pow3,
                          const double* pow5, const double* centerW, const double* centerH);
    int32_t GetDistortion(double* adoptFact, QanZCnvPolyLine* curve, int32_t* zoomType, int32_t* zoomQuality,
                          double* pow3, double* pow5, double* centerW, double* centerH) const;
    int16_t SetDistortionBlendInfNearFact(double value);
    double GetDistortionBlendInfNearFact() const { return m_DistortionBlendInfNearFact; }
    int16_t SetDistortionValidCamera(bool flag);
    int16_t GetDistortionValidCamera(bool* flag) const;
    int16_t SetDistortionOption(bool flag);
    int16_t GetDistortionOption(bool* flag) const;
    int16_t SetRB(int32_t method, const double* adoptR, const double* adoptB, const QanZCnvPolyLine* curveR,
                  const QanZCnvPolyLine* curveB, const double* linearR, const double* linearB, const double* centerW,
                  const double* centerH);
    int32_t GetRB(double* adoptR, double* adoptB, QanZCnvPolyLine* curveR, QanZCnvPolyLine* curveB, double* linearR,
                  double* linearB, double* centerW, double* centerH) const;
    int16_t SetRBValidCamera(bool flag);
    int16_t GetRBValidCamera(bool* flag) const;
    int16_t SetCShad(int32_t method, const int32_t* kelvin, const int32_t* delta);
    int32_t GetCShad(int32_t* kelvin, int32_t* delta) const;
    int16_t SetObjectDistance(double value);
    int16_t GetObjectDistance(double* value) const;
    int16_t SetEnableDistortionWithProfile(bool flag);
    bool GetEnableDistortionWithProfile() const { return m_bEnableDistortionWithProfile; }
    // The value pointers of these are required: -1, nothing stored, when null.
    int16_t SetRateOfDistCorrection(const double* value);
    int16_t GetRateOfDistCorrection(double* value) const;
    int16_t SetDistCenterFactor(const double* value);
    int16_t GetDistCenterFactor(double* value) const;
    int16_t SetProfileDistModel(int32_t model);
    int32_t GetProfileDistModel() const { return m_ProfileDistModel; }
    int16_t SetProfileFocalLength(const double* value);
    int16_t GetProfileFocalLength(double* value) const;
    int16_t SetProfileFNumber(const double* value);
    int16_t GetProfileFNumber(double* value) const;
    int16_t SetProfileCropFactor(const double* value);
    int16_t GetProfileCropFactor(double* value) const;

    // --- Colour limit ------------------------------------------------------------------------
    int16_t SetColorLimit(int32_t method, const int32_t* lFact, const int32_t* hFact, const int32_t* highestFact,
                          const double* expandDynamicRange, const bool* hilightColorRecover, const int32_t* glFact,
                          const int32_t* ghFact);
    int32_t GetColorLimit(int32_t* lFact, int32_t* hFact, int32_t* highestFact, double* expandDynamicRange,
                          bool* hilightColorRecover, int32_t* glFact, int32_t* ghFact) const;
    int16_t SetColorLimitG(const int32_t* glFact, const int32_t* ghFact);

    // --- Reading geometry, sensor data, input switches -----------------------------------------
    int16_t SetHalfResolutionFact(int32_t divisor);
    int16_t SetDarkCorrect(int32_t value);
    int16_t SetStitchCorrect(int32_t value);
    int16_t SetDiagMode(int32_t value);
    int16_t SetCameraParam(int32_t value);
    int32_t GetCameraParam() const { return m_CameraParam; }
    int16_t SetCameraParam2(int16_t value);
    int16_t GetCameraParam2() const { return m_CameraParam2; }
    int16_t SetReduceMethod(int32_t method);
    int32_t GetReduceMethod() const { return m_ReduceMethod; }
    int16_t SetSDCMethod(int32_t method);
    int32_t GetSDCMethod() const { return m_SDCMethodMethod; }
    double GetZoomFact() const { return m_ZoomFact; }
    // caLevel is required (-1, nothing stored, when null); a null crop sets zeros.
    int16_t SetGPInfo(int32_t headerBytes, int32_t width, int32_t height, int32_t pfRaw, int32_t caTopLeft,
                      const int16_t* caLevel, int32_t maxLevel, const int32_t* crop, int32_t lineBytes,
                      double sensorSize, double focalLength, double focalLength35);
    // Every output is required: -1, nothing copied, when one is null.
    int16_t GetGPInfo(int32_t* headerBytes, int32_t* width, int32_t* height, int32_t* pfRaw, int32_t* caTopLeft,
                      int16_t* caLevel, int32_t* maxLevel, int32_t* crop, int32_t* lineBytes) const;
    int16_t SetSensorSize(const double* size);
    int16_t GetSensorSize(double* size) const;
    int16_t SetSensorPixelSize(const double* size);
    int16_t GetSensorPixelSize(double* size) const;
    int16_t SetSensorRangeType(int32_t type);
    int16_t GetSensorRangeType(int32_t* type) const;
    int16_t SetAfterVer5(bool flag);
    int16_t GetAfterVer5(bool* flag) const;
    int16_t SetCMapSatLimit(double value);
    double GetCMapSatLimit() const { return m_fCMapSatLimit; }
    int16_t SetCMapFixuvLen(double value);
    double GetCMapFixuvLen() const { return m_fCMapFixuvLen; }
    int16_t SetYCCAdjust(double cbCrRot, double cbOffset, double crOffset);
    int16_t GetYCCAdjust(double* cbCrRot, double* cbOffset, double* crOffset) const;
    int16_t SetCameraOption(int32_t value);
    int32_t GetCameraOption() const { return m_CameraOption; }
    int16_t SetCameraOptionLevel(int32_t value);
    int32_t GetCameraOptionLevel() const { return m_CameraOptionLevel; }

    // --- Fringe scan and diffraction -------------------------------------------------------
    int16_t SetFringeLevel(int32_t level);
    int32_t GetFringeLevel() const { return m_FringeLevel; }
    int16_t SetFringeMode(int32_t value);
    int32_t GetFringeMode() const { return m_FringeMode; }
    int32_t GetFringeValue() const { return m_FringeValue; }
    // Both regions are required: -1, nothing stored, when one is null.
    int16_t SetFringeAreas(const funcEllipse* area1, const funcEllipse* area2);
    int16_t GetFringeAreas(funcEllipse* area1, funcEllipse* area2) const;
    void SetDiffraction(double factP, int32_t corP, int32_t clipP, double factM, int32_t corM, int32_t clipM,
                        double strength);
    void GetDiffraction(double* factP, int32_t* corP, int32_t* clipP, double* factM, int32_t* corM, int32_t* clipM,
                        double* strength) const;

    // --- White-balance section --------------------------------------------------------------
    // Section "RawReadParam" with "WBR" and "WBB" into the document.
    int16_t WriteWBSection(QanZIniFileIO* ini) const;
    // A fresh document holding that section, written to storage.
    int16_t WriteWBFile(QanZStorage* storage) const;

    // --- Colour tools, tone, lens and sensor data -------------------------------------------
    int16_t SetFineColorControl(int32_t method, const QanZBuffer<QanZVector3>* src,
                                const QanZBuffer<QanZVector3>* dst, uint8_t ver5Mode);
    int32_t GetFineColorControl(QanZBuffer<QanZVector3>* src, QanZBuffer<QanZVector3>* dst, uint8_t* ver5Mode) const;
    int16_t SetColorConversionTool(int32_t method, const QanZBuffer<QanZVector3>* src,
                                   const QanZBuffer<QanZVector3>* dst);
    int32_t GetColorConversionTool(QanZBuffer<QanZVector3>* src, QanZBuffer<QanZVector3>* dst) const;
    int16_t SetLuminanceEqualizer(int32_t method, const QanZBuffer<QanZVector3>* src,
                                  const QanZBuffer<QanZVector3>* dst);
    int32_t GetLuminanceEqualizer(QanZBuffer<QanZVector3>* src, QanZBuffer<QanZVector3>* dst) const;
    int32_t GetTone(uint16_t* tableR, uint16_t* tableG, uint16_t* tableB) const;
    int16_t SetMultiAreaWB(const QanBRawReadTable2D* red, const QanBRawReadTable2D* blue);
    int16_t GetMultiAreaWB(QanBRawReadTable2D* red, QanBRawReadTable2D* blue) const;
    // 1e-4 .. 40, else -1 and unchanged.
    int16_t SetZoomFact(double value);
    int16_t SetLensName(const QanZString* name);
    int16_t GetLensName(QanZString* name) const;
    int16_t SetSensorRangeData(const QanZBuffer<_SensorRangeData>* data);
    int16_t GetSensorRangeData(QanZBuffer<_SensorRangeData>* data) const;
    int16_t SetRedEyeRects(const QanZListTemplate<QanZRect>& list);
    QanBRawReadParam* GetFringeScanParam() const;

    // White-balance methods whose factors are kept as ratios (2, 3, 5 and the odd
    // methods 11 to 25).
    static bool IsWBRatioMethod(int32_t method);

    // --- Develop settings on the line developer ---------------------------------------------
    // Puts the settings of param on top of a record that a set-up filled.
    static int16_t ApplyToDevelopParam(const QanBRawReadParam& param, _QanFDevelopParam& record);

    // --- Text form ------------------------------------------------------------------------------
    // Appends the readable dump, every line ended by eol.
    int16_t Dump(QanZStringEx2& out, const char* eol) const;
    // Reads a dump back into this record: the members it names are set, the
    // others keep their values. 0, or -1 (with *errorLine, when given, the
    // 1-based line that failed) for a text that is not a dump; the record is then
    // unchanged.
    int16_t ParseDump(const char* text, int32_t length, int32_t* errorLine = nullptr);
};
