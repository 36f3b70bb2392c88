#pragma once
// The storage input of a JPEG stream: rows decoded forward by the codec's decoder
// (DCT-domain reduced for reductions 2, 4 and 8), delivered as BGR32, BGR48 or, in
// YCC output mode, signed BGR48 computed from 16-bit YCbCr. Every sequential read
// restarts the decoder at the stream; rows come in increasing order only.
// QanEImageServerInputJpeg is the file input: it reads the Exif metadata first and
// opens YCbCr streams only.
#include <cstdint>

#include "cam3/qanbh/jpeg/QanBHJFrameInfo.h"
#include "qane/input/QanEISInput.h"
#include "qanbasiclibs/qanz/core/QanZBuffer.h"
#include "qanbasiclibs/qanz/core/QanZStDeleter.h"

class QanBHJImageWriter;
class QanBHJpegReadStorage;

class QanEImageServerInputJpegBase : public QanEImageServerInputStorage {
public:
    static constexpr int32_t kClassId = 1200;
    // Colour models of the decoder's header record.
    static constexpr int32_t kColourYCbCr = 1;

    QanEImageServerInputJpegBase();
    ~QanEImageServerInputJpegBase() override;

    int32_t GetClassID() override { return kClassId; }
    int32_t GetBayerPattern() override { return -1; }
    int16_t OpenSequentialRead(const QanZRect* area, QanZProgress* progress) override;
    int16_t CloseSequentialRead() override;
    const int32_t* GetReductionList() override;
    // Full-size point to the reduced output.
    int16_t MapPointFromInput(_QANZVECTOR2* out, const _QANZVECTOR2* point, bool recursive) override;
    // Reduced point to full size.
    int16_t MapPointToInput(_QANZVECTOR2* out, const _QANZVECTOR2* point, bool recursive) override;
    bool IsSequentialOnly() override { return true; }
    int32_t GetLastErrorCode() override { return m_nDecoderError; }
    QanEImageServerInput* NewInstance() override { return new QanEImageServerInputJpegBase; }
    int16_t OpenInternal(QanZStorage* storage, int32_t requestedFormat, int32_t* pixelFormat, QanZRect* imageRect,
                         uint16_t black[4], uint16_t white[4], QanEImageInfo* info) override;
    int16_t GetLineInternal(QanZStorage* storage, void* destination, int32_t pixelFormat, const QanZRect* imageRect,
                            const QanZRect* clip, const uint16_t black[4], const uint16_t white[4],
                            int32_t row) override;
    int16_t CloseInternal() override;
    virtual int16_t SetAcceptAnyColorModel(bool accept);

    // The object when its class id is one of the TIFF and JPEG inputs, else null.
    static QanEImageServerInputJpegBase* DownCast(QanEImageServer* server);
    // Any item but -1: text into out, 0.
    static int16_t GetFormatText(QanZString* out, int32_t item, const char* text);

    QanZStDeleter<QanBHJpegReadStorage> m_Decoder;
    int32_t m_nDecoderError = 0;
    QanZStDeleter<QanBHJImageWriter> m_LineWriter;
    QanZStDeleter<QANBHJIMAGEINFO> m_Header;
    QanZBufferINT8U m_LineBuffer;
    bool m_bJpegOpened = false;
    int32_t m_nNextRow = -1;
    bool m_bAcceptAnyColorModel = false;
    bool m_bDecoderActive = false;
    uint32_t m_StreamPosition = 0;
    double m_ScaleX = 1.0;
    double m_ScaleY = 1.0;
    bool m_bScaled = false;
    bool m_bYccOutput = false;
    bool m_bWholeImage = false;
    QanZSemaphoreX m_JpegReadLock;

    int16_t OpenDecoder(QanZStorage* storage);
    int16_t CloseDecoder();
    int16_t ReadDecodedLine(uint8_t* buffer, int32_t offset);
    int16_t SkipLines(int32_t count);
    // Width and height of the stream at full size, read from the frame header of
    // a YCbCr stream; false otherwise. The storage position is kept.
    bool ReadFullSize(QanZStorage* storage, int32_t* width, int32_t* height);
    // Converts the decoded line span into the destination.
    int16_t ConvertLine(void* destination, int32_t pixelFormat, const QanZRect* clip, const uint16_t white[4]);
};

class QanEImageServerInputJpeg : public QanEImageServerInputJpegBase {
public:
    static constexpr int32_t kClassId = 1210;

    int32_t GetClassID() override { return kClassId; }
    QanEImageServerInput* NewInstance() override { return new QanEImageServerInputJpeg; }
    // Reads the Exif metadata, then the stream.
    int16_t OpenInternal(QanZStorage* storage, int32_t requestedFormat, int32_t* pixelFormat, QanZRect* imageRect,
                         uint16_t black[4], uint16_t white[4], QanEImageInfo* info) override;
};
