#include "platform/ThreadControl.h"

#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <thread>

#include "platform/Cpu.h"
#include "platform/Thread.h"

namespace {

// Runs fn on a fresh thread, so that lowering its priority cannot affect later tests.
template <class Fn>
void OnFreshThread(Fn fn)
{
    std::thread t(fn);
    t.join();
}

TEST(PlatformThreadControl, LoweringTakesEffectRaisingFallsBackToNormal)
{
    struct Case {
        const char* name;
        int32_t value;
        bool raise;
    };
    const Case cases[] = {
        {"idle", platform::kPriorityIdle, false},
        {"lowest", platform::kPriorityLowest, false},
        {"below normal", platform::kPriorityBelowNormal, false},
        {"normal", platform::kPriorityNormal, false},
        {"above normal", platform::kPriorityAboveNormal, true},
        {"highest", platform::kPriorityHighest, true},
        {"time critical", platform::kPriorityTimeCritical, true},
    };
    for (const Case& c : cases) {
        OnFreshThread([&c] {
            const bool applied = platform::setThreadPriority(0, c.value);
            const int32_t now = platform::threadPriority(0);
            if (!c.raise) {
                EXPECT_TRUE(applied) << c.name;
                EXPECT_EQ(now, c.value) << c.name;
            } else if (applied) {
                EXPECT_EQ(now, c.value) << c.name;
            } else {
                EXPECT_EQ(now, platform::kPriorityNormal) << c.name;
            }
        });
    }
}

TEST(PlatformThreadControl, PriorityOfAnotherThreadByItsId)
{
    std::atomic<uint32_t> tid{0};
    std::atomic<bool> done{false};
    std::thread t([&] {
        tid = platform::currentThreadId();
        while (!done)
            platform::sleepMs(1);
    });
    while (tid == 0)
        platform::sleepMs(1);
    EXPECT_TRUE(platform::setThreadPriority(tid, platform::kPriorityBelowNormal));
    EXPECT_EQ(platform::threadPriority(tid), platform::kPriorityBelowNormal);
    EXPECT_TRUE(platform::setThreadPriority(tid, platform::kPriorityIdle));
    EXPECT_EQ(platform::threadPriority(tid), platform::kPriorityIdle);
    done = true;
    t.join();
}

TEST(PlatformThreadControl, NamesAreCutTo15BytesAtACharacterBoundary)
{
    struct Case {
        const char* name;
        const char* shown;
    };
    const Case cases[] = {
        {"worker", "worker"},
        {"QanYThreadService[ThreadPool]", "QanYThreadServi"},
        // 14 ASCII bytes and a three-byte character: the character does not fit.
        {"abcdefghijklmn\xe3\x81\x82", "abcdefghijklmn"},
        {"", ""},
    };
    for (const Case& c : cases) {
        OnFreshThread([&c] {
            EXPECT_TRUE(platform::setThreadName(0, c.name));
            EXPECT_EQ(platform::threadName(0), c.shown);
        });
    }
}

TEST(PlatformThreadControl, NamesAnotherThreadByItsId)
{
    std::atomic<uint32_t> tid{0};
    std::atomic<bool> done{false};
    std::thread t([&] {
        tid = platform::currentThreadId();
        while (!done)
            platform::sleepMs(1);
    });
    while (tid == 0)
        platform::sleepMs(1);
    EXPECT_TRUE(platform::setThreadName(tid, "named from far"));
    EXPECT_EQ(platform::threadName(tid), "named from far");
    done = true;
    t.join();
}

TEST(PlatformThreadControl, IdealProcessorIsKeptPerThread)
{
    OnFreshThread([] {
        EXPECT_FALSE(platform::setCurrentIdealProcessor(-1));
        EXPECT_FALSE(platform::setCurrentIdealProcessor(platform::processorCount()));
        const int32_t last = platform::processorCount() - 1;
        EXPECT_TRUE(platform::setCurrentIdealProcessor(last));
        EXPECT_EQ(platform::currentIdealProcessor(), last);
        OnFreshThread([] {
            // Without one set, a thread keeps the first answer wherever it moves.
            const int32_t other = platform::currentIdealProcessor();
            EXPECT_GE(other, 0);
            EXPECT_LT(other, platform::processorCount());
            for (int i = 0; i < 50; ++i) {
                platform::yieldThread();
                ASSERT_EQ(platform::currentIdealProcessor(), other);
            }
        });
    });
}

TEST(PlatformThreadControl, TimerPeriodsAndApartmentsKeepTheirCount)
{
    EXPECT_GE(platform::timerMinimumPeriodMs(), 1u);
    const int32_t before = platform::timerPeriodsInForce();
    EXPECT_FALSE(platform::beginTimerPeriod(0));
    EXPECT_TRUE(platform::beginTimerPeriod(platform::timerMinimumPeriodMs()));
    EXPECT_EQ(platform::timerPeriodsInForce(), before + 1);
    EXPECT_TRUE(platform::endTimerPeriod(platform::timerMinimumPeriodMs()));
    EXPECT_EQ(platform::timerPeriodsInForce(), before);

    OnFreshThread([] {
        EXPECT_EQ(platform::apartmentDepth(), 0);
        platform::enterApartment();
        EXPECT_EQ(platform::apartmentDepth(), 1);
        platform::leaveApartment();
        platform::leaveApartment();
        EXPECT_EQ(platform::apartmentDepth(), 0);
    });
}

TEST(PlatformSuspendGate, CountsSuspensionsAndHoldsTheWorkerBetweenSteps)
{
    platform::SuspendGate gate;
    std::atomic<int64_t> steps{0};
    std::atomic<bool> quit{false};
    std::thread worker([&] {
        platform::SuspendGate::bindCurrent(&gate);
        while (!quit) {
            platform::SuspendGate::passCurrent();
            ++steps;
        }
        platform::SuspendGate::bindCurrent(nullptr);
    });

    EXPECT_EQ(gate.suspend(), 0);
    EXPECT_EQ(gate.suspend(), 1);
    while (gate.waitingCount() == 0)
        platform::sleepMs(1);
    const int64_t held = steps;
    EXPECT_EQ(gate.resume(), 2);
    // Still suspended once: the worker must not have moved.
    EXPECT_EQ(gate.waitingCount(), 1);
    EXPECT_EQ(steps, held);
    EXPECT_EQ(gate.resume(), 1);
    while (steps < held + 10)
        platform::sleepMs(1);
    EXPECT_EQ(gate.resume(), 0);

    gate.suspend();
    gate.suspend();
    while (gate.waitingCount() == 0)
        platform::sleepMs(1);
    gate.resumeAll();
    EXPECT_EQ(gate.suspendCount(), 0);
    quit = true;
    worker.join();
    EXPECT_EQ(platform::SuspendGate::current(), nullptr);
}

void Bump(void* p)
{
    static_cast<std::atomic<int>*>(p)->fetch_add(1);
}

TEST(PlatformThreadHandle, StartsJoinsAndReportsRefusal)
{
    std::atomic<int> runs{0};
    platform::ThreadHandle h;
    EXPECT_FALSE(h.joinable());
    ASSERT_TRUE(h.start(Bump, &runs));
    // A second start joins the first thread before it starts the next.
    ASSERT_TRUE(h.start(Bump, &runs));
    h.join();
    EXPECT_EQ(runs, 2);
    EXPECT_FALSE(h.joinable());

    platform::ThreadHandle::failStartsForTesting(1);
    EXPECT_FALSE(h.start(Bump, &runs));
    EXPECT_TRUE(h.start(Bump, &runs));
    h.join();
    EXPECT_EQ(runs, 3);
}

} // namespace
