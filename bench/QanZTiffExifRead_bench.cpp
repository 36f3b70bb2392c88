// Reading a TIFF whose one IFD has the most entries a directory can hold
// (65,535, a file of about 786 KB), with its tag ids ascending, descending, all
// equal and in random order: the reader must stay far from quadratic in any
// order (the goal: under 0.2 s for the ascending file).
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdint>
#include <numeric>
#include <random>
#include <vector>

#include "qanbasiclibs/qanz/core/QanZSemaphoreX.h"
#include "qanbasiclibs/qanz/metadata/QanZTiffExif.h"
#include "qanbasiclibs/qany/storage/QanZStorageMemory.h"

namespace {

constexpr int32_t kEntries = 65535;

enum Order { kAscending, kDescending, kEqual, kRandom };

// Little-endian TIFF: header, one IFD of SHORT entries with inline values.
std::vector<uint8_t> ManyEntries(Order order)
{
    std::vector<uint16_t> ids(kEntries);
    std::iota(ids.begin(), ids.end(), uint16_t{1});
    if (order == kDescending)
        std::reverse(ids.begin(), ids.end());
    if (order == kEqual)
        std::fill(ids.begin(), ids.end(), uint16_t{40000});
    if (order == kRandom)
        std::shuffle(ids.begin(), ids.end(), std::mt19937(7));
    std::vector<uint8_t> file = {'I', 'I', 42, 0, 8, 0, 0, 0, kEntries & 0xFF, kEntries >> 8};
    for (uint16_t id : ids) {
        const uint8_t entry[12] = {static_cast<uint8_t>(id), static_cast<uint8_t>(id >> 8), 3, 0, 1, 0, 0, 0, 7, 0,
                                   0, 0};
        file.insert(file.end(), entry, entry + 12);
    }
    file.insert(file.end(), {0, 0, 0, 0});
    return file;
}

void BM_TiffExif_ReadManyEntries(benchmark::State& state)
{
    QanZSemaphoreX::InitLockSystem();
    const std::vector<uint8_t> file = ManyEntries(static_cast<Order>(state.range(0)));
    for (auto _ : state) {
        QanZStorageMemBrowse storage(file.data(), static_cast<uint32_t>(file.size()));
        QanZTiffExif model;
        benchmark::DoNotOptimize(model.Read(&storage));
        if (model.GetTagCount(0) != kEntries)
            state.SkipWithError("entries lost");
    }
    state.SetItemsProcessed(state.iterations() * kEntries);
    state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(file.size()));
}

} // namespace

BENCHMARK(BM_TiffExif_ReadManyEntries)
    ->ArgName("order")
    ->Arg(kAscending)
    ->Arg(kDescending)
    ->Arg(kEqual)
    ->Arg(kRandom)
    ->Unit(benchmark::kMillisecond)
    ->MinTime(0.05);
