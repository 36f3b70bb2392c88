#pragma once
// Processor throttle: keeps a long computation on one thread to a share of the
// processor by sleeping a little now and then, and tunes how many progress steps
// the caller lets pass between checks so that checks come about every 25 ms.
//
// The caller counts progress steps in m_StepCount and calls Check each time the
// count reaches m_CheckStride (then sets it back to 0). No locking: one object
// serves one computation.
#include <cstdint>

#include "qanbasiclibs/qanz/core/QanZObjContents.h"

// Where the throttle reads time and sleeps; tests substitute a fake clock.
class QanYActiveSleepClock {
public:
    virtual ~QanYActiveSleepClock() = default;
    virtual int64_t Counter();
    virtual int64_t Frequency();
    // One processor pause, then a sleep of ms milliseconds (0 yields).
    virtual void Sleep(uint32_t ms);

    // The performance counter and the system sleep.
    static QanYActiveSleepClock& System();
};

class QanYActiveSleep : public QanZObjContents {
public:
    // Accounting restarts after this much work (µs).
    static constexpr int64_t kMaxWorkTime = 10000000;

    QanYActiveSleep();
    ~QanYActiveSleep() override;

    // One throttle check; returns the counter value read at its start.
    int64_t Check();

    // Replaces the clock (null: the system clock). The clock is not owned.
    void SetClock(QanYActiveSleepClock* clock) { m_Clock = clock ? clock : &QanYActiveSleepClock::System(); }

    int32_t m_Percent = 100;          // share of the time the computation may use
    int32_t m_MinInterval = 50000;    // µs between sleeps that only yield; basis of the stride
    int32_t m_ResetGap = 100000;      // µs pause between checks that restarts the accounting
    int32_t m_MaxSleep = 5000;        // µs, longest single sleep
    int64_t m_PrevCheck = 0;          // counter ticks at the previous check; 0 before the first
    int64_t m_LastSleepEnd = 0;       // counter ticks after the last sleep; 0 before the first
    int32_t m_CheckStride = 1;        // progress steps between checks, 1..100
    int32_t m_StepCount = 0;          // progress steps since the last check (kept by the caller)
    int64_t m_WorkTime = 0;           // µs of computation since the last restart
    int64_t m_SleepTime = 0;          // µs slept since the last restart

private:
    QanYActiveSleepClock* m_Clock;
};
