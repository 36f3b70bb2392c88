#include "qane/server/QanEImageServerFilterCache.h"

#include <algorithm>
#include <cstring>
#include <new>

#include "qane/engine/QanE.h"
#include "qane/engine/QanECacheMan.h"
#include "qane/server/QanEGlobalTccbCacheElement.h"
#include "qanbasiclibs/qanz/core/QanZDebug.h"
#include "qanbasiclibs/qanz/core/QanZMem.h"
#include "qanbasiclibs/qanz/core/QanZProgress.h"
#include "qanbasiclibs/qanz/math/QanZProgressDivide.h"
#include "qanbasiclibs/qanz/tccb/QanZTccb.h"
#include "qanbasiclibs/qany/debug/QanYPerformanceProfiler.h"

namespace {

constexpr const char* kOpenFunction = "QanEImageServerFilterCache::OpenSequentialRead";

void Report(const char* message, const char* function)
{
    QanZDebug::Assert(0, __FILE__, __LINE__, message, true, 0, nullptr, function);
}

QanZRect Union(const QanZRect& a, const QanZRect& b)
{
    if (a.IsEmpty())
        return b.IsEmpty() ? QanZRect() : b;
    if (b.IsEmpty())
        return a;
    return QanZRect(std::min(a.left, b.left), std::min(a.top, b.top), std::max(a.right, b.right),
                    std::max(a.bottom, b.bottom));
}

int64_t Area(const QanZRect& r)
{
    return r.IsEmpty() ? 0 : int64_t{r.right - r.left} * (r.bottom - r.top);
}

// Whether inner lies wholly inside outer (its first and last pixel do).
bool Inside(const QanZRect& inner, const QanZRect& outer)
{
    return inner.left >= outer.left && inner.top >= outer.top && inner.right <= outer.right &&
           inner.bottom <= outer.bottom;
}

// A duplicate of the TCCB into holder; false when there is nothing or no memory.
bool DupInto(QanZTccb* source, QanZObjContainer<QanZTccb>& holder)
{
    QanZTccb* copy = source ? source->Dup() : nullptr;
    holder.Set(copy, 0);
    return copy != nullptr;
}

// Whether list holds area that other does not.
bool CoversMore(QanZRectList& list, QanZRectList& other)
{
    QanZRectList rest;
    rest.Copy(list);
    rest.Subtract(other);
    for (int32_t i = 0; i < rest.GetCount(); ++i)
        if (!rest.GetRect(i).IsEmpty())
            return true;
    return false;
}

// The snapshot pair's guard: its holder's lock, not its object's, since the
// object is replaced while the guard is held.
QanZObjContainerLock SnapshotGuard(QanZObjContainer<QanZTccb>& holder)
{
    return QanZObjContainerLock(&holder, false, true, false);
}

// The progress to hand down the chain: a divide's second part, else progress.
QanZProgress* ChainProgress(QanZProgress* progress)
{
    if (progress && progress->GetProgressKind() == 2)
        return static_cast<QanZProgressDivide*>(progress)->GetSlave();
    return progress;
}

} // namespace

QanEImageServerFilterCache::~QanEImageServerFilterCache()
{
    m_PixelsIO.Close();
    m_GlobalElementLock.Set(nullptr, false, true, true);
    m_spGlobalElement.Set(nullptr, 0);
    m_spReadTccb.Set(nullptr, 0);
    m_spSnapshotTccb.Set(nullptr, 0);
    m_spCacheTccb.Set(nullptr, 0);
}

_QANZPIXEL64 QanEImageServerFilterCache::GetPixelMaxValue()
{
    return m_PixelMaxValue.B != 0 ? m_PixelMaxValue : QanEImageServerFilter::GetPixelMaxValue();
}

bool QanEImageServerFilterCache::IsSequentialOnly()
{
    if (m_bThroughWhenEmpty && m_CacheRectList.GetCount() == 0)
        return QanEImageServerFilter::IsSequentialOnly();
    return false;
}

bool QanEImageServerFilterCache::IsSmallArea(const QanZRect& area)
{
    if (!QanE::IsTileRounding())
        return false;
    return area.right - area.left < GetTileSize() || area.bottom - area.top < GetTileSize();
}

int16_t QanEImageServerFilterCache::ProcessCache(QanZTccb*, const QanZRect&, QanZProgress*)
{
    return -1;
}

