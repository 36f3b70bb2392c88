#pragma once
// A buffered window over a source storage: the source is loaded in blocks of a
// chosen size, reads are served from the block, writes change it and changed
// blocks are written back. QanZStorageStrIO reads text lines through it.
#include <cstdint>

#include "qanbasiclibs/qany/storage/QanZStorage.h"

class QanZString;

class QanZStorageCache : public QanZStorage {
public:
    // sizeKiB: -1 the whole source as one window (unbuffered when given here,
    // since the source is not set yet while the buffer is made), 0 unbuffered,
    // else KiB per window. The first window is loaded at the source's position.
    QanZStorageCache(QanZStorage* source, int32_t sizeKiB, bool ownsSource);
    // Deletes an owned source; otherwise lets it go at the logical position.
    ~QanZStorageCache() override;

    int32_t GetStorageType() override;
    int16_t SeekImpl(int32_t offset, int32_t origin) override;
    int32_t GetPosImpl() override;
    int16_t SetSize(int32_t size) override;
    int32_t GetSize() override;
    int16_t Write(const void* data, int32_t* count) override;
    // -10605 when no byte comes (also for a request of 0 bytes).
    int16_t Read(void* data, int32_t* count) override;
    int16_t Flush() override;
    int32_t GetAttributes() override;

    // A new window size; see the constructor for sizeKiB.
    void AllocBuffer(int32_t sizeKiB);
    void FreeBuffer();
    bool IsBuffered() const { return m_Buffer && m_Capacity > 0; }
    bool IsOwner() const { return m_OwnsSource; }
    void SetOwner(bool owns) { m_OwnsSource = owns; }
    // Installs another source (after a flush) and answers the previous one,
    // whose fate the caller decides.
    QanZStorage* Attach(QanZStorage* source, bool ownsSource);
    // Writes back, positions the source at the logical position, flushes and
    // hands the source to the caller. A writer calls Flush first to learn of a
    // failed write-back (Detach, Attach and the destructor can only log it).
    QanZStorage* Detach();
    // The next byte (0..255), or -1 at the end of the data or on an error.
    int32_t ReadByte();

    QanZStorage* m_Source = nullptr;
    bool m_OwnsSource = false;
    bool m_Dirty = false;
    uint8_t* m_Buffer = nullptr;
    int32_t m_Capacity = 0;
    int32_t m_WindowStart = 0;
    int32_t m_Cursor = 0;
    int32_t m_Valid = 0;

protected:
    bool WriteBackBuffer();
    bool FillBuffer();
};

// Reads text line by line through the cache.
class QanZStorageStrIO : public QanZStorageCache {
public:
    QanZStorageStrIO(QanZStorage* source, int32_t sizeKiB, bool ownsSource)
        : QanZStorageCache(source, sizeKiB, ownsSource)
    {
    }

    // The next line of at least one byte: CR, LF, CR LF and NUL end a line, empty
    // lines are skipped, bytes are copied as they are and a last line without an
    // end is returned. False at the end of the data.
    bool GetString(QanZString& out);
};
