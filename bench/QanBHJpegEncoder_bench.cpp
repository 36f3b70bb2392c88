// JPEG encoding of a 12-megapixel picture (4000 x 3000, 4:2:0, quality 85):
// the engine's encoder on the calling thread alone and with the thread
// service's workers, beside libjpeg-turbo on the same pixels when it is
// installed. Two sources: a 24-bit bottom-up bitmap (DIB reader) and an engine
// bitmap of B, G, R, A pixels in 128 x 128 container blocks (TCCB reader).
#include <benchmark/benchmark.h>

#include <cstdint>
#include <memory>
#include <cstdlib>
#include <string>
#include <unistd.h>
#include <vector>

#include "platform/BitmapInfoHeader.h"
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

// Gradients, edges and noise: B, G, R of pixel (x, y) of the top-down picture.
class PixelSource {
public:
    void Next(int32_t x, int32_t y, uint8_t* bgr)
    {
        m_State = m_State * 1664525u + 1013904223u;
        const int32_t noise = static_cast<int32_t>((m_State >> 24) & 15) - 8;
        const bool edge = ((x / 37) + (y / 29)) % 2 == 0;
        auto clamp = [](int32_t v) { return static_cast<uint8_t>(v < 0 ? 0 : (v > 255 ? 255 : v)); };
        bgr[2] = clamp(x * 255 / kWidth + noise);
        bgr[1] = clamp(y * 255 / kHeight + noise);
        bgr[0] = clamp((edge ? 190 : 50) + noise / 2);
    }

private:
    uint32_t m_State = 12345;
};

// Bottom-up 24-bit B, G, R rows.
struct Bitmap {
    Bitmap()
    {
        header.biWidth = kWidth;
        header.biHeight = kHeight;
        header.biBitCount = 24;
        header.biXPelsPerMeter = 2835;
        header.biYPelsPerMeter = 2835;
        stride = (kWidth * 3 + 3) & ~3;
        bits.resize(static_cast<size_t>(stride) * kHeight);
        PixelSource source;
        for (int32_t y = 0; y < kHeight; ++y) {
            uint8_t* row = bits.data() + static_cast<size_t>(kHeight - 1 - y) * stride;
            for (int32_t x = 0; x < kWidth; ++x)
                source.Next(x, y, row + x * 3);
        }
    }
    platform::BitmapInfoHeader header;
    std::vector<uint8_t> bits;
    int32_t stride = 0;
};

const Bitmap& GetBitmap()
{
    static const Bitmap bitmap;
    return bitmap;
}

