#pragma once
// Lets several readers pull one stage of a chain independently, each with its own
// area, its own open/read/close state and its own thread. The master has the
// tapped stage as its source; branches (NewBranch) have the master as source and
// master. Every reader asks the master for its area as a whole bitmap, takes a
// private copy and hands out that copy's rows, so the tapped stage is computed
// once per area whatever the number of readers (the master's caching base keeps
// it).
//
// Locks: each reader's read lock from open to close; the master's fetch lock
// around every whole-area fetch of all its readers.
#include <cstdint>

#include "qane/server/QanEImageServerFilterCache.h"

class QanEISFilterMultiplexer : public QanEImageServerFilterCache {
public:
    static constexpr int32_t kClassId = 3810;

    QanEISFilterMultiplexer() = default;
    ~QanEISFilterMultiplexer() override;

    int32_t GetClassID() override { return kClassId; }
    int16_t OpenSequentialRead(const QanZRect* area, QanZProgress* progress) override;
    int16_t GetLine(void* row) override;
    int16_t CloseSequentialRead() override;
    // The master's caching key, so that all readers of one master agree.
    int16_t GetCacheManKey(QanZCacheManKey* key, QanZCacheManKey* secondKey, QanZRect* rect) override;

    // A new branch of the master (of this multiplexer when it is the master).
    int16_t NewBranch(QanZObjContainer<QanEImageServer>& holder);
    // The master's whole-area fetch of area, copied into holder.
    int16_t FetchArea(const QanZRect& area, QanZProgress* progress, QanZObjContainer<QanZTccb>& holder);
    bool IsMaster() const { return !m_spMaster.Get(); }

    static QanEISFilterMultiplexer* Cast(QanEImageServer* server)
    {
        return server && server->GetClassID() == kClassId ? static_cast<QanEISFilterMultiplexer*>(server) : nullptr;
    }

    QanZObjContainer<QanEISFilterMultiplexer> m_spMaster;
    QanZSemaphoreX m_FetchLock;
    QanZObjContainer<QanZTccb> m_spCopy;
    QanZTccbPixelsIO m_CopyReader;
    uint32_t m_nRowCount = 0;
    QanZSemaphoreX m_ReadLock;

private:
    bool m_bReaderOpen = false;
    QanEISFilterMultiplexer* Master() { return IsMaster() ? this : m_spMaster.Get(); }
};
