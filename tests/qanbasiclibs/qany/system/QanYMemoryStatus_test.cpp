#include "qanbasiclibs/qany/system/QanYMemoryStatus.h"

#include <gtest/gtest.h>

#include <fstream>
#include <string>

namespace {

constexpr uint64_t kGiB = 1ull << 30;
constexpr int32_t kCeiling = 2097152000;

platform::MemoryStatus g_Status;
bool g_Readable = true;

bool FakeQuery(platform::MemoryStatus* out)
{
    if (!g_Readable)
        return false;
    *out = g_Status;
    return true;
}

class QanYMemoryStatusFake : public testing::Test {
protected:
    void SetUp() override
    {
        g_Readable = true;
        g_Status = platform::MemoryStatus{};
        g_Status.memoryLoad = 40;
        g_Status.totalPhys = 16 * kGiB;
        g_Status.availPhys = kGiB + kGiB / 2;
        g_Status.totalPageFile = 20 * kGiB;
        g_Status.availPageFile = 5 * kGiB;
        g_Status.totalVirtual = 128 * 1024 * kGiB;
        g_Status.availVirtual = 100 * 1024 * kGiB;
        m_Previous = platform::setMemoryStatusQuery(FakeQuery);
        QanYSetMemorySize(-1);
    }
    void TearDown() override
    {
        QanYSetMemorySize(-1);
        platform::setMemoryStatusQuery(m_Previous);
    }
    platform::MemoryStatusQuery m_Previous = nullptr;
};

TEST_F(QanYMemoryStatusFake, SizesAreCappedAtTheCeiling)
{
    platform::MemoryStatus s;
    EXPECT_EQ(QanYGetMemoryStatus(&s), 0);
    EXPECT_EQ(s.memoryLoad, 40u);
    EXPECT_EQ(s.totalPhys, static_cast<uint64_t>(kCeiling));
    EXPECT_EQ(s.availPhys, kGiB + kGiB / 2); // below the ceiling: unchanged
    EXPECT_EQ(s.totalPageFile, static_cast<uint64_t>(kCeiling));
    EXPECT_EQ(s.availPageFile, static_cast<uint64_t>(kCeiling));
    EXPECT_EQ(s.totalVirtual, static_cast<uint64_t>(kCeiling));
    EXPECT_EQ(s.availVirtual, static_cast<uint64_t>(kCeiling));

    EXPECT_EQ(QanYGetTotalPhysMemoryCapped(), kCeiling);
    EXPECT_EQ(QanYGetTotalPhysMemory(), static_cast<int64_t>(16 * kGiB));
    EXPECT_EQ(QanYGetAvailablePhysMemory(), static_cast<int64_t>(kGiB + kGiB / 2));
    EXPECT_EQ(QanYGetAvailableMemory(), static_cast<int32_t>(kGiB + kGiB / 2));
    EXPECT_EQ(QanYGetAvailableMemoryBudget(), static_cast<int64_t>(kGiB + kGiB / 2));
    EXPECT_EQ(QanYGetMemoryLoad(), 40);

    g_Status.availPhys = 8 * kGiB;
    EXPECT_EQ(QanYGetAvailableMemory(), kCeiling);
    EXPECT_EQ(QanYGetAvailablePhysMemory(), static_cast<int64_t>(8 * kGiB));
}

TEST_F(QanYMemoryStatusFake, ConfiguredSizeMovesTheFreeMemoryByItsDifference)
{
    EXPECT_EQ(QanYSetMemorySize(1073741824), 0);
    // 1.5 GiB free + 1 GiB configured - 2000 MiB recorded.
    EXPECT_EQ(QanYGetAvailableMemory(), 587202560);
    EXPECT_EQ(QanYGetAvailableMemoryBudget(), 587202560);
    EXPECT_EQ(QanYGetTotalPhysMemory(), 1073741824);
    EXPECT_EQ(QanYGetTotalPhysMemoryCapped(), 1073741824);
    EXPECT_EQ(QanYGetAvailablePhysMemory(), 1073741824);

    g_Status.availPhys = kGiB / 2; // below what the budget takes away: 0, never negative
    EXPECT_EQ(QanYGetAvailableMemory(), 0);
    EXPECT_EQ(QanYGetAvailableMemoryBudget(), 0);

    // A budget above the machine's memory adds the difference; the 32-bit answer
    // saturates instead of wrapping.
    g_Status.totalPhys = kGiB;
    g_Status.availPhys = kGiB;
    EXPECT_EQ(QanYSetMemorySize(2147483647), 0);
    EXPECT_EQ(QanYGetAvailableMemory(), 2147483647);
    EXPECT_EQ(QanYGetAvailableMemoryBudget(), 2147483647);

    // 0 and negative values clear the setting.
    QanYSetMemorySize(0);
    EXPECT_EQ(QanYGetTotalPhysMemory(), static_cast<int64_t>(kGiB));
    EXPECT_EQ(QanYGetAvailableMemory(), static_cast<int32_t>(kGiB));
}

TEST_F(QanYMemoryStatusFake, UnreadableStatusGivesZeroAndFailure)
{
    g_Readable = false;
    platform::MemoryStatus s;
    s.totalPhys = 7;
    EXPECT_EQ(QanYGetMemoryStatus(&s), -1);
    EXPECT_EQ(s.totalPhys, 0u);
    EXPECT_EQ(QanYGetAvailableMemory(), 0);
    EXPECT_EQ(QanYGetTotalPhysMemoryCapped(), 0);
}

TEST_F(QanYMemoryStatusFake, WorkingSetBounds)
{
    // Nothing set yet in this process: the system keeps no such figure.
    EXPECT_EQ(QanYGetWorkingSetMinimum(), kErrWorkingSetUnreadable);
    EXPECT_EQ(QanYSetWorkingSetSize(10, 5), kErrWorkingSetRefused);
    EXPECT_EQ(QanYSetWorkingSetSize(-2, 5), kErrWorkingSetRefused);
    EXPECT_EQ(QanYGetWorkingSetMinimum(), kErrWorkingSetUnreadable);
    EXPECT_EQ(QanYSetWorkingSetSize(1 << 20, 1 << 24), 0);
    EXPECT_EQ(QanYGetWorkingSetMinimum(), 1 << 20);
    // A negative maximum stands for the capped total, or the configured size.
    EXPECT_EQ(QanYSetWorkingSetSize(kCeiling, -1), 0);
    EXPECT_EQ(QanYGetWorkingSetMinimum(), kCeiling);
    QanYSetMemorySize(1 << 30);
    EXPECT_EQ(QanYSetWorkingSetSize((1 << 30) + 1, -1), kErrWorkingSetRefused);
    EXPECT_EQ(QanYSetWorkingSetSize(1 << 30, -1), 0);
}

uint64_t ProcMemInfo(const std::string& key)
{
    std::ifstream in("/proc/meminfo");
    std::string k, unit;
    uint64_t v = 0;
    while (in >> k >> v) {
        std::getline(in, unit);
        if (k == key + ":")
            return v * 1024;
    }
    return 0;
}

TEST(QanYMemoryStatus, ThisMachineWithinProcMeminfo)
{
    QanYSetMemorySize(-1);
    const uint64_t total = ProcMemInfo("MemTotal");
    ASSERT_GT(total, 0u);
    EXPECT_GT(QanYGetTotalPhysMemory(), 0);
    EXPECT_LE(static_cast<uint64_t>(QanYGetTotalPhysMemory()), total);
    EXPECT_EQ(static_cast<uint64_t>(QanYGetTotalPhysMemoryCapped()),
              std::min<uint64_t>(static_cast<uint64_t>(QanYGetTotalPhysMemory()), kCeiling));
    const int32_t available = QanYGetAvailableMemory();
    EXPECT_GE(available, 0);
    EXPECT_LE(available, kCeiling);
    EXPECT_LE(static_cast<uint64_t>(QanYGetAvailablePhysMemory()), total);
    const int32_t load = QanYGetMemoryLoad();
    EXPECT_GE(load, 0);
    EXPECT_LE(load, 100);
}

} // namespace