int16_t QanEImageServerFilterCache::AdjustCacheArea(QanZRect*)
{
    return 0;
}

int16_t QanEImageServerFilterCache::SetRegionToSrc(int32_t, int32_t)
{
    return m_pSrc ? m_pSrc->SetRegion(nullptr) : -1;
}

QanEImageServerFilterCache* QanEImageServerFilterCache::AsCacheFilter(QanEImageServer* server)
{
    if (!server)
        return nullptr;
    switch (server->GetClassID()) {
    case 3800: // caching filter
    case 3810: // multiplexer
    case 3820: // JPEG filter
    case 3830: // maximum scan
    case 3837: // fringe scan
    case 3838: // low-luminance scan
    case 3839: // saturation scan
        return static_cast<QanEImageServerFilterCache*>(server);
    default:
        return nullptr;
    }
}

// --- Key ---------------------------------------------------------------------------------------

int16_t QanEImageServerFilterCache::GetCacheManKey(QanZCacheManKey* key, QanZCacheManKey* secondKey, QanZRect* rect)
{
    const int16_t result = GetSrcCacheManKey(key, secondKey, rect);
    if (result != 0 || !key)
        return result;
    QanZCacheManKey own;
    own.AddInt(GetClassID());
    own.AddInt(GetPixelFormat());
    if (m_nSLV != -1 && m_nSLV != 1) {
        own.AddString("SLV");
        own.AddInt(m_nSLV);
    }
    MixOwnKey(own, key, secondKey, rect);
    return 0;
}

// --- Content and snapshot -------------------------------------------------------------------------

void QanEImageServerFilterCache::NormaliseCacheList()
{
    QanZRectList normalised(m_CacheRectList);
    m_CacheRectList.Copy(normalised);
}

int16_t QanEImageServerFilterCache::ClearCache()
{
    m_CacheRectList.DelAll();
    m_spCacheTccb.Set(nullptr, 0);
    QanZObjContainerLock held = SnapshotGuard(m_spSnapshotTccb);
    m_spSnapshotTccb.Set(nullptr, 0);
    m_SnapshotRectList.DelAll();
    return 0;
}

int16_t QanEImageServerFilterCache::UpdateSnapshot()
{
    if (!m_spCacheTccb.Get() || m_CacheRectList.GetCount() == 0)
        return -1;
    QanZObjContainer<QanZTccb> copy;
    if (!DupInto(m_spCacheTccb.Get(), copy))
        return -1;
    QanZObjContainerLock held = SnapshotGuard(m_spSnapshotTccb);
    m_spSnapshotTccb = copy;
    m_SnapshotRectList.Copy(m_CacheRectList);
    return 0;
}

int16_t QanEImageServerFilterCache::GetSnapshot(QanZRectList& list, QanZObjContainer<QanZTccb>& bitmap,
                                                int32_t* bytesPerPixel)
{
    QanZObjContainerLock held = SnapshotGuard(m_spSnapshotTccb);
    if (!m_spSnapshotTccb.Get() || !DupInto(m_spSnapshotTccb.Get(), bitmap))
        return -1;
    list.Copy(m_SnapshotRectList);
    if (bytesPerPixel)
        *bytesPerPixel = m_nCacheBytesPerPixel;
    return 0;
}

int16_t QanEImageServerFilterCache::InheritCache(QanEImageServer* other, bool)
{
    if (m_pGlobalCache)
        return 1;
    QanEImageServerFilterCache* source = AsCacheFilter(other);
    if (!source)
        return -1;
    if (source == this)
        return 0;
    if (!source->ValidateCache())
        return -1;
    QanZObjContainerLock held = SnapshotGuard(source->m_spSnapshotTccb);
    if (!source->m_spSnapshotTccb.Get() || !DupInto(source->m_spSnapshotTccb.Get(), m_spCacheTccb))
        return -1;
    QanZObjContainerLock mine = SnapshotGuard(m_spSnapshotTccb);
    if (!DupInto(m_spCacheTccb.Get(), m_spSnapshotTccb))
        return -1;
    m_CacheRectList.Copy(source->m_SnapshotRectList);
    m_SnapshotRectList.Copy(source->m_SnapshotRectList);
    m_nCacheBytesPerPixel = source->m_nCacheBytesPerPixel;
    return 0;
}

