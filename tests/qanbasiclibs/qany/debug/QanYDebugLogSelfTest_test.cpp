// The watchdog, debug-thread and forced-stop self-tests.
#include <gtest/gtest.h>

#include "tests/support/TraceCapture.h"

#include <csignal>
#include <fstream>
#include <sstream>
#include <string>

#include "platform/DebugFolder.h"
#include "qanbasiclibs/qanz/core/QanZDebug.h"
#include "qanbasiclibs/qany/debug/QanYDebugLog.h"
#include "qanbasiclibs/qany/debug/QanYWatchDogTimer.h"
#include "tests/support/TestData.h"

namespace {

using tracecapture::Occurrences;

int32_t AssertReports()
{
    int total = 0;
    QanZDebug::GetAssertCount(&total);
    return total;
}

// Pauses far beyond the limit, so that every pass expires however loaded the
// machine is; or far within it.
QanYDebugWatchDogTimer::TestSizes Sizes(int32_t passes, int32_t limit, int32_t pause)
{
    QanYDebugWatchDogTimer::TestSizes sizes;
    sizes.passes = passes;
    sizes.limit = limit;
    sizes.minPause = pause;
    sizes.maxPause = pause;
    return sizes;
}

} // namespace

TEST(QanYDebugLogSelfTest, EveryPassPastTheLimitIsReportedWhileTheDebugThreadRuns)
{
    ASSERT_EQ(QanYDebugLog::StartDebugThread(), 0);
    const int32_t before = AssertReports();
    testing::internal::CaptureStdout();
    QanYDebugWatchDogTimer::TestTimeOut(Sizes(3, 20, 120));
    const std::string out = testing::internal::GetCapturedStdout();
    QanYDebugLog::StopDebugThread();
    EXPECT_EQ(out, "SleepTime=120ms\nSleepTime=120ms\nSleepTime=120ms\n");
    EXPECT_EQ(AssertReports() - before, 3);

    // Pauses well within the limit: nothing to report.
    ASSERT_EQ(QanYDebugLog::StartDebugThread(), 0);
    const int32_t quiet = AssertReports();
    testing::internal::CaptureStdout();
    QanYDebugWatchDogTimer::TestTimeOut(Sizes(3, 5000, 1));
    testing::internal::GetCapturedStdout();
    QanYDebugLog::StopDebugThread();
    EXPECT_EQ(AssertReports(), quiet);
}

TEST(QanYDebugLogSelfTest, WithoutADebugThreadNothingIsReported)
{
    const int32_t before = AssertReports();
    testing::internal::CaptureStdout();
    QanYDebugWatchDogTimer::TestTimeOut(Sizes(2, 10, 40));
    const std::string out = testing::internal::GetCapturedStdout();
    EXPECT_EQ(Occurrences(out, "SleepTime=40ms\n"), 2);
    EXPECT_EQ(AssertReports(), before);
}

TEST(QanYDebugLogSelfTest, PausesAreDrawnInTheirRange)
{
    testing::internal::CaptureStdout();
    QanYDebugWatchDogTimer::TestSizes sizes = Sizes(20, 1000, 0);
    sizes.maxPause = 3;
    QanYDebugWatchDogTimer::TestTimeOut(sizes);
    const std::string out = testing::internal::GetCapturedStdout();
    EXPECT_EQ(Occurrences(out, "SleepTime="), 20);
    int32_t inRange = 0;
    for (const char* pause : {"SleepTime=0ms", "SleepTime=1ms", "SleepTime=2ms", "SleepTime=3ms"})
        inRange += Occurrences(out, pause);
    EXPECT_EQ(inRange, 20);
}

TEST(QanYDebugLogSelfTest, TestCodeWritesTheLogsWithTheWatchdogEntry)
{
    testsupport::TempFolder folder;
    platform::setDebugFolder(folder.Path().c_str());
    testing::internal::CaptureStdout();
    const int16_t written = QanYDebugWatchDogTimer::TestCode(Sizes(2, 20, 100));
    testing::internal::GetCapturedStdout();
    platform::setDebugFolder(nullptr);
    EXPECT_EQ(written, 0);
    std::ifstream in(folder / "QanYLog.txt", std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    EXPECT_NE(text.str().find("QanYDebugWatchDogTimer::TestCode()\r\n"), std::string::npos) << text.str();
    EXPECT_NE(text.str().find("ウオッチドックタイムアウト : WatchDog Timeout"), std::string::npos) << text.str();
}

TEST(QanYDebugLogSelfTestDeathTest, TestCrashEndsTheProcessThroughTheAccessViolation)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(QanYDebugLog::TestCrash(), testing::KilledBySignal(SIGSEGV), "");
}
