#include "platform/Cpu.h"

#include <atomic>
#include <sched.h>
#include <unistd.h>
#if defined(__x86_64__) || defined(__i386__)
#include <cpuid.h>
#endif

namespace platform {

namespace {

std::atomic<CpuIdQuery> g_CpuIdQuery{nullptr};
std::atomic<ControlRegisterQuery> g_Xcr0Query{nullptr};

bool RealCpuId(uint32_t leaf, uint32_t subleaf, CpuIdRegs* out)
{
    *out = CpuIdRegs{};
#if defined(__x86_64__) || defined(__i386__)
    // __get_cpuid_count checks the leaf against the highest leaf of its range.
    unsigned a = 0, b = 0, c = 0, d = 0;
    if (__get_cpuid_count(leaf, subleaf, &a, &b, &c, &d)) {
        *out = CpuIdRegs{a, b, c, d};
        return true;
    }
#else
    (void)leaf;
    (void)subleaf;
#endif
    return false;
}

uint64_t RealXcr0()
{
#if defined(__x86_64__) || defined(__i386__)
    CpuIdRegs r;
    constexpr uint32_t kOsXsave = 1u << 27;
    if (!RealCpuId(1, 0, &r) || (r.ecx & kOsXsave) == 0)
        return 0;
    uint32_t lo = 0, hi = 0;
    // XGETBV with ECX = 0; spelled as bytes so that no -mxsave is needed.
    __asm__ __volatile__(".byte 0x0f, 0x01, 0xd0" : "=a"(lo), "=d"(hi) : "c"(0));
    return static_cast<uint64_t>(lo) | (static_cast<uint64_t>(hi) << 32);
#else
    return 0;
#endif
}

} // namespace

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

int onlineProcessorCount()
{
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

bool cpuId(uint32_t leaf, uint32_t subleaf, CpuIdRegs* out)
{
    if (CpuIdQuery q = g_CpuIdQuery.load(std::memory_order_acquire)) {
        *out = CpuIdRegs{};
        return q(leaf, subleaf, out);
    }
    return RealCpuId(leaf, subleaf, out);
}

uint64_t extendedControlRegister0()
{
    if (ControlRegisterQuery q = g_Xcr0Query.load(std::memory_order_acquire))
        return q();
    return RealXcr0();
}

bool osSavesAvxState()
{
    constexpr uint64_t kSseAndAvxState = 0x6;
    return (extendedControlRegister0() & kSseAndAvxState) == kSseAndAvxState;
}

bool hasAvx2()
{
    constexpr uint32_t kAvx = 1u << 28;
    constexpr uint32_t kAvx2 = 1u << 5;
    CpuIdRegs leaf1;
    CpuIdRegs leaf7;
    return cpuId(1, 0, &leaf1) && (leaf1.ecx & kAvx) != 0 && cpuId(7, 0, &leaf7) && (leaf7.ebx & kAvx2) != 0 &&
           osSavesAvxState();
}

void setCpuIdSource(CpuIdQuery cpuid, ControlRegisterQuery xcr0)
{
    g_CpuIdQuery.store(cpuid, std::memory_order_release);
    g_Xcr0Query.store(xcr0, std::memory_order_release);
}

} // namespace platform
