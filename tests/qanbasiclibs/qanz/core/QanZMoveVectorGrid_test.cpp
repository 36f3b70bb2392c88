#include "qanbasiclibs/qanz/core/QanZMoveVectorGrid.h"

#include <gtest/gtest.h>

namespace {

TEST(QanZMoveVectorGrid, SetUpStoresAreaAndBlockSizeOnlyOnSuccess)
{
    QanZMoveVectorGrid<double> grid;
    const QanZRect area(10, 20, 330, 260);
    ASSERT_EQ(grid.SetUp(4, 3, 80, 80, area), 0);
    EXPECT_EQ(grid.m_Cells.m_Width, 4);
    EXPECT_EQ(grid.m_Cells.m_Height, 3);
    EXPECT_NE(grid.m_Cells.GetRow(2), nullptr);
    EXPECT_EQ(grid.m_rcArea.right, 330);
    EXPECT_EQ(grid.m_CellWidth, 80);
    EXPECT_EQ(grid.m_CellHeight, 80);

    EXPECT_EQ(grid.SetUp(0, 3, 80, 80, area), -1);
    EXPECT_EQ(grid.m_Cells.m_Height, 0);
    EXPECT_EQ(grid.m_rcArea.left, 0);
    EXPECT_EQ(grid.m_rcArea.bottom, 0);
    EXPECT_EQ(grid.m_CellWidth, 0);
    EXPECT_EQ(grid.m_CellHeight, 0);
}

} // namespace
