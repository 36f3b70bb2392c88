// Brush mask planes: dabs rendered into 8-bit coverage masks, painted into an
// image-sized mask, polygon fills and whole-mask operations. Each changed row is
// worked in a scratch row and copied back in one block.
#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

#include "qanbasiclibs/qanz/core/QanZPolygon2.h"
#include "qanbasiclibs/qanz/math/QanZCnvPolyLineHS.h"
#include "qanbasiclibs/qanz/math/QanZPCBrush.h"

namespace {

using Mask = QanZPCBrush::Mask;

bool HasRows(Mask* mask)
{
    return mask && mask->GetWidth() > 0 && mask->GetHeight() > 0;
}

// A scratch row of width bytes; empty when it cannot be had.
std::vector<uint8_t> Scratch(int32_t width)
{
    try {
        return std::vector<uint8_t>(static_cast<size_t>(std::max(width, 0)));
    } catch (const std::bad_alloc&) {
        return {};
    }
}

// Screen (or take away) coverage s from c, both in 0..full, rounded.
uint8_t Combine(uint32_t c, uint32_t s, uint32_t full, bool erase)
{
    const double m = full, cc = c / m, ss = s / m;
    const double v = std::clamp(erase ? cc - cc * ss : cc + ss - cc * ss, 0.0, 1.0);
    return static_cast<uint8_t>(std::clamp(std::floor(v * m + 0.5), 0.0, 255.0));
}

// The dab of a profile: value(distance measure) for pixels inside, 0 outside;
// the right half mirrors the left.
template <class Value>
int16_t Stamp(Mask* dab, Value value)
{
    if (!HasRows(dab))
        return -1;
    const int32_t w = dab->GetWidth(), h = w / 2;
    std::vector<uint8_t> row = Scratch(w);
    if (row.empty())
        return -1;
    for (int32_t y = 0; y < dab->GetHeight(); ++y) {
        uint8_t* out = dab->GetRow(y);
        if (!out)
            return -1;
        const int64_t dy = y - h;
        for (int32_t x = 0; x <= h && x < w; ++x)
            row[static_cast<size_t>(x)] = value(static_cast<int64_t>(x - h), dy);
        for (int32_t x = h + 1; x < w; ++x)
            row[static_cast<size_t>(x)] = row[static_cast<size_t>(w - x)];
        std::memcpy(out, row.data(), static_cast<size_t>(w));
    }
    return 0;
}

} // namespace

int16_t QanZPCBrush::StampRadial(Mask* dab, const QanZCnvPolyLineHSI* profile)
{
    if (!profile)
        return -1;
    const int64_t h = HasRows(dab) ? dab->GetWidth() / 2 : 0;
    int32_t hint = -1;
    return Stamp(dab, [&](int64_t dx, int64_t dy) -> uint8_t {
        const int64_t d = static_cast<int64_t>(std::floor(std::sqrt(static_cast<double>(dx * dx + dy * dy)) + 0.5));
        if (d > h)
            return 0;
        const int64_t v = (static_cast<int64_t>(profile->Calc(static_cast<int32_t>(d), &hint)) * 255) >> 16;
        return static_cast<uint8_t>(std::clamp<int64_t>(v, 0, 255));
    });
}

int16_t QanZPCBrush::StampSquared(const QanZRect*, int32_t softness, const QanZCnvPolyLineHSI* profile, Mask* dab)
{
    if (!profile && softness != 0)
        return -1;
    const int64_t h = HasRows(dab) ? dab->GetWidth() / 2 : 0;
    int32_t hint = -1;
    return Stamp(dab, [&](int64_t dx, int64_t dy) -> uint8_t {
        const int64_t q = dx * dx + dy * dy;
        if (q > h * h)
            return 0;
        if (softness == 0)
            return 255;
        const int64_t c = std::clamp<int64_t>(profile->Calc(static_cast<int32_t>(q), &hint), 0, 65536);
        return static_cast<uint8_t>(std::clamp<int64_t>((c * 255) >> 16, 0, 255));
    });
}

int16_t QanZPCBrush::PaintStamp(int32_t x, int32_t y, Mask* dab, Mask* target, uint8_t full, int32_t, bool erase)
{
    if (!HasRows(target) || !dab)
        return -1;
    const int64_t dw = dab->GetWidth(), dh = dab->GetHeight();
    if (dw <= 0 || dh <= 0)
        return 0;
    const int64_t left = static_cast<int64_t>(x) - dw / 2, top = static_cast<int64_t>(y) - dh / 2;
    const int64_t x0 = std::max<int64_t>(left, 0), x1 = std::min<int64_t>(left + dw, target->GetWidth());
    const int64_t y0 = std::max<int64_t>(top, 0), y1 = std::min<int64_t>(top + dh, target->GetHeight());
    if (x0 >= x1 || y0 >= y1)
        return 0;
    std::vector<uint8_t> row = Scratch(target->GetWidth());
    if (row.empty())
        return -1;
    const size_t n = static_cast<size_t>(x1 - x0);
    for (int64_t ty = y0; ty < y1; ++ty) {
        uint8_t* t = target->GetRow(static_cast<int32_t>(ty));
        const uint8_t* s = dab->GetRow(static_cast<int32_t>(ty - top));
        if (!t || !s)
            return -1;
        std::memcpy(row.data(), t + x0, n);
        for (size_t i = 0; i < n; ++i) {
            const uint8_t sv = s[static_cast<size_t>(x0 - left) + i];
            uint8_t& c = row[i];
            if (sv == 0 || (!erase && c == 255) || (erase && c == 0))
                continue;
            c = Combine(c, sv, full, erase);
        }
        std::memcpy(t + x0, row.data(), n);
    }
    return 0;
}

