#include "qanbasiclibs/qanz/core/QanZThreadServiceJob.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

#include "platform/Thread.h"

namespace {

// The service's part of the protocol, played by hand: queue, then run on a thread of
// the test's own or cancel.
struct Latch {
    std::atomic<bool> open{false};
    std::atomic<bool> entered{false};
    void Hold()
    {
        entered = true;
        while (!open)
            platform::sleepMs(1);
    }
    void AwaitEntry() const
    {
        while (!entered)
            platform::sleepMs(1);
    }
};

int16_t Twice(void* data, int32_t param)
{
    static_cast<std::atomic<int>*>(data)->fetch_add(1);
    return static_cast<int16_t>(param * 2);
}

int16_t HoldThenAnswer(void* data, int32_t param)
{
    static_cast<Latch*>(data)->Hold();
    return static_cast<int16_t>(param);
}

bool SomeoneSleepsOn(const QanZSemaphoreX& lock)
{
    return lock.GetOtherSleepers() + lock.GetMainSleepers() > 0;
}

TEST(QanZThreadServiceJob, AJobNeverQueuedAnswersMinusOneAtOnce)
{
    QanZThreadServiceJob job;
    EXPECT_EQ(job.Wait(-1), -1);
    EXPECT_EQ(job.Wait(0), -1);
    EXPECT_EQ(job.GetSubThreadResult(-1), -1);
    EXPECT_EQ(job.m_pWorker, nullptr);
    EXPECT_TRUE(job.m_Name.IsEmpty());
}

TEST(QanZThreadServiceJob, AJobThatRanAnswersItsResultToEveryWaiter)
{
    std::atomic<int> calls{0};
    QanZThreadServiceJob job;
    job.m_pFunc = Twice;
    job.m_pData = &calls;
    job.m_nParam = 21;
    job.MarkQueued();
    EXPECT_EQ(job.Wait(0), QanZThreadServiceJob::kErrTimeOut) << "waiting jobs have not finished";
    std::thread worker([&] { job.Execute(); });
    for (int timeOut : {-1, 0, 100})
        EXPECT_EQ(job.Wait(timeOut), 0) << timeOut;
    EXPECT_EQ(job.GetSubThreadResult(0), 42);
    worker.join();
    EXPECT_EQ(calls, 1);
    EXPECT_EQ(job.m_bQueued, 1);
}

TEST(QanZThreadServiceJob, WaitTimesOutWhileTheJobRuns)
{
    Latch latch;
    QanZThreadServiceJob job;
    job.m_pFunc = HoldThenAnswer;
    job.m_pData = &latch;
    job.m_nParam = 7;
    job.MarkQueued();
    std::thread worker([&] { job.Execute(); });
    latch.AwaitEntry();
    EXPECT_EQ(job.Wait(0), QanZThreadServiceJob::kErrTimeOut);
    EXPECT_EQ(job.Wait(50), QanZThreadServiceJob::kErrTimeOut);
    EXPECT_EQ(job.GetSubThreadResult(0), QanZThreadServiceJob::kErrTimeOut);
    latch.open = true;
    EXPECT_EQ(job.GetSubThreadResult(-1), 7);
    worker.join();
}

TEST(QanZThreadServiceJob, CancellingAWaitingJobAnswersMinusOneToEveryWaiter)
{
    QanZThreadServiceJob job;
    job.m_pFunc = Twice;
    job.MarkQueued();
    std::vector<std::thread> waiters;
    std::atomic<int> minusOnes{0};
    for (int i = 0; i < 4; ++i)
        waiters.emplace_back([&] {
            if (job.Wait(-1) == -1)
                ++minusOnes;
        });
    // Let the waiters block on the end lock before the job is cancelled.
    while (!SomeoneSleepsOn(job.m_EndLock))
        platform::sleepMs(1);
    job.MarkCanceled();
    for (std::thread& t : waiters)
        t.join();
    EXPECT_EQ(minusOnes, 4);
    EXPECT_EQ(job.Wait(-1), -1);
    EXPECT_EQ(job.m_bQueued, 0);
}

TEST(QanZThreadServiceJob, CancellingARunningJobWaitsForTheRunToEnd)
{
    Latch latch;
    QanZThreadServiceJob job;
    job.m_pFunc = HoldThenAnswer;
    job.m_pData = &latch;
    job.MarkQueued();
    std::thread worker([&] { job.Execute(); });
    latch.AwaitEntry();
    std::atomic<bool> cancelled{false};
    std::thread canceller([&] {
        job.MarkCanceled();
        cancelled = true;
    });
    while (!SomeoneSleepsOn(job.m_RunLock))
        platform::sleepMs(1);
    EXPECT_FALSE(cancelled);
    latch.open = true;
    canceller.join();
    worker.join();
    EXPECT_EQ(job.Wait(-1), -1) << "cancelled after its run: waiters hear it did not run";
}

class CountingJob : public QanZThreadServiceJob {
public:
    int16_t Run() override { return static_cast<int16_t>(++m_Runs); }
    std::atomic<int> m_Runs{0};
};

TEST(QanZThreadServiceJob, ADerivedJobRunsItsOwnBodyAndMayRunAgain)
{
    CountingJob job;
    job.MarkQueued();
    job.Execute();
    EXPECT_EQ(job.GetSubThreadResult(-1), 1);
    // A periodic job runs again without being queued again.
    job.Execute();
    EXPECT_EQ(job.GetSubThreadResult(-1), 2);
    EXPECT_EQ(job.m_RunLock.GetLockWord(), 0u);
    EXPECT_EQ(job.m_EndLock.GetLockWord(), 0u);
}

TEST(QanZThreadServiceJob, DestroyingAWaitingJobWaitsForItsCancellation)
{
    auto* job = new QanZThreadServiceJob;
    job->m_pFunc = Twice;
    job->MarkQueued();
    std::atomic<bool> cancelling{false};
    std::atomic<bool> deleted{false};
    std::thread canceller([job, &cancelling, &deleted] {
        while (!deleted && !SomeoneSleepsOn(job->m_EndLock))
            platform::sleepMs(1);
        if (deleted)
            return; // the destructor did not wait
        cancelling = true;
        job->MarkCanceled();
    });
    delete job;
    deleted = true;
    // The destructor can only have returned once the cancellation released the
    // job: the canceller had started it by then.
    EXPECT_TRUE(cancelling.load());
    canceller.join();
}

} // namespace
