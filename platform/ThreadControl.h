#pragma once
// Starting, scheduling and naming threads, and the cooperative pause that stands in
// for suspending a thread from outside (Linux cannot stop another thread safely).
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <string>
#include <thread>

namespace platform {

// Thread scheduling values of the engine's thread layer, in rising urgency.
enum : int32_t {
    kPriorityIdle = -15,
    kPriorityLowest = -2,
    kPriorityBelowNormal = -1,
    kPriorityNormal = 0,
    kPriorityAboveNormal = 1,
    kPriorityHighest = 2,
    kPriorityTimeCritical = 15,
};

// Applies a scheduling value to the thread with kernel id tid (0: the caller). Idle is
// SCHED_IDLE; the others are nice values of SCHED_OTHER relative to the process's
// (normal is the process's own nice). Raising a thread needs a privilege; without it
// the thread quietly gets normal (or keeps what it has when even that is refused).
// True when the value took effect as asked.
bool setThreadPriority(uint32_t tid, int32_t value);

// The scheduling value a thread has now (the nearest one for a foreign nice value).
int32_t threadPriority(uint32_t tid);

// Priority of the whole process: every thread of it gets the class's nice value, which
// becomes the normal of thread priorities.
enum class ProcessPriority { Idle, BelowNormal, Normal, AboveNormal, High, Realtime };
// False only when the threads could not be reached; a refused raise falls back to normal.
bool setProcessPriority(ProcessPriority priority);

// Names thread tid (0: the caller) as ps, top and debuggers show it. Linux keeps 15
// bytes; a longer name is cut at a character boundary.
bool setThreadName(uint32_t tid, const char* name);
std::string threadName(uint32_t tid);

// The ideal processor is a scheduling hint. Linux has no such hint and an affinity
// would pin the thread, so the value is only kept per thread. Set fails for a
// processor outside 0 .. processorCount() - 1; the query gives the value set, else
// the processor the thread ran on when first asked, which then stays its value.
bool setCurrentIdealProcessor(int32_t processor);
int32_t currentIdealProcessor();

// System timer resolution. Sleeps here already have sub-millisecond resolution, so a
// period is accepted and counted but changes nothing.
uint32_t timerMinimumPeriodMs();
bool beginTimerPeriod(uint32_t ms);
bool endTimerPeriod(uint32_t ms);
int32_t timerPeriodsInForce();

// Single-threaded object apartments do not exist here; the depth per thread is kept so
// that entering and leaving stay paired.
void enterApartment();
void leaveApartment();
int32_t apartmentDepth();

// A cooperative pause. Suspensions are counted as on a system thread: the owner
// suspends and resumes, the thread passes the gate between steps of its work and
// waits there while the count is positive.
class SuspendGate {
public:
    SuspendGate() = default;
    SuspendGate(const SuspendGate&) = delete;
    SuspendGate& operator=(const SuspendGate&) = delete;

    // Both give the count before the call.
    int32_t suspend();
    int32_t resume();
    // Opens the gate whatever the count: a thread that is to end must not stay paused.
    void resumeAll();
    int32_t suspendCount() const;
    // Threads waiting at the gate now.
    int32_t waitingCount() const;

    // Waits while the gate is closed.
    void pass();

    // The gate of the calling thread (null: none), and passing it.
    static void bindCurrent(SuspendGate* gate);
    static SuspendGate* current();
    static void passCurrent();

private:
    mutable std::mutex m_Mutex;
    std::condition_variable m_Open;
    int32_t m_Count = 0;
    int32_t m_Waiting = 0;
};

// A system thread that runs one procedure. The handle joins in its destructor, so a
// thread never outlives the object that started it.
class ThreadHandle {
public:
    ThreadHandle() = default;
    ~ThreadHandle();
    ThreadHandle(const ThreadHandle&) = delete;
    ThreadHandle& operator=(const ThreadHandle&) = delete;

    // Joins an earlier thread of this handle, then starts procedure(argument) on a new
    // one; false when the system refuses.
    bool start(void (*procedure)(void*), void* argument);
    // Waits for the thread's end; called on the thread itself it lets the thread go.
    void join();
    bool joinable() const { return m_Thread.joinable(); }

    // Testing seam: after the next `after` starts, count starts fail as if the
    // system had refused them.
    static void failStartsForTesting(int32_t count, int32_t after = 0);

private:
    std::thread m_Thread;
};

} // namespace platform
