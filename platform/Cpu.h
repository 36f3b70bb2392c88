#pragma once
// Processor facts the engine sizes itself by.
#include <cstdint>

namespace platform {

// Logical processors available to this process (at least 1).
int processorCount();

// Logical processors online in the machine, whatever this process's affinity
// (at least 1).
int onlineProcessorCount();

// SSE2 support; always present on x86-64, queried for completeness elsewhere.
bool hasSse2();

// Raw feature bits of CPUID leaf 1 (EDX in the low word, ECX in the high word); 0 off x86.
uint64_t cpuFeatureBits();

// Index of the processor the caller runs on, -1 when unknown.
int currentProcessor();

// Initial APIC id of the processor the caller runs on (CPUID leaf 1, EBX bits 24..31);
// -1 off x86.
int initialApicId();

// One CPUID answer.
struct CpuIdRegs {
    uint32_t eax = 0;
    uint32_t ebx = 0;
    uint32_t ecx = 0;
    uint32_t edx = 0;
};

// The identification leaf (basic 0.., extended 0x80000000..) with its sub-leaf.
// False, with all registers 0, off x86 or when the leaf lies beyond the highest
// leaf of its range.
bool cpuId(uint32_t leaf, uint32_t subleaf, CpuIdRegs* out);

// Extended control register 0 (XGETBV): which register states the operating
// system saves. 0 when the processor or the system does not offer XGETBV
// (leaf 1 ECX bit 27, OSXSAVE, clear) and off x86.
uint64_t extendedControlRegister0();

// True when the system saves the SSE and AVX register states (XCR0 bits 1 and 2),
// so that AVX instructions may run.
bool osSavesAvxState();

// True when AVX2 instructions may run: the processor offers AVX (leaf 1 ECX bit
// 28) and AVX2 (leaf 7 EBX bit 5) and the system saves the AVX state.
bool hasAvx2();

// A replacement processor for tests: both queries answer in place of the
// instruction. Null restores the real processor. Installing is not synchronised
// with callers on other threads.
using CpuIdQuery = bool (*)(uint32_t leaf, uint32_t subleaf, CpuIdRegs* out);
using ControlRegisterQuery = uint64_t (*)();
void setCpuIdSource(CpuIdQuery cpuid, ControlRegisterQuery xcr0);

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
