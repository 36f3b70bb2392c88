#include "qanbasiclibs/qany/thread/QanYThreadBase.h"

#include <gtest/gtest.h>

#include <atomic>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "platform/Thread.h"
#include "platform/ThreadControl.h"

namespace {

// A thread whose body is a function; it records the order of its hooks.
class TestThread : public QanYThreadBase {
public:
    explicit TestThread(std::function<void(TestThread&)> body = {}) : m_Body(std::move(body)) {}
    ~TestThread() override { Join(); }

    void ThreadMain() override
    {
        Note("ThreadMain");
        m_StateInBody = GetState();
        if (m_Body)
            m_Body(*this);
        ++m_Runs;
    }
    void ThreadMainWithData(void* data) override
    {
        m_Data = data;
        ++m_Runs;
    }
    void OnRunEnter() override
    {
        Note("OnRunEnter");
        if (m_RequestOnEntry)
            m_nPriority.store(m_RequestOnEntry);
    }
    void OnThreadBegin() override
    {
        Note("OnThreadBegin");
        QanYThreadBase::OnThreadBegin();
    }
    void TraceName() override
    {
        if (GetState() == kStateRunning)
            Note("TraceName");
        QanYThreadBase::TraceName();
    }
    void OnThreadEnd() override
    {
        Note("OnThreadEnd");
        m_StateAtEnd = GetState();
        QanYThreadBase::OnThreadEnd();
    }
    void OnRunLeave() override { Note("OnRunLeave"); }

    std::vector<std::string> Calls()
    {
        std::lock_guard<std::mutex> g(m_CallsMutex);
        return m_Calls;
    }

    std::atomic<int> m_Runs{0};
    std::atomic<int32_t> m_StateInBody{-1};
    std::atomic<int32_t> m_StateAtEnd{-1};
    std::atomic<void*> m_Data{nullptr};
    int32_t m_RequestOnEntry = 0;

private:
    void Note(const char* what)
    {
        std::lock_guard<std::mutex> g(m_CallsMutex);
        m_Calls.push_back(what);
    }

