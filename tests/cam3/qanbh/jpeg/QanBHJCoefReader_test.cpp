#include "cam3/qanbh/jpeg/QanBHJCoefReader.h"

#include <gtest/gtest.h>

#include <climits>
#include <cmath>
#include <cstring>
#include <random>
#include <vector>

#include "platform/Cpu.h"
#include "tests/cam3/qanbh/jpeg/JpegEncodeTestSupport.h"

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
    void TearDown() override { QanBHJFDCT::SetMethod(QanBHJFDCT::kStartupMethod); }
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

// --- The SSE2 kernels against their scalar twins ------------------------------------

// Runs a step with the scalar kernels, then with SSE2 and, where the processor
// has it, AVX2; restores the process-wide settings.
class QanBHJCoefKernelsTest : public testing::Test {
protected:
    void TearDown() override
    {
        QanBHJFDCT::s_bUseVectorKernels = true;
        QanBHJFDCT::s_bUseAvx2 = true;
        QanBHJFDCT::SetMethod(QanBHJFDCT::kStartupMethod);
        QanBHJCoefReadBuffer::s_bUseWorkers = true;
    }
    // step(k) for k = 0 (scalar), 1 (SSE2), 2 (AVX2); the number of runs.
    template <typename Step>
    static int32_t EveryKernel(Step step)
    {
        const int32_t runs = platform::hasAvx2() ? 3 : 2;
        for (int32_t k = 0; k < runs; ++k) {
            QanBHJFDCT::s_bUseVectorKernels = k > 0;
            QanBHJFDCT::s_bUseAvx2 = k > 1;
            step(k);
        }
        QanBHJFDCT::s_bUseVectorKernels = true;
        QanBHJFDCT::s_bUseAvx2 = true;
        return runs;
    }
};

const char* const kKernelNames[] = {"scalar", "SSE2", "AVX2"};

using Block = std::vector<int32_t>;

// Sample blocks of the reader's range (-32768 .. 32767, white luma 32512):
// uniform noise, blocks of the extremes only, and for every frequency the
// sign pattern of its basis function at full swing either way, which drives
// that coefficient (and the column pass's products past 2^32) to its largest.
std::vector<Block> SampleBlocks()
{
    std::vector<Block> blocks;
    std::mt19937 rng(11);
    std::uniform_int_distribution<int32_t> uniform(-32768, 32767);
    const int32_t extremes[] = {-32768, 32767, 32512, 0, -1, 1};
    for (int32_t trial = 0; trial < 400; ++trial) {
        Block b(64);
        for (auto& v : b)
            v = trial % 2 ? uniform(rng) : extremes[rng() % 6];
        blocks.push_back(b);
    }
    const double pi = 3.14159265358979323846;
    for (int32_t u = 0; u < 8; ++u)
        for (int32_t v = 0; v < 8; ++v)
            for (int32_t polarity : {1, -1}) {
                Block b(64);
                for (int32_t y = 0; y < 8; ++y)
                    for (int32_t x = 0; x < 8; ++x) {
                        const double basis = std::cos((2 * x + 1) * u * pi / 16) * std::cos((2 * y + 1) * v * pi / 16);
                        b[y * 8 + x] = basis * polarity >= 0 ? 32767 : -32768;
                    }
                blocks.push_back(b);
            }
    // Beyond the reader's range, as far as the scalar sums stay in 32 bits.
    std::uniform_int_distribution<int32_t> wide(-(1 << 22), 1 << 22);
    for (int32_t trial = 0; trial < 100; ++trial) {
        Block b(64);
        for (auto& v : b)
            v = wide(rng);
        blocks.push_back(b);
    }
    return blocks;
}

TEST_F(QanBHJCoefKernelsTest, ForwardTransformsAlike)
{
    for (const Block& samples : SampleBlocks()) {
        Block results[3];
        const int32_t runs = EveryKernel([&](int32_t k) {
            results[k] = samples;
            QanBHJFDCT::Forward(results[k].data());
        });
        for (int32_t k = 1; k < runs; ++k)
            ASSERT_EQ(results[k], results[0]) << kKernelNames[k] << ", first sample " << samples[0];
    }
}

