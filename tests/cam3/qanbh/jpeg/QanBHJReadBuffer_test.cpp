#include "cam3/qanbh/jpeg/QanBHJReadBuffer.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <functional>
#include <memory>
#include <random>
#include <vector>

#include "qanbasiclibs/qanz/core/QanZResultCodes.h"

namespace {

// A simple reader over a copy of the bytes.
std::unique_ptr<QanBHJReadSimpleBuffer> Over(const std::vector<uint8_t>& bytes)
{
    uint8_t* block = new uint8_t[bytes.size() + 1];
    std::memcpy(block, bytes.data(), bytes.size());
    return std::make_unique<QanBHJReadSimpleBuffer>(block, static_cast<int32_t>(bytes.size()));
}

// A source that delivers nothing and reports the given status.
class FailingSource : public QanBHJReadBuffer {
public:
    explicit FailingSource(int16_t status) { m_Status = status; }
    int32_t Read(void*, int32_t) override { return 0; }
};

int32_t ThrownCode(const std::function<void()>& f, int32_t* kind = nullptr)
{
    try {
        f();
    } catch (const QanBHError& e) {
        if (kind)
            *kind = e.m_Kind;
        return e.m_Code;
    }
    return 0;
}

TEST(QanBHJReadBuffer, NextMarkerSkipsStuffedAndFillBytes)
{
    auto reader = Over({0x00, 0xFF, 0x00, 0xFF, 0xFF, 0xD8, 0x12});
    EXPECT_EQ(reader->NextMarker(), 0xD8);
    EXPECT_EQ(reader->NextByte(), 0x12);
}

TEST(QanBHJReadBuffer, NextMarkerGivesUpAfterAHundredSkippedBytes)
{
    std::vector<uint8_t> hundred(100, 0x11);
    hundred.push_back(0xFF);
    hundred.push_back(0xD9);
    EXPECT_EQ(Over(hundred)->NextMarker(), 0xD9);

    std::vector<uint8_t> more(101, 0x11);
    more.push_back(0xFF);
    more.push_back(0xD9);
    int32_t kind = -1;
    EXPECT_EQ(ThrownCode([&] { Over(more)->NextMarker(); }, &kind), kJpegProblemMarkerSearch);
    EXPECT_EQ(kind, QanBHError::kKindProblem);
}

TEST(QanBHJReadBuffer, PendingMarkerIsReturnedWithoutReading)
{
    auto reader = Over({0x55});
    reader->m_PendingMarker = 0xD9;
    EXPECT_EQ(reader->NextMarker(), 0xD9);
    EXPECT_EQ(reader->m_PendingMarker, 0);
    EXPECT_EQ(reader->NextByte(), 0x55);
}

TEST(QanBHJReadBuffer, ShortSegmentLengths)
{
    EXPECT_EQ(ThrownCode([&] {
                  QanBHJSegment segment;
                  auto reader = Over({0x00, 0x02, 0x33});
                  segment.Load(reader.get());
              }),
              kJpegErrSegmentShort);

    auto reader = Over({0x00, 0x02, 0x33});
    EXPECT_FALSE(reader->SkipSegment());
    EXPECT_EQ(reader->NextByte(), 0x33);
}

TEST(QanBHJReadBuffer, SegmentReadsPastItsEndThrow)
{
    auto reader = Over({0x00, 0x05, 0x01, 0x02, 0x03, 0x44});
    QanBHJSegment segment;
    segment.Load(reader.get());
    EXPECT_EQ(segment.ReadWord(), 0x0102);
    EXPECT_EQ(segment.ReadByte(), 0x03);
    EXPECT_EQ(ThrownCode([&] { segment.ReadByte(); }), kJpegErrSegmentShort);
    EXPECT_EQ(reader->NextByte(), 0x44);
}

TEST(QanBHJReadBuffer, ShortSourceGivesShortSegment)
{
    auto source = Over({0x00, 0x10, 0x01, 0x02});
    QanBHJReadBuffer reader(source.get());
    QanBHJSegment segment;
    segment.Load(&reader);
    EXPECT_EQ(segment.Remaining(), 2);
}

TEST(QanBHJReadBuffer, EndPaddingIsGivenOnceThenTheDataEnds)
{
    auto source = Over({0x01, 0x02, 0x03});
    QanBHJReadBuffer reader(source.get());
    reader.m_bPadAtEnd = true;
    EXPECT_EQ(reader.NextByte(), 0x01);
    EXPECT_EQ(reader.NextByte(), 0x02);
    EXPECT_EQ(reader.NextByte(), 0x03);
    EXPECT_EQ(reader.GetPaddingConsumed(), 0);
    EXPECT_EQ(reader.NextByte(), 0x00);
    EXPECT_EQ(reader.GetPaddingConsumed(), 1);
    EXPECT_EQ(reader.NextByte(), 0x00);
    EXPECT_EQ(reader.GetPaddingConsumed(), 2);
    EXPECT_EQ(ThrownCode([&] { reader.NextByte(); }), kJpegProblemEndOfData);
    EXPECT_EQ(reader.GetStatus(), kErrStorageEndOfData);
}

TEST(QanBHJReadBuffer, SourceFailuresBecomeProblems)
{
    struct Case {
        int16_t status;
        int32_t problem;
    } cases[] = {{kErrStorageEndOfData, kJpegProblemEndOfData},
                 {1, kJpegProblemSourceStatus1},
                 {kErrStorageRead, kJpegProblemSourceFailed}};
    for (const Case& c : cases) {
        FailingSource source(c.status);
        QanBHJReadBuffer reader(&source);
        EXPECT_EQ(ThrownCode([&] { reader.GetByte(); }), c.problem) << c.status;
        EXPECT_EQ(reader.GetStatus(), c.status);
    }
}

TEST(QanBHJReadBuffer, ReadStopsShortAtTheEndAndSkipsWithoutDestination)
{
    auto source = Over({1, 2, 3, 4, 5});
    QanBHJReadBuffer reader(source.get());
    EXPECT_EQ(reader.Read(nullptr, 2), 2);
    uint8_t out[8] = {};
    EXPECT_EQ(reader.Read(out, 8), 3);
    EXPECT_EQ(out[0], 3);
    EXPECT_EQ(out[2], 5);
}

TEST(QanBHJReadBuffer, SharedWindowIsTakenOverAndNeverWritten)
{
    static const uint8_t kBytes[3] = {0xAB, 0xCD, 0xEF};
    QanBHJReadBuffer owner;
    owner.AttachBlock(kBytes, 3, true);
    QanBHJReadBuffer reader(&owner, true);
    EXPECT_TRUE(reader.m_bShared);
    EXPECT_EQ(reader.m_pCur, kBytes);
    reader.m_bPadAtEnd = true;
    EXPECT_EQ(reader.GetWord(), 0xABCD);
    EXPECT_EQ(reader.NextByte(), 0xEF);
    // The padding comes from elsewhere: the caller's bytes stay as they were.
    EXPECT_EQ(reader.NextByte(), 0);
    EXPECT_EQ(kBytes[0], 0xAB);
}

TEST(QanBHJReadSimpleBuffer, WordNeedsTwoBytes)
{
    auto reader = Over({0x12});
    EXPECT_EQ(ThrownCode([&] { reader->GetWord(); }), kJpegProblemEndOfData);
    EXPECT_EQ(reader->GetByte(), 0x12);
    EXPECT_EQ(ThrownCode([&] { reader->GetByte(); }), kJpegProblemEndOfData);
}

TEST(QanBHJReadBitBuffer, StuffedByteIsData)
{
    auto reader = Over({0xFF, 0x00, 0x80, 0x01, 0xFF, 0xD9});
    QanBHJReadBitBuffer bits(reader.get());
    EXPECT_EQ(bits.GetBits(8), 0xFFu);
    EXPECT_EQ(bits.GetBits(16), 0x8001u);
}

TEST(QanBHJReadBitBuffer, MarkerInDataIsHandedToTheReader)
{
    auto reader = Over({0x12, 0xFF, 0xD9});
    QanBHJReadBitBuffer bits(reader.get());
    bits.Fill();
    EXPECT_EQ(bits.m_BitCount, 8);
    EXPECT_EQ(bits.m_Marker, 0xD9);
    EXPECT_EQ(reader->m_PendingMarker, 0xD9);
    EXPECT_EQ(bits.GetBits(8), 0x12u);
    EXPECT_EQ(reader->NextMarker(), 0xD9);
}

TEST(QanBHJReadBitBuffer, FillBytesBeforeAMarkerAreNotTheMarker)
{
    // A camera file ends its scan with 03 FF FF D9.
    auto reader = Over({0x03, 0xFF, 0xFF, 0xD9});
    QanBHJReadBitBuffer bits(reader.get());
    bits.Fill();
    EXPECT_EQ(bits.m_Marker, 0xD9);
    EXPECT_EQ(reader->NextMarker(), 0xD9);
}

TEST(QanBHJReadBitBuffer, InterruptingMarkersStopEnsureBits)
{
    struct Case {
        uint8_t marker;
        bool stops;
    } cases[] = {{0xD0, true}, {0xD7, true}, {0xC4, true}, {0xDA, true}, {0xDB, true}, {0xDE, true}, {0xD9, false}};
    for (const Case& c : cases) {
        auto reader = Over({0xFF, c.marker, 0x55, 0x66});
        QanBHJReadBitBuffer bits(reader.get());
        bits.Fill();
        int32_t kind = -1;
        const int32_t code = ThrownCode([&] { bits.EnsureBits(8); }, &kind);
        if (c.stops) {
            EXPECT_EQ(kind, QanBHError::kKindMarker) << int(c.marker);
            EXPECT_EQ(code, c.marker);
        } else {
            // Filling goes on past other markers.
            EXPECT_EQ(code, 0) << int(c.marker);
            EXPECT_EQ(bits.GetBits(16), 0x5566u);
        }
    }
}

TEST(QanBHJReadBitBuffer, ResetEmptiesTheAccumulator)
{
    auto reader = Over({0xA5, 0x5A, 0x0F, 0x00});
    QanBHJReadBitBuffer bits(reader.get());
    EXPECT_EQ(bits.GetBits(3), 0x5u);
    bits.Reset();
    EXPECT_EQ(bits.m_BitCount, 0);
    EXPECT_EQ(bits.GetBits(8), 0x0Fu);
}

// Data bytes with 0xFF at every position of a byte pair, stuffed, read back in
// random widths with fills at every count the decoder uses.
TEST(QanBHJReadBitBuffer, StuffedDataReadsBackInAnyWidths)
{
    std::mt19937 random(5);
    for (int32_t trial = 0; trial < 200; ++trial) {
        std::vector<uint8_t> data(64 + random() % 64);
        for (uint8_t& b : data)
            b = random() % 5 == 0 ? 0xFF : static_cast<uint8_t>(random());
        std::vector<uint8_t> coded;
        for (uint8_t b : data) {
            coded.push_back(b);
            if (b == 0xFF)
                coded.push_back(0x00);
        }
        coded.push_back(0xFF);
        coded.push_back(0xD9);
        auto reader = Over(coded);
        QanBHJReadBitBuffer bits(reader.get());
        const int64_t total = static_cast<int64_t>(data.size()) * 8;
        int64_t at = 0;
        while (at < total) {
            if (random() % 3 == 0 && bits.m_BitCount <= 24)
                bits.Fill();
            const int32_t n = static_cast<int32_t>(std::min<int64_t>(1 + random() % 16, total - at));
            uint32_t expected = 0;
            for (int32_t i = 0; i < n; ++i, ++at)
                expected = (expected << 1) | ((data[at >> 3] >> (7 - (at & 7))) & 1);
            ASSERT_EQ(bits.GetBits(n), expected) << trial << " " << at;
        }
        bits.Fill();
        EXPECT_EQ(bits.m_Marker, 0xD9) << trial;
    }
}

} // namespace
