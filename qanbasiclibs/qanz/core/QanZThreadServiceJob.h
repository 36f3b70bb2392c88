#pragma once
// One unit of work for the thread service: a function with a data pointer and a
// parameter, or the body of a derived class (override Run). The owner keeps a
// holder of the job, hands a copy to the service and later waits for it, reads its
// result or cancels it while it still waits.
//
// Two locks carry the protocol. The end lock stands for a job that has not finished:
// taken when the job is queued, released by the worker when the run ends or by the
// canceller, so it is released by another thread than the one that took it. The run
// lock is held by the worker while the job runs. Neither is taken recursively.
//
// States (queued flag, end lock, run lock): new (0, free, free), waiting (1, held,
// free), running (1, held, held), finished (1, free, free), cancelled (0, free, free).
#include <atomic>
#include <cstdint>

#include "qanbasiclibs/qanz/core/QanZObjContents.h"
#include "qanbasiclibs/qanz/core/QanZSemaphoreX.h"
#include "qanbasiclibs/qanz/core/QanZString.h"

class QanYThreadBase;

// A job function: (data pointer, parameter) → 16-bit result.
using QanZThreadServiceJobFunc = int16_t (*)(void* data, int32_t param);

class QanZThreadServiceJob : public QanZObjContents {
public:
    static constexpr int16_t kErrTimeOut = -11011;

    QanZThreadServiceJob();
    // Waits until the job has finished or was cancelled: a job still waiting or
    // running holds up its own destruction.
    ~QanZThreadServiceJob() override;

    // Called by the service when it queues the job.
    virtual void MarkQueued();
    // Called by the service when it takes the job out of its queue without running it;
    // a run in progress ends first.
    virtual void MarkCanceled();
    // The job's body; the base calls m_pFunc, which must be set.
    virtual int16_t Run();

    // Runs the job on the calling (worker) thread and marks it finished.
    void Execute();
    // 0 when the job ran, -1 when it never was queued or was cancelled, kErrTimeOut
    // when the time ran out first (-1 waits for ever, 0 only tests).
    int16_t Wait(int32_t timeOut);
    // Wait, then the job's result when it ran, else Wait's code.
    int16_t GetSubThreadResult(int32_t timeOut);

    QanZThreadServiceJobFunc m_pFunc = nullptr;
    void* m_pData = nullptr;
    int32_t m_nParam = 0;
    // A label for the job's owner; the job itself never reads it.
    QanZString m_Name;
    // Held from queueing until the job has run or has been cancelled.
    QanZSemaphoreX m_EndLock;
    // Result of the last run; meaningful once Wait answered 0. A periodic job may be
    // writing its next result while an owner reads the last one.
    std::atomic<int16_t> m_nResult{0};
    // 1 from queueing on; back to 0 only when the job is cancelled.
    std::atomic<uint8_t> m_bQueued{0};
    // Held by the worker while the job runs.
    QanZSemaphoreX m_RunLock;
    // The service's worker running the job; null otherwise.
    QanYThreadBase* m_pWorker = nullptr;
};