void QanEImageServerFilterCache::ApplyPendingInvalidation()
{
    QanZSemaphoreX::ScopedExLock guard(&m_PendingLock, QANZ_HERE);
    if (m_bPendingClear) {
        ClearCache();
    } else if (m_PendingInvalid.GetCount() > 0) {
        m_CacheRectList.Subtract(m_PendingInvalid);
        QanZObjContainerLock held = SnapshotGuard(m_spSnapshotTccb);
        m_SnapshotRectList.Subtract(m_PendingInvalid);
        const bool empty = m_CacheRectList.GetCount() == 0 || m_SnapshotRectList.GetCount() == 0;
        held.Set(nullptr, false, true, true);
        if (empty)
            ClearCache();
    }
    m_bPendingClear = false;
    m_PendingInvalid.DelAll();
}

int16_t QanEImageServerFilterCache::InvalidateCache(const QanZRect* area)
{
    if (!m_CacheLock.TryExLock(QANZ_HERE)) {
        // Queued: the reader forgets it when its read ends, so that no stale
        // content outlives a parameter change.
        QanZSemaphoreX::ScopedExLock guard(&m_PendingLock, QANZ_HERE);
        if (!area)
            m_bPendingClear = true;
        else
            m_PendingInvalid.AddRect(*area);
        return -1;
    }
    if (!area) {
        ClearCache();
    } else {
        m_CacheRectList.Subtract(*area);
        QanZObjContainerLock held = SnapshotGuard(m_spSnapshotTccb);
        m_SnapshotRectList.Subtract(*area);
        const bool empty = m_CacheRectList.GetCount() == 0 || m_SnapshotRectList.GetCount() == 0;
        held.Set(nullptr, false, true, true);
        if (empty)
            ClearCache();
    }
    m_CacheLock.ExUnlock();
    return 0;
}

int16_t QanEImageServerFilterCache::InvalidateCacheList(QanZRectList* list)
{
    if (!list) {
        InvalidateCache(nullptr);
        return 0;
    }
    for (int32_t i = 0; i < list->GetCount(); ++i) {
        const QanZRect r = list->GetRect(i);
        InvalidateCache(&r);
    }
    return 0;
}

bool QanEImageServerFilterCache::ValidateCache()
{
    bool result = false;
    {
        QanZObjContainerLock held = SnapshotGuard(m_spSnapshotTccb);
        result = m_SnapshotRectList.GetCount() > 0 && m_spSnapshotTccb.Get();
        if (result && (m_bWholeImage || IsSequentialOnly()))
            result = QanZRectList::Covers(m_SnapshotRectList, GetImageRect());
    }
    if (result || !m_pGlobalCache)
        return result;
    if (!m_CacheLock.TryExLock(QANZ_HERE))
        return false;
    QanZCacheManKey key;
    if (GetCacheManKey(&key, nullptr, nullptr) == 0) {
        QanZObjContainer<QanEGlobalTccbCacheElement> holder;
        QanZObjContainerLock lock;
        if (m_pGlobalCache->Get(key, &holder, &lock, true, true, nullptr) == 0 && lock.GetObj() &&
            holder->m_RectList.GetCount() > 0) {
            result = !(m_bWholeImage || IsSequentialOnly()) || QanZRectList::Covers(holder->m_RectList, GetImageRect());
        }
        lock.Set(nullptr, false, true, true);
    }
    m_CacheLock.ExUnlock();
    return result;
}

// --- Global cache ------------------------------------------------------------------------------------

void QanEImageServerFilterCache::TakeOver(QanEGlobalTccbCacheElement* element, int32_t bytesPerPixel)
{
    m_pGlobalCache->m_Counter.Add(1);
    QanZTccb* bitmap = element->m_spTccb.Get();
    if (!bitmap)
        return;
    if (bitmap->GetPixelSize() != bytesPerPixel) {
        Report("QanEImageServerFilterCache::OpenSequentialRead() : グローバルキャッシュから得た映像のピクセルバイト数が異なります。",
               kOpenFunction);
        return;
    }
    QanZObjContainer<QanZTccb> working, snapshot;
    if (!DupInto(bitmap, working) || !DupInto(bitmap, snapshot))
        return;
    m_spCacheTccb = working;
    {
        QanZObjContainerLock held = SnapshotGuard(m_spSnapshotTccb);
        m_spSnapshotTccb = snapshot;
        m_SnapshotRectList.Copy(element->m_RectList);
    }
    m_CacheRectList.Copy(element->m_RectList);
    m_nCacheBytesPerPixel = working->GetPixelSize();
    m_PixelMaxValue = element->m_PixelMaxValue;
    m_bReadThrough = false;
}

