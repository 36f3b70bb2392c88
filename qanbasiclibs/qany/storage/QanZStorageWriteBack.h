#pragma once
// A write buffer in front of a target file storage: small writes collect in the
// buffer and go to the target when it is full and on flush, seek, read or
// close; writes of at least the buffer size bypass it. Writers may seek back
// into the window to patch bytes written earlier.
//
// Nothing the caller wrote is dropped: the window keeps every byte written
// into it (up to its high-water mark) until the target has taken them all; a
// flush that fails leaves them in the window, is reported by the write, seek,
// read, flush or close that needed it, and is tried again by the next flush.
// Close leaves the target open after a failed flush; a write-back destroyed
// with bytes it cannot flush drops the target's rewrite (the file keeps its old
// contents) and says so in the debug log.
//
// The object's own file part is never opened; its file operations Open,
// CreateOpen and Close act on the target. No lock: one thread at a time.
#include <cstdint>

#include "qanbasiclibs/qanz/core/QanZBuffer.h"
#include "qanbasiclibs/qany/storage/QanZStorageFile.h"

class QanZStorageWriteBack : public QanZStorageFile {
public:
    // The buffer size the engine's file-storage factory uses.
    static constexpr int32_t kFactoryBufferSize = 0xA00000;

    QanZStorageWriteBack(QanZStorageFile* target, bool ownsTarget, int32_t bufferSize);
    ~QanZStorageWriteBack() override;

    int32_t GetStorageType() override;
    // A seek inside the bytes written to the window moves only the cursor;
    // any other seek flushes first (its error is returned) and seeks the target.
    int16_t SeekImpl(int32_t offset, int32_t origin) override;
    int32_t GetPosImpl() override;
    // Flushes first, so pending bytes cannot outlive a truncation.
    int16_t SetSize(int32_t size) override;
    // The target's size, or the end of the bytes still pending when that is larger.
    int32_t GetSize() override;
    int16_t Write(const void* data, int32_t* count) override;
    int16_t Read(void* data, int32_t* count) override;
    // Writes the window to the target; -1 without a target or when the target
    // takes only part of it. The target's own file is not flushed.
    int16_t Flush() override;
    int16_t GetPathName(QanZString& path) override;
    int16_t GetCacheManKey(QanZCacheManKey* key) override;

    // File part, acting on the target.
    int16_t Open(int32_t mode) override;
    int16_t CreateOpen(int32_t mode) override;
    // Flushes, then closes the target's file; after a failed flush the target
    // stays open and the flush's code is returned.
    int16_t Close() override;

    // Installs another target (after detaching the current one) and a buffer of
    // the size given. The detach's code: on failure nothing changes.
    virtual int16_t Attach(QanZStorageFile* target, bool ownsTarget, int32_t bufferSize);
    // Flushes, then closes the target's file and deletes the target when owned,
    // and lets it go. When the flush fails, the target stays attached and the
    // flush's code is returned.
    virtual int16_t Detach();

    QanZStorageFile* GetTarget() const { return m_Target; }
    int32_t GetPending() const { return m_Pending; }

    QanZStorageFile* m_Target = nullptr;
    QanZBufferINT8U m_Buffer;
    // Cursor inside the window: the bytes before it go to the target next.
    int32_t m_Pending = 0;
    // Target position of buffer byte 0; -1 after Close.
    int32_t m_WindowStart = 0;
    bool m_OwnsTarget = false;
    // Bytes of the window that hold data written since it began (>= m_Pending
    // after a seek back); all of them are written by a flush.
    int32_t m_HighWater = 0;

private:
    int32_t BufferSize() const { return m_Buffer.GetCount(); }
    int32_t TargetPosition();
};
