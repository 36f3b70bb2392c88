#include "qane/server/QanEISFilterNxNBase.h"

#include <algorithm>
#include <cstring>
#include <new>

#include "qanbasiclibs/qanz/core/QanZDebug.h"
#include "qanbasiclibs/qanz/core/QanZMemAlloc.h"
#include "qanbasiclibs/qanz/core/QanZThreadService.h"
#include "qanbasiclibs/qanz/math/QanZProgressDivide.h"
#include "qanbasiclibs/qany/thread/QanYThreadBase.h"

namespace {

constexpr const char* kOpenFunction = "QanEISFilterNxNBase::OpenSequentialRead";

int32_t FloorDiv(int32_t a, int32_t b)
{
    const int32_t q = a / b;
    return (a % b != 0 && (a < 0) != (b < 0)) ? q - 1 : q;
}

bool HasThreadService()
{
    return QanZThreadService::s_spService.Get() != nullptr;
}


} // namespace

QanEISFilterNxNBase::~QanEISFilterNxNBase()
{
    if (m_bNxNOpen)
        CloseSequentialRead();
}

// --- Thread settings -----------------------------------------------------------------

int16_t QanEISFilterNxNBase::SetThreadNum(int32_t requested, int32_t* number)
{
    if (HasThreadService()) {
        const int32_t n = std::min({GetMaxThreadNum(), kMaxPipelineThreads, 2 * QanYGetProcessorCount() + 1});
        m_nThreadNum = requested < 1 ? 1 : std::max(1, std::min(requested, n));
    } else {
        m_nThreadNum = 1;
    }
    if (number)
        *number = m_nThreadNum;
    return 0;
}

int16_t QanEISFilterNxNBase::SetThreadCount(int32_t requested, int32_t* count)
{
    if (GetThreadMode() == MTDA_PML) {
        const int16_t a = SetThreadNum(requested, count);
        const int16_t b = QanEThread::SetThreadCount(1, nullptr);
        return a != 0 ? a : b;
    }
    const int16_t a = QanEThread::SetThreadCount(requested, count);
    m_nThreadNum = 1;
    return a;
}

int32_t QanEISFilterNxNBase::GetThreadCount()
{
    return GetThreadMode() == MTDA_PML ? m_nThreadNum : QanEThread::GetThreadCount();
}

int16_t QanEISFilterNxNBase::SetThreadMode(int32_t mode)
{
    const int32_t count = GetThreadCount();
    QanEThread::SetThreadMode(mode);
    return SetThreadCount(count, nullptr);
}

// --- Open and close ------------------------------------------------------------------

int16_t QanEISFilterNxNBase::FailOpen(int16_t result, bool bufferOpened)
{
    EndProgressDivide();
    if (bufferOpened)
        QanEImageServerFilterBuffer::CloseSequentialRead();
    m_OutputFIFO.Clear(false);
    m_spPMLJobs.clear();
    m_nJobCount = 0;
    m_LineBuffer.DeleteFunc();
    m_OpenLock.ExUnlock();
    return QANE_REPORT(result, kOpenFunction);
}