QanEImageServerFilterCache::Lookup QanEImageServerFilterCache::LookUpGlobal(const QanZRect& area,
                                                                            int32_t bytesPerPixel,
                                                                            QanZProgress* progress)
{
    QanZCacheManKey key, previous;
    QanZRect changed;
    if (GetCacheManKey(&key, &previous, &changed) != 0) {
        QanZString message;
        message.Format("QanEImageServerFilterCache::OpenSequentialRead()[%s] : "
                       "キャッシュキーが得られないため、グローバルキャッシュを行うことはできません。",
                       GetClassName() ? GetClassName() : "Unknown");
        Report(message.GetText(), kOpenFunction);
        return Lookup::kNone;
    }
    QanECacheMan& cache = *m_pGlobalCache;
    QanZSemaphoreX& lookupLock = cache.m_SpareLock;
    lookupLock.ExLock(QANZ_HERE);
    Lookup outcome = Lookup::kNone;
    for (int32_t tries = 0;; ++tries) {
        m_spGlobalElement.Set(nullptr, 0);
        m_GlobalElementLock.Set(nullptr, false, true, true);
        bool found = cache.Get(key, &m_spGlobalElement, &m_GlobalElementLock, true, true, nullptr) == 0;
        if (!found && previous.GetValue() != 0) {
            found = cache.Get(previous, &m_spGlobalElement, &m_GlobalElementLock, true, true, nullptr) == 0;
            if (found && m_GlobalElementLock.GetObj()) {
                m_spGlobalElement->m_RectList.Subtract(changed);
                cache.ChangeKey(previous, key);
            }
        }
        if (found && m_GlobalElementLock.GetObj()) {
            TakeOver(m_spGlobalElement.Get(), bytesPerPixel);
            outcome = Lookup::kTakenOver;
            break;
        }
        if (found) {
            // Another stage fills the element: small reads compute on their own.
            m_spGlobalElement.Set(nullptr, 0);
            if ((!m_bWholeImage && !IsSequentialOnly() && Area(area) <= kBusyWaitPixels) || tries >= kMaxBusyWaits) {
                outcome = Lookup::kGaveUp;
                break;
            }
            if (progress && progress->IsCancelled()) {
                outcome = Lookup::kCancelled;
                break;
            }
            lookupLock.ExUnlock();
            QanZMemRetrySleep(10);
            lookupLock.ExLock(QANZ_HERE);
            continue;
        }
        if (m_bReadThrough)
            break;
        auto* element = new (std::nothrow) QanEGlobalTccbCacheElement;
        if (!element) {
            Report("QanEImageServerFilterCache::OpenSequentialRead() : キャッシュエレメントの new に失敗しました。",
                   kOpenFunction);
            break;
        }
        m_spGlobalElement.Set(element, sizeof *element);
        {
            QanZObjContainerLock held = SnapshotGuard(m_spSnapshotTccb);
            if (m_spSnapshotTccb.Get() && DupInto(m_spSnapshotTccb.Get(), element->m_spTccb)) {
                element->m_RectList.Copy(m_SnapshotRectList);
                element->m_PixelMaxValue = m_PixelMaxValue;
            }
        }
        // Locked before it is published, so that no other stage sees it unfilled.
        m_GlobalElementLock = m_spGlobalElement.GetLockedObj(false);
        if (cache.Set(key, m_spGlobalElement) != 0) {
            Report("QanEImageServerFilterCache::OpenSequentialRead() : グローバルキャッシュへのセットに失敗しました。",
                   kOpenFunction);
            m_GlobalElementLock.Set(nullptr, false, true, true);
            break;
        }
        m_bGlobalRegistered = true;
        m_GlobalKey = key;
        outcome = Lookup::kRegistered;
        break;
    }
    lookupLock.ExUnlock();
    return outcome;
}

