#include "qanbasiclibs/qanz/core/QanZThreadBase.h"

#include <alloca.h>

#include "platform/Thread.h"

namespace {

std::atomic<uint32_t> g_MainThreadId{0};

struct StackStagger {
    QanZSemaphoreX lock;
    uint32_t last = 0;
};

StackStagger& Stagger()
{
    static StackStagger* s = new StackStagger;
    return *s;
}

} // namespace

QanZThreadBase::QanZThreadBase() = default;

QanZThreadBase::~QanZThreadBase()
{
    Wait(-1);
}

const QanZString& QanZThreadBase::SetName(const QanZString& name)
{
    m_Name = name;
    TraceName();
    return m_Name;
}

template <class StartFn>
int16_t QanZThreadBase::BeginWith(int32_t timeOut, StartFn start)
{
    const int32_t state = GetState();
    if (state != kStateCreated && state != kStateFinished) {
        if (timeOut <= 0)
            return kErrTimeOut;
        const int16_t r = Wait(timeOut);
        if (r != 0)
            return r;
    }
    // The run lock is free unless a body is still on its way out; a busy thread is
    // refused rather than given a second body.
    if (!m_RunLock.Attempt()) {
        if (timeOut <= 0 || !QanZSemaphoreX::LockWait(&m_RunLock, GetCurrentThreadID(), timeOut, nullptr, nullptr))
            return kErrTimeOut;
    }
    // The state is set before the thread exists, so that the thread's own 2 and 3 come
    // after it and a fast thread is never taken for one that is still starting.
    const int32_t before = m_State.exchange(kStateStarted, std::memory_order_acq_rel);
    const int16_t r = start();
    if (r != 0) {
        m_State.store(before, std::memory_order_release);
        m_RunLock.Release();
        return r;
    }
    return 0;
}

int16_t QanZThreadBase::Begin(int32_t timeOut)
{
    return BeginWith(timeOut, [this] { return Start(); });
}

int16_t QanZThreadBase2::BeginWithData(void* data, int32_t timeOut)
{
    return BeginWith(timeOut, [this, data] { return StartWithData(data); });
}

int16_t QanZThreadBase::Wait(int32_t timeOut)
{
    if (timeOut < 0) {
        m_RunLock.Lock(QANZ_HERE);
    } else if (!m_RunLock.Attempt()) {
        if (timeOut == 0 || !QanZSemaphoreX::LockWait(&m_RunLock, GetCurrentThreadID(), timeOut, nullptr, nullptr))
            return kErrTimeOut;
    }
    m_RunLock.Release();
    return 0;
}

template <class BodyFn>
void QanZThreadBase::RunWith(BodyFn body)
{
    int32_t size = GetStackStagger(kStackStaggerStep);
    size = (size + 15) & ~15;
    void* reserved = alloca(static_cast<size_t>(size));
    // Keeps the reservation alive for the whole body.
    __asm__ __volatile__("" : : "r"(reserved) : "memory");

    OnRunEnter();
    OnThreadBegin();
    m_State.store(kStateRunning, std::memory_order_release);
    TraceName();
    body();
    m_State.store(kStateFinished, std::memory_order_release);
    OnThreadEnd();
    OnRunLeave();
    __asm__ __volatile__("" : : "r"(reserved) : "memory");
    ReleaseRunLock();
}

void QanZThreadBase::Run()
{
    RunWith([this] { ThreadMain(); });
}

void QanZThreadBase2::RunWithData(void* data)
{
    RunWith([this, data] { ThreadMainWithData(data); });
}

uint32_t QanZThreadBase::GetCurrentThreadID()
{
    return platform::currentThreadId();
}

uint32_t QanZThreadBase::GetMainThreadID()
{
    return g_MainThreadId.load(std::memory_order_relaxed);
}

bool QanZThreadBase::IsMainThread()
{
    const uint32_t main = GetMainThreadID();
    return main != 0 && main == GetCurrentThreadID();
}

void QanZThreadBase::RecordMainThreadID()
{
    g_MainThreadId.store(GetCurrentThreadID(), std::memory_order_relaxed);
}

__attribute__((noinline)) int32_t QanZThreadBase::GetStackStagger(int32_t step)
{
    volatile char local = 0;
    const uint32_t mark = static_cast<uint32_t>(reinterpret_cast<uintptr_t>(&local));
    StackStagger& s = Stagger();
    QanZSemaphoreX::ScopedLock guard(&s.lock, QANZ_HERE);
    uint32_t size = (mark - s.last + static_cast<uint32_t>(step)) & 0xFFF0u;
    if (size == 0)
        size = 16;
    s.last = mark - size;
    return static_cast<int32_t>(size);
}
