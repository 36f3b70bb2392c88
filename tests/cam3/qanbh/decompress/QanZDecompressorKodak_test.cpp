#include <gtest/gtest.h>

#include <random>
#include <vector>

#include "cam3/qanbh/decompress/QanZDecompressorKodak.h"
#include "tests/cam3/qanbh/decompress/DecompressTestEncoders.h"
#include "tests/cam3/qanbh/lossless/LosslessTestSupport.h"
#include "tests/support/ToolOracle.h"

namespace {

using Rows = std::vector<std::vector<int32_t>>;
using Pixel = QanZDecompressorKodak::KodakYCbCr48;

uint64_t Packed(int32_t width, int32_t height)
{
    return static_cast<uint64_t>(width) | (static_cast<uint64_t>(height) << 32);
}

Rows RandomCFA(int32_t width, int32_t height, uint32_t seed)
{
    std::mt19937 rng(seed);
    Rows rows(static_cast<size_t>(height), std::vector<int32_t>(static_cast<size_t>(width)));
    for (auto& row : rows)
        for (size_t i = 0; i < row.size(); ++i)
            row[i] = static_cast<int32_t>(i % 7 == 0 ? rng() % 4096 : 1000 + rng() % 300);
    return rows;
}

std::vector<uint8_t> EncodeCFA(const Rows& rows)
{
    std::vector<uint8_t> out;
    for (const auto& row : rows)
        dctest::EncodeKodakCFARow(out, row);
    return out;
}

// The Kodak-compressed CFA data of a TIFF that dcraw reads, decoded by dcraw
// and by the decompressor: the same raw values, and the values encoded.
TEST(QanZDecompressorKodak, CFADataDecodesAsDcrawDecodesIt)
{
    QAN_REQUIRE_TOOL("dcraw");
    // 300 columns: a block of 256 and one of 44 (44 mod 8 = 4: a 16-bit prefix).
    const int32_t width = 300, height = 24;
    const Rows rows = RandomCFA(width, height, 1);
    uint32_t offset = 0;
    const std::vector<uint8_t> tiff = dctest::KodakTiff(EncodeCFA(rows), width, height, &offset);
    testsupport::TempFolder folder;
    const std::string path = (folder.Path() / "kodak.tif").string();
    ASSERT_TRUE(testsupport::WriteWholeFile(path, tiff));
    const testsupport::ToolResult dcraw = testsupport::RunTool("dcraw -D -4 -c " + testsupport::ShellQuote(path));
    ASSERT_TRUE(dcraw.ran);
    int w = 0, h = 0, channels = 0;
    const std::vector<uint16_t> oracle = lltest::ParsePnm(dcraw.output, &w, &h, &channels);
    ASSERT_EQ(w, width);
    ASSERT_EQ(h, height);

    lltest::Source source(tiff);
    ASSERT_EQ(source.get()->Seek(static_cast<int32_t>(offset), QanZStorage::kSeekBegin), 0);
    QanZDecompressorKodak d;
    ASSERT_EQ(d.Open(source.get(), offset, QanZDecompressorKodak::kKindCFA, Packed(width, height), 0), 0);
    std::vector<uint16_t> row(width);
    for (int32_t r = 0; r < height; ++r) {
        ASSERT_EQ(d.DecodeLine(row.data()), 0) << r;
        for (int32_t c = 0; c < width; ++c) {
            ASSERT_EQ(row[c], oracle[static_cast<size_t>(r * width + c)]) << r << "," << c;
            ASSERT_EQ(row[c], rows[static_cast<size_t>(r)][static_cast<size_t>(c)]) << r << "," << c;
        }
    }
    EXPECT_EQ(d.DecodeLine(row.data()), -1);
}

TEST(QanZDecompressorKodak, BlocksOfEverySize)
{
    // 3000 columns end in a block of 184 (no prefix); 260 in one of 4 (prefix).
    for (const int32_t width : {3000, 260, 7}) {
        SCOPED_TRACE(width);
        const Rows rows = RandomCFA(width, 2, 2);
        lltest::Source source(EncodeCFA(rows));
        QanZDecompressorKodak d;
        ASSERT_EQ(d.Open(source.get(), 0, QanZDecompressorKodak::kKindCFA, Packed(width, 2), 1), 0);
        std::vector<uint16_t> row(static_cast<size_t>(width));
        for (size_t r = 0; r < 2; ++r) {
            ASSERT_EQ(d.DecodeLine(row.data()), 0);
            for (size_t c = 0; c < static_cast<size_t>(width); ++c)
                ASSERT_EQ(row[c], rows[r][c]) << r << "," << c;
        }
    }
}

TEST(QanZDecompressorKodak, LengthsAbove12MeanPackedSamples)
{
    // A block of 16 samples whose first bytes hold a nibble above 12 is read as
    // packed 12-bit samples from the block start, in the file's byte order.
    std::vector<int32_t> samples(16);
    for (size_t i = 0; i < samples.size(); ++i)
        samples[i] = static_cast<int32_t>(0xF00 + 37 * i) & 0xFFF;
    for (const bool bigEndian : {false, true}) {
        std::vector<uint8_t> bytes;
        dctest::EncodeKodakRawBlock(bytes, samples, bigEndian);
        lltest::Source source(bytes);
        QanZDecompressorKodak d;
        ASSERT_EQ(d.Open(source.get(), 0, QanZDecompressorKodak::kKindCFA, Packed(16, 1), bigEndian), 0);
        std::vector<uint16_t> row(16);
        ASSERT_EQ(d.DecodeLine(row.data()), 0);
        for (size_t i = 0; i < 16; ++i)
            EXPECT_EQ(row[i], samples[i]) << bigEndian << " " << i;
    }
}

TEST(QanZDecompressorKodak, CurveMapsCFASamplesAndHoldsCorruptOnes)
{
    Rows rows = {{10, 20, 30, 40, 4095, 0, 5, 6}};
    lltest::Source source(EncodeCFA(rows));
    QanZDecompressorKodak d;
    ASSERT_EQ(d.Open(source.get(), 0, QanZDecompressorKodak::kKindCFA, Packed(8, 1), 0), 0);
    for (int32_t i = 0; i < QanZDecompressorKodak::kCurveSize; ++i)
        d.m_Curve.m_Data[i] = static_cast<uint16_t>(i * 2 + 1);
    d.m_Curve.SetValidCount(31);
    std::vector<uint16_t> row(8);
    ASSERT_EQ(d.DecodeLine(row.data()), 0);
    const uint16_t expected[8] = {21, 41, 61, 61, 61, 1, 11, 13};
    for (int32_t i = 0; i < 8; ++i)
        EXPECT_EQ(row[static_cast<size_t>(i)], expected[i]) << i;
}

TEST(QanZDecompressorKodak, YCbCrPairsOfRowsWithOddWidth)
{
    // 261 columns: blocks at 0, 128 and 256, the last pair a single column.
    const int32_t width = 261, height = 4;
    std::mt19937 rng(3);
    std::vector<std::vector<dctest::YCbCrPixel>> image(height, std::vector<dctest::YCbCrPixel>(width));
    for (int32_t r = 0; r < height; r += 2)
        for (int32_t c = 0; c < width; c += 2) {
            const int32_t cb = static_cast<int32_t>(rng() % 2001) - 1000;
            const int32_t cr = static_cast<int32_t>(rng() % 2001) - 1000;
            for (int32_t dr = 0; dr < 2; ++dr)
                for (int32_t dc = 0; dc < 2 && c + dc < width; ++dc)
                    image[static_cast<size_t>(r + dr)][static_cast<size_t>(c + dc)] = {
                        static_cast<int32_t>(rng() % 4096), cb, cr};
        }
    std::vector<uint8_t> bytes(8, 0); // data past a 4-byte boundary
    for (int32_t r = 0; r < height; r += 2)
        dctest::EncodeKodakYCbCrPair(bytes, image[static_cast<size_t>(r)], image[static_cast<size_t>(r + 1)]);
    lltest::Source source(bytes);
    ASSERT_EQ(source.get()->Seek(8, QanZStorage::kSeekBegin), 0);
    QanZDecompressorKodak d;
    ASSERT_EQ(d.Open(source.get(), 8, QanZDecompressorKodak::kKindYCbCr, Packed(width, height), 0), 0);
    // The curve does not touch YCbCr output.
    d.m_Curve.m_Data[5] = 999;
    std::vector<Pixel> row(width);
    for (int32_t r = 0; r < height; ++r) {
        ASSERT_EQ(d.DecodeLine(row.data()), 0) << r;
        for (int32_t c = 0; c < width; ++c) {
            const dctest::YCbCrPixel& p = image[static_cast<size_t>(r)][static_cast<size_t>(c)];
            ASSERT_EQ(row[static_cast<size_t>(c)].Y, p.y) << r << "," << c;
            ASSERT_EQ(row[static_cast<size_t>(c)].Cb, p.cb) << r << "," << c;
            ASSERT_EQ(row[static_cast<size_t>(c)].Cr, p.cr) << r << "," << c;
        }
    }
}

TEST(QanZDecompressorKodak, RowsEndAndBadDataFail)
{
    const Rows rows = RandomCFA(40, 7, 5);
    std::vector<uint8_t> bytes = EncodeCFA(rows);
    {
        lltest::Source source(bytes);
        QanZDecompressorKodak d;
        ASSERT_EQ(d.Open(source.get(), 0, QanZDecompressorKodak::kKindCFA, Packed(40, 7), 0), 0);
        EXPECT_EQ(d.Open(source.get(), 0, QanZDecompressorKodak::kKindCFA, Packed(40, 7), 0), -1);
        std::vector<uint16_t> row(40);
        for (int32_t r = 0; r < 7; ++r)
            EXPECT_EQ(d.DecodeLine(row.data()), 0);
        EXPECT_EQ(d.DecodeLine(row.data()), -1);
        EXPECT_EQ(d.Close(), -1);
        EXPECT_EQ(d.DecodeLine(row.data()), -1);
    }
    {
        // The data ends inside row 3: that row fails, and again on a retry.
        bytes.resize(bytes.size() * 3 / 7 + 5);
        lltest::Source source(bytes);
        QanZDecompressorKodak d;
        ASSERT_EQ(d.Open(source.get(), 0, QanZDecompressorKodak::kKindCFA, Packed(40, 7), 0), 0);
        std::vector<uint16_t> row(40);
        int32_t good = 0;
        while (d.DecodeLine(row.data()) == 0)
            ++good;
        EXPECT_EQ(good, 3);
        EXPECT_EQ(d.m_Row, 3);
    }
    {
        lltest::Source source(bytes);
        for (const uint32_t kind : {2u, 1u, 32767u}) {
            QanZDecompressorKodak d;
            EXPECT_EQ(d.Open(source.get(), 0, kind, Packed(40, 7), 0), -1) << kind;
        }
    }
}

} // namespace
