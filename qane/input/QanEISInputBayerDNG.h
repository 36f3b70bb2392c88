#pragma once
// The input of DNG files: the raw image of the file's raw IFD served row by row
// (uncompressed 8 to 16-bit samples, or lossless-JPEG strips and tiles decoded a
// band at a time), every sample through the linearisation table onto the engine's
// 0..4095 scale; colour-filter data as one 16-bit value per site, LinearRaw as
// BGR48. The open fills the RAW information record from the DNG tags: levels,
// exposure, white balance, the dual-illuminant colour model, opcode lens curves
// and the camera tables.
#include <cstdint>
#include <vector>

#include "qane/input/QanEISInputBayerBase.h"
#include "qane/input/QanEJLossLessDecoder.h"
#include "qanbasiclibs/qanz/core/QanZBuffer.h"
#include "qanbasiclibs/qanz/formats/QanZFileFormatChecker.h"

class QanERawInfo;
struct QanERawInfoMatrix;
class QanZMatrix3;
class QanZTiffExifIFD;
class QanZTiffExifKestu;
class QanZTiffExifTorvex;
struct QanERawInfoWB;

class QanEISInputBayerDNG : public QanEISInputBayerBase, public QanZFileFormatChecker {
public:
    static constexpr int32_t kClassId = 2300;
    static constexpr int32_t kPhotometricCFA = 32803;
    static constexpr int32_t kPhotometricLinearRaw = 34892;

    QanEISInputBayerDNG();
    ~QanEISInputBayerDNG() override;

    int32_t GetClassID() override { return kClassId; }
    QanZRect GetValidRect() override { return m_ValidRect; }
    QanZRect GetDefaultCropRect() override { return m_DefaultCropRect; }
    int32_t GetBayerPattern() override { return m_BayerPattern; }
    int32_t GetSensorType() override { return m_SensorType; }
    int32_t GetSensorSubType() override { return m_SensorSubType; }
    int16_t OpenSequentialRead(const QanZRect* area, QanZProgress* progress) override;
    int16_t CloseSequentialRead() override;
    bool IsSequentialOnly() override { return m_Compression == 7; }
    QanEImageServerInput* NewInstance() override;
    int16_t OpenInternal(QanZStorage* storage, int32_t requestedFormat, int32_t* pixelFormat, QanZRect* imageRect,
                         uint16_t black[4], uint16_t white[4], QanEImageInfo* info) override;
    int16_t GetLineInternal(QanZStorage* storage, void* destination, int32_t pixelFormat, const QanZRect* imageRect,
                            const QanZRect* clip, const uint16_t black[4], const uint16_t white[4],
                            int32_t row) override;
    int16_t CloseInternal() override;
    QanEImageServerHolder& ReadEmbeddedImageInternal(QanEImageServerHolder& out, QanZStorage* storage,
                                                    QanZTiffExif* exif, int32_t flags, int32_t minimumSize) override;
    int16_t MakeUpRawInfo(QanERawInfo* record, QanZTiffExif* exif) override;
    // Camera-supplied lens corrections the develop chain must not apply twice, and
    // the Leica M Monochrom tone; 0 (a null record included).
    int16_t AdjustRawReadParam(QanBRawReadParam* param) override;
    // The Leica tone set of the M Monochrom (Typ 246) as the second tone method.
    static int16_t ApplyLeicaMonochromTone(QanBRawReadParam* param, QanEImageInfo* info, QanZTiffExif* leica);
    // The object when it is a Leica maker note (kind 200), else null.
    static QanZTiffExif* AsLeicaMakerNote(QanZTiffExif* exif);

    // The format check: a TIFF header, then a whole DNG structure in the storage
    // (its size into *value).
    QanZFileFormatChecker* NewReader() override;
    QanZString GetFormatName() override;
    int32_t GetHeaderSize() override { return 8; }
    bool CheckHeader(const uint8_t* header) override;
    bool CheckStorage(QanZStorage* storage, int64_t* value) override;
    using QanZFileFormatChecker::CheckStorage;

    // The preview and raw IFDs of a DNG; either output may be null.
    static int16_t FindDNGRawIFD(QanZTiffExifIFD** previewIFD, QanZTiffExifIFD** rawIFD, QanZTiffExif* exif);
    // *linearRaw false for colour-filter data, true for LinearRaw; -1 otherwise.
    static int16_t GetDNGRawKind(QanZTiffExif* exif, bool* linearRaw);
    // Variant -1: -1; otherwise the model text unchanged.
    static int16_t MakeModelName(QanZString& out, int32_t variant, const char* model);
    // UniqueCameraModel of IFD 0; -1 when it does not read as text.
    static int16_t GetUniqueCameraModel(QanZTiffExif* exif, QanZString& out);

