#pragma once
// Named semaphores shared between processes.
#include <cstdint>

namespace platform {

// Opens the semaphore of that name, creating it with initialCount when it does
// not exist. The name is an engine text; it is made a valid system name ('/' in
// it become '_'). Null on failure, when maximumCount < 1 or initialCount is
// outside 0..maximumCount.
void* openNamedSemaphore(const char* name, int32_t initialCount, int32_t maximumCount);

// Closes a handle of openNamedSemaphore (the name stays until removed).
bool closeNamedSemaphore(void* handle);

// Removes the name; open handles stay usable.
bool removeNamedSemaphore(const char* name);

} // namespace platform
