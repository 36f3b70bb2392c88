#include "qanbasiclibs/qanz/core/QanZSemaphoreX.h"

#include <algorithm>
#include <cstdio>
#include <mutex>
#include <new>

#include "platform/Fatal.h"
#include "platform/WaitEvent.h"
#include "qanbasiclibs/qanz/core/QanZDebug.h"
#include "qanbasiclibs/qanz/core/QanZProgress.h"
#include "qanbasiclibs/qany/system/QanYCpu.h"

// Wait object of the sleeping phase: an event with count 0 or 1, initially 1, so a
// new sleeper's first wait returns at once and it re-checks the lock word.
class QanZSemaphoreXWaitObject {
public:
    platform::WaitEvent m_Event{true};
    QanZSemaphoreXWaitObject* m_PoolNext = nullptr;
};

bool QanZSemaphoreX::s_StoreFence = false;
bool QanZSemaphoreX::s_Multiprocessor = false;
uint32_t QanZSemaphoreX::s_MainThreadId = 0;

namespace {

struct LockSystem {
    std::once_flag once;
    std::atomic<bool> initialised{false};
    bool backOffByYield = false;
    int32_t defaultSpinCount = 0;
    int32_t defaultYieldCount = 0;
};

LockSystem& System()
{
    static LockSystem s;
    return s;
}

// Idle wait objects, 16 pools indexed by a fold of the thread id. Each pool is
// guarded by its own spin word. Wait objects are never deleted: a detached thread
// may still be signalling one while the process exits.
struct WaitPool {
    std::atomic<uint32_t> spin{0};
    QanZSemaphoreXWaitObject* top = nullptr;
    int32_t count = 0;
    bool autoDelete = false;
};

WaitPool g_Pools[16];

void TakeSpinWord(std::atomic<uint32_t>& word)
{
    for (;;) {
        if (word.load(std::memory_order_relaxed) == 0 && word.exchange(1, std::memory_order_acquire) == 0)
            return;
        QanZSemaphoreX::BackOff();
    }
}

void ReleaseSpinWord(std::atomic<uint32_t>& word)
{
    word.exchange(0, std::memory_order_release);
}

QanZSemaphoreXWaitObject* PoolTake(int32_t index)
{
    WaitPool& pool = g_Pools[index];
    TakeSpinWord(pool.spin);
    QanZSemaphoreXWaitObject* w = pool.top;
    if (w) {
        pool.top = w->m_PoolNext;
        w->m_PoolNext = nullptr;
        --pool.count;
    } else {
        w = new (std::nothrow) QanZSemaphoreXWaitObject;
        if (w)
            pool.autoDelete = true;
    }
    ReleaseSpinWord(pool.spin);
    return w;
}

void PoolReturn(int32_t index, QanZSemaphoreXWaitObject* w)
{
    WaitPool& pool = g_Pools[index];
    TakeSpinWord(pool.spin);
    w->m_PoolNext = pool.top;
    pool.top = w;
    ++pool.count;
    ReleaseSpinWord(pool.spin);
}

// Debug-list heads and member counts; index 0 is not used. Leaked on purpose so
// that locks destroyed during exit can still unlink themselves.
struct DebugLists {
    QanZSemaphoreX* heads[3];
    int32_t counts[3] = {0, 0, 0};
};

DebugLists& Lists()
{
    static DebugLists* lists = [] {
        auto* l = new DebugLists;
        for (auto& h : l->heads)
            h = new QanZSemaphoreX;
        return l;
    }();
    return *lists;
}

void SleeperAssert(bool holds, int line)
{
    if (!holds)
        QanZDebug::Assert(0, __FILE__, line, nullptr, true, 0, nullptr, "QanZSemaphoreX::LockWithSleep");
}

} // namespace

void QanZSemaphoreXStatistics::Record(int index, int64_t total)
{
    TakeSpinWord(m_Spin);
    m_Pairs[index].number++;
    if (total >= 0)
        m_Pairs[index].total += static_cast<uint64_t>(total);
    ReleaseSpinWord(m_Spin);
}

