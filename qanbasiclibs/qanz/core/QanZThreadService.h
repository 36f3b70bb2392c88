#pragma once
// The engine's pool of worker threads, as the foundation sees it. One instance serves
// the process through s_spService; the static entry points work on it and answer -1
// when it holds no service. QanYThreadService is the implementation.
//
// Job kinds 0 to 3 each have a running count and a parallel limit. Kind 2 is
// periodic: it carries a period in microseconds, stays queued after it ran, and runs
// only while no other job runs. Every other kind carries the period -1.
#include <cstdint>

#include "qanbasiclibs/qanz/core/QanZObjContainer.h"
#include "qanbasiclibs/qanz/core/QanZObjContents.h"
#include "qanbasiclibs/qanz/core/QanZThreadServiceJob.h"

class QanZThreadService : public QanZObjContents {
public:
    using JobHolder = QanZObjContainer<QanZThreadServiceJob>;

    static constexpr int32_t kKindCount = 4;
    static constexpr int32_t kKindPeriodic = 2;

    QanZThreadService() = default;
    ~QanZThreadService() override = default;

    // 0 when at least one worker started, -1 otherwise (also when already started).
    virtual int16_t Start(int32_t maxThreads) = 0;
    // -1 when not started, else 0 once every worker has ended.
    virtual int16_t Stop() = 0;
    // Queues a ready-made job; the caller keeps its own holder to wait with.
    virtual int16_t AddJob(JobHolder job, int32_t kind, int32_t priority, int64_t period) = 0;
    // 0 when the job was found waiting and was cancelled, -1 otherwise.
    virtual int16_t DelJob(JobHolder job) = 0;
    // Cancels every waiting job.
    virtual void DelAllJobs() = 0;
    // Makes a job of func, data and param and queues it; out, when given, then holds it.
    virtual int16_t AddJobFunc(JobHolder* out, QanZThreadServiceJobFunc func, void* data, int32_t param,
                               int32_t kind, int32_t priority, int64_t period) = 0;
    // Jobs running now.
    virtual int32_t GetRunningCount() = 0;
    // Records in the queue, waiting and periodic.
    virtual int32_t GetWaitingCount() = 0;
    // Parallel limit of kind 1, 2 or 3; -1 for another kind or a limit below 1.
    virtual int16_t SetKindLimit(int32_t kind, int32_t limit) = 0;

    // The process-wide service.
    static QanZObjContainer<QanZThreadService> s_spService;

    // Untyped form, kept for old callers; a data pointer is reported as deprecated.
    static int16_t InsJob(JobHolder* out, QanZThreadServiceJobFunc func, void* data, int32_t param = 0,
                          int32_t kind = 0, int32_t priority = 0, int64_t period = -1);
    // Typed form for jobs with data.
    template <class T>
    static int16_t InsJobT(JobHolder* out, int16_t (*func)(T* data, int32_t param), T* data, int32_t param = 0,
                           int32_t kind = 0, int32_t priority = 0, int64_t period = -1)
    {
        // T* and void* share one representation, so the function is called as a
        // job function unchanged.
        return AddToService(out, reinterpret_cast<QanZThreadServiceJobFunc>(func), static_cast<void*>(data), param,
                            kind, priority, period);
    }
    // Queues a job of a derived class.
    static int16_t InsJobObj(JobHolder job, int32_t kind = 0, int32_t priority = 0, int64_t period = -1);
    // Withdraws a job that still waits.
    static int16_t DelJobObj(JobHolder job);

private:
    static int16_t AddToService(JobHolder* out, QanZThreadServiceJobFunc func, void* data, int32_t param,
                                int32_t kind, int32_t priority, int64_t period);
};
