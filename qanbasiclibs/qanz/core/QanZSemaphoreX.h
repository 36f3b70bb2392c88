#pragma once
// The lock inside every engine object: a one-word spin lock that escalates from
// spinning to yielding to sleeping on shared wait objects, gives the main thread
// precedence, and keeps the holder's source position or a life marker in its
// line/file fields so that a dump or the lock diagnostics show its history.
//
// Not a std::mutex: several locks are released by a thread other than the one
// that took them (thread start/done locks, job locks, the watchdog token).
#include <atomic>
#include <cstdint>

#include "platform/Cpu.h"
#include "platform/Thread.h"

class QanZProgress;
class QanZSemaphoreXWaitObject;

// Source position of the caller, in the (line, file) order the lock takes.
#define QANZ_HERE __LINE__, __FILE__

// Optional counters for LockWait; each update takes m_Spin like a lock.
struct QanZSemaphoreXStatistics {
    struct Pair {
        uint64_t number = 0;
        uint64_t total = 0;
    };
    enum : int { kYieldOk = 2, kYieldFail = 3, kMainSleepOk = 4, kMainSleepFail = 5, kOtherSleepOk = 6, kOtherSleepFail = 7 };
    std::atomic<uint32_t> m_Spin{0};
    Pair m_Pairs[8];

    void Record(int index, int64_t total);
};

class QanZSemaphoreX {
public:
    static constexpr int32_t kLineNew = 0x8765432;
    static constexpr int32_t kLineUnlocked = 0x1234567;
    static constexpr int32_t kLineDeleted = static_cast<int32_t>(0x89abcdefu);
    static constexpr const char* kFileNew = "(NEW)";
    static constexpr const char* kFileUnlocked = "(UNLOCKED)";
    static constexpr const char* kFileDeleted = "(DELETED)";

    // Tag for the second constructor form: the lock never spins or yields, a
    // contended acquisition goes straight to the sleeping phase.
    struct NoSpinTag {};
    static constexpr NoSpinTag kNoSpin{};

    QanZSemaphoreX();
    explicit QanZSemaphoreX(NoSpinTag);
    ~QanZSemaphoreX();
    QanZSemaphoreX(const QanZSemaphoreX&) = delete;
    QanZSemaphoreX& operator=(const QanZSemaphoreX&) = delete;

    // Recursive acquisition.
    void ExLock(int32_t line, const char* file)
    {
        const uint32_t tid = GetThreadId();
        if (!Attempt()) {
            if (m_Owner.load(std::memory_order_relaxed) == static_cast<int32_t>(tid)) {
                m_Count.store(m_Count.load(std::memory_order_relaxed) + 1, std::memory_order_relaxed);
                return;
            }
            AcquireContended(tid);
        }
        StoreHolder(tid, line, file);
        m_Count.store(1, std::memory_order_relaxed);
    }

    // Non-recursive acquisition; the count is not touched.
    void Lock(int32_t line, const char* file)
    {
        const uint32_t tid = GetThreadId();
        if (!Attempt())
            AcquireContended(tid);
        StoreHolder(tid, line, file);
    }

    // One attempt in the manner of ExLock: free → taken with count 1; held by the
    // caller → count + 1; held by another thread → false.
    bool TryExLock(int32_t line, const char* file);

    // ExLock with a time-out in ms (negative: for ever, 0: one try) and an optional
    // cancel object; false on time-out or cancellation.
    bool ExLockWait(int32_t timeOut, int32_t line, const char* file, QanZProgress* cancel = nullptr);

    // Lowers the recursion count when positive; at 0 the lock is fully released.
    void ExUnlock()
    {
        int32_t c = m_Count.load(std::memory_order_relaxed);
        if (c > 0)
            m_Count.store(--c, std::memory_order_relaxed);
        if (c == 0)
            Release();
    }

    // Full release whatever the count.
    void Release()
    {
        m_Line.store(kLineUnlocked, std::memory_order_relaxed);
        m_File.store(kFileUnlocked, std::memory_order_relaxed);
        m_Owner.store(0, std::memory_order_relaxed);
        m_Count.store(0, std::memory_order_relaxed);
        // Acquire pairs with the sleeper's publication of a fresh wait object.
        QanZSemaphoreXWaitObject* wake = m_MainWait.load(std::memory_order_acquire);
        if (!wake)
            wake = m_OtherWait.load(std::memory_order_acquire);
        // With the store-fence switch the release is a full barrier (xchg on x86).
        m_LockWord.exchange(0, s_StoreFence ? std::memory_order_seq_cst : std::memory_order_release);
        if (wake)
            SignalWaitObject(wake);
    }

