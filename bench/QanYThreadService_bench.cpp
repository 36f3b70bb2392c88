// Cost of handing work to other threads: a thread-service job from queueing to its
// answer, and a one-shot request whose job the owner usually takes over.
#include <benchmark/benchmark.h>

#include <atomic>
#include <vector>

#include "platform/Cpu.h"

#include "qanbasiclibs/qany/thread/QanYOneShotThread.h"
#include "qanbasiclibs/qany/thread/QanYThreadService.h"

namespace {

int16_t Echo(void*, int32_t param)
{
    return static_cast<int16_t>(param);
}

void BM_ServiceJobRoundTrip(benchmark::State& state)
{
    QanYThreadService service;
    service.Start(0);
    QanZThreadService::JobHolder job;
    for (auto _ : state) {
        service.AddJobFunc(&job, Echo, nullptr, 1, 0, 0, -1);
        benchmark::DoNotOptimize(job->GetSubThreadResult(-1));
    }
    service.Stop();
}
BENCHMARK(BM_ServiceJobRoundTrip)->UseRealTime();

// A batch of jobs queued at once and then waited for, as the filter stages do with
// their line bands.
void BM_ServiceBatch(benchmark::State& state)
{
    QanYThreadService service;
    service.Start(0);
    const int n = static_cast<int>(state.range(0));
    std::vector<QanZThreadService::JobHolder> jobs(static_cast<size_t>(n));
    for (auto _ : state) {
        for (int i = 0; i < n; ++i)
            service.AddJobFunc(&jobs[static_cast<size_t>(i)], Echo, nullptr, i, 0, 0, -1);
        for (auto& j : jobs)
            benchmark::DoNotOptimize(j->Wait(-1));
    }
    state.SetItemsProcessed(state.iterations() * n);
    service.Stop();
}
BENCHMARK(BM_ServiceBatch)->Arg(8)->Arg(64)->UseRealTime();

// A burst of jobs that only finish once all of them run at the same time: the
// time it takes idle workers to pick up every job of a burst.
struct Rendezvous {
    std::atomic<int> arrived{0};
    int expected = 0;
};

int16_t MeetAll(void* data, int32_t)
{
    auto* meeting = static_cast<Rendezvous*>(data);
    meeting->arrived.fetch_add(1, std::memory_order_acq_rel);
    while (meeting->arrived.load(std::memory_order_acquire) < meeting->expected)
        platform::cpuRelax();
    return 0;
}

void BM_ServiceBurstAllRunning(benchmark::State& state)
{
    QanYThreadService service;
    service.Start(0);
    const int n = static_cast<int>(state.range(0));
    std::vector<QanZThreadService::JobHolder> jobs(static_cast<size_t>(n));
    for (auto _ : state) {
        Rendezvous meeting;
        meeting.expected = n;
        for (int i = 0; i < n; ++i)
            service.AddJobFunc(&jobs[static_cast<size_t>(i)], MeetAll, &meeting, i, 0, 0, -1);
        for (auto& j : jobs)
            benchmark::DoNotOptimize(j->Wait(-1));
    }
    service.Stop();
}
BENCHMARK(BM_ServiceBurstAllRunning)->Arg(4)->Arg(8)->UseRealTime()->Unit(benchmark::kMicrosecond);

class Nothing : public QanYOneShotThread {
public:
    int16_t OneShotMain() override { return 0; }
};

void BM_OneShotRequest(benchmark::State& state)
{
    Nothing worker;
    worker.Prepare();
    for (auto _ : state) {
        worker.Request();
        benchmark::DoNotOptimize(worker.WaitResult());
    }
    worker.Quit();
}
BENCHMARK(BM_OneShotRequest)->UseRealTime();

} // namespace
