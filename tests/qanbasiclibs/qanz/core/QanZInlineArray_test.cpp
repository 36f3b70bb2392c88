#include "qanbasiclibs/qanz/core/QanZInlineArray.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "tests/qanbasiclibs/qanz/core/AllocSeams.h"

namespace {

using Row = QanZInlineArray<double, 4>;
using Table = QanZInlineArray<Row, 4>;

void ExpectZeros(const Row& row, int32_t count)
{
    ASSERT_EQ(row.m_Count, count);
    ASSERT_NE(row.m_Data, nullptr);
    for (int32_t i = 0; i < count; ++i)
        EXPECT_EQ(row.m_Data[i], 0.0) << i;
}

// Table with rows x columns values r * 100 + c.
void Fill(Table* table, int32_t rows, int32_t columns)
{
    ASSERT_EQ(table->Resize2D(rows, columns), 0);
    for (int32_t r = 0; r < rows; ++r)
        for (int32_t c = 0; c < columns; ++c)
            table->m_Data[r].m_Data[c] = r * 100 + c;
}

void ExpectFilled(const Table& table, int32_t rows, int32_t columns)
{
    ASSERT_EQ(table.m_Count, rows);
    for (int32_t r = 0; r < rows; ++r) {
        ASSERT_EQ(table.m_Data[r].m_Count, columns) << r;
        for (int32_t c = 0; c < columns; ++c)
            EXPECT_EQ(table.m_Data[r].m_Data[c], r * 100 + c) << r << "," << c;
    }
}

TEST(QanZInlineArray, RowResizeUsesInlineBlockUpToFour)
{
    Row row;
    EXPECT_EQ(row.m_Count, 0);
    EXPECT_EQ(row.m_Data, nullptr);

    struct Step {
        int32_t count;
        int32_t expectedCount;
        bool inlineBlock;
    };
    const Step steps[] = {{3, 3, true}, {5, 5, false}, {100, 100, false}, {4, 4, true}, {-2, 0, true}, {0, 0, true}};
    for (const Step& s : steps) {
        SCOPED_TRACE(s.count);
        if (row.m_Data && row.m_Count > 0)
            row.m_Data[row.m_Count - 1] = 9.0; // old values never survive
        EXPECT_EQ(row.Resize(s.count), 0);
        EXPECT_EQ(row.m_Data == row.m_Inline, s.inlineBlock);
        ExpectZeros(row, s.expectedCount);
    }
}

TEST(QanZInlineArray, FailedRowResizeLeavesTheRowEmpty)
{
    AllocSeams seams;
    Row row;
    ASSERT_EQ(row.Resize(10), 0);
    seams.FailNext(-1);
    EXPECT_EQ(row.Resize(6), -1);
    EXPECT_EQ(row.m_Count, 0);
    EXPECT_EQ(row.m_Data, nullptr);
    EXPECT_EQ(row.Resize(3), 0); // the inline block needs no allocation
    ExpectZeros(row, 3);
}

TEST(QanZInlineArray, TableResize2D)
{
    struct Case {
        int32_t rows;
        int32_t columns;
        int32_t expectedRows;
        int32_t expectedColumns;
        bool inlineRows;
    };
    const Case cases[] = {
        {2, -1, 2, 2, true},  // columns < 0: square
        {6, 3, 6, 3, false},  // heap rows
        {4, 7, 4, 7, true},
        {0, 5, 0, 0, true},
        {-3, 5, 0, 0, true},
        {9, -1, 9, 9, false},
    };
    Table table;
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.rows << " x " << c.columns);
        EXPECT_EQ(table.Resize2D(c.rows, c.columns), 0);
        EXPECT_EQ(table.m_Count, c.expectedRows);
        if (c.expectedRows == 0) {
            EXPECT_EQ(table.m_Data, nullptr);
            continue;
        }
        EXPECT_EQ(table.m_Data == table.m_Inline, c.inlineRows);
        for (int32_t r = 0; r < c.expectedRows; ++r)
            ExpectZeros(table.m_Data[r], c.expectedColumns);
    }
}

