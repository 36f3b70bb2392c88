#pragma once
// Write facades of the JPEG encoder: QanBHJpegWriteStorage encodes into a
// QanZStorage, QanBHJpegWrite into a file. Both bind the encoder's byte sink;
// a failed write stops the stream with problem 8198 and leaves its code in the
// encoder's error field.
//
// The file facade writes beside the target and puts the file in place only
// when a complete stream was written: a failed or cancelled encode never
// leaves a truncated JPEG under the user's name, nor touches an older file
// there.
#include <cstdint>

#include "qanbasiclibs/qanz/core/QanZString.h"
#include "cam3/qanbh/jpeg/QanBHJPEGEncoder.h"
#include "qanbasiclibs/qany/storage/QanZBGFio.h"
#include "qanbasiclibs/qany/storage/QanZStorage.h"

class QanBHJpegWriteStorage : public QanBHJPEGEncoder {
public:
    explicit QanBHJpegWriteStorage(QanBHJImageReader* reader) : QanBHJPEGEncoder(reader) {}
    ~QanBHJpegWriteStorage() override = default;

    void PutByte(uint8_t byte) override { PutBytes(&byte, 1); }
    void PutBytes(const uint8_t* data, int32_t count) override;
    // False for a null storage or when one is attached already.
    virtual bool Open(QanZStorage* storage);
    // True when a storage was attached; the storage stays the caller's.
    bool Close() override;

    QanZStorage* m_pStorage = nullptr;
    bool m_bOpen = false;
};

class QanBHJpegWrite : public QanBHJPEGEncoder {
public:
    // A write that failed without a code of its own.
    static constexpr int16_t kErrFileWrite = -1;

    explicit QanBHJpegWrite(QanBHJImageReader* reader) : QanBHJPEGEncoder(reader) {}
    // Close.
    ~QanBHJpegWrite() override;

    void PutByte(uint8_t byte) override { PutBytes(&byte, 1); }
    void PutBytes(const uint8_t* data, int32_t count) override;
    // Starts a file for the path (an existing file is replaced once a complete
    // stream is written); false when a file is open or it cannot be created.
    bool OpenFile(const char* path);
    // Puts the file in place when the last stream was written completely and
    // answers true; otherwise the partial file is dropped and the answer is
    // false. False also when no file is open.
    bool Close() override;

    QanZString m_Path;
    QanZBGFio* m_pFile = nullptr;
};
