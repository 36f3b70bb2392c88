#include "qanbasiclibs/qanz/core/QanZSort.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <random>
#include <vector>

#include "platform/Thread.h"
#include "qanbasiclibs/qany/thread/QanYThreadService.h"
#include "tests/qanbasiclibs/qanz/core/AllocSeams.h"

namespace {

struct Rec {
    int32_t key;
    int32_t tag; // position before the sort
};

using Sort = QanZSort<Rec*, void>;

int32_t CompareRec(Rec* const* a, Rec* const* b, void*)
{
    return (*a)->key < (*b)->key ? -1 : ((*a)->key > (*b)->key ? 1 : 0);
}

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

// The same entries in any order.
void ExpectPermutation(std::vector<Rec*> a, std::vector<Rec*> b)
{
    std::sort(a.begin(), a.end());
    std::sort(b.begin(), b.end());
    EXPECT_EQ(a, b);
}

// Answers yes from the n-th question on; workers ask too.
class CancelAfter : public QanZProgress {
public:
    explicit CancelAfter(int64_t n) : m_Left(n) {}
    bool IsCancelled() override { return m_Left.fetch_sub(1) <= 0; }
    std::atomic<int64_t> m_Left;
};

// A started thread service in a holder for the life of the scope.
class ServiceScope {
public:
    explicit ServiceScope(QanZObjContainer<QanZThreadService>& holder) : m_Holder(holder)
    {
        auto* service = new QanYThreadService;
        m_Holder.Set(service, sizeof *service);
        EXPECT_EQ(0, service->Start(0));
    }
    ~ServiceScope()
    {
        m_Holder->Stop();
        m_Holder.Set(nullptr, 0);
    }
    ServiceScope(const ServiceScope&) = delete;
    ServiceScope& operator=(const ServiceScope&) = delete;

private:
    QanZObjContainer<QanZThreadService>& m_Holder;
};

enum class Service { kNone, kFirst, kSecond };

const char* ServiceName(const testing::TestParamInfo<Service>& info)
{
    switch (info.param) {
    case Service::kNone:
        return "CallerAlone";
    case Service::kFirst:
        return "ThreadService";
    case Service::kSecond:
        return "SecondService";
    }
    return "?";
}

// Each case runs with no service, with the process-wide service and with a
// service in the second holder.
class QanZSortTest : public testing::TestWithParam<Service> {
protected:
    void SetUp() override
    {
        if (GetParam() == Service::kFirst)
            m_Scope = new ServiceScope(QanZThreadService::s_spService);
        else if (GetParam() == Service::kSecond)
            m_Scope = new ServiceScope(QanZSortSecondService());
    }
    void TearDown() override { delete m_Scope; }

    void Prepare(Sort& sort) const
    {
        sort.m_CompareFunc = CompareRec;
        sort.m_SecondService = GetParam() == Service::kSecond;
    }