TEST(QanZInlineArray, Resize2DReportsFailedRows)
{
    AllocSeams seams;
    Table table;
    seams.FailSize(6 * sizeof(double)); // the heap arrays of the rows
    EXPECT_EQ(table.Resize2D(3, 6), -1);
    ASSERT_EQ(table.m_Count, 3);
    for (int32_t r = 0; r < 3; ++r) {
        EXPECT_EQ(table.m_Data[r].m_Count, 0);
        EXPECT_EQ(table.m_Data[r].m_Data, nullptr);
    }
}

TEST(QanZInlineArray, FailedTableAllocLeavesItEmpty)
{
    AllocSeams seams;
    Table table;
    Fill(&table, 6, 2);
    seams.FailSize(8 * sizeof(Row));
    EXPECT_EQ(table.Alloc(8), -1);
    EXPECT_EQ(table.m_Count, 0);
    EXPECT_EQ(table.m_Data, nullptr);
    EXPECT_EQ(table.Resize2D(8, 2), -1);
    EXPECT_EQ(table.m_Count, 0);
}

TEST(QanZInlineArray, AllocGivesEmptyHeapRowsAndKeepsInlineRows)
{
    Table table;
    Fill(&table, 2, 3);
    ASSERT_EQ(table.Alloc(3), 0);
    EXPECT_EQ(table.m_Data, table.m_Inline);
    EXPECT_EQ(table.m_Data[1].m_Data[2], 102.0); // inline rows as they were
    ASSERT_EQ(table.Alloc(5), 0);
    ASSERT_NE(table.m_Data, table.m_Inline);
    for (int32_t r = 0; r < 5; ++r) {
        EXPECT_EQ(table.m_Data[r].m_Count, 0);
        EXPECT_EQ(table.m_Data[r].m_Data, nullptr);
    }
    ASSERT_EQ(table.Alloc(0), 0);
    EXPECT_EQ(table.m_Count, 0);
    EXPECT_EQ(table.m_Data, nullptr);
}

TEST(QanZInlineArray, AssignmentReusesRowsOfTheSameCount)
{
    Table small;
    Fill(&small, 3, 3);
    Table wide;
    Fill(&wide, 3, 5);
    const Row* rowsBefore = wide.m_Data;
    wide = small;
    EXPECT_EQ(wide.m_Data, rowsBefore); // same rows
    ExpectFilled(wide, 3, 3);
    for (int32_t r = 0; r < 3; ++r)
        EXPECT_EQ(wide.m_Data[r].m_Data, wide.m_Data[r].m_Inline);
}

TEST(QanZInlineArray, AssignmentAndCopyBetweenShapes)
{
    struct Case {
        int32_t fromRows, fromColumns, toRows, toColumns;
    };
    const Case cases[] = {
        {3, 3, 3, 5}, {6, 7, 2, 2}, {2, 2, 6, 7}, {6, 7, 6, 2}, {0, 0, 5, 5}, {5, 5, 0, 0}, {8, 1, 8, 9},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.fromRows << "x" << c.fromColumns << " into " << c.toRows << "x"
                                        << c.toColumns);
        Table source;
        Fill(&source, c.fromRows, c.fromColumns);
        Table target;
        Fill(&target, c.toRows, c.toColumns);
        target = source;
        ExpectFilled(target, c.fromRows, c.fromColumns);

        Table copy(source);
        ExpectFilled(copy, c.fromRows, c.fromColumns);
        if (c.fromRows > 0 && c.fromColumns > 0) {
            copy.m_Data[0].m_Data[0] = -1.0; // deep copy
            EXPECT_EQ(source.m_Data[0].m_Data[0], 0.0);
        }
    }
    Table self;
    Fill(&self, 6, 6);
    Table& alias = self;
    self = alias;
    ExpectFilled(self, 6, 6);
}

} // namespace
