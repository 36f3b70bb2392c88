#pragma once
// Pass-through stage that splits a chain over two threads: its own producer thread
// pulls the rows of everything upstream into a pixel-line FIFO while the consumer
// takes them out in order. The image is the source's in every respect, cache key
// included. The producer runs at most the FIFO's line count rows ahead; an error or
// a cancel on either side travels through the FIFO's error code, so both stop.
#include <cstdint>

#include "qane/server/QanEImageServerFilter.h"
#include "qanbasiclibs/qanz/core/QanZFIFOPixelLine.h"
#include "qanbasiclibs/qanz/core/QanZSemaphoreX.h"
#include "qanbasiclibs/qany/thread/QanYOneShotThread.h"

class QanEISThread : public QanEImageServerFilter, public QanYOneShotThread {
public:
    static constexpr int32_t kClassId = 3600;
    static constexpr int32_t kDefaultLineCount = 256;
    static constexpr int32_t kMinLineCount = 4;

    QanEISThread() = default;
    // Stops a running producer and the thread.
    ~QanEISThread() override;

    int32_t GetClassID() override { return kClassId; }
    int16_t OpenSequentialRead(const QanZRect* area, QanZProgress* progress) override;
    int16_t GetLine(void* row) override;
    int16_t CloseSequentialRead() override;
    int16_t GetCacheManKey(QanZCacheManKey* key, QanZCacheManKey* secondKey, QanZRect* rect) override
    {
        return GetSrcCacheManKey(key, secondKey, rect);
    }
    // -1 below 4, the count kept.
    virtual int16_t SetFIFOLineCount(int32_t count);
    // With the flag a close that comes early also ends the producer thread.
    virtual int16_t SetAbortOnClose(bool abort);
    // Processor the producer prefers; -1 none.
    void SetIdealProcessor(int32_t processor) { m_nRequestedIdealProcessor.store(processor); }

    // The producer: rows of the area into the FIFO until the bottom, an error, or a
    // stop requested through the FIFO's code.
    int16_t OneShotMain() override;

    QanZRect m_rcArea;
    QanZFIFOPixelLine<unsigned char> m_FIFO;
    int32_t m_nLineCount = kDefaultLineCount;
    int32_t m_nNextLine = 0;
    bool m_bStartPending = false;
    bool m_bAbortOnClose = false;
    // Rows the consumer had to wait for, and rows the producer had to wait for a
    // free line; counted while the profiler is on.
    int32_t m_nConsumerWaits = 0;
    int32_t m_nProducerWaits = 0;
    QanZSemaphoreX m_StageLock;

private:
    int32_t RowBytes() { return (m_rcArea.right - m_rcArea.left) * QanEImageServerFilter::GetBytesPerPixel(); }
    bool m_bStageOpen = false;
};
