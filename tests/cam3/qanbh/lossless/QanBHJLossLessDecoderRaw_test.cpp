#include <gtest/gtest.h>

#include <functional>
#include <random>
#include <string>
#include <vector>

#include "cam3/qanbh/lossless/QanBHJLossLessDecoder.h"
#include "qanbasiclibs/qanz/core/QanZResultCodes.h"
#include "tests/cam3/qanbh/lossless/LosslessTestEncoder.h"
#include "tests/cam3/qanbh/lossless/LosslessTestSupport.h"

using lltest::Rows;
using lltest::Source;

namespace {

uint64_t Packed(uint32_t width, uint32_t height)
{
    return width | (uint64_t{height} << 32);
}

// The payload inside a file: more data follows, so that reading ahead does not
// meet the end of the storage.
std::vector<uint8_t> InFile(std::vector<uint8_t> payload)
{
    payload.resize(payload.size() + 64, 0x5A);
    return payload;
}

// Smooth rows of bits-bit samples with jumps.
Rows RandomRows(int height, int width, int bits, uint32_t seed)
{
    const auto planes = lltest::RandomPlanes(1, width, height, bits, seed);
    Rows rows(static_cast<size_t>(height));
    for (int y = 0; y < height; ++y)
        rows[size_t(y)].assign(planes[0].begin() + y * width, planes[0].begin() + (y + 1) * width);
    return rows;
}

// Every line the decoder gives, as ints, or the lines up to the first failure.
Rows DecodeRows(QanBHJLossLessDecoder& decoder, int count, int width)
{
    Rows rows;
    for (int y = 0; y < count; ++y) {
        std::vector<uint16_t> line(static_cast<size_t>(width), 0xDEAD);
        if (!decoder.DecodeLine(line.data(), 0, width))
            break;
        rows.emplace_back(line.begin(), line.end());
    }
    return rows;
}

// The record of mode 8 whose canonical codes come in the given symbol order.
QanBHJLossLessRawTable8 Table8(uint16_t kind, int16_t firstPrediction, const std::vector<int>& lengths,
                               const std::vector<uint8_t>& order, lltest::HuffTable* codes)
{
    std::vector<int> counts(16, 0);
    for (uint8_t s : order)
        ++counts[size_t(lengths[s] - 1)];
    *codes = lltest::HuffTable(counts, order);
    QanBHJLossLessRawTable8 table{};
    table.m_Kind = kind;
    table.m_InitialPrediction = firstPrediction;
    for (size_t s = 0; s < lengths.size(); ++s) {
        table.m_Codes[s] = static_cast<int16_t>(codes->code[s]);
        table.m_Lengths[s] = static_cast<uint8_t>(lengths[s]);
    }
    return table;
}

struct AdaptiveCase {
    const char* name;
    int mode;
    int width;
    int height;
    int bits;
};

class AdaptiveCode : public ::testing::TestWithParam<AdaptiveCase> {};

TEST_P(AdaptiveCode, RowPairsRoundTrip)
{
    const AdaptiveCase& t = GetParam();
    const Rows rows = RandomRows(t.height, t.width, t.bits, static_cast<uint32_t>(t.width + t.mode));
    Source source(InFile(lltest::EncodeAdaptive(rows)));
    QanBHJLossLessDecoder decoder;
    const uint64_t size = Packed(uint32_t(t.width), uint32_t(t.height));
    ASSERT_TRUE(t.mode == 5 ? decoder.OpenRawMode5(source.get(), size) : decoder.OpenRawMode14(source.get(), size));
    EXPECT_EQ(DecodeRows(decoder, t.height, t.width), rows);
    EXPECT_FALSE(decoder.DecodeLine(nullptr, 0, 0));
    EXPECT_EQ(decoder.GetError(), 0);
}

const AdaptiveCase kAdaptiveCases[] = {
    {"Mode5", 5, 64, 8, 12},
    {"Mode5Narrow", 5, 3, 4, 12},
    {"Mode14", 14, 50, 6, 12},
    {"Mode14Wide", 14, 700, 4, 12},
};

INSTANTIATE_TEST_SUITE_P(Modes, AdaptiveCode, ::testing::ValuesIn(kAdaptiveCases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(QanBHJLossLessDecoderRaw, AdaptiveCodeEscapesLargeValuesAndResetsRuns)
{
    // Flat rows give runs of small values; a jump then needs the escape of
    // twelve zero bits, and the run count starts again.
    Rows rows(4, std::vector<int32_t>(16, 100));
    rows[0][6] = 4000;
    rows[1][7] = 0;
    rows[2][5] = 3000;
    const std::vector<uint8_t> coded = lltest::EncodeAdaptive(rows);
    Source source(coded);
    QanBHJLossLessDecoder decoder;
    ASSERT_TRUE(decoder.OpenRawMode5(source.get(), Packed(16, 4)));
    EXPECT_EQ(DecodeRows(decoder, 4, 16), rows);
}

TEST(QanBHJLossLessDecoderRaw, HuffmanOfTheMakersFormat)
{
    struct Case {
        const char* name;
        uint16_t kind;
        int16_t firstPrediction;
        int width;
        int height;
        int bits;
    } cases[] = {
        {"fifteen symbols", 0, 2048, 32, 6, 14},
        {"thirteen symbols", 1, 0, 20, 4, 12},
        // -1 as the record's signed value starts from 65535 after the wrap.
        {"negative first prediction", 2, -1, 10, 2, 12},
    };
    for (const Case& t : cases) {
        const int symbols = t.kind == 1 ? 13 : 15;
        std::vector<int> lengths = {2, 3, 3, 3, 3, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12};
        lengths.resize(size_t(symbols));
        // Symbols 1..5 share length 3; their code words order them 4, 2, 5, 1, 3.
        std::vector<uint8_t> order = {0, 4, 2, 5, 1, 3};
        for (int s = 6; s < symbols; ++s)
            order.push_back(static_cast<uint8_t>(s));
        lltest::HuffTable codes;
        const QanBHJLossLessRawTable8 table = Table8(t.kind, t.firstPrediction, lengths, order, &codes);
        Rows rows = RandomRows(t.height, t.width, t.bits, 5);
        if (t.firstPrediction == -1)
            rows[0][0] = 65530;
        Source source(InFile(lltest::EncodePairs(rows, codes.code, codes.length, t.firstPrediction)));
        QanBHJLossLessDecoder decoder;
        ASSERT_TRUE(decoder.OpenRawMode8(source.get(), Packed(uint32_t(t.width), uint32_t(t.height)), &table))
            << t.name;
        int32_t w = 0, h = 0;
        decoder.GetOutputSize(&w, &h);
        EXPECT_EQ(w, t.width);
        EXPECT_EQ(h, t.height);
        EXPECT_EQ(DecodeRows(decoder, t.height, t.width), rows) << t.name;
        EXPECT_EQ(decoder.GetError(), 0) << t.name;
    }
}

TEST(QanBHJLossLessDecoderRaw, CodeLengthsOutsideOneToSixteenAreRefused)
{
    struct Case {
        uint16_t kind;
        int symbol;
        uint8_t length;
        bool opens;
    } cases[] = {{0, 3, 0, false}, {0, 14, 17, false}, {1, 12, 0, false}, {1, 14, 0, true}, {1, 13, 17, true}};
    for (const Case& t : cases) {
        lltest::HuffTable codes;
        std::vector<uint8_t> order;
        for (int s = 0; s < 15; ++s)
            order.push_back(static_cast<uint8_t>(s));
        QanBHJLossLessRawTable8 table =
            Table8(t.kind, 0, {2, 3, 3, 3, 3, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12}, order, &codes);
        table.m_Lengths[t.symbol] = t.length;
        Source source({1, 2, 3, 4});
        QanBHJLossLessDecoder decoder;
        EXPECT_EQ(decoder.OpenRawMode8(source.get(), Packed(8, 2), &table), t.opens) << t.kind << "/" << t.symbol;
        EXPECT_EQ(decoder.GetMode(), t.opens ? 8 : -1);
    }
}

TEST(QanBHJLossLessDecoderRaw, TwelveBitLayersOfModeTen)
{
    const lltest::HuffTable codes({0, 2, 2, 1, 1, 1, 1, 1, 1, 1, 1, 1, 0, 0, 0, 0},
                                  {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12});
    QanZBufferINT16U words;
    const std::vector<uint16_t> list = lltest::CodeWords(codes, 13);
    words.Alloc(static_cast<int32_t>(list.size()), true);
    std::copy(list.begin(), list.end(), words.m_Data);
    // An odd height is no obstacle here: the last pair's second line is extra.
    for (int height : {6, 5}) {
        Rows rows = RandomRows(height + (height & 1), 40, 12, 8);
        Source source(InFile(lltest::EncodePairs(rows, codes.code, codes.length, 1000)));
        QanBHJLossLessDecoder decoder;
        ASSERT_TRUE(decoder.OpenRawMode10(source.get(), Packed(40, uint32_t(height)), &words, 1000));
        const Rows decoded = DecodeRows(decoder, height + 4, 40);
        rows.resize(size_t(height + (height & 1)));
        EXPECT_EQ(decoded, rows) << height;
        EXPECT_EQ(decoder.GetError(), 0);
    }
}

TEST(QanBHJLossLessDecoderRaw, TwoSymbolCodeOf3fr)
{
    struct Case {
        const char* name;
        int width;
        bool emptyTable;
    } cases[] = {{"even width", 12, false}, {"odd width", 7, false}, {"no codes", 6, true}};
    for (const Case& t : cases) {
        const lltest::HuffTable code = lltest::DefaultTable();
        QanBHJLossLessRawTable16 table{};
        if (!t.emptyTable) {
            for (int n = 0; n < 16; ++n)
                table.m_Counts[n] = static_cast<uint8_t>(code.counts[n]);
            table.m_Symbols.Alloc(static_cast<int32_t>(code.symbols.size()), true);
            std::copy(code.symbols.begin(), code.symbols.end(), table.m_Symbols.m_Data);
        }
        // Accumulator steps: small ones, a 16-bit step and the value of 16 one bits.
        const int pairsWidth = t.width + (t.width & 1);
        Rows steps(4, std::vector<int32_t>(size_t(pairsWidth), 0));
        std::mt19937 random(3);
        for (auto& line : steps)
            for (auto& v : line)
                v = t.emptyTable ? 0 : static_cast<int32_t>(random() % 401) - 200;
        if (!t.emptyTable) {
            steps[1][2] = -32768;
            steps[2][3] = 40000 - 65536;
        }
        Rows expected(4, std::vector<int32_t>(size_t(t.width)));
        for (size_t y = 0; y < 4; ++y) {
            uint32_t accumulators[2] = {0x8000, 0x8000};
            for (int x = 0; x < pairsWidth; ++x) {
                accumulators[x & 1] += static_cast<uint32_t>(steps[y][size_t(x)]);
                if (x < t.width)
                    expected[y][size_t(x)] = static_cast<int32_t>((accumulators[x & 1] & 0xFFFF) >> 2);
            }
        }
        Source source(t.emptyTable ? std::vector<uint8_t>{0, 0, 0, 0} : lltest::EncodeTwoSymbol(steps, code));
        QanBHJLossLessDecoder decoder;
        ASSERT_TRUE(decoder.OpenRawMode16(source.get(), Packed(uint32_t(t.width), 4), &table)) << t.name;
        EXPECT_EQ(DecodeRows(decoder, 4, t.width), expected) << t.name;
        if (t.emptyTable) {
            EXPECT_EQ(expected[0][0], 8192);
        }
    }
}

TEST(QanBHJLossLessDecoderRaw, TwoSymbolTableMustHoldItsSymbols)
{
    QanBHJLossLessRawTable16 table{};
    table.m_Counts[1] = 3;
    table.m_Symbols.Alloc(2, true);
    Source source({1, 2, 3, 4});
    QanBHJLossLessDecoder decoder;
    EXPECT_FALSE(decoder.OpenRawMode16(source.get(), Packed(4, 2), &table));
    table.m_Symbols.Alloc(3, true);
    EXPECT_TRUE(decoder.OpenRawMode16(source.get(), Packed(4, 2), &table));
}

lltest::HuffTable PrefixCodes()
{
    // Symbols 0..13 with codes of at most 8 bits, 14 the rest.
    return lltest::HuffTable({0, 0, 4, 4, 3, 2, 2, 0, 0, 0, 0, 0, 0, 0, 0, 0},
                             {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14});
}

TEST(QanBHJLossLessDecoderRaw, PrefixCodeOfFourteenBitLayers)
{
    const lltest::HuffTable codes = PrefixCodes();
    QanZBufferINT16U words;
    const std::vector<uint16_t> list = lltest::CodeWords(codes, 15);
    words.Alloc(static_cast<int32_t>(list.size()), true);
    std::copy(list.begin(), list.end(), words.m_Data);
    {
        // Several rows: the last one is handed out as zeros without reading bits.
        Rows rows = RandomRows(5, 30, 14, 2);
        Source source(InFile(lltest::EncodeMode17(rows, codes, 8000)));
        QanBHJLossLessDecoder decoder;
        ASSERT_TRUE(decoder.OpenRawMode17(source.get(), Packed(30, 5), &words, 8000));
        rows[4].assign(30, 0);
        EXPECT_EQ(DecodeRows(decoder, 5, 30), rows);
        EXPECT_EQ(decoder.GetError(), 0);
    }
    {
        // One row in pieces of 100: the row's first sample starts from the
        // first prediction, samples past the row's end are 0.
        Rows rows = RandomRows(1, 250, 14, 4);
        Source source(InFile(lltest::EncodeMode17(rows, codes, 300)));
        QanBHJLossLessDecoder decoder;
        ASSERT_TRUE(decoder.OpenRawMode17(source.get(), Packed(250, 1), &words, 300));
        std::vector<int32_t> all;
        for (int piece = 0; piece < 3; ++piece) {
            std::vector<uint16_t> out(100);
            ASSERT_TRUE(decoder.DecodeLine(out.data(), 0, 100));
            all.insert(all.end(), out.begin(), out.end());
        }
        std::vector<int32_t> expected = rows[0];
        expected.resize(300, 0);
        EXPECT_EQ(all, expected);
    }
}

TEST(QanBHJLossLessDecoderRaw, PrefixCodeValueOutOfRangeFailsTheRow)
{
    const lltest::HuffTable codes = PrefixCodes();
    QanZBufferINT16U words;
    const std::vector<uint16_t> list = lltest::CodeWords(codes, 15);
    words.Alloc(static_cast<int32_t>(list.size()), true);
    std::copy(list.begin(), list.end(), words.m_Data);
    // From the first prediction 16000 a difference of +1000 leaves 14 bits.
    Rows rows(3, std::vector<int32_t>(4, 16000));
    rows[0][0] = 17000;
    Source source(lltest::EncodeMode17(rows, codes, 16000));
    QanBHJLossLessDecoder decoder;
    ASSERT_TRUE(decoder.OpenRawMode17(source.get(), Packed(4, 3), &words, 16000));
    uint16_t out[4] = {1, 1, 1, 1};
    EXPECT_FALSE(decoder.DecodeLine(out, 0, 4));
    EXPECT_EQ(out[0], 1);
    // The next row decodes again.
    EXPECT_TRUE(decoder.DecodeLine(out, 0, 4));
}

TEST(QanBHJLossLessDecoderRaw, OddHeightsAndOpenChecks)
{
    QanZBufferINT16U words;
    words.Alloc(1, true);
    words.m_Data[0] = 0x0001;
    QanBHJLossLessRawTable16 table16{};
    lltest::HuffTable codes;
    std::vector<uint8_t> order;
    for (int s = 0; s < 15; ++s)
        order.push_back(static_cast<uint8_t>(s));
    const QanBHJLossLessRawTable8 table8 = Table8(0, 0, {2, 3, 3, 3, 3, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12}, order, &codes);
    for (uint32_t height : {3u, 4u}) {
        const bool even = height % 2 == 0;
        struct Open {
            const char* name;
            std::function<bool(QanBHJLossLessDecoder&, QanZStorage*)> open;
            bool needsEven;
        } opens[] = {
            {"5", [&](auto& d, auto* s) { return d.OpenRawMode5(s, Packed(4, height)); }, true},
            {"14", [&](auto& d, auto* s) { return d.OpenRawMode14(s, Packed(4, height)); }, true},
            {"8", [&](auto& d, auto* s) { return d.OpenRawMode8(s, Packed(4, height), &table8); }, true},
            {"16", [&](auto& d, auto* s) { return d.OpenRawMode16(s, Packed(4, height), &table16); }, true},
            {"10", [&](auto& d, auto* s) { return d.OpenRawMode10(s, Packed(4, height), &words, 0); }, false},
            {"17", [&](auto& d, auto* s) { return d.OpenRawMode17(s, Packed(4, height), &words, 0); }, false},
        };
        for (const Open& o : opens) {
            Source source({1, 2, 3, 4});
            QanBHJLossLessDecoder decoder;
            EXPECT_EQ(o.open(decoder, source.get()), even || !o.needsEven) << o.name << " height " << height;
            if (!decoder.IsOpen())
                continue;
            EXPECT_FALSE(o.open(decoder, source.get())) << o.name << ": open twice";
        }
    }
    // Sizes beyond the signed 32-bit counts.
    Source source({1, 2, 3, 4});
    QanBHJLossLessDecoder decoder;
    EXPECT_FALSE(decoder.OpenRawMode5(source.get(), Packed(0x80000000u, 2)));
    EXPECT_FALSE(decoder.OpenRawMode10(source.get(), Packed(4, 0x80000000u), &words, 0));
}

TEST(QanBHJLossLessDecoderRaw, SecondLineOfAPairReadsNoBits)
{
    const Rows rows = RandomRows(4, 32, 12, 6);
    Source source(InFile(lltest::EncodeAdaptive(rows)));
    QanBHJLossLessDecoder decoder;
    ASSERT_TRUE(decoder.OpenRawMode14(source.get(), Packed(32, 4)));
    ASSERT_TRUE(decoder.DecodeLine(nullptr, 0, 32));
    const int32_t buffered = decoder.GetBufferedCount(false);
    ASSERT_TRUE(decoder.DecodeLine(nullptr, 0, 32));
    EXPECT_EQ(decoder.GetBufferedCount(false), buffered);
    std::vector<uint16_t> line(32);
    ASSERT_TRUE(decoder.DecodeLine(line.data(), 0, 32));
    EXPECT_EQ(std::vector<int32_t>(line.begin(), line.end()), rows[2]);
    // A window outside the line is refused.
    EXPECT_FALSE(decoder.DecodeLine(line.data(), 30, 3));
    EXPECT_EQ(decoder.GetError(), kJpegErrFrame);
}

TEST(QanBHJLossLessDecoderRaw, TruncatedPayloadsDecodeFillBitsAndReportTheEnd)
{
    const Rows rows = RandomRows(16, 64, 12, 10);
    const std::vector<uint8_t> whole = lltest::EncodeAdaptive(rows);
    for (int mode : {5, 14}) {
        for (size_t cut : {size_t(0), size_t(1), whole.size() / 3, whole.size() - 1}) {
            Source source(std::vector<uint8_t>(whole.begin(), whole.begin() + static_cast<long>(cut)));
            QanBHJLossLessDecoder decoder;
            ASSERT_TRUE(mode == 5 ? decoder.OpenRawMode5(source.get(), Packed(64, 16))
                                  : decoder.OpenRawMode14(source.get(), Packed(64, 16)));
            EXPECT_EQ(DecodeRows(decoder, 16, 64).size(), 16u) << mode << " cut " << cut;
            EXPECT_EQ(decoder.GetError(), kErrStorageEndOfData) << mode << " cut " << cut;
        }
    }
}

TEST(QanBHJLossLessDecoderRaw, GarbageNeverCrashes)
{
    std::mt19937 random(99);
    const lltest::HuffTable prefix = PrefixCodes();
    QanZBufferINT16U words;
    const std::vector<uint16_t> list = lltest::CodeWords(prefix, 15);
    words.Alloc(static_cast<int32_t>(list.size()), true);
    std::copy(list.begin(), list.end(), words.m_Data);
    QanBHJLossLessRawTable16 table16{};
    table16.m_Counts[0] = 1;
    table16.m_Counts[1] = 2;
    table16.m_Symbols.Alloc(3, true);
    table16.m_Symbols.m_Data[0] = 200; // a count no sample can hold
    table16.m_Symbols.m_Data[1] = 3;
    table16.m_Symbols.m_Data[2] = 16;
    for (int trial = 0; trial < 60; ++trial) {
        std::vector<uint8_t> bytes(static_cast<size_t>(random() % 600));
        for (auto& b : bytes)
            b = static_cast<uint8_t>(random());
        const uint32_t width = 1 + random() % 70;
        const uint32_t height = 2 * (1 + random() % 6);
        for (int mode : {5, 10, 14, 16, 17}) {
            Source source(bytes);
            QanBHJLossLessDecoder decoder;
            bool opened = false;
            switch (mode) {
            case 5: opened = decoder.OpenRawMode5(source.get(), Packed(width, height)); break;
            case 14: opened = decoder.OpenRawMode14(source.get(), Packed(width, height)); break;
            case 10: opened = decoder.OpenRawMode10(source.get(), Packed(width, height), &words, 7); break;
            case 16: opened = decoder.OpenRawMode16(source.get(), Packed(width, height), &table16); break;
            default: opened = decoder.OpenRawMode17(source.get(), Packed(width, height), &words, 7); break;
            }
            ASSERT_TRUE(opened);
            std::vector<uint16_t> line(width);
            for (uint32_t y = 0; y < height + 2; ++y)
                decoder.DecodeLine(line.data(), 0, static_cast<int32_t>(width));
        }
    }
}

} // namespace
