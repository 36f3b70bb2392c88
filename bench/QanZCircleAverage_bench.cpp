// Circle-average (bokeh) line filters in megapixels per second: one radius per line
// (soft and sliding discs) and per-pixel radii from a radius plane,
// constant and varying; and the row deltas of the three-disc filter.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <random>
#include <vector>

#include "qanbasiclibs/qanz/math/QanZFilterCalc.h"
#include "qanbasiclibs/qanz/math/QanZFilterCircleAvg.h"

namespace {

constexpr int32_t kWidth = 2048;

// Lines -extent .. +extent with extent columns of margin, stride words per pixel,
// random values; the fourth word (stride 4) holds radius.
class Lines {
public:
    Lines(int32_t extent, int32_t stride, int32_t radius, bool varying)
        : m_Row(static_cast<size_t>(kWidth + 2 * extent) * stride),
          m_Words(static_cast<size_t>(2 * extent + 1) * m_Row), m_Pointers(static_cast<size_t>(2 * extent + 1)),
          m_Extent(extent)
    {
        std::mt19937 rng(1);
        std::uniform_int_distribution<int> value(0, 65535);
        std::uniform_int_distribution<int> jitter(-64, 64);
        for (size_t i = 0; i < m_Words.size(); ++i) {
            if (stride == 4 && i % 4 == 3) {
                const int32_t r = varying ? radius + jitter(rng) : radius;
                m_Words[i] = static_cast<uint16_t>(r > 0 ? r : 1);
            } else {
                m_Words[i] = static_cast<uint16_t>(value(rng));
            }
        }
        for (int32_t dy = 0; dy <= 2 * extent; ++dy)
            m_Pointers[static_cast<size_t>(dy)] = m_Words.data() + dy * m_Row + static_cast<size_t>(extent) * stride;
    }
    const uint16_t* const* Centre() const { return m_Pointers.data() + m_Extent; }

private:
    size_t m_Row;
    std::vector<uint16_t> m_Words;
    std::vector<const uint16_t*> m_Pointers;
    int32_t m_Extent;
};

void SetRate(benchmark::State& state)
{
    state.counters["MP/s"] =
        benchmark::Counter(static_cast<double>(state.iterations()) * kWidth / 1e6, benchmark::Counter::kIsRate);
}

void BM_CircleAvgFixed(benchmark::State& state)
{
    const int32_t radius = static_cast<int32_t>(state.range(0));
    const Lines lines((radius + 15) / 16 + 6, 3, radius, false);
    std::vector<uint16_t> out(static_cast<size_t>(kWidth) * 3);
    for (auto _ : state) {
        QanZFilterCalc::CircleAvgFixed(lines.Centre(), out.data(), kWidth, radius);
        benchmark::DoNotOptimize(out.data());
    }
    SetRate(state);
}
// Soft discs and sliding hard discs.
BENCHMARK(BM_CircleAvgFixed)->Arg(16)->Arg(80)->Arg(160)->Arg(800)->Arg(2048);

void BM_CircleAvgRadiusPlane(benchmark::State& state)
{
    const int32_t radius = static_cast<int32_t>(state.range(0));
    const bool varying = state.range(1) != 0;
    const int32_t extent = (radius + 64 + 15) / 16;
    const Lines lines(extent, 4, radius, varying);
    std::vector<uint16_t> out(static_cast<size_t>(kWidth) * 3);
    for (auto _ : state) {
        QanZFilterCalc::CircleAvgRadiusPlane(lines.Centre(), out.data(), kWidth, extent);
        benchmark::DoNotOptimize(out.data());
    }
    SetRate(state);
}
// Constant radii slide within one disc; varying ones move between discs.
BENCHMARK(BM_CircleAvgRadiusPlane)->Args({160, 0})->Args({160, 1})->Args({800, 0})->Args({800, 1})->Args({1900, 1});

void BM_CircleAvgRadiusPlaneMasked(benchmark::State& state)
{
    const int32_t radius = static_cast<int32_t>(state.range(0));
    const int32_t extent = (radius + 64 + 15) / 16;
    const Lines lines(extent, 4, radius, true);
    std::vector<uint16_t> out(static_cast<size_t>(kWidth) * 3);
    for (auto _ : state) {
        QanZFilterCalc::CircleAvgRadiusPlaneMasked(lines.Centre(), out.data(), kWidth, extent);
        benchmark::DoNotOptimize(out.data());
    }
    SetRate(state);
}
BENCHMARK(BM_CircleAvgRadiusPlaneMasked)->Arg(160)->Arg(800);

} // namespace

namespace {

// Row deltas of the three-disc filter over 8-bit lines: the SSE2 form against its
// one-column twin.
template <bool kVector>
void BM_CircleAvg3RowDelta(benchmark::State& state)
{
    const int32_t radius = static_cast<int32_t>(state.range(0));
    const int32_t radii[3] = {radius / 4, radius / 2, radius};
    std::vector<int16_t> widths[3];
    QanZFilterCircleAvgDisc discs[3];
    for (int k = 0; k < 3; ++k) {
        const int32_t r = radii[k];
        for (int32_t dy = -r; dy <= r; ++dy) {
            int32_t w = 0;
            while ((w + 1) * (w + 1) + dy * dy <= r * r)
                ++w;
            widths[k].push_back(static_cast<int16_t>(w));
        }
        discs[k] = {2 * r + 1, r, widths[k].data()};
    }
    const int32_t stride = kWidth + 2 * radius + 2;
    std::vector<uint8_t> bytes(static_cast<size_t>(2 * radius + 1) * stride);
    std::mt19937 rng(2);
    for (uint8_t& b : bytes)
        b = static_cast<uint8_t>(rng());
    std::vector<const uint8_t*> rows(static_cast<size_t>(2 * radius + 1));
    for (int32_t i = 0; i <= 2 * radius; ++i)
        rows[static_cast<size_t>(i)] = bytes.data() + static_cast<size_t>(i) * stride + radius + 1;
    std::vector<int32_t> out[3];
    for (auto& o : out)
        o.resize(kWidth);
    int32_t* const outs[3] = {out[0].data(), out[1].data(), out[2].data()};
    for (auto _ : state) {
        if (kVector)
            QanZFilterCircleAvg3::CalcRowDelta3(discs, outs, rows.data() + radius, kWidth);
        else
            QanZFilterCircleAvg3::CalcRowDelta3C(discs, outs, rows.data() + radius, kWidth);
        benchmark::DoNotOptimize(out[0].data());
    }
    SetRate(state);
}
BENCHMARK(BM_CircleAvg3RowDelta<true>)->Arg(8)->Arg(64)->Arg(256);
BENCHMARK(BM_CircleAvg3RowDelta<false>)->Arg(8)->Arg(64)->Arg(256);

} // namespace
