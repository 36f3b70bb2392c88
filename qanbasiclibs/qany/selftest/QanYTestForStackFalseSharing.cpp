#include "qanbasiclibs/qany/selftest/QanYTestForStackFalseSharing.h"

#include <atomic>
#include <memory>
#include <new>

#include "platform/Clock.h"
#include "qanbasiclibs/qanz/core/QanZDebug.h"
#include "qanbasiclibs/qanz/core/QanZSemaphoreX.h"

namespace {

QanZSemaphoreX& SharedLock()
{
    static QanZSemaphoreX lock;
    return lock;
}

// The two static arrays, one right after the other. Threads of the static
// columns all work on them: their bytes are read and written as relaxed atomics
// so that the interference stays defined (on x86 these are plain moves).
alignas(64) int8_t g_StaticArrays[2][QanYTestForStackFalseSharing::kArrayBytes];

inline int8_t Load(int8_t* p)
{
    return std::atomic_ref<int8_t>(*p).load(std::memory_order_relaxed);
}

inline void Store(int8_t* p, int32_t v)
{
    std::atomic_ref<int8_t>(*p).store(static_cast<int8_t>(v), std::memory_order_relaxed);
}

} // namespace

QanYTestForStackFalseSharing::~QanYTestForStackFalseSharing()
{
    delete m_pNext;
    m_pNext = nullptr;
    Quit();
}

void QanYTestForStackFalseSharing::UseArrays(int8_t*, int8_t*) {}

QanYTestForStackFalseSharing* QanYTestForStackFalseSharing::NewNext()
{
    return new (std::nothrow) QanYTestForStackFalseSharing(m_nRepeat);
}

int16_t QanYTestForStackFalseSharing::Work()
{
    if (m_bLock)
        SharedLock().Lock(QANZ_HERE);
    // Zeroed: the values are never compared, but a read of uninitialised bytes
    // would still be undefined.
    int8_t stack[2][kArrayBytes] = {};
    int8_t* a = m_bStatic ? g_StaticArrays[0] : stack[0];
    int8_t* b = m_bStatic ? g_StaticArrays[1] : stack[1];
    constexpr int32_t n = kArrayBytes;
    for (int32_t i = 0; i < m_nRepeat; ++i) {
        int32_t o = i % 4;
        for (; o < n - 1; o += 4)
            Store(&a[o], ((Load(&a[o]) + Load(&a[o + 1])) / 2) * (o % 256));
        const int32_t r = (o - 2) % 4;
        int32_t k = n - 1;
        while (k % 4 != r)
            --k;
        for (; k >= 0; k -= 4)
            Store(&b[k], (Load(&a[k]) + Load(&b[k])) / 2);
        for (int32_t j = 0; j < n; ++j)
            Store(&a[j], Load(&b[j]));
    }
    UseArrays(a, b);
    if (m_bLock)
        SharedLock().Release();
    return 0;
}

int16_t QanYTestForStackFalseSharing::CreateChain(int32_t n)
{
    if (n < 1)
        return -1;
    const int16_t prepared = Prepare();
    if (prepared != 0) {
        QanZDebug::TracePrintf("スレッドの生成に失敗\n");
        return prepared;
    }
    if (n < 2)
        return 0;
    m_pNext = NewNext();
    if (!m_pNext) {
        QanZDebug::TracePrintf("New に失敗\n");
        return -1;
    }
    return m_pNext->CreateChain(n - 1);
}

int16_t QanYTestForStackFalseSharing::RequestChain(bool lock, bool shared)
{
    for (QanYTestForStackFalseSharing* t = this; t; t = t->m_pNext) {
        t->m_bLock = lock ? 1 : 0;
        t->m_bStatic = shared ? 1 : 0;
        const int16_t requested = t->Request();
        if (requested != 0) {
            QanZDebug::TracePrintf("スレッドのトリガーに失敗\n");
            return requested;
        }
    }
    return 0;
}

