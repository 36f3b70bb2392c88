#include <benchmark/benchmark.h>

#include <algorithm>
#include <random>
#include <vector>

#include "qanbasiclibs/qanz/core/QanZSort.h"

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

void BM_MergeSort(benchmark::State& state)
{
    for (auto _ : state) {
        state.PauseTiming();
        std::vector<Rec*> v = Pointers();
        state.ResumeTiming();
        QanZSort<Rec*, void> sort;
        sort.m_CompareFunc = CompareRec;
        benchmark::DoNotOptimize(sort.MergeSort(v.data(), kCount, static_cast<int32_t>(state.range(0)), -1, nullptr));
    }
}
BENCHMARK(BM_MergeSort)->Arg(1024)->Arg(16384)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_StdStableSort(benchmark::State& state)
{
    for (auto _ : state) {
        state.PauseTiming();
        std::vector<Rec*> v = Pointers();
        state.ResumeTiming();
        std::stable_sort(v.begin(), v.end(), [](Rec* a, Rec* b) { return a->key < b->key; });
        benchmark::DoNotOptimize(v.data());
    }
}
BENCHMARK(BM_StdStableSort)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace
