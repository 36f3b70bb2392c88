#include "qanbasiclibs/qanz/colour/QanZScrambler.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <vector>

#include "qanbasiclibs/qanz/metadata/QanZTiffExif.h"
#include "qanbasiclibs/qany/storage/QanZStorageMemory.h"
#include "tests/support/TestData.h"

namespace {

std::vector<uint8_t> Noise(size_t n, uint32_t seed)
{
    std::vector<uint8_t> v(n);
    for (auto& b : v) {
        seed = seed * 1664525u + 1013904223u;
        b = static_cast<uint8_t>(seed >> 24);
    }
    return v;
}

// Scrambles source into a scrambled file image held in memory.
std::vector<uint8_t> ScrambleToMemory(const QanZScrambler& s, const std::vector<uint8_t>& plain,
                                      const QanZBufferINT8U* first, bool readExif = false)
{
    QanZStorageMemBrowse source(plain.data(), static_cast<uint32_t>(plain.size()));
    QanZStorageMemoryWrite out;
    EXPECT_EQ(s.ConvertStorage(&source, &out, true, first, nullptr, readExif), 0);
    return std::vector<uint8_t>(out.GetBuffer(), out.GetBuffer() + out.GetSize());
}

} // namespace

TEST(QanZScrambler, BuffersRoundTripUnderTheirKeyOnly)
{
    QanZScrambler s, other;
    s.SetKey("lens list");
    other.SetKey("lens lisT");
    EXPECT_NE(s.GetState(), other.GetState());
    for (size_t n : {0, 1, 2, 3, 127, 128, 129, 200, 255, 256, 1001, 65535, 65536, 100000}) {
        const auto plain = Noise(n, static_cast<uint32_t>(n));
        auto data = plain;
        ASSERT_EQ(s.ScrambleBuffer(data.data(), static_cast<int64_t>(n), true), 0);
        if (n <= 1) {
            EXPECT_EQ(data, plain);
            continue;
        }
        if (n >= 16) {
            EXPECT_NE(data, plain) << n;
        }
        auto wrong = data;
        other.ScrambleBuffer(wrong.data(), static_cast<int64_t>(n), false);
        if (n >= 16) {
            EXPECT_NE(wrong, plain) << n;
        }
        s.ScrambleBuffer(data.data(), static_cast<int64_t>(n), false);
        EXPECT_EQ(data, plain) << n;
    }
}

TEST(QanZScrambler, PermutationsAreKeyed)
{
    QanZScrambler s;
    s.SetKey("codec");
    int32_t one[1] = {7};
    s.MakePermutation(one, 1);
    EXPECT_EQ(one[0], 0);
    int32_t two[2];
    s.MakePermutation(two, 2);
    EXPECT_EQ(two[0], 0);
    EXPECT_EQ(two[1], 1);
    std::vector<int32_t> a(1000), b(1000);
    s.MakePermutation(a.data(), 1000);
    auto sorted = a;
    std::sort(sorted.begin(), sorted.end());
    for (int32_t i = 0; i < 1000; ++i)
        ASSERT_EQ(sorted[i], i);
    QanZScrambler t;
    t.SetKey("codec2");
    t.MakePermutation(b.data(), 1000);
    EXPECT_NE(a, b);
}

TEST(QanZScrambler, StoragesRoundTripWithTheFirstBlock)
{
    QanZScrambler s;
    s.SetKey("k");
    // Exactly one full chunk: no shorter last chunk.
    const auto plain = Noise(QanZScrambler::kChunkSize, 5);
    QanZBufferINT8U first;
    ASSERT_NE(first.Alloc(300, true), nullptr);
    std::memset(first.GetData(), 'F', 300);
    const auto scrambled = ScrambleToMemory(s, plain, &first);
    ASSERT_EQ(scrambled.size(), 256u + 300u + plain.size());
    EXPECT_EQ(std::memcmp(scrambled.data(), "QAN Scramble file format.\x1a", 26), 0);
    EXPECT_EQ(scrambled[68], 1);
    EXPECT_EQ(scrambled[72], 0);
    EXPECT_EQ(scrambled[73], 1);
    EXPECT_EQ(scrambled[80] | (scrambled[81] << 8), 300);
    EXPECT_EQ(scrambled[76] | (scrambled[77] << 8), static_cast<int>(s.GetKeyCheck() & 0xFFFF));

    QanZStorageMemBrowse in(scrambled.data(), static_cast<uint32_t>(scrambled.size()));
    QanZBufferINT8U restoredFirst;
    uint8_t header[256];
    ASSERT_EQ(s.ReadHeader(&in, &restoredFirst, header, nullptr), 0);
    ASSERT_EQ(restoredFirst.GetValidCount(), 300);
    EXPECT_EQ(restoredFirst.GetData()[299], 'F');
    EXPECT_EQ(std::memcmp(header, scrambled.data(), 256), 0);

    QanZStorageMemoryWrite out;
    ASSERT_EQ(s.ConvertStorage(&in, &out, false, nullptr, nullptr, false), 0);
    ASSERT_EQ(out.GetSize(), static_cast<int32_t>(plain.size()));
    EXPECT_EQ(std::memcmp(out.GetBuffer(), plain.data(), plain.size()), 0);

    // An empty source is refused.
    const std::vector<uint8_t> none;
    QanZStorageMemBrowse empty(none.data(), 0);
    QanZStorageMemoryWrite sink;
    EXPECT_EQ(s.ConvertStorage(&empty, &sink, true, nullptr, nullptr, false), -1);
}

