#pragma once
// The metadata model of files from the maker's own cameras and from the partner
// cameras whose maker note is signed "SAMSUNG" (or "SAMAUNG"). It recognises the
// maker note in TIFF-based RAW files, JPEG files and DNG private data, reads it as
// an IFD and decodes its tags: camera type, lens identification and corrections,
// tone curves, white balance and colour matrices, mode parameters, pixel defects,
// multi-shot information. It writes a maker note of the same layout (with an
// embedded preview) into output files and splits three-frame files.
//
// Maker-note headers: "KVT" 0 + "II"/"MM" (6 bytes, offsets from the TIFF header
// or, in a DNG with private data, from the private data), "TORVEX " 0 + order (10
// bytes, offsets from the maker note's first byte), "SAMSUNG"/"SAMAUNG" 0 + order
// (10 bytes; 20 when a TIFF signature and the version "0100" follow).
//
// Conventions: 16-bit result codes (0 success, -1 failure, -2 a lens the name
// table refuses, -10002 a missing entry, -10003/-10316 failed allocations, -10007
// a null required output, -10101 a singular matrix, -10307 a count table running
// past its value). Colour matrices are row-major and act on row vectors in blue,
// green, red order; "A x B" applies A first (the plain row-major product A·B).
// Nine values stored in the maker note land reversed and transposed: stored
// element k goes to row 2 - (k mod 3), column 2 - (k div 3).
//
// Per-camera data that is not part of this code's sources (model-id decades,
// lens names, most built-in mode matrices) lives in replaceable tables (see
// SetModelIdTable and its twins).
#include <atomic>
#include <cstdint>

#include "qanbasiclibs/qanz/core/QanZBuffer.h"
#include "qanbasiclibs/qanz/core/QanZList.h"
#include "qanbasiclibs/qanz/core/QanZRect.h"
#include "qanbasiclibs/qanz/core/QanZString.h"
#include "qanbasiclibs/qanz/math/QanZMatrix.h"
#include "qanbasiclibs/qanz/math/QanZVector.h"
#include "qanbasiclibs/qanz/metadata/QanZTiffExifWithMakerNote.h"

class QanZCnvPolyLine;
class QanZStorage;
class QanZWBCalc;

class QanZTiffExifTorvex : public QanZTiffExifWithMakerNote {
public:
    // --- Records of the maker note -------------------------------------------------
    // Image-finishing mode numbers (tone codes): 0 to 33, 256 to 266, 0x8000 to
    // 0x8002 from the maker note; 0x10000 and 0x10001 for the compact cameras.
    enum _VXR_MODEPRM_NO : int32_t {
        VXR_MODEPRM_MONOCHROME = 19,
        VXR_MODEPRM_CROSS = 23,
        VXR_MODEPRM_FIXED_0 = 0x8000,
        VXR_MODEPRM_FIXED_1 = 0x8001,
        VXR_MODEPRM_FIXED_2 = 0x8002,
        VXR_MODEPRM_COMPACT_STANDARD = 0x10000,
        VXR_MODEPRM_COMPACT_VIVID = 0x10001,
    };

    // One record of tag 538 "Mode Parameter"; 60 bytes.
    struct _VXR_MODEPRM_SET {
        int32_t ModePrmNo;
        int16_t Saturation;
        int16_t Contrast;
        int16_t Sharpness;
        int32_t ColorMatrixNo;
        int16_t ToneTableNo;
        int16_t Hue;
        int16_t FilterEffect;
        int16_t Toning;
        int16_t FilterEffect2;
        int16_t Key;
        int16_t ContrastHighlight;
        int16_t ContrastShadow;
        int16_t ToningBleach;
        int16_t ToningRetro;
        int16_t Shading;
        int16_t Clarity;
        int16_t ToningMono;
        int16_t ToningBleachBypass;
        int16_t ToningHdr;
        int16_t HdrEffect;
        int16_t CrossProcess;
        uint8_t Param769[4];
        uint8_t Param770[4];
    };

    // One entry of tag 557 "PresetWBGainList": gains relative to the green level.
    struct _VXR_WBPRESET_GAIN {
        int32_t Kind;
        double RatioR;
        double RatioB;
        double Green;
    };

    // One entry of tag 556 "PresetWBTargetList".
    struct _VXR_WBPRESET_TARGET {
        int32_t Preset;
        double Temperature;
        double Offset;
    };

    // Tag 566, the lens-correction record.
    struct _VXR_LENS_CORRECTION {
        int32_t ModeA;
        int32_t ModeB;
        double Ratio[3];
        double Centre[3];
        double Distortion[3];
        double DistortionScale;
        double ColourA[3];
        double ColourAScale;
        double ColourB[3];
        double ColourBScale;
        double Matrix[9];
        int32_t ModeC;
        double ValueC;
        double TableC[35];
        double LimitC[3];
        double GainC[2];
        int32_t ModeD;
        uint8_t RegionD[13];
        int32_t ModeE;
        double GainE[2];
    };

    // Tag 573: an area of the raw image, the valid image area (x, y, width,
    // height each) and the pixel pitch value.
    struct _VXR_IMAGE_AREAS {
        uint16_t Area[4];
        uint16_t Valid[4];
        int32_t Scalar;
    };

    // Tag 574: origin and size of the recorded image.
    struct _VXR_RECORDED_AREA {
        uint16_t X;
        uint16_t Y;
        uint16_t Width;
        uint16_t Height;
    };

    // Tag 591, the capture record; 36 bytes.
    struct _VXR_CAPTURE_RECORD {
        uint8_t Mode;
        uint8_t StepCode1;
        uint8_t StepCode2;
        uint8_t Setting4;
        uint16_t Value;
        uint8_t Reserved[2];
        float Values[7];
    };

    // Tag 1036: header of the AF point information; 10 bytes.
    struct _VXR_AF_POINT_HEADER {
        uint8_t Byte0;
        uint8_t Byte1;
        uint16_t AFMode;
        uint16_t Word4;
        uint16_t PointCount;
        uint16_t Word8;
    };

    // Tag 1036: one AF point; 14 bytes.
    struct _VXR_AF_POINT_INFO {
        uint16_t Value[6];
        uint8_t Flag;
        uint8_t Reserved;
    };

