#include "qanbasiclibs/qanz/core/QanZMem.h"

#include <cstring>

namespace QanZMem {

void* MemCopy(void* destination, const void* source, int32_t length)
{
    // A negative length widened to size_t would copy most of the address space.
    if (length > 0)
        std::memcpy(destination, source, static_cast<size_t>(length));
    return destination;
}

} // namespace QanZMem

void QanZZeroQWord(void* address)
{
    if (address) {
        const uint64_t zero = 0;
        std::memcpy(address, &zero, sizeof zero);
    }
}