int16_t QanYTestForStackFalseSharing::WaitChain()
{
    for (QanYTestForStackFalseSharing* t = this; t; t = t->m_pNext) {
        const int16_t result = t->WaitResult();
        if (result != 0)
            return result;
    }
    return 0;
}

int16_t QanYTestForStackFalseSharing::RunTest(Factory make, int32_t cycles, int32_t threads, int32_t repeat,
                                             int32_t settleMs)
{
    QanZDebug::TracePrintf("Stack False Sharing のテスト (回数=%d スレッド数=%d)\n", cycles, threads);
    QanZDebug::TracePrintf("XXX 回数 ... |   Stack    |    Static   |\n");
    QanZDebug::TracePrintf("XXX 回数 ... |Block| Multi| Block| Multi|\n");
    int64_t totals[4] = {0, 0, 0, 0};
    int64_t last[4] = {0, 0, 0, 0};
    int32_t suspicious = 0;
    int16_t code = cycles < 1 ? -1 : 0;
    const int64_t frequency = platform::performanceFrequency();
    for (int32_t r = 0; r < cycles; ++r) {
        QanZDebug::TracePrintf("%3d 回目 ... ", r);
        std::unique_ptr<QanYTestForStackFalseSharing> first(make ? make(repeat) : nullptr);
        code = first ? first->Prepare() : -1;
        if (code != 0)
            QanZDebug::TracePrintf("スレッドの生成に失敗\n");
        if (code == 0 && threads < 1)
            code = -1;
        if (code == 0 && threads >= 2) {
            first->m_pNext = first->NewNext();
            if (!first->m_pNext) {
                QanZDebug::TracePrintf("New に失敗\n");
                code = -1;
            } else {
                code = first->m_pNext->CreateChain(threads - 1);
            }
        }
        if (code != 0)
            continue; // this cycle measures nothing; the chain goes with first
        first->Sleep(settleMs);
        for (int32_t j = 0; j < 4 && code == 0; ++j) {
            const int64_t start = platform::performanceCounter();
            code = first->RequestChain(j % 2 == 0, j >= 2);
            if (code == 0)
                code = first->WaitChain();
            if (code != 0)
                break;
            const int64_t end = platform::performanceCounter();
            const int64_t ms = platform::ticksToMicroseconds(end - start, frequency) / 1000;
            totals[j] += ms;
            last[j] = ms;
            QanZDebug::TracePrintf("%6d ", static_cast<int32_t>(ms));
        }
        if (code != 0) {
            // Runs still requested end before their threads go.
            for (QanYTestForStackFalseSharing* t = first.get(); t; t = t->m_pNext)
                t->WaitResult();
            QanZDebug::TracePrintf("エラー\n");
            return code;
        }
        if (last[1] > last[0] * 11 / 10) {
            ++suspicious;
            QanZDebug::TracePrintf(" False Sharing ?");
        }
        QanZDebug::TracePrintf("\n");
        QanZDebug::Flush();
    }
    if (code != 0) {
        QanZDebug::TracePrintf("エラー\n");
        return code;
    }
    QanZDebug::TracePrintf("%3d 回の平均:%6d %6d %6d %6d\n", cycles, static_cast<int32_t>(totals[0] / cycles),
                           static_cast<int32_t>(totals[1] / cycles), static_cast<int32_t>(totals[2] / cycles),
                           static_cast<int32_t>(totals[3] / cycles));
    QanZDebug::TracePrintf("終了(FalseSharingCnt=%d)\n", suspicious);
    return 0;
}

int16_t QanYRunStackFalseSharingTest(int32_t cycles, int32_t threads, int32_t repeat)
{
    return QanYTestForStackFalseSharing::RunTest(
        [](int32_t r) -> QanYTestForStackFalseSharing* { return new (std::nothrow) QanYTestForStackFalseSharing(r); },
        cycles, threads, repeat);
}
