#include "qanbasiclibs/qany/debug/QanYPerformanceProfiler.h"

#include <atomic>
#include <new>

#include "platform/Clock.h"
#include "qanbasiclibs/qanz/core/QanZDebug.h"

namespace {

std::atomic<bool> g_Profiling{false};

// Never destroyed: profilers are function-local statics destroyed at exit in an
// order of their own, and each leaves the list in its destructor.
QanZListPtrMT<QanYPerformanceProfiler>& TheProfilers()
{
    static auto* list = new QanZListPtrMT<QanYPerformanceProfiler>;
    return *list;
}

} // namespace

QanYPerformanceProfiler::QanYPerformanceProfiler(const char* name) : m_Name(name) {}

QanYPerformanceProfiler::~QanYPerformanceProfiler()
{
    int32_t count = 0;
    {
        QanZSemaphoreX::ScopedLock guard(&m_SampleLock, QANZ_HERE);
        count = m_Count;
    }
    if (count > 0)
        TheProfilers().Remove(this);
}

void QanYPerformanceProfiler::Lap(const int64_t* now)
{
    QanZSemaphoreX::ScopedLock guard(&m_LapLock, QANZ_HERE);
    if (m_LastStamp != 0) {
        m_LapTotal += *now - m_LastStamp;
        ++m_LapCount;
    }
    m_LastStamp = *now;
}

void QanYPerformanceProfiler::AddSample(int64_t value)
{
    QanZSemaphoreX::ScopedLock guard(&m_SampleLock, QANZ_HERE);
    if (m_Count == 0)
        TheProfilers().InsBottom(this);
    ++m_Count;
    m_Total += value;
    if (value > m_Maximum)
        m_Maximum = value;
    if (value < m_Minimum)
        m_Minimum = value;
}

void QanYPerformanceProfiler::AddSample(int64_t value, int32_t loops)
{
    QanZSemaphoreX::ScopedLock guard(&m_SampleLock, QANZ_HERE);
    if (m_Count == 0)
        TheProfilers().InsBottom(this);
    ++m_Count;
    m_Total += value;
    if (value > m_Maximum) {
        m_Maximum = value;
        m_LoopsAtMaximum = loops;
    }
    if (value < m_Minimum) {
        m_Minimum = value;
        m_LoopsAtMinimum = loops;
    }
    m_LoopTotal += loops;
}

void QanYPerformanceProfiler::SetProfiling(int on)
{
    g_Profiling.store(on != 0);
}

bool QanYPerformanceProfiler::IsProfiling()
{
    return g_Profiling.load(std::memory_order_relaxed);
}

int16_t QanYPerformanceProfiler::WriteReport()
{
    QanZDebug::TracePrintf("QanYPerformanceProfiler::WriteReport() : パフォーマンスプロファイル結果\n");
    QanZListPtrMT<QanYPerformanceProfiler>& list = TheProfilers();
    // The list lock is held for the walk so that no profiler leaves meanwhile; a
    // profiler in the list already has samples, so none of them waits for it.
    QanZSemaphoreX::ScopedLock guard(&list.m_MTLock, QANZ_HERE);
    for (QanZListElement* e = list.m_Top.m_Next; e != &list.m_Top; e = e->m_Next) {
        QanYPerformanceProfiler* p = QanZListPtrMT<QanYPerformanceProfiler>::ToObject(e);
        int32_t count, loopsAtMin, loopsAtMax, lapCount;
        int64_t total, minimum, maximum, loopTotal, frequency, lapTotal;
        {
            QanZSemaphoreX::ScopedLock sample(&p->m_SampleLock, QANZ_HERE);
            count = p->m_Count;
            total = p->m_Total;
            minimum = p->m_Minimum;
            maximum = p->m_Maximum;
            loopTotal = p->m_LoopTotal;
            loopsAtMin = p->m_LoopsAtMinimum;
            loopsAtMax = p->m_LoopsAtMaximum;
            frequency = p->m_TickFrequency;
        }
        {
            QanZSemaphoreX::ScopedLock lap(&p->m_LapLock, QANZ_HERE);
            lapTotal = p->m_LapTotal;
            lapCount = p->m_LapCount;
        }
        if (count <= 0)
            continue;
        if (frequency <= 0)
            frequency = platform::performanceFrequency();
        const auto us = [frequency](int64_t ticks) {
            return static_cast<long long>(platform::ticksToMicroseconds(ticks, frequency));
        };
        QanZDebug::TracePrintf("%s : Count=%d Total=%lld us Average=%lld us Min=%lld us(Loops=%d) Max=%lld us(Loops=%d) "
                               "LoopTotal=%lld LapCount=%d LapAverage=%lld us\n",
                               p->m_Name ? p->m_Name : "(NULL)", count, us(total), us(total / count), us(minimum),
                               loopsAtMin, us(maximum), loopsAtMax, static_cast<long long>(loopTotal), lapCount,
                               lapCount > 0 ? us(lapTotal / lapCount) : 0LL);
    }
    return 0;
}

QanYPerformanceProfilerScope::QanYPerformanceProfilerScope(QanYPerformanceProfiler* profiler, const char* label)
    : m_Profiler(profiler), m_Label(label)
{
    if (m_Profiler || m_Label)
        m_Start = platform::performanceCounter();
    if (m_Profiler)
        m_Profiler->Lap(&m_Start);
}

QanYPerformanceProfilerScope::~QanYPerformanceProfilerScope()
{
    if (!m_Profiler && !m_Label)
        return;
    const int64_t ticks = platform::performanceCounter() - m_Start;
    if (m_Profiler) {
        if (m_Loops > 0)
            m_Profiler->AddSample(ticks, m_Loops);
        else
            m_Profiler->AddSample(ticks);
    }
    if (m_Label)
        QanZDebug::TracePrintf("%s\t%u us\n", m_Label,
                               static_cast<unsigned>(platform::ticksToMicroseconds(ticks, platform::performanceFrequency())));
}
