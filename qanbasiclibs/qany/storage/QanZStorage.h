#pragma once
// The abstract byte store through which every reader and writer of the engine
// works: a 32-bit position and size (64-bit positioning where a storage has it),
// reads and writes with in/out byte counts, an attribute set, a path name, a
// cache key, and hooks that only the file storages fill (read-ahead, I/O
// statistics, read analysis). Typed little-endian values and text lines move
// through any storage with the non-virtual operations below.
//
// Seek origins: 1 from the start, 2 from the end, 3 from the current position.
#include <cstdint>

#include "qanbasiclibs/qanz/core/QanZBuffer.h"
#include "qanbasiclibs/qanz/core/QanZObjContainer.h"
#include "qanbasiclibs/qanz/core/QanZObjContents.h"
#include "qanbasiclibs/qanz/core/QanZResultCodes.h"
#include "qanbasiclibs/qanz/core/QanZSemaphoreX.h"

class QanZCacheManKey;
class QanZFileReadAnalizer;
class QanZString;

class QanZStorage : public QanZObjContents {
public:
    using AnalyzerHolder = QanZObjContainer<QanZFileReadAnalizer>;

    // Storage type codes (GetStorageType).
    static constexpr int32_t kTypeBase = 0;
    static constexpr int32_t kTypeCache = 1;
    static constexpr int32_t kTypeFile = 3;
    static constexpr int32_t kTypeFilter = 5;
    static constexpr int32_t kTypeMemBrowse = 6;
    static constexpr int32_t kTypeMemory = 7;
    static constexpr int32_t kTypeMemoryWrite = 8;
    static constexpr int32_t kTypeWriteBack = 9;
    static constexpr int32_t kTypeWindowsFile = 20;
    static constexpr int32_t kTypeWindowsFile2 = 21;

    // Seek origins.
    static constexpr int32_t kSeekBegin = 1;
    static constexpr int32_t kSeekEnd = 2;
    static constexpr int32_t kSeekCurrent = 3;

    // Attribute bits (GetAttributes).
    static constexpr int32_t kAttrRead = 0x01;
    static constexpr int32_t kAttrWrite = 0x02;
    static constexpr int32_t kAttrSeek = 0x20;
    static constexpr int32_t kAttrResize = 0x40;
    static constexpr int32_t kAttrSizeKnown = 0x80;
    static constexpr int32_t kAttrFile = 0x100;
    static constexpr int32_t kAttrDefault = 0xE3;

    // The codes readers and writers of storages test most, in the class's scope.
    static constexpr int16_t kErrNotSupported = kErrStorageNotSupported;
    static constexpr int16_t kErrEndOfData = kErrStorageEndOfData;

    QanZStorage() = default;
    ~QanZStorage() override = default;
    QanZStorage(const QanZStorage&) = delete;
    QanZStorage& operator=(const QanZStorage&) = delete;

    // --- Virtual operations, in slot order ----------------------------------
    virtual int32_t GetStorageType();
    // Moves the 32-bit position; the base clamps the target into 0..size.
    virtual int16_t SeekImpl(int32_t offset, int32_t origin);
    virtual int32_t GetPosImpl();
    virtual int16_t Seek64Impl(int64_t offset, int32_t origin);
    virtual int64_t GetPos64Impl();
    virtual int16_t SetSize(int32_t size);
    virtual int32_t GetSize();
    // On entry *count holds the bytes offered, on return the bytes written; the
    // position advances by them.
    virtual int16_t Write(const void* data, int32_t* count);
    // On entry *count holds the bytes wanted, on return the bytes delivered. At
    // or past the end the count comes back 0 with -10605.
    virtual int16_t Read(void* data, int32_t* count);
    virtual int16_t Flush();
    // Gives up the operating-system handle until the next access.
    virtual int16_t ReleaseHandle();
    // Makes this storage a byte-for-byte copy of the whole source; both
    // positions are kept. 1 when the attributes refuse or no buffer is had.
    virtual int16_t CopyFrom(QanZStorage* source, int32_t chunk);
    virtual int32_t GetAttributes();
    // The path of the file behind the storage; -1 when there is none.
    virtual int16_t GetPathName(QanZString& path);
    // Bytes at the current position and, in *available, how many follow; only
    // the growable memory storage gives them.
    virtual uint8_t* GetDirectPointer(int32_t* available);
    // Copies a key that identifies the content into *key; -1 without one.
    virtual int16_t GetCacheManKey(QanZCacheManKey* key);
    virtual int16_t SetReadAhead(int32_t behind, int32_t ahead, int32_t prefetch);
    virtual int16_t ResetIOStat();
    virtual int16_t ReservedB();
    // Attaches a read-pattern analyser shared with other storages; the holder
    // passed is released in every case.
    virtual int16_t SetAnalyzer(AnalyzerHolder analyzer);
    virtual int16_t SetAnalyzeMode(int32_t on);

