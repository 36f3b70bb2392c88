#pragma once
// The thread service: one queue of jobs, run by a pool of workers as soon as the
// job's kind has a free slot; periodic jobs stay queued and run again whenever the
// pool is idle and their period has passed. m_nCPU + 1 workers stay resident; more
// start while waiting jobs outnumber idle workers and retire one by one from the end
// of the array when the pool is idle.
//
// Lock order: the service lock, then a job's end lock (only tried) or the spare-record
// list's lock. Jobs run, and are cancelled, outside the service lock. Workers pass
// their suspend gate between jobs, never while they hold the service lock.
#include <atomic>
#include <cstdint>

#include "qanbasiclibs/qanz/core/QanZBuffer.h"
#include "qanbasiclibs/qanz/core/QanZList.h"
#include "qanbasiclibs/qanz/core/QanZString.h"
#include "qanbasiclibs/qanz/core/QanZThreadService.h"
#include "qanbasiclibs/qany/thread/QanYThreadBase.h"

class QanYThreadService : public QanZThreadService {
public:
    class WorkerThread : public QanYThreadBase {
    public:
        WorkerThread();
        ~WorkerThread() override;
        void ThreadMain() override;

        // The service this worker serves; null until the service starts it.
        QanYThreadService* m_pService = nullptr;
    };

    // A queue record.
    class Job : public QanZListElement {
    public:
        Job() = default;
        ~Job() override = default;

        // One reference to the job while the record is queued.
        JobHolder m_spJob;
        // Microseconds for kind 2, -1 otherwise.
        int64_t m_nPeriod = -1;
        // Performance-counter value of the last periodic run; 0 = never ran.
        int64_t m_nLastRun = 0;
        int32_t m_nKind = 0;
        // A smaller value runs first.
        int32_t m_nPriority = 0;
    };

    // Sleep of an idle worker between polls, before the spread is added.
    static constexpr int32_t kSleepBaseMs = 128;

    QanYThreadService();
    ~QanYThreadService() override;

    int16_t Start(int32_t maxThreads) override;
    int16_t Stop() override;
    int16_t AddJob(JobHolder job, int32_t kind, int32_t priority, int64_t period) override;
    int16_t DelJob(JobHolder job) override;
    void DelAllJobs() override;
    int16_t AddJobFunc(JobHolder* out, QanZThreadServiceJobFunc func, void* data, int32_t param, int32_t kind,
                       int32_t priority, int64_t period) override;
    int32_t GetRunningCount() override;
    int32_t GetWaitingCount() override;
    int16_t SetKindLimit(int32_t kind, int32_t limit) override;
    // The loop each worker thread runs.
    virtual void WorkerMain(WorkerThread* worker);

    // Pause or continue every started worker at its next pass of the suspend gate;
    // -1 when no worker is started.
    int16_t SuspendAll();
    int16_t ResumeAll();

    // Testing seam: the processor count the next Start sizes the pool by (a count
    // <= 0 counts as 2 there); INT32_MIN asks the system again.
    static void SetProcessorCountForTesting(int32_t count);

    // The worker objects; the element count is the pool's capacity.
    QanZBuffer<WorkerThread> m_Threads;
    // Workers started; always the first m_nStarted entries of m_Threads.
    int32_t m_nStarted = 0;
    // Waiting jobs in arrival order, and the periodic jobs.
    QanZListPtr<Job> m_Queue;
    // Spare records for reuse.
    QanZListPtrMT<Job> m_FreeJobs;
    // Wake-up of sleeping workers, used as an auto-reset event.
    QanZSemaphoreX m_WakeLock;
    // Guards the queue, every counter, m_nStarted and the start of workers.
    QanZSemaphoreX m_Lock;
    int32_t m_nCPU = 0;
    // Jobs running now.
    int32_t m_nBusy = 0;
    // Workers that never retire: m_nCPU + 1.
    int32_t m_nResident = 0;
    // 1 while stopped (also after construction), 0 while started.
    std::atomic<uint8_t> m_bStop{1};
    int32_t m_nRunning[kKindCount] = {0, 0, 0, 0};
    int32_t m_nLimit[kKindCount] = {1, 1, 1, 1};
    // Name given to every worker at Start when it is not empty.
    QanZString m_WorkerName;

private:
    // Takes the record's job out of it and gives the record back for reuse.
    JobHolder TakeJob(Job* record);
    void Recycle(Job* record);
    // Starts the worker at m_nStarted; false when it does not start. Under m_Lock.
    bool StartNextWorker();
    // Runs a job taken from the queue on a worker, outside the service lock.
    static void RunJob(JobHolder& job, WorkerThread* worker);
    // One pass over the queue, begun and ended with the service lock held. False when
    // the worker retired (the lock is then released).
    bool Pass(WorkerThread* worker);
    // Runs one due periodic job when the pool is idle. Under m_Lock.
    void RunPeriodic(WorkerThread* worker);
    // Cancels the jobs of records taken out of the queue, outside the service lock.
    void CancelRecords(QanZListPtr<Job>& records);
};
