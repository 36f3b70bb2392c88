#include "qanbasiclibs/qanz/math/QanZPixelDefects.h"

#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <set>
#include <vector>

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

namespace {

// Five lines of a width-sample window filled with value, rows y-2..y+2.
struct Window {
    explicit Window(int32_t width, uint16_t value) : rows(5, std::vector<uint16_t>(static_cast<size_t>(width), value))
    {
        for (int32_t i = 0; i < 5; ++i)
            lines[i] = rows[static_cast<size_t>(i)].data();
    }
    std::vector<std::vector<uint16_t>> rows;
    const uint16_t* lines[5];
};

} // namespace

TEST(QanZPixelDefects, CreateAddSortAndRowQueries)
{
    QanZPixelDefects d;
    EXPECT_EQ(d.Create(65536, 10, 8), -1);
    EXPECT_EQ(d.m_Capacity, 0);
    EXPECT_EQ(d.Add(0, 0), -1);

    ASSERT_EQ(d.Create(9, 5, 3), 0);
    EXPECT_EQ(d.Add(5, 3), 0);
    EXPECT_EQ(d.Add(QanZPoint(2, 3)), 0);
    EXPECT_EQ(d.Add(10, 1), -1) << "outside the plane";
    EXPECT_EQ(d.GetRowCount(3), -1) << "no table before Sort";
    EXPECT_FALSE(d.IsDefect(5, 3));
    EXPECT_EQ(d.Add(7, 1), 0);
    EXPECT_EQ(d.Add(8, 1), -1) << "beyond capacity";
    ASSERT_EQ(d.Sort(), 0);

    EXPECT_EQ(d.GetRowCount(3), 2);
    int32_t x[4] = {};
    ASSERT_EQ(d.GetRowX(3, x), 2);
    EXPECT_EQ(x[0], 2);
    EXPECT_EQ(x[1], 5);
    EXPECT_EQ(d.GetRowCount(2), 0);
    EXPECT_EQ(d.GetRowCount(6), -1);
    EXPECT_TRUE(d.IsDefect(7, 1));
    EXPECT_FALSE(d.IsDefect(6, 1));
    EXPECT_TRUE(d.IsDefect(-1, 0)) << "outside the plane";

    EXPECT_EQ(d.AddRect(QanZRect(0, 0, 0, 5)), 0) << "empty";
    EXPECT_EQ(d.m_Count, 3);
}

TEST(QanZPixelDefects, RandomListRoundTripsThroughSortAndCopy)
{
    std::mt19937 rng(7);
    QanZPixelDefects d;
    ASSERT_EQ(d.Create(99, 49, 400), 0);
    std::set<std::pair<int32_t, int32_t>> sites;
    while (sites.size() < 300) {
        const int32_t x = static_cast<int32_t>(rng() % 100);
        const int32_t y = static_cast<int32_t>(rng() % 50);
        if (sites.insert({y, x}).second) {
            ASSERT_EQ(d.Add(x, y), 0);
        }
    }
    ASSERT_EQ(d.AddRect(QanZRect(10, 60, 12, 61)), -1) << "rectangle off the plane";
    ASSERT_EQ(d.Sort(), 0);
    QanZPixelDefects copy(d);
    for (const QanZPixelDefects* list : {&d, &copy}) {
        std::set<std::pair<int32_t, int32_t>> back;
        int32_t x[100];
        for (int32_t y = 0; y <= 49; ++y) {
            const int32_t n = list->GetRowX(y, x);
            ASSERT_GE(n, 0);
            for (int32_t i = 0; i < n; ++i) {
                if (i > 0) {
                    EXPECT_LT(x[i - 1], x[i]);
                }
                back.insert({y, x[i]});
            }
        }
        EXPECT_EQ(back, sites);
        for (int32_t y = 0; y <= 49; ++y)
            for (int32_t xx = 0; xx <= 99; ++xx)
                ASSERT_EQ(list->IsDefect(xx, y), sites.count({y, xx}) == 1) << xx << "," << y;
    }
}

TEST(QanZPixelDefects, AverageAndCorrectRow)
{
    QanZPixelDefects d;
    ASSERT_EQ(d.Create(19, 19, 16), 0);
    ASSERT_EQ(d.Add(10, 10), 0);
    ASSERT_EQ(d.Sort(), 0);

    // The eight inner neighbours 10 x 7 and one 11: the truncated mean is 10.
    Window w(20, 10);
    w.rows[4][12] = 11;
    uint16_t out = 0;
    ASSERT_EQ(d.Average(&out, w.lines, 10, 0, 20, 10), 0);
    EXPECT_EQ(out, 10);

    std::vector<uint16_t> row(20, 500);
    ASSERT_EQ(d.CorrectRow(row.data(), w.lines, 0, 20, 10), 0);
    EXPECT_EQ(row[10], 10);
    EXPECT_EQ(row[9], 500);
    EXPECT_EQ(d.CorrectRow(row.data(), w.lines, 0, 20, 9), 1) << "a row without defects";
    EXPECT_EQ(d.CorrectRow(row.data(), w.lines, 0, 5, 10), 1) << "defect outside the lines";

    // A corner: only (2,0), (0,2) and (2,2) are usable inside the ring, so the
    // search goes on to (4,0) as the fourth sample.
    QanZPixelDefects corner;
    ASSERT_EQ(corner.Create(19, 19, 4), 0);
    ASSERT_EQ(corner.Add(0, 0), 0);
    ASSERT_EQ(corner.Sort(), 0);
    Window c(20, 0);
    c.rows[2][2] = 4;
    c.rows[4][0] = 8;
    c.rows[4][2] = 12;
    c.rows[2][4] = 100;
    c.rows[2][6] = 1000;
    ASSERT_EQ(corner.Average(&out, c.lines, 0, 0, 20, 0), 0);
    EXPECT_EQ(out, (4 + 8 + 12 + 100) / 4);
}

