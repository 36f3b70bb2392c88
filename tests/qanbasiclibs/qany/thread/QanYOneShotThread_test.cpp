#include "qanbasiclibs/qany/thread/QanYOneShotThread.h"

#include <gtest/gtest.h>

#include <atomic>
#include <stdexcept>
#include <thread>

#include "platform/Thread.h"

namespace {

// The one-shot destructor ends the worker: between runs it waits on the start lock
// and touches nothing of the derived class.
class Job : public QanYOneShotThread {
public:
    int16_t OneShotMain() override
    {
        const int16_t n = static_cast<int16_t>(++m_Runs);
        m_LastThread = platform::currentThreadId();
        m_IdealSeen = QanYGetIdealProcessor();
        m_Started = true;
        if (m_Throw.exchange(false))
            throw std::runtime_error("job failed");
        return n;
    }

    // Requests a run and waits until the worker has taken it, so that WaitResult
    // cannot run the job on the owner.
    int16_t RunOnWorker()
    {
        m_Started = false;
        EXPECT_EQ(Request(), 0);
        while (!m_Started)
            platform::sleepMs(1);
        return WaitResult();
    }

    std::atomic<int> m_Runs{0};
    std::atomic<uint32_t> m_LastThread{0};
    std::atomic<int32_t> m_IdealSeen{-1};
    std::atomic<bool> m_Started{false};
    std::atomic<bool> m_Throw{false};
};

TEST(QanYOneShotThread, RefusesInTheWrongState)
{
    Job job;
    EXPECT_EQ(job.WaitResult(), 0) << "a fresh object answers its initial result";
    EXPECT_EQ(job.Request(), -1);
    EXPECT_EQ(job.RequestQuit(), -1);
    EXPECT_EQ(job.Quit(), -1);
    ASSERT_EQ(job.Prepare(), 0);
    EXPECT_EQ(job.Prepare(), -1);
    EXPECT_EQ(job.Request(), 0);
    EXPECT_EQ(job.Request(), -1) << "one request at a time";
    EXPECT_EQ(job.WaitResult(), 1);
    EXPECT_EQ(job.WaitResult(), 1) << "nothing pending: the last result again";
    EXPECT_EQ(job.m_Runs, 1);
    EXPECT_EQ(job.Quit(), 0);
    EXPECT_EQ(job.GetState(), QanZThreadBase::kStateFinished);
    EXPECT_EQ(job.Request(), -1);
}

TEST(QanYOneShotThread, EveryRequestRunsExactlyOnceOnTheOwnerOrTheWorker)
{
    Job job;
    ASSERT_EQ(job.Prepare(), 0);
    const uint32_t owner = platform::currentThreadId();
    int onOwner = 0;
    int requests = 0;
    // Straight after a request the worker has often not woken yet, and the owner
    // takes the job over; which one wins is a race, so go on until the owner has
    // won at least once (a few hundred requests nearly always suffice).
    for (int i = 1; i <= 20000 && (i <= 500 || onOwner == 0); ++i) {
        ASSERT_EQ(job.Request(), 0);
        ASSERT_EQ(job.WaitResult(), i);
        if (job.m_LastThread == owner)
            ++onOwner;
        requests = i;
    }
    EXPECT_EQ(job.m_Runs, requests);
    EXPECT_GT(onOwner, 0);
    // A request the worker has taken is waited for.
    EXPECT_EQ(job.RunOnWorker(), requests + 1);
    EXPECT_NE(job.m_LastThread, owner);
    EXPECT_EQ(job.Quit(), 0);
}

TEST(QanYOneShotThread, AnExceptionOnTheWorkerGivesMinusOneAndTheWorkerGoesOn)
{
    Job job;
    ASSERT_EQ(job.Prepare(), 0);
    job.m_Throw = true;
    EXPECT_EQ(job.RunOnWorker(), -1);
    EXPECT_EQ(job.RunOnWorker(), 2);
}

TEST(QanYOneShotThread, PrepareStartsANewWorkerAfterQuit)
{
    Job job;
    ASSERT_EQ(job.Prepare(), 0);
    EXPECT_EQ(job.RunOnWorker(), 1);
    ASSERT_EQ(job.Quit(), 0);
    ASSERT_EQ(job.Prepare(), 0);
    EXPECT_EQ(job.RunOnWorker(), 2);
}

TEST(QanYOneShotThread, RequestedIdealProcessorIsAppliedBeforeTheNextRun)
{
    Job job;
    ASSERT_EQ(job.Prepare(), 0);
    EXPECT_EQ(job.RunOnWorker(), 1);
    // Set between runs, while the worker already waits for the next request.
    const int32_t last = QanYGetProcessorCount() - 1;
    job.m_nRequestedIdealProcessor = last;
    EXPECT_EQ(job.RunOnWorker(), 2);
    EXPECT_EQ(job.m_IdealSeen, last);
    job.m_nRequestedIdealProcessor = 0;
    EXPECT_EQ(job.RunOnWorker(), 3);
    EXPECT_EQ(job.m_IdealSeen, 0);
    EXPECT_EQ(job.m_nCurrentIdealProcessor, 0);
}

TEST(QanYOneShotThread, DestroyingAPreparedWorkerEndsItsThread)
{
    auto* job = new Job;
    ASSERT_EQ(job->Prepare(), 0);
    delete job;

    // Also after runs, once the last result was collected.
    job = new Job;
    ASSERT_EQ(job->Prepare(), 0);
    EXPECT_EQ(job->RunOnWorker(), 1);
    delete job;
}

} // namespace
