#pragma once
// Process-wide memory policy of the foundation: the default retry count of buffer
// allocations and the retry loop they share, the out-of-memory hook, the aligned
// allocation with offset, a shared 32-byte aligned scratch block for short-lived
// work memory, and the allocator interface of the storage code (QanZMemAlloc).
#include <cstddef>
#include <cstdint>
#include <limits>

#include "qanbasiclibs/qanz/core/QanZInterlockedCounter.h"
#include "qanbasiclibs/qanz/core/QanZList.h"

// Told once per allocation that needed a retry or failed: retries made, bytes asked
// for, and whether the allocation failed in the end. Its result cannot change the
// outcome. SIZE_MAX bytes means a request whose size does not fit in memory at all.
using QanZMemOutOfMemoryHook = void (*)(int32_t retries, size_t bytes, bool failed);

// Default retry count copied into every buffer at construction; negative counts are
// refused with -1. Buffers made before a change keep their own count.
int32_t QanZMemSetRetryCount(int32_t count);
int32_t QanZMemGetRetryCount();

// One spin-wait hint, then sleeps the calling thread; returns 0.
int16_t QanZMemRetrySleep(int32_t milliseconds);

// Passes the three values to the installed out-of-memory hook, if any.
void QanZMemOnAllocRetry(int32_t retries, size_t bytes, bool failed);

// Installs the out-of-memory hook (null removes it); returns the previous one.
// Install it once, before worker threads start.
QanZMemOutOfMemoryHook QanZMemSetOutOfMemoryHook(QanZMemOutOfMemoryHook hook);

// Allocates size bytes placed so that (address + offset) is a multiple of alignment
// (a power of two; 0 and 1 mean no particular alignment); stores the block, or null on
// failure, into *block and returns it. Release only with QanZMemAlignedFree.
void* QanZMemAlignedAlloc(void** block, size_t size, uint32_t alignment, uint32_t offset);
// Releases a block of QanZMemAlignedAlloc; null is accepted.
void QanZMemAlignedFree(void* block);

// Shared scratch block: one holder at a time gets the 4096-byte, 32-byte aligned
// block for requests up to its size; everyone else gets a heap block.
class QanZTempBuffer {
public:
    static constexpr int32_t kScratchSize = 4096;
    static constexpr size_t kScratchAlignment = 32;

    // A work block of at least size bytes. A heap block that cannot be had raises
    // std::bad_alloc. Give it back with QanZFreeTempBuffer.
    static void* Get(int32_t size);
};

// Gives back a block of QanZTempBuffer::Get; null is accepted.
void QanZFreeTempBuffer(void* block);

// Byte size of count elements of elementSize bytes, false when it cannot be
// represented (negative count or a product beyond what an allocation can hold).
inline bool QanZMemBufferBytes(int64_t count, size_t elementSize, size_t* bytes)
{
    if (count < 0)
        return false;
    size_t product = 0;
    if (__builtin_mul_overflow(static_cast<size_t>(count), elementSize, &product))
        return false;
    if (product > static_cast<size_t>(std::numeric_limits<ptrdiff_t>::max()))
        return false;
    *bytes = product;
    return true;
}

// Reports a request whose byte size overflowed: a quiet assertion naming the caller,
// and the out-of-memory hook with SIZE_MAX bytes.
void QanZMemReportOversize(const char* file, int line, const char* functionName, int64_t count, size_t elementSize);

// Testing seams. Real allocation failures are hidden by overcommit, so tests make
// attempts fail on purpose and watch the retry sleeps without waiting them out.
// The fail hook is asked before each attempt: true makes the attempt fail without
// allocating. The sleep hook, when installed, is called in place of the sleep.
using QanZMemAllocFailHook = bool (*)(size_t bytes);
using QanZMemRetrySleepHook = void (*)(int32_t milliseconds);
QanZMemAllocFailHook QanZMemSetAllocFailHook(QanZMemAllocFailHook hook);
QanZMemRetrySleepHook QanZMemSetRetrySleepHook(QanZMemRetrySleepHook hook);
// True when the fail hook wants the next attempt of bytes to fail.
bool QanZMemInjectedFailure(size_t bytes);

