#include "cam3/qanbh/jpeg/QanBHJHuffmanEncoder.h"

#include <gtest/gtest.h>

#include <array>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "cam3/qanbh/jpeg/QanBHJHuffmanCollector.h"
#include "cam3/qanbh/jpeg/QanBHJHuffmanDecoder.h"

namespace {

// Records every bit as '0' or '1'.
class BitRecorder : public QanBHJWriteBitTempBuffer {
public:
    BitRecorder() : QanBHJWriteBitTempBuffer(64) {}
    // Every bit put since the last Clear, as '0' and '1'.
    std::string Bits()
    {
        Settle();
        std::string bits;
        for (int32_t i = 0; i < GetLength(); ++i)
            for (int32_t b = 7; b >= 0; --b)
                bits += ((m_Data[i] >> b) & 1u) ? '1' : '0';
        const uint32_t pending = PendingLeftAligned();
        for (int32_t b = 0; b < PendingBits(); ++b)
            bits += ((pending >> (31 - b)) & 1u) ? '1' : '0';
        return bits;
    }
    void Clear() { Reset(); }
};

// Collects bytes in memory.
class ByteSink : public QanBHJWriteBuffer {
public:
    void PutByte(uint8_t byte) override { bytes.push_back(byte); }
    std::vector<uint8_t> bytes;
};

// DC categories 0..16 and every AC symbol with 8-bit codes (symbol order).
struct FlatTables {
    FlatTables()
    {
        int32_t counts[16] = {};
        uint8_t symbols[256];
        counts[7] = 17;
        for (int32_t i = 0; i < 17; ++i)
            symbols[i] = static_cast<uint8_t>(i);
        dc.Set(counts, symbols);
        // 255 AC symbols of 8 bits plus one more length-9 code keeps the codes
        // from being all ones.
        counts[7] = 255;
        counts[8] = 1;
        for (int32_t i = 0; i < 256; ++i)
            symbols[i] = static_cast<uint8_t>(i);
        ac.Set(counts, symbols);
        EXPECT_TRUE(QanBHJHuffmanEncodeBase::MakeCodeTables(&table, dc, ac));
    }
    std::string Code(int32_t entry) const
    {
        std::string s;
        for (int32_t i = table.m_Length[entry] - 1; i >= 0; --i)
            s += ((table.m_Code[entry] >> i) & 1u) ? '1' : '0';
        return s;
    }
    std::string Dc(int32_t category) const { return Code(category); }
    std::string Ac(int32_t symbol) const { return Code(QanBHJHuffmanCodeTable::kAC + symbol); }

