#pragma once
// Plane-to-plane coordinate map with a forward and an inverse direction. A derived
// map supplies the two double-precision point maps, either in the scalar or in the
// pair form; the base derives integer points, arrays, rectangles and the resampling
// of an image through the map from them. The base itself is the identity.
//
// Every operation answers a 16-bit status, 0 for success.
#include <cstdint>

#include "qanbasiclibs/qanz/core/QanZRect.h"
#include "qanbasiclibs/qanz/math/QanZVector.h"

class QanZTccb;

class QanZMapBase {
public:
    QanZMapBase() = default;
    virtual ~QanZMapBase() = default;

    // Bounding box of the four mapped corners (left, top), (right, top), (right,
    // bottom), (left, bottom); the first failing corner's status. The flag is for
    // derived maps.
    virtual int16_t MapRect(_QANZRECTW* out, const _QANZRECTW& in, int32_t flag);
    // (left, top, right - 1, bottom - 1) through MapRect, rounded outwards, right
    // and bottom + 1.
    virtual int16_t MapRectI(QanZRect* out, const QanZRect& in, int32_t flag);
    // MapPoint with each result rounded half up and saturated.
    virtual int16_t MapPointI(int32_t* outX, int32_t* outY, int32_t x, int32_t y);
    virtual int16_t MapPoint(double* outX, double* outY, double x, double y);
    // MapPointPairI for each; the first failure's status, later outputs untouched.
    virtual int16_t MapPointsI(_QANZPOINT* out, const _QANZPOINT* in, int32_t count);
    virtual int16_t MapPointPairI(_QANZPOINT* out, const _QANZPOINT& in);
    virtual int16_t MapPoints(_QANZVECTOR2* out, const _QANZVECTOR2* in, int32_t count);
    virtual int16_t MapPointPair(_QANZVECTOR2* out, const _QANZVECTOR2& in);
    virtual int16_t InvMapPointI(int32_t* outX, int32_t* outY, int32_t x, int32_t y);
    virtual int16_t InvMapPoint(double* outX, double* outY, double x, double y);
    virtual int16_t InvMapPointsI(_QANZPOINT* out, const _QANZPOINT* in, int32_t count);
    virtual int16_t InvMapPointPairI(_QANZPOINT* out, const _QANZPOINT& in);
    virtual int16_t InvMapPoints(_QANZVECTOR2* out, const _QANZVECTOR2* in, int32_t count);
    virtual int16_t InvMapPointPair(_QANZVECTOR2* out, const _QANZVECTOR2& in);
    // Resamples the source (4-byte pixels) through the map into the destination,
    // nearest pixel at the rounded inverse position. Source rectangle: srcRect or the
    // source's image rectangle; destination null or the source itself: the image is
    // rewritten from a copy of itself; destination region: dstRect or the mapped
    // source rectangle. A pixel whose inverse position fails or lies outside the
    // source image gets alpha 0 and keeps the colour bytes of the pixel above it.
    // 0 (also for empty rectangles), -10402 for other pixel sizes, -10409 when the
    // row writer cannot be opened, -1 without memory, else the failing code.
    virtual int16_t TransformBitmap(QanZTccb* src, const QanZRect* srcRect, QanZTccb* dst, const QanZRect* dstRect);
};