int16_t QanZPCBrush::BlendMask(Mask* source, Mask* target, bool erase, uint8_t full)
{
    if (!HasRows(source) || !HasRows(target) || source->GetWidth() != target->GetWidth() ||
        source->GetHeight() != target->GetHeight())
        return -1;
    const int32_t w = target->GetWidth();
    std::vector<uint8_t> row = Scratch(w);
    if (row.empty())
        return -1;
    for (int32_t y = 0; y < target->GetHeight(); ++y) {
        uint8_t* t = target->GetRow(y);
        const uint8_t* s = source->GetRow(y);
        if (!t || !s)
            return -1;
        for (int32_t x = 0; x < w; ++x)
            row[static_cast<size_t>(x)] = Combine(t[x], s[x], full, erase);
        std::memcpy(t, row.data(), static_cast<size_t>(w));
    }
    return 0;
}

int16_t QanZPCBrush::FillPolygon(Mask* mask, QanZPolygon2* polygon, int32_t, int32_t, bool outside, bool erase,
                                 uint8_t value)
{
    if (!HasRows(mask) || !polygon)
        return -1;
    const int32_t w = mask->GetWidth();
    std::vector<uint8_t> row = Scratch(w);
    if (row.empty())
        return -1;
    const uint8_t v = erase ? 0 : value;
    int16_t result = 0;
    double cross[32];
    for (int32_t y = 0; y < mask->GetHeight(); ++y) {
        uint8_t* out = mask->GetRow(y);
        if (!out) {
            result = -1;
            continue;
        }
        std::memcpy(row.data(), out, static_cast<size_t>(w));
        const int32_t c = polygon->GetCrossX(y, cross, 32);
        if (c < 2) {
            if (outside)
                std::memset(row.data(), v, static_cast<size_t>(w));
        } else {
            for (int32_t x = 0; x < w; ++x) {
                bool covered = false;
                for (int32_t k = 0; k + 1 < c && !covered; k += 2)
                    covered = x >= cross[k] && x <= cross[k + 1];
                if (covered != outside) {
                    uint8_t& b = row[static_cast<size_t>(x)];
                    b = erase ? 0 : std::max(v, b);
                }
            }
        }
        std::memcpy(out, row.data(), static_cast<size_t>(w));
    }
    return result;
}

int16_t QanZPCBrush::InvertMask(Mask* mask, uint8_t value)
{
    if (!HasRows(mask))
        return -1;
    const int32_t w = mask->GetWidth();
    std::vector<uint8_t> row = Scratch(w);
    if (row.empty())
        return -1;
    int16_t result = 0;
    for (int32_t y = 0; y < mask->GetHeight(); ++y) {
        uint8_t* out = mask->GetRow(y);
        if (!out) {
            result = -1;
            continue;
        }
        for (int32_t x = 0; x < w; ++x)
            row[static_cast<size_t>(x)] = static_cast<uint8_t>(value - out[x]);
        std::memcpy(out, row.data(), static_cast<size_t>(w));
    }
    return result;
}

int16_t QanZPCBrush::FillBorder(Mask* mask, int32_t width, uint8_t value)
{
    if (!HasRows(mask))
        return 0;
    const int64_t w = mask->GetWidth(), h = mask->GetHeight(), n = width;
    std::vector<uint8_t> row = Scratch(mask->GetWidth());
    if (row.empty())
        return -1;
    for (int64_t y = 0; y < h; ++y) {
        uint8_t* out = mask->GetRow(static_cast<int32_t>(y));
        if (!out)
            return -1;
        std::memcpy(row.data(), out, static_cast<size_t>(w));
        const bool wholeRow = y < n || y > h - n - 1;
        for (int64_t x = 0; x < w; ++x)
            if (wholeRow || x < n || x > w - n - 1)
                row[static_cast<size_t>(x)] = value;
        std::memcpy(out, row.data(), static_cast<size_t>(w));
    }
    return 0;
}

uint8_t QanZPCBrush::GetMaxValue(Mask* mask)
{
    if (!HasRows(mask))
        return 0;
    uint8_t best = 0;
    for (int32_t y = 0; y < mask->GetHeight(); ++y) {
        const uint8_t* row = mask->GetRow(y);
        if (row)
            best = std::max(best, *std::max_element(row, row + mask->GetWidth()));
    }
    return best;
}
