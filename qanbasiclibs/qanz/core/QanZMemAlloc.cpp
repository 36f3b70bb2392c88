#include "qanbasiclibs/qanz/core/QanZMemAlloc.h"

#include <atomic>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>

#include "platform/Cpu.h"
#include "platform/Thread.h"
#include "qanbasiclibs/qanz/core/QanZDebug.h"
#include "qanbasiclibs/qanz/core/QanZSemaphoreX.h"

namespace {

// Plain values read without a lock elsewhere; atomics keep a late change well-defined.
std::atomic<int32_t> g_RetryCount{0};
std::atomic<QanZMemOutOfMemoryHook> g_OutOfMemoryHook{nullptr};
std::atomic<QanZMemAllocFailHook> g_AllocFailHook{nullptr};
std::atomic<QanZMemRetrySleepHook> g_RetrySleepHook{nullptr};

struct alignas(QanZTempBuffer::kScratchAlignment) ScratchBlock {
    unsigned char m_Block[QanZTempBuffer::kScratchSize];
    QanZSemaphoreX m_Lock;
    bool m_InUse = false;
};

// Leaked so that work done during exit can still use it.
ScratchBlock& Scratch()
{
    static ScratchBlock* s = new ScratchBlock;
    return *s;
}

// The aligned block keeps the address of its underlying malloc block just below
// itself, so any alignment and offset can be served by one malloc.
constexpr size_t kHeader = sizeof(void*);

} // namespace

int32_t QanZMemSetRetryCount(int32_t count)
{
    if (count < 0)
        return -1;
    g_RetryCount.store(count, std::memory_order_relaxed);
    return 0;
}

int32_t QanZMemGetRetryCount()
{
    return g_RetryCount.load(std::memory_order_relaxed);
}

int16_t QanZMemRetrySleep(int32_t milliseconds)
{
    platform::cpuRelax();
    if (QanZMemRetrySleepHook hook = g_RetrySleepHook.load(std::memory_order_relaxed)) {
        hook(milliseconds);
        return 0;
    }
    platform::sleepMs(milliseconds > 0 ? static_cast<uint32_t>(milliseconds) : 0u);
    return 0;
}

void QanZMemOnAllocRetry(int32_t retries, size_t bytes, bool failed)
{
    if (QanZMemOutOfMemoryHook hook = g_OutOfMemoryHook.load(std::memory_order_relaxed))
        hook(retries, bytes, failed);
}

QanZMemOutOfMemoryHook QanZMemSetOutOfMemoryHook(QanZMemOutOfMemoryHook hook)
{
    return g_OutOfMemoryHook.exchange(hook);
}

QanZMemAllocFailHook QanZMemSetAllocFailHook(QanZMemAllocFailHook hook)
{
    return g_AllocFailHook.exchange(hook);
}

QanZMemRetrySleepHook QanZMemSetRetrySleepHook(QanZMemRetrySleepHook hook)
{
    return g_RetrySleepHook.exchange(hook);
}

bool QanZMemInjectedFailure(size_t bytes)
{
    QanZMemAllocFailHook hook = g_AllocFailHook.load(std::memory_order_relaxed);
    return hook && hook(bytes);
}

void QanZMemReportOversize(const char* file, int line, const char* functionName, int64_t count, size_t elementSize)
{
    char text[160];
    std::snprintf(text, sizeof text, "Allocation size overflow: %lld elements of %zu bytes.",
                  static_cast<long long>(count), elementSize);
    QanZDebug::Assert(0, file, line, "Allocation size overflow.", true, 0, text, functionName);
    QanZMemOnAllocRetry(0, SIZE_MAX, true);
}

void* QanZMemAlignedAlloc(void** block, size_t size, uint32_t alignment, uint32_t offset)
{
    void* result = nullptr;
    const size_t align = alignment > 1 ? alignment : 1;
    size_t total = 0;
    if ((align & (align - 1)) == 0 && size > 0 && !__builtin_add_overflow(size, kHeader + align - 1, &total)) {
        if (void* raw = std::malloc(total)) {
            // The first address at or above raw + header whose sum with offset is a
            // multiple of align; it lies at most align - 1 bytes further on.
            const uintptr_t start = reinterpret_cast<uintptr_t>(raw) + kHeader;
            const uintptr_t shift = static_cast<uintptr_t>(offset) & (align - 1);
            const uintptr_t aligned = ((start + shift + align - 1) & ~static_cast<uintptr_t>(align - 1)) - shift;
            result = reinterpret_cast<void*>(aligned);
            std::memcpy(static_cast<unsigned char*>(result) - kHeader, &raw, kHeader);
        }
    }
    if (block)
        *block = result;
    return result;
}