void QanEImageServerFilterCache::ReleaseGlobalElement()
{
    QanEGlobalTccbCacheElement* element = m_GlobalElementLock.Get<QanEGlobalTccbCacheElement>();
    const bool unfilled = m_bGlobalRegistered && element && !element->m_spTccb.Get();
    m_GlobalElementLock.Set(nullptr, false, true, true);
    m_spGlobalElement.Set(nullptr, 0);
    if (unfilled && m_pGlobalCache)
        m_pGlobalCache->DelNoWait(m_GlobalKey);
    m_bGlobalRegistered = false;
}

void QanEImageServerFilterCache::PublishToGlobalCache(bool complete)
{
    QanEGlobalTccbCacheElement* element = m_GlobalElementLock.Get<QanEGlobalTccbCacheElement>();
    if (!element)
        return;
    QanZObjContainerLock held = SnapshotGuard(m_spSnapshotTccb);
    if (!CoversMore(m_SnapshotRectList, element->m_RectList))
        return;
    QanZObjContainer<QanZTccb> copy;
    if (!DupInto(m_spSnapshotTccb.Get(), copy))
        return;
    element->m_RectList.Copy(m_SnapshotRectList);
    element->m_spTccb = copy;
    element->m_PixelMaxValue = QanEImageServerFilter::GetPixelMaxValue();
    held.Set(nullptr, false, true, true);
    if (complete && m_pGlobalCache)
        m_pGlobalCache->StoreToDisk(m_GlobalElementLock);
}

// --- Sequential read ----------------------------------------------------------------------------------

int16_t QanEImageServerFilterCache::FailOpen(int16_t code, bool sourceOpened)
{
    if (m_pGlobalCache)
        ReleaseGlobalElement();
    if (sourceOpened)
        QanEImageServerFilter::CloseSequentialRead();
    m_Mode = Mode::kClosed;
    m_CacheLock.ExUnlock();
    return QANE_REPORT(code, kOpenFunction);
}

int16_t QanEImageServerFilterCache::OpenSequentialRead(const QanZRect* area, QanZProgress* progress)
{
    m_CacheLock.ExLock(QANZ_HERE);
    ApplyPendingInvalidation();
    const QanZRect rect = ResolveArea(area, false);
    const int32_t bpp = QanEImageServerFilter::GetBytesPerPixel();
    if (bpp != m_nCacheBytesPerPixel)
        ClearCache();
    m_bReadThrough = m_bThroughWhenEmpty && m_CacheRectList.GetCount() == 0;
    bool fullHit = QanZRectList::Covers(m_CacheRectList, rect);
    bool gaveUp = false;
    if (m_pGlobalCache && !fullHit) {
        switch (LookUpGlobal(rect, bpp, progress)) {
        case Lookup::kCancelled:
            return FailOpen(1, false);
        case Lookup::kGaveUp:
            gaveUp = true;
            break;
        case Lookup::kTakenOver:
            fullHit = QanZRectList::Covers(m_CacheRectList, rect);
            break;
        default:
            break;
        }
    }
    if (m_bReadThrough) {
        const int16_t result = QanEImageServerFilter::OpenSequentialRead(&rect, progress);
        if (result != 0)
            return FailOpen(result, false);
        m_Mode = Mode::kThrough;
        m_nLineCount = 0;
        m_rcOpen = rect;
        return 0;
    }

    QanZRect work = rect;
    bool tiled = false;
    if (!fullHit && !gaveUp && IsSmallArea(rect)) {
        const int32_t t = GetTileSize();
        auto down = [t](int32_t v) { return v >= 0 ? v / t * t : -((-v + t - 1) / t) * t; };
        auto up = [&](int32_t v) { return -down(-v); };
        work = QanZRect(down(rect.left), down(rect.top), up(rect.right), up(rect.bottom));
        if (!QanZRect::Intersect(&work, work, GetImageRect()) || work.IsEmpty())
            work = QanZRect();
        tiled = true;
    }
    bool serve = tiled || m_bWholeImage || IsSequentialOnly() || NeedProcessCache() || m_bForceMakeUp || fullHit;
    bool discard = false;
    if (!serve) {
        if (m_CacheRectList.GetCount() == 0) {
            discard = true;
        } else {
            bool overlaps = false;
            for (int32_t i = 0; i < m_CacheRectList.GetCount() && !overlaps; ++i)
                overlaps = QanZRectList::IsOverlap(m_CacheRectList.GetRect(i), rect);
            if (overlaps) {
                int64_t held = 0;
                for (int32_t i = 0; i < m_CacheRectList.GetCount() && !serve; ++i) {
                    QanZRect part;
                    if (QanZRect::Intersect(&part, m_CacheRectList.GetRect(i), rect) && !part.IsEmpty())
                        held += Area(part);
                    serve = 10 * held >= Area(rect);
                }
            }
        }
    }

    if (serve) {
        StartProgressDivide(progress, rect.bottom - rect.top);
        QanZObjContainer<QanZProgressDivide> divide;
        GetProgressDivide(divide);
        int16_t result = OpenTccbRead(&work, divide.Get(), nullptr);
        if (result == 0) {
            const bool copied = DupInto(GetTccbReadBitmap(), m_spReadTccb);
            CloseTccbRead();
            result = copied ? m_PixelsIO.Open(m_spReadTccb.Get(), 1, false, &rect, false) : int16_t{-1};
            if (result != 0)
                m_spReadTccb.Set(nullptr, 0);
        }
        if (result != 0) {
            EndProgressDivide();
            return FailOpen(result, false);
        }
        m_Mode = Mode::kServe;
        m_nLineCount = 0;
        m_rcOpen = rect;
        return 0;
    }

    // Fill: rows come from the source and are recorded.
    int16_t result = QanEImageServerFilter::OpenSequentialRead(&rect, progress);
    if (result != 0)
        return FailOpen(result, false);
    m_spReadTccb.Set(nullptr, 0);
    if (m_spCacheTccb.Get() && m_spCacheTccb->GetPixelSize() != bpp) {
        // Rows of the source would not fit the bitmap's cells: start afresh.
        Report("QanEImageServerFilterCache::OpenSequentialRead() : ソースとキャッシュのピクセルバイト数が異なります。",
               kOpenFunction);
        ClearCache();
        discard = true;
    }
    if (!m_spCacheTccb.Get())
        m_spCacheTccb.Set(CreateWorkTccb(bpp), 0);
    if (!m_spCacheTccb.Get())
        return FailOpen(-1, true);
    result = m_PixelsIO.Open(m_spCacheTccb.Get(), 1, true, &rect, discard);
    const int64_t rowBytes = int64_t{rect.right - rect.left} * bpp;
    if (result == 0 && (rowBytes > INT32_MAX || !m_LineBuf.Alloc(static_cast<int32_t>(rowBytes), true)))
        result = -1;
    if (result != 0) {
        m_PixelsIO.Close();
        return FailOpen(result, true);
    }
    m_Mode = Mode::kFill;
    m_nLineCount = 0;
    m_rcOpen = rect;
    return 0;
}

