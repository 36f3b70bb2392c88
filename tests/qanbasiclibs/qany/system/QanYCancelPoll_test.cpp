#include "qanbasiclibs/qany/system/QanYCancelPoll.h"

#include <gtest/gtest.h>

#include "platform/Clock.h"

namespace {

// A progress object that counts the questions and answers what it is told.
class CountingProgress : public QanZProgress {
public:
    bool IsCancelled() override
    {
        ++m_Questions;
        return m_Answer;
    }
    int m_Questions = 0;
    bool m_Answer = false;
};

TEST(QanYCancelPoll, WithoutProgressNeverCancels)
{
    QanYCancelPoll poll;
    poll.Reset(nullptr);
    EXPECT_FALSE(poll.Poll());
    EXPECT_EQ(poll.m_Cancelled, 0);
}

TEST(QanYCancelPoll, CountedPollsAskEveryTimeAndLatch)
{
    CountingProgress progress;
    QanYCancelPoll poll;
    poll.Reset(&progress);
    EXPECT_FALSE(poll.Poll());
    EXPECT_FALSE(poll.Poll());
    EXPECT_EQ(progress.m_Questions, 2);
    progress.m_Answer = true;
    EXPECT_TRUE(poll.Poll());
    EXPECT_EQ(poll.m_Cancelled, 1);
    progress.m_Answer = false;
    EXPECT_FALSE(poll.Poll());
    EXPECT_EQ(poll.m_Cancelled, 1); // the latch stays
    EXPECT_EQ(poll.m_LastPollTime, 0);
}

TEST(QanYCancelPoll, TimedPollsAskOncePerInterval)
{
    CountingProgress progress;
    QanYCancelPoll poll;
    poll.Reset(&progress);
    poll.m_Interval = 1000u * 1000u * 1000u; // far longer than the test
    EXPECT_FALSE(poll.Poll());               // the first poll always asks
    EXPECT_EQ(progress.m_Questions, 1);
    progress.m_Answer = true;
    EXPECT_FALSE(poll.Poll()); // within the interval: not asked
    EXPECT_EQ(progress.m_Questions, 1);
    // A last poll time in the future (elapsed time negative) asks again.
    poll.m_LastPollTime = platform::performanceCounter() + platform::performanceFrequency() * 3600;
    EXPECT_TRUE(poll.Poll());
    EXPECT_EQ(progress.m_Questions, 2);
    EXPECT_EQ(poll.m_Cancelled, 1);
}

TEST(QanYProgressTimerCanceller, CancelsWhenTheBudgetIsSpent)
{
    QanYProgressTimerCanceller canceller;
    EXPECT_EQ(canceller.GetProgressKind(), 10);
    EXPECT_TRUE(canceller.IsCancelCheckEnabled());
    EXPECT_FALSE(canceller.IsCancelled()); // not armed
    canceller.Arm(3600ll * 1000 * 1000);
    EXPECT_FALSE(canceller.IsCancelled());
    canceller.Arm(0);
    EXPECT_TRUE(canceller.IsCancelled());
    // Latched: stays cancelled even when the clock seems to go back.
    canceller.m_Start.store(platform::performanceCounter() + platform::performanceFrequency() * 3600);
    EXPECT_TRUE(canceller.IsCancelled());
    // An elapsed budget: the start lies an hour back.
    QanYProgressTimerCanceller old;
    old.m_Limit = 1000;
    old.m_Start.store(platform::performanceCounter() - platform::performanceFrequency() * 3600);
    EXPECT_TRUE(old.IsCancelled());
    EXPECT_TRUE(old.m_Cancelled.load());
}

TEST(QanYCancelPoll, MicrosecondsFromTicks)
{
    const int64_t f = QanYCachedPerformanceFrequency();
    EXPECT_EQ(f, QanYQueryPerformanceFrequency());
    EXPECT_EQ(QanYElapsedMicroseconds(0, f), 1000000);
    EXPECT_EQ(QanYElapsedMicroseconds(f, 0), -1000000);
    // Days of ticks do not overflow.
    EXPECT_EQ(QanYElapsedMicroseconds(0, f * 86400 * 30), 86400ll * 30 * 1000000);
}

} // namespace
