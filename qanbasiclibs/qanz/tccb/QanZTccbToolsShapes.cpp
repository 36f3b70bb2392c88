// Filled and outlined shapes in 32-bit BGRA TCCBs, most with anti-aliased
// edges: edge pixels get the colour with its alpha scaled by the part of the
// pixel the shape covers, composed onto what the pixel held.
#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

#include "qanbasiclibs/qanz/core/QanZBuffer.h"
#include "qanbasiclibs/qanz/core/QanZPolygon2.h"
#include "qanbasiclibs/qanz/core/QanZResultCodes.h"
#include "qanbasiclibs/qanz/drawing/QanZDrawPixels.h"
#include "qanbasiclibs/qanz/tccb/QanZTccb.h"
#include "qanbasiclibs/qanz/tccb/QanZTccbPixelsIO.h"
#include "qanbasiclibs/qanz/tccb/QanZTccbTools.h"

namespace {

constexpr double kTolerance = 1e-10;

int32_t Clamp32(double v)
{
    return static_cast<int32_t>(std::clamp(v, -2147483648.0, 2147483647.0));
}

uint32_t Load(const void* p)
{
    uint32_t v;
    std::memcpy(&v, p, 4);
    return v;
}

// The colour with its alpha scaled by coverage, composed onto the pixel.
void ComposeCovered(uint8_t* pixel, uint32_t colour, double coverage)
{
    const uint32_t alpha = static_cast<uint32_t>((colour >> 24) * std::clamp(coverage, 0.0, 1.0));
    const uint32_t scaled = (colour & 0x00FFFFFFu) | (alpha << 24);
    const uint32_t out = QanZComposePixel32(Load(pixel), scaled);
    std::memcpy(pixel, &out, 4);
}

// Reads each row of rect, lets change() alter it and writes it back: 0 or the
// first run code.
template <class Change>
int16_t ForEachRow(QanZTccb* tccb, const QanZRect& rect, Change change)
{
    QanZTccbPixelsIO reader, writer;
    int16_t code = reader.Open(tccb, 1, false, &rect);
    if (code == 0)
        code = writer.Open(tccb, 1, true, &rect);
    if (code != 0)
        return code;
    QanZBufferINT8U row;
    if (!row.Alloc(static_cast<int32_t>(std::min<int64_t>(int64_t{rect.right - rect.left} * 4, INT32_MAX)), true))
        return -1;
    for (int32_t y = rect.top; y < rect.bottom && code == 0; ++y) {
        code = reader.ReadRun(row.m_Data);
        if (code != 0)
            break;
        change(y, row.m_Data);
        code = writer.WriteRun(row.m_Data);
    }
    writer.Close();
    reader.Close();
    return code;
}

// Part of pixel [x, x + 1] x [y, y + 1] inside the circle of radius r about
// (cx, cy): the vertical overlap of the circle with the pixel integrated over
// the pixel's width by trapezoids on eight sub-columns.
double DiscCoverage(double x, double y, double cx, double cy, double r)
{
    if (r <= 0)
        return 0.0;
    // Nearest and farthest points of the pixel from the centre.
    const double nx = std::clamp(cx, x, x + 1) - cx, ny = std::clamp(cy, y, y + 1) - cy;
    if (nx * nx + ny * ny >= r * r)
        return 0.0;
    const double fx = std::max(std::fabs(x - cx), std::fabs(x + 1 - cx));
    const double fy = std::max(std::fabs(y - cy), std::fabs(y + 1 - cy));
    if (fx * fx + fy * fy <= r * r)
        return 1.0;
    constexpr int32_t kSteps = 8;
    auto overlap = [&](double u) {
        const double d = u - cx;
        if (std::fabs(d) >= r)
            return 0.0;
        const double half = std::sqrt(r * r - d * d);
        return std::max(0.0, std::min(y + 1, cy + half) - std::max(y, cy - half));
    };
    double sum = 0.0;
    double previous = overlap(x);
    for (int32_t i = 1; i <= kSteps; ++i) {
        const double next = overlap(x + static_cast<double>(i) / kSteps);
        sum += (previous + next) / 2.0;
        previous = next;
    }
    return std::clamp(sum / kSteps, 0.0, 1.0);
}

} // namespace

