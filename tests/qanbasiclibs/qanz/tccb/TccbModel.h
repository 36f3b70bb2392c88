#pragma once
// A dense model of a TCCB region for the row, run and stream tests: the pixels a
// rectangle should hold, filled from a seed, written into a TCCB and compared
// with what the TCCB holds.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <random>
#include <vector>

#include "qanbasiclibs/qanz/core/QanZRect.h"
#include "qanbasiclibs/qanz/tccb/QanZTccb.h"

namespace tccbtest {

// The pixel sizes of the engine's pixel layouts.
inline const int32_t kPixelSizes[] = {1, 2, 3, 4, 6, 8};

struct Image {
    Image(const QanZRect& r, int32_t pixelSize) : rect(r), p(pixelSize)
    {
        bytes.resize(static_cast<size_t>(Width()) * Height() * p);
    }
    int32_t Width() const { return rect.right - rect.left; }
    int32_t Height() const { return rect.bottom - rect.top; }
    uint8_t* At(int32_t x, int32_t y)
    {
        return bytes.data() + (static_cast<size_t>(y - rect.top) * Width() + (x - rect.left)) * p;
    }
    uint8_t* Row(int32_t y) { return At(rect.left, y); }
    void Randomize(uint32_t seed)
    {
        std::mt19937 rng(seed);
        for (auto& b : bytes)
            b = static_cast<uint8_t>(rng());
    }
    // Smooth content with runs, as packed formats meet it.
    void Smooth(uint32_t seed)
    {
        for (int32_t y = rect.top; y < rect.bottom; ++y)
            for (int32_t x = rect.left; x < rect.right; ++x)
                for (int32_t b = 0; b < p; ++b)
                    At(x, y)[b] = static_cast<uint8_t>(seed + (x / 7) * (b + 1) + (y / 5));
    }
    // Writes every pixel with PutPixel.
    void PutInto(QanZTccb* t)
    {
        for (int32_t y = rect.top; y < rect.bottom; ++y)
            for (int32_t x = rect.left; x < rect.right; ++x)
                ASSERT_EQ(t->PutPixel(x, y, At(x, y)), 0);
    }
    // Whether the TCCB holds these pixels.
    bool Matches(QanZTccb* t, int32_t dx = 0, int32_t dy = 0)
    {
        std::vector<uint8_t> got(static_cast<size_t>(p));
        for (int32_t y = rect.top; y < rect.bottom; ++y) {
            for (int32_t x = rect.left; x < rect.right; ++x) {
                if (t->GetPixel(x + dx, y + dy, got.data()) != 0 || std::memcmp(got.data(), At(x, y), p) != 0) {
                    ADD_FAILURE() << "pixel (" << x << ", " << y << ") differs";
                    return false;
                }
            }
        }
        return true;
    }

    QanZRect rect;
    int32_t p;
    std::vector<uint8_t> bytes;
};

inline bool SameRect(const QanZRect& a, const QanZRect& b)
{
    return a.left == b.left && a.top == b.top && a.right == b.right && a.bottom == b.bottom;
}

inline QanZRect ImageRect(QanZTccb* t)
{
    QanZRect r;
    t->GetImageRect(&r);
    return r;
}

} // namespace tccbtest
