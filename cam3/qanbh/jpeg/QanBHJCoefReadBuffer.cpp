#include "cam3/qanbh/jpeg/QanBHJCoefReadBuffer.h"

#include <algorithm>
#include <chrono>
#include <new>

#include "qanbasiclibs/qanz/core/QanZThreadService.h"
#include "cam3/qanbh/jpeg/QanBHJPEGEncoder.h"
#include "qanbasiclibs/qany/thread/QanYThreadBase.h"

std::atomic<bool> QanBHJCoefReadBuffer::s_bUseWorkers{true};

QanBHJCoefReadBuffer::QanBHJCoefReadBuffer(QanBHJFrameInfo* frame, QanBHJImageReader* reader,
                                           QanBHJPEGEncoder* encoder, int32_t downsampleMode, bool workerWish)
    : QanBHJCoefReader(frame, reader, downsampleMode), m_pEncoder(encoder)
{
    m_Store.m_AutoDelete = true;
    m_bWorkers = workerWish && QanZThreadService::s_spService.Get() != nullptr && QanYGetProcessorCount() >= 2;
    m_bReady = m_bTablesReady && Prepare();
}

QanBHJCoefReadBuffer::~QanBHJCoefReadBuffer()
{
    StopJobs();
    m_Jobs.DeleteFunc();
    EmptyStore();
}

void QanBHJCoefReadBuffer::EmptyStore()
{
    m_Store.DelAll();
    for (auto& line : m_pLines)
        line = nullptr;
}

int32_t QanBHJCoefReadBuffer::RowsInBand(int32_t component, int32_t band) const
{
    const int32_t perBand = m_RowsPerBand.m_Data[component];
    return band + 1 < m_BandCount ? perBand : m_BlockRows[component] - perBand * (m_BandCount - 1);
}

bool QanBHJCoefReadBuffer::Prepare()
{
    const QanBHJMCUGeometry& g = m_pFrame->m_Geometry;
    const int32_t components = m_pFrame->m_ComponentCount;
    if (components < 1 || components > kJpegMaxComponents)
        return false;
    int64_t total = 0;
    m_BandCount = INT32_MAX;
    for (int32_t c = 0; c < components; ++c) {
        m_BlocksPerRow[c] = g.m_H[c] * g.m_MCUsAcross;
        m_BlockRows[c] = g.m_V[c] * g.m_MCURows;
        if (m_BlocksPerRow[c] <= 0 || m_BlockRows[c] <= 0)
            return false;
        m_BandCount = std::min(m_BandCount, m_BlockRows[c]);
        total += static_cast<int64_t>(m_BlocksPerRow[c]) * m_BlockRows[c];
    }
    if (total > INT32_MAX)
        return false;
    for (int32_t c = 0; c < components; ++c) {
        auto* line = new (std::nothrow) QanBHMCULineArray;
        if (!line) {
            EmptyStore();
            return false;
        }
        m_Store.InsBottom(line);
        m_pLines[c] = line;
        if (!line->Alloc(m_BlockRows[c], true)) {
            EmptyStore();
            return false;
        }
        for (int32_t r = 0; r < m_BlockRows[c]; ++r) {
            if (!line->m_Data[r].Alloc(m_BlocksPerRow[c], true)) {
                EmptyStore();
                return false;
            }
        }
    }
    if (!m_RowsPerBand.Alloc(kJpegMaxComponents, true)) {
        EmptyStore();
        return false;
    }
    for (int32_t c = 0; c < components; ++c)
        m_RowsPerBand.m_Data[c] = m_BlockRows[c] / m_BandCount;
    if (m_pEncoder)
        m_pEncoder->GrowExpectedSteps(static_cast<int32_t>(total));

    const int32_t processors = QanYGetProcessorCount();
    if (m_bWorkers && g.m_MCUsAcross > 4 && processors > 1) {
        QanZSemaphoreX::ScopedExLock lock(&m_Lock, QANZ_HERE);
        const int32_t jobCount = std::min(processors >= 8 ? 8 : 4, (g.m_MCUsAcross + 2) / 3);
        if (!m_Jobs.Alloc(jobCount, true)) {
            EmptyStore();
            return false;
        }
        for (int32_t j = 0; j < jobCount; ++j) {
            QanBHJCoefReadThreadJob& job = m_Jobs.m_Data[j];
            job.m_BandCount = m_BandCount;
            for (int32_t c = 0; c < components; ++c) {
                const int32_t b = (m_BlocksPerRow[c] + jobCount - 1) / jobCount;
                job.m_FirstColumn[c] = j * b;
                job.m_ColumnCount[c] = std::max(0, std::min(m_BlocksPerRow[c] - j * b, b));
            }
        }
        for (int32_t j = 0; j < jobCount; ++j)
            QanZThreadService::InsJobT(&m_Jobs.m_Data[j].m_Holder, &QanBHJCoefReadBuffer::JobEntry, this, j);
        m_bQueued.store(true, std::memory_order_release);
        return true;
    }

    // On the calling thread, band by band.
    m_bWorkers = false;
    for (int32_t band = 0; band < m_BandCount; ++band) {
        for (int32_t c = 0; c < components; ++c) {
            const int32_t first = band * m_RowsPerBand.m_Data[c];
            const int32_t rows = RowsInBand(c, band);
            for (int32_t r = first; r < first + rows; ++r) {
                QANBHJCOEFBLOCK* blocks = m_pLines[c]->m_Data[r].m_Data;
                for (int32_t col = 0; col < m_BlocksPerRow[c]; ++col) {
                    if (!ComputeBlock(m_pReader, &blocks[col], col, r, c)) {
                        EmptyStore();
                        return false;
                    }
                }
                if (m_pEncoder && !m_pEncoder->ProgressStep(m_BlocksPerRow[c])) {
                    EmptyStore();
                    return false;
                }
            }
        }
    }
    return true;
}

