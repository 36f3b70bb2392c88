// Applying a blend-table set to pixels and lines: the ten composition families,
// the warning colours, the mask overlays with their rectangle rule, the
// skin-tone display and over-compositing. The destination (lower) pixel is
// changed in place; the source is only read.
#include <algorithm>
#include <cstring>

#include "qanbasiclibs/qanz/colour/QanZColorHSV.h"
#include "qanbasiclibs/qanz/colour/QanZLookUpTable.h"
#include "qanbasiclibs/qanz/colour/QanZOverlay.h"
#include "qanbasiclibs/qanz/core/QanZMath.h"
#include "qanbasiclibs/qanz/core/QanZRandom.h"
#include "qanbasiclibs/qanz/formats/QanZSkinWeight.h"

namespace {

constexpr uint32_t kFull = QanZLookUpTableSet::kFullWeight;

// (x W + y w) >> 23 with W = full - w: y at full weight, x at none.
uint8_t Mix(uint32_t x, uint32_t y, uint32_t w)
{
    return static_cast<uint8_t>((x * (kFull - w) + y * w) >> 23);
}

uint8_t AlphaOf(uint32_t pixel)
{
    return static_cast<uint8_t>(pixel >> 24);
}

} // namespace

uint32_t QanZLookUpTableSet::Weight(uint32_t pixel) const
{
    uint32_t w;
    std::memcpy(&w, m_Tables[3].GetData() + 4 * AlphaOf(pixel), 4);
    return w;
}

bool QanZLookUpTableSet::HasBlendTables() const
{
    for (int32_t c = 0; c < 3; ++c) {
        if (m_Tables[c].GetSize() < static_cast<uint32_t>(kTableBytes))
            return false;
    }
    return m_Tables[3].GetSize() >= 1024;
}

bool QanZLookUpTableSet::RectangleApplies() const
{
    return (m_Mode & kModeRectangle) && m_RectRight > m_RectLeft && m_RectBottom > m_RectTop;
}

void QanZLookUpTableSet::BlendChannels(uint8_t* d, const uint8_t* s, bool lineForm) const
{
    uint32_t source;
    std::memcpy(&source, s, 4);
    const uint32_t w = Weight(source);
    const uint8_t* t[3] = {m_Tables[0].GetData(), m_Tables[1].GetData(), m_Tables[2].GetData()};
    auto entry = [&](int32_t c, uint32_t dv, uint32_t sv) { return t[c][dv * 256 + std::min<uint32_t>(sv, 255)]; };

    switch (m_Mode & kFamilyMask) {
    case 0x1000:
        for (int32_t c = 0; c < 3; ++c)
            d[c] = Mix(d[c], entry(c, d[c], s[c]), w);
        return;
    case 0x2000:
        for (int32_t c = 0; c < 3; ++c)
            d[c] = entry(c, d[c], (w * s[c]) >> 23);
        return;
    case 0x3000:
        for (int32_t c = 0; c < 3; ++c)
            d[c] = entry(c, d[c], ((255u - s[c]) * w) >> 23);
        return;
    case 0x4000:
        for (int32_t c = 0; c < 3; ++c)
            d[c] = entry(c, d[c], s[c] + (((255u - s[c]) * (kFull - w)) >> 23));
        return;
    case 0x5000: {
        // Dissolve: the pixel is taken with the probability of its weight.
        const uint32_t r = static_cast<uint32_t>(QanZRand());
        if (r * 255 / 32767 < (w * 255) >> 23) {
            for (int32_t c = 0; c < 3; ++c)
                d[c] = lineForm ? entry(c, 0, s[c]) : s[c];
        }
        return;
    }
    case 0x6000: {
        if (s[0] < m_LowThreshold && s[1] < m_LowThreshold && s[2] < m_LowThreshold) {
            for (int32_t c = 0; c < 3; ++c)
                d[c] = static_cast<uint8_t>(255 - s[c]);
            return;
        }
        for (int32_t c = 0; c < 3; ++c) {
            const uint32_t x = s[c] > m_HighThreshold[c] ? 255u - s[c] : s[c];
            d[c] = Mix(d[c], entry(c, d[c], x), w);
        }
        return;
    }
    case 0x7000: {
        bool some = false, every = true;
        for (int32_t c = 0; c < 3; ++c) {
            some = some || s[c] > m_HighThreshold[c];
            every = every && s[c] >= m_HighThreshold[c];
        }
        if (m_bHighlightWarning && (m_bHighlightAnyChannel ? some : every)) {
            std::memcpy(d, m_HighlightColor, 4);
            return;
        }
        if (m_bHighlightWarning && !m_bHighlightAnyChannel && m_bBandWarning) {
            bool above = false, below = false;
            for (int32_t c = 0; c < 3; ++c) {
                above = above || s[c] >= m_BandLower[c];
                below = below || s[c] < m_BandUpper[c];
            }
            if (above && below) {
                std::memcpy(d, m_BandColor, 4);
                return;
            }
        }
        bool someLow = false, everyLow = true;
        for (int32_t c = 0; c < 3; ++c) {
            someLow = someLow || s[c] < m_LowThreshold;
            everyLow = everyLow && s[c] <= m_LowThreshold;
        }
        if (m_bShadowWarning && (m_bShadowAnyChannel ? someLow : everyLow)) {
            std::memcpy(d, m_ShadowColor, 4);
            return;
        }
        for (int32_t c = 0; c < 3; ++c)
            d[c] = Mix(d[c], entry(c, d[c], s[c]), w);
        return;
    }
    default:
        return;
    }
}

