#pragma once
// One image's develop-parameter set: bookkeeping from its parameter file, the
// 27 parameter groups, the camera facts the defaults depend on, the output
// geometry, the retouch data and the automatic-white-balance estimates.
//
// Copies are cheap: the groups share their value arrays (the first write into a
// group detaches it), and the pixel-copy parameter and the estimates are shared
// objects. A set and its groups take no lock of their own; one thread uses a
// set at a time, while copies of one set may live on different threads.
//
// Compare gives a 32-bit difference mask; the bits say what changed (see
// kCompare... below). The masked copy and comparison by preset category, the
// parameter import between sets and the take-over of automatic results move
// settings between sets group by group.
#include <cstdint>

#include "qanbasiclibs/qanz/core/QanZBuffer.h"
#include "qanbasiclibs/qanz/core/QanZCacheManKey.h"
#include "qanbasiclibs/qanz/core/QanZList.h"
#include "qanbasiclibs/qanz/core/QanZObjContainer.h"
#include "qanbasiclibs/qanz/core/QanZObjContents.h"
#include "qanbasiclibs/qanz/core/QanZRect.h"
#include "qanbasiclibs/qanz/core/QanZString.h"
#include "qanbasiclibs/qanz/core/QanZStringReplace.h"
#include "qanbasiclibs/qanz/pixelcopy/QanZPCParam.h"
#include "qanbasiclibs/qanz/pixelcopy/QanZPixelCopyMgr.h"
#include "qanbasiclibs/qany/path/QanYPathSpecA.h"
#include "qanbasiclibs/qany/storage/QanZIniFileIO.h"
#include "qanbasiclibs/qany/storage/QanZStorageTools.h"
#include "qanbasiclibs/qany/system/QanYDateTime.h"
#include "qanbtiffmono16bitread/QanBRawReadParam.h"
#include "qang/param/QanGDPSet.h"
#include "qang/param/QanGDPSetCM.h"
#include "qang/param/QanGDevelopParamAppendix.h"
#include "qang/param/QanGShotInfo.h"

class QanGDevelopParamCacheKey;
class QanGDevelopParamDefference;
class QanKAWBEstimate;
namespace QanGDynamicDefaultTable {
struct Table;
}

// The 51 switches of a parameter import: one byte each (see the import).
class QanGDPImportSelection {
public:
    static constexpr int32_t kCount = 51;
    // Index of the output-geometry switch, off in the default selection.
    static constexpr int32_t kOutputGeometry = 47;

    // Every switch on except the output geometry, which takes outputGeometry.
    QanGDPImportSelection& SetAll(bool outputGeometry);
    QanGDPImportSelection& Clear();

    bool m_Flags[kCount] = {};
};

class QanGDevelopParam : public QanZObjContents, public QanGDPBasicFunctions, public QanZStorageTools {
public:
    // Bits of the difference mask.
    static constexpr uint32_t kCompareBookkeeping = 0x80000000u; // bit 31
    static constexpr uint32_t kCompareOrientation = 0x1u;        // bit 0
    static constexpr uint32_t kCompareMark = 0x2u;               // bit 1
    static constexpr uint32_t kCompareAppendix = 0x4u;           // bit 2
    static constexpr uint32_t kCompareRetouch = 0x1000000u;      // bit 24
    static constexpr uint32_t kCompareAutoOnly = 0x2000000u;     // bit 25
    static constexpr uint32_t kCompareHalfResolution = 0x8000000u; // bit 27
    static constexpr uint32_t kCompareRects = 0x10000000u;       // bit 28
    static constexpr uint32_t kCompareSize = 0x20000000u;        // bit 29
    static constexpr uint32_t kCompareFullSize = 0x40000000u;    // bit 30
    // Differences that change the developed image: bits 3 to 24 and 26.
    static constexpr uint32_t kDevelopMask = 0x05FFFFF8u;
    // Category masks with a meaning of their own.
    static constexpr int32_t kMaskNone = -1;
    static constexpr int32_t kMaskWholeSet = static_cast<int32_t>(0x80000000u);
    // Sets of automatic-white-balance estimates carried by a default file.
    static constexpr int32_t kAWBEstimateCount = 6;

    // One sensor range: two reals, a point count and the points.
    struct GSensorRangeData {
        double m_Range[2] = {0.0, 0.0};
        int32_t m_PointNum = 0;
        QanZBuffer<QanZSize> m_Points;
    };

