// Brush dabs as coloured images in 32-bit containers, painting such a dab into
// an image, and compositing one container over another, run by run.
#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

#include "qanbasiclibs/qanz/math/QanZCnvPolyLineHS.h"
#include "qanbasiclibs/qanz/math/QanZPCBrush.h"
#include "qanbasiclibs/qanz/tccb/QanZTccb.h"
#include "qanbasiclibs/qanz/tccb/QanZTccbPixelsIO.h"

namespace {

// Reads each row of sourceRect of source, lets change(row, source run,
// target run) work on the target's run of targetRect (same size) and writes it
// back. The writer is closed also when a run fails.
template <class Change>
int16_t RunRows(QanZTccb* target, const QanZRect& targetRect, QanZTccb* source, const QanZRect& sourceRect,
                Change change)
{
    QanZTccbPixelsIO writerIn, sourceIn, writer;
    int16_t code = writerIn.Open(target, 1, false, &targetRect);
    if (code == 0 && source)
        code = sourceIn.Open(source, 1, false, &sourceRect);
    if (code == 0)
        code = writer.Open(target, 1, true, &targetRect);
    if (code != 0)
        return -1;
    const int32_t width = targetRect.right - targetRect.left;
    std::vector<uint8_t> run, from;
    try {
        run.resize(static_cast<size_t>(width) * static_cast<size_t>(target->GetPixelSize()));
        if (source)
            from.resize(static_cast<size_t>(width) * static_cast<size_t>(source->GetPixelSize()));
    } catch (const std::bad_alloc&) {
        writer.Close();
        return -1;
    }
    for (int32_t y = 0; y < targetRect.bottom - targetRect.top && code == 0; ++y) {
        code = writerIn.ReadRun(run.data());
        if (code == 0 && source)
            code = sourceIn.ReadRun(from.data());
        if (code != 0)
            break;
        change(y, source ? from.data() : nullptr, run.data());
        code = writer.WriteRun(run.data());
    }
    writer.Close();
    return code;
}

uint8_t ProfileAlpha(const QanZCnvPolyLineHSI* profile, int64_t at, int32_t* hint, bool limit)
{
    int64_t v = profile->Calc(static_cast<int32_t>(std::min<int64_t>(at, INT32_MAX)), hint);
    if (limit)
        v = std::clamp<int64_t>(v, 0, 65536);
    return static_cast<uint8_t>(std::clamp<int64_t>((v * 255) >> 16, 0, 255));
}

// A dab of side pixels in the container's (0, 0) corner: inside(dx, dy, &at,
// &fade) says whether the pixel is in the disc, where to read the profile and
// the rim fade in tenths; the right half mirrors the left.
template <class Inside>
int16_t DrawDisc(QanZTccb* tccb, uint32_t color, const QanZCnvPolyLineHSI* profile, bool withProfile, int32_t radius,
                 int32_t side, Inside inside)
{
    if (!tccb || tccb->GetPixelSize() != 4 || (withProfile && !profile) || radius < 1)
        return -1;
    const QanZRect rect(0, 0, side, side);
    int32_t hint = -1;
    return RunRows(tccb, rect, nullptr, rect, [&](int32_t y, const uint8_t*, uint8_t* run) {
        auto* px = reinterpret_cast<uint32_t*>(run);
        const int64_t dy = y - radius;
        for (int32_t x = 0; x < side; ++x) {
            if (x > radius) {
                px[x] = px[2 * radius - x];
                continue;
            }
            int64_t at = 0;
            int32_t fade = 10;
            if (!inside(static_cast<int64_t>(x - radius), dy, &at, &fade))
                continue;
            uint32_t c = color;
            if (withProfile)
                c = (c & 0x00FFFFFFu) | (uint32_t{ProfileAlpha(profile, at, &hint, false)} << 24);
            if (fade < 10)
                c = (c & 0x00FFFFFFu) | (((c >> 24) * static_cast<uint32_t>(fade) / 10) << 24);
            px[x] = c;
        }
    });
}

} // namespace

