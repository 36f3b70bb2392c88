#include "qanbasiclibs/qany/thread/QanYThreadBase.h"

#include <strings.h>

#include "platform/Cpu.h"
#include "platform/Thread.h"
#include "qanbasiclibs/qany/system/QanYCpu.h"

namespace {

std::atomic<int32_t> g_ProcessorCount{0};
std::atomic<uint32_t> g_TimerPeriod{0};
std::atomic<bool> g_ThreadNaming{false};
// -1 not yet decided, 1 allowed, 0 refused.
std::atomic<int32_t> g_ApicIdAllowed{-1};

// Handed to a thread started with data; the thread frees it.
struct StartRecord {
    QanYThreadBase* thread;
    void* data;
};

} // namespace

QanYThreadBase::QanYThreadBase() = default;

QanYThreadBase::~QanYThreadBase()
{
    Join();
    m_Thread.join();
}

void QanYThreadBase::Join()
{
    m_Gate.resumeAll();
    Wait(-1);
}

void QanYThreadBase::ThreadProc(void* self)
{
    auto* t = static_cast<QanYThreadBase*>(self);
    t->EnterThread();
    t->Run();
    // The object may be gone now: Run released the run lock last.
    platform::SuspendGate::bindCurrent(nullptr);
}

void QanYThreadBase::ThreadProcWithData(void* record)
{
    auto* r = static_cast<StartRecord*>(record);
    QanYThreadBase* t = r->thread;
    void* data = r->data;
    delete r;
    t->EnterThread();
    t->RunWithData(data);
    platform::SuspendGate::bindCurrent(nullptr);
}

void QanYThreadBase::EnterThread()
{
    {
        QanZSemaphoreX::ScopedExLock guard(&m_Lock, QANZ_HERE);
        m_ThreadId.store(platform::currentThreadId(), std::memory_order_release);
    }
    platform::SuspendGate::bindCurrent(&m_Gate);
    // In place of creating the thread suspended with its priority: the thread sets it
    // itself before anything else runs on it.
    platform::setThreadPriority(0, QanYThreadPriorityValue(m_nAppliedPriority.load(std::memory_order_acquire)));
}

int16_t QanYThreadBase::StartProc(void (*procedure)(void*), void* argument)
{
    // An earlier thread of this object has left its body (the caller holds the run
    // lock); collect it before the next one starts.
    m_Thread.join();
    QanZSemaphoreX::ScopedExLock guard(&m_Lock, QANZ_HERE);
    if (!m_Thread.start(procedure, argument))
        return kErrNotCreated;
    m_pThread = &m_Thread;
    return 0;
}

int16_t QanYThreadBase::Start()
{
    m_nAppliedPriority.store(m_nPriority.load(std::memory_order_acquire), std::memory_order_release);
    return StartProc(ThreadProc, this);
}

int16_t QanYThreadBase::StartWithData(void* data)
{
    m_nAppliedPriority.store(m_nPriority.load(std::memory_order_acquire), std::memory_order_release);
    auto* record = new StartRecord{this, data};
    const int16_t r = StartProc(ThreadProcWithData, record);
    if (r != 0)
        delete record;
    return r;
}

int16_t QanYThreadBase::Sleep(int32_t milliseconds)
{
    platform::cpuRelax();
    platform::sleepMs(milliseconds > 0 ? static_cast<uint32_t>(milliseconds) : 0u);
    return 0;
}

int16_t QanYThreadBase::SetPriority(int32_t code)
{
    m_nPriority.store(code, std::memory_order_release);
    QanZSemaphoreX::ScopedExLock guard(&m_Lock, QANZ_HERE);
    const uint32_t tid = m_ThreadId.load(std::memory_order_acquire);
    if (m_pThread && tid != 0)
        platform::setThreadPriority(tid, QanYThreadPriorityValue(code));
    return 0;
}

void QanYThreadBase::OnThreadBegin()
{
    const int32_t requested = m_nPriority.load(std::memory_order_acquire);
    if (requested != m_nAppliedPriority.load(std::memory_order_acquire))
        SetPriority(requested);
    if (m_nUseCOM)
        platform::enterApartment();
}

void QanYThreadBase::OnThreadEnd()
{
    if (m_nUseCOM)
        platform::leaveApartment();
    QanZSemaphoreX::ScopedExLock guard(&m_Lock, QANZ_HERE);
    m_pThread = nullptr;
    m_ThreadId.store(0, std::memory_order_release);
}

void QanYThreadBase::TraceName()
{
    if (!QanYGetThreadNaming())
        return;
    const int32_t state = GetState();
    if (state != kStateStarted && state != kStateRunning)
        return;
    // Copied under the name's lock.
    const QanZString name(m_Name);
    // The name belongs to this object's thread, whichever thread renames it.
    const uint32_t tid = GetThreadID();
    QanYRaiseThreadNameException(tid != 0 ? static_cast<int32_t>(tid) : -1, name.GetText());
}

