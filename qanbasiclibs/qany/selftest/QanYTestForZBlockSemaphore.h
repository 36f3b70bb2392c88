#pragma once
// Reliability self-test of the engine lock: the calling thread and a one-shot
// worker hammer one lock with a plain and a nested (recursive) acquisition. Each
// guarded counter must read 1 right after its increment; any other value means
// two threads were inside at once. Results go to the trace output.
//
// The lock type is a parameter so that the test can be run against a lock that
// is known to be broken; the engine's own is the default.
#include <atomic>
#include <cstdint>

#include "qanbasiclibs/qanz/core/QanZDebug.h"
#include "qanbasiclibs/qanz/core/QanZSemaphoreX.h"
#include "qanbasiclibs/qany/selftest/QanYTestSets.h"
#include "qanbasiclibs/qany/thread/QanYOneShotThread.h"

template <class Lock = QanZSemaphoreX>
class QanYTestForZBlockSemaphore {
public:
    QanYTestForZBlockSemaphore() = default;
    virtual ~QanYTestForZBlockSemaphore() = default;
    QanYTestForZBlockSemaphore(const QanYTestForZBlockSemaphore&) = delete;
    QanYTestForZBlockSemaphore& operator=(const QanYTestForZBlockSemaphore&) = delete;

    // 0 when counter A read 1 after its increment, else -1.
    virtual int32_t Enter()
    {
        m_sem.ExLock(QANZ_HERE);
        const int32_t result = Bump(m_CounterA) == 1 ? 0 : -1;
        m_CounterA.store(m_CounterA.load(std::memory_order_relaxed) - 1, std::memory_order_relaxed);
        m_sem.ExUnlock();
        return result;
    }

    // Counter B read 1 after its increment, then Enter from inside the lock.
    virtual int32_t EnterNested()
    {
        m_sem.ExLock(QANZ_HERE);
        const int32_t result = Bump(m_CounterB) == 1 ? Enter() : -1;
        m_CounterB.store(m_CounterB.load(std::memory_order_relaxed) - 1, std::memory_order_relaxed);
        m_sem.ExUnlock();
        return result;
    }

    // The stress loop: up to rounds of Enter then EnterNested, ending at the first
    // non-zero result.
    int32_t Stress(int32_t rounds)
    {
        for (int32_t i = 0; i < rounds; ++i) {
            int32_t r = Enter();
            if (r == 0)
                r = EnterNested();
            if (r != 0)
                return r;
        }
        return 0;
    }

    // Changed only under m_sem. A load and a separate store, as a plain integer
    // would be changed, so that an unguarded pair of threads loses updates; atomic
    // only so that such a run is not undefined.
    std::atomic<int32_t> m_CounterA{0};
    std::atomic<int32_t> m_CounterB{0};
    Lock m_sem;
    bool m_bFlag1 = false;
    bool m_bFlag2 = false;

private:
    static int32_t Bump(std::atomic<int32_t>& counter)
    {
        const int32_t v = counter.load(std::memory_order_relaxed) + 1;
        counter.store(v, std::memory_order_relaxed);
        return v;
    }
};

template <class Lock = QanZSemaphoreX>
class QanYTestForZBlockSemaphoreThread : public QanYOneShotThread {
public:
    // Rounds of the stress loop per thread and set.
    static constexpr int32_t kRounds = 1000000;

    explicit QanYTestForZBlockSemaphoreThread(int32_t rounds = kRounds) : m_nRounds(rounds) {}
    ~QanYTestForZBlockSemaphoreThread() override { Quit(); }

    int16_t OneShotMain() override { return static_cast<int16_t>(m_ct.Stress(m_nRounds)); }

    // 0 when every set passed, -1 for sets < 1, else the first failing code.
    int16_t ExecTest(int32_t sets)
    {
        QanZDebug::TracePrintf("ExecTest() Entered. &(m_ct.m_sem)=%08x\n",
                               static_cast<uint32_t>(reinterpret_cast<uintptr_t>(&m_ct.m_sem)));
        if (sets < 1)
            return -1;
        return QanYRunTestSets(
            *this, sets,
            [this](int32_t i) {
                QanZDebug::TracePrintf("QanZBlockSemaphore の信頼性テスト (%d回 x %d セット目)\n", m_nRounds, i);
            },
            [this] { return static_cast<int16_t>(m_ct.Stress(m_nRounds)); }, QanYTraceAllTestsPassed);
    }

    // Runner: builds the test, runs ExecTest and ends the worker.
    static int16_t Test(int32_t sets, int32_t rounds = kRounds)
    {
        QanYTestForZBlockSemaphoreThread test(rounds);
        return test.ExecTest(sets);
    }

    QanYTestForZBlockSemaphore<Lock> m_ct;
    int32_t m_nRounds;
};