    // --- Steps of the open, used by the tests --------------------------------------
    // White levels, linearisation tables (stored value to output value) and black
    // levels on the output scale maxima[] (B, G, R, fourth).
    int16_t ReadWhiteLevels(QanZTiffExifIFD* raw, int32_t format);
    int16_t BuildLinearTables(QanZTiffExifIFD* raw, int32_t format, const uint16_t maxima[4]);
    void ReadBlackLevels(QanERawInfo* record, QanZTiffExifIFD* raw, int32_t format, const uint16_t maxima[4]);
    // The exposure gain from BaselineExposure and the camera corrections.
    void ComputeExposureGain(QanERawInfo* record, QanZTiffExif* exif, QanZTiffExifIFD* main, int32_t format);
    // Sigma mark, Lumia data and the model key.
    void ApplyCameraTables(QanERawInfo* record, QanZTiffExif* exif, QanEImageInfo* info);
    void ReadAsShotWhiteBalance(QanERawInfo* record, QanZTiffExif* exif, QanZTiffExifIFD* main,
                                QanZTiffExifIFD* raw);
    int16_t ReadDNGColorModel(QanERawInfo* record, QanZTiffExifIFD* ifd);
    // Exposure gain and lens flags of the maker's own cameras, then the preset white
    // balance of the compact cameras (maker-note data of the open).
    int16_t ApplyMakerNoteData(QanERawInfo* record, QanZTiffExif* exif, QanZTiffExifTorvex* makerNote);
    // The colour space of Samsung files whose Model names the WB5000/HZ25W (maker-note tag 80).
    static void ReadSamsungColorSpace(QanERawInfo* record, QanZTiffExif* exif);
    // The eight preset white balances of a model-type-2 compact camera; -1 for
    // another model, else the last preset reader's code.
    static int16_t ReadCompactCameraPresetWB(QanERawInfo* record, QanZTiffExifKestu* makerNote);
    // The index 0..5 of a unit name of the maker's interchangeable-unit camera; -1.
    static int32_t FindCameraUnit(const QanZString& uniqueModel);

    // The dual-illuminant calibration of one colour matrix: camera-to-sRGB matrix in
    // the engine's B, G, R order and the white point of the illuminant.
    static int16_t ComputeDNGCalibration(QanERawInfoMatrix* matrix, QanERawInfoWB* white,
                                         const QanZMatrix3& colorMatrix, const QanZMatrix3& calibration,
                                         const QanZMatrix3& analogBalance, int32_t illuminant);
    // Lens curves of the opcode lists of every IFD.
    static int16_t ApplyOpcodeLists(QanERawInfo* record, QanZTiffExif* exif, const QanZRect& imageRect);
    static int16_t ApplyWarpRectilinear(QanERawInfo* record, QanZTiffExif* exif, QanZTiffExifIFD* ifd,
                                        int32_t listNumber, const QanZRect& imageRect);
    static int16_t ApplyFixVignetteRadial(QanERawInfo* record, QanZTiffExif* exif, QanZTiffExifIFD* ifd,
                                          int32_t listNumber);
    // The 2 × 2 pattern moved to an origin at (left, top).
    static int32_t ShiftPattern(int32_t code, int32_t left, int32_t top);

    QanZRect m_ImageRect;
    QanZRect m_ValidRect;
    QanZRect m_DefaultCropRect;
    int32_t m_SensorType = 1;
    int32_t m_BayerPattern = 0;
    int32_t m_Compression = -1;
    int32_t m_Photometric = -1;
    int32_t m_BitsPerSample = 0;
    int32_t m_SamplesPerPixel = 1;
    bool m_bSwapBytes = false;
    bool m_bLosslessJpeg = false;
    int32_t m_RowsPerStrip = 0;
    std::vector<uint32_t> m_StripOffsets;
    std::vector<uint32_t> m_StripByteCounts;
    int32_t m_TileWidth = 0;
    int32_t m_TileLength = 0;
    std::vector<uint32_t> m_TileOffsets;
    std::vector<uint32_t> m_TileByteCounts;
    int32_t m_SensorSubType = 0;
    // Camera type of the maker's own cameras (-1 for other files) and the unit index
    // of the interchangeable-unit camera (-1 none), both found by the open.
    int32_t m_MakerCameraType = -1;
    int32_t m_CameraUnit = -1;
    int32_t m_WhiteLevel[4] = {0, 0, 0, 2147483647};
    QanZBufferINT16U m_LinearTable[3];
    int64_t m_PackedRowBytes = 0;
    QanZBufferINT8U m_PackedRowBuffer;
    std::vector<QanEJLossLessDecoder> m_TileDecoders;
    int32_t m_LastDecodedRow = -1;
    QanZBufferINT8U m_DNGVersion;
    bool m_bMonochrome = false;
    bool m_bComposite = false;
    int32_t m_FrameCount = 0;
    int32_t m_SelectedFrame = 0;
    // First tile column of the decoded band.
    int32_t m_BandFirstColumn = -1;
    std::vector<uint8_t> m_Scratch;

private:
    int16_t ReadUncompressed(QanZStorage* storage, uint16_t* out, int32_t format, int32_t row, int32_t left,
                             int32_t count);
    int16_t ReadLosslessStrip(QanZStorage* storage, uint16_t* out, int32_t format, int32_t row, int32_t left,
                              int32_t count);
    int16_t ReadLosslessTiles(QanZStorage* storage, uint16_t* out, int32_t format, int32_t row, int32_t left,
                              int32_t count);
    int16_t Linearise(uint16_t* values, int32_t format, int32_t count);
    // One byte count per strip or tile offset.
    int16_t CheckDataTables(QanZStorage* storage);
    int32_t DecodeMode(int32_t format) const;
};
