#include "qanbasiclibs/qanz/core/QanZSemaphoreX.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <thread>
#include <vector>

#include "qanbasiclibs/qanz/core/QanZDebug.h"
#include "qanbasiclibs/qanz/core/QanZProgress.h"

namespace {

TEST(QanZSemaphoreX, MarkersFollowTheLife)
{
    auto* lock = new QanZSemaphoreX;
    EXPECT_EQ(lock->GetLine(), 0x8765432);
    EXPECT_STREQ(lock->GetFile(), "(NEW)");
    lock->ExLock(QANZ_HERE);
    EXPECT_EQ(lock->GetOwner(), static_cast<int32_t>(QanZSemaphoreX::GetThreadId()));
    EXPECT_STREQ(lock->GetFile(), __FILE__);
    lock->ExUnlock();
    EXPECT_EQ(lock->GetLine(), 0x1234567);
    EXPECT_STREQ(lock->GetFile(), "(UNLOCKED)");
    EXPECT_EQ(lock->GetOwner(), 0);
    // Destruction writes the deleted marker; read it through raw storage.
    alignas(QanZSemaphoreX) unsigned char raw[sizeof(QanZSemaphoreX)];
    auto* inPlace = new (raw) QanZSemaphoreX;
    inPlace->~QanZSemaphoreX();
    EXPECT_EQ(reinterpret_cast<QanZSemaphoreX*>(raw)->GetLine(), static_cast<int32_t>(0x89abcdefu));
    EXPECT_STREQ(reinterpret_cast<QanZSemaphoreX*>(raw)->GetFile(), "(DELETED)");
    delete lock;
}

TEST(QanZSemaphoreX, ExLockIsRecursiveAndKeepsTheFirstPosition)
{
    QanZSemaphoreX lock;
    {
        QanZSemaphoreX::ScopedExLock a(&lock, 111, "first");
        QanZSemaphoreX::ScopedExLock b(&lock, 222, "second");
        EXPECT_EQ(lock.GetCount(), 2);
        EXPECT_EQ(lock.GetLine(), 111);
        b.Unlock();
        EXPECT_EQ(lock.GetLockWord(), 1u);
        EXPECT_EQ(lock.GetCount(), 1);
    }
    EXPECT_EQ(lock.GetLockWord(), 0u);
    EXPECT_EQ(lock.GetCount(), 0);
}

TEST(QanZSemaphoreX, ScopedLockWithNullOrNoLockHoldsNothing)
{
    QanZSemaphoreX lock;
    {
        QanZSemaphoreX::ScopedLock none(nullptr, QANZ_HERE);
        QanZSemaphoreX::ScopedLock off(&lock, QANZ_HERE, false);
        EXPECT_EQ(lock.GetLockWord(), 0u);
    }
    {
        QanZSemaphoreX::ScopedLock on(&lock, QANZ_HERE);
        EXPECT_EQ(lock.GetLockWord(), 1u);
        EXPECT_EQ(lock.GetCount(), 0);
    }
    EXPECT_EQ(lock.GetLockWord(), 0u);
}

TEST(QanZSemaphoreX, NoSpinFormNeverSpins)
{
    QanZSemaphoreX normal;
    QanZSemaphoreX quiet(QanZSemaphoreX::kNoSpin);
    EXPECT_EQ(quiet.GetSpinCount(), 0);
    EXPECT_EQ(quiet.GetYieldCount(), 0);
    if (QanZSemaphoreX::IsMultiprocessor()) {
        EXPECT_EQ(normal.GetSpinCount(), 1000);
        EXPECT_EQ(normal.GetYieldCount(), 50);
    }
}

TEST(QanZSemaphoreX, SleepStepsGrowAndRespectTheTimeOut)
{
    // Time-out 5 ms: steps 1, 2, 2 (elapsed 1, 3, 5).
    int32_t step = 1, elapsed = 0;
    std::vector<int32_t> steps;
    while (true) {
        steps.push_back(step);
        elapsed += step;
        if (elapsed >= 5)
            break;
        step = QanZSemaphoreX::NextSleepStep(step, elapsed, 5, false);
    }
    EXPECT_EQ(steps, (std::vector<int32_t>{1, 2, 2}));
    // For ever: grows by 1 ms up to 100 ms; with a cancel object it stays 1 ms.
    EXPECT_EQ(QanZSemaphoreX::NextSleepStep(100, 5000, -1, false), 100);
    EXPECT_EQ(QanZSemaphoreX::NextSleepStep(7, 50, -1, false), 8);
    EXPECT_EQ(QanZSemaphoreX::NextSleepStep(7, 50, -1, true), 1);
}

TEST(QanZSemaphoreX, TimedWaitFailsOnTimeOutAndCancel)
{
    QanZSemaphoreX lock(QanZSemaphoreX::kNoSpin);
    std::atomic<bool> held{false}, done{false};
    std::thread holder([&] {
        lock.ExLock(QANZ_HERE);
        held = true;
        while (!done)
            std::this_thread::yield();
        lock.ExUnlock();
    });
    while (!held)
        std::this_thread::yield();
    EXPECT_FALSE(lock.ExLockWait(5, QANZ_HERE));
    EXPECT_FALSE(lock.ExLockWait(0, QANZ_HERE));
    QanZProgress cancel;
    cancel.m_CancelRequest = true;
    EXPECT_FALSE(lock.ExLockWait(-1, QANZ_HERE, &cancel));
    done = true;
    holder.join();
    EXPECT_TRUE(lock.ExLockWait(5, QANZ_HERE));
    lock.ExUnlock();
}

TEST(QanZSemaphoreX, PoolIndexFoldsTheNibbles)
{
    EXPECT_EQ(QanZSemaphoreX::GetPoolIndex(0x12345678u), 1 ^ 2 ^ 3 ^ 4 ^ 5 ^ 6 ^ 7 ^ 8);
    EXPECT_EQ(QanZSemaphoreX::GetPoolIndex(0x11u), 0);
    EXPECT_EQ(QanZSemaphoreX::GetPoolIndex(0xF0000000u), 15);
}

TEST(QanZSemaphoreX, DebugListsLinkAndUnlink)
{
    const int32_t before = QanZSemaphoreX::GetListCount(2);
    QanZSemaphoreX a, b;
    int tag = 0;
    EXPECT_EQ(QanZSemaphoreX::ConnectList(&a, 3, nullptr), -1);
    EXPECT_EQ(QanZSemaphoreX::DisConnectList(&a), -1);
    EXPECT_EQ(QanZSemaphoreX::ConnectList(&a, 2, &tag), 0);
    EXPECT_EQ(QanZSemaphoreX::ConnectList(&a, 2, nullptr), -1);
    EXPECT_EQ(QanZSemaphoreX::ConnectList(&b, 2, nullptr), 0);
    EXPECT_EQ(QanZSemaphoreX::GetListCount(2), before + 2);
    EXPECT_EQ(QanZSemaphoreX::GetListCount(0), -1);
    EXPECT_EQ(a.GetUserData(), &tag);
    // b was linked after a.
    int seen = 0;
    bool aBeforeB = false;
    for (QanZSemaphoreX* p = QanZSemaphoreX::GetListHead(2)->GetListNext(); p; p = p->GetListNext()) {
        if (p == &a)
            aBeforeB = true;
        if (p == &b) {
            EXPECT_TRUE(aBeforeB);
        }
        ++seen;
    }
    EXPECT_EQ(seen, before + 2);
    EXPECT_EQ(QanZSemaphoreX::DisConnectList(&a), 0);
    EXPECT_EQ(a.GetUserData(), nullptr);
    EXPECT_EQ(QanZSemaphoreX::GetListCount(2), before + 1);
    // b unlinks itself when destroyed.
}

TEST(QanZSemaphoreX, ManyThreadsCountExactly)
{
    struct Case {
        const char* name;
        bool noSpin;
        bool scoped;
    };
    const Case cases[] = {{"ExLock", false, false}, {"ScopedLock", false, true}, {"NoSpin", true, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QanZSemaphoreX spinning;
        QanZSemaphoreX quiet(QanZSemaphoreX::kNoSpin);
        QanZSemaphoreX& lock = c.noSpin ? quiet : spinning;
        int64_t counter = 0;
        std::vector<std::thread> threads;
        for (int t = 0; t < 8; ++t) {
            threads.emplace_back([&] {
                for (int i = 0; i < 20000; ++i) {
                    if (c.scoped) {
                        QanZSemaphoreX::ScopedLock g(&lock, QANZ_HERE);
                        ++counter;
                    } else {
                        lock.ExLock(QANZ_HERE);
                        ++counter;
                        lock.ExUnlock();
                    }
                }
            });
        }
        for (auto& th : threads)
            th.join();
        EXPECT_EQ(counter, 8 * 20000);
        EXPECT_EQ(lock.GetLockWord(), 0u);
        EXPECT_EQ(lock.GetMainSleepers() + lock.GetOtherSleepers(), 0);
    }
}

TEST(QanZSemaphoreX, ReleasedByAnotherThread)
{
    QanZSemaphoreX lock(QanZSemaphoreX::kNoSpin);
    lock.ExLock(QANZ_HERE);
    std::thread other([&] { lock.Release(); });
    other.join();
    EXPECT_TRUE(lock.ExLockWait(1000, QANZ_HERE));
    lock.ExUnlock();
}

TEST(QanZSemaphoreX, LockPairTakesBothWithoutDeadlock)
{
    QanZSemaphoreX a, b;
    int64_t counter = 0;
    std::vector<std::thread> threads;
    for (int t = 0; t < 6; ++t) {
        threads.emplace_back([&, t] {
            for (int i = 0; i < 5000; ++i) {
                QanZSemaphoreX::ScopedLockPair pair(t % 2 ? &a : &b, t % 2 ? &b : &a, QANZ_HERE);
                ++counter;
            }
        });
    }
    for (auto& th : threads)
        th.join();
    EXPECT_EQ(counter, 6 * 5000);
    EXPECT_EQ(a.GetLockWord(), 0u);
    EXPECT_EQ(b.GetLockWord(), 0u);
    {
        QanZSemaphoreX::ScopedLockPair same(&a, &a, QANZ_HERE);
        EXPECT_EQ(a.GetCount(), 1);
    }
    EXPECT_EQ(a.GetLockWord(), 0u);
    // A second lock already held by the caller is taken once more and given back.
    b.ExLock(QANZ_HERE);
    {
        QanZSemaphoreX::ScopedLockPair pair(&a, &b, QANZ_HERE);
        EXPECT_EQ(b.GetCount(), 2);
    }
    EXPECT_EQ(b.GetCount(), 1);
    b.ExUnlock();
}

TEST(QanZSemaphoreXDeathTest, CorruptLockWordIsReportedThenFatal)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    QanZSemaphoreX lock;
    lock.DebugSetLockWord(2);
    EXPECT_DEATH(lock.ExLock(QANZ_HERE), "ErrorFunc4Lock");
}

} // namespace
