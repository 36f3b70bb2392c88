#include "qanbasiclibs/qanz/core/QanZInterlockedCounter.h"

#include <algorithm>

int64_t QanZInterlockedCounter::Add(int64_t n)
{
    QanZSemaphoreX::ScopedExLock guard(&m_Lock, QANZ_HERE);
    m_Value += n;
    m_MaxValue = std::max(m_MaxValue, m_Value);
    ++m_LiveCount;
    m_MaxLiveCount = std::max(m_MaxLiveCount, m_LiveCount);
    m_RunningTotal += m_LiveCount;
    ++m_Additions;
    return m_Value;
}

int64_t QanZInterlockedCounter::Sub(int64_t n)
{
    QanZSemaphoreX::ScopedExLock guard(&m_Lock, QANZ_HERE);
    m_Value -= n;
    --m_LiveCount;
    return m_Value;
}

// Leaked so that objects released during exit can still unbook.
QanZInterlockedCounter& QanZObjMemoryCounter()
{
    static QanZInterlockedCounter* c = new QanZInterlockedCounter;
    return *c;
}

QanZInterlockedCounter& QanZBufferMemoryCounter()
{
    static QanZInterlockedCounter* c = new QanZInterlockedCounter;
    return *c;
}
