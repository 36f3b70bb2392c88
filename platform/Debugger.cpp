#include "platform/Debugger.h"

#include <csignal>
#include <cstdio>
#include <cstring>
#include <unistd.h>

namespace platform {

bool debuggerAttached()
{
    std::FILE* f = std::fopen("/proc/self/status", "r");
    if (!f)
        return false;
    char line[256];
    bool attached = false;
    while (std::fgets(line, sizeof line, f)) {
        if (std::strncmp(line, "TracerPid:", 10) == 0) {
            const char* p = line + 10;
            while (*p == ' ' || *p == '\t')
                ++p;
            attached = *p != '0' && *p >= '1' && *p <= '9';
            break;
        }
    }
    std::fclose(f);
    return attached;
}

void breakIntoDebugger()
{
    if (debuggerAttached())
        std::raise(SIGTRAP);
}

void terminateWithFault(FaultKind kind)
{
    const int sig = kind == FaultKind::DivideByZero ? SIGFPE : SIGSEGV;
    struct sigaction action;
    std::memset(&action, 0, sizeof action);
    action.sa_handler = SIG_DFL;
    sigemptyset(&action.sa_mask);
    sigaction(sig, &action, nullptr);
    sigset_t set;
    sigemptyset(&set);
    sigaddset(&set, sig);
    pthread_sigmask(SIG_UNBLOCK, &set, nullptr);
    std::raise(sig);
    // Only reached when the signal could not end the process.
    _exit(128 + sig);
}

} // namespace platform
