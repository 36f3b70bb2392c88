// Clipping warning: the flag bits of the worked pixel cases on 8-bit rows, the
// 16-bit zero limit and PF_WARNING48 layout, thresholds switched off, NaN refused,
// the key, and the same bytes in every thread mode.
#include "qane/filter/QanEISFilterWarning.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>

#include "tests/qane/QaneTestSupport.h"
#include "tests/qane/filter/FilterTestSupport.h"

namespace {

using develtest::MosaicSource;
using PF = QanEImageTypeDefine;

struct Px {
    uint8_t b, g, r, a;
};

// A one-row PF_BGR32 source of the pixels (maximum 255).
std::unique_ptr<MosaicSource> Source32(const std::vector<Px>& pixels)
{
    std::vector<uint16_t> words;
    for (const Px& p : pixels) {
        words.push_back(static_cast<uint16_t>(p.b | p.g << 8));
        words.push_back(static_cast<uint16_t>(p.r | p.a << 8));
    }
    auto src = std::make_unique<MosaicSource>(static_cast<int32_t>(pixels.size()), 1, words, PF::PF_BGR32, 2);
    src->m_Max = {255, 255, 255, 255};
    return src;
}

std::vector<uint8_t> Flags32(QanEISFilterWarning& stage, size_t n)
{
    const std::vector<uint8_t> bytes = qanetest::ReadAll(stage, QanZRect(0, 0, static_cast<int32_t>(n), 1));
    std::vector<uint8_t> flags;
    for (size_t i = 3; i < bytes.size(); i += 4)
        flags.push_back(bytes[i]);
    return flags;
}

TEST(QanEISFilterWarning, FlagBitsOnEightBitRows)
{
    const std::vector<Px> pixels = {{0, 1, 0, 255},     {255, 10, 10, 255}, {254, 254, 254, 255},
                                    {100, 100, 100, 255}, {0, 0, 0, 0},     {0, 200, 50, 255}};
    auto holder = Source32(pixels);
    MosaicSource& src = *holder;
    struct Case {
        const char* name;
        double low, high, colour;
        std::vector<uint8_t> flags;
    } cases[] = {
        {"defaults", 0.0, 1.0, -1.0, {0x81, 0x41, 0x71, 0x01, 0x00, 0x01}},
        {"colour 0.5", 0.0, 1.0, 0.5, {0x81, 0x41, 0x71, 0x01, 0x00, 0x09}},
        {"colour only", -1.0, -1.0, 0.5, {0x01, 0x01, 0x01, 0x01, 0x00, 0x09}},
        {"all off", -1.0, -1.0, -1.0, {0x01, 0x01, 0x01, 0x01, 0x00, 0x01}},
        {"high beyond 8 bits", 0.0, 1.5, -1.0, {0x81, 0x01, 0x01, 0x01, 0x00, 0x01}},
    };
    for (const Case& c : cases) {
        QanEISFilterWarning stage;
        ASSERT_EQ(stage.SetSrc(&src), 0);
        ASSERT_EQ(stage.SetThresholds(c.low, c.high, c.colour), 0);
        EXPECT_EQ(stage.GetPixelFormat(), 32);
        EXPECT_EQ(Flags32(stage, pixels.size()), c.flags) << c.name;
        if (c.colour == -1.0 && c.high == 1.0) {
            EXPECT_EQ(stage.m_nLowLimit[0], 1);
            EXPECT_EQ(stage.m_nHighLimit[2], 254);
        }
        if (c.high == 1.5) {
            EXPECT_EQ(stage.m_nHighLimit[1], 381);
        }
    }
    // The samples pass unchanged.
    QanEISFilterWarning stage;
    ASSERT_EQ(stage.SetSrc(&src), 0);
    const std::vector<uint8_t> bytes = qanetest::ReadAll(stage, QanZRect(0, 0, 6, 1));
    ASSERT_EQ(bytes.size(), 24u);
    EXPECT_EQ(bytes[4], 255);
    EXPECT_EQ(bytes[21], 200);
}

TEST(QanEISFilterWarning, SixteenBitRowsBecomeWarning48)
{
    // Maximum 4095; colour 0.5 gives C = 2048; 511 counts as zero, 512 does not
    // (R = 100 is zero beside a bright G in both).
    const std::vector<uint16_t> words = {511, 3000, 100, 512, 3000, 100, 4095, 4095, 4095, 0, 0, 0};
    MosaicSource src(4, 1, words, PF::PF_BGR48, 3);
    src.m_Max = {4095, 4095, 4095, 0};
    QanEISFilterWarning stage;
    ASSERT_EQ(stage.SetSrc(&src), 0);
    ASSERT_EQ(stage.SetThresholds(0.0, 1.0, 0.5), 0);
    EXPECT_EQ(stage.GetPixelFormat(), 4040);
    EXPECT_EQ(stage.GetBytesPerPixel(), 8);
    const std::vector<uint8_t> bytes = qanetest::ReadAll(stage, QanZRect(0, 0, 4, 1));
    ASSERT_EQ(bytes.size(), 32u);
    for (int p = 0; p < 4; ++p) {
        uint16_t s[3];
        std::memcpy(s, &bytes[8 * p], 6);
        EXPECT_EQ(s[0], words[3 * p]);
        EXPECT_EQ(s[2], words[3 * p + 2]);
        EXPECT_EQ(bytes[8 * p + 7], 0);
    }
    EXPECT_EQ(bytes[6], 0x0B);
    EXPECT_EQ(bytes[14], 0x03);
    EXPECT_EQ(bytes[22], 0x71);
    EXPECT_EQ(bytes[30], 0x81);
}

TEST(QanEISFilterWarning, RefusalsAndKey)
{
    auto holder = Source32({{1, 2, 3, 4}});
    MosaicSource& src = *holder;
    QanZCacheManKey base;
    base.AddInt(5);
    src.SetCacheManKey(&base);
    MosaicSource bayer(1, 1, {7}, PF::PF_BAYER, 1);
    QanEISFilterWarning stage;
    EXPECT_EQ(stage.GetPixelFormat(), 0);
    QanZCacheManKey k;
    EXPECT_EQ(stage.GetCacheManKey(&k, nullptr, nullptr), -1);
    EXPECT_EQ(stage.SetSrc(&bayer), -1);
    ASSERT_EQ(stage.SetSrc(&src), 0);
    EXPECT_EQ(stage.SetSrc(&bayer), -1);
    EXPECT_EQ(stage.GetSrc(), &src);

    QanZCacheManKey before;
    ASSERT_EQ(stage.GetCacheManKey(&before, nullptr, nullptr), 0);
    EXPECT_EQ(stage.SetThresholds(NAN, 1.0, -1.0), -1);
    EXPECT_EQ(stage.SetThresholds(0.0, INFINITY, -1.0), -1);
    EXPECT_EQ(stage.m_dHigh, 1.0);
    QanZCacheManKey same, changed;
    ASSERT_EQ(stage.GetCacheManKey(&same, nullptr, nullptr), 0);
    EXPECT_EQ(same.GetValue(), before.GetValue());
    ASSERT_EQ(stage.SetThresholds(0.0, 0.9, -1.0), 0);
    ASSERT_EQ(stage.GetCacheManKey(&changed, nullptr, nullptr), 0);
    EXPECT_NE(changed.GetValue(), before.GetValue());
}

TEST(QanEISFilterWarning, SameBytesInEveryThreadMode)
{
    const int32_t w = 53, h = 9;
    MosaicSource src(w, h, develtest::RandomSamples(static_cast<size_t>(w) * h * 3, 11), PF::PF_BGR48, 3);
    std::vector<uint8_t> want;
    for (const auto& t : develtest::AllThreadSettings()) {
        QanEISFilterWarning stage;
        ASSERT_EQ(stage.SetSrc(&src), 0);
        ASSERT_EQ(stage.SetThresholds(0.05, 0.9, 0.6), 0);
        stage.SetThreadMode(t.mode);
        stage.SetThreadCount(t.count, nullptr);
        const std::vector<uint8_t> got = qanetest::ReadAll(stage, QanZRect(0, 0, w, h));
        ASSERT_EQ(got.size(), static_cast<size_t>(8 * w * h));
        if (want.empty())
            want = got;
        EXPECT_EQ(got, want) << t.mode << " " << t.count;
    }
}

} // namespace
