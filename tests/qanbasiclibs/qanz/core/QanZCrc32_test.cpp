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

// zlib's CRC-32 through python3, an outside oracle.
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
        const std::string command =
            std::string("python3 -c \"import sys,zlib; print(zlib.crc32(open(sys.argv[1],'rb').read()))\" ") + path;
        if (FILE* pipe = popen(command.c_str(), "r")) {
            unsigned long value = 0;
            ok = std::fscanf(pipe, "%lu", &value) == 1;
            ok = pclose(pipe) == 0 && ok;
            *crc = static_cast<uint32_t>(value);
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

TEST(QanZCrc32, MatchesZlibOnRandomData)
{
    std::mt19937 rng(77);
    std::uniform_int_distribution<int> byte(0, 255);
    for (size_t length : {1u, 2u, 255u, 4096u, 100003u}) {
        std::string data(length, '\0');
        for (char& c : data)
            c = static_cast<char>(byte(rng));
        uint32_t expected = 0;
        ASSERT_TRUE(OracleCrc(data, &expected)) << "python3 is needed as the oracle";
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