TEST_F(QanBHJCoefKernelsTest, QuantizeRoundsAlikeInEveryMethod)
{
    // Transformed blocks as the encoder makes them, raw 32-bit values, and for
    // the division the coefficients either side of each rounding step.
    std::vector<Block> inputs;
    for (Block b : SampleBlocks()) {
        QanBHJFDCT::Forward(b.data());
        inputs.push_back(b);
    }
    std::mt19937 rng(5);
    for (int32_t trial = 0; trial < 100; ++trial) {
        Block b(64);
        for (auto& v : b)
            v = static_cast<int32_t>(rng());
        b[0] = INT32_MIN;
        b[1] = INT32_MAX;
        b[2] = INT32_MIN + 1;
        inputs.push_back(b);
    }

    struct Table {
        const char* name;
        int16_t entries[64];
    };
    std::vector<Table> tables(6);
    tables[0].name = "ones";
    tables[1].name = "255";
    tables[2].name = "1 .. 255";
    tables[3].name = "16-bit";
    tables[4].name = "largest 16-bit";
    tables[5].name = "below 1";
    for (int32_t i = 0; i < 64; ++i) {
        tables[0].entries[i] = 1;
        tables[1].entries[i] = 255;
        tables[2].entries[i] = static_cast<int16_t>(1 + rng() % 255);
        tables[3].entries[i] = static_cast<int16_t>(256 + rng() % (32768 - 256));
        tables[4].entries[i] = 32767;
        tables[5].entries[i] = static_cast<int16_t>(-static_cast<int32_t>(rng() % 3));
    }

    for (int32_t method : {QanBHJFDCT::kMethodMultiply, QanBHJFDCT::kMethodDivide, QanBHJFDCT::kMethodFloat}) {
        QanBHJFDCT::SetMethod(method);
        for (const Table& table : tables) {
            QanBHJFDCT fdct;
            ASSERT_TRUE(fdct.SetQuantTable(table.entries));
            std::vector<Block> blocks = inputs;
            if (method == QanBHJFDCT::kMethodDivide) {
                // q steps where 8 abs(F) + d / 2 reaches a multiple of d.
                for (int32_t trial = 0; trial < 64; ++trial) {
                    Block b(64);
                    for (int32_t i = 0; i < 64; ++i) {
                        const int64_t d = fdct.m_Divisors.m_Data[i];
                        const int64_t q = trial < 32 ? trial + 1 : 1 + static_cast<int64_t>(rng() % ((1ll << 34) / d));
                        const int64_t f = (q * d - d / 2 + 7) / 8 - (trial & 1);
                        b[i] = static_cast<int32_t>(std::min<int64_t>(f, INT32_MAX)) * (i % 3 == 0 ? -1 : 1);
                    }
                    blocks.push_back(b);
                }
            }
            for (const Block& block : blocks) {
                QANBHJCOEFBLOCK out[3];
                const int32_t runs = EveryKernel([&](int32_t k) { fdct.Quantize(block.data(), &out[k]); });
                for (int32_t k = 1; k < runs; ++k)
                    ASSERT_EQ(std::memcmp(out[k].m_Coef, out[0].m_Coef, sizeof out[0].m_Coef), 0)
                        << kKernelNames[k] << ", method " << method << " table " << table.name;
            }
        }
    }
}

