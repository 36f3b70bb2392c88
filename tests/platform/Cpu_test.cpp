#include "platform/Cpu.h"

#include <gtest/gtest.h>

namespace {

// A processor described by the three registers AVX2 use depends on.
struct FakeAvx {
    uint32_t ecx1;
    uint32_t ebx7;
    uint64_t xcr0;
};
FakeAvx g_Fake;

bool FakeCpuId(uint32_t leaf, uint32_t, platform::CpuIdRegs* out)
{
    if (leaf == 1)
        out->ecx = g_Fake.ecx1;
    else if (leaf == 7)
        out->ebx = g_Fake.ebx7;
    else if (leaf != 0)
        return false;
    return true;
}

uint64_t FakeXcr0()
{
    return g_Fake.xcr0;
}

TEST(PlatformCpu, Avx2NeedsTheProcessorAndTheSystem)
{
    constexpr uint32_t kAvx = 1u << 28;
    constexpr uint32_t kOsXsave = 1u << 27;
    constexpr uint32_t kAvx2 = 1u << 5;
    struct Case {
        const char* name;
        FakeAvx cpu;
        bool want;
    };
    const Case cases[] = {
        {"everything", {kAvx | kOsXsave, kAvx2, 0x7}, true},
        {"no AVX2", {kAvx | kOsXsave, 0, 0x7}, false},
        {"no AVX", {kOsXsave, kAvx2, 0x7}, false},
        {"system saves no AVX state", {kAvx | kOsXsave, kAvx2, 0x3}, false},
    };
    for (const Case& c : cases) {
        g_Fake = c.cpu;
        platform::setCpuIdSource(FakeCpuId, FakeXcr0);
        EXPECT_EQ(platform::hasAvx2(), c.want) << c.name;
        platform::setCpuIdSource(nullptr, nullptr);
    }
}

} // namespace
