// Cost of the engine's failure road: a quiet assertion of a known position among
// many logged ones (lock, hash, search of the sorted log), and a trace-ring line.
#include <benchmark/benchmark.h>

#include <string>

#include "qanbasiclibs/qanz/core/QanZDebug.h"

namespace {

void BM_Debug_QuietAssertRepeat(benchmark::State& state)
{
    const int positions = static_cast<int>(state.range(0));
    for (int line = 1; line <= positions; ++line)
        QanZDebug::Assert(0, "bench/logged.cpp", line, "logged", true, 0, nullptr, nullptr);
    int line = 0;
    for (auto _ : state) {
        QanZDebug::Assert(0, "bench/logged.cpp", line + 1, "logged", true, 0, nullptr, nullptr);
        line = (line + 7) % positions;
    }
}

void BM_Debug_TraceLog(benchmark::State& state)
{
    QanZDebug::TraceLog("the first text takes the ring's storage\n");
    int i = 0;
    for (auto _ : state)
        QanZDebug::TraceLog("trace line %d of the ring\n", ++i);
}

void BM_Debug_TracePrintfToCallback(benchmark::State& state)
{
    QanZDebug::SetTraceCallback([](const char* text) { benchmark::DoNotOptimize(text); });
    int i = 0;
    for (auto _ : state)
        QanZDebug::TracePrintf("trace line %d\n", ++i);
    QanZDebug::SetTraceCallback(nullptr);
}

} // namespace

BENCHMARK(BM_Debug_QuietAssertRepeat)->Arg(16)->Arg(1024);
BENCHMARK(BM_Debug_TraceLog);
BENCHMARK(BM_Debug_TracePrintfToCallback);
