#include "qanbasiclibs/qanz/math/QanZQuickSort.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <random>
#include <vector>

#include "qanbasiclibs/qanz/core/QanZProgress.h"

namespace {

// A record with a sort key and a tag that tells equal keys apart. Odd size on
// purpose: the sort moves records byte by byte.
#pragma pack(push, 1)
struct Rec {
    int32_t key;
    uint32_t tag;
    char pad[5];
};
#pragma pack(pop)
static_assert(sizeof(Rec) == 13);

class RecSort : public QanZQuickSort {
public:
    int32_t Compare(const void* a, const void* b) override
    {
        ++m_Compares;
        int32_t ka, kb;
        std::memcpy(&ka, a, 4);
        std::memcpy(&kb, b, 4);
        return ka < kb ? -1 : (ka > kb ? 1 : 0);
    }
    int64_t m_Compares = 0;
};

// Answers yes from the n-th question on.
class CancelAfter : public QanZProgress {
public:
    explicit CancelAfter(int64_t n) : m_Left(n) {}
    bool IsCancelled() override { return m_Left-- <= 0; }
    int64_t m_Left;
};

std::vector<Rec> MakeRecs(const std::vector<int32_t>& keys)
{
    std::vector<Rec> r(keys.size());
    for (size_t i = 0; i < keys.size(); ++i) {
        r[i].key = keys[i];
        r[i].tag = static_cast<uint32_t>(i);
        std::memset(r[i].pad, static_cast<int>(i & 0x7f), sizeof r[i].pad);
    }
    return r;
}

// Every record is still there, unchanged (key, tag and padding travel together).
void ExpectPermutation(const std::vector<Rec>& before, const std::vector<Rec>& after)
{
    ASSERT_EQ(before.size(), after.size());
    std::vector<bool> seen(before.size(), false);
    for (const Rec& r : after) {
        // Packed fields are read by value: gtest would bind misaligned references.
        const uint32_t tag = r.tag;
        ASSERT_LT(tag, before.size());
        ASSERT_FALSE(seen[tag]);
        seen[tag] = true;
        EXPECT_EQ(0, std::memcmp(&r, &before[tag], sizeof r));
    }
}

std::vector<int32_t> Keys(const char* shape, int n, uint32_t seed)
{
    std::mt19937 g(seed);
    std::vector<int32_t> k(n);
    for (int i = 0; i < n; ++i) {
        if (!std::strcmp(shape, "random"))
            k[i] = static_cast<int32_t>(g());
        else if (!std::strcmp(shape, "few"))
            k[i] = static_cast<int32_t>(g() % 4);
        else if (!std::strcmp(shape, "ascending"))
            k[i] = i;
        else if (!std::strcmp(shape, "descending"))
            k[i] = n - i;
        else if (!std::strcmp(shape, "equal"))
            k[i] = 7;
        else // sawtooth
            k[i] = i % 17;
    }
    return k;
}

TEST(QanZQuickSort, SortsEveryShapeAndSize)
{
    const char* shapes[] = {"random", "few", "ascending", "descending", "equal", "sawtooth"};
    const int sizes[] = {2, 3, 7, 8, 9, 10, 16, 31, 100, 1000, 20000};
    uint32_t seed = 1;
    for (const char* shape : shapes) {
        for (int n : sizes) {
            SCOPED_TRACE(std::string(shape) + " n=" + std::to_string(n));
            std::vector<Rec> before = MakeRecs(Keys(shape, n, seed++));
            std::vector<Rec> v = before;
            RecSort s;
            ASSERT_EQ(0, s.QuickSort(v.data(), n, sizeof(Rec), nullptr));
            ExpectPermutation(before, v);
            EXPECT_TRUE(std::is_sorted(v.begin(), v.end(), [](const Rec& a, const Rec& b) { return a.key < b.key; }));
        }
    }
}

TEST(QanZQuickSort, RefusesBadArgumentsAndLeavesBlockAlone)
{
    struct Case {
        const char* name;
        bool nullBlock;
        int32_t count;
        int32_t size;
    } cases[] = {
        {"null block", true, 10, 13}, {"count 1", false, 1, 13}, {"count 0", false, 0, 13},
        {"negative count", false, -5, 13}, {"size 0", false, 10, 0}, {"negative size", false, 10, -1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<Rec> before = MakeRecs({5, 4, 3, 2, 1, 0, 9, 8, 7, 6});
        std::vector<Rec> v = before;
        RecSort s;
        EXPECT_EQ(-1, s.QuickSort(c.nullBlock ? nullptr : v.data(), c.count, c.size, nullptr));
        EXPECT_EQ(0, s.m_Compares);
        EXPECT_EQ(0, std::memcmp(before.data(), v.data(), v.size() * sizeof(Rec)));
    }
}

TEST(QanZQuickSort, ShortRangesUseSelectionSortOnly)
{
    // Selection sort of n records asks n(n-1)/2 comparisons and nothing else; the
    // partition of a longer range adds the three median comparisons.
    for (int n = 2; n <= 8; ++n) {
        std::vector<Rec> v = MakeRecs(Keys("random", n, 99));
        RecSort s;
        ASSERT_EQ(0, s.QuickSort(v.data(), n, sizeof(Rec), nullptr));
        EXPECT_EQ(n * (n - 1) / 2, s.m_Compares) << n;
    }
    // A later equal record never displaces the greatest found so far, so two equal
    // records swap places: the first found goes to the end.
    std::vector<Rec> two = MakeRecs({3, 3});
    RecSort s;
    ASSERT_EQ(0, s.QuickSort(two.data(), 2, sizeof(Rec), nullptr));
    const uint32_t first = two[0].tag;
    const uint32_t second = two[1].tag;
    EXPECT_EQ(1u, first);
    EXPECT_EQ(0u, second);
}

TEST(QanZQuickSort, DefaultCompareKeepsEveryRecord)
{
    std::vector<Rec> before = MakeRecs(Keys("random", 500, 3));
    std::vector<Rec> v = before;
    QanZQuickSort s;
    EXPECT_EQ(0, s.QuickSort(v.data(), 500, sizeof(Rec), nullptr));
    ExpectPermutation(before, v);
}

TEST(QanZQuickSort, CancelAnswersOneAndLosesNoRecord)
{
    // Cancel at once, and at points inside partitions, selection sorts and the
    // range stack.
    const int64_t afters[] = {0, 1, 2, 5, 17, 100, 1000, 5000, 20000};
    for (int64_t after : afters) {
        SCOPED_TRACE(after);
        std::vector<Rec> before = MakeRecs(Keys("random", 3000, 11));
        std::vector<Rec> v = before;
        RecSort s;
        CancelAfter cancel(after);
        EXPECT_EQ(1, s.QuickSort(v.data(), 3000, sizeof(Rec), &cancel));
        ExpectPermutation(before, v);
        if (after == 0) {
            EXPECT_EQ(0, s.m_Compares);
        }
    }
    // A progress object that never cancels changes nothing.
    std::vector<Rec> v = MakeRecs(Keys("random", 3000, 11));
    RecSort s;
    QanZProgress never;
    EXPECT_EQ(0, s.QuickSort(v.data(), 3000, sizeof(Rec), &never));
    EXPECT_TRUE(std::is_sorted(v.begin(), v.end(), [](const Rec& a, const Rec& b) { return a.key < b.key; }));
}

} // namespace
