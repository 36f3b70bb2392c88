#include "qanbasiclibs/qanz/core/QanZMemAlloc.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <functional>
#include <thread>
#include <vector>

#include "qanbasiclibs/qanz/core/QanZBuffer.h"
#include "qanbasiclibs/qanz/core/QanZInterlockedCounter.h"
#include "tests/qanbasiclibs/qanz/core/AllocSeams.h"

namespace {

int64_t Booked()
{
    return QanZBufferMemoryCounter().GetValue();
}

TEST(QanZMemAlloc, SetRetryCountRefusesNegativeAndReachesNewBuffersOnly)
{
    AllocSeams seams;
    QanZBufferINT32S before;
    EXPECT_EQ(QanZMemSetRetryCount(-1), -1);
    EXPECT_EQ(QanZMemGetRetryCount(), 0);
    EXPECT_EQ(QanZMemSetRetryCount(3), 0);
    EXPECT_EQ(QanZMemGetRetryCount(), 3);
    QanZBufferINT32S after;
    EXPECT_EQ(before.m_RetryCount, 0);
    EXPECT_EQ(after.m_RetryCount, 3);

    // Four attempts with sleeps of 10, 20 and 30 ms between them, then the hook.
    seams.FailNext(-1);
    const int64_t base = Booked();
    EXPECT_EQ(after.Alloc(1000, true), nullptr);
    EXPECT_EQ(seams.Attempts(), 4);
    EXPECT_EQ(seams.Sleeps(), (std::vector<int32_t>{10, 20, 30}));
    ASSERT_EQ(seams.HookCalls().size(), 1u);
    EXPECT_EQ(seams.HookCalls()[0], (AllocSeams::HookCall{3, 4000, true}));
    EXPECT_EQ(Booked(), base);
    EXPECT_EQ(after.m_Count, 0);
}

// One allocation of 100 4-byte elements through each buffer variant.
struct Variant {
    const char* name;
    std::function<bool(int32_t retryCount)> allocate; // true when storage was obtained
};

const Variant kVariants[] = {
    {"plain",
     [](int32_t r) {
         QanZBuffer<int32_t> b;
         return b.Allocate(100, true, r) != nullptr;
     }},
    {"aligned heap",
     [](int32_t r) {
         QanZBufferAligned<int32_t, 16> b;
         return b.Allocate(100, true, r) != nullptr;
     }},
    {"realloc alloc",
     [](int32_t r) {
         QanZBufferRealloc<int32_t> b;
         return b.Allocate(100, true, r) != nullptr;
     }},
    {"realloc grow",
     [](int32_t r) {
         QanZBufferRealloc<int32_t> b;
         b.m_RetryCount = r;
         return b.Realloc(100) != nullptr;
     }},
};

TEST(QanZMemAlloc, RetryScheduleAndHookForEveryVariant)
{
    struct Case {
        const char* what;
        int32_t retryCount;
        int32_t failingAttempts;
        bool succeeds;
        std::vector<int32_t> sleeps;
        std::vector<AllocSeams::HookCall> hook;
    };
    const Case cases[] = {
        {"first attempt succeeds: hook silent", 3, 0, true, {}, {}},
        {"single attempt fails", 0, 1, false, {}, {{0, 400, true}}},
        {"second of three attempts succeeds", 2, 1, true, {10}, {{1, 400, false}}},
        {"last attempt succeeds", 3, 3, true, {10, 20, 30}, {{3, 400, false}}},
        {"all four attempts fail", 3, 4, false, {10, 20, 30}, {{3, 400, true}}},
    };
    for (const Variant& v : kVariants) {
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(v.name) + ": " + c.what);
            AllocSeams seams;
            seams.FailNext(c.failingAttempts);
            const int64_t base = Booked();
            EXPECT_EQ(v.allocate(c.retryCount), c.succeeds);
            EXPECT_EQ(seams.Sleeps(), c.sleeps);
            EXPECT_EQ(seams.HookCalls(), c.hook);
            EXPECT_EQ(Booked(), base);
        }
    }
}

TEST(QanZMemAlloc, FailureWithoutHookSimplyReturnsNull)
{
    AllocSeams seams;
    QanZMemSetOutOfMemoryHook(nullptr);
    seams.FailNext(-1);
    QanZBufferFLT64 b;
    EXPECT_EQ(b.Alloc(1000, true), nullptr);
    EXPECT_EQ(b.m_Data, nullptr);
    EXPECT_EQ(b.m_Count, 0);
}

TEST(QanZMemAlloc, AttemptsBookWhileTheyRun)
{
    // The loop books before an attempt and unbooks a failed one, so the counter
    // shows the request during each attempt.
    AllocSeams seams;
    static std::vector<int64_t> seen;
    seen.clear();
    const int64_t base = Booked();
    void* p = QanZMemAllocWithRetry(64, 2, []() -> void* {
        seen.push_back(Booked());
        return seen.size() < 2 ? nullptr : std::malloc(64);
    });
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(seen, (std::vector<int64_t>{base + 64, base + 64}));
    EXPECT_EQ(Booked(), base + 64);
    std::free(p);
    QanZBufferMemoryCounter().Sub(64);
}

