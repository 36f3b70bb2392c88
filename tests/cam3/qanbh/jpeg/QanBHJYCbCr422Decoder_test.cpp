#include "cam3/qanbh/jpeg/QanBHJYCbCr422Decoder.h"

#include <gtest/gtest.h>

#include <random>

#include "cam3/qanbh/jpeg/QanBHJHuffmanDecoder.h"
#include "tests/cam3/qanbh/jpeg/JpegTestSupport.h"

namespace {

using D = QanBHJYCbCr422Decoder;

QanBHJFrameInfo Frame(int32_t colour, int32_t count, int32_t chromaH, int32_t chromaV, int32_t blocks)
{
    QanBHJFrameInfo f{};
    f.m_Width = 64;
    f.m_Height = 48;
    f.m_ColourType = colour;
    f.m_ComponentCount = count;
    f.m_Geometry.m_BlocksPerMCU = blocks;
    f.m_Geometry.m_HMax = chromaH;
    f.m_Geometry.m_VMax = chromaV;
    f.m_Geometry.m_MCUsAcross = 64 / (8 * chromaH);
    f.m_Geometry.m_MCURows = 48 / (8 * chromaV);
    f.m_Components[0] = {1, 0, 0, 0, 1, 1};
    for (int32_t c = 1; c < count; ++c)
        f.m_Components[c] = {c + 1, 0, 0, 0, chromaH, chromaV};
    return f;
}

TEST(QanBHJYCbCr422Decoder, LayoutsAndTheirBlockCounts)
{
    struct Case {
        const char* name;
        QanBHJFrameInfo frame;
        bool force;
        bool accepted;
        uint32_t layout;
    } cases[] = {
        {"grey", Frame(kJpegColourGrey, 1, 1, 1, 1), false, true, D::YCCLAYOUT_GRAY},
        {"4:2:2", Frame(kJpegColourYCbCr, 3, 2, 1, 4), false, true, D::YCCLAYOUT_H2V1},
        {"4:4:0", Frame(kJpegColourYCbCr, 3, 1, 2, 4), false, true, D::YCCLAYOUT_H1V2},
        {"4:2:0", Frame(kJpegColourYCbCr, 3, 2, 2, 6), false, true, D::YCCLAYOUT_H2V2},
        {"4:4:4", Frame(kJpegColourYCbCr, 3, 1, 1, 3), false, true, D::YCCLAYOUT_H1V1},
        {"4:2:2 with 6 blocks", Frame(kJpegColourYCbCr, 3, 2, 1, 6), false, false, D::YCCLAYOUT_H2V1},
        {"4:4:4 with 12 blocks", Frame(kJpegColourYCbCr, 3, 1, 1, 12), false, false, D::YCCLAYOUT_H1V1},
        {"RGB", Frame(kJpegColourRGB, 3, 1, 1, 3), false, false, D::kLayoutUnset},
        {"RGB forced", Frame(kJpegColourRGB, 3, 1, 1, 3), true, true, D::YCCLAYOUT_H1V1},
        {"unknown colour", Frame(kJpegColourUnknown, 3, 2, 2, 6), false, false, D::kLayoutUnset},
        {"CMYK", Frame(kJpegColourCMYK, 4, 1, 1, 4), true, false, D::kLayoutUnset},
        {"4:1:1", Frame(kJpegColourYCbCr, 3, 4, 1, 6), false, false, D::kLayoutUnset},
    };
    for (const Case& c : cases) {
        D decoder;
        EXPECT_EQ(decoder.SelectLayout(&c.frame, c.force), c.accepted) << c.name;
        EXPECT_EQ(decoder.m_Layout, c.layout) << c.name;
    }
}

TEST(QanBHJYCbCr422Decoder, ScaleEightMeansDcOnlyAndTheOtherWayRound)
{
    D decoder;
    int32_t scale = 8;
    int32_t zone = 6;
    ASSERT_TRUE(decoder.SelectBlockDecoder(scale, zone));
    EXPECT_EQ(zone, 0);
    EXPECT_EQ(decoder.m_pfnIDCT, nullptr);
    scale = 2;
    zone = 0;
    ASSERT_TRUE(decoder.SelectBlockDecoder(scale, zone));
    EXPECT_EQ(scale, 8);
    scale = 1;
    zone = 3;
    EXPECT_FALSE(decoder.SelectBlockDecoder(scale, zone));
}

TEST(QanBHJYCbCr422Decoder, GeometryOfEachScale)
{
    struct Case {
        int32_t scale;
        int32_t mcuWidth, mcuHeight, width, height;
    } cases[] = {{1, 16, 16, 70, 50}, {2, 8, 8, 35, 25}, {4, 4, 4, 17, 12}, {8, 2, 2, 10, 8}};
    for (const Case& c : cases) {
        QanBHJFrameInfo frame = Frame(kJpegColourYCbCr, 3, 2, 2, 6);
        frame.m_Width = 70;
        frame.m_Height = 50;
        frame.m_Geometry.m_MCUsAcross = 5;
        frame.m_Geometry.m_MCURows = 4;
        D decoder;
        ASSERT_TRUE(decoder.SetGeometry(&frame, c.scale));
        EXPECT_EQ(decoder.m_MCUWidth, c.mcuWidth);
        EXPECT_EQ(decoder.m_MCUHeight, c.mcuHeight);
        EXPECT_EQ(frame.m_OutputWidth, c.width) << c.scale;
        EXPECT_EQ(frame.m_OutputHeight, c.height) << c.scale;
        // Whole MCUs are written, the written rectangle stays inside the output.
        decoder.AddWrittenRect(4 * c.mcuWidth, 3 * c.mcuHeight);
        EXPECT_EQ(decoder.m_WrittenRect.right, c.width);
        EXPECT_EQ(decoder.m_WrittenRect.bottom, c.height);
    }
}

TEST(QanBHJYCbCr422Decoder, SparseTransformOfADcBlock)
{
    int32_t table[64];
    std::fill(std::begin(table), std::end(table), 3 * 128);
    int16_t coef[64] = {};
    coef[0] = 37;
    for (auto kernel : {D::InverseDCTZone2, D::InverseDCTZone4, D::InverseDCTZone6, D::InverseDCTZone8}) {
        int16_t out[64];
        kernel(table, coef, out);
        for (int32_t i = 0; i < 64; ++i)
            ASSERT_EQ(out[i], (37 * 3 * 128) >> 8);
    }
    // The descaling shift truncates towards minus infinity.
    std::fill(std::begin(table), std::end(table), 1);
    coef[0] = -1;
    int16_t out[64];
    D::InverseDCTZone8(table, coef, out);
    EXPECT_EQ(out[0], -1);
}

TEST(QanBHJYCbCr422Decoder, EachZoneKeepsItsOwnRuleAndIgnoresWhatLiesOutside)
{
    int32_t table[64];
    std::fill(std::begin(table), std::end(table), 100);
    int16_t coef[64] = {};
    coef[0] = 40;
    coef[2] = 9; // row 0, column 2: 900 after dequantisation, not a multiple of 16
    int16_t four[64], six[64], eight[64];
    D::InverseDCTZone4(table, coef, four);
    D::InverseDCTZone6(table, coef, six);
    EXPECT_EQ(std::vector<int16_t>(four, four + 64), std::vector<int16_t>(six, six + 64));
    // The even-part products differ by the remainder of 900 / 16; some DC values
    // carry that difference across a step of the final shift.
    int32_t differing = 0;
    for (int16_t dc = -100; dc <= 100; ++dc) {
        coef[0] = dc;
        D::InverseDCTZone4(table, coef, four);
        D::InverseDCTZone8(table, coef, eight);
        differing += std::vector<int16_t>(four, four + 64) != std::vector<int16_t>(eight, eight + 64);
    }
    EXPECT_GT(differing, 0);
    coef[0] = 40;
    D::InverseDCTZone4(table, coef, four);
    // Coefficients outside the zone have no effect.
    int16_t outside[64];
    coef[7] = 100;
    coef[7 * 8] = -50;
    D::InverseDCTZone4(table, coef, outside);
    EXPECT_EQ(std::vector<int16_t>(four, four + 64), std::vector<int16_t>(outside, outside + 64));
}

TEST(QanBHJYCbCr422Decoder, VectorZonesEqualTheirScalarTwins)
{
    struct Zone {
        int32_t n;
        D::IDCTFunc scalar;
        void (*vector)(const int16_t*, const int16_t*, int16_t*);
    } zones[] = {{2, D::InverseDCTZone2, D::InverseDCTZone2Sse2},
                 {4, D::InverseDCTZone4, D::InverseDCTZone4Sse2},
                 {6, D::InverseDCTZone6, D::InverseDCTZone6Sse2},
                 {8, D::InverseDCTZone8, D::InverseDCTZone8Sse2}};
    std::mt19937 random(29);
    for (const Zone& zone : zones) {
        for (int32_t trial = 0; trial < 1000; ++trial) {
            int16_t quant[64];
            for (int32_t i = 0; i < 64; ++i)
                quant[i] = static_cast<int16_t>(1 + random() % (trial % 3 == 0 ? 120 : 30));
            QanBHJIDCT idct;
            idct.SetTable(quant);
            ASSERT_TRUE(idct.m_bNarrow);
            int16_t coef[64] = {};
            const int32_t kind = trial % 4;
            const int32_t count = kind == 0 ? 1 : (kind == 1 ? 6 : 64);
            // Coefficients everywhere, also outside the zone (they must not count).
            for (int32_t k = 0; k < count; ++k) {
                const int32_t spread = kind == 3 ? 65536 : 400;
                coef[g_QanBHJNaturalOrder[k]] = static_cast<int16_t>(static_cast<int32_t>(random() % spread) - spread / 2);
            }
            int16_t vector[64];
            int16_t scalar[64];
            zone.vector(idct.m_Table16, coef, vector);
            zone.scalar(idct.m_Table, coef, scalar);
            for (int32_t i = 0; i < 64; ++i)
                ASSERT_EQ(vector[i], scalar[i]) << zone.n << " " << trial << " " << i;
        }
    }
}

TEST(QanBHJYCbCr422Decoder, FullZoneAgreesWithTheCoefficientWritersTransform)
{
    std::mt19937 random(5);
    int16_t quant[64];
    for (int32_t i = 0; i < 64; ++i)
        quant[i] = static_cast<int16_t>(2 + i % 9);
    QanBHJIDCT idct;
    idct.SetTable(quant);
    int32_t worst = 0;
    for (int32_t trial = 0; trial < 200; ++trial) {
        int16_t coef[64] = {};
        coef[0] = static_cast<int16_t>(static_cast<int32_t>(random() % 120) - 60);
        for (int32_t k = 1; k < 15; ++k)
            coef[g_QanBHJNaturalOrder[k]] = static_cast<int16_t>(static_cast<int32_t>(random() % 21) - 10);
        int16_t fast[64];
        int32_t exact[64];
        D::InverseDCTZone8(idct.m_Table, coef, fast);
        idct.Transform(coef, exact, 8);
        for (int32_t i = 0; i < 64; ++i)
            worst = std::max(worst, std::abs(fast[i] - exact[i]));
    }
    // Constants of a few bits: within four levels (sixteen sample units).
    EXPECT_LE(worst, 16);
}

} // namespace