    // The edited Exif values: keys of the section "ExifEditInfo".
    class QanGTiffExifEditInfo : public QanZIniFileIOSection {
    public:
        QanGTiffExifEditInfo()
        {
            SetName("ExifEditInfo");
            m_EscapeValues = true;
        }
        QanGTiffExifEditInfo(const QanGTiffExifEditInfo& other) = default;
        QanGTiffExifEditInfo& operator=(const QanGTiffExifEditInfo& other) = default;
        ~QanGTiffExifEditInfo() override = default;
        // Same name and the same entries in the same order.
        bool IsEqual(const QanGTiffExifEditInfo& other) const;
    };

    QanGDevelopParam();
    // Every member from other: groups, pixel-copy parameter and estimates shared.
    QanGDevelopParam(const QanGDevelopParam& other);
    ~QanGDevelopParam() override;
    // Assign with keep-retouch off.
    QanGDevelopParam& operator=(const QanGDevelopParam& other);

    // --- Copy and comparison --------------------------------------------------
    // This set becomes equal to other; with keepRetouch the pixel-copy parameter
    // and the rectangle list stay.
    void Assign(const QanGDevelopParam& other, bool keepRetouch);
    // A new copy, null when memory is short.
    QanGDevelopParam* Dup() const;
    // Back to the defaults.
    void Reset();
    // The difference mask (0: no difference).
    uint32_t Compare(const QanGDevelopParam& other) const;
    bool IsEqual(const QanGDevelopParam& other) const { return Compare(other) == 0; }
    bool IsNotEqual(const QanGDevelopParam& other) const { return Compare(other) != 0; }
    // No difference in kDevelopMask.
    bool IsEqualForDevelop(const QanGDevelopParam& other) const { return (Compare(other) & kDevelopMask) == 0; }
    // Compare gives 0 and the strict comparisons of the geometric, colour-tool,
    // unsharp-mask and underwater groups and the incidental size all hold.
    bool IsIdentical(const QanGDevelopParam& other) const;
    // A difference set of a and b (a's copy with the pixel-copy difference);
    // null when their difference flags differ or the difference fails.
    static QanGDevelopParamDefference* CreateDifference(const QanGDevelopParam& a, const QanGDevelopParam& b);
    // Assign keeping this set's retouch data and difference flag, then merges
    // other's pixel-copy parameter into this one's; the merge's code.
    int16_t AssignKeepDifference(const QanGDevelopParam& other);

    // --- Masked copy and comparison by preset category ---------------------------
    // Copies the groups of the categories in *mask from source; rawParam (may be
    // null) is updated by a colour-matrix import; exifKeys (may be null) limits
    // the Exif edit keys taken. 0 or a negative code; -1 for mask -1.
    virtual int16_t CopyParamWithMask(const QanGDevelopParam* source, QanBRawReadParam* rawParam, const int32_t* mask,
                                      const QanZListTemplate<QanZString>* exifKeys);
    // CopyParamWithMask with this set's own category mask.
    virtual int16_t CopyParamWithMaskOwn(const QanGDevelopParam* source, QanBRawReadParam* rawParam,
                                         const QanZListTemplate<QanZString>* exifKeys);
    // The bits of *mask whose selection differs; -1 for mask -1. checkFixed
    // makes the automatic brightness and white balance compare fixed flags.
    int32_t CompareParamWithMask(const QanGDevelopParam* other, QanBRawReadParam* rawParam, const int32_t* mask,
                                 bool checkFixed) const;
    int16_t IsSameWithMask(const QanGDevelopParam* other, int32_t mask) const;
    int16_t IsSameWithOwnMask(const QanGDevelopParam* other, QanBRawReadParam* rawParam) const;

    // --- Import between sets and automatic results -----------------------------------
    // Imports the groups that selection (null: every switch but the output
    // geometry) selects from source: strictly between sets of the same camera
    // and local version, leniently otherwise. resultMask (may be null) receives
    // the groups that came over. 0 or a failure code; the set is left as it was
    // when the import fails.
    int16_t ImportParam(const QanGDevelopParam* source, const QanGShotInfo* shot,
                        const QanGDPImportSelection* selection, int32_t* resultMask);
    // ImportParam, then the corrections the import leaves off keep this set's
    // own values.
    int16_t ImportParamKeepingOwnValues(const QanGDevelopParam* source, const QanGShotInfo* shot,
                                        const QanGDPImportSelection* selection);
    // Whether the two sets come from the same camera (appendix camera names,
    // trimmed and compared without case; the develop flags).
    bool IsSameCamera(const QanGDevelopParam& other) const;
    // Takes other's resolved automatic values; -2 for different local versions.
    int16_t TakeOverAutoValues(const QanGDevelopParam& other);

