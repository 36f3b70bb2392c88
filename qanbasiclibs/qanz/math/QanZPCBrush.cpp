// Brush falloff profiles and the geometry of dabs and strokes.
#include "qanbasiclibs/qanz/math/QanZPCBrush.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <new>
#include <vector>

#include "qanbasiclibs/qanz/math/QanZCnvPolyLine.h"
#include "qanbasiclibs/qanz/math/QanZCnvPolyLineHS.h"
#include "qanbasiclibs/qanz/math/QanZMathSpecial.h"

namespace {

constexpr int32_t kProfilePoints = 16384;

int32_t SaturateInt(double v)
{
    if (!(v >= -2147483648.0))
        return std::numeric_limits<int32_t>::min();
    return v > 2147483647.0 ? std::numeric_limits<int32_t>::max() : static_cast<int32_t>(v);
}

// Plain profile of (s, r) with the extent and peak preset to the given values
// (they stay when no profile can be made); the profile's point count.
int32_t PlainProfile(int32_t softness, int32_t radius, QanZCnvPolyLineHSI& profile, int32_t* extent, int32_t* peak)
{
    QanZPCBrush::MakeProfile(softness, radius, &profile, false, extent, peak);
    return profile.GetCount();
}

} // namespace

int16_t QanZPCBrush::MakeProfile(int32_t softness, int32_t radius, QanZCnvPolyLineHSI* profile, bool squared,
                                 int32_t* extent, int32_t* peak)
{
    if (softness < 0 || radius < 1)
        return -1;
    const double rs = squared ? static_cast<double>(radius) * radius : radius;
    const int64_t n = static_cast<int64_t>(SaturateInt(std::floor(3.5 * rs + 0.5))) + 1;
    const double a = softness <= 50 ? 65536.0 : (1.0 - (1.0 - (100 - softness) / 50.0) * 0.75) * 65536.0;
    const double g = softness > 50 ? 1.0 : std::pow(1.1, (50 - softness) * 0.5);
    // The table grows only as far as the strength stays at 256 or above; a hard
    // disc (softness 0) is one value throughout and needs none.
    std::vector<uint16_t> table;
    int64_t end = n;
    const uint16_t hard = QanZMath::RoundToUInt16(a);
    if (softness == 0) {
        end = std::min<int64_t>(static_cast<int64_t>(rs), n);
    } else {
        try {
            for (int64_t i = 0; i < n; ++i) {
                const double t = i / rs;
                const double v = std::floor(std::exp(std::pow(t * t, g) / -1.41421356237) * a + 0.5);
                if (v < 256) {
                    end = i;
                    break;
                }
                table.push_back(static_cast<uint16_t>(std::min(v, 65535.0)));
            }
        } catch (const std::bad_alloc&) {
            return -1;
        }
    }
    const auto ext = static_cast<int32_t>(std::min<int64_t>(end, std::numeric_limits<int32_t>::max()));
    if (profile) {
        std::vector<_QANZVECTOR2> points;
        try {
            points.resize(kProfilePoints);
        } catch (const std::bad_alloc&) {
            return -1;
        }
        const double step = ext * (1.0 / kProfilePoints);
        for (int32_t i = 0; i < kProfilePoints; ++i) {
            const double x = i * step;
            const int64_t k = std::min<int64_t>(static_cast<int64_t>(std::floor(x + 0.5)), ext - 1);
            const uint16_t y = softness == 0 ? hard : table[static_cast<size_t>(std::max<int64_t>(k, 0))];
            points[static_cast<size_t>(i)] = {x, static_cast<double>(y)};
        }
        QanZCnvPolyLine curve;
        int16_t code = curve.SetPoints(points.data(), kProfilePoints, false);
        if (code == 0)
            code = profile->Set(curve, 1.0, 1.0);
        if (code != 0)
            return -1;
        if (peak)
            *peak = profile->Calc(0);
    }
    if (extent)
        *extent = squared ? static_cast<int32_t>(std::floor(std::sqrt(static_cast<double>(ext)) + 0.5)) : ext;
    return 0;
}

int32_t QanZPCBrush::GetExtent(int32_t radius, int32_t softness)
{
    int32_t extent = 0;
    if (MakeProfile(softness, radius, nullptr, false, &extent, nullptr) != 0)
        return 0;
    return extent;
}

int32_t QanZPCBrush::GetDabSpacing(int32_t softness, int32_t radius)
{
    if (softness <= 0)
        return std::max(1, SaturateInt(std::floor(0.2 * radius + 0.5)));
    QanZCnvPolyLineHSI profile;
    int32_t extent = radius, peak = 65536;
    if (PlainProfile(softness, radius, profile, &extent, &peak) < 2)
        return 1;
    const int32_t threshold = SaturateInt(std::floor(0.9 * peak + 0.5));
    int32_t hint = -1, i = 0;
    while (i < radius && profile.Calc(i, &hint) > threshold)
        ++i;
    return std::max(1, radius - i);
}

double QanZPCBrush::GetDabSpacingF(int32_t softness, double radius)
{
    const int32_t r = SaturateInt(std::floor(radius + 0.5));
    if (softness <= 0)
        return 0.2 * r;
    QanZCnvPolyLineHSI profile;
    int32_t extent = r, peak = 65536;
    if (PlainProfile(softness, r, profile, &extent, &peak) < 2)
        return 1.0;
    const double threshold = 0.9 * peak;
    int32_t hint = -1;
    for (int32_t i = 0; i < r; ++i)
        if (profile.Calc(i, &hint) <= threshold)
            return radius - i;
    return 0.0;
}

