#pragma once
// Holder of one lossless-JPEG block of a RAW file (a DNG strip or tile): decodes
// the block completely into 16-bit samples once, then hands out row spans of it.
#include <cstdint>

#include "qanbasiclibs/qanz/core/QanZBuffer.h"
#include "qanbasiclibs/qanz/core/QanZObjContents.h"

class QanZStorage;
struct QanYCancelPoll;

class QanEJLossLessDecoder : public QanZObjContents {
public:
    QanEJLossLessDecoder() = default;
    ~QanEJLossLessDecoder() override = default;

    // Decodes the block at the storage's position: format 17 or -2 one sample per
    // pixel, 48 three. A frame of another line shape with the same sample count is
    // laid out as the block's width × height; one of another count must match the
    // block exactly. 0, 1 cancelled, else the decoder's code or -1; the holder is
    // empty after any failure.
    int16_t DecodeBlock(QanZStorage* storage, int32_t mode, int32_t format, int32_t width, int32_t height,
                        QanYCancelPoll* cancel);
    // A baseline JPEG block (lossy DNG tiles): three 8-bit samples per pixel kept
    // as 16-bit values in stored red, green, blue order (format 48); the decoded
    // frame's part inside width × height, zeros beyond it.
    int16_t DecodeLossyBlock(QanZStorage* storage, int32_t width, int32_t height);
    // count samples (format 17) or pixels (48) of row from first; -1 when empty or
    // the request leaves the block.
    int16_t GetRow(uint16_t* destination, int32_t row, int32_t first, int32_t count) const;
    void Clear();

    int32_t m_Width = 0;
    int32_t m_Height = 0;
    int32_t m_PixelFormat = -1;
    QanZBufferINT16U m_Data;
    // DNG 1.0 streams: a difference of category 16 carries 16 value bits.
    uint8_t m_StreamOption = 0;
    // One sample per pixel stored (grey or mosaic); kept for the block's readers.
    uint8_t m_DecoderOption = 0;
};
