#include "qanbasiclibs/qanz/vm/QanZMemBlockPool.h"

#include <atomic>
#include <cstring>

#include "qanbasiclibs/qanz/core/QanZResultCodes.h"
#include "qanbasiclibs/qanz/core/QanZTime.h"

namespace {

// The free-memory figure of HasRoom, shared by every pool: asking the system is
// slow and a figure a few milliseconds old serves as well.
std::atomic<int64_t> g_RoomFigure{0};
std::atomic<bool> g_RoomFigureSet{false};
std::atomic<uint64_t> g_RoomTime{0};

constexpr uint64_t kRoomFigureMs = 5;

} // namespace

QanZMemBlockPool::~QanZMemBlockPool()
{
    Release();
}

uint8_t* QanZMemBlockPool::AlignUp(uint8_t* address) const
{
    if (!m_Aligned || !address)
        return address;
    const uintptr_t a = reinterpret_cast<uintptr_t>(address);
    const uintptr_t size = static_cast<uintptr_t>(m_BlockSize);
    const uintptr_t rest = a % size;
    return rest == 0 ? address : address + (size - rest);
}

int16_t QanZMemBlockPool::Create(int32_t blockSize, int32_t blockCount, QanZMemAlloc* allocator, bool aligned)
{
    QanZSemaphoreX::ScopedExLock lock(&m_PoolLock, QANZ_HERE);
    if (m_pBase || blockSize <= 0 || blockCount <= 0)
        return kErrVmSetup;
    const int64_t size = (static_cast<int64_t>(blockSize) + 3) & ~int64_t{3};
    if (size > INT32_MAX)
        return kErrVmSetup;
    m_BlockSize = static_cast<int32_t>(size);
    m_BlockCount = blockCount;
    m_pAllocator = allocator ? allocator : &m_DefaultAllocator;
    m_Aligned = aligned ? 1 : 0;
    m_UsedCount = 0;
    m_NextFree = 0;
    const uint64_t bytes = static_cast<uint64_t>(blockCount + int64_t{aligned ? 1 : 0}) * static_cast<uint64_t>(size);
    m_pBase = static_cast<uint8_t*>(m_pAllocator->AllocTracked(bytes));
    if (!m_pBase || m_Used.Resize(blockCount) != 0) {
        ReleaseLocked();
        return kErrVmSetup;
    }
    m_pAlignedBase = AlignUp(m_pBase);
    m_pPrevAlignedBase = m_pAlignedBase;
    return 0;
}

void* QanZMemBlockPool::AllocBlock()
{
    QanZSemaphoreX::ScopedExLock lock(&m_PoolLock, QANZ_HERE);
    if (!m_pBase || m_UsedCount >= m_BlockCount)
        return nullptr;
    const int32_t last = m_BlockCount - 1;
    int32_t index = m_NextFree < m_BlockCount ? m_Used.Find(m_NextFree, false, last) : -1;
    if (index < 0)
        index = m_Used.Find(0, false, last);
    if (index < 0) {
        m_NextFree = 0;
        return nullptr;
    }
    m_Used.SetBit(index);
    m_NextFree = index;
    ++m_UsedCount;
    uint8_t* block = m_pAlignedBase + static_cast<int64_t>(index) * m_BlockSize;
    m_pAllocator->Commit(block, static_cast<uint64_t>(m_BlockSize));
    return block;
}

void QanZMemBlockPool::FreeBlock(void* block)
{
    QanZSemaphoreX::ScopedExLock lock(&m_PoolLock, QANZ_HERE);
    if (!block || m_UsedCount <= 0 || !m_pAlignedBase)
        return;
    const uint8_t* p = static_cast<const uint8_t*>(block);
    if (p < m_pAlignedBase)
        return;
    const int64_t index = (p - m_pAlignedBase) / m_BlockSize;
    if (index >= m_BlockCount || !m_Used.GetBit(static_cast<int32_t>(index)))
        return;
    m_Used.ClearBit(static_cast<int32_t>(index));
    --m_UsedCount;
    if (m_NextFree > index)
        m_NextFree = static_cast<int32_t>(index);
    m_pAllocator->Decommit(m_pAlignedBase + index * m_BlockSize, static_cast<uint64_t>(m_BlockSize));
}