namespace {

// Line mode: a 4:2:0 picture of 640 x 480 at 1/2 gives 240 lines of 960 bytes,
// and nothing after the last; a grey picture with a restart interval of one
// MCU row keeps its markers in step (every row decodes, close to djpeg).
TEST(QanBHJYCbCrLineDecoder, LinesOfAReducedOpen)
{
    QAN_REQUIRE_TOOL("cjpeg");
    QAN_REQUIRE_TOOL("djpeg");
    testsupport::TempFolder folder;
    const std::vector<uint8_t> colour =
        jpegtest::RunCjpeg(jpegtest::Synthetic(640, 480), "-sample 2x2", folder, "colour");
    QanZStorageMemBrowse storage(colour.data(), static_cast<uint32_t>(colour.size()));
    QanBHJpegReadStorage decoder;
    ASSERT_TRUE(decoder.Open(&storage, 2));
    std::vector<uint8_t> line(961, 0xAB);
    int32_t lines = 0;
    while (decoder.ReadLine(line.data()))
        ++lines;
    EXPECT_EQ(lines, 240);
    EXPECT_EQ(line[960], 0xAB);
    EXPECT_FALSE(decoder.ReadLine(line.data()));

    const std::vector<uint8_t> grey =
        jpegtest::RunCjpeg(jpegtest::Synthetic(200, 64), "-grayscale -restart 1", folder, "grey");
    const jpegtest::DecodeResult result = jpegtest::DecodeScaled(grey, 2);
    EXPECT_EQ(result.lines, 32);
    testsupport::WriteWholeFile(folder / "grey.jpg", grey);
    const jpegtest::Image reference = jpegtest::RunDjpeg(folder / "grey.jpg", "-scale 1/2 -nosmooth -ppm");
    EXPECT_GE(jpegtest::Psnr(result.image, reference), 30.0);
}

} // namespace
