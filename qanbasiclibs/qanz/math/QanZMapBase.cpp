#include "qanbasiclibs/qanz/math/QanZMapBase.h"

#include <algorithm>
#include <vector>

#include "qanbasiclibs/qanz/core/QanZMath.h"
#include "qanbasiclibs/qanz/core/QanZResultCodes.h"
#include "qanbasiclibs/qanz/math/QanZTccbBlockCursor.h"
#include "qanbasiclibs/qanz/tccb/QanZTccb.h"
#include "qanbasiclibs/qanz/tccb/QanZTccbSequential.h"

namespace {

int32_t PlusOne(int32_t v)
{
    return v == INT32_MAX ? v : v + 1;
}

bool Inside(const QanZRect& r, int32_t x, int32_t y)
{
    return x >= r.left && x < r.right && y >= r.top && y < r.bottom;
}

// The points one by one through pair (a point-pair mapping); stops at the first
// failure and returns its code.
template <typename Point, typename Pair>
int16_t EachPoint(Point* out, const Point* in, int32_t count, Pair pair)
{
    for (int32_t i = 0; i < count; ++i) {
        const int16_t status = pair(&out[i], in[i]);
        if (status != 0)
            return status;
    }
    return 0;
}

// A whole-pixel point through map (a real mapping), rounded to whole pixels.
template <typename Map>
int16_t RoundedPoint(int32_t* outX, int32_t* outY, int32_t x, int32_t y, Map map)
{
    double mx = 0.0;
    double my = 0.0;
    const int16_t status = map(&mx, &my, x, y);
    if (status != 0)
        return status;
    *outX = QanZMath::Round(mx);
    *outY = QanZMath::Round(my);
    return 0;
}

} // namespace

int16_t QanZMapBase::MapRect(_QANZRECTW* out, const _QANZRECTW& in, int32_t)
{
    const _QANZVECTOR2 corners[4] = {
        {in.left, in.top}, {in.right, in.top}, {in.right, in.bottom}, {in.left, in.bottom}};
    _QANZVECTOR2 mapped[4];
    for (int i = 0; i < 4; ++i) {
        const int16_t status = MapPointPair(&mapped[i], corners[i]);
        if (status != 0)
            return status;
    }
    out->left = out->right = mapped[0].x;
    out->top = out->bottom = mapped[0].y;
    for (const _QANZVECTOR2& p : mapped) {
        out->left = std::min(out->left, p.x);
        out->right = std::max(out->right, p.x);
        out->top = std::min(out->top, p.y);
        out->bottom = std::max(out->bottom, p.y);
    }
    return 0;
}

int16_t QanZMapBase::MapRectI(QanZRect* out, const QanZRect& in, int32_t flag)
{
    const _QANZRECTW real{static_cast<double>(in.left), static_cast<double>(in.top),
                          static_cast<double>(in.right) - 1.0, static_cast<double>(in.bottom) - 1.0};
    _QANZRECTW mapped;
    const int16_t status = MapRect(&mapped, real, flag);
    if (status != 0)
        return status;
    QanZMath::RectW2Rect(out, mapped, true);
    out->right = PlusOne(out->right);
    out->bottom = PlusOne(out->bottom);
    return 0;
}

int16_t QanZMapBase::MapPointI(int32_t* outX, int32_t* outY, int32_t x, int32_t y)
{
    return RoundedPoint(outX, outY, x, y,
                        [this](double* mx, double* my, double px, double py) { return MapPoint(mx, my, px, py); });
}

int16_t QanZMapBase::MapPoint(double* outX, double* outY, double x, double y)
{
    *outX = x;
    *outY = y;
    return 0;
}

int16_t QanZMapBase::MapPointsI(_QANZPOINT* out, const _QANZPOINT* in, int32_t count)
{
    return EachPoint(out, in, count, [this](_QANZPOINT* o, const _QANZPOINT& i) { return MapPointPairI(o, i); });
}

int16_t QanZMapBase::MapPointPairI(_QANZPOINT* out, const _QANZPOINT& in)
{
    return MapPointI(&out->x, &out->y, in.x, in.y);
}

int16_t QanZMapBase::MapPoints(_QANZVECTOR2* out, const _QANZVECTOR2* in, int32_t count)
{
    return EachPoint(out, in, count, [this](_QANZVECTOR2* o, const _QANZVECTOR2& i) { return MapPointPair(o, i); });
}