int16_t QanEISFilterNxNBase::OpenSequentialRead(const QanZRect* area, QanZProgress* progress)
{
    m_OpenLock.ExLock(QANZ_HERE);
    if (m_bNxNOpen) {
        m_OpenLock.ExUnlock();
        return QANE_REPORT(-1, kOpenFunction);
    }
    m_rcNxNArea = ResolveArea(area, false);
    const int32_t width = m_rcNxNArea.right - m_rcNxNArea.left;
    const int32_t height = m_rcNxNArea.bottom - m_rcNxNArea.top;
    int32_t rx = 0, ry = 0;
    int16_t result = StartFiltering(&rx, &ry, width);
    if (result != 0)
        return FailOpen(result, false);
    m_nReturnedRx = rx;
    m_nReturnedRy = ry;
    m_nBppOut = GetBytesPerPixel();
    m_nJobCount = 0;
    m_nNextJob = 0;
    QanZProgress* below = progress;
    if (m_nThreadNum > 1 && HasThreadService()) {
        if (m_nBppOut <= 0)
            return FailOpen(-1, false);
        ry = std::max(ry, 1);
        m_nJobCount = m_nThreadNum - 1;
        const int64_t lineBytes = (static_cast<int64_t>(width) + 16) * m_nBppOut + 32 + kTrailerBytes;
        if (lineBytes > INT32_MAX || m_OutputFIFO.Init(m_nJobCount, static_cast<int32_t>(lineBytes), 0) != 0)
            return FailOpen(-1, false);
        result = StartProgressDivide(progress, height);
        if (result != 0)
            return FailOpen(result, false);
        if (QanZProgressDivide* divide = m_spProgressDivide.Get())
            below = divide->GetSlave();
        m_spPMLJobs.assign(static_cast<size_t>(m_nJobCount), QanZObjContainer<PMLThreadJob>());
        for (int32_t k = 0; k < m_nJobCount; ++k) {
            PMLThreadJob* job = new (std::nothrow) PMLThreadJob;
            if (!job)
                return FailOpen(-1, false);
            job->m_pOwner = this;
            job->m_nIndex = k;
            job->m_nChainLimit = m_nJobCount - 2;
            m_spPMLJobs[static_cast<size_t>(k)].Set(job, sizeof(PMLThreadJob));
        }
    }
    m_nNxNRx = rx;
    m_nNxNRy = ry;
    SetNeighborhood(rx, ry, m_nThreadNum > 1 ? m_nThreadNum : 0);
    if (rx == 0 && ry == 0) {
        const int32_t bpp = QanEImageServerFilter::GetBytesPerPixel();
        if (bpp <= 0 || !m_LineBuffer.Alloc(width * bpp, true))
            return FailOpen(-1, false);
    }
    result = QanEImageServerFilterBuffer::OpenSequentialRead(&m_rcNxNArea, below);
    if (result != 0)
        return FailOpen(result, false);
    m_nNxNCurrentRow = m_rcNxNArea.top;
    m_nOutputRow = m_rcNxNArea.top;
    PrepareThreads();
    m_bNxNOpen = true;
    return 0;
}

int16_t QanEISFilterNxNBase::CloseSequentialRead()
{
    if (!m_bNxNOpen)
        return -1;
    if (m_nJobCount > 0) {
        // No chain runs once both locks were had.
        m_DispatchLock.Lock(QANZ_HERE);
        m_PipelineLock.Lock(QANZ_HERE);
        m_PipelineLock.Release();
        m_DispatchLock.Release();
        m_OutputFIFO.Clear(true);
        QanZDebug::Assert(static_cast<int32_t>(m_spPMLJobs.size()) == m_nJobCount, __FILE__, __LINE__, nullptr, true, 0,
                          nullptr, "QanEISFilterNxNBase::CloseSequentialRead");
        for (auto& job : m_spPMLJobs) {
            if (job.Get())
                job->Wait(-1);
        }
        m_spPMLJobs.clear();
    }
    int16_t result = QanEImageServerFilterBuffer::CloseSequentialRead();
    EndFiltering();
    m_nNxNCurrentRow = 0;
    m_LineBuffer.DeleteFunc();
    if (m_nJobCount > 0) {
        const int16_t ended = EndProgressDivide();
        if (result == 0)
            result = ended;
        m_OutputFIFO.SetErrorCommunication(0);
    }
    m_nJobCount = 0;
    ReleaseThreads();
    m_bNxNOpen = false;
    m_OpenLock.ExUnlock();
    return result;
}

// --- Rows ----------------------------------------------------------------------------

QanEFilterPosition QanEISFilterNxNBase::PositionOf(int32_t x) const
{
    const int32_t f = m_bReduced ? m_nFactor : 1;
    QanEFilterPosition p;
    p.x = m_rcNxNArea.left + x;
    p.y = m_nNxNCurrentRow;
    p.first = p.y == m_rcNxNArea.top;
    p.reducedX = FloorDiv(p.x, f);
    p.reducedY = FloorDiv(p.y, f);
    return p;
}

int16_t QanEISFilterNxNBase::GetSpans(std::vector<Span>& spans, bool wanted)
{
    const int32_t width = m_rcNxNArea.right - m_rcNxNArea.left;
    const int32_t f = m_bReduced ? m_nFactor : 1;
    const int32_t reducedWidth = (width + f - 1) / f;
    spans.clear();
    if (!wanted) {
        spans.push_back(Span{0, width, 0, reducedWidth});
        return 0;
    }
    int32_t pairs[2 * kMaxSpans];
    const int32_t n = GetRegionSpans(m_nNxNCurrentRow, pairs, 2 * kMaxSpans, &m_rcNxNArea);
    if (n < 0)
        return -1;
    for (int32_t i = 0; i + 1 < n; i += 2) {
        const int32_t x = pairs[i] - m_rcNxNArea.left;
        const int32_t w = pairs[i + 1] - pairs[i] + 1;
        const Span span{x, w, x / f, (w + f - 1) / f};
        if (x < 0 || x + w > width || span.reducedX + span.reducedWidth > reducedWidth)
            return -1;
        spans.push_back(span);
    }
    return 0;
}

