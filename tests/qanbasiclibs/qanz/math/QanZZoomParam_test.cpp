#include "qanbasiclibs/qanz/math/QanZZoomParam.h"

#include <gtest/gtest.h>

#include <limits>

namespace {

struct Expected {
    double scale, offsetX, offsetY;
    int32_t intOffsetX, intOffsetY, fixedScale, fixedInverse;
};

void ExpectZoom(const QanZZoomParam& z, const Expected& e)
{
    EXPECT_EQ(z.m_ScaleX, e.scale);
    EXPECT_EQ(z.m_ScaleY, e.scale);
    EXPECT_EQ(z.m_OffsetX, e.offsetX);
    EXPECT_EQ(z.m_OffsetY, e.offsetY);
    EXPECT_EQ(z.m_IntOffsetX, e.intOffsetX);
    EXPECT_EQ(z.m_IntOffsetY, e.intOffsetY);
    EXPECT_EQ(z.m_FixedScale, e.fixedScale);
    EXPECT_EQ(z.m_FixedInverse, e.fixedInverse);
}

const Expected kUnit{1.0, 0.0, 0.0, 0, 0, 65536, 65536};

TEST(QanZZoomParam, DefaultIsUnit)
{
    ExpectZoom(QanZZoomParam(), kUnit);
}

// Fixed-point values from python3 floor(v + 0.5), computed with the test.
TEST(QanZZoomParam, SetScaleAndOffsetRoundHalfUpAndSaturate)
{
    struct Case {
        double scale;
        int32_t fixedScale, fixedInverse;
    };
    const Case cases[] = {
        {3.0, 196608, 21845}, {0.3, 19661, 218453},      {1.0 / 3.0, 21845, 196608},
        {2.5, 163840, 26214}, {1e-6, 0, INT32_MAX},      {1e5, INT32_MAX, 1},
    };
    for (const Case& c : cases) {
        QanZZoomParam z;
        z.m_ScaleX = c.scale;
        z.m_ScaleY = 99.0; // not read
        z.SetScale();
        EXPECT_EQ(z.m_FixedScale, c.fixedScale) << c.scale;
        EXPECT_EQ(z.m_FixedInverse, c.fixedInverse) << c.scale;
    }

    QanZZoomParam z;
    z.m_OffsetX = -2.5;
    z.m_OffsetY = 1e10;
    z.SetOffset();
    EXPECT_EQ(z.m_IntOffsetX, -2);
    EXPECT_EQ(z.m_IntOffsetY, INT32_MAX);
}

TEST(QanZZoomParam, Set)
{
    QanZZoomParam z;
    EXPECT_EQ(z.Set(2.0, {10.4, -3.5}), 0);
    ExpectZoom(z, {2.0, 10.4, -3.5, 10, -3, 131072, 32768});

    for (double bad : {0.0, -1.0, std::numeric_limits<double>::quiet_NaN()}) {
        QanZZoomParam u;
        EXPECT_EQ(u.Set(bad, {5.0, 7.0}), QanZZoomParam::kErrScale) << bad;
        ExpectZoom(u, kUnit);
    }
}

// Expected scales and offsets from python3 with the same formula, computed with the test.
TEST(QanZZoomParam, CoverRect)
{
    struct Case {
        const char* name;
        QanZRect source, destination;
        double requested, maximum;
        int16_t result;
        Expected zoom;
    };
    const Case cases[] = {
        {"overflows horizontally, centred", {0, 0, 100, 50}, {0, 0, 200, 200}, 0, 10, 0,
         {4.0, -100.0, 0.0, -100, 0, 262144, 16384}},
        {"requested above the ratio is used", {0, 0, 100, 50}, {0, 0, 200, 200}, 5, 10, 0,
         {5.0, -150.0, -25.0, -150, -25, 327680, 13107}},
        {"limited by the maximum", {0, 0, 100, 50}, {0, 0, 200, 200}, 0, 3, 0,
         {3.0, -50.0, 25.0, -50, 25, 196608, 21845}},
        {"offset rectangles", {10, 20, 110, 70}, {-50, 30, 150, 130}, 0, 100, 0,
         {2.0, -70.0, -10.0, -70, -10, 131072, 32768}},
        {"width beyond int32", {INT32_MIN, 0, INT32_MAX, 1}, {0, 0, 1, 1}, 0, 10, 0,
         {1.0, 1.0, 0.0, 1, 0, 65536, 65536}},
        {"empty source", {0, 0, 0, 50}, {0, 0, 200, 200}, 0, 10, QanZZoomParam::kErrEmptyRect, kUnit},
        {"inverted destination", {0, 0, 10, 10}, {0, 200, 200, 0}, 0, 10, QanZZoomParam::kErrEmptyRect, kUnit},
        {"maximum zero", {0, 0, 100, 50}, {0, 0, 200, 200}, 0, 0, QanZZoomParam::kErrScale, kUnit},
        {"negative maximum", {0, 0, 100, 50}, {0, 0, 200, 200}, -1, -2, QanZZoomParam::kErrScale, kUnit},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QanZZoomParam z;
        EXPECT_EQ(z.CoverRect(c.source, c.destination, c.requested, c.maximum), c.result);
        ExpectZoom(z, c.zoom);
    }
}

} // namespace