int16_t QanZMapBase::MapPointPair(_QANZVECTOR2* out, const _QANZVECTOR2& in)
{
    return MapPoint(&out->x, &out->y, in.x, in.y);
}

int16_t QanZMapBase::InvMapPointI(int32_t* outX, int32_t* outY, int32_t x, int32_t y)
{
    return RoundedPoint(outX, outY, x, y,
                        [this](double* mx, double* my, double px, double py) { return InvMapPoint(mx, my, px, py); });
}

int16_t QanZMapBase::InvMapPoint(double* outX, double* outY, double x, double y)
{
    *outX = x;
    *outY = y;
    return 0;
}

int16_t QanZMapBase::InvMapPointsI(_QANZPOINT* out, const _QANZPOINT* in, int32_t count)
{
    return EachPoint(out, in, count, [this](_QANZPOINT* o, const _QANZPOINT& i) { return InvMapPointPairI(o, i); });
}

int16_t QanZMapBase::InvMapPointPairI(_QANZPOINT* out, const _QANZPOINT& in)
{
    return InvMapPointI(&out->x, &out->y, in.x, in.y);
}

int16_t QanZMapBase::InvMapPoints(_QANZVECTOR2* out, const _QANZVECTOR2* in, int32_t count)
{
    return EachPoint(out, in, count, [this](_QANZVECTOR2* o, const _QANZVECTOR2& i) { return InvMapPointPair(o, i); });
}

int16_t QanZMapBase::InvMapPointPair(_QANZVECTOR2* out, const _QANZVECTOR2& in)
{
    return InvMapPoint(&out->x, &out->y, in.x, in.y);
}

int16_t QanZMapBase::TransformBitmap(QanZTccb* src, const QanZRect* srcRect, QanZTccb* dst, const QanZRect* dstRect)
{
    if (!src)
        return -1;
    QanZRect sourceRect;
    if (srcRect)
        sourceRect = *srcRect;
    else
        src->GetImageRect(&sourceRect);
    if (sourceRect.right - static_cast<int64_t>(sourceRect.left) < 1 ||
        sourceRect.bottom - static_cast<int64_t>(sourceRect.top) < 1)
        return 0;
    if (src->GetPixelSize() != QanZTccb::kPixelBytesBGRA32 ||
        (dst && dst->GetPixelSize() != QanZTccb::kPixelBytesBGRA32))
        return kErrTccbPixelSize;
    // Rewriting an image in place reads from a copy of it.
    QanZTccb* copy = nullptr;
    if (!dst || dst == src) {
        copy = src->Dup();
        if (!copy)
            return -1;
        dst = src;
        src = copy;
    }
    int16_t status = 0;
    QanZRect region;
    if (dstRect)
        region = *dstRect;
    else
        status = MapRectI(&region, sourceRect, 0);
    const int64_t width = static_cast<int64_t>(region.right) - region.left;
    if (status == 0 && width >= 1 && static_cast<int64_t>(region.bottom) - region.top >= 1) {
        std::vector<uint8_t> row;
        try {
            row.resize(static_cast<size_t>(width) * 4);
        } catch (...) {
            status = -1;
        }
        QanZTccbSequential* writer =
            status == 0 ? dst->OpenSequential(region, true, 0, false, QanZTccbSequential::kOpCopy, nullptr, nullptr)
                        : nullptr;
        if (status == 0 && !writer)
            status = kErrTccbNoReader;
        if (writer) {
            for (size_t i = 0; i < row.size(); i += 4) {
                row[i] = row[i + 1] = row[i + 2] = 0;
                row[i + 3] = 255;
            }
            // The container reads any position; positions outside the source image
            // count as unreadable.
            QanZRect image;
            src->GetImageRect(&image);
            QanZTccbBlockCursor cursor(src);
            for (int64_t y = region.top; y < region.bottom && status == 0; ++y) {
                for (int64_t x = 0; x < width; ++x) {
                    uint8_t* pixel = row.data() + x * 4;
                    int32_t sx = 0;
                    int32_t sy = 0;
                    if (InvMapPointI(&sx, &sy, static_cast<int32_t>(region.left + x), static_cast<int32_t>(y)) != 0 ||
                        !Inside(image, sx, sy) || cursor.GetPixel(sx, sy, pixel) != 0)
                        pixel[3] = 0;
                }
                status = writer->WriteLine(row.data());
            }
            const int16_t closed = dst->CloseSequential(writer);
            if (status == 0)
                status = closed;
        }
    }
    if (copy)
        copy->DeleteSelf();
    return status;
}
