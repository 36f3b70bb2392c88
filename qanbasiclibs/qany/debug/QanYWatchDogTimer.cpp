#include "qanbasiclibs/qany/debug/QanYWatchDogTimer.h"

#include <atomic>
#include <cstdio>
#include <new>

#include "platform/Clock.h"
#include "platform/Cpu.h"
#include "platform/KeyState.h"
#include "platform/Thread.h"
#include "qanbasiclibs/qanz/core/QanZDebug.h"
#include "qanbasiclibs/qanz/core/QanZObjContainer.h"
#include "qanbasiclibs/qany/debug/QanYDebugLog.h"

namespace {

std::atomic<QanYDebugWatchDogTimer::Clock> g_clock{nullptr};

// The process's debug thread and the lock that serialises its creation, its
// destruction and the timers' registration against them.
QanZSemaphoreX& HolderLock()
{
    static QanZSemaphoreX* lock = new QanZSemaphoreX;
    return *lock;
}

QanZObjContainer<QanYDebugThread>& Holder()
{
    static auto* holder = new QanZObjContainer<QanYDebugThread>;
    return *holder;
}

int64_t Micros(int64_t ticks)
{
    static const int64_t frequency = platform::performanceFrequency();
    return platform::ticksToMicroseconds(ticks, frequency);
}

// Chord counts in watch cycles (about a millisecond each).
constexpr int32_t kChordHoldCycles = 1250;
constexpr int32_t kChordReleaseCycles = 500;
// Time-out records of one timer are at least this far apart.
constexpr int64_t kRecordSpacingUs = 1000000;

} // namespace

// ---------------------------------------------------------------------------
// Timer

void QanYDebugWatchDogTimer::SetClock(Clock clock)
{
    g_clock.store(clock);
}

int64_t QanYDebugWatchDogTimer::Now()
{
    if (Clock c = g_clock.load())
        return c();
    return platform::performanceCounter();
}

QanYDebugWatchDogTimer::~QanYDebugWatchDogTimer()
{
    Stop();
}

void QanYDebugWatchDogTimer::Reset()
{
    // Whoever holds the token, and harmless when it is free.
    m_RunToken.Release();
}

int16_t QanYDebugWatchDogTimer::Start(int32_t limitMilliseconds, const char* message, const char* file, int32_t line)
{
    Reset();
    {
        QanZSemaphoreX::ScopedExLock guard(&m_StateLock, QANZ_HERE);
        m_Limit = static_cast<int64_t>(limitMilliseconds) * 1000;
        m_Message = message ? message : "";
        m_File = file ? file : "";
        m_Line = line;
        m_OwnerThreadId = platform::currentThreadId();
    }
    QanZSemaphoreX::ScopedExLock guard(&HolderLock(), QANZ_HERE);
    if (m_Registered)
        return -1;
    QanYDebugThread* thread = Holder().Get();
    if (!thread)
        return -1;
    thread->AddTimer(this);
    m_Registered = true;
    return 0;
}

int16_t QanYDebugWatchDogTimer::Stop()
{
    Reset();
    {
        QanZSemaphoreX::ScopedExLock guard(&m_StateLock, QANZ_HERE);
        m_Limit = 0;
        m_Message = "";
        m_File = "";
        m_Line = 0;
    }
    QanZSemaphoreX::ScopedExLock guard(&HolderLock(), QANZ_HERE);
    if (!m_Registered)
        return -1;
    QanYDebugThread* thread = Holder().Get();
    if (!thread)
        return -1;
    thread->RemoveTimer(this);
    m_Registered = false;
    return 0;
}

