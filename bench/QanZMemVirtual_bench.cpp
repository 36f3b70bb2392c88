// Costs of the virtual-memory store: a lock of a resident block, a lock that
// has to evict and read back (a working set twice the pool), and the
// straight-alpha blend of a row with partial alphas on both sides.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "qanbasiclibs/qanz/core/QanZPixelRow.h"
#include "qanbasiclibs/qanz/vm/QanZMemVirtualManager.h"

namespace {

constexpr int32_t kBlock = 65536;

struct Store {
    explicit Store(int32_t pool, int32_t blocks)
    {
        char pattern[] = "/tmp/qan_vm_bench_XXXXXX";
        m_Folder = mkdtemp(pattern) ? pattern : "/tmp";
        m_Manager.Init(kBlock, pool, nullptr);
        m_Store = m_Manager.NewVirtual(blocks, (m_Folder + "/bench").c_str(), nullptr, 0, blocks);
        for (int32_t i = 0; i < blocks; ++i) {
            int32_t index = m_Store->Alloc();
            void* p = m_Store->LockWrite(index, true);
            std::memset(p, i, kBlock);
            m_Store->UnlockWrite(&index, p, true);
        }
    }
    ~Store()
    {
        m_Manager.Term();
        std::system(("rm -rf '" + m_Folder + "'").c_str());
    }

    std::string m_Folder;
    QanZMemVirtualManager m_Manager;
    QanZMemVirtual* m_Store = nullptr;
};

void BM_LockReadResident(benchmark::State& state)
{
    Store s(8, 4);
    int32_t i = 0;
    for (auto _ : state) {
        benchmark::DoNotOptimize(s.m_Store->LockRead(i));
        s.m_Store->Unlock(i);
        i = (i + 1) & 3;
    }
}
BENCHMARK(BM_LockReadResident);

void BM_LockReadEvicting(benchmark::State& state)
{
    Store s(8, 16);
    int32_t i = 0;
    for (auto _ : state) {
        benchmark::DoNotOptimize(s.m_Store->LockRead(i));
        s.m_Store->Unlock(i);
        i = (i + 1) % 16;
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * kBlock);
}
BENCHMARK(BM_LockReadEvicting);

void BM_BlendPartialAlphas(benchmark::State& state)
{
    std::vector<_QANZPIXEL32> source(4096);
    std::vector<_QANZPIXEL32> destination(4096);
    for (size_t i = 0; i < source.size(); ++i) {
        source[i] = {static_cast<uint8_t>(i), static_cast<uint8_t>(i * 3), static_cast<uint8_t>(i * 7), 128};
        destination[i] = {static_cast<uint8_t>(i * 5), 40, 200, static_cast<uint8_t>(1 + i % 254)};
    }
    for (auto _ : state) {
        std::vector<_QANZPIXEL32> row = destination;
        QanZBlendPixel32Over(source.data(), row.data(), static_cast<int32_t>(row.size()));
        benchmark::DoNotOptimize(row.data());
    }
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations()) * 4096);
}
BENCHMARK(BM_BlendPartialAlphas);

} // namespace
