#include "qanbasiclibs/qanz/drawing/QanZDrawPixels.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <new>
#include <numeric>
#include <vector>

#include "qanbasiclibs/qanz/tccb/QanZSegmentDistance.h"
#include "qanbasiclibs/qanz/tccb/QanZTccb.h"

namespace {

// Composition of one pixel with channels of max (255 or 65535), bits per channel apart.
template <class Word, uint32_t Bits>
Word Compose(Word pixel, Word colour)
{
    constexpr uint64_t kMax = (uint64_t{1} << Bits) - 1;
    auto channel = [](Word v, int32_t i) { return static_cast<uint64_t>((v >> (Bits * i)) & kMax); };
    const uint64_t a = channel(colour, 3);
    const uint64_t b = channel(pixel, 3);
    if (a == kMax || b == 0)
        return colour;
    if (a == 0)
        return pixel;
    Word out = 0;
    if (b == kMax) {
        for (int32_t i = 0; i < 3; ++i)
            out |= static_cast<Word>((channel(colour, i) * a + channel(pixel, i) * (kMax - a)) / kMax) << (Bits * i);
        return out | static_cast<Word>(kMax << (Bits * 3));
    }
    const uint64_t c = kMax * a;
    const uint64_t d = (kMax - a) * b;
    for (int32_t i = 0; i < 3; ++i)
        out |= static_cast<Word>((channel(colour, i) * c + channel(pixel, i) * d) / (c + d)) << (Bits * i);
    return out | static_cast<Word>(((c + d) / kMax) << (Bits * 3));
}

} // namespace

uint32_t QanZComposePixel32(uint32_t pixel, uint32_t colour)
{
    return Compose<uint32_t, 8>(pixel, colour);
}

uint64_t QanZComposePixel64(uint64_t pixel, uint64_t colour)
{
    return Compose<uint64_t, 16>(pixel, colour);
}

int16_t QanZFillSpan32(QanZTccb* tccb, const QanZPoint& start, int32_t length, const void* colour)
{
    if (!tccb || !colour || tccb->GetPixelSize() != 4)
        return -1;
    if (length <= 0)
        return 0;
    const int64_t end = static_cast<int64_t>(start.x) + length;
    const int32_t blockWidth = tccb->GetBlockWidth();
    const int32_t row = tccb->GetBlockRow(start.y);
    const int64_t top = static_cast<int64_t>(row) * tccb->GetBlockHeight();
    int64_t x = start.x;
    while (x < end && x <= INT32_MAX) {
        const int32_t column = tccb->GetBlockColumn(static_cast<int32_t>(x));
        const int64_t left = static_cast<int64_t>(column) * blockWidth;
        const int64_t stop = std::min(end, left + blockWidth);
        QanZTccbPixelBlock block;
        int16_t result = tccb->LockBlock(&block, column, row, false);
        if (result != 0)
            return result;
        uint8_t* p = block.m_pData + ((start.y - top) * blockWidth + (x - left)) * 4;
        for (int64_t i = x; i < stop; ++i, p += 4)
            std::memcpy(p, colour, 4);
        result = tccb->UnlockBlock(&block, true);
        if (result != 0)
            return result;
        x = stop;
    }
    tccb->ExtendImageRect(start.x, start.y, static_cast<int32_t>(std::min<int64_t>(end, INT32_MAX)), start.y + 1);
    return 0;
}

int16_t QanZDrawThickLine(QanZTccb* tccb, const _QANZVECTOR2& from, const _QANZVECTOR2& to, const void* pixel,
                          double width)
{
    if (!tccb || !pixel)
        return -1;
    QanZPenSegment segment(QanZPointD{from.x, from.y}, QanZPointD{to.x, to.y});
    const double dx = to.x - from.x;
    const double dy = to.y - from.y;
    const double longer = std::max(std::fabs(dx), std::fabs(dy));
    // Far beyond any image: nothing a pixel loop could reach.
    if (!std::isfinite(longer) || longer > 1e6)
        return -1;
    const int32_t steps = static_cast<int32_t>(std::floor(longer));
    QanZPoint previous;
    bool hasPrevious = false;
    for (int32_t i = 0; i <= steps + 1; ++i) {
        // Every step along the longer axis, then the end point.
        const double t = i <= steps && longer > 0 ? i / longer : 1.0;
        const QanZPoint centre(static_cast<int32_t>(std::floor(from.x + dx * t + 0.5)),
                               static_cast<int32_t>(std::floor(from.y + dy * t + 0.5)));
        if (hasPrevious && centre.x == previous.x && centre.y == previous.y)
            continue;
        const int16_t result =
            tccb->PaintPenDab(centre.x, centre.y, segment, pixel, width, hasPrevious ? &previous : nullptr);
        if (result != 0)
            return result;
        previous = centre;
        hasPrevious = true;
    }
    return 0;
}

int16_t QanZGetPolygonBoundRect(QanZRectW* out, const _QANZVECTOR2* points, int32_t count)
{
    if (!out || !points || count < 2)
        return -1;
    double x0 = points[0].x, x1 = points[0].x, y0 = points[0].y, y1 = points[0].y;
    for (int32_t i = 1; i < count; ++i) {
        x0 = std::min(x0, points[i].x);
        x1 = std::max(x1, points[i].x);
        y0 = std::min(y0, points[i].y);
        y1 = std::max(y1, points[i].y);
    }
    if (!(x1 - x0 > 1e-10) || !(y1 - y0 > 1e-10))
        return -1;
    out->left = x0;
    out->top = y0;
    out->right = x1;
    out->bottom = y1;
    return 0;
}

int16_t QanZLayoutImages(QanZPoint* positions, QanZTccb* const* images, int32_t count, int32_t step)
{
    if (count <= 0)
        return 0;
    if (!positions || !images)
        return -1;
    try {
        struct Item {
            int32_t width;
            int32_t height;
        };
        std::vector<Item> items(static_cast<size_t>(count));
        int32_t widest = 0;
        for (int32_t i = 0; i < count; ++i) {
            QanZRect r;
            if (images[i])
                images[i]->GetImageRect(&r);
            items[static_cast<size_t>(i)] = Item{r.right - r.left, r.bottom - r.top};
            widest = std::max(widest, r.right - r.left);
        }
        const int64_t unit = std::max(step, 1);
        const int64_t rowWidth = (widest + unit - 1) / unit * unit;
        std::vector<int32_t> order(static_cast<size_t>(count));
        std::iota(order.begin(), order.end(), 0);
        std::stable_sort(order.begin(), order.end(), [&](int32_t a, int32_t b) {
            const Item& p = items[static_cast<size_t>(a)];
            const Item& q = items[static_cast<size_t>(b)];
            return p.height != q.height ? p.height > q.height : p.width > q.width;
        });
        std::vector<bool> placed(static_cast<size_t>(count), false);
        int32_t left = count;
        int64_t y = 0;
        while (left > 0) {
            int64_t x = 0;
            int32_t rowHeight = 0;
            for (int32_t index : order) {
                const Item& item = items[static_cast<size_t>(index)];
                if (placed[static_cast<size_t>(index)] || x + item.width > rowWidth)
                    continue;
                positions[index] = QanZPoint(static_cast<int32_t>(x), static_cast<int32_t>(y));
                placed[static_cast<size_t>(index)] = true;
                --left;
                x += item.width;
                rowHeight = std::max(rowHeight, item.height);
            }
            y += rowHeight;
        }
        return 0;
    } catch (const std::bad_alloc&) {
        return -1;
    }
}
