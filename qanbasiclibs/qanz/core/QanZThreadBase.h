#pragma once
// Life cycle of every engine thread. The run lock is held from Begin until the body
// has returned, so joining a thread is taking and releasing that lock; the hooks are
// called in a fixed order around the body. QanYThreadBase supplies the system thread.
//
// The run lock is taken by the starter and released by the thread itself, which is
// why it is a QanZSemaphoreX and never taken recursively here.
//
// A class whose body may still be running when the object is destroyed joins
// (Wait(-1), or Join of the system layer) in its own destructor: the body and the
// hooks after it are virtual calls that must not meet a half-destroyed object.
#include <atomic>
#include <cstdint>
#include "qanbasiclibs/qanz/core/QanZSemaphoreX.h"
#include "qanbasiclibs/qanz/core/QanZString.h"

class QanZThreadBase {
public:
    static constexpr int16_t kErrNotCreated = -11001;
    static constexpr int16_t kErrTimeOut = -11011;

    enum : int32_t { kStateCreated = 0, kStateStarted = 1, kStateRunning = 2, kStateFinished = 3 };

    // Bytes by which each new thread's working stack is set lower than the previous one's.
    static constexpr int32_t kStackStaggerStep = 7708;

    QanZThreadBase();
    virtual ~QanZThreadBase();
    QanZThreadBase(const QanZThreadBase&) = delete;
    QanZThreadBase& operator=(const QanZThreadBase&) = delete;

    // Creates the system thread that executes Run.
    virtual int16_t Start() = 0;
    virtual int16_t Sleep(int32_t milliseconds) = 0;
    // The thread's work.
    virtual void ThreadMain() = 0;
    virtual int16_t SetPriority(int32_t code) = 0;
    virtual void OnThreadBegin() {}
    virtual void OnThreadEnd() {}
    virtual void TraceName() {}
    // First and last calls of Run; the run lock is released after OnRunLeave.
    virtual void OnRunEnter() {}
    virtual void OnRunLeave() {}
    // Assigns the name, then shows it through TraceName.
    virtual const QanZString& SetName(const QanZString& name);

    // Starts the thread. A thread that was begun and has not finished refuses with
    // kErrTimeOut unless timeOut > 0, when its end is awaited that long first.
    int16_t Begin(int32_t timeOut);
    // Joins: -1 waits for ever, 0 only tests, > 0 waits at most that many ms. 0 when
    // the thread has finished or was never begun, kErrTimeOut otherwise.
    int16_t Wait(int32_t timeOut);
    // The body every thread procedure executes.
    void Run();

    int16_t SleepThread(int32_t milliseconds) { return Sleep(milliseconds); }
    int16_t ChangePriority(int32_t code) { return SetPriority(code); }

    int32_t GetState() const { return m_State.load(std::memory_order_acquire); }

    static uint32_t GetCurrentThreadID();
    // 0 until a main thread is recorded.
    static uint32_t GetMainThreadID();
    static bool IsMainThread();
    // Records the calling thread as the main thread.
    static void RecordMainThreadID();

    // Stack bytes to reserve so that the caller's working stack lies `step` bytes
    // (modulo 64 KiB, in 16-byte units) below the previous caller's.
    static int32_t GetStackStagger(int32_t step);

protected:
    // Shared by Begin and BeginWithData: `start` creates the system thread.
    template <class StartFn>
    int16_t BeginWith(int32_t timeOut, StartFn start);
    // Run around `body`.
    template <class BodyFn>
    void RunWith(BodyFn body);
    // Releases the run lock; nothing of this object is touched afterwards.
    void ReleaseRunLock() { m_RunLock.Release(); }

public:
    // Held from Begin until the body has returned.
    QanZSemaphoreX m_RunLock;
    // 0 created, 1 started, 2 running (inside the body), 3 finished.
    std::atomic<int32_t> m_State{kStateCreated};
    // Empty at construction, in the library default code page.
    QanZString m_Name;
};

// The same core with a start that hands the thread one pointer of data.
class QanZThreadBase2 : public QanZThreadBase {
public:
    virtual int16_t StartWithData(void* data) = 0;
    virtual void ThreadMainWithData(void* /*data*/) {}

    int16_t BeginWithData(void* data, int32_t timeOut);
    void RunWithData(void* data);
};
