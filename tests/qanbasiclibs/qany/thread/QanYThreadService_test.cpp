#include "qanbasiclibs/qany/thread/QanYThreadService.h"

#include <gtest/gtest.h>

#include <atomic>
#include <mutex>
#include <thread>
#include <vector>

#include "platform/Thread.h"
#include "qanbasiclibs/qanz/core/QanZDebug.h"

namespace {

using JobHolder = QanZThreadService::JobHolder;

struct Latch {
    std::atomic<bool> open{false};
    std::atomic<int> entered{0};
    void Hold()
    {
        ++entered;
        while (!open)
            platform::sleepMs(1);
    }
    void AwaitEntries(int n) const
    {
        while (entered < n)
            platform::sleepMs(1);
    }
};

// A job of its own class: counts its runs, may hold on a latch, records its order.
class TestJob : public QanZThreadServiceJob {
public:
    explicit TestJob(int16_t answer = 0, Latch* latch = nullptr) : m_Answer(answer), m_Latch(latch) {}
    int16_t Run() override
    {
        m_SawWorker = m_pWorker != nullptr;
        ++m_Runs;
        if (m_Order) {
            std::lock_guard<std::mutex> g(*m_OrderMutex);
            m_Order->push_back(m_Answer);
        }
        if (m_Latch)
            m_Latch->Hold();
        return m_Answer;
    }

    int16_t m_Answer;
    Latch* m_Latch;
    std::atomic<int> m_Runs{0};
    std::atomic<bool> m_SawWorker{false};
    std::vector<int16_t>* m_Order = nullptr;
    std::mutex* m_OrderMutex = nullptr;
};

JobHolder Hold(QanZThreadServiceJob* job)
{
    JobHolder h;
    h.Set(job, sizeof(*job));
    return h;
}

TestJob* As(const JobHolder& h)
{
    return static_cast<TestJob*>(h.Get());
}

// Pool sizes are computed from a processor count the test chooses.
class ThreadService : public ::testing::Test {
protected:
    void TearDown() override { QanYThreadService::SetProcessorCountForTesting(INT32_MIN); }