    // Tag 554 "DigitalFilterHist".
    struct _VXR_DIGITAL_FILTER_ENTRY {
        uint8_t Kind;
        uint8_t Param[16];
    };
    struct _VXR_DIGITAL_FILTER_HIST {
        int16_t Word0;
        uint16_t Word2;
        int32_t Byte4;
        _VXR_DIGITAL_FILTER_ENTRY Filter[20];
        int16_t Count;
    };

    // Tag 544 "RAW CompTable".
    struct _VXR_RAW_COMP_TABLE {
        uint16_t Word[7];
        uint16_t Code[15];
        uint8_t Length[15];
    };

    // Tag 583, the finishing settings block; 48 bytes.
    struct _VXR_FINISHING_BLOCK {
        uint16_t Element[17];
        uint8_t Bytes[8];
        uint16_t Element21[3];
    };

    // Tag 579 "VQS Information".
    struct _VXR_VQS_INFO {
        int32_t Variant;
        uint8_t FrameCount;
        uint8_t SettingA;
        int32_t MotionFlag;
        uint8_t SettingB;
        QanZPoint ShotShift;
        QanZBuffer<QanZPoint> FrameShifts;
        int32_t SettingC;
        uint8_t SettingD;
        int32_t SettingE;
    };

    // Tag 546 "WB Adjustment".
    struct WBAdjustment {
        double Factor[8];
        uint8_t Setting[2];
    };

    // Tag 545 "ColortempGainTable".
    struct ColortempGainTable {
        int16_t Count = 0;
        double RefTemperature = 0.0;
        double RefOffset = 0.0;
        double RefGainR = 0.0;
        double RefGainB = 0.0;
        QanZBufferFLT64 Temperatures;
        QanZBufferFLT64 Offsets;
        QanZBuffer<QanZVector2> Gains;
    };

    // What the white-balance calculator of a camera is given: the reference, the
    // sensor-to-sRGB matrix whose rows become the primaries, and the calibration
    // points sorted by temperature (at most kMaxPoints from the preset lists and
    // tags).
    struct WBCalibration {
        static constexpr int32_t kMaxPoints = 12;
        double RefGainR = 0.0;
        double RefGainB = 0.0;
        double RefTemperature = 0.0;
        double RefOffset = 0.0;
        QanZMatrix3 SensorMatrix;
        int32_t Count = 0;
        QanZBufferFLT64 GainR;
        QanZBufferFLT64 GainB;
        QanZBufferFLT64 Temperature;
        QanZBufferFLT64 Offset;
    };

    // --- Per-camera tables -----------------------------------------------------------
    // A model-id decade (the model id with its last decimal digit dropped, times
    // ten) and the camera type it gives.
    struct ModelIdRow {
        uint32_t Decade;
        int32_t CameraType;
    };
    // A lens of the lens-name table.
    struct LensNameRow {
        int32_t Series;
        uint16_t Number;
        const char* Name;
    };
    // A built-in mode matrix: camera group 0 to 18, matrix index 0 to 12, the nine
    // stored values in units of 1/256.
    struct ModeMatrixRow {
        int32_t Group;
        int32_t Index;
        int16_t Stored[9];
    };

    // Replace a table (rows stay owned by the caller and must outlive their use);
    // null or a count of 0 leaves the table empty. Set at start-up.
    static void SetModelIdTable(const ModelIdRow* rows, int32_t count);
    static void SetLensNameTable(const LensNameRow* rows, int32_t count);
    static void SetModeMatrixTable(const ModeMatrixRow* rows, int32_t count);
    // The built-in tables shipped with the sources.
    static void ResetCameraTables();

    // --- Construction ------------------------------------------------------------------
    QanZTiffExifTorvex();
    // The source's model with an empty maker note.
    explicit QanZTiffExifTorvex(const QanZTiffExif& source);
    // The base part and the embedded preview; cached decodings, frame data and the
    // header form start at their defaults.
    QanZTiffExifTorvex(const QanZTiffExifTorvex& other);
    ~QanZTiffExifTorvex() override;

    QanZTiffExif* Clone() const override;
    int32_t GetKind() override;
    static constexpr int32_t kKindTorvex = 30;

    // The model itself when it is a Torvex model, else null.
    static QanZTiffExifTorvex* Cast(QanZTiffExif* model);
    // A new model (owned by the caller) with a copy of source and the maker note of
    // its DNG private data or its MakerNote, parsed inside those bytes; null when
    // there is none or it cannot be read.
    static QanZTiffExifTorvex* CreateFromDNG(QanZTiffExif* source);

    // --- Recognition and reading (maker-note hooks) ------------------------------------
    // The header size (6, 10 or 20) of a recognised maker note, -1 otherwise;
    // *bigEndian (optional) receives 1 for "MM", 0 for "II" (for the 20-byte form
    // the order of its TIFF signature).
    static int32_t CheckMakerNoteHeader(const uint8_t* data, int32_t length, uint8_t* bigEndian);
    int32_t IsMakerNoteHeader(const uint8_t* bytes, int32_t length) override;
    // 10 with the long header, else 6.
    int32_t GetMakerNoteHeaderSize() override;
    int16_t WriteMakerNoteHeader(uint8_t* destination) override;
    // The maker note's own position when it is written with the long header; in
    // a DNG whose IFD 0 holds DNGPrivateData, the private data's position;
    // otherwise the TIFF header.
    int32_t GetMakerNoteOffset(int32_t tiffHeaderOffset, int32_t makerNoteValueOffset) override;
    // The first Exif MakerNote whose header is recognised, read in the byte order
    // its header names (the file's when the mark is not "II" or "MM"); "TORVEX "
    // notes count their offsets from their own first byte.
    int16_t ReadMakerNote(QanZStorage* storage) override;
    // The base read, then the tone curve (tag 1026) and colour matrix (515/516)
    // into the colour profile.
    int16_t Read(QanZStorage* storage) override;
    // The preview location of an APP7 segment that holds a "TORVEX " IFD.
    int16_t ReadApp7Segment(QanZStorage* storage, const uint8_t* header) override;
    // Preview start relative to the TIFF header and length; -1 when unknown.
    int32_t GetPreviewImageStart();
    int32_t GetPreviewImageLength();
    bool HasDNGPrivateData();
    bool IsMultiShotImage();
    // Installs a copy of ifd as the maker note, read in *bigEndian order.
    int16_t SetMakerNoteIFD(const QanZTiffExifIFD& ifd, const bool* bigEndian);
    // Null selects this class's table.
    int16_t SetMakerNoteTagNames(const QanZTiffExifTagName* table) override;
    static const QanZTiffExifTagName* GetDefaultMakerNoteTagNames();
    // The maker note and the embedded preview of other; cached decodings become
    // stale; frame data stays.
    virtual int16_t CopyMakerNoteDataFrom(const QanZTiffExifTorvex& other);
    // Checks a RAW file of the maker (make, raw geometry, strips, large preview);
    // *end receives the end of the large preview when its JPEG stream is whole.
    virtual int16_t CheckRawFile(QanZStorage* storage, int32_t* end);
    // 0 when the first 512 bytes are "MM" and carry one of the maker's names at
    // positions 2 to 493.
    static int16_t CheckRawHeader(const QanZBufferINT8U& head);
    // Reads the maker note of a block held in memory (a DNG's private data or a copied
    // MakerNote): the IFD starts at headerSize; value offsets count from base, a
    // storage position, and blockPosition is the storage position of block[0].
    int16_t ReadMakerNoteInBlock(const uint8_t* block, int32_t length, int32_t headerSize, int64_t blockPosition,
                                 int64_t base, bool bigEndian);
    // Reads size bytes at offset + base into buffer.
    static int16_t ReadBytesAt(QanZStorage* storage, QanZBufferINT8U* buffer, int32_t offset, int32_t size,
                               int32_t base);