int16_t QanZPCBrush::DrawDab(QanZTccb* tccb, uint32_t color, const QanZCnvPolyLineHSI* profile, bool withProfile,
                             int32_t radius)
{
    const int64_t a = radius;
    return DrawDisc(tccb, color, profile, withProfile, radius, 2 * radius,
                    [a](int64_t dx, int64_t dy, int64_t* at, int32_t*) {
                        *at = static_cast<int64_t>(std::floor(std::sqrt(static_cast<double>(dx * dx + dy * dy)) + 0.5));
                        return *at <= a;
                    });
}

int16_t QanZPCBrush::DrawDabSmooth(QanZTccb* tccb, uint32_t color, const QanZCnvPolyLineHSI* profile,
                                   bool withProfile, int32_t radius)
{
    const int64_t a = radius;
    return DrawDisc(tccb, color, profile, withProfile, radius, 2 * radius + 1,
                    [a](int64_t dx, int64_t dy, int64_t* at, int32_t* fade) {
                        const auto l = static_cast<int64_t>(
                            std::floor(10 * std::sqrt(static_cast<double>(dx * dx + dy * dy)) + 0.5));
                        *at = l;
                        if (l > 10 * a)
                            *fade = static_cast<int32_t>(10 - l % 10);
                        return l / 10 <= a;
                    });
}

int16_t QanZPCBrush::DrawDabSquared(QanZTccb* tccb, uint32_t color, int32_t radius, bool withProfile,
                                    const QanZCnvPolyLineHSI* profile)
{
    if (!tccb || tccb->GetPixelSize() != 4 || (withProfile && !profile) || radius < 1)
        return -1;
    const int64_t a = radius;
    const QanZRect rect(0, 0, 2 * radius, 2 * radius);
    int32_t hint = -1;
    return RunRows(tccb, rect, nullptr, rect, [&](int32_t y, const uint8_t*, uint8_t* run) {
        auto* px = reinterpret_cast<uint32_t*>(run);
        const int64_t dy = y - a;
        for (int32_t x = 0; x < 2 * radius; ++x) {
            if (x > radius) {
                px[x] = px[2 * radius - x];
                continue;
            }
            const int64_t dx = x - a, q = dx * dx + dy * dy;
            if (q > a * a)
                continue;
            uint32_t c = color;
            if (withProfile)
                c = (c & 0x00FFFFFFu) | (uint32_t{ProfileAlpha(profile, q, &hint, true)} << 24);
            px[x] = c;
        }
    });
}

int16_t QanZPCBrush::PaintDabOnSurface(QanZTccb* target, QanZTccb* dab, int32_t x, int32_t y, uint16_t full,
                                       int32_t, bool erase, const QanZRect* clip)
{
    // Coverage is measured against full: without it there is no scale.
    if (!target || !dab || target->GetPixelSize() != 4 || dab->GetPixelSize() != 4 || full == 0)
        return -1;
    QanZRect dabRect;
    dab->GetImageRect(&dabRect);
    const int64_t ox = static_cast<int64_t>(x) - (dabRect.left + (static_cast<int64_t>(dabRect.right) - dabRect.left) / 2);
    const int64_t oy = static_cast<int64_t>(y) - (dabRect.top + (static_cast<int64_t>(dabRect.bottom) - dabRect.top) / 2);
    const auto moved = [](int64_t v) { return static_cast<int32_t>(std::clamp<int64_t>(v, INT32_MIN, INT32_MAX)); };
    QanZRect targetRect(moved(dabRect.left + ox), moved(dabRect.top + oy), moved(dabRect.right + ox),
                        moved(dabRect.bottom + oy));
    if (clip) {
        if (targetRect.IsEmpty() || clip->IsEmpty())
            return -1;
        QanZRect both;
        if (!QanZRect::Intersect(&both, targetRect, *clip) || both.IsEmpty())
            return -1;
        targetRect = both;
        dabRect = QanZRect(moved(both.left - ox), moved(both.top - oy), moved(both.right - ox), moved(both.bottom - oy));
    }
    const double m = full;
    return RunRows(target, targetRect, dab, dabRect, [&](int32_t, const uint8_t* from, uint8_t* run) {
        const auto* s = reinterpret_cast<const _QANZPIXEL32*>(from);
        auto* t = reinterpret_cast<_QANZPIXEL32*>(run);
        for (int32_t i = 0; i < targetRect.right - targetRect.left; ++i) {
            if (s[i].A == 0)
                continue;
            const double tt = t[i].A / m, ss = s[i].A / m;
            const double v = std::clamp(erase ? tt - tt * ss : tt + ss - tt * ss, 0.0, 1.0);
            t[i].B = s[i].B;
            t[i].G = s[i].G;
            t[i].R = s[i].R;
            t[i].A = static_cast<uint8_t>(std::clamp(std::floor(v * m + 0.5), 0.0, 255.0));
        }
    });
}