    ServiceScope* m_Scope = nullptr;
};

INSTANTIATE_TEST_SUITE_P(Services, QanZSortTest, testing::Values(Service::kNone, Service::kFirst, Service::kSecond),
                         ServiceName);

TEST_P(QanZSortTest, MatchesStableSort)
{
    struct Case {
        const char* name;
        int n;
        int minimumBlock;
        int maximumJobs;
        int keyRange;
    };
    const Case cases[] = {
        {"empty", 0, 16, -1, 10},
        {"one entry", 1, 16, -1, 10},
        {"two entries", 2, 1, -1, 10},
        {"one quick sort (block above half the count)", 1000, 600, -1, 50},
        {"unit leaves leave only merges, which are stable", 5000, 1, -1, 7},
        {"minimum block 0 counts as 1", 300, 0, -1, 5},
        {"large, many equal keys", 200000, 64, -1, 100},
        {"large, distinct keys, four jobs", 250000, 256, 4, 1 << 30},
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
        Prepare(sort);
        ASSERT_EQ(0, sort.MergeSort(v.data(), c.n, c.minimumBlock, c.maximumJobs, nullptr));
        const bool stable = c.minimumBlock <= 1;
        for (size_t i = 0; i < v.size(); ++i) {
            ASSERT_EQ(expected[i]->key, v[i]->key) << i;
            if (stable) {
                ASSERT_EQ(expected[i]->tag, v[i]->tag) << i;
            }
        }
        ExpectPermutation(v, expected);
    }
}

TEST_P(QanZSortTest, CancelReportsOneAndKeepsEveryEntry)
{
    // From the first question (the first leaf) to deep inside the merges.
    const int64_t afters[] = {0, 1, 100, 10000, 200000};
    for (int64_t after : afters) {
        SCOPED_TRACE(after);
        std::vector<Rec> recs = MakeRecs(100000, 1000, 9);
        std::vector<Rec*> v = Pointers(recs);
        const std::vector<Rec*> before = v;
        Sort sort;
        Prepare(sort);
        CancelAfter cancel(after);
        EXPECT_EQ(1, sort.MergeSort(v.data(), 100000, 64, -1, &cancel));
        ExpectPermutation(v, before);
    }
}

TEST_P(QanZSortTest, RefusesWithoutComparison)
{
    std::vector<Rec> recs = MakeRecs(10, 5, 3);
    std::vector<Rec*> v = Pointers(recs);
    Sort sort;
    EXPECT_EQ(-1, sort.MergeSort(v.data(), 10, 2, -1, nullptr));
    Prepare(sort);
    EXPECT_EQ(-1, sort.MergeSort(nullptr, 10, 2, -1, nullptr));
    EXPECT_EQ(-1, sort.MergeSort(v.data(), -1, 2, -1, nullptr));
}

// A cancel seen only by the workers: the caller's own nodes all succeed, and the
// result must still say that the array is not sorted.
class CancelOnWorkers : public QanZProgress {
public:
    CancelOnWorkers() : m_Caller(platform::currentThreadId()) {}
    bool IsCancelled() override
    {
        if (platform::currentThreadId() != m_Caller) {
            // The first question is GetNextNode's; a node's own sort asks later.
            static thread_local int asked = 0;
            if (++asked < 2)
                return false;
            m_WorkerCancelled = true;
            return true;
        }
        // The caller holds on in its first leaf until a worker has cancelled, so
        // that the cancel surely happens on a worker.
        for (int i = 0; i < 30000 && !m_WorkerCancelled; ++i)
            platform::sleepMs(1);
        return false;
    }
    const uint32_t m_Caller;
    std::atomic<bool> m_WorkerCancelled{false};
};

TEST(QanZSort, CancelOnAWorkerIsReportedAlthoughTheCallerSucceeded)
{
    ServiceScope scope(QanZThreadService::s_spService);
    std::vector<Rec> recs = MakeRecs(20000, 1000, 5);
    std::vector<Rec*> v = Pointers(recs);
    const std::vector<Rec*> before = v;
    Sort sort;
    sort.m_CompareFunc = CompareRec;
    CancelOnWorkers cancel;
    EXPECT_EQ(1, sort.MergeSort(v.data(), 20000, 64, -1, &cancel));
    ASSERT_TRUE(cancel.m_WorkerCancelled) << "no worker took a node";
    ExpectPermutation(v, before);
}

TEST(QanZSort, AFailedMergeIsReported)
{
    // 1000 entries, minimum block 100: leaves of 125, merges of 250, 500 and 1000.
    AllocSeams seams;
    seams.FailSize(250 * sizeof(Rec*));
    std::vector<Rec> recs = MakeRecs(1000, 100, 11);
    std::vector<Rec*> v = Pointers(recs);
    const std::vector<Rec*> before = v;
    Sort sort;
    sort.m_CompareFunc = CompareRec;
    EXPECT_EQ(-1, sort.MergeSort(v.data(), 1000, 100, -1, nullptr));
    ExpectPermutation(v, before);
}

} // namespace
