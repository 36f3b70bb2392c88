#include "qanbasiclibs/qanz/core/QanZTime.h"

#include <atomic>

#include "platform/Clock.h"
#include "platform/Cpu.h"
#include "platform/Thread.h"
#include "qanbasiclibs/qanz/core/QanZSemaphoreX.h"

namespace {

std::atomic<int64_t> g_PerformanceFrequency{0};

} // namespace

uint64_t QanZGetTickCount()
{
    static QanZSemaphoreX lock;
    static QanZTickState state;
    QanZSemaphoreX::ScopedLock guard(&lock, QANZ_HERE);
    return state.Advance(platform::tickCount32());
}

int16_t QanZGetTime32(int32_t* out)
{
    if (!out)
        return -1;
    // The low 32 bits of the 64-bit time, as the 32-bit field takes it.
    *out = static_cast<int32_t>(static_cast<uint32_t>(static_cast<uint64_t>(platform::calendarTime())));
    return 0;
}

int16_t QanZTime32ToLocal(const int32_t* time, int32_t* year, int32_t* month, int32_t* day, int32_t* hour,
                          int32_t* minute, int32_t* second)
{
    if (!time || *time == -1)
        return -1;
    // No lock: the platform split uses localtime_r, which keeps no shared result.
    platform::LocalTime parts;
    if (!platform::localTime(static_cast<int64_t>(*time), &parts))
        return -1;
    if (year)
        *year = parts.year;
    if (month)
        *month = parts.month;
    if (day)
        *day = parts.day;
    if (hour)
        *hour = parts.hour;
    if (minute)
        *minute = parts.minute;
    if (second)
        *second = parts.second;
    return 0;
}

int64_t QanZGetPerformanceFrequency()
{
    int64_t f = g_PerformanceFrequency.load(std::memory_order_relaxed);
    if (f == 0) {
        f = platform::performanceFrequency();
        g_PerformanceFrequency.store(f, std::memory_order_relaxed);
    }
    return f;
}

int16_t QanZSleep(int32_t ms)
{
    platform::cpuRelax();
    // A negative count must not become a near-endless unsigned sleep.
    platform::sleepMs(ms > 0 ? static_cast<uint32_t>(ms) : 0u);
    return 0;
}
