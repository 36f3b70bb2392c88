#include "qanbasiclibs/qany/storage/QanYStorageFileAsyncRead.h"

#include <cerrno>
#include <unistd.h>

#include "qanbasiclibs/qany/storage/QanYStorageFile.h"

namespace {

// Interrupted or refused reads are tried again this often before the request
// fails: a failing read never hangs.
constexpr int32_t kReadRetries = 8;

} // namespace

int32_t QanYStorageFileReadAt(int fd, uint8_t* buffer, int32_t size, int64_t offset)
{
    if (fd < 0 || !buffer || size < 0 || offset < 0)
        return -1;
    int32_t done = 0;
    int32_t retries = 0;
    while (done < size) {
        const ssize_t n = ::pread(fd, buffer + done, static_cast<size_t>(size - done), offset + done);
        if (n < 0) {
            if ((errno == EINTR || errno == EAGAIN) && ++retries <= kReadRetries)
                continue;
            return -1;
        }
        // The file ended before the range: it was cut after the request was made.
        if (n == 0)
            break;
        done += static_cast<int32_t>(n);
    }
    return done;
}

QanYStorageFileAsyncRead::QanYStorageFileAsyncRead(int64_t offset, int32_t size, uint8_t** buffer)
    : m_offset(offset), m_size(size)
{
    uint8_t* data = size > 0 ? m_buffer.Alloc(size, true) : nullptr;
    if (buffer)
        *buffer = data;
}

QanYStorageFileAsyncRead::QanYStorageFileAsyncRead(int64_t offset, int32_t size, uint8_t** buffer, JobHolder** job,
                                                   int fd, QanYStorageFile* owner)
    : QanYStorageFileAsyncRead(offset, size, buffer)
{
    m_hFile = fd;
    m_owner = owner;
    if (job)
        *job = &m_job;
}

QanYStorageFileAsyncRead::~QanYStorageFileAsyncRead()
{
    // Release has waited for or withdrawn the job; a request deleted without it
    // (never booked in a holder) does the same here before the buffer goes.
    if (m_hFile >= 0)
        WaitRead(true);
    m_owner = nullptr;
    m_job.Set(nullptr, 0);
}

bool QanYStorageFileAsyncRead::Release()
{
    if (m_hFile >= 0)
        WaitRead(true);
    return true;
}

void QanYStorageFileAsyncRead::Finish(int16_t result)
{
    m_job.Set(nullptr, 0);
    m_hFile = -1;
    m_waited = true;
    m_state = result == 0 ? kDone : kFailed;
}

int16_t QanYStorageFileAsyncRead::WaitRead(bool cancel)
{
    if (m_state == kFailed)
        return -1;
    if (m_hFile < 0 || m_waited)
        return 0;
    JobHolder job(m_job);
    if (!job.Get()) {
        Finish(-1);
        return -1;
    }
    if (cancel && QanZThreadService::DelJobObj(job) == 0) {
        // Withdrawn before it ran: the buffer holds nothing.
        Finish(-1);
        return 1;
    }
    int16_t result = job->Wait(-1) == 0 ? job->m_nResult.load() : -1;
    if (result != 0)
        result = -1;
    Finish(result);
    return result;
}

int16_t QanYStorageFileAsyncRead::GetState()
{
    if (m_hFile < 0 || m_waited)
        return m_state == kFailed ? -1 : 0;
    JobHolder job(m_job);
    if (!job.Get())
        return static_cast<int16_t>(m_state);
    const int16_t waited = job->Wait(0);
    if (waited == QanZThreadServiceJob::kErrTimeOut) {
        m_state = kPending;
        return 1;
    }
    // A finished job tells its result; it is collected by the next WaitRead.
    return waited == 0 && job->m_nResult.load() == 0 ? 0 : -1;
}

void QanYStorageFileAsyncRead::Cancel()
{
    if (m_hFile < 0)
        return;
    JobHolder job(m_job);
    if (!job.Get()) {
        Finish(-1);
        return;
    }
    if (QanZThreadService::DelJobObj(job) == 0) {
        Finish(-1);
        return;
    }
    const int16_t result = job->Wait(-1) == 0 ? job->m_nResult.load() : -1;
    Finish(result == 0 ? 0 : -1);
}

uint8_t* QanYStorageFileAsyncRead::GetData(int64_t pos, int32_t len, int32_t* available, bool* usedBefore)
{
    if (usedBefore)
        *usedBefore = m_used;
    if (pos < 0)
        pos = m_offset;
    if (len < 0)
        len = m_size;
    const int64_t end = m_offset + m_size;
    bool serves;
    if (available) {
        if (pos < m_offset)
            return nullptr;
        if (pos >= end) {
            *available = 0;
            return nullptr;
        }
        *available = pos + len <= end ? len : static_cast<int32_t>(end - pos);
        serves = true;
    } else {
        serves = pos >= m_offset && pos + len <= end;
    }
    if (!serves || WaitRead(false) != 0)
        return nullptr;
    uint8_t* data = m_buffer.GetData();
    // Only bytes the read delivered are served.
    const int64_t filledEnd = m_offset + m_filled;
    if (!data || pos >= filledEnd)
        return nullptr;
    if (available) {
        if (pos + *available > filledEnd)
            *available = static_cast<int32_t>(filledEnd - pos);
    } else if (pos + len > filledEnd) {
        return nullptr;
    }
    m_used = true;
    return data + (pos - m_offset);
}

int16_t QanYStorageFileAsyncRead::ReadByJob()
{
    QanYStorageFile* owner = m_owner;
    if (!owner)
        return -1;
    QanZSemaphoreX::ScopedExLock lock(&owner->m_ioLock, QANZ_HERE);
    const int32_t got = QanYStorageFileReadAt(m_hFile, m_buffer.GetData(), m_size, m_offset);
    m_filled = got > 0 ? got : 0;
    return got > 0 ? 0 : -1;
}

int16_t QanYStorageFileAsyncReadJobProc(QanYStorageFileAsyncRead* request, int32_t)
{
    return request ? request->ReadByJob() : -1;
}
