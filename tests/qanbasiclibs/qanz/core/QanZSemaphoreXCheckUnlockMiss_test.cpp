#include "qanbasiclibs/qanz/core/QanZSemaphoreXCheckUnlockMiss.h"

#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <thread>

#include "qanbasiclibs/qanz/core/QanZDebug.h"
#include "qanbasiclibs/qanz/core/QanZSemaphoreX.h"
#include "qanbasiclibs/qanz/core/QanZStringEx2.h"

namespace {

// Locks linked into debug list 1 for the length of a test.
class ConnectedLocks : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_EQ(QanZSemaphoreX::ConnectList(&m_Old, 1, nullptr), 0);
        ASSERT_EQ(QanZSemaphoreX::ConnectList(&m_New, 1, const_cast<char*>("NewLock")), 0);
        QanZSemaphoreXCheckUnlockMiss::SetSwitches(true, false);
    }
    void TearDown() override
    {
        QanZSemaphoreXCheckUnlockMiss::SetSwitches(false, false);
        QanZSemaphoreXCheckUnlockMiss::SetHold(true, true);
        QanZSemaphoreX::DisConnectList(&m_New);
        QanZSemaphoreX::DisConnectList(&m_Old);
    }
    static int TotalReports()
    {
        int total = 0;
        QanZDebug::GetAssertCount(&total);
        return total;
    }

    QanZSemaphoreX m_Old;
    QanZSemaphoreX m_New;
};

TEST(QanZSemaphoreXSearch, OtherListIndexesFindNothing)
{
    for (int32_t index : {0, 3, -1}) {
        EXPECT_EQ(QanZSemaphoreX::SearchLockedSemaphore(index, nullptr), nullptr) << index;
        int32_t total = 99;
        EXPECT_EQ(QanZSemaphoreX::SearchLockedSemaphoreCnt(index, &total), 0) << index;
        EXPECT_EQ(total, 0) << index;
    }
}

TEST_F(ConnectedLocks, SearchFindsTheCallersLocksNewestFirst)
{
    EXPECT_EQ(QanZSemaphoreX::SearchLockedSemaphore(1, nullptr), nullptr);
    m_Old.ExLock(QANZ_HERE);
    m_Old.ExLock(QANZ_HERE);
    m_New.ExLock(QANZ_HERE);
    int32_t total = 0;
    EXPECT_EQ(QanZSemaphoreX::SearchLockedSemaphoreCnt(1, &total), 2);
    EXPECT_EQ(total, 3);
    EXPECT_EQ(QanZSemaphoreX::SearchLockedSemaphoreCnt(1, nullptr), 2);
    EXPECT_EQ(QanZSemaphoreX::SearchLockedSemaphore(1, nullptr), &m_New);
    EXPECT_EQ(QanZSemaphoreX::SearchLockedSemaphore(1, &m_New), &m_Old);
    EXPECT_EQ(QanZSemaphoreX::SearchLockedSemaphore(1, &m_Old), nullptr);
    // Probing leaves held locks as they were.
    EXPECT_EQ(m_Old.GetCount(), 2);
    EXPECT_EQ(m_New.GetOwner(), static_cast<int32_t>(QanZSemaphoreX::GetThreadId()));
    m_New.ExUnlock();
    m_Old.ExUnlock();
    m_Old.ExUnlock();
    EXPECT_EQ(QanZSemaphoreX::SearchLockedSemaphoreCnt(1, &total), 0);
    EXPECT_EQ(total, 0);
}

TEST_F(ConnectedLocks, ProbingAFreeLockLeavesTheUnlockedMarker)
{
    EXPECT_STREQ(m_Old.GetFile(), "(NEW)");
    QanZSemaphoreX::SearchLockedSemaphoreCnt(1, nullptr);
    EXPECT_STREQ(m_Old.GetFile(), "(UNLOCKED)");
    EXPECT_EQ(m_Old.GetLine(), QanZSemaphoreX::kLineUnlocked);
    EXPECT_EQ(m_Old.GetLockWord(), 0u);
}

