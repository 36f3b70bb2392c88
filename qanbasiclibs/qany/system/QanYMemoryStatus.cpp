#include "qanbasiclibs/qany/system/QanYMemoryStatus.h"

#include <algorithm>
#include <atomic>
#include <limits>

namespace {

// Set once at start-up when at all; atomics keep later readers race-free.
std::atomic<int32_t> g_ConfiguredSize{-1};
std::atomic<int32_t> g_RecordedTotal{0};

uint64_t Cap(uint64_t size)
{
    return std::min(size, kQanYMemoryCeiling);
}

// The status, capped or not; zero when it cannot be read.
platform::MemoryStatus Query()
{
    platform::MemoryStatus s;
    platform::memoryStatus(&s);
    return s;
}

// available moved by configured - recorded, kept to 0 .. limit.
int64_t Adjust(int64_t available, int32_t configured, int64_t limit)
{
    const int64_t value = available + configured - g_RecordedTotal.load(std::memory_order_relaxed);
    return std::clamp<int64_t>(value, 0, limit);
}

} // namespace

void QanYClampMemoryStatus(platform::MemoryStatus* status)
{
    status->totalPhys = Cap(status->totalPhys);
    status->availPhys = Cap(status->availPhys);
    status->totalPageFile = Cap(status->totalPageFile);
    status->availPageFile = Cap(status->availPageFile);
    status->totalVirtual = Cap(status->totalVirtual);
    status->availVirtual = Cap(status->availVirtual);
}

int16_t QanYGetMemoryStatus(platform::MemoryStatus* status)
{
    const bool read = platform::memoryStatus(status);
    QanYClampMemoryStatus(status);
    return read ? 0 : -1;
}

int64_t QanYGetTotalPhysMemory()
{
    const int32_t configured = g_ConfiguredSize.load(std::memory_order_relaxed);
    if (configured > 0)
        return configured;
    return static_cast<int64_t>(std::min<uint64_t>(Query().totalPhys, std::numeric_limits<int64_t>::max()));
}

int32_t QanYGetTotalPhysMemoryCapped()
{
    const int32_t configured = g_ConfiguredSize.load(std::memory_order_relaxed);
    if (configured > 0)
        return configured;
    return static_cast<int32_t>(Cap(Query().totalPhys));
}

int64_t QanYGetAvailablePhysMemory()
{
    const int32_t configured = g_ConfiguredSize.load(std::memory_order_relaxed);
    if (configured > 0)
        return configured;
    return static_cast<int64_t>(std::min<uint64_t>(Query().availPhys, std::numeric_limits<int64_t>::max()));
}

int64_t QanYGetAvailableMemoryBudget()
{
    platform::MemoryStatus s;
    QanYGetMemoryStatus(&s);
    const int64_t available = static_cast<int64_t>(s.availPhys);
    const int32_t configured = g_ConfiguredSize.load(std::memory_order_relaxed);
    if (configured > 0)
        return Adjust(available, configured, std::numeric_limits<int64_t>::max());
    return available;
}

int32_t QanYGetAvailableMemory()
{
    platform::MemoryStatus s;
    QanYGetMemoryStatus(&s);
    // The system's own estimate of available memory already counts reclaimable
    // caches; no estimate from the load percentage is needed.
    const int64_t available = static_cast<int64_t>(s.availPhys);
    const int32_t configured = g_ConfiguredSize.load(std::memory_order_relaxed);
    if (configured > 0)
        return static_cast<int32_t>(Adjust(available, configured, std::numeric_limits<int32_t>::max()));
    return static_cast<int32_t>(available);
}

int32_t QanYGetMemoryLoad()
{
    return static_cast<int32_t>(Query().memoryLoad);
}

int32_t QanYGetWorkingSetMinimum()
{
    int64_t minimum = 0;
    if (!platform::workingSetMinimum(&minimum))
        return kErrWorkingSetUnreadable;
    return static_cast<int32_t>(std::min<int64_t>(minimum, std::numeric_limits<int32_t>::max()));
}

int16_t QanYSetWorkingSetSize(int64_t minimum, int64_t maximum)
{
    if (maximum < 0)
        maximum = QanYGetTotalPhysMemoryCapped();
    return platform::setWorkingSetSize(minimum, maximum) ? 0 : kErrWorkingSetRefused;
}

int16_t QanYSetMemorySize(int32_t size)
{
    g_ConfiguredSize.store(-1, std::memory_order_relaxed);
    const int32_t total = static_cast<int32_t>(Cap(Query().totalPhys));
    g_RecordedTotal.store(total, std::memory_order_relaxed);
    g_ConfiguredSize.store(size, std::memory_order_relaxed);
    return 0;
}