// The retry rule of every buffer allocation: book the bytes in the buffer-memory
// counter, try once, unbook a failed attempt; retry up to retryCount times after
// sleeps of 10, 20, 30 ... ms; then tell the hook when a retry was needed or all
// attempts failed. tryOnce returns the block or null; an exception counts as a
// failed attempt. On success the bytes stay booked.
template <class TryOnce>
void* QanZMemAllocWithRetry(size_t bytes, int32_t retryCount, TryOnce&& tryOnce)
{
    QanZInterlockedCounter& counter = QanZBufferMemoryCounter();
    const int64_t booked = static_cast<int64_t>(bytes);
    int32_t i = 0;
    void* block = nullptr;
    for (;;) {
        counter.Add(booked);
        if (!QanZMemInjectedFailure(bytes)) {
            try {
                block = tryOnce();
            } catch (...) {
                block = nullptr;
            }
        }
        if (block)
            break;
        counter.Sub(booked);
        if (i >= retryCount)
            break;
        const int64_t sleep = static_cast<int64_t>(i) * 10 + 10;
        QanZMemRetrySleep(static_cast<int32_t>(sleep < INT32_MAX ? sleep : INT32_MAX));
        ++i;
    }
    if (i > 0 || !block)
        QanZMemOnAllocRetry(i, bytes, block == nullptr);
    return block;
}

// One block handed out by a QanZMemAlloc: its address and the size asked for.
struct _QANZMEMALLOC_ELEMENT {
    void* m_pBlock;
    uint64_t m_Size;
};

// Allocator interface of the storage code: three replaceable primitives (allocate,
// resize, free) and, on top of them, a list of the blocks handed out, so that a
// block can be released by its address alone and all blocks at once. The base
// works on the C heap; the address-space allocators reserve and commit pages.
// No lock of its own: the owner serialises its use.
class QanZMemAlloc {
public:
    QanZMemAlloc() = default;
    QanZMemAlloc(const QanZMemAlloc&) = delete;
    QanZMemAlloc& operator=(const QanZMemAlloc&) = delete;

    virtual void* Alloc(uint64_t size);
    // oldSize is the size the block was tracked with; the heap does not need it.
    virtual void* Realloc(void* block, uint64_t newSize, uint64_t oldSize);
    virtual void Free(void* block, uint64_t size);
    // Frees every tracked block through Free and empties the list.
    virtual void FreeAll();
    // Frees what is still tracked with the heap's free: derived allocators call
    // FreeAll in their own destructors first.
    virtual ~QanZMemAlloc();
    // A tracked block freed and forgotten; an address not tracked changes nothing.
    virtual void FreeTracked(void* block);
    // Size 0 frees; a null block allocates; a block not tracked gives null. When
    // Realloc fails the block stays tracked under its old address and size.
    virtual void* ReallocTracked(void* block, uint64_t newSize);
    // Alloc, then the block recorded; null (nothing recorded) on failure.
    virtual void* AllocTracked(uint64_t size);
    virtual void Commit(void* block, uint64_t size);
    virtual void Decommit(void* block, uint64_t size);
    // True: heap blocks are usable at once and may move when resized.
    virtual bool IsHeapAllocator();
    virtual int16_t SetReserveParameters(double ratio, uint64_t limit);
    virtual uint64_t GetReserveLimit();
    // Bytes available for image work, or -1 when the allocator cannot tell.
    virtual int64_t QueryAvailableMemory();

    QanZListTemplate<_QANZMEMALLOC_ELEMENT> m_Tracked;

protected:
    // The element that tracks block, or null.
    QanZListElementTemplate<_QANZMEMALLOC_ELEMENT>* FindTracked(void* block);
};
