#include "qanbasiclibs/qany/storage/QanYMemAlloc.h"

#include <gtest/gtest.h>

#include <cinttypes>
#include <cstdio>
#include <cstring>
#include <sstream>
#include <string>
#include <vector>

#include "platform/VirtualMemory.h"
#include "qanbasiclibs/qanz/core/QanZString.h"
#include "qanbasiclibs/qanz/vm/QanZMemVirtualManager.h"
#include "qanbasiclibs/qany/system/QanYMemoryStatus.h"

namespace {

constexpr uint64_t kMiB = uint64_t{1} << 20;
constexpr uint64_t kGiB = uint64_t{1} << 30;

// An allocator on a machine of a given memory size.
class SizedMachineAlloc : public QanYMemAlloc {
public:
    explicit SizedMachineAlloc(uint64_t memory) : m_Memory(memory) {}

protected:
    int64_t TotalPhysMemory() override { return static_cast<int64_t>(m_Memory); }
    int64_t AvailableMemory() override { return 123456789; }

private:
    uint64_t m_Memory;
};

struct MapLine {
    uint64_t first = 0;
    uint64_t last = 0;
    uint64_t bytes = 0;
    uint64_t mib = 0;
    bool free = false;
};

std::vector<MapLine> ParseMap(const std::string& text)
{
    std::vector<MapLine> lines;
    std::istringstream in(text);
    std::string row;
    while (std::getline(in, row)) {
        MapLine l;
        int used = 0;
        EXPECT_EQ(std::sscanf(row.c_str(), "%" SCNx64 "H-%" SCNx64 "H (%" SCNu64 "Bytes %" SCNu64 "MB%n", &l.first,
                              &l.last, &l.bytes, &l.mib, &used),
                  4)
            << row;
        const std::string rest = row.substr(static_cast<size_t>(used));
        l.free = rest == "  ) : Free\r";
        EXPECT_TRUE(l.free || rest == " #) : InUse\r") << row;
        lines.push_back(l);
    }
    return lines;
}

} // namespace

TEST(QanYMemAlloc, ReservationFollowsFactorLimitAndMemorySize)
{
    struct Case {
        const char* name;
        uint64_t memory;
        double factor;
        uint64_t limit;
        uint64_t size;
        uint64_t reserved;
    } cases[] = {
        {"default: the size", 8 * kGiB, 0, 0, 100 * kMiB, 100 * kMiB},
        {"half again", 8 * kGiB, 0.5, 0, 100 * kMiB, 150 * kMiB},
        {"extra capped at the memory", 1 * kGiB, 20, 0, 100 * kMiB, 1 * kGiB},
        {"all memory, limited", 16 * kGiB, -1, 2 * kGiB, 100 * kMiB, 2 * kGiB},
        {"limit cuts the extra", 8 * kGiB, 3, 200 * kMiB, 100 * kMiB, 200 * kMiB},
        // Never less than asked for: the block would be written past its end.
        {"more than the memory", 1 * kGiB, 0, 0, 3 * kGiB, 3 * kGiB},
        {"more than the limit", 8 * kGiB, 0, 50 * kMiB, 100 * kMiB, 100 * kMiB},
    };
    for (const Case& c : cases) {
        SizedMachineAlloc a(c.memory);
        ASSERT_EQ(a.SetReserveParameters(c.factor, c.limit), 0);
        EXPECT_EQ(a.GetReserveLimit(), c.limit);
        void* block = a.AllocTracked(c.size);
        ASSERT_NE(block, nullptr) << c.name;
        EXPECT_EQ(a.m_reservedSize, c.reserved) << c.name;
        EXPECT_EQ(a.Realloc(block, c.reserved, c.size), block) << c.name;
        EXPECT_EQ(a.Realloc(block, c.reserved + 1, c.size), nullptr) << c.name;
        a.FreeTracked(block);
        EXPECT_EQ(a.m_Tracked.GetCount(), 0);
    }
}

TEST(QanYMemAlloc, GrowthIsMeasuredAgainstTheBlocksOwnReservation)
{
    SizedMachineAlloc a(8 * kGiB);
    void* small = a.Alloc(64 * 1024);
    ASSERT_EQ(a.SetReserveParameters(1.0, 0), 0);
    void* large = a.Alloc(kMiB);
    ASSERT_TRUE(small && large);
    EXPECT_EQ(a.m_reservedSize, 2 * kMiB);
    // The last reservation was 2 MiB, but the small block only has 64 KiB.
    EXPECT_EQ(a.Realloc(small, kMiB, 64 * 1024), nullptr);
    EXPECT_EQ(a.Realloc(large, 2 * kMiB, kMiB), large);
    EXPECT_EQ(a.Realloc(small, 64 * 1024, 64 * 1024), small);
    a.Free(small, 64 * 1024);
    a.Free(large, kMiB);
    EXPECT_EQ(a.QueryAvailableMemory(), 123456789);
    EXPECT_FALSE(a.IsHeapAllocator());
}

