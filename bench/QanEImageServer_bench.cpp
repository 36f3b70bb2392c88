// Cost of the line-pulling protocol: a 24 MP 16-bit RGB image held in a TCCB server,
// pulled row by row through three pass-through stages, next to memcpy of the same
// bytes. Plain filters let the source write straight into the caller's row; the
// neighbourhood stages copy every row through their ring and a kernel.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "qane/engine/QanE.h"
#include "qane/server/QanEISFilterNxNBase.h"
#include "qane/server/QanEImageServerFilter.h"
#include "qane/server/QanEImageServerTccb.h"
#include "qanbasiclibs/qanz/tccb/QanZTccb.h"
#include "qanbasiclibs/qanz/tccb/QanZTccbPixelsIO.h"
#include "qanbasiclibs/qany/thread/QanYThreadBase.h"
#include "qanx/tccb/QanXTccbHost.h"

namespace {

constexpr int32_t kWidth = 6000;
constexpr int32_t kHeight = 4000;
constexpr int32_t kBpp = 6;
constexpr size_t kRowBytes = static_cast<size_t>(kWidth) * kBpp;
constexpr size_t kImageBytes = kRowBytes * kHeight;

class Pass : public QanEImageServerFilter {
public:
    int32_t GetClassID() override { return 3615; }
};

// A neighbourhood stage of radius 0 that copies its source row.
class Copy : public QanEISFilterNxNBase {
public:
    int32_t GetClassID() override { return 3615; }
    int32_t GetMaxThreadCount() override { return 8; }
    int32_t GetMaxThreadNum() override { return 128; }
    int16_t StartFiltering(int32_t* rx, int32_t* ry, int32_t) override
    {
        *rx = *ry = 0;
        return 0;
    }
    int16_t FilteringLine(uint8_t* dst, RowTable rows, int32_t width, int32_t*, int32_t worker, int32_t count,
                          const QanEFilterPosition&) override
    {
        if (count <= 1 || GetThreadMode() == MTDA_PML) {
            std::memcpy(dst, rows[0], static_cast<size_t>(width) * kBpp);
        } else {
            const int32_t first = m_Band[worker], end = m_Band[worker + 1];
            std::memcpy(dst + first * kBpp, rows[0] + first * kBpp, static_cast<size_t>(end - first) * kBpp);
        }
        return 0;
    }
    int16_t EndFiltering() override { return 0; }
};

// The engine state and the image, made once for the program.
struct Fixture {
    Fixture()
    {
        char pattern[] = "/tmp/qanebenchXXXXXX";
        folder = mkdtemp(pattern);
        constexpr int64_t kMiB = 1024 * 1024;
        QanXTccbHost::SetShowMessages(false);
        QanXTccbHost::Init(static_cast<int32_t>(1536 * kMiB), 0, folder.c_str(), false, true, 4096 * kMiB, 65536, -1);
        QanXTccbHost::StartThreadService(static_cast<uint32_t>(2 * QanYGetProcessorCount() + 8));
        QanE::Init(nullptr, nullptr);
        pixels.resize(kImageBytes);
        for (size_t i = 0; i < kImageBytes; ++i)
            pixels[i] = static_cast<uint8_t>(i * 2654435761u >> 13);
        QanZTccb* t = QanE::CreateTccb(kBpp, nullptr, 0);
        const QanZRect rect(0, 0, kWidth, kHeight);
        QanZTccbPixelsIO writer;
        writer.Open(t, 1, true, &rect);
        for (int32_t y = 0; y < kHeight; ++y)
            writer.WriteRun(pixels.data() + kRowBytes * y);
        writer.Close(nullptr);
        const int32_t pf = 48;
        source.AttachTccb(t, nullptr, nullptr, nullptr, &pf, nullptr);
        t->DeleteSelf();
    }
    ~Fixture()
    {
        source.AttachTccb(nullptr, nullptr, nullptr, nullptr, nullptr, nullptr);
        QanE::End();
        QanXTccbHost::EndThreadService();
        QanXTccbHost::End();
        std::system(("rm -rf '" + folder + "'").c_str());
    }
    std::string folder;
    std::vector<uint8_t> pixels;
    QanEImageServerTccb source;
};

Fixture& Get()
{
    static Fixture fixture;
    return fixture;
}

void Pull(benchmark::State& state, QanEImageServer& last)
{
    std::vector<uint8_t> row(kRowBytes);
    const QanZRect area(0, 0, kWidth, kHeight);
    for (auto _ : state) {
        if (last.OpenSequentialRead(&area, nullptr) != 0) {
            state.SkipWithError("open failed");
            return;
        }
        for (int32_t y = 0; y < kHeight; ++y)
            last.GetLine(row.data());
        last.CloseSequentialRead();
        benchmark::DoNotOptimize(row.data());
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(kImageBytes));
}

// memcpy of the image's rows into one row buffer: the same bytes and pattern as a pull.
void BM_MemcpyRows(benchmark::State& state)
{
    Fixture& f = Get();
    std::vector<uint8_t> row(kRowBytes);
    for (auto _ : state) {
        for (int32_t y = 0; y < kHeight; ++y)
            std::memcpy(row.data(), f.pixels.data() + kRowBytes * y, kRowBytes);
        benchmark::DoNotOptimize(row.data());
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(kImageBytes));
}
BENCHMARK(BM_MemcpyRows)->Unit(benchmark::kMillisecond);

// memcpy of the whole image into a second image.
void BM_MemcpyImage(benchmark::State& state)
{
    Fixture& f = Get();
    std::vector<uint8_t> copy(kImageBytes);
    for (auto _ : state) {
        std::memcpy(copy.data(), f.pixels.data(), kImageBytes);
        benchmark::DoNotOptimize(copy.data());
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(kImageBytes));
}
BENCHMARK(BM_MemcpyImage)->Unit(benchmark::kMillisecond);

// The TCCB server alone.
void BM_PullTccbServer(benchmark::State& state)
{
    Pull(state, Get().source);
}
BENCHMARK(BM_PullTccbServer)->Unit(benchmark::kMillisecond);

// Three plain filters on one thread.
void BM_PullThreeFilters(benchmark::State& state)
{
    Fixture& f = Get();
    Pass a, b, c;
    a.SetSrc(&f.source);
    b.SetSrc(&a);
    c.SetSrc(&b);
    Pull(state, c);
}
BENCHMARK(BM_PullThreeFilters)->Unit(benchmark::kMillisecond);

// Three neighbourhood stages, each copying every row through its ring: column split
// with state.range(0) workers, or the row pipeline with state.range(1) threads.
void BM_PullThreeRings(benchmark::State& state)
{
    Fixture& f = Get();
    std::unique_ptr<Copy> stages[3];
    QanEImageServer* src = &f.source;
    for (auto& s : stages) {
        s = std::make_unique<Copy>();
        s->SetSrc(src);
        if (state.range(1) > 0) {
            s->SetThreadMode(QanEThread::MTDA_PML);
            s->SetThreadCount(static_cast<int32_t>(state.range(1)), nullptr);
        } else {
            s->SetThreadCount(static_cast<int32_t>(state.range(0)), nullptr);
        }
        src = s.get();
    }
    Pull(state, *stages[2]);
}
BENCHMARK(BM_PullThreeRings)->Args({1, 0})->Args({4, 0})->Args({1, 4})->Unit(benchmark::kMillisecond);

} // namespace
