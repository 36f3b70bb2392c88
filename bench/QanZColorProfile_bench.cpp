// The colour profile's line conversions on a 4096-pixel 16-bit line, in
// megapixels per second: the develop back end's output stage (out-matrix,
// oversampling 16, clip handling) with the SSE2 kernel (1) and its scalar twin
// (0), checked to give the same bytes first, the plain output stage, the
// average-tone output stage, the front stage and the whole 48-bit chain.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <random>
#include <vector>

#include "qanbasiclibs/qanz/colour/QanZColorProfile.h"

namespace {

constexpr int32_t kPixels = 4096;

std::vector<uint16_t> Line()
{
    std::mt19937 rng(1);
    std::uniform_int_distribution<int32_t> d(0, 65535);
    std::vector<uint16_t> line(static_cast<size_t>(kPixels) * 3);
    for (auto& v : line)
        v = static_cast<uint16_t>(d(rng));
    return line;
}

QanZColorProfile& Profile(bool clip, int32_t oversampling)
{
    static QanZColorProfile profiles[2][2];
    QanZColorProfile& p = profiles[clip][oversampling == 16];
    if (!p.m_bCacheValid) {
        p.SetGamma(2.2, 65535, nullptr, 100, 1, 1, 1);
        QanZMatrix3 m;
        const double e[9] = {1.6, -0.4, -0.2, -0.3, 1.5, -0.3, -0.1, -0.45, 1.55};
        for (int32_t k = 0; k < 9; ++k)
            m.E(k) = e[k];
        p.SetOutMatrix(&m);
        p.SetInMatrix(&m);
        p.SetOversampling(oversampling, oversampling == 16 ? 65535 : -1);
        if (clip) {
            p.m_ClipFactor1 = 256;
            p.m_ClipFactor2 = 256;
        }
        p.MakeUpConvertCacheInternal(nullptr, true);
    }
    return p;
}

void Report(benchmark::State& state)
{
    state.counters["Mpixel"] =
        benchmark::Counter(static_cast<double>(kPixels) * 1e-6, benchmark::Counter::kIsIterationInvariantRate);
}

// The SSE2 kernel and its scalar twin on the benchmark's own line: the same bytes.
bool TwinsAgree(QanZColorProfile& p, const std::vector<uint16_t>& source)
{
    auto vector = source, scalar = source;
    QanZColorProfile::s_bUseVectorKernels = true;
    p.ConvertAfter(vector.data(), kPixels, 3, 1);
    QanZColorProfile::s_bUseVectorKernels = false;
    p.ConvertAfter(scalar.data(), kPixels, 3, 1);
    QanZColorProfile::s_bUseVectorKernels = true;
    return vector == scalar;
}

void BM_ConvertAfterClip16(benchmark::State& state)
{
    QanZColorProfile& p = Profile(true, 16);
    const auto source = Line();
    if (!TwinsAgree(p, source)) {
        state.SkipWithError("the vector and scalar kernels differ");
        return;
    }
    QanZColorProfile::s_bUseVectorKernels = state.range(0) != 0;
    auto line = source;
    int32_t row = 0;
    for (auto _ : state) {
        line = source;
        p.ConvertAfter(line.data(), kPixels, row++, 0);
        benchmark::DoNotOptimize(line.data());
    }
    QanZColorProfile::s_bUseVectorKernels = true;
    Report(state);
}
BENCHMARK(BM_ConvertAfterClip16)->Arg(0)->Arg(1);

void BM_ConvertAfter(benchmark::State& state)
{
    QanZColorProfile& p = Profile(false, static_cast<int32_t>(state.range(0)));
    const auto source = Line();
    auto line = source;
    int32_t row = 0;
    for (auto _ : state) {
        line = source;
        p.ConvertAfter(line.data(), kPixels, row++, 0);
        benchmark::DoNotOptimize(line.data());
    }
    Report(state);
}
BENCHMARK(BM_ConvertAfter)->Arg(1)->Arg(16);

void BM_ConvertBefore48(benchmark::State& state)
{
    QanZColorProfile& p = Profile(false, 1);
    const auto source = Line();
    auto line = source;
    for (auto _ : state) {
        line = source;
        p.ConvertBefore48(line.data(), kPixels);
        benchmark::DoNotOptimize(line.data());
    }
    Report(state);
}
BENCHMARK(BM_ConvertBefore48);

// The average-tone output stage on six-value pixels (pixel and its average).
void BM_ConvertAfterAvgTone(benchmark::State& state)
{
    static QanZColorProfile p;
    if (!p.m_bCacheValid) {
        p.SetGamma(2.2, 65535, nullptr, 100, 1, 1, 1);
        QanZCnvPolyLine curve;
        const _QANZVECTOR2 points[3] = {{0, 0}, {0.5, 0.6}, {1, 1}};
        curve.SetPoints(points, 3, true);
        p.SetCurveAvgTone(&curve);
        p.SetOversampling(16, 65535);
        p.m_ClipFactor1 = 256;
        p.m_ClipFactor2 = 256;
        p.MakeUpConvertCacheInternal(nullptr, true);
    }
    auto source = Line();
    source.resize(static_cast<size_t>(kPixels) * 6, 30000);
    auto line = source;
    int32_t row = 0;
    for (auto _ : state) {
        line = source;
        p.ConvertAfterAvgTone(line.data(), kPixels, row++, 0);
        benchmark::DoNotOptimize(line.data());
    }
    Report(state);
}
BENCHMARK(BM_ConvertAfterAvgTone);

void BM_Convert48(benchmark::State& state)
{
    QanZColorProfile& p = Profile(false, 1);
    const auto source = Line();
    auto line = source;
    for (auto _ : state) {
        line = source;
        p.Convert48(line.data(), kPixels);
        benchmark::DoNotOptimize(line.data());
    }
    Report(state);
}
BENCHMARK(BM_Convert48);

} // namespace