int16_t QanZSemaphoreX::InitLockSystem()
{
    LockSystem& sys = System();
    if (sys.initialised.load(std::memory_order_acquire))
        return 0;
    std::call_once(sys.once, [&sys] {
        s_MainThreadId = GetThreadId();
        const bool mp = platform::processorCount() > 1;
        s_Multiprocessor = mp;
        sys.backOffByYield = mp;
        sys.defaultSpinCount = mp ? 1000 : 0;
        sys.defaultYieldCount = mp ? 50 : 0;
        int32_t sse2 = -1;
        s_StoreFence = QanYCpu::DetectSSE2(&sse2) == 1;
        sys.initialised.store(true, std::memory_order_release);
    });
    return 0;
}

void QanZSemaphoreX::Init(bool spins)
{
    InitLockSystem();
    const LockSystem& sys = System();
    m_SpinCount = spins ? sys.defaultSpinCount : 0;
    m_YieldCount = spins ? sys.defaultYieldCount : 0;
    m_MainThreadId = s_MainThreadId;
}

QanZSemaphoreX::QanZSemaphoreX()
{
    Init(true);
}

QanZSemaphoreX::QanZSemaphoreX(NoSpinTag)
{
    Init(false);
}

QanZSemaphoreX::~QanZSemaphoreX()
{
    m_Line.store(kLineDeleted, std::memory_order_relaxed);
    m_File.store(kFileDeleted, std::memory_order_relaxed);
    DisConnectList(this);
}

void QanZSemaphoreX::AcquireContended(uint32_t tid)
{
    const bool isMain = tid == m_MainThreadId;
    if (isMain)
        m_MainWaiting.store(true, std::memory_order_relaxed);
    bool ok = Attempt();
    if (!ok) {
        if (m_SpinCount > 0 && (isMain || !m_MainWaiting.load(std::memory_order_relaxed))) {
            for (int32_t i = 0; i < m_SpinCount && !ok; ++i) {
                if (m_MainSleepers.load(std::memory_order_relaxed) > 0 || m_OtherSleepers.load(std::memory_order_relaxed) > 0)
                    break;
                ok = Attempt();
            }
        }
        if (!ok)
            LockWait(this, tid, -1, nullptr, nullptr);
    }
    if (isMain)
        m_MainWaiting.store(false, std::memory_order_relaxed);
}

bool QanZSemaphoreX::TryExLock(int32_t line, const char* file)
{
    const uint32_t tid = GetThreadId();
    if (Attempt()) {
        StoreHolder(tid, line, file);
        m_Count.store(1, std::memory_order_relaxed);
        return true;
    }
    if (m_Owner.load(std::memory_order_relaxed) == static_cast<int32_t>(tid)) {
        m_Count.store(m_Count.load(std::memory_order_relaxed) + 1, std::memory_order_relaxed);
        return true;
    }
    return false;
}

bool QanZSemaphoreX::ExLockWait(int32_t timeOut, int32_t line, const char* file, QanZProgress* cancel)
{
    if (TryExLock(line, file))
        return true;
    if (timeOut == 0)
        return false;
    const uint32_t tid = GetThreadId();
    if (!LockWait(this, tid, timeOut, cancel, nullptr))
        return false;
    StoreHolder(tid, line, file);
    m_Count.store(1, std::memory_order_relaxed);
    return true;
}

bool QanZSemaphoreX::LockWait(QanZSemaphoreX* lock, uint32_t threadId, int32_t timeOut, QanZProgress* cancel,
                              QanZSemaphoreXStatistics* statistics)
{
    if (lock->Attempt())
        return true;
    if (lock->m_YieldCount > 0) {
        const bool isMain = threadId == lock->m_MainThreadId;
        bool ok = false;
        int32_t round = 0;
        for (; round < lock->m_YieldCount && !ok; ++round) {
            if (lock->m_MainWaiting.load(std::memory_order_relaxed) && !isMain) {
                platform::yieldThread();
                continue;
            }
            if (lock->Attempt()) {
                ok = true;
                break;
            }
            if (platform::yieldThread())
                continue;
            for (int i = 0; i < 100; ++i) {
                if (lock->m_MainSleepers.load(std::memory_order_relaxed) > 0 ||
                    lock->m_OtherSleepers.load(std::memory_order_relaxed) > 0)
                    break;
                if (lock->Attempt()) {
                    ok = true;
                    break;
                }
            }
        }
        if (statistics)
            statistics->Record(ok ? QanZSemaphoreXStatistics::kYieldOk : QanZSemaphoreXStatistics::kYieldFail,
                               ok ? round + 1 : round);
        if (ok)
            return true;
    }
    return LockWithSleep(threadId, lock, timeOut, cancel, statistics);
}

