#include "platform/Fault.h"

#include <atomic>
#include <csignal>
#include <cstring>
#include <ucontext.h>
#include <unistd.h>

namespace platform {

namespace {

constexpr int kSignals[] = {SIGSEGV, SIGBUS, SIGFPE, SIGILL};

std::atomic<FaultFilter> g_filter{nullptr};

// Large enough for the filter's formatting; static so that a stack overflow can
// still be reported.
alignas(16) unsigned char g_altStack[64 * 1024];

void RestoreDefaults()
{
    for (int s : kSignals) {
        struct sigaction sa;
        std::memset(&sa, 0, sizeof sa);
        sa.sa_handler = SIG_DFL;
        sigemptyset(&sa.sa_mask);
        sigaction(s, &sa, nullptr);
    }
}

void Handler(int sig, siginfo_t* si, void* context)
{
    FaultInfo info;
    info.code = static_cast<uint32_t>(sig);
    info.flags = si ? static_cast<uint32_t>(si->si_code) : 0;
    info.address = si ? reinterpret_cast<uint64_t>(si->si_addr) : 0;
#if defined(__x86_64__)
    if (context) {
        const auto* uc = static_cast<const ucontext_t*>(context);
        const greg_t* g = uc->uc_mcontext.gregs;
        info.rax = static_cast<uint64_t>(g[REG_RAX]);
        info.rbx = static_cast<uint64_t>(g[REG_RBX]);
        info.rcx = static_cast<uint64_t>(g[REG_RCX]);
        info.rdx = static_cast<uint64_t>(g[REG_RDX]);
        info.rsi = static_cast<uint64_t>(g[REG_RSI]);
        info.rdi = static_cast<uint64_t>(g[REG_RDI]);
        info.rbp = static_cast<uint64_t>(g[REG_RBP]);
        info.rsp = static_cast<uint64_t>(g[REG_RSP]);
        info.rip = static_cast<uint64_t>(g[REG_RIP]);
        info.eflags = static_cast<uint32_t>(g[REG_EFL]);
    }
#else
    (void)context;
#endif
    if (FaultFilter f = g_filter.load())
        f(&info);
    // Returning re-executes the faulting instruction under the default action.
    RestoreDefaults();
}

} // namespace

bool installFaultHandler(FaultFilter filter)
{
    g_filter.store(filter);
    stack_t ss;
    std::memset(&ss, 0, sizeof ss);
    ss.ss_sp = g_altStack;
    ss.ss_size = sizeof g_altStack;
    if (sigaltstack(&ss, nullptr) != 0)
        return false;
    for (int s : kSignals) {
        struct sigaction sa;
        std::memset(&sa, 0, sizeof sa);
        sa.sa_sigaction = Handler;
        sa.sa_flags = SA_SIGINFO | SA_ONSTACK;
        sigemptyset(&sa.sa_mask);
        if (sigaction(s, &sa, nullptr) != 0)
            return false;
    }
    return true;
}

void removeFaultHandler()
{
    RestoreDefaults();
    g_filter.store(nullptr);
}

void exitNow(int code)
{
    _exit(code);
}

} // namespace platform
