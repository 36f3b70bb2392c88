#pragma once
// Olympus ORF files: strips of IFD 0 in four sample packings, interleaved fields,
// a crop region and the colour-filter phase; the develop block from the camera's
// white balance, colour matrix, black levels, sensitivity and tone choice.
#include <cstdint>
#include <vector>

#include "qanbasiclibs/qanz/makernote/QanZTiffExifOlympus.h"
#include "qanbtiffmono16bitread/QanBRawReadBase.h"

class QanBRawReadOlympusORF : public QanBRawReadBase {
public:
    static constexpr int32_t kMaxStrips = 256;
    // Packing of 12-bit little-endian samples with a filler byte after ten.
    static constexpr int32_t kPackingFiller = 2;

    QanBRawReadOlympusORF() = default;
    ~QanBRawReadOlympusORF() override;

    int16_t Open(QanZStorage* storage, int32_t* width, int32_t* height, const QanZRect* region, int32_t* left,
                 int32_t* top) override;
    int16_t Close() override;
    const uint16_t* ReadLine() override;
    int16_t GetValidSize(int32_t* width, int32_t* height) override;
    int16_t GetRawSize(int32_t* width, int32_t* height) override;
    int32_t GetMakerCode() override { return 61; }
    int16_t MakeUpParam(_QanFDevelopParam* record, const QanBRawReadParam& param, int32_t* matrixKind) override;

    // 2^(valid bits) - 1: the sensor's white level.
    int32_t GetWhiteMask() const { return m_WhiteMask; }

private:
    bool AllocateBuffers();
    int64_t RawLineBytes() const;

    int32_t m_LineCounter = 0;
    int32_t m_RawWidth = 0;
    int32_t m_RawHeight = 0;
    int32_t m_RowsPerStrip = 0;
    int32_t m_StripCount = 0;
    uint32_t m_StripOffsets[kMaxStrips] = {};
    int32_t m_BitsPerSample = 0;
    int32_t m_ValidBits = 10;
    int32_t m_Shift = 0;
    int32_t m_WhiteMask = 1023;
    bool m_bBigEndian = false;
    int32_t m_Packing = 1;
    int32_t m_Interleave = 1;
    int32_t m_Phase = 0;
    double m_GainR = 1.0;
    double m_GainB = 1.0;
    double m_Brightness = 1.0;
    QanZMatrix3 m_Matrix = QanZMatrix3::Unit();
    uint16_t m_BlackLevels[4] = {0, 0, 0, 0};
    uint16_t m_ToneIndex = 1;
    int32_t m_ISO = 100;
    QanZRect m_Valid;
    // The camera's tone curves; kept for MakeUpParam.
    QanZTiffExifOlympus m_Exif;
};
