#pragma once
// The maker's image information: besides the base record it states how the image
// was developed (camera-settings values applied) and how it is being saved
// (quality level, size, trimming, source kind, the source RAW file's embedded
// JPEG). MakeUpTiffExif turns those values into the maker's maker-note tags and
// the matching Exif tags of the written file; MakeUpDcfJpegExif makes a model
// into that of a DCF camera JPEG (output modes 2 and 3, and the save of a RAW
// file's embedded preview).
#include <cstdint>

#include "qane/server/QanEImageInfo.h"
#include "qanbasiclibs/qanz/core/QanZBuffer.h"
#include "qanbasiclibs/qanz/metadata/QanZTiffExifIFD.h"

class QanZTiffExif;
class QanZTiffExifTorvex;

class QanETorvexImageInfo : public QanEImageInfo {
public:
    static constexpr int32_t kInfoKind = 2;
    // Length of the custom-image record (maker-note tag 583).
    static constexpr int32_t kCustomImageBytes = 48;

    QanETorvexImageInfo();
    // From a base record: its copy, then the defaults, except hue code 0xFFFF and
    // toning colour 0.
    explicit QanETorvexImageInfo(const QanEImageInfo& base);
    QanETorvexImageInfo(const QanETorvexImageInfo& other);
    ~QanETorvexImageInfo() override = default;

    QanEImageInfo* Clone() const override;
    int32_t GetInfoKind() const override { return kInfoKind; }
    // The base, then the maker's composition.
    int16_t MakeUpTiffExif(QanZTiffExif* exif) override;