int16_t QanZTccbTools::DrawCircleOutline(QanZTccb* tccb, const QanZPoint& centre, int32_t radius, const void* colour)
{
    if (!tccb || !colour)
        return -1;
    if (tccb->GetPixelSize() != 4)
        return kErrTccbPixelSize;
    const int64_t r = radius;
    const QanZRect rect(Clamp32(static_cast<double>(centre.x - r)), Clamp32(static_cast<double>(centre.y - r)),
                        Clamp32(static_cast<double>(centre.x + r + 1)), Clamp32(static_cast<double>(centre.y + r + 1)));
    return ForEachRow(tccb, rect, [&](int32_t y, uint8_t* row) {
        const int64_t g = y - int64_t{centre.y};
        const int64_t m = std::min(r, g + 1);
        int64_t a = static_cast<int64_t>(std::sqrt(static_cast<double>(r * r - g * g)) + 0.5);
        int64_t b = static_cast<int64_t>(std::sqrt(static_cast<double>(std::max<int64_t>(r * r - m * m, 0))) + 0.5);
        if (a == b)
            b = a + 1;
        if (b < a)
            std::swap(a, b);
        for (int64_t k = a; k < b; ++k) {
            for (int64_t x : {centre.x + k, centre.x - k}) {
                if (x >= rect.left && x < rect.right)
                    std::memcpy(row + (x - rect.left) * 4, colour, 4);
            }
        }
    });
}

int16_t QanZTccbTools::FillEllipseAA(QanZTccb* tccb, const QanZRect& rect, const void* colour)
{
    if (!tccb || !colour)
        return -1;
    if (tccb->GetPixelSize() != 4)
        return kErrTccbPixelSize;
    const int64_t w = int64_t{rect.right} - rect.left, h = int64_t{rect.bottom} - rect.top;
    if (w < 2 || h < 2)
        return -1;
    const double A = w / 2.0, B = h / 2.0;
    const int64_t halfW = w / 2, halfH = h / 2;
    std::vector<double> column(static_cast<size_t>(halfW) + 1), rowHalf(static_cast<size_t>(halfH) + 1);
    column[0] = 0.0;
    for (int64_t i = 1; i <= halfW; ++i) {
        const double t = (A - i) / A;
        column[static_cast<size_t>(i)] = B * std::sqrt(std::max(0.0, 1.0 - t * t));
    }
    rowHalf[0] = 0.0;
    for (int64_t k = 0; k < halfH; ++k) {
        const double v = B - 1 - k;
        rowHalf[static_cast<size_t>(k) + 1] = A * std::sqrt(std::max(0.0, 1.0 - (v / B) * (v / B)));
    }
    const uint32_t c = Load(colour);
    auto overlap = [](double v) { return std::clamp(v, 0.0, 1.0); };
    return ForEachRow(tccb, rect, [&](int32_t y, uint8_t* row) {
        int64_t k = y - int64_t{rect.top};
        auto set = [&](int64_t col, double coverage, bool full) {
            for (int64_t x : {col, w - 1 - col}) {
                if (full)
                    std::memcpy(row + x * 4, &c, 4);
                else if (coverage > 0)
                    ComposeCovered(row + x * 4, c, coverage);
                if (x == w - 1 - x)
                    break;
            }
        };
        if (h % 2 == 1 && k == halfH) {
            for (int64_t x = 0; x < w; ++x)
                std::memcpy(row + x * 4, &c, 4);
            return;
        }
        if (k >= halfH)
            k = h - 1 - k; // the mirror row of the upper half
        const double H = rowHalf[static_cast<size_t>(k) + 1];
        const double D = rowHalf[static_cast<size_t>(k)];
        const double v = B - 1 - k; // distance of the row's inner edge from the centre
        const int64_t n = std::min<int64_t>(static_cast<int64_t>(A - H), halfW - 1);
        for (int64_t m = std::max<int64_t>(n, 0); m < halfW; ++m) {
            const double right = column[static_cast<size_t>(m) + 1];
            const double left = column[static_cast<size_t>(m)];
            const double e = overlap(left - v);
            double coverage;
            if (m == n) {
                coverage = right >= v + 1 ? ((D - (A - n - 1)) + (H - (A - n - 1))) / 2.0
                                          : (H - (A - n - 1)) * (right - v) / 2.0;
            } else if (right >= v + 1) {
                coverage = 1.0 - (1.0 - e) * (1.0 - overlap(D - (A - m - 1))) / 2.0;
                set(m, coverage, false);
                for (int64_t rest = m + 1; rest < halfW; ++rest)
                    set(rest, 1.0, true);
                break;
            } else {
                coverage = (e + overlap(right - v)) / 2.0;
            }
            set(m, std::clamp(coverage, 0.0, 1.0), false);
        }
        if (w % 2 == 1)
            std::memcpy(row + halfW * 4, &c, 4);
    });
}

