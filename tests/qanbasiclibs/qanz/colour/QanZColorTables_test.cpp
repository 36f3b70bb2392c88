#include "qanbasiclibs/qanz/colour/QanZColorTables.h"

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <random>
#include <thread>
#include <vector>

namespace {

using P3 = std::array<uint8_t, 3>;

TEST(QanZColorTables, TablesFillOnceFromAnyThread)
{
    std::vector<std::thread> threads;
    for (int i = 0; i < 4; ++i)
        threads.emplace_back([] { QanZInitColorTables(); });
    for (auto& t : threads)
        t.join();
    const uint8_t* tenth = QanZGetTenthTable();
    EXPECT_EQ(tenth[0], 0);
    EXPECT_EQ(tenth[1], 1);
    EXPECT_EQ(tenth[10], 1);
    EXPECT_EQ(tenth[255], 26);
    EXPECT_EQ(tenth[2550], 255);
}

TEST(QanZColorTables, YCbCr)
{
    const struct {
        P3 bgr;
        P3 ycc;
    } cases[] = {
        {{255, 255, 255}, {253, 129, 129}},
        {{0, 0, 0}, {0, 128, 128}},
    };
    for (const auto& c : cases) {
        P3 out{};
        QanZCnvRGB2YCC8(c.bgr.data(), out.data());
        EXPECT_EQ(out, c.ycc);
    }
    // Y 255 with Cb 255 clamps blue.
    P3 p = {255, 255, 128};
    QanZCnvYCC2RGB8InPlace(p.data());
    EXPECT_EQ(p[0], 255);
    EXPECT_EQ(p[2], 255);
    // Runs with strides: every pixel comes back within a few steps.
    std::mt19937 random(2);
    std::vector<uint8_t> rgb(4 * 500), ycc(3 * 500), back(4 * 500);
    for (auto& b : rgb)
        b = static_cast<uint8_t>(random());
    QanZCnvRGB2YCC8Run(rgb.data(), ycc.data(), 500, 4, 3);
    QanZCnvYCC2RGB8Run(ycc.data(), back.data(), 500, 3, 4);
    for (int i = 0; i < 500; ++i)
        for (int c = 0; c < 3; ++c)
            ASSERT_NEAR(back[4 * i + c], rgb[4 * i + c], 6) << i;
    std::vector<uint8_t> copy = rgb;
    QanZCnvRGB2YCC8RunInPlace(copy.data(), 500, 4);
    for (int i = 0; i < 500; ++i)
        ASSERT_EQ(copy[4 * i], ycc[3 * i]);
}

TEST(QanZColorTables, GreyInversionAndTables)
{
    P3 blue = {255, 0, 0};
    QanZCnvGrayWeighted8(blue.data(), 1, 3);
    EXPECT_EQ(blue, (P3{26, 26, 26}));
    uint16_t blue16[3] = {255, 0, 0};
    QanZCnvGrayWeighted16(blue16, 1, 6);
    EXPECT_EQ(blue16[0], 25);
    uint8_t two[6] = {10, 20, 31, 200, 100, 0};
    QanZCnvGrayAverage8(two, 2, 3);
    EXPECT_EQ(two[0], 20);
    EXPECT_EQ(two[3], 100);
    uint8_t mx[3] = {10, 200, 31};
    QanZCnvGrayMax8(mx, 1, 3);
    EXPECT_EQ(mx[2], 200);
    uint16_t m16[3] = {1000, 60000, 7};
    QanZCnvGrayMax16(m16, 1, 6);
    EXPECT_EQ(m16[0], 60000);
    uint16_t a16[3] = {3, 3, 4};
    QanZCnvGrayAverage16(a16, 1, 6);
    EXPECT_EQ(a16[1], 3);

    const uint8_t src[8] = {1, 2, 3, 77, 250, 128, 0, 99};
    uint8_t dst[8] = {};
    EXPECT_EQ(QanZCnvRGB2CMY8Array(src, dst, 2, 4), 0);
    EXPECT_EQ(std::vector<uint8_t>(dst, dst + 8), (std::vector<uint8_t>{252, 253, 254, 77, 255, 127, 5, 99}));
    EXPECT_EQ(QanZCnvCMY2RGB8Array(src, dst, 2, 5), -10002);
    EXPECT_EQ(QanZCnvHSV2RGB8Array(src, dst, 2, 2), -10002);

    uint8_t lut0[256], lut1[256], lut2[256];
    for (int i = 0; i < 256; ++i)
        lut0[i] = static_cast<uint8_t>(255 - i), lut1[i] = static_cast<uint8_t>(i / 2), lut2[i] = 7;
    uint8_t px[3] = {10, 100, 200};
    QanZCnvApplyLUT8RunInPlace(px, 1, 3, lut0, lut1, lut2);
    EXPECT_EQ((P3{px[0], px[1], px[2]}), (P3{245, 50, 7}));
}

TEST(QanZColorTables, ByteHsvRuns)
{
    uint8_t identity[256];
    for (int i = 0; i < 256; ++i)
        identity[i] = static_cast<uint8_t>(i);
    std::mt19937 random(4);
    std::vector<uint8_t> pixels(3 * 300);
    for (auto& b : pixels)
        b = static_cast<uint8_t>(random());
    // Through HSV and back with identity tables: near the start.
    std::vector<uint8_t> round = pixels;
    QanZCnvApplyHSVLUT8RunInPlace(round.data(), 300, 3, identity, identity, identity);
    for (size_t i = 0; i < round.size(); ++i)
        ASSERT_NEAR(round[i], pixels[i], 8) << i;
    // The reversed form stores the same bytes in R, G, B order.
    std::vector<uint8_t> hsv = pixels, reversed = pixels;
    QanZCnvRGB2HSV8RunInPlace(hsv.data(), 300, 3);
    reversed = hsv;
    std::vector<uint8_t> forward = hsv;
    QanZCnvHSV2RGB8RunInPlace(forward.data(), 300, 3);
    QanZCnvHSV2RGB8RunInPlaceReversed(reversed.data(), 300, 3);
    std::vector<uint8_t> arrayOut(3 * 300);
    QanZCnvHSV2RGB8Array(hsv.data(), arrayOut.data(), 300, 3);
    EXPECT_EQ(arrayOut, forward);
    for (int i = 0; i < 300; ++i) {
        ASSERT_EQ(reversed[3 * i], forward[3 * i + 2]);
        ASSERT_EQ(reversed[3 * i + 2], forward[3 * i]);
    }
    std::vector<uint8_t> viaArray(3 * 300);
    QanZCnvRGB2HSV8Array(pixels.data(), viaArray.data(), 300, 3);
    EXPECT_EQ(viaArray, hsv);
    std::vector<uint8_t> lutRun = pixels;
    QanZCnvRGB2HSV8LUTRunInPlace(lutRun.data(), 300, 3, identity, identity, identity);
    EXPECT_EQ(lutRun, hsv);
    std::vector<uint8_t> fromHsv = hsv;
    QanZCnvHSVLUT2RGB8RunInPlace(fromHsv.data(), 300, 3, identity, identity, identity);
    EXPECT_EQ(fromHsv, forward);
}

TEST(QanZColorTables, FloatingAnd16BitHsv)
{
    double h, s, v;
    QanZCnvRGB2HSV(0.2, 0.2, 0.2, &h, &s, &v);
    EXPECT_EQ(h, 0.0);
    EXPECT_EQ(s, 0.0);
    EXPECT_EQ(v, 0.2);
    QanZCnvRGB2HSV(0.0, 0.0, 1.0, &h, &s, &v);
    EXPECT_EQ(h, 0.0);
    EXPECT_EQ(s, 1.0);
    std::mt19937 random(8);
    std::uniform_real_distribution<double> unit(0.0, 1.0);
    for (int k = 0; k < 2000; ++k) {
        const double b = unit(random), g = unit(random), r = unit(random);
        double bb, gg, rr;
        QanZCnvRGB2HSV(b, g, r, &h, &s, &v);
        ASSERT_GE(h, 0.0);
        ASSERT_LE(h, 1.0);
        QanZCnvHSV2RGB(h, s, v, &bb, &gg, &rr);
        ASSERT_NEAR(bb, b, 1e-9);
        ASSERT_NEAR(gg, g, 1e-9);
        ASSERT_NEAR(rr, r, 1e-9);
        const auto b16 = static_cast<uint16_t>(b * 65535), g16 = static_cast<uint16_t>(g * 65535),
                   r16 = static_cast<uint16_t>(r * 65535);
        uint16_t h16, s16, v16, ob, og, orr;
        QanZCnvRGB2HSV16(b16, g16, r16, &h16, &s16, &v16);
        QanZCnvHSV2RGB16(h16, s16, v16, &ob, &og, &orr);
        ASSERT_NEAR(ob, b16, 8);
        ASSERT_NEAR(og, g16, 8);
        ASSERT_NEAR(orr, r16, 8);
    }
    uint16_t h16, s16, v16;
    QanZCnvRGB2HSV16(0, 65535, 0, &h16, &s16, &v16);
    EXPECT_EQ(h16, 21845);
    QanZCnvRGB2HSV16(65535, 0, 0, &h16, &s16, &v16);
    EXPECT_EQ(h16, 43690);
    EXPECT_EQ(s16, 65535);
}

TEST(QanZColorTables, Hsl)
{
    uint8_t h, s, l;
    QanZCnvRGB2HSL8(90, 90, 90, &h, &s, &l);
    EXPECT_EQ(h, 0);
    EXPECT_EQ(s, 0);
    EXPECT_EQ(l, 90);
    uint8_t b, g, r;
    for (int hue : {0, 77, 200, 255}) {
        QanZCnvHSL2RGB8(static_cast<uint8_t>(hue), 0, 128, &b, &g, &r);
        EXPECT_EQ((P3{b, g, r}), (P3{128, 128, 128}));
    }
    // Full colours come back near where they started.
    const P3 colours[] = {{0, 0, 255}, {0, 255, 0}, {255, 0, 0}, {40, 120, 200}, {200, 30, 90}};
    for (const P3& c : colours) {
        QanZCnvRGB2HSL8(c[0], c[1], c[2], &h, &s, &l);
        QanZCnvHSL2RGB8(h, s, l, &b, &g, &r);
        EXPECT_NEAR(b, c[0], 4);
        EXPECT_NEAR(g, c[1], 4);
        EXPECT_NEAR(r, c[2], 4);
    }
    // Floating: black and white have no hue; colours round-trip.
    double fh, fs, fl;
    QanZCnvRGB2HSL(0.0, 0.0, 0.0, &fh, &fs, &fl);
    EXPECT_EQ(fs, 0.0);
    EXPECT_EQ(fl, 0.0);
    QanZCnvRGB2HSL(1.0, 1.0, 1.0, &fh, &fs, &fl);
    EXPECT_EQ(fs, 0.0);
    EXPECT_FALSE(std::isnan(fh));
    std::mt19937 random(12);
    std::uniform_real_distribution<double> unit(0.01, 0.99);
    for (int k = 0; k < 1000; ++k) {
        const double cb = unit(random), cg = unit(random), cr = unit(random);
        QanZCnvRGB2HSL(cb, cg, cr, &fh, &fs, &fl);
        if (fs == 0.0)
            continue;
        double ob, og, orr;
        QanZCnvHSL2RGB(fh, fs, fl, &ob, &og, &orr);
        ASSERT_NEAR(ob, cb, 1e-9);
        ASSERT_NEAR(og, cg, 1e-9);
        ASSERT_NEAR(orr, cr, 1e-9);
    }
}

TEST(QanZColorTables, HsvMapInterpolation)
{
    std::vector<uint8_t> map(kQanZHSVMap8Size, 0);
    // First plane: 200 at hue cell 31, saturation 4, value 8; second: a ramp in value.
    map[31 + 32 * 4 + 512 * 8] = 200;
    for (int v = 0; v < 16; ++v)
        for (int s = 0; s < 16; ++s)
            for (int h = 0; h < 32; ++h)
                map[kQanZHSVMap8Size / 2 + h + 32 * s + 512 * v] = static_cast<uint8_t>(v * 16);
    uint8_t first = 1, second = 1;
    // Hue 255 stays in cell 31 (no wrap to cell 0).
    QanZCnvLookupHSVMap8In(map.data(), 255, 64, 128, &first, &second);
    EXPECT_EQ(first, 200 * 1 * 16 * 16 * 8 / 2048);
    EXPECT_EQ(second, 128);
    QanZCnvLookupHSVMap8In(map.data(), 0, 64, 136, nullptr, &second);
    EXPECT_EQ(second, 136);
    QanZCnvLookupHSVMap8In(map.data(), 252, 72, 128, &first, nullptr);
    EXPECT_EQ(first, 200 * 8 * 8 * 16 / 2048);
}

} // namespace
