#include "qane/server/QanEImageServerFilter.h"

#include "qane/engine/QanE.h"
#include "qane/filter/QanERegion.h"
#include "qanbasiclibs/qanz/core/QanZDebug.h"
#include "qanbasiclibs/qanz/core/QanZProgress.h"

namespace {

constexpr int32_t kClassScanMax = 3830;
constexpr int32_t kClassUCS = 3200;
constexpr int32_t kClassUCS2 = 3250;

bool IsInput(QanEImageServer* s)
{
    const int32_t id = s->GetClassID();
    return id >= QanEImageServer::kClassIdInputFirst && id <= QanEImageServer::kClassIdInputLast;
}

} // namespace

QanEImageServerFilter::~QanEImageServerFilter()
{
    m_spSrc.Set(nullptr, 0);
}

void QanEImageServerFilter::DumpInfo(QanZString* text, bool withValues)
{
    if (m_pSrc)
        m_pSrc->DumpInfo(text, withValues);
    QanEImageServer::DumpInfo(text, withValues);
}

// --- Properties: the snapshot while open, else the source's -------------------------

QanZRect QanEImageServerFilter::GetImageRect()
{
    return m_bOwnProperties ? m_rcImage : m_pSrc ? m_pSrc->GetImageRect() : QanZRect();
}

QanZRect QanEImageServerFilter::GetValidRect()
{
    return m_bOwnProperties ? m_rcValid : m_pSrc ? m_pSrc->GetValidRect() : QanZRect();
}

QanZRect QanEImageServerFilter::GetDefaultCropRect()
{
    return m_bOwnProperties ? m_rcDefaultCrop : m_pSrc ? m_pSrc->GetDefaultCropRect() : QanZRect();
}

int32_t QanEImageServerFilter::GetPixelFormat()
{
    return m_bOwnProperties ? m_nPixelFormat : m_pSrc ? m_pSrc->GetPixelFormat() : 0;
}

int32_t QanEImageServerFilter::GetBitsPerPixel()
{
    return m_bOwnProperties ? m_nBitsPerPixel : m_pSrc ? m_pSrc->GetBitsPerPixel() : -1;
}

int32_t QanEImageServerFilter::GetBytesPerPixel()
{
    return m_bOwnProperties ? m_nBytesPerPixel : m_pSrc ? m_pSrc->GetBytesPerPixel() : -1;
}

_QANZPIXEL64 QanEImageServerFilter::GetPixelMinValue()
{
    return m_bOwnProperties ? m_PixelMinValue : m_pSrc ? m_pSrc->GetPixelMinValue() : _QANZPIXEL64{0, 0, 0, 0};
}

_QANZPIXEL64 QanEImageServerFilter::GetPixelMaxValue()
{
    return m_bOwnProperties ? m_PixelMaxValue : m_pSrc ? m_pSrc->GetPixelMaxValue() : _QANZPIXEL64{0, 0, 0, 0};
}

QanEPixelWhite QanEImageServerFilter::GetPixelWhiteValue()
{
    if (m_PixelWhiteValue.IsSet())
        return m_PixelWhiteValue;
    return m_pSrc ? m_pSrc->GetPixelWhiteValue() : QanEPixelWhite{0.0, 0.0, 0.0};
}

QanEPixelWhite QanEImageServerFilter::GetPixelDefWValue()
{
    if (m_PixelDefWValue.IsSet())
        return m_PixelDefWValue;
    return m_pSrc ? m_pSrc->GetPixelDefWValue() : QanEPixelWhite{0.0, 0.0, 0.0};
}

int32_t QanEImageServerFilter::GetBayerPattern()
{
    return m_bOwnProperties ? m_nBayerPattern : m_pSrc ? m_pSrc->GetBayerPattern() : 0;
}

int32_t QanEImageServerFilter::GetSensorType()
{
    return m_bOwnProperties ? m_nSensorType : m_pSrc ? m_pSrc->GetSensorType() : 1;
}