TEST(QanZMemAlloc, ExceptionCountsAsFailedAttempt)
{
    AllocSeams seams;
    int calls = 0;
    void* p = QanZMemAllocWithRetry(8, 1, [&calls]() -> void* {
        if (++calls == 1)
            throw std::bad_alloc();
        return std::malloc(8);
    });
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(calls, 2);
    EXPECT_EQ(seams.HookCalls(), (std::vector<AllocSeams::HookCall>{{1, 8, false}}));
    std::free(p);
    QanZBufferMemoryCounter().Sub(8);
}

TEST(QanZMemAlloc, RetrySleepReturnsZero)
{
    EXPECT_EQ(QanZMemRetrySleep(0), 0);
    EXPECT_EQ(QanZMemRetrySleep(1), 0);
}

TEST(QanZMemAlloc, BufferBytesNeverWrap)
{
    struct Case {
        int64_t count;
        size_t elementSize;
        bool fits;
        size_t bytes;
    };
    const Case cases[] = {
        {0, 8, true, 0},
        {1 << 30, 8, true, size_t(8) << 30},         // 8 GiB: wraps to 0 in 32 bits
        {0x7fffffff, 2, true, size_t(0xfffffffe)},
        {0x7fffffff, size_t(1) << 33, false, 0},     // beyond any allocation
        {int64_t(1) << 24, size_t(1) << 40, false, 0}, // wraps 64 bits
        {-1, 1, false, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.count);
        size_t bytes = 12345;
        EXPECT_EQ(QanZMemBufferBytes(c.count, c.elementSize, &bytes), c.fits);
        if (c.fits) {
            EXPECT_EQ(bytes, c.bytes);
        }
    }
}

TEST(QanZMemAlloc, AlignedAllocPlacesAddressPlusOffset)
{
    struct Case {
        size_t size;
        uint32_t alignment;
        uint32_t offset;
    };
    const Case cases[] = {
        {1, 16, 0}, {129, 16, 0}, {4096, 256, 0}, {100, 32, 0}, {100, 32, 8}, {5000, 256, 200},
        {7, 1, 0},  {33, 64, 63}, {1, 4096, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.size << " bytes, alignment " << c.alignment << ", offset " << c.offset);
        void* block = reinterpret_cast<void*>(1);
        void* p = QanZMemAlignedAlloc(&block, c.size, c.alignment, c.offset);
        ASSERT_NE(p, nullptr);
        EXPECT_EQ(block, p);
        EXPECT_EQ((reinterpret_cast<uintptr_t>(p) + c.offset) % c.alignment, 0u);
        std::memset(p, 0xA5, c.size); // the whole size is ours (AddressSanitizer checks)
        QanZMemAlignedFree(p);
    }
    QanZMemAlignedFree(nullptr);
}

TEST(QanZMemAlloc, AlignedAllocRefusesBadAlignment)
{
    void* block = reinterpret_cast<void*>(1);
    EXPECT_EQ(QanZMemAlignedAlloc(&block, 100, 24, 0), nullptr);
    EXPECT_EQ(block, nullptr);
}

TEST(QanZTempBuffer, ScratchBlockServesOneHolderAtATime)
{
    void* first = QanZTempBuffer::Get(100);
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(reinterpret_cast<uintptr_t>(first) % 32, 0u);
    void* second = QanZTempBuffer::Get(100);
    EXPECT_NE(second, first);
    std::memset(second, 1, 100);
    QanZFreeTempBuffer(first); // given back before the heap block
    QanZFreeTempBuffer(second);
    EXPECT_EQ(QanZTempBuffer::Get(100), first);
    void* third = QanZTempBuffer::Get(100);
    QanZFreeTempBuffer(third);
    QanZFreeTempBuffer(first); // and after it
    EXPECT_EQ(QanZTempBuffer::Get(100), first);
    QanZFreeTempBuffer(first);
}

TEST(QanZTempBuffer, SizesDecideScratchOrHeap)
{
    void* scratch = QanZTempBuffer::Get(1);
    QanZFreeTempBuffer(scratch);
    struct Case {
        int32_t size;
        bool scratch;
    };
    const Case cases[] = {{4096, true}, {4097, false}, {0, true}, {-5, true}, {1 << 20, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.size);
        void* p = QanZTempBuffer::Get(c.size);
        EXPECT_EQ(p == scratch, c.scratch);
        if (c.size > 0)
            std::memset(p, 0, static_cast<size_t>(c.size));
        QanZFreeTempBuffer(p);
    }
    // While the scratch block is held, a non-positive size gets an empty heap block.
    void* held = QanZTempBuffer::Get(10);
    void* empty = QanZTempBuffer::Get(-5);
    EXPECT_NE(empty, held);
    QanZFreeTempBuffer(empty);
    QanZFreeTempBuffer(held);
    QanZFreeTempBuffer(nullptr);
    EXPECT_EQ(QanZTempBuffer::Get(10), scratch);
    QanZFreeTempBuffer(scratch);
}

