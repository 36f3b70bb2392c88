#include "qane/filter/QanEISFilterBayer2RGB.h"

#include <gtest/gtest.h>

#include <vector>

#include "tests/qane/filter/FilterTestSupport.h"

namespace {

using develtest::MosaicSource;

std::vector<uint16_t> Ramp(int32_t w, int32_t h)
{
    std::vector<uint16_t> v(static_cast<size_t>(w) * h);
    for (size_t i = 0; i < v.size(); ++i)
        v[i] = static_cast<uint16_t>(100 + i);
    return v;
}

TEST(QanEISFilterBayer2RGB, SitesGoToTheirChannelsInImageCoordinates)
{
    MosaicSource src(6, 4, Ramp(6, 4), QanEImageTypeDefine::PF_BAYER, 1, 0);
    QanEISFilterBayer2RGB stage;
    ASSERT_EQ(stage.SetSrc(&src), 0);
    ASSERT_EQ(stage.SetOutputPixelFormat(48), 0);
    // A 2 × 2 RGGB block: (0,0,R), (0,G,0) / (0,G,0), (B,0,0) as B, G, R words.
    QanZRect block(0, 0, 2, 2);
    EXPECT_EQ(develtest::Read16(stage, &block),
              (std::vector<uint16_t>{0, 0, 100, 0, 101, 0, 0, 106, 0, 107, 0, 0}));
    // An area at odd column and odd row starts with the sites of the image there.
    QanZRect odd(1, 1, 3, 2);
    EXPECT_EQ(develtest::Read16(stage, &odd), (std::vector<uint16_t>{107, 0, 0, 0, 108, 0}));

    ASSERT_EQ(stage.SetOutputPixelFormat(-2), 0);
    EXPECT_EQ(stage.GetBytesPerPixel(), 8);
    EXPECT_EQ(develtest::Read16(stage, &block)[3], 65535);
    stage.m_bReplicate = true;
    EXPECT_EQ(develtest::Read16(stage, &block), (std::vector<uint16_t>{100, 100, 100, 65535, 101, 101, 101, 65535,
                                                                       106, 106, 106, 65535, 107, 107, 107, 65535}));
}

TEST(QanEISFilterBayer2RGB, UnmappedPatternsRefusalsAndKeys)
{
    MosaicSource family(4, 2, Ramp(4, 2), QanEImageTypeDefine::PF_BAYER, 1, 5);
    QanEISFilterBayer2RGB stage;
    ASSERT_EQ(stage.SetSrc(&family), 0);
    for (size_t i = 0; const uint16_t v : develtest::Read16(stage))
        EXPECT_EQ(v, (i++ % 4 == 3) ? 65535 : 0);

    // A refused format keeps the old one, so no read fails later.
    EXPECT_EQ(stage.SetOutputPixelFormat(32), -1);
    EXPECT_EQ(stage.GetPixelFormat(), 64);
    MosaicSource rgb(4, 2, std::vector<uint16_t>(24), QanEImageTypeDefine::PF_BGR48, 3);
    EXPECT_EQ(stage.SetSrc(&rgb), -1);
    EXPECT_EQ(stage.SetSrc(nullptr), 0);

    // The output format is part of the key.
    ASSERT_EQ(stage.SetSrc(&family), 0);
    QanZCacheManKey base;
    base.AddInt(3);
    family.SetCacheManKey(&base);
    QanZCacheManKey k64, k48;
    ASSERT_EQ(stage.GetCacheManKey(&k64, nullptr, nullptr), 0);
    ASSERT_EQ(stage.SetOutputPixelFormat(48), 0);
    ASSERT_EQ(stage.GetCacheManKey(&k48, nullptr, nullptr), 0);
    EXPECT_NE(k64.GetValue(), k48.GetValue());
}

TEST(QanEISDevelopBayer2RGB, GreyPictureInEveryThreadMode)
{
    const int32_t w = 37, h = 11;
    const std::vector<uint16_t> data = develtest::RandomSamples(static_cast<size_t>(w) * h, 3);
    MosaicSource src(w, h, data, QanEImageTypeDefine::PF_BAYER, 1, 0);
    std::vector<uint16_t> want;
    for (uint16_t v : data)
        want.insert(want.end(), {v, v, v});
    for (const auto& t : develtest::AllThreadSettings()) {
        QanEISDevelopBayer2RGB stage;
        ASSERT_EQ(stage.SetSrc(&src), 0);
        stage.SetThreadMode(t.mode);
        stage.SetThreadCount(t.count, nullptr);
        EXPECT_EQ(develtest::Read16(stage), want) << t.mode << " " << t.count;
    }
}

} // namespace
