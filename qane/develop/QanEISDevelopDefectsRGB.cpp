// Listed-defect repair of BGR48 lines (layered sensors): averages of good
// neighbours, a direction-weighted interpolation in the cube-root domain and, for
// the lower layers of the Zaroduz layout, an estimate from the ratio to the top
// layer. Mode-3 values live on a 14-bit scale.
#include <algorithm>
#include <cstdlib>

#include "qane/develop/QanEISDevelopDefects.h"

namespace {

using Rows = QanEISDevelopDefects::Rows;

constexpr int32_t k14Bit = 16383;

// A position counts when its sensor site is good and the ring holds it.
bool Usable(const QanZPixelDefects& list, const Rows& rows, int32_t xi, int32_t dy)
{
    return rows.Readable(xi, dy) && !list.IsDefect(rows.x0 + xi, rows.y + dy);
}

// Cube root on the 14-bit scale; values beyond the table are read at its end.
int32_t CubeRoot(const QanZPixelDefects& list, int32_t v)
{
    const int32_t n = list.m_CubeRootTable.GetValidCount();
    if (!list.m_CubeRootTable.m_Data || n < 1)
        return v;
    return list.m_CubeRootTable.m_Data[std::clamp(v, 0, n - 1)];
}

// The binomial weight of offset (ox, oy), both within -2 .. 2.
int64_t Weight(const QanZPixelDefects& list, int32_t ox, int32_t oy)
{
    static constexpr int64_t kRow[5] = {1, 4, 6, 4, 1};
    if (const int64_t* row = list.m_Kernel.GetHeight() == 5 ? list.m_Kernel.m_Rows.m_Data[oy + 2].m_Data : nullptr)
        return row[ox + 2];
    return kRow[ox + 2] * kRow[oy + 2];
}

// Eight directions and, per direction, three pairs of (column, row) offsets whose
// differences tell how smooth the image runs along it (step 1).
constexpr int32_t kDir[8][2] = {{1, 0}, {1, -1}, {0, -1}, {-1, -1}, {-1, 0}, {-1, 1}, {0, 1}, {1, 1}};
constexpr int32_t kPattern[8][6][2] = {
    {{1, 0}, {-1, 0}, {1, -1}, {0, -1}, {1, 1}, {0, 1}},     {{1, -1}, {-1, 1}, {0, -2}, {-1, -1}, {2, 0}, {1, 1}},
    {{0, -1}, {0, 1}, {-1, -1}, {-1, 0}, {1, -1}, {1, 0}},   {{-1, -1}, {1, 1}, {-2, 0}, {-1, 1}, {0, -2}, {1, -1}},
    {{-1, 0}, {1, 0}, {-1, 1}, {0, 1}, {-1, -1}, {0, -1}},   {{-1, 1}, {1, -1}, {0, 2}, {1, 1}, {-2, 0}, {-1, -1}},
    {{0, 1}, {0, -1}, {1, 1}, {1, 0}, {-1, 1}, {-1, 0}},     {{1, 1}, {-1, -1}, {2, 0}, {1, -1}, {0, 2}, {-1, 1}},
};

} // namespace