int16_t QanYDebugWatchDogTimer::CheckTimeOut(int64_t* elapsed, bool writeRecord, bool raiseAssert)
{
    if (!m_Registered)
        return -1;
    const int64_t now = Now();
    int64_t e = 0;
    int16_t result = 0;
    if (m_RunToken.Attempt()) {
        // The owner signalled since the last check (or this is the first check):
        // the timing restarts now and the token stays with the debug thread.
        m_RestartStamp = now;
        m_Asserted = false;
        m_Notified = false;
    } else {
        QanZSemaphoreX::ScopedExLock guard(&m_StateLock, QANZ_HERE);
        e = Micros(now - m_RestartStamp);
        if (e > m_Limit) {
            if (!m_Notified) {
                OnTimeOut(e);
                m_Notified = true;
            }
            if (writeRecord && (m_LastRecordStamp == 0 || Micros(now - m_LastRecordStamp) > kRecordSpacingUs)) {
                char text[96];
                std::snprintf(text, sizeof text, "(LimitTime=%dms ElapsedTime=%dms)", static_cast<int32_t>(m_Limit / 1000),
                              static_cast<int32_t>(e / 1000));
                const QanZStringEx2 message = m_Message;
                const QanZStringEx2 file = m_File;
                QanYDebugLog::GetInstance().AddRecord(m_OwnerThreadId, message.GetString(), text, file.GetString(), m_Line,
                                                      0);
                m_LastRecordStamp = now;
            }
            if (raiseAssert && !m_Asserted) {
                const QanZStringEx2 message = m_Message;
                const QanZStringEx2 file = m_File;
                const char* format = "ウオッチドックタイムアウト : %s TID=0x%08x LimitTime=%dms \"%s\"+%d";
                const int n = std::snprintf(nullptr, 0, format, message.GetString(), m_OwnerThreadId,
                                            static_cast<int32_t>(m_Limit / 1000), file.GetString(), m_Line);
                std::string text(n > 0 ? static_cast<size_t>(n) : 0, '\0');
                std::snprintf(text.data(), text.size() + 1, format, message.GetString(), m_OwnerThreadId,
                              static_cast<int32_t>(m_Limit / 1000), file.GetString(), m_Line);
                QanZDebug::Assert(0, __FILE__, __LINE__, text.c_str(), true, 0, text.c_str(),
                                  "QanYDebugWatchDogTimer::CheckTimeOut");
                m_Asserted = true;
            }
            result = 1;
        }
    }
    if (elapsed)
        *elapsed = e;
    return result;
}

void QanYDebugWatchDogTimer::OnTimeOut(int64_t)
{
    platform::cpuRelax();
    platform::sleepMs(0);
}

// ---------------------------------------------------------------------------
// Debug thread

QanYDebugThread::~QanYDebugThread()
{
    m_StopRequest = true;
    Wait(-1);
    // Owners normally stop their timers first; any left are let go so that their
    // later Stop answers -1 instead of touching this dead list.
    QanZSemaphoreX::ScopedExLock guard(&m_ListLock, QANZ_HERE);
    while (QanZListElement* e = m_Timers.RemoveTop())
        static_cast<QanYDebugWatchDogTimer*>(e)->m_Registered = false;
}

void QanYDebugThread::AddTimer(QanYDebugWatchDogTimer* timer)
{
    QanZSemaphoreX::ScopedExLock guard(&m_ListLock, QANZ_HERE);
    m_Timers.InsTop(timer);
}

void QanYDebugThread::RemoveTimer(QanYDebugWatchDogTimer* timer)
{
    QanZSemaphoreX::ScopedExLock guard(&m_ListLock, QANZ_HERE);
    m_Timers.Remove(timer);
}

