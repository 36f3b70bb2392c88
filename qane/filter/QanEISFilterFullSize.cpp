#include "qane/filter/QanEISFilterFullSize.h"

#include <algorithm>
#include <cstring>

#include "qanbasiclibs/qanz/core/QanZProgress.h"

QanZRect QanEISFilterFullSize::GetValidRect()
{
    switch (m_nMode) {
    case 0:
        return QanEImageServerFilter::GetImageRect();
    case 1: {
        const QanZRect image = QanEImageServerFilter::GetImageRect();
        QanZRect r(std::max(m_Rect.left, image.left), std::max(m_Rect.top, image.top),
                   std::min(m_Rect.right, image.right), std::min(m_Rect.bottom, image.bottom));
        if (r.IsEmpty())
            r = QanZRect();
        return r;
    }
    case 2:
        return QanEImageServerFilter::GetDefaultCropRect();
    default:
        return QanEImageServerFilter::GetValidRect();
    }
}

int16_t QanEISFilterFullSize::SetRect(const QanZRect& rect, int32_t reduction)
{
    if (reduction < 1)
        return -10001;
    m_Rect = rect;
    if (reduction != 1) {
        const int32_t h = reduction / 2;
        auto scale = [&](int32_t v) { return static_cast<int32_t>((static_cast<int64_t>(v) + h) / reduction); };
        m_Rect = QanZRect(scale(rect.left), scale(rect.top), scale(rect.right), scale(rect.bottom));
    }
    return 0;
}

int16_t QanEISFilterFullSize::GetCacheManKey(QanZCacheManKey* key, QanZCacheManKey* secondKey, QanZRect* rect)
{
    const int16_t result = GetSrcCacheManKey(key, secondKey, rect);
    if (result != 0 || !key)
        return result;
    QanZCacheManKey own;
    own.AddInt(kClassId);
    own.AddInt(m_nMode);
    own.AddInt(m_Rect.left);
    own.AddInt(m_Rect.top);
    own.AddInt(m_Rect.right);
    own.AddInt(m_Rect.bottom);
    // The valid rectangle alone changes: the area key stays the source's.
    MixOwnKey(own, key, nullptr, nullptr);
    return 0;
}

// --- Pass-through -------------------------------------------------------------------

int16_t QanEISFilterNop::OpenSequentialRead(const QanZRect* area, QanZProgress* progress)
{
    m_CheckUnlockMiss.Check(2, "QanEISFilterNop::OpenSequentialRead() On Enter", 0, 0);
    const int16_t result = QanEISFilterNxNBase::OpenSequentialRead(area, progress);
    if (result != 0) {
        m_CheckUnlockMiss.Check(2, "QanEISFilterNop::OpenSequentialRead() On Error", result,
                                progress && progress->IsCancelled() ? 1 : 0);
        if (result < 0)
            QANE_REPORT(result, "QanEISFilterNop::OpenSequentialRead");
    }
    return result;
}

int16_t QanEISFilterNop::CloseSequentialRead()
{
    const int16_t result = QanEISFilterNxNBase::CloseSequentialRead();
    m_CheckUnlockMiss.Check(2, "QanEISFilterNop::CloseSequentialRead()", result, CheckCancel() ? 1 : 0);
    return result;
}

int16_t QanEISFilterNop::GetCacheManKey(QanZCacheManKey* key, QanZCacheManKey* secondKey, QanZRect* rect)
{
    return GetSrcCacheManKey(key, secondKey, rect);
}

int16_t QanEISFilterNop::StartFiltering(int32_t* rx, int32_t* ry, int32_t)
{
    *rx = 0;
    *ry = 1;
    return 0;
}

int16_t QanEISFilterNop::FilteringLine(uint8_t* dst, RowTable rows, int32_t width, int32_t*, int32_t, int32_t,
                                       const QanEFilterPosition&)
{
    if (dst)
        std::memcpy(dst, rows[0], static_cast<size_t>(width) * GetBytesPerPixel());
    return 0;
}
