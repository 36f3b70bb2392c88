#include "qanbasiclibs/qanz/core/QanZBitMask.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <iterator>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

// A width x height mask with origin (ox, oy), all bits clear.
void Shape(QanZBitMask* m, int32_t width, int32_t height, int32_t ox, int32_t oy)
{
    m->m_Width = width;
    m->m_Height = height;
    m->m_OriginX = ox;
    m->m_OriginY = oy;
    m->m_Stride = (width + 7) / 8;
    uint8_t* bits = m->m_Bits.Alloc(m->m_Stride * height, true);
    ASSERT_NE(bits, nullptr);
    std::fill(bits, bits + m->m_Stride * height, uint8_t{0});
}

TEST(QanZBitMask, BitLayoutAndOrigin)
{
    QanZBitMask m;
    Shape(&m, 16, 3, 4, 2);
    m.m_Bits.m_Data[0] = 0x01;                // column 0 of row 0
    m.m_Bits.m_Data[m.m_Stride + 1] = 0x02;   // column 9 of row 1
    EXPECT_TRUE(m.Test(-4, -2));
    EXPECT_FALSE(m.Test(-3, -2));
    EXPECT_TRUE(m.Test(9 - 4, 1 - 2));
    EXPECT_FALSE(m.Test(8 - 4, 1 - 2));
}

TEST(QanZBitMask, TestOutsideTheMaskIsClear)
{
    QanZBitMask m;
    Shape(&m, 10, 2, 0, 0);
    std::fill(m.m_Bits.m_Data, m.m_Bits.m_Data + m.m_Bits.m_Count, uint8_t{0xFF});
    struct Case {
        int32_t x, y;
        bool set;
    } cases[] = {
        {0, 0, true},   {9, 1, true},           {10, 0, false},        {-1, 0, false},
        {0, 2, false},  {0, -1, false},         {INT32_MAX, 0, false}, {INT32_MIN, INT32_MIN, false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(m.Test(c.x, c.y), c.set) << c.x << "," << c.y;

    // Fields that promise more rows than the buffer holds read as clear.
    m.m_Height = 50;
    EXPECT_FALSE(m.Test(0, 40));
    QanZBitMask empty;
    EXPECT_FALSE(empty.Test(0, 0));
}

TEST(QanZBitMask, CopyAndEquality)
{
    QanZBitMask a;
    Shape(&a, 12, 4, 3, 1);
    a.m_Bits.m_Data[3] = 0x5A;
    QanZBitMask b;
    EXPECT_FALSE(b.IsEqual(a));
    EXPECT_EQ(b.Copy(a), 0);
    EXPECT_TRUE(b.IsEqual(a));
    EXPECT_NE(b.m_Bits.m_Data, a.m_Bits.m_Data);

    QanZBitMask shifted;
    EXPECT_EQ(shifted.Copy(a), 0);
    shifted.m_OriginX = 0; // same bits, other origin
    EXPECT_FALSE(shifted.IsEqual(a));
    b.m_Bits.m_Data[3] = 0x5B;
    EXPECT_FALSE(b.IsEqual(a));

    // Copying from an empty mask leaves the target as it was.
    QanZBitMask empty;
    QanZBitMask kept;
    EXPECT_EQ(kept.Copy(a), 0);
    EXPECT_EQ(kept.Copy(empty), 0);
    EXPECT_TRUE(kept.IsEqual(a));
    EXPECT_TRUE(empty.IsEqual(QanZBitMask()));
}

TEST(QanZXorChecksum, WordsOnly)
{
    const unsigned char twoWords[] = {1, 0, 0, 0, 2, 0, 0, 0};
    EXPECT_EQ(QanZXorChecksum(twoWords, 8), 3u);
    EXPECT_EQ(QanZXorChecksum(twoWords, 7), 1u); // only whole words count
    EXPECT_EQ(QanZXorChecksum(twoWords, 3), 0u);
    EXPECT_EQ(QanZXorChecksum(twoWords, -4), 0u);
    EXPECT_EQ(QanZXorChecksum(nullptr, 8), 0u);
    const uint32_t same[] = {0xDEADBEEF, 0xDEADBEEF};
    EXPECT_EQ(QanZXorChecksum(same, 8), 0u);
}

std::string ReadFile(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

class QanZBitMaskDump : public ::testing::Test {
protected:
    void SetUp() override
    {
        char dir[] = "/tmp/qanz_bitmask_XXXXXX";
        ASSERT_NE(mkdtemp(dir), nullptr);
        m_Dir = dir;
    }
    void TearDown() override
    {
        std::remove((m_Dir + "/mask.txt").c_str());
        std::remove((m_Dir + "/mask.rgb").c_str());
        rmdir(m_Dir.c_str());
    }
    std::string m_Dir;
};

TEST_F(QanZBitMaskDump, WritesHeaderAndRgbTriples)
{
    QanZBitMask m;
    Shape(&m, 4, 3, 1, 2);
    m.m_Bits.m_Data[0] = 0x08; // column 3 of row 0
    const std::string header = m_Dir + "/mask.txt";
    const std::string data = m_Dir + "/mask.rgb";
    // An older, longer file is replaced, not overwritten in part.
    {
        std::ofstream old(data, std::ios::binary);
        old << std::string(100, 'x');
    }
    ASSERT_EQ(m.DumpToFiles(header.c_str(), data.c_str(), false), 0);
    EXPECT_EQ(ReadFile(header), "4 3 0 0\r\n");

    const std::string W("\xFF\xFF\xFF", 3), R("\xFF\x00\x00", 3), K("\x00\x00\x00", 3);
    // Row 2 is the origin row, column 1 the origin column; the set bit wins.
    const std::string top = K + R + K + W;
    const std::string mid = K + R + K + K;
    const std::string cross = R + R + R + R;
    EXPECT_EQ(ReadFile(data), top + mid + cross);

    ASSERT_EQ(m.DumpToFiles(header.c_str(), data.c_str(), true), 0);
    EXPECT_EQ(ReadFile(data), cross + mid + top);
}

TEST_F(QanZBitMaskDump, ReportsUnwritableFiles)
{
    QanZBitMask m;
    Shape(&m, 2, 2, 0, 0);
    const std::string missingDir = m_Dir + "/no/such/dir";
    EXPECT_EQ(m.DumpToFiles((missingDir + "/h").c_str(), (m_Dir + "/mask.rgb").c_str(), false), -2);
    EXPECT_EQ(m.DumpToFiles((m_Dir + "/mask.txt").c_str(), (missingDir + "/d").c_str(), false), -3);
}

} // namespace