    // The base CopyFrom, then every maker field of other (which must be of this
    // class; -1 otherwise).
    virtual int16_t CopyAllFrom(const QanEImageInfo& other);
    virtual bool IsDevelopInfoValid() const { return m_bHasDevelopInfo != 0; }
    virtual int16_t SetDevelopInfoValid(bool valid);
    virtual bool IsSaturationValid() const { return m_bSaturationValid != 0; }
    virtual int16_t SetSaturationValid(bool valid);
    virtual int32_t GetSaturation() const { return m_nSaturation; }
    virtual int16_t SetSaturation(int32_t v);
    virtual int32_t GetContrast() const { return m_nContrast; }
    virtual int16_t SetContrast(int32_t v);
    virtual int32_t GetSharpness() const { return m_nSharpness; }
    virtual int16_t SetSharpness(int32_t v);
    virtual int32_t GetHueCode() const { return m_nHueCode; }
    virtual int16_t SetHueCode(int32_t v);
    virtual int32_t GetToningCode() const { return m_nToningCode; }
    virtual int16_t SetToningCode(int32_t v);
    virtual int32_t GetToningColor() const { return m_nToningColor; }
    virtual int16_t SetToningColor(int32_t v);
    // The applied flag; the outputs given are filled.
    virtual bool GetShadowCorrection(int32_t* tableNo, double* factor, bool* cameraSetting) const;
    virtual int16_t SetShadowCorrection(bool applied, int32_t tableNo, double factor, bool cameraSetting);
    virtual int16_t GetContrastDetail(int16_t* key, uint8_t* enhance, int16_t* hilight, int16_t* shadow) const;
    virtual int16_t SetContrastDetail(int16_t key, uint8_t enhance, int16_t hilight, int16_t shadow);
    // The mode; the engine-AWB flag into *engineAWB when given.
    virtual int32_t GetWhiteBalance(bool* engineAWB) const;
    virtual int16_t SetWhiteBalance(int32_t mode, bool engineAWB);
    virtual int16_t SetExposureBias(double ev);
    virtual double GetExposureBias() const { return m_fExposureBiasEV; }
    virtual int16_t SetWBColorTemp(double kelvin);
    virtual double GetWBColorTemp() const { return m_fWBColorTemp; }
    virtual int16_t SetWBCTShift(double v);
    virtual double GetWBCTShift() const { return m_fWBCTShift; }
    virtual int16_t SetWBCCShift(double v);
    virtual double GetWBCCShift() const { return m_fWBCCShift; }
    virtual int16_t SetModePrmNo(int32_t v);
    virtual int32_t GetModePrmNo() const { return m_nModePrmNo; }
    virtual int16_t SetQualityLevel(int32_t v);
    virtual int32_t GetQualityLevel() const { return m_nQualityLevel; }
    virtual int16_t SetSizeVariant(int32_t v);
    virtual int32_t GetSizeVariant() const { return m_nSizeVariant; }
    // Packed sizes: width in the low 32 bits, height in the high 32 bits.
    virtual int16_t SetOutputSize(int64_t size);
    virtual int16_t GetOutputSize(int64_t* size) const;
    virtual int16_t SetOutputSize2(int64_t size);
    virtual int16_t GetOutputSize2(int64_t* size) const;
    // Both within -14..14, else -1 and nothing changes.
    virtual int16_t SetWBAdjustment(int32_t red, int32_t blue);
    virtual int32_t GetWBRAdjustment() const { return m_nWBRAdjustment; }
    virtual int32_t GetWBBAdjustment() const { return m_nWBBAdjustment; }
    virtual int16_t SetFilterEffect(int32_t v);
    virtual int32_t GetFilterEffect() const { return m_nFilterEffect; }
    virtual int16_t SetCrossProcess(int32_t v);
    virtual int32_t GetCrossProcess() const { return m_nCrossProcess; }
    virtual int16_t SetDistortionCorr(bool on);
    virtual bool GetDistortionCorr() const { return m_bDistortionCorr != 0; }
    virtual int16_t SetLateralCACorr(bool on);
    virtual bool GetLateralCACorr() const { return m_bLateralCACorr != 0; }
    virtual int16_t SetLensCorrByte2Mode(int32_t v);
    virtual int32_t GetLensCorrByte2Mode() const { return m_nLensCorrByte2Mode; }
    virtual int32_t GetHostLevel() const { return m_nHostLevel; }
    virtual int16_t SetHostLevel(int32_t v);
    virtual bool GetStripDevelopTags() const { return m_bStripDevelopTags != 0; }
    virtual int16_t SetStripDevelopTags(bool on);
    virtual bool IsTrimmed() const { return m_bTrimmed != 0; }
    virtual int16_t SetTrimmed(bool on);
    virtual int32_t GetSourceKind() const { return m_nSourceKind; }
    virtual int16_t SetSourceKind(int32_t v);
    virtual bool HasSourceJpeg() const { return m_bHasSourceJpeg != 0; }
    // The flag with copies of the bytes (null: none) and of the IFD; -1 when
    // memory runs out.
    virtual int16_t SetSourceJpeg(bool flag, const QanZBufferINT8U* bytes, const QanZTiffExifIFD& ifd);

    // --- Composition rules --------------------------------------------------------
    // The maker's image-size code of a packed size: the table's code, + 0x8000
    // for a size turned upright, 0xFFFF for another size.
    static int32_t CalcImageSizeCode(int64_t packedSize);
    // The quality code of a save (tag 8) for a source maker note (or none).
    static int32_t CalcQualityCode(const QanETorvexImageInfo& info, QanZTiffExifTorvex* makerNote);
    // Maker-note and Exif codes of a saturation, contrast or sharpness step.
    static int32_t MakerStepCode(int32_t step);
    static int32_t ExifStepCode(int32_t step);
    // The maker's tag-25 code of a white-balance mode; sourceCode for mode 0.
    static int32_t WhiteBalanceCode(int32_t mode, bool engineAWB, int32_t sourceCode);
    // Image-tone code, second byte of tag 91 and scene capture type of a mode.
    static void ModeTable(int32_t mode, int32_t* tone, int32_t* tag91, int32_t* scene);
    // The hue step of a hue code (0 above 12) and the toning step of a toning
    // code (0 above 8).
    static int32_t HueCodeToStep(int32_t code);
    static int32_t ToningCodeToStep(int32_t code);
    // The code of a lens-correction selector: 9 for 1 and 4, 3 for 2, 5 for 3,
    // 13 for 5, else 0.
    static int32_t LensSelectorCode(int32_t selector);
    // The four bytes of a custom filter: flags, |w2|, |w1|, |w0|.
    static void PackCustomFilter(const int32_t weights[3], uint8_t out[4]);

