#include "qanbasiclibs/qany/thread/QanYActiveSleep.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

// Microsecond ticks that move only when the test or a sleep moves them.
class FakeClock : public QanYActiveSleepClock {
public:
    int64_t Counter() override { return m_Now; }
    int64_t Frequency() override { return 1000000; }
    void Sleep(uint32_t ms) override
    {
        m_Sleeps.push_back(ms);
        m_Now += static_cast<int64_t>(ms) * 1000;
    }

    int64_t m_Now = 1000000;
    std::vector<uint32_t> m_Sleeps;
};

class QanYActiveSleepTest : public ::testing::Test {
protected:
    QanYActiveSleepTest() { m_Throttle.SetClock(&m_Clock); }

    // Moves the clock by us microseconds and checks.
    int64_t CheckAfter(int64_t us)
    {
        m_Clock.m_Now += us;
        return m_Throttle.Check();
    }

    FakeClock m_Clock;
    QanYActiveSleep m_Throttle;
};

TEST_F(QanYActiveSleepTest, StartsWithItsDefaults)
{
    EXPECT_EQ(m_Throttle.m_Percent, 100);
    EXPECT_EQ(m_Throttle.m_MinInterval, 50000);
    EXPECT_EQ(m_Throttle.m_ResetGap, 100000);
    EXPECT_EQ(m_Throttle.m_MaxSleep, 5000);
    EXPECT_EQ(m_Throttle.m_CheckStride, 1);
    EXPECT_EQ(m_Throttle.m_StepCount, 0);
}

TEST_F(QanYActiveSleepTest, FirstCheckOnlyRecordsTheTime)
{
    EXPECT_EQ(m_Throttle.Check(), m_Clock.m_Now);
    EXPECT_EQ(m_Throttle.m_PrevCheck, m_Clock.m_Now);
    EXPECT_TRUE(m_Clock.m_Sleeps.empty());
    EXPECT_EQ(m_Throttle.m_WorkTime, 0);
    EXPECT_EQ(m_Throttle.m_LastSleepEnd, 0);
}

TEST_F(QanYActiveSleepTest, LongPauseRestartsTheAccountsAndYields)
{
    m_Throttle.Check();
    m_Throttle.m_Percent = 50;
    m_Throttle.m_CheckStride = 7;
    m_Throttle.m_WorkTime = 8000;
    m_Throttle.m_SleepTime = 100;
    const int64_t now = CheckAfter(100000);
    EXPECT_EQ(m_Throttle.m_CheckStride, 1);
    ASSERT_EQ(m_Clock.m_Sleeps.size(), 1u);
    EXPECT_EQ(m_Clock.m_Sleeps[0], 0u);
    // The pause itself is not counted as computation.
    EXPECT_EQ(m_Throttle.m_WorkTime, 0);
    EXPECT_EQ(m_Throttle.m_SleepTime, 0);
    EXPECT_EQ(m_Throttle.m_PrevCheck, now);
    EXPECT_EQ(m_Throttle.m_LastSleepEnd, now);
}

TEST_F(QanYActiveSleepTest, TenSecondsOfWorkRestartTheAccounts)
{
    m_Throttle.Check();
    m_Throttle.m_Percent = 50;
    m_Throttle.m_WorkTime = QanYActiveSleep::kMaxWorkTime + 1;
    m_Throttle.m_SleepTime = 4000000;
    m_Throttle.m_CheckStride = 9;
    CheckAfter(2000);
    EXPECT_EQ(m_Throttle.m_CheckStride, 1);
    EXPECT_EQ(m_Throttle.m_WorkTime, 2000);
    EXPECT_EQ(m_Throttle.m_SleepTime, 0);
    EXPECT_EQ(m_Clock.m_Sleeps, std::vector<uint32_t>{0});
}

TEST_F(QanYActiveSleepTest, HalfShareSleepsWhatTheWorkOwes)
{
    m_Throttle.Check();
    m_Throttle.m_Percent = 50;
    m_Throttle.m_WorkTime = 20000;
    // 10 ms owed, at most 5 ms per sleep.
    CheckAfter(1000);
    EXPECT_EQ(m_Clock.m_Sleeps, std::vector<uint32_t>{5});
    EXPECT_EQ(m_Throttle.m_SleepTime, 5000);
    EXPECT_EQ(m_Throttle.m_WorkTime, 21000);
    // 10.5 ms owed, 5 ms slept: the rest, capped again.
    CheckAfter(1000);
    EXPECT_EQ(m_Clock.m_Sleeps, (std::vector<uint32_t>{5, 5}));
    EXPECT_EQ(m_Throttle.m_SleepTime, 10000);
    // The time between checks includes the sleep: 27 ms of time, 13.5 ms owed,
    // 10 ms slept, so 3.5 ms are due (whole milliseconds are slept).
    EXPECT_EQ(m_Throttle.m_WorkTime, 27000);
    CheckAfter(1000);
    EXPECT_EQ(m_Clock.m_Sleeps, (std::vector<uint32_t>{5, 5, 3}));
}

TEST_F(QanYActiveSleepTest, StrideFollowsTheTimeBetweenChecks)
{
    struct Case {
        const char* name;
        int32_t strideBefore;
        int64_t gapUs;
        int32_t strideAfter;
    };
    const Case cases[] = {
        {"10 ms apart doubles a stride of 1", 1, 10000, 2},
        {"1 ms apart", 4, 1000, 100},
        {"no time passed", 3, 0, 100},
        {"slower than the minimum interval", 1, 60000, 1},
        {"25 ms apart keeps the stride", 1, 25000, 1},
        {"5 ms apart from 10", 10, 5000, 50},
    };
    for (const Case& c : cases) {
        FakeClock clock;
        QanYActiveSleep throttle;
        throttle.SetClock(&clock);
        throttle.Check();
        throttle.m_CheckStride = c.strideBefore;
        clock.m_Now += c.gapUs;
        throttle.Check();
        EXPECT_EQ(throttle.m_CheckStride, c.strideAfter) << c.name;
    }
}

TEST_F(QanYActiveSleepTest, FullShareOnlyYieldsOncePerMinimumInterval)
{
    m_Throttle.Check();
    for (int i = 0; i < 19; ++i)
        CheckAfter(10000);
    // Yields at 10, 60, 110 and 160 ms; the checks between them pass.
    EXPECT_EQ(m_Clock.m_Sleeps, (std::vector<uint32_t>{0, 0, 0, 0}));
    EXPECT_EQ(m_Throttle.m_SleepTime, 0);
    EXPECT_EQ(m_Throttle.m_WorkTime, 40000);
}

TEST(QanYActiveSleep, SystemClockCheckReturnsTheCounter)
{
    QanYActiveSleep throttle;
    const int64_t first = throttle.Check();
    EXPECT_EQ(throttle.m_PrevCheck, first);
    const int64_t second = throttle.Check();
    EXPECT_GE(second, first);
}

} // namespace
