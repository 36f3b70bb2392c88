// The merge sort on one million entries: in parallel on the thread service, on the
// calling thread alone, and std::stable_sort for comparison.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <random>
#include <vector>

#include "qanbasiclibs/qanz/core/QanZSort.h"
#include "qanbasiclibs/qany/thread/QanYThreadService.h"

namespace {

struct Rec {
    int32_t key;
    int32_t tag;
};

int32_t CompareRec(Rec* const* a, Rec* const* b, void*)
{
    return (*a)->key < (*b)->key ? -1 : ((*a)->key > (*b)->key ? 1 : 0);
}

constexpr int kCount = 1000000;

std::vector<Rec>& Records()
{
    static std::vector<Rec> r = [] {
        std::mt19937 g(42);
        std::vector<Rec> v(kCount);
        for (int i = 0; i < kCount; ++i)
            v[static_cast<size_t>(i)] = {static_cast<int32_t>(g()), i};
        return v;
    }();
    return r;
}

std::vector<Rec*> Pointers()
{
    std::vector<Rec*> p;
    p.reserve(kCount);
    for (Rec& r : Records())
        p.push_back(&r);
    return p;
}

// The second holder gets a started service of the default size; the process-wide
// holder stays empty, so that the same sort runs on the caller alone there.
void InstallService()
{
    static const bool installed = [] {
        auto* service = new QanYThreadService;
        QanZSortSecondService().Set(service, sizeof *service);
        return service->Start(0) == 0;
    }();
    (void)installed;
}

void RunMergeSort(benchmark::State& state, bool parallel)
{
    InstallService();
    std::vector<Rec*> v;
    for (auto _ : state) {
        state.PauseTiming();
        v = Pointers();
        state.ResumeTiming();
        QanZSort<Rec*, void> sort;
        sort.m_CompareFunc = CompareRec;
        sort.m_SecondService = parallel;
        if (sort.MergeSort(v.data(), kCount, static_cast<int32_t>(state.range(0)), -1, nullptr) != 0)
            state.SkipWithError("merge sort failed");
    }
    if (!std::is_sorted(v.begin(), v.end(), [](Rec* a, Rec* b) { return a->key < b->key; }))
        state.SkipWithError("not sorted");
    state.SetItemsProcessed(state.iterations() * kCount);
}

void BM_MergeSortParallel(benchmark::State& state)
{
    RunMergeSort(state, true);
}
BENCHMARK(BM_MergeSortParallel)->Arg(256)->Arg(1024)->Arg(16384)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_MergeSortCallerAlone(benchmark::State& state)
{
    RunMergeSort(state, false);
}
BENCHMARK(BM_MergeSortCallerAlone)->Arg(1024)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_StdStableSort(benchmark::State& state)
{
    std::vector<Rec*> v;
    for (auto _ : state) {
        state.PauseTiming();
        v = Pointers();
        state.ResumeTiming();
        std::stable_sort(v.begin(), v.end(), [](Rec* a, Rec* b) { return a->key < b->key; });
        benchmark::DoNotOptimize(v.data());
    }
    state.SetItemsProcessed(state.iterations() * kCount);
}
BENCHMARK(BM_StdStableSort)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace
