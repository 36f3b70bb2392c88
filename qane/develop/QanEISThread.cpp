#include "qane/develop/QanEISThread.h"

#include <cstring>

#include "qanbasiclibs/qanz/math/QanZProgressDivide.h"
#include "qanbasiclibs/qany/debug/QanYPerformanceProfiler.h"
#include "qanbasiclibs/qany/thread/QanYThreadBase.h"

namespace {
constexpr const char* kOpen = "QanEISThread::OpenSequentialRead";
using Fifo = QanZFIFOPixelLine<unsigned char>;
} // namespace

QanEISThread::~QanEISThread()
{
    if (m_bStageOpen)
        CloseSequentialRead();
    Quit();
}

int16_t QanEISThread::SetFIFOLineCount(int32_t count)
{
    if (count < kMinLineCount)
        return -1;
    m_nLineCount = count;
    return 0;
}

int16_t QanEISThread::SetAbortOnClose(bool abort)
{
    m_bAbortOnClose = abort;
    return 0;
}

int16_t QanEISThread::OpenSequentialRead(const QanZRect* area, QanZProgress* progress)
{
    m_StageLock.ExLock(QANZ_HERE);
    if (m_bStageOpen) {
        m_StageLock.ExUnlock();
        return QANE_REPORT(-1, kOpen);
    }
    m_rcArea = ResolveArea(area, false);
    int16_t result = StartProgressDivide(progress, m_rcArea.bottom - m_rcArea.top);
    if (result == 0) {
        QanZProgress* below = progress;
        if (QanZProgressDivide* divide = m_spProgressDivide.Get())
            below = divide->GetSlave();
        result = QanEImageServerFilter::OpenSequentialRead(&m_rcArea, below);
        if (result != 0) {
            EndProgressDivide();
        } else {
            const int32_t bytes = RowBytes();
            result = bytes > 0 ? m_FIFO.Init(m_nLineCount, bytes, 0) : -1;
            // A thread armed by an earlier open that was never fired stays armed.
            if (result == 0 && !m_bRequestPending) {
                const int32_t state = GetState();
                if (state != kStateStarted && state != kStateRunning)
                    result = Prepare();
            }
            if (result != 0) {
                QanEImageServerFilter::CloseSequentialRead();
                EndProgressDivide();
            }
        }
    }
    if (result != 0) {
        m_StageLock.ExUnlock();
        return QANE_REPORT(result, kOpen);
    }
    m_nNextLine = m_rcArea.top;
    m_bStartPending = true;
    m_bStageOpen = true;
    return 0;
}

int16_t QanEISThread::OneShotMain()
{
    static QanYPerformanceProfiler s_Profiler("QanEISThread::ThreadMain() : 処理時間");
    QanYPerformanceProfilerScope scope(QanYPerformanceProfiler::IsProfiling() ? &s_Profiler : nullptr);
    int16_t result = 0;
    for (int32_t r = m_rcArea.top; r < m_rcArea.bottom;) {
        if (CheckCancel()) {
            m_FIFO.SetErrorCommunication(1);
            return 1;
        }
        unsigned char* line = nullptr;
        result = m_FIFO.GetFreeLine(&line);
        if (result == Fifo::kNotReady) {
            QanYThreadBase::Sleep(0);
            result = m_FIFO.GetFreeLine(&line);
            if (result == Fifo::kNotReady) {
                if (QanYPerformanceProfiler::IsProfiling())
                    ++m_nProducerWaits;
                m_FIFO.WaitFreeEvent(1);
                continue;
            }
        }
        if (result != 0)
            return result;
        try {
            result = QanEImageServerFilter::GetLine(line);
        } catch (...) {
            result = -1;
        }
        if (result != 0) {
            m_FIFO.PutLine(line, result);
            return result;
        }
        m_FIFO.PutLineUnordered(line, 0);
        ++r;
    }
    return result;
}

int16_t QanEISThread::GetLine(void* row)
{
    if (!m_bStageOpen || m_nNextLine < m_rcArea.top || m_nNextLine >= m_rcArea.bottom)
        return -1;
    if (m_bStartPending) {
        m_bStartPending = false;
        if (QanZProgressDivide* divide = m_spProgressDivide.Get())
            divide->SetCancelCheck(true);
        if (Request() != 0) {
            m_FIFO.SetErrorCommunication(-1);
            return -1;
        }
    }
    // Rows the producer queued before it failed still go out first; its error
    // follows them.
    auto ready = [this] { return m_FIFO.GetFilledCount() > 0 ? int16_t{0} : m_FIFO.IsFilled(1); };
    int16_t result = ready();
    while (result == Fifo::kNotReady) {
        QanYThreadBase::Sleep(0);
        result = ready();
        if (result != Fifo::kNotReady)
            break;
        if (QanYPerformanceProfiler::IsProfiling())
            ++m_nConsumerWaits;
        result = StepProgressDivide();
        if (result != 0) {
            m_FIFO.SetErrorCommunication(result);
            return result;
        }
        m_FIFO.WaitEvent(1);
        result = ready();
    }
    if (result != 0)
        return result;
    if (row)
        std::memcpy(row, m_FIFO.GetAt(0), static_cast<size_t>(RowBytes()));
    m_FIFO.Discard(1);
    ++m_nNextLine;
    result = SetProgressDividePos(m_nNextLine - m_rcArea.top);
    if (result != 0)
        m_FIFO.SetErrorCommunication(result);
    return result;
}

int16_t QanEISThread::CloseSequentialRead()
{
    if (!m_bStageOpen)
        return -1;
    // A producer still running stops at its next free-line request.
    if (m_nNextLine < m_rcArea.bottom || m_bAbortOnClose)
        m_FIFO.SetErrorCommunication(1);
    if (!m_bStartPending || m_bAbortOnClose)
        WaitResult();
    if (m_bAbortOnClose)
        Quit();
    m_bStartPending = false;
    m_FIFO.Clear(false);
    int16_t result = QanEImageServerFilter::CloseSequentialRead();
    const int16_t ended = EndProgressDivide();
    if (result == 0)
        result = ended;
    m_bStageOpen = false;
    m_StageLock.ExUnlock();
    return result;
}