int32_t QanZSemaphoreX::NextSleepStep(int32_t step, int32_t elapsed, int32_t timeOut, bool hasCancel)
{
    const int32_t cap = hasCancel ? 1 : 100;
    step = std::min(step + 1, cap);
    if (timeOut >= 0)
        step = std::min(step, timeOut - elapsed);
    return step;
}

bool QanZSemaphoreX::LockWithSleep(uint32_t threadId, QanZSemaphoreX* lock, int32_t timeOut, QanZProgress* cancel,
                                   QanZSemaphoreXStatistics* statistics)
{
    if (lock->Attempt())
        return true;
    const int32_t pool = GetPoolIndex(threadId);
    const bool isMain = threadId == lock->m_MainThreadId;
    std::atomic<QanZSemaphoreXWaitObject*>& slot = isMain ? lock->m_MainWait : lock->m_OtherWait;
    std::atomic<int32_t>& sleepers = isMain ? lock->m_MainSleepers : lock->m_OtherSleepers;

    TakeSpinWord(lock->m_Guard);
    QanZSemaphoreXWaitObject* wait = slot.load(std::memory_order_acquire);
    if (!wait) {
        SleeperAssert(sleepers.load(std::memory_order_relaxed) == 0, __LINE__);
        wait = PoolTake(pool);
        slot.store(wait, std::memory_order_release);
    }
    const int32_t after = sleepers.load(std::memory_order_relaxed) + 1;
    sleepers.store(after, std::memory_order_relaxed);
    SleeperAssert(after > 0, __LINE__);
    ReleaseSpinWord(lock->m_Guard);

    bool ok = false;
    int32_t step = 1;
    int32_t elapsed = 0;
    for (;;) {
        if (lock->Attempt()) {
            ok = true;
            break;
        }
        if (wait)
            wait->m_Event.wait(step);
        else
            platform::sleepMs(static_cast<uint32_t>(step));
        if (lock->Attempt()) {
            ok = true;
            break;
        }
        elapsed += step;
        if (timeOut >= 0 && elapsed >= timeOut)
            break;
        if (cancel && cancel->IsCancelled())
            break;
        step = NextSleepStep(step, elapsed, timeOut, cancel != nullptr);
    }

    TakeSpinWord(lock->m_Guard);
    const int32_t before = sleepers.load(std::memory_order_relaxed);
    SleeperAssert(before > 0, __LINE__);
    sleepers.store(before - 1, std::memory_order_relaxed);
    if (before - 1 == 0) {
        QanZSemaphoreXWaitObject* w = slot.exchange(nullptr, std::memory_order_relaxed);
        if (w)
            PoolReturn(pool, w);
    }
    ReleaseSpinWord(lock->m_Guard);

    if (statistics) {
        const int index = isMain ? (ok ? QanZSemaphoreXStatistics::kMainSleepOk : QanZSemaphoreXStatistics::kMainSleepFail)
                                 : (ok ? QanZSemaphoreXStatistics::kOtherSleepOk : QanZSemaphoreXStatistics::kOtherSleepFail);
        statistics->Record(index, -1);
    }
    return ok;
}

void QanZSemaphoreX::SignalWaitObject(QanZSemaphoreXWaitObject* waitObject)
{
    if (waitObject)
        waitObject->m_Event.signal();
}

int32_t QanZSemaphoreX::GetPoolIndex(uint32_t threadId)
{
    uint32_t x = 0;
    for (int i = 0; i < 8; ++i)
        x ^= (threadId >> (4 * i)) & 0xF;
    return static_cast<int32_t>(x);
}

void QanZSemaphoreX::BackOff()
{
    if (System().backOffByYield)
        platform::yieldThread();
    else
        platform::sleepMs(1);
}

void QanZSemaphoreX::SleepOrYield(uint32_t ms)
{
    platform::sleepMs(ms);
}

void QanZSemaphoreX::ReportCorruption(uint32_t value)
{
    QanZSemaphoreXSpin::ErrorFunc4Lock(&m_LockWord, value);
}

