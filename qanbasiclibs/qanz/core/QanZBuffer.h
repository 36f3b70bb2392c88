#pragma once
// The engine's owning arrays. QanZBuffer holds a heap array of T with an owned flag,
// an optional alias cell (a caller's pointer variable that mirrors the data), a
// retry count for allocation and a valid count. QanZBufferAligned keeps small
// requests in an inline block and puts larger ones in aligned heap blocks;
// QanZBufferRealloc can be resized in place. Every allocation books its bytes in
// QanZBufferMemoryCounter() and follows the retry rule of QanZMemAllocWithRetry.
//
// Booking rule: the bytes of heap storage are booked exactly while the buffer owns
// it. Storage allocated with own = false, or handed out by Detach, belongs to the
// caller and is neither booked nor ever freed by the buffer.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <type_traits>
#include <typeinfo>

#include "qanbasiclibs/qanz/core/QanZCacheManKey.h"
#include "qanbasiclibs/qanz/core/QanZDebug.h"
#include "qanbasiclibs/qanz/core/QanZInterlockedCounter.h"
#include "qanbasiclibs/qanz/core/QanZMemAlloc.h"
#include "qanbasiclibs/qanz/core/QanZTypes.h"

// Common base of all buffers; no fields, no virtual functions.
class QanZBufferBase {};

// Readable name of a type ("unsigned char", "_QANZPIXEL24") for reports.
std::string QanZBufferTypeName(const std::type_info& type);

template <class T>
class QanZBuffer : public QanZBufferBase {
public:
    QanZBuffer() : m_RetryCount(DefaultRetryCount()) {}

    // Holds a copy of the other buffer's valid elements; keeps its retry count.
    QanZBuffer(const QanZBuffer& other) : m_RetryCount(other.m_RetryCount)
    {
        const int32_t n = other.GetValidCount();
        T* data = QanZBuffer::Alloc(n, true);
        if (data && other.m_Data) {
            for (int32_t i = 0; i < n; ++i)
                data[i] = other.m_Data[i];
        }
    }

    // Reallocates to the other buffer's valid elements and copies them; the own
    // flag stays, the retry count returns to the library default.
    QanZBuffer& operator=(const QanZBuffer& other)
    {
        if (this == &other)
            return *this;
        const int32_t n = other.GetValidCount();
        m_RetryCount = DefaultRetryCount();
        m_ValidCount = -1;
        T* data = Alloc(n, m_Own);
        if (m_AliasCell)
            *m_AliasCell = data;
        if (data && other.m_Data) {
            for (int32_t i = 0; i < n; ++i)
                data[i] = other.m_Data[i];
        }
        return *this;
    }

    // Releases the storage: 0, or -1 when there was none. Owned storage is freed and
    // unbooked; storage the buffer does not own is only forgotten. An alias cell that
    // already holds null means the storage was freed elsewhere: it is unbooked but
    // not freed again.
    virtual int16_t DeleteFunc()
    {
        if (!m_Data)
            return -1;
        if (m_Own) {
            if (!m_AliasCell || *m_AliasCell)
                delete[] m_Data;
            QanZBufferMemoryCounter().Sub(BookedBytes());
        }
        ClearStorage();
        return 0;
    }

    // Replaces the contents with count default-constructed elements: the first
    // element, or null for count < 1 or after every attempt failed (the buffer is
    // then empty). Old storage is freed only when owned.
    virtual T* Alloc(int32_t count, bool own)
    {
        if (m_Own)
            DeleteFunc();
        m_Data = nullptr;
        m_Count = 0;
        if (count > 0) {
            size_t bytes = 0;
            if (!QanZMemBufferBytes(count, sizeof(T), &bytes)) {
                QanZMemReportOversize(__FILE__, __LINE__, "QanZBuffer::Alloc", count, sizeof(T));
            } else {
                m_Data = static_cast<T*>(QanZMemAllocWithRetry(bytes, m_RetryCount, [count]() -> void* {
                    return new T[static_cast<size_t>(count)];
                }));
                if (m_Data) {
                    m_Count = count;
                    if (!own)
                        QanZBufferMemoryCounter().Sub(static_cast<int64_t>(bytes));
                }
            }
        }
        m_Own = own;
        m_ValidCount = -1;
        return m_Data;
    }

