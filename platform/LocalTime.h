#pragma once
// Calendar time and the system clock: file and clock times as 64-bit seconds
// since 1970-01-01 00:00 UTC (no 2038 limit), and their calendar fields in UTC or
// in the local time zone (the TZ rules of the C library).
#include <cstdint>

namespace platform {

struct LocalDateTime {
    int32_t year = -1, month = -1, day = -1, hour = -1, minute = -1, second = -1;
};

// A file or clock time: seconds since 1970-01-01 00:00 UTC and the nanoseconds
// past that second (0..999999999).
struct FileTime {
    int64_t seconds = 0;
    int32_t nanoseconds = 0;
};

// Now, in the local time zone; every field -1 when the conversion fails.
LocalDateTime localDateTimeNow();

// The system clock now (UTC).
FileTime clockNow();

// The calendar fields of a time in the local time zone / in UTC; false when the
// year does not fit the C library's broken-down time.
bool localFieldsOf(int64_t seconds, LocalDateTime* out);
bool utcFieldsOf(int64_t seconds, LocalDateTime* out);

// The time of calendar fields read as local time (daylight saving time as the
// zone rules have it then) / as UTC. Fields out of range are normalised the C
// library's way. False when the time cannot be represented.
bool secondsFromLocal(const LocalDateTime& fields, int64_t* seconds);
bool secondsFromUtc(const LocalDateTime& fields, int64_t* seconds);

} // namespace platform