namespace QanEDefectsRGB {

int16_t Average(uint16_t* pixel, const QanZPixelDefects& list, const Rows& rows, int32_t xi, int32_t channel,
                int32_t step)
{
    int64_t sum[3] = {0, 0, 0};
    int32_t count = 0;
    auto take = [&](int32_t dx, int32_t dy) {
        if (!Usable(list, rows, xi + dx, dy))
            return;
        for (int32_t c = 0; c < 3; ++c)
            if (channel < 0 || c == channel)
                sum[c] += rows.At(xi + dx, dy, c);
        ++count;
    };
    for (int32_t dy = -step; dy <= step; dy += step)
        for (int32_t dx = -step; dx <= step; dx += step)
            take(dx, dy);
    // Along the row first; a wider search never leaves the ring (Usable).
    for (int32_t d = 2; count < 4 && d < rows.width; d += step) {
        take(d, 0);
        take(-d, 0);
        if (count > 3)
            break;
        take(d, -step);
        take(d, step);
        take(-d, -step);
        take(-d, step);
    }
    if (count == 0)
        return -1;
    for (int32_t c = 0; c < 3; ++c)
        if (channel < 0 || c == channel)
            pixel[c] = static_cast<uint16_t>(sum[c] / count);
    return 0;
}

int16_t DirectionWeighted(uint16_t* pixel, const QanZPixelDefects& list, const Rows& rows, int32_t xi,
                          int32_t channel, int32_t reachX, int32_t reachY)
{
    const int32_t step = reachX > 1 || reachY > 1 ? 2 : 1;
    // The patterns stay within the list's radii and the ring.
    const int32_t e = std::min({list.m_HalfWidth, list.m_HalfHeight, rows.margin, rows.maxRow});
    int64_t w[8];
    for (int32_t t = 0; t < 8; ++t) {
        _QANZPOINT in[6], out[6];
        for (int32_t i = 0; i < 6; ++i)
            in[i] = {step * kPattern[t][i][0], step * kPattern[t][i][1]};
        w[t] = 0;
        if (list.FindPattern(xi, rows.y, rows.x0, out, in, 6, 2, -e, e) != 0)
            continue;
        int64_t g = 1;
        for (int32_t p = 0; p < 3; ++p) {
            const int32_t a = rows.At(out[2 * p].x, out[2 * p].y - list.m_HalfHeight, channel);
            const int32_t b = rows.At(out[2 * p + 1].x, out[2 * p + 1].y - list.m_HalfHeight, channel);
            g += std::abs(CubeRoot(list, b) - CubeRoot(list, a));
        }
        w[t] = (int64_t{1} << 32) / (g * g);
    }
    int64_t sw = 0, sv = 0;
    int32_t count = 0;
    for (int32_t m = 1; m <= 2; ++m) {
        for (int32_t t = 0; t < 8; ++t) {
            if (w[t] == 0)
                continue;
            const int32_t ox = m * kDir[t][0], oy = m * kDir[t][1];
            if (!Usable(list, rows, xi + step * ox, step * oy))
                continue;
            const int64_t weight = w[t] * Weight(list, ox, oy);
            sw += weight;
            sv += weight * rows.At(xi + step * ox, step * oy, channel);
            ++count;
        }
        if (count > 3)
            break;
    }
    if (sw < 1 || count == 0)
        return -1;
    pixel[channel] = static_cast<uint16_t>(std::clamp<int64_t>((sv + sw / 2) / sw, 0, k14Bit));
    return 0;
}

int16_t LayerRatio(uint16_t* pixel, const QanZPixelDefects& list, const QanZPixelDefects& top, const Rows& rows,
                   int32_t xi, int32_t channel)
{
    const int32_t x = rows.x0 + xi;
    const int32_t bx = (x & ~1) - rows.x0;
    const int32_t by = (rows.y & 1) == 0 ? 0 : -1;
    // The sum of value 0 over a 2×2 block, false when the ring lacks it or the top
    // layer lists one of its sites.
    auto block = [&](int32_t cx, int32_t cy, int64_t* sum) {
        *sum = 0;
        for (int32_t j = 0; j < 2; ++j)
            for (int32_t i = 0; i < 2; ++i) {
                if (!rows.Readable(cx + i, cy + j) || top.IsDefect(rows.x0 + cx + i, rows.y + cy + j))
                    return false;
                *sum += rows.At(cx + i, cy + j, 0);
            }
        return true;
    };
    int64_t s;
    if (!block(bx, by, &s))
        return -1;
    static constexpr int32_t kSteps[8][2] = {{2, 0}, {2, -2}, {0, -2}, {-2, -2}, {-2, 0}, {-2, 2}, {0, 2}, {2, 2}};
    int64_t ratio = 0, d1 = 0, d2 = 0;
    int32_t n = 0;
    for (const auto& d : kSteps) {
        const int32_t cx = bx + d[0], cy = by + d[1];
        int64_t t;
        if (list.IsDefect(rows.x0 + cx, rows.y + cy) || !block(cx, cy, &t))
            continue;
        const int32_t e = rows.At(cx, cy, channel);
        ratio += (static_cast<int64_t>(e) * 4096 + 4096) / (t + 1);
        const int32_t m = static_cast<int32_t>(std::clamp<int64_t>((t + 2) / 4 - 1, 0, k14Bit));
        const int64_t dev = std::abs(CubeRoot(list, m) - CubeRoot(list, e));
        d1 += dev;
        d2 += dev * dev;
        ++n;
    }
    if (n < 5)
        return -1;
    const int64_t mean = (d1 + n / 2) / n;
    const int64_t var = (d2 + n / 2) / n - mean * mean;
    if (var >= (channel == 2 ? 110000 : 12000))
        return -1;
    const int64_t v = ((s * ratio + n / 2) / n) >> 12;
    pixel[channel] = static_cast<uint16_t>(std::clamp<int64_t>(v, 0, k14Bit));
    return 0;
}

} // namespace QanEDefectsRGB

