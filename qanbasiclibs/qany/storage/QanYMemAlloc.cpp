#include "qanbasiclibs/qany/storage/QanYMemAlloc.h"

#include <algorithm>
#include <cinttypes>
#include <cmath>
#include <limits>

#include "platform/VirtualMemory.h"
#include "qanbasiclibs/qanz/core/QanZString.h"
#include "qanbasiclibs/qanz/core/QanZStringEx2.h"
#include "qanbasiclibs/qany/system/QanYMemoryStatus.h"

namespace {

constexpr double kEpsilon = 1e-10;

} // namespace

QanYMemAlloc::~QanYMemAlloc()
{
    FreeAll();
}

int64_t QanYMemAlloc::TotalPhysMemory()
{
    return QanYGetTotalPhysMemory();
}

int64_t QanYMemAlloc::AvailableMemory()
{
    return QanYGetAvailableMemory();
}

void* QanYMemAlloc::Alloc(uint64_t size)
{
    if (size == 0 || size > static_cast<uint64_t>(std::numeric_limits<int64_t>::max()))
        return nullptr;
    const int64_t total = TotalPhysMemory();
    const uint64_t memory = total > 0 ? static_cast<uint64_t>(total) : 0;
    uint64_t reservation;
    if (m_reserveFactor >= 0.0) {
        const double wanted = std::ceil(static_cast<double>(size) * m_reserveFactor - kEpsilon);
        const uint64_t extra = wanted <= 0.0 ? 0
                               : wanted >= 9.2e18 ? static_cast<uint64_t>(std::numeric_limits<int64_t>::max())
                                                  : static_cast<uint64_t>(wanted);
        reservation = size + extra < size ? size : std::min(size + extra, memory);
    } else {
        reservation = memory;
    }
    if (m_reserveLimit != 0 && reservation > m_reserveLimit)
        reservation = m_reserveLimit;
    // The caps bound the extra room only: a block smaller than asked for would
    // be written past its end.
    if (reservation < size)
        reservation = size;
    m_reservedSize = reservation;
    if (reservation > SIZE_MAX)
        return nullptr;
    try {
        m_Reservations.reserve(m_Reservations.size() + 1);
    } catch (const std::bad_alloc&) {
        return nullptr;
    }
    void* block = platform::reserveAddressSpace(static_cast<size_t>(reservation));
    if (block)
        m_Reservations.emplace_back(block, reservation);
    return block;
}

void* QanYMemAlloc::Realloc(void* block, uint64_t newSize, uint64_t oldSize)
{
    if (!block)
        return nullptr;
    if (newSize == oldSize)
        return block;
    if (newSize > oldSize) {
        // Growth is measured against this block's own reservation.
        for (const auto& r : m_Reservations)
            if (r.first == block)
                return newSize <= r.second ? block : nullptr;
        return nullptr;
    }
    Decommit(static_cast<uint8_t*>(block) + newSize, oldSize - newSize);
    return block;
}

void QanYMemAlloc::Free(void* block, uint64_t)
{
    for (auto it = m_Reservations.begin(); it != m_Reservations.end(); ++it) {
        if (it->first == block) {
            platform::releaseAddressSpace(block, static_cast<size_t>(it->second));
            m_Reservations.erase(it);
            return;
        }
    }
}

void QanYMemAlloc::Commit(void* block, uint64_t size)
{
    platform::commitPages(block, static_cast<size_t>(size));
}

void QanYMemAlloc::Decommit(void* block, uint64_t size)
{
    platform::decommitPages(block, static_cast<size_t>(size));
}

bool QanYMemAlloc::IsHeapAllocator()
{
    return false;
}

int16_t QanYMemAlloc::SetReserveParameters(double factor, uint64_t limit)
{
    m_reserveFactor = factor;
    m_reserveLimit = limit;
    return 0;
}

uint64_t QanYMemAlloc::GetReserveLimit()
{
    return m_reserveLimit;
}

int64_t QanYMemAlloc::QueryAvailableMemory()
{
    return AvailableMemory();
}

int16_t QanYGetMemoryMap(QanZString* out, bool freeOnly)
{
    if (!out)
        return -1;
    std::vector<platform::MappedRange> used;
    if (!platform::readMappedRanges(&used))
        return -1;
    const uint64_t top = platform::userAddressSpaceEnd(used);
    // The free ranges are what a reservation could still take: from the lowest
    // mappable address up to the end of the user address space, between the
    // mappings.
    std::vector<platform::MappedRange> free;
    uint64_t cursor = platform::lowestMappableAddress();
    for (const platform::MappedRange& r : used) {
        if (r.start > cursor)
            free.push_back({cursor, r.start});
        cursor = std::max(cursor, r.end);
    }
    if (cursor < top)
        free.push_back({cursor, top});

    QanZStringEx2 text;
    auto line = [&](uint64_t first, uint64_t end, bool isFree) {
        const uint64_t bytes = end - first;
        text.AppendFormat("%016" PRIx64 "H-%016" PRIx64 "H (%20" PRIu64 "Bytes %10" PRIu64 "MB %c) : %s\r\n", first,
                          end - 1, bytes, (bytes + 524288) / 1048576, isFree ? ' ' : '#', isFree ? "Free" : "InUse");
    };
    uint64_t runStart = 0;
    uint64_t runEnd = 0;
    for (const platform::MappedRange& r : free) {
        if (r.start == runEnd) {
            runEnd = r.end;
            continue;
        }
        if (runEnd > runStart)
            line(runStart, runEnd, true);
        if (!freeOnly)
            line(runEnd, r.start, false);
        runStart = r.start;
        runEnd = r.end;
    }
    if (runEnd > runStart)
        line(runStart, runEnd, true);
    if (runEnd != 0 && runEnd < top && !freeOnly)
        line(runEnd, top, false);
    *out = static_cast<const char*>(text);
    return 0;
}