void QanZMemAlignedFree(void* block)
{
    if (!block)
        return;
    void* raw = nullptr;
    std::memcpy(&raw, static_cast<unsigned char*>(block) - kHeader, kHeader);
    std::free(raw);
}

void* QanZTempBuffer::Get(int32_t size)
{
    ScratchBlock& s = Scratch();
    s.m_Lock.Lock(QANZ_HERE);
    if (s.m_InUse || size > kScratchSize) {
        s.m_Lock.Release();
        // Sizes of 0 and below only reach here while the scratch block is held.
        return new unsigned char[size > 0 ? static_cast<size_t>(size) : 0];
    }
    s.m_InUse = true;
    s.m_Lock.Release();
    return s.m_Block;
}

void QanZFreeTempBuffer(void* block)
{
    ScratchBlock& s = Scratch();
    s.m_Lock.Lock(QANZ_HERE);
    if (s.m_InUse && block == s.m_Block) {
        s.m_InUse = false;
        s.m_Lock.Release();
        return;
    }
    s.m_Lock.Release();
    delete[] static_cast<unsigned char*>(block);
}

void* QanZMemAlloc::Alloc(uint64_t size)
{
    if (size > SIZE_MAX)
        return nullptr;
    return std::malloc(static_cast<size_t>(size));
}

void* QanZMemAlloc::Realloc(void* block, uint64_t newSize, uint64_t)
{
    if (newSize > SIZE_MAX)
        return nullptr;
    return std::realloc(block, static_cast<size_t>(newSize));
}

void QanZMemAlloc::Free(void* block, uint64_t)
{
    std::free(block);
}

void QanZMemAlloc::FreeAll()
{
    const int32_t count = m_Tracked.GetCount();
    for (int32_t i = 0; i < count; ++i) {
        auto* element = static_cast<QanZListElementTemplate<_QANZMEMALLOC_ELEMENT>*>(m_Tracked.m_Top.m_Next);
        if (element == static_cast<QanZListElement*>(&m_Tracked.m_Top))
            break;
        Free(element->m_Data.m_pBlock, element->m_Data.m_Size);
        m_Tracked.Remove(element);
        delete element;
    }
}

QanZMemAlloc::~QanZMemAlloc()
{
    // Virtual calls in a destructor reach this class's Free: the heap's.
    FreeAll();
}

QanZListElementTemplate<_QANZMEMALLOC_ELEMENT>* QanZMemAlloc::FindTracked(void* block)
{
    for (QanZListElement* e = m_Tracked.m_Top.m_Next; e != &m_Tracked.m_Top; e = e->m_Next) {
        auto* element = static_cast<QanZListElementTemplate<_QANZMEMALLOC_ELEMENT>*>(e);
        if (element->m_Data.m_pBlock == block)
            return element;
    }
    return nullptr;
}

void QanZMemAlloc::FreeTracked(void* block)
{
    if (!block)
        return;
    auto* element = FindTracked(block);
    if (!element)
        return;
    Free(block, element->m_Data.m_Size);
    m_Tracked.Remove(element);
    delete element;
}

void* QanZMemAlloc::ReallocTracked(void* block, uint64_t newSize)
{
    if (newSize == 0) {
        FreeTracked(block);
        return nullptr;
    }
    if (!block)
        return AllocTracked(newSize);
    auto* element = FindTracked(block);
    if (!element)
        return nullptr;
    void* moved = Realloc(block, newSize, element->m_Data.m_Size);
    if (!moved)
        return nullptr;
    // The element is reused for the new record, so the update cannot fail.
    m_Tracked.Remove(element);
    element->m_Data.m_pBlock = moved;
    element->m_Data.m_Size = newSize;
    m_Tracked.InsBottom(element);
    return moved;
}

void* QanZMemAlloc::AllocTracked(uint64_t size)
{
    void* block = Alloc(size);
    if (!block)
        return nullptr;
    if (!m_Tracked.AddTail(_QANZMEMALLOC_ELEMENT{block, size})) {
        Free(block, size);
        return nullptr;
    }
    return block;
}

void QanZMemAlloc::Commit(void*, uint64_t) {}

void QanZMemAlloc::Decommit(void*, uint64_t) {}

bool QanZMemAlloc::IsHeapAllocator()
{
    return true;
}

int16_t QanZMemAlloc::SetReserveParameters(double, uint64_t)
{
    return -1;
}

uint64_t QanZMemAlloc::GetReserveLimit()
{
    return 0;
}

int64_t QanZMemAlloc::QueryAvailableMemory()
{
    return -1;
}
