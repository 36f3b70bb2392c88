#include <gtest/gtest.h>

#include <random>
#include <vector>

#include "cam3/qanbh/decompress/QanZDecompressorNikon.h"
#include "qanbasiclibs/qanz/core/QanZResultCodes.h"
#include "tests/cam3/qanbh/decompress/DecompressTestEncoders.h"
#include "tests/cam3/qanbh/lossless/LosslessTestSupport.h"

namespace {

using Rows = std::vector<std::vector<int32_t>>;

Rows RandomRows(int32_t width, int32_t height, int32_t bits, uint32_t seed)
{
    std::mt19937 rng(seed);
    Rows rows(static_cast<size_t>(height), std::vector<int32_t>(static_cast<size_t>(width)));
    for (auto& row : rows)
        for (auto& v : row)
            v = static_cast<int32_t>(rng() % (1u << bits));
    // Flat runs and full-range jumps, so that short and long codes both occur.
    rows[0][5] = rows[0][3];
    rows[1][7] = 0;
    rows[1][9] = (1 << bits) - 1;
    return rows;
}

std::vector<std::vector<uint16_t>> DecodeAll(QanZDecompressorNikon& d, int32_t width, int32_t height,
                                             int16_t* lastResult = nullptr)
{
    std::vector<std::vector<uint16_t>> out;
    for (int32_t r = 0; r < height; ++r) {
        std::vector<uint16_t> row(static_cast<size_t>(width));
        const int16_t result = d.DecodeLine(row.data(), width);
        if (lastResult)
            *lastResult = result;
        out.push_back(row);
    }
    return out;
}

TEST(QanZDecompressorNikon, DecodesEachTableWithItsOutputShift)
{
    struct Case {
        int32_t table;
        int32_t bits;
        int32_t shift;
    };
    const int32_t zero[4] = {};
    for (const Case c : {Case{0, 12, 2}, Case{1, 12, 0}, Case{2, 14, 0}, Case{3, 14, 0}}) {
        SCOPED_TRACE(c.table);
        const Rows rows = RandomRows(70, 6, c.bits, 11 + c.table);
        lltest::Source source(dctest::EncodeNikon(rows, c.table, zero));
        QanZDecompressorNikon d;
        ASSERT_EQ(d.Open(source.get(), nullptr, c.table), 0);
        int16_t result = -99;
        const auto decoded = DecodeAll(d, 70, 6, &result);
        EXPECT_EQ(result, 0);
        EXPECT_EQ(d.GetError(), 0);
        for (size_t r = 0; r < rows.size(); ++r)
            for (size_t i = 0; i < rows[r].size(); ++i)
                ASSERT_EQ(decoded[r][i], static_cast<uint16_t>(rows[r][i] << c.shift)) << r << "," << i;
    }
}

TEST(QanZDecompressorNikon, ParameterRecordGivesPredictorsAndCurve)
{
    // Rows 0 and 1 start from their own pair of vertical predictors.
    const int32_t vpred[4] = {100, 200, 300, 400};
    Rows rows = {{100, 205, 90, 210, 80, 4000}, {301, 399, 1, 2, -7, 3}, {1000, 150, 20, 30, 40, 50}};
    lltest::Source source(dctest::EncodeNikon(rows, 1, vpred));
    QanZDecompressorNikon::_NikonDecodeParam param;
    for (int32_t i = 0; i < 4; ++i)
        param.m_VPred[i] = vpred[i];
    ASSERT_NE(param.m_Curve.Alloc(1200, true), nullptr);
    for (int32_t i = 0; i < 1200; ++i)
        param.m_Curve.m_Data[i] = static_cast<uint16_t>(3 * i + 7);
    param.m_Curve.SetValidCount(1001);
    param.m_bValid = 1;
    param.m_SplitRow = QanZDecompressorNikon::kNoSplit;

    QanZDecompressorNikon d;
    ASSERT_EQ(d.Open(source.get(), &param, 1), 0);
    const auto decoded = DecodeAll(d, 6, 3);
    for (size_t r = 0; r < rows.size(); ++r)
        for (size_t i = 0; i < 6; ++i) {
            const int32_t v = rows[r][i];
            // Negative values read entry 0; values past the valid entries the last one.
            const int32_t index = v < 0 ? 0 : std::min(v, 1000);
            EXPECT_EQ(decoded[r][i], 3 * index + 7) << r << "," << i;
        }
}

// The after-split code: symbols pack a shift S and a length L; the value keeps
// the top L - S bits and a half step of 2^S.
TEST(QanZDecompressorNikon, SplitRowSwitchesToTheShiftedCode)
{
    const int32_t width = 12;
    Rows before = RandomRows(width, 3, 12, 5);
    const dctest::NikonTable t0 = dctest::NikonTableOf(0);
    const dctest::NikonTable t4 = dctest::NikonTableOf(4);
    const auto codes0 = dctest::CanonicalCodes(t0.counts, t0.symbols);
    const auto codes4 = dctest::CanonicalCodes(t4.counts, t4.symbols);

    dctest::MsbBitWriter out;
    int32_t v[2][2] = {};
    std::vector<std::vector<int32_t>> expected;
    std::mt19937 rng(9);
    for (int32_t r = 0; r < 6; ++r) {
        std::vector<int32_t> row;
        int32_t h[2] = {};
        for (int32_t i = 0; i < width; ++i) {
            int32_t d;
            if (r < 3) {
                int32_t& pred = i < 2 ? v[r & 1][i] : h[i & 1];
                d = before[static_cast<size_t>(r)][static_cast<size_t>(i)] - pred;
                const int32_t n = dctest::BitLength(d);
                out.Put(codes0.at(n).first, codes0.at(n).second);
                out.Put(dctest::ValueBits(d, n), n);
            } else {
                const int32_t s = t4.symbols[rng() % t4.symbols.size()];
                const int32_t L = s & 15, S = s >> 4;
                const uint32_t hbits = L - S > 0 ? rng() % (1u << (L - S)) : 0;
                out.Put(codes4.at(s).first, codes4.at(s).second);
                out.Put(hbits, L - S);
                d = S > 0 ? ((2 * static_cast<int32_t>(hbits) + 1) << S) / 2 : static_cast<int32_t>(hbits);
                if (L > 0 && (d & (1 << (L - 1))) == 0)
                    d -= S > 0 ? (1 << L) : (1 << L) - 1;
            }
            int32_t& pred = i < 2 ? v[r & 1][i] : h[i & 1];
            pred += d;
            if (i < 2)
                h[i] = pred;
            row.push_back(pred);
        }
        expected.push_back(row);
    }
    lltest::Source source(out.Finish());
    QanZDecompressorNikon::_NikonDecodeParam param;
    param.m_SplitRow = 3;
    QanZDecompressorNikon d;
    ASSERT_EQ(d.Open(source.get(), &param, 0), 0);
    const auto decoded = DecodeAll(d, width, 6);
    for (size_t r = 0; r < 6; ++r)
        for (size_t i = 0; i < static_cast<size_t>(width); ++i) {
            const int32_t e = std::max(expected[r][i], 0);
            EXPECT_EQ(decoded[r][i], static_cast<uint16_t>(e << 2)) << r << "," << i;
        }
}

TEST(QanZDecompressorNikon, SplitRowsZeroAndMaximumMeanNone)
{
    const int32_t zero[4] = {};
    const Rows rows = RandomRows(16, 4, 12, 3);
    for (const int32_t split : {0, QanZDecompressorNikon::kNoSplit}) {
        lltest::Source source(dctest::EncodeNikon(rows, 0, zero));
        QanZDecompressorNikon::_NikonDecodeParam param;
        param.m_SplitRow = split;
        QanZDecompressorNikon d;
        ASSERT_EQ(d.Open(source.get(), &param, 0), 0);
        const auto decoded = DecodeAll(d, 16, 4);
        EXPECT_EQ(decoded[3][15], static_cast<uint16_t>(rows[3][15] << 2)) << split;
    }
}

TEST(QanZDecompressorNikon, TruncatedStreamDecodesZeroBitsAndReportsTheEnd)
{
    const int32_t zero[4] = {};
    const Rows rows = RandomRows(64, 8, 12, 7);
    std::vector<uint8_t> bytes = dctest::EncodeNikon(rows, 0, zero);
    bytes.resize(bytes.size() / 3);
    lltest::Source source(bytes);
    QanZDecompressorNikon d;
    ASSERT_EQ(d.Open(source.get(), nullptr, 0), 0);
    int16_t result = -99;
    const auto decoded = DecodeAll(d, 64, 8, &result);
    EXPECT_EQ(result, 0);
    EXPECT_EQ(d.GetError(), kErrStorageEndOfData);
    EXPECT_EQ(decoded[0][0], rows[0][0] << 2);
}

TEST(QanZDecompressorNikon, RefusesWhatItCannotDecode)
{
    const uint8_t bytes[4] = {};
    QanZStorageMemBrowse storage(bytes, sizeof bytes);
    QanZDecompressorNikon d;
    uint16_t row[4];
    EXPECT_EQ(d.DecodeLine(row, 4), -1);
    EXPECT_EQ(d.Open(nullptr, nullptr, 0), -1);
    EXPECT_EQ(d.Open(&storage, nullptr, 4), -1);
    EXPECT_EQ(d.Open(&storage, nullptr, -1), -1);
    ASSERT_EQ(d.Open(&storage, nullptr, 3), 0);
    EXPECT_EQ(d.Close(), 0);
    EXPECT_EQ(d.DecodeLine(row, 4), -1);
}

} // namespace