namespace {

// One value of one point of a value list, by the list's mode.
int16_t CorrectValue(uint16_t* pixel, const QanZPixelDefects& list, const QanZPixelDefects& top, const Rows& rows,
                     int32_t xi, int32_t channel)
{
    using namespace QanEDefectsRGB;
    const int32_t halfStep = channel == 0 ? 1 : 2;
    switch (list.m_Mode) {
    case 1:
        return Average(pixel, list, rows, xi, channel, halfStep);
    case 2:
        if (DirectionWeighted(pixel, list, rows, xi, channel, list.m_StepX, list.m_StepY) == 0)
            return 0;
        return Average(pixel, list, rows, xi, channel, halfStep);
    case 3:
        if (channel != 0) {
            if (list.m_StepX == 2 && LayerRatio(pixel, list, top, rows, xi, channel) == 0)
                return 0;
            if (DirectionWeighted(pixel, list, rows, xi, channel, 2, 2) == 0)
                return 0;
        } else if (DirectionWeighted(pixel, list, rows, xi, channel, 1, 1) == 0) {
            return 0;
        }
        return Average(pixel, list, rows, xi, channel, halfStep);
    default:
        return Average(pixel, list, rows, xi, channel, 1);
    }
}

// Every point of the row that the line holds, through repair; 1, 0 or -1.
template <class Repair>
int16_t ForRowPoints(const QanZPixelDefects& list, const Rows& rows, Repair repair)
{
    const int32_t count = list.GetRowCount(rows.y);
    if (count < 1)
        return 1;
    int16_t result = 1;
    const _QANZPIXELDEFECTS_POINT* points = list.m_LineTable.m_Data[rows.y].first;
    for (int32_t i = 0; i < count; ++i) {
        const int32_t xi = points[i].x - rows.x0;
        if (xi < 0 || xi >= rows.width)
            continue;
        if (repair(xi) != 0)
            result = -1;
        else if (result == 1)
            result = 0;
    }
    return result;
}

} // namespace

int16_t QanEISDevelopDefects::CorrectDefectsRGBMain(uint16_t* line, const Rows& rows) const
{
    return ForRowPoints(m_PixelDefects, rows, [&](int32_t xi) {
        return QanEDefectsRGB::Average(line + static_cast<int64_t>(xi) * 3, m_PixelDefects, rows, xi, -1, 1);
    });
}

int16_t QanEISDevelopDefects::CorrectDefectsRGBChannels(uint16_t* line, const Rows& rows) const
{
    int16_t result = 1;
    for (int32_t channel = 0; channel < 3; ++channel) {
        const QanZPixelDefects& list = m_ChannelDefects[channel];
        const int16_t r = ForRowPoints(list, rows, [&](int32_t xi) {
            return CorrectValue(line + static_cast<int64_t>(xi) * 3, list, m_ChannelDefects[0], rows, xi, channel);
        });
        if (r == -1)
            return -1; // the later layers are estimated from this one
        if (r == 0)
            result = 0;
    }
    return result;
}

int16_t QanEISDevelopDefects::CorrectDefectsRGB(uint16_t* line, const Rows& rows)
{
    if (m_PixelDefects.GetRowCount(rows.y) >= 1)
        return CorrectDefectsRGBMain(line, rows);
    return CorrectDefectsRGBChannels(line, rows);
}
