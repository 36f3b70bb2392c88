#pragma once
// Read facades of the JPEG decoder: QanBHJpegReadStorage decodes from a
// QanZStorage (the decoder the rest of the program uses; the lossless decoder
// derives from it), QanBHJpegRead from a file path through the codec's file
// reader. Both bind the decoder's Read slot to their source and forward
// progress to a caller's callback.
#include <cstdint>

#include "qanbasiclibs/qanz/core/QanZString.h"
#include "cam3/qanbh/jpeg/QanBHJPEGDecoder.h"
#include "qanbasiclibs/qany/storage/QanZBGFio.h"
#include "qanbasiclibs/qany/storage/QanZStorage.h"

// Status left by a failed Open.
inline constexpr int16_t kJpegErrOpenFailed = -10702;

// The caller's progress callback: whether decoding may go on at this percentage.
using QanBHJProgressCallback = bool (*)(void* user, int32_t percent);

class QanBHJpegReadStorage : public QanBHJPEGDecoder {
public:
    QanBHJpegReadStorage() = default;
    ~QanBHJpegReadStorage() override = default;

    // Reads through the storage; a storage error goes to the status word.
    int32_t Read(void* dst, int32_t count) override;
    // A simple reader over everything from the storage's position to its end;
    // null when that cannot be read.
    QanBHJReadBuffer* CreateReader() override;
    // After a reduced Open the headers are read already: the header part of the
    // frame record is copied. Otherwise the decoder's ReadHeader.
    bool ReadHeader(QANBHJIMAGEINFO* header, bool withTables, int32_t* layout = nullptr, bool* jfifFound = nullptr,
                    bool* exifFound = nullptr) override;
    bool Progress(int32_t percent) override;

    // Attaches the storage (from its current position) and, for scale 2, 4 or 8,
    // prepares reduced line-by-line decoding. False with status -10702 when the
    // storage is null, the object is open already or the reduced set-up fails.
    virtual bool Open(QanZStorage* storage, int32_t scale);
    // True when it was open; the storage is not touched.
    virtual bool Close();
    // Seeks the storage back to where the JPEG begins.
    int16_t Rewind();
    // Up to count bytes from the storage's position into dst (skipped for null);
    // a storage error goes to the owner's status. The bytes delivered.
    static int32_t ReadFromStorage(QanBHJReadBuffer* owner, QanZStorage* storage, void* dst, int32_t count);

    QanZStorage* m_pStorage = nullptr;
    QanBHJProgressCallback m_pfnProgress = nullptr;
    void* m_pUser = nullptr;
    bool m_bOpen = false;
    int32_t m_StartPosition = -1;
};

class QanBHJpegRead : public QanBHJPEGDecoder {
public:
    QanBHJpegRead() = default;
    ~QanBHJpegRead() override;

    int32_t Read(void* dst, int32_t count) override;
    bool Progress(int32_t percent) override;

    // False when a file is open already or the path cannot be opened.
    bool OpenFile(const char* path);
    // Closes and deletes the file object; false when there was none.
    bool Close();
    // Seeks the file to its start; -1 without a file.
    int16_t Rewind();
    // A file object open for reading the path; null when it cannot be opened.
    static QanZBGFioMemMap* OpenInputFile(const char* path);
    // Up to count bytes from the file's position into dst (skipped for null); the
    // bytes delivered.
    static int32_t ReadFromFile(QanZBGFioMemMap* file, void* dst, int32_t count);

    QanZString m_Path;
    QanZBGFioMemMap* m_pFile = nullptr;
    QanBHJProgressCallback m_pfnProgress = nullptr;
    void* m_pUser = nullptr;
};
