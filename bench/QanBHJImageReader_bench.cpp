// Colour conversion of the JPEG encoder's DIB reader: every block of a
// 12-megapixel 24-bit picture as 4:2:0 encoding reads them (four 8 x 8 Y blocks
// and one 16 x 16 block each of Cb and Cr per 16 x 16 area), through each kernel.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <vector>

#include "cam3/qanbh/jpeg/QanBHJImageReader.h"
#include "platform/BitmapInfoHeader.h"

namespace {

constexpr int32_t kWidth = 4000;
constexpr int32_t kHeight = 3000;

struct Picture {
    explicit Picture(int32_t bitsPerPixel)
    {
        header.biWidth = kWidth;
        header.biHeight = kHeight;
        header.biBitCount = static_cast<uint16_t>(bitsPerPixel);
        const int32_t stride = bitsPerPixel == 32 ? kWidth * 4 : (kWidth * 3 + 3) & ~3;
        bits.resize(static_cast<size_t>(stride) * kHeight);
        uint32_t state = 12345;
        for (uint8_t& b : bits) {
            state = state * 1664525u + 1013904223u;
            b = static_cast<uint8_t>(state >> 24);
        }
    }
    platform::BitmapInfoHeader header;
    std::vector<uint8_t> bits;
};

void BM_ReadBlocks420(benchmark::State& state)
{
    static const Picture picture24(24);
    static const Picture picture32(32);
    const Picture& picture = state.range(1) == 32 ? picture32 : picture24;
    QanBHJImageConverter::SetKernelLimit(static_cast<int32_t>(state.range(0)));
    if (QanBHJImageConverter::GetKernel() != state.range(0))
        state.SkipWithError("kernel not offered by this processor");
    QanBHJDIBReader reader(&picture.header, picture.bits.data(), false);
    int32_t samples[256];
    for (auto _ : state) {
        for (int32_t y = 0; y < kHeight; y += 16)
            for (int32_t x = 0; x < kWidth; x += 16) {
                for (int32_t k = 0; k < 4; ++k)
                    reader.ReadBlock(x + (k & 1) * 8, y + (k >> 1) * 8, 8, 8, 0, samples);
                reader.ReadBlock(x, y, 16, 16, 1, samples);
                reader.ReadBlock(x, y, 16, 16, 2, samples);
                benchmark::DoNotOptimize(samples);
            }
    }
    QanBHJImageConverter::SetKernelLimit(QanBHJImageConverter::kKernelAvx2);
    state.counters["MPixel/s"] =
        benchmark::Counter(static_cast<double>(kWidth) * kHeight / 1e6, benchmark::Counter::kIsIterationInvariantRate);
}
BENCHMARK(BM_ReadBlocks420)
    ->ArgNames({"kernel", "bits"})
    ->ArgsProduct({{QanBHJImageConverter::kKernelScalar, QanBHJImageConverter::kKernelSse2,
                    QanBHJImageConverter::kKernelAvx2},
                   {24, 32}})
    ->Unit(benchmark::kMillisecond);

} // namespace
