#include "qanbasiclibs/qanz/pixelcopy/QanZPixelCopyElm.h"

#include <gtest/gtest.h>

#include "tests/qanbasiclibs/qanz/pixelcopy/PixelCopyTestSupport.h"

namespace {

using namespace pixelcopytest;

TEST(QanZPixelCopyElmList, CanonicalOrder)
{
    struct Case {
        const char* name;
        std::vector<QanZPoint> in;
        std::vector<QanZPoint> sorted;
    };
    const Case cases[] = {
        {"block row before block column", {{100, 90}, {10, 5}}, {{10, 5}, {100, 90}}},
        {"block column before y", {{50, 0}, {40, 1}}, {{40, 1}, {50, 0}}},
        {"row-major inside a block", {{3, 2}, {1, 2}, {2, 1}}, {{2, 1}, {1, 2}, {3, 2}}},
        {"one element", {{7, 7}}, {{7, 7}}},
    };
    for (const Case& c : cases) {
        QanZPixelCopyElmList list;
        for (const QanZPoint& p : c.in)
            list.AddTail(QanZPixelCopyElm(p.x, p.y));
        ASSERT_EQ(list.Sort(), 0) << c.name;
        const std::vector<QanZPoint> got = Positions(list);
        ASSERT_EQ(got.size(), c.sorted.size()) << c.name;
        for (size_t i = 0; i < got.size(); ++i)
            EXPECT_TRUE(got[i].x == c.sorted[i].x && got[i].y == c.sorted[i].y) << c.name << " at " << i;
    }
}

TEST(QanZPixelCopyElmList, SortOrdersSourcesByXThenY)
{
    QanZPixelCopyElmList list;
    Fill(list, {{5, 5, {{9, 1, 1}, {3, 8, 2}, {3, 2, 3}}}});
    ASSERT_EQ(list.Sort(), 0);
    QanZPixelCopyElm* e = list.GetAt(0);
    ASSERT_NE(e, nullptr);
    const int32_t expected[3][3] = {{3, 2, 3}, {3, 8, 2}, {9, 1, 1}};
    for (int32_t k = 0; k < 3; ++k) {
        const Source* s = e->m_Sources.GetAt(k);
        ASSERT_NE(s, nullptr);
        EXPECT_EQ(s->x, expected[k][0]);
        EXPECT_EQ(s->y, expected[k][1]);
        EXPECT_EQ(s->weight, expected[k][2]);
    }
    EXPECT_EQ(e->m_Sources.GetAt(3), nullptr);
    EXPECT_EQ(list.GetAt(-1), nullptr);
    EXPECT_EQ(list.GetAt(1), nullptr);
}

TEST(QanZPixelCopyElmList, ScaleDownKeepsFirstOfAPositionAndMergesSources)
{
    QanZPixelCopyElmList list;
    Fill(list, {{4, 4, {{20, 20, 100}}}, {5, 5, {{30, 30, 200}}}, {10, 10, {{10, 10, 2000}, {11, 11, 2000}}}});
    ASSERT_EQ(list.ScaleDown(2), 0);
    ASSERT_EQ(list.GetCount(), 2);
    const QanZPixelCopyElm* first = list.GetAt(0);
    EXPECT_EQ(first->m_X, 2);
    EXPECT_EQ(first->m_Y, 2);
    ASSERT_EQ(first->m_Sources.GetCount(), 1) << "the dropped element's sources are not merged";
    const QanZPixelCopyElm* merged = list.GetAt(1);
    EXPECT_EQ(merged->m_X, 5);
    ASSERT_EQ(merged->m_Sources.GetCount(), 1);
    EXPECT_EQ(list.GetAt(1)->m_Sources.GetAt(0)->weight, 4000);

    // A merged weight past 16 bits saturates instead of changing sign.
    QanZPixelCopyElmList heavy;
    Fill(heavy, {{0, 0, {{2, 2, 20000}, {3, 3, 20000}}}});
    ASSERT_EQ(heavy.ScaleDown(2), 0);
    EXPECT_EQ(heavy.GetAt(0)->m_Sources.GetAt(0)->weight, 32767);

    QanZPixelCopyElmList one;
    Fill(one, {{9, 9, {}}});
    EXPECT_EQ(one.ScaleDown(1), -2);
    EXPECT_EQ(one.GetAt(0)->m_X, 9) << "a factor below 2 changes nothing";
}

} // namespace
