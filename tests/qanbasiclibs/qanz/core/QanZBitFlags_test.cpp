#include <gtest/gtest.h>

#include "qanbasiclibs/qanz/core/QanZBitFlags.h"

TEST(QanZBitFlags, FindNextAndCount)
{
    uint32_t words[2] = {0, 0};
    QanZBitFlags flags;
    flags.Count = 64;
    flags.Words = 2;
    flags.Bits = words;
    EXPECT_EQ(flags.FindNext(0, true, -1), -1);
    EXPECT_EQ(flags.CountSet(), 0);
    words[1] = 1u << 8;  // bit 40
    EXPECT_EQ(flags.FindNext(0, true, -1), 40);
    EXPECT_EQ(flags.FindNext(0, true, 39), -1);
    EXPECT_EQ(flags.FindNext(64, true, -1), -1);
    EXPECT_EQ(flags.FindNext(-1, true, -1), -1);
    words[0] = 0xFFFFFFFFu;
    words[1] = 0;
    EXPECT_EQ(flags.FindNext(5, false, -1), 32);
    words[0] = 1u | (1u << 31);
    words[1] = 1u;
    EXPECT_EQ(flags.CountSet(), 3);
    flags.Count = 40;  // bits past Count are not counted
    words[1] = 1u | (1u << 9);
    EXPECT_EQ(flags.CountSet(), 3);
    flags.Count = 0;
    EXPECT_EQ(flags.CountSet(), -1);
}