int32_t QanEImageServerFilter::GetSensorSubType()
{
    return m_bOwnProperties ? m_nSensorSubType : m_pSrc ? m_pSrc->GetSensorSubType() : 0;
}

bool QanEImageServerFilter::IsSequentialOnly()
{
    return m_bOwnProperties ? m_bSequentialOnly : m_pSrc ? m_pSrc->IsSequentialOnly() : false;
}

int16_t QanEImageServerFilter::SetImageInfo(const QanEImageInfo*)
{
    return -1;
}

const QanEImageInfo* QanEImageServerFilter::GetImageInfo() const
{
    return m_pSrc ? static_cast<const QanEImageServer*>(m_pSrc)->GetImageInfo() : nullptr;
}

QanEImageInfo* QanEImageServerFilter::GetImageInfo()
{
    return m_pSrc ? m_pSrc->GetImageInfo() : nullptr;
}

QanZZoomParam QanEImageServerFilter::GetCoordTransform()
{
    if (m_bCoordTransformSet)
        return m_CoordTransform;
    return m_pSrc ? m_pSrc->GetCoordTransform() : QanEImageServer::GetCoordTransform();
}

// --- Pull protocol ----------------------------------------------------------------

int16_t QanEImageServerFilter::OpenSequentialRead(const QanZRect* area, QanZProgress* progress)
{
    static constexpr const char* kFunction = "QanEImageServerFilter::OpenSequentialRead";
    if (!m_pSrc)
        return QANE_REPORT(-1, kFunction);
    m_FilterLock.ExLock(QANZ_HERE);
    if (m_bOpen) {
        m_FilterLock.ExUnlock();
        return QANE_REPORT(-1, kFunction);
    }
    m_pOpenProgress = progress;
    SetRegionToSrc(m_nRegionMarginX, m_nRegionMarginY);
    m_rcRequested = area ? *area : GetValidRect();
    QanZRect::Intersect(&m_rcSrc, m_rcRequested, m_pSrc->GetImageRect());
    if (m_rcSrc.IsEmpty())
        m_rcSrc = QanZRect();
    if (QanE::IsRegionEnabled() && !m_rcSrc.IsEmpty() && m_pSrc->HasRegion()) {
        QanERegion region;
        m_pSrc->GetRegion(region);
        QanZRect::Intersect(&m_rcSrc, m_rcSrc, region.GetBoundRect());
        if (m_rcSrc.IsEmpty())
            m_rcSrc = QanZRect();
    }
    if (m_rcSrc.IsEmpty()) {
        m_nCurrentLine = m_rcRequested.top;
        m_bOpen = true;
        return 0;
    }
    const int16_t result = m_pSrc->OpenSequentialRead(&m_rcSrc, progress);
    if (result != 0) {
        m_pOpenProgress = nullptr;
        m_FilterLock.ExUnlock();
        return QANE_REPORT(result, kFunction);
    }
    SnapshotProperties(m_pSrc);
    m_nCurrentLine = m_rcRequested.top;
    m_bOpen = true;
    return 0;
}

void QanEImageServerFilter::SnapshotProperties(QanEImageServer* from)
{
    m_bOwnProperties = false;
    m_nSensorSubType = from->GetSensorSubType();
    m_nSensorType = from->GetSensorType();
    m_nBayerPattern = from->GetBayerPattern();
    m_rcImage = from->GetImageRect();
    m_rcValid = from->GetValidRect();
    m_rcDefaultCrop = from->GetDefaultCropRect();
    m_nBitsPerPixel = from->GetBitsPerPixel();
    m_nBytesPerPixel = from->GetBytesPerPixel();
    m_nPixelFormat = from->GetPixelFormat();
    m_PixelMaxValue = from->GetPixelMaxValue();
    m_PixelMinValue = from->GetPixelMinValue();
    m_bSequentialOnly = from->IsSequentialOnly();
    m_bOwnProperties = true;
}

