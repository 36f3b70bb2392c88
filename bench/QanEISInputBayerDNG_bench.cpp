// Unpacking speed of the DNG input in megapixels per second, next to LibRaw's
// unprocessed_raw (Debian libraw-bin) on the same file: a 24-megapixel colour
// filter image of packed 14-bit samples, and the same as one lossless-JPEG strip,
// both written once at start. unprocessed_raw's time includes starting the
// program, parsing and writing its PGM file; it is measured only where it runs.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "qane/engine/QanE.h"
#include "qane/input/QanEISInputBayerDNG.h"
#include "qanbasiclibs/qanz/core/QanZSemaphoreX.h"
#include "tests/cam3/qanbh/lossless/LosslessTestEncoder.h"
#include "tests/qane/input/DngTestSupport.h"
#include "tests/support/TestData.h"

namespace {

constexpr int32_t kWidth = 6000;
constexpr int32_t kHeight = 4000;

struct Files {
    std::string folder;
    std::string packed;
    std::string lossless;
};

const Files& TestFiles()
{
    static const Files files = [] {
        QanZSemaphoreX::InitLockSystem();
        QanE::Init(nullptr, nullptr);
        Files f;
        char pattern[] = "/tmp/qan_dng_bench_XXXXXX";
        f.folder = mkdtemp(pattern) ? pattern : "/tmp";
        std::vector<uint16_t> values(static_cast<size_t>(kWidth) * kHeight);
        uint32_t state = 7;
        for (int32_t y = 0; y < kHeight; ++y)
            for (int32_t x = 0; x < kWidth; ++x) {
                state = state * 1664525u + 1013904223u;
                values[static_cast<size_t>(y) * kWidth + x] =
                    static_cast<uint16_t>(((x * 3 + y * 2) & 4095) + 1024 + ((state >> 26) & 31));
            }
        dngtest::Dng dng;
        dng.width = kWidth;
        dng.height = kHeight;
        dng.bits = 14;
        dng.whiteLevel = {16383};
        dng.data = dngtest::Pack(values, kWidth, 14, false);
        f.packed = f.folder + "/packed.dng";
        testsupport::WriteWholeFile(f.packed, dng.Build());
        lltest::Frame frame;
        frame.precision = 14;
        frame.width = kWidth / 2;
        frame.height = kHeight;
        frame.components = 2;
        std::vector<std::vector<uint16_t>> planes(2, std::vector<uint16_t>(static_cast<size_t>(kWidth / 2) * kHeight));
        for (size_t i = 0; i < values.size(); ++i)
            planes[i % 2][i / 2] = values[i];
        dng.compression = 7;
        dng.data = lltest::EncodeFrame(frame, planes);
        f.lossless = f.folder + "/lossless.dng";
        testsupport::WriteWholeFile(f.lossless, dng.Build());
        return f;
    }();
    return files;
}

void ReportMegapixels(benchmark::State& state)
{
    state.counters["MP/s"] = benchmark::Counter(static_cast<double>(kWidth) * kHeight / 1e6 * state.iterations(),
                                                benchmark::Counter::kIsRate);
}

void Unpack(benchmark::State& state, const std::string& path)
{
    std::vector<uint16_t> line(kWidth);
    for (auto _ : state) {
        QanEISInputBayerDNG in;
        if (in.OpenFile(path.c_str(), -2) != 0 || in.OpenSequentialRead(nullptr, nullptr) != 0) {
            state.SkipWithError("open failed");
            return;
        }
        for (int32_t y = 0; y < kHeight; ++y)
            in.GetLine(line.data());
        in.CloseSequentialRead();
        in.CloseFile();
        benchmark::DoNotOptimize(line.data());
    }
    ReportMegapixels(state);
}

void LibRaw(benchmark::State& state, const std::string& path)
{
    if (std::system("command -v unprocessed_raw >/dev/null 2>&1") != 0) {
        state.SkipWithError("unprocessed_raw missing (libraw-bin)");
        return;
    }
    const std::string command = "cd " + TestFiles().folder + " && unprocessed_raw -q " + path + " >/dev/null 2>&1";
    for (auto _ : state) {
        if (std::system(command.c_str()) != 0) {
            state.SkipWithError("unprocessed_raw failed");
            return;
        }
    }
    ReportMegapixels(state);
}

void BM_DngUnpackPacked14(benchmark::State& state)
{
    Unpack(state, TestFiles().packed);
}
void BM_LibRawUnprocessedPacked14(benchmark::State& state)
{
    LibRaw(state, TestFiles().packed);
}
void BM_DngUnpackLossless14(benchmark::State& state)
{
    Unpack(state, TestFiles().lossless);
}
void BM_LibRawUnprocessedLossless14(benchmark::State& state)
{
    LibRaw(state, TestFiles().lossless);
}

BENCHMARK(BM_DngUnpackPacked14)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_LibRawUnprocessedPacked14)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_DngUnpackLossless14)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_LibRawUnprocessedLossless14)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace
