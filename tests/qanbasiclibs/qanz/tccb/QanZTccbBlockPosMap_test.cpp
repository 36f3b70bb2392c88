#include "qanbasiclibs/qanz/tccb/QanZTccbBlockPosMap.h"

#include <gtest/gtest.h>

namespace {

TEST(QanZTccbBlockPosMap, FindsByNumberAndByPositionAndFollowsMerges)
{
    QanZTccbBlockPosMap map;
    EXPECT_EQ(map.FindPosition(3), -1);
    EXPECT_EQ(map.FindBlock(100), -1);
    for (int32_t i = 0; i < 3000; ++i)
        ASSERT_TRUE(map.AddPair(i, 1000 + 4 * i));
    EXPECT_EQ(map.FindPosition(2999), 1000 + 4 * 2999);
    EXPECT_EQ(map.FindBlock(1000 + 4 * 7), 7);

    // A merge that drops block 7 for block 9000 keeps position of 7's record.
    QanZIndexMap& asStore = map;
    EXPECT_EQ(asStore.Replace(7, 9000), 0);
    EXPECT_EQ(map.FindPosition(9000), 1000 + 4 * 7);
    EXPECT_EQ(map.FindPosition(7), -1);
    EXPECT_EQ(asStore.Replace(7, 1), -1);

    EXPECT_FALSE(map.AddPair(1, int64_t{1} << 31)) << "positions of 32-bit files only";
    EXPECT_FALSE(map.AddPair(-1, 5));
    EXPECT_FALSE(map.AddPair(1, -5));
}

} // namespace
