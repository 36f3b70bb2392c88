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

} // namespace platform
