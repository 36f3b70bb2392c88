#include "qanbasiclibs/qanz/core/QanZPixelRow.h"

#include <gtest/gtest.h>

#include <random>
#include <vector>

namespace {

_QANZPIXEL32 Px(int b, int g, int r, int a)
{
    return _QANZPIXEL32{static_cast<uint8_t>(b), static_cast<uint8_t>(g), static_cast<uint8_t>(r), static_cast<uint8_t>(a)};
}

bool Same(const _QANZPIXEL32& x, const _QANZPIXEL32& y)
{
    return x.B == y.B && x.G == y.G && x.R == y.R && x.A == y.A;
}

} // namespace

TEST(QanZPixelRow, ColourCopyAndFillKeepAlpha)
{
    std::vector<_QANZPIXEL32> d = {Px(1, 2, 3, 4), Px(5, 6, 7, 8)};
    const std::vector<_QANZPIXEL32> s = {Px(10, 20, 30, 40), Px(50, 60, 70, 80)};
    QanZCopyPixel32Colors(d.data(), s.data(), 2);
    EXPECT_TRUE(Same(d[0], Px(10, 20, 30, 4)));
    EXPECT_TRUE(Same(d[1], Px(50, 60, 70, 8)));
    QanZFillPixel32Colors(d.data(), 0xFFAABBCCu, 1);
    EXPECT_TRUE(Same(d[0], Px(0xCC, 0xBB, 0xAA, 4)));
    EXPECT_TRUE(Same(d[1], Px(50, 60, 70, 8)));
    QanZFillPixel32Colors(d.data(), 0, 0);
    QanZFillPixel32Colors(d.data(), 0, -3);
    QanZCopyPixel32Colors(d.data(), s.data(), -1);
    EXPECT_TRUE(Same(d[0], Px(0xCC, 0xBB, 0xAA, 4)));
}

TEST(QanZPixelRow, CompareAndCopyAnswerWhetherTheDestinationChanged)
{
    struct Case {
        const char* name;
        std::vector<_QANZPIXEL32> destination;
        std::vector<_QANZPIXEL32> source;
        int32_t n;
        bool colorsChanged;
        std::vector<_QANZPIXEL32> colorsResult;
    } cases[] = {
        {"empty", {Px(1, 1, 1, 1)}, {Px(2, 2, 2, 2)}, 0, false, {Px(1, 1, 1, 1)}},
        {"negative", {Px(1, 1, 1, 1)}, {Px(2, 2, 2, 2)}, -4, false, {Px(1, 1, 1, 1)}},
        {"alpha only", {Px(1, 2, 3, 4), Px(5, 6, 7, 8)}, {Px(1, 2, 3, 9), Px(5, 6, 7, 0)}, 2, false,
         {Px(1, 2, 3, 4), Px(5, 6, 7, 8)}},
        {"last pixel", {Px(1, 2, 3, 4), Px(5, 6, 7, 8)}, {Px(1, 2, 3, 4), Px(5, 6, 9, 1)}, 2, true,
         {Px(1, 2, 3, 4), Px(5, 6, 9, 8)}},
        {"rest copied without compare", {Px(1, 2, 3, 4), Px(5, 6, 7, 8), Px(0, 0, 0, 0)},
         {Px(9, 2, 3, 4), Px(5, 6, 7, 8), Px(1, 1, 1, 1)}, 3, true, {Px(9, 2, 3, 4), Px(5, 6, 7, 8), Px(1, 1, 1, 0)}},
    };
    for (const Case& c : cases) {
        std::vector<_QANZPIXEL32> d = c.destination;
        EXPECT_EQ(QanZCopyPixel32ColorsIfDifferent(d.data(), c.source.data(), c.n), c.colorsChanged) << c.name;
        for (size_t i = 0; i < d.size(); ++i)
            EXPECT_TRUE(Same(d[i], c.colorsResult[i])) << c.name << " pixel " << i;
    }
}