size_t QanEISFilterNxNBase::TrailerOffset() const
{
    return static_cast<size_t>(m_rcNxNArea.right - m_rcNxNArea.left + 16) * m_nBppOut + 32;
}

int16_t QanEISFilterNxNBase::FilterRow(uint8_t* dst, PMLThreadJob** slot, std::vector<Span>& spans)
{
    const bool pipeline = m_nJobCount > 0;
    if (GetSpans(spans, HasRegion() && SupportsRegion()) != 0)
        return -1;
    if (spans.empty()) {
        int16_t r = QanEImageServerFilterBuffer::GetLine(nullptr);
        if (pipeline) {
            ++m_nNxNCurrentRow;
            m_PipelineLock.Release();
        }
        return r;
    }
    const double scale = m_bReduced ? m_Scale : 1.0;
    if (m_nReturnedRx == 0 && m_nReturnedRy == 0 && !m_bReduced && !pipeline) {
        if (!m_LineBuffer.GetData())
            return -1;
        int16_t r = QanEImageServerFilterBuffer::GetLine(m_LineBuffer.GetData());
        const int32_t bpp = QanEImageServerFilter::GetBytesPerPixel();
        for (const Span& span : spans) {
            if (r != 0)
                break;
            uint8_t* const row[1] = {m_LineBuffer.GetData() + static_cast<ptrdiff_t>(span.x) * bpp};
            m_Call = CallBlock{dst + static_cast<ptrdiff_t>(span.x) * m_nBppOut, row, span.x, span.width, nullptr,
                               nullptr, 0, 1.0, PositionOf(span.x)};
            r = FilterLineWithWorkers();
        }
        return r;
    }
    int16_t r = QanEImageServerFilterBuffer::GetLine(nullptr);
    if (r != 0)
        return r;
    const int32_t dy = m_nNxNCurrentRow - GetLastAdvanceRow();
    if (pipeline) {
        for (size_t i = 0; i < spans.size(); ++i) {
            const Span& span = spans[i];
            RowTable rows = GetNeighborLinePointers(span.x, dy);
            RowTable reduced = m_bReduced ? GetNeighborLinePointers2(span.reducedX) : nullptr;
            if (!rows || (m_bReduced && !reduced))
                return -1;
            r = FilterSpan(dst + static_cast<ptrdiff_t>(span.x) * m_nBppOut, rows, span, i + 1 == spans.size(), slot,
                           reduced, scale);
            if (r != 0)
                return r;
        }
        return 0;
    }
    r = LockNeighborLines(false, 0);
    if (r == 0 && m_bReduced)
        r = LockNeighborLines2();
    for (const Span& span : spans) {
        if (r != 0)
            break;
        RowTable rows = GetNeighborLine(span.x, dy);
        RowTable reduced = m_bReduced ? GetNeighborLine2(span.reducedX) : nullptr;
        if (!rows || (m_bReduced && !reduced)) {
            r = -1;
            break;
        }
        m_Call = CallBlock{dst + static_cast<ptrdiff_t>(span.x) * m_nBppOut, rows, span.x, span.width, nullptr,
                           reduced, span.reducedWidth, scale, PositionOf(span.x)};
        r = FilterLineWithWorkers();
    }
    UnlockNeighborLines();
    if (m_bReduced)
        UnlockNeighborLines2();
    return r;
}

int16_t QanEISFilterNxNBase::FilterLineWithWorkers()
{
    const int16_t started = SetJobLines(m_Call.width);
    if (started != 0 && started != 1)
        return started;
    const int32_t count = GetThreadCount();
    const int16_t mine =
        m_Call.reducedRows
            ? FilteringLineWithReducedImage(m_Call.dst, m_Call.rows, m_Call.width, m_Call.reducedRows,
                                            m_Call.reducedWidth, m_Call.scale, m_Call.side, 0, count, m_Call.position)
            : FilteringLine(m_Call.dst, m_Call.rows, m_Call.width, m_Call.side, 0, count, m_Call.position);
    const int16_t finished = FinishJob();
    return finished == 0 || finished == 1 ? mine : finished;
}

