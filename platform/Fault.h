#pragma once
// Processor faults (SIGSEGV, SIGBUS, SIGFPE, SIGILL) handed to one filter. The
// handler runs on a static alternate stack and allocates nothing: a fault may come
// from a broken heap or an exhausted stack.
#include <cstdint>

namespace platform {

// What the filter sees of a fault. Registers are those of x86-64 (0 elsewhere).
struct FaultInfo {
    uint32_t code = 0;  // the signal number
    uint32_t flags = 0; // its si_code
    uint64_t address = 0;
    uint64_t rax = 0, rbx = 0, rcx = 0, rdx = 0, rsi = 0, rdi = 0, rbp = 0, rsp = 0, rip = 0;
    uint32_t eflags = 0;
};

// Called inside the signal handler; must be async-signal-safe. After it returns the
// default disposition is restored and the fault repeats, so the process ends with
// the system's crash report (core dump) and the filter's data still in memory.
using FaultFilter = void (*)(const FaultInfo* info);

// Installs the handler for the four fault signals with filter as its callback and
// gives the calling thread the alternate stack. Repeated calls replace the filter.
// False when sigaction or sigaltstack fails.
bool installFaultHandler(FaultFilter filter);

// Removes the handler (default dispositions again).
void removeFaultHandler();

// Ends the process at once with the exit code: no atexit handlers, no unwinding.
[[noreturn]] void exitNow(int code);

} // namespace platform