TEST_F(QanBHJCoefKernelsTest, DownsampleReducesAlike)
{
    QanBHJFrameInfo frame{};
    PlaneReader reader;
    struct Ratio {
        int32_t hr, vr;
    };
    // The last three are left as they are.
    const Ratio ratios[] = {{2, 2}, {2, 1}, {1, 2}, {1, 1}, {3, 2}, {2, 3}};
    std::mt19937 rng(7);
    std::uniform_int_distribution<int32_t> uniform(-32768, 32767);
    std::uniform_int_distribution<int32_t> small(-5, 5);
    std::uniform_int_distribution<int32_t> wide(-(1 << 29), 1 << 29);
    for (int32_t mode : {QanBHJCoefReader::kDownsampleAverage, QanBHJCoefReader::kDownsamplePick}) {
        QanBHJCoefReader coef(&frame, &reader, mode);
        for (const Ratio& ratio : ratios)
            for (int32_t trial = 0; trial < 300; ++trial) {
                // Small values show the truncation of negative sums toward zero.
                Block samples(256);
                for (auto& v : samples)
                    v = trial % 3 == 0 ? small(rng) : (trial % 3 == 1 ? uniform(rng) : wide(rng));
                Block results[3];
                const int32_t runs = EveryKernel([&](int32_t k) {
                    results[k] = samples;
                    coef.Downsample(results[k].data(), ratio.hr, ratio.vr);
                });
                for (int32_t k = 1; k < runs; ++k)
                    ASSERT_EQ(results[k], results[0])
                        << kKernelNames[k] << ", mode " << mode << " ratio " << ratio.hr << "x" << ratio.vr;
            }
    }
}

// A picture of noise, saturated colours, black and white, with a width and a
// height that are no multiple of the MCU.
jpegtest::Image HarshPicture()
{
    jpegtest::Image image;
    image.width = 203;
    image.height = 77;
    image.rgb.resize(static_cast<size_t>(image.width) * image.height * 3);
    std::mt19937 rng(9);
    for (int32_t y = 0; y < image.height; ++y)
        for (int32_t x = 0; x < image.width; ++x) {
            uint8_t* p = image.Pixel(x, y);
            const int32_t zone = (x / 16 + y / 16) % 4;
            for (int32_t c = 0; c < 3; ++c) {
                if (zone == 0)
                    p[c] = static_cast<uint8_t>(rng());
                else if (zone == 1)
                    p[c] = (x + y) % 2 ? 255 : 0;
                else if (zone == 2)
                    p[c] = c == (x / 16) % 3 ? 255 : 0;
                else
                    p[c] = static_cast<uint8_t>(x * 255 / image.width);
            }
        }
    return image;
}

TEST_F(QanBHJCoefKernelsTest, EncodingsAreByteForByteTheSame)
{
    const jpegtest::Image pictures[] = {jpegtest::Synthetic(150, 61, 3), HarshPicture()};
    struct Case {
        int32_t method;
        int32_t type;
        bool averageChroma;
        int32_t quality;
    };
    const Case cases[] = {
        {QanBHJFDCT::kMethodFloat, QanBHJPEGEncoder::kType420, true, 85},
        {QanBHJFDCT::kMethodFloat, QanBHJPEGEncoder::kType420, false, 100},
        {QanBHJFDCT::kMethodFloat, QanBHJPEGEncoder::kType422, true, 30},
        {QanBHJFDCT::kMethodMultiply, QanBHJPEGEncoder::kType420, true, 75},
        {QanBHJFDCT::kMethodMultiply, QanBHJPEGEncoder::kType444, true, 95},
        {QanBHJFDCT::kMethodDivide, QanBHJPEGEncoder::kType420, true, 50},
        {QanBHJFDCT::kMethodDivide, QanBHJPEGEncoder::kType422, false, 1},
    };
    QanBHJCoefReadBuffer::s_bUseWorkers = false;
    for (const jpegtest::Image& picture : pictures)
        for (const Case& c : cases) {
            QanBHJFDCT::SetMethod(c.method);
            jpegenctest::EncodeOptions o;
            o.type = c.type;
            o.averageChroma = c.averageChroma;
            o.quality = c.quality;
            jpegenctest::EncodeResult results[3];
            const int32_t runs = EveryKernel([&](int32_t k) { results[k] = jpegenctest::EncodeImage(picture, o); });
            ASSERT_TRUE(results[0].ok);
            for (int32_t k = 1; k < runs; ++k) {
                ASSERT_TRUE(results[k].ok);
                EXPECT_TRUE(results[k].bytes == results[0].bytes)
                    << kKernelNames[k] << ", method " << c.method << " type " << c.type << " quality " << c.quality;
            }
        }
}

} // namespace