    // One acquisition attempt; a lock word other than 0 or 1 is reported.
    bool Attempt()
    {
        uint32_t v = m_LockWord.load(std::memory_order_relaxed);
        if (v == 0) {
            v = m_LockWord.exchange(1, std::memory_order_acquire);
            if (v == 0)
                return true;
        }
        if (v == 1) {
            platform::cpuRelax();
            platform::cpuRelax();
            return false;
        }
        ReportCorruption(v);
        return false;
    }

    // Guard over a non-recursive acquisition.
    class ScopedLock {
    public:
        ScopedLock(QanZSemaphoreX* lock, int32_t line, const char* file, bool doLock = true)
        {
            if (lock && doLock) {
                lock->Lock(line, file);
                m_Lock = lock;
                m_Locked = true;
            }
        }
        ~ScopedLock() { Unlock(); }
        ScopedLock(const ScopedLock&) = delete;
        ScopedLock& operator=(const ScopedLock&) = delete;
        void Unlock()
        {
            if (m_Lock && m_Locked)
                m_Lock->Release();
            m_Locked = false;
            m_Lock = nullptr;
        }

    private:
        QanZSemaphoreX* m_Lock = nullptr;
        bool m_Locked = false;
    };

    // Guard over ExLock.
    class ScopedExLock {
    public:
        ScopedExLock(QanZSemaphoreX* lock, int32_t line, const char* file, bool doLock = true)
        {
            if (lock && doLock) {
                lock->ExLock(line, file);
                m_Lock = lock;
                m_Locked = true;
            }
        }
        ~ScopedExLock() { Unlock(); }
        ScopedExLock(const ScopedExLock&) = delete;
        ScopedExLock& operator=(const ScopedExLock&) = delete;
        void Unlock()
        {
            if (m_Lock && m_Locked)
                m_Lock->ExUnlock();
            m_Locked = false;
            m_Lock = nullptr;
        }

    private:
        QanZSemaphoreX* m_Lock = nullptr;
        bool m_Locked = false;
    };

    // Guard over two locks, taken without ever waiting for one while holding the
    // other: take one, try the other, back off and alternate.
    class ScopedLockPair {
    public:
        ScopedLockPair(QanZSemaphoreX* first, QanZSemaphoreX* second, int32_t line, const char* file);
        ~ScopedLockPair();
        ScopedLockPair(const ScopedLockPair&) = delete;
        ScopedLockPair& operator=(const ScopedLockPair&) = delete;
        void Unlock();

    private:
        QanZSemaphoreX* m_First = nullptr;
        QanZSemaphoreX* m_Second = nullptr;
    };

    // Slow path of an acquisition: yield phase, then sleeping phase.
    static bool LockWait(QanZSemaphoreX* lock, uint32_t threadId, int32_t timeOut, QanZProgress* cancel,
                         QanZSemaphoreXStatistics* statistics);
    static bool LockWithSleep(uint32_t threadId, QanZSemaphoreX* lock, int32_t timeOut, QanZProgress* cancel,
                              QanZSemaphoreXStatistics* statistics);
    // Next sleep step of LockWithSleep after `elapsed` ms of waiting.
    static int32_t NextSleepStep(int32_t step, int32_t elapsed, int32_t timeOut, bool hasCancel);
    static void SignalWaitObject(QanZSemaphoreXWaitObject* waitObject);

    static int16_t InitLockSystem();
    static int16_t ConnectList(QanZSemaphoreX* lock, int32_t listIndex, void* userData);
    static int16_t DisConnectList(QanZSemaphoreX* lock);