TEST_F(ConnectedLocks, LockOfAnotherThreadIsNotCounted)
{
    std::atomic<bool> held{false};
    std::atomic<bool> done{false};
    std::thread other([&] {
        m_Old.ExLock(QANZ_HERE);
        held = true;
        while (!done)
            std::this_thread::yield();
        m_Old.ExUnlock();
    });
    while (!held)
        std::this_thread::yield();
    const int32_t otherId = m_Old.GetOwner();
    int32_t total = 0;
    EXPECT_EQ(QanZSemaphoreX::SearchLockedSemaphoreCnt(1, &total), 0);
    EXPECT_EQ(QanZSemaphoreX::SearchLockedSemaphore(1, nullptr), nullptr);
    EXPECT_EQ(m_Old.GetOwner(), otherId);
    done = true;
    other.join();
}

TEST_F(ConnectedLocks, CheckReportsAChangeAfterTheFirstCheck)
{
    QanZSemaphoreXCheckUnlockMiss checker(-1, -1, false);
    const int before = TotalReports();
    EXPECT_EQ(checker.Check(1, "entry", 0, 0), 0);
    EXPECT_EQ(checker.m_LastCount, 0);
    EXPECT_EQ(checker.m_LastTotal, 0);
    EXPECT_EQ(TotalReports(), before);

    m_New.ExLock(QANZ_HERE);
    EXPECT_EQ(checker.Check(1, "exit", -1, 1), 1);
    EXPECT_EQ(checker.m_LastCount, 1);
    EXPECT_EQ(TotalReports(), before + 1);

    // A second hold of the same lock changes the total by one, the count not at all.
    m_New.ExLock(QANZ_HERE);
    EXPECT_EQ(checker.Check(1, nullptr, 0, 0), 2);
    EXPECT_EQ(checker.m_LastCount, 1);
    EXPECT_EQ(checker.m_LastTotal, 2);
    EXPECT_EQ(TotalReports(), before + 2);

    // Nothing changed: no report.
    EXPECT_EQ(checker.Check(1, nullptr, 0, 0), 2);
    EXPECT_EQ(TotalReports(), before + 2);
    m_New.ExUnlock();
    m_New.ExUnlock();
}

// The newest texts of the trace ring, after `marker`.
std::string TraceAfter(const std::string& marker)
{
    QanZStringEx2 out;
    QanZDebug::GetTraceLog(out);
    const std::string all = static_cast<const char*>(out);
    const size_t at = all.rfind(marker);
    return at == std::string::npos ? std::string() : all.substr(at + marker.size());
}

TEST_F(ConnectedLocks, ReportNamesTheHeldLocksWithTheirPositions)
{
    QanZSemaphoreXCheckUnlockMiss checker(-1, -1, false);
    checker.Check(1, nullptr, 0, 0);
    QanZDebug::TraceLog("<<report>>");
    const int line = __LINE__ + 1;
    m_New.ExLock(line, "held/here.cpp");
    m_Old.ExLock(QANZ_HERE);
    m_Old.ExLock(QANZ_HERE);
    checker.Check(1, "exit", -1, 1);
    const std::string tid = std::to_string(QanZSemaphoreX::GetThreadId());
    const std::string members = std::to_string(QanZSemaphoreX::GetListCount(1));
    const std::string header = "QanZSemaphoreXCheckUnlockMiss::Check() : val0=-1 val1=1 exit LockedSemCnt=0->2/" +
                               members + " LockedExTotalCnt=0->3 MyTID=" + tid;
    const std::string expected = header + "\r\n" + "ExLockCnt=1 TID=" + tid + " LockPos=held/here.cpp(" +
                                 std::to_string(line) + ") Name=NewLock\r\n" + "ExLockCnt=2 TID=" + tid +
                                 " LockPos=" + __FILE__ + "(" + std::to_string(m_Old.GetLine()) + ") \r\n\r\n";
    EXPECT_EQ(TraceAfter("<<report>>"), expected);

    // The same header is the message of a quiet assertion.
    QanZStringEx2 log;
    QanZDebug::GetAssertLog(log, "\n");
    EXPECT_NE(std::string(static_cast<const char*>(log)).find(header + "\n"), std::string::npos);

    QanZDebug::TraceLog("<<check0>>");
    checker.Check0(1, "now", 7, 8);
    EXPECT_EQ(TraceAfter("<<check0>>"),
              "QanZSemaphoreXCheckUnlockMiss::Check0() : val0=7 val1=8 now LockedSemCnt=2/" + members + " MyTID=" + tid +
                  "\r\nExLockCnt=1 TID=" + tid + " LockPos=held/here.cpp(" + std::to_string(line) +
                  ") Name=NewLock\r\nExLockCnt=2 TID=" + tid + " LockPos=" + __FILE__ + "(" +
                  std::to_string(m_Old.GetLine()) + ") \r\n");
    m_Old.ExUnlock();
    m_Old.ExUnlock();
    m_New.ExUnlock();
}

