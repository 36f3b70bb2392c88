#pragma once
// Elapsed time in microseconds from the performance counter, the throttled
// cancel question that long loops ask beside their work, and a progress object
// that cancels once a time budget has run out.
#include <atomic>
#include <cstdint>

#include "qanbasiclibs/qanz/core/QanZProgress.h"

// Counts per second of the performance counter.
int64_t QanYQueryPerformanceFrequency();
// The frequency read once per process; concurrent first uses store the same value.
int64_t QanYCachedPerformanceFrequency();
// (later - earlier) x 1,000,000 / frequency, truncated toward zero.
int64_t QanYElapsedMicroseconds(int64_t earlier, int64_t later);

// Kept beside a loop: asks the progress object for a cancel at most once per
// interval, or, with interval 0, once per threshold of work counted by the
// caller (counter += step; poll when counter reaches threshold, then counter = 0).
struct QanYCancelPoll {
    QanZProgress* m_Progress = nullptr; // not owned; may be null
    uint8_t m_Cancelled = 0;            // latch, never cleared by Poll
    uint32_t m_Interval = 0;            // microseconds; 0: no time throttle
    int32_t m_Counter = 1;
    int32_t m_Threshold = 1;
    int32_t m_Step = 1;
    int64_t m_LastPollTime = 0;         // counter value of the last question; 0: never

    // The state a loop starts from.
    void Reset(QanZProgress* progress);
    // True when the operation is cancelled.
    bool Poll();
};

// A progress object whose cancel comes from a time budget.
class QanYProgressTimerCanceller : public QanZProgress {
public:
    static constexpr int32_t kKind = 10;

    QanYProgressTimerCanceller() = default;
    ~QanYProgressTimerCanceller() override = default;

    int32_t GetProgressKind() override;
    // Latched, out of budget, or armed with a budget <= 0.
    bool IsCancelled() override;
    // The question is cheap: a divider forwards it instead of polling.
    bool IsCancelCheckEnabled() override;

    // Arms (or re-arms) with a budget in microseconds: limit, latch, start.
    void Arm(int64_t limitMicroseconds);

    std::atomic<int64_t> m_Start{0}; // counter value at arming; 0: not armed
    int64_t m_Limit = 0;             // microseconds
    std::atomic<bool> m_Cancelled{false};
};