    static int32_t Started(QanYThreadService& s)
    {
        QanZSemaphoreX::ScopedExLock g(&s.m_Lock, QANZ_HERE);
        return s.m_nStarted;
    }
};

TEST_F(ThreadService, StartSizesThePoolByTheProcessorCount)
{
    struct Case {
        const char* name;
        int32_t processors, maxThreads;
        int32_t cpu, capacity, resident, limit0, limit1;
    };
    const Case cases[] = {
        {"four processors, default size", 4, 0, 4, 8, 5, 7, 4},
        {"resident count wins over a small request", 2, 1, 2, 3, 3, 2, 2},
        {"no processor count counts as two", 0, 1, 2, 3, 3, 2, 2},
        {"a large request", 2, 20, 2, 20, 3, 19, 2},
    };
    for (const Case& c : cases) {
        QanYThreadService::SetProcessorCountForTesting(c.processors);
        QanYThreadService s;
        EXPECT_EQ(s.m_bStop, 1) << c.name;
        ASSERT_EQ(s.Start(c.maxThreads), 0) << c.name;
        EXPECT_EQ(s.Start(c.maxThreads), -1) << c.name;
        EXPECT_EQ(s.m_nCPU, c.cpu) << c.name;
        EXPECT_EQ(s.m_Threads.GetCount(), c.capacity) << c.name;
        EXPECT_EQ(s.m_nResident, c.resident) << c.name;
        EXPECT_EQ(Started(s), c.resident) << c.name;
        const int32_t limits[] = {c.limit0, c.limit1, 1, 1};
        for (int k = 0; k < 4; ++k)
            EXPECT_EQ(s.m_nLimit[k], limits[k]) << c.name << " kind " << k;
        EXPECT_EQ(s.m_bStop, 0) << c.name;
        EXPECT_EQ(s.Stop(), 0) << c.name;
        EXPECT_EQ(s.Stop(), -1) << c.name;
        EXPECT_EQ(Started(s), 0) << c.name;
    }
}

TEST_F(ThreadService, WorkersCarryTheirNames)
{
    QanYThreadService::SetProcessorCountForTesting(1);
    QanYThreadService s;
    ASSERT_EQ(s.Start(0), 0);
    EXPECT_TRUE(s.m_Threads.m_Data[0].m_Name == "QanYThreadService[ThreadPool]");
    s.Stop();
    s.m_WorkerName = "render";
    ASSERT_EQ(s.Start(0), 0);
    EXPECT_TRUE(s.m_Threads.m_Data[0].m_Name == "render");
    EXPECT_TRUE(s.m_Threads.m_Data[1].m_Name == "render");
    s.Stop();
}

TEST_F(ThreadService, RefusesWhatItCannotQueue)
{
    QanYThreadService s;
    JobHolder job = Hold(new TestJob(1));
    EXPECT_EQ(s.AddJob(job, 0, 0, -1), -1) << "not started";
    EXPECT_EQ(s.DelJob(job), -1);
    EXPECT_EQ(s.AddJobFunc(nullptr, [](void*, int32_t) -> int16_t { return 0; }, nullptr, 0, 0, 0, -1), -1);
    EXPECT_EQ(s.SuspendAll(), -1);
    EXPECT_EQ(s.ResumeAll(), -1);
    s.DelAllJobs();
    ASSERT_EQ(s.Start(2), 0);

    struct Case {
        const char* name;
        int32_t kind;
        int64_t period;
    };
    const Case bad[] = {
        {"periodic without a period", 2, -1},
        {"a period on kind 0", 0, 0},
        {"a period on kind 3", 3, 1000},
        {"kind 4 does not exist", 4, -1},
        {"negative kind", -1, -1},
    };
    for (const Case& c : bad)
        EXPECT_EQ(s.AddJob(job, c.kind, 0, c.period), -1) << c.name;
    EXPECT_EQ(s.AddJob(JobHolder(), 0, 0, -1), -1) << "empty holder";
    EXPECT_EQ(s.AddJobFunc(nullptr, nullptr, nullptr, 0, 0, 0, -1), -1) << "no function";
    EXPECT_EQ(s.GetWaitingCount(), 0);
    EXPECT_EQ(job->Wait(0), -1) << "nothing was queued";

    const int32_t limits[][2] = {{0, 1}, {4, 1}, {1, 0}, {2, -3}};
    for (const auto& l : limits)
        EXPECT_EQ(s.SetKindLimit(l[0], l[1]), -1) << l[0] << " " << l[1];
    EXPECT_EQ(s.SetKindLimit(3, 2), 0);
    EXPECT_EQ(s.m_nLimit[3], 2);
    EXPECT_EQ(s.Stop(), 0);
    EXPECT_EQ(s.AddJob(job, 0, 0, -1), -1) << "stopped";
}

int16_t Triple(void* data, int32_t param)
{
    static_cast<std::atomic<int>*>(data)->fetch_add(1);
    return static_cast<int16_t>(param * 3);
}

TEST_F(ThreadService, FunctionJobsRunAndAnswerTheirResults)
{
    QanYThreadService s;
    ASSERT_EQ(s.Start(0), 0);
    std::atomic<int> calls{0};
    const int kJobs = 200;
    std::vector<JobHolder> jobs(kJobs);
    for (int i = 0; i < kJobs; ++i)
        ASSERT_EQ(s.AddJobFunc(&jobs[i], Triple, &calls, i, i % 2, 0, -1), 0) << i;
    for (int i = 0; i < kJobs; ++i) {
        ASSERT_NE(jobs[i].Get(), nullptr);
        EXPECT_EQ(jobs[i]->GetSubThreadResult(-1), i * 3) << i;
        EXPECT_EQ(jobs[i]->m_nParam, i);
    }
    EXPECT_EQ(calls, kJobs);
    EXPECT_EQ(s.GetWaitingCount(), 0);
    EXPECT_EQ(s.Stop(), 0);
}

// Once Wait says a job has run, its owner may queue it again at once (or delete it):
// the worker that ran it must not touch it any more.
TEST_F(ThreadService, AJobIsFreeOnceWaitSaysItHasRun)
{
    QanYThreadService s;
    ASSERT_EQ(s.Start(0), 0);
    JobHolder job = Hold(new TestJob(5));
    for (int i = 0; i < 300; ++i) {
        ASSERT_EQ(s.AddJob(job, 0, 0, -1), 0) << i;
        ASSERT_EQ(job->GetSubThreadResult(-1), 5) << i;
        EXPECT_EQ(job->m_pWorker, nullptr) << i;
    }
    EXPECT_EQ(As(job)->m_Runs, 300);
    EXPECT_TRUE(As(job)->m_SawWorker);
    EXPECT_EQ(s.Stop(), 0);
}

TEST_F(ThreadService, TheSmallestPriorityOfAKindRunsFirstEarliestAmongEquals)
{
    QanYThreadService s;
    ASSERT_EQ(s.Start(0), 0);
    ASSERT_EQ(s.SetKindLimit(1, 1), 0);
    Latch gate;
    JobHolder blocker = Hold(new TestJob(0, &gate));
    ASSERT_EQ(s.AddJob(blocker, 1, 0, -1), 0);
    gate.AwaitEntries(1);

    std::vector<int16_t> order;
    std::mutex orderMutex;
    const int32_t priorities[] = {5, 1, 1};
    std::vector<JobHolder> jobs;
    for (int i = 0; i < 3; ++i) {
        auto* job = new TestJob(static_cast<int16_t>(i + 1));
        job->m_Order = &order;
        job->m_OrderMutex = &orderMutex;
        jobs.push_back(Hold(job));
        ASSERT_EQ(s.AddJob(jobs.back(), 1, priorities[i], -1), 0);
    }
    EXPECT_EQ(s.GetWaitingCount(), 3);
    EXPECT_EQ(s.GetRunningCount(), 1);
    gate.open = true;
    for (JobHolder& j : jobs)
        EXPECT_EQ(j->Wait(-1), 0);
    const std::vector<int16_t> expected = {2, 3, 1};
    EXPECT_EQ(order, expected);
    EXPECT_TRUE(As(jobs[0])->m_SawWorker) << "the service tells the job its worker";
    s.Stop();
}

TEST_F(ThreadService, WaitTimesOutWhileTheJobRunsAndDelJobLeavesItAlone)
{
    QanYThreadService s;
    ASSERT_EQ(s.Start(0), 0);
    Latch gate;
    JobHolder job = Hold(new TestJob(9, &gate));
    ASSERT_EQ(s.AddJob(job, 0, 0, -1), 0);
    gate.AwaitEntries(1);
    EXPECT_EQ(job->Wait(0), QanZThreadServiceJob::kErrTimeOut);
    EXPECT_EQ(job->Wait(30), QanZThreadServiceJob::kErrTimeOut);
    EXPECT_EQ(s.DelJob(job), -1) << "a running job is not in the queue";
    EXPECT_EQ(s.GetRunningCount(), 1);
    gate.open = true;
    EXPECT_EQ(job->GetSubThreadResult(-1), 9);
    EXPECT_EQ(s.DelJob(job), -1) << "nor a finished one";
    s.Stop();
}

TEST_F(ThreadService, DelJobAndDelAllJobsCancelWaitingJobs)
{
    QanYThreadService s;
    ASSERT_EQ(s.Start(0), 0);
    Latch gate;
    JobHolder blocker = Hold(new TestJob(0, &gate));
    ASSERT_EQ(s.AddJob(blocker, 3, 0, -1), 0);
    gate.AwaitEntries(1);
    std::vector<JobHolder> jobs;
    for (int i = 0; i < 6; ++i) {
        jobs.push_back(Hold(new TestJob(static_cast<int16_t>(i))));
        ASSERT_EQ(s.AddJob(jobs.back(), 3, 0, -1), 0);
    }
    EXPECT_EQ(s.DelJob(jobs[0]), 0);
    EXPECT_EQ(jobs[0]->Wait(-1), -1);
    EXPECT_EQ(s.DelJob(jobs[0]), -1) << "already gone";
    EXPECT_EQ(s.GetWaitingCount(), 5);
    s.DelAllJobs();
    EXPECT_EQ(s.GetWaitingCount(), 0);
    for (JobHolder& j : jobs) {
        EXPECT_EQ(j->Wait(-1), -1);
        EXPECT_EQ(As(j)->m_Runs, 0);
    }
    gate.open = true;
    EXPECT_EQ(blocker->Wait(-1), 0);
    // A cancelled job may be queued again.
    EXPECT_EQ(s.AddJob(jobs[2], 0, 0, -1), 0);
    EXPECT_EQ(jobs[2]->GetSubThreadResult(-1), 2);
    s.Stop();
}

TEST_F(ThreadService, APeriodicJobRunsOnlyWhileThePoolIsIdle)
{
    QanYThreadService s;
    ASSERT_EQ(s.Start(0), 0);
    JobHolder periodic = Hold(new TestJob(5));
    ASSERT_EQ(s.AddJob(periodic, 2, 0, 1000000), 0);
    // It runs in the first pass, then stays queued for its next period.
    EXPECT_EQ(periodic->GetSubThreadResult(-1), 5);
    EXPECT_EQ(s.GetWaitingCount(), 1);
    EXPECT_EQ(periodic->Wait(0), 0);

    // With period 0 it runs in every idle pass, but not while another job runs.
    JobHolder often = Hold(new TestJob(6));
    ASSERT_EQ(s.AddJob(often, 2, 0, 0), 0);
    while (As(often)->m_Runs < 2)
        platform::sleepMs(1);
    Latch gate;
    JobHolder busy = Hold(new TestJob(0, &gate));
    ASSERT_EQ(s.AddJob(busy, 0, 0, -1), 0);
    gate.AwaitEntries(1);
    // A periodic run that began before the busy job does not count.
    while (As(often)->m_RunLock.GetLockWord() != 0)
        platform::sleepMs(1);
    const int runs = As(often)->m_Runs;
    for (int i = 0; i < 4; ++i)
        s.m_WakeLock.Release();
    platform::sleepMs(300);
    EXPECT_EQ(As(often)->m_Runs, runs);
    gate.open = true;
    while (As(often)->m_Runs == runs)
        platform::sleepMs(1);

    EXPECT_EQ(s.DelJob(often), 0);
    EXPECT_EQ(often->Wait(-1), -1) << "a cancelled periodic job reports that it did not run";
    EXPECT_EQ(s.DelJob(periodic), 0);
    EXPECT_EQ(s.GetWaitingCount(), 0);
    s.Stop();
}

// A periodic job that needs the service during its run.
class QueueingJob : public QanZThreadServiceJob {
public:
    int16_t Run() override
    {
        if (m_Runs++ == 0) {
            m_Latch->Hold();
            m_Inner = Hold(new TestJob(11));
            m_Added = m_Service->AddJob(m_Inner, 0, 0, -1);
        }
        return 0;
    }
    QanYThreadService* m_Service = nullptr;
    Latch* m_Latch = nullptr;
    std::atomic<int> m_Runs{0};
    JobHolder m_Inner;
    std::atomic<int16_t> m_Added{99};
};

TEST_F(ThreadService, CancellingARunningPeriodicJobWaitsOutsideTheServiceLock)
{
    QanYThreadService s;
    ASSERT_EQ(s.Start(0), 0);
    Latch gate;
    auto* job = new QueueingJob;
    job->m_Service = &s;
    job->m_Latch = &gate;
    JobHolder periodic = Hold(job);
    ASSERT_EQ(s.AddJob(periodic, 2, 0, 0), 0);
    gate.AwaitEntries(1);

    std::atomic<int16_t> cancelled{99};
    std::thread canceller([&] { cancelled = s.DelJob(periodic); });
    while (job->m_RunLock.GetOtherSleepers() + job->m_RunLock.GetMainSleepers() == 0)
        platform::sleepMs(1);
    // The canceller waits for the run; the service stays usable meanwhile.
    ASSERT_TRUE(s.m_Lock.ExLockWait(10000, QANZ_HERE));
    s.m_Lock.ExUnlock();
    EXPECT_EQ(s.GetWaitingCount(), 0) << "the record already left the queue";
    EXPECT_EQ(cancelled, 99);
    gate.open = true;
    canceller.join();
    EXPECT_EQ(cancelled, 0);
    EXPECT_EQ(job->m_Added, 0) << "the job could queue work from inside its run";
    EXPECT_EQ(periodic->Wait(-1), -1);
    EXPECT_EQ(job->m_Inner->GetSubThreadResult(-1), 11);
    EXPECT_EQ(job->m_Runs, 1);
    s.Stop();
}

TEST_F(ThreadService, StopCancelsWaitingJobsAndJoinsEveryWorker)
{
    QanYThreadService s;
    ASSERT_EQ(s.Start(0), 0);
    Latch gate;
    JobHolder running = Hold(new TestJob(3, &gate));
    ASSERT_EQ(s.AddJob(running, 3, 0, -1), 0);
    gate.AwaitEntries(1);
    std::vector<JobHolder> waiting;
    for (int i = 0; i < 5; ++i) {
        waiting.push_back(Hold(new TestJob(static_cast<int16_t>(i))));
        ASSERT_EQ(s.AddJob(waiting.back(), 3, 0, -1), 0);
    }
    std::thread opener([&] {
        platform::sleepMs(20);
        gate.open = true;
    });
    EXPECT_EQ(s.Stop(), 0);
    opener.join();
    EXPECT_EQ(running->GetSubThreadResult(0), 3) << "the running job was let finish";
    for (JobHolder& j : waiting)
        EXPECT_EQ(j->Wait(0), -1);
    EXPECT_EQ(s.m_Threads.GetCount(), 0) << "workers are gone";
    EXPECT_EQ(s.AddJob(waiting[0], 0, 0, -1), -1);
    // A stopped pool starts again.
    ASSERT_EQ(s.Start(0), 0);
    EXPECT_EQ(s.AddJob(waiting[0], 0, 0, -1), 0);
    EXPECT_EQ(waiting[0]->GetSubThreadResult(-1), 0);
    EXPECT_EQ(s.Stop(), 0);
}

TEST_F(ThreadService, SurplusWorkersStartForABacklogAndRetireFromTheEnd)
{
    QanYThreadService::SetProcessorCountForTesting(4);
    QanYThreadService s;
    ASSERT_EQ(s.Start(8), 0);
    ASSERT_EQ(Started(s), 5);
    std::vector<JobHolder> jobs;
    {
        // Holding the service lock keeps the five idle workers from taking any job
        // while the ten are queued at once.
        QanZSemaphoreX::ScopedExLock g(&s.m_Lock, QANZ_HERE);
        for (int i = 0; i < 10; ++i) {
            jobs.push_back(Hold(new TestJob(static_cast<int16_t>(i))));
            ASSERT_EQ(s.AddJob(jobs.back(), 0, 0, -1), 0);
        }
        EXPECT_EQ(s.m_nStarted, 8);
    }
    for (int i = 0; i < 10; ++i)
        EXPECT_EQ(jobs[i]->GetSubThreadResult(-1), i);
    while (Started(s) > 5) {
        s.m_WakeLock.Release();
        platform::sleepMs(5);
    }
    for (int i = 0; i < 8; ++i) {
        const int32_t state = s.m_Threads.m_Data[i].GetState();
        if (i < 5) {
            // A kept worker is alive; one the scheduler has not run yet is still
            // in its started state.
            EXPECT_TRUE(state == QanZThreadBase::kStateStarted || state == QanZThreadBase::kStateRunning) << i;
        } else {
            EXPECT_EQ(s.m_Threads.m_Data[i].Wait(-1), 0);
            EXPECT_EQ(s.m_Threads.m_Data[i].GetState(), QanZThreadBase::kStateFinished) << i;
        }
    }
    EXPECT_EQ(s.Stop(), 0);
}

TEST_F(ThreadService, SuspendAllPausesTheWorkersBetweenJobs)
{
    QanYThreadService::SetProcessorCountForTesting(2);
    QanYThreadService s;
    ASSERT_EQ(s.Start(0), 0);
    ASSERT_EQ(s.SuspendAll(), 0);
    const int32_t started = Started(s);
    auto allHeld = [&] {
        for (int32_t i = 0; i < started; ++i)
            if (s.m_Threads.m_Data[i].GetSuspendGate().waitingCount() == 0)
                return false;
        return true;
    };
    while (!allHeld()) {
        s.m_WakeLock.Release();
        platform::sleepMs(1);
    }
    JobHolder job = Hold(new TestJob(4));
    ASSERT_EQ(s.AddJob(job, 0, 0, -1), 0);
    platform::sleepMs(50);
    EXPECT_EQ(As(job)->m_Runs, 0);
    EXPECT_EQ(job->Wait(0), QanZThreadServiceJob::kErrTimeOut);
    ASSERT_EQ(s.ResumeAll(), 0);
    EXPECT_EQ(job->GetSubThreadResult(-1), 4);

    // A paused pool still stops.
    ASSERT_EQ(s.SuspendAll(), 0);
    EXPECT_EQ(s.Stop(), 0);
}

TEST_F(ThreadService, ManyJobsOfAllKindsWithCancellations)
{
    QanYThreadService s;
    ASSERT_EQ(s.Start(0), 0);
    std::atomic<int> calls{0};
    const int kJobs = 128;
    std::vector<JobHolder> jobs(kJobs);
    for (int i = 0; i < kJobs; ++i)
        ASSERT_EQ(s.AddJobFunc(&jobs[i], Triple, &calls, i, i <= 96 ? 1 : (i % 2 ? 0 : 3), 0, -1), 0);
    int ran = 0;
    int cancelled = 0;
    for (int i = 0; i < kJobs; ++i) {
        const int16_t r = jobs[i]->Wait(-1);
        if (r == 0) {
            EXPECT_EQ(jobs[i]->m_nResult, static_cast<int16_t>(i * 3));
            ++ran;
        } else {
            EXPECT_EQ(r, -1);
            ++cancelled;
        }
        if (i > 64) {
            for (int k = 64; k < kJobs; k += 2)
                s.DelJob(jobs[k]);
        }
    }
    EXPECT_EQ(ran + cancelled, kJobs);
    EXPECT_EQ(calls, ran);
    EXPECT_EQ(s.Stop(), 0);
}

int16_t AddTo(int64_t* sum, int32_t param)
{
    static std::mutex m;
    std::lock_guard<std::mutex> g(m);
    *sum += param;
    return static_cast<int16_t>(param);
}

TEST_F(ThreadService, StaticEntryPointsWorkOnTheProcessWideService)
{
    ASSERT_EQ(QanZThreadService::s_spService.Get(), nullptr);
    int total = 0;
    QanZDebug::GetAssertCount(&total);
    const int before = total;
    JobHolder out;
    int64_t sum = 0;
    JobHolder own = Hold(new TestJob(8));
    EXPECT_EQ(QanZThreadService::InsJob(&out, Triple, &sum, 1), -1);
    EXPECT_EQ(QanZThreadService::InsJobT(&out, AddTo, &sum, 1), -1);
    EXPECT_EQ(QanZThreadService::InsJobObj(own), -1);
    EXPECT_EQ(QanZThreadService::DelJobObj(own), -1);
    QanZDebug::GetAssertCount(&total);
    EXPECT_EQ(total, before) << "without a service nothing is touched";
    EXPECT_EQ(out.Get(), nullptr);

    auto* service = new QanYThreadService;
    QanZThreadService::s_spService.Set(service, sizeof(QanYThreadService));
    ASSERT_EQ(service->Start(0), 0);

    std::atomic<int> calls{0};
    EXPECT_EQ(QanZThreadService::InsJob(&out, Triple, &calls, 5), 0);
    QanZDebug::GetAssertCount(&total);
    EXPECT_EQ(total, before + 1) << "the untyped form with data is reported";
    EXPECT_EQ(out->GetSubThreadResult(-1), 15);

    JobHolder typed;
    EXPECT_EQ(QanZThreadService::InsJobT(&typed, AddTo, &sum, 40), 0);
    EXPECT_EQ(typed->GetSubThreadResult(-1), 40);
    EXPECT_EQ(sum, 40);
    QanZDebug::GetAssertCount(&total);
    EXPECT_EQ(total, before + 1);

    EXPECT_EQ(QanZThreadService::InsJobObj(own), 0);
    EXPECT_EQ(own->GetSubThreadResult(-1), 8);

    Latch gate;
    JobHolder blocker = Hold(new TestJob(0, &gate));
    ASSERT_EQ(QanZThreadService::InsJobObj(blocker, 3), 0);
    gate.AwaitEntries(1);
    JobHolder waiting = Hold(new TestJob(1));
    ASSERT_EQ(QanZThreadService::InsJobObj(waiting, 3), 0);
    EXPECT_EQ(QanZThreadService::DelJobObj(waiting), 0);
    EXPECT_EQ(waiting->Wait(-1), -1);
    gate.open = true;
    EXPECT_EQ(blocker->Wait(-1), 0);

    EXPECT_EQ(service->Stop(), 0);
    QanZThreadService::s_spService.Set(nullptr, 0);
}

} // namespace