int16_t QanEImageServerFilter::GetLine(void* row)
{
    if (!m_pSrc)
        return -1;
    if (m_nCurrentLine >= m_rcSrc.top && m_nCurrentLine < m_rcSrc.bottom) {
        void* at = row;
        if (row) {
            const int32_t bpp = m_bOwnProperties ? m_nBytesPerPixel : m_pSrc->GetBytesPerPixel();
            at = static_cast<uint8_t*>(row) + static_cast<ptrdiff_t>(m_rcSrc.left - m_rcRequested.left) * bpp;
        }
        const int16_t result = m_pSrc->GetLine(at);
        if (result != 0)
            return QANE_REPORT(result, "QanEImageServerFilter::GetLine");
    }
    ++m_nCurrentLine;
    return 0;
}

int16_t QanEImageServerFilter::CloseSequentialRead()
{
    if (!m_pSrc)
        return -1;
    int16_t result = 0;
    if (m_bOpen && !m_rcSrc.IsEmpty())
        result = m_pSrc->CloseSequentialRead();
    m_pOpenProgress = nullptr;
    m_bOwnProperties = false;
    if (m_bOpen) {
        m_bOpen = false;
        m_FilterLock.ExUnlock();
    }
    return result;
}

// --- Regions, sources, keys ----------------------------------------------------------

int16_t QanEImageServerFilter::SetRegion(const QanERegion* region)
{
    QanZSemaphoreX::ScopedExLock lock(&m_FilterLock, QANZ_HERE);
    return QanEImageServer::SetRegion(region);
}

int16_t QanEImageServerFilter::SetRegionToSrc(int32_t marginX, int32_t marginY)
{
    if (!m_pSrc)
        return -1;
    if (HasRegion()) {
        QanERegion grown;
        if (m_spRegion->Expand(grown, marginX, marginY) == 0)
            return m_pSrc->SetRegion(&grown);
    }
    return m_pSrc->SetRegion(nullptr);
}

void QanEImageServerFilter::SetRegionMargin(int32_t x, int32_t y)
{
    m_nRegionMarginX = x > 0 ? x : 0;
    m_nRegionMarginY = y > 0 ? y : 0;
}

int16_t QanEImageServerFilter::SetSrc(QanEImageServer* source)
{
    m_pSrc = source;
    return 0;
}

int16_t QanEImageServerFilter::SetSrcHolder(QanZObjContainer<QanEImageServer> holder)
{
    const int16_t result = SetSrc(holder.Get());
    if (result == 0)
        m_spSrc = holder;
    return result;
}

int16_t QanEImageServerFilter::GetSrcHolder(QanZObjContainer<QanEImageServer>& out)
{
    if (!m_spSrc.Get())
        return -1;
    out = m_spSrc;
    return 0;
}

int16_t QanEImageServerFilter::GetCacheManKey(QanZCacheManKey* key, QanZCacheManKey* secondKey, QanZRect* rect)
{
    QanEImageServer::GetCacheManKey(key, secondKey, rect);
    if (m_pSrc)
        m_pSrc->GetCacheManKey(key, secondKey, rect);
    return -1;
}

int16_t QanEImageServerFilter::GetSrcCacheManKey(QanZCacheManKey* key, QanZCacheManKey* secondKey, QanZRect* rect)
{
    return m_pSrc ? m_pSrc->GetCacheManKey(key, secondKey, rect) : -1;
}

bool QanEImageServerFilter::MixOwnKey(const QanZCacheManKey& own, QanZCacheManKey* key, QanZCacheManKey* secondKey,
                                      const QanZRect* rect)
{
    const int32_t low = static_cast<int32_t>(own.m_Low.m_State);
    const int32_t high = static_cast<int32_t>(own.m_High.m_State);
    if (key) {
        key->AddInt(low);
        key->AddInt(high);
    }
    if (!secondKey || secondKey->GetValue() == 0 || !rect || rect->right <= rect->left || rect->bottom <= rect->top)
        return false;
    secondKey->AddInt(low);
    secondKey->AddInt(high);
    return true;
}

