// The colour-profile and Bayer effect stages.
#include <gtest/gtest.h>

#include "qane/output/QanEISFilterBayerEffect.h"
#include "qane/output/QanEImageServerFilterColorProfile.h"
#include "tests/qane/QaneTestSupport.h"
#include "tests/qane/output/OutputTestSupport.h"

namespace {

using outputtest::MakeSource;

std::vector<uint16_t> ReadWords(QanEImageServer& s, const QanZRect& area)
{
    int16_t r = -9;
    const auto bytes = qanetest::ReadAll(s, area, &r);
    EXPECT_EQ(r, 0);
    std::vector<uint16_t> words(bytes.size() / 2);
    std::memcpy(words.data(), bytes.data(), words.size() * 2);
    return words;
}

TEST(QanEImageServerFilterColorProfile, RefusesOtherFormatsAndPassesTheIdentity)
{
    auto source = MakeSource(48, 9, 4);
    auto bytes32 = MakeSource(32, 9, 4);
    auto bytes64 = MakeSource(64, 9, 4);
    QanEImageServerFilterColorProfile stage;
    EXPECT_EQ(stage.GetClassID(), 3030);
    ASSERT_EQ(stage.SetSrc(source.get()), 0);
    EXPECT_EQ(stage.SetSrc(bytes32.get()), -1);
    EXPECT_EQ(stage.SetSrc(bytes64.get()), -1);
    EXPECT_EQ(stage.GetSrc(), source.get());
    const QanZRect area(0, 0, 9, 4);
    EXPECT_EQ(ReadWords(stage, area), ReadWords(*source, area));
}

TEST(QanEImageServerFilterColorProfile, SaturationClipsToTheSixteenBitRange)
{
    // Blue high, green and red low: strength 2 (diagonal 5/3, others -1/3).
    auto source = MakeSource(48, 2, 1, [](int32_t x, int32_t, int32_t c) -> uint16_t {
        if (c == 0)
            return x ? 30000 : 60000;
        return c == 3 ? 0 : 1000;
    });
    QanZColorProfile profile;
    profile.SetSaturation(2.0);
    profile.SetGamma(2.2, 255.0, nullptr, 100.0, 1.0, 1.0, 1.0);
    QanEImageServerFilterColorProfile stage;
    stage.SetColorProfile(profile);
    ASSERT_EQ(stage.SetSrc(source.get()), 0);
    const auto words = ReadWords(stage, QanZRect(0, 0, 2, 1));
    ASSERT_EQ(words.size(), 6u);
    EXPECT_EQ(words[0], 65535) << "above the maximum: held at 65535 whatever the profile's own maximum";
    EXPECT_EQ(words[1], 0) << "below 0: 0";
    EXPECT_NEAR(words[3], 5.0 / 3.0 * 30000 - 2000.0 / 3.0, 20.0) << "1/1024 fixed-point matrix";
    std::unique_ptr<QanZColorProfile> copy(stage.GetColorProfile());
    EXPECT_TRUE(copy->m_bBalanceMatrix);
}

TEST(QanEImageServerFilterColorProfile, ChainsInPlaceOverBitmaps)
{
    auto grey = MakeSource(32, 6, 5, [](int32_t, int32_t, int32_t c) -> uint16_t { return c == 3 ? 255 : 128; });
    QanZTccb* bitmap = grey->GetTccbReadBitmap();
    ASSERT_EQ(QanEApplySaturationToBitmap(bitmap), 0);
    const auto after = qanetest::ReadAll(*grey, QanZRect(0, 0, 6, 5));
    ASSERT_EQ(after.size(), 120u);
    EXPECT_NEAR(after[0], 128, 1) << "grey stays grey";
    EXPECT_EQ(after[0], after[1]);
    EXPECT_EQ(after[1], after[2]);
    EXPECT_EQ(QanEApplyFilterToBitmap(nullptr, nullptr), -1);
    QanEISFilterBayerEffect effect;
    EXPECT_EQ(QanEApplyFilterToBitmap(bitmap, nullptr), -1);
}

TEST(QanEISFilterBayerEffect, KeepsTheChannelOfEachSite)
{
    auto source = MakeSource(48, 4, 2, [](int32_t x, int32_t, int32_t c) -> uint16_t {
        if (c == 2)
            return x == 0 ? 40000 : 30000;
        return c == 0 ? 20000 : c == 1 ? 12345 : 0;
    });
    QanEISFilterBayerEffect effect;
    EXPECT_EQ(effect.GetClassID(), 3210);
    auto wrong = MakeSource(32, 4, 2);
    EXPECT_EQ(effect.SetSrc(wrong.get()), -1);
    ASSERT_EQ(effect.SetSrc(source.get()), 0);
    const auto w = ReadWords(effect, QanZRect(0, 0, 4, 2));
    ASSERT_EQ(w.size(), 24u);
    // Row 0: R G R G; row 1: G B G B (pattern code 0).
    EXPECT_EQ(w[0], 0);
    EXPECT_EQ(w[1], 0);
    EXPECT_EQ(w[2], 65535) << "40000 doubled is held";
    EXPECT_EQ(w[4], 12345) << "green is not doubled";
    EXPECT_EQ(w[8], 60000);
    EXPECT_EQ(w[12], 0);
    EXPECT_EQ(w[13], 12345);
    EXPECT_EQ(w[15], 40000) << "blue doubled";
    EXPECT_EQ(w[16], 0);
    // An area starting at an odd column shifts the phase.
    const auto shifted = ReadWords(effect, QanZRect(1, 0, 3, 1));
    EXPECT_EQ(shifted[1], 12345);
    EXPECT_EQ(shifted[5], 60000);
    EXPECT_EQ(QanEISFilterBayerEffect::PositionCode(-1, 0, 0), -1);
    EXPECT_EQ(QanEISFilterBayerEffect::PositionCode(100, 0, 0), -1);
    EXPECT_EQ(QanEISFilterBayerEffect::PositionCode(5, 1, 0), 4);
}

} // namespace