void QanZLookUpTableSet::SkinTonePixel(uint8_t* d) const
{
    if ((m_Mode & 0xFF) != 1 || GetLevel() == 0 || m_Tables[3].GetSize() < 1024)
        return;
    uint8_t h, s, v;
    QanZCnvRGB2HSV8(d[0], d[1], d[2], &h, &s, &v);
    const uint8_t k = QanZSkinWeightHSV8(h, s, v);
    if (k == 0)
        return;
    uint32_t w;
    std::memcpy(&w, m_Tables[3].GetData() + 4 * k, 4);
    const auto o = static_cast<int32_t>((w * 255u) >> 23);
    if (o == 0)
        return;
    uint8_t colour[3];
    QanZColorHSV::HSV2RGB8(h, m_SaturationCurve[s], m_ValueCurve[v], &colour[0], &colour[1], &colour[2]);
    QanZPutColor(colour, d[0], d[1], d[2], o);
}

uint32_t* QanZLookUpTableSet::BlendPixel(uint32_t* out, uint32_t source, uint32_t destination) const
{
    *out = destination;
    uint8_t d[4], s[4];
    std::memcpy(d, &destination, 4);
    std::memcpy(s, &source, 4);
    if (m_Mode & kModeSkinTone) {
        SkinTonePixel(d);
        std::memcpy(out, d, 4);
        return out;
    }
    switch (m_Mode & kFamilyMask) {
    case 0x8000:
        QanZOverlayPixel1(source, d, m_LowThreshold != 0, HighThresholdsSet(), m_bMaskClass3 != 0);
        break;
    case 0x9000:
        if (AlphaOf(source) != 0)
            std::memcpy(d, s, 3);
        break;
    case 0xA000:
        QanZOverlayPixel2(source, d, m_bMaskA000 != 0);
        break;
    default:
        if (HasBlendTables())
            BlendChannels(d, s, false);
        break;
    }
    std::memcpy(out, d, 4);
    return out;
}

void QanZLookUpTableSet::RectanglePixel(uint32_t source, uint32_t* destination, int32_t column, bool rowInside) const
{
    uint8_t s[4], d[4];
    std::memcpy(s, &source, 4);
    std::memcpy(d, destination, 4);
    const bool inside = rowInside && column >= m_RectLeft && column < m_RectRight;
    if (!inside) {
        const uint8_t* map = m_MapTable.GetSize() >= 256 ? m_MapTable.GetData() : nullptr;
        for (int32_t c = 0; c < 3; ++c)
            d[c] = map ? map[s[c]] : s[c];
        std::memcpy(destination, d, 4);
        return;
    }
    const int32_t family = m_Mode & kFamilyMask;
    const uint8_t a = s[3];
    // Channels 0, 1, 2 invert where bits 6, 5, 4 of the source attribute say.
    auto copyWithChannelBits = [&]() {
        for (int32_t c = 0; c < 3; ++c)
            d[c] = (a & (0x40 >> c)) ? static_cast<uint8_t>(255 - s[c]) : s[c];
    };
    if (family == 0x8000 && m_LowThreshold != 0) {
        if (a == 0)
            return;
        if (a & 0x80) {
            for (int32_t c = 0; c < 3; ++c)
                d[c] = static_cast<uint8_t>(255 - s[c]);
        } else if (!HighThresholdsSet()) {
            std::memcpy(d, s, 3);
        } else {
            copyWithChannelBits();
        }
    } else if (family == 0x8000 && HighThresholdsSet()) {
        if (a == 0)
            return;
        copyWithChannelBits();
    } else if (family == 0xA000 && m_bMaskA000) {
        if (a == 0)
            return;
        for (int32_t c = 0; c < 3; ++c)
            d[c] = (a & 0x02) ? static_cast<uint8_t>(255 - s[c]) : s[c];
    } else {
        // Copy inside: family 0x9000, and the mask families with no mask class
        // switched on.
        std::memcpy(d, s, 3);
    }
    std::memcpy(destination, d, 4);
}

