#include "qanbasiclibs/qany/selftest/QanYTestForThreadPerformance.h"

#include <gtest/gtest.h>

#include "tests/support/TraceCapture.h"

#include <algorithm>
#include <string>

#include "platform/ThreadControl.h"

namespace {

using tracecapture::Occurrences;

QanYTestForThreadPerformance::Sizes Small()
{
    QanYTestForThreadPerformance::Sizes sizes;
    sizes.rounds = 2;
    sizes.releases = 20;
    sizes.count = 30;
    return sizes;
}

} // namespace

TEST(QanYTestForThreadPerformance, MeasuresWithMoreAndMoreBusyThreads)
{
    testing::internal::CaptureStdout();
    EXPECT_EQ(QanYTestForThreadPerformance::Test(Small()), 0);
    const std::string out = testing::internal::GetCapturedStdout();
    const int32_t dummies = std::min(QanYGetProcessorCount(), QanYTestForThreadPerformance::kMaxDummies);
    EXPECT_EQ(Occurrences(out, "Processor count = " + std::to_string(QanYGetProcessorCount()) + "\n"), 1);
    EXPECT_EQ(Occurrences(out, "Dummy Thread = "), dummies);
    EXPECT_EQ(Occurrences(out, "\tSubThread do not call semaphore wait.\n"), dummies);
    EXPECT_EQ(Occurrences(out, "\tSubThread call semaphore wait.\n"), dummies);
    // Two rounds and a total per measurement, two measurements per dummy count.
    EXPECT_EQ(Occurrences(out, "\tMAIN: CheckSpeed()       \t"), 2 * 2 * dummies);
    EXPECT_EQ(Occurrences(out, "\tMAIN: CheckSpeed() Total\t"), 2 * dummies);
    EXPECT_EQ(Occurrences(out, "Can not create thread."), 0);
}

TEST(QanYTestForThreadPerformance, AThreadThatCannotBeMadeEndsTheRoundsCleanly)
{
    // The partner starts, the first busy thread does not.
    testing::internal::CaptureStdout();
    platform::ThreadHandle::failStartsForTesting(1, 1);
    EXPECT_EQ(QanYTestForThreadPerformance::Test(Small()), 0);
    std::string out = testing::internal::GetCapturedStdout();
    EXPECT_EQ(Occurrences(out, "Dummy Thread = "), 1);
    EXPECT_EQ(Occurrences(out, "Can not create thread.\n"), 1);
    EXPECT_EQ(Occurrences(out, "\tMAIN: CheckSpeed() Total\t"), 2);

    // Without a partner there is no test.
    testing::internal::CaptureStdout();
    platform::ThreadHandle::failStartsForTesting(1);
    EXPECT_NE(QanYTestForThreadPerformance::Test(Small()), 0);
    out = testing::internal::GetCapturedStdout();
    EXPECT_EQ(Occurrences(out, "Processor count"), 0);
}

TEST(QanYTestForThreadPerformance, CheckSpeedOfNothingIsNearZero)
{
    QanYTestForThreadPerformance t;
    EXPECT_GE(t.CheckSpeed(0), 0);
    EXPECT_LT(t.CheckSpeed(0), 1000);
}
