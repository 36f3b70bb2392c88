#include "qanbasiclibs/qanz/core/QanZPixelRow.h"

#include <cstring>

#include "qanbasiclibs/qanz/core/QanZMath.h"

void QanZCopyPixel32Colors(_QANZPIXEL32* destination, const _QANZPIXEL32* source, int32_t n)
{
    for (int32_t i = 0; i < n; ++i) {
        destination[i].B = source[i].B;
        destination[i].G = source[i].G;
        destination[i].R = source[i].R;
    }
}

void QanZFillPixel32Colors(_QANZPIXEL32* destination, uint32_t color, int32_t n)
{
    const auto b = static_cast<uint8_t>(color);
    const auto g = static_cast<uint8_t>(color >> 8);
    const auto r = static_cast<uint8_t>(color >> 16);
    for (int32_t i = 0; i < n; ++i) {
        destination[i].B = b;
        destination[i].G = g;
        destination[i].R = r;
    }
}

bool QanZCopyBytesIfDifferent(void* destination, const void* source, int32_t n)
{
    auto* d = static_cast<uint8_t*>(destination);
    const auto* s = static_cast<const uint8_t*>(source);
    for (int32_t i = 0; i < n; ++i) {
        if (d[i] != s[i]) {
            std::memcpy(d + i, s + i, static_cast<size_t>(n - i));
            return true;
        }
    }
    return false;
}

bool QanZCopyPixel32ColorsIfDifferent(_QANZPIXEL32* destination, const _QANZPIXEL32* source, int32_t n)
{
    for (int32_t i = 0; i < n; ++i) {
        if (destination[i].B != source[i].B || destination[i].G != source[i].G || destination[i].R != source[i].R) {
            QanZCopyPixel32Colors(destination + i, source + i, n - i);
            return true;
        }
    }
    return false;
}

bool QanZCopyPixel32ByteIfDifferent(uint8_t* destination, const uint8_t* source, int32_t n)
{
    for (int32_t i = 0; i < n; ++i) {
        if (destination[4 * i] != source[4 * i]) {
            for (int32_t k = i; k < n; ++k)
                destination[4 * k] = source[4 * k];
            return true;
        }
    }
    return false;
}

void QanZBlendPixel32Over(const _QANZPIXEL32* source, _QANZPIXEL32* destination, int32_t n)
{
    QanZFixedDivider divider;
    divider.Set(1);
    for (int32_t i = 0; i < n; ++i) {
        const _QANZPIXEL32& s = source[i];
        _QANZPIXEL32& d = destination[i];
        const int32_t a = s.A;
        const int32_t b = d.A;
        if (a == 0)
            continue;
        if (a == 255 || b == 0) {
            d = s;
            continue;
        }
        if (b == 255) {
            d.B = static_cast<uint8_t>((s.B * a + d.B * (255 - a)) / 255);
            d.G = static_cast<uint8_t>((s.G * a + d.G * (255 - a)) / 255);
            d.R = static_cast<uint8_t>((s.R * a + d.R * (255 - a)) / 255);
            continue;
        }
        // Both alphas partial: the combined alpha e lies in 509 .. 255² − 1 and
        // each colour is (S·a·255 + D·b·(255 − a)) / e. The reciprocal rounded
        // down can leave the quotient one short (white over white would turn
        // 254), so one step corrects it to the exact quotient rounded down.
        const int32_t e = 255 * a + b * (255 - a);
        divider.Set(e);
        const int64_t ws = static_cast<int64_t>(a) * 255;
        const int64_t wd = static_cast<int64_t>(b) * (255 - a);
        auto blend = [&](int32_t sv, int32_t dv) {
            const int64_t numerator = sv * ws + dv * wd;
            int64_t q = (numerator * divider.m_Reciprocal) >> 31;
            if ((q + 1) * e <= numerator)
                ++q;
            return static_cast<uint8_t>(q);
        };
        d.B = blend(s.B, d.B);
        d.G = blend(s.G, d.G);
        d.R = blend(s.R, d.R);
        d.A = static_cast<uint8_t>(e / 255);
    }
}
