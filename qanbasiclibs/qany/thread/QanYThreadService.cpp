#include "qanbasiclibs/qany/thread/QanYThreadService.h"

#include <climits>
#include <new>

#include "platform/Clock.h"
#include "platform/ThreadControl.h"

namespace {

std::atomic<int32_t> g_ProcessorCountForTesting{INT32_MIN};
// Spreads the sleeps of idle workers so that they do not all wake together.
std::atomic<uint32_t> g_SleepSpread{0};

} // namespace

QanYThreadService::WorkerThread::WorkerThread()
{
    SetName(QanZString("QanYThreadService[ThreadPool]"));
}

QanYThreadService::WorkerThread::~WorkerThread()
{
    Join();
}

void QanYThreadService::WorkerThread::ThreadMain()
{
    m_pService->WorkerMain(this);
}

QanYThreadService::QanYThreadService()
{
    m_FreeJobs.m_AutoDelete = true;
}

QanYThreadService::~QanYThreadService()
{
    QanYThreadService::Stop();
}

void QanYThreadService::SetProcessorCountForTesting(int32_t count)
{
    g_ProcessorCountForTesting.store(count, std::memory_order_relaxed);
}

int16_t QanYThreadService::Start(int32_t maxThreads)
{
    QanZSemaphoreX::ScopedExLock guard(&m_Lock, QANZ_HERE);
    if (m_nStarted > 0)
        return -1;
    int32_t cpu = g_ProcessorCountForTesting.load(std::memory_order_relaxed);
    if (cpu == INT32_MIN)
        cpu = QanYGetProcessorCount();
    if (cpu <= 0)
        cpu = 2;
    if (maxThreads <= 0)
        maxThreads = 2 * cpu;
    const int32_t resident = cpu + 1;
    const int32_t capacity = maxThreads > resident ? maxThreads : resident;
    if (!m_Threads.Alloc(capacity, true))
        return -1;
    m_nCPU = cpu;
    m_nResident = resident;
    m_bStop.store(0, std::memory_order_release);
    m_nLimit[0] = capacity - 1;
    m_nLimit[1] = cpu;
    m_nBusy = 0;
    // Workers find the service lock held and sleep until the start is complete.
    const bool named = !m_WorkerName.IsEmpty();
    for (int32_t i = 0; i < resident; ++i) {
        if (named)
            m_Threads.m_Data[i].SetName(m_WorkerName);
        if (!StartNextWorker())
            break;
    }
    return m_nStarted >= 1 ? 0 : -1;
}

bool QanYThreadService::StartNextWorker()
{
    WorkerThread& worker = m_Threads.m_Data[m_nStarted];
    worker.m_pService = this;
    if (worker.Begin(0) != 0)
        return false;
    ++m_nStarted;
    return true;
}

int16_t QanYThreadService::Stop()
{
    {
        QanZSemaphoreX::ScopedExLock guard(&m_Lock, QANZ_HERE);
        if (m_nStarted == 0)
            return -1;
        // Set under the lock: AddJob refuses from here on, so nothing is queued that
        // no worker would ever run or cancel.
        m_bStop.store(1, std::memory_order_release);
    }
    DelAllJobs();
    // Join every worker. A worker asleep on the wake lock needs a release of its own;
    // a paused one must be let through its gate to see the stop.
    for (int32_t i = 0; i < m_Threads.m_Count; ++i)
        m_Threads.m_Data[i].GetSuspendGate().resumeAll();
    for (int32_t i = 0; i < m_Threads.m_Count; ++i) {
        WorkerThread& worker = m_Threads.m_Data[i];
        do {
            m_WakeLock.Release();
        } while (worker.Wait(2) != 0);
    }
    m_Threads.DeleteFunc();
    while (Job* record = m_FreeJobs.RemoveTop())
        delete record;
    QanZSemaphoreX::ScopedExLock guard(&m_Lock, QANZ_HERE);
    m_nStarted = 0;
    m_nBusy = 0;
    for (int32_t& running : m_nRunning)
        running = 0;
    return 0;
}

int16_t QanYThreadService::AddJob(JobHolder job, int32_t kind, int32_t priority, int64_t period)
{
    QanZThreadServiceJob* object = job.Get();
    if (!object || kind < 0 || kind >= kKindCount)
        return -1;
    if (kind == kKindPeriodic ? period < 0 : period != -1)
        return -1;
    QanZSemaphoreX::ScopedExLock guard(&m_Lock, QANZ_HERE);
    if (m_nStarted == 0 || m_bStop.load(std::memory_order_acquire))
        return -1;
    Job* record = m_FreeJobs.RemoveTop();
    if (!record)
        record = new (std::nothrow) Job;
    if (!record)
        return -1;
    record->m_spJob = job;
    record->m_nPeriod = period;
    record->m_nLastRun = 0;
    record->m_nKind = kind;
    record->m_nPriority = priority;
    object->MarkQueued();
    m_Queue.InsBottom(record);

    // Grow while waiting jobs outnumber idle workers.
    const int32_t capacity = m_Threads.GetValidCount();
    const int32_t idle = m_nStarted - m_nBusy;
    const int32_t waiting = m_Queue.GetCount();
    if (m_nStarted < capacity && waiting > idle) {
        int32_t more = waiting - idle;
        if (more > capacity - m_nStarted)
            more = capacity - m_nStarted;
        for (; more > 0; --more) {
            if (!StartNextWorker())
                break;
        }
    }
    guard.Unlock();
    m_WakeLock.Release();
    return 0;
}

