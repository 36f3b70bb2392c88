#pragma once
// Processor features the engine's kernels choose their vector paths by.
#include <cstdint>

// True when the processor has SSE2. The processor is asked once, on the first
// call; the answer is kept for the process.
bool QanZIsSSE2Available();

// How many times QanZIsSSE2Available has asked the processor (0 or 1).
int32_t QanZGetSSE2Queries();
