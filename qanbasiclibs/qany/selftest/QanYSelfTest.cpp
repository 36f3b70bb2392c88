#include "qanbasiclibs/qany/selftest/QanYSelfTest.h"

#include <algorithm>
#include <cstring>

#include "qanbasiclibs/qanz/core/QanZBuffer2D.h"
#include "qanbasiclibs/qanz/core/QanZDebug.h"
#include "qanbasiclibs/qanz/core/QanZThreadService.h"
#include "qanbasiclibs/qanz/math/QanZFilterObject.h"
#include "qanbasiclibs/qany/debug/QanYDebugLog.h"
#include "qanbasiclibs/qany/debug/QanYWatchDogTimer.h"
#include "qanbasiclibs/qany/selftest/QanYTestForArrayContainerReliability.h"
#include "qanbasiclibs/qany/selftest/QanYTestForObjContainerReliability.h"
#include "qanbasiclibs/qany/selftest/QanYTestForPathSpecReliability.h"
#include "qanbasiclibs/qany/selftest/QanYTestForStackFalseSharing.h"
#include "qanbasiclibs/qany/selftest/QanYTestForThreadPerformance.h"
#include "qanbasiclibs/qany/selftest/QanYTestForZBlockSemaphore.h"
#include "qanbasiclibs/qany/selftest/QanYTestThreadPool.h"
#include "qanbasiclibs/qany/thread/QanYThreadBase.h"
#include "qanbasiclibs/qany/thread/QanYThreadService.h"

namespace {

// Cycles of the false-sharing measurement at full size.
constexpr int32_t kFalseSharingCycles = 10;

int16_t RunWatchDog(int32_t)
{
    // Writing the logs is all that can fail; 1 means there was nothing to write.
    return QanYDebugWatchDogTimer::TestCode() < 0 ? -1 : 0;
}

int16_t RunStackFalseSharing(int32_t)
{
    const int32_t threads = std::clamp(QanYGetProcessorCount(), 1, 8);
    return QanYRunStackFalseSharingTest(kFalseSharingCycles, threads);
}

// TestSemaphoreX works through the process-wide service; the entry lends it one
// for the run when the engine has not started its own.
int16_t RunSemaphoreX(int32_t)
{
    const bool lend = !QanZThreadService::s_spService.Get();
    QanYThreadService* lent = nullptr;
    if (lend) {
        lent = new QanYThreadService;
        QanZThreadService::s_spService.Set(lent, sizeof *lent);
        if (lent->Start(0) != 0) {
            QanZThreadService::s_spService.Set(nullptr, 0);
            return -1;
        }
    }
    const int16_t result = TestSemaphoreX();
    if (lend) {
        lent->Stop();
        QanZThreadService::s_spService.Set(nullptr, 0);
    }
    return result;
}

[[noreturn]] int16_t RunCrash(int32_t)
{
    QanYDebugLog::TestCrash();
}

const QanYSelfTestEntry kSelfTests[] = {
    {"ZBlockSemaphore", "the engine lock, plain and nested, on two threads",
     [](int32_t sets) { return QanYTestForZBlockSemaphoreThread<>::Test(sets); }, true},
    {"ObjContainer", "shared ownership and copy on write on two threads",
     [](int32_t sets) { return QanYTestForObjContainerReliability::Test(sets); }, true},
    {"PathSpec", "path specifications built and read on two threads",
     [](int32_t sets) { return QanYTestForPathSpecReliability::Test(sets); }, true},
    {"StringReliability", "the copy-on-write string on two threads, watched, logs written",
     [](int32_t sets) { return QanYOneShotThread::DebugStringReliability(sets); }, true},
    {"ArrayContainer", "the copy-on-write array container on two threads",
     [](int32_t sets) { return QanYTestForArrayContainerReliability<>::Test(sets); }, true},
    {"ThreadPerformance", "timings of the calling thread beside busy threads (standard output)",
     [](int32_t) { return QanYTestForThreadPerformance::Test(); }, true},
    {"WatchDog", "watchdog expiries with the debug thread, logs written", RunWatchDog, true},
    {"StackFalseSharing", "work on stack arrays of several threads, serialised and in parallel",
     RunStackFalseSharing, true},
    {"ThreadPool", "a private thread service under load and cancellation (standard output)",
     [](int32_t) { return QanYTestThreadPool(); }, true},
    {"ThreadPoolSleep", "latency of 1 ms sleeps on four workers (standard output)",
     [](int32_t) { return QanYTestThreadPoolSleep(); }, true},
    {"ThreadPoolEmpty", "empty jobs on a private thread service (standard output)",
     [](int32_t) { return QanYTestThreadPoolEmpty(); }, true},
    {"SemaphoreX", "a shared sum under the engine lock from many jobs (standard output)", RunSemaphoreX, true},
    {"Buffer2D", "two-dimensional buffers, rows at once and on demand",
     [](int32_t) { return QanZBuffer2DSelfTest(); }, true},
    {"FilterInverse2D", "2-D inverse filters undo their kernels",
     [](int32_t) { return QanZFilterObjectBasicFunctions::TestCodeInverse2D(); }, true},
    {"FilterSharpen2D", "the inverse of a strong sharpening kernel undoes it",
     [](int32_t) { return QanZFilterObjectBasicFunctions::TestCodeSharpen2D(); }, true},
    {"Crash", "ends the process through the forced access violation", RunCrash, false},
    {nullptr, nullptr, nullptr, false},
};

} // namespace

const QanYSelfTestEntry* QanYGetSelfTests()
{
    return kSelfTests;
}

int16_t QanYRunSelfTest(const char* name, int32_t sets)
{
    if (!name)
        return -2;
    for (const QanYSelfTestEntry* e = kSelfTests; e->name; ++e) {
        if (std::strcmp(e->name, name) == 0) {
            QanZDebug::TracePrintf("Self-test %s (%d sets)\n", e->name, sets);
            const int16_t result = e->run(sets);
            QanZDebug::TracePrintf("Self-test %s: %d\n", e->name, result);
            QanZDebug::Flush();
            return result;
        }
    }
    return -2;
}

int32_t QanYRunAllSelfTests(int32_t sets)
{
    int32_t failed = 0;
    for (const QanYSelfTestEntry* e = kSelfTests; e->name; ++e) {
        if (e->inAll && QanYRunSelfTest(e->name, sets) != 0)
            ++failed;
    }
    return failed;
}