int16_t QanYThreadBase::Suspend()
{
    QanZSemaphoreX::ScopedExLock guard(&m_Lock, QANZ_HERE);
    if (!m_pThread)
        return -1;
    m_Gate.suspend();
    return 0;
}

int16_t QanYThreadBase::Resume()
{
    QanZSemaphoreX::ScopedExLock guard(&m_Lock, QANZ_HERE);
    if (!m_pThread)
        return -1;
    m_Gate.resume();
    return 0;
}

int32_t QanYGetProcessorCount()
{
    int32_t n = g_ProcessorCount.load(std::memory_order_relaxed);
    if (n <= 0) {
        n = platform::processorCount();
        g_ProcessorCount.store(n, std::memory_order_relaxed);
    }
    return n;
}

int32_t QanYThreadPriorityValue(int32_t code)
{
    switch (code) {
    case 10: return platform::kPriorityIdle;
    case 11: return platform::kPriorityLowest;
    case 12: return platform::kPriorityBelowNormal;
    case 14: return platform::kPriorityAboveNormal;
    case 15: return platform::kPriorityHighest;
    case 16: return platform::kPriorityTimeCritical;
    default: return platform::kPriorityNormal;
    }
}

int16_t QanYSetCurrentThreadPriority(int32_t code)
{
    if (code == 0)
        return 1;
    if (code < 10 || code > 16)
        return -1;
    platform::setThreadPriority(0, QanYThreadPriorityValue(code));
    return 0;
}

int16_t QanYSetProcessPriority(int32_t code)
{
    platform::ProcessPriority p;
    switch (code) {
    case 0: return 1;
    case 10: p = platform::ProcessPriority::Idle; break;
    case 12: p = platform::ProcessPriority::BelowNormal; break;
    case 13: p = platform::ProcessPriority::Normal; break;
    case 14: p = platform::ProcessPriority::AboveNormal; break;
    case 15: p = platform::ProcessPriority::High; break;
    case 16: p = platform::ProcessPriority::Realtime; break;
    default: return -1;
    }
    return platform::setProcessPriority(p) ? 0 : -1;
}

int16_t QanYBeginTimerPeriod()
{
    if (g_TimerPeriod.load(std::memory_order_acquire) != 0)
        return -1;
    const uint32_t period = platform::timerMinimumPeriodMs();
    if (period == 0 || !platform::beginTimerPeriod(period))
        return -1;
    uint32_t none = 0;
    if (!g_TimerPeriod.compare_exchange_strong(none, period, std::memory_order_acq_rel)) {
        // Another thread raised it meanwhile; its period stays.
        platform::endTimerPeriod(period);
        return -1;
    }
    return 0;
}

int16_t QanYEndTimerPeriod()
{
    uint32_t period = g_TimerPeriod.load(std::memory_order_acquire);
    if (period == 0 || !platform::endTimerPeriod(period))
        return -1;
    g_TimerPeriod.compare_exchange_strong(period, 0, std::memory_order_acq_rel);
    return 0;
}

uint32_t QanYGetTimerPeriod()
{
    return g_TimerPeriod.load(std::memory_order_acquire);
}

int32_t QanYGetApicId()
{
    int32_t allowed = g_ApicIdAllowed.load(std::memory_order_relaxed);
    if (allowed < 0) {
        allowed = (QanYCpu::GetFeatureFlags() & QanYCpu::kHyperThreading) != 0 ? 1 : 0;
        g_ApicIdAllowed.store(allowed, std::memory_order_relaxed);
    }
    return allowed ? platform::initialApicId() : -1;
}

int16_t QanYSetIdealProcessor(int32_t processor)
{
    return platform::setCurrentIdealProcessor(processor) ? 0 : -1;
}

int32_t QanYGetIdealProcessor()
{
    return platform::currentIdealProcessor();
}

void QanYSetThreadNaming(bool on)
{
    g_ThreadNaming.store(on, std::memory_order_relaxed);
}

bool QanYGetThreadNaming()
{
    return g_ThreadNaming.load(std::memory_order_relaxed);
}

void QanYSetThreadDebugName(const char* name)
{
    if (QanYGetThreadNaming())
        platform::setThreadName(0, name);
}

void QanYRaiseThreadNameException(int32_t threadId, const char* name)
{
    platform::setThreadName(threadId == -1 ? 0u : static_cast<uint32_t>(threadId), name);
}

bool QanYThreadNameEqual(const char* a, const char* b)
{
    if (!a || !b)
        return a == b;
    return strcasecmp(a, b) == 0;
}
