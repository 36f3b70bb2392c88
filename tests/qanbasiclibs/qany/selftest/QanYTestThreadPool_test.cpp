#include "qanbasiclibs/qany/selftest/QanYTestThreadPool.h"

#include <gtest/gtest.h>

#include "tests/support/TraceCapture.h"

#include <regex>
#include <string>

#include "qanbasiclibs/qanz/core/QanZThreadService.h"
#include "qanbasiclibs/qany/thread/QanYThreadService.h"

namespace {

using tracecapture::Occurrences;

// The process-wide service for one test.
class ProcessService {
public:
    ProcessService()
    {
        auto* service = new QanYThreadService;
        QanZThreadService::s_spService.Set(service, sizeof *service);
        EXPECT_EQ(service->Start(0), 0);
    }
    ~ProcessService()
    {
        QanZThreadService::s_spService->Stop();
        QanZThreadService::s_spService.Set(nullptr, 0);
    }
};

// A job that answers one more than its number, as a job mixed up with another
// would.
int16_t OffByOne(void* data, int32_t jobNumber)
{
    return static_cast<int16_t>(TestFuncSemaphoreX(data, jobNumber) + 1);
}

} // namespace

TEST(QanYTestThreadPool, JobsAnswerTheirNumbersOrAreWithdrawn)
{
    testing::internal::CaptureStdout();
    EXPECT_EQ(QanYTestThreadPool(), 0);
    const std::string out = testing::internal::GetCapturedStdout();
    EXPECT_EQ(Occurrences(out, "ThreadService Start ...OK!!!\n"), 1);
    EXPECT_EQ(Occurrences(out, "ThreadService End ...OK!!!\n"), 1);
    int32_t answered = 0;
    int32_t withdrawn = 0;
    for (int32_t i = 0; i < 128; ++i) {
        const std::string job = "Job " + std::to_string(i);
        const bool returned = Occurrences(out, job + " returned " + std::to_string(i) + "\n") == 1;
        const bool cancelled = Occurrences(out, job + " canceled.\n") == 1;
        EXPECT_NE(returned, cancelled) << i;
        if (cancelled) {
            EXPECT_TRUE(i >= 66 && i % 2 == 0) << i;
            ++withdrawn;
        }
        answered += returned ? 1 : 0;
    }
    EXPECT_EQ(answered + withdrawn, 128);
    EXPECT_EQ(Occurrences(out, "TestFunc() Start (TID="), answered);
}

TEST(QanYTestThreadPool, EmptyJobsAndShortSleeps)
{
    testing::internal::CaptureStdout();
    EXPECT_EQ(QanYTestThreadPoolEmpty(), 0);
    std::string out = testing::internal::GetCapturedStdout();
    for (int32_t i = 0; i < 8; ++i)
        EXPECT_EQ(Occurrences(out, "Job " + std::to_string(i) + " returned 0\n"), 1) << i;

    testing::internal::CaptureStdout();
    EXPECT_EQ(QanYTestThreadPoolSleep(2, 20000), 0);
    out = testing::internal::GetCapturedStdout();
    const std::regex report("TID=.{8} AvgElapsedTime=\\d+ μsec\n");
    EXPECT_EQ(std::distance(std::sregex_iterator(out.begin(), out.end(), report), std::sregex_iterator()), 8);
    EXPECT_EQ(Occurrences(out, " returned 0\n"), 4);
}

TEST(QanYTestThreadPool, TheLockKeepsTheSharedSum)
{
    ProcessService service;
    testing::internal::CaptureStdout();
    EXPECT_EQ(TestSemaphoreX(), 0);
    const std::string out = testing::internal::GetCapturedStdout();
    EXPECT_EQ(Occurrences(out, "TestSemaphoreX() : Start\n"), 1);
    EXPECT_EQ(Occurrences(out, "TestFuncSemaphoreXSpin() Start "), 100);
    EXPECT_EQ(Occurrences(out, "TestFuncSemaphoreX() Start "), 100);
    EXPECT_EQ(Occurrences(out, "TestSemaphoreX() : Test passed.\n"), 1);
}

TEST(QanYTestThreadPool, AJobThatAnswersAnotherNumberIsAConflict)
{
    ProcessService service;
    testing::internal::CaptureStdout();
    EXPECT_EQ(TestSemaphoreX(10, nullptr, OffByOne), -1);
    const std::string out = testing::internal::GetCapturedStdout();
    EXPECT_EQ(Occurrences(out, "Job 3 returned 4. detect confliction.\n"), 1);
    EXPECT_EQ(Occurrences(out, "TestSemaphoreX() : Failed\n"), 1);
}

TEST(QanYTestThreadPool, TestSemaphoreXNeedsTheProcessService)
{
    ASSERT_EQ(QanZThreadService::s_spService.Get(), nullptr);
    testing::internal::CaptureStdout();
    EXPECT_EQ(TestSemaphoreX(), -1);
    EXPECT_EQ(testing::internal::GetCapturedStdout(),
              "TestSemaphoreX() : Can not execute. QanYThreadService is not work.\n");
}
