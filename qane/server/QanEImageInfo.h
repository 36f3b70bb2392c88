#pragma once
// The information record that travels with the pixels of an image through a chain
// of image servers: metadata, source format, JPEG quality, orientations, white-
// balance factors, colour profile, lens curves, colour space, resolution, ICC bytes,
// the RAW digest, software and date texts. Inputs fill it when they open a file,
// the develop chain reads the lens data, the outputs take what they write. Records
// are cloned, never shared, between servers; the RAW digest is shared by holder.
#include <cstdint>

#include "cam3/qanbh/jpeg/QanBHJPEGEncoder.h"
#include "qanbasiclibs/qanz/colour/QanZColorProfile.h"
#include "qanbasiclibs/qanz/core/QanZBuffer.h"
#include "qanbasiclibs/qanz/core/QanZObjContainer.h"
#include "qanbasiclibs/qanz/core/QanZObjContents.h"
#include "qanbasiclibs/qanz/core/QanZString.h"
#include "qanbasiclibs/qanz/math/QanZCnvPolyLine.h"

class QanERawInfo;
class QanYPathSpecA;
class QanZTiffExif;

class QanEImageInfo : public QanZObjContents {
public:
    static constexpr int16_t kErrNullArgument = -10007;
    // Bytes booked for a shared RAW digest and for an Exif clone handed to outputs.
    static constexpr unsigned kRawInfoBytes = 28024;
    static constexpr unsigned kTiffExifBytes = 17072;

    QanEImageInfo();
    // Member-wise: a clone of the Exif object, copies of profile, curves, buffer and
    // texts; the RAW digest is shared.
    QanEImageInfo(const QanEImageInfo& other);
    QanEImageInfo& operator=(const QanEImageInfo&) = delete;
    ~QanEImageInfo() override;

    // Makes this record equal to other (the RAW digest shared).
    virtual void CopyFrom(const QanEImageInfo& other);
    // A new copy, null when memory is short.
    virtual QanEImageInfo* Clone() const;
    // 0 for this class; the maker's and the parameter layer's records answer their own.
    virtual int32_t GetInfoKind() const { return 0; }

    virtual QanZTiffExif* GetTiffExif() const { return m_pTiffExif; }
    // Holds a clone of exif (null for null or a failed clone); 0.
    virtual int16_t SetTiffExif(const QanZTiffExif* exif);
    virtual int32_t GetSrcPixelFormat() const { return m_nSrcPixelFormat; }
    virtual int16_t SetSrcPixelFormat(int32_t pixelFormat);
    // -1 and no change for a quality above 100 taken as unsigned (negatives too).
    virtual int16_t SetQuality(int32_t quality);
    virtual int16_t SetJpegQualityRecord(const QanBHJQuantParam* record);
    virtual const QanBHJQuantParam* GetJpegQualityRecord() const { return &m_JpegQuality; }
    virtual int32_t GetJpegQualityMode() const { return m_JpegQuality.m_Mode; }
    virtual int32_t GetQuality() const { return m_JpegQuality.m_Quality; }
    // Each output skipped when null; 0.
    virtual int16_t GetWBGainFactors(double* factorR, double* factorB) const;
    // Both required: kErrNullArgument when either is null.
    virtual int16_t SetWBGainFactors(const double* factorR, const double* factorB);
    virtual double GetReferenceLevel() const { return m_ReferenceLevel; }
    virtual int16_t SetReferenceLevel(const double* level);
    virtual int32_t GetOrientation() const { return m_nOrientation; }
    virtual int16_t SetOrientation(int32_t orientation);
    virtual int32_t GetThumbnailOrientation() const { return m_nThumbnailOrientation; }
    virtual int16_t SetThumbnailOrientation(int32_t orientation);
    virtual int32_t GetOrientation3() const { return m_nOrientation3; }
    virtual int16_t SetOrientation3(int32_t orientation);
    virtual QanZColorProfile* GetColorProfile() { return &m_ColorProfile; }
    // A copy of profile; null resets the embedded profile to its defaults.
    virtual int16_t SetColorProfile(const QanZColorProfile* profile);
    // Below 0: the file's curve. Otherwise a curve of ten points (r, k r²) for
    // r = 0.1 … 1.0 with k = (strength - 0.5) × 0.4, built in the scratch curve.
    virtual const QanZCnvPolyLine* GetDistortionCurve(double strength);
    virtual int16_t SetDistortionCurve(const QanZCnvPolyLine* curve);
    virtual const QanZCnvPolyLine* GetShadingCurve1() const { return &m_ShadingCurve1; }
    virtual const QanZCnvPolyLine* GetShadingCurve2() const { return &m_ShadingCurve2; }
    virtual const QanZCnvPolyLine* GetShadingCurve3() const { return &m_ShadingCurve3; }
    // Each non-null curve is copied, each null one empties its member.
    virtual int16_t SetShadingCurves(const QanZCnvPolyLine* curve1, const QanZCnvPolyLine* curve2,
                                     const QanZCnvPolyLine* curve3);
    virtual double GetShadingValue1() const { return m_ShadingValue1; }
    virtual double GetShadingValue2() const { return m_ShadingValue2; }
    virtual double GetShadingValue3() const { return m_ShadingValue3; }
    virtual int16_t SetShadingValues(double value1, double value2, double value3);
    // -1 not set, 0 sRGB, 1 Adobe RGB.
    virtual int32_t GetColorSpace() const { return m_nColorSpace; }
    virtual int16_t SetColorSpace(int32_t colorSpace);
    // Dots per inch; -1 not set.
    virtual int32_t GetResolution() const { return m_nResolution; }
    virtual int16_t SetResolution(int32_t resolution);
    // The ICC bytes, null when empty.
    virtual const QanZBufferINT8U* GetICCData() const;
    virtual int16_t SetICCData(const QanZBufferINT8U* data);
    // Exif object null, source format -2, quality 95, software text the engine's.
    virtual int16_t Reset();
    virtual int32_t GetValue22() const { return m_nValue22; }
    virtual int16_t SetValue22(int32_t value);
    virtual uint8_t GetFlag1() const { return m_bFlag1; }
    virtual uint8_t GetFlag2() const { return m_bFlag2; }
    virtual uint8_t GetFlag3() const { return m_bFlag3; }
    virtual int16_t SetFlag1(int32_t value);
    virtual int16_t SetFlag2(int32_t value);
    virtual int16_t SetFlag3(int32_t value);
    // The texts, null when empty; null sets empty.
    virtual const char* GetSoftware() const;
    virtual int16_t SetSoftware(const char* text);
    virtual const char* GetDateTime() const;
    virtual int16_t SetDateTime(const char* text);
    virtual int32_t GetOutputOrientation() const { return m_nOutputOrientation; }
    virtual int16_t SetOutputOrientation(int32_t orientation);
    // Told the path of the file an input opens; nothing here.
    virtual int16_t SetSourcePath(const char* path);
    virtual int16_t SetSourcePathSpec(const QanYPathSpecA& path);
    // Takes over what the held Exif object says: orientation (both), colour
    // profile, ICC bytes and, when not set yet, the colour space; 0.
    virtual int16_t ImportFromTiffExif();
    // Writes Software, DateTime (now when empty), the output orientation and the
    // ICC bytes into exif, making IFD 0 when it has none; -1 for null.
    virtual int16_t ExportToTiffExif(QanZTiffExif* exif);
    // A clone of the held Exif object with ExportToTiffExif applied, shared into
    // holder on success; -1 without an Exif object or when the clone fails.
    virtual int16_t MakeExifForOutput(QanZObjContainer<QanZTiffExif>& holder);

