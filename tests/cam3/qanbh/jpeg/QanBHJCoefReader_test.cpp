#include "cam3/qanbh/jpeg/QanBHJCoefReader.h"

#include <gtest/gtest.h>

#include <cmath>
#include <random>

namespace {

// Serves a fixed 32 x 32 plane of samples of each component.
class PlaneReader : public QanBHJImageReader {
public:
    void ReadBlock(int32_t x, int32_t y, int32_t width, int32_t height, int32_t component, int32_t* out) override
    {
        for (int32_t r = 0; r < height; ++r)
            for (int32_t c = 0; c < width; ++c)
                out[r * width + c] = plane[component][(y + r) % 32][(x + c) % 32];
    }
    bool GetImageInfo(QanBHJFrameInfo*) override { return true; }
    QanBHJImageReader* Clone() override { return nullptr; }
    int32_t plane[3][32][32] = {};
};

// Restores the process-wide method after each test.
class QanBHJFDCTTest : public testing::Test {
protected:
    void TearDown() override { QanBHJFDCT::SetMethod(QanBHJFDCT::kMethodMultiply); }
};

// The DCT of T.81 A.3.3 on level-shifted pixels: F(u, v) in pixel units.
double ReferenceDct(const int32_t* samples256, int32_t u, int32_t v)
{
    const double pi = 3.14159265358979323846;
    double sum = 0;
    for (int32_t y = 0; y < 8; ++y)
        for (int32_t x = 0; x < 8; ++x)
            sum += samples256[y * 8 + x] / 256.0 * std::cos((2 * x + 1) * u * pi / 16) *
                   std::cos((2 * y + 1) * v * pi / 16);
    const double cu = u == 0 ? 1 / std::sqrt(2.0) : 1;
    const double cv = v == 0 ? 1 / std::sqrt(2.0) : 1;
    return sum * cu * cv / 4;
}

TEST_F(QanBHJFDCTTest, QuantisedCoefficientsFollowTheTrueDct)
{
    std::mt19937 rng(3);
    int16_t ones[64];
    for (auto& q : ones)
        q = 1;
    for (int32_t method : {0, 1, 2}) {
        QanBHJFDCT::SetMethod(method);
        QanBHJFDCT fdct;
        ASSERT_EQ(fdct.m_Method, method);
        ASSERT_TRUE(fdct.SetQuantTable(ones));
        for (int32_t trial = 0; trial < 200; ++trial) {
            int32_t samples[64];
            for (auto& s : samples)
                s = (static_cast<int32_t>(rng() % 256) - 128) * 256;
            int32_t block[64];
            std::copy(samples, samples + 64, block);
            QanBHJFDCT::Forward(block);
            QANBHJCOEFBLOCK out;
            fdct.Quantize(block, &out);
            for (int32_t i = 0; i < 64; ++i) {
                const double expected = ReferenceDct(samples, i & 7, i >> 3);
                // 12-bit constants, and truncation for method 0.
                EXPECT_NEAR(out.m_Coef[i], expected, method == 0 ? 2.0 : 1.0) << method << " " << i;
            }
        }
    }
}

TEST_F(QanBHJFDCTTest, FlatAndWhiteBlocks)
{
    int16_t ones[64];
    for (auto& q : ones)
        q = 1;
    for (int32_t method : {0, 1, 2}) {
        QanBHJFDCT::SetMethod(method);
        QanBHJFDCT fdct;
        fdct.SetQuantTable(ones);
        for (int32_t level : {-128, -37, 0, 90, 127}) {
            int32_t block[64];
            for (auto& s : block)
                s = level * 256;
            QanBHJFDCT::Forward(block);
            QANBHJCOEFBLOCK out;
            fdct.Quantize(block, &out);
            EXPECT_EQ(out.m_Coef[0], 8 * level) << "method " << method << " level " << level;
            for (int32_t i = 1; i < 64; ++i)
                EXPECT_EQ(out.m_Coef[i], 0) << "method " << method << " level " << level;
        }
    }
}

TEST_F(QanBHJFDCTTest, RoundingOfTheThreeMethods)
{
    // DC of a flat block at level 19 is 152; quantiser 80 gives 1.9 steps.
    int16_t table[64];
    for (auto& q : table)
        q = 80;
    const int32_t expected[3] = {1, 2, 2};
    for (int32_t method : {0, 1, 2}) {
        QanBHJFDCT::SetMethod(method);
        QanBHJFDCT fdct;
        fdct.SetQuantTable(table);
        for (int32_t sign : {1, -1}) {
            int32_t block[64];
            for (auto& s : block)
                s = sign * 19 * 256;
            QanBHJFDCT::Forward(block);
            QANBHJCOEFBLOCK out;
            fdct.Quantize(block, &out);
            EXPECT_EQ(out.m_Coef[0], sign * expected[method]) << "method " << method;
        }
    }
}

TEST(QanBHJCoefReader, SubsampledBlocksAverageOrPick)
{
    PlaneReader reader;
    for (int32_t y = 0; y < 32; ++y)
        for (int32_t x = 0; x < 32; ++x)
            reader.plane[1][y][x] = ((x + y) % 2 ? 40 : -20) * 256;
    QanBHJFrameInfo frame{};
    frame.m_ComponentCount = 3;
    frame.m_Components[0] = {1, 0, 0, 0, 1, 1};
    frame.m_Components[1] = {2, 1, 1, 1, 2, 2};
    frame.m_Components[2] = {3, 1, 1, 1, 2, 1};
    for (int32_t t = 0; t < 2; ++t)
        for (auto& q : frame.m_QuantTables[t])
            q = 1;
    struct Case {
        int32_t mode;
        int16_t dc;
    };
    // A checkerboard of 40 and -20: the average is 10, the top-left sample -20.
    const Case cases[] = {{QanBHJCoefReader::kDownsampleAverage, 80}, {QanBHJCoefReader::kDownsamplePick, -160}};
    for (const Case& c : cases) {
        QanBHJCoefReader coef(&frame, &reader, c.mode);
        QANBHJCOEFBLOCK out;
        ASSERT_EQ(coef.GetBlock(&out, 1, 0, 1), &out);
        EXPECT_EQ(out.m_Coef[0], c.dc) << c.mode;
        for (int32_t i = 1; i < 64; ++i)
            EXPECT_EQ(out.m_Coef[i], 0) << c.mode;
    }
    // Ratios other than 1 or 2 are not coded.
    frame.m_Components[2].m_HRatio = 4;
    QanBHJCoefReader coef(&frame, &reader, 1);
    QANBHJCOEFBLOCK out;
    EXPECT_EQ(coef.GetBlock(&out, 0, 0, 2), nullptr);
}

TEST(QanBHJCoefReader, MCUBlocksMapToBlockPositions)
{
    // Block k of MCU m: column k mod H + H (m mod W), row k / H + V (m / W).
    class Recorder : public QanBHJImageReader {
    public:
        void ReadBlock(int32_t x, int32_t y, int32_t width, int32_t height, int32_t, int32_t* out) override
        {
            lastX = x;
            lastY = y;
            std::fill(out, out + width * height, 0);
        }
        bool GetImageInfo(QanBHJFrameInfo*) override { return true; }
        QanBHJImageReader* Clone() override { return nullptr; }
        int32_t lastX = -1, lastY = -1;
    } reader;
    QanBHJFrameInfo frame{};
    frame.m_ComponentCount = 1;
    frame.m_Components[0] = {1, 0, 0, 0, 1, 1};
    frame.m_Geometry.m_H[0] = 2;
    frame.m_Geometry.m_V[0] = 2;
    frame.m_Geometry.m_MCUsAcross = 5;
    QanBHJCoefReader coef(&frame, &reader, 1);
    QANBHJCOEFBLOCK out;
    coef.GetMCUBlock(&out, 0, 7, 3);
    EXPECT_EQ(reader.lastX, (1 + 2 * 2) * 8);
    EXPECT_EQ(reader.lastY, (1 + 1 * 2) * 8);
}

} // namespace
