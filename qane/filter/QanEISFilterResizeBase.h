#pragma once
// Base of the stages whose output geometry is a mapping of their source's:
// resizing, block sums, pyramid, zoom and 2:1 stages. A stage states how one
// rectangle and one point map in each direction; the base answers every geometric
// question of the image-server protocol through them and hands its source the
// region it covers, mapped to source coordinates. The base mappings pass
// coordinates through.
#include <cstdint>

#include "qane/server/QanEImageServerFilterBuffer.h"

class QanERegion;

class QanEISFilterResizeBase : public QanEImageServerFilterBuffer {
public:
    QanEISFilterResizeBase() = default;
    ~QanEISFilterResizeBase() override = default;

    // The plain filter's rectangles through ResizeRectFromSrc; an empty one is
    // returned unmapped.
    QanZRect GetImageRect() override;
    QanZRect GetValidRect() override;
    QanZRect GetDefaultCropRect() override;
    // Hands the source this stage's region (without one, the outline of its image
    // rectangle), grown by one pixel, mapped to source coordinates and grown by
    // (dx, dy); the source's SetRegion result, -1 without a source.
    int16_t SetRegionToSrc(int32_t dx, int32_t dy) override;
    _QANZVECTOR2* MapPointFromSrc(_QANZVECTOR2* out, const _QANZVECTOR2* point) override;
    _QANZVECTOR2* MapPointToSrc(_QANZVECTOR2* out, const _QANZVECTOR2* point) override;

    // Source rectangle to output rectangle; image and valid are the source-side
    // rectangles, context for stages that need them.
    virtual QanZRect ResizeRectFromSrc(const QanZRect& rect, const QanZRect& image, const QanZRect& valid);
    // Output rectangle to the source rectangle that delivers it; image and valid
    // are this stage's rectangles.
    virtual QanZRect ResizeRectToSrc(const QanZRect& rect, const QanZRect& image, const QanZRect& valid);
    virtual _QANZVECTOR2 ResizePointFromSrc(const _QANZVECTOR2& point) { return point; }
    // Every polygon point through ResizePointToSrc into out; a region of fewer
    // than three points gives an empty one.
    virtual void ResizeRegionToSrc(QanERegion& out, const QanERegion& region);
    virtual _QANZVECTOR2 ResizePointToSrc(const _QANZVECTOR2& point) { return point; }

    // ResizeRectToSrc with this stage's own image and valid rectangles.
    QanZRect RectToSrc(const QanZRect& rect) { return ResizeRectToSrc(rect, GetImageRect(), GetValidRect()); }
};
