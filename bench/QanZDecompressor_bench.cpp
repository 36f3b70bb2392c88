// Speed of the RAW decompressors in MB/s of decoded 16-bit samples, on images of
// about 6 megapixels (3 for the paired YCbCr rows) made at start by the
// test-side encoders: smooth 12-bit content with a little noise, as a sensor
// gives. bzip2 is measured on 24 MB of such samples.
#include <benchmark/benchmark.h>

#include <bzlib.h>

#include <cstdint>
#include <vector>

#include "cam3/qanbh/decompress/QanZBz2Decompress.h"
#include "cam3/qanbh/decompress/QanZDecompressorKodak.h"
#include "cam3/qanbh/decompress/QanZDecompressorNikon.h"
#include "cam3/qanbh/decompress/QanZDecompressorSonyARW.h"
#include "qanbasiclibs/qanz/core/QanZSemaphoreX.h"
#include "qanbasiclibs/qany/storage/QanZStorageMemory.h"
#include "tests/cam3/qanbh/decompress/DecompressTestEncoders.h"

namespace {

constexpr int32_t kWidth = 3008;
constexpr int32_t kHeight = 2000;

int32_t Sample(int32_t x, int32_t y, uint32_t& state)
{
    state = state * 1664525u + 1013904223u;
    return ((x * 3 + y * 2) & 2047) + 800 + static_cast<int32_t>((state >> 26) & 31);
}

std::vector<std::vector<int32_t>> Rows()
{
    std::vector<std::vector<int32_t>> rows(kHeight, std::vector<int32_t>(kWidth));
    uint32_t state = 7;
    for (int32_t y = 0; y < kHeight; ++y)
        for (int32_t x = 0; x < kWidth; ++x)
            rows[static_cast<size_t>(y)][static_cast<size_t>(x)] = Sample(x, y, state);
    return rows;
}

void Report(benchmark::State& state, int64_t samples)
{
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * samples * 2);
}

void BM_Nikon(benchmark::State& state)
{
    static const std::vector<uint8_t> stream = [] {
        const int32_t zero[4] = {};
        return dctest::EncodeNikon(Rows(), 0, zero);
    }();
    std::vector<uint16_t> row(kWidth);
    for (auto _ : state) {
        QanZStorageMemBrowse storage(stream.data(), static_cast<uint32_t>(stream.size()));
        QanZDecompressorNikon d;
        d.Open(&storage, nullptr, 0);
        for (int32_t y = 0; y < kHeight; ++y)
            d.DecodeLine(row.data(), kWidth);
        benchmark::DoNotOptimize(row.data());
    }
    Report(state, int64_t{kWidth} * kHeight);
}
BENCHMARK(BM_Nikon)->Unit(benchmark::kMillisecond);

void BM_SonyARW(benchmark::State& state)
{
    static const std::vector<uint8_t> stream = [] {
        const auto rows = Rows();
        std::vector<std::vector<uint16_t>> image(kHeight, std::vector<uint16_t>(kWidth));
        for (size_t y = 0; y < rows.size(); ++y)
            for (size_t x = 0; x < rows[y].size(); ++x)
                image[y][x] = static_cast<uint16_t>(rows[y][x]);
        return dctest::EncodeSony(image);
    }();
    for (auto _ : state) {
        QanZStorageMemBrowse storage(stream.data(), static_cast<uint32_t>(stream.size()));
        QanZDecompressorSonyARW d;
        d.Open(&storage, kWidth | (uint64_t{kHeight} << 32), 0, nullptr);
        benchmark::DoNotOptimize(d.DecodeLine(kHeight - 1));
    }
    Report(state, int64_t{kWidth} * kHeight);
}
BENCHMARK(BM_SonyARW)->Unit(benchmark::kMillisecond);

