#pragma once
// The base of every input that serves camera sensor data for development (DNG,
// other makers' RAW readers, the generic and chart inputs). It fixes the first
// steps of opening: the pixel format (17 Bayer by default, 16 or 48 on request),
// default black and white levels, the file's metadata read with the attached
// reader, and the RAW information record; and the white-level correction of files
// whose metadata carry an exposure gain.
#include <cstdint>

#include "qane/input/QanEISInput.h"

class QanERawInfo;

class QanEISInputBayerBase : public QanEImageServerInputStorage {
public:
    QanEISInputBayerBase() = default;
    ~QanEISInputBayerBase() override = default;

    int32_t GetSensorSubType() override { return 0; }
    int16_t GetLine(void* row) override;
    bool IsSequentialOnly() override { return false; }
    // The scale computed by the open; false when the file takes none.
    bool GetWhiteLevelScale(double* out) override;
    int16_t OpenImage(QanZStorage* storage, int32_t pixelFormat) override;
    int16_t OpenInternal(QanZStorage* storage, int32_t requestedFormat, int32_t* pixelFormat, QanZRect* imageRect,
                         uint16_t black[4], uint16_t white[4], QanEImageInfo* info) override;

    // 0: no scale for this file; 1: the reader's own scale written to out; any other
    // value: derive it from the exposure gain (the base writes 1.0 and returns 2).
    virtual int32_t CalcWhiteLevelScale(double* out);
    // Reader-specific information that needs only the metadata; -1 for a null record.
    virtual int16_t MakeUpRawInfo(QanERawInfo* record, QanZTiffExif* exif);

    // Colour space, embedded profile (develop inputs 2310 and 2320 only), noise
    // model and user comment from the metadata; -1 when either pointer is null.
    static int16_t FillRawInfoColor(QanERawInfo* record, QanZTiffExif* exif, int32_t classId);
    // ceil(x - 1e-10) limited to 0..65535.
    static int32_t RoundPixelValue(double x);

    double m_WhiteLevelScale = 1.0;
    bool m_bWhiteLevelScaleValid = true;
};
