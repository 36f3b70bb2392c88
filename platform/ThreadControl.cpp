#include "platform/ThreadControl.h"

#include <atomic>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <dirent.h>
#include <fcntl.h>
#include <pthread.h>
#include <sched.h>
#include <sys/resource.h>
#include <system_error>
#include <unistd.h>

#include "platform/Cpu.h"
#include "platform/Thread.h"

namespace platform {

namespace {

struct NiceOf {
    int32_t value;
    int offset;
};

// Nice offsets of the non-idle scheduling values from the process's base nice, as a
// thread priority is relative to its process's class; the idle value is SCHED_IDLE.
constexpr NiceOf kNice[] = {
    {kPriorityLowest, 10},      {kPriorityBelowNormal, 5}, {kPriorityNormal, 0},
    {kPriorityAboveNormal, -5}, {kPriorityHighest, -10},   {kPriorityTimeCritical, -20},
};

constexpr int kBaseUnknown = INT_MIN;
std::atomic<int> g_BaseNice{kBaseUnknown};

int ClampNice(int nice)
{
    return nice < -20 ? -20 : (nice > 19 ? 19 : nice);
}

int NiceOfTask(pid_t tid)
{
    errno = 0;
    const int nice = getpriority(PRIO_PROCESS, static_cast<id_t>(tid));
    return nice == -1 && errno != 0 ? 0 : nice;
}

// The nice value of normal priority: the main thread's when first asked, then what
// the last process priority set.
int BaseNice()
{
    int base = g_BaseNice.load(std::memory_order_relaxed);
    if (base == kBaseUnknown) {
        int unknown = kBaseUnknown;
        const int asked = NiceOfTask(getpid());
        g_BaseNice.compare_exchange_strong(unknown, asked, std::memory_order_relaxed);
        base = g_BaseNice.load(std::memory_order_relaxed);
    }
    return base;
}

int NiceFor(int32_t value)
{
    for (const NiceOf& n : kNice)
        if (n.value == value)
            return ClampNice(BaseNice() + n.offset);
    return ClampNice(BaseNice());
}

pid_t Tid(uint32_t tid)
{
    return static_cast<pid_t>(tid != 0 ? tid : currentThreadId());
}

bool SetPolicy(pid_t tid, int policy)
{
    if (sched_getscheduler(tid) == policy)
        return true;
    sched_param p{};
    p.sched_priority = 0;
    return sched_setscheduler(tid, policy, &p) == 0;
}

// Sets nice on one thread; a refused raise falls back to `normal`. True when `nice`
// took effect.
bool SetNice(pid_t tid, int nice, int normal)
{
    if (setpriority(PRIO_PROCESS, static_cast<id_t>(tid), nice) == 0)
        return true;
    if (nice < normal)
        setpriority(PRIO_PROCESS, static_cast<id_t>(tid), normal);
    return false;
}

std::atomic<int32_t> g_FailStarts{0};
std::atomic<int32_t> g_PassStarts{0};
std::atomic<int32_t> g_TimerPeriods{0};
thread_local int32_t t_IdealProcessor = -1;
thread_local int32_t t_ApartmentDepth = 0;
thread_local SuspendGate* t_Gate = nullptr;

} // namespace

bool setThreadPriority(uint32_t tid, int32_t value)
{
    const pid_t t = Tid(tid);
    if (value == kPriorityIdle)
        return SetPolicy(t, SCHED_IDLE);
    // Leaving SCHED_IDLE is itself a raise; when refused the thread stays idle.
    if (!SetPolicy(t, SCHED_OTHER))
        return false;
    return SetNice(t, NiceFor(value), NiceFor(kPriorityNormal));
}

int32_t threadPriority(uint32_t tid)
{
    const pid_t t = Tid(tid);
    if (sched_getscheduler(t) == SCHED_IDLE)
        return kPriorityIdle;
    const int offset = NiceOfTask(t) - BaseNice();
    int32_t best = kPriorityNormal;
    int bestDistance = INT_MAX;
    for (const NiceOf& n : kNice) {
        const int d = offset > n.offset ? offset - n.offset : n.offset - offset;
        if (d < bestDistance) {
            bestDistance = d;
            best = n.value;
        }
    }
    return best;
}

bool setProcessPriority(ProcessPriority priority)
{
    int nice = 0;
    switch (priority) {
    case ProcessPriority::Idle: nice = 19; break;
    case ProcessPriority::BelowNormal: nice = 10; break;
    case ProcessPriority::Normal: nice = 0; break;
    case ProcessPriority::AboveNormal: nice = -5; break;
    case ProcessPriority::High: nice = -10; break;
    case ProcessPriority::Realtime: nice = -20; break;
    }
    // Nice is per thread on Linux: walk the process's threads.
    DIR* dir = opendir("/proc/self/task");
    if (!dir)
        return false;
    bool reached = false;
    while (dirent* e = readdir(dir)) {
        char* end = nullptr;
        const long tid = std::strtol(e->d_name, &end, 10);
        if (tid <= 0 || !end || *end != '\0')
            continue;
        SetNice(static_cast<pid_t>(tid), nice, 0);
        reached = true;
    }
    closedir(dir);
    // Normal thread priority follows what the process now has.
    g_BaseNice.store(NiceOfTask(getpid()), std::memory_order_relaxed);
    return reached;
}

bool setThreadName(uint32_t tid, const char* name)
{
    if (!name)
        name = "";
    // 15 bytes and the terminator; never cut inside a UTF-8 sequence.
    char buf[16];
    size_t n = std::strlen(name);
    if (n > 15) {
        n = 15;
        while (n > 0 && (static_cast<unsigned char>(name[n]) & 0xC0) == 0x80)
            --n;
    }
    std::memcpy(buf, name, n);
    buf[n] = '\0';
    if (tid == 0 || tid == currentThreadId())
        return pthread_setname_np(pthread_self(), buf) == 0;
    char path[64];
    std::snprintf(path, sizeof path, "/proc/self/task/%u/comm", static_cast<unsigned>(tid));
    const int fd = open(path, O_WRONLY | O_CLOEXEC);
    if (fd < 0)
        return false;
    const bool ok = write(fd, buf, n) == static_cast<ssize_t>(n);
    close(fd);
    return ok;
}

std::string threadName(uint32_t tid)
{
    char path[64];
    std::snprintf(path, sizeof path, "/proc/self/task/%u/comm", static_cast<unsigned>(Tid(tid)));
    const int fd = open(path, O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return std::string();
    char buf[32];
    const ssize_t r = read(fd, buf, sizeof buf);
    close(fd);
    if (r <= 0)
        return std::string();
    std::string name(buf, static_cast<size_t>(r));
    while (!name.empty() && name.back() == '\n')
        name.pop_back();
    return name;
}

bool setCurrentIdealProcessor(int32_t processor)
{
    if (processor < 0 || processor >= processorCount())
        return false;
    t_IdealProcessor = processor;
    return true;
}

int32_t currentIdealProcessor()
{
    // A thread that was given none takes the processor it first ran on, and keeps it.
    if (t_IdealProcessor < 0) {
        const int cpu = currentProcessor();
        t_IdealProcessor = cpu >= 0 ? cpu : 0;
    }
    return t_IdealProcessor;
}

uint32_t timerMinimumPeriodMs()
{
    timespec res{};
    if (clock_getres(CLOCK_MONOTONIC, &res) != 0)
        return 1;
    const uint64_t ns = static_cast<uint64_t>(res.tv_sec) * 1000000000u + static_cast<uint64_t>(res.tv_nsec);
    const uint64_t ms = (ns + 999999u) / 1000000u;
    return ms == 0 ? 1u : static_cast<uint32_t>(ms);
}

bool beginTimerPeriod(uint32_t ms)
{
    if (ms < timerMinimumPeriodMs())
        return false;
    g_TimerPeriods.fetch_add(1, std::memory_order_relaxed);
    return true;
}

bool endTimerPeriod(uint32_t ms)
{
    if (ms < timerMinimumPeriodMs())
        return false;
    int32_t n = g_TimerPeriods.load(std::memory_order_relaxed);
    do {
        if (n <= 0)
            return false;
    } while (!g_TimerPeriods.compare_exchange_weak(n, n - 1, std::memory_order_relaxed));
    return true;
}

int32_t timerPeriodsInForce()
{
    return g_TimerPeriods.load(std::memory_order_relaxed);
}

void enterApartment()
{
    ++t_ApartmentDepth;
}

void leaveApartment()
{
    if (t_ApartmentDepth > 0)
        --t_ApartmentDepth;
}

int32_t apartmentDepth()
{
    return t_ApartmentDepth;
}

int32_t SuspendGate::suspend()
{
    std::lock_guard<std::mutex> g(m_Mutex);
    return m_Count++;
}

int32_t SuspendGate::resume()
{
    int32_t before;
    {
        std::lock_guard<std::mutex> g(m_Mutex);
        before = m_Count;
        if (m_Count > 0)
            --m_Count;
    }
    if (before == 1)
        m_Open.notify_all();
    return before;
}

void SuspendGate::resumeAll()
{
    {
        std::lock_guard<std::mutex> g(m_Mutex);
        m_Count = 0;
    }
    m_Open.notify_all();
}

int32_t SuspendGate::suspendCount() const
{
    std::lock_guard<std::mutex> g(m_Mutex);
    return m_Count;
}

int32_t SuspendGate::waitingCount() const
{
    std::lock_guard<std::mutex> g(m_Mutex);
    return m_Waiting;
}

void SuspendGate::pass()
{
    std::unique_lock<std::mutex> g(m_Mutex);
    if (m_Count <= 0)
        return;
    ++m_Waiting;
    m_Open.wait(g, [this] { return m_Count <= 0; });
    --m_Waiting;
}

void SuspendGate::bindCurrent(SuspendGate* gate)
{
    t_Gate = gate;
}

SuspendGate* SuspendGate::current()
{
    return t_Gate;
}

void SuspendGate::passCurrent()
{
    if (t_Gate)
        t_Gate->pass();
}

ThreadHandle::~ThreadHandle()
{
    join();
}

bool ThreadHandle::start(void (*procedure)(void*), void* argument)
{
    join();
    int32_t pass = g_PassStarts.load(std::memory_order_relaxed);
    while (pass > 0 && !g_PassStarts.compare_exchange_weak(pass, pass - 1, std::memory_order_relaxed)) {
    }
    int32_t fail = pass > 0 ? 0 : g_FailStarts.load(std::memory_order_relaxed);
    while (fail > 0) {
        if (g_FailStarts.compare_exchange_weak(fail, fail - 1, std::memory_order_relaxed))
            return false;
    }
    try {
        m_Thread = std::thread(procedure, argument);
    } catch (const std::system_error&) {
        return false;
    }
    return true;
}

void ThreadHandle::join()
{
    if (!m_Thread.joinable())
        return;
    if (m_Thread.get_id() == std::this_thread::get_id())
        m_Thread.detach();
    else
        m_Thread.join();
}

void ThreadHandle::failStartsForTesting(int32_t count, int32_t after)
{
    g_FailStarts.store(count, std::memory_order_relaxed);
    g_PassStarts.store(after, std::memory_order_relaxed);
}

} // namespace platform
