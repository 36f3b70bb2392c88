#pragma once
// The raw read host: turns one camera RAW file into developed lines. It opens the
// file through the per-maker reader of a maker code, prepares the line
// developer's parameter block from the camera family's defaults and the user's
// settings, starts the developer with a callback that feeds it raw lines, and
// hands out developed lines one at a time. For the maker's own format it can serve
// the embedded preview instead. A host serves one thread at a time.
#include <cstdint>
#include <memory>

#include "qanbasiclibs/qanz/colour/QanZColorProfile.h"
#include "qanbasiclibs/qanz/core/QanZRect.h"
#include "qanbasiclibs/qanz/core/QanZStDeleter.h"
#include "qanbtiffmono16bitread/QanBRawReadScreenNail.h"
#include "qanf/develop/QanFDevelop.h"

class QanBRawReadBase;
class QanBRawReadParam;
class QanZProgress;
class QanZStorage;
class QanZStorageFile;
class QanZTccb;

// Type definitions of the raw read host; no data.
class QanBRawReadTypeDefine {
public:
    // Maker codes: the camera family a raw reader understands.
    static constexpr int32_t kMakerNikonD1 = 21;
    static constexpr int32_t kMakerNikonNEF = 22;
    static constexpr int32_t kMakerFuji = 30;
    static constexpr int32_t kMakerTorvex = 40;
    static constexpr int32_t kMakerTorvex1 = 41;
    static constexpr int32_t kMakerTorvexVXR = 42;
    static constexpr int32_t kMakerMamiya = 50;
    static constexpr int32_t kMakerMamiya1 = 51;
    static constexpr int32_t kMakerMamiya2 = 52;
    static constexpr int32_t kMakerMamiya3 = 53;
    static constexpr int32_t kMakerOlympus = 60;
    static constexpr int32_t kMakerOlympusORF = 61;
    static constexpr int32_t kMakerKyocera = 70;
    static constexpr int32_t kMakerKyocera16 = 72;
    static constexpr int32_t kMakerKyocera16Def = 73;
    static constexpr int32_t kMakerKyoceraCalibration = 74;
    static constexpr int32_t kMakerSanyo = 80;
    static constexpr int32_t kMakerCheez = 90;
    static constexpr int32_t kMakerChinon = 100;
    static constexpr int32_t kMakerChinon1 = 101;
    static constexpr int32_t kMakerPanasonic0 = 200;
    static constexpr int32_t kMakerMinoltaMRW = 210;
    static constexpr int32_t kMakerCanonCRW = 220;
    static constexpr int32_t kMakerRGB = 1000;

    // Result codes.
    static constexpr int16_t kErrArgument = -10007;
};

class QanBRawReadHost : public QanBRawReadTypeDefine {
public:
    // Diagnostic mode of the parameter record that serves the embedded preview.
    static constexpr int32_t kDiagScreenNail = 100;

    QanBRawReadHost();
    virtual ~QanBRawReadHost();
    QanBRawReadHost(const QanBRawReadHost&) = delete;
    QanBRawReadHost& operator=(const QanBRawReadHost&) = delete;