int16_t QanEImageServerFilterCache::GetLine(void* row)
{
    switch (m_Mode) {
    case Mode::kThrough:
        return QanEImageServerFilter::GetLine(row);
    case Mode::kServe: {
        const int16_t result = m_PixelsIO.ReadRun(row);
        if (result != 0)
            return result;
        return SetProgressDividePos(m_nLineCount++);
    }
    case Mode::kFill: {
        void* target = row ? row : m_LineBuf.GetData();
        if (!target)
            return -1;
        int16_t result = QanEImageServerFilter::GetLine(target);
        if (result != 0)
            return result;
        result = m_PixelsIO.WriteRun(target);
        if (result == 0)
            ++m_nLineCount;
        return result;
    }
    default:
        return -1;
    }
}

int16_t QanEImageServerFilterCache::CloseSequentialRead()
{
    int16_t result = 0;
    switch (m_Mode) {
    case Mode::kThrough:
        result = QanEImageServerFilter::CloseSequentialRead();
        break;
    case Mode::kServe: {
        const int16_t closed = m_PixelsIO.Close();
        const int16_t ended = EndProgressDivide();
        result = closed != 0 ? closed : ended;
        m_spReadTccb.Set(nullptr, 0);
        break;
    }
    case Mode::kFill: {
        QanZRect covered;
        const int16_t closed = m_PixelsIO.Close(&covered);
        if (closed == 0 && m_nLineCount > 0) {
            m_CacheRectList.Subtract(covered);
            m_CacheRectList.AddRect(covered);
            NormaliseCacheList();
            m_nCacheBytesPerPixel = QanEImageServerFilter::GetBytesPerPixel();
            UpdateSnapshot();
            PublishToGlobalCache(Inside(m_rcOpen, covered));
        }
        result = QanEImageServerFilter::CloseSequentialRead();
        if (closed != 0)
            result = closed;
        break;
    }
    default:
        result = -1;
        break;
    }
    const bool wasOpen = m_Mode != Mode::kClosed;
    m_Mode = Mode::kClosed;
    m_rcOpen = QanZRect();
    m_LineBuf.DeleteFunc();
    if (m_pGlobalCache)
        ReleaseGlobalElement();
    if (wasOpen) {
        ApplyPendingInvalidation();
        m_CacheLock.ExUnlock();
    }
    return result;
}