TEST(QanZPixelRow, ByteCompareAndAlphaCompare)
{
    uint8_t d[6] = {1, 2, 3, 4, 5, 6};
    const uint8_t s[6] = {1, 2, 9, 4, 0, 6};
    EXPECT_FALSE(QanZCopyBytesIfDifferent(d, s, 2));
    EXPECT_TRUE(QanZCopyBytesIfDifferent(d, s, 6));
    EXPECT_EQ(std::vector<uint8_t>(d, d + 6), std::vector<uint8_t>(s, s + 6));
    EXPECT_FALSE(QanZCopyBytesIfDifferent(d, s, 6));
    EXPECT_FALSE(QanZCopyBytesIfDifferent(d, s, -1));

    std::vector<_QANZPIXEL32> row = {Px(1, 1, 1, 10), Px(2, 2, 2, 20), Px(3, 3, 3, 30)};
    const std::vector<_QANZPIXEL32> src = {Px(9, 9, 9, 10), Px(8, 8, 8, 21), Px(7, 7, 7, 30)};
    auto* dAlpha = reinterpret_cast<uint8_t*>(row.data()) + 3;
    const auto* sAlpha = reinterpret_cast<const uint8_t*>(src.data()) + 3;
    EXPECT_FALSE(QanZCopyPixel32ByteIfDifferent(dAlpha, sAlpha, 1));
    EXPECT_TRUE(QanZCopyPixel32ByteIfDifferent(dAlpha, sAlpha, 3));
    EXPECT_TRUE(Same(row[0], Px(1, 1, 1, 10)));
    EXPECT_TRUE(Same(row[1], Px(2, 2, 2, 21)));
    EXPECT_TRUE(Same(row[2], Px(3, 3, 3, 30)));
}

TEST(QanZPixelRow, BlendCases)
{
    struct Case {
        const char* name;
        _QANZPIXEL32 source;
        _QANZPIXEL32 destination;
        _QANZPIXEL32 expected;
    } cases[] = {
        {"source alpha 0 keeps the destination", Px(40, 50, 60, 0), Px(1, 2, 3, 0), Px(1, 2, 3, 0)},
        {"source alpha 255 replaces", Px(40, 50, 60, 255), Px(1, 2, 3, 99), Px(40, 50, 60, 255)},
        {"destination alpha 0 takes the source whole", Px(40, 50, 60, 77), Px(1, 2, 3, 0), Px(40, 50, 60, 77)},
        {"opaque destination", Px(200, 100, 50, 128), Px(10, 20, 30, 255), Px(105, 60, 40, 255)},
        {"both partial", Px(200, 100, 50, 128), Px(10, 20, 30, 128), Px(136, 73, 43, 191)},
        {"white over white stays white", Px(255, 255, 255, 128), Px(255, 255, 255, 128), Px(255, 255, 255, 191)},
        {"white over white, opaque", Px(255, 255, 255, 128), Px(255, 255, 255, 255), Px(255, 255, 255, 255)},
        {"faint over faint", Px(9, 9, 9, 1), Px(200, 200, 200, 1), Px(104, 104, 104, 1)},
    };
    for (const Case& c : cases) {
        _QANZPIXEL32 d = c.destination;
        QanZBlendPixel32Over(&c.source, &d, 1);
        EXPECT_TRUE(Same(d, c.expected)) << c.name << ": " << int(d.B) << "," << int(d.G) << "," << int(d.R) << ","
                                         << int(d.A);
    }
}

TEST(QanZPixelRow, BlendMatchesExactArithmetic)
{
    // Flat areas must not drift: every colour is the exact quotient rounded down.
    std::mt19937 random(7);
    std::vector<_QANZPIXEL32> s(4096);
    std::vector<_QANZPIXEL32> d(4096);
    for (size_t i = 0; i < s.size(); ++i) {
        s[i] = Px(random() & 255, random() & 255, random() & 255, 1 + random() % 254);
        d[i] = Px(random() & 255, random() & 255, random() & 255, 1 + random() % 254);
        if (i % 3 == 0)
            d[i] = Px(s[i].B, s[i].G, s[i].R, d[i].A); // equal colours
    }
    std::vector<_QANZPIXEL32> out = d;
    QanZBlendPixel32Over(s.data(), out.data(), static_cast<int32_t>(out.size()));
    for (size_t i = 0; i < s.size(); ++i) {
        const int64_t a = s[i].A;
        const int64_t b = d[i].A;
        const int64_t e = 255 * a + b * (255 - a);
        auto exact = [&](int64_t sv, int64_t dv) { return (sv * a * 255 + dv * b * (255 - a)) / e; };
        ASSERT_EQ(out[i].B, exact(s[i].B, d[i].B)) << i;
        ASSERT_EQ(out[i].G, exact(s[i].G, d[i].G)) << i;
        ASSERT_EQ(out[i].R, exact(s[i].R, d[i].R)) << i;
        ASSERT_EQ(out[i].A, e / 255) << i;
    }
}