// The same picture as top-down B, G, R, A pixels, and in an engine bitmap of a
// section with 64 KiB blocks.
class EngineBitmap {
public:
    EngineBitmap()
    {
        pixels.resize(static_cast<size_t>(kWidth) * kHeight * 4);
        PixelSource source;
        for (int32_t y = 0; y < kHeight; ++y) {
            uint8_t* row = pixels.data() + static_cast<size_t>(y) * kWidth * 4;
            for (int32_t x = 0; x < kWidth; ++x) {
                source.Next(x, y, row + x * 4);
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
    ~EngineBitmap()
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

EngineBitmap& GetEngineBitmap()
{
    static EngineBitmap bitmap;
    return bitmap;
}

// The thread service and the coefficient workers for one benchmark, or neither.
class Workers {
public:
    explicit Workers(bool on)
    {
        QanBHJFDCT::SetMethod(QanBHJFDCT::kMethodFloat);
        if (on) {
            m_pService = new QanYThreadService;
            QanZThreadService::s_spService.Set(m_pService, sizeof *m_pService);
            m_pService->Start(0);
        }
        QanBHJCoefReadBuffer::s_bUseWorkers = on;
    }
    ~Workers()
    {
        if (m_pService) {
            m_pService->Stop();
            QanZThreadService::s_spService.Set(nullptr, 0);
        }
        QanBHJCoefReadBuffer::s_bUseWorkers = true;
    }
    Workers(const Workers&) = delete;
    Workers& operator=(const Workers&) = delete;

private:
    QanYThreadService* m_pService = nullptr;
};

void SetCounters(benchmark::State& state, size_t bytes)
{
    state.counters["MPixel/s"] =
        benchmark::Counter(static_cast<double>(kWidth) * kHeight / 1e6, benchmark::Counter::kIsIterationInvariantRate);
    state.counters["bytes"] = static_cast<double>(bytes);
}

// One encode per iteration from the reader the factory makes.
template <class MakeReader>
void Encode(benchmark::State& state, bool standardTables, MakeReader makeReader)
{
    size_t bytes = 0;
    for (auto _ : state) {
        auto reader = makeReader();
        QanZStorageMemoryWrite storage;
        // One block for the whole stream, as libjpeg-turbo sizes its own buffer
        // once: the benchmark times the encoder, not the growth of the sink.
        storage.SetGrowSize(8 << 20);
        QanBHJpegWriteStorage encoder(reader.get());
        encoder.Open(&storage);
        QanBHJQuantParam quant;
        quant.m_Quality = kQuality;
        if (!encoder.Start(&quant, QanBHJPEGEncoder::kScanSequential, true, 0, QanBHJPEGEncoder::kType420, nullptr,
                           nullptr, true, standardTables))
            state.SkipWithError("encoding failed");
        bytes = static_cast<size_t>(storage.GetSize());
        benchmark::DoNotOptimize(storage.GetBuffer());
    }
    SetCounters(state, bytes);
}

void EncodeBitmap(benchmark::State& state, bool workers)
{
    const Bitmap& bitmap = GetBitmap();
    Workers scope(workers);
    Encode(state, state.range(0) != 0,
           [&] { return std::make_unique<QanBHJDIBReader>(&bitmap.header, bitmap.bits.data(), false); });
}

// offset: the area starts 5 pixels right of and 3 below the bitmap's corner
// (a crop), so that requests straddle container blocks.
void EncodeEngineBitmap(benchmark::State& state, bool workers)
{
    EngineBitmap& bitmap = GetEngineBitmap();
    if (!bitmap.m_pBitmap) {
        state.SkipWithError("no bitmap");
        return;
    }
    Workers scope(workers);
    const bool offset = state.range(0) != 0;
    const QanZRect area(offset ? 5 : 0, offset ? 3 : 0, kWidth, kHeight);
    Encode(state, true, [&] { return std::make_unique<QanBHJTccbReader>(bitmap.m_pBitmap, &area, false); });
}

void BM_EngineSingleThread(benchmark::State& state)
{
    EncodeBitmap(state, false);
}
BENCHMARK(BM_EngineSingleThread)->ArgName("standardTables")->Arg(1)->Arg(0)->Unit(benchmark::kMillisecond);

void BM_EngineWorkers(benchmark::State& state)
{
    EncodeBitmap(state, true);
}
BENCHMARK(BM_EngineWorkers)->ArgName("standardTables")->Arg(1)->Arg(0)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_TccbSingleThread(benchmark::State& state)
{
    EncodeEngineBitmap(state, false);
}
BENCHMARK(BM_TccbSingleThread)->ArgName("offsetArea")->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

void BM_TccbWorkers(benchmark::State& state)
{
    EncodeEngineBitmap(state, true);
}
BENCHMARK(BM_TccbWorkers)->ArgName("offsetArea")->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->UseRealTime();

#ifdef QAN_HAVE_TURBOJPEG
// The TurboJPEG interface codes with the standard Huffman tables.
void EncodeWithTurbo(benchmark::State& state, const uint8_t* pixels, int pitch, int format, int flags)
{
    tjhandle handle = tjInitCompress();
    unsigned long size = 0;
    for (auto _ : state) {
        unsigned char* out = nullptr;
        if (tjCompress2(handle, pixels, kWidth, pitch, kHeight, format, &out, &size, TJSAMP_420, kQuality, flags) != 0)
            state.SkipWithError("tjCompress2 failed");
        tjFree(out);
    }
    tjDestroy(handle);
    SetCounters(state, size);
}

void BM_LibjpegTurbo(benchmark::State& state)
{
    const Bitmap& bitmap = GetBitmap();
    EncodeWithTurbo(state, bitmap.bits.data(), bitmap.stride, TJPF_BGR, TJFLAG_BOTTOMUP);
}
BENCHMARK(BM_LibjpegTurbo)->Unit(benchmark::kMillisecond);

void BM_TccbLibjpegTurbo(benchmark::State& state)
{
    EncodeWithTurbo(state, GetEngineBitmap().pixels.data(), kWidth * 4, TJPF_BGRX, 0);
}
BENCHMARK(BM_TccbLibjpegTurbo)->Unit(benchmark::kMillisecond);
#endif

} // namespace
