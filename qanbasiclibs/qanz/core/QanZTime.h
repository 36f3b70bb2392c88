#pragma once
// Process-wide time services: a monotonic millisecond counter that never wraps,
// the calendar time as a 32-bit number and its local split, the performance
// counter's frequency and a short sleep.
#include <cstdint>

// The accumulation behind QanZGetTickCount: a 32-bit system tick that wraps
// (about every 49.7 days) or steps back adds exactly 1, so the sum never decreases.
struct QanZTickState {
    // Takes the next system tick value and returns the accumulated count.
    uint64_t Advance(uint32_t now)
    {
        m_Accumulated += now < m_Last ? 1u : static_cast<uint64_t>(now - m_Last);
        m_Last = now;
        return m_Accumulated;
    }

    uint64_t m_Accumulated = 0;
    uint32_t m_Last = 0;
};

// Milliseconds; the first call returns the system tick count itself.
uint64_t QanZGetTickCount();

// Seconds since 1970-01-01 UTC; -1 means no time is known. The 32-bit form is
// what file fields and callers hold: it wraps in 2038. -1 only for a null out.
int16_t QanZGetTime32(int32_t* out);

// Local year (four digits), month 1-12, day 1-31, hour, minute, second of a 32-bit
// time, which is sign-extended (negative times lie before 1970). Outputs may be
// null. -1 for the time -1 or a null time (outputs untouched) or when the
// conversion fails. Safe from any thread.
int16_t QanZTime32ToLocal(const int32_t* time, int32_t* year, int32_t* month, int32_t* day, int32_t* hour,
                          int32_t* minute, int32_t* second);

// Counts per second of the performance counter, asked of the system once.
int64_t QanZGetPerformanceFrequency();

// A processor pause hint, then a sleep of ms milliseconds (0 or less only yields).
int16_t QanZSleep(int32_t ms);