    // Tag changes invalidate the cached decodings.
    int16_t SetMakerNoteTag(const QanZTiffExifTag& tag, int32_t n) override;
    int16_t DeleteMakerNoteTag(int32_t n, uint16_t id) override;
    int16_t DeleteAllMakerNoteTags() override;

    // --- Pixel defects (tags 1024, 1025) -----------------------------------------------
    // Decodes one defect list into a defect list object (Create, Add and Sort, as
    // the pixel-defect list QanZPixelDefects has them): 32-bit words, word 0 the
    // count, then x (bits 0-11), y (12-23), run length k (24-27) and kind (29-31).
    template <class Defects>
    static int16_t DecodePixelDefects(Defects* defects, const uint8_t* data, int32_t length, int32_t width,
                                      int32_t height, bool bigEndian);
    template <class Defects>
    int16_t GetPixelDefects(Defects* defects);

    // --- Camera type and per-camera tables ---------------------------------------------
    // 1 to 37 from the model id of tag 5, 0 for an unknown id, -1 without tag 5.
    int32_t GetCameraType();
    int16_t GetCameraType(int32_t* type);
    static void SetCameraTypeSwitch8(bool on);
    static void SetCameraTypeSwitch9(bool on);
    static void SetCameraTypeSwitch10(bool on);
    static void SetCameraTypeSwitch11(bool on);
    static void SetCameraTypeSwitch12(bool on);
    static void SetCameraTypeSwitch13(bool on);
    static bool IsCameraTypeSupported(int32_t type);
    static bool IsSupportedCameraTypeOtherThan1(int32_t type);
    static bool IsCameraTypeUpTo5(int32_t type);
    static bool IsCameraTypeUpTo7(int32_t type);
    static bool IsSupportedCameraTypeAbove7(int32_t type);
    static bool IsCameraTypeUpTo9(int32_t type);
    static bool IsSupportedCameraTypeAbove9(int32_t type);
    static bool IsCameraTypeUpTo10(int32_t type);
    static bool IsCameraTypeUpTo10Again(int32_t type);
    static bool IsSupportedCameraTypeAbove10(int32_t type);
    static bool IsOlderCameraType(int32_t type);
    static bool IsMiddleCameraType(int32_t type);
    static bool IsEarlierCameraType(int32_t type);
    static bool IsEarlierOrCompactCameraType(int32_t type);
    static bool IsNewerCameraType(int32_t type);

    // Tag 55: 0 sRGB (1), 1 Adobe RGB (2); otherwise the plain model's answer.
    int32_t GetColorSpaceKind() override;
    int32_t GetColorSpaceUserSelect();
    double GetDevelopGain();
    int16_t GetFixedZeroOffsets(uint16_t offsets[4]);
    static int16_t GetSensorDimensions(int32_t cameraType, double* width, double* height);
    static int16_t GetModeMatrixType(int32_t mode, int32_t* matrixType);
    static int16_t GetBuiltInModeMatrix(int32_t matrixType, int32_t cameraType, int32_t unused, QanZMatrix3* out);
    static int16_t FindModeMatrix(QanZBuffer<_VXR_MODEPRM_SET> sets, int32_t mode, QanZBuffer<QanZMatrix3> matrices,
                                  QanZMatrix3* out, int32_t* index);
    static int16_t GetMonochromeFilterMatrix(int32_t unused, int32_t filter, QanZMatrix3* out);
    static int32_t SaturationLevelFromCode(int32_t code);
    static int32_t ContrastLevelFromCode(int32_t code);
    static int32_t SharpnessLevelFromCode(int32_t code);
    static int32_t HueLevelFromCode(int32_t code);
    static int32_t ToningStepFromIndex(int32_t index);
    static int32_t SignedLevelFromByte(int32_t value);
    static double LevelToFactor(int32_t level);
    static void GetLevelBlendWeights(int16_t level, double* a, double* b);
    static int32_t MapImageFinishingCode(uint8_t code, int32_t cameraType);
    static int16_t GetImageFinishingPreset(int32_t* mode, int8_t bytes[10], int32_t preset, int32_t cameraType);
    static double ScaleOdds(const double* p, const double* q);
    static double ScaleOddsRatio(const double* p, const double* q, const double* r, const double* s);