TEST(QanZPixelDefects, AverageStaysInsideTheCallersLines)
{
    // The plane is wide but the caller passes only 3 samples per line: columns
    // beyond them are not read, so the defect has no usable neighbour.
    QanZPixelDefects d;
    ASSERT_EQ(d.Create(99, 9, 4), 0);
    ASSERT_EQ(d.Add(51, 5), 0);
    ASSERT_EQ(d.Sort(), 0);
    Window w(3, 7);
    uint16_t out = 0;
    EXPECT_EQ(d.Average(&out, w.lines, 1, 50, 3, 5), 0) << "column 51 reads its vertical neighbours";
    EXPECT_EQ(out, 7);
    Window narrow(1, 7);
    EXPECT_EQ(d.Average(&out, narrow.lines, 0, 51, 1, 5), 0);
    std::vector<uint16_t> none(5, 0);
    const uint16_t* nulls[5] = {nullptr, nullptr, none.data(), nullptr, nullptr};
    EXPECT_EQ(d.Average(&out, nulls, 0, 51, 1, 5), -1) << "only the site itself";
}

TEST(QanZPixelDefects, FindPatternTakesTheSmallestDefectFreeScale)
{
    QanZPixelDefects d;
    ASSERT_EQ(d.Create(19, 19, 4), 0);
    ASSERT_EQ(d.Add(11, 10), 0);
    ASSERT_EQ(d.Sort(), 0);
    const _QANZPOINT pattern[2] = {{1, 0}, {-1, 0}};
    _QANZPOINT out[2] = {};
    ASSERT_EQ(d.FindPattern(5, 10, 5, out, pattern, 2, 2, -2, 2), 0) << "scale 1 hits (11,10)";
    EXPECT_EQ(out[0].x, 7);
    EXPECT_EQ(out[0].y, 2);
    EXPECT_EQ(out[1].x, 3);
    ASSERT_EQ(d.FindPattern(5, 10, 5, out, pattern, 2, 1, -2, 2), -1);
    EXPECT_EQ(d.FindPattern(5, 10, 5, out, nullptr, 2, 2, -2, 2), -1);
    const _QANZPOINT wide[1] = {{2, 0}};
    EXPECT_EQ(d.FindPattern(0, 5, 0, out, wide, 1, 2, -2, 2), 0);
    EXPECT_EQ(d.FindPattern(0, 5, 0, out, wide, 1, 2, -1, 1), -1) << "offset beyond the limits";
    EXPECT_EQ(d.FindPattern(0, 0, 0, out, pattern, 2, 2, -2, 2), -1) << "left of the plane";
}

TEST(QanZPixelDefects, ModesTablesAndBinomialKernel)
{
    QanZPixelDefects d;
    ASSERT_EQ(d.SetMode(3), 0);
    EXPECT_EQ(d.m_StepX, 2);
    EXPECT_EQ(d.m_KernelSum, 256);
    ASSERT_EQ(d.m_Kernel.GetHeight(), 5);
    EXPECT_EQ(d.m_Kernel.GetRow(2)[2], 36);
    EXPECT_EQ(d.m_Kernel.GetRow(0)[1], 4);
    const int32_t* table = d.m_CubeRootTable.m_Data;
    ASSERT_EQ(d.SetMode(3), 0);
    EXPECT_EQ(d.m_CubeRootTable.m_Data, table) << "the same mode again does nothing";
    ASSERT_EQ(d.m_CubeRootTable.GetValidCount(), 16384);
    for (int32_t i : {0, 1, 100, 8000, 16383}) {
        const double u = i / 16383.0;
        EXPECT_EQ(d.m_CubeRootTable.m_Data[i], static_cast<int32_t>(std::floor(std::cbrt(u) * 16383 + 0.5)));
        EXPECT_EQ(d.m_CubeTable.m_Data[i], static_cast<int32_t>(std::floor(u * u * u * 16383 + 0.5)));
    }
    EXPECT_EQ(d.m_CubeRootTable.m_Data[16383], 16383);

    EXPECT_EQ(QanZBinomial(4, 2), 6);
    EXPECT_EQ(QanZBinomial(3, 5), 0);
    EXPECT_EQ(QanZBinomial(-1, 0), 0);
    EXPECT_EQ(QanZBinomial(0, 0), 1);
    EXPECT_EQ(QanZBinomial(30, 15), 155117520);
    QanZBuffer2D<int64_t> k;
    int32_t sum = 0;
    EXPECT_EQ(QanZMakeBinomialKernel(k, sum, -1), -1);
    ASSERT_EQ(QanZMakeBinomialKernel(k, sum, 0), 0);
    EXPECT_EQ(sum, 1);
    EXPECT_EQ(QanZMakeBinomialKernel(k, sum, 8), -1) << "sum beyond the int range";
}