TEST(QanZScrambler, BadHeadersAreRefused)
{
    QanZScrambler s;
    s.SetKey("k");
    const auto plain = Noise(1000, 9);
    const auto good = ScrambleToMemory(s, plain, nullptr);
    struct Case {
        const char* what;
        int offset;
        uint8_t value;
    } cases[] = {
        {"not scrambled", 68, 0},
        {"wrong check value", 76, static_cast<uint8_t>(good[76] ^ 1)},
        {"first block longer than the file", 83, 0x7F},
        {"second block longer than the file", 86, 0x01},
    };
    for (const Case& c : cases) {
        auto bad = good;
        bad[c.offset] = c.value;
        QanZStorageMemBrowse in(bad.data(), static_cast<uint32_t>(bad.size()));
        QanZBufferINT8U first;
        QanZStorageMemoryWrite out;
        EXPECT_EQ(s.ReadHeader(&in, &first, nullptr, nullptr), -1) << c.what;
        EXPECT_EQ(s.ConvertStorage(&in, &out, false, nullptr, nullptr, false), -1) << c.what;
        EXPECT_EQ(out.GetSize(), 0) << c.what;
    }
    QanZScrambler wrongKey;
    wrongKey.SetKey("K");
    QanZStorageMemBrowse in(good.data(), static_cast<uint32_t>(good.size()));
    EXPECT_EQ(wrongKey.ReadHeader(&in, nullptr, nullptr, nullptr), -1);
    QanZStorageMemBrowse truncated(good.data(), 200);
    EXPECT_EQ(s.ReadHeader(&truncated, nullptr, nullptr, nullptr), -1);
}

TEST(QanZScrambler, FilesCarryTheSourcesExif)
{
    QAN_REQUIRE_SAMPLE(jpeg, "jpeg/camera/exif-samples/fujifilm-dx10.jpg");
    testsupport::TempFolder folder;
    const std::string scrambled = (folder / "lens.scr").string();
    const std::string restored = (folder / "plain.jpg").string();
    QanZScrambler s;
    s.SetKey("exif");
    ASSERT_EQ(s.ConvertFile(jpeg.c_str(), scrambled.c_str(), true, nullptr, nullptr, true), 0);

    QanZObjContainer<QanZTiffExif> exif;
    uint8_t header[256];
    ASSERT_EQ(s.ReadFile(scrambled.c_str(), nullptr, header, &exif), 0);
    EXPECT_GT(header[84] | (header[85] << 8), 0);
    auto* model = static_cast<QanZTiffExif*>(exif.GetObj());
    ASSERT_NE(model, nullptr);
    EXPECT_GT(model->GetIFDCount(), 0);

    ASSERT_EQ(s.ConvertFile(scrambled.c_str(), restored.c_str(), false, nullptr, nullptr, false), 0);
    EXPECT_EQ(testsupport::ReadWholeFile(restored), testsupport::ReadWholeFile(jpeg));

    // A failed conversion leaves the target as it was.
    QanZScrambler wrong;
    wrong.SetKey("other");
    EXPECT_EQ(wrong.ConvertFile(scrambled.c_str(), restored.c_str(), false, nullptr, nullptr, false), -1);
    EXPECT_EQ(testsupport::ReadWholeFile(restored), testsupport::ReadWholeFile(jpeg));
}
