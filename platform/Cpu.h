#pragma once
// Processor facts the engine sizes itself by.
#include <cstdint>

namespace platform {

// Logical processors available to this process (at least 1).
int processorCount();

// SSE2 support; always present on x86-64, queried for completeness elsewhere.
bool hasSse2();

// Raw feature bits of CPUID leaf 1 (EDX in the low word, ECX in the high word); 0 off x86.
uint64_t cpuFeatureBits();

// Index of the processor the caller runs on, -1 when unknown.
int currentProcessor();

// Initial APIC id of the processor the caller runs on (CPUID leaf 1, EBX bits 24..31);
// -1 off x86.
int initialApicId();

// Spin-wait hint (PAUSE on x86).
inline void cpuRelax()
{
#if defined(__x86_64__) || defined(__i386__)
    __builtin_ia32_pause();
#else
    __asm__ __volatile__("" ::: "memory");
#endif
}

} // namespace platform
