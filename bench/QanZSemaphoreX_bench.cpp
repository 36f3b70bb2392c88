// Uncontended and contended acquisition/release of QanZSemaphoreX against std::mutex.
#include <benchmark/benchmark.h>

#include <mutex>

#include "qanbasiclibs/qanz/core/QanZSemaphoreX.h"

namespace {

QanZSemaphoreX g_Lock;
std::mutex g_Mutex;
int64_t g_Counter = 0;

void BM_SemaphoreX_ScopedLock(benchmark::State& state)
{
    for (auto _ : state) {
        QanZSemaphoreX::ScopedLock guard(&g_Lock, QANZ_HERE);
        benchmark::DoNotOptimize(++g_Counter);
    }
}

void BM_SemaphoreX_ExLock(benchmark::State& state)
{
    for (auto _ : state) {
        g_Lock.ExLock(QANZ_HERE);
        benchmark::DoNotOptimize(++g_Counter);
        g_Lock.ExUnlock();
    }
}

void BM_StdMutex(benchmark::State& state)
{
    for (auto _ : state) {
        std::lock_guard<std::mutex> guard(g_Mutex);
        benchmark::DoNotOptimize(++g_Counter);
    }
}

} // namespace

BENCHMARK(BM_SemaphoreX_ScopedLock);
BENCHMARK(BM_SemaphoreX_ExLock);
BENCHMARK(BM_StdMutex);
BENCHMARK(BM_SemaphoreX_ScopedLock)->Threads(2)->Threads(4)->Threads(8)->UseRealTime();
BENCHMARK(BM_SemaphoreX_ExLock)->Threads(2)->Threads(4)->Threads(8)->UseRealTime();
BENCHMARK(BM_StdMutex)->Threads(2)->Threads(4)->Threads(8)->UseRealTime();
