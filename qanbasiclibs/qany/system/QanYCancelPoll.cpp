#include "qanbasiclibs/qany/system/QanYCancelPoll.h"

#include "platform/Clock.h"

namespace {

std::atomic<int64_t> g_Frequency{0};

} // namespace

int64_t QanYQueryPerformanceFrequency()
{
    return platform::performanceFrequency();
}

int64_t QanYCachedPerformanceFrequency()
{
    int64_t f = g_Frequency.load(std::memory_order_relaxed);
    if (f == 0) {
        f = QanYQueryPerformanceFrequency();
        g_Frequency.store(f, std::memory_order_relaxed);
    }
    return f;
}

int64_t QanYElapsedMicroseconds(int64_t earlier, int64_t later)
{
    // A 128-bit intermediate: the 64-bit product overflows after hours of ticks.
    return platform::ticksToMicroseconds(later - earlier, QanYCachedPerformanceFrequency());
}

void QanYCancelPoll::Reset(QanZProgress* progress)
{
    m_Progress = progress;
    m_Cancelled = 0;
    m_Interval = 0;
    m_Counter = 1;
    m_Threshold = 1;
    m_Step = 1;
    m_LastPollTime = 0;
}

bool QanYCancelPoll::Poll()
{
    if (!m_Progress)
        return false;
    if (m_Interval == 0) {
        const bool cancelled = m_Progress->IsCancelled();
        if (cancelled)
            m_Cancelled = 1;
        return cancelled;
    }
    const int64_t now = platform::performanceCounter();
    if (m_LastPollTime != 0) {
        const int64_t elapsed = QanYElapsedMicroseconds(m_LastPollTime, now);
        if (elapsed >= 0 && elapsed < static_cast<int64_t>(m_Interval))
            return false;
    }
    const bool cancelled = m_Progress->IsCancelled();
    if (cancelled)
        m_Cancelled = 1;
    m_LastPollTime = now;
    return cancelled;
}

int32_t QanYProgressTimerCanceller::GetProgressKind()
{
    return kKind;
}

bool QanYProgressTimerCanceller::IsCancelCheckEnabled()
{
    return true;
}

void QanYProgressTimerCanceller::Arm(int64_t limitMicroseconds)
{
    m_Limit = limitMicroseconds;
    m_Cancelled.store(false);
    m_Start.store(platform::performanceCounter());
}

bool QanYProgressTimerCanceller::IsCancelled()
{
    if (m_Cancelled.load())
        return true;
    const int64_t start = m_Start.load();
    if (start == 0)
        return false;
    if (m_Limit <= 0 || QanYElapsedMicroseconds(start, platform::performanceCounter()) >= m_Limit) {
        m_Cancelled.store(true);
        return true;
    }
    return false;
}