    // A develop with a few simple values in place of a record; see Develop.
    virtual int16_t DevelopSimple(QanZStorage* storage, bool ownsStorage, int32_t makerCode, int32_t* width,
                                  int32_t* height, double brightness, double wbR, double wbB, bool scanRS1,
                                  bool scanRS2, double* rs1, double* rs2, int32_t halfResolutionFact,
                                  bool darkCorrect, int32_t colourSpaceChoice, int32_t* toneIndex,
                                  bool stitchCorrect, bool wbAbsolute, bool brightnessAbsolute);
    // OpenByPath with the simple values of DevelopSimple; maker code -1 takes it
    // from the path's pseudo-extension.
    virtual int16_t OpenByPathSimple(const char* path, int32_t* width, int32_t* height, double brightness,
                                     double wbR, double wbB, bool scanRS1, bool scanRS2, double* rs1, double* rs2,
                                     int32_t makerCode, int32_t halfResolutionFact, bool darkCorrect,
                                     int32_t colourSpaceChoice, int32_t* toneIndex, bool stitchCorrect,
                                     bool wbAbsolute, bool brightnessAbsolute);
    // Opens storage with the reader of makerCode, prepares the develop and starts
    // the developer. area (developed coordinates, right and bottom exclusive) or
    // null for the whole frame. Every out-pointer may be null.
    virtual int16_t Develop(QanZStorage* storage, bool ownsStorage, const QanBRawReadParam& param, int32_t makerCode,
                            int32_t* width, int32_t* height, int32_t* toneIndex, bool scanRS1, bool scanRS2,
                            double* rs1, double* rs2, const QanZRect* area, int32_t* left, int32_t* top);
    // Opens the file of path for reading and develops it; maker code -1 takes it
    // from the path's pseudo-extension (-10007 when it has none).
    virtual int16_t OpenByPath(const char* path, const QanBRawReadParam& param, int32_t makerCode, int32_t* width,
                               int32_t* height, int32_t* toneIndex, bool scanRS1, bool scanRS2, double* rs1,
                               double* rs2);
    // Ends the current develop; 0.
    virtual int16_t Close();
    // The next developed line: width pixels of three 8-bit samples and 255.
    virtual const uint8_t* ReadLine();
    // The same line as four 16-bit samples; null in screen-nail mode.
    virtual const uint16_t* ReadRawLine();
    // -1 when no raw reader is open.
    virtual int16_t GetSize(int32_t* width, int32_t* height);

    // Whole files into a TCCB (4 or 8 bytes per pixel): 0, -1, or 1 when the
    // progress reports a cancel.
    int16_t OpenByPathSimpleToTccb(QanZTccb* tccb, const char* path, double brightness, double wbR, double wbB,
                                   bool scanRS1, bool scanRS2, double* rs1, double* rs2, int32_t makerCode,
                                   int32_t halfResolutionFact, bool darkCorrect, int32_t colourSpaceChoice,
                                   int32_t* toneIndex, bool stitchCorrect, bool wbAbsolute, bool brightnessAbsolute,
                                   QanZProgress* progress);
    int16_t OpenByPathToTccb(QanZTccb* tccb, const char* path, const QanBRawReadParam& param, int32_t makerCode,
                             int32_t* toneIndex, bool scanRS1, bool scanRS2, double* rs1, double* rs2,
                             QanZProgress* progress);

    // The maker code of a path's pseudo-extension; -1 for none. ".rgb" and
    // ".torvex_raw1" are known only to the entry points that take a record.
    static int32_t MakerCodeFromPath(const char* path, bool recordEntry);
    // A requested area (developed coordinates) as the reader is asked for it: in
    // sensor coordinates, with the margin the developer's neighbourhoods need.
    static QanZRect WidenArea(const QanZRect& area, int32_t factor);
    // The per-maker reader of a maker code, or null for a code without one.
    static QanBRawReadBase* CreateReader(int32_t makerCode);
    // The file of path opened for reading, or the open's code (-10007 for no path).
    static int16_t OpenReadStorage(const char* path, std::unique_ptr<QanZStorageFile>* out);

    // --- Line callbacks of the developer --------------------------------------------------
    static int16_t FeedRawLine(void* host, void* destination);
    static int16_t FeedRawLineForScan(void* host, void* destination);

