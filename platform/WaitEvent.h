#pragma once
// A saturating event: a count of 0 or 1 with a timed wait. Signalling an event that
// is already set changes nothing, which is what the lock's sleeping phase relies on
// (a semaphore released past its maximum would be undefined).
#include <atomic>
#include <cstdint>

namespace platform {

class WaitEvent {
public:
    explicit WaitEvent(bool initiallySet = true) : m_Set(initiallySet ? 1u : 0u) {}
    WaitEvent(const WaitEvent&) = delete;
    WaitEvent& operator=(const WaitEvent&) = delete;

    // Sets the count to 1 and wakes one waiter.
    void signal();

    // Takes the count when it is 1; otherwise waits up to timeoutMs (negative:
    // for ever). True when the count was taken.
    bool wait(int32_t timeoutMs);

    bool tryWait();

private:
    std::atomic<uint32_t> m_Set;
};

} // namespace platform
