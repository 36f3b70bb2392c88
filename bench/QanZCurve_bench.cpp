// Cost of evaluating a conversion curve (linear, smooth, fast tables) and of a
// curve-cache hit.
#include <benchmark/benchmark.h>

#include <random>
#include <vector>

#include "qanbasiclibs/qanz/math/QanZCacheMan.h"
#include "qanbasiclibs/qanz/math/QanZCnvPolyLine.h"
#include "qanbasiclibs/qanz/math/QanZCnvPolyLineHS.h"
#include "qanbasiclibs/qanz/math/QanZMathSpecial.h"

namespace {

QanZCnvPolyLine GammaCurve()
{
    QanZCnvPolyLine c;
    c.MakeGammaCurve(1024, 1 / 2.2, 0, 1);
    return c;
}

std::vector<double> RandomInputs()
{
    std::mt19937 rng(1);
    std::uniform_real_distribution<double> u(0.0, 1.0);
    std::vector<double> v(4096);
    for (double& x : v)
        x = u(rng);
    return v;
}

void BM_EvaluateRising(benchmark::State& state)
{
    const QanZCnvPolyLine c = GammaCurve();
    for (auto _ : state) {
        double sum = 0;
        for (int i = 0; i < 4096; ++i)
            sum += c.Evaluate(i / 4095.0, false);
        benchmark::DoNotOptimize(sum);
    }
    state.SetItemsProcessed(state.iterations() * 4096);
}
BENCHMARK(BM_EvaluateRising);

void BM_EvaluateRandom(benchmark::State& state)
{
    const QanZCnvPolyLine c = GammaCurve();
    const std::vector<double> x = RandomInputs();
    for (auto _ : state) {
        double sum = 0;
        for (double v : x)
            sum += c.Evaluate(v, false);
        benchmark::DoNotOptimize(sum);
    }
    state.SetItemsProcessed(state.iterations() * 4096);
}
BENCHMARK(BM_EvaluateRandom);

void BM_EvaluateSpline(benchmark::State& state)
{
    QanZCnvPolyLine c;
    const _QANZVECTOR2 pts[] = {{0, 0}, {0.2, 0.35}, {0.5, 0.65}, {0.8, 0.9}, {1, 1}};
    c.SetPoints(pts, 5, false);
    const std::vector<double> x = RandomInputs();
    for (auto _ : state) {
        double sum = 0;
        for (double v : x)
            sum += c.EvaluateSpline(v, false);
        benchmark::DoNotOptimize(sum);
    }
    state.SetItemsProcessed(state.iterations() * 4096);
}
BENCHMARK(BM_EvaluateSpline);

void BM_FastTableDouble(benchmark::State& state)
{
    QanZCnvPolyLineHS hs;
    hs.Set(GammaCurve());
    const std::vector<double> x = RandomInputs();
    for (auto _ : state) {
        double sum = 0;
        for (double v : x)
            sum += hs.Calc(v);
        benchmark::DoNotOptimize(sum);
    }
    state.SetItemsProcessed(state.iterations() * 4096);
}
BENCHMARK(BM_FastTableDouble);

void BM_FastTableFixedRising(benchmark::State& state)
{
    QanZCnvPolyLineHSI hsi;
    hsi.Set(GammaCurve(), 65535, 65535);
    for (auto _ : state) {
        int64_t sum = 0;
        for (int32_t x = 0; x < 65536; x += 16)
            sum += hsi.Calc(x);
        benchmark::DoNotOptimize(sum);
    }
    state.SetItemsProcessed(state.iterations() * 4096);
}
BENCHMARK(BM_FastTableFixedRising);

void BM_CachedPow(benchmark::State& state)
{
    const std::vector<double> x = RandomInputs();
    for (auto _ : state) {
        double sum = 0;
        for (double v : x)
            sum += QanZMath::Pow(v, 2.2);
        benchmark::DoNotOptimize(sum);
    }
    state.SetItemsProcessed(state.iterations() * 4096);
}
BENCHMARK(BM_CachedPow);

// A maker whose recipe is cached: look-up plus a copy of the cached curve,
// against computing it afresh with the cache off.
void BM_MakerCacheHit(benchmark::State& state)
{
    QanZCnvPolyLine::SetCacheLimit(128);
    QanZCnvPolyLine c;
    c.MakeSRGBCurve(0, 255);
    for (auto _ : state) {
        c.MakeSRGBCurve(0, 255);
        benchmark::DoNotOptimize(c.GetCount());
    }
    QanZCnvPolyLine::SetCacheLimit(0);
}
BENCHMARK(BM_MakerCacheHit);

void BM_MakerComputed(benchmark::State& state)
{
    QanZCnvPolyLine::SetCacheLimit(0);
    QanZCnvPolyLine c;
    for (auto _ : state) {
        c.MakeSRGBCurve(0, 255);
        benchmark::DoNotOptimize(c.GetCount());
    }
}
BENCHMARK(BM_MakerComputed);

// The cache manager alone: a hit on a cache of 128 entries.
void BM_CacheManagerHit(benchmark::State& state)
{
    struct Item : QanZObjContents {};
    QanZCacheMan<Item> cache;
    for (int32_t i = 0; i < 128; ++i) {
        QanZCacheManKey k;
        k.AddInt(i);
        QanZObjContainer<Item> c;
        c.Set(new Item, sizeof(Item));
        cache.Set(k, c);
    }
    QanZCacheManKey key;
    key.AddInt(static_cast<int32_t>(state.range(0)));
    for (auto _ : state) {
        QanZObjContainer<Item> c;
        QanZObjContainerLock h;
        benchmark::DoNotOptimize(cache.Get(key, &c, &h, true, true, nullptr));
    }
}
BENCHMARK(BM_CacheManagerHit)->Arg(127)->Arg(0);

} // namespace
