#include "platform/Clock.h"

#include <ctime>

namespace platform {

int64_t performanceCounter()
{
    timespec ts;
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return static_cast<int64_t>(ts.tv_sec) * 1000000000LL + ts.tv_nsec;
}

int64_t performanceFrequency()
{
    return 1000000000LL;
}

int64_t ticksToMicroseconds(int64_t ticks, int64_t frequency)
{
    if (frequency <= 0)
        return 0;
    __int128 v = static_cast<__int128>(ticks) * 1000000 / frequency;
    if (v > INT64_MAX)
        return INT64_MAX;
    if (v < INT64_MIN)
        return INT64_MIN;
    return static_cast<int64_t>(v);
}

uint32_t tickCount32()
{
    timespec ts;
    clock_gettime(CLOCK_MONOTONIC, &ts);
    uint64_t ms = static_cast<uint64_t>(ts.tv_sec) * 1000u + static_cast<uint64_t>(ts.tv_nsec) / 1000000u;
    return static_cast<uint32_t>(ms);
}

int64_t calendarTime()
{
    return static_cast<int64_t>(time(nullptr));
}

bool localTime(int64_t seconds, LocalTime* out)
{
    const time_t t = static_cast<time_t>(seconds);
    if (static_cast<int64_t>(t) != seconds)
        return false;
    tm parts{};
    if (!localtime_r(&t, &parts))
        return false;
    const int64_t year = static_cast<int64_t>(parts.tm_year) + 1900;
    if (year > INT32_MAX)
        return false;
    out->year = static_cast<int32_t>(year);
    out->month = parts.tm_mon + 1;
    out->day = parts.tm_mday;
    out->hour = parts.tm_hour;
    out->minute = parts.tm_min;
    out->second = parts.tm_sec;
    return true;
}

} // namespace platform