int16_t QanZTccbTools::DrawCircleAA(QanZTccb* tccb, const _QANZVECTOR2& centre, double radius, const void* colour,
                                    int32_t mode, const DashRecord* dash, const QanZRect* visible)
{
    if (!tccb || !colour)
        return -1;
    if (tccb->GetPixelSize() != 4)
        return kErrTccbPixelSize;
    const int32_t shape = mode & 7;
    const bool dashed = shape == kCircleDashed || shape == kCircleDashedTwoColour;
    if (dashed && !dash)
        return -2;
    double width = 1.0;
    if (shape == kCircleDisc)
        width = 0.0;
    else if ((shape == kCircleRing || dashed) && dash && dash->width > 0)
        width = dash->width;
    double period = 0.0, onPart = 0.0;
    const double halfPixel = radius > 0 ? 0.5 / radius : 0.0;
    if (dashed) {
        const double units = static_cast<double>(dash->on) + dash->off;
        period = units * dash->scale;
        if (!(period > 0) || !std::isfinite(period) || !(units > 0))
            return -1;
        const double rest = std::fmod(2 * M_PI, period);
        const double whole = std::floor(2 * M_PI / period);
        // A whole number of periods around the circle.
        if (!(mode & kCircleKeepPeriod) && rest > 0.05 * period && whole >= 1)
            period += rest / whole;
        onPart = dash->on * period / units;
    }
    if (!(radius > 0) || !std::isfinite(radius) || (shape != kCircleDisc && !(width > 0)))
        return -1;
    const double cx = centre.x, cy = centre.y, half = width / 2;
    const QanZRect rect(Clamp32(std::floor(cx - radius - half + kTolerance)),
                        Clamp32(std::floor(cy - radius - half + kTolerance)),
                        Clamp32(std::ceil(cx + radius + half - kTolerance) + 1),
                        Clamp32(std::ceil(cy + radius + half - kTolerance) + 1));
    if (visible) {
        QanZRect both;
        if (!QanZRect::Intersect(&both, *visible, rect) || both.IsEmpty())
            return 0;
        if (shape != kCircleDisc) {
            const double hole = radius - half - 1;
            bool inside = hole > 0;
            for (auto [x, y] : {std::pair{visible->left, visible->top}, {visible->right, visible->top},
                                {visible->right, visible->bottom}, {visible->left, visible->bottom}})
                inside = inside && (x - cx) * (x - cx) + (y - cy) * (y - cy) < hole * hole;
            if (inside)
                return 0;
        }
    }
    const uint32_t c = Load(colour);
    const uint32_t c2 = dash ? Load(dash->colour2) : 0;
    return ForEachRow(tccb, rect, [&](int32_t y, uint8_t* row) {
        for (int32_t x = rect.left; x < rect.right; ++x) {
            double coverage;
            if (shape == kCircleDisc) {
                coverage = DiscCoverage(x, y, cx, cy, radius);
            } else {
                const double outer = DiscCoverage(x, y, cx, cy, radius + half);
                const double inner = DiscCoverage(x, y, cx, cy, radius - half);
                coverage = outer >= 1.0 ? 1.0 - inner : (inner < 1.0 ? std::max(0.0, outer - inner) : 0.0);
            }
            if (!(coverage > 0))
                continue;
            uint32_t paint = c;
            if (dashed) {
                const double px = x + 0.5 - cx, py = cy - (y + 0.5);
                double theta = px == 0 && py == 0 ? 0.0 : std::atan2(py, px);
                if (theta < 0)
                    theta += 2 * M_PI;
                const double phi = std::fmod(theta + halfPixel, period);
                // Weight of the "on" state, blended across each transition.
                double on;
                if (phi < halfPixel)
                    on = (phi + halfPixel) / (2 * halfPixel);
                else if (phi > period - halfPixel)
                    on = (phi - period + halfPixel) / (2 * halfPixel);
                else if (std::fabs(phi - onPart) < halfPixel)
                    on = 1.0 - (phi - onPart + halfPixel) / (2 * halfPixel);
                else
                    on = phi <= onPart ? 1.0 : 0.0;
                on = std::clamp(on, 0.0, 1.0);
                if (shape == kCircleDashed) {
                    coverage *= on;
                    if (!(coverage > 0))
                        continue;
                } else if (mode & kCircleHardSwitch) {
                    paint = on < 0.5 ? c2 : c;
                } else {
                    const double t = (1.0 - on) * ((c2 >> 24) / 255.0);
                    paint = 0;
                    for (int32_t k = 0; k < 4; ++k) {
                        const double a = (c >> (8 * k)) & 0xFF, b = (c2 >> (8 * k)) & 0xFF;
                        paint |= static_cast<uint32_t>(a + (b - a) * t + 0.5) << (8 * k);
                    }
                }
            }
            ComposeCovered(row + static_cast<int64_t>(x - rect.left) * 4, paint, coverage);
        }
    });
}

int16_t QanZTccbTools::DrawCircleAAEx(QanZTccb* tccb, const _QANZVECTOR2& centre, double radius, const void* colour,
                                      bool filled, double lineWidth)
{
    if (filled)
        return DrawCircleAA(tccb, centre, radius, colour, kCircleDisc, nullptr, nullptr);
    DashRecord ring;
    ring.width = lineWidth;
    return DrawCircleAA(tccb, centre, radius, colour, kCircleRing, &ring, nullptr);
}

