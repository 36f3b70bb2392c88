#include "qanbasiclibs/qany/debug/QanYWatchDogTimer.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <csignal>
#include <string>
#include <vector>

#include "platform/Clock.h"
#include "platform/KeyState.h"
#include "platform/Thread.h"
#include "qanbasiclibs/qanz/core/QanZDebug.h"
#include "qanbasiclibs/qany/debug/QanYDebugLog.h"

namespace {

// The fake clock of the timing, in performance-counter ticks.
std::atomic<int64_t> g_Now{0};

int64_t FakeNow()
{
    return g_Now.load();
}

int64_t Ms(int64_t ms)
{
    return ms * platform::performanceFrequency() / 1000;
}

// Counts its expiries; runs on the debug thread.
class CountingTimer : public QanYDebugWatchDogTimer {
public:
    // Unregistered before this part goes: the debug thread may call OnTimeOut.
    ~CountingTimer() override { Stop(); }
    void OnTimeOut(int64_t elapsedMicroseconds) override
    {
        m_LastElapsed = elapsedMicroseconds;
        ++m_TimeOuts;
    }
    std::atomic<int> m_TimeOuts{0};
    std::atomic<int64_t> m_LastElapsed{-1};
};

int32_t AssertReports()
{
    int total = 0;
    QanZDebug::GetAssertCount(&total);
    return total;
}

// Messages of the debug log's records that begin with prefix, oldest first.
std::vector<std::string> Records(const std::string& prefix)
{
    QanYDebugLog& log = QanYDebugLog::GetInstance();
    std::vector<std::pair<int64_t, std::string>> found;
    for (int32_t i = 0; i < log.m_Ring.GetValidCount(); ++i) {
        const QanYDebugLogElement& e = log.m_Ring.m_Data[i];
        if (const int64_t stamp = e.GetStamp()) {
            const QanZStringEx2 copy(e.m_Message);
            const std::string m = static_cast<const char*>(copy);
            if (m.compare(0, prefix.size(), prefix) == 0)
                found.emplace_back(stamp, m);
        }
    }
    std::sort(found.begin(), found.end());
    std::vector<std::string> messages;
    for (auto& f : found)
        messages.push_back(f.second);
    return messages;
}

// The debug thread runs with the fake clock and the process's debug log records
// into a ring.
class WatchDog : public testing::Test {
protected:
    void SetUp() override
    {
        g_Now = Ms(1000000);
        QanYDebugWatchDogTimer::SetClock(FakeNow);
        QanYDebugLog::GetInstance().Setup(256, nullptr, nullptr);
    }
    void TearDown() override
    {
        QanYDebugLog::StopDebugThread();
        QanYDebugWatchDogTimer::SetClock(nullptr);
        QanYDebugLog::GetInstance().Setup(0, nullptr, nullptr);
    }