int16_t QanBHJCoefReadBuffer::JobEntry(QanBHJCoefReadBuffer* buffer, int32_t param)
{
    buffer->RunJob(param);
    return 0;
}

void QanBHJCoefReadBuffer::RunJob(int32_t j)
{
    QanBHJCoefReadThreadJob& job = m_Jobs.m_Data[j];
    int32_t expected = QanBHJCoefReadThreadJob::kPending;
    {
        std::lock_guard<std::mutex> wait(job.m_WaitMutex);
        if (!job.m_State.compare_exchange_strong(expected, QanBHJCoefReadThreadJob::kRunning))
            return;
    }
    job.m_RowReady.notify_all();
    QanBHJImageReader* clone = m_pReader->Clone();
    if (clone) {
        FillJob(job, clone);
        delete clone;
    }
    EndJob(job);
}

bool QanBHJCoefReadBuffer::FillJob(QanBHJCoefReadThreadJob& job, QanBHJImageReader* reader)
{
    const int32_t components = m_pFrame->m_ComponentCount;
    for (int32_t band = 0; band < job.m_BandCount; ++band) {
        for (int32_t c = 0; c < components; ++c) {
            const int32_t rows = RowsInBand(c, band);
            for (int32_t i = 0; i < rows; ++i) {
                if (job.m_bStop.load(std::memory_order_relaxed))
                    return false;
                const int32_t r = job.m_RowsDone[c].load(std::memory_order_relaxed);
                QANBHJCOEFBLOCK* blocks = m_pLines[c]->m_Data[r].m_Data;
                const int32_t end = job.m_FirstColumn[c] + job.m_ColumnCount[c];
                for (int32_t col = job.m_FirstColumn[c]; col < end; ++col)
                    if (!ComputeBlock(reader, &blocks[col], col, r, c))
                        return false;
                {
                    QanZSemaphoreX::ScopedExLock lock(&job.m_Lock, QANZ_HERE);
                    std::lock_guard<std::mutex> wait(job.m_WaitMutex);
                    job.m_RowsDone[c].store(r + 1, std::memory_order_release);
                }
                job.m_RowReady.notify_all();
                bool goOn = true;
                {
                    QanZSemaphoreX::ScopedExLock lock(&m_Lock, QANZ_HERE);
                    if (m_pEncoder)
                        goOn = m_pEncoder->ProgressStep(job.m_ColumnCount[c]);
                }
                if (!goOn)
                    return false;
            }
        }
    }
    return true;
}

void QanBHJCoefReadBuffer::EndJob(QanBHJCoefReadThreadJob& job)
{
    {
        std::lock_guard<std::mutex> wait(job.m_WaitMutex);
        job.m_State.store(QanBHJCoefReadThreadJob::kEnded, std::memory_order_release);
    }
    job.m_RowReady.notify_all();
}