int16_t QanZPCBrush::OverlaySurface(QanZTccb* target, QanZTccb* source, const QanZRect* rect, bool blend,
                                    const QanZPoint* position, bool erase)
{
    if (!target || !source)
        return -1;
    const int32_t ts = target->GetPixelSize(), ss = source->GetPixelSize();
    if (!((ts == 4 && ss == 4) || (ts == 6 && ss == 8) || (ts == 8 && ss == 8)))
        return -2;
    QanZRect sourceRect;
    if (rect)
        sourceRect = *rect;
    else
        source->GetImageRect(&sourceRect);
    QanZRect targetRect = sourceRect;
    if (position)
        targetRect = QanZRect(position->x, position->y, position->x + (sourceRect.right - sourceRect.left),
                              position->y + (sourceRect.bottom - sourceRect.top));
    const int32_t width = sourceRect.right - sourceRect.left;
    return RunRows(target, targetRect, source, sourceRect, [&](int32_t, const uint8_t* from, uint8_t* run) {
        if (ts == 6) {
            const auto* s = reinterpret_cast<const _QANZPIXEL64*>(from);
            auto* t = reinterpret_cast<_QANZPIXEL48*>(run);
            for (int32_t i = 0; i < width; ++i) {
                const uint32_t a = s[i].A;
                if (a == 0)
                    continue;
                const auto mix = [a](uint32_t sv, uint32_t tv) {
                    return static_cast<uint16_t>((uint64_t{a} * sv + uint64_t{tv} * (65535 - a)) / 65535);
                };
                t[i].B = a == 65535 ? s[i].B : mix(s[i].B, t[i].B);
                t[i].G = a == 65535 ? s[i].G : mix(s[i].G, t[i].G);
                t[i].R = a == 65535 ? s[i].R : mix(s[i].R, t[i].R);
            }
        } else if (ts == 8) {
            const auto* s = reinterpret_cast<const _QANZPIXEL64*>(from);
            auto* t = reinterpret_cast<_QANZPIXEL64*>(run);
            for (int32_t i = 0; i < width; ++i) {
                if (s[i].A == 0)
                    continue;
                t[i] = s[i].A < 65535 && t[i].A != 0 ? _QANZPIXEL64::BlendOver(t[i], s[i]) : s[i];
            }
        } else {
            const auto* s = reinterpret_cast<const _QANZPIXEL32*>(from);
            auto* t = reinterpret_cast<_QANZPIXEL32*>(run);
            for (int32_t i = 0; i < width; ++i) {
                const uint32_t w = s[i].A, a = t[i].A;
                if (w == 0)
                    continue;
                if (erase) {
                    const double tt = a / 255.0;
                    t[i] = {s[i].B, s[i].G, s[i].R,
                            static_cast<uint8_t>(std::clamp(std::floor((tt - tt * w / 255.0) * 255 + 0.5), 0.0, 255.0))};
                } else if (w == 255 || a == 0) {
                    t[i] = s[i];
                } else if (blend) {
                    t[i] = _QANZPIXEL32::BlendOver(t[i], s[i]);
                } else {
                    t[i] = {static_cast<uint8_t>((t[i].B * a + s[i].B * w) / (a + w)),
                            static_cast<uint8_t>((t[i].G * a + s[i].G * w) / (a + w)),
                            static_cast<uint8_t>((t[i].R * a + s[i].R * w) / (a + w)),
                            static_cast<uint8_t>(std::max(a, w))};
                }
            }
        }
    });
}