int16_t QanZMemBlockPool::Resize(int32_t newCount)
{
    QanZSemaphoreX::ScopedExLock lock(&m_PoolLock, QANZ_HERE);
    if (!m_pBase)
        return kErrVmNotInitialized;
    if (newCount <= 0)
        return kErrVmBusy;
    if (newCount < m_BlockCount && m_Used.Find(newCount, true, -1) >= 0)
        return kErrVmBusy;
    const int32_t oldCount = m_BlockCount;
    // Grow the bit array first and shrink it last: shrinking cannot fail, so a
    // failure never leaves the array and the area at different counts.
    if (newCount > oldCount && m_Used.SetSize(newCount) != 0)
        return kErrVmBusy;
    const uint64_t bytes =
        static_cast<uint64_t>(newCount + int64_t{m_Aligned ? 1 : 0}) * static_cast<uint64_t>(m_BlockSize);
    const int64_t oldOffset = m_pAlignedBase - m_pBase;
    auto* moved = static_cast<uint8_t*>(m_pAllocator->ReallocTracked(m_pBase, bytes));
    if (!moved) {
        if (newCount > oldCount)
            m_Used.SetSize(oldCount);
        return kErrVmBusy;
    }
    const bool areaMoved = moved != m_pBase;
    if (areaMoved) {
        m_pBase = moved;
        m_pPrevAlignedBase = m_pAlignedBase;
        m_pAlignedBase = AlignUp(moved);
        // The allocator kept the bytes at their offset from the base; a new base
        // may need another distance to the next block boundary, so the blocks
        // follow it (the spare block of an aligned pool leaves room for that).
        const int64_t newOffset = m_pAlignedBase - m_pBase;
        if (newOffset != oldOffset) {
            const int32_t kept = newCount < oldCount ? newCount : oldCount;
            std::memmove(m_pAlignedBase, m_pBase + oldOffset, static_cast<size_t>(kept) * static_cast<size_t>(m_BlockSize));
        }
    }
    if (newCount < oldCount)
        m_Used.SetSize(newCount);
    m_BlockCount = newCount;
    m_NextFree = 0;
    return areaMoved && m_UsedCount > 0 ? 1 : 0;
}

void* QanZMemBlockPool::TranslatePointer(void* address) const
{
    if (!address || m_pAlignedBase == m_pPrevAlignedBase)
        return address;
    // Integer arithmetic: the two bases belong to different allocations.
    const uintptr_t a = reinterpret_cast<uintptr_t>(address);
    return reinterpret_cast<void*>(a + reinterpret_cast<uintptr_t>(m_pAlignedBase) -
                                   reinterpret_cast<uintptr_t>(m_pPrevAlignedBase));
}

void QanZMemBlockPool::Release()
{
    QanZSemaphoreX::ScopedExLock lock(&m_PoolLock, QANZ_HERE);
    ReleaseLocked();
}

void QanZMemBlockPool::ReleaseLocked()
{
    if (m_pBase && m_pAllocator)
        m_pAllocator->FreeTracked(m_pBase);
    m_pBase = nullptr;
    m_pAlignedBase = nullptr;
    m_pPrevAlignedBase = nullptr;
    m_Used.Free();
    m_BlockSize = 0;
    m_BlockCount = 0;
    m_UsedCount = 0;
    m_NextFree = 0;
    m_pAllocator = nullptr;
}

bool QanZMemBlockPool::IsHeapAllocator()
{
    return m_pAllocator ? m_pAllocator->IsHeapAllocator() : true;
}

bool QanZMemBlockPool::HasRoom(int32_t n)
{
    if (!m_pAllocator)
        return true;
    const uint64_t now = QanZGetTickCount();
    const uint64_t last = g_RoomTime.exchange(now, std::memory_order_relaxed);
    int64_t figure;
    if (!g_RoomFigureSet.load(std::memory_order_relaxed) || now < last || now - last > kRoomFigureMs) {
        figure = m_pAllocator->QueryAvailableMemory();
        g_RoomFigure.store(figure, std::memory_order_relaxed);
        g_RoomFigureSet.store(true, std::memory_order_relaxed);
    } else {
        figure = g_RoomFigure.load(std::memory_order_relaxed);
    }
    if (figure < 0)
        return true;
    return figure - kHeadroomBytes >= static_cast<int64_t>(n) * m_BlockSize;
}

int32_t QanZMemBlockPool::Available()
{
    if (!m_pAllocator || m_BlockSize <= 0)
        return 0;
    const int64_t bytes = m_pAllocator->QueryAvailableMemory();
    if (bytes <= 0)
        return 0;
    int64_t blocks = bytes / m_BlockSize;
    if (m_Aligned && blocks > 0)
        --blocks;
    return blocks > INT32_MAX ? INT32_MAX : static_cast<int32_t>(blocks);
}

int32_t QanZMemBlockPool::GetUsedCount() const
{
    QanZSemaphoreX::ScopedExLock lock(&m_PoolLock, QANZ_HERE);
    return m_UsedCount;
}
