// JPEG encoding of a 12-megapixel synthetic picture (4000 x 3000, 4:2:0,
// quality 85): the engine's encoder on the calling thread alone and with the
// thread service's workers, beside libjpeg-turbo when it is installed.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <vector>

#include "platform/BitmapInfoHeader.h"
#include "qanbasiclibs/qanz/core/QanZThreadService.h"
#include "cam3/qanbh/jpeg/QanBHJpegWriteStorage.h"
#include "qanbasiclibs/qany/storage/QanZStorageMemory.h"
#include "qanbasiclibs/qany/thread/QanYThreadService.h"

#ifdef QAN_HAVE_TURBOJPEG
#include <turbojpeg.h>
#endif

namespace {

constexpr int32_t kWidth = 4000;
constexpr int32_t kHeight = 3000;
constexpr int32_t kQuality = 85;

// Bottom-up 24-bit B, G, R rows: gradients, edges and noise.
struct Picture {
    Picture()
    {
        header.biWidth = kWidth;
        header.biHeight = kHeight;
        header.biBitCount = 24;
        header.biXPelsPerMeter = 2835;
        header.biYPelsPerMeter = 2835;
        stride = (kWidth * 3 + 3) & ~3;
        bits.resize(static_cast<size_t>(stride) * kHeight);
        uint32_t state = 12345;
        for (int32_t y = 0; y < kHeight; ++y) {
            uint8_t* row = bits.data() + static_cast<size_t>(kHeight - 1 - y) * stride;
            for (int32_t x = 0; x < kWidth; ++x) {
                state = state * 1664525u + 1013904223u;
                const int32_t noise = static_cast<int32_t>((state >> 24) & 15) - 8;
                const bool edge = ((x / 37) + (y / 29)) % 2 == 0;
                auto clamp = [](int32_t v) { return static_cast<uint8_t>(v < 0 ? 0 : (v > 255 ? 255 : v)); };
                row[x * 3 + 2] = clamp(x * 255 / kWidth + noise);
                row[x * 3 + 1] = clamp(y * 255 / kHeight + noise);
                row[x * 3 + 0] = clamp((edge ? 190 : 50) + noise / 2);
            }
        }
    }
    platform::BitmapInfoHeader header;
    std::vector<uint8_t> bits;
    int32_t stride = 0;
};

const Picture& GetPicture()
{
    static const Picture picture;
    return picture;
}

void EncodeWithEngine(benchmark::State& state, bool workers, bool standardTables)
{
    const Picture& picture = GetPicture();
    QanBHJFDCT::SetMethod(QanBHJFDCT::kMethodFloat);
    QanYThreadService* service = nullptr;
    if (workers) {
        service = new QanYThreadService;
        QanZThreadService::s_spService.Set(service, sizeof *service);
        service->Start(0);
    }
    QanBHJCoefReadBuffer::s_bUseWorkers = workers;
    size_t bytes = 0;
    for (auto _ : state) {
        QanBHJDIBReader reader(&picture.header, picture.bits.data(), false);
        QanZStorageMemoryWrite storage;
        // One block for the whole stream, as libjpeg-turbo sizes its own buffer
        // once: the benchmark times the encoder, not the growth of the sink.
        storage.SetGrowSize(8 << 20);
        QanBHJpegWriteStorage encoder(&reader);
        encoder.Open(&storage);
        QanBHJQuantParam quant;
        quant.m_Quality = kQuality;
        if (!encoder.Start(&quant, QanBHJPEGEncoder::kScanSequential, true, 0, QanBHJPEGEncoder::kType420, nullptr,
                           nullptr, true, standardTables))
            state.SkipWithError("encoding failed");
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

void BM_EngineSingleThread(benchmark::State& state)
{
    EncodeWithEngine(state, false, state.range(0) != 0);
}
BENCHMARK(BM_EngineSingleThread)->ArgName("standardTables")->Arg(1)->Arg(0)->Unit(benchmark::kMillisecond);

void BM_EngineWorkers(benchmark::State& state)
{
    EncodeWithEngine(state, true, state.range(0) != 0);
}
BENCHMARK(BM_EngineWorkers)->ArgName("standardTables")->Arg(1)->Arg(0)->Unit(benchmark::kMillisecond)->UseRealTime();

#ifdef QAN_HAVE_TURBOJPEG
void BM_LibjpegTurbo(benchmark::State& state)
{
    const Picture& picture = GetPicture();
    tjhandle handle = tjInitCompress();
    unsigned long size = 0;
    // The TurboJPEG interface codes with the standard Huffman tables.
    const int flags = TJFLAG_BOTTOMUP;
    for (auto _ : state) {
        unsigned char* out = nullptr;
        if (tjCompress2(handle, picture.bits.data(), kWidth, picture.stride, kHeight, TJPF_BGR, &out, &size,
                        TJSAMP_420, kQuality, flags) != 0)
            state.SkipWithError("tjCompress2 failed");
        tjFree(out);
    }
    tjDestroy(handle);
    state.counters["MPixel/s"] =
        benchmark::Counter(static_cast<double>(kWidth) * kHeight / 1e6, benchmark::Counter::kIsIterationInvariantRate);
    state.counters["bytes"] = static_cast<double>(size);
}
BENCHMARK(BM_LibjpegTurbo)->Unit(benchmark::kMillisecond);
#endif

} // namespace
