#pragma once
// Finds locks left held where they should have been released: compares the locks
// of a debug list that the calling thread holds, and their recursion totals,
// between two points of a code path, and reports every difference with the
// holders' recorded source positions to the trace ring and the assert log.
// Nothing is checked until the process-wide check switch is on.
#include <atomic>
#include <cstdint>

class QanZSemaphoreXCheckUnlockMiss {
public:
    QanZSemaphoreXCheckUnlockMiss(int32_t lastCount, int32_t lastTotal, bool skip)
        : m_LastCount(lastCount), m_LastTotal(lastTotal), m_Skip(skip)
    {
    }

    // Reports when the held count or total changed since the previous Check; returns
    // the new total (0 with the check switch off, the skip flag when skipping).
    int16_t Check(int32_t listIndex, const char* message, int32_t val0, int32_t val1);
    // Always reports the locks the caller holds; the recorded state is not changed.
    void Check0(int32_t listIndex, const char* message, int32_t val0, int32_t val1);

    // The engine start-up turns both on when its debug setting asks for it. With the
    // halt switch on, a report while the hold byte of its check is set ends the
    // process through the fatal handler, so that the leak is seen where it happened.
    static void SetSwitches(bool check, bool halt);
    // Hold bytes of Check and Check0; both start set. Clearing one lets the
    // reporting thread continue after its report.
    static void SetHold(bool holdCheck, bool holdCheck0);

    int32_t m_LastCount;  // locks held at the previous Check; -1: no previous Check
    int32_t m_LastTotal;  // sum of their recursion counts
    bool m_Skip;          // when set, the checker does nothing

private:
    static std::atomic<bool> s_Check;
    static std::atomic<bool> s_Halt;
    static std::atomic<bool> s_HoldCheck;
    static std::atomic<bool> s_HoldCheck0;
};