QANBHJCOEFBLOCK* QanBHJCoefReadBuffer::GetBlock(QANBHJCOEFBLOCK*, int32_t column, int32_t row, int32_t component)
{
    if (component < 0 || component >= kJpegMaxComponents || !m_pLines[component] || column < 0 ||
        column >= m_BlocksPerRow[component] || row < 0 || row >= m_BlockRows[component])
        return nullptr;
    QANBHJCOEFBLOCK* block = &m_pLines[component]->m_Data[row].m_Data[column];
    if (!m_bWorkers)
        return block;
    // The jobs were queued before any consumer could ask: the flag publishes them.
    if (!m_bQueued.load(std::memory_order_acquire) || m_Jobs.m_Count == 0 || m_Jobs.m_Data[0].m_ColumnCount[component] == 0)
        return nullptr;
    const int32_t j = column / m_Jobs.m_Data[0].m_ColumnCount[component];
    if (j >= m_Jobs.m_Count)
        return nullptr;
    QanBHJCoefReadThreadJob& job = m_Jobs.m_Data[j];
    if (job.m_RowsDone[component].load(std::memory_order_acquire) > row)
        return block;
    std::unique_lock<std::mutex> wait(job.m_WaitMutex);
    if (job.m_State.load(std::memory_order_acquire) == QanBHJCoefReadThreadJob::kPending) {
        // Pool threads claim a burst of jobs within a fraction of a millisecond;
        // running a whole column group here meanwhile would hold up every row.
        job.m_RowReady.wait_for(wait, std::chrono::microseconds(kClaimGraceMicroseconds), [&] {
            return job.m_State.load(std::memory_order_acquire) != QanBHJCoefReadThreadJob::kPending;
        });
        if (job.m_State.load(std::memory_order_acquire) == QanBHJCoefReadThreadJob::kPending) {
            // No pool thread has started it (all busy): take it back and run it here.
            wait.unlock();
            QanZThreadService::DelJobObj(job.m_Holder);
            RunJob(j);
            wait.lock();
        }
    }
    job.m_RowReady.wait(wait, [&] {
        return job.m_RowsDone[component].load(std::memory_order_acquire) > row ||
               job.m_State.load(std::memory_order_acquire) == QanBHJCoefReadThreadJob::kEnded;
    });
    return job.m_RowsDone[component].load(std::memory_order_acquire) > row ? block : nullptr;
}

QANBHJCOEFBLOCK* QanBHJCoefReadBuffer::GetBlockRow(int32_t component, int32_t row)
{
    QanZSemaphoreX::ScopedExLock lock(&m_Lock, QANZ_HERE);
    if (component < 0 || component >= kJpegMaxComponents || !m_pLines[component] || row < 0 ||
        row >= m_BlockRows[component])
        return nullptr;
    return m_pLines[component]->m_Data[row].m_Data;
}

void QanBHJCoefReadBuffer::StopJobs()
{
    if (!m_bQueued.load(std::memory_order_acquire))
        return;
    for (int32_t j = 0; j < m_Jobs.m_Count; ++j) {
        QanBHJCoefReadThreadJob& job = m_Jobs.m_Data[j];
        if (QanZThreadService::DelJobObj(job.m_Holder) == 0) {
            // Taken back before it started: nobody will run it now.
            int32_t expected = QanBHJCoefReadThreadJob::kPending;
            if (job.m_State.compare_exchange_strong(expected, QanBHJCoefReadThreadJob::kEnded))
                continue;
        }
        QanZSemaphoreX::ScopedExLock lock(&job.m_Lock, QANZ_HERE);
        job.m_bStop.store(true, std::memory_order_relaxed);
    }
    for (int32_t j = 0; j < m_Jobs.m_Count; ++j) {
        QanBHJCoefReadThreadJob& job = m_Jobs.m_Data[j];
        if (QanZThreadServiceJob* serviceJob = job.m_Holder.Get())
            serviceJob->Wait(-1);
        // A job claimed by a consumer ends on that consumer's thread.
        std::unique_lock<std::mutex> wait(job.m_WaitMutex);
        job.m_RowReady.wait(wait, [&] {
            return job.m_State.load(std::memory_order_acquire) != QanBHJCoefReadThreadJob::kRunning;
        });
    }
    m_bQueued.store(false, std::memory_order_release);
}
