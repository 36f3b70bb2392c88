// Decoding speed of the JPEG codec on a picture of about 12 megapixels, next to
// the turbo JPEG library's single-thread decode of the same stream (when the
// library is there). The picture is made at start: a synthetic PPM in a
// temporary folder, coded by cjpeg at quality 90, 4:2:0.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include <unistd.h>

#include "qanbasiclibs/qanz/core/QanZSemaphoreX.h"
#include "cam3/qanbh/jpeg/QanBHJCoefWriter.h"
#include "cam3/qanbh/jpeg/QanBHJCompToRGB.h"
#include "cam3/qanbh/jpeg/QanBHJpegReadStorage.h"
#include "qanbasiclibs/qanz/tccb/QanZTccbManager.h"
#include "qanbasiclibs/qanz/tccb/QanZTccbSection.h"
#include "qanbasiclibs/qany/storage/QanZStorageMemory.h"

#ifdef QAN_HAVE_TURBOJPEG
#include <turbojpeg.h>
#endif

namespace {

constexpr int32_t kWidth = 4256;
constexpr int32_t kHeight = 2832;

// The coded picture; empty when cjpeg is missing.
const std::vector<uint8_t>& Picture()
{
    static const std::vector<uint8_t> bytes = [] {
        std::vector<uint8_t> jpeg;
        char folder[] = "/tmp/qan_jpeg_bench_XXXXXX";
        if (!mkdtemp(folder))
            return jpeg;
        const std::string ppm = std::string(folder) + "/picture.ppm";
        const std::string out = std::string(folder) + "/picture.jpg";
        if (FILE* f = std::fopen(ppm.c_str(), "wb")) {
            std::fprintf(f, "P6\n%d %d\n255\n", kWidth, kHeight);
            std::vector<uint8_t> row(static_cast<size_t>(kWidth) * 3);
            uint32_t state = 12345;
            for (int32_t y = 0; y < kHeight; ++y) {
                for (int32_t x = 0; x < kWidth; ++x) {
                    state = state * 1664525u + 1013904223u;
                    const int32_t noise = static_cast<int32_t>((state >> 27) & 7);
                    row[x * 3 + 0] = static_cast<uint8_t>((x * 255 / kWidth + noise) & 255);
                    row[x * 3 + 1] = static_cast<uint8_t>((y * 255 / kHeight + noise) & 255);
                    row[x * 3 + 2] = static_cast<uint8_t>(((x / 37 + y / 23) % 2) ? 200 + noise : 60 - noise);
                }
                std::fwrite(row.data(), 1, row.size(), f);
            }
            std::fclose(f);
            const std::string command = "cjpeg -quality 90 -outfile '" + out + "' '" + ppm + "'";
            if (std::system(command.c_str()) == 0) {
                if (FILE* in = std::fopen(out.c_str(), "rb")) {
                    std::fseek(in, 0, SEEK_END);
                    jpeg.resize(static_cast<size_t>(std::ftell(in)));
                    std::fseek(in, 0, SEEK_SET);
                    if (std::fread(jpeg.data(), 1, jpeg.size(), in) != jpeg.size())
                        jpeg.clear();
                    std::fclose(in);
                }
            }
        }
        std::remove(ppm.c_str());
        std::remove(out.c_str());
        rmdir(folder);
        return jpeg;
    }();
    return bytes;
}

bool Ready(benchmark::State& state)
{
    static const bool init = [] {
        QanZSemaphoreX::InitLockSystem();
        return true;
    }();
    (void)init;
    if (Picture().empty()) {
        state.SkipWithError("cjpeg is missing: no picture to decode");
        return false;
    }
    return true;
}

// The general path: header, then every line through a 24-bit line writer.
// Argument 1 lets the inverse DCT and the colour rows take AVX2 where the
// processor has it; 0 keeps them to SSE2.
void BM_QanGeneralPathLines(benchmark::State& state)
{
    if (!Ready(state))
        return;
    const bool avx2 = state.range(0) != 0;
    QanBHJIDCT::s_bUseAvx2 = avx2;
    QanBHJCompToRGB::s_bUseAvx2 = avx2;
    const std::vector<uint8_t>& jpeg = Picture();
    std::vector<uint8_t> line(static_cast<size_t>(kWidth) * 3);
    for (auto _ : state) {
        QanZStorageMemBrowse storage(jpeg.data(), static_cast<uint32_t>(jpeg.size()));
        QanBHJpegReadStorage decoder;
        decoder.Open(&storage, 1);
        QANBHJIMAGEINFO header;
        decoder.ReadHeader(&header, true);
        decoder.Rewind();
        QanBHJDIBWriter writer(&header);
        decoder.m_pImageWriter = &writer;
        int32_t lines = 0;
        while (lines < header.m_Height && decoder.ReadLine(line.data()))
            ++lines;
        if (lines != kHeight)
            state.SkipWithError("decode failed");
        benchmark::DoNotOptimize(line.data());
    }
    QanBHJIDCT::s_bUseAvx2 = true;
    QanBHJCompToRGB::s_bUseAvx2 = true;
    state.SetItemsProcessed(state.iterations() * int64_t{kWidth} * kHeight);
}
BENCHMARK(BM_QanGeneralPathLines)->ArgName("avx2")->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

// The fast path into a TCCB of 4-byte pixels, from a lent memory window.
void BM_QanFastPathTccb(benchmark::State& state)
{
    if (!Ready(state))
        return;
    const std::vector<uint8_t>& jpeg = Picture();
    char folder[] = "/tmp/qan_jpeg_bench_XXXXXX";
    if (!mkdtemp(folder)) {
        state.SkipWithError("no spill folder");
        return;
    }
    {
        QanZTccbManager manager;
        manager.InitMemory(int64_t{65536} * 1024, nullptr, 65536);
        QanZTccbSection* section = manager.AddSection(0, "bench", folder, nullptr, int64_t{65536} * 4096);
        QanZStorageMemoryWrite storage;
        int32_t count = static_cast<int32_t>(jpeg.size());
        storage.Write(jpeg.data(), &count);
        for (auto _ : state) {
            state.PauseTiming();
            QanZTccb* tccb = section ? section->CreateTccb(4, nullptr, 0) : nullptr;
            storage.Seek(0, QanZStorage::kSeekBegin);
            state.ResumeTiming();
            QanBHJpegReadStorage decoder;
            decoder.Open(&storage, 1);
            if (!tccb || !decoder.DecodeImage(8, tccb, 1, false))
                state.SkipWithError("decode failed");
            state.PauseTiming();
            if (tccb)
                section->DeleteTccb(tccb);
            state.ResumeTiming();
        }
    }
    rmdir(folder);
    state.SetItemsProcessed(state.iterations() * int64_t{kWidth} * kHeight);
}
BENCHMARK(BM_QanFastPathTccb)->Unit(benchmark::kMillisecond);

// Reduced line-by-line decoding at 1/2.
void BM_QanHalfSizeLines(benchmark::State& state)
{
    if (!Ready(state))
        return;
    const std::vector<uint8_t>& jpeg = Picture();
    std::vector<uint8_t> line(static_cast<size_t>(kWidth) * 3);
    QanZStorageMemoryWrite storage;
    int32_t count = static_cast<int32_t>(jpeg.size());
    storage.Write(jpeg.data(), &count);
    for (auto _ : state) {
        storage.Seek(0, QanZStorage::kSeekBegin);
        QanBHJpegReadStorage decoder;
        if (!decoder.Open(&storage, 2)) {
            state.SkipWithError("open failed");
            break;
        }
        int32_t lines = 0;
        while (decoder.ReadLine(line.data()))
            ++lines;
        if (lines != kHeight / 2)
            state.SkipWithError("decode failed");
    }
    state.SetItemsProcessed(state.iterations() * int64_t{kWidth} * kHeight);
}
BENCHMARK(BM_QanHalfSizeLines)->Unit(benchmark::kMillisecond);

#ifdef QAN_HAVE_TURBOJPEG
// The turbo JPEG library, one thread, into 24-bit BGR rows.
void BM_TurboJpegBgr(benchmark::State& state)
{
    if (!Ready(state))
        return;
    const std::vector<uint8_t>& jpeg = Picture();
    std::vector<uint8_t> pixels(static_cast<size_t>(kWidth) * kHeight * 3);
    tjhandle handle = tjInitDecompress();
    for (auto _ : state) {
        if (tjDecompress2(handle, jpeg.data(), static_cast<unsigned long>(jpeg.size()), pixels.data(), kWidth, 0,
                          kHeight, TJPF_BGR, 0) != 0)
            state.SkipWithError("turbo decode failed");
        benchmark::DoNotOptimize(pixels.data());
    }
    tjDestroy(handle);
    state.SetItemsProcessed(state.iterations() * int64_t{kWidth} * kHeight);
}
BENCHMARK(BM_TurboJpegBgr)->Unit(benchmark::kMillisecond);

// The same into 4-byte pixels, as the fast path writes them.
void BM_TurboJpegBgrx(benchmark::State& state)
{
    if (!Ready(state))
        return;
    const std::vector<uint8_t>& jpeg = Picture();
    std::vector<uint8_t> pixels(static_cast<size_t>(kWidth) * kHeight * 4);
    tjhandle handle = tjInitDecompress();
    for (auto _ : state) {
        if (tjDecompress2(handle, jpeg.data(), static_cast<unsigned long>(jpeg.size()), pixels.data(), kWidth, 0,
                          kHeight, TJPF_BGRX, 0) != 0)
            state.SkipWithError("turbo decode failed");
        benchmark::DoNotOptimize(pixels.data());
    }
    tjDestroy(handle);
    state.SetItemsProcessed(state.iterations() * int64_t{kWidth} * kHeight);
}
BENCHMARK(BM_TurboJpegBgrx)->Unit(benchmark::kMillisecond);
#endif

} // namespace