    // --- Reading parameter files ---------------------------------------------------------
    // Runs the file and its includes through Preprocess and reads the text;
    // folders (may be null) are searched for includes. 0 or the first error;
    // the set is left as it was on an error.
    int16_t Read(const QanYPathSpecA& path, bool withPixelCopy, const QanZListTemplate<QanZString>* folders);
    // -1 for no bytes; else ReadFromStorage of the bytes.
    int16_t ReadFromMemory(const void* data, int32_t length);
    // Parses the INI text at the storage's position and fills the set; with
    // withPixelCopy the pixel-copy text that follows the INI area as well.
    int16_t ReadFromStorage(QanZStorage* storage, bool withPixelCopy);
    // Fills the set from a parsed document: 0, 40534 (as -25002) for a missing
    // or unreadable required item, or the category mapping's -1.
    int16_t ReadFromIni(QanZIniFileIO* file);
    // ReadFromIni in place: a failure leaves what was read so far.
    int16_t FillFromIni(QanZIniFileIO* file);
    // The category mask of files written before version 3.0.7 that selected
    // every category then known selects every category now; -1 when the
    // version text is missing or unreadable.
    int16_t AdjustCategoryMaskForVersion(QanZIniFileIO* file);
    // The line preprocessor: conditions, includes, defines, %NAME% and section
    // prefixes, written to out as CR LF lines. 0, -1 for an unknown directive,
    // a missing include or an include loop, or the storage's code.
    static int16_t Preprocess(const QanYPathSpecA& path, QanZStorage* out, QanZStringReplace* symbols,
                              const char* prefix, const QanZListTemplate<QanZString>* folders);
    // Resolves an include against the folders (an absolute path that exists
    // first) and preprocesses it; -1 when no folder holds it.
    static int16_t PreprocessInclude(const QanZListTemplate<QanZString>* folders, const char* include,
                                     QanZStorage* out, QanZStringReplace* symbols, const char* prefix);

    // --- Conversion into the raw-read parameter record ---------------------------------
    // Writes the set into record and/or key (either may be null, not both);
    // -1 when both are null or the set carries no develop parameters.
    int16_t MakeUpRawReadParam(QanBRawReadParam* record, const QanGShotInfo* shot,
                               QanGDevelopParamCacheKey* key) const;
    // The sensor ranges as the record keeps them; -1 when there are none or an
    // entry has no points.
    int16_t MakeUpSensorRangeData(QanZBuffer<QanBRawReadParamTypes::_SensorRangeData>* out) const;

