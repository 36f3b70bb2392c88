#pragma once
// Base of the resizing stages: a buffered filter whose output coordinates are a
// mapping of its source's. The stage's rectangles are its source's mapped with
// MapRectFromSrc; areas asked of it become source areas with MapRectToSrc. Here
// every mapping passes coordinates through; resizing stages override them.
#include <cstdint>

#include "qane/server/QanEImageServerFilterBuffer.h"

class QanERegion;

class QanEISFilterResizeBase : public QanEImageServerFilterBuffer {
public:
    QanEISFilterResizeBase() = default;
    ~QanEISFilterResizeBase() override = default;

    QanZRect GetImageRect() override { return MapRectFromSrc(QanEImageServerFilterBuffer::GetImageRect()); }
    QanZRect GetValidRect() override { return MapRectFromSrc(QanEImageServerFilterBuffer::GetValidRect()); }
    QanZRect GetDefaultCropRect() override
    {
        return MapRectFromSrc(QanEImageServerFilterBuffer::GetDefaultCropRect());
    }

    // Source rectangle to output rectangle.
    virtual QanZRect MapRectFromSrc(const QanZRect& rect) { return rect; }
    // Output rectangle to the source rectangle that delivers it.
    virtual QanZRect MapRectToSrc(const QanZRect& rect) { return rect; }
    // Every point of source through MapPointFromSrc into out (which may be source):
    // 0, or -1 when the copy cannot be made.
    virtual int16_t MapRegionFromSrc(QanERegion& out, const QanERegion& source);
};