    virtual ~QanZBuffer()
    {
        if (m_Own)
            QanZBuffer::DeleteFunc();
    }

    // Hands owned storage to the caller, who frees it with delete[]: the buffer
    // still shows it but no longer frees or books it. Null when not owned.
    virtual T* Detach()
    {
        if (!m_Own)
            return nullptr;
        m_Own = false;
        if (m_Data)
            QanZBufferMemoryCounter().Sub(BookedBytes());
        return m_Data;
    }

    // Alloc with a retry count of its own (negative: the library default); the
    // alias cell receives the result.
    T* Allocate(int32_t count, bool own, int32_t retryCount)
    {
        m_RetryCount = retryCount >= 0 ? retryCount : DefaultRetryCount();
        T* data = Alloc(count, own);
        if (m_AliasCell)
            *m_AliasCell = data;
        return data;
    }

    static int32_t DefaultRetryCount() { return QanZMemGetRetryCount(); }

    T* GetData() const { return m_Data; }
    int32_t GetCount() const { return m_Count; }
    bool IsOwn() const { return m_Own; }
    // Number of usable elements: the valid count when it lies in 0 .. count, else
    // the count.
    int32_t GetValidCount() const { return m_ValidCount >= 0 && m_ValidCount <= m_Count ? m_ValidCount : m_Count; }
    void SetValidCount(int32_t validCount) { m_ValidCount = validCount; }
    // The caller's pointer variable that mirrors m_Data, or null.
    void SetAliasCell(T** aliasCell) { m_AliasCell = aliasCell; }

    T* m_Data = nullptr;
    int32_t m_Count = 0;
    bool m_Own = true;
    T** m_AliasCell = nullptr;
    int32_t m_RetryCount;
    // Leading elements holding valid data; -1 means all of them.
    int32_t m_ValidCount = -1;

protected:
    int64_t BookedBytes() const { return static_cast<int64_t>(m_Count) * static_cast<int64_t>(sizeof(T)); }

    void ClearStorage()
    {
        m_Data = nullptr;
        m_Count = 0;
        if (m_AliasCell)
            *m_AliasCell = nullptr;
        m_ValidCount = -1;
    }
};

// Buffer whose small requests (up to N bytes) live in an inline block inside the
// object; larger ones go to an aligned heap block. Elements are raw storage: no
// constructor or destructor runs. Copies are byte copies.
template <class T, int N>
class QanZBufferAligned : public QanZBuffer<T> {
    static_assert(N > 0, "the inline block needs room");
    static_assert(std::is_trivially_copyable_v<T> && std::is_trivially_destructible_v<T>,
                  "aligned buffers hold raw records");

public:
    // Heap blocks get this alignment without being asked: 16 above the inline block,
    // 256 from 4096 bytes on.
    static constexpr int32_t kSmallAlignment = 16;
    static constexpr int32_t kLargeAlignment = 256;
    static constexpr size_t kLargeBytes = 4096;

    QanZBufferAligned() = default;

    // Holds a byte copy of the other buffer's valid elements; keeps its retry count,
    // takes the library defaults for alignment and offset.
    QanZBufferAligned(const QanZBufferAligned& other) : QanZBuffer<T>()
    {
        this->m_RetryCount = other.m_RetryCount;
        const int32_t n = other.GetValidCount();
        T* data = QanZBufferAligned::Alloc(n, true);
        if (data && other.m_Data)
            std::memcpy(data, other.m_Data, static_cast<size_t>(n) * sizeof(T));
    }

    // As the QanZBuffer assignment, with a byte copy; alignment and offset stay.
    QanZBufferAligned& operator=(const QanZBufferAligned& other)
    {
        if (this == &other)
            return *this;
        const int32_t n = other.GetValidCount();
        this->m_RetryCount = QanZBuffer<T>::DefaultRetryCount();
        this->m_ValidCount = -1;
        T* data = this->Alloc(n, this->m_Own);
        if (this->m_AliasCell)
            *this->m_AliasCell = data;
        if (data && other.m_Data)
            std::memcpy(data, other.m_Data, static_cast<size_t>(n) * sizeof(T));
        return *this;
    }

