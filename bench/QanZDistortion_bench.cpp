// Throughput of the distortion model's fixed-point row conversion, in megapixels
// per second, for each kind of model, and of the double-precision point
// conversion for comparison; one row filled by one call or by two threads from
// both ends.
#include <benchmark/benchmark.h>

#include <cmath>
#include <thread>
#include <vector>

#include "qanbasiclibs/qanz/math/QanZDistortionCnv.h"

namespace {

constexpr int32_t kWidth = 6000, kHeight = 4000;
constexpr double kDiagonal2 = double{kWidth} * kWidth + double{kHeight} * kHeight;

enum Model { kPlain, kRotate, kLens, kLensRotate, kKeystone, kEverything };

void SetUp(QanZDistortionCnv* cnv, Model model)
{
    QanZCnvPolyLine lens;
    MakeDistortionCurvePow3(&lens, 0.7, 0.1, 0.03);
    const _QANZVECTOR2 image[4] = {{-3000, -2000}, {3000, -2000}, {3000, 2000}, {-3000, 2000}};
    const _QANZVECTOR2 tilted[4] = {{-2900, -1950}, {2900, -2050}, {3050, 2000}, {-3050, 2020}};
    QanZAffinCnv map;
    map.SetQuads(image, tilted);
    const bool curve = model == kLens || model == kLensRotate || model == kEverything;
    const bool rotate = model == kRotate || model == kLensRotate || model == kEverything;
    const bool keystone = model == kKeystone || model == kEverything;
    cnv->SetDistortion(&kDiagonal2, {kWidth / 2.0, kHeight / 2.0}, curve ? &lens : nullptr, 1.0, 1.05,
                       rotate ? 0.03 : 0.0, keystone ? &map : nullptr, false);
}

void SetRate(benchmark::State& state, int64_t pixelsPerIteration)
{
    state.counters["Mpixel"] = benchmark::Counter(static_cast<double>(pixelsPerIteration) * 1e-6,
                                                    benchmark::Counter::kIsIterationInvariantRate);
}

// One call per row over a 6000-pixel row, rows walking down the image.
void BM_RowSingle(benchmark::State& state)
{
    QanZDistortionCnv cnv;
    SetUp(&cnv, static_cast<Model>(state.range(0)));
    std::vector<QanZPoint> row(kWidth);
    int32_t y = 0;
    for (auto _ : state) {
        cnv.CnvLineI(row.data(), 0, y, kWidth, nullptr);
        benchmark::DoNotOptimize(row.data());
        y = (y + 37) % kHeight;
    }
    SetRate(state, kWidth);
}
BENCHMARK(BM_RowSingle)->DenseRange(kPlain, kEverything)->ArgName("model");

// A block of rows, each shared by two threads filling from both ends.
void BM_RowTwoEnded(benchmark::State& state)
{
    QanZDistortionCnv cnv;
    SetUp(&cnv, static_cast<Model>(state.range(0)));
    constexpr int32_t kRows = 64;
    std::vector<QanZPoint> rows(static_cast<size_t>(kWidth) * kRows);
    std::vector<QanZDistortionCnvLine> lines(kRows);
    for (auto _ : state) {
        for (QanZDistortionCnvLine& line : lines)
            line.Reset(kWidth);
        auto work = [&] {
            for (int32_t r = 0; r < kRows; ++r)
                cnv.CnvLineI(rows.data() + static_cast<size_t>(r) * kWidth, 0, r * 60, kWidth, &lines[r]);
        };
        std::thread other(work);
        work();
        other.join();
        benchmark::DoNotOptimize(rows.data());
    }
    SetRate(state, int64_t{kWidth} * kRows);
}
BENCHMARK(BM_RowTwoEnded)->Arg(kLens)->Arg(kEverything)->ArgName("model")->UseRealTime();

// The double-precision conversion of the same row, point by point.
void BM_PointDouble(benchmark::State& state)
{
    QanZDistortionCnv cnv;
    SetUp(&cnv, static_cast<Model>(state.range(0)));
    int32_t y = 0;
    for (auto _ : state) {
        double sum = 0.0;
        for (int32_t x = 0; x < kWidth; ++x) {
            const _QANZVECTOR2 p = cnv.CnvPoint({static_cast<double>(x), static_cast<double>(y)});
            sum += p.x + p.y;
        }
        benchmark::DoNotOptimize(sum);
        y = (y + 37) % kHeight;
    }
    SetRate(state, kWidth);
}
BENCHMARK(BM_PointDouble)->Arg(kLens)->Arg(kEverything)->ArgName("model");

} // namespace