    // --- Lens identification and texts -------------------------------------------------
    int16_t GetLensID(int32_t* series, uint16_t* number, int32_t* extra);
    int32_t RefineLensSeries(int32_t series);
    // "<TORVEX>LensID=%d, %d" with raw, else the lens-name lookup.
    virtual int16_t GetLensName(QanZString* text, bool raw);
    static int16_t LookupLensName(QanZString* text, int32_t series, uint16_t number);
    QanZString GetArtistMovie();
    QanZString GetCopyrightMovie();
    QanZString GetSoftwareMovie();
    int16_t GetText575(QanZString* text);
    static int16_t MakeDistortionCurve(QanZCnvPolyLine* curve, double k7, double k5, double k3, double scale);
    static int16_t MakeLateralColourCurves(QanZCnvPolyLine* curve1, QanZCnvPolyLine* curve2, double a3, double a2,
                                           double a1, double c3, double c2, double c1, double scale,
                                           const double matrix[9]);
    static int16_t GetOpticalCentre(double* x, double* y, double shiftX, double shiftY, double angle, double scale,
                                    const int32_t rect[4]);
    static int16_t BuildTangentTable(double minimum, double maximum, double step);
    static double TangentFromTable(double angle);
    static double AngleFromTangent(double value);

    // --- Output files -----------------------------------------------------------------
    QanZTiffExif* MakeUpForTiff(int32_t width, int32_t height, int32_t bitsPerSample, int32_t samplesPerPixel,
                                const uint16_t* blackLevel, const uint16_t* whiteLevel, int32_t xResolution,
                                int32_t yResolution, int32_t thumbnailWidth, int32_t thumbnailHeight,
                                const QanZBufferINT8U* thumbnail, bool thumbnailJpeg, bool exifMode,
                                int32_t colorSpaceKind, int32_t exifVersion, bool removeDNGTags,
                                const QanZTiffExifTagList* keep) override;
    QanZTiffExif* MakeUpForJpeg(int32_t width, int32_t height, int32_t xResolution, int32_t yResolution,
                                int32_t thumbnailWidth, int32_t thumbnailHeight, const QanZBufferINT8U* thumbnail,
                                bool thumbnailJpeg, bool exifMode, int32_t colorSpaceKind, int32_t yCbCrPositioning,
                                int32_t exifVersion, const QanZTiffExifTagList* keep) override;
    // The maker's part of the DNG output tag set, applied to the tag set that the
    // plain DNG builder made of this model.
    int16_t FinishDNGOutputTags(QanZTiffExif* result);
    // Header, maker-note IFD and, when there is one, the embedded preview with its
    // tags 2, 3, 62 and 4.
    int16_t WriteMakerNote(QanZBufferINT8U& out, int32_t shift) override;
    int16_t SetEmbeddedPreview(const QanZBufferINT8U* jpeg, int32_t width, int32_t height,
                               const int32_t pictureArea[4]);
    int16_t SetThumbnailData(const QanZBufferINT8U* jpeg, int32_t width, int32_t height, bool mainLayout);
    int16_t SetLargePreviewData(const QanZBufferINT8U* jpeg, int32_t width, int32_t height, bool mainLayout);
    int16_t WriteFrameData(QanZStorage* storage, int32_t which);

    // --- Tag catalogue ------------------------------------------------------------------
    // The Exif fields of the same names stay callable beside the maker-note ones.
    using QanZTiffExif::GetExposureBiasValue;
    using QanZTiffExif::GetFNumber;
    using QanZTiffExif::GetFocalLength;
    using QanZTiffExif::GetMeteringMode;
    using QanZTiffExif::GetToneCurve;
    int16_t GetModelID(int32_t* id);
    int16_t GetImageMakeYMD(int32_t* year, int32_t* month, int32_t* day);
    int16_t GetImageMakeHMS(int32_t* hour, int32_t* minute, int32_t* second);
    int16_t GetImageQuality(int32_t* quality);
    int16_t GetImageResolution(uint16_t* value0, uint16_t* value1);
    int16_t GetTakeModeKind(int32_t* value0, int32_t* value1);
    int16_t GetStrobeSetting(int32_t* mode);
    int16_t GetAFSetting(int32_t* mode);
    int16_t GetAFArea(uint16_t* point, uint16_t* second = nullptr, int32_t* count = nullptr);
    int16_t GetMakerNoteExposureTime(double* seconds);
    int16_t GetFNumber(uint16_t* fNumberTimes10);
    int16_t GetISOSpeedIndex(int16_t* index);
    int16_t GetMakerNoteISOSpeed(int32_t* iso);
    int16_t GetExposureBiasValue(int16_t* value);
    int16_t GetMeteringMode(int32_t* mode);
    int16_t GetUserSetLight(int32_t* mode);
    int16_t GetFocalLength(double* millimetres);
    int16_t GetSaturation(int32_t* value);
    int16_t GetContrast(int32_t* value);
    int16_t GetSharpness(int32_t* value);
    int16_t GetWorldTimeSelector(uint16_t* value);
    int16_t GetWorldTimePlace1(uint16_t* value);
    int16_t GetWorldTimePlace2(uint16_t* value);
    int16_t GetWorldTimeFlag1(uint16_t* value);
    int16_t GetWorldTimeFlag2(uint16_t* value);
    int16_t GetFirmwareVersion(uint8_t* v0, uint8_t* v1, uint8_t* v2, uint8_t* v3);
    bool IsFirmwareVersionAtLeast(uint8_t a, uint8_t b, uint8_t c, uint8_t d);
    int16_t GetExposureSetting(int32_t* mode, int32_t* program, int32_t* step);
    int16_t GetDriveSetting(int32_t* continuous, int32_t* selfTimer, int32_t* remote, int32_t* multiple);
    int16_t GetSensorSize(uint16_t* value0, uint16_t* value1);
    int16_t GetRawValidImageTopLeft(uint16_t* x, uint16_t* y);
    int16_t GetRawValidImageXYSize(uint16_t* width, uint16_t* height);
    int16_t GetEmbeddingImagePadding(QanZBufferINT8U* out);
    int16_t GetStrobeCorrection(double* ev, int8_t* manual);
    int16_t GetCompletionPortrait(int32_t* code, bool strict);
    int16_t GetSettingColorTemp(uint16_t* kelvin);
    int16_t GetWBShift(double* value);
    int16_t GetCCShift(double* value);
    int16_t GetWBTarget(uint16_t id, double* temperature, double* offset);
    int16_t GetWBTargetFine(double* temperature, double* offset);
    int16_t GetWBTargetShady(double* temperature, double* offset);
    int16_t GetWBTargetCloudy(double* temperature, double* offset);
    int16_t GetWBTargetTungsten(double* temperature, double* offset);
    int16_t GetWBTargetFluorescentDayLight(double* temperature, double* offset);
    int16_t GetWBTargetFluorescentDayTimeWhite(double* temperature, double* offset);
    int16_t GetWBTargetFluorescentWhite(double* temperature, double* offset);
    int16_t GetWBTargetFlash(double* temperature, double* offset);
    int16_t GetSoftwareImageQualityMode(int32_t* value);
    int16_t GetVibrationInfo(QanZBufferINT8U* out);
    int16_t GetCameraHue(int32_t* value);
    int16_t GetDRangeExpansion(int32_t* value0, int32_t* value1);
    int16_t GetMovieBlurCorrect(int8_t* value0, int8_t* value1);
    int16_t GetWorldTimeInfo(int32_t* flags, uint8_t* place1, uint8_t* place2);
    int16_t GetKey(int16_t* value, int16_t* table);
    int16_t GetContrastHilightCorrect(int16_t* value, int16_t* table);
    int16_t GetContrastShadowCorrect(int16_t* value, int16_t* table);
    int16_t GetContrastEnhanceSetting(uint8_t* value);
    int16_t GetSuperSharpness(int32_t* value0, int32_t* value1);
    int16_t GetHighsensNR(int32_t* value0, uint8_t* value1);
    int16_t GetFilterEffect(int32_t* value);
    int16_t GetSmartEffectSetting(int32_t* value0, int8_t* value1);
    int16_t GetSetting147(int32_t* value);
    int16_t GetSetting157(uint16_t* value);
    int16_t GetBodyBlurCorrect(int32_t* value0, int32_t* value1);
    int16_t GetOBCorrect(uint16_t record[4]);
    int16_t GetWBGain(double* red, double* blue, double* green);
    int16_t GetColorMatrix(double matrix[9]);
    int16_t GetRecord519(QanZBufferINT8U* out);
    int16_t GetWBFine(double* red, double* blue, double* green);
    int16_t GetWBShady(double* red, double* blue, double* green);
    int16_t GetWBCloudy(double* red, double* blue, double* green);
    int16_t GetWBTungsten(double* red, double* blue, double* green);
    int16_t GetWBFluorescentDayLight(double* red, double* blue, double* green);
    int16_t GetWBFluorescentDayTimeWhite(double* red, double* blue, double* green);
    int16_t GetWBFluorescentWhite(double* red, double* blue, double* green);
    int16_t GetWBFlash(double* red, double* blue, double* green);
    int16_t GetToneCurveTable(uint8_t table[4096]);

