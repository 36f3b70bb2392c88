// JPEG encoding of a 12-megapixel engine bitmap (4000 x 3000 pixels of B, G,
// R, A in 128 x 128 container blocks, 4:2:0, quality 85) through the TCCB
// reader: the engine's encoder on the calling thread alone and with the
// thread service's workers, beside libjpeg-turbo on the same pixels when it is
// installed.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstdlib>
#include <string>
#include <unistd.h>
#include <vector>

#include "qanbasiclibs/qanz/core/QanZThreadService.h"
#include "cam3/qanbh/jpeg/QanBHJTccbReader.h"
#include "cam3/qanbh/jpeg/QanBHJpegWriteStorage.h"
#include "qanbasiclibs/qany/storage/QanZStorageMemory.h"
#include "qanbasiclibs/qany/thread/QanYThreadService.h"
#include "qanbasiclibs/qanz/tccb/QanZTccbManager.h"

#ifdef QAN_HAVE_TURBOJPEG
#include <turbojpeg.h>
#endif

namespace {

constexpr int32_t kWidth = 4000;
constexpr int32_t kHeight = 3000;
constexpr int32_t kQuality = 85;

// Top-down B, G, R, A pixels: gradients, edges and noise, and the same pixels
// in a bitmap of a section with 64 KiB blocks.
class Picture {
public:
    Picture()
    {
        pixels.resize(static_cast<size_t>(kWidth) * kHeight * 4);
        uint32_t state = 12345;
        for (int32_t y = 0; y < kHeight; ++y) {
            uint8_t* row = pixels.data() + static_cast<size_t>(y) * kWidth * 4;
            for (int32_t x = 0; x < kWidth; ++x) {
                state = state * 1664525u + 1013904223u;
                const int32_t noise = static_cast<int32_t>((state >> 24) & 15) - 8;
                const bool edge = ((x / 37) + (y / 29)) % 2 == 0;
                auto clamp = [](int32_t v) { return static_cast<uint8_t>(v < 0 ? 0 : (v > 255 ? 255 : v)); };
                row[x * 4 + 2] = clamp(x * 255 / kWidth + noise);
                row[x * 4 + 1] = clamp(y * 255 / kHeight + noise);
                row[x * 4 + 0] = clamp((edge ? 190 : 50) + noise / 2);
                row[x * 4 + 3] = 255;
            }
        }
        char pattern[] = "/tmp/qan_tccb_jpeg_bench_XXXXXX";
        if (mkdtemp(pattern))
            m_Dir = pattern;
        m_Manager.InitMemory(int64_t{256} << 20, nullptr, 65536);
        m_pSection = m_Manager.AddSection(0, "bench", m_Dir.c_str(), nullptr, int64_t{1} << 30);
        if (m_pSection)
            m_pBitmap = m_pSection->CreateTccb(4, nullptr, 0);
        if (m_pBitmap && m_pBitmap->WriteRect(QanZRect(0, 0, kWidth, kHeight), QanZRect(0, 0, kWidth, kHeight),
                                              pixels.data(), kWidth, kHeight) != 0)
            m_pBitmap = nullptr;
    }
    ~Picture()
    {
        m_Manager.DeleteAllSections();
        rmdir(m_Dir.c_str());
    }

    std::vector<uint8_t> pixels;
    std::string m_Dir;
    QanZTccbManager m_Manager;
    QanZTccbSection* m_pSection = nullptr;
    QanZTccb* m_pBitmap = nullptr;
};

Picture& GetPicture()
{
    static Picture picture;
    return picture;
}

// offset: the area starts 5 pixels right of and 3 below the bitmap's corner
// (a crop), so that requests straddle container blocks.
void EncodeWithEngine(benchmark::State& state, bool workers, bool offset)
{
    Picture& picture = GetPicture();
    if (!picture.m_pBitmap) {
        state.SkipWithError("no bitmap");
        return;
    }
    QanBHJFDCT::SetMethod(QanBHJFDCT::kMethodFloat);
    QanYThreadService* service = nullptr;
    if (workers) {
        service = new QanYThreadService;
        QanZThreadService::s_spService.Set(service, sizeof *service);
        service->Start(0);
    }
    QanBHJCoefReadBuffer::s_bUseWorkers = workers;
    const QanZRect area(offset ? 5 : 0, offset ? 3 : 0, kWidth, kHeight);
    size_t bytes = 0;
    for (auto _ : state) {
        QanBHJTccbReader reader(picture.m_pBitmap, &area, false);
        QanZStorageMemoryWrite storage;
        // One block for the whole stream, as libjpeg-turbo sizes its own buffer
        // once: the benchmark times the encoder, not the growth of the sink.
        storage.SetGrowSize(8 << 20);
        QanBHJpegWriteStorage encoder(&reader);
        encoder.Open(&storage);
        QanBHJQuantParam quant;
        quant.m_Quality = kQuality;
        if (!encoder.Start(&quant, QanBHJPEGEncoder::kScanSequential, true, 0, QanBHJPEGEncoder::kType420, nullptr,
                           nullptr, true, true))
            state.SkipWithError("encoding failed");
        reader.ReleaseBlocks();
        bytes = static_cast<size_t>(storage.GetSize());
        benchmark::DoNotOptimize(storage.GetBuffer());
    }
    if (service) {
        service->Stop();
        QanZThreadService::s_spService.Set(nullptr, 0);
    }
    QanBHJCoefReadBuffer::s_bUseWorkers = true;
    state.counters["MPixel/s"] =
        benchmark::Counter(static_cast<double>(kWidth) * kHeight / 1e6, benchmark::Counter::kIsIterationInvariantRate);
    state.counters["bytes"] = static_cast<double>(bytes);
}

void BM_TccbSingleThread(benchmark::State& state)
{
    EncodeWithEngine(state, false, state.range(0) != 0);
}
BENCHMARK(BM_TccbSingleThread)->ArgName("offsetArea")->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

void BM_TccbWorkers(benchmark::State& state)
{
    EncodeWithEngine(state, true, state.range(0) != 0);
}
BENCHMARK(BM_TccbWorkers)->ArgName("offsetArea")->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->UseRealTime();

#ifdef QAN_HAVE_TURBOJPEG
void BM_TccbLibjpegTurbo(benchmark::State& state)
{
    const Picture& picture = GetPicture();
    tjhandle handle = tjInitCompress();
    unsigned long size = 0;
    for (auto _ : state) {
        unsigned char* out = nullptr;
        if (tjCompress2(handle, picture.pixels.data(), kWidth, kWidth * 4, kHeight, TJPF_BGRX, &out, &size,
                        TJSAMP_420, kQuality, 0) != 0)
            state.SkipWithError("tjCompress2 failed");
        tjFree(out);
    }
    tjDestroy(handle);
    state.counters["MPixel/s"] =
        benchmark::Counter(static_cast<double>(kWidth) * kHeight / 1e6, benchmark::Counter::kIsIterationInvariantRate);
    state.counters["bytes"] = static_cast<double>(size);
}
BENCHMARK(BM_TccbLibjpegTurbo)->Unit(benchmark::kMillisecond);
#endif

} // namespace