    // Returns after at least one complete check cycle has begun after the call:
    // each round waits for a sleep of the loop that ends after a reset of the
    // statistics, and a check lies between two such sleeps.
    static void WaitForChecks()
    {
        for (int round = 0; round < 2; ++round) {
            ASSERT_EQ(0, QanYDebugLog::ResetSleepStatistics());
            while (QanYDebugLog::GetMeanSleepTime() == -1)
                platform::sleepMs(1);
        }
    }
    // Moves the fake clock on and lets the debug thread look.
    static void Advance(int64_t ms)
    {
        g_Now += Ms(ms);
        WaitForChecks();
    }
};

TEST_F(WatchDog, StartAndStopAnswerByRegistrationAndDebugThread)
{
    CountingTimer timer;
    EXPECT_EQ(-1, QanYDebugLog::StopDebugThread());
    EXPECT_EQ(-1, QanYDebugLog::GetMeanSleepTime());
    EXPECT_EQ(-1, QanYDebugLog::ResetSleepStatistics());
    EXPECT_EQ(-1, timer.Start(100, "early", __FILE__, __LINE__)) << "no debug thread yet";
    EXPECT_FALSE(timer.m_Registered);
    EXPECT_EQ(-1, timer.Stop());
    int64_t elapsed = 12345;
    EXPECT_EQ(-1, timer.CheckTimeOut(&elapsed, false, false));
    EXPECT_EQ(12345, elapsed) << "untouched for a timer that is not registered";

    ASSERT_EQ(0, QanYDebugLog::StartDebugThread());
    EXPECT_EQ(-1, QanYDebugLog::StartDebugThread()) << "already running";
    EXPECT_EQ(0, timer.Start(100, "job", __FILE__, __LINE__));
    EXPECT_EQ(-1, timer.Start(200, "again", __FILE__, __LINE__)) << "registered already";
    EXPECT_EQ(0, timer.Stop());
    EXPECT_EQ(-1, timer.Stop());
    WaitForChecks();
    EXPECT_GT(QanYDebugLog::GetMeanSleepTime(), 0);

    // A debug thread stopped while a timer is registered lets the timer go.
    EXPECT_EQ(0, timer.Start(100, "left behind", __FILE__, __LINE__));
    EXPECT_EQ(0, QanYDebugLog::StopDebugThread());
    EXPECT_FALSE(timer.m_Registered);
    EXPECT_EQ(-1, timer.Stop());
    EXPECT_EQ(-1, QanYDebugLog::StopDebugThread());

    // A new debug thread after the old one.
    ASSERT_EQ(0, QanYDebugLog::StartDebugThread());
    EXPECT_EQ(0, timer.Start(100, "job", __FILE__, __LINE__));
    EXPECT_EQ(0, timer.Stop());
}

TEST_F(WatchDog, SilentOwnerExpiresOnceAndIsRecordedOnceASecond)
{
    ASSERT_EQ(0, QanYDebugLog::StartDebugThread());
    CountingTimer timer;
    const int32_t asserts = AssertReports();
    ASSERT_EQ(0, timer.Start(1000, "silent", "dir/job.cpp", 42));
    WaitForChecks(); // the timing starts now

    Advance(1000);
    EXPECT_EQ(0, timer.m_TimeOuts) << "at the limit, not past it";
    Advance(1);
    ASSERT_EQ(1, timer.m_TimeOuts);
    EXPECT_EQ(1001000, timer.m_LastElapsed);
    EXPECT_EQ(asserts + 1, AssertReports());
    EXPECT_EQ((std::vector<std::string>{"silent(LimitTime=1000ms ElapsedTime=1001ms)"}), Records("silent"));

    // Within a second of the last record nothing new; past it, the next record.
    Advance(1000);
    EXPECT_EQ(1u, Records("silent").size());
    Advance(1);
    EXPECT_EQ((std::vector<std::string>{"silent(LimitTime=1000ms ElapsedTime=1001ms)",
                                        "silent(LimitTime=1000ms ElapsedTime=2002ms)"}),
              Records("silent"));
    Advance(1500);
    EXPECT_EQ(1, timer.m_TimeOuts) << "one notification per expiry";
    EXPECT_EQ(asserts + 1, AssertReports()) << "one assertion per expiry";
    EXPECT_EQ(3u, Records("silent").size());

    // A sign of progress restarts the timing; the next silence is a new expiry.
    timer.Reset();
    WaitForChecks();
    Advance(999);
    EXPECT_EQ(1, timer.m_TimeOuts);
    Advance(2);
    EXPECT_EQ(2, timer.m_TimeOuts);
    EXPECT_EQ(1001000, timer.m_LastElapsed);
    EXPECT_EQ(asserts + 2, AssertReports());
    EXPECT_EQ(timer.Stop(), 0);
}

TEST_F(WatchDog, OwnerThatSignalsInTimeNeverExpires)
{
    ASSERT_EQ(0, QanYDebugLog::StartDebugThread());
    CountingTimer timer;
    ASSERT_EQ(0, timer.Start(200, "busy", __FILE__, __LINE__));
    WaitForChecks();
    for (int i = 0; i < 20; ++i) {
        g_Now += Ms(100);
        timer.Reset();
        WaitForChecks();
    }
    EXPECT_EQ(0, timer.m_TimeOuts);
    EXPECT_TRUE(Records("busy").empty());
}

TEST_F(WatchDog, ASecondStartAppliesAtOnceAndRestartsTheTiming)
{
    ASSERT_EQ(0, QanYDebugLog::StartDebugThread());
    CountingTimer timer;
    ASSERT_EQ(0, timer.Start(1000, "first", __FILE__, __LINE__));
    WaitForChecks();
    Advance(800);
    EXPECT_EQ(-1, timer.Start(300, "second", "b.cpp", 9));
    WaitForChecks(); // restarted here
    Advance(300);
    EXPECT_EQ(0, timer.m_TimeOuts);
    Advance(1);
    EXPECT_EQ(1, timer.m_TimeOuts);
    EXPECT_EQ((std::vector<std::string>{"second(LimitTime=300ms ElapsedTime=301ms)"}), Records("second"));
}

TEST_F(WatchDog, ZeroLimitExpiresAsSoonAsTimePasses)
{
    ASSERT_EQ(0, QanYDebugLog::StartDebugThread());
    CountingTimer timer;
    ASSERT_EQ(0, timer.Start(0, "zero", __FILE__, __LINE__));
    WaitForChecks();
    WaitForChecks();
    EXPECT_EQ(0, timer.m_TimeOuts) << "no time has passed";
    g_Now += platform::performanceFrequency() / 1000000; // one microsecond
    WaitForChecks();
    EXPECT_EQ(1, timer.m_TimeOuts);
}

std::atomic<int> g_KeyQueries{0};

uint16_t CountingKeys(int)
{
    ++g_KeyQueries;
    return 0x8000;
}

TEST_F(WatchDog, TheBreakChordIsNotReadUnlessSwitchedOn)
{
    ASSERT_FALSE(QanYDebugLog::GetInstance().GetUserBreakChord());
    platform::KeyStateQuery previous = platform::setKeyStateQuery(CountingKeys);
    ASSERT_EQ(0, QanYDebugLog::StartDebugThread());
    for (int i = 0; i < 5; ++i)
        WaitForChecks();
    EXPECT_EQ(0, g_KeyQueries);
    EXPECT_EQ(0, QanYDebugLog::StopDebugThread());
    platform::setKeyStateQuery(previous);
}

// All five held for 1,300 cycles (counted by the Ctrl queries), then the left
// button let go.
std::atomic<int> g_ChordCycles{0};

uint16_t ChordKeys(int key)
{
    if (key == platform::kKeyControl)
        ++g_ChordCycles;
    if (key == platform::kKeyLeftButton && g_ChordCycles > 1300)
        return 0;
    return 0x8000;
}

TEST_F(WatchDog, DebugStopsEndTheProcess)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    // Critical time-out: 2 s against a 1 s timer whose owner hangs for 2.5 s.
    EXPECT_EXIT(
        {
            QanYDebugLog::GetInstance().SetCriticalTimeOut(2000);
            QanYDebugLog::StartDebugThread();
            CountingTimer timer;
            timer.Start(1000, "hung job", "src/job.cpp", 77);
            WaitForChecks();
            Advance(2500);
            for (;;)
                platform::sleepMs(10);
        },
        testing::KilledBySignal(SIGSEGV),
        "WatchDogTimeout Elapsed=2500000\\(us\\) CriticalTimeOut=2000\\(ms\\) TID= *[0-9]+: src/job\\.cpp\\+77 hung job");
    // The chord, once switched on.
    EXPECT_EXIT(
        {
            QanYDebugLog::GetInstance().SetUserBreakChord(true);
            platform::setKeyStateQuery(ChordKeys);
            QanYDebugLog::StartDebugThread();
            for (;;)
                platform::sleepMs(10);
        },
        testing::KilledBySignal(SIGSEGV), "Userbreak");
}

TEST_F(WatchDog, ACriticalTimeOutOfZeroNeverEndsTheProcess)
{
    ASSERT_EQ(0, QanYDebugLog::GetInstance().GetCriticalTimeOut());
    ASSERT_EQ(0, QanYDebugLog::StartDebugThread());
    CountingTimer timer;
    ASSERT_EQ(0, timer.Start(10, "long", __FILE__, __LINE__));
    WaitForChecks();
    Advance(3600 * 1000);
    EXPECT_EQ(1, timer.m_TimeOuts);
    EXPECT_EQ(0, timer.Stop());
}

} // namespace
