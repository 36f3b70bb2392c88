#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include "platform/Clock.h"
#include "platform/Cpu.h"
#include "platform/Memory.h"
#include "platform/Thread.h"
#include "platform/WaitEvent.h"

namespace {

TEST(PlatformClock, TicksToMicrosecondsDoesNotOverflow)
{
    struct Case {
        int64_t ticks, frequency, micros;
    };
    const Case cases[] = {
        {1000000000LL, 1000000000LL, 1000000},
        // Ten hours of nanoseconds: the 64-bit product ticks*1e6 would overflow.
        {36000LL * 1000000000LL, 1000000000LL, 36000LL * 1000000},
        {3, 2, 1500000},
        {-5000, 1000, -5000000},
        {123, 0, 0},
    };
    for (const Case& c : cases)
        EXPECT_EQ(platform::ticksToMicroseconds(c.ticks, c.frequency), c.micros) << c.ticks;
    EXPECT_EQ(platform::ticksToMicroseconds(INT64_MAX, 1), INT64_MAX);
}

TEST(PlatformClock, CounterIsMonotonic)
{
    int64_t a = platform::performanceCounter();
    int64_t b = platform::performanceCounter();
    EXPECT_LE(a, b);
    EXPECT_EQ(platform::performanceFrequency(), 1000000000LL);
}

TEST(PlatformCpu, Facts)
{
    EXPECT_GE(platform::processorCount(), 1);
#if defined(__x86_64__)
    EXPECT_TRUE(platform::hasSse2());
#endif
    EXPECT_NE(platform::currentThreadId(), 0u);
}

// A processor of leaf 1 ECX, leaf 7 EBX and XCR0 values.
struct FakeAvx {
    uint32_t ecx1, ebx7;
    uint64_t xcr0;
};
FakeAvx g_FakeAvx;

bool FakeAvxCpuId(uint32_t leaf, uint32_t, platform::CpuIdRegs* out)
{
    if (leaf == 0)
        out->eax = 7;
    else if (leaf == 1)
        out->ecx = g_FakeAvx.ecx1;
    else if (leaf == 7)
        out->ebx = g_FakeAvx.ebx7;
    else
        return false;
    return true;
}

uint64_t FakeAvxXcr0()
{
    return g_FakeAvx.xcr0;
}

TEST(PlatformCpu, Avx2NeedsTheInstructionsAndTheSavedState)
{
    constexpr uint32_t kAvx = 1u << 28, kOsXsave = 1u << 27, kAvx2 = 1u << 5;
    struct Case {
        const char* name;
        FakeAvx cpu;
        bool avx2;
    };
    const Case cases[] = {
        {"AVX2 with its state saved", {kAvx | kOsXsave, kAvx2, 0x7}, true},
        {"AVX2 whose upper halves the system does not save", {kAvx | kOsXsave, kAvx2, 0x3}, false},
        {"AVX without AVX2", {kAvx | kOsXsave, 0, 0x7}, false},
        {"AVX2 bit without AVX", {kOsXsave, kAvx2, 0x7}, false},
    };
    platform::setCpuIdSource(FakeAvxCpuId, FakeAvxXcr0);
    for (const Case& c : cases) {
        g_FakeAvx = c.cpu;
        EXPECT_EQ(platform::hasAvx2(), c.avx2) << c.name;
    }
    platform::setCpuIdSource(nullptr, nullptr);
}

TEST(PlatformWaitEvent, SaturatesAtOne)
{
    platform::WaitEvent e(true);
    e.signal();
    e.signal();
    EXPECT_TRUE(e.wait(0));
    EXPECT_FALSE(e.wait(0)); // two signals left one count, not three
    EXPECT_FALSE(e.wait(2));
    std::thread t([&] { e.signal(); });
    EXPECT_TRUE(e.wait(-1));
    t.join();
}

TEST(PlatformMemory, AlignedAndChecked)
{
    void* p = platform::alignedAlloc(100, 64);
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(reinterpret_cast<uintptr_t>(p) % 64, 0u);
    platform::alignedFree(p);
    EXPECT_EQ(platform::alignedAlloc(0, 16), nullptr);
    size_t out = 0;
    EXPECT_TRUE(platform::checkedMul(1u << 20, 1u << 20, &out));
    EXPECT_FALSE(platform::checkedMul(SIZE_MAX / 2, 3, &out));
}

} // namespace
