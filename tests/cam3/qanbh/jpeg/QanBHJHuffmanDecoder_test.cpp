#include "cam3/qanbh/jpeg/QanBHJHuffmanDecoder.h"

#include <gtest/gtest.h>

#include <random>

#include "tests/cam3/qanbh/jpeg/HuffmanTestSupport.h"

namespace {

using hufftest::Codes;
using hufftest::Stream;

class HuffmanDecoderTest : public ::testing::Test {
protected:
    HuffmanDecoderTest() : m_Dc(hufftest::DcLuminance()), m_Ac(hufftest::AcLuminance())
    {
        hufftest::BuildTable(m_DcTable, hufftest::DcLuminance());
        hufftest::BuildTable(m_AcTable, hufftest::AcLuminance());
    }

    // A decoder over the bytes for a scan.
    void Start(const std::vector<uint8_t>& bytes, QanBHJScanHeader scan, bool dcOnly = false)
    {
        m_Reader = hufftest::Reader(bytes);
        m_Bits = std::make_unique<QanBHJReadBitBuffer>(m_Reader.get());
        m_Decoder.Setup(m_Bits.get(), scan, &m_DcTable, &m_AcTable, dcOnly);
    }

    static QanBHJScanHeader Sequential() { return {0, 63, 0, 0, 1}; }

    // DC difference d in category s.
    void Dc(Stream& s, int32_t d)
    {
        int32_t category = 0;
        for (int32_t a = d < 0 ? -d : d; a; a >>= 1)
            ++category;
        s.Symbol(m_Dc, category);
        s.Value(d, category);
    }

