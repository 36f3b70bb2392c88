#include "platform/Memory.h"

#include <cstdlib>

namespace platform {

void* alignedAlloc(size_t size, size_t alignment)
{
    if (size == 0)
        return nullptr;
    if (alignment < sizeof(void*))
        alignment = sizeof(void*);
    void* p = nullptr;
    if (posix_memalign(&p, alignment, size) != 0)
        return nullptr;
    return p;
}

void alignedFree(void* p)
{
    std::free(p);
}

} // namespace platform
