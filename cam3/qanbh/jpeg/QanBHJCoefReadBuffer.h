#pragma once
// Every quantised block of an image, computed once and kept, because the
// encoder visits each block once per pass (statistics, then each scan). On a
// machine with several processors worker jobs of the thread service fill the
// store in the background, each over its own column group and its own clone of
// the image reader, band by band from the top, while the encoder already reads
// finished rows. A job is run either by a pool thread or, when no pool thread
// has claimed it yet, by the consumer that needs its blocks; never by both.
//
// The store holds 128 bytes per block: 3 bytes per pixel for 4:2:0 images.
#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <mutex>

#include "qanbasiclibs/qanz/core/QanZBuffer.h"
#include "qanbasiclibs/qanz/core/QanZList.h"
#include "qanbasiclibs/qanz/core/QanZObjContainer.h"
#include "qanbasiclibs/qanz/core/QanZSemaphoreX.h"
#include "qanbasiclibs/qanz/core/QanZThreadServiceJob.h"
#include "cam3/qanbh/jpeg/QanBHJCoefReader.h"

class QanBHJPEGEncoder;

class QanBHJCoefReadBuffer : public QanBHJCoefReader {
public:
    // The blocks of one block row.
    class QanBHJCoefBlockArray : public QanZBuffer<QANBHJCOEFBLOCK> {};
    // The block rows of one component.
    class QanBHMCULineArray : public QanZBuffer<QanBHJCoefBlockArray>, public QanZListElement {};

    // One worker job: a column group of every component.
    class QanBHJCoefReadThreadJob {
    public:
        // Claim states: nobody has started the job, someone runs it, it has ended.
        static constexpr int32_t kPending = 0;
        static constexpr int32_t kRunning = 1;
        static constexpr int32_t kEnded = 2;

        QanBHJCoefReadThreadJob() = default;
        QanBHJCoefReadThreadJob(const QanBHJCoefReadThreadJob&) = delete;
        QanBHJCoefReadThreadJob& operator=(const QanBHJCoefReadThreadJob&) = delete;

        int32_t m_Spare = -1;
        int32_t m_BandCount = 0;
        int32_t m_FirstColumn[kJpegMaxComponents] = {};
        int32_t m_ColumnCount[kJpegMaxComponents] = {};
        // Block rows finished per component; they only grow.
        std::atomic<int32_t> m_RowsDone[kJpegMaxComponents] = {};
        QanZSemaphoreX m_Lock;
        QanZObjContainer<QanZThreadServiceJob> m_Holder;
        std::atomic<bool> m_bStop{false};
        std::atomic<int32_t> m_State{kPending};
        // Wakes consumers waiting for a row or for the end of the job.
        std::mutex m_WaitMutex;
        std::condition_variable m_RowReady;
    };

    // Process-wide wish for worker jobs (on at program start).
    static std::atomic<bool> s_bUseWorkers;
    // How long a consumer lets a pool thread claim a queued job before it runs
    // the job itself.
    static constexpr int32_t kClaimGraceMicroseconds = 1000;

    // Workers are used when wished, the thread service exists and at least two
    // processors are counted. Prepares the store at once (ready flag).
    QanBHJCoefReadBuffer(QanBHJFrameInfo* frame, QanBHJImageReader* reader, QanBHJPEGEncoder* encoder,
                         int32_t downsampleMode, bool workerWish);
    // Stops the jobs (those still queued are taken back, running ones stop at
    // their next block row) before any memory goes.
    ~QanBHJCoefReadBuffer() override;

    // Sizes the store and fills it: on the calling thread, or by queuing the
    // worker jobs. False when memory is short or the progress hook stopped the
    // filling; the store is then empty.
    bool Prepare();
    // The stored block (out is not used); waits for a worker's row. Null outside
    // the store or when the job owning the block ended without computing it.
    QANBHJCOEFBLOCK* GetBlock(QANBHJCOEFBLOCK* out, int32_t column, int32_t row, int32_t component) override;
    // The first block of a block row, null outside the store.
    QANBHJCOEFBLOCK* GetBlockRow(int32_t component, int32_t row);
    // Runs job j on the calling thread unless someone claimed it already.
    void RunJob(int32_t j);
    // Takes back or stops every job and waits for them.
    void StopJobs();
    bool IsReady() const { return m_bReady; }

    int32_t m_BlocksPerRow[kJpegMaxComponents] = {};
    int32_t m_BlockRows[kJpegMaxComponents] = {};
    QanZList m_Store;
    QanBHJPEGEncoder* m_pEncoder;
    bool m_bWorkers = false;
    QanZSemaphoreX m_Lock;
    int32_t m_BandCount = 0;
    QanZBufferINT32S m_RowsPerBand;
    QanZBuffer<QanBHJCoefReadThreadJob> m_Jobs;
    bool m_bReady = false;

private:
    // Pool-thread entry of job param.
    static int16_t JobEntry(QanBHJCoefReadBuffer* buffer, int32_t param);
    // The job's rows, band by band, through the reader; false when it stopped.
    bool FillJob(QanBHJCoefReadThreadJob& job, QanBHJImageReader* reader);
    void EndJob(QanBHJCoefReadThreadJob& job);
    // Rows of a component in band b (the last band takes what is left).
    int32_t RowsInBand(int32_t component, int32_t band) const;
    void EmptyStore();

    // The store of each component, for lookups without the list.
    QanBHMCULineArray* m_pLines[kJpegMaxComponents] = {};
    // Jobs queued: consumers may look them up.
    std::atomic<bool> m_bQueued{false};
};
