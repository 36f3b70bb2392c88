#include "cam3/qanbh/jpeg/QanBHJWriteBuffer.h"

#include <gtest/gtest.h>

#include <random>
#include <vector>

namespace {

class Sink : public QanBHJWriteBuffer {
public:
    void PutByte(uint8_t byte) override { bytes.push_back(byte); }
    std::vector<uint8_t> bytes;
};

struct Code {
    uint32_t value;
    int32_t length;
};

std::vector<Code> RandomCodes(uint32_t seed, int32_t count)
{
    std::mt19937 random(seed);
    std::vector<Code> codes;
    for (int32_t i = 0; i < count; ++i) {
        const int32_t length = 1 + static_cast<int32_t>(random() % 16);
        // Plenty of all-one codes, so that stuffing happens.
        const uint32_t value = (random() % 3 == 0) ? (1u << length) - 1 : random() & ((1u << length) - 1);
        codes.push_back({value, length});
    }
    return codes;
}

TEST(QanBHJWriteBitBuffer, FlushStuffsTheCompletedByte)
{
    Sink sink;
    QanBHJWriteBitBuffer bits(&sink);
    bits.PutBits(0x1FF, 9);
    bits.Flush();
    EXPECT_EQ(sink.bytes, (std::vector<uint8_t>{0xFF, 0x00, 0xFF, 0x00}));
}

TEST(QanBHJWriteBitBuffer, FlushPadsWithOnes)
{
    const uint8_t expected[8] = {0, 0x7F, 0x3F, 0x1F, 0x0F, 0x07, 0x03, 0x01};
    for (int32_t pending = 1; pending <= 7; ++pending) {
        Sink sink;
        QanBHJWriteBitBuffer bits(&sink);
        bits.PutBits(0, pending);
        bits.Flush();
        ASSERT_EQ(sink.bytes.size(), 1u);
        EXPECT_EQ(sink.bytes[0], expected[pending]);
    }
}

TEST(QanBHJWriteBitTempBuffer, AppendToEqualsWritingDirectly)
{
    for (int32_t pending = 0; pending <= 7; ++pending) {
        const std::vector<Code> tail = RandomCodes(100 + pending, 200);
        Sink direct;
        QanBHJWriteBitBuffer reference(&direct);
        reference.PutBits(0x55 >> (8 - pending), pending);
        for (const Code& c : tail)
            reference.PutBits(c.value, c.length);
        reference.Flush();

        Sink joined;
        QanBHJWriteBitBuffer head(&joined);
        head.PutBits(0x55 >> (8 - pending), pending);
        QanBHJWriteBitTempBuffer temp(16);
        for (const Code& c : tail)
            temp.PutBits(c.value, c.length);
        temp.AppendTo(&joined, &head.m_Accumulator, &head.m_BitCount);
        head.Flush();
        EXPECT_EQ(joined.bytes, direct.bytes) << "pending " << pending;
    }
}

TEST(QanBHJWriteBitTempBuffer, StoresWithoutStuffingAndGrows)
{
    QanBHJWriteBitTempBuffer temp(2);
    for (int32_t i = 0; i < 5000; ++i)
        temp.PutBits(0xFF, 8);
    temp.PutRawByte(0x12);
    EXPECT_TRUE(temp.IsGood());
    ASSERT_EQ(temp.m_Length, 5001);
    EXPECT_EQ(temp.m_Data[0], 0xFF);
    EXPECT_EQ(temp.m_Data[1], 0xFF);
    EXPECT_EQ(temp.m_Data[5000], 0x12);
    temp.Reset();
    EXPECT_EQ(temp.m_Length, 0);
}

TEST(QanBHJWriteSimpleBuffer, PassesFullBlocksAndFlushesTheRest)
{
    Sink sink;
    QanBHJWriteSimpleBuffer buffer;
    buffer.SetTarget(&sink);
    for (int32_t i = 0; i < 1030; ++i)
        buffer.PutByte(static_cast<uint8_t>(i));
    EXPECT_EQ(sink.bytes.size(), 1024u);
    buffer.Flush();
    ASSERT_EQ(sink.bytes.size(), 1030u);
    EXPECT_EQ(sink.bytes[1029], static_cast<uint8_t>(1029));
}

} // namespace
