#pragma once
// The system side of engine threads: a platform thread per start, priority codes
// mapped to the system's scheduling, optional apartment set-up on the thread, names
// for the debugger, and a cooperative pause in place of suspending the thread.
//
// Priority codes: 0 unchanged, 10 idle, 11 lowest, 12 below normal, 13 normal,
// 14 above normal, 15 highest, 16 time critical.
#include <atomic>
#include <cstdint>

#include "platform/ThreadControl.h"
#include "qanbasiclibs/qanz/core/QanZThreadBase.h"

class QanYThreadBase : public QanZThreadBase2 {
public:
    QanYThreadBase();
    ~QanYThreadBase() override;

    int16_t Start() override;
    int16_t Sleep(int32_t milliseconds) override;
    int16_t SetPriority(int32_t code) override;
    void OnThreadBegin() override;
    void OnThreadEnd() override;
    void TraceName() override;
    int16_t StartWithData(void* data) override;

    // Pause and continue the thread at its next pass of the suspend gate
    // (platform::SuspendGate::passCurrent); 0, or -1 when no thread exists.
    int16_t Suspend();
    int16_t Resume();

    // Kernel id of the running thread, 0 when none runs.
    uint32_t GetThreadID() const { return m_ThreadId.load(std::memory_order_acquire); }
    platform::SuspendGate& GetSuspendGate() { return m_Gate; }

    // The thread's system handle; set by Start, cleared by OnThreadEnd.
    platform::ThreadHandle* m_pThread = nullptr;
    // Non-zero: the thread enters a single-threaded apartment for its life.
    int32_t m_nUseCOM = 0;
    // Last code given to SetPriority.
    std::atomic<int32_t> m_nPriority{13};
    // The code the thread was created with; -2 before the first start.
    std::atomic<int32_t> m_nAppliedPriority{-2};
    // Guards the handle pointer and priority changes.
    QanZSemaphoreX m_Lock;

protected:
    // Opens the suspend gate and waits for the thread's end. A derived class whose
    // body uses its own members calls it first in its destructor; a paused thread
    // could otherwise never reach its end.
    void Join();

private:
    static void ThreadProc(void* self);
    static void ThreadProcWithData(void* record);
    int16_t StartProc(void (*procedure)(void*), void* argument);
    // Runs first on a new thread: records its id, binds its gate, applies the priority.
    void EnterThread();

    platform::ThreadHandle m_Thread;
    platform::SuspendGate m_Gate;
    std::atomic<uint32_t> m_ThreadId{0};
};

// Process-wide helpers.
int32_t QanYGetProcessorCount();
int16_t QanYSetCurrentThreadPriority(int32_t code);
int16_t QanYSetProcessPriority(int32_t code);
int32_t QanYThreadPriorityValue(int32_t code);
int16_t QanYBeginTimerPeriod();
int16_t QanYEndTimerPeriod();
// The period in force, 0 when none.
uint32_t QanYGetTimerPeriod();
int32_t QanYGetApicId();
int16_t QanYSetIdealProcessor(int32_t processor);
int32_t QanYGetIdealProcessor();
// Thread names for the debugger; they act only while naming is switched on.
void QanYSetThreadNaming(bool on);
bool QanYGetThreadNaming();
void QanYSetThreadDebugName(const char* name);
// Names thread threadId (-1: the caller).
void QanYRaiseThreadNameException(int32_t threadId, const char* name);
bool QanYThreadNameEqual(const char* a, const char* b);
