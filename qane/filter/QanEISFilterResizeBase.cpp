#include "qane/filter/QanEISFilterResizeBase.h"

#include "qane/engine/QanE.h"
#include "qane/filter/QanERegion.h"

QanZRect QanEISFilterResizeBase::GetImageRect()
{
    const QanZRect image = QanEImageServerFilterBuffer::GetImageRect();
    if (image.IsEmpty())
        return image;
    return ResizeRectFromSrc(image, image, QanEImageServerFilterBuffer::GetValidRect());
}

QanZRect QanEISFilterResizeBase::GetValidRect()
{
    const QanZRect valid = QanEImageServerFilterBuffer::GetValidRect();
    if (valid.IsEmpty())
        return valid;
    return ResizeRectFromSrc(valid, QanEImageServerFilterBuffer::GetImageRect(), valid);
}

QanZRect QanEISFilterResizeBase::GetDefaultCropRect()
{
    const QanZRect crop = QanEImageServerFilterBuffer::GetDefaultCropRect();
    if (crop.IsEmpty())
        return crop;
    return ResizeRectFromSrc(crop, QanEImageServerFilterBuffer::GetImageRect(), crop);
}

QanZRect QanEISFilterResizeBase::ResizeRectFromSrc(const QanZRect& rect, const QanZRect&, const QanZRect&)
{
    return rect;
}

QanZRect QanEISFilterResizeBase::ResizeRectToSrc(const QanZRect& rect, const QanZRect&, const QanZRect&)
{
    return rect;
}

_QANZVECTOR2* QanEISFilterResizeBase::MapPointFromSrc(_QANZVECTOR2* out, const _QANZVECTOR2* point)
{
    *out = ResizePointFromSrc(*point);
    return out;
}

_QANZVECTOR2* QanEISFilterResizeBase::MapPointToSrc(_QANZVECTOR2* out, const _QANZVECTOR2* point)
{
    *out = ResizePointToSrc(*point);
    return out;
}

void QanEISFilterResizeBase::ResizeRegionToSrc(QanERegion& out, const QanERegion& region)
{
    QanZPolygon2 points;
    out.Clear();
    if (region.GetPolygon(&points) != 0)
        return;
    const int32_t n = points.GetCount();
    for (int32_t i = 0; i < n; ++i)
        points.SetAt(i, ResizePointToSrc(points.GetAt(i)));
    out.SetPolygon(&points);
}

int16_t QanEISFilterResizeBase::SetRegionToSrc(int32_t dx, int32_t dy)
{
    if (!m_pSrc)
        return -1;
    QanERegion region;
    if (QanE::IsRegionEnabled() && HasRegion())
        GetRegion(region);
    else
        QanERegion::SetRect(region, GetImageRect());
    region.Expand(region, 1.0, 1.0);
    QanERegion mapped;
    ResizeRegionToSrc(mapped, region);
    if (mapped.GetPointNum() < 3 || mapped.Expand(mapped, dx, dy) != 0)
        return m_pSrc->SetRegion(nullptr);
    return m_pSrc->SetRegion(&mapped);
}
