#pragma once
// The transcoder over storages and files, and the copy of a JPEG stream with its
// APP segments replaced. QanBHJpegXferStorage turns a stream from one
// QanZStorage into another; QanBHJpegAppReplace copies a stream byte for byte
// while putting in the APP segments of a QanZJpegAppContainer (new Exif data,
// or none at all); QanBHJpegXfer is the transcoder from one file to another.
//
// The destination is written as the run goes: callers that rewrite a user's
// file write into a temporary file and rename it into place.
#include <cstdint>

#include "cam3/qanbh/jpeg/QanBHJpegReadStorage.h"
#include "cam3/qanbh/jpeg/QanBHJpegWriteStorage.h"
#include "cam3/qanbh/jpeg/QanBHJpegXferBase.h"
#include "qanbasiclibs/qanz/metadata/QanZJpegAppContainer.h"
#include "qanbasiclibs/qany/storage/QanZBGFio.h"
#include "qanbasiclibs/qany/storage/QanZStorage.h"

class QanBHJpegXferStorage : public QanBHJpegXferBase {
public:
    QanBHJpegXferStorage() = default;
    ~QanBHJpegXferStorage() override = default;

    // Reads from the source at its position; a storage error goes to the status.
    int32_t Read(void* dst, int32_t count) override;
    // Stores the percentage and asks the callback, or answers true without one.
    bool Progress(int32_t percent) override;
    // Seeks the source back to where it was attached.
    void Rewind() override;
    int64_t GetInputSize() override;

    // False for a null source or when one is attached already.
    bool Attach(QanZStorage* source);
    using QanBHJpegXferBase::Transfer;
    // With writeOutput, a storage output over this object's reader face is opened
    // on the destination first (false without one); then the run.
    bool Transfer(QanBHJImageWriter* writer, const char* keyText, bool writeOutput, QanZStorage* destination,
                  int32_t type, const QanZBufferINT8U* thumbnail, bool rebuildThumbnails);

    int32_t m_LastReportedPercent = 0;
    QanZStorage* m_pSource = nullptr;
    QanBHJProgressCallback m_pfnProgress = nullptr;
    void* m_pUser = nullptr;
    bool m_bAttached = false;
    int64_t m_AttachPosition = -1;
};

class QanBHJpegAppReplace : public QanBHJpegXferStorage {
public:
    QanBHJpegAppReplace() = default;
    ~QanBHJpegAppReplace() override = default;

    // The source with the container's first APP1 in place of its Exif segment (or
    // after its leading APP0 segments when it has none); every other byte is
    // copied. 0, -1, or the container's own code (nothing written then).
    virtual int16_t ReplaceExif(QanZStorage* source, QanZStorage* destination, QanZJpegAppContainer* container);
    // The source with every APPn and COM segment before its scan replaced by the
    // container's first APPn segments (APP0 to APP15), or removed without a
    // container. -1 for other segments before the scan (DRI, other frames).
    virtual int16_t ReplaceAllApp(QanZStorage* source, QanZStorage* destination, QanZJpegAppContainer* container);
    virtual int16_t StripApp(QanZStorage* source, QanZStorage* destination);
    // FF, E0 + n, the length and the bytes; -1 when the write fails or the
    // segment is too long.
    int16_t WriteAppSegment(int32_t n, const QanZBufferINT8U& buffer);

private:
    // Output over the destination, source attached, a new segment reader and the
    // start of image found; false when any of it fails.
    bool Begin(QanZStorage* source, QanZStorage* destination);
    void End();
    // The bytes the segment reader holds, then the rest of the source.
    int16_t CopyTail();
    // Writes a loaded segment unchanged.
    void CopyLoaded(int32_t marker, const QanBHJSegment& segment);
};

class QanBHJpegXfer : public QanBHJpegXferBase {
public:
    QanBHJpegXfer() = default;
    ~QanBHJpegXfer() override;

    int32_t Read(void* dst, int32_t count) override;
    bool Progress(int32_t percent) override;
    void Rewind() override;
    int64_t GetInputSize() override;

    // False when a file is open already or the path cannot be opened.
    bool OpenFile(const char* path);
    bool Close();
    using QanBHJpegXferBase::Transfer;
    // With writeOutput, a file output over this object's reader face is opened on
    // the output path first (written beside it and put in place only when the
    // stream is complete); then the run.
    bool Transfer(QanBHJImageWriter* writer, const char* keyText, bool writeOutput, const char* outputPath,
                  int32_t type, const QanZBufferINT8U* thumbnail, bool rebuildThumbnails);

    QanZString m_InputPath;
    QanZBGFioMemMap* m_pInputFile = nullptr;
    QanBHJProgressCallback m_pfnProgress = nullptr;
    void* m_pUser = nullptr;
};
