#pragma once
// Aligned allocation.
#include <cstddef>

namespace platform {

// Block of size bytes whose address is a multiple of alignment (a power of two,
// at least sizeof(void*)); null on failure or a size of 0.
void* alignedAlloc(size_t size, size_t alignment);
void alignedFree(void* p);

// Checked count * elementSize; false when the product does not fit size_t.
inline bool checkedMul(size_t count, size_t elementSize, size_t* out)
{
    return !__builtin_mul_overflow(count, elementSize, out);
}

} // namespace platform