TEST_F(ConnectedLocks, SwitchOffOrSkipLeavesTheCheckerAlone)
{
    QanZSemaphoreXCheckUnlockMiss checker(-1, -1, false);
    const int before = TotalReports();
    QanZSemaphoreXCheckUnlockMiss::SetSwitches(false, false);
    m_Old.ExLock(QANZ_HERE);
    EXPECT_EQ(checker.Check(1, nullptr, 0, 0), 0);
    EXPECT_EQ(checker.m_LastCount, -1);
    EXPECT_EQ(checker.m_LastTotal, -1);
    checker.Check0(1, nullptr, 0, 0);
    EXPECT_EQ(TotalReports(), before);

    QanZSemaphoreXCheckUnlockMiss::SetSwitches(true, false);
    QanZSemaphoreXCheckUnlockMiss skipping(-1, -1, true);
    EXPECT_EQ(skipping.Check(1, nullptr, 0, 0), 1);
    EXPECT_EQ(skipping.m_LastCount, -1);
    skipping.Check0(1, nullptr, 0, 0);
    EXPECT_EQ(TotalReports(), before);
    m_Old.ExUnlock();
}

TEST_F(ConnectedLocks, Check0AlwaysReportsAndKeepsTheState)
{
    QanZSemaphoreXCheckUnlockMiss checker(-1, -1, false);
    const int before = TotalReports();
    checker.Check0(1, "nothing held", 0, 0);
    m_Old.ExLock(QANZ_HERE);
    checker.Check0(1, "one held", 0, 0);
    EXPECT_EQ(TotalReports(), before + 2);
    EXPECT_EQ(checker.m_LastCount, -1);
    EXPECT_EQ(checker.m_LastTotal, -1);
    m_Old.ExUnlock();
}

TEST_F(ConnectedLocks, HaltEndsTheProcessWhileTheHoldByteIsSet)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    QanZSemaphoreXCheckUnlockMiss checker(0, 0, false);
    const std::string count = std::to_string(QanZSemaphoreX::GetListCount(1));
    EXPECT_DEATH(
        {
            QanZSemaphoreXCheckUnlockMiss::SetSwitches(true, true);
            m_New.ExLock(QANZ_HERE);
            checker.Check(1, "leak", 5, 6);
        },
        "QanZSemaphoreXCheckUnlockMiss::Check\\(\\) : val0=5 val1=6 leak LockedSemCnt=0->1/" + count +
            " LockedExTotalCnt=0->1 MyTID=[0-9]+");
    EXPECT_DEATH(
        {
            QanZSemaphoreXCheckUnlockMiss::SetSwitches(true, true);
            checker.Check0(1, "here", 1, 2);
        },
        "QanZSemaphoreXCheckUnlockMiss::Check0\\(\\) : val0=1 val1=2 here LockedSemCnt=0/" + count + " MyTID=[0-9]+");

    // Hold bytes cleared: the thread continues after its report.
    QanZSemaphoreXCheckUnlockMiss::SetSwitches(true, true);
    QanZSemaphoreXCheckUnlockMiss::SetHold(false, false);
    m_New.ExLock(QANZ_HERE);
    EXPECT_EQ(checker.Check(1, "leak", 5, 6), 1);
    checker.Check0(1, nullptr, 0, 0);
    m_New.ExUnlock();
}

} // namespace
