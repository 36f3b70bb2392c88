#pragma once
// Watchdog timers and the debug thread that checks them. A thread arms a timer
// with a time limit, signals it (Reset) after every step of progress and stops it
// at the end; the debug thread, at most one per process, checks every armed timer
// about once a millisecond and reports a timer whose owner stayed silent past its
// limit: OnTimeOut, a call-log record (at most one a second) and an assertion.
// Without a debug thread timers keep their settings and report nothing.
#include <atomic>
#include <cstdint>

#include "qanbasiclibs/qanz/core/QanZList.h"
#include "qanbasiclibs/qanz/core/QanZObjContents.h"
#include "qanbasiclibs/qanz/core/QanZSemaphoreX.h"
#include "qanbasiclibs/qanz/core/QanZStringEx2.h"
#include "qanbasiclibs/qany/system/QanYGetAsyncKeyState.h"
#include "qanbasiclibs/qany/thread/QanYThreadBase.h"

// Marker base of the debug classes.
class QanYDebugBase {};

class QanYDebugWatchDogTimer : public QanZObjContents, public QanZListElement, public QanYDebugBase {
public:
    QanYDebugWatchDogTimer() = default;
    // Stops the timer.
    ~QanYDebugWatchDogTimer() override;
    QanYDebugWatchDogTimer(const QanYDebugWatchDogTimer&) = delete;
    QanYDebugWatchDogTimer& operator=(const QanYDebugWatchDogTimer&) = delete;

    // Arms the timer: 0 when it registered now; -1 when it was registered already
    // (the new settings apply) or there is no debug thread.
    int16_t Start(int32_t limitMilliseconds, const char* message, const char* file, int32_t line);
    // The owner's sign of progress: frees the run token. No lock; any thread.
    void Reset();
    // 0 when it unregistered the timer; -1 when not registered or no debug thread.
    int16_t Stop();
    // -1 not registered (elapsed untouched); 0 in time or restarted; 1 expired.
    // elapsed receives the silence in microseconds.
    int16_t CheckTimeOut(int64_t* elapsed, bool writeRecord, bool raiseAssert);
    // Once per expiry, on the debug thread with its list lock and this timer's state
    // lock held: keep it short, and never Start or Stop this timer from it. A class
    // that overrides it calls Stop in its own destructor, before its part is gone.
    virtual void OnTimeOut(int64_t elapsedMicroseconds);

    // Self-tests, run by hand. TestTimeOut arms a watchdog of limit ms and makes
    // passes pauses of minPause..maxPause ms (a random draw each, printed), so
    // that the pauses above the limit are reported while a debug thread runs.
    // TestCode runs it with the debug thread and writes the foundation logs to
    // "QanYLog.txt" in the debug folder, then opens that for the user; it answers
    // the writing's result (QanYDebugLog::WriteZDebugLog).
    struct TestSizes {
        int32_t passes = 10;
        int32_t limit = 1500;
        int32_t minPause = 1200;
        int32_t maxPause = 1600;
    };
    static void TestTimeOut(const TestSizes& sizes);
    static void TestTimeOut() { TestTimeOut(TestSizes()); }
    static int16_t TestCode(const TestSizes& sizes);
    static int16_t TestCode() { return TestCode(TestSizes()); }

    // Counter source of the timing, in performance-counter ticks; tests install a
    // fake clock (null restores the performance counter).
    using Clock = int64_t (*)();
    static void SetClock(Clock clock);
    static int64_t Now();

    // Record spacing and the break chord, in microseconds and watch cycles.
    static constexpr int64_t kRecordSpacingUs = 1000000;
    static constexpr int32_t kChordHoldCycles = 1250;
    static constexpr int32_t kChordReleaseCycles = 500;

    std::atomic<bool> m_Registered{false}; // in the debug thread's list
    // Held by the debug thread from a restart until the owner's Reset; released by
    // a thread that does not hold it, never waited on.
    QanZSemaphoreX m_RunToken;
    int64_t m_RestartStamp = 0; // the debug thread's alone
    // Guards the limit, texts, line and owner against Start and Stop.
    QanZSemaphoreX m_StateLock;
    int64_t m_Limit = 0; // microseconds
    QanZStringEx2 m_Message;
    QanZStringEx2 m_File;
    int32_t m_Line = 0;
    uint32_t m_OwnerThreadId = 0;
    // The debug thread's alone from here on.
    int64_t m_LastRecordStamp = 0; // 0: no record yet
    bool m_Asserted = false;       // the assertion of the current expiry was raised
    bool m_Notified = false;       // OnTimeOut of the current expiry was called
};

// The watch loop: checks every registered timer about once a millisecond, at
// time-critical priority. At most one per process (QanYDebugLog::StartDebugThread).
class QanYDebugThread : public QanZObjContents, public QanYThreadBase, public QanYDebugBase {
public:
    QanYDebugThread() = default;
    // Stops and joins a running loop, then unlinks any timer still registered (its
    // later Stop answers -1).
    ~QanYDebugThread() override;

    void AddTimer(QanYDebugWatchDogTimer* timer);
    void RemoveTimer(QanYDebugWatchDogTimer* timer);
    void ThreadMain() override;

    QanYGetAsyncKeyState m_KeyWatcher;
    std::atomic<bool> m_StopRequest{false};
    QanZSemaphoreX m_ListLock; // the loop only tries it
    QanZList m_Timers;         // not owning; newest first
    QanZSemaphoreX m_StatisticsLock;
    int32_t m_SleepCount = 0;
    int64_t m_SleepTotal = 0; // microseconds
};
