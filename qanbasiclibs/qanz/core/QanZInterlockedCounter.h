#pragma once
// Lock-protected 64-bit counter with maxima and totals for inspection.
#include <cstdint>

#include "qanbasiclibs/qanz/core/QanZSemaphoreX.h"

class QanZInterlockedCounter {
public:
    // value += n; returns the new value.
    int64_t Add(int64_t n);
    // value -= n; returns the new value (may go negative).
    int64_t Sub(int64_t n);

    int64_t GetValue() const { return m_Value; }

    QanZSemaphoreX m_Lock;
    int64_t m_Value = 0;
    int64_t m_MaxValue = 0;
    int64_t m_LiveCount = 0;
    int64_t m_MaxLiveCount = 0;
    int64_t m_RunningTotal = 0;
    int64_t m_Additions = 0;
};

// Bytes booked by container-owned objects.
QanZInterlockedCounter& QanZObjMemoryCounter();
// Bytes of buffers.
QanZInterlockedCounter& QanZBufferMemoryCounter();