    // The colour information of maker-note tag 546: eight coefficients and two
    // fine adjustments, the defaults when the tag is missing or short (0 in both
    // cases). With convert, older scales are brought to the current one.
    static int16_t ReadColorInfo(QanZTiffExif* makerNote, bool convert, double values[8], int8_t adjust[2]);

    // The DCF camera-JPEG composition; the result of the base make-up.
    int16_t MakeUpDcfJpegExif(QanZTiffExif* model, const QanZBufferINT8U* preview, const QanZBufferINT8U* thumbnail,
                              int32_t width, int32_t height);

    uint8_t m_bHasDevelopInfo = 0;
    uint8_t m_bSaturationValid = 1;
    int32_t m_nSaturation = 0;
    int32_t m_nContrast = 0;
    int32_t m_nSharpness = 0;
    int32_t m_nHueCode = 1;
    int32_t m_nToningCode = 0xFFFF;
    int32_t m_nToningColor = 0xFFFF;
    uint8_t m_bEngineAWB = 0;
    int32_t m_nWhiteBalanceMode = 0;
    double m_fExposureBiasEV = 0.0;
    double m_fWBColorTemp = 0.0;
    double m_fWBCTShift = 0.0;
    double m_fWBCCShift = 0.0;
    int32_t m_nHostLevel = 1;
    uint8_t m_bStripDevelopTags = 0;
    int32_t m_nModePrmNo = -1;
    int32_t m_nFilterEffect = -1;
    int32_t m_CustomFilter[3] = {0, 0, 0};
    int32_t m_nQualityLevel = 5;
    int32_t m_nSizeVariant = 0;
    int64_t m_OutputSize = -1;
    int64_t m_OutputSize2 = -1;
    uint8_t m_bTrimmed = 0;
    int32_t m_nSourceKind = 0;
    uint8_t m_bHasSourceJpeg = 0;
    QanZBufferINT8U m_SourceJpeg;
    QanZTiffExifIFD m_SourceJpegIFD;
    int32_t m_nWBRAdjustment = 0;
    int32_t m_nWBBAdjustment = 0;
    uint8_t m_bShadowCorrCamera = 1;
    uint8_t m_bShadowCorrect = 0;
    int32_t m_nShadowCorrTblNo = 0;
    double m_fShadowCorrFactor = 1.0;
    int16_t m_nKey = 0;
    uint8_t m_nContEnhance = 0;
    int16_t m_nContHilight = 0;
    int16_t m_nContShadow = 0;
    int32_t m_nCrossProcess = 0;
    uint8_t m_bDistortionCorr = 1;
    uint8_t m_bLateralCACorr = 1;
    int32_t m_nLensCorrByte2Mode = -1;
    int32_t m_nLensCorrByte3Mode = -1;
    int32_t m_nLensCorrByte3Flag = -1;
    int32_t m_nMultiShotFlag = 0;
    int32_t m_nMultiShotVariant = 0;
    int32_t m_nFineSharpness = 0;
    int32_t m_nFineSharpness2 = 0;
    int32_t m_nOutputMode = 0;

private:
    void CopyMakerFields(const QanETorvexImageInfo& other);
    // Steps of MakeUpTiffExif with a maker note.
    int16_t ComposeMakerNote(QanZTiffExifTorvex* maker, bool* customWritten);
    void ComposeDevelopTags(QanZTiffExifTorvex* maker, bool customWritten, bool colorInfoRead,
                            const double colorInfo[8]);
};