    int16_t DeleteFunc() override
    {
        if (!this->m_Data)
            return -1;
        if (this->m_Own) {
            const bool freedElsewhere = this->m_AliasCell && !*this->m_AliasCell;
            if (m_AlignedBlock) {
                if (!freedElsewhere)
                    QanZMemAlignedFree(m_AlignedBlock);
                QanZBufferMemoryCounter().Sub(this->BookedBytes());
            } else if (!freedElsewhere && static_cast<void*>(this->m_Data) != m_Inline) {
                // Storage that is neither ours nor inline: someone set m_Data by hand.
                // It is left alone.
                const std::string function =
                    "QanZBufferAligned<" + QanZBufferTypeName(typeid(T)) + "," + std::to_string(N) + ">::DeleteFunc";
                QanZDebug::Assert(0, __FILE__, __LINE__, "QanZBufferAligned::DeleteFunc() : This line is not called.",
                                  true, 0, "QanZBufferAligned::DeleteFunc() : This line is not called.",
                                  function.c_str());
            }
        }
        m_AlignedBlock = nullptr;
        this->ClearStorage();
        return 0;
    }

    T* Alloc(int32_t count, bool own) override
    {
        if (this->m_Own)
            this->DeleteFunc();
        this->m_Data = nullptr;
        this->m_Count = 0;
        m_AlignedBlock = nullptr;
        size_t bytes = 0;
        if (count < 1) {
            // Nothing to hold.
        } else if (!QanZMemBufferBytes(count, sizeof(T), &bytes)) {
            const std::string function =
                "QanZBufferAligned<" + QanZBufferTypeName(typeid(T)) + "," + std::to_string(N) + ">::Alloc";
            QanZMemReportOversize(__FILE__, __LINE__, function.c_str(), count, sizeof(T));
        } else {
            // The automatic choice is kept: a buffer that once went to the heap stays
            // there, even for small requests.
            if (m_Alignment == 0) {
                if (bytes >= kLargeBytes)
                    m_Alignment = kLargeAlignment;
                else if (bytes > static_cast<size_t>(N))
                    m_Alignment = kSmallAlignment;
            }
            if (m_Alignment > 1 || bytes > static_cast<size_t>(N)) {
                void* block = QanZMemAllocWithRetry(bytes, this->m_RetryCount, [this, bytes]() {
                    return QanZMemAlignedAlloc(&m_AlignedBlock, bytes, static_cast<uint32_t>(m_Alignment),
                                               static_cast<uint32_t>(m_AlignOffset));
                });
                m_AlignedBlock = block;
                if (block) {
                    this->m_Data = static_cast<T*>(block);
                    this->m_Count = count;
                    if (!own)
                        QanZBufferMemoryCounter().Sub(static_cast<int64_t>(bytes));
                }
            } else {
                this->m_Data = reinterpret_cast<T*>(m_Inline);
                this->m_Count = count;
            }
        }
        this->m_Own = own;
        this->m_ValidCount = -1;
        return this->m_Data;
    }

    ~QanZBufferAligned() override
    {
        if (this->m_Own)
            QanZBufferAligned::DeleteFunc();
    }

    // Hands out storage only when the caller can keep it: never an aligned heap
    // block (it needs QanZMemAlignedFree) and never the inline block (it dies with
    // the buffer). Null and no change in those cases and when not owned.
    T* Detach() override
    {
        if (!this->m_Own || m_AlignedBlock || static_cast<void*>(this->m_Data) == m_Inline)
            return nullptr;
        this->m_Own = false;
        return this->m_Data;
    }

    static int32_t DefaultAlignment() { return 0; }
    static int32_t DefaultAlignOffset() { return 0; }

    bool IsInline() const { return this->m_Data && static_cast<const void*>(this->m_Data) == m_Inline; }

