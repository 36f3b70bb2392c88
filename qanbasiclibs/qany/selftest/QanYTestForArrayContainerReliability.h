#pragma once
// Reliability self-test of the copy-on-write array container: the calling
// thread and a one-shot worker copy one shared container, detach and write their
// copies, and assign complete arrays back, at the same time. The shared array
// must always hold value k starting with k: a write that reached an array still
// shared would show its numbers there. Results go to the trace output.
//
// The container type is a parameter so that the test can be run against one
// known to be broken; the engine's own is the default.
#include <cstdint>

#include "qanbasiclibs/qanz/core/QanZArrayContainer.h"
#include "qanbasiclibs/qanz/core/QanZDebug.h"
#include "qanbasiclibs/qany/selftest/QanYTestSets.h"
#include "qanbasiclibs/qany/thread/QanYOneShotThread.h"

// The value type of the test array: 4096 bytes.
struct QanZArrayContainerTest {
    int32_t m_Data[1024];
};

template <class Container = QanZArrayContainer<QanZArrayContainerTest, 10>>
class QanYTestForArrayContainerReliability : public QanYOneShotThread {
public:
    // Test cycles per thread and set.
    static constexpr int32_t kCycles = 1000;
    static constexpr int32_t kValues = 10;

    explicit QanYTestForArrayContainerReliability(int32_t cycles = kCycles) : m_nCycles(cycles) {}
    ~QanYTestForArrayContainerReliability() override { Quit(); }

    // Up to m_nCycles cycles; -1 when one failed, else 0.
    int16_t OneShotMain() override { return RunCycles(); }

    // One cycle: 0 when every check held, -1 at the first broken value.
    int16_t TestCycle()
    {
        Container local(m_Array);
        int16_t result = 0;
        for (int32_t n = 30; n >= 0 && result == 0; --n) {
            for (int32_t k = 0; k < kValues; ++k) {
                local.Detach();
                Fill(local, k, n + k);
            }
            for (int32_t k = 0; k < kValues && result == 0; ++k) {
                if (First(local, k) != n + k) {
                    QanZDebug::TracePrintf("LocalArray[%d] の内容が壊れています。", k);
                    result = -1;
                }
            }
            if (result != 0)
                break;
            if (n > 0)
                local = m_Array;
            else
                m_Array = local;
            for (int32_t k = 0; k < kValues && result == 0; ++k) {
                if (First(local, k) != k) {
                    QanZDebug::TracePrintf("LocalArray[%d] の内容が壊れています(2)。", k);
                    result = -1;
                }
            }
        }
        // Read through a copy: it keeps the array alive while the other thread
        // may replace the shared container's.
        Container shared(m_Array);
        if (result == 0 && !shared.Get()) {
            m_Array.Detach();
            shared = m_Array;
        }
        for (int32_t k = 0; k < kValues && result == 0; ++k) {
            if (First(shared, k) != k) {
                QanZDebug::TracePrintf("m_Array[%d] の内容が壊れています。", k);
                result = -1;
            }
        }
        return result;
    }

    // 0 when every set passed, -1 for sets < 1, else the first failing code.
    int16_t RunTest(int32_t sets)
    {
        if (sets < 1)
            return -1;
        for (int32_t k = 0; k < kValues; ++k) {
            m_Array.Detach();
            Fill(m_Array, k, k);
        }
        const int16_t first = TestCycle();
        if (first != 0) {
            QanZDebug::TracePrintf("自己矛盾\n");
            return first;
        }
        return QanYRunTestSets(
            *this, sets,
            [this](int32_t i) {
                QanZDebug::TracePrintf("QanYTestForArrayContainerReliabilityの信頼性テスト (%d回 x %d セット目)\n",
                                       m_nCycles, i);
            },
            [this] { return RunCycles(); }, QanYTraceAllTestsPassed);
    }

    // Builds the test, runs RunTest and ends the worker.
    static int16_t Test(int32_t sets, int32_t cycles = kCycles)
    {
        QanYTestForArrayContainerReliability test(cycles);
        return test.RunTest(sets);
    }

    Container m_Array;
    int32_t m_nCycles;

private:
    int16_t RunCycles()
    {
        for (int32_t i = 0; i < m_nCycles; ++i) {
            if (TestCycle() != 0)
                return -1;
        }
        return 0;
    }

    // Every integer of value k becomes v; the container must hold its own array.
    static void Fill(Container& c, int32_t k, int32_t v)
    {
        if (auto* array = c.Get()) {
            for (int32_t& x : array->m_Values[k].m_Data)
                x = v;
        }
    }

    // The first integer of value k (the container detached first when it holds no
    // array); -1 when there is still none.
    static int32_t First(Container& c, int32_t k)
    {
        if (!c.Get())
            c.Detach();
        const auto* value = c.GetAt(k);
        return value ? value->m_Data[0] : -1;
    }
};