    // --- Defaults per camera and the shot ---------------------------------------------
    // Adapts a default set to the shot: lens information, then noise reduction,
    // sharpening, dynamic range and hot pixels from the shot's ISO, pixel pitch
    // and camera model. 1 without appendix or shot facts, -1 without ISO or a
    // needed value, else the camera-name read's result.
    int16_t Modify4DynamicDefault(const QanGDevelopParamAppendix* appendix, const QanGShotInfo* shot);
    // The per-maker variants for noise-reduction modes 2 and 3: they write into
    // the working copies handed in (the set is only read). 0 after they ran,
    // -1 without an ISO, a current value or, where the variant has model
    // groups, a model of its own.
    int16_t Modify4DynamicDefaultOthers(const QanGDevelopParamAppendix* appendix, QanGDPDA* da, QanGDPSharp* sharp,
                                        QanGDPCL* cl, const QanGShotInfo* shot) const;
    int16_t Modify4DynamicDefaultOlympus(const QanGDevelopParamAppendix* appendix, QanGDPDA* da, QanGDPSharp* sharp,
                                         QanGDPCL* cl, const QanGShotInfo* shot) const;
    int16_t Modify4DynamicDefaultFujifilm(const QanGDevelopParamAppendix* appendix, QanGDPDA* da, QanGDPSharp* sharp,
                                          QanGDPCL* cl, const QanGShotInfo* shot) const;
    int16_t Modify4DynamicDefaultPanasonic(const QanGDevelopParamAppendix* appendix, QanGDPDA* da,
                                           QanGDPSharp* sharp, QanGDPCL* cl, QanGDPHotPixel* hot,
                                           const QanGShotInfo* shot) const;
    int16_t Modify4DynamicDefaultLumia(const QanGDevelopParamAppendix* appendix, QanGDPDA* da, QanGDPSharp* sharp,
                                       QanGDPCL* cl, const QanGShotInfo* shot) const;
    int16_t Modify4DynamicDefaultTorvex(const QanGDevelopParamAppendix* appendix, QanGDPDA* da, QanGDPSharp* sharp,
                                        QanGDPCL* cl, const QanGShotInfo* shot) const;
    // Sensor size, angle of view and the shot-dependent groups.
    int16_t ApplyRawInfo(const QanGShotInfo* shot, bool fromDefault, const QanGDevelopParamAppendix* appendix);
    // Noise reduction and sharpening scaled with the shot's ISO alone.
    void Modify4DynamicDefaultISOOnly(const QanGDevelopParamAppendix* appendix, QanGDPDA* da, QanGDPSharp* sharp,
                                      QanGDPCL* cl, const QanGShotInfo* shot) const;
    // Position 0..100 of a subject distance (metres) on the lens's calibrated
    // distances of the lens-correction list; 100 for a lens not listed.
    static double CalcObjectDistancePosition(const char* lensName, double distance);

private:
    // The table looked up at the pixel-area ISO (the message without a pitch),
    // then the common dynamic-range expansion.
    int16_t ApplyPitchTable(double iso, double u, double pitchX, double pitchY, const char* camera,
                            const QanGDynamicDefaultTable::Table& table, QanGDPDA* da, QanGDPSharp* sharp, QanGDPCL* cl,
                            const QanGShotInfo* shot, const char* method) const;
    // The Lumia or the maker's-camera variant.
    int16_t Modify4DynamicDefaultTable(const QanGDevelopParamAppendix* appendix, QanGDPDA* da, QanGDPSharp* sharp,
                                       QanGDPCL* cl, const QanGShotInfo* shot, bool lumia) const;

public:
    // --- Group accessors ---------------------------------------------------------------
    int16_t ResetNonLinear();
    int16_t SetWBGain(double r, double b);
    int16_t SetBiasEV(double ev);
    int16_t ResetTone(bool useCurve);
    int16_t ResetUserTone();
    int16_t ResetSharp();
    int16_t ResetSat();
    int16_t ResetShad();
    int16_t ResetDist();
    int16_t ResetCL();
    int16_t ResetRB();
    int16_t ResetCShad();
    // Starts from the method's value; non-null kelvin (2000..90000) and delta
    // (-50..50) replace its values. -1 for a method above 2 or a value out of range.
    int16_t SetCShad(const int32_t* kelvin, const int32_t* delta, int32_t method);
    int16_t ResetHotPixel();
    int16_t ResetRotAffine();
    int16_t ResetUSM();
    int16_t NeutraliseMarine(bool toNone);
    int16_t ResetOF();
    // Starts from the current value; non-null arguments replace its values.
    int16_t SetMarine(const double* wd, const double* gf, const double* factUWCorrect, const double* factPureCorrect,
                      int32_t method);
    int16_t ResetFineColorControl();
    int16_t ResetLuminanceEqualizer();
    // Method 0 of the colour conversion tool fixed with empty lists and current.
    int16_t ResetColorConversionTool();
    // keep: the current colour-matrix value with gamma 1 and no colour space;
    // else a fixed identity at method 0, made current.
    int16_t ResetColorMatrix(bool keep);
    // Any automatic value not yet resolved (whatever the current methods).
    bool HasUnresolvedAutoValues() const;
    // The same for the groups whose current method is automatic.
    bool IsCurrentAutoUnresolved() const;
    // The fine adjustment of source's white balance into this one; 0 or -1.
    int16_t ImportWB(const QanGDPSetWB& sourceWB, const QanGDPSetCM& sourceCM);

    // --- Records ---------------------------------------------------------------------
    QanGDevelopParamAppendix* GetAppendix() { return &m_Appendix; }
    const QanGDevelopParamAppendix* GetAppendix() const { return &m_Appendix; }
    int16_t SetTitle(const char* text);
    int16_t SetUserComment(int32_t mode, const char* text);
    // 1..8, else 40535 and no change.
    int16_t SetUserOrientation(int32_t orientation);
    // Copies of every retouch item into out (emptied first); 0.
    int16_t GetPCParamList(QanZListTemplate<QanZPCParam>* out) const;

