#pragma once
// Thread identity, yielding and sleeping.
#include <cstdint>

namespace platform {

uint32_t queryThreadId();

// Kernel thread id of the caller (never 0). Cached per thread: locks ask for it on
// every acquisition.
inline uint32_t currentThreadId()
{
    static thread_local constinit uint32_t id = 0;
    if (__builtin_expect(id == 0, 0))
        id = queryThreadId();
    return id;
}

// Gives the processor to another ready thread. Linux cannot tell whether one ran,
// so this reports true: callers treat the answer as a hint only.
bool yieldThread();

// Sleeps ms milliseconds; 0 only yields.
void sleepMs(uint32_t ms);

} // namespace platform
