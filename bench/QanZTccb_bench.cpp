// Costs of the image container's block paths: a pixel write (lock, compare,
// unlock), a whole-block write through a block lock, and the first write to a
// copy, which turns a shared block into the copy's own.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <unistd.h>

#include "qanbasiclibs/qanz/tccb/QanZTccbManager.h"

namespace {

// A section over 64 KiB blocks with room for everything the benchmarks write.
class Bench {
public:
    Bench()
    {
        char pattern[] = "/tmp/qan_tccb_bench_XXXXXX";
        if (mkdtemp(pattern))
            m_Dir = pattern;
        m_Manager.InitMemory(int64_t{256} << 20, nullptr, 65536);
        m_pSection = m_Manager.AddSection(0, "bench", m_Dir.c_str(), nullptr, int64_t{1} << 30);
    }
    ~Bench()
    {
        m_Manager.DeleteAllSections();
        rmdir(m_Dir.c_str());
    }

    std::string m_Dir;
    QanZTccbManager m_Manager;
    QanZTccbSection* m_pSection = nullptr;
};

void BM_PutPixel(benchmark::State& state)
{
    Bench b;
    QanZTccb* t = b.m_pSection->CreateTccb(4, nullptr, 0);
    uint32_t v = 0;
    int32_t x = 0;
    for (auto _ : state) {
        ++v;
        t->PutPixel(x & 127, (x >> 7) & 127, &v);
        ++x;
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_PutPixel);

void BM_WriteOwnBlock(benchmark::State& state)
{
    Bench b;
    QanZTccb* t = b.m_pSection->CreateTccb(4, nullptr, 0);
    uint8_t value = 0;
    for (auto _ : state) {
        QanZTccbPixelBlock record;
        t->LockBlock(&record, 0, 0, true);
        std::memset(record.m_pData, ++value, 65536);
        t->UnlockBlock(&record, true);
    }
    state.SetBytesProcessed(state.iterations() * 65536);
}
BENCHMARK(BM_WriteOwnBlock);

void BM_FirstWriteToACopy(benchmark::State& state)
{
    Bench b;
    QanZTccb* t = b.m_pSection->CreateTccb(4, nullptr, 0);
    const uint32_t one = 1;
    for (int32_t c = 0; c < 16; ++c)
        t->PutPixel(c * 128, 0, &one);
    const uint32_t two = 2;
    for (auto _ : state) {
        QanZTccb* copy = t->Dup();
        for (int32_t c = 0; c < 16; ++c)
            copy->PutPixel(c * 128, 0, &two);
        state.PauseTiming();
        copy->DeleteSelf();
        state.ResumeTiming();
    }
    state.SetItemsProcessed(state.iterations() * 16);
}
BENCHMARK(BM_FirstWriteToACopy);

} // namespace
