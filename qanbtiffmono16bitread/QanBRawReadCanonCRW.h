#pragma once
// Canon CRW files: the CIFF raw data decoded row by row through the Canon
// Huffman decompressor, full size, with neutral camera data.
#include <cstdint>
#include <memory>
#include <vector>

#include "qanbasiclibs/qanz/makernote/QanZDecompressorCanon.h"
#include "qanbasiclibs/qanz/makernote/QanZTiffExifCanon.h"
#include "qanbtiffmono16bitread/QanBRawReadBase.h"

class QanBRawReadCanonCRW : public QanBRawReadBase {
public:
    QanBRawReadCanonCRW() = default;
    ~QanBRawReadCanonCRW() override;

    int16_t Open(QanZStorage* storage, int32_t* width, int32_t* height, const QanZRect* region, int32_t* left,
                 int32_t* top) override;
    int16_t Close() override;
    const uint16_t* ReadLine() override;
    int32_t GetMakerCode() override { return 220; }
    int16_t MakeUpParam(_QanFDevelopParam* record, const QanBRawReadParam& param, int32_t* matrixKind) override;

    virtual int16_t OpenDecompressor();
    virtual int16_t DecodeLine(uint16_t* destination, int32_t count, int32_t height);
    virtual int16_t CloseDecompressor();

protected:
    // The decompressor the reader opens; tests hand in one with code tables.
    virtual std::unique_ptr<QanZDecompressorCanon> CreateDecompressor();

private:
    int32_t m_LineCounter = 0;
    int32_t m_Phase = 0;
    int32_t m_Width = 0;
    int32_t m_Height = 0;
    QanBRawReadCameraData m_Camera;
    QanZBufferINT8U m_Table;
    uint32_t m_ModelId[2] = {0, 0};
    bool m_bHasModelId = false;
    std::unique_ptr<QanZDecompressorCanon> m_pDecompressor;
};
