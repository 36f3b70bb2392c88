#include <gtest/gtest.h>

#include <random>
#include <thread>
#include <vector>

#include "cam3/qanbh/decompress/QanZDecompressorSonyARW.h"
#include "tests/cam3/qanbh/decompress/DecompressTestEncoders.h"
#include "tests/cam3/qanbh/lossless/LosslessTestSupport.h"

namespace {

using Image = std::vector<std::vector<uint16_t>>;

// Values that make every difference class from 0 to 16 occur.
Image TestImage(int32_t width, int32_t height, uint32_t seed)
{
    std::mt19937 rng(seed);
    Image image(static_cast<size_t>(height), std::vector<uint16_t>(static_cast<size_t>(width)));
    int32_t step = 0;
    for (auto& row : image)
        for (auto& v : row) {
            const int32_t bits = step++ % 17;
            v = static_cast<uint16_t>(bits == 0 ? 0 : rng() % (1u << bits));
        }
    return image;
}

uint64_t Packed(int32_t width, int32_t height)
{
    return static_cast<uint64_t>(width) | (static_cast<uint64_t>(height) << 32);
}

class CancelAfter : public QanZProgress {
public:
    explicit CancelAfter(int32_t calls) : m_Left(calls) {}
    bool IsCancelled() override { return m_Left-- <= 0; }
    int32_t m_Left;
};

TEST(QanZDecompressorSonyARW, DecodesTheColumnStreamOfEveryClass)
{
    const Image image = TestImage(21, 32, 1);
    std::vector<uint8_t> bytes(37, 0xEE); // data at an offset
    const std::vector<uint8_t> stream = dctest::EncodeSony(image);
    bytes.insert(bytes.end(), stream.begin(), stream.end());
    lltest::Source source(bytes);
    QanZDecompressorSonyARW d;
    ASSERT_EQ(d.Open(source.get(), Packed(21, 32), 37, nullptr), 0);
    EXPECT_EQ(d.Open(source.get(), Packed(21, 32), 37, nullptr), -1);
    for (int32_t r = 0; r < 32; ++r) {
        const uint16_t* row = d.DecodeLine(r);
        ASSERT_NE(row, nullptr) << r;
        for (int32_t c = 0; c < 21; ++c)
            ASSERT_EQ(row[c], image[static_cast<size_t>(r)][static_cast<size_t>(c)]) << r << "," << c;
    }
    EXPECT_EQ(d.DecodeLine(32), nullptr);
    EXPECT_EQ(d.DecodeLine(-1), nullptr);
    EXPECT_EQ(d.Close(), 0);
    EXPECT_EQ(d.Close(), -1);
    EXPECT_EQ(d.DecodeLine(0), nullptr);
}

TEST(QanZDecompressorSonyARW, HeightIsRoundedUpToSixteenRows)
{
    const Image image = TestImage(2, 2592, 2);
    lltest::Source source(dctest::EncodeSony(image));
    QanZDecompressorSonyARW d;
    ASSERT_EQ(d.Open(source.get(), Packed(2, 2590), 0, nullptr), 0);
    EXPECT_EQ(d.m_Height, 2592);
    const uint16_t* last = d.DecodeLine(2591);
    ASSERT_NE(last, nullptr);
    EXPECT_EQ(last[0], image[2591][0]);
    EXPECT_EQ(d.DecodeLine(2592), nullptr);
}

TEST(QanZDecompressorSonyARW, RowsAreSafeFromSeveralThreads)
{
    const Image image = TestImage(40, 48, 3);
    lltest::Source source(dctest::EncodeSony(image));
    QanZDecompressorSonyARW d;
    ASSERT_EQ(d.Open(source.get(), Packed(40, 48), 0, nullptr), 0);
    std::vector<std::thread> threads;
    std::atomic<int> wrong{0};
    for (int t = 0; t < 4; ++t)
        threads.emplace_back([&, t] {
            for (int32_t r = t; r < 48; r += 4) {
                const uint16_t* row = d.DecodeLine(r);
                if (!row || row[7] != image[static_cast<size_t>(r)][7])
                    ++wrong;
            }
        });
    for (auto& t : threads)
        t.join();
    EXPECT_EQ(wrong.load(), 0);
}

TEST(QanZDecompressorSonyARW, FifteenZeroBitsReadAsMinus1024)
{
    // Each sample takes 3 of the zero bits; the sum runs over the even rows first.
    const std::vector<uint8_t> zeros(16, 0);
    lltest::Source source(zeros);
    QanZDecompressorSonyARW d;
    ASSERT_EQ(d.Open(source.get(), Packed(1, 16), 0, nullptr), 0);
    ASSERT_NE(d.DecodeLine(0), nullptr);
    EXPECT_EQ(d.DecodeLine(0)[0], static_cast<uint16_t>(-1024));
    EXPECT_EQ(d.DecodeLine(14)[0], static_cast<uint16_t>(-8 * 1024));
    EXPECT_EQ(d.DecodeLine(1)[0], static_cast<uint16_t>(-9 * 1024));
}

TEST(QanZDecompressorSonyARW, CancelAndTruncationLeaveNoRows)
{
    const Image image = TestImage(8, 16, 4);
    {
        lltest::Source source(dctest::EncodeSony(image));
        CancelAfter cancel(3);
        QanZDecompressorSonyARW d;
        ASSERT_EQ(d.Open(source.get(), Packed(8, 16), 0, &cancel), 0);
        EXPECT_EQ(d.DecodeLine(0), nullptr);
        EXPECT_EQ(d.m_Image.Get(), nullptr);
        EXPECT_EQ(d.DecodeLine(5), nullptr);
    }
    {
        std::vector<uint8_t> bytes = dctest::EncodeSony(image);
        bytes.resize(bytes.size() / 2);
        lltest::Source source(bytes);
        QanZDecompressorSonyARW d;
        ASSERT_EQ(d.Open(source.get(), Packed(8, 16), 0, nullptr), 0);
        EXPECT_EQ(d.DecodeLine(0), nullptr);
        EXPECT_TRUE(d.m_bFailed);
    }
    {
        // A size the data cannot hold is not allocated.
        lltest::Source source(std::vector<uint8_t>(64, 0x55));
        QanZDecompressorSonyARW d;
        ASSERT_EQ(d.Open(source.get(), Packed(60000, 60000), 0, nullptr), 0);
        EXPECT_EQ(d.DecodeAll(), -3);
    }
}

TEST(QanZDecompressorSonyARW, RowOrderDecodeReadsTheBitCountCode)
{
    // Rows left to right, even and odd columns summed apart, sums reset per row.
    const int32_t width = 10, height = 16;
    std::mt19937 rng(6);
    Image image(height, std::vector<uint16_t>(width));
    dctest::MsbBitWriter out;
    for (auto& row : image) {
        int32_t sums[2] = {};
        for (int32_t c = 0; c < width; ++c) {
            const int32_t n = static_cast<int32_t>(rng() % 18);
            const int32_t d = n == 0 ? 0 : static_cast<int32_t>(rng() % (1u << n)) | (1 << (n - 1));
            const int32_t signedDifference = rng() & 1 ? d : -d;
            if (n == 0)
                out.Put(0, 2);
            else if (n <= 2)
                out.Put(0b010 | (n - 1), 3);
            else if (n <= 4)
                out.Put(0b100 | (n - 3), 3);
            else {
                out.Put(3, 2);
                out.Put((1u << (n - 5)) - 1, n - 5);
                if (n < 17)
                    out.Put(0, 1);
            }
            out.Put(dctest::ValueBits(signedDifference, n), n);
            sums[c & 1] += signedDifference;
            row[static_cast<size_t>(c)] = static_cast<uint16_t>(sums[c & 1]);
        }
    }
    lltest::Source source(out.Finish());
    QanZDecompressorSonyARW d;
    ASSERT_EQ(d.Open(source.get(), Packed(width, height), 0, nullptr), 0);
    ASSERT_EQ(d.DecodeAllRows(), 0);
    for (int32_t r = 0; r < height; ++r)
        for (int32_t c = 0; c < width; ++c)
            ASSERT_EQ(d.m_Image.Get()->m_Data[r * width + c], image[static_cast<size_t>(r)][static_cast<size_t>(c)])
                << r << "," << c;
}

} // namespace
