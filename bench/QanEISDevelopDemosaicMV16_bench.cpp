// Throughput of the MV16-family demosaics in MP/s on a 24 MP (6000 × 4000) 12-bit
// Bayer mosaic held in memory: preprocess and main stage pulled together, the main
// stage on the row pipeline with all processors (the preprocess stage runs on the
// thread that holds the pipeline's pull turn). Two mosaics: a photo-like field
// (smooth colour with edges, texture and sensor noise) and pure noise (no flat
// site at all, the slowest case). The bilinear stage is the yardstick.
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "qane/demosaic/QanEISDevelopDemosaicMV16.h"
#include "qane/demosaic/QanEISDevelopDemosaicSimple.h"
#include "qane/engine/QanE.h"
#include "qanbasiclibs/qany/thread/QanYThreadBase.h"
#include "qanx/tccb/QanXTccbHost.h"

namespace {

constexpr int32_t kWidth = 6000;
constexpr int32_t kHeight = 4000;

std::vector<uint16_t> MakeMosaic(bool photo)
{
    std::vector<uint16_t> data(static_cast<size_t>(kWidth) * kHeight);
    std::mt19937 gen(1);
    std::normal_distribution<double> noise(0.0, 6.0);
    for (int32_t y = 0; y < kHeight; ++y)
        for (int32_t x = 0; x < kWidth; ++x) {
            const size_t i = static_cast<size_t>(y) * kWidth + x;
            if (!photo) {
                data[i] = static_cast<uint16_t>(((i * 2654435761u) >> 13) & 0xFFF);
                continue;
            }
            const int32_t site = QanEBayerPhaseAt(x, y, 0);
            double v = site == 0   ? 1600 + 900 * std::sin(x / 230.0) * std::cos(y / 310.0)
                       : site == 3 ? 1200 + 800 * std::sin((x - 2 * y) / 410.0)
                                   : 2000 + 700 * std::cos((x + y) / 370.0);
            if (((x / 40) + (y / 40)) % 7 == 0)
                v *= 0.5; // blocks with hard edges
            if (x % 600 < 100)
                v += 300 * std::sin(x * 0.9 + y * 0.4); // fine texture
            v += noise(gen);
            data[i] = static_cast<uint16_t>(std::lround(std::fmin(std::fmax(v, 0.0), 4095.0)));
        }
    return data;
}

class Mosaic : public QanEImageServer {
public:
    explicit Mosaic(bool photo)
    {
        static const std::vector<uint16_t> s_Photo = MakeMosaic(true), s_Noise = MakeMosaic(false);
        m_Data = photo ? &s_Photo : &s_Noise;
    }
    int32_t GetClassID() override { return 1010; }
    QanZRect GetImageRect() override { return QanZRect{0, 0, kWidth, kHeight}; }
    int32_t GetPixelFormat() override { return 17; }
    int32_t GetBitsPerPixel() override { return 16; }
    int32_t GetBytesPerPixel() override { return 2; }
    _QANZPIXEL64 GetPixelMinValue() override { return {0, 0, 0, 0}; }
    _QANZPIXEL64 GetPixelMaxValue() override { return {4095, 4095, 4095, 0xFFFF}; }
    int32_t GetBayerPattern() override { return 0; }
    int16_t OpenSequentialRead(const QanZRect* area, QanZProgress*) override
    {
        m_Area = area ? *area : GetValidRect();
        m_Row = m_Area.top;
        return 0;
    }
    int16_t GetLine(void* row) override
    {
        if (row)
            std::memcpy(row, m_Data->data() + static_cast<size_t>(m_Row) * kWidth + m_Area.left,
                        static_cast<size_t>(m_Area.right - m_Area.left) * 2);
        ++m_Row;
        return 0;
    }
    int16_t CloseSequentialRead() override { return 0; }
    const std::vector<uint16_t>* m_Data;
    QanZRect m_Area;
    int32_t m_Row = 0;
};

struct Fixture {
    Fixture()
    {
        char pattern[] = "/tmp/qanebenchXXXXXX";
        folder = mkdtemp(pattern);
        constexpr int64_t kMiB = 1024 * 1024;
        QanXTccbHost::SetShowMessages(false);
        QanXTccbHost::Init(static_cast<int32_t>(512 * kMiB), 0, folder.c_str(), false, true, 1024 * kMiB, 65536, -1);
        QanXTccbHost::StartThreadService(static_cast<uint32_t>(2 * QanYGetProcessorCount() + 8));
        QanE::Init(nullptr, nullptr);
    }
    ~Fixture()
    {
        QanE::End();
        QanXTccbHost::EndThreadService();
        QanXTccbHost::End();
        std::system(("rm -rf '" + folder + "'").c_str());
    }
    std::string folder;
};

// The engine and its thread service, before any stage asks for threads.
void Engine()
{
    static Fixture fixture;
}

void Pull(benchmark::State& state, QanEImageServer& last)
{
    const QanZRect area = last.GetValidRect();
    std::vector<uint8_t> row(static_cast<size_t>(area.right - area.left) * last.GetBytesPerPixel());
    for (auto _ : state) {
        if (last.OpenSequentialRead(&area, nullptr) != 0) {
            state.SkipWithError("open failed");
            return;
        }
        for (int32_t y = area.top; y < area.bottom; ++y)
            last.GetLine(row.data());
        last.CloseSequentialRead();
        benchmark::DoNotOptimize(row.data());
    }
    state.counters["MP/s"] = benchmark::Counter(static_cast<double>(kWidth) * kHeight * 1e-6 *
                                                    static_cast<double>(state.iterations()),
                                                benchmark::Counter::kIsRate);
}

// Arguments: variant (16, 17, 18), mosaic (1 photo-like, 0 noise), threads (0: all).
void BM_MV16Family(benchmark::State& state)
{
    Engine();
    Mosaic src(state.range(1) != 0);
    std::unique_ptr<QanEISDevelopDemosaicMV16PreprocessBase> pre;
    std::unique_ptr<QanEISDevelopDemosaicMV16MainBase> main;
    switch (state.range(0)) {
    case 17:
        pre = std::make_unique<QanEISDevelopDemosaicMV17Preprocess>();
        main = std::make_unique<QanEISDevelopDemosaicMV17>();
        break;
    case 18:
        pre = std::make_unique<QanEISDevelopDemosaicMV18Preprocess>();
        main = std::make_unique<QanEISDevelopDemosaicMV18>();
        break;
    default:
        pre = std::make_unique<QanEISDevelopDemosaicMV16Preprocess>();
        main = std::make_unique<QanEISDevelopDemosaicMV16>();
        break;
    }
    pre->SetSrc(&src);
    main->SetSrc(pre.get());
    const int32_t threads = state.range(2) > 0 ? static_cast<int32_t>(state.range(2)) : QanYGetProcessorCount() + 1;
    main->SetThreadMode(threads > 1 ? QanEThread::MTDA_PML : QanEThread::MTDA_SIMPLE);
    main->SetThreadCount(threads, nullptr);
    Pull(state, *main);
}
BENCHMARK(BM_MV16Family)
    ->ArgNames({"MV", "photo", "threads"})
    ->Args({16, 1, 0})
    ->Args({18, 1, 0})
    ->Args({17, 1, 0})
    ->Args({16, 0, 0})
    ->Args({18, 0, 0})
    ->Args({16, 1, 1})
    ->Args({16, 1, 4})
    ->Args({16, 1, 8})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

void BM_Bilinear(benchmark::State& state)
{
    Engine();
    Mosaic src(true);
    QanEISDevelopDemosaicBL stage;
    stage.SetSrc(&src);
    Pull(state, stage);
}
BENCHMARK(BM_Bilinear)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace
