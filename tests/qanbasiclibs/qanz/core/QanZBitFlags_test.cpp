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

TEST(QanZBitFlags, OwnedSetsAllocateCopyAndCompare)
{
    QanZBitFlags set;
    EXPECT_EQ(set.Alloc(0), QanZBitFlags::kErrAlloc);
    EXPECT_EQ(set.Count, 0);
    ASSERT_EQ(set.Alloc(70), 0);
    EXPECT_EQ(set.Words, 3);
    set.Set(3);
    set.Set(69);
    set.Set(70);  // out of range: ignored
    EXPECT_TRUE(set.Get(69));
    EXPECT_FALSE(set.Get(70));
    EXPECT_EQ(set.CountSet(), 2);
    EXPECT_EQ(set.FindNext(4, true, -1), 69);

    // A copy of a set over the caller's words owns words of its own.
    uint32_t words[1] = {0x5u};
    QanZBitFlags borrowed;
    borrowed.Count = 3;
    borrowed.Words = 1;
    borrowed.Bits = words;
    QanZBitFlags copy(borrowed);
    EXPECT_NE(copy.Bits, words);
    EXPECT_TRUE(copy.IsEqual(borrowed));
    words[0] = 0;
    EXPECT_FALSE(copy.IsEqual(borrowed));
    copy = set;
    EXPECT_TRUE(copy.IsEqual(set));
}
