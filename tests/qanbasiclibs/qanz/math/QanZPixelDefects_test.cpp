#include "qanbasiclibs/qanz/math/QanZPixelDefects.h"

#include <gtest/gtest.h>

namespace {

// A list over a 10 × 6 plane with defects at the given sorted sites.
QanZPixelDefects List(std::initializer_list<_QANZPIXELDEFECTS_POINT> sites)
{
    QanZPixelDefects d;
    d.m_MaxX = 9;
    d.m_MaxY = 5;
    _QANZPIXELDEFECTS_POINT* p = d.m_Points.Alloc(static_cast<int32_t>(sites.size()) + 2, true);
    int32_t i = 0;
    for (const auto& s : sites)
        p[i++] = s;
    d.m_Count = i;
    d.m_Capacity = i + 2;
    return d;
}

} // namespace

TEST(QanZPixelDefects, ConstructionDefaults)
{
    QanZPixelDefects d;
    EXPECT_EQ(d.m_Count, 0);
    EXPECT_EQ(d.m_StepX, 1);
    EXPECT_EQ(d.m_StepY, 1);
    EXPECT_EQ(d.m_HalfWidth, 2);
    EXPECT_EQ(d.m_HalfHeight, 2);
    EXPECT_EQ(d.m_KernelSum, 1);
    EXPECT_EQ(d.m_Mode, 0);
    EXPECT_EQ(d.m_Points.m_Data, nullptr);
}

TEST(QanZPixelDefects, LineTablePointsAtEachLinesFirstDefect)
{
    QanZPixelDefects d = List({{1, 0}, {4, 0}, {2, 3}, {9, 5}});
    ASSERT_EQ(d.BuildLineTable(), 0);
    ASSERT_EQ(d.m_LineTable.GetValidCount(), 6);
    const _QANZPIXELDEFECTS_LINETBL* t = d.m_LineTable.m_Data;
    EXPECT_EQ(t[0].count, 2);
    EXPECT_EQ(t[0].first, &d.m_Points.m_Data[0]);
    EXPECT_EQ(t[1].count, 0);
    EXPECT_EQ(t[1].first, nullptr);
    EXPECT_EQ(t[3].count, 1);
    EXPECT_EQ(t[3].first->x, 2);
    EXPECT_EQ(t[5].first, &d.m_Points.m_Data[3]);

    QanZPixelDefects empty;
    EXPECT_EQ(empty.BuildLineTable(), 0) << "no points: nothing to index";
}

TEST(QanZPixelDefects, AssignmentCopiesAndReindexesIntoItsOwnPoints)
{
    QanZPixelDefects source = List({{3, 1}, {5, 1}, {0, 4}});
    source.m_StepX = 2;
    source.m_HalfHeight = 3;
    source.m_Mode = 3;
    source.m_KernelSum = 256;
    ASSERT_EQ(source.m_Kernel.Alloc(5, 5, false), 0);
    source.m_Kernel.GetRow(2)[2] = 36;
    source.m_Kernel.m_CacheKey.m_Low.m_State = 7;
    source.m_CubeTable.Alloc(3, true)[2] = 99;

    QanZPixelDefects copy;
    copy = source;
    EXPECT_EQ(copy.GetAssignResult(), 0);
    EXPECT_EQ(copy.m_Count, 3);
    EXPECT_NE(copy.m_Points.m_Data, source.m_Points.m_Data);
    EXPECT_EQ(copy.m_Points.GetValidCount(), source.m_Points.GetValidCount());
    EXPECT_EQ(copy.m_Points.m_Data[2].y, 4);
    EXPECT_EQ(copy.m_LineTable.m_Data[1].count, 2);
    EXPECT_EQ(copy.m_LineTable.m_Data[1].first, &copy.m_Points.m_Data[0]) << "into its own points";
    EXPECT_EQ(copy.m_StepX, 2);
    EXPECT_EQ(copy.m_HalfHeight, 3);
    EXPECT_EQ(copy.m_Mode, 3);
    EXPECT_EQ(copy.m_KernelSum, 256);
    EXPECT_EQ(copy.m_Kernel.GetRow(2)[2], 36);
    EXPECT_EQ(copy.m_Kernel.m_CacheKey.m_Low.m_State, 7u);
    EXPECT_EQ(copy.m_CubeTable.m_Data[2], 99);

    // Assigned to itself: the points and the map stay, the table is rebuilt.
    _QANZPIXELDEFECTS_POINT* points = copy.m_Points.m_Data;
    int64_t* kernelRow = copy.m_Kernel.GetRow(2);
    copy.m_LineTable.DeleteFunc();
    copy = copy;
    EXPECT_EQ(copy.m_Points.m_Data, points);
    EXPECT_EQ(copy.m_Kernel.GetRow(2), kernelRow);
    EXPECT_EQ(copy.m_LineTable.GetValidCount(), 6);
}