int16_t QanEISFilterNxNBase::DoThreadJob(int32_t worker)
{
    const int32_t count = GetThreadCount();
    if (m_Call.reducedRows)
        return FilteringLineWithReducedImage(m_Call.dst, m_Call.rows, m_Call.width, m_Call.reducedRows,
                                             m_Call.reducedWidth, m_Call.scale, m_Call.side, worker, count,
                                             m_Call.position);
    return FilteringLine(m_Call.dst, m_Call.rows, m_Call.width, m_Call.side, worker, count, m_Call.position);
}

int16_t QanEISFilterNxNBase::FilteringLineWithReducedImage(uint8_t* dst, RowTable rows, int32_t width, RowTable,
                                                           int32_t, double, int32_t* side, int32_t worker,
                                                           int32_t count, const QanEFilterPosition& position)
{
    return FilteringLine(dst, rows, width, side, worker, count, position);
}

// --- Row pipeline --------------------------------------------------------------------

int16_t QanEISFilterNxNBase::FilterSpan(uint8_t* dst, RowTable rows, const Span& span, bool last,
                                        PMLThreadJob** slot, RowTable reducedRows, double scale)
{
    if (m_nJobCount <= 0)
        return -1;
    const QanEFilterPosition position = PositionOf(span.x);
    if (last) {
        ++m_nNxNCurrentRow;
        int16_t result = 0;
        if (m_DispatchLock.Attempt()) {
            bool started = false;
            if (m_nNxNCurrentRow < m_rcNxNArea.bottom) {
                uint8_t* line = nullptr;
                result = m_OutputFIFO.GetFreeLine(&line);
                if (result == 0) {
                    // The chain owns the token now, whether it was free or not.
                    m_PipelineLock.Attempt();
                    result = StartRowJob(line, slot);
                    if (result == 0)
                        started = true;
                    else
                        m_OutputFIFO.PutLine(line, result);
                }
            }
            if (!started)
                m_PipelineLock.Release();
            if (result == QanZFIFOPixelLine<unsigned char>::kNotReady)
                result = 0;
            m_DispatchLock.Release();
            if (result != 0)
                return result;
        } else {
            m_PipelineLock.Release();
        }
    }
    if (m_bReduced)
        return FilteringLineWithReducedImage(dst, rows, span.width, reducedRows, span.reducedWidth, scale, nullptr, 0, 1,
                                             position);
    return FilteringLine(dst, rows, span.width, nullptr, 0, 1, position);
}

int16_t QanEISFilterNxNBase::StartRowJob(uint8_t* line, PMLThreadJob** slot)
{
    const int32_t k = m_nNextJob;
    QanZObjContainer<PMLThreadJob>& holder = m_spPMLJobs[static_cast<size_t>(k)];
    PMLThreadJob* job = holder.Get();
    job->Wait(-1);
    job->m_pLine = line;
    m_nNextJob = (k + 1) % m_nJobCount;
    QanZObjContainer<QanZThreadServiceJob> asJob;
    asJob.Set(job, 0);
    const int16_t result = QanZThreadService::InsJobObj(asJob);
    if (result == 0 && slot)
        *slot = job;
    return result;
}

int16_t QanEISFilterNxNBase::ProduceRow(uint8_t* line, PMLThreadJob** slot)
{
    std::vector<Span> spans;
    const int16_t result = FilterRow(line, slot, spans);
    // The trailer tells GetLine which columns the kernel wrote.
    uint8_t* trailer = line + TrailerOffset();
    const int32_t count = static_cast<int32_t>(spans.size());
    std::memcpy(trailer, &count, sizeof count);
    for (int32_t i = 0; i < count; ++i) {
        const int32_t pair[2] = {spans[static_cast<size_t>(i)].x, spans[static_cast<size_t>(i)].width};
        std::memcpy(trailer + sizeof count + i * sizeof pair, pair, sizeof pair);
    }
    if (result != 0) {
        m_OutputFIFO.PutLine(line, result);
        m_PipelineLock.Release();
        return result;
    }
    if (CheckCancel()) {
        m_OutputFIFO.PutLine(line, 1);
        return 1;
    }
    return m_OutputFIFO.PutLine(line, 0);
}

