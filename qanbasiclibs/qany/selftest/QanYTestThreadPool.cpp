#include "qanbasiclibs/qany/selftest/QanYTestThreadPool.h"

#include <atomic>
#include <cinttypes>
#include <cstdio>
#include <vector>

#include "platform/Clock.h"
#include "platform/Cpu.h"
#include "platform/Thread.h"
#include "qanbasiclibs/qanz/core/QanZSemaphoreX.h"
#include "qanbasiclibs/qanz/core/QanZThreadService.h"
#include "qanbasiclibs/qany/thread/QanYThreadService.h"

namespace {

using JobHolder = QanZThreadService::JobHolder;

// Microseconds since the first call in the process.
uint32_t MicrosecondsSinceStart()
{
    static const int64_t start = platform::performanceCounter();
    return static_cast<uint32_t>(
        platform::ticksToMicroseconds(platform::performanceCounter() - start, platform::performanceFrequency()));
}

// --- QanYTestThreadPool ----------------------------------------------------------

QanZSemaphoreX& PoolLock()
{
    static QanZSemaphoreX lock;
    return lock;
}
int32_t g_PoolParallel = 0;

int16_t TestFunc(void* data, int32_t magic)
{
    int32_t parallel;
    {
        QanZSemaphoreX::ScopedLock guard(&PoolLock(), QANZ_HERE);
        parallel = ++g_PoolParallel;
    }
    std::printf("TestFunc() Start (TID=%08x, nMagic=%d) Parallel=%d\n", platform::currentThreadId(), magic, parallel);
    // The accumulator is this job's alone.
    auto* accumulator = static_cast<int64_t*>(data);
    for (int32_t k = 0; k < 10000; ++k)
        *accumulator += static_cast<int64_t>(k) * magic;
    {
        QanZSemaphoreX::ScopedLock guard(&PoolLock(), QANZ_HERE);
        --g_PoolParallel;
    }
    return static_cast<int16_t>(magic);
}

int16_t TestFuncEmpty(void*, int32_t)
{
    return 0;
}

struct SleepJob {
    int32_t reports;
    int32_t window;
};

int16_t TestFuncSleepLatency(void* data, int32_t)
{
    const auto* job = static_cast<const SleepJob*>(data);
    const int64_t frequency = platform::performanceFrequency();
    for (int32_t report = 0; job->reports <= 0 || report < job->reports; ++report) {
        int64_t total = 0;
        int32_t sleeps = 0;
        while (total <= job->window) {
            const int64_t start = platform::performanceCounter();
            platform::sleepMs(1);
            total += platform::ticksToMicroseconds(platform::performanceCounter() - start, frequency);
            ++sleeps;
        }
        std::printf("TID=%8p AvgElapsedTime=%d μsec\n",
                    reinterpret_cast<void*>(static_cast<uintptr_t>(platform::currentThreadId())),
                    static_cast<int32_t>(total / sleeps));
    }
    return 0;
}

// Starts service; queues count jobs of func (data of job i: data + i × stride);
// waits for them in order and prints what each answered. expected(i, result)
// says whether an answer is right; a cancelled job counts as right when
// cancellable(i). 0 when everything was right.
template <class Expected, class Cancellable, class AfterWait>
int16_t RunPool(int32_t count, QanZThreadServiceJobFunc func, uint8_t* data, size_t stride, Expected expected,
                Cancellable cancellable, AfterWait afterWait, int32_t (*kindOf)(int32_t))
{
    QanYThreadService service;
    std::printf("ThreadService Start ...");
    if (service.Start(0) != 0) {
        std::printf("NG!!!\n");
        return -1;
    }
    std::printf("OK!!!\n");
    bool right = true;
    std::vector<JobHolder> jobs(static_cast<size_t>(count));
    for (int32_t i = 0; i < count; ++i) {
        void* d = data ? data + static_cast<size_t>(i) * stride : nullptr;
        if (service.AddJobFunc(&jobs[static_cast<size_t>(i)], func, d, i, kindOf(i), 0, -1) != 0) {
            std::printf("Insert Job failed.!!!\n");
            right = false;
            break;
        }
    }
    for (int32_t i = 0; i < count; ++i) {
        QanZThreadServiceJob* job = jobs[static_cast<size_t>(i)].Get();
        if (!job) {
            std::printf("Job %d was not queued.\n", i);
            continue;
        }
        if (job->Wait(-1) != 0) {
            std::printf("Job %d canceled.\n", i);
            right = right && cancellable(i);
        } else {
            const int16_t result = job->m_nResult.load();
            std::printf("Job %d returned %d\n", i, result);
            right = right && expected(i, result);
            afterWait(service, jobs, i);
        }
    }
    std::printf("ThreadService End ...");
    const bool stopped = service.Stop() == 0;
    std::printf(stopped ? "OK!!!\n" : "NG!!!\n");
    std::fflush(stdout);
    return right && stopped ? 0 : -1;
}

// --- TestSemaphoreX --------------------------------------------------------------

QanZSemaphoreX& SemaphoreXLock()
{
    static QanZSemaphoreX lock;
    return lock;
}
int32_t g_SemaphoreXParallel = 0;

// The job number, reached through 10,000 additions.
int32_t SlowNumber(int32_t jobNumber)
{
    volatile int64_t v = 0;
    for (int32_t k = 0; k < 10000; ++k)
        v = v + jobNumber;
    return static_cast<int32_t>(v / 10000);
}

template <class Take, class Give>
int16_t SemaphoreXJob(const char* name, void* data, int32_t jobNumber, Take take, Give give)
{
    take();
    const int32_t parallel = ++g_SemaphoreXParallel;
    std::printf("%s() Start %10u (TID=%7u JobNo=%d) Parallel=%d\n", name, MicrosecondsSinceStart(),
                platform::currentThreadId(), jobNumber, parallel);
    give();
    const int32_t value = SlowNumber(jobNumber);
    take();
    *static_cast<int64_t*>(data) += value;
    --g_SemaphoreXParallel;
    give();
    return static_cast<int16_t>(value);
}

// One series: jobs of func, then their answers and the sum. 0 when right.
int16_t SemaphoreXSeries(QanZThreadServiceJobFunc func, int32_t jobs, int64_t* sum, int32_t* expected)
{
    std::vector<JobHolder> holders(static_cast<size_t>(jobs));
    int16_t result = 0;
    int32_t queued = 0;
    for (; queued < jobs; ++queued) {
        QanZObjContainer<QanZThreadService> service(QanZThreadService::s_spService);
        const int16_t added =
            service.Get() ? service->AddJobFunc(&holders[static_cast<size_t>(queued)], func, sum, queued, 1, 0, -1)
                          : -1;
        if (added != 0) {
            std::printf("InsJobT() failed.!!!\n");
            result = -1;
            break;
        }
        if (expected)
            *expected += queued;
    }
    // Every queued job is waited for: they all add to the caller's sum.
    for (int32_t j = 0; j < queued; ++j) {
        QanZThreadServiceJob* job = holders[static_cast<size_t>(j)].Get();
        if (job->Wait(-1) != 0) {
            std::printf("GetSubThreadResult() failed.!!!\n");
            result = -1;
            continue;
        }
        const int16_t answer = job->m_nResult.load();
        if (answer != j) {
            std::printf("Job %d returned %d. detect confliction.\n", j, answer);
            result = -1;
        }
    }
    return result;
}

} // namespace

