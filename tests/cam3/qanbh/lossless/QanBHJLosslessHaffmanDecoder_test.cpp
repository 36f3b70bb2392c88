#include "cam3/qanbh/lossless/QanBHJLosslessHaffmanDecoder.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <vector>

#include "qanbasiclibs/qanz/core/QanZResultCodes.h"
#include "tests/cam3/qanbh/lossless/LosslessTestEncoder.h"

namespace {

// A stream bound to a reader over the bytes.
struct Stream {
    explicit Stream(const std::vector<uint8_t>& bytes, int32_t restartInterval = 0)
    {
        uint8_t* block = new uint8_t[bytes.size() + 1];
        if (!bytes.empty())
            std::memcpy(block, bytes.data(), bytes.size());
        reader = std::make_unique<QanBHJReadSimpleBuffer>(block, static_cast<int32_t>(bytes.size()));
        frame.m_RestartInterval = restartInterval;
        frame.m_Precision = 16;
        EXPECT_TRUE(stream.Init(reader.get(), nullptr, &frame, nullptr, nullptr));
    }

    std::unique_ptr<QanBHJReadSimpleBuffer> reader;
    QanBHJFrameInfo frame{};
    QanBHJLosslessHaffmanDecoder stream;
};

TEST(QanBHJLosslessHaffmanDecoder, JpegBitRules)
{
    struct Case {
        const char* name;
        std::vector<uint8_t> bytes;
        std::vector<uint32_t> bytesRead; // GetBits(8) results in order
        uint8_t pending;
        int16_t error;
        int16_t status;
    } cases[] = {
        {"stuffed 0xFF is data", {0x12, 0xFF, 0x00, 0x34}, {0x12, 0xFF, 0x34}, 0, 0, kErrStorageEndOfData},
        {"four plain bytes at once", {0x12, 0x34, 0x56, 0x78, 0x9A}, {0x12, 0x34, 0x56, 0x78, 0x9A}, 0, 0,
         kErrStorageEndOfData},
        // Reading stops at a marker; otherwise it runs ahead to the end.
        {"restart marker stops the bits", {0xAB, 0xFF, 0xD0, 0xCD}, {0xAB, 0x00}, 0xD0, 0xD0, 0},
        {"DHT stops the bits", {0xAB, 0xFF, 0xC4, 0xCD}, {0xAB, 0x00}, 0xC4, 0xC4, 0},
        {"EOI is read over", {0xAB, 0xFF, 0xD9, 0xCD, 0xEF}, {0xAB, 0xCD, 0xEF}, 0, 0, kErrStorageEndOfData},
        {"past the end reads ones", {0xAB}, {0xAB, 0xFF, 0xFF}, 0, 0, kErrStorageEndOfData},
        {"0xFF at the end", {0xAB, 0xFF}, {0xAB, 0xFF}, 0, 0, kErrStorageEndOfData},
    };
    for (const Case& t : cases) {
        Stream s(t.bytes);
        std::vector<uint32_t> got;
        for (size_t i = 0; i < t.bytesRead.size(); ++i)
            got.push_back(s.stream.GetBits(8));
        EXPECT_EQ(got, t.bytesRead) << t.name;
        EXPECT_EQ(s.stream.m_PendingMarker, t.pending) << t.name;
        EXPECT_EQ(s.stream.m_ErrorCode, t.error) << t.name;
        EXPECT_EQ(s.stream.GetCacheStatus(), t.status) << t.name;
    }
}

TEST(QanBHJLosslessHaffmanDecoder, MarkerMetWhileFillingGivesZeroBitsUntilHandled)
{
    // Twelve bits of data, then RST0: the symbol decode works on zero bits.
    Stream s({0xAB, 0xC0, 0xFF, 0xD0, 0x55});
    EXPECT_EQ(s.stream.GetBits(12), 0xABCu);
    s.stream.FillBits();
    EXPECT_EQ(s.stream.m_PendingMarker, 0xD0);
    EXPECT_EQ(s.stream.m_Cache->m_PendingMarker, 0xD0);
    EXPECT_EQ(s.stream.PeekBits(16), 0u);
}

TEST(QanBHJLosslessHaffmanDecoder, HeaderlessBitsHaveNoStuffingNorMarkers)
{
    Stream s({0xFF, 0xD0, 0x12, 0xFF, 0x00});
    EXPECT_EQ(s.stream.GetRawBits(8), 0xFFu);
    EXPECT_EQ(s.stream.GetRawBits(8), 0xD0u);
    EXPECT_EQ(s.stream.GetRawBits(16), 0x12FFu);
    EXPECT_EQ(s.stream.GetRawBits(8), 0x00u);
    EXPECT_EQ(s.stream.GetRawBits(32), 0xFFFFFFFFu);
    EXPECT_EQ(s.stream.GetCacheStatus(), kErrStorageEndOfData);
    EXPECT_EQ(s.stream.m_PendingMarker, 0);
}

TEST(QanBHJLosslessHaffmanDecoder, BufferedCountIsWhatTheCacheAndTheReaderHold)
{
    std::vector<uint8_t> bytes(3000);
    for (size_t i = 0; i < bytes.size(); ++i)
        bytes[i] = static_cast<uint8_t>(i * 7 + 1);
    Stream s(bytes);
    EXPECT_EQ(s.stream.GetBufferedCount(), 3000);
    s.stream.GetRawBits(8);
    // One block of 1024 bytes fetched; the empty cache gave seven bytes one by
    // one to the bit buffer.
    EXPECT_EQ(s.stream.GetBufferedCount(), 3000 - 7);
    // With bytes in the cache, the next refill takes four at once.
    s.stream.GetRawBits(32);
    s.stream.GetRawBits(24);
    EXPECT_EQ(s.stream.GetBufferedCount(), 3000 - 11);
}

TEST(QanBHJLosslessHaffmanDecoder, RestartSteps)
{
    struct Case {
        const char* name;
        std::vector<uint8_t> bytes;
        uint8_t pendingBefore; // the cache's pending marker
        int32_t countBefore;
        int64_t indexBefore;
        bool ok;
        int64_t index;
        int32_t count;
        int64_t base;
        int64_t next;
        uint8_t pendingAfter;
    } cases[] = {
        // Ri = 10, base 10: RST0 at index 9.
        {"pending RST0", {}, 0xD0, 0, 9, true, 9, 1, 10, 19, 0},
        {"RST0 found in the data", {0x12, 0xFF, 0x00, 0xFF, 0xD0}, 0, 0, 9, true, 9, 1, 10, 19, 0},
        {"fill bytes before the code", {0xFF, 0xFF, 0xD1}, 0, 1, 19, true, 19, 2, 10, 29, 0},
        {"out of sequence keeps the index", {0xFF, 0xD3}, 0, 1, 19, true, 19, 2, 10, 29, 0},
        {"eighth marker moves the base", {0xFF, 0xD7}, 0, 7, 79, true, 79, 8, 90, 89, 0},
        {"another marker stays pending", {0xFF, 0xC4}, 0, 0, 9, false, 9, 0, 10, 9, 0xC4},
        {"pending EOI stays pending", {}, 0xD9, 0, 9, false, 9, 0, 10, 9, 0xD9},
        {"no marker in 100 bytes", std::vector<uint8_t>(120, 0x11), 0, 0, 9, false, 9, 0, 10, 9, 0},
        {"end of data", {0x11, 0x22}, 0, 0, 9, false, 9, 0, 10, 9, 0},
    };
    for (const Case& t : cases) {
        Stream s(t.bytes, 10);
        s.stream.m_Cache->m_PendingMarker = t.pendingBefore;
        s.stream.m_BitBuffer = 0xFF00000000000000u;
        s.stream.m_BitCount = 5;
        int32_t line = 0;
        int32_t* previous[4] = {&line, &line, &line, &line};
        bool first = false;
        int64_t index = t.indexBefore;
        int32_t count = t.countBefore;
        int64_t next = t.indexBefore;
        int64_t base = 10;
        EXPECT_EQ(s.stream.ProcessRestart(index, 1000, previous, first, count, next, base), t.ok) << t.name;
        EXPECT_EQ(index, t.index) << t.name;
        EXPECT_EQ(count, t.count) << t.name;
        EXPECT_EQ(base, t.base) << t.name;
        EXPECT_EQ(next, t.next) << t.name;
        EXPECT_EQ(s.stream.m_Cache->m_PendingMarker, t.pendingAfter) << t.name;
        // Every restart step starts the predictions afresh.
        EXPECT_TRUE(first) << t.name;
        EXPECT_EQ(previous[0], nullptr) << t.name;
        EXPECT_EQ(s.stream.m_BitCount, 0) << t.name;
    }
}

TEST(QanBHJLosslessHaffmanDecoder, NoRestartStepAfterTheLastMcu)
{
    Stream s({0xFF, 0xD0}, 10);
    int32_t* previous[4] = {};
    bool first = false;
    int64_t index = 99, next = 99, base = 10;
    int32_t count = 0;
    EXPECT_TRUE(s.stream.ProcessRestart(index, 100, previous, first, count, next, base));
    EXPECT_FALSE(first);
    EXPECT_EQ(count, 0);
}

TEST(QanBHJLosslessHaffmanDecoder, InitChecksTheScan)
{
    struct Case {
        const char* name;
        QanBHJScanHeader scan;
        int32_t components;
        int32_t tableCount;
        int32_t table1;
        bool ok;
    } cases[] = {
        {"two components", {1, 0, 0, 0, 3}, 2, 1, 0, true},
        {"mask without component 1", {1, 0, 0, 0, 1}, 2, 1, 0, false},
        {"predictor 0", {0, 0, 0, 0, 3}, 2, 1, 0, false},
        {"predictor 8", {8, 0, 0, 0, 3}, 2, 1, 0, false},
        {"point transform 16", {7, 0, 0, 16, 3}, 2, 1, 0, false},
        {"point transform 15", {7, 0, 0, 15, 3}, 2, 1, 0, true},
        {"table not defined", {1, 0, 0, 0, 3}, 2, 1, 1, false},
        {"table 1 defined", {1, 0, 0, 0, 3}, 2, 2, 1, true},
        {"no table count", {1, 0, 0, 0, 3}, 2, 0, 3, true},
        {"five components", {1, 0, 0, 0, 31}, 5, 1, 0, false},
    };
    for (const Case& t : cases) {
        uint8_t* block = new uint8_t[1];
        QanBHJReadSimpleBuffer reader(block, 0);
        QanBHJFrameInfo frame{};
        frame.m_ComponentCount = t.components;
        frame.m_DCTableCount = t.tableCount;
        frame.m_Components[1].m_DCTable = t.table1;
        QanBHJHuffDTable tables[4];
        QanBHJScanHeader scan = t.scan;
        QanBHJLosslessHaffmanDecoder stream;
        const int32_t prediction = 1234;
        EXPECT_EQ(stream.Init(&reader, &scan, &frame, tables, &prediction), t.ok) << t.name;
        if (t.ok) {
            EXPECT_EQ(stream.m_InitialPrediction, 1234) << t.name;
            EXPECT_EQ(stream.m_pTables[1], &tables[t.table1]) << t.name;
            EXPECT_EQ(stream.m_Predictor, t.scan.m_Ss) << t.name;
        }
    }
}

TEST(QanBHJLosslessHaffmanDecoder, CategorySixteenAndValuesThatDoNotFitTheLookup)
{
    // Codes 00 (category 0), 01 (16) and 10 (12): with L = 2 the value bits
    // of category 12 never fit the lookup.
    const lltest::HuffTable t({0, 3, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}, {0, 16, 12});
    QanBHJHuffDTable table;
    ASSERT_TRUE(table.Build(t.counts, t.symbols.data()));
    for (bool sixteen : {false, true}) {
        lltest::BitWriter w(true);
        lltest::PutDifference(w, t, -32768, sixteen);
        lltest::PutDifference(w, t, -3000, false);
        lltest::PutDifference(w, t, 2048, false);
        lltest::PutDifference(w, t, 0, false);
        Stream s(w.Finish());
        s.stream.m_bSixteenBitDiff = sixteen;
        EXPECT_EQ(s.stream.DecodeDifference(table), -32768);
        EXPECT_EQ(s.stream.DecodeDifference(table), -3000);
        EXPECT_EQ(s.stream.DecodeDifference(table), 2048);
        EXPECT_EQ(s.stream.DecodeDifference(table), 0);
        EXPECT_EQ(s.stream.m_ErrorCode, 0);
    }
}

TEST(QanBHJLosslessHaffmanDecoder, LinesAreAllocatedOnceAndRotate)
{
    Stream s({}, 6);
    s.stream.PrepareLines(8, 2);
    EXPECT_EQ(s.stream.m_NextRestart, 5);
    EXPECT_EQ(s.stream.m_CycleBase, 6);
    EXPECT_TRUE(s.stream.m_bFirstSample);
    int32_t* lines[4] = {};
    int32_t* first = s.stream.m_pCurrent[0];
    s.stream.m_bFirstSample = false;
    s.stream.FinishRow(2, lines);
    EXPECT_EQ(lines[0], first);
    EXPECT_EQ(s.stream.m_pPrevious[0], first);
    EXPECT_NE(s.stream.m_pCurrent[0], first);
    EXPECT_EQ(s.stream.m_RowCounter, 1);
    // A later request for longer lines is refused; shorter ones are served.
    EXPECT_NO_THROW(s.stream.PrepareLines(8, 2));
    EXPECT_THROW(s.stream.PrepareLines(9, 2), QanBHError);
    EXPECT_THROW(s.stream.PrepareLines(8, 3), QanBHError);
}

} // namespace