void QanZSemaphoreXSpin::ErrorFunc4Lock(const std::atomic<uint32_t>* lockWord, uint32_t value)
{
    static const char kMessage[] = "QanZSemaphoreXSpin::ErrorFunc4Lock() メモリが破壊されています。";
    QanZDebug::Assert(0, __FILE__, __LINE__, kMessage, true, 0, kMessage, "QanZSemaphoreXSpin::ErrorFunc4Lock");
    char text[160];
    std::snprintf(text, sizeof text, "%s lock=%p value=0x%08x", kMessage, static_cast<const void*>(lockWord),
                  static_cast<unsigned>(value));
    platform::fatalError(text);
}

// Debug lists.

int32_t QanZSemaphoreX::GetListCount(int32_t listIndex)
{
    if (listIndex != 1 && listIndex != 2)
        return -1;
    return Lists().counts[listIndex];
}

QanZSemaphoreX* QanZSemaphoreX::GetListHead(int32_t listIndex)
{
    if (listIndex != 1 && listIndex != 2)
        return nullptr;
    return Lists().heads[listIndex];
}

QanZSemaphoreX* QanZSemaphoreX::GetListNext() const
{
    QanZSemaphoreX* n = m_ListNext;
    if (n == this || (m_ListIndex >= 1 && n == Lists().heads[m_ListIndex]))
        return nullptr;
    return n;
}

void QanZSemaphoreX::ListLink(QanZSemaphoreX* head)
{
    // New members go before the head, i.e. after the most recently linked one.
    QanZSemaphoreX* last = head->m_ListPrev;
    m_ListPrev = last;
    m_ListNext = head;
    last->m_ListNext = this;
    head->m_ListPrev = this;
}

void QanZSemaphoreX::ListUnlink()
{
    m_ListPrev->m_ListNext = m_ListNext;
    m_ListNext->m_ListPrev = m_ListPrev;
    m_ListNext = this;
    m_ListPrev = this;
}

int16_t QanZSemaphoreX::ConnectList(QanZSemaphoreX* lock, int32_t listIndex, void* userData)
{
    if (!lock || (listIndex != 1 && listIndex != 2))
        return -1;
    DebugLists& lists = Lists();
    QanZSemaphoreX* head = lists.heads[listIndex];
    head->Lock(0, nullptr);
    int16_t result = -1;
    if (lock->m_ListNext == lock && lock->m_ListIndex == 0) {
        lock->m_ListIndex = listIndex;
        lock->m_UserData = userData;
        lock->ListLink(head);
        ++lists.counts[listIndex];
        result = 0;
    }
    head->Release();
    return result;
}

int16_t QanZSemaphoreX::DisConnectList(QanZSemaphoreX* lock)
{
    if (!lock)
        return -1;
    const int32_t index = lock->m_ListIndex;
    if (index != 1 && index != 2)
        return -1;
    DebugLists& lists = Lists();
    QanZSemaphoreX* head = lists.heads[index];
    head->Lock(0, nullptr);
    int16_t result = -1;
    if (lock->m_ListNext != lock) {
        lock->ListUnlink();
        --lists.counts[index];
        lock->m_ListIndex = 0;
        lock->m_UserData = nullptr;
        result = 0;
    }
    head->Release();
    return result;
}

// Guards.

QanZSemaphoreX::ScopedLockPair::ScopedLockPair(QanZSemaphoreX* first, QanZSemaphoreX* second, int32_t line,
                                               const char* file)
{
    if (!first || !second || first == second) {
        QanZSemaphoreX* one = first ? first : second;
        if (one)
            one->ExLock(line, file);
        m_First = one;
        return;
    }
    QanZSemaphoreX* held = first;
    QanZSemaphoreX* other = second;
    held->ExLock(line, file);
    while (!other->TryExLock(line, file)) {
        held->ExUnlock();
        std::swap(held, other);
        held->ExLock(line, file);
    }
    m_First = first;
    m_Second = second;
}

QanZSemaphoreX::ScopedLockPair::~ScopedLockPair()
{
    Unlock();
}

void QanZSemaphoreX::ScopedLockPair::Unlock()
{
    if (m_First)
        m_First->ExUnlock();
    if (m_Second)
        m_Second->ExUnlock();
    m_First = nullptr;
    m_Second = nullptr;
}
