#include "qanbasiclibs/qany/storage/QanZRangeList.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <utility>
#include <vector>

namespace {

using Range = QanZRange<int64_t>;

std::vector<std::pair<int64_t, int64_t>> Ranges(QanZRangeList<int64_t>& list)
{
    std::vector<std::pair<int64_t, int64_t>> out;
    for (int32_t i = 0; i < list.GetCount(); ++i) {
        const Range r = list.GetAt(i);
        out.emplace_back(r.m_Start, r.m_End);
    }
    return out;
}

TEST(QanZRangeList, Subtract)
{
    using Pairs = std::vector<std::pair<int64_t, int64_t>>;
    const struct {
        const char* name;
        Range subtracted;
        Pairs left;
        std::pair<int64_t, int64_t> bounds;
    } cases[] = {
        {"a hole in the middle", Range(120, 150), {{100, 120}, {150, 200}}, {100, 200}},
        {"all of it", Range(50, 250), {}, {0, 0}},
        {"touching at the end", Range(200, 300), {{100, 200}}, {100, 200}},
        {"touching at the start", Range(0, 100), {{100, 200}}, {100, 200}},
        {"the front", Range(50, 130), {{130, 200}}, {130, 200}},
        {"the back", Range(180, 400), {{100, 180}}, {100, 180}},
        {"an empty range", Range(7, 3), {{100, 200}}, {100, 200}},
    };
    for (const auto& c : cases) {
        QanZRangeList<int64_t> list;
        ASSERT_TRUE(list.InsBottom(Range(100, 200)));
        list.Subtract(c.subtracted);
        EXPECT_EQ(Ranges(list), c.left) << c.name;
        const Range b = list.GetBounds();
        EXPECT_EQ(std::make_pair(b.m_Start, b.m_End), c.bounds) << c.name;
    }
}

TEST(QanZRangeList, KeepsTheOrderOverSeveralRanges)
{
    QanZRangeList<int64_t> list;
    list.InsBottom(Range(0, 10));
    list.InsBottom(Range(20, 30));
    list.InsBottom(Range(40, 50));
    list.Subtract(Range(5, 45));
    EXPECT_EQ(Ranges(list), (std::vector<std::pair<int64_t, int64_t>>{{0, 5}, {45, 50}}));
    const Range top = list.PopTop();
    EXPECT_EQ(top.m_Start, 0);
    EXPECT_EQ(list.GetCount(), 1);
    EXPECT_TRUE(Range(7, 3).IsEmpty());
    EXPECT_EQ(Range(7, 3).m_Start, 3);
    QanZRangeList<int64_t> empty;
    EXPECT_TRUE(empty.PopTop().IsEmpty());
    EXPECT_TRUE(empty.GetAt(3).IsEmpty());
}

} // namespace
