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

// The stream a bit writer must produce: the bits packed most significant first,
// padded with 1 bits, every 0xFF byte followed by 0x00.
std::vector<uint8_t> Reference(const std::vector<Code>& codes)
{
    std::vector<bool> bits;
    for (const Code& c : codes)
        for (int32_t i = c.length - 1; i >= 0; --i)
            bits.push_back(((c.value >> i) & 1u) != 0);
    while (bits.size() % 8 != 0)
        bits.push_back(true);
    std::vector<uint8_t> bytes;
    for (size_t i = 0; i < bits.size(); i += 8) {
        uint8_t byte = 0;
        for (size_t b = 0; b < 8; ++b)
            byte = static_cast<uint8_t>((byte << 1) | (bits[i + b] ? 1 : 0));
        bytes.push_back(byte);
        if (byte == 0xFF)
            bytes.push_back(0x00);
    }
    return bytes;
}

// Codes of 0 to 32 bits as the Huffman coder puts them (code and appended bits in one).
std::vector<Code> WideCodes(uint32_t seed, int32_t count)
{
    std::mt19937 random(seed);
    std::vector<Code> codes;
    for (int32_t i = 0; i < count; ++i) {
        const int32_t length = static_cast<int32_t>(random() % 33);
        const uint64_t mask = (1ull << length) - 1;
        const uint32_t value = static_cast<uint32_t>((random() % 3 == 0 ? ~0ull : random()) & mask);
        codes.push_back({value, length});
    }
    return codes;
}

TEST(QanBHJWriteBitBuffer, GatheredWordsEqualTheBitByBitStream)
{
    // Several window fills, with and without 0xFF bytes in the 8-byte words.
    for (uint32_t seed = 1; seed <= 3; ++seed) {
        const std::vector<Code> codes = WideCodes(seed, 20000);
        Sink sink;
        QanBHJWriteBitBuffer bits(&sink);
        for (size_t i = 0; i < codes.size(); ++i) {
            if (i % 97 == 0)
                bits.PutBits(codes[i].value, codes[i].length);
            else
                bits.Put(codes[i].value, codes[i].length);
        }
        bits.Flush();
        EXPECT_EQ(sink.bytes, Reference(codes)) << "seed " << seed;
    }
}

TEST(QanBHJWriteBitTempBuffer, GrowsFromATinyStoreWithoutLosingBits)
{
    const std::vector<Code> codes = WideCodes(7, 5000);
    QanBHJWriteBitTempBuffer temp(3);
    for (const Code& c : codes)
        temp.Put(c.value, c.length);
    uint32_t running = 0;
    int32_t count = 0;
    Sink sink;
    temp.AppendTo(&sink, &running, &count);
    EXPECT_TRUE(temp.IsGood());
    if (count > 0) {
        const uint8_t last = static_cast<uint8_t>((running >> 24) | (0xFFu >> count));
        sink.bytes.push_back(last);
        if (last == 0xFF)
            sink.bytes.push_back(0x00);
    }
    EXPECT_EQ(sink.bytes, Reference(codes));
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

        // The running stream of the encoder: pending bits left-aligned in 32.
        Sink joined;
        uint32_t running = pending == 0 ? 0 : static_cast<uint32_t>(0x55 >> (8 - pending)) << (32 - pending);
        int32_t count = pending;
        QanBHJWriteBitTempBuffer temp(16);
        for (size_t i = 0; i < tail.size(); ++i) {
            if (i % 2 == 0)
                temp.PutBits(tail[i].value, tail[i].length);
            else
                temp.Put(tail[i].value, tail[i].length);
        }
        temp.AppendTo(&joined, &running, &count);
        ASSERT_LE(count, 7);
        if (count > 0) {
            const uint8_t last = static_cast<uint8_t>((running >> 24) | (0xFFu >> count));
            joined.bytes.push_back(last);
            if (last == 0xFF)
                joined.bytes.push_back(0x00);
        }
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
    ASSERT_EQ(temp.GetLength(), 5001);
    EXPECT_EQ(temp.m_Data[0], 0xFF);
    EXPECT_EQ(temp.m_Data[1], 0xFF);
    EXPECT_EQ(temp.m_Data[5000], 0x12);
    temp.Reset();
    EXPECT_EQ(temp.GetLength(), 0);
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