TEST(QanZTempBuffer, ConcurrentHoldersNeverShareABlock)
{
    constexpr int kThreads = 6;
    constexpr int kRounds = 2000;
    std::atomic<int> clashes{0};
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t) {
        threads.emplace_back([t, &clashes]() {
            const unsigned char mark = static_cast<unsigned char>(t + 1);
            for (int i = 0; i < kRounds; ++i) {
                auto* p = static_cast<unsigned char*>(QanZTempBuffer::Get(256));
                std::memset(p, mark, 256);
                for (int k = 0; k < 256; ++k) {
                    if (p[k] != mark) {
                        clashes.fetch_add(1);
                        break;
                    }
                }
                QanZFreeTempBuffer(p);
            }
        });
    }
    for (std::thread& th : threads)
        th.join();
    EXPECT_EQ(clashes.load(), 0);
}

} // namespace

namespace {

// Heap allocator whose primitives can be made to fail and that counts frees.
class CountingAlloc : public QanZMemAlloc {
public:
    ~CountingAlloc() override { FreeAll(); }
    void* Alloc(uint64_t size) override { return m_FailAlloc ? nullptr : QanZMemAlloc::Alloc(size); }
    void* Realloc(void* block, uint64_t newSize, uint64_t oldSize) override
    {
        m_LastOldSize = oldSize;
        return m_FailRealloc ? nullptr : QanZMemAlloc::Realloc(block, newSize, oldSize);
    }
    void Free(void* block, uint64_t size) override
    {
        ++m_Frees;
        m_LastFreedSize = size;
        QanZMemAlloc::Free(block, size);
    }

    bool m_FailAlloc = false;
    bool m_FailRealloc = false;
    int m_Frees = 0;
    uint64_t m_LastFreedSize = 0;
    uint64_t m_LastOldSize = 0;
};

} // namespace

TEST(QanZMemAllocTracked, TracksBlocksUntilFreed)
{
    CountingAlloc a;
    void* p = a.AllocTracked(100);
    void* q = a.AllocTracked(200);
    ASSERT_TRUE(p && q);
    EXPECT_EQ(a.m_Tracked.GetCount(), 2);
    int untracked = 0;
    a.FreeTracked(&untracked);
    a.FreeTracked(nullptr);
    EXPECT_EQ(a.m_Frees, 0);
    a.FreeTracked(p);
    EXPECT_EQ(a.m_Frees, 1);
    EXPECT_EQ(a.m_LastFreedSize, 100u);
    EXPECT_EQ(a.m_Tracked.GetCount(), 1);
    a.FreeAll();
    EXPECT_EQ(a.m_Frees, 2);
    EXPECT_EQ(a.m_Tracked.GetCount(), 0);
    a.FreeAll();
    EXPECT_EQ(a.m_Frees, 2);
}

TEST(QanZMemAllocTracked, ReallocTrackedFollowsTheBlock)
{
    CountingAlloc a;
    EXPECT_EQ(a.ReallocTracked(nullptr, 0), nullptr);
    void* p = a.ReallocTracked(nullptr, 16);
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(a.m_Tracked.GetCount(), 1);
    std::memset(p, 0x5a, 16);
    void* r = a.ReallocTracked(p, 4096);
    ASSERT_NE(r, nullptr);
    EXPECT_EQ(a.m_LastOldSize, 16u);
    EXPECT_EQ(static_cast<unsigned char*>(r)[15], 0x5a);
    EXPECT_EQ(a.m_Tracked.GetAt(0)->m_pBlock, r);
    EXPECT_EQ(a.m_Tracked.GetAt(0)->m_Size, 4096u);
    a.m_FailRealloc = true;
    EXPECT_EQ(a.ReallocTracked(r, 8192), nullptr);
    EXPECT_EQ(a.m_Tracked.GetAt(0)->m_pBlock, r);
    EXPECT_EQ(a.m_Tracked.GetAt(0)->m_Size, 4096u);
    int untracked = 0;
    EXPECT_EQ(a.ReallocTracked(&untracked, 8), nullptr);
    EXPECT_EQ(a.ReallocTracked(r, 0), nullptr);
    EXPECT_EQ(a.m_Tracked.GetCount(), 0);
    EXPECT_EQ(a.m_Frees, 1);
}

TEST(QanZMemAllocTracked, FailedAllocRecordsNothing)
{
    CountingAlloc a;
    a.m_FailAlloc = true;
    EXPECT_EQ(a.AllocTracked(64), nullptr);
    EXPECT_EQ(a.m_Tracked.GetCount(), 0);
}

TEST(QanZMemAllocTracked, HeapAllocatorAnswers)
{
    QanZMemAlloc a;
    EXPECT_TRUE(a.IsHeapAllocator());
    EXPECT_EQ(a.SetReserveParameters(0.5, 100), -1);
    EXPECT_EQ(a.GetReserveLimit(), 0u);
    EXPECT_EQ(a.QueryAvailableMemory(), -1);
    // The destructor frees what is still tracked.
    EXPECT_NE(a.AllocTracked(32), nullptr);
}
