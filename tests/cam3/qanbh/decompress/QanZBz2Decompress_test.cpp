#include <gtest/gtest.h>

#include <random>
#include <vector>

#include <bzlib.h>

#include "cam3/qanbh/decompress/QanZBz2Decompress.h"
#include "qanbasiclibs/qany/storage/QanZStorageMemory.h"
#include "tests/cam3/qanbh/lossless/LosslessTestSupport.h"

namespace {

std::vector<uint8_t> Compress(const std::vector<uint8_t>& data)
{
    unsigned int length = static_cast<unsigned int>(data.size() + data.size() / 100 + 700);
    std::vector<uint8_t> out(length);
    const int result = BZ2_bzBuffToBuffCompress(reinterpret_cast<char*>(out.data()), &length,
                                                const_cast<char*>(reinterpret_cast<const char*>(data.data())),
                                                static_cast<unsigned int>(data.size()), 9, 0, 0);
    EXPECT_EQ(result, BZ_OK);
    out.resize(length);
    return out;
}

std::vector<uint8_t> Sample(size_t size)
{
    std::mt19937 rng(4);
    std::vector<uint8_t> data(size);
    for (size_t i = 0; i < size; ++i)
        data[i] = static_cast<uint8_t>(i % 97 < 50 ? rng() % 7 : i & 0xFF);
    return data;
}

TEST(QanZBz2Decompress, ExpandsExactlyTheExpectedSize)
{
    const std::vector<uint8_t> data = Sample(50000);
    const std::vector<uint8_t> packed = Compress(data);
    struct Case {
        int32_t expected;
        int32_t result;
    };
    for (const Case c : {Case{50000, 0}, Case{49999, -1}, Case{50001, -1}}) {
        lltest::Source source(packed);
        std::vector<uint8_t> out(static_cast<size_t>(c.expected) + 1);
        EXPECT_EQ(QanZBz2Decompress::Decompress(source.get(), static_cast<int32_t>(packed.size()), out.data(),
                                                c.expected),
                  c.result)
            << c.expected;
        if (c.result == 0) {
            EXPECT_TRUE(std::equal(data.begin(), data.end(), out.begin()));
        }
    }
    // A compressed size past the source's end hands on what the read gives.
    lltest::Source source(packed);
    std::vector<uint8_t> out(data.size());
    EXPECT_EQ(QanZBz2Decompress::Decompress(source.get(), 1 << 30, out.data(), 50000), 0);
}

TEST(QanZBz2Decompress, StreamsToAStorageWhateverTheRatio)
{
    // Zeros shrink far more than ten times; the expansion still succeeds.
    const std::vector<uint8_t> zeros(2000000, 0);
    for (const std::vector<uint8_t>& data : {zeros, Sample(70000)}) {
        std::vector<uint8_t> bytes(13, 0x42);
        const std::vector<uint8_t> packed = Compress(data);
        bytes.insert(bytes.end(), packed.begin(), packed.end());
        lltest::Source source(bytes);
        ASSERT_EQ(source.get()->Seek(13, QanZStorage::kSeekBegin), 0);
        QanZStorageMemoryWrite out;
        ASSERT_EQ(QanZBz2Decompress::DecompressToStorage(source.get(), &out, 0), 0);
        ASSERT_EQ(out.GetSize(), static_cast<int32_t>(data.size()));
        EXPECT_TRUE(std::equal(data.begin(), data.end(), out.GetBuffer()));
    }
}

TEST(QanZBz2Decompress, DamagedDataFails)
{
    const std::vector<uint8_t> data = Sample(30000);
    std::vector<uint8_t> packed = Compress(data);
    std::vector<uint8_t> truncated(packed.begin(), packed.begin() + static_cast<long>(packed.size() / 2));
    std::vector<uint8_t> flipped = packed;
    flipped[packed.size() / 2] ^= 0x5A;
    for (const auto& bytes : {truncated, flipped, std::vector<uint8_t>{'B', 'Z', 'h'}}) {
        lltest::Source a(bytes);
        std::vector<uint8_t> out(data.size());
        EXPECT_EQ(QanZBz2Decompress::Decompress(a.get(), static_cast<int32_t>(bytes.size()), out.data(), 30000), -1);
        lltest::Source b(bytes);
        QanZStorageMemoryWrite storage;
        EXPECT_EQ(QanZBz2Decompress::DecompressToStorage(b.get(), &storage, 0), -1);
    }
    lltest::Source empty(std::vector<uint8_t>{});
    QanZStorageMemoryWrite storage;
    EXPECT_EQ(QanZBz2Decompress::DecompressToStorage(empty.get(), &storage, 0), -1);
    EXPECT_EQ(QanZBz2Decompress::DecompressToStorage(nullptr, &storage, 10), -1);
}

} // namespace
