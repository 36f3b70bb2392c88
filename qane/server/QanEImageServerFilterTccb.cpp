#include "qane/server/QanEImageServerFilterTccb.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "qanbasiclibs/qanz/core/QanZMath.h"
#include "qanbasiclibs/qanz/tccb/QanZTccb.h"
#include "qanbasiclibs/qanz/tccb/QanZTccbSequential.h"

QanEImageServerFilterTccb::~QanEImageServerFilterTccb()
{
    ReleaseBitmap();
}

void QanEImageServerFilterTccb::ReleaseBitmap()
{
    if (!m_pResult)
        return;
    if (m_pReader) {
        m_pResult->CloseSequential(m_pReader);
        m_pReader = nullptr;
    }
    m_pResult->DeleteSelf();
    m_pResult = nullptr;
}

QanZRect* QanEImageServerFilterTccb::MapRectFromSrc(QanZRect* out, const QanZRect& rect, const QanZRect&,
                                                    const QanZRect&)
{
    *out = rect;
    return out;
}

QanZRect* QanEImageServerFilterTccb::MapRectToSrc(QanZRect* out, const QanZRect& rect, const QanZRect&,
                                                  const QanZRect&)
{
    *out = rect;
    return out;
}

QanZRect QanEImageServerFilterTccb::Mapped(QanZRect source)
{
    if (source.IsEmpty() || !m_pSrc)
        return source;
    const QanZRect image = QanEImageServerFilter::GetImageRect();
    const QanZRect valid = QanEImageServerFilter::GetValidRect();
    QanZRect out;
    MapRectFromSrc(&out, source, image, valid);
    return out;
}

QanZRect QanEImageServerFilterTccb::GetImageRect()
{
    return Mapped(QanEImageServerFilter::GetImageRect());
}

QanZRect QanEImageServerFilterTccb::GetValidRect()
{
    return Mapped(QanEImageServerFilter::GetValidRect());
}

QanZRect QanEImageServerFilterTccb::GetDefaultCropRect()
{
    return Mapped(QanEImageServerFilter::GetDefaultCropRect());
}

int16_t QanEImageServerFilterTccb::ReadSrcTccb(const QanZRect& area, QanZProgress* progress, bool useRead)
{
    if (!m_pSrc)
        return -1;
    const QanZRect image = m_pSrc->GetImageRect();
    const QanZRect valid = m_pSrc->GetValidRect();
    QanZRect srcArea;
    MapRectToSrc(&srcArea, area, image, valid);
    QanZRect read;
    int16_t result = m_pSrc->OpenTccbRead(&srcArea, progress, useRead ? &read : nullptr);
    if (result != 0)
        return result;
    QanZTccb* bitmap = m_pSrc->GetTccbReadBitmap();
    result = -1;
    if (bitmap) {
        ReleaseBitmap();
        QanZRect target = area;
        if (useRead)
            MapRectFromSrc(&target, read, image, valid);
        m_pResult = MakeUpTccb(bitmap, target, image, valid);
        if (m_pResult)
            result = 0;
    }
    m_pSrc->CloseTccbRead();
    return result;
}

int16_t QanEImageServerFilterTccb::OpenTccbRead(const QanZRect* area, QanZProgress* progress, QanZRect* available)
{
    const QanZRect rect = area ? *area : GetValidRect();
    return ReadSrcTccb(rect, progress, available != nullptr);
}

int16_t QanEImageServerFilterTccb::CloseTccbRead()
{
    ReleaseBitmap();
    return 0;
}

int16_t QanEImageServerFilterTccb::OpenSequentialRead(const QanZRect* area, QanZProgress* progress)
{
    m_TccbFilterLock.ExLock(QANZ_HERE);
    const QanZRect rect = area ? *area : GetValidRect();
    int16_t result = ReadSrcTccb(rect, progress, false);
    if (result == 0) {
        m_pReader = rect.IsEmpty() ? nullptr : m_pResult->OpenSequential(rect, false, 0, false, 17, nullptr, nullptr);
        if (!m_pReader)
            result = -1;
    }
    if (result != 0) {
        m_TccbFilterLock.ExUnlock();
        return QANE_REPORT(result, "QanEImageServerFilterTccb::OpenSequentialRead");
    }
    m_rcArea = rect;
    return 0;
}

int16_t QanEImageServerFilterTccb::GetLine(void* row)
{
    if (!m_pReader)
        return -1;
    const uint8_t* line = m_pReader->ReadLine();
    if (!line)
        return -1;
    if (!row)
        return 0;
    const int32_t width = m_rcArea.right - m_rcArea.left;
    const int32_t cell = m_pResult->GetPixelSize();
    if (GetBitsPerPixel() == 48 && cell == 8 && m_bStore48As64) {
        const uint16_t* in = reinterpret_cast<const uint16_t*>(line);
        uint16_t* out = static_cast<uint16_t*>(row);
        for (int32_t i = 0; i < width; ++i)
            std::memcpy(out + 3 * i, in + 4 * i, 6);
    } else {
        std::memcpy(row, line, static_cast<size_t>(width) * cell);
    }
    return 0;
}

int16_t QanEImageServerFilterTccb::CloseSequentialRead()
{
    int16_t result = -1;
    if (m_pReader) {
        ReleaseBitmap();
        result = 0;
        m_TccbFilterLock.ExUnlock();
    }
    CloseTccbRead();
    return result;
}

_QANZVECTOR2* QanEImageServerFilterTccb::MapPoint(_QANZVECTOR2* out, const _QANZVECTOR2* point, bool fromSrc)
{
    // Rounded and saturated, the box one pixel around the point kept in range.
    const int32_t x = std::clamp(QanZMath::SaturateToInt32(std::floor(point->x + 0.5)), INT32_MIN + 1, INT32_MAX - 1);
    const int32_t y = std::clamp(QanZMath::SaturateToInt32(std::floor(point->y + 0.5)), INT32_MIN + 1, INT32_MAX - 1);
    const QanZRect box(x - 1, y - 1, x + 1, y + 1);
    const QanZRect image = m_pSrc ? m_pSrc->GetImageRect() : QanZRect();
    const QanZRect valid = m_pSrc ? m_pSrc->GetValidRect() : QanZRect();
    QanZRect mapped;
    if (fromSrc)
        MapRectFromSrc(&mapped, box, image, valid);
    else
        MapRectToSrc(&mapped, box, image, valid);
    out->x = (static_cast<double>(mapped.left) + mapped.right) * 0.5;
    out->y = (static_cast<double>(mapped.top) + mapped.bottom) * 0.5;
    return out;
}

_QANZVECTOR2* QanEImageServerFilterTccb::MapPointFromSrc(_QANZVECTOR2* out, const _QANZVECTOR2* point)
{
    return MapPoint(out, point, true);
}

_QANZVECTOR2* QanEImageServerFilterTccb::MapPointToSrc(_QANZVECTOR2* out, const _QANZVECTOR2* point)
{
    return MapPoint(out, point, false);
}