// --- Whole-area reads ----------------------------------------------------------------------------------

int16_t QanEImageServerFilterCache::MakeUpCacheArea(const QanZRect& r, int32_t bytesPerPixel, QanZProgress* progress,
                                                    QanZRect* made)
{
    static constexpr const char* kFunction = "QanEImageServerFilterCache::MakeUpCacheArea";
    if (made)
        *made = QanZRect(r.left, r.top, r.right, r.top);
    if (m_spCacheTccb.Get()) {
        if (m_spCacheTccb->GetPixelSize() != bytesPerPixel)
            return QANE_REPORT(-1, kFunction);
    } else {
        m_spCacheTccb.Set(CreateWorkTccb(bytesPerPixel), 0);
        if (!m_spCacheTccb.Get())
            return QANE_REPORT(-1, kFunction);
    }
    const bool process = NeedProcessCache();
    QanZProgressDivide local;
    bool divided = false;
    if (progress && process) {
        local.SetWeight(0.2);
        divided = local.Start(progress, 100) == 0;
        if (divided)
            progress = &local;
    }
    QanZRect area = r;
    int16_t result = AdjustCacheArea(&area);
    int32_t counted = 0;
    bool sourceOpened = false;
    if (result == 0) {
        result = QanEImageServerFilter::OpenSequentialRead(&area, ChainProgress(progress));
        sourceOpened = result == 0;
    }
    if (result == 0) {
        QanZTccbPixelsIO writer;
        result = writer.Open(m_spCacheTccb.Get(), 1, true, &area, false);
        const size_t rowBytes = static_cast<size_t>(area.right - area.left) * bytesPerPixel;
        QanZBufferINT8U run;
        if (result == 0 && !run.Alloc(static_cast<int32_t>(std::min<size_t>(rowBytes, INT32_MAX)), true))
            result = -1;
        if (result == 0)
            std::memset(run.GetData(), 0, rowBytes);
        for (int32_t y = area.top; y < area.bottom && result == 0; ++y) {
            result = QanEImageServerFilter::GetLine(run.GetData());
            if (result == 0)
                result = writer.WriteRun(run.GetData());
            if (result == 0 && progress && progress->IsCancelled())
                result = 1;
            if (result == 0)
                ++counted;
        }
        writer.Close();
        // The rows read are kept, unless the area effect needs the whole area or a
        // tiled read came back smaller than a tile; the code is returned either way.
        QanZRect part(area.left, area.top, area.right, area.top + counted);
        const bool tileOk = !QanE::IsTileRounding() ||
                            (part.right - part.left >= GetTileSize() && part.bottom - part.top >= GetTileSize());
        if (made && (result == 0 || (counted > 0 && !process && tileOk)))
            *made = part;
    }
    if (sourceOpened)
        QanEImageServerFilter::CloseSequentialRead();
    if (process && result == 0)
        result = ProcessCache(m_spCacheTccb.Get(), area, divided ? local.GetSlave() : nullptr);
    if (divided)
        local.End();
    return QANE_REPORT(result, kFunction);
}

