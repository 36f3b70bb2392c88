#include "qanbasiclibs/qany/debug/QanYWatchDogTimer.h"

#include <atomic>
#include <cstdarg>
#include <cstdio>
#include <new>
#include <string>

#include "platform/Clock.h"
#include "platform/Cpu.h"
#include "platform/KeyState.h"
#include "platform/Thread.h"
#include "qanbasiclibs/qanz/core/QanZDebug.h"
#include "qanbasiclibs/qanz/core/QanZObjContainer.h"
#include "qanbasiclibs/qany/debug/QanYDebugLog.h"

namespace {

std::atomic<QanYDebugWatchDogTimer::Clock> g_Clock{nullptr};

// Serialises the debug thread's creation and destruction with the timers'
// registration, so that a timer never links into a dying list.
QanZSemaphoreX& HolderLock()
{
    static QanZSemaphoreX* lock = new QanZSemaphoreX;
    return *lock;
}

// The process's debug thread; empty while none exists.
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

// printf into a string sized to the output.
std::string Formatted(const char* format, ...) __attribute__((format(printf, 1, 2)));
std::string Formatted(const char* format, ...)
{
    va_list ap;
    va_start(ap, format);
    va_list ap2;
    va_copy(ap2, ap);
    const int n = std::vsnprintf(nullptr, 0, format, ap);
    va_end(ap);
    std::string text(n > 0 ? static_cast<size_t>(n) : 0, '\0');
    if (n > 0)
        std::vsnprintf(text.data(), text.size() + 1, format, ap2);
    va_end(ap2);
    return text;
}

// A private copy of a shared string's text.
std::string Text(const QanZStringEx2& s)
{
    const QanZStringEx2 copy(s);
    return static_cast<const char*>(copy);
}

} // namespace

// ---------------------------------------------------------------------------
// Timer

void QanYDebugWatchDogTimer::SetClock(Clock clock)
{
    g_Clock.store(clock);
}

int64_t QanYDebugWatchDogTimer::Now()
{
    if (Clock c = g_Clock.load())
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
        // the timing restarts now and the token stays with this thread.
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
            // Milliseconds in the texts, as 32-bit values.
            const int32_t limitMs = static_cast<int32_t>(m_Limit / 1000);
            const int32_t elapsedMs = static_cast<int32_t>(e / 1000);
            if (writeRecord && (m_LastRecordStamp == 0 || Micros(now - m_LastRecordStamp) > kRecordSpacingUs)) {
                const std::string text = Formatted("(LimitTime=%dms ElapsedTime=%dms)", limitMs, elapsedMs);
                QanYDebugLog::GetInstance().AddRecord(m_OwnerThreadId, Text(m_Message).c_str(), text.c_str(),
                                                      Text(m_File).c_str(), m_Line, 0);
                m_LastRecordStamp = now;
            }
            if (raiseAssert && !m_Asserted) {
                const std::string text =
                    Formatted("ウオッチドックタイムアウト : %s TID=0x%08x LimitTime=%dms \"%s\"+%d",
                              Text(m_Message).c_str(), m_OwnerThreadId, limitMs, Text(m_File).c_str(), m_Line);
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
    // Gives up the rest of the time slice.
    platform::cpuRelax();
    platform::sleepMs(0);
}

// ---------------------------------------------------------------------------
// Debug thread

QanYDebugThread::~QanYDebugThread()
{
    m_StopRequest = true;
    Join();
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
    // Chord cycles: all five held, then the left button let go.
    int32_t i = 0;
    int32_t j = 0;
    std::string message;
    for (;;) {
        bool critical = false;
        // Only tried: a busy list skips this cycle's checks.
        if (m_ListLock.TryExLock(QANZ_HERE)) {
            for (QanZListElement* e = m_Timers.m_Top.m_Next; e != &m_Timers.m_Top; e = e->m_Next) {
                auto* timer = static_cast<QanYDebugWatchDogTimer*>(e);
                int64_t elapsed = 0;
                const int16_t r = timer->CheckTimeOut(&elapsed, true, true);
                const int32_t c = log.GetCriticalTimeOut();
                if (r == 1 && c > 0 && elapsed > static_cast<int64_t>(c) * 1000) {
                    critical = true;
                    QanZSemaphoreX::ScopedExLock state(&timer->m_StateLock, QANZ_HERE);
                    message = Formatted("WatchDogTimeout Elapsed=%u(us) CriticalTimeOut=%d(ms) TID=%7u: %s+%d %s",
                                        static_cast<uint32_t>(elapsed), c, timer->m_OwnerThreadId,
                                        Text(timer->m_File).c_str(), timer->m_Line, Text(timer->m_Message).c_str());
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
            } else if (i <= QanYDebugWatchDogTimer::kChordHoldCycles) {
                i = 0;
                j = 0;
            } else if (ctrl && shift && alt && right) {
                userBreak = ++j > QanYDebugWatchDogTimer::kChordReleaseCycles;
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