QanZThreadService::JobHolder QanYThreadService::TakeJob(Job* record)
{
    JobHolder job(record->m_spJob);
    record->m_spJob.Set(nullptr, 0);
    Recycle(record);
    return job;
}

void QanYThreadService::Recycle(Job* record)
{
    record->m_spJob.Set(nullptr, 0);
    record->m_nPeriod = -1;
    record->m_nLastRun = 0;
    m_FreeJobs.InsTop(record);
}

int16_t QanYThreadService::DelJob(JobHolder job)
{
    QanZThreadServiceJob* object = job.Get();
    if (!object)
        return -1;
    JobHolder found;
    {
        QanZSemaphoreX::ScopedExLock guard(&m_Lock, QANZ_HERE);
        if (m_nStarted == 0)
            return -1;
        const int32_t n = m_Queue.GetCount();
        for (int32_t i = 0; i < n; ++i) {
            Job* record = m_Queue.GetAt(i);
            if (record->m_spJob.Get() == object) {
                m_Queue.Remove(record);
                found = TakeJob(record);
                break;
            }
        }
    }
    if (!found.Get())
        return -1;
    // Outside the service lock: a periodic job that runs now makes this wait for the
    // end of its run, and the run may itself need the service.
    found->MarkCanceled();
    return 0;
}

void QanYThreadService::DelAllJobs()
{
    QanZListPtr<Job> taken;
    {
        QanZSemaphoreX::ScopedExLock guard(&m_Lock, QANZ_HERE);
        if (m_nStarted == 0)
            return;
        while (Job* record = m_Queue.RemoveTop())
            taken.InsBottom(record);
    }
    CancelRecords(taken);
}

void QanYThreadService::CancelRecords(QanZListPtr<Job>& records)
{
    while (Job* record = records.RemoveTop()) {
        JobHolder job(record->m_spJob);
        record->m_spJob.Set(nullptr, 0);
        Recycle(record);
        job->MarkCanceled();
    }
}

int16_t QanYThreadService::AddJobFunc(JobHolder* out, QanZThreadServiceJobFunc func, void* data, int32_t param,
                                      int32_t kind, int32_t priority, int64_t period)
{
    {
        QanZSemaphoreX::ScopedExLock guard(&m_Lock, QANZ_HERE);
        if (m_nStarted == 0)
            return -1;
    }
    if (!func)
        return -1;
    auto* object = new (std::nothrow) QanZThreadServiceJob;
    if (!object)
        return -1;
    object->m_pFunc = func;
    object->m_pData = data;
    object->m_nParam = param;
    JobHolder job;
    job.Set(object, sizeof(QanZThreadServiceJob));
    const int16_t r = AddJob(job, kind, priority, period);
    if (r == 0 && out)
        *out = job;
    return r;
}

int32_t QanYThreadService::GetRunningCount()
{
    QanZSemaphoreX::ScopedExLock guard(&m_Lock, QANZ_HERE);
    return m_nBusy;
}

int32_t QanYThreadService::GetWaitingCount()
{
    QanZSemaphoreX::ScopedExLock guard(&m_Lock, QANZ_HERE);
    return m_Queue.GetCount();
}

int16_t QanYThreadService::SetKindLimit(int32_t kind, int32_t limit)
{
    if (kind < 1 || kind >= kKindCount || limit <= 0)
        return -1;
    QanZSemaphoreX::ScopedExLock guard(&m_Lock, QANZ_HERE);
    m_nLimit[kind] = limit;
    return 0;
}

int16_t QanYThreadService::SuspendAll()
{
    QanZSemaphoreX::ScopedExLock guard(&m_Lock, QANZ_HERE);
    if (m_nStarted == 0)
        return -1;
    for (int32_t i = 0; i < m_nStarted; ++i)
        m_Threads.m_Data[i].Suspend();
    return 0;
}

int16_t QanYThreadService::ResumeAll()
{
    QanZSemaphoreX::ScopedExLock guard(&m_Lock, QANZ_HERE);
    if (m_nStarted == 0)
        return -1;
    for (int32_t i = 0; i < m_nStarted; ++i)
        m_Threads.m_Data[i].Resume();
    return 0;
}

void QanYThreadService::RunJob(JobHolder& job, WorkerThread* worker)
{
    QanZThreadServiceJob* object = job.Get();
    if (!object)
        return;
    // Execute clears the worker before it marks the job idle: once idle, the job may
    // be queued again or deleted by its owner, so nothing here touches it afterwards.
    object->m_pWorker = worker;
    object->Execute();
}