bool QanEImageServerFilter::CheckCancel()
{
    return m_pOpenProgress && m_pOpenProgress->IsCancelled();
}

// --- Points -----------------------------------------------------------------------------

_QANZVECTOR2* QanEImageServerFilter::MapPointFromSrc(_QANZVECTOR2* out, const _QANZVECTOR2* point)
{
    *out = *point;
    return out;
}

_QANZVECTOR2* QanEImageServerFilter::MapPointToSrc(_QANZVECTOR2* out, const _QANZVECTOR2* point)
{
    *out = *point;
    return out;
}

int16_t QanEImageServerFilter::MapPointFromInput(_QANZVECTOR2* out, const _QANZVECTOR2* point, bool recursive)
{
    if (!point)
        return kErrNullArgument;
    _QANZVECTOR2 copy = *point;
    if (recursive) {
        if (!m_pSrc)
            return -1;
        const int16_t result = m_pSrc->MapPointFromInput(&copy, point, true);
        if (result != 0)
            return result;
    }
    _QANZVECTOR2 mapped;
    MapPointFromSrc(&mapped, &copy);
    if (out)
        *out = mapped;
    return 0;
}

int16_t QanEImageServerFilter::MapPointToInput(_QANZVECTOR2* out, const _QANZVECTOR2* point, bool recursive)
{
    if (!point)
        return kErrNullArgument;
    _QANZVECTOR2 mapped;
    MapPointToSrc(&mapped, point);
    if (recursive)
        return m_pSrc ? m_pSrc->MapPointToInput(out, &mapped, true) : -1;
    if (out)
        *out = mapped;
    return 0;
}

// --- Chain walks --------------------------------------------------------------------------

QanEImageServerFilter* QanEImageServerFilter::AsFilter(QanEImageServer* server)
{
    if (!server)
        return nullptr;
    const int32_t id = server->GetClassID();
    return id >= kClassIdFilterFirst && id <= kClassIdFilterLast ? static_cast<QanEImageServerFilter*>(server)
                                                                  : nullptr;
}

QanEImageServer* QanEImageServerFilter::FindInChain(QanEImageServer* server, int32_t classId)
{
    while (server) {
        if (server->GetClassID() == classId)
            return server;
        QanEImageServerFilter* filter = AsFilter(server);
        server = filter ? filter->GetSrc() : nullptr;
    }
    return nullptr;
}

QanEImageServer* QanEImageServerFilter::FindSrcInput(QanEImageServerFilter* filter)
{
    QanEImageServer* server = filter ? filter->GetSrc() : nullptr;
    while (server) {
        if (IsInput(server))
            return server;
        QanEImageServerFilter* f = AsFilter(server);
        server = f ? f->GetSrc() : nullptr;
    }
    return nullptr;
}

QanEImageServerFilter* QanEImageServerFilter::FindSrcScanMax(QanEImageServerFilter* filter)
{
    QanEImageServerFilter* f = filter ? AsFilter(filter->GetSrc()) : nullptr;
    while (f) {
        if (f->GetClassID() == kClassScanMax)
            return f;
        f = AsFilter(f->GetSrc());
    }
    return nullptr;
}

QanEImageServerFilter* QanEImageServerFilter::FindSrcUCS(QanEImageServerFilter* filter)
{
    QanEImageServerFilter* f = filter ? AsFilter(filter->GetSrc()) : nullptr;
    while (f) {
        const int32_t id = f->GetClassID();
        if (id == kClassUCS || id == kClassUCS2)
            return f;
        f = AsFilter(f->GetSrc());
    }
    return nullptr;
}

void QanELogISConnectError(const char* file, int line)
{
    QanZDebug::Assert(0, file, line, "IS 接続時エラー", true, 0, nullptr, nullptr);
}