    std::function<void(TestThread&)> m_Body;
    std::mutex m_CallsMutex;
    std::vector<std::string> m_Calls;
};

// A body that runs until released.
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

TEST(QanZThreadBase, BeginRunsTheHooksInOrderAndWaitJoins)
{
    TestThread t;
    EXPECT_EQ(t.GetState(), QanZThreadBase::kStateCreated);
    EXPECT_EQ(t.Wait(0), 0) << "a thread never begun counts as finished";
    ASSERT_EQ(t.Begin(0), 0);
    EXPECT_EQ(t.Wait(-1), 0);
    EXPECT_EQ(t.GetState(), QanZThreadBase::kStateFinished);
    EXPECT_EQ(t.m_StateInBody, QanZThreadBase::kStateRunning);
    EXPECT_EQ(t.m_StateAtEnd, QanZThreadBase::kStateFinished);
    const std::vector<std::string> expected = {"OnRunEnter", "OnThreadBegin", "TraceName",
                                               "ThreadMain", "OnThreadEnd",   "OnRunLeave"};
    EXPECT_EQ(t.Calls(), expected);
}

TEST(QanZThreadBase, ARunningThreadRefusesASecondStart)
{
    Latch latch;
    TestThread t([&](TestThread&) { latch.Hold(); });
    ASSERT_EQ(t.Begin(0), 0);
    latch.AwaitEntry();
    EXPECT_EQ(t.Wait(0), QanZThreadBase::kErrTimeOut);
    EXPECT_EQ(t.Begin(0), QanZThreadBase::kErrTimeOut);
    EXPECT_EQ(t.Begin(-1), QanZThreadBase::kErrTimeOut);
    EXPECT_EQ(t.Wait(5), QanZThreadBase::kErrTimeOut);
    EXPECT_EQ(t.GetState(), QanZThreadBase::kStateRunning);
    latch.open = true;
    EXPECT_EQ(t.Wait(-1), 0);
    EXPECT_EQ(t.m_Runs, 1);
}

TEST(QanZThreadBase, BeginWithATimeOutStartsAgainOnceTheBodyEnded)
{
    Latch latch;
    TestThread t([&](TestThread&) {
        if (t.m_Runs == 0)
            latch.Hold();
    });
    ASSERT_EQ(t.Begin(0), 0);
    latch.AwaitEntry();
    std::thread opener([&] {
        platform::sleepMs(20);
        latch.open = true;
    });
    EXPECT_EQ(t.Begin(60000), 0);
    EXPECT_EQ(t.Wait(-1), 0);
    EXPECT_EQ(t.m_Runs, 2);
    opener.join();
}

TEST(QanZThreadBase, AFastThreadIsNeverTakenForARunningOne)
{
    // The thread may end before Begin returns; its state must still read finished.
    TestThread t;
    for (int i = 0; i < 200; ++i) {
        ASSERT_EQ(t.Begin(0), 0) << i;
        ASSERT_EQ(t.Wait(-1), 0);
        ASSERT_EQ(t.GetState(), QanZThreadBase::kStateFinished) << i;
    }
    EXPECT_EQ(t.m_Runs, 200);
}

TEST(QanZThreadBase, DestroyingARunningThreadWaitsForItsBody)
{
    std::atomic<bool> ended{false};
    Latch latch;
    auto* t = new TestThread([&](TestThread&) {
        latch.Hold();
        ended = true;
    });
    ASSERT_EQ(t->Begin(0), 0);
    latch.AwaitEntry();
    std::thread opener([&] {
        platform::sleepMs(20);
        latch.open = true;
    });
    delete t;
    EXPECT_TRUE(ended);
    opener.join();
}

TEST(QanZThreadBase, AFailedStartLeavesTheThreadAsItWas)
{
    TestThread t;
    platform::ThreadHandle::failStartsForTesting(1);
    EXPECT_EQ(t.Begin(0), QanZThreadBase::kErrNotCreated);
    EXPECT_EQ(t.GetState(), QanZThreadBase::kStateCreated);
    EXPECT_EQ(t.Wait(0), 0) << "the run lock was given back";
    EXPECT_EQ(t.Suspend(), -1);
    ASSERT_EQ(t.Begin(0), 0);
    EXPECT_EQ(t.Wait(-1), 0);
    EXPECT_EQ(t.m_Runs, 1);
}

TEST(QanZThreadBase, BeginWithDataHandsThePointerToTheThread)
{
    TestThread t;
    int payload = 7;
    ASSERT_EQ(t.BeginWithData(&payload, 0), 0);
    EXPECT_EQ(t.Wait(-1), 0);
    EXPECT_EQ(t.m_Data, &payload);
    EXPECT_EQ(t.m_Runs, 1);
}

TEST(QanZThreadBase, StackStaggerMovesEachCallerByTheStep)
{
    // Two calls from one frame: the second reserve is the first plus the step, modulo
    // 64 KiB in 16-byte units.
    const int32_t first = QanZThreadBase::GetStackStagger(QanZThreadBase::kStackStaggerStep);
    const int32_t second = QanZThreadBase::GetStackStagger(QanZThreadBase::kStackStaggerStep);
    int32_t expected = (first + QanZThreadBase::kStackStaggerStep) & 0xFFF0;
    if (expected == 0)
        expected = 16;
    EXPECT_EQ(second, expected);
    EXPECT_GE(first, 16);
    EXPECT_LE(first, 65520);
    EXPECT_EQ(first % 16, 0);
}

TEST(QanZThreadBase, MainThreadIsWhatWasRecorded)
{
    std::thread other([] { QanZThreadBase::RecordMainThreadID(); });
    other.join();
    EXPECT_NE(QanZThreadBase::GetMainThreadID(), 0u);
    EXPECT_FALSE(QanZThreadBase::IsMainThread());
    QanZThreadBase::RecordMainThreadID();
    EXPECT_TRUE(QanZThreadBase::IsMainThread());
    EXPECT_EQ(QanZThreadBase::GetMainThreadID(), QanZThreadBase::GetCurrentThreadID());
}

TEST(QanYThreadBase, PrioritySetBeforeBeginIsUsedAtCreation)
{
    std::atomic<int32_t> seen{99};
    TestThread t([&](TestThread&) { seen = platform::threadPriority(0); });
    EXPECT_EQ(t.SetPriority(12), 0);
    ASSERT_EQ(t.Begin(0), 0);
    t.Wait(-1);
    EXPECT_EQ(seen, platform::kPriorityBelowNormal);
    EXPECT_EQ(t.m_nAppliedPriority, 12);
}

TEST(QanYThreadBase, PriorityChangedBeforeTheBodyIsAppliedByOnThreadBegin)
{
    std::atomic<int32_t> seen{99};
    TestThread t([&](TestThread&) { seen = platform::threadPriority(0); });
    t.m_RequestOnEntry = 11;
    ASSERT_EQ(t.Begin(0), 0);
    t.Wait(-1);
    EXPECT_EQ(t.m_nAppliedPriority, 13);
    EXPECT_EQ(seen, platform::kPriorityLowest);
}

TEST(QanYThreadBase, PriorityOfARunningThreadChangesAtOnce)
{
    Latch latch;
    TestThread t([&](TestThread&) { latch.Hold(); });
    ASSERT_EQ(t.Begin(0), 0);
    latch.AwaitEntry();
    EXPECT_EQ(t.SetPriority(10), 0);
    EXPECT_EQ(platform::threadPriority(t.GetThreadID()), platform::kPriorityIdle);
    latch.open = true;
    t.Wait(-1);
    EXPECT_EQ(t.GetThreadID(), 0u);
}

TEST(QanYThreadBase, SuspendHoldsTheThreadAtItsNextGate)
{
    std::atomic<bool> quit{false};
    std::atomic<int64_t> steps{0};
    TestThread t([&](TestThread&) {
        while (!quit) {
            platform::SuspendGate::passCurrent();
            ++steps;
        }
    });
    EXPECT_EQ(t.Suspend(), -1) << "no thread yet";
    ASSERT_EQ(t.Begin(0), 0);
    while (steps == 0)
        platform::sleepMs(1);
    EXPECT_EQ(t.Suspend(), 0);
    while (t.GetSuspendGate().waitingCount() == 0)
        platform::sleepMs(1);
    const int64_t held = steps;
    platform::sleepMs(5);
    EXPECT_EQ(steps, held);
    EXPECT_EQ(t.Resume(), 0);
    while (steps < held + 10)
        platform::sleepMs(1);
    // A suspended thread still ends when its object is destroyed.
    EXPECT_EQ(t.Suspend(), 0);
    while (t.GetSuspendGate().waitingCount() == 0)
        platform::sleepMs(1);
    quit = true;
}

TEST(QanYThreadBase, NamesTheThreadWhileNamingIsOn)
{
    QanYSetThreadNaming(true);
    const std::string ownName = platform::threadName(0);
    Latch latch;
    std::atomic<bool> renamed{false};
    std::string inBody;
    TestThread t([&](TestThread&) {
        inBody = platform::threadName(0);
        latch.Hold();
    });
    t.SetName("worker-one");
    ASSERT_EQ(t.Begin(0), 0);
    latch.AwaitEntry();
    // Renaming from outside names the object's thread, not the caller.
    t.SetName("worker-two");
    EXPECT_EQ(platform::threadName(t.GetThreadID()), "worker-two");
    EXPECT_EQ(platform::threadName(0), ownName);
    latch.open = true;
    t.Wait(-1);
    EXPECT_EQ(inBody, "worker-one");
    EXPECT_TRUE(t.m_Name == "worker-two");

    QanYSetThreadNaming(false);
    std::string unnamed;
    TestThread quiet([&](TestThread&) { unnamed = platform::threadName(0); });
    quiet.SetName("never-shown");
    ASSERT_EQ(quiet.Begin(0), 0);
    quiet.Wait(-1);
    EXPECT_NE(unnamed, "never-shown");
    (void)renamed;
}

TEST(QanYThreadBase, ApartmentIsEnteredForTheThreadsLife)
{
    std::atomic<int32_t> depth{-1};
    TestThread t([&](TestThread&) { depth = platform::apartmentDepth(); });
    t.m_nUseCOM = 1;
    ASSERT_EQ(t.Begin(0), 0);
    t.Wait(-1);
    EXPECT_EQ(depth, 1);
}

TEST(QanYThreadHelpers, PriorityCodesMapToSystemValues)
{
    struct Case {
        int32_t code;
        int32_t value;
        int16_t current;
        int16_t process;
    };
    const Case cases[] = {
        {0, 0, 1, 1},     {10, -15, 0, 0},  {11, -2, 0, -1}, {12, -1, 0, 0}, {13, 0, 0, 0},
        {14, 1, 0, 0},    {15, 2, 0, 0},    {16, 15, 0, 0},  {9, 0, -1, -1},  {17, 0, -1, -1},
        {-1, 0, -1, -1},
    };
    for (const Case& c : cases)
        EXPECT_EQ(QanYThreadPriorityValue(c.code), c.value) << c.code;
    // The setters change the caller: run each on a fresh thread. Process classes are
    // only tried where they leave the test process as it was.
    for (const Case& c : cases) {
        std::thread([&c] { EXPECT_EQ(QanYSetCurrentThreadPriority(c.code), c.current) << c.code; }).join();
        if (c.process != 0 || c.code == 13) {
            EXPECT_EQ(QanYSetProcessPriority(c.code), c.process) << c.code;
        }
    }
    std::thread([] {
        EXPECT_EQ(QanYSetCurrentThreadPriority(11), 0);
        EXPECT_EQ(platform::threadPriority(0), platform::kPriorityLowest);
    }).join();
}

TEST(QanYThreadHelpers, TimerPeriodIsRaisedOnce)
{
    ASSERT_EQ(QanYGetTimerPeriod(), 0u);
    EXPECT_EQ(QanYEndTimerPeriod(), -1);
    EXPECT_EQ(QanYBeginTimerPeriod(), 0);
    const uint32_t period = QanYGetTimerPeriod();
    EXPECT_GE(period, 1u);
    EXPECT_EQ(QanYBeginTimerPeriod(), -1);
    EXPECT_EQ(QanYGetTimerPeriod(), period);
    EXPECT_EQ(QanYEndTimerPeriod(), 0);
    EXPECT_EQ(QanYGetTimerPeriod(), 0u);
    EXPECT_EQ(QanYEndTimerPeriod(), -1);
}

TEST(QanYThreadHelpers, ProcessorFacts)
{
    EXPECT_EQ(QanYGetProcessorCount(), platform::processorCount());
    const int32_t apic = QanYGetApicId();
    EXPECT_GE(apic, -1);
    EXPECT_LE(apic, 255);
    std::thread([] {
        EXPECT_EQ(QanYSetIdealProcessor(-1), -1);
        EXPECT_EQ(QanYSetIdealProcessor(QanYGetProcessorCount()), -1);
        EXPECT_EQ(QanYSetIdealProcessor(0), 0);
        EXPECT_EQ(QanYGetIdealProcessor(), 0);
    }).join();
}

TEST(QanYThreadHelpers, NameEqualityIgnoresCase)
{
    struct Case {
        const char* a;
        const char* b;
        bool equal;
    };
    const Case cases[] = {
        {"ThreadService", "threadservice", true},
        {"ThreadService", "ThreadService ", false},
        {"", "", true},
        {nullptr, nullptr, true},
        {"a", nullptr, false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(QanYThreadNameEqual(c.a, c.b), c.equal) << (c.a ? c.a : "(null)");
}

} // namespace