    // The aligned heap block when the storage came from QanZMemAlignedAlloc.
    void* m_AlignedBlock = nullptr;
    // Power of two; 0 = chosen at the next Alloc from the request's size.
    int32_t m_Alignment = DefaultAlignment();
    // Heap blocks are placed so that their address plus this is a multiple of m_Alignment.
    int32_t m_AlignOffset = DefaultAlignOffset();
    // N bytes, aligned for SSE loads and for T.
    alignas(alignof(T) > 16 ? alignof(T) : 16) unsigned char m_Inline[N];
};

// Buffer on the C allocation functions, so that Realloc can resize it. Storage
// handed out by Detach is freed by the caller with free().
template <class T>
class QanZBufferRealloc : public QanZBuffer<T> {
    static_assert(std::is_trivially_copyable_v<T> && std::is_trivially_destructible_v<T>,
                  "realloc buffers hold raw records");

public:
    QanZBufferRealloc() = default;

    QanZBufferRealloc(const QanZBufferRealloc& other) : QanZBuffer<T>()
    {
        this->m_RetryCount = other.m_RetryCount;
        const int32_t n = other.GetValidCount();
        T* data = QanZBufferRealloc::Alloc(n, true);
        if (data && other.m_Data) {
            for (int32_t i = 0; i < n; ++i)
                data[i] = other.m_Data[i];
        }
    }

    QanZBufferRealloc& operator=(const QanZBufferRealloc& other)
    {
        QanZBuffer<T>::operator=(other);
        return *this;
    }

    int16_t DeleteFunc() override
    {
        if (!this->m_Data)
            return -1;
        if (this->m_Own) {
            if (!this->m_AliasCell || *this->m_AliasCell)
                std::free(this->m_Data);
            QanZBufferMemoryCounter().Sub(this->BookedBytes());
        }
        this->ClearStorage();
        return 0;
    }

    T* Alloc(int32_t count, bool own) override
    {
        if (this->m_Own)
            this->DeleteFunc();
        this->m_Data = nullptr;
        this->m_Count = 0;
        if (count > 0) {
            size_t bytes = 0;
            if (!QanZMemBufferBytes(count, sizeof(T), &bytes)) {
                QanZMemReportOversize(__FILE__, __LINE__, "QanZBufferRealloc::Alloc", count, sizeof(T));
            } else {
                this->m_Data = static_cast<T*>(
                    QanZMemAllocWithRetry(bytes, this->m_RetryCount, [bytes]() { return std::malloc(bytes); }));
                if (this->m_Data) {
                    this->m_Count = count;
                    if (!own)
                        QanZBufferMemoryCounter().Sub(static_cast<int64_t>(bytes));
                }
            }
        }
        this->m_Own = own;
        this->m_ValidCount = -1;
        return this->m_Data;
    }

    ~QanZBufferRealloc() override
    {
        if (this->m_Own)
            QanZBufferRealloc::DeleteFunc();
    }

    // Resizes to count elements keeping the leading ones: the new block, or null
    // (the old storage and count stay as they were). Count < 1 releases owned
    // storage. Storage the buffer does not own is never resized (that would free it);
    // such a call fails.
    virtual T* Realloc(int32_t count)
    {
        this->m_ValidCount = -1;
        if (count < 1) {
            if (this->m_Own)
                DeleteFunc();
            return nullptr;
        }
        if (!this->m_Own && this->m_Data)
            return nullptr;
        // An alias cell holding null means the block was freed elsewhere: start afresh.
        if (this->m_Data && this->m_AliasCell && !*this->m_AliasCell)
            DeleteFunc();
        size_t bytes = 0;
        if (!QanZMemBufferBytes(count, sizeof(T), &bytes)) {
            QanZMemReportOversize(__FILE__, __LINE__, "QanZBufferRealloc::Realloc", count, sizeof(T));
            return nullptr;
        }
        void* old = this->m_Data;
        void* block = QanZMemAllocWithRetry(bytes, this->m_RetryCount, [old, bytes]() { return std::realloc(old, bytes); });
        if (!block)
            return nullptr;
        if (this->m_Own)
            QanZBufferMemoryCounter().Sub(this->BookedBytes());
        else
            QanZBufferMemoryCounter().Sub(static_cast<int64_t>(bytes));
        this->m_Data = static_cast<T*>(block);
        this->m_Count = count;
        // The alias cell mirrors m_Data; a moved block must not leave it dangling.
        if (this->m_AliasCell)
            *this->m_AliasCell = this->m_Data;
        return this->m_Data;
    }
};