    // --- Further accessors and setters ---------------------------------------------------
    int16_t GetMakerNoteVersion(uint8_t version[4]);
    bool IsMakerNoteVersionAtLeast(uint8_t a, uint8_t b, uint8_t c, uint8_t d);
    int16_t GetSetting73(int32_t* value);
    int16_t GetTuneColor(int32_t* value);
    int16_t GetShadowCorrect(int32_t* mode, int32_t* strength);
    int16_t GetCrossProcess(int32_t* value);
    int16_t GetLensCorrectionSettings(int32_t* value0, int32_t* value1, int32_t* strength2, int32_t* strength3,
                                      int32_t* nibble3);
    int16_t GetWhiteLevel(int32_t* level);
    int16_t GetToningBleach(int32_t* value0, int32_t* value1);
    int16_t GetSetting133(int32_t* value0, int32_t* value1, double* scale);
    int16_t GetSetting136(uint8_t* record);
    int16_t GetRecordingLevel(uint8_t* level, int8_t* microphone);
    int16_t GetWindNoiseReduction(uint8_t* value);
    int16_t GetRecord142(QanZBufferINT8U* out);
    int16_t GetSetting149(int32_t* value0, int32_t* value1);
    int16_t GetSetting150(int32_t* value0, int32_t* value1);
    int16_t GetSetting151(int32_t* value);
    int16_t GetSetting152(int32_t* value0, int32_t* value1, int32_t* value2);
    int16_t SetDriveSetting(const uint8_t* byte0, const uint8_t* byte1, const uint8_t* byte2, const uint8_t* byte3,
                            int32_t n);
    int16_t SetSetting133(const uint8_t* byte0, const uint8_t* byte1, const double* scale, int32_t n);
    // The correction strength of a tag-125 byte (0 off, 1 to 5).
    static int32_t DecodeCorrectionStrength(uint8_t b);

    // --- Multi-shot information ---------------------------------------------------------
    int16_t GetVQSInformation(int32_t* kind, _VXR_VQS_INFO* info);
    int16_t GetVQSReplaceMapInfo(QanZBufferINT8U& map, int32_t size[2], uint32_t* cellSize, int32_t offset[2]);
    int16_t SetVQSInformation(int32_t kind, int32_t motionFlag, int32_t n);

    // --- Mode parameters ----------------------------------------------------------------
    int16_t GetModeParameterSets(QanZBuffer<_VXR_MODEPRM_SET>& sets);
    bool HasModeParameter29();
    bool HasModeParameter30();
    bool HasModeParameter31();
    bool HasModeParameter32();

    // --- Colour and tone-table records ---------------------------------------------------
    int16_t GetFineColorControl(int32_t index, QanZBufferQANZVECTOR3* source, QanZBufferQANZVECTOR3* destination);
    int16_t GetPresetWBGainList(QanZBuffer<_VXR_WBPRESET_GAIN>& list);
    int16_t GetColorMatrixList(uint32_t* count, QanZBufferQANZMATRIX3& matrices);
    int16_t GetToneTables(uint32_t* count, QanZBuffer<QanZBufferINT8U>& tables);
    int16_t GetShadowCorrectFactors(int32_t* size, QanZBuffer<QanZBufferINT8U>& tables);
    bool HasShadowCorrectFactors();
    int16_t DecodeMatrix(QanZMatrix3* out, const QanZBufferINT8U& bytes, int32_t offset);

