#include "qanbasiclibs/qanz/core/QanZThreadServiceJob.h"

QanZThreadServiceJob::QanZThreadServiceJob() = default;

QanZThreadServiceJob::~QanZThreadServiceJob()
{
    Wait(-1);
}

void QanZThreadServiceJob::MarkQueued()
{
    // Never waits: a job queued again while its end lock is held keeps it held.
    m_EndLock.Attempt();
    m_bQueued.store(1, std::memory_order_release);
}

void QanZThreadServiceJob::MarkCanceled()
{
    m_RunLock.Lock(QANZ_HERE);
    m_RunLock.Release();
    m_bQueued.store(0, std::memory_order_release);
    m_EndLock.Release();
}

int16_t QanZThreadServiceJob::Run()
{
    return m_pFunc(m_pData, m_nParam);
}

void QanZThreadServiceJob::Execute()
{
    // The service takes the run lock itself before it hands the job over; a single
    // try here is all a direct caller needs.
    m_RunLock.Attempt();
    m_nResult.store(Run(), std::memory_order_release);
    m_pWorker = nullptr;
    m_EndLock.Release();
    m_RunLock.Release();
}

int16_t QanZThreadServiceJob::Wait(int32_t timeOut)
{
    if (!m_bQueued.load(std::memory_order_acquire))
        return -1;
    if (timeOut < 0) {
        m_EndLock.Lock(QANZ_HERE);
    } else if (!m_EndLock.Attempt()) {
        if (timeOut == 0 ||
            !QanZSemaphoreX::LockWait(&m_EndLock, QanZSemaphoreX::GetThreadId(), timeOut, nullptr, nullptr))
            return kErrTimeOut;
    }
    m_EndLock.Release();
    return m_bQueued.load(std::memory_order_acquire) ? 0 : -1;
}

int16_t QanZThreadServiceJob::GetSubThreadResult(int32_t timeOut)
{
    const int16_t r = Wait(timeOut);
    return r == 0 ? m_nResult.load(std::memory_order_acquire) : r;
}