    // The metadata an output writes: fills the fresh model exif (the base exports
    // its texts, orientation and ICC bytes into it); -1 for null.
    virtual int16_t MakeUpTiffExif(QanZTiffExif* exif);
    // A clone of the held Exif object into holder (left empty without one); 0, -1
    // when the clone fails.
    virtual int16_t GetTiffExifCopy(QanZObjContainer<QanZTiffExif>& holder);
    // The output format code an output uses for format -3; -2 (from the pixel
    // format) unless set.
    virtual int32_t GetFormatCode() const { return m_nFormatCode; }
    virtual int16_t SetFormatCode(int32_t code);

    // The shared RAW digest, null when none.
    QanERawInfo* GetRawInfo() const;
    // Shares a clone of digest (null empties the holder); 0, -1 when the clone fails.
    int16_t SetRawInfo(const QanERawInfo* digest);

    QanZTiffExif* m_pTiffExif = nullptr;
    int32_t m_nSrcPixelFormat = -2;
    QanBHJQuantParam m_JpegQuality;
    int32_t m_nOrientation = 1;
    int32_t m_nThumbnailOrientation = 1;
    int32_t m_nOrientation3 = 1;
    double m_WBGainFactorR = 1.0;
    double m_WBGainFactorB = 1.0;
    double m_ReferenceLevel = 1.0;
    QanZColorProfile m_ColorProfile;
    QanZCnvPolyLine m_FileDistortionCurve;
    QanZCnvPolyLine m_GeneratedDistortionCurve;
    QanZCnvPolyLine m_ShadingCurve1;
    QanZCnvPolyLine m_ShadingCurve2;
    QanZCnvPolyLine m_ShadingCurve3;
    double m_ShadingValue1 = 21.6;
    double m_ShadingValue2 = 35.0;
    double m_ShadingValue3 = 35.0;
    int32_t m_nColorSpace = -1;
    int32_t m_nResolution = -1;
    QanZBufferINT8U m_ICCData;
    QanZObjContainer<QanERawInfo> m_spRawInfo;
    int32_t m_nValue22 = 1;
    uint8_t m_bFlag1 = 0;
    uint8_t m_bFlag2 = 0;
    uint8_t m_bFlag3 = 0;
    QanZString m_Software;
    QanZString m_DateTime;
    int32_t m_nOutputOrientation = 1;
    int32_t m_nFormatCode = -2;

private:
    static void CopyCurve(QanZCnvPolyLine& to, const QanZCnvPolyLine* from);
    void ResetColorProfile();
};
