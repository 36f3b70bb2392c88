#include "qanbasiclibs/qany/thread/QanYActiveSleep.h"

#include <algorithm>

#include "platform/Clock.h"
#include "platform/Cpu.h"
#include "platform/Thread.h"

int64_t QanYActiveSleepClock::Counter()
{
    return platform::performanceCounter();
}

int64_t QanYActiveSleepClock::Frequency()
{
    return platform::performanceFrequency();
}

void QanYActiveSleepClock::Sleep(uint32_t ms)
{
    platform::cpuRelax();
    platform::sleepMs(ms);
}

QanYActiveSleepClock& QanYActiveSleepClock::System()
{
    static QanYActiveSleepClock* clock = new QanYActiveSleepClock;
    return *clock;
}

QanYActiveSleep::QanYActiveSleep() : m_Clock(&QanYActiveSleepClock::System()) {}

QanYActiveSleep::~QanYActiveSleep() = default;

int64_t QanYActiveSleep::Check()
{
    const int64_t now = m_Clock->Counter();
    if (m_PrevCheck == 0) {
        m_PrevCheck = now;
        return now;
    }
    const int64_t frequency = m_Clock->Frequency();
    const int64_t d = platform::ticksToMicroseconds(now - m_PrevCheck, frequency);

    int64_t sleepUs = -1;  // -1: decide between a yield and no sleep at all
    bool restarted = false;
    if (d >= m_ResetGap || m_WorkTime > kMaxWorkTime) {
        m_WorkTime = 0;
        m_SleepTime = 0;
        m_CheckStride = 1;
        restarted = d >= m_ResetGap;
    } else {
        if (d <= 0) {
            m_CheckStride = 100;
        } else {
            const int64_t stride = static_cast<int64_t>(m_MinInterval) * m_CheckStride / d / 2;
            m_CheckStride = static_cast<int32_t>(std::clamp<int64_t>(stride, 1, 100));
        }
        // The computation may use percent of the time: it owes (100 - percent)% of
        // its work as sleep, less what it has slept already.
        const int64_t budget = (100 - m_Percent) * m_WorkTime / 100 - m_SleepTime;
        if (budget > 0)
            sleepUs = std::min<int64_t>(budget, m_MaxSleep);
    }
    if (sleepUs < 0) {
        if (m_LastSleepEnd != 0 &&
            platform::ticksToMicroseconds(now - m_LastSleepEnd, frequency) < m_MinInterval) {
            m_PrevCheck = now;
            return now;
        }
        sleepUs = 0;
    }

    m_Clock->Sleep(static_cast<uint32_t>(sleepUs / 1000));
    m_LastSleepEnd = m_Clock->Counter();
    m_SleepTime += platform::ticksToMicroseconds(m_LastSleepEnd - now, frequency);
    // A pause long enough to restart the accounting was not computation.
    if (!restarted)
        m_WorkTime += d;
    m_PrevCheck = now;
    return now;
}
