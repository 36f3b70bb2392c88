#include "qanbasiclibs/qanz/core/QanZCpuFeatures.h"

#include <atomic>

#include "qanbasiclibs/qany/system/QanYCpu.h"

namespace {

// -1 until the processor was asked, then its answer (0 or 1).
std::atomic<int32_t> g_SSE2{-1};
std::atomic<int32_t> g_Queries{0};

} // namespace

bool QanZIsSSE2Available()
{
    int32_t known = g_SSE2.load(std::memory_order_acquire);
    if (known < 0) {
        // Two first callers may both ask; they get the same answer.
        int32_t flag = 0;
        QanYCpu::DetectSSE2(&flag);
        g_Queries.fetch_add(1, std::memory_order_relaxed);
        int32_t expected = -1;
        g_SSE2.compare_exchange_strong(expected, flag, std::memory_order_acq_rel);
        known = g_SSE2.load(std::memory_order_acquire);
    }
    return known == 1;
}

int32_t QanZGetSSE2Queries()
{
    return g_Queries.load(std::memory_order_relaxed);
}
