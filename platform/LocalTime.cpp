#include "platform/LocalTime.h"

#include <ctime>

namespace platform {

LocalDateTime localDateTimeNow()
{
    LocalDateTime d;
    const time_t t = time(nullptr);
    struct tm tm;
    if (!localtime_r(&t, &tm))
        return d;
    d.year = tm.tm_year + 1900;
    d.month = tm.tm_mon + 1;
    d.day = tm.tm_mday;
    d.hour = tm.tm_hour;
    d.minute = tm.tm_min;
    d.second = tm.tm_sec;
    return d;
}

} // namespace platform
