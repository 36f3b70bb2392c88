#include "cam3/qanbh/jpeg/QanBHJHuffmanCollector.h"

#include <gtest/gtest.h>

#include <array>
#include <cstring>
#include <vector>

#include "cam3/qanbh/jpeg/QanBHJHuffmanDecoder.h"

namespace {

// Code length of each symbol of a table record (0 = none).
std::vector<int32_t> Lengths(const QanBHJHuffmanSpec& spec)
{
    std::vector<int32_t> lengths(256, 0);
    int32_t k = 0;
    for (int32_t l = 0; l < 16; ++l)
        for (int32_t i = 0; i < spec.m_Counts[l]; ++i)
            lengths[spec.m_Symbols[k++]] = l + 1;
    return lengths;
}

// The Kraft sum in units of 2^-16 must stay below 2^16: no code of all ones.
int64_t KraftUnits(const QanBHJHuffmanSpec& spec)
{
    int64_t sum = 0;
    for (int32_t l = 0; l < 16; ++l)
        sum += static_cast<int64_t>(spec.m_Counts[l]) << (15 - l);
    return sum;
}

int32_t SymbolCount(const QanBHJHuffmanSpec& spec)
{
    int32_t n = 0;
    for (int32_t l = 0; l < 16; ++l)
        n += spec.m_Counts[l];
    return n;
}

TEST(QanBHJHuffmanCollector, AllZeroScanGivesOneCodeEach)
{
    QanBHJHuffmanCollector collector;
    const QanBHJScanInfo scan{0, 63, 0, 0, -1};
    collector.SetScan(&scan);
    QanBHJHuffmanCollector::ComponentState state;
    int16_t block[64] = {};
    for (int32_t i = 0; i < 50; ++i)
        collector.Count(block, &state);
    QanBHJHuffmanSpec dc{}, ac{};
    ASSERT_TRUE(collector.MakeTables(&dc, &ac));
    EXPECT_EQ(SymbolCount(dc), 1);
    EXPECT_EQ(dc.m_Symbols[0], 0);
    EXPECT_EQ(SymbolCount(ac), 1);
    EXPECT_EQ(ac.m_Symbols[0], 0x00);
    EXPECT_EQ(dc.m_Counts[0], 1);
}

TEST(QanBHJHuffmanCollector, EqualFrequenciesMergeTheLargerSymbolFirst)
{
    uint32_t freq[257] = {};
    freq[1] = 5;
    freq[2] = 5;
    freq[3] = 100;
    QanBHJHuffmanSpec spec{};
    ASSERT_TRUE(QanBHJHuffmanCollector::GenerateTable(freq, &spec));
    const auto lengths = Lengths(spec);
    EXPECT_EQ(lengths[3], 1);
    EXPECT_EQ(lengths[1], 2);
    EXPECT_EQ(lengths[2], 3);
    EXPECT_EQ(spec.m_Symbols[0], 3);
    EXPECT_EQ(spec.m_Symbols[1], 1);
    EXPECT_EQ(spec.m_Symbols[2], 2);
    EXPECT_LT(KraftUnits(spec), 1 << 16);
}

TEST(QanBHJHuffmanCollector, LongCodesAreLimitedTo16Bits)
{
    struct Case {
        const char* name;
        int32_t symbols;
        bool plainGenerationFails;
    };
    // Fibonacci frequencies from 2 on chain every merge: n symbols need codes of
    // about n bits.
    const Case cases[] = {
        {"needs 24-bit codes", 24, false},
        {"needs codes past 32 bits", 44, true},
    };
    for (const Case& c : cases) {
        uint32_t freq[257] = {};
        uint64_t a = 2, b = 3;
        for (int32_t i = 0; i < c.symbols; ++i) {
            freq[i] = static_cast<uint32_t>(a);
            const uint64_t next = a + b;
            a = b;
            b = next;
        }
        uint32_t copy[257];
        std::memcpy(copy, freq, sizeof copy);
        QanBHJHuffmanSpec plain{};
        EXPECT_EQ(QanBHJHuffmanCollector::GenerateTable(copy, &plain), !c.plainGenerationFails) << c.name;
        QanBHJHuffmanSpec spec{};
        ASSERT_TRUE(QanBHJHuffmanCollector::GenerateLimited(freq, &spec)) << c.name;
        EXPECT_EQ(SymbolCount(spec), c.symbols) << c.name;
        EXPECT_LT(KraftUnits(spec), 1 << 16) << c.name;
        if (!c.plainGenerationFails) {
            // More frequent symbols never get longer codes.
            const auto lengths = Lengths(spec);
            for (int32_t i = 1; i < c.symbols; ++i)
                EXPECT_LE(lengths[i], lengths[i - 1]) << c.name << " symbol " << i;
        }
    }
}

// Bits the encoder emits over the blocks of a scan.
class BitCounter : public QanBHJWriteBitTempBuffer {
public:
    int64_t Total()
    {
        Settle();
        return static_cast<int64_t>(GetLength()) * 8 + PendingBits();
    }
};

int64_t EncodedBits(const std::vector<std::array<int16_t, 64>>& blocks, const QanBHJScanInfo& scan,
                    const QanBHJHuffmanCodeTable& table)
{
    BitCounter counter;
    QanBHJHuffmanEncoder encoder;
    EXPECT_TRUE(encoder.SetScan(&counter, &scan, &table));
    for (const auto& b : blocks)
        encoder.Encode(b.data());
    encoder.FlushEobRun();
    return counter.Total();
}

TEST(QanBHJHuffmanCollector, CountsMirrorTheEncoder)
{
    const QanBHJScanInfo scans[] = {{0, 63, 0, 0, 0}, {0, 0, 0, 1, 0}, {1, 5, 0, 2, 0}, {1, 63, 0, 1, 0},
                                    {1, 63, 2, 1, 0}, {6, 63, 1, 0, 0}};
    // Zero blocks (long end-of-band runs), sparse blocks and dense ones that
    // fill the correction-bit buffer.
    std::vector<std::array<int16_t, 64>> blocks(400);
    uint32_t state = 12345;
    for (size_t i = 0; i < blocks.size(); ++i) {
        blocks[i].fill(0);
        if (i % 50 < 20)
            continue;
        for (int32_t k = 0; k < 64; ++k) {
            state = state * 1664525u + 1013904223u;
            if (i % 7 == 0 || (state >> 28) < 3)
                blocks[i][g_QanBHJNaturalOrder[k]] = static_cast<int16_t>(static_cast<int32_t>((state >> 16) & 63) - 32);
        }
    }
    for (const QanBHJScanInfo& scan : scans) {
        QanBHJHuffmanCollector collector;
        collector.SetScan(&scan);
        QanBHJHuffmanCollector::ComponentState st;
        for (const auto& b : blocks)
            collector.Count(b.data(), &st);
        collector.FlushEobRun(&st);
        // One symbol at a time gets a code: lengthening it by one bit adds one
        // bit per use.
        QanBHJHuffmanCodeTable table{};
        const int64_t base = EncodedBits(blocks, scan, table);
        for (int32_t entry = 0; entry < QanBHJHuffmanCodeTable::kEntries; ++entry) {
            table.m_Length[entry] = 1;
            const int64_t uses = EncodedBits(blocks, scan, table) - base;
            table.m_Length[entry] = 0;
            const uint32_t counted = entry < 256 ? collector.m_DCFrequencies[entry] : collector.m_ACFrequencies[entry - 256];
            EXPECT_EQ(uses, static_cast<int64_t>(counted))
                << "scan " << scan.m_Ss << ".." << scan.m_Se << " Ah " << scan.m_Ah << " entry " << entry;
        }
    }
}

} // namespace
