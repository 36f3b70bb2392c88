#pragma once
// One read request of a storage file: a contiguous byte range of the file read
// into the request's own buffer, either at once on the calling thread or by a
// job of the process-wide thread service. Callers wait for a request before
// they touch its bytes; a request in flight is withdrawn from the service or
// waited for before it goes. Requests are shared through QanZObjContainer
// holders and deleted when the last holder lets go.
#include <cstdint>

#include "qanbasiclibs/qanz/core/QanZBuffer.h"
#include "qanbasiclibs/qanz/core/QanZObjContainer.h"
#include "qanbasiclibs/qanz/core/QanZObjContents.h"
#include "qanbasiclibs/qanz/core/QanZThreadService.h"

class QanYStorageFile;

class QanYStorageFileAsyncRead : public QanZObjContents {
public:
    using JobHolder = QanZThreadService::JobHolder;

    // States (GetState): pending, done, failed.
    static constexpr int32_t kPending = 1;
    static constexpr int32_t kDone = 0;
    static constexpr int32_t kFailed = -1;

    // A request read at once: allocates size bytes and hands out their address
    // (null when the allocation failed).
    QanYStorageFileAsyncRead(int64_t offset, int32_t size, uint8_t** buffer);
    // A request filled by a job: as above, and hands out the job holder that the
    // thread service fills; the job reads fd under the owner's I/O lock.
    QanYStorageFileAsyncRead(int64_t offset, int32_t size, uint8_t** buffer, JobHolder** job, int fd,
                             QanYStorageFile* owner);
    ~QanYStorageFileAsyncRead() override;

    // Called when the last holder lets go: a job still queued is withdrawn, one
    // running is waited for, so the buffer is never freed under a worker.
    bool Release() override;

    // The byte at pos inside the request (after waiting for it), or null. A
    // negative pos means the request's offset, a negative len its size. With
    // available, the request serves a pos inside it and tells how many bytes
    // follow (up to len); without, only a whole range inside it is served.
    // usedBefore receives whether bytes were taken before this call.
    uint8_t* GetData(int64_t pos, int32_t len, int32_t* available, bool* usedBefore);
    // 0 done, 1 withdrawn before it ran (cancel), -1 failed. A failed request
    // stays failed: it never serves bytes.
    int16_t WaitRead(bool cancel);
    // 1 pending, 0 done, -1 failed, without waiting.
    int16_t GetState();
    // Withdraws a queued job or waits for a running one (the storage's close).
    void Cancel();
    // The job's body, on a worker thread: 0 when at least one byte was read
    // (a file cut meanwhile fills only its first bytes), else -1.
    int16_t ReadByJob();

    int64_t GetOffset() const { return m_offset; }
    int32_t GetSize() const { return m_size; }

    QanZBufferINT8U m_buffer;
    int64_t m_offset = 0;
    int32_t m_size = 0;
    // The file while there is something to wait for; -1 otherwise.
    int m_hFile = -1;
    int32_t m_state = kPending;
    bool m_waited = false;
    JobHolder m_job;
    QanYStorageFile* m_owner = nullptr;
    bool m_used = false;
    // Bytes the read delivered; below m_size only when the file was cut after
    // the request was made. Written by the reader, read after the wait.
    int32_t m_filled = 0;

private:
    // Marks the outcome of a job that has ended or was withdrawn.
    void Finish(int16_t result);
};

// The thread-service callback: fills the request given as the job's data.
int16_t QanYStorageFileAsyncReadJobProc(QanYStorageFileAsyncRead* request, int32_t param);

// Reads up to size bytes at offset into buffer, retrying interruptions a
// bounded number of times; the bytes read (fewer at the end of the file), or -1
// on an error.
int32_t QanYStorageFileReadAt(int fd, uint8_t* buffer, int32_t size, int64_t offset);
