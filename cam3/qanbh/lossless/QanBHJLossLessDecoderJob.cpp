// The asynchronous whole-image decode: the job the CR2 input hands to a service
// thread, the areas it announces as slices finish, and its completion. Every
// field a reader looks at is read and written under the job's object lock; the
// waiter lock and the run lock are released by the worker.
#include <algorithm>
#include <new>

#include "cam3/qanbh/lossless/QanBHJLossLessDecoder.h"
#include "qanbasiclibs/qanz/core/QanZThreadService.h"

using Job = QanBHJLossLessDecoder::QanBHJLossLessDecoderThreadJob;

namespace {

// The job function the service runs: the decoder is the data.
int16_t RunJob(void* data, int32_t)
{
    return static_cast<QanBHJLossLessDecoder*>(data)->RunDecodeJob();
}

} // namespace

Job::QanBHJLossLessDecoderThreadJob(QanZTccb* target, QanZProgress* parent) : m_pParent(parent)
{
    m_Target.Set(target, 0);
}

Job::~QanBHJLossLessDecoderThreadJob()
{
    // The service job's destructor waits for a queued or running body first.
    m_DecodedImage.Set(nullptr, 0);
    m_Target.Set(nullptr, 0);
}

bool Job::IsCancelled()
{
    bool cancel = m_pParent && m_pParent->IsCancelled();
    {
        QanZSemaphoreX::ScopedExLock lock(&m_Lock, QANZ_HERE);
        cancel = cancel || m_bCancel;
    }
    if (cancel)
        SetFinished(kDoneCancelled);
    return cancel;
}

void Job::SetCancel(bool cancel)
{
    QanZSemaphoreX::ScopedExLock lock(&m_Lock, QANZ_HERE);
    m_bCancel = cancel;
}

void Job::LockForRun()
{
    SetCancel(false);
    {
        QanZSemaphoreX::ScopedExLock lock(&m_Lock, QANZ_HERE);
        m_bEnded = false;
    }
    m_JobRunLock.Lock(QANZ_HERE);
}

void Job::WakeWaiter()
{
    if (m_WaiterColumns < 0)
        return;
    m_WaiterColumns = -1;
    m_WaiterLock.Release();
}

void Job::AddDecodedArea(QanZTccb* tccb, const QanZRect& rect)
{
    QanZSemaphoreX::ScopedExLock lock(&m_Lock, QANZ_HERE);
    m_DecodedImage.Set(tccb, 0);
    QanZRect& a = m_DecodedArea;
    if (a.right <= a.left || a.bottom <= a.top) {
        a = rect;
    } else {
        a.left = std::min(a.left, rect.left);
        a.top = std::min(a.top, rect.top);
        a.right = std::max(a.right, rect.right);
        a.bottom = std::max(a.bottom, rect.bottom);
    }
    if (a.right <= a.left || a.bottom <= a.top)
        a = QanZRect();
    if (m_WaiterColumns >= 0 && m_WaiterColumns < a.right - a.left)
        WakeWaiter();
}

void Job::SetFinished(uint16_t code)
{
    QanZSemaphoreX::ScopedExLock lock(&m_Lock, QANZ_HERE);
    m_DoneCode = code;
    WakeWaiter();
}

void Job::Complete()
{
    // The check sets the done code 1 on a cancel.
    if (!IsCancelled()) {
        QanZSemaphoreX::ScopedExLock lock(&m_Lock, QANZ_HERE);
        WakeWaiter();
    }
    {
        QanZSemaphoreX::ScopedExLock lock(&m_Lock, QANZ_HERE);
        m_bEnded = true;
    }
    m_JobRunLock.Release();
}

QanZRect Job::WaitForColumns(int32_t columns)
{
    m_Lock.ExLock(QANZ_HERE);
    const QanZRect& a = m_DecodedArea;
    if (m_bEnded || m_WaiterColumns >= 0 || a.right - a.left > columns) {
        const QanZRect area = a;
        m_Lock.ExUnlock();
        return area;
    }
    // The waiter lock is held before the job can see the waiter, so the worker's
    // release comes after it and the second acquisition below waits for that.
    m_WaiterLock.Lock(QANZ_HERE);
    m_WaiterColumns = columns < 0 ? 0 : columns;
    m_Lock.ExUnlock();
    m_WaiterLock.Lock(QANZ_HERE);
    m_WaiterLock.Release();
    return GetDecodedArea();
}

void Job::WaitForEnd()
{
    m_JobRunLock.Lock(QANZ_HERE);
    m_JobRunLock.Release();
}

QanZRect Job::GetDecodedArea()
{
    QanZSemaphoreX::ScopedExLock lock(&m_Lock, QANZ_HERE);
    return m_DecodedArea;
}

uint16_t Job::GetDoneCode()
{
    QanZSemaphoreX::ScopedExLock lock(&m_Lock, QANZ_HERE);
    return m_DoneCode;
}

// --- The decoder's side -----------------------------------------------------------------

int16_t QanBHJLossLessDecoder::DecodeAsync(QanZObjContainer<QanBHJLossLessDecoderThreadJob>& job)
{
    Job* j = job.Get();
    if (!j)
        return -1;
    m_Job = job;
    j->LockForRun();
    j->m_pFunc = RunJob;
    j->m_pData = this;
    j->m_nParam = 0;
    QanZThreadService::JobHolder holder;
    holder.Set(j, 0);
    const int16_t result = QanZThreadService::InsJobObj(holder, 0, 0, -1);
    if (result != 0) {
        // Nothing will run the body: the job ends here as failed, so that no
        // reader waits for it, and the decoder lets it go.
        j->SetFinished(Job::kDoneFailed);
        j->Complete();
        m_Job.Set(nullptr, 0);
    }
    return result;
}

int16_t QanBHJLossLessDecoder::RunDecodeJob()
{
    Job* job = m_Job.Get();
    if (!job)
        return -1;
    int16_t result = 0;
    if (!DecodeImage(job->GetTarget(), job, job)) {
        const int16_t error = m_Stream.Get() ? m_Stream->m_ErrorCode : 0;
        const int16_t status = m_Stream.Get() ? m_Stream->GetCacheStatus() : 0;
        result = error != 0 ? error : status != 0 ? status : static_cast<int16_t>(-2);
    }
    job->Complete();
    m_Job.Set(nullptr, 0);
    return result;
}
