#pragma once
// A worker that is created once and then runs one job per request. The owner
// requests a run, does its own share of the work and waits for the result; when the
// worker has not picked the request up by then, the owner runs the job itself.
//
// The start and done locks are binary semaphores: the owner takes them, the worker
// releases done and the owner releases start, so they are never taken recursively.
// Prepare, Request, WaitResult, RequestQuit and Quit are called by the owner only,
// and a pending request is collected (WaitResult) before the object is destroyed:
// the job is a virtual call that must not meet a half-destroyed object.
#include <atomic>
#include <cstdint>

#include "qanbasiclibs/qany/thread/QanYThreadBase.h"

class QanYOneShotThread : public QanYThreadBase {
public:
    QanYOneShotThread();
    ~QanYOneShotThread() override;

    void ThreadMain() override;
    // The job.
    virtual int16_t OneShotMain() = 0;

    // Creates the worker and returns once it is inside its loop; 0, -1 while it is
    // started or running, else Begin's code.
    int16_t Prepare();
    // Lets the worker run the job once; -1 when not started or running, or a request
    // is already pending.
    int16_t Request();
    // The result of the requested run (run here when the worker has not taken it);
    // without a pending request the last result at once.
    int16_t WaitResult();
    // Asks the worker to leave; -1 when not started or running.
    int16_t RequestQuit();
    // RequestQuit, then waits for the thread's end.
    int16_t Quit();

    // Self-test entry: the string reliability test (loopCount passes per thread
    // and set) with the debug thread watching, then the foundation logs written
    // to the self-test log file and opened for the user. The test's result.
    static int16_t DebugStringReliability(int32_t sets, int32_t loopCount = 10000);

    bool m_bRequestPending = false;
    // Ideal processor to apply before the next run; -1 none. Set by the owner between
    // runs, read by the worker.
    std::atomic<int32_t> m_nRequestedIdealProcessor{-1};
    // Ideal processor last applied; the worker's own.
    int32_t m_nCurrentIdealProcessor = -1;
    // Held by the owner while no run is requested; the worker blocks on it.
    QanZSemaphoreX m_StartLock;
    // Held by the owner while a run is in progress; the worker releases it.
    QanZSemaphoreX m_DoneLock;
    // Result of the last run; written before the done lock is released.
    int16_t m_nResult = 0;
    // Written before the start lock is released.
    bool m_bQuitRequest = false;

private:
    // Set by the worker when it enters its loop. Prepare waits for it: until then the
    // new thread makes virtual calls on this object, which must not meet a destructor.
    std::atomic<bool> m_bInLoop{false};

    bool IsAlive() const
    {
        const int32_t s = GetState();
        return s == kStateStarted || s == kStateRunning;
    }
};