    // --- Lens, image-area and capture records ------------------------------------------
    int16_t GetLensCorrectionData(_VXR_LENS_CORRECTION* record);
    int16_t GetFinishingSettings(int8_t r[19], int32_t cameraType);
    int16_t GetOpticalCentreRecord(QanZBufferINT8U* out);
    int16_t GetImageAreas(_VXR_IMAGE_AREAS* record);
    int16_t GetRecordedArea(_VXR_RECORDED_AREA* record);
    int16_t GetCaptureRecord(_VXR_CAPTURE_RECORD* record);
    bool HasCaptureRecord();
    int16_t GetAFPointInfo(_VXR_AF_POINT_HEADER* header, QanZBuffer<_VXR_AF_POINT_INFO>* points);
    bool HasAFPointInfo();
    int16_t GetDigitalFilterHist(_VXR_DIGITAL_FILTER_HIST* record);
    int16_t GetRAWCompTable(_VXR_RAW_COMP_TABLE* record);

    // --- Tone curves --------------------------------------------------------------------
    int16_t GetImageFinishingMode(int32_t* mode);
    static int16_t ToneTableToCurve(const QanZBufferINT8U& table, bool compact, QanZCnvPolyLine* curve);
    static int16_t ToneTableToCompactCurve(const QanZBufferINT8U& table, QanZCnvPolyLine* curve);
    static int16_t GetBuiltInToneCurve(int32_t mode, int32_t cameraType, int32_t rangeSetting, bool compact,
                                       QanZCnvPolyLine* curve);
    int16_t DecodeCompressToneTbl(const QanZBufferINT8U& value, QanZBuffer<QanZBufferINT8U>& tables, int32_t* kind);
    int16_t GetCompressToneTables(int32_t* kind, QanZBuffer<QanZBufferINT8U>& tables);
    int16_t GetToneCurve(int32_t mode, bool compact, QanZCnvPolyLine* curve);
    int16_t GetPreToneCurve(int32_t variant, QanZCnvPolyLine* curve);
    int16_t GetShadowCorrectionCurve(bool fromMakerNote, bool skipRangeGain, double strength, QanZCnvPolyLine* curve);
    // The built-in tables: tone tables 1 to 7 (4096 bytes), the pre-tone table
    // (16385 values), shadow tables 1 and 2 (4096 bytes), the range gain (1024
    // values); false for another number.
    static bool GetBuiltInToneTable(int32_t number, QanZBufferINT8U* table);
    static bool GetPreToneTable(QanZBufferINT16U* table);
    static bool GetShadowTable(int32_t number, QanZBufferINT8U* table);
    static bool GetRangeGainTable(QanZBufferINT16U* table);

    // --- White balance and colour matrices -----------------------------------------------
    int16_t GetPresetWBFine(double* red, double* blue, double* green, double* temperature, double* offset);
    int16_t GetPresetWBShady(double* red, double* blue, double* green, double* temperature, double* offset);
    int16_t GetPresetWBCloudy(double* red, double* blue, double* green, double* temperature, double* offset);
    int16_t GetPresetWBTungsten(double* red, double* blue, double* green, double* temperature, double* offset);
    int16_t GetPresetWBFluorescentDayLight(double* red, double* blue, double* green, double* temperature,
                                           double* offset);
    int16_t GetPresetWBFluorescentDayTimeWhite(double* red, double* blue, double* green, double* temperature,
                                               double* offset);
    int16_t GetPresetWBFluorescentWhite(double* red, double* blue, double* green, double* temperature,
                                        double* offset);
    int16_t GetPresetWBFlash(double* red, double* blue, double* green, double* temperature, double* offset);
    int16_t GetWBAnalog(double* red, double* blue, double* green);
    int16_t GetPresetWBTargetList(QanZBuffer<_VXR_WBPRESET_TARGET>& list);
    int16_t GetPresetWBGain(int32_t preset, double* red, double* blue);
    int16_t GetSRGBToAdobeRGBMatrix(double m[9]);
    int16_t GetSensorToSRGBMatrix(double m[9]);
    int16_t GetColorMatrices(double srgb[9], double adobeRgb[9]);
    int16_t GetWBAdjustment(WBAdjustment* record, QanZBufferINT8U* rawValue);

    // --- White-balance calibration -------------------------------------------------------
    int16_t GetColortempGainTable(ColortempGainTable* out);
    // Everything the white-balance calculator is set up with; 0, or -1 when the
    // sensor matrix cannot be read. *scratch becomes true for camera type 37, whose
    // check calibration goes to a scratch calculator (gains (1, 1), 6500 K, 0.003,
    // no points, the wide primaries in reverse element order).
    int16_t GetColorCalibrationData(WBCalibration* out, bool* scratch);
    // Sets up calc with the calibration of GetColorCalibrationData: the
    // calculator's result, or -1 without calc or the sensor matrix. For type 37
    // the check calibration runs on a scratch calculator and calc stays as it was.
    int16_t GetColorCalibration(QanZWBCalc* calc);
    // Gives calc a calibration: the rows of its matrix become the primaries, the
    // calculator's default limits apply. The calculator's result.
    static int16_t SetUpCalculator(QanZWBCalc* calc, const WBCalibration& data);

    // --- Partner calibration dump --------------------------------------------------------
    int16_t Dump(QanZTiffExifMessageFunc callback, void* user) override;

    // --- Picture-mode colour matrices ---------------------------------------------------
    int16_t GetModeColorMatrix(int32_t mode, int32_t value, bool builtIn, QanZMatrix3* modeOut,
                               QanZMatrix3* combinedOut, const int32_t weights[3]);

