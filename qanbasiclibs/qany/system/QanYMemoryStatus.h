#pragma once
// The machine's memory figures for sizing caches, spill decisions and working
// buffers. Every size is capped at kQanYMemoryCeiling, and a process-wide
// configured memory size (QanYSetMemorySize) stands in for the machine's memory:
// the free memory reported then grows or shrinks by the amount by which the
// budget differs from the real (capped) total.
#include <cstdint>

#include "platform/MemoryStatus.h"

// 2000 MiB.
inline constexpr uint64_t kQanYMemoryCeiling = 0x7D000000;

inline constexpr int16_t kErrWorkingSetRefused = -21000;
inline constexpr int16_t kErrWorkingSetUnreadable = -21001;

// Caps the six sizes of the record at the ceiling.
void QanYClampMemoryStatus(platform::MemoryStatus* status);
// Queries the status into the record and caps it: 0, or -1 (record zeroed) when
// the system's figures cannot be read.
int16_t QanYGetMemoryStatus(platform::MemoryStatus* status);

// The configured size when one is set, else the machine's total physical memory
// (not capped).
int64_t QanYGetTotalPhysMemory();
// The configured size when one is set, else the capped total physical memory.
int32_t QanYGetTotalPhysMemoryCapped();
// The configured size when one is set, else the available physical memory (not
// capped).
int64_t QanYGetAvailablePhysMemory();
// The capped available physical memory; with a configured size, moved by the
// difference between it and the recorded total, never below 0.
int64_t QanYGetAvailableMemoryBudget();
// Memory free for image work: the capped available physical memory, moved like
// the budget when a size is configured; never below 0.
int32_t QanYGetAvailableMemory();
// Percent of the physical memory in use.
int32_t QanYGetMemoryLoad();

// The minimum of the working-set bounds last set, or kErrWorkingSetUnreadable
// when none has been set (the system keeps no such bound of its own).
int32_t QanYGetWorkingSetMinimum();
// Records the working-set bounds; a negative maximum means the configured size
// when one is set, else the capped total physical memory. 0, or
// kErrWorkingSetRefused for bounds the system refuses.
int16_t QanYSetWorkingSetSize(int64_t minimum, int64_t maximum);

// Configures the memory size (a value <= 0 clears it) and records the capped
// total physical memory of this moment; 0.
int16_t QanYSetMemorySize(int32_t size);
