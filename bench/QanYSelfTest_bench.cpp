// The engine's reliability self-tests at full size, one benchmark each, with the
// time each takes. A test that fails marks its benchmark with an error. Pick
// tests with --benchmark_filter (for example BM_SelfTest/ThreadPool); the test
// that ends the process is not among them.
#include <benchmark/benchmark.h>

#include <string>

#include "qanbasiclibs/qanz/core/QanZSemaphoreX.h"
#include "qanbasiclibs/qany/selftest/QanYSelfTest.h"

namespace {

void RunSelfTest(benchmark::State& state, const char* name)
{
    for (auto _ : state) {
        const int16_t result = QanYRunSelfTest(name, 1);
        if (result != 0) {
            state.SkipWithError(("self-test failed with " + std::to_string(result)).c_str());
            break;
        }
    }
}

int Register()
{
    QanZSemaphoreX::InitLockSystem();
    for (const QanYSelfTestEntry* e = QanYGetSelfTests(); e->name; ++e) {
        if (!e->inAll)
            continue;
        benchmark::RegisterBenchmark((std::string("BM_SelfTest/") + e->name).c_str(), RunSelfTest, e->name)
            ->Iterations(1)
            ->Unit(benchmark::kMillisecond)
            ->UseRealTime();
    }
    return 0;
}

const int g_Registered = Register();

} // namespace
