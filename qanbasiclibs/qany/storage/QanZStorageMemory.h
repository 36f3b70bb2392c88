#pragma once
// Storages over memory, so that every reader and writer works on a block of
// memory as on a file: a read-only view of the caller's bytes, a fixed-size
// writable view that moves into a shared block of its own once resized, and a
// growable output buffer.
#include <cstdint>

#include "qanbasiclibs/qanz/core/QanZBuffer.h"
#include "qanbasiclibs/qanz/core/QanZCacheManKey.h"
#include "qanbasiclibs/qanz/core/QanZObjContainer.h"
#include "qanbasiclibs/qany/storage/QanZStorage.h"

// Read-only view of bytes that stay the caller's. Position and size are the
// base's.
class QanZStorageMemBrowse : public QanZStorage {
public:
    // A null pointer with a non-zero length gives an empty storage.
    QanZStorageMemBrowse(const void* data, uint32_t length);
    ~QanZStorageMemBrowse() override = default;

    int32_t GetStorageType() override;
    // -10603: the size of a view cannot be set.
    int16_t SetSize(int32_t size) override;
    int16_t Read(void* data, int32_t* count) override;
    int32_t GetAttributes() override;
    int16_t GetCacheManKey(QanZCacheManKey* key) override;

    // Points the view at other bytes; a shrinking size clamps the position.
    virtual int16_t SetBuffer(const void* data, int32_t length);
    virtual uint8_t* GetBuffer();

    uint8_t* m_Data = nullptr;
    // Both halves 0: no key.
    QanZCacheManKey m_Key;
};

// Writable view of the caller's memory, or of a reference-counted block of its
// own once resized; copies of the storage share that block. Writing never grows
// the storage.
class QanZStorageMemory : public QanZStorageMemBrowse {
public:
    // A shared block of bytes.
    class QanZStorageMemBuffer : public QanZObjContents {
    public:
        QanZStorageMemBuffer() = default;
        ~QanZStorageMemBuffer() override = default;

        // The valid count when set and not above the allocated count, else the
        // allocated count.
        int32_t GetLength() const { return m_Bytes.GetValidCount(); }

        QanZBufferINT8U m_Bytes;
    };

    QanZStorageMemory(void* data, int32_t length);
    // Shares the other's block (nothing when it works on caller memory); the
    // copy starts at position 0.
    QanZStorageMemory(const QanZStorageMemory& other);
    ~QanZStorageMemory() override;

    int32_t GetStorageType() override;
    // n > 0 makes a zero-filled block of n bytes holding the old bytes; 0
    // releases the block; negative or no memory: -10603, nothing changed.
    int16_t SetSize(int32_t size) override;
    int16_t Write(const void* data, int32_t* count) override;
    int32_t GetAttributes() override;

    // Lets go of the block, leaving an empty storage.
    void ReleaseBuffer();

    QanZObjContainer<QanZStorageMemBuffer> m_Holder;
};

// Growable output buffer. Position and size are its own; the block grows in
// units of 153,600 bytes.
class QanZStorageMemoryWrite : public QanZStorage {
public:
    static constexpr int32_t kGrowUnit = 153600;

    QanZStorageMemoryWrite();
    ~QanZStorageMemoryWrite() override;

    int32_t GetStorageType() override;
    // Outside 0..size: clamped, -10001.
    int16_t SeekImpl(int32_t offset, int32_t origin) override;
    int32_t GetPosImpl() override;
    // Growing reallocates; shrinking only lowers the size. -1 when memory runs
    // out, the storage unchanged.
    int16_t SetSize(int32_t size) override;
    int32_t GetSize() override;
    // Takes every byte offered, growing the block; -1 when memory runs out or
    // the end would pass 2 GiB, nothing written.
    int16_t Write(const void* data, int32_t* count) override;
    int16_t Read(void* data, int32_t* count) override;
    int32_t GetAttributes() override;
    uint8_t* GetDirectPointer(int32_t* available) override;

    // Capacity of the first allocation; <= 0 sizes it by the first write.
    void SetGrowSize(int32_t bytes) { m_GrowSize = bytes; }
    // The block, null before the first write; the bytes stay the storage's.
    uint8_t* GetBuffer() { return m_Data; }
    // Reallocates an owned block to exactly the data size; -1 when memory runs
    // out (the block stays as it was).
    int16_t Compact();

    uint8_t* m_Data = nullptr;
    int32_t m_Capacity = 0;
    int32_t m_DataSize = 0;
    int32_t m_WritePosition = 0;
    // Growth units behind the last reallocation; non-zero: the block is owned.
    int32_t m_Units = 0;
    int32_t m_GrowSize = kGrowUnit;

private:
    // A block of capacity bytes holding the first keep bytes of the old one;
    // false when memory runs out (nothing changed).
    bool Reallocate(int64_t capacity, int32_t keep, bool zero);
};
