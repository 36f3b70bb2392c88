// The Bayer noise scan on a whole mosaic the size of a 3-megapixel sensor
// (2176 x 1448), in megapixels per second: a synthetic mosaic whose level rises
// down the rows with noise of the sensor model's sigma, so that most sites pass
// the flatness tests as they do on the flat areas of a real image. The model fit
// to the green curve that follows the scan is measured on its own.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>
#include <random>
#include <vector>

#include "qanbasiclibs/qanz/math/QanZCnvPolyLine.h"
#include "qanbasiclibs/qanz/math/QanZNoiseCalc.h"
#include "qanbasiclibs/qanz/math/QanZNoiseScan.h"

namespace {

constexpr int32_t kWidth = 2176;
constexpr int32_t kHeight = 1448;
const uint16_t kWhite[3] = {4095, 4095, 4095};
const int32_t kBlack[4] = {128, 128, 128, 128};

const std::vector<uint16_t>& Mosaic()
{
    static std::vector<uint16_t> m;
    if (m.empty()) {
        QanZNoiseCalc model;
        model.SetFromSensitivity(4095, 400, 28.0);
        std::mt19937 rng(11);
        m.resize(static_cast<size_t>(kWidth) * kHeight);
        for (int32_t y = 0; y < kHeight; ++y) {
            const double level = 50.0 + 3400.0 * y / kHeight;
            std::normal_distribution<double> noise(0.0, model.Sigma(level));
            for (int32_t x = 0; x < kWidth; ++x)
                m[static_cast<size_t>(y) * kWidth + x] =
                    static_cast<uint16_t>(std::clamp(std::lround(128 + level + noise(rng)), 0L, 4095L));
        }
    }
    return m;
}

void BM_NoiseScanBayer(benchmark::State& state)
{
    const std::vector<uint16_t>& m = Mosaic();
    for (auto _ : state) {
        QanZNoiseScan scan;
        if (scan.Open(kWidth, 2, kWhite, kBlack, 7, nullptr, 0) != 0)
            state.SkipWithError("open");
        for (int32_t y = 0; y < kHeight; ++y)
            (void)scan.ScanLineBayer(&m[static_cast<size_t>(y) * kWidth]);
        benchmark::DoNotOptimize(scan.MakeResult());
    }
    state.counters["MP/s"] = benchmark::Counter(static_cast<double>(kWidth) * kHeight / 1e6,
                                                benchmark::Counter::kIsIterationInvariantRate);
}
BENCHMARK(BM_NoiseScanBayer)->Unit(benchmark::kMillisecond);

void BM_NoiseModelFit(benchmark::State& state)
{
    const std::vector<uint16_t>& m = Mosaic();
    QanZNoiseScan scan;
    (void)scan.Open(kWidth, 2, kWhite, kBlack, 7, nullptr, 0);
    for (int32_t y = 0; y < kHeight; ++y)
        (void)scan.ScanLineBayer(&m[static_cast<size_t>(y) * kWidth]);
    (void)scan.MakeResult();
    QanZNoiseScanResult result;
    if (scan.GetResult(&result) != 0)
        state.SkipWithError("no curve");
    const double white = result.m_WhiteLevel;
    for (auto _ : state) {
        QanZNoiseCalc fit;
        benchmark::DoNotOptimize(fit.CalcBestNdNs(result.m_Curves[1], &white, 7));
    }
}
BENCHMARK(BM_NoiseModelFit)->Unit(benchmark::kMicrosecond);

} // namespace
