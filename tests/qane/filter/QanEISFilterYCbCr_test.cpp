#include "qane/filter/QanEISFilterYCbCr.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "tests/qane/filter/FilterTestSupport.h"

namespace {

// Reads a one-pixel-wide list of pixels through the filter.
std::vector<uint8_t> Run32(QanEISFilterYCbCr& f, const std::vector<uint8_t>& pixels)
{
    std::vector<uint16_t> words(pixels.size() / 2);
    std::memcpy(words.data(), pixels.data(), pixels.size());
    develtest::MosaicSource src(static_cast<int32_t>(pixels.size() / 4), 1, words, QanEImageTypeDefine::PF_BGR32, 2);
    EXPECT_EQ(f.SetSrc(&src), 0);
    return qanetest::ReadAll(f, src.GetImageRect());
}

TEST(QanEISFilterYCbCr, IdentityRotationAndOffsets)
{
    QanEISFilterYCbCr f;
    f.MakeUpMatrix();
    for (int32_t i = 0; i < 3; ++i)
        for (int32_t j = 0; j < 4; ++j)
            EXPECT_EQ(f.m_Fixed[i][j], i == j ? 1024 : 0);
    const std::vector<uint8_t> pixels{10, 200, 30, 7, 255, 0, 128, 9};
    EXPECT_EQ(Run32(f, pixels), pixels);

    // A Cb offset of 10 on grey: B up by about 17.72, G down by about 3.44.
    f.SetChromaParam(0.0, 10.0, 0.0);
    const std::vector<uint8_t> grey = Run32(f, {100, 100, 100, 255});
    EXPECT_NEAR(grey[0], 117.72, 1.0);
    EXPECT_NEAR(grey[1], 96.56, 1.0);
    EXPECT_NEAR(grey[2], 100, 1.0);
    EXPECT_EQ(grey[3], 255);

    // π swaps the chroma signs: red turns cyan-like, luma kept.
    f.SetChromaParam(4.0 * std::atan(1.0), 0.0, 0.0);
    const std::vector<uint8_t> red = Run32(f, {80, 80, 160, 1});
    EXPECT_NEAR(red[2], 47.8, 1.0);
    EXPECT_NEAR(red[1], 127.9, 1.0);
    EXPECT_NEAR(red[0], 127.8, 1.0);
    const double y = 0.11448 * red[0] + 0.58661 * red[1] + 0.29891 * red[2];
    EXPECT_NEAR(y, 0.11448 * 80 + 0.58661 * 80 + 0.29891 * 160, 1.0);
}

TEST(QanEISFilterYCbCr, SixteenBitRowsClampAndLargeOffsets)
{
    QanEISFilterYCbCr f;
    // An offset far beyond the sample range saturates instead of wrapping.
    f.SetChromaParam(0.0, 1e6, -1e6);
    std::vector<uint16_t> px{40000, 40000, 40000, 1234};
    develtest::MosaicSource src(1, 1, px, QanEImageTypeDefine::PF_BGR64, 4);
    ASSERT_EQ(f.SetSrc(&src), 0);
    const std::vector<uint16_t> out = develtest::Read16(f);
    EXPECT_EQ(out, (std::vector<uint16_t>{65535, 65535, 0, 1234}));

    // 48-bit rows: default pre-matrix and no curve pass through the 4095 scaling.
    QanEISFilterYCbCr g;
    ASSERT_EQ(g.SetMatrixParam(1, 0, 0, 1, nullptr, nullptr), 0);
    const std::vector<uint16_t> data = develtest::RandomSamples(3 * 50, 4, 0, 4095);
    develtest::MosaicSource src48(50, 1, data, QanEImageTypeDefine::PF_BGR48, 3);
    ASSERT_EQ(g.SetSrc(&src48), 0);
    const std::vector<uint16_t> out48 = develtest::Read16(g);
    for (size_t i = 0; i < data.size(); ++i)
        EXPECT_LE(std::abs(out48[i] - data[i]), 1);

    develtest::MosaicSource bayer(4, 4, std::vector<uint16_t>(16), QanEImageTypeDefine::PF_BAYER, 1);
    EXPECT_EQ(g.SetSrc(&bayer), -1);
    EXPECT_EQ(g.SetSrc(nullptr), -1);
}

} // namespace