TEST(QanYMemAlloc, FiguresComeFromTheMemoryStatus)
{
    // A configured memory size stands in for the machine's.
    ASSERT_EQ(QanYSetMemorySize(256 * 1024 * 1024), 0);
    QanYMemAllocReal a;
    EXPECT_EQ(a.QueryAvailableMemory(), QanYGetAvailableMemory());
    ASSERT_EQ(a.SetReserveParameters(-1, 0), 0);
    void* block = a.AllocTracked(kMiB);
    ASSERT_NE(block, nullptr);
    EXPECT_EQ(a.m_reservedSize, 256 * kMiB);
    a.FreeTracked(block);
    QanYSetMemorySize(-1);
}

TEST(QanYMemAlloc, CommitAndDecommitPages)
{
    const size_t page = platform::pageSize();
    SizedMachineAlloc a(8 * kGiB);
    auto* block = static_cast<uint8_t*>(a.AllocTracked(4 * page));
    ASSERT_NE(block, nullptr);
    a.Commit(block, 3 * page);
    std::memset(block, 0xAB, 3 * page);
    // Shrinking to half a page past the first gives back only the whole pages
    // beyond: the page holding the new end keeps its bytes.
    ASSERT_EQ(a.ReallocTracked(block, page + page / 2), block);
    a.Commit(block, 3 * page);
    EXPECT_EQ(block[page + page / 2 - 1], 0xAB);
    EXPECT_EQ(block[2 * page - 1], 0xAB);
    EXPECT_EQ(block[2 * page], 0);
    EXPECT_EQ(block[3 * page - 1], 0);
    a.FreeTracked(block);
}

TEST(QanYMemAlloc, BlockPoolOnAddressSpace)
{
    QanYMemAllocReal allocator;
    QanZMemVirtualManager manager;
    ASSERT_EQ(manager.Init(65536, 4, &allocator), 0);
    void* a = manager.AllocRealMem(false);
    ASSERT_NE(a, nullptr);
    std::memset(a, 0x5C, 65536);
    // The reservation of the default factor holds the pool exactly: growing
    // needs room that is not there, and never moves the blocks.
    EXPECT_EQ(manager.ModifyRealMem(8), kErrVmBusy);
    ASSERT_EQ(allocator.SetReserveParameters(4.0, 0), 0);
    QanZMemVirtualManager roomy;
    ASSERT_EQ(roomy.Init(65536, 4, &allocator), 0);
    void* b = roomy.AllocRealMem(false);
    ASSERT_NE(b, nullptr);
    std::memset(b, 0x6D, 65536);
    ASSERT_EQ(roomy.ModifyRealMem(12), 0);
    EXPECT_EQ(roomy.GetBlockCount(), 12);
    EXPECT_EQ(static_cast<uint8_t*>(b)[65535], 0x6D);
    for (int i = 1; i < 12; ++i)
        EXPECT_NE(roomy.AllocRealMem(false), nullptr) << i;
    roomy.FreeRealMem(b);
    manager.FreeRealMem(a);
}

TEST(QanYMemAlloc, MemoryMapShowsReservationsInUse)
{
    const size_t size = 64 * kMiB;
    void* reserved = platform::reserveAddressSpace(size);
    ASSERT_NE(reserved, nullptr);
    const uint64_t address = reinterpret_cast<uintptr_t>(reserved);
    QanZString all;
    QanZString freeOnly;
    ASSERT_EQ(QanYGetMemoryMap(&all, false), 0);
    ASSERT_EQ(QanYGetMemoryMap(&freeOnly, true), 0);
    platform::releaseAddressSpace(reserved, size);

    const std::vector<MapLine> lines = ParseMap(all.GetText());
    ASSERT_GE(lines.size(), 3u);
    // Lines alternate and cover the address space without gaps, from 0.
    EXPECT_EQ(lines.front().first, 0u);
    EXPECT_FALSE(lines.front().free);
    for (size_t i = 0; i < lines.size(); ++i) {
        EXPECT_EQ(lines[i].bytes, lines[i].last - lines[i].first + 1) << i;
        EXPECT_EQ(lines[i].mib, (lines[i].bytes + 524288) / 1048576) << i;
        if (i > 0) {
            EXPECT_EQ(lines[i].first, lines[i - 1].last + 1) << i;
            EXPECT_NE(lines[i].free, lines[i - 1].free) << i;
        }
    }
    bool covered = false;
    for (const MapLine& l : lines)
        if (!l.free && l.first <= address && address + size - 1 <= l.last)
            covered = true;
    EXPECT_TRUE(covered);
    for (const MapLine& l : ParseMap(freeOnly.GetText())) {
        EXPECT_TRUE(l.free);
        EXPECT_TRUE(address + size <= l.first || l.last < address);
    }
    EXPECT_EQ(QanYGetMemoryMap(nullptr, true), -1);
}