int32_t QanZPCBrush::GetRadiusAtLevel(int32_t radius, int32_t softness, double level, int32_t* radiusOut)
{
    if (softness == 0) {
        if (radiusOut)
            *radiusOut = radius;
        return radius;
    }
    QanZCnvPolyLineHSI profile;
    int32_t extent = -1, peak = 0;
    PlainProfile(softness, radius, profile, &extent, &peak);
    if (peak <= 0)
        return -1;
    int32_t hint = -1;
    if (level >= 0.5) {
        for (int32_t i = 0; i < extent; ++i)
            if (level >= static_cast<double>(profile.Calc(i, &hint)) / peak)
                return i;
    } else {
        for (int32_t i = extent - 1; i >= 0; --i)
            if (static_cast<double>(profile.Calc(i, &hint)) / peak > level)
                return i;
    }
    return -1;
}

QanZRect* QanZPCBrush::GetStrokesBoundRect(QanZRect* out, QanZListTemplate<Stroke>& strokes, double level)
{
    if (!out)
        return out;
    *out = QanZRect(0, 0, 0, 0);
    bool first = true;
    for (int32_t k = 0; k < strokes.GetCount(); ++k) {
        const Stroke* stroke = strokes.GetAt(k);
        const int32_t count = stroke ? stroke->m_Points.GetValidCount() : 0;
        if (!stroke || stroke->m_Kind == 3 || stroke->m_Kind == 6 || count < 1 || !stroke->m_Points.GetData())
            continue;
        const int32_t r = std::max((stroke->m_Size + 1) / 2, 1);
        const int64_t d = GetRadiusAtLevel(r, stroke->m_Softness, level, nullptr);
        int64_t minX = std::numeric_limits<int32_t>::max(), minY = minX, maxX = 0, maxY = 0;
        const QanZPoint* p = stroke->m_Points.GetData();
        for (int32_t i = 0; i < count; ++i) {
            minX = std::min<int64_t>(minX, p[i].x - d);
            minY = std::min<int64_t>(minY, p[i].y - d);
            maxX = std::max<int64_t>(maxX, p[i].x + d);
            maxY = std::max<int64_t>(maxY, p[i].y + d);
        }
        const auto clamp = [](int64_t v) {
            return static_cast<int32_t>(std::clamp<int64_t>(v, std::numeric_limits<int32_t>::min(),
                                                            std::numeric_limits<int32_t>::max()));
        };
        const QanZRect rect(clamp(minX - 1), clamp(minY - 1), clamp(maxX + 1), clamp(maxY + 1));
        if (first) {
            *out = rect;
            first = false;
            continue;
        }
        out->left = std::min(out->left, rect.left);
        out->top = std::min(out->top, rect.top);
        out->right = std::max(out->right, rect.right);
        out->bottom = std::max(out->bottom, rect.bottom);
        if (out->right < out->left || out->bottom < out->top)
            *out = QanZRect(0, 0, 0, 0);
    }
    return out;
}

int16_t QanZPCBrush::OffsetStrokes(QanZListTemplate<Stroke>& strokes, const QanZPoint& offset)
{
    for (int32_t k = 0; k < strokes.GetCount(); ++k) {
        Stroke* stroke = strokes.GetAt(k);
        if (!stroke)
            continue;
        const int32_t count = stroke->m_Points.GetData() ? stroke->m_Points.GetValidCount() : 0;
        QanZBuffer<QanZPoint> moved;
        QanZPoint* to = count > 0 ? moved.Alloc(count, true) : nullptr;
        if (count > 0 && !to)
            return -1;
        const QanZPoint* from = stroke->m_Points.GetData();
        for (int32_t i = 0; i < count; ++i)
            to[i] = QanZPoint(from[i].x + offset.x, from[i].y + offset.y);
        stroke->m_Points = moved;
    }
    return 0;
}

QanZPCBrush::Points* QanZPCBrush::MakeDabPoints(Points& polyline, double spacing)
{
    auto* out = new (std::nothrow) Points();
    // A step that is not above 0 would never leave the first segment.
    if (!out || !(spacing > 0))
        return out;
    double carry = 0;
    for (int32_t k = 0; k + 1 < polyline.GetCount(); ++k) {
        const _QANZVECTOR2 a = *polyline.GetAt(k), b = *polyline.GetAt(k + 1);
        const double dx = std::fabs(b.x - a.x), dy = std::fabs(b.y - a.y);
        const double length = 0.96043387 * std::max(dx, dy) + 0.3978273 * std::min(dx, dy);
        if (length == 0)
            continue;
        double t = carry / length;
        while (t < 1) {
            if (!out->AddTail(_QANZVECTOR2{a.x + t * (b.x - a.x), a.y + t * (b.y - a.y)})) {
                delete out;
                return nullptr;
            }
            t += spacing / length;
        }
        carry = (t - 1) * length;
    }
    return out;
}

int16_t QanZPCBrush::RemoveCollinearPoints(Points* points)
{
    if (!points || points->GetCount() < 3)
        return -1;
    const int32_t n = points->GetCount();
    std::vector<double> slopes(static_cast<size_t>(n - 1));
    for (int32_t k = 0; k + 1 < n; ++k) {
        const _QANZVECTOR2 a = *points->GetAt(k), b = *points->GetAt(k + 1);
        slopes[static_cast<size_t>(k)] = (b.y - a.y) / (b.x - a.x);
    }
    // From the back, so that the indices of the points still to test stay.
    for (int32_t k = n - 2; k >= 1; --k)
        if (slopes[static_cast<size_t>(k - 1)] == slopes[static_cast<size_t>(k)])
            points->DeleteAt(k);
    return 0;
}
