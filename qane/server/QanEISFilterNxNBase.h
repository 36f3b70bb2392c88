#pragma once
// Base of the neighbourhood (N×N) filter stages. A stage says how far it looks
// around a pixel (StartFiltering), computes one output line from the source rows
// around it (FilteringLine, or FilteringLineWithReducedImage with the reduced
// ring) and cleans up (EndFiltering); the buffered filter's ring supplies the rows.
// Two threading schemes:
// - column split (ODD_EVEN, LEFT_RIGHT, MTDA_SIMPLE): each row is computed when
//   GetLine asks for it, its columns divided over the QanEThread workers;
// - row pipeline (MTDA_PML): whole rows are computed by row jobs on the thread
//   service, several in flight; finished rows return in row order through an
//   output FIFO. Only the thread holding the pipeline token advances the ring: a
//   row's front part (ring advance and row snapshot) ends by starting the next
//   row's job, then the row's kernel runs on the snapshot.
// Kernels are pure functions of their rows, so every mode and worker count gives
// the same bytes. With a region (and SupportsRegion) only its spans are filtered;
// the output of a row without spans is left as the caller's memory had it.
#include <cstdint>
#include <vector>

#include "qane/server/QanEImageServerFilterBuffer.h"
#include "qane/server/QanEThread.h"
#include "qanbasiclibs/qanz/core/QanZBuffer.h"
#include "qanbasiclibs/qanz/core/QanZFIFOPixelLine.h"
#include "qanbasiclibs/qanz/core/QanZObjContainer.h"
#include "qanbasiclibs/qanz/core/QanZSemaphoreX.h"
#include "qanbasiclibs/qanz/core/QanZThreadServiceJob.h"

// Where a kernel call stands: x of its first pixel, the row, whether it is the
// area's first row, and both in reduced coordinates (the buffered filter's factor).
struct QanEFilterPosition {
    int32_t x;
    int32_t y;
    bool first;
    int32_t reducedX;
    int32_t reducedY;
};

class QanEISFilterNxNBase : public QanEImageServerFilterBuffer, public QanEThread {
public:
    using RowTable = QanEImageServerFilterBuffer::RowTable;
    static constexpr int32_t kMaxPipelineThreads = 128;
    // Most region spans of one row (pairs of first and last column).
    static constexpr int32_t kMaxSpans = 16;

    // A row job of the pipeline: produces the row of its output line, then runs the
    // jobs it started for the next rows itself while no pool thread has taken them.
    class PMLThreadJob : public QanZThreadServiceJob {
    public:
        int16_t Run() override;
        QanEISFilterNxNBase* m_pOwner = nullptr;
        int32_t m_nIndex = 0;
        int32_t m_nChainLimit = 0;
        uint8_t* m_pLine = nullptr;
    };

    QanEISFilterNxNBase() = default;
    ~QanEISFilterNxNBase() override;

    int16_t OpenSequentialRead(const QanZRect* area, QanZProgress* progress) override;
    // The next row, width × GetBytesPerPixel bytes. In the column split, and for
    // the first row of the pipeline, the kernel writes row directly (not null).
    int16_t GetLine(void* row) override;
    int16_t CloseSequentialRead() override;
    QanZRect GetSrcArea() override { return m_rcNxNArea; }

    // Pipeline threads: min(requested, GetMaxThreadNum, 128, 2 × processors + 1)
    // with the thread service, else 1; 0.
    virtual int16_t SetThreadNum(int32_t requested, int32_t* number);
    virtual bool SupportsRegion() { return false; }
    // The radii the stage needs for this width (both come in as 0).
    virtual int16_t StartFiltering(int32_t* rx, int32_t* ry, int32_t width) = 0;
    // width output pixels at dst from rows (entries -ry .. +ry, each at the source
    // column of the first output pixel); with count above 1 only worker's share
    // (ForEachJobItem). side is always null here.
    virtual int16_t FilteringLine(uint8_t* dst, RowTable rows, int32_t width, int32_t* side, int32_t worker,
                                  int32_t count, const QanEFilterPosition& position) = 0;
    virtual int16_t EndFiltering() = 0;
    virtual int32_t GetMaxThreadNum() { return 1; }
    // With the reduced rows; the base forwards to FilteringLine.
    virtual int16_t FilteringLineWithReducedImage(uint8_t* dst, RowTable rows, int32_t width, RowTable reducedRows,
                                                  int32_t reducedWidth, double scale, int32_t* side, int32_t worker,
                                                  int32_t count, const QanEFilterPosition& position);

    int16_t DoThreadJob(int32_t worker) override;
    // MTDA_PML: the pipeline thread number (the workers stay at one); other modes:
    // the worker count (the pipeline at one thread).
    int16_t SetThreadCount(int32_t requested, int32_t* count) override;
    int32_t GetThreadCount() override;
    int16_t SetThreadMode(int32_t mode) override;

    int32_t GetJobCount() const { return m_nJobCount; }
    int32_t GetThreadNum() const { return m_nThreadNum; }

    QanZRect m_rcNxNArea;
    int32_t m_nNxNCurrentRow = 0;
    int32_t m_nNxNRx = 0;
    int32_t m_nNxNRy = 0;
    int32_t m_nReturnedRx = 0;
    int32_t m_nReturnedRy = 0;
    QanZBufferINT8U m_LineBuffer;
    QanZFIFOPixelLine<unsigned char> m_OutputFIFO;
    int32_t m_nJobCount = 0;
    int32_t m_nThreadNum = 1;
    // Held while a chain of row jobs runs; a token released by whichever thread ends
    // the chain.
    QanZSemaphoreX m_PipelineLock;
    // Held while the next row's job is being started.
    QanZSemaphoreX m_DispatchLock;
    std::vector<QanZObjContainer<PMLThreadJob>> m_spPMLJobs;
    int32_t m_nNextJob = 0;
    // Arguments of the current line for the column-split workers.
    struct CallBlock {
        uint8_t* dst = nullptr;
        RowTable rows = nullptr;
        int32_t x = 0;
        int32_t width = 0;
        int32_t* side = nullptr;
        RowTable reducedRows = nullptr;
        int32_t reducedWidth = 0;
        double scale = 1.0;
        QanEFilterPosition position{};
    } m_Call;
    QanZSemaphoreX m_OpenLock;

private:
    struct Span {
        int32_t x, width, reducedX, reducedWidth;
    };
    int16_t FailOpen(int16_t result, bool bufferOpened);
    QanEFilterPosition PositionOf(int32_t x) const;
    int16_t GetSpans(std::vector<Span>& spans, bool wanted);
    // spans receives the spans of the row (none for a row outside the region).
    int16_t FilterRow(uint8_t* dst, PMLThreadJob** slot, std::vector<Span>& spans);
    int16_t FilterLineWithWorkers();
    int16_t FilterSpan(uint8_t* dst, RowTable rows, const Span& span, bool last, PMLThreadJob** slot,
                       RowTable reducedRows, double scale);
    int16_t StartRowJob(uint8_t* line, PMLThreadJob** slot);
    int16_t ProduceRow(uint8_t* line, PMLThreadJob** slot);
    // Copies the filtered spans of the oldest finished line to row and drops it.
    void Deliver(void* row);
    // Behind each output line: the span count and the (x, width) pairs of its row.
    static constexpr int32_t kTrailerBytes = 4 + 8 * kMaxSpans;
    size_t TrailerOffset() const;
    QanZBufferINT8U m_Scratch;
    bool m_bNxNOpen = false;
    int32_t m_nOutputRow = 0;
    int32_t m_nBppOut = 0;
};