void QanYThreadService::WorkerMain(WorkerThread* worker)
{
    if (m_bStop.load(std::memory_order_acquire))
        return;
    int32_t sleepMs = kSleepBaseMs;
    for (;;) {
        platform::SuspendGate::passCurrent();
        // A worker that finds the lock taken does not queue up for it: it sleeps.
        if (m_Lock.Attempt()) {
            if (!Pass(worker))
                return;
            m_Lock.Release();
        }
        if (m_bStop.load(std::memory_order_acquire))
            return;
        QanYSetThreadDebugName("ThreadService [Sleeping]");
        // The wake lock is consumed, never given back: the next AddJob or Stop
        // releases it again.
        if (!m_WakeLock.Attempt() &&
            !QanZSemaphoreX::LockWait(&m_WakeLock, QanZSemaphoreX::GetThreadId(), sleepMs, nullptr, nullptr)) {
            const uint32_t spread = g_SleepSpread.fetch_add(32, std::memory_order_relaxed) + 32;
            sleepMs = kSleepBaseMs + static_cast<int32_t>(spread & 1023u);
        }
        QanYSetThreadDebugName("ThreadService [Running]");
        if (m_bStop.load(std::memory_order_acquire))
            return;
    }
}

bool QanYThreadService::Pass(WorkerThread* worker)
{
    bool periodicWaits = false;
    int32_t i = 0;
    while (i < m_Queue.GetCount()) {
        Job* record = m_Queue.GetAt(i);
        const int32_t kind = record->m_nKind;
        if (kind == kKindPeriodic) {
            periodicWaits = true;
            ++i;
            continue;
        }
        if (m_nRunning[kind] >= m_nLimit[kind]) {
            ++i;
            continue;
        }
        // The smallest priority of this kind from here on; the earliest among equals.
        Job* chosen = record;
        int32_t chosenAt = i;
        const int32_t n = m_Queue.GetCount();
        for (int32_t j = i + 1; j < n; ++j) {
            Job* other = m_Queue.GetAt(j);
            if (other->m_nKind == kind && other->m_nPriority < chosen->m_nPriority) {
                chosen = other;
                chosenAt = j;
            }
        }
        ++m_nRunning[kind];
        ++m_nBusy;
        m_Queue.Remove(chosen);
        JobHolder job = TakeJob(chosen);
        // Taken before the lock goes, so that a cancel arriving now waits for the run.
        if (job.Get())
            job->m_RunLock.Attempt();
        // Wake-ups of jobs queued in a burst merge into one: pass one on while jobs
        // still wait, so that they start now rather than at a sleeper's time-out.
        const bool othersWait = m_Queue.GetCount() > 0 && m_nBusy < m_nStarted;
        m_Lock.Release();
        if (othersWait)
            m_WakeLock.Release();

        RunJob(job, worker);
        job.Set(nullptr, 0);
        platform::SuspendGate::passCurrent();

        m_Lock.Lock(QANZ_HERE);
        --m_nBusy;
        --m_nRunning[kind];
        i = chosenAt;
    }

    if (periodicWaits && m_nRunning[kKindPeriodic] < m_nLimit[kKindPeriodic] && m_nBusy == 0)
        RunPeriodic(worker);

    // Surplus workers retire one at a time from the end of the array while idle.
    if (m_nStarted > m_nResident && m_nBusy == 0 && worker == &m_Threads.m_Data[m_nStarted - 1]) {
        --m_nStarted;
        m_Lock.Release();
        return false;
    }
    return true;
}

void QanYThreadService::RunPeriodic(WorkerThread* worker)
{
    const int64_t now = platform::performanceCounter();
    const int64_t frequency = platform::performanceFrequency();
    const int32_t n = m_Queue.GetCount();
    for (int32_t i = 0; i < n; ++i) {
        Job* record = m_Queue.GetAt(i);
        if (record->m_nKind != kKindPeriodic)
            continue;
        if (record->m_nLastRun != 0) {
            const int64_t elapsed = platform::ticksToMicroseconds(now - record->m_nLastRun, frequency);
            if (elapsed >= 0 && elapsed < record->m_nPeriod)
                continue;
        }
        JobHolder job(record->m_spJob);
        if (!job.Get() || !job->m_RunLock.Attempt())
            continue;
        // Runs with the record still queued, at its end.
        m_Queue.Remove(record);
        m_Queue.InsBottom(record);
        record->m_nLastRun = now;
        ++m_nRunning[kKindPeriodic];
        ++m_nBusy;
        m_Lock.Release();

        RunJob(job, worker);
        job.Set(nullptr, 0);
        platform::SuspendGate::passCurrent();

        m_Lock.Lock(QANZ_HERE);
        --m_nBusy;
        --m_nRunning[kKindPeriodic];
        return;
    }
}
