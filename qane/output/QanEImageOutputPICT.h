#pragma once
// The PICT writer: a QuickDraw PICT version 2 file holding one uncompressed
// 32-bit direct-colour image (DirectBitsRect), with the ICC profile, when one is
// chosen, as ColorSync picture comments. Every value is big-endian. Storage
// errors are thrown inside as QanEImageOutputPICTErrorException and turned back
// into result codes by DoOutputInternal.
//
// Images wider than 8191 pixels (row bytes would not fit beside the row-bytes
// flag) or higher than 32767 are refused instead of being written with cut
// sizes.
#include <cstdint>
#include <exception>

#include "qane/output/QanEImageOutput.h"

class QanEImageOutputPICTErrorException : public std::exception {
public:
    explicit QanEImageOutputPICTErrorException(int32_t code) : m_nCode(code) {}
    int32_t m_nCode;
};

class QanEImageOutputPICT : public QanEImageOutputStorage {
public:
    static constexpr int32_t kMaxWidth = 0x7FFF / 4;
    static constexpr int32_t kMaxHeight = 0x7FFF;
    static constexpr int32_t kProfileChunk = 32768;

    QanEImageOutputPICT() = default;
    ~QanEImageOutputPICT() override = default;

    // 0 for a source of pixel format 32; the format code plays no part.
    int16_t CheckOutputFormat(QanZStorage* storage, QanEImageServer* source, int32_t format) override;
    int16_t DoOutputInternal(QanZStorage* storage, QanEImageServer* source, const QanZRect& area, int32_t format,
                             int32_t metadataMode, int32_t thumbnailMode, QanZTccb* thumbnail, int32_t previewMode,
                             QanZTccb* preview, const QanZRect& coveredRect, int32_t fileKind) override;
    int16_t FinishOutput() override { return 0; }

private:
    // Writes the bytes; throws the storage's code.
    static void Put(QanZStorage* storage, const void* data, int32_t count);
    static void Put16(QanZStorage* storage, uint16_t v);
    static void Put32(QanZStorage* storage, uint32_t v);
    static void PutRect(QanZStorage* storage, uint16_t h, uint16_t w);
};
