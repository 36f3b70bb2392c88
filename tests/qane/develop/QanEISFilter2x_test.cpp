#include "qane/develop/QanEISFilter2x.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

#include "qane/demosaic/QanEInterpolate6Tap.h"
#include "qane/develop/QanEISFilterPyramid.h"
#include "tests/qane/develop/DevelopTestSupport.h"

namespace {

using develtest::MosaicSource;
using qanetest::MirrorParity;

TEST(QanEInterpolate6Tap, MidpointsOfKnownSequences)
{
    EXPECT_EQ(Interpolate6Tap(0, 100, 200, 300, 400, 500), 250);
    EXPECT_EQ(Interpolate6Tap(0, 16, 64, 144, 256, 400), 100);
    EXPECT_EQ(Interpolate6Tap(1000, 1000, 1000, 5000, 5000, 5000), 2998);
    EXPECT_EQ(Interpolate6Tap(0, 0, 0, 4000, 0, 0), 2367);
    const int32_t flat[6] = {0, 512, 1024, 1536, 2048, 2560};
    EXPECT_FALSE(IsDetailed6(flat, 1024));
    const int32_t step[6] = {0, 0, 0, 33, 33, 33};
    EXPECT_TRUE(IsDetailed6(step, 32));
    EXPECT_FALSE(IsDetailed6(step, 33));
}

// Reference 2xV of a one-sample source over output rows [top, bottom).
std::vector<uint16_t> Ref2xV(const MosaicSource& s, int32_t top, int32_t bottom, int32_t mode)
{
    std::vector<uint16_t> out;
    auto at = [&](int32_t x, int32_t y) { return static_cast<int32_t>(s.At(x, MirrorParity(y, 0, s.m_Height))); };
    for (int32_t y = top; y < bottom; ++y)
        for (int32_t x = 0; x < s.m_Width; ++x) {
            const int32_t k = y / 2;
            if ((y & 1) == 0) {
                out.push_back(static_cast<uint16_t>(at(x, k)));
                continue;
            }
            int32_t v = (at(x, k) + at(x, k + 1)) >> 1;
            const int32_t w[6] = {at(x, k - 2), at(x, k - 1), at(x, k), at(x, k + 1), at(x, k + 2), at(x, k + 3)};
            if (mode == 1 && IsDetailed6(w, 32))
                v = std::clamp(Interpolate6Tap(w), 0, 65535);
            out.push_back(static_cast<uint16_t>(v));
        }
    return out;
}

TEST(QanEISFilter2x, VerticalDoublingAgainstReference)
{
    std::vector<uint16_t> data = develtest::RandomSamples(13 * 11, 3, 0, 65535);
    for (int32_t i = 0; i < 13 * 5; ++i)
        data[static_cast<size_t>(i)] = static_cast<uint16_t>(1000 + i % 13);
    MosaicSource src(13, 11, data, 16);
    for (int32_t mode : {0, 1}) {
        QanEISFilter2xV stage;
        ASSERT_EQ(stage.SetSrc(&src), 0);
        ASSERT_EQ(stage.SetInterpolationMode(mode), 0);
        EXPECT_EQ(stage.GetImageRect().bottom, 22);
        for (auto [top, bottom] : {std::pair{0, 22}, std::pair{3, 8}, std::pair{5, 6}, std::pair{1, 21}}) {
            const QanZRect a{0, top, 13, bottom};
            EXPECT_EQ(develtest::Read16(stage, &a), Ref2xV(src, top, bottom, mode)) << mode << " " << top;
        }
    }
    QanEISFilter2xV stage;
    EXPECT_EQ(stage.SetInterpolationMode(2), -1);
    int32_t mode = -1;
    EXPECT_EQ(stage.GetInterpolationMode(&mode), 0);
    EXPECT_EQ(mode, 0);
    EXPECT_EQ(stage.GetInterpolationMode(nullptr), -1);
    MosaicSource bayer(4, 4, std::vector<uint16_t>(16), 17);
    EXPECT_EQ(stage.SetSrc(&bayer), -1);
}

TEST(QanEISFilter2x, HorizontalDoublingAndGainMapSamples)
{
    std::vector<uint16_t> data = develtest::RandomSamples(7 * 5 * 3, 5, 0, 65535);
    for (int32_t format : {48, kPixelFormatGainMap}) {
        MosaicSource src(7, 5, data, format, 3);
        QanEISFilter2xH stage;
        ASSERT_EQ(stage.SetSrc(&src), 0);
        EXPECT_EQ(stage.GetImageRect().right, 14);
        for (auto [left, right] : {std::pair{0, 14}, std::pair{3, 10}, std::pair{13, 14}}) {
            const QanZRect a{left, 1, right, 4};
            const std::vector<uint16_t> got = develtest::Read16(stage, &a);
            std::vector<uint16_t> ref;
            for (int32_t y = 1; y < 4; ++y)
                for (int32_t i = left; i < right; ++i)
                    for (int32_t c = 0; c < 3; ++c) {
                        const int32_t j = i / 2;
                        const int32_t a0 = src.At(j, y, c), a1 = src.At(MirrorParity(j + 1, 0, 7), y, c);
                        ref.push_back(static_cast<uint16_t>((i & 1) == 0 ? a0
                                                            : (c == 0 || format == 48) ? (a0 + a1) >> 1
                                                                                       : 0));
                    }
            EXPECT_EQ(got, ref) << format << " " << left;
        }
    }
}

TEST(QanEISFilterPyramid, PointSamplesEveryFactorthPixel)
{
    std::vector<uint16_t> data = develtest::RandomSamples(50 * 37, 9, 0, 65535);
    MosaicSource src(50, 37, data, 16);
    for (int32_t f : {2, 3, 4, 16}) {
        QanEISFilterPyramid stage;
        ASSERT_EQ(stage.SetSrc(&src), 0);
        ASSERT_EQ(stage.SetReduction(f), 0);
        const QanZRect out = stage.GetValidRect();
        EXPECT_EQ(out.right, 50 / f);
        EXPECT_EQ(out.bottom, 37 / f);
        const QanZRect a{out.left, out.top + (out.bottom > 1 ? 1 : 0), out.right, out.bottom};
        std::vector<uint16_t> ref;
        for (int32_t y = a.top; y < a.bottom; ++y)
            for (int32_t x = a.left; x < a.right; ++x)
                ref.push_back(src.At(f * x, f * y));
        EXPECT_EQ(develtest::Read16(stage, &a), ref) << f;
        const QanZZoomParam t = stage.GetCoordTransform();
        EXPECT_DOUBLE_EQ(t.m_ScaleX, f);
    }
    QanEISFilterPyramid stage;
    EXPECT_EQ(stage.SetReduction(17), static_cast<int16_t>(0xFFFF));
    EXPECT_EQ(stage.SetReduction(1), static_cast<int16_t>(0xFFFF));
    EXPECT_EQ(stage.SetCoordTransform(nullptr), -1);
    MosaicSource bayer(4, 4, std::vector<uint16_t>(16), 17);
    EXPECT_EQ(stage.SetSrc(&bayer), -1);
}

TEST(QanEISFilterPyramid, CacheKeyMixesTheFactor)
{
    MosaicSource src(50, 37, std::vector<uint16_t>(50 * 37), 16);
    QanZCacheManKey sourceKey;
    sourceKey.AddInt(77);
    src.SetCacheManKey(&sourceKey);
    QanEISFilterPyramid a, b;
    a.SetSrc(&src);
    b.SetSrc(&src);
    b.SetReduction(4);
    QanZCacheManKey ka, kb, area;
    area.AddInt(1);
    QanZRect rect{0, 4, 8, 12};
    QanZCacheManKey none;
    EXPECT_EQ(a.GetCacheManKey(&ka, &area, &rect), 0);
    EXPECT_EQ(b.GetCacheManKey(&kb, &none, nullptr), 0);
    EXPECT_FALSE(ka == kb);
    EXPECT_FALSE(ka == sourceKey);
}

} // namespace