void QanYDebugThread::ThreadMain()
{
    SetPriority(16);
    QanYDebugLog& log = QanYDebugLog::GetInstance();
    int32_t i = 0;
    int32_t j = 0;
    std::string message;
    for (;;) {
        bool critical = false;
        if (m_ListLock.TryExLock(QANZ_HERE)) {
            for (QanZListElement* e = m_Timers.m_Top.m_Next; e != &m_Timers.m_Top; e = e->m_Next) {
                auto* timer = static_cast<QanYDebugWatchDogTimer*>(e);
                int64_t elapsed = 0;
                const int16_t r = timer->CheckTimeOut(&elapsed, true, true);
                const int32_t c = log.GetCriticalTimeOut();
                if (r == 1 && c > 0 && elapsed > static_cast<int64_t>(c) * 1000) {
                    critical = true;
                    QanZSemaphoreX::ScopedExLock state(&timer->m_StateLock, QANZ_HERE);
                    const char* format = "WatchDogTimeout Elapsed=%u(us) CriticalTimeOut=%d(ms) TID=%7u: %s+%d %s";
                    const QanZStringEx2 file = timer->m_File;
                    const QanZStringEx2 text = timer->m_Message;
                    const int n = std::snprintf(nullptr, 0, format, static_cast<uint32_t>(elapsed), c,
                                                timer->m_OwnerThreadId, file.GetString(), timer->m_Line,
                                                text.GetString());
                    message.assign(n > 0 ? static_cast<size_t>(n) : 0, '\0');
                    std::snprintf(message.data(), message.size() + 1, format, static_cast<uint32_t>(elapsed), c,
                                  timer->m_OwnerThreadId, file.GetString(), timer->m_Line, text.GetString());
                }
            }
            m_ListLock.ExUnlock();
        }

        bool userBreak = false;
        if (!critical && log.GetUserBreakChord()) {
            const bool ctrl = m_KeyWatcher.GetKeyState(platform::kKeyControl) & 0x8000;
            const bool shift = m_KeyWatcher.GetKeyState(platform::kKeyShift) & 0x8000;
            const bool alt = m_KeyWatcher.GetKeyState(platform::kKeyAlt) & 0x8000;
            const bool left = m_KeyWatcher.GetKeyState(platform::kKeyLeftButton) & 0x8000;
            const bool right = m_KeyWatcher.GetKeyState(platform::kKeyRightButton) & 0x8000;
            if (ctrl && shift && alt && left && right) {
                ++i;
                j = 0;
            } else if (i <= kChordHoldCycles) {
                i = 0;
                j = 0;
            } else if (ctrl && shift && alt && right) {
                userBreak = ++j > kChordReleaseCycles;
            } else {
                i = 0;
                j = 0;
            }
            if (userBreak)
                message = "Userbreak";
        }
        if (critical || userBreak)
            QanYDebugLog::ForceAccessViolation(message.c_str());

        if (m_StopRequest)
            break;
        const int64_t before = platform::performanceCounter();
        Sleep(1);
        const int64_t d = Micros(platform::performanceCounter() - before);
        if (d > 0) {
            QanZSemaphoreX::ScopedExLock guard(&m_StatisticsLock, QANZ_HERE);
            ++m_SleepCount;
            m_SleepTotal += d;
        }
    }
}

// ---------------------------------------------------------------------------
// Debug-thread control of the debug log

int16_t QanYDebugLog::StartDebugThread()
{
    QanZSemaphoreX::ScopedExLock guard(&HolderLock(), QANZ_HERE);
    QanZObjContainer<QanYDebugThread>& holder = Holder();
    if (!holder.Get()) {
        auto* thread = new (std::nothrow) QanYDebugThread;
        if (!thread)
            return -1;
        holder.Set(thread, sizeof *thread);
    }
    QanYDebugThread* thread = holder.Get();
    const int32_t state = thread->GetState();
    if (state != 0 && state != 3)
        return -1;
    thread->m_StopRequest = false;
    return thread->Begin(0);
}

int16_t QanYDebugLog::StopDebugThread()
{
    QanZSemaphoreX::ScopedExLock guard(&HolderLock(), QANZ_HERE);
    QanZObjContainer<QanYDebugThread>& holder = Holder();
    QanYDebugThread* thread = holder.Get();
    if (!thread)
        return -1;
    bool wasRunning = false;
    const int32_t state = thread->GetState();
    if (state == 1 || state == 2) {
        thread->m_StopRequest = true;
        thread->Wait(-1);
        wasRunning = true;
    }
    holder.Set(nullptr, 0);
    return wasRunning ? 0 : -1;
}

int32_t QanYDebugLog::GetMeanSleepTime()
{
    QanZSemaphoreX::ScopedExLock guard(&HolderLock(), QANZ_HERE);
    QanYDebugThread* thread = Holder().Get();
    if (!thread)
        return -1;
    QanZSemaphoreX::ScopedExLock stats(&thread->m_StatisticsLock, QANZ_HERE);
    if (thread->m_SleepCount <= 0)
        return -1;
    return static_cast<int32_t>((thread->m_SleepTotal + thread->m_SleepCount / 2) / thread->m_SleepCount);
}

int16_t QanYDebugLog::ResetSleepStatistics()
{
    QanZSemaphoreX::ScopedExLock guard(&HolderLock(), QANZ_HERE);
    QanYDebugThread* thread = Holder().Get();
    if (!thread)
        return -1;
    QanZSemaphoreX::ScopedExLock stats(&thread->m_StatisticsLock, QANZ_HERE);
    thread->m_SleepTotal = 0;
    thread->m_SleepCount = 0;
    return 0;
}