bool QanZLookUpTableSet::BlendLine(const uint32_t* source, uint32_t* destination, int32_t count, int32_t x,
                                   int32_t y) const
{
    if (!source || !destination)
        return false;
    if (m_Mode & kModeSkinTone) {
        for (int32_t i = 0; i < count; ++i)
            BlendPixel(&destination[i], source[i], destination[i]);
        return true;
    }
    const int32_t family = m_Mode & kFamilyMask;
    if (family == 0x8000 || family == 0x9000 || family == 0xA000) {
        if (RectangleApplies()) {
            const bool rowInside = y >= m_RectTop && y < m_RectBottom;
            for (int32_t i = 0; i < count; ++i)
                RectanglePixel(source[i], &destination[i], x + i, rowInside);
        } else if (family == 0x8000) {
            QanZOverlayLine1(source, destination, count, m_LowThreshold != 0, HighThresholdsSet(),
                             m_bMaskClass3 != 0);
        } else if (family == 0xA000) {
            QanZOverlayLine2(source, destination, count, m_bMaskA000 != 0);
        } else {
            for (int32_t i = 0; i < count; ++i)
                std::memcpy(&destination[i], &source[i], 3);
        }
        return true;
    }
    if (family < 0x1000 || family > 0x7000 || !HasBlendTables())
        return false;
    for (int32_t i = 0; i < count; ++i) {
        uint8_t d[4], s[4];
        std::memcpy(d, &destination[i], 4);
        std::memcpy(s, &source[i], 4);
        BlendChannels(d, s, true);
        std::memcpy(&destination[i], d, 4);
    }
    return true;
}

bool QanZLookUpTableSet::BlendLineScaled(const uint32_t* source, uint32_t* destination, int32_t count,
                                         int32_t numerator, int32_t denominator, int32_t start, int32_t x,
                                         int32_t y) const
{
    if (!source || !destination || denominator < 1 || (m_Mode & kModeSkinTone))
        return false;
    const int32_t family = m_Mode & kFamilyMask;
    if (family == 0xA000)
        return QanZOverlayLineScaled2(source, destination, count, start, numerator, denominator,
                                      m_bMaskA000 != 0) == 0;
    if (family != 0x8000 && family != 0x9000)
        return false;
    if (family == 0x8000 && !RectangleApplies())
        return QanZOverlayLineScaled1(source, destination, count, start, numerator, denominator,
                                      m_LowThreshold != 0, HighThresholdsSet(), m_bMaskClass3 != 0) == 0;
    const bool rectangle = RectangleApplies();
    const bool rowInside = y >= m_RectTop && y < m_RectBottom;
    for (int32_t i = 0; i < count; ++i) {
        const int64_t index = static_cast<int64_t>(numerator) * (static_cast<int64_t>(start) + i) / denominator;
        if (rectangle)
            RectanglePixel(source[index], &destination[i], x + i, rowInside);
        else
            std::memcpy(&destination[i], &source[index], 3);
    }
    return true;
}

bool QanZLookUpTableSet::CompositeLine(const uint32_t* source, uint32_t* destination, int32_t count) const
{
    if (!source || !destination)
        return false;
    if (!IsOverMode())
        return BlendLine(source, destination, count, 0, 0);
    if (m_Tables[3].GetSize() < 1024)
        return false;
    QanZFixedDivider divider;
    for (int32_t i = 0; i < count; ++i) {
        uint8_t d[4], s[4];
        std::memcpy(d, &destination[i], 4);
        std::memcpy(s, &source[i], 4);
        const uint32_t as = (Weight(source[i]) * 255u) >> 23;
        const uint32_t b = as * 255u;
        const uint32_t ad = d[3];
        const uint32_t t = ad * 255u + b - (ad * b) / 255u;
        if (t == 0)
            continue;
        if (as > 0) {
            const uint64_t k = std::min<uint32_t>((255u - as) * ad, 65535u);
            divider.Set(static_cast<int32_t>(t));
            for (int32_t c = 0; c < 3; ++c)
                d[c] = static_cast<uint8_t>(std::min<uint64_t>(
                    ((d[c] * k + s[c] * uint64_t{b}) * static_cast<uint64_t>(divider.m_Reciprocal)) >> 31, 255));
        }
        d[3] = static_cast<uint8_t>(std::min<uint32_t>((t + 254) / 255, 255));
        std::memcpy(&destination[i], d, 4);
    }
    return true;
}
