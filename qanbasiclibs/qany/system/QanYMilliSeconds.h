#pragma once
// Millisecond clock of time-budgeted loops: callers measure an interval as the
// signed 32-bit difference of two readings.
#include <cstdint>

// The monotonic clock in milliseconds, low 32 bits.
uint32_t QanYGetMilliSeconds();
