// The colour transform on the platform's colour management, against transicc on
// real profiles: every line layout keeps B, G, R order and lands within one
// 8-bit unit of the tool; bad and non-RGB profiles are refused.
#include "qanx/cms/QanXcmsTransform.h"

#include <gtest/gtest.h>

#include <cmath>

#include "tests/support/IccOracle.h"

namespace {

using testsupport::Rgb;

std::vector<Rgb> Grid()
{
    std::vector<Rgb> colours;
    for (int r = 0; r < 256; r += 51)
        for (int g = 0; g < 256; g += 85)
            for (int b = 0; b < 256; b += 64)
                colours.push_back({double(r), double(g), double(b)});
    colours.push_back({255, 255, 255});
    colours.push_back({118, 118, 192});
    return colours;
}

struct Pair {
    const char* source;
    const char* destination;
    uint32_t options;  // system intent
    int iccIntent;
};

TEST(QanXcmsTransform, LinesMatchLittleCmsWithinOneUnit)
{
    QAN_REQUIRE_TRANSICC();
    const Pair pairs[] = {
        {"icc/colord-data/AdobeRGB1998.icc", "icc/icc-profiles-free/sRGB.icc", 4, 0},
        {"icc/colord-data/ProPhotoRGB.icc", "icc/argyll-ref/DisplayP3.icm", 2, 1},
        {"icc/icc-profiles-free/sRGB.icc", "icc/colord-data/WideGamutRGB.icc", 8, 3},
    };
    const std::vector<Rgb> colours = Grid();
    const uint32_t n = static_cast<uint32_t>(colours.size());
    for (const Pair& p : pairs) {
        SCOPED_TRACE(p.source);
        QAN_REQUIRE_SAMPLE(src, p.source);
        QAN_REQUIRE_SAMPLE(dst, p.destination);
        const std::vector<Rgb> want = testsupport::TransiccRgb(colours, src.string(), dst.string(), p.iccIntent);
        ASSERT_EQ(want.size(), colours.size());
        auto t = testsupport::TransformBetween(src, dst, p.options);
        ASSERT_TRUE(t);
        std::vector<uint16_t> in48(3 * n), out48(3 * n);
        std::vector<uint8_t> in32(4 * n), out32(4 * n), out48to32(4 * n), in24(3 * n), out24(3 * n);
        for (uint32_t i = 0; i < n; ++i) {
            for (int c = 0; c < 3; ++c) {
                const uint8_t v = static_cast<uint8_t>(colours[i][2 - c]);  // B, G, R
                in48[3 * i + c] = static_cast<uint16_t>(v * 257);
                in32[4 * i + c] = v;
                in24[3 * i + c] = v;
            }
            in32[4 * i + 3] = static_cast<uint8_t>(i);
        }
        ASSERT_TRUE(t->TransformLine48To48(in48.data(), out48.data(), n));
        ASSERT_TRUE(t->TransformLine48To32(in48.data(), out48to32.data(), n));
        ASSERT_TRUE(t->TransformLine32To32(in32.data(), out32.data(), n));
        ASSERT_TRUE(t->TransformLine24To24(in24.data(), out24.data(), n));
        for (uint32_t i = 0; i < n; ++i) {
            for (int c = 0; c < 3; ++c) {
                const double w = want[i][2 - c];
                EXPECT_NEAR(out48[3 * i + c] / 257.0, w, 1.0) << i << ' ' << c;
                EXPECT_NEAR(out48to32[4 * i + c], w, 1.0) << i << ' ' << c;
                EXPECT_NEAR(out32[4 * i + c], w, 1.0) << i << ' ' << c;
                EXPECT_NEAR(out24[3 * i + c], w, 1.0) << i << ' ' << c;
            }
            EXPECT_EQ(out32[4 * i + 3], static_cast<uint8_t>(i));  // the fourth byte is carried
            EXPECT_EQ(out48to32[4 * i + 3], 0);
        }
    }
}

TEST(QanXcmsTransform, RefusesBadProfilesAndUnknownIntents)
{
    QAN_REQUIRE_SAMPLE(srgb, "icc/icc-profiles-free/sRGB.icc");
    for (const char* bad : {"icc/little-cms/bad.icc", "icc/little-cms/toosmall.icc", "icc/icc-profiles-free/Gray.icc",
                            "icc/libgs-common/default_cmyk.icc"}) {
        QAN_REQUIRE_SAMPLE(path, bad);
        EXPECT_FALSE(testsupport::TransformBetween(srgb, path)) << bad;
        EXPECT_FALSE(testsupport::TransformBetween(path, srgb)) << bad;
    }
    EXPECT_FALSE(testsupport::TransformBetween(srgb, srgb, 3));

    QanXcmsTransform t;
    EXPECT_FALSE(t.IsCreated());
    uint16_t px[3] = {1, 2, 3};
    EXPECT_FALSE(t.TransformLine48To48(px, px, 1));
    const std::vector<uint8_t> bytes = testsupport::ReadWholeFile(srgb);
    QanZcmsProfile profile{QanZcmsProfileData(bytes.data(), static_cast<int32_t>(bytes.size()))};
    EXPECT_EQ(t.Create(nullptr, nullptr, 0), -1);
    // No source profile: the built-in sRGB, so sRGB to sRGB is close to the identity.
    ASSERT_EQ(t.Create(nullptr, &profile, 0), 0);
    ASSERT_TRUE(t.TransformLine48To48(px, px, 1));
    EXPECT_LE(px[2], 64);
    t.Discard();
    EXPECT_FALSE(t.IsCreated());

    QanZCacheManKey key;
    EXPECT_EQ(t.GetCacheManKey(&key), -1);
    QanZCacheManKey own;
    own.AddInt(77);
    t.SetCacheManKey(own);
    EXPECT_EQ(t.GetCacheManKey(&key), 0);
    EXPECT_NE(key.GetValue(), 0u);
}

} // namespace
