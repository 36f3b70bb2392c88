#pragma once
// Second base of the line-producing stages: splits the work of one output line,
// normally its columns, over up to eight workers. Worker 0 is the thread that asks
// for the line, worker 1 the stage's own one-shot thread, workers 2 to 7 jobs of the
// process-wide thread service. Per line the stage calls SetJobLines(n), does worker
// 0's share itself, then FinishJob; the stage's DoThreadJob(i) does worker i's share
// and walks its items with ForEachJobItem, which applies the thread mode.
//
// Every worker reads the stage's per-line data (fixed before SetJobLines) and
// writes only its own items, so the line is the same whatever the worker count.
#include <atomic>
#include <cstdint>

#include "qanbasiclibs/qanz/core/QanZObjContainer.h"
#include "qanbasiclibs/qanz/core/QanZThreadServiceJob.h"
#include "qanbasiclibs/qany/thread/QanYOneShotThread.h"

class QanEThread : public QanYOneShotThread {
public:
    // Thread modes: how the n items of a line are divided.
    static constexpr int32_t ODD_EVEN = 0;    // worker i: items i, i + count, …
    static constexpr int32_t LEFT_RIGHT = 1;  // two workers from both ends until they meet
    static constexpr int32_t MTDA_SIMPLE = 2; // worker i: the contiguous band i
    static constexpr int32_t MTDA_PML = 10;   // the stage pipelines whole rows itself
    static constexpr int32_t kMaxWorkers = 8;
    // Items a LEFT_RIGHT worker claims at a time.
    static constexpr int32_t kLeftRightChunk = 32;

    QanEThread() = default;
    // Stops the one-shot thread, then releases the jobs.
    ~QanEThread() override;

    // The one-shot thread's job: worker 1.
    int16_t OneShotMain() override { return DoThreadJob(1); }

    // Creates the one-shot thread next to the caller's processor: 1 with one worker
    // (also when creation fails, which drops to one worker); without the thread
    // service at most two workers remain.
    virtual int16_t StartThread();
    // Worker i's share of the current line.
    virtual int16_t DoThreadJob(int32_t worker) = 0;
    // At the stage's open: the one-shot thread and, above two workers, the jobs (an
    // allocation failure drops to two workers). 1 with one worker.
    virtual int16_t PrepareThreads();
    // At the stage's close: stops the one-shot thread when asked to; 1 with one worker.
    virtual int16_t ReleaseThreads();
    // Divides n items and starts workers 1 to count - 1: 1 with one worker, else 0 or
    // -1 when the one-shot thread cannot take the job.
    virtual int16_t SetJobLines(int32_t n);
    // Waits for workers 1 to count - 1, running on this thread every job no pool
    // thread has taken; the last non-zero worker result, else the first's. 1 with one
    // worker.
    virtual int16_t FinishJob();
    virtual int16_t RequestThreadEnd();
    virtual int16_t StopThread();
    virtual int16_t SetStopOnRelease(bool stop);
    // Workers the stage supports; 1 here.
    virtual int32_t GetMaxThreadCount() { return 1; }
    // min(requested, GetMaxThreadCount, 8 with the thread service outside LEFT_RIGHT,
    // else 2), at least 1, written to count when given; 0.
    virtual int16_t SetThreadCount(int32_t requested, int32_t* count);
    virtual int32_t GetThreadCount() { return m_nThreadCount; }
    // LEFT_RIGHT lowers the count to 2; 0.
    virtual int16_t SetThreadMode(int32_t mode);
    virtual int32_t GetThreadMode() { return m_nThreadMode; }

    // Calls f(x) for every item x of worker's share of the n items of a kernel call
    // (the n given to SetJobLines when count is above 1).
    template <class F>
    void ForEachJobItem(int32_t worker, int32_t count, int32_t n, F&& f)
    {
        if (count <= 1 || m_nThreadMode == MTDA_PML) {
            for (int32_t x = 0; x < n; ++x)
                f(x);
        } else if (m_nThreadMode == ODD_EVEN) {
            for (int32_t x = worker; x < n; x += count)
                f(x);
        } else if (m_nThreadMode == LEFT_RIGHT && worker < 2) {
            int32_t first, end;
            while (ClaimLeftRight(worker == 1, &first, &end)) {
                if (worker == 0) {
                    for (int32_t x = first; x < end; ++x)
                        f(x);
                } else {
                    for (int32_t x = end - 1; x >= first; --x)
                        f(x);
                }
            }
        } else if (m_nThreadMode != LEFT_RIGHT && worker < count) {
            for (int32_t x = m_Band[worker]; x < m_Band[worker + 1]; ++x)
                f(x);
        }
    }

    int32_t m_nThreadCount = 1;
    int32_t m_nThreadMode = MTDA_SIMPLE;
    int32_t m_nJobLines = 0;
    int32_t m_Band[kMaxWorkers + 1] = {};
    bool m_bStopOnRelease = false;
    QanZObjContainer<QanZThreadServiceJob> m_spJobs[kMaxWorkers];
    // The service took job i for the current line.
    bool m_bJobQueued[kMaxWorkers] = {};
    // LEFT_RIGHT: the unclaimed items [low half, high half) of the line. Workers
    // claim chunks from their end, so every item is done exactly once however the
    // two meet.
    alignas(64) std::atomic<uint64_t> m_LeftRight{0};

private:
    // A chunk [first, end) from the left (or the right) end; false when none is left.
    bool ClaimLeftRight(bool fromRight, int32_t* first, int32_t* end);
    static int16_t JobEntry(void* self, int32_t worker);
};
