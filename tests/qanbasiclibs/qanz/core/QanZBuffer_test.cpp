#include "qanbasiclibs/qanz/core/QanZBuffer.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <memory>
#include <stdexcept>
#include <thread>
#include <vector>

#include "qanbasiclibs/qanz/core/QanZDebug.h"
#include "qanbasiclibs/qanz/core/QanZInterlockedCounter.h"
#include "tests/qanbasiclibs/qanz/core/AllocSeams.h"

namespace {

int64_t Booked()
{
    return QanZBufferMemoryCounter().GetValue();
}

int AssertReports()
{
    int total = 0;
    QanZDebug::GetAssertCount(&total);
    return total;
}

bool AlignedTo(const void* p, uintptr_t alignment)
{
    return reinterpret_cast<uintptr_t>(p) % alignment == 0;
}

// Element with a constructor and destructor that counts them; one construction can
// be made to throw.
struct Counted {
    Counted()
    {
        if (s_Built == s_ThrowAt) {
            s_ThrowAt = -1;
            throw std::runtime_error("element constructor failed");
        }
        ++s_Built;
        ++s_Live;
    }
    Counted(const Counted&) = default;
    Counted& operator=(const Counted&) = default;
    ~Counted() { --s_Live; }
    static void Reset()
    {
        s_Built = 0;
        s_Live = 0;
        s_ThrowAt = -1;
    }
    int32_t value = 7;
    static inline int s_Built = 0;
    static inline int s_Live = 0;
    static inline int s_ThrowAt = -1;
};

// 16-byte record that zeroes itself, as the engine's 2-D vector does.
struct Vector2 {
    double x = 0.0;
    double y = 0.0;
};

struct alignas(32) Wide32 {
    float f[8];
};

// A record so large that a modest count overflows any byte count.
struct Huge {
    unsigned char bytes[size_t(1) << 40];
};

TEST(QanZBuffer, DefaultStateAndNonPositiveCounts)
{
    AllocSeams seams;
    for (int32_t count : {0, -5}) {
        SCOPED_TRACE(count);
        QanZBuffer<int32_t> plain;
        QanZBufferINT16U aligned;
        QanZBufferRealloc<int32_t> resizable;
        const int64_t base = Booked();
        EXPECT_EQ(plain.Alloc(count, true), nullptr);
        EXPECT_EQ(aligned.Alloc(count, true), nullptr);
        EXPECT_EQ(resizable.Alloc(count, true), nullptr);
        for (QanZBuffer<int32_t>* b : {static_cast<QanZBuffer<int32_t>*>(&plain), static_cast<QanZBuffer<int32_t>*>(&resizable)}) {
            EXPECT_EQ(b->m_Data, nullptr);
            EXPECT_EQ(b->m_Count, 0);
            EXPECT_TRUE(b->m_Own);
            EXPECT_EQ(b->m_AliasCell, nullptr);
            EXPECT_EQ(b->m_ValidCount, -1);
        }
        EXPECT_EQ(aligned.m_Count, 0);
        EXPECT_EQ(aligned.m_AlignedBlock, nullptr);
        EXPECT_EQ(Booked(), base);
        EXPECT_EQ(seams.Attempts(), 0);
        EXPECT_TRUE(seams.HookCalls().empty());
    }
}

TEST(QanZBuffer, ElementsAreConstructedAndDestroyedWithTheArray)
{
    Counted::Reset();
    const int64_t base = Booked();
    {
        QanZBuffer<Counted> b;
        ASSERT_NE(b.Alloc(10, true), nullptr);
        EXPECT_EQ(Counted::s_Live, 10);
        EXPECT_EQ(b.m_Data[9].value, 7);
        EXPECT_EQ(Booked(), base + 10 * int64_t(sizeof(Counted)));
        ASSERT_NE(b.Alloc(3, true), nullptr); // the old ten go first
        EXPECT_EQ(Counted::s_Live, 3);
    }
    EXPECT_EQ(Counted::s_Live, 0);
    EXPECT_EQ(Booked(), base);
}

TEST(QanZBuffer, ThrowingElementConstructorIsAFailedAttempt)
{
    AllocSeams seams;
    Counted::Reset();
    Counted::s_ThrowAt = 3;
    QanZBuffer<Counted> b;
    ASSERT_NE(b.Allocate(10, true, 1), nullptr);
    EXPECT_EQ(Counted::s_Built, 13); // three built and destroyed, then ten
    EXPECT_EQ(Counted::s_Live, 10);
    EXPECT_EQ(seams.Sleeps(), (std::vector<int32_t>{10}));
    EXPECT_EQ(seams.HookCalls(), (std::vector<AllocSeams::HookCall>{{1, 10 * sizeof(Counted), false}}));
    b.DeleteFunc();
    EXPECT_EQ(Counted::s_Live, 0);
}

TEST(QanZBuffer, BookingFollowsTheStorage)
{
    const int64_t base = Booked();
    QanZBuffer<Vector2> b;
    Vector2* v = b.Alloc(1000, true);
    ASSERT_NE(v, nullptr);
    EXPECT_EQ(v[999].x, 0.0);
    EXPECT_EQ(Booked(), base + 16000);
    EXPECT_EQ(b.DeleteFunc(), 0);
    EXPECT_EQ(Booked(), base);
}

TEST(QanZBuffer, BuffersOfBuffersReleaseTheInnerStorage)
{
    const int64_t base = Booked();
    {
        QanZBuffer<QanZBufferINT8U> rows;
        ASSERT_NE(rows.Alloc(3, true), nullptr);
        for (int32_t i = 0; i < 3; ++i) {
            ASSERT_NE(rows.m_Data[i].Alloc(1000 + i, true), nullptr);
            EXPECT_TRUE(AlignedTo(rows.m_Data[i].m_Inline, 16));
        }
        QanZBuffer<QanZBufferINT8U> copy(rows); // deep: each row is copied
        copy.m_Data[1].m_Data[0] = 42;
        rows.m_Data[1].m_Data[0] = 1;
        EXPECT_EQ(copy.m_Data[1].m_Count, 1001);
        EXPECT_NE(copy.m_Data[1].m_Data, rows.m_Data[1].m_Data);
        EXPECT_EQ(copy.m_Data[1].m_Data[0], 42);
    }
    EXPECT_EQ(Booked(), base);
}

TEST(QanZBuffer, DeleteFuncReportsMissingStorage)
{
    QanZBuffer<int32_t> b;
    b.SetValidCount(3);
    EXPECT_EQ(b.DeleteFunc(), -1);
    EXPECT_EQ(b.m_ValidCount, 3); // nothing changed
    ASSERT_NE(b.Alloc(4, true), nullptr);
    b.SetValidCount(2);
    EXPECT_EQ(b.DeleteFunc(), 0);
    EXPECT_EQ(b.m_ValidCount, -1);
    EXPECT_EQ(b.DeleteFunc(), -1);

    QanZBufferINT32S a;
    EXPECT_EQ(a.DeleteFunc(), -1);
    ASSERT_NE(a.Alloc(4, true), nullptr);
    EXPECT_EQ(a.DeleteFunc(), 0);
    EXPECT_EQ(a.DeleteFunc(), -1);
}

TEST(QanZBuffer, AliasCellMirrorsTheData)
{
    const int64_t base = Booked();
    int32_t* mirror = reinterpret_cast<int32_t*>(1);
    QanZBuffer<int32_t> b;
    b.SetAliasCell(&mirror);
    int32_t* data = b.Allocate(100, true, -1);
    EXPECT_EQ(mirror, data);
    EXPECT_EQ(b.DeleteFunc(), 0);
    EXPECT_EQ(mirror, nullptr);

    // A null alias cell at release time: the storage was freed elsewhere. It is not
    // freed again, and its bytes leave the books with it.
    data = b.Allocate(100, true, -1);
    mirror = nullptr;
    delete[] data;
    EXPECT_EQ(b.DeleteFunc(), 0);
    EXPECT_EQ(b.m_Data, nullptr);
    EXPECT_EQ(Booked(), base);
}

TEST(QanZBuffer, AlignedAliasCellFreedElsewhere)
{
    const int64_t base = Booked();
    uint8_t* mirror = nullptr;
    QanZBufferINT8U b;
    b.SetAliasCell(&mirror);
    ASSERT_NE(b.Allocate(1000, true, -1), nullptr);
    QanZMemAlignedFree(b.m_AlignedBlock);
    mirror = nullptr;
    EXPECT_EQ(b.DeleteFunc(), 0);
    EXPECT_EQ(b.m_AlignedBlock, nullptr);
    EXPECT_EQ(Booked(), base);
}

TEST(QanZBuffer, DetachHandsOverPlainStorage)
{
    const int64_t base = Booked();
    int32_t* detached = nullptr;
    {
        QanZBuffer<int32_t> b;
        int32_t* data = b.Alloc(50, true);
        detached = b.Detach();
        EXPECT_EQ(detached, data);
        EXPECT_EQ(b.m_Data, data); // still shown, no longer owned
        EXPECT_EQ(b.m_Count, 50);
        EXPECT_FALSE(b.m_Own);
        EXPECT_EQ(Booked(), base);
        EXPECT_EQ(b.Detach(), nullptr);
    }
    detached[49] = 1; // still ours after the buffer is gone
    delete[] detached;

    QanZBufferRealloc<int32_t> r;
    r.Alloc(50, true);
    int32_t* block = r.Detach();
    ASSERT_NE(block, nullptr);
    EXPECT_EQ(Booked(), base);
    r.Alloc(10, true); // drops the detached block without freeing it
    std::free(block);
}

TEST(QanZBuffer, AlignedDetachNeverHandsOutItsOwnBlocks)
{
    const int64_t base = Booked();
    QanZBufferINT8U heap;
    ASSERT_NE(heap.Alloc(1000, true), nullptr);
    EXPECT_EQ(heap.Detach(), nullptr);
    EXPECT_TRUE(heap.m_Own);
    EXPECT_EQ(Booked(), base + 1000);

    // The inline block dies with the buffer, so it is not handed out either.
    QanZBufferINT8U small;
    ASSERT_NE(small.Alloc(10, true), nullptr);
    EXPECT_EQ(small.Detach(), nullptr);
    EXPECT_TRUE(small.m_Own);
    EXPECT_TRUE(small.IsInline());

    QanZBufferINT8U empty;
    EXPECT_EQ(empty.Detach(), nullptr);
    EXPECT_FALSE(empty.m_Own);
    EXPECT_EQ(empty.Detach(), nullptr);
}

TEST(QanZBuffer, UnownedStorageIsNeverFreedNorBooked)
{
    const int64_t base = Booked();
    int32_t* kept = nullptr;
    int32_t* dropped = nullptr;
    {
        QanZBuffer<int32_t> b;
        kept = b.Alloc(10, false);
        ASSERT_NE(kept, nullptr);
        EXPECT_FALSE(b.m_Own);
        EXPECT_EQ(Booked(), base);
        EXPECT_EQ(b.DeleteFunc(), 0); // forgets, does not free
        EXPECT_EQ(b.m_Data, nullptr);
        dropped = b.Alloc(20, false);
        ASSERT_NE(b.Alloc(5, true), nullptr); // drops the unowned block
        EXPECT_EQ(Booked(), base + 20);
    }
    EXPECT_EQ(Booked(), base);
    kept[9] = 1;
    dropped[19] = 1;
    delete[] kept;
    delete[] dropped;

    void* aligned = nullptr;
    {
        QanZBufferFLT64 b;
        ASSERT_NE(b.Alloc(1000, false), nullptr);
        aligned = b.m_AlignedBlock;
        EXPECT_EQ(Booked(), base);
    }
    QanZMemAlignedFree(aligned);
}

TEST(QanZBuffer, CopyConstructionTakesTheValidElements)
{
    struct Case {
        int32_t validCount;
        int32_t expected;
    };
    const Case cases[] = {{4, 4}, {12, 10}, {-1, 10}, {0, 0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.validCount);
        QanZBuffer<int32_t> plain;
        QanZBufferINT32S aligned;
        plain.m_RetryCount = 2;
        aligned.m_RetryCount = 2;
        plain.Alloc(10, true);
        aligned.Alloc(10, true);
        for (int32_t i = 0; i < 10; ++i)
            plain.m_Data[i] = aligned.m_Data[i] = i * 3;
        plain.SetValidCount(c.validCount);
        aligned.SetValidCount(c.validCount);

        QanZBuffer<int32_t> plainCopy(plain);
        QanZBufferINT32S alignedCopy(aligned);
        EXPECT_EQ(plainCopy.m_Count, c.expected);
        EXPECT_EQ(alignedCopy.m_Count, c.expected);
        EXPECT_EQ(plainCopy.m_RetryCount, 2);
        EXPECT_EQ(alignedCopy.m_RetryCount, 2);
        for (int32_t i = 0; i < c.expected; ++i) {
            EXPECT_EQ(plainCopy.m_Data[i], i * 3);
            EXPECT_EQ(alignedCopy.m_Data[i], i * 3);
        }
    }
    QanZBufferINT8U empty;
    QanZBufferINT8U emptyCopy(empty);
    EXPECT_EQ(emptyCopy.m_Data, nullptr);
}

TEST(QanZBuffer, TypedCopyTakesLibraryAlignmentAssignmentKeepsItsOwn)
{
    QanZBufferINT8U source;
    source.m_Alignment = 32;
    ASSERT_NE(source.Alloc(10, true), nullptr);
    std::memcpy(source.m_Data, "abcdefghij", 10);
    EXPECT_TRUE(AlignedTo(source.m_Data, 32));

    QanZBufferINT8U copy(source);
    EXPECT_EQ(copy.m_Alignment, 0);
    EXPECT_TRUE(copy.IsInline());
    EXPECT_EQ(std::memcmp(copy.m_Data, "abcdefghij", 10), 0);

    QanZBufferINT8U target;
    target.m_Alignment = 64;
    target.m_RetryCount = 5;
    target = source;
    EXPECT_EQ(target.m_Alignment, 64);
    EXPECT_EQ(target.m_RetryCount, 0);
    EXPECT_TRUE(AlignedTo(target.m_Data, 64));
    EXPECT_EQ(std::memcmp(target.m_Data, "abcdefghij", 10), 0);
}

TEST(QanZBuffer, AssignmentKeepsTheOwnFlagAndIgnoresSelf)
{
    const int64_t base = Booked();
    QanZBuffer<int32_t> source;
    source.Alloc(6, true);
    for (int32_t i = 0; i < 6; ++i)
        source.m_Data[i] = i;

    QanZBuffer<int32_t> target;
    int32_t* mirror = nullptr;
    target.SetAliasCell(&mirror);
    target.Alloc(3, true);
    int32_t* detached = target.Detach();
    target = source; // unowned target: the new storage is the caller's too
    EXPECT_FALSE(target.m_Own);
    EXPECT_EQ(target.m_Count, 6);
    EXPECT_EQ(mirror, target.m_Data);
    EXPECT_EQ(target.m_Data[5], 5);
    EXPECT_EQ(Booked(), base + 24);
    int32_t* assigned = target.m_Data;
    delete[] detached;
    delete[] assigned;

    source.m_RetryCount = 5;
    const int32_t* before = source.m_Data;
    QanZBuffer<int32_t>& alias = source;
    source = alias;
    EXPECT_EQ(source.m_RetryCount, 5);
    EXPECT_EQ(source.m_Data, before);
}

TEST(QanZBuffer, AlignedThresholdsForBytes)
{
    struct Step {
        int32_t count;
        bool inlineBlock;
        int32_t alignment; // chosen and kept
        int64_t booked;
    };
    struct Case {
        const char* what;
        std::vector<Step> steps;
    };
    const Case cases[] = {
        {"128 bytes fit inline", {{128, true, 0, 0}}},
        {"129 bytes get 16", {{129, false, 16, 129}}},
        {"4095 bytes get 16", {{4095, false, 16, 4095}}},
        {"4096 bytes get 256", {{4096, false, 256, 4096}}},
        {"once on the heap, always", {{129, false, 16, 129}, {10, false, 16, 10}}},
        {"inline, then heap", {{100, true, 0, 0}, {5000, false, 256, 5000}, {1, false, 256, 1}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const int64_t base = Booked();
        QanZBufferINT8U b;
        for (const Step& s : c.steps) {
            SCOPED_TRACE(s.count);
            uint8_t* data = b.Alloc(s.count, true);
            ASSERT_NE(data, nullptr);
            EXPECT_EQ(b.IsInline(), s.inlineBlock);
            EXPECT_EQ(b.m_Alignment, s.alignment);
            if (!s.inlineBlock) {
                EXPECT_EQ(b.m_AlignedBlock, data);
                EXPECT_TRUE(AlignedTo(data, static_cast<uintptr_t>(s.alignment)));
            }
            std::memset(data, 0x5A, static_cast<size_t>(s.count));
            EXPECT_EQ(Booked(), base + s.booked);
        }
    }
}

TEST(QanZBuffer, InlineCapacityIsInBytes)
{
    QanZBufferINT16U words;
    EXPECT_NE(words.Alloc(64, true), nullptr);
    EXPECT_TRUE(words.IsInline());
    EXPECT_NE(words.Alloc(65, true), nullptr);
    EXPECT_FALSE(words.IsInline());

    QanZBufferAligned<uint16_t, 520> wide;
    EXPECT_NE(wide.Alloc(260, true), nullptr);
    EXPECT_TRUE(wide.IsInline());
    EXPECT_NE(wide.Alloc(261, true), nullptr);
    EXPECT_FALSE(wide.IsInline());

    QanZBufferQANZMATRIX3 matrices;
    EXPECT_NE(matrices.Alloc(1, true), nullptr);
    EXPECT_TRUE(matrices.IsInline());
    EXPECT_NE(matrices.Alloc(2, true), nullptr);
    EXPECT_FALSE(matrices.IsInline());
}

TEST(QanZBuffer, UserAlignmentAndOffset)
{
    QanZBufferFLT32 forced;
    forced.m_Alignment = 32;
    ASSERT_NE(forced.Alloc(4, true), nullptr); // would fit inline
    EXPECT_FALSE(forced.IsInline());
    EXPECT_TRUE(AlignedTo(forced.m_Data, 32));

    QanZBufferINT8U offset;
    offset.m_Alignment = 32;
    offset.m_AlignOffset = 8;
    uint8_t* data = offset.Alloc(300, true);
    ASSERT_NE(data, nullptr);
    EXPECT_TRUE(AlignedTo(data + 8, 32));

    QanZBufferINT8U one;
    one.m_Alignment = 1;
    EXPECT_NE(one.Alloc(128, true), nullptr);
    EXPECT_TRUE(one.IsInline());
    EXPECT_NE(one.Alloc(129, true), nullptr);
    EXPECT_FALSE(one.IsInline());
    EXPECT_EQ(one.m_Alignment, 1);
}

TEST(QanZBuffer, InlineBlockAlignment)
{
    QanZBufferINT8U bytes;
    QanZBufferQANZPIXEL24 pixels;
    QanZBufferQANZMATRIX3 matrices;
    QanZBufferAligned<Wide32, 128> wide;
    EXPECT_TRUE(AlignedTo(bytes.m_Inline, 16));
    EXPECT_TRUE(AlignedTo(pixels.m_Inline, 16));
    EXPECT_TRUE(AlignedTo(matrices.m_Inline, 16));
    EXPECT_TRUE(AlignedTo(wide.m_Inline, 32));
    ASSERT_NE(wide.Alloc(4, true), nullptr);
    EXPECT_TRUE(wide.IsInline());

    auto onHeap = std::make_unique<QanZBufferAligned<Wide32, 128>>();
    EXPECT_TRUE(AlignedTo(onHeap->m_Inline, 32));
    QanZBuffer<QanZBufferAligned<Wide32, 128>> rows;
    ASSERT_NE(rows.Alloc(5, true), nullptr);
    for (int32_t i = 0; i < 5; ++i)
        EXPECT_TRUE(AlignedTo(rows.m_Data[i].m_Inline, 32));
}

TEST(QanZBuffer, AlignedDeleteFuncLeavesForeignStorageAlone)
{
    const int before = AssertReports();
    int32_t foreign[4] = {1, 2, 3, 4};
    {
        QanZBufferINT32S b;
        b.m_Data = foreign;
        b.m_Count = 4;
        EXPECT_EQ(b.DeleteFunc(), 0);
        EXPECT_EQ(b.m_Data, nullptr);
        EXPECT_EQ(b.m_Count, 0);
    }
    EXPECT_EQ(AssertReports(), before + 1);
    EXPECT_EQ(foreign[3], 4);
}

TEST(QanZBuffer, ReallocKeepsContentsAndBooking)
{
    const int64_t base = Booked();
    int32_t* mirror = nullptr;
    QanZBufferRealloc<int32_t> b;
    b.SetAliasCell(&mirror);
    int32_t* data = b.Allocate(4, true, -1);
    ASSERT_NE(data, nullptr);
    for (int32_t i = 0; i < 4; ++i)
        data[i] = i + 1;
    b.SetValidCount(2);
    data = b.Realloc(100000);
    ASSERT_NE(data, nullptr);
    EXPECT_EQ(mirror, data);
    EXPECT_EQ(b.m_Count, 100000);
    EXPECT_EQ(b.m_ValidCount, -1);
    EXPECT_EQ(data[3], 4);
    EXPECT_EQ(Booked(), base + 400000);
    data = b.Realloc(2);
    ASSERT_NE(data, nullptr);
    EXPECT_EQ(data[1], 2);
    EXPECT_EQ(Booked(), base + 8);
    EXPECT_EQ(b.Realloc(0), nullptr);
    EXPECT_EQ(b.m_Data, nullptr);
    EXPECT_EQ(mirror, nullptr);
    EXPECT_EQ(Booked(), base);
}

TEST(QanZBuffer, ReallocFailureKeepsTheOldBlock)
{
    AllocSeams seams;
    const int64_t base = Booked();
    QanZBufferRealloc<int32_t> b;
    int32_t* data = b.Alloc(8, true);
    ASSERT_NE(data, nullptr);
    data[7] = 77;
    seams.FailNext(-1);
    EXPECT_EQ(b.Realloc(1000), nullptr);
    EXPECT_EQ(b.m_Data, data);
    EXPECT_EQ(b.m_Count, 8);
    EXPECT_EQ(b.m_Data[7], 77);
    EXPECT_EQ(Booked(), base + 32);
    EXPECT_EQ(seams.HookCalls(), (std::vector<AllocSeams::HookCall>{{0, 4000, true}}));
}

TEST(QanZBuffer, ReallocNeverMovesStorageItDoesNotOwn)
{
    QanZBufferRealloc<int32_t> b;
    int32_t* data = b.Alloc(8, true);
    ASSERT_EQ(b.Detach(), data);
    EXPECT_EQ(b.Realloc(1000), nullptr);
    EXPECT_EQ(b.m_Data, data);
    EXPECT_EQ(b.m_Count, 8);
    std::free(data);
}

TEST(QanZBuffer, FailedAllocLeavesTheBufferEmpty)
{
    AllocSeams seams;
    const int64_t base = Booked();
    QanZBufferINT8U aligned;
    ASSERT_NE(aligned.Alloc(1000, true), nullptr);
    QanZBuffer<int32_t> plain;
    ASSERT_NE(plain.Alloc(10, true), nullptr);
    QanZBuffer<int32_t> source;
    ASSERT_NE(source.Alloc(20, true), nullptr);
    seams.FailNext(-1);
    EXPECT_EQ(aligned.Alloc(2000, true), nullptr);
    EXPECT_EQ(aligned.m_Data, nullptr);
    EXPECT_EQ(aligned.m_AlignedBlock, nullptr);
    EXPECT_EQ(aligned.m_Count, 0);
    plain = source; // copying into a buffer whose allocation fails
    EXPECT_EQ(plain.m_Data, nullptr);
    EXPECT_EQ(plain.m_Count, 0);
    EXPECT_EQ(Booked(), base + 80);
}

TEST(QanZBuffer, OversizedRequestsFailCleanly)
{
    AllocSeams seams;
    const int64_t base = Booked();
    const int reports = AssertReports();
    const int32_t count = 1 << 24; // 2^24 records of 2^40 bytes: 2^64 bytes
    QanZBuffer<Huge> plain;
    QanZBufferAligned<Huge, 128> aligned;
    QanZBufferRealloc<Huge> resizable;
    EXPECT_EQ(plain.Alloc(count, true), nullptr);
    EXPECT_EQ(aligned.Alloc(count, true), nullptr);
    EXPECT_EQ(resizable.Alloc(count, true), nullptr);
    EXPECT_EQ(resizable.Realloc(count), nullptr);
    EXPECT_EQ(plain.m_Count, 0);
    EXPECT_EQ(aligned.m_Count, 0);
    EXPECT_EQ(resizable.m_Count, 0);
    EXPECT_EQ(seams.Attempts(), 0); // nothing was tried
    EXPECT_EQ(seams.HookCalls(), (std::vector<AllocSeams::HookCall>(4, {0, SIZE_MAX, true})));
    EXPECT_EQ(AssertReports(), reports + 4);
    EXPECT_EQ(Booked(), base);

    // A request whose byte count wraps in 32 bits is asked for in full.
    seams.FailNext(-1);
    QanZBufferFLT64 doubles;
    EXPECT_EQ(doubles.Alloc(1 << 30, true), nullptr);
    EXPECT_EQ(seams.Requests(), (std::vector<size_t>{size_t(8) << 30}));
    EXPECT_EQ(Booked(), base);
}

TEST(QanZBuffer, TypedConstructorAllocates)
{
    QanZBufferQANZPIXEL48 pixels(100, true);
    EXPECT_EQ(pixels.m_Count, 100);
    EXPECT_FALSE(pixels.IsInline());
    QanZBufferQANZVECTOR2 points(8, true);
    EXPECT_TRUE(points.IsInline());
    QanZBufferChar text;
    ASSERT_NE(text.Alloc(5, true), nullptr);
    std::memcpy(text.m_Data, "abcd", 5);
    QanZBufferChar copy(text);
    EXPECT_STREQ(copy.m_Data, "abcd");
}


TEST(QanZBuffer, KeyedBufferCopiesItsKeyWithTheElements)
{
    QanZBufferC<double> source;
    ASSERT_NE(source.Alloc(3, true), nullptr);
    source.m_Data[2] = 2.5;
    source.m_CacheKey.AddInt(7);
    source.m_CacheKey.AddDouble(0.25);
    QanZBufferC<double> copy(source);
    EXPECT_EQ(copy.m_CacheKey, source.m_CacheKey);
    EXPECT_EQ(copy.m_Count, 3);
    EXPECT_EQ(copy.m_Data[2], 2.5);
    EXPECT_NE(copy.m_Data, source.m_Data);
}

TEST(QanZBuffer, ConcurrentBuffersKeepTheBooksExact)
{
    const int64_t base = Booked();
    std::vector<std::thread> threads;
    for (int t = 0; t < 6; ++t) {
        threads.emplace_back([t]() {
            for (int i = 0; i < 300; ++i) {
                QanZBufferINT8U bytes(100 + (i + t) % 5000, true);
                QanZBufferRealloc<int32_t> grow;
                grow.Alloc(10, true);
                grow.Realloc(1000 + i);
                QanZBuffer<Vector2> points;
                points.Alloc(i + 1, true);
            }
        });
    }
    for (std::thread& th : threads)
        th.join();
    EXPECT_EQ(Booked(), base);
}

} // namespace