namespace {

// Crossings of a line with the polygon, as many as there are.
int32_t Crossings(QanZPolygon2& polygon, double at, bool vertical, std::vector<double>& out)
{
    for (;;) {
        const int32_t n = vertical ? polygon.GetCrossY(at, out.data(), static_cast<int32_t>(out.size()))
                                   : polygon.GetCrossX(at, out.data(), static_cast<int32_t>(out.size()));
        if (n >= 0)
            return n;
        out.resize(out.size() * 2);
    }
}

// Mixing of an edge pixel with the colour at coverage c in 1/256.
uint32_t Mix(uint32_t pixel, uint32_t colour, int32_t c, bool compose)
{
    if (compose) {
        const uint32_t alpha = static_cast<uint32_t>(std::clamp<int64_t>(int64_t{colour >> 24} * c / 256, 0, 255));
        return QanZComposePixel32(pixel, (colour & 0x00FFFFFFu) | (alpha << 24));
    }
    uint32_t out = 0;
    for (int32_t k = 0; k < 4; ++k) {
        const uint32_t a = (colour >> (8 * k)) & 0xFF, b = (pixel >> (8 * k)) & 0xFF;
        out |= ((a * static_cast<uint32_t>(c) + b * static_cast<uint32_t>(256 - c)) >> 8) << (8 * k);
    }
    return out;
}

int32_t CoverageOf(double d)
{
    return static_cast<int32_t>(std::clamp(std::floor(d * 256 + 0.5), -1.0, 256.0));
}

} // namespace

int16_t QanZTccbTools::FillPolygonAA(QanZTccb* tccb, QanZPolygon2& polygon, const void* colour, bool antiAlias,
                                     bool compose)
{
    if (!tccb || !colour || polygon.GetCount() < 3)
        return -1;
    if (tccb->GetPixelSize() != 4)
        return kErrTccbPixelSize;
    TccbHolder before;
    if (antiAlias) {
        QanZTccb* copy = tccb->Dup();
        if (!copy)
            return -1;
        before.Set(copy, sizeof *copy);
    }
    QanZRect bounds;
    polygon.GetBoundRect(&bounds, false);
    const uint32_t c = Load(colour);
    std::vector<double> cross(64);
    auto mixAt = [&](int32_t x, int32_t y, int32_t coverage, QanZTccb* from) {
        if (coverage <= 0)
            return;
        coverage = std::min(coverage, 255);
        uint32_t pixel = 0, current = 0;
        if (from->GetPixel(x, y, &pixel) != 0)
            return;
        const uint32_t mixed = Mix(pixel, c, coverage, compose);
        if (from != tccb) {
            // The second pass keeps whichever edge is nearer the colour.
            if (tccb->GetPixel(x, y, &current) != 0)
                return;
            const int32_t target = static_cast<int32_t>(c & 0xFF);
            if (std::abs(static_cast<int32_t>(mixed & 0xFF) - target) >=
                std::abs(static_cast<int32_t>(current & 0xFF) - target))
                return;
        }
        tccb->PutPixel(x, y, &mixed);
    };
    for (int32_t y = bounds.top; y < bounds.bottom; ++y) {
        const int32_t n = Crossings(polygon, y, false, cross);
        for (int32_t i = 0; i + 1 < n; i += 2) {
            const double x0 = cross[static_cast<size_t>(i)], x1 = cross[static_cast<size_t>(i) + 1];
            const int32_t first = Clamp32(std::ceil(x0 - kTolerance)), last = Clamp32(std::floor(x1 + kTolerance));
            if (last >= first) {
                const int16_t code = QanZFillSpan32(tccb, QanZPoint(first, y), last - first + 1, colour);
                if (code != 0)
                    return code;
            }
            if (antiAlias) {
                mixAt(first - 1, y, CoverageOf(first - x0), tccb);
                mixAt(last + 1, y, CoverageOf(x1 - last), tccb);
            }
        }
    }
    if (antiAlias) {
        QanZTccb* original = before.Get();
        for (int32_t x = bounds.left; x < bounds.right; ++x) {
            const int32_t n = Crossings(polygon, x, true, cross);
            for (int32_t i = 0; i + 1 < n; i += 2) {
                const double y0 = cross[static_cast<size_t>(i)], y1 = cross[static_cast<size_t>(i) + 1];
                const int32_t first = Clamp32(std::ceil(y0 - kTolerance)), last = Clamp32(std::floor(y1 + kTolerance));
                mixAt(x, first - 1, CoverageOf(first - y0), original);
                mixAt(x, last + 1, CoverageOf(y1 - last), original);
            }
        }
    }
    return 0;
}