    // Exif edit section.
    virtual QanZIniFileIOSection* GetTiffExifEditInfo() { return &m_ExifEditInfo; }
    // Copies the keys of section (all, or those in keys) into the Exif edit
    // section, replacing it when keys is null; 0, -1 without a section.
    virtual int16_t SetTiffExifEditInfo(const QanZIniFileIOSection* section, const QanZListTemplate<QanZString>* keys);

    // --- Members --------------------------------------------------------------------
    bool m_bRaw = false;
    bool m_bReplaceDefault = false;
    bool m_bLock = false;
    bool m_bAfterVer5 = false;
    // 1 after a read from the block embedded in an image.
    uint32_t m_FromImage = 0;
    QanYDateTime m_UpdateTime;
    int32_t m_RVDLocalVersion = -1;
    int32_t m_UserOrientation = 1;
    int32_t m_UserMark = 0;
    QanZString m_Title;
    int32_t m_UserCommentMode = 1;
    QanZString m_UserComment;
    int32_t m_PresetCategory = -1;
    int32_t m_PresetCategoryMask = -1;
    QanGDevelopParamAppendix m_Appendix;
    QanGDPSetTmc m_Tmc;
    QanGDPSetDA m_DA;
    QanGDPSetDC m_DC;
    QanGDPSetNonLinear m_NonLinear;
    QanGDPSetBrightness m_Brightness;
    QanGDPSetWB m_WB;
    QanGDPSetSharp m_Sharp;
    QanGDPSetTone m_Tone;
    QanGDPSetCM m_CM;
    QanGDPSetSat m_Sat;
    QanGDPSetShad m_Shad;
    QanGDPSetDist m_Dist;
    QanGDPSetUserTone m_UserTone;
    QanGDPSetCL m_CL;
    QanGDPSetRB m_RB;
    QanGDPSetCShad m_CShad;
    QanGDPSetHotPixel m_HotPixel;
    QanGDPSetRotAffine m_RotAffine;
    QanGDPSetFineColorControl m_FineColorControl;
    QanGDPSetColorConversionTool m_ColorConversionTool;
    QanGDPSetLuminanceEqualizer m_LuminanceEqualizer;
    QanGDPSetUSM m_USM;
    QanGDPSetMarine m_Marine;
    QanGDPSetOF m_OF;
    QanGDPSetLensInfo m_LensInfo;
    QanGDPSetLensProfile m_LensProfile;
    QanGDPSetEffect m_Effect;
    int32_t m_IncidentalOutputSize[2] = {0, 0};
    QanYPathSpecA m_SrcPathSpecA;
    QanYPathSpecA m_DstPathSpecA;
    QanZRect m_OutputRect;
    int32_t m_OutputSize[2] = {0, 0};
    bool m_bFullSizeMode = false;
    int32_t m_ReduceMethod = 0;
    int32_t m_HalfResolutionFact = 1;
    int32_t m_ParamID = -1;
    double m_SensorSize[2] = {-1.0, -1.0};
    double m_SensorPixelSize[2] = {-1.0, -1.0};
    int32_t m_SensorRangeType = 0;
    QanZBuffer<GSensorRangeData> m_SensorRangeData;
    double m_AnalogGain[3] = {-1.0, -1.0, -1.0};
    double m_PixelPitch = -1.0;
    double m_JPEGSensorSize[2] = {-1.0, -1.0};
    QanZRect m_ImageRect;
    int32_t m_CopySerial = 0;
    bool m_bMarineTaste = false;
    bool m_bDefaultTaste = false;
    QanZListTemplate<QanZRect> m_RectList;
    QanZObjContainer<QanZPixelCopyParam> m_PixelCopyParam;
    QanZListTemplate<QanZPCParam> m_PCParamList;
    int32_t m_RawReadOption = -1;
    bool m_bRawReadOption = false;
    QanGTiffExifEditInfo m_ExifEditInfo;
    int32_t m_FileDataState = -1;
    int32_t m_bDifference = 0;
    QanZObjContainer<QanKAWBEstimate> m_AWBEstimate[kAWBEstimateCount];

};

// A set describing the difference between two sets: its pixel-copy parameter
// holds the difference of theirs.
class QanGDevelopParamDefference : public QanGDevelopParam {
public:
    QanGDevelopParamDefference() { m_bDifference = 1; }
    explicit QanGDevelopParamDefference(const QanGDevelopParam& other) : QanGDevelopParam(other)
    {
        m_bDifference = 1;
    }
    ~QanGDevelopParamDefference() override = default;
};

