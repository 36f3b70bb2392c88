// Throughput of the row access of the image container: every row of an image
// written into a TCCB and read back through QanZTccbSequential, beside a plain
// memcpy of the same rows between two buffers. Bytes per second are the image's
// bytes (width x height x pixel size) per pass.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "qanbasiclibs/qanz/tccb/QanZTccbManager.h"
#include "qanbasiclibs/qanz/tccb/QanZTccbSequential.h"

namespace {

constexpr int32_t kBlockBytes = 65536;
constexpr int32_t kWidth = 2048;
constexpr int32_t kHeight = 1024;

// A section whose real memory holds the whole image, so that the passes measure
// the rows and blocks, not the spill file.
struct Container {
    explicit Container(int32_t pixelSize) : m_PixelSize(pixelSize)
    {
        char pattern[] = "/tmp/qan_tccb_bench_XXXXXX";
        m_Folder = mkdtemp(pattern) ? pattern : "/tmp";
        const int64_t imageBytes = static_cast<int64_t>(kWidth) * kHeight * pixelSize;
        m_Manager.InitMemory(imageBytes * 3, nullptr, kBlockBytes);
        m_Section = m_Manager.AddSection(0, "bench", m_Folder.c_str(), nullptr, imageBytes * 4);
        m_Tccb = m_Section ? m_Section->CreateTccb(pixelSize, nullptr, 0) : nullptr;
        m_Row.resize(static_cast<size_t>(kWidth) * pixelSize);
        for (size_t i = 0; i < m_Row.size(); ++i)
            m_Row[i] = static_cast<uint8_t>(i * 7);
    }
    ~Container()
    {
        m_Manager.DeleteAllSections();
        std::system(("rm -rf '" + m_Folder + "'").c_str());
    }

    int64_t ImageBytes() const { return static_cast<int64_t>(kWidth) * kHeight * m_PixelSize; }

    // One pass of rows into the TCCB; each row differs from the one before, so
    // every block is written.
    void WriteAll(int32_t pass)
    {
        QanZTccbSequential* w =
            m_Tccb->OpenSequential(QanZRect(0, 0, kWidth, kHeight), true, 0, false, 17, nullptr, nullptr);
        for (int32_t y = 0; y < kHeight; ++y) {
            m_Row[0] = static_cast<uint8_t>(y + pass);
            w->WriteLine(m_Row.data());
        }
        m_Tccb->CloseSequential(w);
    }

    std::string m_Folder;
    int32_t m_PixelSize;
    QanZTccbManager m_Manager;
    QanZTccbSection* m_Section = nullptr;
    QanZTccb* m_Tccb = nullptr;
    std::vector<uint8_t> m_Row;
};

void BM_SequentialWrite(benchmark::State& state)
{
    Container c(static_cast<int32_t>(state.range(0)));
    if (!c.m_Tccb) {
        state.SkipWithError("no container");
        return;
    }
    int32_t pass = 0;
    for (auto _ : state)
        c.WriteAll(++pass);
    state.SetBytesProcessed(state.iterations() * c.ImageBytes());
}
BENCHMARK(BM_SequentialWrite)->Arg(1)->Arg(3)->Arg(4)->Arg(8)->Unit(benchmark::kMillisecond);

void BM_SequentialRead(benchmark::State& state)
{
    Container c(static_cast<int32_t>(state.range(0)));
    if (!c.m_Tccb) {
        state.SkipWithError("no container");
        return;
    }
    c.WriteAll(1);
    uint64_t sum = 0;
    for (auto _ : state) {
        QanZTccbSequential* r =
            c.m_Tccb->OpenSequential(QanZRect(0, 0, kWidth, kHeight), false, 0, false, 17, nullptr, nullptr);
        for (int32_t y = 0; y < kHeight; ++y)
            sum += r->ReadLine()[y % kWidth];
        c.m_Tccb->CloseSequential(r);
    }
    benchmark::DoNotOptimize(sum);
    state.SetBytesProcessed(state.iterations() * c.ImageBytes());
}
BENCHMARK(BM_SequentialRead)->Arg(1)->Arg(3)->Arg(4)->Arg(8)->Unit(benchmark::kMillisecond);

// The same rows copied between two plain images: the memory bandwidth bound.
void BM_MemcpyRows(benchmark::State& state)
{
    const size_t rowBytes = static_cast<size_t>(kWidth) * static_cast<size_t>(state.range(0));
    std::vector<uint8_t> from(rowBytes * kHeight, 1);
    std::vector<uint8_t> to(rowBytes * kHeight, 2);
    for (auto _ : state) {
        for (int32_t y = 0; y < kHeight; ++y)
            std::memcpy(to.data() + y * rowBytes, from.data() + y * rowBytes, rowBytes);
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(rowBytes) * kHeight);
}
BENCHMARK(BM_MemcpyRows)->Arg(1)->Arg(3)->Arg(4)->Arg(8)->Unit(benchmark::kMillisecond);

} // namespace
