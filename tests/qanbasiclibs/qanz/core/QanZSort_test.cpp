#include "qanbasiclibs/qanz/core/QanZSort.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <random>
#include <vector>

namespace {

struct Rec {
    int32_t key;
    int32_t tag;
};

using Sort = QanZSort<Rec*, void>;

int32_t CompareRec(Rec* const* a, Rec* const* b, void*)
{
    return (*a)->key < (*b)->key ? -1 : ((*a)->key > (*b)->key ? 1 : 0);
}

// Answers yes from the n-th question on; thread-safe since workers ask too.
class CancelAfter : public QanZProgress {
public:
    explicit CancelAfter(int64_t n) : m_Left(n) {}
    bool IsCancelled() override { return m_Left.fetch_sub(1) <= 0; }
    std::atomic<int64_t> m_Left;
};

std::vector<Rec> MakeRecs(int n, int keyRange, uint32_t seed)
{
    std::mt19937 g(seed);
    std::vector<Rec> r(static_cast<size_t>(n));
    for (int i = 0; i < n; ++i)
        r[static_cast<size_t>(i)] = {static_cast<int32_t>(g() % static_cast<uint32_t>(keyRange)), i};
    return r;
}

std::vector<Rec*> Pointers(std::vector<Rec>& recs)
{
    std::vector<Rec*> p;
    for (Rec& r : recs)
        p.push_back(&r);
    return p;
}

struct Case {
    const char* name;
    int n;
    int minimumBlock;
    int maximumJobs;
    int keyRange;
};

TEST(QanZSort, MatchesStableSort)
{
    const Case cases[] = {
        {"empty", 0, 16, -1, 10},
        {"one", 1, 16, -1, 10},
        {"leaf only", 1000, 600, -1, 50},
        {"unit leaves are stable", 5000, 1, -1, 7},
        {"large, many equal", 200000, 64, -1, 100},
        {"large, distinct", 300000, 256, 4, 1 << 30},
        {"one job", 50000, 32, 1, 1000},
    };
    uint32_t seed = 1;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<Rec> recs = MakeRecs(c.n, c.keyRange, seed++);
        std::vector<Rec*> v = Pointers(recs);
        std::vector<Rec*> expected = v;
        std::stable_sort(expected.begin(), expected.end(), [](Rec* a, Rec* b) { return a->key < b->key; });
        Sort sort;
        sort.m_CompareFunc = CompareRec;
        ASSERT_EQ(0, sort.MergeSort(v.data(), c.n, c.minimumBlock, c.maximumJobs, nullptr));
        for (size_t i = 0; i < v.size(); ++i) {
            ASSERT_EQ(expected[i]->key, v[i]->key) << i;
            // Leaves of one entry leave only merges, which keep equal entries in order.
            if (c.minimumBlock == 1)
                ASSERT_EQ(expected[i]->tag, v[i]->tag) << i;
        }
        std::vector<Rec*> a = v, b = expected;
        std::sort(a.begin(), a.end());
        std::sort(b.begin(), b.end());
        EXPECT_EQ(a, b);
    }
}

TEST(QanZSort, CancelReportsOneAndKeepsEveryEntry)
{
    const int64_t afters[] = {0, 1, 100, 10000, 200000};
    for (int64_t after : afters) {
        SCOPED_TRACE(after);
        std::vector<Rec> recs = MakeRecs(100000, 1000, 9);
        std::vector<Rec*> v = Pointers(recs);
        std::vector<Rec*> before = v;
        Sort sort;
        sort.m_CompareFunc = CompareRec;
        CancelAfter cancel(after);
        EXPECT_EQ(1, sort.MergeSort(v.data(), 100000, 64, -1, &cancel));
        std::sort(v.begin(), v.end());
        std::sort(before.begin(), before.end());
        EXPECT_EQ(before, v);
    }
}

} // namespace
