#include "qane/server/QanEThread.h"

#include <algorithm>
#include <new>

#include "qanbasiclibs/qanz/core/QanZThreadService.h"
#include "qanbasiclibs/qany/thread/QanYThreadBase.h"

namespace {

bool HasThreadService()
{
    return QanZThreadService::s_spService.Get() != nullptr;
}

uint64_t Pack(int32_t left, int32_t right)
{
    return static_cast<uint64_t>(static_cast<uint32_t>(left)) | static_cast<uint64_t>(static_cast<uint32_t>(right)) << 32;
}

} // namespace

QanEThread::~QanEThread()
{
    if (m_nThreadCount > 1)
        StopThread();
    for (auto& job : m_spJobs)
        job.Set(nullptr, 0);
}

int16_t QanEThread::JobEntry(void* self, int32_t worker)
{
    return static_cast<QanEThread*>(self)->DoThreadJob(worker);
}

int16_t QanEThread::StartThread()
{
    if (m_nThreadCount <= 1)
        return 1;
    // Next to the caller: the processor whose number differs in the lowest bit.
    const int32_t p = QanYGetIdealProcessor();
    if (p >= 0)
        m_nRequestedIdealProcessor.store(p ^ 1, std::memory_order_relaxed);
    if (Prepare() != 0) {
        m_nThreadCount = 1;
        return 1;
    }
    if (!HasThreadService())
        m_nThreadCount = std::min(m_nThreadCount, 2);
    return 0;
}

int16_t QanEThread::PrepareThreads()
{
    if (m_nThreadCount <= 1)
        return 1;
    const int32_t state = GetState();
    if (state == kStateCreated || state == kStateFinished) {
        const int16_t r = StartThread();
        if (r != 0)
            return r;
    }
    if (m_nThreadCount > 2) {
        for (int32_t i = 0; i < kMaxWorkers; ++i) {
            if (m_spJobs[i].Get())
                continue;
            QanZThreadServiceJob* job = new (std::nothrow) QanZThreadServiceJob;
            if (!job) {
                m_nThreadCount = 2;
                break;
            }
            job->m_pFunc = &QanEThread::JobEntry;
            job->m_pData = this;
            job->m_nParam = i;
            m_spJobs[i].Set(job, sizeof(QanZThreadServiceJob));
        }
    }
    return 0;
}

int16_t QanEThread::ReleaseThreads()
{
    if (m_nThreadCount <= 1)
        return 1;
    return m_bStopOnRelease ? StopThread() : 0;
}

int16_t QanEThread::SetJobLines(int32_t n)
{
    m_nJobLines = n;
    m_LeftRight.store(Pack(0, n), std::memory_order_relaxed);
    const int32_t count = m_nThreadCount;
    for (int32_t i = 0; i < count; ++i)
        m_Band[i] = static_cast<int32_t>(static_cast<int64_t>(i) * n / count);
    m_Band[count] = n;
    if (count <= 1)
        return 1;
    // The request publishes the line's data to the workers (lock release, then take).
    const int16_t r = Request();
    if (r != 0)
        return r;
    for (int32_t j = 2; j < count; ++j)
        m_bJobQueued[j] = QanZThreadService::InsJobObj(m_spJobs[j]) == 0;
    return 0;
}

int16_t QanEThread::FinishJob()
{
    const int32_t count = m_nThreadCount;
    if (count <= 1)
        return 1;
    int16_t result = WaitResult();
    for (int32_t j = 2; j < count; ++j) {
        QanZThreadServiceJob* job = m_spJobs[j].Get();
        int16_t r = 0;
        // A job the service never took, or gives back, runs here.
        if (!m_bJobQueued[j] || QanZThreadService::DelJobObj(m_spJobs[j]) == 0 || job->Wait(-1) != 0)
            r = DoThreadJob(j);
        else
            r = job->m_nResult.load(std::memory_order_acquire);
        m_bJobQueued[j] = false;
        if (r != 0)
            result = r;
    }
    return result;
}

bool QanEThread::ClaimLeftRight(bool fromRight, int32_t* first, int32_t* end)
{
    uint64_t v = m_LeftRight.load(std::memory_order_relaxed);
    for (;;) {
        const int32_t left = static_cast<int32_t>(static_cast<uint32_t>(v));
        const int32_t right = static_cast<int32_t>(static_cast<uint32_t>(v >> 32));
        if (left >= right)
            return false;
        if (fromRight) {
            *end = right;
            *first = std::max(left, right - kLeftRightChunk);
        } else {
            *first = left;
            *end = std::min(right, left + kLeftRightChunk);
        }
        const uint64_t next = fromRight ? Pack(left, *first) : Pack(*end, right);
        if (m_LeftRight.compare_exchange_weak(v, next, std::memory_order_relaxed))
            return true;
    }
}

int16_t QanEThread::RequestThreadEnd()
{
    return m_nThreadCount > 1 ? RequestQuit() : 1;
}

int16_t QanEThread::StopThread()
{
    if (m_nThreadCount <= 1)
        return 1;
    Quit();
    return 0;
}

int16_t QanEThread::SetStopOnRelease(bool stop)
{
    m_bStopOnRelease = stop;
    return 0;
}

int16_t QanEThread::SetThreadCount(int32_t requested, int32_t* count)
{
    int32_t cap = std::min(GetMaxThreadCount(), 2);
    if (HasThreadService() && m_nThreadMode != LEFT_RIGHT)
        cap = std::min(GetMaxThreadCount(), static_cast<int32_t>(kMaxWorkers));
    m_nThreadCount = requested < 1 ? 1 : std::max(1, std::min(requested, cap));
    if (count)
        *count = m_nThreadCount;
    return 0;
}

int16_t QanEThread::SetThreadMode(int32_t mode)
{
    m_nThreadMode = mode;
    if (mode == LEFT_RIGHT && m_nThreadCount > 2)
        m_nThreadCount = 2;
    return 0;
}
