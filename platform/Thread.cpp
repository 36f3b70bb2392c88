#include "platform/Thread.h"

#include <cerrno>
#include <ctime>
#include <sched.h>
#include <sys/syscall.h>
#include <unistd.h>

namespace platform {

uint32_t queryThreadId()
{
    return static_cast<uint32_t>(syscall(SYS_gettid));
}

bool yieldThread()
{
    sched_yield();
    return true;
}

void sleepMs(uint32_t ms)
{
    if (ms == 0) {
        sched_yield();
        return;
    }
    timespec ts{static_cast<time_t>(ms / 1000), static_cast<long>(ms % 1000) * 1000000L};
    while (nanosleep(&ts, &ts) != 0 && errno == EINTR) {
    }
}

} // namespace platform