    // --- Per-maker set-ups of the developer's block -----------------------------------------
    // GainSample2 = b, GainSample0 = c, Gain = a, then the set-up of the maker
    // code: 0, or -1 for a code without a set-up or a family whose calibration
    // data is missing.
    static int16_t SetUpDevelopParam(QanBRawReadHost* host, _QanFDevelopParam* record, double a, double b, double c,
                                     int32_t colourFlag, int32_t toneIndex, int32_t makerCode);
    static int16_t SetUpNikonD1(QanBRawReadHost* host, _QanFDevelopParam* record, double a, double b, double c);
    static int16_t SetUpFuji(QanBRawReadHost* host, _QanFDevelopParam* record, double a, double b, double c);
    static int16_t SetUpTorvex(QanBRawReadHost* host, _QanFDevelopParam* record, double a, double b, double c);
    static int16_t SetUpTorvex1(QanBRawReadHost* host, _QanFDevelopParam* record, double a, double b, double c);
    static int16_t SetUpTorvexVXR(QanBRawReadHost* host, _QanFDevelopParam* record, double a, double b, double c);
    static int16_t SetUpMamiya(QanBRawReadHost* host, _QanFDevelopParam* record, double a, double b, double c);
    static int16_t SetUpMamiya1(QanBRawReadHost* host, _QanFDevelopParam* record, double a, double b, double c);
    static int16_t SetUpMamiya23(QanBRawReadHost* host, _QanFDevelopParam* record, double a, double b, double c);
    static int16_t SetUpOlympus(QanBRawReadHost* host, _QanFDevelopParam* record, double a, double b, double c);
    static int16_t SetUpOlympusORF(QanBRawReadHost* host, _QanFDevelopParam* record, double a, double b, double c,
                                   int32_t toneIndex);
    static int16_t SetUpKyocera(QanBRawReadHost* host, _QanFDevelopParam* record, double a, double b, double c,
                                int32_t colourFlag, int32_t toneIndex);
    static int16_t SetUpKyocera16(QanBRawReadHost* host, _QanFDevelopParam* record, double a, double b, double c);
    static int16_t SetUpSanyo(QanBRawReadHost* host, _QanFDevelopParam* record, double a, double b, double c);
    static int16_t SetUpCheez(QanBRawReadHost* host, _QanFDevelopParam* record, double a, double b, double c);
    static int16_t SetUpChinon(QanBRawReadHost* host, _QanFDevelopParam* record, double a, double b, double c);
    static int16_t SetUpChinon1(QanBRawReadHost* host, _QanFDevelopParam* record, double a, double b, double c);
    static int16_t SetUpPanasonic0(QanBRawReadHost* host, _QanFDevelopParam* record, double a, double b, double c);

    // --- White balance from a colour -------------------------------------------------------
    // Factors that make a developed colour (bitsPerPixel 32: 0 .. 255, 64: 0 ..
    // 65535) neutral. -10007 for another pixel size; the set-up's or the
    // mapping's code.
    static int16_t CalcWBFromColor(QanBRawReadHost* host, int32_t makerCode, double col0, double col1, double col2,
                                   int32_t bitsPerPixel, const QanBRawReadParam& param, int32_t toneIndex,
                                   double* wbR, double* wbB);
    static int16_t CalcWBFromColorSimple(QanBRawReadHost* host, int32_t makerCode, double col0, double col1,
                                         double col2, int32_t bitsPerPixel, double wbR, double wbB, int32_t colourFlag,
                                         int32_t toneIndex, double* outR, double* outB);
    static int16_t CalcWBFromColorKyocera(QanBRawReadHost* host, double col0, double col1, double col2,
                                          int32_t bitsPerPixel, const QanBRawReadParam& param, int32_t toneIndex,
                                          double* wbR, double* wbB);
    static int16_t CalcWBFromColorSimpleKyocera(QanBRawReadHost* host, double col0, double col1, double col2,
                                                int32_t bitsPerPixel, double wbR, double wbB, int32_t colourFlag,
                                                int32_t toneIndex, double* outR, double* outB);
    // The mean colour of the 6 x 6 square around point (x in the low half, y in
    // the high half) of a developed 32- or 64-bit image, turned into factors by
    // CalcWBFromColorSimple. -1 for another pixel size or no usable pixel.
    static int16_t CalcWBFromTccbPoint(QanBRawReadHost* host, int32_t makerCode, QanZTccb* image, uint64_t point,
                                       double wbR, double wbB, int32_t colourFlag, int32_t toneIndex, double* outR,
                                       double* outB);
    static int16_t CalcWBFromTccbPointKyocera(QanBRawReadHost* host, QanZTccb* image, uint64_t point, double wbR,
                                              double wbB, int32_t colourFlag, int32_t toneIndex, double* outR,
                                              double* outB);