int16_t TestFuncSemaphoreXSpin(void* data, int32_t jobNumber)
{
    QanZSemaphoreX& lock = SemaphoreXLock();
    return SemaphoreXJob(
        "TestFuncSemaphoreXSpin", data, jobNumber,
        [&] {
            while (!lock.Attempt()) {
            }
        },
        [&] { lock.Release(); });
}

int16_t TestFuncSemaphoreX(void* data, int32_t jobNumber)
{
    QanZSemaphoreX& lock = SemaphoreXLock();
    return SemaphoreXJob(
        "TestFuncSemaphoreX", data, jobNumber, [&] { lock.Lock(QANZ_HERE); }, [&] { lock.Release(); });
}

int16_t QanYTestThreadPool()
{
    constexpr int32_t kJobs = 128;
    std::vector<int64_t> accumulators(kJobs, 0);
    return RunPool(
        kJobs, TestFunc, reinterpret_cast<uint8_t*>(accumulators.data()), sizeof(int64_t),
        [](int32_t i, int16_t result) { return result == i; },
        [](int32_t i) { return i >= 66 && i % 2 == 0; },
        [](QanYThreadService& service, std::vector<JobHolder>& jobs, int32_t i) {
            if (i <= 64)
                return;
            for (int32_t k = 64; k < kJobs; k += 2)
                service.DelJob(jobs[static_cast<size_t>(k)]);
        },
        [](int32_t i) { return i <= 96 ? 1 : 0; });
}

int16_t QanYTestThreadPoolSleep(int32_t reports, int32_t windowMicroseconds)
{
    QanYBeginTimerPeriod();
    SleepJob job{reports, windowMicroseconds};
    const int16_t result = RunPool(
        4, TestFuncSleepLatency, reinterpret_cast<uint8_t*>(&job), 0,
        [](int32_t, int16_t result) { return result == 0; }, [](int32_t) { return false; },
        [](QanYThreadService&, std::vector<JobHolder>&, int32_t) {}, [](int32_t) { return 0; });
    QanYEndTimerPeriod();
    return result;
}

int16_t QanYTestThreadPoolEmpty()
{
    QanYBeginTimerPeriod();
    const int16_t result = RunPool(
        8, TestFuncEmpty, nullptr, 0, [](int32_t, int16_t result) { return result == 0; },
        [](int32_t) { return false; }, [](QanYThreadService&, std::vector<JobHolder>&, int32_t) {},
        [](int32_t) { return 0; });
    QanYEndTimerPeriod();
    return result;
}

int16_t TestSemaphoreX(int32_t jobs, QanZThreadServiceJobFunc spinJob, QanZThreadServiceJobFunc lockJob)
{
    if (!QanZThreadService::s_spService.Get()) {
        std::printf("TestSemaphoreX() : Can not execute. QanYThreadService is not work.\n");
        return -1;
    }
    std::printf("TestSemaphoreX() : Start\n");
    int64_t sum = 0;
    int32_t expected = 0;
    bool passed = true;
    const QanZThreadServiceJobFunc series[2] = {spinJob ? spinJob : TestFuncSemaphoreXSpin,
                                                lockJob ? lockJob : TestFuncSemaphoreX};
    for (int32_t s = 0; s < 2 && passed; ++s) {
        sum = 0;
        // The expected sum is counted in the first series only.
        passed = SemaphoreXSeries(series[s], jobs, &sum, s == 0 ? &expected : nullptr) == 0;
        if (passed && sum != expected) {
            std::printf("sum32(=%d) != sum64(=%d) failed.!!!\n", expected, static_cast<int32_t>(sum));
            passed = false;
        }
        if (passed) {
            QanZSemaphoreX::ScopedLock guard(&SemaphoreXLock(), QANZ_HERE);
            if (g_SemaphoreXParallel != 0) {
                std::printf("s_nParallel != 0 failed.!!!\n");
                passed = false;
            }
        }
    }
    std::printf(passed ? "TestSemaphoreX() : Test passed.\n" : "TestSemaphoreX() : Failed\n");
    std::fflush(stdout);
    return passed ? 0 : -1;
}
