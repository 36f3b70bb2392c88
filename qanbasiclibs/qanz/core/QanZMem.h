#pragma once
// Raw memory helpers of the foundation.
#include <cstdint>

namespace QanZMem {

// Copies length bytes and returns destination; a length of 0 or below copies nothing.
void* MemCopy(void* destination, const void* source, int32_t length);

} // namespace QanZMem

// Stores 0 into the 8-byte value at address: the scope-exit action that clears a
// caller's pointer variable.
void QanZZeroQWord(void* address);
