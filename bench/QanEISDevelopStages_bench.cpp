// Throughput of the pre-demosaic stages in MP/s on a 24 MP (6000 × 4000) 12-bit
// mosaic held in memory, each stage single-threaded and, where it allows it, on
// the row pipeline with 8 threads.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "qane/demosaic/QanEISDevelopDemosaicHalf.h"
#include "qane/develop/QanEISDevelopDefects.h"
#include "qane/develop/QanEISDevelopDemosaic43A.h"
#include "qane/develop/QanEISDevelopLPF.h"
#include "qane/develop/QanEISDevelopOBSubtracter.h"
#include "qane/develop/QanEISDevelopTMC.h"
#include "qane/develop/QanEISFilter2x.h"
#include "qane/develop/QanEISFilterH2S45.h"
#include "qane/develop/QanEISFilterPyramid.h"
#include "qane/develop/QanEISPanaRemoveBlack.h"
#include "qane/develop/QanEISThread.h"
#include "qane/engine/QanE.h"
#include "qanbasiclibs/qany/thread/QanYThreadBase.h"
#include "qanx/tccb/QanXTccbHost.h"

namespace {

constexpr int32_t kWidth = 6000;
constexpr int32_t kHeight = 4000;

class Mosaic : public QanEImageServer {
public:
    Mosaic(int32_t format, int32_t pattern) : m_Format(format), m_Pattern(pattern)
    {
        m_Data.resize(static_cast<size_t>(kWidth) * kHeight);
        for (size_t i = 0; i < m_Data.size(); ++i)
            m_Data[i] = static_cast<uint16_t>(((i * 2654435761u) >> 13) & 0xFFF);
    }
    int32_t GetClassID() override { return 1010; }
    QanZRect GetImageRect() override { return QanZRect{0, 0, kWidth, kHeight}; }
    int32_t GetPixelFormat() override { return m_Format; }
    int32_t GetBitsPerPixel() override { return 16; }
    int32_t GetBytesPerPixel() override { return 2; }
    _QANZPIXEL64 GetPixelMinValue() override { return {0, 0, 0, 0}; }
    _QANZPIXEL64 GetPixelMaxValue() override { return {4095, 4095, 4095, 0xFFFF}; }
    int32_t GetBayerPattern() override { return m_Pattern; }
    int32_t GetSensorType() override { return m_Sensor; }
    int16_t OpenSequentialRead(const QanZRect* area, QanZProgress*) override
    {
        m_Area = area ? *area : GetValidRect();
        m_Row = m_Area.top;
        return 0;
    }
    int16_t GetLine(void* row) override
    {
        if (row)
            std::memcpy(row, m_Data.data() + static_cast<size_t>(m_Row) * kWidth + m_Area.left,
                        static_cast<size_t>(m_Area.right - m_Area.left) * 2);
        ++m_Row;
        return 0;
    }
    int16_t CloseSequentialRead() override { return 0; }
    int32_t m_Format, m_Pattern;
    int32_t m_Sensor = 1;
    std::vector<uint16_t> m_Data;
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

// The engine and its thread service, before any stage asks for threads: a thread
// count set without the service falls back to one thread.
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

void Threads(QanEThread& stage, int64_t threads)
{
    stage.SetThreadMode(threads > 1 ? QanEThread::MTDA_PML : QanEThread::MTDA_SIMPLE);
    stage.SetThreadCount(static_cast<int32_t>(threads), nullptr);
}

void BM_LPF(benchmark::State& state)
{
    Engine();
    Mosaic src(17, 0);
    QanEISDevelopLPFH h;
    QanEISDevelopLPFV v;
    h.SetSrc(&src);
    v.SetSrc(&h);
    Threads(h, state.range(0));
    Threads(v, state.range(0));
    Pull(state, v);
}
BENCHMARK(BM_LPF)->Arg(1)->Arg(8)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_TMC(benchmark::State& state)
{
    Engine();
    Mosaic src(17, 0);
    QanEISDevelopTMC stage;
    stage.SetFactors(300, -200);
    stage.SetSrc(&src);
    Pull(state, stage);
}
BENCHMARK(BM_TMC)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_43A(benchmark::State& state)
{
    Engine();
    Mosaic src(17, 4);
    QanEISDevelopDemosaic43A stage;
    stage.SetSrc(&src);
    Threads(stage, state.range(0));
    Pull(state, stage);
}
BENCHMARK(BM_43A)->Arg(1)->Arg(8)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_PanaRemoveBlack(benchmark::State& state)
{
    Engine();
    Mosaic src(17, 0);
    for (size_t i = 0; i < src.m_Data.size(); i += 97)
        src.m_Data[i] = 0;
    QanEISPanaRemoveBlack stage;
    stage.SetSrc(&src);
    Threads(stage, state.range(0));
    Pull(state, stage);
}
BENCHMARK(BM_PanaRemoveBlack)->Arg(1)->Arg(8)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_OBSubtracter(benchmark::State& state)
{
    Engine();
    Mosaic src(17, 0);
    QanEISDevelopOBSubtracter stage;
    for (double& b : stage.m_Black)
        b = 256;
    stage.SetSrc(&src);
    Pull(state, stage);
}
BENCHMARK(BM_OBSubtracter)->Unit(benchmark::kMillisecond)->UseRealTime();

// Hot pixels (rank 2/2 on every site, the costliest setting) with a listed defect
// every 997 sites.
void BM_Defects(benchmark::State& state)
{
    Engine();
    Mosaic src(17, 0);
    QanZPixelDefects list;
    list.Create(kWidth - 1, kHeight - 1, kWidth * kHeight / 997 + 1);
    for (int64_t i = 0; i < static_cast<int64_t>(kWidth) * kHeight; i += 997)
        list.Add(static_cast<int32_t>(i % kWidth), static_cast<int32_t>(i / kWidth));
    list.Sort();
    QanEISDevelopDefects stage;
    stage.SetPixelDefects(&list, nullptr);
    stage.SetHotPixelParam(static_cast<int32_t>(state.range(0)), 0.6, 0.4, 0.1);
    stage.SetSrc(&src);
    Pull(state, stage);
}
BENCHMARK(BM_Defects)->Arg(0)->Arg(22)->Arg(5)->Unit(benchmark::kMillisecond)->UseRealTime();

// Half-size demosaic, factor 2, per mode; MP/s of the source mosaic.
void BM_HalfBL(benchmark::State& state)
{
    Engine();
    Mosaic src(17, 0);
    QanEISDevelopDemosaicHalfBL stage;
    stage.m_nMode = static_cast<int32_t>(state.range(0));
    stage.SetSrc(&src);
    Pull(state, stage);
}
BENCHMARK(BM_HalfBL)->Arg(0)->Arg(1)->Arg(2)->Arg(3)->Unit(benchmark::kMillisecond)->UseRealTime();

// Honeycomb to the 45-degree grid (about twice the source's pixels out); MP/s of
// the source mosaic.
void BM_H2S45(benchmark::State& state)
{
    Engine();
    Mosaic src(17, 0);
    src.m_Sensor = 2;
    QanEISFilterH2S45 stage;
    stage.SetSrc(&src);
    Pull(state, stage);
}
BENCHMARK(BM_H2S45)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_ThreadedSource(benchmark::State& state)
{
    Engine();
    Mosaic src(17, 0);
    QanEISThread stage;
    stage.SetSrc(&src);
    Pull(state, stage);
}
BENCHMARK(BM_ThreadedSource)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_2xV(benchmark::State& state)
{
    Engine();
    Mosaic src(16, 0);
    QanEISFilter2xV stage;
    stage.SetInterpolationMode(static_cast<int32_t>(state.range(0)));
    stage.SetSrc(&src);
    Pull(state, stage);
}
BENCHMARK(BM_2xV)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_2xH(benchmark::State& state)
{
    Engine();
    Mosaic src(16, 0);
    QanEISFilter2xH stage;
    stage.SetSrc(&src);
    Pull(state, stage);
}
BENCHMARK(BM_2xH)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_Pyramid(benchmark::State& state)
{
    Engine();
    Mosaic src(16, 0);
    QanEISFilterPyramid stage;
    stage.SetReduction(4);
    stage.SetSrc(&src);
    Pull(state, stage);
}
BENCHMARK(BM_Pyramid)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace
