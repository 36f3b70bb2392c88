#include "qanbasiclibs/qanz/tccb/QanZTccbBlockCodec.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <random>
#include <vector>

namespace {

using namespace QanZTccbBlockCodec;

std::vector<uint8_t> Pixels(int32_t n, uint8_t (*lane)(int32_t i, int32_t byte))
{
    std::vector<uint8_t> p(static_cast<size_t>(n) * 4);
    for (int32_t i = 0; i < n; ++i)
        for (int32_t b = 0; b < 4; ++b)
            p[static_cast<size_t>(i) * 4 + b] = lane(i, b);
    return p;
}

std::vector<uint8_t> Encode(const std::vector<uint8_t>& pixels)
{
    const int32_t n = static_cast<int32_t>(pixels.size() / 4);
    std::vector<uint8_t> out(pixels.size() + 1, 0xEE);
    const int32_t size = EncodeBlock(pixels.data(), out.data(), n);
    out.resize(static_cast<size_t>(size));
    return out;
}

// A lane of the coded form: its first value, then its bit stream.
std::vector<uint8_t> Lane(uint8_t first, std::vector<uint8_t> bits)
{
    bits.insert(bits.begin(), first);
    return bits;
}

std::vector<uint8_t> Coded(std::vector<std::vector<uint8_t>> lanes)
{
    std::vector<uint8_t> out{1};
    for (const auto& l : lanes)
        out.insert(out.end(), l.begin(), l.end());
    return out;
}

TEST(QanZTccbBlockCodec, HandComputedCodings)
{
    // Constant lanes, 100 pixels: code of 0 (011), escape (0011010110), code of
    // 89 (10000110000) for 97 more zeros, code of 0 for the last difference.
    const std::vector<uint8_t> constantRun{0x66, 0xB4, 0x30, 0x60};
    // 10 pixels rising by 5 (code 00111): the 7 equal differences that follow
    // the first are below a run, so all 9 differences are coded plainly.
    const std::vector<uint8_t> sevenEqual{0x39, 0xCE, 0x73, 0x9C, 0xE7, 0x38};
    // 11 pixels rising by 5: 8 equal ones follow the first, escape with length
    // code 0, then the last difference on its own.
    const std::vector<uint8_t> eightEqual{0x39, 0xAC, 0xCE};

    struct Case {
        const char* name;
        int32_t n;
        uint8_t (*lane)(int32_t, int32_t);
        std::vector<uint8_t> expected;
    };
    const Case cases[] = {
        {"constant lanes fold into one run", 100, [](int32_t, int32_t b) { return static_cast<uint8_t>(0x10 * (b + 1)); },
         Coded({Lane(0x30, constantRun), Lane(0x20, constantRun), Lane(0x10, constantRun), Lane(0x40, constantRun)})},
        {"seven equal differences stay plain", 10,
         [](int32_t i, int32_t b) { return static_cast<uint8_t>(b + 5 * i); },
         Coded({Lane(2, sevenEqual), Lane(1, sevenEqual), Lane(0, sevenEqual), Lane(3, sevenEqual)})},
        {"eight equal differences take the escape", 11,
         [](int32_t i, int32_t b) { return static_cast<uint8_t>(b + 5 * i); },
         Coded({Lane(2, eightEqual), Lane(1, eightEqual), Lane(0, eightEqual), Lane(3, eightEqual)})},
    };
    for (const Case& c : cases) {
        const std::vector<uint8_t> pixels = Pixels(c.n, c.lane);
        const std::vector<uint8_t> packed = Encode(pixels);
        EXPECT_EQ(packed, c.expected) << c.name;
        std::vector<uint8_t> back(pixels.size(), 0);
        EXPECT_EQ(DecodeBlock(back.data(), packed.data(), packed.size(), c.n), static_cast<int32_t>(packed.size()))
            << c.name;
        EXPECT_EQ(back, pixels) << c.name;
    }
}

TEST(QanZTccbBlockCodec, AlphaLaneCodesByteThreeOnly)
{
    const int32_t n = 100;
    std::vector<uint8_t> pixels = Pixels(n, [](int32_t i, int32_t b) {
        return static_cast<uint8_t>(b == 3 ? 0x40 : i * 37 + b);
    });
    std::vector<uint8_t> out(n + 1);
    const int32_t size = EncodeAlphaLane(pixels.data(), out.data(), n);
    out.resize(static_cast<size_t>(size));
    EXPECT_EQ(out, (std::vector<uint8_t>{1, 0x40, 0x66, 0xB4, 0x30, 0x60}));

    // Decoding writes byte 3 and leaves the colour bytes.
    std::vector<uint8_t> back(pixels.size(), 0x77);
    EXPECT_EQ(DecodeAlphaLane(back.data(), out.data(), out.size(), n), size);
    for (int32_t i = 0; i < n; ++i) {
        EXPECT_EQ(back[i * 4 + 3], 0x40);
        EXPECT_EQ(back[i * 4 + 0], 0x77);
    }
}

TEST(QanZTccbBlockCodec, NoiseIsStoredAndEveryKindRoundTrips)
{
    std::mt19937 rng(7);
    for (int32_t n : {0, 1, 2, 3, 64, 4096, 16384}) {
        std::vector<uint8_t> noise(static_cast<size_t>(n) * 4);
        for (auto& b : noise)
            b = static_cast<uint8_t>(rng());
        const std::vector<uint8_t> packed = Encode(noise);
        ASSERT_EQ(packed.size(), noise.size() + 1) << n;
        EXPECT_EQ(packed[0], 0) << n;
        std::vector<uint8_t> back(noise.size());
        EXPECT_EQ(DecodeBlock(back.data(), packed.data(), packed.size(), n), static_cast<int32_t>(packed.size()));
        EXPECT_EQ(back, noise) << n;

        // Smooth gradients with runs and wrap-around code, and round trip.
        std::vector<uint8_t> smooth(noise.size());
        for (int32_t i = 0; i < n; ++i)
            for (int32_t b = 0; b < 4; ++b)
                smooth[i * 4 + b] = static_cast<uint8_t>(b == 3 ? 255 : (i / 40) * (b + 1) - (rng() % 3 == 0));
        const std::vector<uint8_t> coded = Encode(smooth);
        EXPECT_LE(coded.size(), smooth.size() + 1);
        std::vector<uint8_t> again(smooth.size());
        EXPECT_EQ(DecodeBlock(again.data(), coded.data(), coded.size(), n), static_cast<int32_t>(coded.size()));
        EXPECT_EQ(again, smooth) << n;
    }
}

TEST(QanZTccbBlockCodec, DamagedPackingsAreRefused)
{
    const int32_t n = 100;
    const std::vector<uint8_t> pixels = Pixels(n, [](int32_t i, int32_t b) { return static_cast<uint8_t>(i + b); });
    const std::vector<uint8_t> packed = Encode(pixels);
    ASSERT_EQ(packed[0], 1);
    std::vector<uint8_t> out(pixels.size());

    // Every cut short of the whole packing is refused, never read past.
    for (size_t cut = 0; cut < packed.size(); ++cut) {
        std::vector<uint8_t> shorter(packed.begin(), packed.begin() + static_cast<std::ptrdiff_t>(cut));
        EXPECT_EQ(DecodeBlock(out.data(), shorter.data(), shorter.size(), n), -1) << cut;
    }
    const uint8_t unknownKind[] = {2, 0, 0};
    EXPECT_EQ(DecodeBlock(out.data(), unknownKind, sizeof unknownKind, n), -1);
    const uint8_t shortStored[] = {0, 1, 2, 3};
    EXPECT_EQ(DecodeBlock(out.data(), shortStored, sizeof shortStored, 2), -1);
    // A run longer than the pixels left: code of 0, escape, code of 255 (1010).
    const uint8_t overlong[] = {1, 0, 0x66, 0xB5, 0x00};
    EXPECT_EQ(DecodeAlphaLane(out.data(), overlong, sizeof overlong, 20), -1);
    // An escape with no difference before it.
    const uint8_t escapeFirst[] = {1, 0, 0x35, 0x98};
    EXPECT_EQ(DecodeAlphaLane(out.data(), escapeFirst, sizeof escapeFirst, 20), -1);
}

} // namespace
