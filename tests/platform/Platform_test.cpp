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