    QanBHJHuffmanSpec dc{};
    QanBHJHuffmanSpec ac{};
    QanBHJHuffmanCodeTable table{};
};

std::string Bits(uint32_t value, int32_t n)
{
    std::string s;
    for (int32_t i = n - 1; i >= 0; --i)
        s += ((value >> i) & 1u) ? '1' : '0';
    return s;
}

TEST(QanBHJHuffmanEncodeBase, CodesFollowAnnexC)
{
    // Two codes of length 2, one of length 3: 00, 01, 100.
    int32_t counts[16] = {0, 2, 1};
    const uint8_t symbols[] = {5, 1, 9};
    QanBHJHuffmanSpec spec{};
    spec.Set(counts, symbols);
    QanBHJHuffmanCodeTable table{};
    ASSERT_TRUE(QanBHJHuffmanEncodeBase::MakeCodeTables(&table, spec, spec));
    EXPECT_EQ(table.m_Length[5], 2);
    EXPECT_EQ(table.m_Code[5], 0u);
    EXPECT_EQ(table.m_Code[1], 1u);
    EXPECT_EQ(table.m_Length[9], 3);
    EXPECT_EQ(table.m_Code[9], 4u);
    EXPECT_EQ(table.m_Length[256 + 9], 3);
    EXPECT_EQ(table.m_Length[0], 0);

    // More than 256 symbols are refused; MakeCodeTable leaves the AC half alone.
    QanBHJHuffmanSpec bad{};
    bad.m_Counts[15] = 300;
    EXPECT_FALSE(QanBHJHuffmanEncodeBase::MakeCodeTables(&table, bad, spec));
    EXPECT_EQ(table.m_Length[5], 0);
    ASSERT_TRUE(QanBHJHuffmanEncodeBase::MakeCodeTables(&table, spec, spec));
    int32_t one[16] = {1};
    const uint8_t zero[] = {0};
    spec.Set(one, zero);
    ASSERT_TRUE(QanBHJHuffmanEncodeBase::MakeCodeTable(&table, spec));
    EXPECT_EQ(table.m_Length[5], 0);
    EXPECT_EQ(table.m_Length[0], 1);
    EXPECT_EQ(table.m_Length[256 + 9], 3);
}

TEST(QanBHJHuffmanEncoder, SequentialBlocks)
{
    const FlatTables t;
    const QanBHJScanInfo scan{0, 63, 0, 0, -1};
    struct Case {
        const char* name;
        std::vector<std::pair<int32_t, int16_t>> coefficients; // zigzag position, value
        int16_t lastDC;
        std::string expected;
    };
    const Case cases[] = {
        {"zero block: DC difference and one EOB", {}, 0, t.Dc(0) + t.Ac(0x00)},
        {"DC difference -1: category 1, bit 0", {{0, -1}}, 0, t.Dc(1) + "0" + t.Ac(0x00)},
        {"difference from the predictor", {{0, 5}}, 7, t.Dc(2) + "01" + t.Ac(0x00)},
        {"40 zeros: two ZRL and a run of 8", {{41, 5}}, 0, t.Dc(0) + t.Ac(0xF0) + t.Ac(0xF0) + t.Ac(0x83) + "101" + t.Ac(0x00)},
        {"value at 63 ends without EOB", {{63, -2}}, 0, t.Dc(0) + t.Ac(0xF0) + t.Ac(0xF0) + t.Ac(0xF0) + t.Ac(0xE2) + "01"},
    };
    for (const Case& c : cases) {
        int16_t block[64] = {};
        for (const auto& [k, v] : c.coefficients)
            block[g_QanBHJNaturalOrder[k]] = v;
        BitRecorder recorder;
        QanBHJHuffmanEncoder encoder;
        ASSERT_TRUE(encoder.SetScan(&recorder, &scan, &t.table));
        encoder.m_LastDC = c.lastDC;
        encoder.Encode(block);
        EXPECT_EQ(recorder.Bits(), c.expected) << c.name;
    }
}

TEST(QanBHJHuffmanEncoder, ProgressiveEdgeCases)
{
    const FlatTables t;
    int16_t zero[64] = {};
    {
        // Al = 1: a coefficient of 1 ends the pending EOB run, then counts as zero.
        const QanBHJScanInfo scan{1, 63, 0, 1, 0};
        BitRecorder recorder;
        QanBHJHuffmanEncoder encoder;
        ASSERT_TRUE(encoder.SetScan(&recorder, &scan, &t.table));
        encoder.Encode(zero);
        EXPECT_EQ(recorder.Bits(), "");
        int16_t one[64] = {};
        one[g_QanBHJNaturalOrder[1]] = 1;
        encoder.Encode(one);
        EXPECT_EQ(recorder.Bits(), t.Ac(0x00));
        EXPECT_EQ(encoder.m_EobRun, 1);
        encoder.FlushEobRun();
        EXPECT_EQ(recorder.Bits(), t.Ac(0x00) + t.Ac(0x00));
    }
    {
        // 32767 empty blocks: one EOB14 with 14 appended bits.
        const QanBHJScanInfo scan{1, 63, 0, 0, 0};
        BitRecorder recorder;
        QanBHJHuffmanEncoder encoder;
        ASSERT_TRUE(encoder.SetScan(&recorder, &scan, &t.table));
        for (int32_t i = 0; i < 32767; ++i)
            encoder.Encode(zero);
        EXPECT_EQ(recorder.Bits(), t.Ac(0xE0) + std::string(14, '1'));
        EXPECT_EQ(encoder.m_EobRun, 0);
        // An EOB run of 5 is EOB2 with the bits 01.
        for (int32_t i = 0; i < 5; ++i)
            encoder.Encode(zero);
        recorder.Clear();
        encoder.FlushEobRun();
        EXPECT_EQ(recorder.Bits(), t.Ac(0x20) + "01");
    }
    {
        // DC first shifts arithmetically; the refinement emits bit Al.
        const QanBHJScanInfo first{0, 0, 0, 1, -1};
        const QanBHJScanInfo refine{0, 0, 1, 0, -1};
        int16_t block[64] = {};
        block[0] = -3;
        BitRecorder recorder;
        QanBHJHuffmanEncoder encoder;
        ASSERT_TRUE(encoder.SetScan(&recorder, &first, &t.table));
        encoder.Encode(block);
        EXPECT_EQ(recorder.Bits(), t.Dc(2) + "01");
        recorder.Clear();
        ASSERT_TRUE(encoder.SetScan(&recorder, &refine, &t.table));
        encoder.Encode(block);
        EXPECT_EQ(recorder.Bits(), "1");
    }
}

TEST(QanBHJHuffmanEncoder, DifferencesOfTheLosslessCoder)
{
    const FlatTables t;
    BitRecorder recorder;
    QanBHJHuffmanEncoder encoder;
    const QanBHJScanInfo scan{1, 63, 0, 0, -1};
    ASSERT_TRUE(encoder.SetScan(&recorder, &scan, &t.table));
    encoder.EncodeDifference(-32768);
    EXPECT_EQ(recorder.Bits(), t.Dc(16)) << "category 16 has no appended bits";
    recorder.Clear();
    encoder.EncodeDifference(65535); // -1 in 16 bits
    EXPECT_EQ(recorder.Bits(), t.Dc(1) + "0");
    recorder.Clear();
    encoder.EncodeDifference(300);
    EXPECT_EQ(recorder.Bits(), t.Dc(9) + Bits(300, 9));
}

// Blocks with the statistics of real images: mostly zeros at high frequencies.
std::vector<std::array<int16_t, 64>> RandomBlocks(int32_t count, uint32_t seed)
{
    std::mt19937 rng(seed);
    std::vector<std::array<int16_t, 64>> blocks(static_cast<size_t>(count));
    for (auto& b : blocks) {
        b.fill(0);
        b[0] = static_cast<int16_t>(std::uniform_int_distribution<int>(-1024, 1016)(rng));
        const int32_t kind = static_cast<int32_t>(rng() % 4);
        for (int32_t k = 1; k < 64; ++k) {
            const int32_t spread = kind == 0 ? 0 : (kind == 3 ? 400 : 60 / (k / 4 + 1));
            if (spread > 0 && rng() % 3 == 0)
                b[g_QanBHJNaturalOrder[k]] =
                    static_cast<int16_t>(std::uniform_int_distribution<int>(-spread, spread)(rng));
        }
    }
    return blocks;
}

// Codes the blocks with tables of their own statistics and decodes them back
// through the decoder's block decoders into the accumulated blocks.
void RoundTripScan(const std::vector<std::array<int16_t, 64>>& blocks, const QanBHJScanInfo& scan,
                   std::vector<std::array<int16_t, 64>>* decoded)
{
    QanBHJHuffmanCollector collector;
    collector.SetScan(&scan);
    QanBHJHuffmanCollector::ComponentState state;
    for (const auto& b : blocks)
        collector.Count(b.data(), &state);
    collector.FlushEobRun(&state);
    QanBHJHuffmanSpec dc{}, ac{};
    ASSERT_TRUE(collector.MakeTables(&dc, &ac));
    QanBHJHuffmanCodeTable table{};
    ASSERT_TRUE(QanBHJHuffmanEncodeBase::MakeCodeTables(&table, dc, ac));

    ByteSink sink;
    QanBHJWriteBitBuffer writer(&sink);
    QanBHJHuffmanEncoder encoder;
    ASSERT_TRUE(encoder.SetScan(&writer, &scan, &table));
    for (const auto& b : blocks)
        encoder.Encode(b.data());
    encoder.FlushEobRun();
    writer.Flush();
    sink.bytes.push_back(0xFF);
    sink.bytes.push_back(0xD9);

    auto* copy = new uint8_t[sink.bytes.size()];
    std::memcpy(copy, sink.bytes.data(), sink.bytes.size());
    QanBHJReadSimpleBuffer reader(copy, static_cast<int32_t>(sink.bytes.size()));
    QanBHJReadBitBuffer bits(&reader);
    QanBHJHuffDTable dcTable, acTable;
    ASSERT_TRUE(dcTable.Build(dc.m_Counts, dc.m_Symbols) || scan.m_Ss != 0);
    ASSERT_TRUE(acTable.Build(ac.m_Counts, ac.m_Symbols) || scan.m_Se == 0);
    QanBHJHuffmanDecoder decoder;
    const QanBHJScanHeader header{scan.m_Ss, scan.m_Se, scan.m_Ah, scan.m_Al, 1};
    decoder.Setup(&bits, header, &dcTable, &acTable, false);
    for (auto& b : *decoded)
        decoder.Decode(b.data());
}

TEST(QanBHJHuffmanEncoder, ScansRoundTripThroughTheDecoder)
{
    const auto blocks = RandomBlocks(3000, 7);
    struct Script {
        const char* name;
        std::vector<QanBHJScanInfo> scans;
    };
    const Script scripts[] = {
        {"sequential", {{0, 63, 0, 0, 0}}},
        {"spectral selection", {{0, 0, 0, 0, 0}, {1, 2, 0, 0, 0}, {3, 5, 0, 0, 0}, {6, 9, 0, 0, 0}, {10, 63, 0, 0, 0}}},
        {"successive approximation",
         {{0, 0, 0, 1, 0}, {1, 5, 0, 2, 0}, {6, 63, 0, 2, 0}, {1, 63, 2, 1, 0}, {0, 0, 1, 0, 0}, {1, 63, 1, 0, 0}}},
        {"deep approximation", {{0, 0, 0, 3, 0}, {1, 63, 0, 4, 0}, {1, 63, 4, 3, 0}, {1, 63, 3, 2, 0},
                                {1, 63, 2, 1, 0}, {1, 63, 1, 0, 0}, {0, 0, 3, 2, 0}, {0, 0, 2, 1, 0}, {0, 0, 1, 0, 0}}},
    };
    for (const Script& script : scripts) {
        std::vector<std::array<int16_t, 64>> decoded(blocks.size());
        for (auto& b : decoded)
            b.fill(0);
        for (const QanBHJScanInfo& scan : script.scans)
            RoundTripScan(blocks, scan, &decoded);
        for (size_t i = 0; i < blocks.size(); ++i)
            ASSERT_EQ(decoded[i], blocks[i]) << script.name << " block " << i;
    }
}

} // namespace
