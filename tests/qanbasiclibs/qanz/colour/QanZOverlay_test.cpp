#include "qanbasiclibs/qanz/colour/QanZOverlay.h"

#include <gtest/gtest.h>

#include <cstring>

#include "qanbasiclibs/qanz/colour/QanZColorHSV.h"

namespace {

uint32_t Pixel(uint8_t b, uint8_t g, uint8_t r, uint8_t a)
{
    const uint8_t bytes[4] = {b, g, r, a};
    uint32_t v;
    std::memcpy(&v, bytes, 4);
    return v;
}

} // namespace

TEST(QanZOverlay, MaskClassesInvertTheirChannels)
{
    struct Case {
        uint8_t attribute;
        bool first, second, third, family2;
        uint8_t b, g, r;
    } cases[] = {
        {0x80, true, false, false, false, 245, 235, 225}, {0x40, true, false, false, false, 10, 20, 30},
        {0x50, false, true, false, false, 245, 20, 225},  {0x0E, false, false, true, false, 245, 235, 225},
        {0x02, false, false, false, true, 245, 235, 225}, {0x04, false, false, false, true, 10, 20, 30},
        {0xFF, false, false, false, false, 10, 20, 30},
    };
    for (const Case& c : cases) {
        const uint32_t source = Pixel(10, 20, 30, c.attribute);
        uint8_t out[4];
        if (c.family2)
            QanZOverlayPixel2(source, out, true);
        else
            QanZOverlayPixel1(source, out, c.first, c.second, c.third);
        EXPECT_EQ(out[0], c.b) << int(c.attribute);
        EXPECT_EQ(out[1], c.g) << int(c.attribute);
        EXPECT_EQ(out[2], c.r) << int(c.attribute);
        EXPECT_EQ(out[3], c.attribute);
    }
    // The resampled form with step 1/2 takes source pixels 0, 0, 1, 1, 2, 2.
    const uint32_t source[3] = {Pixel(1, 1, 1, 0), Pixel(2, 2, 2, 0), Pixel(3, 3, 3, 0)};
    uint32_t line[6];
    ASSERT_EQ(QanZOverlayLineScaled1(source, line, 6, 0, 1, 2, true, true, true), 0);
    for (int32_t i = 0; i < 6; ++i)
        EXPECT_EQ(line[i], source[i / 2]) << i;
    EXPECT_EQ(QanZOverlayLineScaled2(source, line, 6, 0, 1, 0, true), -1);
    // Whole quotients pick their own pixel (steps 1 and 3/3).
    ASSERT_EQ(QanZOverlayLineScaled2(source, line, 3, 0, 3, 3, false), 0);
    for (int32_t i = 0; i < 3; ++i)
        EXPECT_EQ(line[i], source[i]) << i;
    uint32_t copy[3];
    QanZOverlayLine1(source, copy, 3, false, false, false);
    EXPECT_EQ(copy[2], source[2]);
}

TEST(QanZOverlay, PutColorWithOpacity)
{
    const uint8_t white[3] = {255, 255, 255}, black[3] = {0, 0, 0};
    uint8_t b = 0, g = 0, r = 0;
    EXPECT_EQ(QanZPutColor(white, b, g, r, 128), 3);
    EXPECT_EQ(b, 128);
    b = g = r = 255;
    EXPECT_EQ(QanZPutColor(black, b, g, r, 128), 3);
    EXPECT_EQ(g, 127);
    EXPECT_EQ(QanZPutColor(black, b, g, r, 0), 0);
    EXPECT_EQ(g, 127);
    b = g = r = 0;
    EXPECT_EQ(QanZPutColor(black, b, g, r, 255), 0);
}

TEST(QanZColorHSV, EightBitSectors)
{
    struct Case {
        int h, s, v;
        uint8_t b, g, r;
    } cases[] = {{0, 255, 255, 0, 0, 255},     {43, 255, 255, 0, 255, 255},  {84, 255, 255, 0, 255, 7},
                 {85, 255, 255, 0, 255, 0},    {128, 255, 255, 255, 255, 0}, {170, 255, 255, 255, 0, 0},
                 {213, 255, 255, 255, 0, 255}, {255, 255, 255, 0, 0, 255},   {0, 128, 200, 99, 99, 200},
                 {77, 0, 90, 90, 90, 90}};
    for (const Case& c : cases) {
        uint8_t b, g, r;
        QanZColorHSV::HSV2RGB8(c.h, c.s, c.v, &b, &g, &r);
        EXPECT_EQ(b, c.b) << c.h;
        EXPECT_EQ(g, c.g) << c.h;
        EXPECT_EQ(r, c.r) << c.h;
    }
    double h, s, v;
    QanZColorHSV::RGB2HSV(0, 0, 255, &h, &s, &v); // red
    EXPECT_EQ(h, 0.0);
    QanZColorHSV::RGB2HSV(255, 0, 0, &h, &s, &v); // blue
    EXPECT_NEAR(h, 2.0 / 3, 1e-12);
    QanZColorHSV::RGB2HSV(50, 50, 50, &h, &s, &v);
    EXPECT_EQ(h, 0.0);
    EXPECT_EQ(s, 0.0);
}