void BM_KodakCFA(benchmark::State& state)
{
    static const std::vector<uint8_t> stream = [] {
        std::vector<uint8_t> out;
        for (const auto& row : Rows())
            dctest::EncodeKodakCFARow(out, row);
        return out;
    }();
    std::vector<uint16_t> row(kWidth);
    for (auto _ : state) {
        QanZStorageMemBrowse storage(stream.data(), static_cast<uint32_t>(stream.size()));
        QanZDecompressorKodak d;
        d.Open(&storage, 0, QanZDecompressorKodak::kKindCFA, kWidth | (uint64_t{kHeight} << 32), 0);
        for (int32_t y = 0; y < kHeight; ++y)
            d.DecodeLine(row.data());
        benchmark::DoNotOptimize(row.data());
    }
    Report(state, int64_t{kWidth} * kHeight);
}
BENCHMARK(BM_KodakCFA)->Unit(benchmark::kMillisecond);

void BM_KodakYCbCr(benchmark::State& state)
{
    constexpr int32_t kRows = kHeight / 2;
    static const std::vector<uint8_t> stream = [] {
        const auto rows = Rows();
        std::vector<uint8_t> out;
        std::vector<dctest::YCbCrPixel> top(kWidth), bottom(kWidth);
        for (int32_t y = 0; y < kRows; y += 2) {
            for (int32_t x = 0; x < kWidth; ++x) {
                const int32_t cb = rows[static_cast<size_t>(y)][static_cast<size_t>(x & ~1)] - 1800;
                top[static_cast<size_t>(x)] = {rows[static_cast<size_t>(y)][static_cast<size_t>(x)], cb, -cb};
                bottom[static_cast<size_t>(x)] = {rows[static_cast<size_t>(y + 1)][static_cast<size_t>(x)], cb, -cb};
            }
            dctest::EncodeKodakYCbCrPair(out, top, bottom);
        }
        return out;
    }();
    std::vector<QanZDecompressorKodak::KodakYCbCr48> row(kWidth);
    for (auto _ : state) {
        QanZStorageMemBrowse storage(stream.data(), static_cast<uint32_t>(stream.size()));
        QanZDecompressorKodak d;
        d.Open(&storage, 0, QanZDecompressorKodak::kKindYCbCr, kWidth | (uint64_t{kRows} << 32), 0);
        for (int32_t y = 0; y < kRows; ++y)
            d.DecodeLine(row.data());
        benchmark::DoNotOptimize(row.data());
    }
    Report(state, int64_t{kWidth} * kRows * 3);
}
BENCHMARK(BM_KodakYCbCr)->Unit(benchmark::kMillisecond);

void BM_Bzip2(benchmark::State& state)
{
    static std::vector<uint8_t> plain;
    static const std::vector<uint8_t> packed = [] {
        for (const auto& row : Rows())
            for (int32_t v : row) {
                plain.push_back(static_cast<uint8_t>(v));
                plain.push_back(static_cast<uint8_t>(v >> 8));
            }
        plain.resize(plain.size() * 2);
        std::copy(plain.begin(), plain.begin() + static_cast<long>(plain.size() / 2),
                  plain.begin() + static_cast<long>(plain.size() / 2));
        unsigned int length = static_cast<unsigned int>(plain.size() + plain.size() / 100 + 700);
        std::vector<uint8_t> out(length);
        BZ2_bzBuffToBuffCompress(reinterpret_cast<char*>(out.data()), &length, reinterpret_cast<char*>(plain.data()),
                                 static_cast<unsigned int>(plain.size()), 9, 0, 0);
        out.resize(length);
        return out;
    }();
    std::vector<uint8_t> out(plain.size());
    for (auto _ : state) {
        QanZStorageMemBrowse storage(packed.data(), static_cast<uint32_t>(packed.size()));
        benchmark::DoNotOptimize(QanZBz2Decompress::Decompress(&storage, static_cast<int32_t>(packed.size()),
                                                               out.data(), static_cast<int32_t>(plain.size())));
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(plain.size()));
}
BENCHMARK(BM_Bzip2)->Unit(benchmark::kMillisecond);

struct LockSystem {
    LockSystem() { QanZSemaphoreX::InitLockSystem(); }
} g_LockSystem;

} // namespace