int16_t QanEImageServerFilterCache::OpenTccbRead(const QanZRect* area, QanZProgress* progress, QanZRect* available)
{
    static constexpr const char* kFunction = "QanEImageServerFilterCache::OpenTccbRead";
    m_CacheLock.ExLock(QANZ_HERE);
    ApplyPendingInvalidation();
    const QanZRect rect = ResolveArea(area, false);
    QanZRect work = rect;
    const int32_t bpp = QanEImageServerFilter::GetBytesPerPixel();
    if (bpp != m_nCacheBytesPerPixel)
        ClearCache();
    const bool whole = m_bWholeImage || IsSequentialOnly();
    if (whole)
        work = Union(work, GetImageRect());
    QanZProgressDivide* divide =
        progress && progress->GetProgressKind() == 2 ? static_cast<QanZProgressDivide*>(progress) : nullptr;
    QanZRectList missing;
    missing.AddRect(work);
    missing.Subtract(m_CacheRectList);
    int16_t result = 0;

    if (QanZRectList::GetTotalArea(missing) == 0) {
        if (divide)
            divide->SetWeight(1.0);
        static QanYPerformanceProfiler s_FullHit("QanEImageServerFilterCache::OpenTccbRead() : 完全キャッシュヒット時の "
                                                 "OpenSequentialRead() - CloseSequentialRead() にかかる時間");
        QanYPerformanceProfilerScope scope(QanYPerformanceProfiler::IsProfiling() ? &s_FullHit : nullptr);
        result = QanEImageServerFilter::OpenSequentialRead(&work, ChainProgress(progress));
        if (result == 0) {
            QanEImageServerFilter::CloseSequentialRead();
            if (progress) {
                progress->Begin(100);
                progress->Set(100);
                if (progress->IsCancelled())
                    result = 1;
                progress->End();
            }
        }
        if (result == 0 && available)
            *available = rect;
    } else {
        if (divide)
            divide->SetWeight(0.1);
        bool complete = true;
        if (whole) {
            const QanZRect target = QanZRectList::GetBoundingRect(missing);
            QanZRect made;
            result = target.IsEmpty() ? int16_t{-1} : MakeUpCacheArea(target, bpp, progress, &made);
            if (!made.IsEmpty()) {
                m_CacheRectList.AddRect(made);
                complete = Inside(rect, made);
            } else {
                complete = false;
            }
            if (result == 0 && progress && progress->IsCancelled())
                result = 1;
            if (result == 0)
                work = target;
        } else {
            QanZRectList parts(missing);
            const int32_t n = parts.GetCount();
            if (n >= 3) {
                const QanZRect box = QanZRectList::GetBoundingRect(parts);
                int64_t sum = 0;
                bool half = false;
                for (int32_t i = 0; i < n && !half; ++i) {
                    sum += Area(parts.GetRect(i));
                    half = sum >= Area(box) / 2;
                }
                if (n > 5 || half) {
                    parts.DelAll();
                    parts.AddRect(box);
                }
            }
            for (int32_t i = 0; i < parts.GetCount(); ++i) {
                const QanZRect r = parts.GetRect(i);
                QanZRect made;
                result = MakeUpCacheArea(r, bpp, progress, &made);
                if (!made.IsEmpty()) {
                    m_CacheRectList.Subtract(made);
                    m_CacheRectList.AddRect(made);
                }
                if (result != 0 || !Inside(r, made)) {
                    complete = false;
                    if (result == 0)
                        result = progress && progress->IsCancelled() ? int16_t{1} : int16_t{-1};
                    break;
                }
            }
        }
        NormaliseCacheList();
        if (m_CacheRectList.GetCount() > 0) {
            m_nCacheBytesPerPixel = bpp;
            UpdateSnapshot();
            PublishToGlobalCache(complete);
        }
        if (result == 0) {
            if (QanZRectList::Covers(m_CacheRectList, work)) {
                if (available)
                    *available = rect;
            } else if (!available) {
                result = -1;
            } else {
                QanZRect box;
                for (int32_t i = 0; i < m_CacheRectList.GetCount(); ++i) {
                    QanZRect part;
                    if (QanZRect::Intersect(&part, m_CacheRectList.GetRect(i), rect) && !part.IsEmpty())
                        box = Union(box, part);
                }
                *available = box;
                if (box.IsEmpty())
                    result = -1;
            }
        }
    }
    if (m_pGlobalCache)
        ReleaseGlobalElement();
    if (result != 0)
        m_CacheLock.ExUnlock();
    return QANE_REPORT(result, kFunction);
}

int16_t QanEImageServerFilterCache::CloseTccbRead()
{
    ApplyPendingInvalidation();
    m_CacheLock.ExUnlock();
    return 0;
}

int16_t QanEImageServerFilterCache::PrepareCache(const QanZRect* area, QanZProgress* progress)
{
    m_bForceMakeUp = true;
    int16_t result = OpenSequentialRead(area, progress);
    if (result == 0)
        result = CloseSequentialRead();
    m_bForceMakeUp = false;
    return result;
}
