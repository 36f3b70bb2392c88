#include "qanbasiclibs/qany/selftest/QanYTestForArrayContainerReliability.h"

#include <gtest/gtest.h>

#include "qanbasiclibs/qanz/core/QanZInterlockedCounter.h"
#include "tests/support/TraceCapture.h"

using tracecapture::CapturedTrace;
using tracecapture::TraceCapture;
using tracecapture::TraceLines;

namespace {

using RealContainer = QanZArrayContainer<QanZArrayContainerTest, 10>;

// Detach that creates a missing array but never copies a shared one.
class NoCopyContainer : public RealContainer {
public:
    int16_t Detach()
    {
        if (!Get())
            return RealContainer::Detach();
        return 0;
    }
};

} // namespace

TEST(QanYTestForArrayContainerReliability, TheSharedArrayKeepsItsValuesOnBothThreads)
{
    TraceCapture capture;
    const int64_t booked = QanZObjMemoryCounter().GetValue();
    EXPECT_EQ(QanYTestForArrayContainerReliability<>::Test(1, 30), 0);
    EXPECT_EQ(QanZObjMemoryCounter().GetValue(), booked);
    EXPECT_EQ(TraceLines("QanYTestForArrayContainerReliabilityの信頼性テスト (30回 x 0 セット目)\n"), 1);
    EXPECT_EQ(TraceLines("テストステータス: Main=0 Sub=0\n"), 1);
    EXPECT_EQ(TraceLines("テストはすべて正常に終了しました。\n"), 1);
}

TEST(QanYTestForArrayContainerReliability, ADetachThatDoesNotCopyIsReported)
{
    TraceCapture capture;
    QanYTestForArrayContainerReliability<NoCopyContainer> test(5);
    EXPECT_EQ(test.RunTest(1), -1);
    EXPECT_EQ(CapturedTrace(), "LocalArray[0] の内容が壊れています(2)。自己矛盾\n");
    EXPECT_EQ(test.GetState(), QanZThreadBase::kStateCreated);
}

TEST(QanYTestForArrayContainerReliability, NoSetsIsAFailure)
{
    TraceCapture capture;
    QanYTestForArrayContainerReliability<> test(5);
    EXPECT_EQ(test.RunTest(0), -1);
    EXPECT_TRUE(CapturedTrace().empty());
}
