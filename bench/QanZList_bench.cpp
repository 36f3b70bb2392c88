// Index loops over an intrusive list (one step per call through the cursor, against
// random indices that walk) and the cut-and-add loops of a rectangle list.
#include <benchmark/benchmark.h>

#include <random>
#include <vector>

#include "qanbasiclibs/qanz/core/QanZList.h"
#include "qanbasiclibs/qanz/core/QanZRectList.h"

namespace {

struct Node : QanZListElement {
    int64_t value = 0;
};

void BM_List_SequentialGetAt(benchmark::State& state)
{
    const auto n = static_cast<int32_t>(state.range(0));
    std::vector<Node> nodes(n);
    QanZList list;
    for (Node& node : nodes)
        list.InsBottom(&node);
    for (auto _ : state) {
        int64_t sum = 0;
        for (int32_t i = 0; i < n; ++i)
            sum += static_cast<Node*>(list.GetAt(i))->value;
        benchmark::DoNotOptimize(sum);
    }
    state.SetItemsProcessed(state.iterations() * n);
    while (list.RemoveTop()) {
    }
}

void BM_List_RandomGetElement(benchmark::State& state)
{
    const auto n = static_cast<int32_t>(state.range(0));
    std::vector<Node> nodes(n);
    QanZList list;
    for (Node& node : nodes)
        list.InsBottom(&node);
    std::mt19937 rng(1);
    std::vector<int32_t> indices(1024);
    for (int32_t& i : indices)
        i = static_cast<int32_t>(rng() % n);
    size_t k = 0;
    for (auto _ : state) {
        benchmark::DoNotOptimize(list.GetElement(indices[k++ & 1023]));
    }
    while (list.RemoveTop()) {
    }
}

void BM_RectList_AddAndSubtract(benchmark::State& state)
{
    std::mt19937 rng(2);
    QanZRectList region;
    for (auto _ : state) {
        const int x = static_cast<int>(rng() % 1000);
        const int y = static_cast<int>(rng() % 1000);
        region.AddRect(QanZRect(x, y, x + 64, y + 64));
        region.Subtract(QanZRect(y, x, y + 48, x + 48));
        if (region.GetCount() > 2000)
            region.DelAll();
    }
}

void BM_RectList_CopyNormalised(benchmark::State& state)
{
    QanZRectList region;
    for (int x = 0; x < state.range(0); ++x)
        region.AddRect(QanZRect(x, 0, x + 1, 100));
    for (auto _ : state) {
        QanZRectList copy(region);
        benchmark::DoNotOptimize(copy.GetCount());
    }
}

} // namespace

BENCHMARK(BM_List_SequentialGetAt)->Arg(1000)->Arg(100000);
BENCHMARK(BM_List_RandomGetElement)->Arg(1000)->Arg(100000);
BENCHMARK(BM_RectList_AddAndSubtract);
BENCHMARK(BM_RectList_CopyNormalised)->Arg(100)->Arg(1000);
