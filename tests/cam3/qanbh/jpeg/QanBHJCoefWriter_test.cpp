#include "cam3/qanbh/jpeg/QanBHJCoefWriter.h"

#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <vector>

#include "cam3/qanbh/jpeg/QanBHJHuffmanDecoder.h"
#include "platform/Cpu.h"

namespace {

// Records the areas handed to it and keeps a copy of plane 0 of the last one.
class CaptureWriter : public QanBHJImageWriter {
public:
    struct Area {
        int32_t x, y, width, height;
        bool rows;
    };
    void WriteArea(int32_t x, int32_t y, int32_t width, int32_t height, const int32_t* const* planes) override
    {
        Keep(x, y, width, height, planes, false);
    }
    void WriteRows(int32_t x, int32_t y, int32_t width, int32_t height, const int32_t* const* planes) override
    {
        Keep(x, y, width, height, planes, true);
    }
    std::vector<Area> areas;
    std::vector<int32_t> plane0;
    std::vector<int32_t> plane1;

private:
    void Keep(int32_t x, int32_t y, int32_t width, int32_t height, const int32_t* const* planes, bool rows)
    {
        areas.push_back({x, y, width, height, rows});
        plane0.assign(planes[0], planes[0] + static_cast<size_t>(width) * height);
        plane1.assign(planes[1], planes[1] + static_cast<size_t>(width) * height);
    }
};

// A frame record of three components with the given luma sampling (chroma 1x1).
QanBHJFrameInfo Frame(int32_t width, int32_t height, int32_t h, int32_t v)
{
    QanBHJFrameInfo f{};
    f.m_Width = width;
    f.m_Height = height;
    f.m_ComponentCount = 3;
    f.m_ColourType = kJpegColourYCbCr;
    QanBHJMCUGeometry& g = f.m_Geometry;
    g.m_HMax = h;
    g.m_VMax = v;
    g.m_BlocksPerMCU = h * v + 2;
    for (int32_t c = 0; c < 3; ++c) {
        g.m_H[c] = c == 0 ? h : 1;
        g.m_V[c] = c == 0 ? v : 1;
        g.m_Blocks[c] = g.m_H[c] * g.m_V[c];
        f.m_Components[c].m_Id = c + 1;
        f.m_Components[c].m_HRatio = h / g.m_H[c];
        f.m_Components[c].m_VRatio = v / g.m_V[c];
    }
    g.m_MCUsAcross = (width - 1) / (8 * h) + 1;
    g.m_MCURows = (height - 1) / (8 * v) + 1;
    return f;
}

// The T.81 inverse DCT of dequantised coefficients, as samples of 4 x (pixel - 128).
double Reference(const int16_t* block, const int16_t* quant, int32_t x, int32_t y)
{
    const double pi = std::acos(-1.0);
    double sum = 0;
    for (int32_t v = 0; v < 8; ++v)
        for (int32_t u = 0; u < 8; ++u) {
            const double cu = u == 0 ? std::sqrt(0.5) : 1.0;
            const double cv = v == 0 ? std::sqrt(0.5) : 1.0;
            sum += cu * cv * block[v * 8 + u] * quant[v * 8 + u] * std::cos((2 * x + 1) * u * pi / 16) *
                   std::cos((2 * y + 1) * v * pi / 16);
        }
    return sum / 4 * 4;
}

TEST(QanBHJIDCT, DcOnlyBlockGivesEqualSamples)
{
    // q x c / 2, rounded half away from zero.
    struct Case {
        int16_t dc;
        int16_t q;
        int32_t sample;
    } cases[] = {{10, 16, (16 * 10 + 1) / 2}, {-7, 3, -11}, {1, 1, 1}, {0, 99, 0}, {127, 8, (8 * 127 + 1) / 2}};
    for (const Case& c : cases) {
        int16_t quant[64];
        std::fill(std::begin(quant), std::end(quant), c.q);
        QanBHJIDCT idct;
        idct.SetTable(quant);
        int16_t block[64] = {};
        block[0] = c.dc;
        int32_t out[64];
        idct.Transform(block, out, 8);
        for (int32_t i = 0; i < 64; ++i)
            ASSERT_EQ(out[i], c.sample) << c.dc << " " << c.q;
    }
}

TEST(QanBHJIDCT, AgreesWithTheExactTransform)
{
    std::mt19937 random(3);
    int16_t quant[64];
    for (int32_t i = 0; i < 64; ++i)
        quant[i] = static_cast<int16_t>(1 + (i % 7) * 3);
    QanBHJIDCT idct;
    idct.SetTable(quant);
    double worst = 0;
    for (int32_t trial = 0; trial < 300; ++trial) {
        int16_t block[64] = {};
        block[0] = static_cast<int16_t>(static_cast<int32_t>(random() % 200) - 100);
        for (int32_t k = 1; k < 20; ++k)
            block[g_QanBHJNaturalOrder[k]] = static_cast<int16_t>(static_cast<int32_t>(random() % 41) - 20);
        int32_t out[64];
        idct.Transform(block, out, 8);
        for (int32_t y = 0; y < 8; ++y)
            for (int32_t x = 0; x < 8; ++x)
                worst = std::max(worst, std::abs(out[y * 8 + x] - Reference(block, quant, x, y)));
    }
    // Samples carry two fractional bits: one unit is a quarter of a level.
    EXPECT_LT(worst, 4.0);
}

TEST(QanBHJIDCT, VectorTransformEqualsItsScalarTwin)
{
    std::mt19937 random(23);
    for (int32_t trial = 0; trial < 2000; ++trial) {
        int16_t quant[64];
        for (int32_t i = 0; i < 64; ++i)
            quant[i] = static_cast<int16_t>(1 + random() % (trial % 3 == 0 ? 120 : 30));
        QanBHJIDCT idct;
        idct.SetTable(quant);
        ASSERT_TRUE(idct.m_bNarrow);
        int16_t block[64] = {};
        const int32_t kind = trial % 4;
        const int32_t count = kind == 0 ? 1 : (kind == 1 ? 6 : 64);
        for (int32_t k = 0; k < count; ++k) {
            // Some blocks far beyond what valid streams hold, to reach the limit.
            const int32_t spread = kind == 3 ? 65536 : 400;
            block[g_QanBHJNaturalOrder[k]] = static_cast<int16_t>(static_cast<int32_t>(random() % spread) - spread / 2);
        }
        int32_t vector[8 * 10];
        int32_t scalar[8 * 10];
        QanBHJIDCT::TransformSse2(idct.m_Table16, block, vector, 10);
        QanBHJIDCT::Transform(idct.m_Table, block, scalar, 10);
        for (int32_t r = 0; r < 8; ++r)
            for (int32_t c = 0; c < 8; ++c)
                ASSERT_EQ(vector[r * 10 + c], scalar[r * 10 + c]) << trial << " " << r << " " << c;
    }
}

TEST(QanBHJIDCT, Avx2TransformEqualsSse2AndScalar)
{
    if (!platform::hasAvx2())
        GTEST_SKIP() << "the processor has no AVX2";
    std::mt19937 random(41);
    // Quantiser tables: random, all 1, the largest entries that keep every
    // multiplier within 16 bits (255 at DC), and random 16-bit-precision ones.
    enum Table { kRandom, kOnes, kLargest, kWide };
    // Coefficients: DC only, a few, all, and the 16-bit extremes everywhere.
    enum Block { kDcOnly, kFew, kAll, kExtremes, kOneAc };
    for (int32_t trial = 0; trial < 4000; ++trial) {
        const Table table = static_cast<Table>(trial % 4);
        const Block kind = static_cast<Block>((trial / 4) % 5);
        int16_t quant[64];
        for (int32_t i = 0; i < 64; ++i) {
            switch (table) {
            case kRandom: quant[i] = static_cast<int16_t>(1 + random() % 255); break;
            case kOnes: quant[i] = 1; break;
            case kLargest: quant[i] = static_cast<int16_t>(i == 0 ? 255 : 1 + random() % 120); break;
            case kWide:
                quant[i] = static_cast<int16_t>(random() % 2 ? 1 + random() % 65535 : 1 + random() % 100);
                break;
            }
        }
        QanBHJIDCT idct;
        idct.SetTable(quant);
        int16_t block[64] = {};
        const int32_t count = kind == kDcOnly || kind == kOneAc ? 1 : (kind == kFew ? 6 : 64);
        for (int32_t k = 0; k < count; ++k) {
            int32_t value = static_cast<int32_t>(random() % 65536) - 32768;
            if (kind == kFew || kind == kAll)
                value = static_cast<int32_t>(random() % 801) - 400;
            if (kind == kExtremes)
                value = random() % 2 ? -32768 : 32767;
            block[g_QanBHJNaturalOrder[k]] = static_cast<int16_t>(value);
        }
        // A DC value and one AC coefficient, each position in turn (the
        // DC-only shortcut must see every one).
        if (kind == kOneAc)
            block[1 + (trial / 20) % 63] = static_cast<int16_t>(random() % 2 ? -32768 : 1 + random() % 30);
        int32_t avx2[8 * 11];
        int32_t scalar[8 * 11];
        QanBHJIDCT::Transform(idct.m_Table, block, scalar, 11);
        if (idct.m_bNarrow) {
            int32_t sse2[8 * 11];
            QanBHJIDCT::TransformAvx2(idct.m_Table16, block, avx2, 11);
            QanBHJIDCT::TransformSse2(idct.m_Table16, block, sse2, 11);
            for (int32_t r = 0; r < 8; ++r)
                for (int32_t c = 0; c < 8; ++c) {
                    ASSERT_EQ(avx2[r * 11 + c], scalar[r * 11 + c]) << trial << " " << r << " " << c;
                    ASSERT_EQ(sse2[r * 11 + c], scalar[r * 11 + c]) << trial << " " << r << " " << c;
                }
        }
        // The member form picks a kernel that gives the scalar values.
        idct.Transform(block, avx2, 11);
        for (int32_t r = 0; r < 8; ++r)
            for (int32_t c = 0; c < 8; ++c)
                ASSERT_EQ(avx2[r * 11 + c], scalar[r * 11 + c]) << trial << " " << r << " " << c;
    }
}

TEST(QanBHJIDCT, LargeQuantisersKeepTheirMultiplier)
{
    int16_t quant[64];
    std::fill(std::begin(quant), std::end(quant), 1);
    quant[9] = 255;
    QanBHJIDCT idct;
    idct.SetTable(quant);
    const double f1 = 1.3870398998260498;
    EXPECT_EQ(idct.m_Table[9], static_cast<int32_t>(255 * f1 * f1 * 128 + 16384.5) - 16384);
    EXPECT_GT(idct.m_Table[9], 32767);
    EXPECT_EQ(idct.m_Table[0], 128);
    // Such a table takes the 32-bit transform.
    EXPECT_FALSE(idct.m_bNarrow);
}

TEST(QanBHJCoefWriter, SmoothUpsamplingOfHalvedChroma)
{
    QanBHJFrameInfo frame = Frame(16, 16, 2, 2);
    CaptureWriter out;
    QanBHJCoefWriter writer(&frame, &out);
    writer.m_bSmooth = true;
    int32_t source[64];
    for (int32_t i = 0; i < 64; ++i)
        source[i] = (i * 37) % 101 - 50;
    std::vector<int32_t> dest(16 * 16);
    writer.Upsample(source, dest.data(), 2, 2, 16);
    // Rows 0 and 15 are interpolated across only, from source rows 0 and 7.
    for (int32_t row : {0, 15}) {
        const int32_t* s = source + (row == 0 ? 0 : 56);
        const int32_t* d = dest.data() + row * 16;
        EXPECT_EQ(d[0], s[0]);
        EXPECT_EQ(d[15], s[7]);
        for (int32_t j = 0; j < 7; ++j) {
            EXPECT_EQ(d[2 * j + 1], (3 * s[j] + s[j + 1] + 2) >> 2);
            EXPECT_EQ(d[2 * j + 2], (s[j] + 3 * s[j + 1] + 1) >> 2);
        }
    }
    // Without smoothing every sample becomes a 2x2 patch.
    writer.m_bSmooth = false;
    writer.Upsample(source, dest.data(), 2, 2, 16);
    for (int32_t y = 0; y < 16; ++y)
        for (int32_t x = 0; x < 16; ++x)
            ASSERT_EQ(dest[y * 16 + x], source[(y / 2) * 8 + x / 2]);
}

TEST(QanBHJCoefWriteShrinkBuffer, DeliversTheImageAtAnEighth)
{
    QanBHJFrameInfo frame = Frame(64, 48, 2, 2);
    ASSERT_EQ(frame.m_Geometry.m_MCUsAcross, 4);
    ASSERT_EQ(frame.m_Geometry.m_MCURows, 3);
    CaptureWriter out;
    QanBHJCoefWriteShrinkBuffer writer(&frame, &out);
    int16_t quant[64];
    std::fill(std::begin(quant), std::end(quant), 4);
    for (int32_t c = 0; c < 3; ++c)
        writer.SetQuant(c, quant);
    int16_t* blocks[QanBHJCoefWriterBase::kMaxMCUBlocks];
    for (int32_t m = 0; m < 12; ++m) {
        writer.GetMCUBlocks(frame.m_Geometry, m, blocks);
        for (int32_t k = 0; k < 6; ++k)
            blocks[k][0] = static_cast<int16_t>(m * 10 + k);
    }
    writer.Flush();
    ASSERT_EQ(out.areas.size(), 1u);
    EXPECT_EQ(out.areas[0].x, 0);
    EXPECT_EQ(out.areas[0].width, 8);
    EXPECT_EQ(out.areas[0].height, 6);
    // Luma block 3 (bottom right) of MCU 5 (row 1, column 1): DC 53, times 4, halved.
    EXPECT_EQ(out.plane0[3 * 8 + 3], 53 * 4 / 2);
    // Chroma of MCU 5 covers a 2x2 patch.
    EXPECT_EQ(out.plane1[2 * 8 + 2], 54 * 4 / 2);
    EXPECT_EQ(out.plane1[3 * 8 + 3], 54 * 4 / 2);
}

TEST(QanBHJCoefWriteBuffer, DeliverTransformsExactlyTheMCUsAsked)
{
    QanBHJFrameInfo frame = Frame(64, 32, 2, 1);
    CaptureWriter out;
    QanBHJCoefWriteBuffer writer(&frame, &out);
    EXPECT_TRUE(writer.Deliver(nullptr, 3, 5));
    ASSERT_EQ(out.areas.size(), 2u);
    EXPECT_EQ(out.areas[0].x, 48);
    EXPECT_EQ(out.areas[0].y, 0);
    EXPECT_EQ(out.areas[1].x, 0);
    EXPECT_EQ(out.areas[1].y, 8);
    EXPECT_EQ(out.areas[1].width, 16);
    EXPECT_EQ(out.areas[1].height, 8);
    EXPECT_FALSE(out.areas[0].rows);
}

TEST(QanBHJCoefWriteBuffer, SingleComponentScansAddressTheComponentPlane)
{
    // A 4:2:0 frame of 40 x 24: the chroma plane is 3 x 2 blocks wide, its
    // non-interleaved scan one block per MCU.
    QanBHJFrameInfo frame = Frame(40, 24, 2, 2);
    CaptureWriter out;
    QanBHJCoefWriteBuffer writer(&frame, &out);
    QanBHJMCUGeometry scan{};
    scan.m_BlocksPerMCU = 1;
    scan.m_Blocks[1] = scan.m_H[1] = scan.m_V[1] = 1;
    scan.m_MCUsAcross = 3;
    scan.m_MCURows = 2;
    int16_t* blocks[QanBHJCoefWriterBase::kMaxMCUBlocks];
    int16_t* seen[6];
    for (int32_t m = 0; m < 6; ++m) {
        writer.GetMCUBlocks(scan, m, blocks);
        seen[m] = blocks[0];
    }
    for (int32_t m = 1; m < 6; ++m)
        EXPECT_EQ(seen[m] - seen[m - 1], 64) << m;
    // The frame's MCU 1 (column 1, row 0) holds chroma block 1.
    writer.GetMCUBlocks(frame.m_Geometry, 1, blocks);
    EXPECT_EQ(blocks[4], seen[1]);
    writer.GetMCUBlocks(frame.m_Geometry, 3, blocks);
    EXPECT_EQ(blocks[4], seen[3]);
}

TEST(QanBHJCoefWriteLineBuffer, FlushHandsOverTheRowAndClearsIt)
{
    QanBHJFrameInfo frame = Frame(24, 16, 1, 1);
    CaptureWriter out;
    QanBHJCoefWriteLineBuffer writer(&frame, &out);
    int16_t quant[64];
    std::fill(std::begin(quant), std::end(quant), 2);
    for (int32_t c = 0; c < 3; ++c)
        writer.SetQuant(c, quant);
    int16_t* blocks[QanBHJCoefWriterBase::kMaxMCUBlocks];
    int16_t* first = nullptr;
    for (int32_t m = 0; m < 3; ++m) {
        writer.GetMCUBlocks(frame.m_Geometry, m, blocks);
        blocks[0][0] = static_cast<int16_t>(10 * (m + 1));
        if (m == 0)
            first = blocks[0];
    }
    // The second row reuses the same store.
    writer.GetMCUBlocks(frame.m_Geometry, 3, blocks);
    EXPECT_EQ(blocks[0], first);
    writer.Flush();
    ASSERT_EQ(out.areas.size(), 3u);
    EXPECT_TRUE(out.areas[2].rows);
    EXPECT_EQ(out.areas[2].x, 16);
    EXPECT_EQ(out.plane0[0], (2 * 30 + 1) / 2);
    EXPECT_EQ(first[0], 0);
    writer.Flush();
    EXPECT_EQ(out.areas[3].y, 8);
}

} // namespace
