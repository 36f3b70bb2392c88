#pragma once
// Nikon NEF files: the sensor data of the raw sub-IFD, uncompressed 12-bit
// (plain or with a filler byte after every 15) or Huffman-coded, full size, with
// the camera data of the Nikon maker note.
#include <cstdint>
#include <memory>
#include <vector>

#include "cam3/qanbh/decompress/QanZDecompressorNikon.h"
#include "qanbtiffmono16bitread/QanBRawReadBase.h"

class QanBRawReadNikonNEF : public QanBRawReadBase {
public:
    static constexpr int32_t kMaxStrips = 256;
    // Packings.
    static constexpr int32_t kPackingPlain = 1;
    static constexpr int32_t kPackingHuffman = 34713;
    static constexpr int32_t kPackingFiller = 34714;

    QanBRawReadNikonNEF() = default;
    ~QanBRawReadNikonNEF() override;

    int16_t Open(QanZStorage* storage, int32_t* width, int32_t* height, const QanZRect* region, int32_t* left,
                 int32_t* top) override;
    int16_t Close() override;
    const uint16_t* ReadLine() override;
    int32_t GetMakerCode() override { return 22; }
    int16_t MakeUpParam(_QanFDevelopParam* record, const QanBRawReadParam& param, int32_t* matrixKind) override;

    // The Huffman decoding of packing 34713 goes through the Nikon decompressor,
    // which this reader creates and opens at the first line.
    virtual int16_t OpenDecompressor();
    virtual int16_t DecodeLine(uint16_t* destination, int32_t count);
    virtual int16_t CloseDecompressor();

    int32_t GetPacking() const { return m_Packing; }
    int32_t GetBytesPerLine() const { return m_BytesPerLine; }

private:
    int32_t m_LineCounter = 0;
    int32_t m_Phase = 0;
    int32_t m_Width = 0;
    int32_t m_Height = 0;
    int32_t m_RowsPerStrip = 0;
    int32_t m_StripCount = 0;
    uint32_t m_StripOffsets[kMaxStrips] = {};
    int32_t m_Packing = kPackingPlain;
    int32_t m_BytesPerLine = 0;
    bool m_bDecompressorOpen = false;
    std::unique_ptr<QanZDecompressorNikon> m_pDecompressor;
    QanBRawReadCameraData m_Camera;
};
