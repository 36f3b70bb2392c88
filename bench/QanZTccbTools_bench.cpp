// Affine resampling of a 24-megapixel container of 16-bit BGR pixels (6000 x
// 4000) through a small rotation with bilinear interpolation, on one thread and
// on one worker per processor; reported in megapixels per second of output.
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <unistd.h>
#include <vector>

#include "qanbasiclibs/qanz/math/QanZMatrix.h"
#include "qanbasiclibs/qanz/tccb/QanZTccbManager.h"
#include "qanbasiclibs/qanz/tccb/QanZTccbPixelsIO.h"
#include "qanbasiclibs/qanz/tccb/QanZTccbTools.h"

namespace {

constexpr int32_t kWidth = 6000;
constexpr int32_t kHeight = 4000;

// A section with real memory for the source, the result and more.
class Bench {
public:
    Bench()
    {
        char pattern[] = "/tmp/qan_tools_bench_XXXXXX";
        if (mkdtemp(pattern))
            m_Dir = pattern;
        m_Manager.InitMemory(int64_t{1} << 30, nullptr, 65536);
        m_pSection = m_Manager.AddSection(0, "bench", m_Dir.c_str(), nullptr, int64_t{4} << 30);
        m_pSource = m_pSection->CreateTccb(6, nullptr, 0);
        QanZTccbPixelsIO writer;
        const QanZRect rect(0, 0, kWidth, kHeight);
        writer.Open(m_pSource, 1, true, &rect);
        std::vector<uint16_t> row(static_cast<size_t>(kWidth) * 3);
        for (int32_t y = 0; y < kHeight; ++y) {
            for (int32_t x = 0; x < kWidth; ++x) {
                row[3 * x] = static_cast<uint16_t>(x * 11 + y * 3);
                row[3 * x + 1] = static_cast<uint16_t>(x * 7 ^ y * 5);
                row[3 * x + 2] = static_cast<uint16_t>((x + y) * 13);
            }
            writer.WriteRun(row.data());
        }
        writer.Close();
    }
    ~Bench()
    {
        m_Manager.DeleteAllSections();
        rmdir(m_Dir.c_str());
    }

    std::string m_Dir;
    QanZTccbManager m_Manager;
    QanZTccbSection* m_pSection = nullptr;
    QanZTccb* m_pSource = nullptr;
};

Bench& Shared()
{
    static Bench b;
    return b;
}

// Rotation by 3 degrees about the image centre.
QanZMatrix3 Rotation()
{
    const double r = 3.0 * M_PI / 180.0, c = std::cos(r), s = std::sin(r);
    const double cx = kWidth / 2.0, cy = kHeight / 2.0;
    QanZMatrix3 m;
    m.E(0) = c;
    m.E(3) = -s;
    m.E(6) = cx - c * cx + s * cy;
    m.E(1) = s;
    m.E(4) = c;
    m.E(7) = cy - s * cx - c * cy;
    m.E(8) = 1.0;
    return m;
}

void BM_AffineBilinear48(benchmark::State& state)
{
    Bench& b = Shared();
    const QanZMatrix3 m = Rotation();
    int64_t pixels = 0;
    for (auto _ : state) {
        QanZTccbTools::TccbHolder result;
        if (QanZTccbTools::AffinTransformTccb(&result, b.m_pSource, m, nullptr, false,
                                              static_cast<int32_t>(state.range(0))) != 0) {
            state.SkipWithError("transform failed");
            break;
        }
        QanZRect r;
        result->GetImageRect(&r);
        pixels += static_cast<int64_t>(r.right - r.left) * (r.bottom - r.top);
    }
    state.counters["MP/s"] = benchmark::Counter(static_cast<double>(pixels) / 1e6, benchmark::Counter::kIsRate);
}
// 1: one thread; 0: one worker per processor.
BENCHMARK(BM_AffineBilinear48)->ArgName("workers")->Arg(1)->Arg(0)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace
