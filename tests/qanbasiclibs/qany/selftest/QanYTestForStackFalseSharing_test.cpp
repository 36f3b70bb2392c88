#include "qanbasiclibs/qany/selftest/QanYTestForStackFalseSharing.h"

#include <gtest/gtest.h>

#include <new>

#include "platform/Thread.h"
#include "platform/ThreadControl.h"
#include "tests/support/TraceCapture.h"

using tracecapture::CapturedTrace;
using tracecapture::TraceCapture;
using tracecapture::TraceLines;

namespace {

// Threads that slow one another down when they run in parallel on their stacks,
// as threads whose stacks share cache lines would.
class Crowded : public QanYTestForStackFalseSharing {
public:
    using QanYTestForStackFalseSharing::QanYTestForStackFalseSharing;
    ~Crowded() override { Quit(); }
    int16_t Work() override
    {
        if (!m_bLock && !m_bStatic)
            platform::sleepMs(30);
        return QanYTestForStackFalseSharing::Work();
    }
    QanYTestForStackFalseSharing* NewNext() override { return new (std::nothrow) Crowded(m_nRepeat); }
};

QanYTestForStackFalseSharing* MakeCrowded(int32_t repeat)
{
    return new (std::nothrow) Crowded(repeat);
}

QanYTestForStackFalseSharing* MakePlain(int32_t repeat)
{
    return new (std::nothrow) QanYTestForStackFalseSharing(repeat);
}

constexpr int32_t kSettleMs = 5;

} // namespace

TEST(QanYTestForStackFalseSharing, MeasuresFourColumnsPerCycle)
{
    TraceCapture capture;
    EXPECT_EQ(QanYTestForStackFalseSharing::RunTest(MakePlain, 2, 3, 200, kSettleMs), 0);
    const std::string& trace = CapturedTrace();
    EXPECT_EQ(trace.rfind("Stack False Sharing のテスト (回数=2 スレッド数=3)\n"
                          "XXX 回数 ... |   Stack    |    Static   |\n"
                          "XXX 回数 ... |Block| Multi| Block| Multi|\n"
                          "  0 回目 ... ",
                          0),
              0u)
        << trace;
    EXPECT_EQ(TraceLines("  1 回目 ... "), 1);
    EXPECT_EQ(TraceLines("  2 回の平均:"), 1);
    EXPECT_EQ(TraceLines("終了(FalseSharingCnt="), 1);
    EXPECT_EQ(TraceLines("エラー"), 0);
}

TEST(QanYTestForStackFalseSharing, AParallelRunThatIsSlowerIsFlagged)
{
    TraceCapture capture;
    EXPECT_EQ(QanYTestForStackFalseSharing::RunTest(MakeCrowded, 2, 2, 100, kSettleMs), 0);
    EXPECT_EQ(TraceLines(" False Sharing ?"), 2);
    EXPECT_EQ(TraceLines("終了(FalseSharingCnt=2)\n"), 1);
}

TEST(QanYTestForStackFalseSharing, BadCountsAndThreadsThatCannotBeMadeAreErrors)
{
    TraceCapture capture;
    EXPECT_EQ(QanYRunStackFalseSharingTest(0, 2, 10), -1);
    EXPECT_EQ(QanYRunStackFalseSharingTest(1, 0, 10), -1);
    EXPECT_EQ(TraceLines("エラー\n"), 2);
    // The second thread of the chain cannot be made: the cycle measures nothing.
    platform::ThreadHandle::failStartsForTesting(1, 1);
    EXPECT_NE(QanYRunStackFalseSharingTest(1, 2, 10), 0);
    EXPECT_EQ(TraceLines("スレッドの生成に失敗\n"), 1);
    EXPECT_EQ(TraceLines("エラー\n"), 3);
}

TEST(QanYTestForStackFalseSharing, OneThreadNeedsNoChain)
{
    TraceCapture capture;
    EXPECT_EQ(QanYTestForStackFalseSharing::RunTest(MakePlain, 1, 1, 10, kSettleMs), 0);
    EXPECT_EQ(TraceLines("  1 回の平均:"), 1);
}
