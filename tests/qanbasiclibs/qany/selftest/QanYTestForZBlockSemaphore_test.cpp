#include "qanbasiclibs/qany/selftest/QanYTestForZBlockSemaphore.h"

#include <gtest/gtest.h>

#include <atomic>

#include "platform/Clock.h"
#include "platform/Thread.h"
#include "platform/ThreadControl.h"
#include "tests/support/TraceCapture.h"

using tracecapture::TraceCapture;
using tracecapture::TraceLines;

namespace {

// A lock that lets every thread in. The first thread to take it a second time
// (the nested entry, with counter B raised) waits there, up to five seconds,
// until another thread takes it, so that the other thread meets a raised counter
// however the two threads happen to be scheduled.
class LeakyLock {
public:
    void ExLock(int32_t, const char*)
    {
        const uint32_t me = platform::currentThreadId();
        uint32_t first = 0;
        if (++t_Depth == 2 && m_First.compare_exchange_strong(first, me)) {
            const int64_t until = platform::performanceCounter() + 5 * platform::performanceFrequency();
            while (!m_Met.load() && platform::performanceCounter() < until)
                platform::yieldThread();
        } else if (m_First.load() != 0 && m_First.load() != me) {
            m_Met = true;
        }
    }
    void ExUnlock() { --t_Depth; }

private:
    static thread_local int32_t t_Depth;
    std::atomic<uint32_t> m_First{0};
    std::atomic<bool> m_Met{false};
};

thread_local int32_t LeakyLock::t_Depth = 0;

constexpr int32_t kRounds = 20000;

} // namespace

TEST(QanYTestForZBlockSemaphore, TheEngineLockPassesEverySet)
{
    TraceCapture capture;
    EXPECT_EQ(QanYTestForZBlockSemaphoreThread<>::Test(2, kRounds), 0);
    EXPECT_EQ(TraceLines("ExecTest() Entered. &(m_ct.m_sem)="), 1);
    EXPECT_EQ(TraceLines("QanZBlockSemaphore の信頼性テスト (20000回 x 0 セット目)\n"), 1);
    EXPECT_EQ(TraceLines("QanZBlockSemaphore の信頼性テスト (20000回 x 1 セット目)\n"), 1);
    EXPECT_EQ(TraceLines("テストステータス: Main=0 Sub=0\n"), 2);
    EXPECT_EQ(TraceLines("テストはすべて正常に終了しました。\n"), 1);
}

TEST(QanYTestForZBlockSemaphore, ALockThatLetsTwoThreadsInIsReported)
{
    TraceCapture capture;
    EXPECT_EQ(QanYTestForZBlockSemaphoreThread<LeakyLock>::Test(1, 200000), -1);
    EXPECT_EQ(TraceLines("テストステータス: Main=0 Sub=0\n"), 0);
    EXPECT_EQ(TraceLines("テストはすべて正常に終了しました。"), 0);
}

TEST(QanYTestForZBlockSemaphore, NoSetsOrNoThreadIsAFailure)
{
    TraceCapture capture;
    QanYTestForZBlockSemaphoreThread<> test(10);
    EXPECT_EQ(test.ExecTest(0), -1);
    EXPECT_EQ(test.GetState(), QanZThreadBase::kStateCreated) << "no worker for no sets";
    EXPECT_EQ(TraceLines("セット目"), 0);

    platform::ThreadHandle::failStartsForTesting(1);
    EXPECT_NE(QanYTestForZBlockSemaphoreThread<>::Test(1, 10), 0);
    EXPECT_EQ(TraceLines("スレッドの生成に失敗\n"), 1);
}

TEST(QanYTestForZBlockSemaphore, NestedEntryReliesOnTheRecursiveLock)
{
    QanYTestForZBlockSemaphore<> lock;
    EXPECT_EQ(lock.EnterNested(), 0);
    EXPECT_EQ(lock.m_CounterA.load(), 0);
    EXPECT_EQ(lock.m_CounterB.load(), 0);
    EXPECT_EQ(lock.m_sem.GetLockWord(), 0u);
}