// Buffer followed by the cache key that identifies its contents.
template <class T>
class QanZBufferC : public QanZBuffer<T> {
public:
    QanZBufferC() = default;
    QanZBufferC(const QanZBufferC& other) : QanZBuffer<T>(other), m_CacheKey(other.m_CacheKey) {}
    QanZBufferC& operator=(const QanZBufferC&) = default;

    QanZCacheManKey m_CacheKey;
};

// Typed aligned buffers with a 128-byte inline block.
#define QANZ_TYPED_ALIGNED_BUFFER(Name, Element)                      \
    class Name : public QanZBufferAligned<Element, 128> {             \
    public:                                                           \
        Name() = default;                                             \
        Name(int32_t count, bool own) { this->Alloc(count, own); }    \
    }

QANZ_TYPED_ALIGNED_BUFFER(QanZBufferINT8U, uint8_t);
QANZ_TYPED_ALIGNED_BUFFER(QanZBufferINT8S, int8_t);
QANZ_TYPED_ALIGNED_BUFFER(QanZBufferINT16U, uint16_t);
QANZ_TYPED_ALIGNED_BUFFER(QanZBufferINT16S, int16_t);
QANZ_TYPED_ALIGNED_BUFFER(QanZBufferINT32U, uint32_t);
QANZ_TYPED_ALIGNED_BUFFER(QanZBufferINT32S, int32_t);
QANZ_TYPED_ALIGNED_BUFFER(QanZBufferFLT32, float);
QANZ_TYPED_ALIGNED_BUFFER(QanZBufferFLT64, double);
QANZ_TYPED_ALIGNED_BUFFER(QanZBufferQANZPIXEL24, _QANZPIXEL24);
QANZ_TYPED_ALIGNED_BUFFER(QanZBufferQANZPIXEL32, _QANZPIXEL32);
QANZ_TYPED_ALIGNED_BUFFER(QanZBufferQANZPIXEL48, _QANZPIXEL48);
QANZ_TYPED_ALIGNED_BUFFER(QanZBufferQANZPIXEL64, _QANZPIXEL64);
QANZ_TYPED_ALIGNED_BUFFER(QanZBufferQANZVECTOR2, _QANZVECTOR2);
QANZ_TYPED_ALIGNED_BUFFER(QanZBufferQANZVECTOR3, _QANZVECTOR3);
QANZ_TYPED_ALIGNED_BUFFER(QanZBufferQANZMATRIX3, _QANZMATRIX3);

class QanZString;

// Growable zero-terminated byte text built by appending; the capacity is
// always a multiple of the grow step. As a plain byte buffer (Alloc, GetData)
// it serves callers that fill it themselves.
class QanZBufferChar : public QanZBuffer<char> {
public:
    QanZBufferChar();
    explicit QanZBufferChar(const char* text);
    explicit QanZBufferChar(const QanZString& text);
    // Storage, length and grow step are copied.
    QanZBufferChar(const QanZBufferChar& other);
    QanZBufferChar& operator=(const QanZBufferChar& other);

    // The text becomes a copy of text (null: empty); false when no storage.
    bool Assign(const char* text);
    // Appends text (null: nothing); false, with the old text kept, when the
    // storage cannot grow.
    bool Append(const char* text);
    bool AppendChar(char c);
    // The text; "" for a length of 0.
    const char* GetText() const { return m_Length > 0 && m_Data ? m_Data : ""; }
    int32_t GetLength() const { return m_Length; }

    int32_t GetGrowStep() const { return m_GrowStep; }
    // -1 for n <= 0.
    int16_t SetGrowStep(int32_t n);
    // The step of buffers made from now on (256 at start).
    static int32_t GetDefaultGrowStep();
    static int16_t SetDefaultGrowStep(int32_t n);

    int32_t m_Length = 0;
    int32_t m_GrowStep;

private:
    // Capacity of at least needed bytes (a multiple of the step), old text kept.
    bool Reserve(int64_t needed);
};
