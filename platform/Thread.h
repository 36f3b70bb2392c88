#pragma once
// Thread identity, yielding and sleeping.
#include <cstdint>

namespace platform {

// Kernel thread id of the caller (never 0).
uint32_t currentThreadId();

// Gives the processor to another ready thread. Linux cannot tell whether one ran,
// so this reports true: callers treat the answer as a hint only.
bool yieldThread();

// Sleeps ms milliseconds; 0 only yields.
void sleepMs(uint32_t ms);

} // namespace platform
