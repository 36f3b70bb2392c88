#pragma once
// A stage that keeps the pixels its source delivered: a working bitmap with the
// list of its rectangles that hold valid pixels, and a snapshot (a duplicate of
// both, renewed after every fill and make-up) that other objects may take while
// the working pair is written. A read of an area already held is served from the
// bitmap; other reads pass through to the source and are recorded; whole areas
// can be made up in advance with OpenTccbRead.
//
// Bound to a global TCCB cache (m_pGlobalCache), a stage shares its content with
// every stage of the same chain key: before it computes an area it takes over an
// element stored under its key (or under the previous-state key, re-keyed), and
// otherwise registers a new element that it fills, publishes after every fill and
// writes to disk when an area was read completely.
//
// The class is also the base of stages that need a whole area of their source at
// once (multiplexer, scans, area effects through NeedProcessCache/ProcessCache).
//
// Locks: m_CacheLock (recursive) from a successful open until the matching close,
// before the filter base's lock; the snapshot pair only under its holder's lock;
// InvalidateCache and ValidateCache never wait for m_CacheLock.
#include <cstdint>

#include "qane/server/QanEImageServerFilter.h"
#include "qanbasiclibs/qanz/core/QanZBuffer.h"
#include "qanbasiclibs/qanz/core/QanZRectList.h"
#include "qanbasiclibs/qanz/core/QanZSemaphoreX.h"
#include "qanbasiclibs/qanz/tccb/QanZTccbPixelsIO.h"

class QanECacheMan;
class QanEGlobalTccbCacheElement;

class QanEImageServerFilterCache : public QanEImageServerFilter {
public:
    static constexpr int32_t kClassId = 3800;
    // A busy global element is waited for only by reads larger than this many
    // pixels (or whole-image reads), at most kMaxBusyWaits times 10 ms.
    static constexpr int64_t kBusyWaitPixels = 0x20000;
    static constexpr int32_t kMaxBusyWaits = 300;

    QanEImageServerFilterCache() = default;
    ~QanEImageServerFilterCache() override;

    int32_t GetClassID() override { return kClassId; }
    // The maximum taken from a global element when set, else the source's.
    _QANZPIXEL64 GetPixelMaxValue() override;
    int16_t OpenSequentialRead(const QanZRect* area, QanZProgress* progress) override;
    // A null row is allowed while recording.
    int16_t GetLine(void* row) override;
    int16_t CloseSequentialRead() override;
    // Makes up area in the working bitmap; m_CacheLock stays held on success until
    // CloseTccbRead. available receives the part of area the cache holds.
    int16_t OpenTccbRead(const QanZRect* area, QanZProgress* progress, QanZRect* available) override;
    // The working bitmap itself.
    QanZTccb* GetTccbReadBitmap() override { return m_spCacheTccb.Get(); }
    int16_t CloseTccbRead() override;
    bool IsSequentialOnly() override;
    // Takes over another caching stage's snapshot: 0, -1 when there is none to
    // take, 1 for a stage bound to a global cache (which never inherits).
    int16_t InheritCache(QanEImageServer* other, bool flag) override;
    int16_t GetCacheManKey(QanZCacheManKey* key, QanZCacheManKey* secondKey, QanZRect* rect) override;
    // The source is never restricted to a region.
    int16_t SetRegionToSrc(int32_t marginX, int32_t marginY) override;

    virtual int32_t GetTileSize() { return 128; }
    // With the engine's tile rounding on: the area is narrower or lower than a tile.
    virtual bool IsSmallArea(const QanZRect& area);
    // Area effects apply themselves to the made-up area in place.
    virtual bool NeedProcessCache() { return false; }
    virtual int16_t ProcessCache(QanZTccb* bitmap, const QanZRect& area, QanZProgress* progress);
    // May widen the area a make-up reads.
    virtual int16_t AdjustCacheArea(QanZRect* area);
    // Forgets an area (null: everything). While another thread reads the stage
    // the area is queued, forgotten when that read ends, and -1 answered.
    virtual int16_t InvalidateCache(const QanZRect* area);
    virtual int16_t InvalidateCacheList(QanZRectList* list);
    // Usable content here, or in the bound global cache under the current key.
    virtual bool ValidateCache();

    int16_t ClearCache();
    int16_t UpdateSnapshot();
    // A duplicate of the snapshot for another owner.
    int16_t GetSnapshot(QanZRectList& list, QanZObjContainer<QanZTccb>& bitmap, int32_t* bytesPerPixel);
    void PublishToGlobalCache(bool complete);
    // Reads r of the source into the working bitmap; made receives the rows read.
    // A read that stops early keeps its rows (when acceptable) and returns its code.
    int16_t MakeUpCacheArea(const QanZRect& r, int32_t bytesPerPixel, QanZProgress* progress, QanZRect* made);
    // Makes the cache cover area through an open and a close.
    int16_t PrepareCache(const QanZRect* area, QanZProgress* progress);

    // The server as a caching stage when its class id is one of the caching family.
    static QanEImageServerFilterCache* AsCacheFilter(QanEImageServer* server);

    QanZRect m_rcOpen;
    QanZRectList m_CacheRectList;
    QanZObjContainer<QanZTccb> m_spCacheTccb;
    int32_t m_nCacheBytesPerPixel = 0;
    QanZRectList m_SnapshotRectList;
    QanZObjContainer<QanZTccb> m_spSnapshotTccb;
    QanZBufferINT8U m_LineBuf;
    QanZTccbPixelsIO m_PixelsIO;
    QanZObjContainer<QanZTccb> m_spReadTccb;
    int32_t m_nLineCount = 0;
    QanZSemaphoreX m_CacheLock;
    bool m_bWholeImage = false;
    bool m_bThroughWhenEmpty = false;
    bool m_bReadThrough = false;
    bool m_bForceMakeUp = false;
    QanECacheMan* m_pGlobalCache = nullptr;
    QanZObjContainer<QanEGlobalTccbCacheElement> m_spGlobalElement;
    QanZObjContainerLock m_GlobalElementLock;
    _QANZPIXEL64 m_PixelMaxValue{0, 0, 0, 0xFFFF};
    int32_t m_nSLV = -1;

private:
    enum class Lookup { kTakenOver, kRegistered, kGaveUp, kCancelled, kNone };
    // The global look-up of an open.
    Lookup LookUpGlobal(const QanZRect& area, int32_t bytesPerPixel, QanZProgress* progress);
    void TakeOver(QanEGlobalTccbCacheElement* element, int32_t bytesPerPixel);
    // Lets the held element go; an element this stage registered and never filled
    // leaves the global cache.
    void ReleaseGlobalElement();
    // Normalises m_CacheRectList in place.
    void NormaliseCacheList();
    // Applies what InvalidateCache queued while the stage was busy (lock held).
    void ApplyPendingInvalidation();
    int16_t FailOpen(int16_t code, bool sourceOpened);

    // Reads of the open: none, straight through, served, filled.
    enum class Mode { kClosed, kThrough, kServe, kFill } m_Mode = Mode::kClosed;
    bool m_bGlobalRegistered = false;
    QanZCacheManKey m_GlobalKey;
    QanZSemaphoreX m_PendingLock;
    QanZRectList m_PendingInvalid;
    bool m_bPendingClear = false;
};
