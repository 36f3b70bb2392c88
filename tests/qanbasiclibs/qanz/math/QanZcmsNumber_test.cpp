#include "qanbasiclibs/qanz/math/QanZcmsNumber.h"

#include <gtest/gtest.h>

#include <cstring>

namespace {

// Examples of the ICC profile format's fixed-point encodings.

TEST(QanZcmsNumber, U16Fixed16)
{
    const uint8_t onePointFive[] = {0x00, 0x01, 0x80, 0x00};
    EXPECT_EQ(QanZcmsNumber::ReadU16Fixed16(onePointFive), 1.5);
    uint32_t stored;
    std::memcpy(&stored, onePointFive, 4);
    EXPECT_EQ(QanZcmsNumber::GetU16Fixed16(stored), 1.5);

    uint8_t bytes[4] = {};
    const double back = QanZcmsNumber::SetU16Fixed16(bytes, 2.2);
    const uint8_t expected[] = {0x00, 0x02, 0x33, 0x33};
    EXPECT_EQ(std::memcmp(bytes, expected, 4), 0);
    EXPECT_EQ(back, 2.0 + 0x3333 / 65536.0);
    EXPECT_NEAR(back, 2.19999694824, 1e-11);
    const uint32_t made = QanZcmsNumber::MakeU16Fixed16(2.2);
    EXPECT_EQ(std::memcmp(&made, expected, 4), 0);
    QanZcmsNumber::SetU16Fixed16(bytes, 65535.99998474121);
    const uint8_t top[] = {0xFF, 0xFF, 0xFF, 0xFF};
    EXPECT_EQ(std::memcmp(bytes, top, 4), 0);
}

TEST(QanZcmsNumber, U8Fixed8)
{
    struct Case {
        double x;
        uint8_t b0, b1;
        double back;
    };
    const Case cases[] = {
        {2.2, 0x02, 0x33, 2.19921875},
        {300.0, 0xFF, 0xFF, 255.99609375},
        {-1.0, 0x00, 0x00, 0.0},
        {255.99609375, 0xFF, 0xFF, 255.99609375},
        {1.0, 0x01, 0x00, 1.0},
    };
    for (const Case& c : cases) {
        uint8_t bytes[2] = {0x55, 0x55};
        EXPECT_EQ(QanZcmsNumber::SetU8Fixed8(bytes, c.x), c.back) << c.x;
        EXPECT_EQ(bytes[0], c.b0) << c.x;
        EXPECT_EQ(bytes[1], c.b1) << c.x;
        const uint16_t made = QanZcmsNumber::MakeU8Fixed8(c.x);
        EXPECT_EQ(QanZcmsNumber::GetU8Fixed8(made), c.back) << c.x;
    }
}

} // namespace
