#include "cam3/qanbh/jpeg/QanBHJHuffDTable.h"

#include <gtest/gtest.h>

#include "tests/cam3/qanbh/jpeg/HuffmanTestSupport.h"

namespace {

TEST(QanBHJHuffDTable, LookupFollowsTheCanonicalCodes)
{
    const hufftest::Spec spec = hufftest::AcLuminance();
    const hufftest::Codes codes(spec);
    QanBHJHuffDTable table;
    ASSERT_TRUE(table.Build(spec.counts, spec.symbols.data()));
    EXPECT_EQ(table.m_MaxLength, 16);
    for (uint8_t symbol : spec.symbols) {
        const int32_t n = codes.length[symbol];
        const uint32_t first = codes.value[symbol] << (16 - n);
        EXPECT_EQ(table.m_CodeLength[symbol], n);
        EXPECT_EQ(table.m_Symbols.m_Data[first], symbol);
        EXPECT_EQ(table.m_Symbols.m_Data[first + (1u << (16 - n)) - 1], symbol);
    }
}

TEST(QanBHJHuffDTable, CombinedLookupDecodesDcDifferences)
{
    const hufftest::Spec spec = hufftest::DcLuminance();
    const hufftest::Codes codes(spec);
    QanBHJHuffDTable table;
    ASSERT_TRUE(table.Build(spec.counts, spec.symbols.data()));
    ASSERT_EQ(table.m_MaxLength, 9);
    // Category 3 (code 100) with value bits 010: -5; with 101: 5.
    struct Case {
        uint32_t bits;
        int32_t value;
    } cases[] = {{0b010, -5}, {0b101, 5}, {0b000, -7}, {0b111, 7}};
    for (const Case& c : cases) {
        const uint32_t index = ((codes.value[3] << 3 | c.bits) << (9 - codes.length[3] - 3));
        const auto& elm = table.m_Combined.m_Data[index];
        EXPECT_EQ(elm.m_Symbol, 3);
        EXPECT_EQ(elm.m_Value, c.value);
    }
    // Category 11 with a 9-bit code has no room for its bits.
    EXPECT_EQ(table.m_ValueMask[11], 0u);
    EXPECT_EQ(table.m_ValueMask[3], 7u);
    EXPECT_EQ(table.m_ValueMask[0], 0u);
}

TEST(QanBHJHuffDTable, RefusesSpecificationsThatDoNotFit)
{
    uint8_t symbols[300] = {};
    for (int32_t i = 0; i < 300; ++i)
        symbols[i] = static_cast<uint8_t>(i);
    QanBHJHuffDTable table;
    const int32_t tooMany[16] = {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 257};
    EXPECT_FALSE(table.Build(tooMany, symbols));
    // Three codes of length 1 do not exist.
    const int32_t oversubscribed[16] = {3};
    EXPECT_FALSE(table.Build(oversubscribed, symbols));
    const int32_t full[16] = {2};
    EXPECT_TRUE(table.Build(full, symbols));
}

TEST(QanBHJHuffDTable, BuildFromCodesTakesLengthsFromTheLowBits)
{
    // Symbol 0: "0" (length 1), symbol 1: "10", symbol 2: "11".
    const uint16_t codes[3] = {0x0000 | 1, 0x8000 | 2, 0xC000 | 2};
    QanBHJHuffDTable table;
    ASSERT_TRUE(table.BuildFromCodes(codes, 3));
    EXPECT_EQ(table.m_MaxLength, 2);
    EXPECT_EQ(table.m_Symbols.m_Data[0], 0);
    EXPECT_EQ(table.m_Symbols.m_Data[1], 0);
    EXPECT_EQ(table.m_Symbols.m_Data[2], 1);
    EXPECT_EQ(table.m_Symbols.m_Data[3], 2);
    EXPECT_EQ(table.m_Combined.m_Data, nullptr);
}

} // namespace
