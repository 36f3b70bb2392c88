#pragma once
// Monotonic clocks. Performance-counter ticks are CLOCK_MONOTONIC nanoseconds.
#include <cstdint>

namespace platform {

// Current performance-counter value.
int64_t performanceCounter();

// Ticks per second of performanceCounter().
int64_t performanceFrequency();

// ticks * 1,000,000 / frequency with a 128-bit intermediate: the plain 64-bit
// product overflows after a few hours of nanosecond ticks. 0 when frequency <= 0.
int64_t ticksToMicroseconds(int64_t ticks, int64_t frequency);

// Milliseconds since boot truncated to 32 bits: wraps like a system tick count.
uint32_t tickCount32();

// Seconds since 1970-01-01 UTC.
int64_t calendarTime();

// A calendar time split into local date and time parts.
struct LocalTime {
    int32_t year = 0;   // four digits
    int32_t month = 0;  // 1 to 12
    int32_t day = 0;    // 1 to 31
    int32_t hour = 0;   // 0 to 23
    int32_t minute = 0;
    int32_t second = 0; // 0 to 60 (leap second)
};

// Splits seconds since 1970-01-01 UTC into local time (the TZ rules of the
// process); false when the system cannot represent the time. Reentrant.
bool localTime(int64_t seconds, LocalTime* out);

} // namespace platform
