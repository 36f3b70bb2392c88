#include <gtest/gtest.h>

#include <climits>
#include <cstdio>
#include <random>
#include <string>
#include <thread>
#include <unistd.h>
#include <vector>

#include "qanbasiclibs/qanz/core/QanZCrc32.h"
#include "qanbasiclibs/qanz/core/QanZString.h"

namespace {

// The CRC-32 that gzip stores in its trailer (last 8 bytes: CRC, then size,
// little-endian): an outside oracle from a package every Debian system has.
bool OracleCrc(const std::string& bytes, uint32_t* crc)
{
    char path[] = "/tmp/qan_crc_XXXXXX";
    const int fd = mkstemp(path);
    if (fd < 0)
        return false;
    const bool written = write(fd, bytes.data(), bytes.size()) == static_cast<ssize_t>(bytes.size());
    close(fd);
    bool ok = false;
    if (written) {
        const std::string command = std::string("gzip -c -n ") + path;
        if (FILE* pipe = popen(command.c_str(), "r")) {
            std::string gz;
            char buffer[4096];
            size_t n;
            while ((n = fread(buffer, 1, sizeof buffer, pipe)) > 0)
                gz.append(buffer, n);
            ok = pclose(pipe) == 0 && gz.size() >= 18;
            if (ok) {
                const size_t at = gz.size() - 8;
                *crc = 0;
                for (int i = 3; i >= 0; --i)
                    *crc = (*crc << 8) | static_cast<uint8_t>(gz[at + static_cast<size_t>(i)]);
            }
        }
    }
    unlink(path);
    return ok;
}

TEST(QanZCrc32, CheckValueAndEmptyInput)
{
    EXPECT_EQ(QanZCrc32("123456789", 9), 0xCBF43926u);
    EXPECT_EQ(QanZCrc32String("123456789"), 0xCBF43926u);
    EXPECT_EQ(QanZCrc32("abc", 0), 0u);
    EXPECT_EQ(QanZCrc32("abc", -5), 0u);
    EXPECT_EQ(QanZCrc32(nullptr, 3), 0u);
    EXPECT_EQ(QanZCrc32String(""), 0u);
    EXPECT_EQ(QanZCrc32String(nullptr), 0u);
}

TEST(QanZCrc32, MatchesGzipOnRandomData)
{
    std::mt19937 rng(77);
    std::uniform_int_distribution<int> byte(0, 255);
    for (size_t length : {1u, 2u, 255u, 4096u, 100003u}) {
        std::string data(length, '\0');
        for (char& c : data)
            c = static_cast<char>(byte(rng));
        uint32_t expected = 0;
        ASSERT_TRUE(OracleCrc(data, &expected)) << "gzip is needed as the oracle";
        EXPECT_EQ(QanZCrc32(data.data(), static_cast<int32_t>(data.size())), expected) << length;
    }
}

// The table is filled once however many threads take their first checksum together.
TEST(QanZCrc32, FirstChecksumsFromManyThreads)
{
    std::vector<std::thread> threads;
    std::vector<uint32_t> results(8, 0);
    for (size_t t = 0; t < results.size(); ++t)
        threads.emplace_back([&results, t] { results[t] = QanZCrc32String("123456789"); });
    for (std::thread& t : threads)
        t.join();
    for (uint32_t r : results)
        EXPECT_EQ(r, 0xCBF43926u);
}

TEST(QanZCompareTextNoCase, OrdersIgnoringAsciiCase)
{
    const int32_t saved = QanZDefaultCodePage.exchange(QanZString::kCodePageUtf8);
    struct Case {
        const char* a;
        const char* b;
        int sign;
    };
    const Case cases[] = {
        {"Photo.JPG", "photo.jpg", 0},
        {"abc", "ABD", -1},
        {"abd", "ABC", 1},
        {"ab", "abc", -1},
        {"", "", 0},
        {"z", "\xC3\xA9", -1},            // é orders after every ASCII character
        {"\xC3\xA9", "\xC3\x89", 1},      // é (U+00E9) vs É (U+00C9): not folded, by UTF-16 code
        {"\x01" "\x90\xA0\xEE\xB9", "\xC3\xA9", 0}, // a marked text is decoded first
        {"[", "A", -1},                   // folded to lower case: '[' (0x5B) orders before 'a'
    };
    for (const Case& c : cases) {
        const int32_t r = QanZCompareTextNoCase(c.a, c.b);
        EXPECT_EQ((r > 0) - (r < 0), c.sign) << c.a << " / " << c.b;
    }
    EXPECT_EQ(QanZCompareTextNoCase(nullptr, "a"), INT32_MAX);
    EXPECT_EQ(QanZCompareTextNoCase("a", nullptr), INT32_MAX);
    QanZDefaultCodePage.store(saved);
}

} // namespace