    // --- Positioning and exact transfers --------------------------------------
    int16_t Seek(int32_t offset, int32_t origin) { return SeekImpl(offset, origin); }
    int32_t GetPos() { return GetPosImpl(); }
    int16_t Seek64(int64_t offset, int32_t origin) { return Seek64Impl(offset, origin); }
    int64_t GetPos64() { return GetPos64Impl(); }
    // Read's code when not 0, else -1 when fewer than n bytes came.
    int16_t ReadBytes(void* data, int32_t n);
    // Write's code when not 0, else -1 when fewer than n bytes went.
    int16_t WriteBytes(const void* data, int32_t n);
    // Readable, positionable and of known size.
    bool IsCopySource();
    // Copies length bytes (<= 0: the rest of the source) from the source's
    // position to the destination's; both positions advance.
    static int16_t CopyFromStorage(QanZStorage* source, QanZStorage* destination, int32_t length, int32_t chunk);
    // Copies length bytes (0: all that remains) from the source's position; -1
    // when fewer remain. Both positions advance.
    static int16_t CopyStorageRange(QanZStorage* destination, QanZStorage* source, int32_t length, int32_t chunk);

    // Fills counts with 256 counters, one per byte value: from the storage's own
    // memory when it holds the whole storage, else from the current position to
    // the end. The first failing read's code.
    static int16_t CountBytes(QanZStorage* storage, QanZBuffer<int32_t>& counts);

    // --- Typed values, least significant byte first ---------------------------
    // A read that delivers fewer bytes than the value needs answers -10605 and
    // leaves the caller's value as it was.
    int16_t WriteINT64S(int64_t value);
    int16_t ReadINT64S(int64_t* value);
    int16_t WriteINT64U(uint64_t value);
    int16_t ReadINT64U(uint64_t* value);
    int16_t WriteINT32S(int32_t value);
    int16_t ReadINT32S(int32_t* value);
    int16_t WriteINT32U(uint32_t value);
    int16_t ReadINT32U(uint32_t* value);
    int16_t WriteINT16S(int16_t value);
    int16_t ReadINT16S(int16_t* value);
    int16_t WriteINT16U(uint16_t value);
    int16_t ReadINT16U(uint16_t* value);
    int16_t WriteINT8S(char value);
    int16_t ReadINT8S(char* value);
    int16_t WriteINT8U(unsigned char value);
    int16_t ReadINT8U(unsigned char* value);
    int16_t WriteBYTE(unsigned char value);
    int16_t ReadBYTE(unsigned char* value);
    int16_t WriteINT32Pair(const int32_t values[2]);
    // The first value is stored before the second is read.
    int16_t ReadINT32Pair(int32_t values[2]);
    // 16-bit binary exponent, then a 48-bit field of 14 decimal mantissa digits
    // with the sign in bit 47. -1 for a NaN, which the format cannot hold.
    int16_t WriteFLT64(double value);
    int16_t ReadFLT64(double* value);
    // A 32-bit byte count, then the bytes without terminator.
    int16_t WriteSizedString(const char* text);
    // -1 for a negative count; -10605 when the count runs past the data.
    int16_t ReadSizedString(QanZString& text);

    // --- Text ---------------------------------------------------------------
    // The text's bytes without terminator; 0 for an empty text, -1 on a short write.
    int16_t WriteString(const char* text);
    // The text (when not null), then the line terminator.
    int16_t WriteLine(const char* text);
    // Sets the process-wide line terminator (null: none); -1 and no change for a
    // text longer than 2 characters.
    static int16_t SetNewLine(const char* terminator);
    // The current line terminator.
    static const char* GetNewLine();

    // The base's position and size; storages with positions of their own keep
    // them elsewhere.
    int32_t m_Position = 0;
    int32_t m_Size = 0;
    // The storage's own lock, beside the object lock; no base operation takes it.
    QanZSemaphoreX m_StorageLock;

private:
    // Read of exactly n bytes for a typed value: -10605 when fewer came.
    int16_t ReadExact(uint8_t* bytes, int32_t n);
};
