#include "qanbasiclibs/qanz/core/QanZBitArray.h"

#include <gtest/gtest.h>

#include "qanbasiclibs/qanz/core/QanZResultCodes.h"

TEST(QanZBitArray, ResizeClearsAndRefusesEmptyCounts)
{
    QanZBitArray bits;
    EXPECT_EQ(bits.Resize(0), kErrVmSetup);
    EXPECT_EQ(bits.Resize(-5), kErrVmSetup);
    ASSERT_EQ(bits.Resize(70), 0);
    EXPECT_EQ(bits.m_BitCount, 70);
    EXPECT_EQ(bits.m_WordCount, 3);
    bits.SetBit(69);
    ASSERT_EQ(bits.Resize(40), 0);
    EXPECT_EQ(bits.Find(0, true, -1), -1);
    bits.Free();
    EXPECT_EQ(bits.m_BitCount, 0);
    EXPECT_EQ(bits.m_WordCount, 0);
}

TEST(QanZBitArray, FindSearchesSetAndClearBitsWithinRange)
{
    QanZBitArray bits;
    ASSERT_EQ(bits.Resize(100), 0);
    for (int i = 0; i < 64; ++i)
        bits.SetBit(i);
    bits.SetBit(90);
    struct Case {
        const char* name;
        int from;
        bool set;
        int last;
        int expected;
    } cases[] = {
        {"first clear skips full words", 0, false, -1, 64},
        {"first set from start", 0, true, -1, 0},
        {"set inside a word", 5, true, -1, 5},
        {"set after a gap", 64, true, -1, 90},
        {"last bounds the search", 64, true, 89, -1},
        {"last beyond the array means all", 64, true, 1000, 90},
        {"clear after the last set bit", 90, false, -1, 91},
        {"from outside the array", 100, false, -1, -1},
        {"negative from", -1, true, -1, -1},
        {"last before from", 10, true, 5, -1},
    };
    for (const Case& c : cases)
        EXPECT_EQ(bits.Find(c.from, c.set, c.last), c.expected) << c.name;
}

TEST(QanZBitArray, SetSizeKeepsBitsAndNeverRevivesCutOnes)
{
    QanZBitArray bits;
    ASSERT_EQ(bits.Resize(40), 0);
    bits.SetBit(3);
    bits.SetBit(35);
    bits.SetBit(39);
    ASSERT_EQ(bits.SetSize(200), 0);
    EXPECT_TRUE(bits.GetBit(3));
    EXPECT_TRUE(bits.GetBit(39));
    EXPECT_EQ(bits.Find(40, true, -1), -1);
    // Shrinking keeps the words; growing again inside them must show clear bits.
    ASSERT_EQ(bits.SetSize(36), 0);
    EXPECT_EQ(bits.m_WordCount, 2);
    ASSERT_EQ(bits.SetSize(64), 0);
    EXPECT_TRUE(bits.GetBit(35));
    EXPECT_FALSE(bits.GetBit(39));
    EXPECT_EQ(bits.SetSize(-1), kErrVmSetup);
    EXPECT_EQ(bits.m_BitCount, 64);
}

TEST(QanZBitArray, AccessOutsideTheArrayIsIgnored)
{
    QanZBitArray bits;
    bits.SetBit(0);
    EXPECT_FALSE(bits.GetBit(0));
    ASSERT_EQ(bits.Resize(8), 0);
    bits.SetBit(8);
    bits.SetBit(-1);
    EXPECT_EQ(bits.Find(0, true, -1), -1);
}
