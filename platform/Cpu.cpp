#include "platform/Cpu.h"

#include <sched.h>
#include <unistd.h>
#if defined(__x86_64__) || defined(__i386__)
#include <cpuid.h>
#endif

namespace platform {

int processorCount()
{
    cpu_set_t set;
    CPU_ZERO(&set);
    if (sched_getaffinity(0, sizeof set, &set) == 0) {
        int n = CPU_COUNT(&set);
        if (n > 0)
            return n;
    }
    long n = sysconf(_SC_NPROCESSORS_ONLN);
    return n > 0 ? static_cast<int>(n) : 1;
}

uint64_t cpuFeatureBits()
{
#if defined(__x86_64__) || defined(__i386__)
    unsigned a = 0, b = 0, c = 0, d = 0;
    if (__get_cpuid(1, &a, &b, &c, &d))
        return static_cast<uint64_t>(d) | (static_cast<uint64_t>(c) << 32);
#endif
    return 0;
}

bool hasSse2()
{
    return (cpuFeatureBits() & (1u << 26)) != 0;
}

int initialApicId()
{
#if defined(__x86_64__) || defined(__i386__)
    unsigned a = 0, b = 0, c = 0, d = 0;
    if (__get_cpuid(1, &a, &b, &c, &d))
        return static_cast<int>((b >> 24) & 0xFFu);
#endif
    return -1;
}

int currentProcessor()
{
    return sched_getcpu();
}

} // namespace platform
