#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <unistd.h>

#include "qanbasiclibs/qanz/core/QanZCacheManKey.h"
#include "qanbasiclibs/qanz/core/QanZString.h"
#include "qanbasiclibs/qanz/math/QanZCnvPolyLine.h"
#include "qanbasiclibs/qanz/math/QanZFilterObject.h"

namespace {

QanZCacheManKey KeyOf(uint32_t low, uint32_t high)
{
    QanZCacheManKey k;
    k.m_Low.m_State = low;
    k.m_High.m_State = high;
    return k;
}

// Base-32 text written independently: 13 digits, most significant first, of the
// 65-bit number 0:value.
std::string Brute(uint64_t v)
{
    const char* alphabet = "23456789ABCDEFGHJKLMNPQRSTUVWXYZ";
    std::string s(13, '?');
    for (int i = 12; i >= 0; --i) {
        s[i] = alphabet[v & 31];
        v >>= 5;
    }
    return s;
}

TEST(QanZCacheManKeyCompose, TextFormRoundTrips)
{
    EXPECT_STREQ(KeyOf(0, 0).ToString().GetText(), "2222222222222");
    EXPECT_STREQ(KeyOf(0xFFFFFFFF, 0xFFFFFFFF).ToString().GetText(), "HZZZZZZZZZZZZ");
    const QanZCacheManKey samples[] = {KeyOf(1, 0), KeyOf(0x12345678, 0x9ABCDEF0), KeyOf(0xFFFFFFFF, 0),
                                       KeyOf(0, 0x80000000)};
    for (const QanZCacheManKey& k : samples) {
        const QanZString text = k.ToString();
        EXPECT_EQ(text.GetLength(), 13);
        EXPECT_EQ(std::string(text.GetText()), Brute(k.GetValue()));
        QanZCacheManKey back;
        ASSERT_EQ(back.FromString(text.GetText()), 0);
        EXPECT_TRUE(back == k);
    }
    QanZCacheManKey all;
    ASSERT_EQ(all.FromString("HZZZZZZZZZZZZ"), 0);
    EXPECT_EQ(all.GetValue(), ~0ull);
    // Followed by an extension it still reads.
    ASSERT_EQ(all.FromString("2222222222223.jpg"), 0);
    EXPECT_EQ(all.GetValue(), 1u);
}

TEST(QanZCacheManKeyCompose, MalformedTextsFail)
{
    const char* bad[] = {nullptr, "222222222222", "2222222222220", "2222222222221", "222222222222I",
                         "222222222222O", "222222222222a", ""};
    for (const char* text : bad) {
        QanZCacheManKey k = KeyOf(7, 9);
        EXPECT_EQ(k.FromString(text), -1) << (text ? text : "(null)");
        EXPECT_TRUE(k == KeyOf(7, 9));
    }
}

TEST(QanZCacheManKeyCompose, CurveKeysAndStrings)
{
    QanZCnvPolyLine a;
    const _QANZVECTOR2 pts[] = {{0, 0}, {1, 1}};
    a.SetPoints(pts, 2, false);
    QanZCacheManKey k1, k2;
    k1.AddKeyOf(a);
    const QanZCacheManKey ck = a.GetCacheManKey();
    k2.AddInt(static_cast<int32_t>(ck.m_Low.m_State));
    k2.AddInt(static_cast<int32_t>(ck.m_High.m_State));
    EXPECT_TRUE(k1 == k2);
    QanZCacheManKey s1, s2;
    s1.AddString("ab");
    s2.AddInt('a');
    s2.AddInt('b');
    EXPECT_TRUE(s1 == s2);
}

// A kernel enters as divisor, centre and taps; kernels that cannot filter add
// nothing.
TEST(QanZCacheManKeyCompose, FilterKernels)
{
    QanZFilterObject1D kernel;
    const int32_t taps[] = {1, 2, 1};
    ASSERT_EQ(kernel.SetKernel(taps, 3, -1), 0);
    QanZCacheManKey k1, k2;
    k1.AddFilter1D(kernel);
    for (int32_t v : {4, 1, 1, 2, 1})
        k2.AddInt(v);
    EXPECT_TRUE(k1 == k2);

    const int32_t other[] = {1, 3, 1};
    QanZFilterObject1D changed;
    ASSERT_EQ(changed.SetKernel(other, 3, -1), 0);
    QanZCacheManKey k3;
    k3.AddFilter1D(changed);
    EXPECT_FALSE(k1 == k3);

    QanZFilterObject1D empty, single;
    const int32_t one[] = {5};
    ASSERT_EQ(single.SetKernel(one, 1, 0), 0);
    for (const QanZFilterObject1D* k : {&empty, &single}) {
        QanZCacheManKey key, fresh;
        key.AddFilter1D(*k);
        EXPECT_TRUE(key == fresh);
    }
}

TEST(QanZCacheManKeyCompose, FileKeyFollowsNameSizeAndTime)
{
    char dir[] = "/tmp/qanz-key-XXXXXX";
    ASSERT_NE(mkdtemp(dir), nullptr);
    const std::string path = std::string(dir) + "/Photo.jpg";
    FILE* f = std::fopen(path.c_str(), "wb");
    ASSERT_NE(f, nullptr);
    std::fputs("abc", f);
    std::fclose(f);

    QanZCacheManKey k1, k2, k3, other;
    EXPECT_EQ(QanZString("").MakeFileCacheKey(&k1), -1);
    ASSERT_EQ(QanZString(path.c_str()).MakeFileCacheKey(&k1), 0);
    ASSERT_EQ(QanZString(path.c_str()).MakeFileCacheKey(&k2), 0);
    EXPECT_TRUE(k1 == k2);
    // Names are case-sensitive: another spelling names another file.
    const std::string lower = std::string(dir) + "/photo.jpg";
    ASSERT_EQ(QanZString(lower.c_str()).MakeFileCacheKey(&other), 0);
    EXPECT_FALSE(k1 == other);
    f = std::fopen(path.c_str(), "ab");
    std::fputs("more", f);
    std::fclose(f);
    ASSERT_EQ(QanZString(path.c_str()).MakeFileCacheKey(&k3), 0);
    EXPECT_FALSE(k1 == k3);
    unlink(path.c_str());
    rmdir(dir);
}

} // namespace
