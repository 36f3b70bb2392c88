#include "qanbasiclibs/qanz/core/QanZBuffer2D.h"

#include <gtest/gtest.h>

#include <cstdint>

#include "qanbasiclibs/qanz/core/QanZInterlockedCounter.h"
#include "tests/qanbasiclibs/qanz/core/AllocSeams.h"

namespace {

int64_t Booked()
{
    return QanZBufferMemoryCounter().GetValue();
}

using AlignedGrid = QanZBuffer2D<int32_t, QanZBufferAligned<int32_t, 128>>;
using PlainGrid = QanZBuffer2D<int32_t, QanZBuffer<int32_t>>;

TEST(QanZBuffer2D, DefaultStateAndNonPositiveSizes)
{
    PlainGrid grid;
    EXPECT_EQ(grid.m_Width, 0);
    EXPECT_EQ(grid.m_Height, 0);
    EXPECT_FALSE(grid.m_LazyRows);
    EXPECT_EQ(grid.m_CacheKey.GetValue(), 0u);
    EXPECT_EQ(grid.GetRow(0), nullptr);

    struct Case {
        int32_t rows, columns;
    };
    for (const Case& c : {Case{3, 0}, Case{0, 5}, Case{-1, 5}, Case{3, -2}}) {
        SCOPED_TRACE(testing::Message() << c.rows << " x " << c.columns);
        ASSERT_EQ(grid.Alloc(2, 2, false), 0);
        EXPECT_EQ(grid.Alloc(c.rows, c.columns, false), -1);
        EXPECT_EQ(grid.m_Width, 0);
        EXPECT_EQ(grid.m_Height, 0);
        EXPECT_EQ(grid.m_Rows.m_Data, nullptr);
    }
}

TEST(QanZBuffer2D, EagerRowsHoldTheGrid)
{
    // Every row allocated at once; write c * r, read it back through GetRow.
    const int64_t base = Booked();
    {
        AlignedGrid grid;
        ASSERT_EQ(grid.Alloc(256, 512, false), 0);
        EXPECT_EQ(grid.m_Width, 512);
        EXPECT_EQ(grid.m_Height, 256);
        for (int32_t r = 0; r < 256; ++r) {
            QanZBufferAligned<int32_t, 128>* row = grid.GetRowBuffer(r);
            ASSERT_NE(row, nullptr);
            ASSERT_EQ(row->m_Count, 512);
            for (int32_t c = 0; c < 512; ++c)
                row->m_Data[c] = c * r;
        }
        for (int32_t r = 0; r < 256; ++r) {
            int32_t* row = grid.GetRow(r);
            ASSERT_NE(row, nullptr);
            for (int32_t c = 0; c < 512; ++c)
                ASSERT_EQ(row[c], c * r) << r << "," << c;
        }
    }
    EXPECT_EQ(Booked(), base);
}

TEST(QanZBuffer2D, LazyRowsAppearOnFirstAccess)
{
    PlainGrid grid;
    ASSERT_EQ(grid.Alloc(3, 5, true), 0);
    EXPECT_TRUE(grid.m_LazyRows);
    for (int32_t r = 0; r < 3; ++r)
        EXPECT_EQ(grid.m_Rows.m_Data[r].m_Data, nullptr);
    int32_t* row1 = grid.GetRow(1);
    ASSERT_NE(row1, nullptr);
    EXPECT_EQ(grid.m_Rows.m_Data[1].m_Count, 5);
    row1[4] = 9;
    EXPECT_EQ(grid.GetRow(1), row1); // allocated once
    EXPECT_EQ(grid.m_Rows.m_Data[0].m_Data, nullptr);
    EXPECT_EQ(grid.m_Rows.m_Data[2].m_Data, nullptr);
    EXPECT_NE(grid.GetRowBuffer(2)->m_Data, nullptr);

    // Rows outside the grid give null and allocate nothing.
    for (int32_t y : {3, -1, 1000}) {
        EXPECT_EQ(grid.GetRow(y), nullptr) << y;
        EXPECT_EQ(grid.GetRowBuffer(y), nullptr) << y;
    }
}

TEST(QanZBuffer2D, LazyEvenRowsOnly)
{
    PlainGrid grid;
    ASSERT_EQ(grid.Alloc(256, 512, true), 0);
    for (int32_t r = 0; r < 256; r += 2) {
        int32_t* row = grid.GetRow(r);
        ASSERT_NE(row, nullptr);
        for (int32_t c = 0; c < 512; ++c)
            row[c] = c * r;
    }
    for (int32_t r = 0; r < 256; r += 2) {
        int32_t* row = grid.GetRow(r);
        for (int32_t c = 0; c < 512; ++c)
            row[c] += 1;
    }
    for (int32_t r = 0; r < 256; ++r) {
        const QanZBuffer<int32_t>& row = grid.m_Rows.m_Data[r];
        if (r % 2) {
            EXPECT_EQ(row.m_Data, nullptr) << r;
            continue;
        }
        ASSERT_EQ(row.m_Count, 512);
        for (int32_t c = 0; c < 512; ++c)
            ASSERT_EQ(row.m_Data[c], c * r + 1) << r << "," << c;
    }
}

TEST(QanZBuffer2D, SecondAllocReleasesRowsAndKey)
{
    const int64_t base = Booked();
    AlignedGrid grid;
    ASSERT_EQ(grid.Alloc(10, 100, false), 0);
    grid.m_CacheKey.AddInt(42);
    ASSERT_NE(grid.m_CacheKey.GetValue(), 0u);
    ASSERT_EQ(grid.Alloc(2, 50, false), 0);
    EXPECT_EQ(grid.m_CacheKey.GetValue(), 0u);
    EXPECT_EQ(Booked(), base + 2 * int64_t(sizeof(QanZBufferAligned<int32_t, 128>)) + 2 * 50 * 4);
}

TEST(QanZBuffer2D, FailedAllocLeavesNothingBehind)
{
    struct Case {
        const char* what;
        int32_t failingAttempt; // 0: the row objects, 1..: the rows
        bool lazy;
    };
    const Case cases[] = {
        {"row objects", 0, false},
        {"first row", 1, false},
        {"third row", 3, false},
        {"last row", 4, false},
        {"row objects of a lazy grid", 0, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        AllocSeams seams;
        const int64_t base = Booked();
        AlignedGrid grid;
        ASSERT_EQ(grid.Alloc(2, 2, false), 0);
        const int64_t filled = Booked();
        seams.FailOnly(c.failingAttempt);
        EXPECT_EQ(grid.Alloc(4, 40, c.lazy), -1);
        EXPECT_EQ(grid.m_Width, 0);
        EXPECT_EQ(grid.m_Height, 0);
        EXPECT_EQ(grid.m_Rows.m_Data, nullptr);
        EXPECT_EQ(grid.GetRow(0), nullptr);
        EXPECT_EQ(Booked(), base);
        EXPECT_GT(filled, base);
        EXPECT_EQ(seams.HookCalls().size(), 1u);
    }
}

TEST(QanZBuffer2D, FailedLazyRowGivesNull)
{
    AllocSeams seams;
    PlainGrid grid;
    ASSERT_EQ(grid.Alloc(2, 8, true), 0);
    seams.FailNext(1);
    EXPECT_EQ(grid.GetRow(0), nullptr);
    EXPECT_NE(grid.GetRowBuffer(0), nullptr);
    EXPECT_NE(grid.GetRow(0), nullptr); // the next access tries again
}

TEST(QanZBuffer2D, RowsUseTheLibraryRetryCount)
{
    AllocSeams seams;
    ASSERT_EQ(QanZMemSetRetryCount(2), 0);
    PlainGrid grid;
    seams.FailOnly(1); // first try of the first row
    ASSERT_EQ(grid.Alloc(3, 4, false), 0);
    EXPECT_EQ(seams.Sleeps(), (std::vector<int32_t>{10}));
    EXPECT_EQ(grid.m_Rows.m_Data[0].m_RetryCount, 2);
}

TEST(QanZBuffer2D, ObjectRootLockIsUsable)
{
    QanZBuffer2D<uint16_t> grid;
    ASSERT_EQ(grid.Alloc(4, 4, false), 0);
    QanZSemaphoreX::ScopedExLock guard(&grid.m_Lock, QANZ_HERE);
    EXPECT_EQ(grid.m_Lock.GetLine(), __LINE__ - 1);
    EXPECT_TRUE(grid.Release());
}

} // namespace

// --- The self-test ----------------------------------------------------------------

namespace {


// Rows that all share one block, as a row buffer handing out the same storage
// twice would.
class SharedRow : public QanZBuffer<int32_t> {
public:
    int32_t* Alloc(int32_t count, bool) override
    {
        static int32_t shared[4096];
        if (count > 4096)
            return nullptr;
        m_Data = shared;
        m_Count = count;
        m_Own = false;
        return m_Data;
    }
};

} // namespace

TEST(QanZBuffer2DSelfTest, PassesAtFullSizeAndReleasesEverything)
{
    const int64_t booked = QanZBufferMemoryCounter().GetValue();
    EXPECT_EQ(QanZBuffer2DSelfTest(), 0);
    EXPECT_EQ(QanZBuffer2DSelfTest(3, 5), 0);
    EXPECT_EQ(QanZBufferMemoryCounter().GetValue(), booked);
    EXPECT_EQ(QanZBuffer2DSelfTest(0, 5), -1);
}

TEST(QanZBuffer2DSelfTest, RowsThatShareStorageAreReported)
{
    EXPECT_EQ((QanZBuffer2DSelfTestWith<QanZBufferAligned<int32_t, 128>, SharedRow>(64, 16)), -1);
}
