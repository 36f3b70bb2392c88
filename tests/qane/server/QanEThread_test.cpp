#include "qane/server/QanEThread.h"

#include <gtest/gtest.h>

#include <atomic>
#include <vector>

#include "qanbasiclibs/qanz/core/QanZThreadService.h"

namespace {

// Marks every item its workers visit and records each worker's result.
class Marker : public QanEThread {
public:
    explicit Marker(int32_t max = 8) : m_Max(max) {}
    ~Marker() override { StopThread(); }
    int32_t GetMaxThreadCount() override { return m_Max; }
    int16_t DoThreadJob(int32_t worker) override
    {
        ForEachJobItem(worker, GetThreadCount(), m_nJobLines,
                       [&](int32_t x) { m_Hits[static_cast<size_t>(x)].fetch_add(1); });
        return worker == m_FailingWorker ? -4 : 0;
    }
    // One line: n items over the workers.
    int16_t Line(int32_t n)
    {
        m_Hits = std::vector<std::atomic<int32_t>>(static_cast<size_t>(n));
        const int16_t started = SetJobLines(n);
        if (started != 0 && started != 1)
            return started;
        const int16_t mine = DoThreadJob(0);
        const int16_t finished = FinishJob();
        return finished == 0 || finished == 1 ? mine : finished;
    }
    int32_t m_Max;
    int32_t m_FailingWorker = -1;
    std::vector<std::atomic<int32_t>> m_Hits;
};

TEST(QanEThread, CountsAreCappedByTheStageTheModeAndTheService)
{
    Marker four(4);
    int32_t n = 0;
    four.SetThreadCount(16, &n);
    EXPECT_EQ(n, 4);
    four.SetThreadCount(0, &n);
    EXPECT_EQ(n, 1);
    four.SetThreadCount(4, nullptr);
    four.SetThreadMode(QanEThread::LEFT_RIGHT);
    EXPECT_EQ(four.GetThreadCount(), 2);
    four.SetThreadCount(8, &n);
    EXPECT_EQ(n, 2);
    Marker one(1);
    one.SetThreadCount(8, &n);
    EXPECT_EQ(n, 1);

    QanZObjContainer<QanZThreadService> service(QanZThreadService::s_spService);
    QanZThreadService::s_spService.Set(nullptr, 0);
    four.SetThreadMode(QanEThread::MTDA_SIMPLE);
    four.SetThreadCount(16, &n);
    EXPECT_EQ(n, 2);
    QanZThreadService::s_spService = service;
}

TEST(QanEThread, BandsAndStridesDivideTheItems)
{
    Marker m;
    m.SetThreadCount(3, nullptr);
    m.SetJobLines(10);
    EXPECT_EQ(std::vector<int32_t>(m.m_Band, m.m_Band + 4), (std::vector<int32_t>{0, 3, 6, 10}));
    std::vector<int32_t> odd;
    m.SetThreadMode(QanEThread::ODD_EVEN);
    m.m_nThreadCount = 4;
    m.ForEachJobItem(3, 4, 2, [&](int32_t x) { odd.push_back(x); });
    EXPECT_TRUE(odd.empty()) << "two items, worker 3 of 4 does nothing";
    m.ForEachJobItem(1, 4, 9, [&](int32_t x) { odd.push_back(x); });
    EXPECT_EQ(odd, (std::vector<int32_t>{1, 5}));
}

TEST(QanEThread, EveryModeAndCountDoesEachItemExactlyOnce)
{
    struct Case {
        int32_t mode, count;
    } cases[] = {{QanEThread::MTDA_SIMPLE, 1}, {QanEThread::MTDA_SIMPLE, 2}, {QanEThread::MTDA_SIMPLE, 7},
                 {QanEThread::MTDA_SIMPLE, 8}, {QanEThread::ODD_EVEN, 3},    {QanEThread::ODD_EVEN, 8},
                 {QanEThread::LEFT_RIGHT, 2},  {QanEThread::LEFT_RIGHT, 1}};
    for (const Case& c : cases) {
        Marker m;
        m.SetThreadMode(c.mode);
        m.SetThreadCount(c.count, nullptr);
        ASSERT_LE(m.PrepareThreads(), 1);
        for (int32_t n : {0, 1, 5, 31, 100, 1000}) {
            for (int32_t line = 0; line < 3; ++line) {
                ASSERT_EQ(m.Line(n), 0);
                for (int32_t x = 0; x < n; ++x)
                    ASSERT_EQ(m.m_Hits[static_cast<size_t>(x)].load(), 1)
                        << "mode " << c.mode << " × " << c.count << " item " << x << " of " << n;
            }
        }
        m.ReleaseThreads();
    }
}

TEST(QanEThread, AWorkersFailureBecomesTheLinesResult)
{
    Marker m;
    m.SetThreadCount(5, nullptr);
    m.PrepareThreads();
    m.m_FailingWorker = 3;
    EXPECT_EQ(m.Line(50), -4);
    m.m_FailingWorker = 1;
    EXPECT_EQ(m.Line(50), -4);
    m.m_FailingWorker = -1;
    EXPECT_EQ(m.Line(50), 0);

    // Without the one-shot thread the line cannot start.
    Marker cold;
    cold.SetThreadCount(3, nullptr);
    EXPECT_EQ(cold.SetJobLines(10), -1);
    Marker alone;
    EXPECT_EQ(alone.SetJobLines(10), 1);
    EXPECT_EQ(alone.FinishJob(), 1);
    EXPECT_EQ(alone.PrepareThreads(), 1);
    EXPECT_EQ(alone.ReleaseThreads(), 1);
}

TEST(QanEThread, StopOnReleaseEndsTheThreadAndTheNextOpenStartsItAgain)
{
    Marker m;
    m.SetThreadCount(2, nullptr);
    m.SetStopOnRelease(true);
    ASSERT_EQ(m.PrepareThreads(), 0);
    ASSERT_EQ(m.Line(40), 0);
    m.ReleaseThreads();
    EXPECT_EQ(m.GetState(), QanZThreadBase::kStateFinished);
    ASSERT_EQ(m.PrepareThreads(), 0);
    ASSERT_EQ(m.Line(40), 0);
    for (int32_t x = 0; x < 40; ++x)
        ASSERT_EQ(m.m_Hits[static_cast<size_t>(x)].load(), 1);
}

} // namespace
