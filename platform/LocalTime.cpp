#include "platform/LocalTime.h"

#include <cerrno>
#include <climits>
#include <ctime>

namespace platform {

namespace {

void FieldsFromTm(const struct tm& tm, LocalDateTime* out)
{
    out->year = tm.tm_year + 1900;
    out->month = tm.tm_mon + 1;
    out->day = tm.tm_mday;
    out->hour = tm.tm_hour;
    out->minute = tm.tm_min;
    out->second = tm.tm_sec;
}

bool TmFromFields(const LocalDateTime& fields, struct tm* tm)
{
    if (fields.year < INT_MIN + 1900)
        return false;
    *tm = {};
    tm->tm_year = fields.year - 1900;
    tm->tm_mon = fields.month - 1;
    tm->tm_mday = fields.day;
    tm->tm_hour = fields.hour;
    tm->tm_min = fields.minute;
    tm->tm_sec = fields.second;
    tm->tm_isdst = -1;
    return true;
}

} // namespace

LocalDateTime localDateTimeNow()
{
    LocalDateTime d;
    if (!localFieldsOf(clockNow().seconds, &d))
        return LocalDateTime();
    return d;
}

FileTime clockNow()
{
    struct timespec ts;
    FileTime now;
    if (clock_gettime(CLOCK_REALTIME, &ts) == 0) {
        now.seconds = static_cast<int64_t>(ts.tv_sec);
        now.nanoseconds = static_cast<int32_t>(ts.tv_nsec);
    }
    return now;
}

bool localFieldsOf(int64_t seconds, LocalDateTime* out)
{
    const time_t t = static_cast<time_t>(seconds);
    struct tm tm;
    if (!out || !localtime_r(&t, &tm))
        return false;
    FieldsFromTm(tm, out);
    return true;
}

bool utcFieldsOf(int64_t seconds, LocalDateTime* out)
{
    const time_t t = static_cast<time_t>(seconds);
    struct tm tm;
    if (!out || !gmtime_r(&t, &tm))
        return false;
    FieldsFromTm(tm, out);
    return true;
}

bool secondsFromLocal(const LocalDateTime& fields, int64_t* seconds)
{
    struct tm tm;
    if (!seconds || !TmFromFields(fields, &tm))
        return false;
    // -1 is also the second before 1970; errno tells a failure apart.
    errno = 0;
    const time_t t = mktime(&tm);
    if (t == static_cast<time_t>(-1) && errno != 0)
        return false;
    *seconds = static_cast<int64_t>(t);
    return true;
}

bool secondsFromUtc(const LocalDateTime& fields, int64_t* seconds)
{
    struct tm tm;
    if (!seconds || !TmFromFields(fields, &tm))
        return false;
    errno = 0;
    const time_t t = timegm(&tm);
    if (t == static_cast<time_t>(-1) && errno != 0)
        return false;
    *seconds = static_cast<int64_t>(t);
    return true;
}

} // namespace platform