    // --- Lens corrections ----------------------------------------------------------------
    int16_t GetLensCorrection(const int32_t rect[4], QanZCnvPolyLine* distortion, QanZCnvPolyLine* caRed,
                              QanZCnvPolyLine* caBlue, double* centreX, double* centreY, bool* distortionOn,
                              bool* caOn, QanZCnvPolyLine* illumination = nullptr, bool* illuminationOn = nullptr);
    int16_t GetIlluminationCurve(QanZCnvPolyLine* curve, bool* on, const _VXR_LENS_CORRECTION& record);
    // One illumination curve of the lens shading engine per entry of curves, for
    // the correction type in the same entry of channels (2 to 5); *on when the
    // record's ModeC is 2 or 3. No curves (0) for a ModeC outside 1 to 4; the
    // code of a missing record or of the first curve that fails.
    int16_t GetShadingCurves(QanZBuffer<QanZCnvPolyLine>& curves, const int32_t* channels, bool* on);
    int16_t GetIlluminationAtAperture(QanZBufferFLT64& raw, QanZBufferFLT64& softened, double aperture,
                                      const double heights[7], const _VXR_LENS_CORRECTION& record,
                                      double openAperture);
    int16_t GetLensCorrectionDefaults(bool* distortionFromCamera, int32_t* distortionSetting, bool* caFromCamera,
                                      int32_t* caSetting, bool* illumOn, int32_t* illumLevel, bool* fourthOn,
                                      int32_t* fourthLevel, int32_t* fifthFlag);
    int16_t GetLensDataClass(int32_t* lensClass);
    bool IsApertureCorrectionAvailable();
    int16_t GetApertureCorrectionStrength(double* strength, _VXR_LENS_CORRECTION* record);

    // --- Camera settings and processing history ----------------------------------------
    int16_t GetFinishingBlock(_VXR_FINISHING_BLOCK* block);
    bool HasFinishingBlock();
    int16_t GetFinishingChoice(int32_t preset, int32_t* mode, int32_t* unused, int32_t* level4, int32_t* level5,
                               int32_t* level3, int32_t* level2, int32_t* byte6, int32_t* byte7, int32_t* byte8,
                               int32_t* byte9);
    int16_t GetBracketSettings(int16_t* code, bool* extended, int32_t* form, int16_t* step, double* ev);
    int16_t GetLensCorrectionSettingsForDisplay(int32_t* distortion, int32_t* lateralColour, int32_t* illumination,
                                                int32_t* fourth, int32_t* flag);
    int16_t GetSensorDimensions(double* width, double* height);
    bool IsNewAdjustmentScale();

    // --- Three-frame files -------------------------------------------------------------
    int16_t ReadFrameData(QanZStorage* storage);
    int16_t ReadVXRFrameData(QanZStorage* storage);
    int16_t ReadDNGFrameData(QanZStorage* storage);
    int16_t SplitFrames(QanZTiffExifTorvex* frame1, QanZTiffExifTorvex* frame2, QanZTiffExifTorvex* frame3,
                        const QanZTiffExifTag* xmpTag);
    int16_t SplitMainFrameVXR(QanZTiffExifTorvex* x);
    int16_t SplitSecondFrameVXR(QanZTiffExifTorvex* x, int32_t orientation, const QanZTiffExifTag* xmpTag);
    int16_t SplitThirdFrameVXR(QanZTiffExifTorvex* x, int32_t orientation, const QanZTiffExifTag* xmpTag);
    int16_t SplitMainFrameDNG(QanZTiffExifTorvex* x);
    int16_t SplitSecondFrameDNG(QanZTiffExifTorvex* x, int32_t orientation, const QanZTiffExifTag* xmpTag);
    int16_t SplitThirdFrameDNG(QanZTiffExifTorvex* x, int32_t orientation, const QanZTiffExifTag* xmpTag);
    static int32_t GetImageDataStart(QanZTiffExifIFD* ifd);
    static int32_t GetImageDataLength(QanZTiffExifIFD* ifd);
    int16_t ReadImageData(QanZStorage* storage, QanZTiffExifIFD* ifd, QanZBufferINT8U* buffer, int32_t base);
    int16_t ReadEmbeddedPreview(QanZStorage* storage, QanZTiffExifIFD* makerNote, QanZBufferINT8U* buffer,
                                QanZRect* area, QanZRect* imageArea, int32_t base);
    int16_t ReadMakerNoteIFDOf(QanZStorage* storage, QanZTiffExifIFD* destination, QanZTiffExifIFD* source);

    // --- Single-frame files ------------------------------------------------------------
    int16_t WriteSingleFrame(QanZStorage* storage);
    int16_t WriteSingleFrameVXR(QanZStorage* storage);
    int16_t WriteSingleFrameDNG(QanZStorage* storage);

    // --- Members ------------------------------------------------------------------------
    _VXR_FINISHING_BLOCK m_Block583{};
    bool m_Block583Decoded = false;
    _VXR_CAPTURE_RECORD m_Block591{};
    bool m_Block591Decoded = false;
    _VXR_AF_POINT_HEADER m_AFPointHeader{};
    QanZBuffer<_VXR_AF_POINT_INFO> m_AFPointInfo;
    bool m_AFPointInfoDecoded = false;
    bool m_ModeParameterSetsDecoded = false;
    QanZBuffer<_VXR_MODEPRM_SET> m_ModeParameterSets;
    // Sets for modes 29, 30, 31 and 32 were decoded.
    bool m_HasModeParameter[4] = {false, false, false, false};
    // The preview embedded in the maker note: its JPEG bytes, the whole image and
    // the part of it that shows the picture (left, top, right, bottom).
    QanZBufferINT8U m_PreviewImage;
    QanZRect m_PreviewArea{0, 0, 0, 0};
    QanZRect m_PreviewImageArea{0, 0, 0, 0};
    // The preview found through a JPEG APP7 segment (file positions).
    int32_t m_PreviewLength = 0;
    int32_t m_PreviewStart = 0;
    bool m_PreviewLocationKnown = false;
    // Image data of a frame: thumbnail, raw and large-preview IFDs.
    QanZBufferINT8U m_ThumbnailData;
    QanZBufferINT8U m_RawData;
    QanZBufferINT8U m_LargePreviewData;
    // The further frames of a three-frame file.
    QanZListTemplate<QanZTiffExifIFD> m_SubFrameExifIFDs;
    QanZListTemplate<QanZTiffExifIFD> m_SubFrameMakerNoteIFDs;
    QanZListTemplate<QanZBufferINT8U> m_SubFramePreviewImages;
    QanZListTemplate<QanZRect> m_SubFramePreviewAreas;
    QanZListTemplate<QanZRect> m_SubFramePreviewImageAreas;
    QanZListTemplate<QanZBufferINT8U> m_SubFrameThumbnailData;
    QanZListTemplate<QanZTiffExifIFD> m_SubFrameThumbnailIFDs;
    QanZListTemplate<QanZBufferINT8U> m_SubFrameData;
    // Header written: false the 6-byte "KVT", true the 10-byte "TORVEX ".
    bool m_UseLongHeader = false;

