#include "qanbasiclibs/qanz/colour/QanZColorYCC.h"

#include <gtest/gtest.h>

#include <cmath>

namespace {

TEST(QanZColorYCC, TablesAndHue)
{
    EXPECT_EQ(QanZColorYCC::Init(), 0);
    EXPECT_EQ(QanZColorYCC::Init(), 0);
    const int32_t rgbToYcc[9] = {306, 601, 117, -173, -339, 512, 512, -429, -83};
    const int32_t yccToRgb[9] = {1024, 0, 1436, 1024, -352, -731, 1024, 1815, 0};
    for (int32_t i = 0; i < 9; ++i) {
        EXPECT_EQ(QanZColorYCC::s_RGBToYCCInt[i], rgbToYcc[i]) << i;
        EXPECT_EQ(QanZColorYCC::s_YCCToRGBInt[i], yccToRgb[i]) << i;
    }
    for (int32_t r = 0; r < 3; ++r) {
        EXPECT_EQ(rgbToYcc[3 * r] + rgbToYcc[3 * r + 1] + rgbToYcc[3 * r + 2], r == 0 ? 1024 : 0);
    }
    EXPECT_DOUBLE_EQ(QanZColorYCC::s_RGBToYCC[3], 0.587);
    EXPECT_DOUBLE_EQ(QanZColorYCC::s_YCCToRGB[7], -0.71414);

    double m[9];
    QanZColorYCC::MakeHueRotationMatrix(m, 0.0);
    for (int32_t i = 0; i < 9; ++i)
        EXPECT_EQ(m[i], (i % 4 == 0) ? 1.0 : 0.0) << i;
    const double pi = std::acos(-1.0);
    uint8_t out[3];
    const uint8_t a[3] = {200, 10, 0};
    QanZColorYCC::RotateHue(a, pi / 2, out);
    EXPECT_EQ(out[0], 200);
    EXPECT_EQ(static_cast<int8_t>(out[1]), 0);
    EXPECT_EQ(static_cast<int8_t>(out[2]), 10);
    const uint8_t b[3] = {7, 127, 127};
    QanZColorYCC::RotateHue(b, pi / 4, out);
    EXPECT_EQ(static_cast<int8_t>(out[1]), 0);
    EXPECT_EQ(static_cast<int8_t>(out[2]), 127);
    const uint8_t c[3] = {7, static_cast<uint8_t>(-100), 50};
    QanZColorYCC::RotateHue(c, pi, out);
    EXPECT_EQ(static_cast<int8_t>(out[1]), 100);
    EXPECT_EQ(static_cast<int8_t>(out[2]), -50);
}

} // namespace