int16_t QanEISFilterNxNBase::PMLThreadJob::Run()
{
    PMLThreadJob* chained = nullptr;
    int16_t result = m_pOwner->ProduceRow(m_pLine, &chained);
    for (int32_t i = 0; result == 0 && i < m_nChainLimit && chained; ++i) {
        PMLThreadJob* next = chained;
        chained = nullptr;
        QanZObjContainer<QanZThreadServiceJob> asJob;
        asJob.Set(next, 0);
        if (QanZThreadService::DelJobObj(asJob) != 0)
            break;
        result = m_pOwner->ProduceRow(next->m_pLine, &chained);
    }
    return result;
}

void QanEISFilterNxNBase::Deliver(void* row)
{
    const uint8_t* line = m_OutputFIFO.GetAt(0);
    if (row && line) {
        const uint8_t* trailer = line + TrailerOffset();
        int32_t count;
        std::memcpy(&count, trailer, sizeof count);
        for (int32_t i = 0; i < count; ++i) {
            int32_t pair[2];
            std::memcpy(pair, trailer + sizeof count + i * sizeof pair, sizeof pair);
            const size_t at = static_cast<size_t>(pair[0]) * m_nBppOut;
            std::memcpy(static_cast<uint8_t*>(row) + at, line + at, static_cast<size_t>(pair[1]) * m_nBppOut);
        }
    }
    m_OutputFIFO.Discard(1);
}

int16_t QanEISFilterNxNBase::GetLine(void* row)
{
    if (!m_bNxNOpen)
        return -1;
    // The kernel writes the first row of the pipeline and every column-split row
    // in place: a caller that skips the row gets it written into scratch memory.
    uint8_t* target = static_cast<uint8_t*>(row);
    if (!target) {
        const int32_t bytes = (m_rcNxNArea.right - m_rcNxNArea.left) * m_nBppOut;
        if (m_Scratch.GetCount() < bytes && !m_Scratch.Alloc(bytes, true))
            return -1;
        target = m_Scratch.GetData();
    }
    if (m_nJobCount == 0) {
        std::vector<Span> spans;
        const int16_t result = FilterRow(target, nullptr, spans);
        if (result == 0)
            ++m_nNxNCurrentRow;
        return result;
    }
    using Fifo = QanZFIFOPixelLine<unsigned char>;
    int16_t result = 0;
    bool delivered = false;
    if (m_nOutputRow == m_rcNxNArea.top) {
        if (QanZProgressDivide* divide = m_spProgressDivide.Get())
            divide->SetCancelCheck(true);
        std::vector<Span> spans;
        result = FilterRow(target, nullptr, spans);
        delivered = true;
    } else if (m_PipelineLock.Attempt()) {
        // No chain runs: deliver what is ready and start the next row.
        result = m_OutputFIFO.IsFilled(1);
        if (result == 0) {
            Deliver(row);
            delivered = true;
        } else if (result == Fifo::kNotReady) {
            result = 0;
        }
        bool started = false;
        if (result == 0 && m_nNxNCurrentRow < m_rcNxNArea.bottom) {
            uint8_t* line = nullptr;
            int16_t r = m_OutputFIFO.GetFreeLine(&line);
            if (r == 0) {
                r = StartRowJob(line, nullptr);
                if (r == 0)
                    started = true;
                else
                    m_OutputFIFO.PutLine(line, r);
            }
            if (r != 0 && r != Fifo::kNotReady)
                result = r;
        }
        if (!started)
            m_PipelineLock.Release();
    }
    if (result == 0 && !delivered) {
        for (;;) {
            result = m_OutputFIFO.IsFilled(1);
            if (result != Fifo::kNotReady)
                break;
            QanZMemRetrySleep(0);
            result = m_OutputFIFO.IsFilled(1);
            if (result != Fifo::kNotReady)
                break;
            result = StepProgressDivide();
            if (result != 0)
                break;
            m_OutputFIFO.WaitEvent(1);
        }
        if (result == 0)
            Deliver(row);
    }
    if (result == 0) {
        ++m_nOutputRow;
        result = SetProgressDividePos(m_nOutputRow - m_rcNxNArea.top);
    }
    if (result != 0)
        m_OutputFIFO.SetErrorCommunication(result);
    return result;
}