    // --- Calibration -----------------------------------------------------------------------------
    // The dark, defect and stitch calibration of one camera type and the host's
    // colour calibration text; see the .cpp.
    static int16_t DevelopFiles(QanBRawReadHost* host, bool applyMode, const char* defectFile,
                                const char* stitchFile, const char* levelFile, const char* rawFile0,
                                const char* rawFile9, const char* rawFile10, const char* rawFile11,
                                const char* rawFile3, const char* rawFile4, const char* rawFile5,
                                const char* rawFile6, const char* rawFile7, const char* rawFile8,
                                const char* calibrationText, bool withSteps3to8, bool withSteps9to11);
    // "MATRIX=" and "TONE=" sections into the host: 0 when both matrices and the
    // four tone tables were read, -1 otherwise (what was read stays loaded).
    static int16_t ReadCalibrationText(QanBRawReadHost* host, QanZStorage* storage);

    // Results of the last develop.
    double GainR = 1.0;
    double GainB = 1.0;
    double BrightnessFactor = 1.0;

    // --- Members read by the set-ups, the calibration and the inputs ----------------------------
    QanBRawReadBase* m_pReader = nullptr;
    QanZStDeleter<QanZStorage> m_Storage;
    QanFDevelop* m_pDevelop = nullptr;
    // One developed line, four 16-bit samples per pixel (or four bytes).
    uint16_t* m_pLine = nullptr;
    int32_t m_Width = 0;
    int32_t m_Height = 0;
    int32_t m_Left = 0;
    int32_t m_Top = 0;
    int32_t m_LineCount = 0;
    _QanFImageInfo m_Frame;
    _QanFDevelopDefectParam* m_pCalibration = nullptr;
    bool m_bOwnsStorage = false;
    _QanFShotInfo m_ShotInfo;
    bool m_bShotInfoValid = false;
    uint16_t m_ToneTables[4][4096] = {};
    bool m_bToneTablesLoaded = false;
    QanZMatrix3 m_Matrices[2];
    bool m_bMatricesLoaded = false;
    uint16_t m_BlackLevels[4] = {0, 0, 0, 0};
    bool m_bBlackLevelsValid = false;
    int32_t m_WhiteLevel = 4095;
    QanZColorProfile m_ColorProfile;
    int32_t m_MatrixKind = -1;
    QanBRawReadScreenNail m_ScreenNail;
    bool m_bScreenNailMode = false;

private:
    // Set when the last Develop put its storage into the holder: from then on the
    // holder deletes an owned storage, also when Develop fails.
    bool m_bStorageTaken = false;
    // Step 13 of Develop: the host's own set-up with the user's settings.
    int16_t PrepareRecord(_QanFDevelopParam* record, const QanBRawReadParam& param, int32_t makerCode,
                          int32_t* toneIndex);
    int16_t WholeFileToTccb(QanZTccb* tccb, int32_t width, int32_t height, QanZProgress* progress);
};

// 16 values written as "0x" hexadecimal numbers anywhere in a line: 0 when all 16
// were read, -1 otherwise (the ones read are stored).
int16_t ParseHexLine(uint16_t destination[16], const char* line);

// --- Shooting-value display texts -------------------------------------------------------------
// The sensitivity of an index of the third-stop scale (13 is ISO 100); -1 for
// index 0 and outside 0 .. 33.
int32_t RawIsoFromIndex(int32_t index);
// The display text of the nearest exposure time ("1/250", "2.5") into out, which
// holds at least 8 bytes. 0, or -1 for a null buffer.
int16_t RawExposureTimeText(char* out, double seconds);
// The display text ("5.6") of the f-number of an APEX aperture value into out,
// which holds at least 8 bytes. 0, or -1 for a null buffer.
int16_t RawApertureText(char* out, double apertureValue);