    Codes m_Dc;
    Codes m_Ac;
    QanBHJHuffDTable m_DcTable;
    QanBHJHuffDTable m_AcTable;
    std::unique_ptr<QanBHJReadSimpleBuffer> m_Reader;
    std::unique_ptr<QanBHJReadBitBuffer> m_Bits;
    QanBHJHuffmanDecoder m_Decoder;
};

TEST_F(HuffmanDecoderTest, EndOfBlockLeavesZeroAcAndThePredictorCarries)
{
    Stream s;
    Dc(s, -37);
    s.Symbol(m_Ac, 0x00);
    Dc(s, 5);
    s.Symbol(m_Ac, 0x00);
    Start(s.Finish(), Sequential());
    int16_t block[64] = {};
    m_Decoder.Decode(block);
    EXPECT_EQ(block[0], -37);
    for (int32_t i = 1; i < 64; ++i)
        EXPECT_EQ(block[i], 0);
    int16_t next[64] = {};
    m_Decoder.Decode(next);
    EXPECT_EQ(next[0], -32);
}

TEST_F(HuffmanDecoderTest, ZeroRunOfSixteenMovesToPosition17)
{
    Stream s;
    Dc(s, 0);
    s.Symbol(m_Ac, 0xF0);
    s.Symbol(m_Ac, 0x01);
    s.Value(-1, 1);
    s.Symbol(m_Ac, 0x00);
    Start(s.Finish(), Sequential());
    int16_t block[64] = {};
    m_Decoder.Decode(block);
    EXPECT_EQ(block[g_QanBHJNaturalOrder[17]], -1);
    EXPECT_EQ(block[g_QanBHJNaturalOrder[17]], block[19]);
}

TEST_F(HuffmanDecoderTest, RunPastCoefficient63IsAProblem)
{
    Stream s;
    Dc(s, 0);
    for (int32_t i = 0; i < 3; ++i)
        s.Symbol(m_Ac, 0xF0);
    s.Symbol(m_Ac, 0xF1);
    s.Value(1, 1);
    Start(s.Finish(), Sequential());
    int16_t block[64] = {};
    try {
        m_Decoder.Decode(block);
        FAIL() << "no problem thrown";
    } catch (const QanBHError& e) {
        EXPECT_EQ(e.m_Kind, QanBHError::kKindProblem);
        EXPECT_EQ(e.m_Code, kJpegProblemAcIndex);
    }
}

TEST_F(HuffmanDecoderTest, DcOnlyReadsTheSameBitsAsTheFullDecoder)
{
    std::mt19937 random(7);
    Stream s;
    for (int32_t b = 0; b < 20; ++b) {
        Dc(s, static_cast<int32_t>(random() % 200) - 100);
        for (int32_t k = 1; k < 64;) {
            const int32_t run = static_cast<int32_t>(random() % 4);
            if (k + run > 63 || random() % 10 == 0) {
                s.Symbol(m_Ac, 0x00);
                break;
            }
            const int32_t size = 1 + static_cast<int32_t>(random() % 10);
            s.Symbol(m_Ac, (run << 4) | size);
            s.Bits(random(), size);
            k += run + 1;
        }
    }
    s.Bits(0x5A, 8);
    const std::vector<uint8_t> bytes = s.Finish();

    int16_t full[64];
    int16_t dcs[20];
    Start(bytes, Sequential());
    for (int32_t b = 0; b < 20; ++b) {
        std::fill(std::begin(full), std::end(full), 0);
        m_Decoder.Decode(full);
        dcs[b] = full[0];
    }
    const uint32_t afterFull = m_Bits->GetBits(8);

    Start(bytes, Sequential(), true);
    for (int32_t b = 0; b < 20; ++b) {
        int16_t block[64] = {};
        m_Decoder.Decode(block);
        EXPECT_EQ(block[0], dcs[b]);
        for (int32_t i = 1; i < 64; ++i)
            ASSERT_EQ(block[i], 0);
    }
    EXPECT_EQ(m_Bits->GetBits(8), afterFull);
    EXPECT_EQ(afterFull, 0x5Au);
}

TEST_F(HuffmanDecoderTest, ProgressiveDcFirstAndRefine)
{
    Stream s;
    Dc(s, 3);
    Dc(s, -1);
    s.Bits(1, 1);
    s.Bits(0, 1);
    const std::vector<uint8_t> bytes = s.Finish();
    Start(bytes, {0, 0, 0, 2, 1});
    int16_t a[64] = {};
    int16_t b[64] = {};
    m_Decoder.Decode(a);
    m_Decoder.Decode(b);
    EXPECT_EQ(a[0], 12);
    EXPECT_EQ(b[0], 8);

    // The refinement scan follows in the same stream here.
    m_Decoder.Setup(m_Bits.get(), {0, 0, 2, 1, 1}, &m_DcTable, &m_AcTable, false);
    m_Decoder.Decode(a);
    m_Decoder.Decode(b);
    EXPECT_EQ(a[0], 14);
    EXPECT_EQ(b[0], 8);
}

// An AC table with the end-of-band run symbols of progressive scans.
hufftest::Spec ProgressiveAc()
{
    return {{0, 0, 6}, {0x00, 0x01, 0x02, 0x11, 0x20, 0x22}};
}

TEST_F(HuffmanDecoderTest, AcFirstEndOfBandRunSkipsBlocks)
{
    hufftest::BuildTable(m_AcTable, ProgressiveAc());
    m_Ac = Codes(ProgressiveAc());
    // Block 0: a coefficient at position 3, then EOB2 with run bits 01: a run of
    // 5 blocks, this one and the next four.
    Stream s;
    s.Symbol(m_Ac, 0x22);
    s.Value(-3, 2);
    s.Symbol(m_Ac, 0x20);
    s.Bits(0b01, 2);
    s.Symbol(m_Ac, 0x01);
    s.Value(1, 1);
    s.Symbol(m_Ac, 0x00);
    Start(s.Finish(), {1, 5, 0, 1, 1});
    int16_t blocks[6][64] = {};
    for (auto& block : blocks)
        m_Decoder.Decode(block);
    EXPECT_EQ(blocks[0][g_QanBHJNaturalOrder[3]], -6);
    for (int32_t b = 1; b <= 4; ++b)
        for (int32_t i = 0; i < 64; ++i)
            ASSERT_EQ(blocks[b][i], 0) << b;
    EXPECT_EQ(blocks[5][g_QanBHJNaturalOrder[1]], 2);
}

TEST_F(HuffmanDecoderTest, AcRefinementPlacesNewCoefficientsAndCorrectsOldOnes)
{
    hufftest::BuildTable(m_AcTable, ProgressiveAc());
    m_Ac = Codes(ProgressiveAc());
    Stream s;
    s.Symbol(m_Ac, 0x11); // one zero to pass, then a new coefficient
    s.Bits(1, 1);         // positive
    s.Bits(1, 1);         // correction of position 1
    s.Bits(0, 1);         // correction of position 3
    s.Symbol(m_Ac, 0x00); // end of band
    Start(s.Finish(), {1, 63, 1, 0, 1});
    int16_t block[64] = {};
    block[g_QanBHJNaturalOrder[1]] = 2;
    block[g_QanBHJNaturalOrder[3]] = -2;
    m_Decoder.Decode(block);
    EXPECT_EQ(block[g_QanBHJNaturalOrder[1]], 3);
    EXPECT_EQ(block[g_QanBHJNaturalOrder[2]], 0);
    EXPECT_EQ(block[g_QanBHJNaturalOrder[3]], -2);
    EXPECT_EQ(block[g_QanBHJNaturalOrder[4]], 1);
}

} // namespace
