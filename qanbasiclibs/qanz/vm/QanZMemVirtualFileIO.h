#pragma once
// File access of the virtual-memory stores: one open file at a time, read and
// written in whole ranges at 64-bit offsets, grown on request, copied, closed and
// deleted. A file made by Create has no name while it is open, so a crash leaves
// nothing behind; it takes its name when it is closed, unless Delete of that name
// came first (the store's Discard). Subclasses replace the slots for other
// access (the image container's file I/O).
#include <cstdint>
#include <string>

#include "platform/SpillFile.h"
#include "qanbasiclibs/qanz/core/QanZSemaphoreX.h"
#include "qanbasiclibs/qanz/core/QanZStDeleter.h"
#include "qanbasiclibs/qanz/core/QanZString.h"

class QanZMemVirtualFileIO {
public:
    // Offset argument of Read and Write: continue where the previous access ended.
    static constexpr uint64_t kCurrentPosition = UINT64_MAX;
    // Expected size of Open: any size.
    static constexpr uint64_t kAnySize = UINT64_MAX;
    // Chunk of CopyTo.
    static constexpr uint32_t kCopyChunk = 16384;

    QanZMemVirtualFileIO() = default;
    QanZMemVirtualFileIO(const QanZMemVirtualFileIO&) = delete;
    QanZMemVirtualFileIO& operator=(const QanZMemVirtualFileIO&) = delete;

    // Close, then the name and the file object go.
    virtual ~QanZMemVirtualFileIO();
    // A new file of size bytes: -10308 when a file is open, -10322 when the name
    // exists, -10310 when the file cannot be made (or the size is beyond a file
    // offset); else Expand's result.
    virtual int16_t Create(const char* path, uint64_t size);
    // An existing file: -10308 when a file is open, -10310 when it cannot be
    // opened, -10319 (the file stays open) when expectedSize is not kAnySize and
    // differs from its size.
    virtual int16_t Open(const char* path, uint64_t expectedSize);
    // Deletes the named file: 0, or -10514. The name of the open file made by
    // Create is only dropped: the file then goes when it is closed.
    virtual int16_t Delete(const char* path);
    // Copies the open file into a new file of that name (a file of the name is
    // deleted first); a failed copy is deleted. -10315 without an open file,
    // -10003 without a buffer, else the first failing code.
    virtual int16_t CopyTo(const char* path);
    // -10309 when no file is open. A file made by Create takes its name now
    // (-10322 when the name was taken meanwhile, -10313 when the name cannot be
    // given; the content is lost then).
    virtual int16_t Close();
    // Exactly size bytes at offset (kCurrentPosition: where the last access
    // ended). -10315 without a file, -10312 for an offset beyond any file,
    // -10314 for a failed or short read.
    virtual int16_t Read(void* buffer, uint32_t size, uint64_t offset);
    // As Read; -10313 for a failed or short write.
    virtual int16_t Write(const void* buffer, uint32_t size, uint64_t offset);
    // -10315 without a file; else 0 (the writes are with the system already).
    virtual int16_t Flush();
    // The file's size becomes newSize: -10320 for a size below the current one
    // (this class never shrinks a file) or when the size cannot be set, -10315
    // without a file.
    virtual int16_t Expand(uint64_t newSize);
    // Close and Open of the stored name; a file without a name keeps its handle.
    virtual int16_t Reopen();
    virtual uint64_t GetSize();

    // The file name as the system takes it: a marked text (0x01) decoded to UTF-8.
    static std::string SystemPath(const char* path);
    // True when a file is open.
    bool IsOpen() const { return m_Storage.isOpen(); }

    QanZStDeleter<QanZString> m_Path;
    platform::SpillFile m_Storage;
    uint64_t m_Size = 0;
    QanZSemaphoreX m_Lock; // for subclasses; the base takes it nowhere

protected:
    std::string CurrentSystemPath() const;

    uint64_t m_Position = 0; // end of the last Read or Write
    bool m_Keep = true;      // a file without a name takes it at Close
};
