// The encoder's coefficient kernels on one block at a time, scalar (kernels 0),
// SSE2 (1) and AVX2 (2, SSE2 again on processors without it):
// the forward DCT, the three quantiser methods, and the 2 x 2 averaging of
// 4:2:0 chroma. 128 distinct blocks keep the data in the first-level caches without
// letting one block's values repeat.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstring>
#include <random>
#include <vector>

#include "cam3/qanbh/jpeg/QanBHJCoefReader.h"

namespace {

constexpr int32_t kBlocks = 128;

// Selects the kernels for a benchmark's lifetime.
struct KernelScope {
    explicit KernelScope(int64_t kernels)
    {
        QanBHJFDCT::s_bUseVectorKernels = kernels > 0;
        QanBHJFDCT::s_bUseAvx2 = kernels > 1;
    }
    ~KernelScope()
    {
        QanBHJFDCT::s_bUseVectorKernels = true;
        QanBHJFDCT::s_bUseAvx2 = true;
    }
};

// Samples of the reader's range: (pixel - 128) x 256.
const std::vector<int32_t>& Samples(int32_t perBlock)
{
    static std::vector<int32_t> samples[2];
    std::vector<int32_t>& s = samples[perBlock == 256];
    if (s.empty()) {
        std::mt19937 rng(1);
        s.resize(static_cast<size_t>(kBlocks) * perBlock);
        for (auto& v : s)
            v = (static_cast<int32_t>(rng() % 256) - 128) * 256;
    }
    return s;
}

void BM_Forward(benchmark::State& state)
{
    KernelScope kernels(state.range(0));
    const std::vector<int32_t>& samples = Samples(64);
    int32_t block[64];
    int32_t i = 0;
    for (auto _ : state) {
        const int32_t* s = samples.data() + static_cast<size_t>(i) * 64;
        std::memcpy(block, s, sizeof block);
        QanBHJFDCT::Forward(block);
        benchmark::DoNotOptimize(block);
        i = (i + 1) % kBlocks;
    }
}
BENCHMARK(BM_Forward)->ArgName("kernels")->Arg(0)->Arg(1)->Arg(2);

void BM_Quantize(benchmark::State& state)
{
    KernelScope kernels(state.range(1));
    const int32_t previous = QanBHJFDCT::GetMethod();
    QanBHJFDCT::SetMethod(static_cast<int32_t>(state.range(0)));
    QanBHJFDCT fdct;
    QanBHJFDCT::SetMethod(previous);
    int16_t table[64];
    for (int32_t i = 0; i < 64; ++i)
        table[i] = static_cast<int16_t>(4 + i);
    fdct.SetQuantTable(table);
    std::vector<int32_t> transformed = Samples(64);
    for (int32_t b = 0; b < kBlocks; ++b)
        QanBHJFDCT::Forward(transformed.data() + static_cast<size_t>(b) * 64);
    QANBHJCOEFBLOCK out;
    int32_t i = 0;
    for (auto _ : state) {
        fdct.Quantize(transformed.data() + static_cast<size_t>(i) * 64, &out);
        benchmark::DoNotOptimize(out);
        i = (i + 1) % kBlocks;
    }
}
BENCHMARK(BM_Quantize)->ArgNames({"method", "kernels"})->ArgsProduct({{0, 1, 2}, {0, 1, 2}});

void BM_Downsample2x2(benchmark::State& state)
{
    KernelScope kernels(state.range(0));
    QanBHJFrameInfo frame{};
    QanBHJImageReaderDummy reader;
    QanBHJCoefReader coef(&frame, &reader, QanBHJCoefReader::kDownsampleAverage);
    const std::vector<int32_t>& samples = Samples(256);
    int32_t block[256];
    int32_t i = 0;
    for (auto _ : state) {
        const int32_t* s = samples.data() + static_cast<size_t>(i) * 256;
        std::memcpy(block, s, sizeof block);
        coef.Downsample(block, 2, 2);
        benchmark::DoNotOptimize(block);
        i = (i + 1) % kBlocks;
    }
}
BENCHMARK(BM_Downsample2x2)->ArgName("kernels")->Arg(0)->Arg(1)->Arg(2);

} // namespace
