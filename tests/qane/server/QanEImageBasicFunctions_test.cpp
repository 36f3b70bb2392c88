#include "qane/server/QanEImageBasicFunctions.h"

#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <string>

#include "qane/server/QanEConvTable32.h"
#include "qane/server/QanEExactDivider.h"

namespace {

using F = QanEImageBasicFunctions;

uint64_t Max(uint16_t b, uint16_t g, uint16_t r, uint16_t a)
{
    return F::PackPixel64(_QANZPIXEL64{b, g, r, a});
}

uint64_t All(uint16_t v)
{
    return Max(v, v, v, v);
}

TEST(QanEImageBasicFunctions, PixelFormatTableGivesFallbackSizesAndNames)
{
    struct Case {
        int32_t code;
        int32_t bytes;
        const char* name;
    } cases[] = {
        {-2, 0, "PF_NODEFINE"}, {-1, 0, "PF_UNDEFINED"}, {0, 0, "PF_ERROR"},     {8, 1, "PF_GRAYSCALE8"},
        {17, 2, "PF_BAYER"},    {18, 2, nullptr},        {25, 0, nullptr},       {48, 6, "PF_BGR48"},
        {54, 6, "PF_YCC48"},    {64, 8, "PF_BGR64"},     {560, 6, "PF_UCS48"},   {4004, 0, "PF_F66P"},
        {4012, 0, nullptr},     {4060, 28, "PF_NR4F_BGR48"}, {4208, 56, "PF_NR6T_MV1xSR"},
        {4150, 0, nullptr},     {4456, 6, nullptr},      {12345, 0, nullptr},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(F::PixelFormatToBytes(c.code), c.bytes) << c.code;
        const char* name = F::PixelFormatToName(c.code);
        if (c.name)
            EXPECT_STREQ(name, c.name) << c.code;
        else
            EXPECT_EQ(name, nullptr) << c.code;
    }
}

TEST(QanEImageBasicFunctions, ClassRegistryHolds287Names)
{
    int32_t count = 0;
    for (int32_t id = 0; id < 10000; ++id)
        count += F::ClassIDToName(id) != nullptr;
    EXPECT_EQ(count, 287);
    EXPECT_STREQ(F::ClassIDToName(120), "QanEImageServerTccb");
    EXPECT_STREQ(F::ClassIDToName(2090), "QanEISInputBayerDCR");
    EXPECT_STREQ(F::ClassIDToName(7020), "QanEISCompositeMedian");
    EXPECT_STREQ(F::ClassIDToName(1400), "QanEImageServerInputQSF\t(未実装:Qan image Server File)");
    EXPECT_EQ(F::ClassIDToName(3254), nullptr);
    EXPECT_EQ(F::ClassIDToName(3045), nullptr);
}

TEST(QanEImageBasicFunctions, ColourSitesFollowThePatternAndPosition)
{
    struct Case {
        int32_t pattern, x, y, site;
        const char* name;
    } cases[] = {
        {0, 1, 1, 3, "B"},       {0, 0, 0, 0, "R"},         {1, 0, 0, 1, "GinR"},       {1, 1, 0, 0, "R"},
        {256, 0, 3, 259, "G03"}, {256, 0, 4, 265, "B13"},   {256, -1, 0, 261, "G05"},   {300, 0, 0, 264, "R12"},
        {12, 0, 0, -1, "UNKNOWN"}, {-1, 5, 5, -1, "UNKNOWN"}, {5, 1, 0, 4, "UNKNOWN"}, {292, 0, 0, 256, "G00"},
    };
    for (const Case& c : cases) {
        const int32_t site = QanEBayerPhaseAt(c.x, c.y, c.pattern);
        EXPECT_EQ(site, c.site) << c.pattern << " " << c.x << "," << c.y;
        EXPECT_STREQ(F::ColorSiteToName(site), c.name);
    }
    // A site is the pattern whose (0, 0) has that site.
    for (int32_t p : {0, 1, 2, 3, 4, 9, 256, 263, 291})
        for (int32_t y = -7; y < 7; ++y)
            for (int32_t x = -7; x < 7; ++x)
                ASSERT_EQ(QanEBayerPhaseAt(x + 3, y + 5, p), QanEBayerPhaseAt(3, 5, QanEBayerPhaseAt(x, y, p)));
}

TEST(QanEImageBasicFunctions, WhiteBalanceTypeMapsAreNotSymmetric)
{
    EXPECT_EQ(F::PixelFormatToKImageType(48), 0x3000);
    EXPECT_EQ(F::KImageTypeToPixelFormat(0x3000), 0);
    EXPECT_EQ(F::KImageTypeToPixelFormat(0x1801), 24);
    EXPECT_EQ(F::PixelFormatToKImageType(4071), 0x2004);
    EXPECT_EQ(F::BayerPatternToKImage(273), 273);
    EXPECT_EQ(F::BayerPatternToKImage(274), -1);
    EXPECT_EQ(F::BayerPattern2x2ToKImage(256), -1);
}

TEST(QanEImageBasicFunctions, ExactDividerMatchesDivision)
{
    std::mt19937 random(5);
    for (uint32_t d : {1u, 2u, 3u, 7u, 255u, 4087u, 4095u, 60000u, 65535u}) {
        const QanEExactDivider div(d);
        for (uint32_t n : {0u, 1u, d - 1, d, d + 1, 0xFFFFFFFFu, 65535u * 65535u})
            ASSERT_EQ(div.Divide(n), n / d) << n << "/" << d;
        for (int i = 0; i < 2000; ++i) {
            const uint32_t n = random();
            ASSERT_EQ(div.Divide(n), n / d);
        }
    }
}

TEST(QanEImageBasicFunctions, RescalingKeepsFullScaleAndTruncates)
{
    // 48 → 32, 4087 → 255.
    const uint16_t in48[] = {4087, 2044, 65535, 0, 1, 4086};
    uint8_t out32[8];
    F::ScaleBGR48ToBGR32(in48, out32, 2, All(4087), Max(255, 255, 255, 200));
    EXPECT_EQ(out32[0], 255);
    EXPECT_EQ(out32[1], 127);
    EXPECT_EQ(out32[2], 255);
    EXPECT_EQ(out32[3], 200);
    EXPECT_EQ(out32[4], 0);
    EXPECT_EQ(out32[6], 254);

    // 32 → 48, 255 → 4087.
    const uint8_t in32[] = {128, 255, 0, 9};
    uint16_t out48[3];
    F::ScaleBGR32ToBGR48(in32, out48, 1, All(255), All(4087));
    EXPECT_EQ(out48[0], 2051);
    EXPECT_EQ(out48[1], 4087);
    EXPECT_EQ(out48[2], 0);

    // 24 → 48, 255 → 65535; full scale stays full scale.
    const uint8_t in24[] = {255, 128, 1};
    F::ScaleBGR24ToBGR48(in24, out48, 1, All(255), All(65535));
    EXPECT_EQ(out48[0], 65535);
    EXPECT_EQ(out48[1], 32896);
    EXPECT_EQ(out48[2], 257);

    // 64 → 64 with an exact 32-bit product.
    const uint16_t in64[] = {60000, 30000, 0, 60000};
    uint16_t out64[4];
    F::ScaleBGR64ToBGR64(in64, out64, 1, All(60000), All(65535));
    EXPECT_EQ(out64[0], 65535);
    EXPECT_EQ(out64[1], 32767);
    EXPECT_EQ(out64[3], 65535);

    // Copy with equal maxima saturates values above the maximum.
    const uint16_t big[] = {5000, 10, 4087};
    F::ScaleBGR48ToBGR48(big, out48, 1, All(4087), All(4087));
    EXPECT_EQ(out48[0], 4087);
    EXPECT_EQ(out48[1], 10);

    // 32 → R, G, B 48 puts R first.
    const uint8_t bgr[] = {10, 20, 30, 0};
    F::ScaleBGR32ToRGB48(bgr, out48, 1, All(255), All(255));
    EXPECT_EQ(out48[0], 30);
    EXPECT_EQ(out48[2], 10);

    // 64 → 32: equal B, G, R maxima only saturate, alpha included.
    const uint16_t px64[] = {300, 20, 255, 999};
    F::ScaleBGR64ToBGR32(px64, out32, 1, Max(255, 255, 255, 4000), Max(255, 255, 255, 255));
    EXPECT_EQ(out32[0], 255);
    EXPECT_EQ(out32[3], 255);
    F::ScaleBGR64ToBGR32(px64, out32, 1, Max(510, 510, 510, 4000), Max(255, 255, 255, 100));
    EXPECT_EQ(out32[0], 150);
    EXPECT_EQ(out32[3], 24);
}

TEST(QanEImageBasicFunctions, ByTableRoundsAndRebuildsForNewMaxima)
{
    QanEConvTable32 table;
    const uint16_t in[] = {4095, 2047, 0, 9000, 4095, 4095};
    uint8_t out[8];
    F::ScaleBGR48ToBGR32ByTable(in, out, 2, All(4095), Max(255, 255, 255, 7), &table);
    EXPECT_EQ(out[0], 255);
    EXPECT_EQ(out[1], 127);
    EXPECT_EQ(out[2], 0);
    EXPECT_EQ(out[3], 7);
    EXPECT_EQ(out[4], 255) << "values above the maximum saturate";
    EXPECT_EQ(table.m_SrcMaxB, 4095);
    F::ScaleBGR48ToBGR32ByTable(in, out, 1, All(8190), All(255), &table);
    EXPECT_EQ(out[0], 127) << "direct rounding above 4095: (4094 + 4095 × 255) / 8190";
    F::ScaleBGR48ToBGR32ByTable(in, out, 1, All(2047), All(255), &table);
    EXPECT_EQ(table.m_SrcMaxB, 2047);
    EXPECT_EQ(out[0], 255);
    EXPECT_EQ(out[1], 255);
    // Equal maxima: the value saturated, not its low byte.
    const uint16_t over[] = {300, 20, 255};
    F::ScaleBGR48ToBGR32ByTable(over, out, 1, All(255), All(255), nullptr);
    EXPECT_EQ(out[0], 255);
    EXPECT_EQ(out[1], 20);
}

TEST(QanEImageBasicFunctions, GainsAndSwapsWriteRedFirst)
{
    const uint16_t in[] = {3, 40000, 100};
    uint16_t out[3];
    F::ApplyGainsBGR48ToRGB48(out, in, 1, 65536, 65536, 16384);
    EXPECT_EQ(out[0], 200);
    EXPECT_EQ(out[1], 65535);
    EXPECT_EQ(out[2], 1);
    F::ApplyGainsBGR48ToRGB48(out, in, 1, -5, 0, 0);
    EXPECT_EQ(out[0], 0);
    F::SwapBGR48ToRGB48(out, in, 1);
    EXPECT_EQ(out[0], 100);
    EXPECT_EQ(out[2], 3);
}

} // namespace
