#include "platform/WaitEvent.h"

#include <cerrno>
#include <climits>
#include <ctime>
#include <linux/futex.h>
#include <sys/syscall.h>
#include <unistd.h>

namespace platform {

namespace {

long futexWait(std::atomic<uint32_t>* word, uint32_t expected, const timespec* rel)
{
    return syscall(SYS_futex, reinterpret_cast<uint32_t*>(word), FUTEX_WAIT_PRIVATE, expected, rel, nullptr, 0);
}

void futexWake(std::atomic<uint32_t>* word, int count)
{
    syscall(SYS_futex, reinterpret_cast<uint32_t*>(word), FUTEX_WAKE_PRIVATE, count, nullptr, nullptr, 0);
}

timespec now()
{
    timespec ts;
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return ts;
}

} // namespace

void WaitEvent::signal()
{
    if (m_Set.exchange(1, std::memory_order_release) == 0)
        futexWake(&m_Set, 1);
}

bool WaitEvent::tryWait()
{
    uint32_t one = 1;
    return m_Set.compare_exchange_strong(one, 0, std::memory_order_acquire);
}

bool WaitEvent::wait(int32_t timeoutMs)
{
    if (tryWait())
        return true;
    if (timeoutMs == 0)
        return false;
    timespec deadline{};
    if (timeoutMs > 0) {
        deadline = now();
        deadline.tv_sec += timeoutMs / 1000;
        deadline.tv_nsec += static_cast<long>(timeoutMs % 1000) * 1000000L;
        if (deadline.tv_nsec >= 1000000000L) {
            deadline.tv_sec += 1;
            deadline.tv_nsec -= 1000000000L;
        }
    }
    for (;;) {
        timespec rel{};
        const timespec* relp = nullptr;
        if (timeoutMs > 0) {
            timespec t = now();
            int64_t left = (static_cast<int64_t>(deadline.tv_sec) - t.tv_sec) * 1000000000LL + (deadline.tv_nsec - t.tv_nsec);
            if (left <= 0)
                return tryWait();
            rel.tv_sec = static_cast<time_t>(left / 1000000000LL);
            rel.tv_nsec = static_cast<long>(left % 1000000000LL);
            relp = &rel;
        }
        futexWait(&m_Set, 0, relp);
        if (tryWait())
            return true;
    }
}

} // namespace platform