    // --- Tags of the maker note ------------------------------------------------------
    static constexpr uint16_t kTagDNGPrivateData = 50740;

protected:
    // Marks every cached decoding stale.
    void InvalidateDecodings();

    // The tag's values through the getter of the given TIFF type; the lookup's or
    // the getter's code.
    int16_t FetchBytes(uint16_t id, int32_t type, QanZBufferINT8U& out);
    int16_t FetchShorts(uint16_t id, QanZBuffer<uint16_t>& out);
    int16_t FetchSShorts(uint16_t id, QanZBuffer<int16_t>& out);
    int16_t FetchLongs(uint16_t id, QanZBuffer<uint32_t>& out);
    int16_t FetchSLongs(uint16_t id, QanZBuffer<int32_t>& out);
    int16_t FetchSBytes(uint16_t id, QanZBuffer<int8_t>& out);
    // Text of an ASCII maker-note tag, empty when absent.
    QanZString FetchText(uint16_t id);
    // Numbers of UNDEFINED values in the maker note's byte order.
    uint16_t U16(const uint8_t* p) const;
    int16_t S16(const uint8_t* p) const;
    uint32_t U32(const uint8_t* p) const;

    // Shared bodies.
    int16_t GetWBLevels(uint16_t id, double* red, double* blue, double* green);
    // The levels of a preset tag; a missing one gives 1.0 each and still 0.
    int16_t GetPresetLevels(uint16_t id, double* red, double* blue, double* green);
    int16_t GetPresetWB(uint16_t gainTag, uint16_t targetTag, double defaultTemperature, double defaultOffset,
                        double* red, double* blue, double* green, double* temperature, double* offset);
    int16_t GetSignedPair(uint16_t id, int16_t* value, int16_t* table);
    int16_t GetShortValue(uint16_t id, uint16_t* value);
    // The first SHORT of tag id in *value, -1 there when the tag is missing; 0, or
    // -1 for a missing tag or output.
    int16_t GetShortOrAbsent(uint16_t id, int32_t* value);
    int16_t PatchByteTag(uint16_t id, const uint8_t* const* bytes, int32_t count, const uint8_t* code, bool clear3,
                         int32_t n);
    // Common start of the split operations.
    int16_t BeginSplit(QanZTiffExifTorvex* x, int32_t kind);
    // The frame's maker note (tags 8, 52, 133) and Exif IFD (41985) as the split
    // leaves them.
    int16_t FinishSplitMakerNote(QanZTiffExifTorvex* x, const QanZTiffExifIFD& makerNote, bool frameBigEndian);
    int16_t InsertSplitExifIFD(QanZTiffExifTorvex* x, const QanZTiffExifIFD& exif);
    int16_t SetSplitOrientation(QanZTiffExifTorvex* x, int32_t orientation, const QanZTiffExifTag* xmpTag);
    static int16_t SetSplitPreview(QanZTiffExifTorvex* x, QanZBufferINT8U* preview, const QanZRect* area,
                                   const QanZRect* imageArea);
    int16_t SplitFrameVXR(QanZTiffExifTorvex* x, int32_t frame, int32_t orientation, const QanZTiffExifTag* xmpTag);
    int16_t SplitFrameDNG(QanZTiffExifTorvex* x, int32_t frame, int32_t orientation, const QanZTiffExifTag* xmpTag);
};

// ---------------------------------------------------------------------------------
// Pixel-defect decoding, generic over the defect list (QanZPixelDefects or any
// list with its Create, Add and Sort).

template <class Defects>
int16_t QanZTiffExifTorvex::DecodePixelDefects(Defects* defects, const uint8_t* data, int32_t length, int32_t width,
                                               int32_t height, bool bigEndian)
{
    if (!defects || !data || length < 4)
        return -1;
    uint32_t count = GetINT32U(data, bigEndian);
    const uint32_t available = static_cast<uint32_t>((length - 4) / 4);
    if (count > available)
        count = available;
    for (uint32_t i = 0; i < count; ++i) {
        const uint32_t word = GetINT32U(data + 4 + 4 * static_cast<size_t>(i), bigEndian);
        const int32_t x = static_cast<int32_t>(word & 0xFFF);
        const int32_t y = static_cast<int32_t>((word >> 12) & 0xFFF);
        int32_t k = static_cast<int32_t>((word >> 24) & 0xF);
        const int32_t kind = static_cast<int32_t>(word >> 29);
        if (k == 0 || x >= width || y >= height)
            continue;
        // Runs of k sites: along the row or the column, next to each other or
        // every second site; each site added in turn, the first refused one stops.
        int32_t dx = 0;
        int32_t dy = 0;
        switch (kind) {
        case 0:
            k = 1;
            break;
        case 1:
            dx = 1;
            break;
        case 2:
            dy = 1;
            break;
        case 3:
            dx = 2;
            break;
        case 4:
            dy = 2;
            break;
        default:
            k = 0;
            break;
        }
        int16_t code = 0;
        for (int32_t j = 0; j < k && code == 0; ++j)
            code = defects->Add(x + dx * j, y + dy * j);
        if (code != 0)
            return -1;
    }
    return 0;
}

template <class Defects>
int16_t QanZTiffExifTorvex::GetPixelDefects(Defects* defects)
{
    if (!defects)
        return -1;
    QanZBufferINT8U white;
    QanZBufferINT8U black;
    if (FetchBytes(1024, kTypeUNDEFINED, white) != 0 || FetchBytes(1025, kTypeUNDEFINED, black) != 0)
        return -1;
    const int32_t width = QanZTiffExif::GetImageWidth(0, false);
    const int32_t height = QanZTiffExif::GetImageLength(0, false);
    if (width < 1 || height < 1)
        return -1;
    int16_t code = defects->Create(width - 1, height - 1, 65536);
    if (code != 0)
        return code;
    const bool big = IsBigEndian();
    code = DecodePixelDefects(defects, white.GetData(), white.GetValidCount(), width, height, big);
    if (code == 0)
        code = DecodePixelDefects(defects, black.GetData(), black.GetValidCount(), width, height, big);
    defects->Sort();
    return code;
}