    // Accessors. Diagnostics read the holder fields without synchronisation.
    int32_t GetOwner() const { return m_Owner.load(std::memory_order_relaxed); }
    int32_t GetCount() const { return m_Count.load(std::memory_order_relaxed); }
    int32_t GetLine() const { return m_Line.load(std::memory_order_relaxed); }
    const char* GetFile() const { return m_File.load(std::memory_order_relaxed); }
    void* GetUserData() const { return m_UserData; }
    int32_t GetListIndex() const { return m_ListIndex; }
    uint32_t GetLockWord() const { return m_LockWord.load(std::memory_order_relaxed); }
    int32_t GetSpinCount() const { return m_SpinCount; }
    int32_t GetYieldCount() const { return m_YieldCount; }
    uint32_t GetMainThreadId() const { return m_MainThreadId; }
    int32_t GetMainSleepers() const { return m_MainSleepers.load(std::memory_order_relaxed); }
    int32_t GetOtherSleepers() const { return m_OtherSleepers.load(std::memory_order_relaxed); }
    static int32_t GetListCount(int32_t listIndex);
    static uint32_t GetThreadId() { return platform::currentThreadId(); }
    static int32_t GetPoolIndex(uint32_t threadId);
    // Yield when multiprocessor, else sleep 1 ms.
    static void BackOff();
    // Sleep of ms milliseconds; 0 yields.
    static void SleepOrYield(uint32_t ms);

    // Walk of a debug list for the diagnostics: the head of list 1 or 2 (null for
    // other indexes) and the next member (null after the last). Take the head's
    // lock around the walk.
    static QanZSemaphoreX* GetListHead(int32_t listIndex);
    QanZSemaphoreX* GetListNext() const;

    // Lock diagnostics over debug list 1 or 2, newest member first. A free member
    // is probed by taking and releasing it, which leaves the "(UNLOCKED)" marker.
    // The next member after `after` (from the newest when null) held by the caller;
    // null when there is none or the index is not 1 or 2.
    static QanZSemaphoreX* SearchLockedSemaphore(int32_t listIndex, QanZSemaphoreX* after);
    // Number of members held by the caller; totalCount receives the sum of their
    // recursion counts. 0 and 0 for an index other than 1 or 2.
    static int32_t SearchLockedSemaphoreCnt(int32_t listIndex, int32_t* totalCount);

    // Lock-system switches, for inspection and tests.
    static bool IsMultiprocessor() { return s_Multiprocessor; }
    static uint32_t GetMainThreadIdOfSystem() { return s_MainThreadId; }

    // Testing seam: overwrites the lock word as a stray write would.
    void DebugSetLockWord(uint32_t value) { m_LockWord.store(value); }

private:
    friend class QanZSemaphoreXSpin;

    void Init(bool spins);
    void AcquireContended(uint32_t tid);
    void StoreHolder(uint32_t tid, int32_t line, const char* file)
    {
        m_Owner.store(static_cast<int32_t>(tid), std::memory_order_relaxed);
        m_Line.store(line, std::memory_order_relaxed);
        m_File.store(file, std::memory_order_relaxed);
    }
    void ReportCorruption(uint32_t value);
    void ListLink(QanZSemaphoreX* head);
    void ListUnlink();

    std::atomic<uint32_t> m_LockWord{0};
    std::atomic<int32_t> m_Owner{0};
    std::atomic<int32_t> m_Count{0};
    std::atomic<int32_t> m_Line{kLineNew};
    std::atomic<const char*> m_File{kFileNew};
    std::atomic<uint32_t> m_Guard{0};
    std::atomic<QanZSemaphoreXWaitObject*> m_MainWait{nullptr};
    std::atomic<int32_t> m_MainSleepers{0};
    std::atomic<QanZSemaphoreXWaitObject*> m_OtherWait{nullptr};
    std::atomic<int32_t> m_OtherSleepers{0};
    std::atomic<bool> m_MainWaiting{false};
    int32_t m_SpinCount = 0;
    int32_t m_YieldCount = 0;
    uint32_t m_MainThreadId = 0;
    int32_t m_Reserved = 0;
    QanZSemaphoreX* m_ListNext = this;
    QanZSemaphoreX* m_ListPrev = this;
    int32_t m_ListIndex = 0;
    void* m_UserData = nullptr;

    static bool s_StoreFence;
    static bool s_Multiprocessor;
    static uint32_t s_MainThreadId;
};

// A lock followed by six 32-bit fields starting at 0 (the cache manager's record).
struct QanZSemaphoreXWithFields {
    QanZSemaphoreX m_Lock;
    int32_t m_Fields[6] = {0, 0, 0, 0, 0, 0};
};

// Corruption report of the lock word.
class QanZSemaphoreXSpin {
public:
    // Reports a lock word other than 0 or 1 through the assertion log, then stops
    // the process: the lock's memory was overwritten and retrying cannot help.
    [[noreturn]] static void ErrorFunc4Lock(const std::atomic<uint32_t>* lockWord, uint32_t value);
};
