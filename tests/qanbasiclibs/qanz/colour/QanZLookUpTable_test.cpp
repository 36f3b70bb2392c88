#include "qanbasiclibs/qanz/colour/QanZLookUpTable.h"

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "qanbasiclibs/qanz/colour/QanZColorHSV.h"
#include "qanbasiclibs/qanz/formats/QanZFileFormat.h"
#include "qanbasiclibs/qanz/formats/QanZSkinWeight.h"

namespace {

uint32_t Pixel(uint8_t b0, uint8_t b1, uint8_t b2, uint8_t a)
{
    return uint32_t{b0} | (uint32_t{b1} << 8) | (uint32_t{b2} << 16) | (uint32_t{a} << 24);
}

uint8_t Entry(QanZLookUpTableSet& set, int table, int d, int s)
{
    return set.GetTable(table)->GetData()[d * 256 + s];
}

uint32_t Weight(QanZLookUpTableSet& set, int alpha)
{
    uint32_t w;
    std::memcpy(&w, set.GetTable(3)->GetData() + 4 * alpha, 4);
    return w;
}

std::string TempPath(const char* name)
{
    return (std::filesystem::temp_directory_path() / (std::string(name) + std::to_string(getpid()))).string();
}

} // namespace

TEST(QanZLookUpTable, OwnsBorrowsAndCompares)
{
    QanZLookUpTable a, b, c;
    EXPECT_FALSE(a.Allocate(0));
    EXPECT_FALSE(b.ShareFrom(a));
    ASSERT_TRUE(a.Allocate(4));
    std::memcpy(a.GetData(), "abcd", 4);
    EXPECT_TRUE(a.Reserve(4));
    ASSERT_TRUE(b.ShareFrom(a));
    EXPECT_FALSE(b.IsOwner());
    EXPECT_TRUE(b.IsEqual(a));
    c.CopyFrom(b);
    EXPECT_TRUE(c.IsOwner());
    EXPECT_NE(c.GetData(), a.GetData());
    EXPECT_TRUE(c.IsEqual(a));
    c.GetData()[0] = 'x';
    EXPECT_TRUE(c.IsDifferent(a));
    QanZLookUpTable empty;
    EXPECT_FALSE(empty.IsEqual(empty));
    uint8_t outside[2] = {1, 2};
    EXPECT_FALSE(c.AttachExternal(nullptr, 2));
    ASSERT_TRUE(c.AttachExternal(outside, 2));
    EXPECT_EQ(c.GetData(), outside);
    // A table copying from its own borrower keeps the bytes.
    a.CopyFrom(b);
    EXPECT_EQ(std::memcmp(a.GetData(), "abcd", 4), 0);
}

TEST(QanZLookUpTableSet, BlendFunctions)
{
    struct Case {
        int function, d, s, expected;
    } cases[] = {
        {2, 10, 200, 200}, {3, 255, 255, 255}, {3, 128, 128, 64},  {4, 100, 200, 222}, {5, 100, 200, 157},
        {5, 200, 200, 231}, {6, 255, 255, 255}, {6, 51, 0, 10},     {7, 50, 100, 39},   {8, 50, 100, 82},
        {8, 0, 255, 0},     {8, 1, 255, 255},   {9, 200, 100, 114}, {9, 254, 0, 0},     {9, 255, 0, 255},
        {9, 10, 100, 0},    {10, 30, 200, 30},  {11, 30, 200, 200}, {12, 30, 200, 170}, {13, 100, 50, 110},
        {14, 200, 100, 255}, {15, 50, 100, 0},  {15, 100, 50, 50},  {17, 50, 100, 127}, {17, 50, 0, 255},
        {19, 0xF0, 0x3C, 0xCC}, {25, 10, 77, 77},
    };
    for (const Case& c : cases)
        EXPECT_EQ(QanZLookUpTableSet::BlendFunction(c.function, c.d, c.s), c.expected)
            << "function " << c.function << " d " << c.d << " s " << c.s;
}

TEST(QanZLookUpTableSet, SetModeBuildsOneSharedTable)
{
    QanZLookUpTableSet set;
    EXPECT_EQ(set.GetLevel(), 0);
    ASSERT_TRUE(set.SetMode(0x1000));
    EXPECT_TRUE(set.GetTable(0)->IsEmpty());
    EXPECT_TRUE(set.GetTable(3)->IsEmpty());

    ASSERT_TRUE(set.SetMode(0x1003));
    EXPECT_EQ(Entry(set, 0, 255, 255), 255);
    EXPECT_EQ(Entry(set, 0, 128, 128), 64);
    EXPECT_EQ(set.GetTable(1)->GetData(), set.GetTable(0)->GetData());
    EXPECT_EQ(set.GetTable(2)->GetData(), set.GetTable(0)->GetData());
    EXPECT_EQ(Weight(set, 255), 8388735u);
    EXPECT_EQ(Weight(set, 0), 0u);
    EXPECT_EQ(set.GetSideTable(1)->GetData(), set.GetSideTable(0)->GetData());
    // The level becomes 0: curves at exponent 1, one step off where (i/n) n
    // truncates below i.
    EXPECT_EQ(set.GetSaturationCurve()[47], 46);
    EXPECT_EQ(set.GetSaturationCurve()[82], 82);
    EXPECT_EQ(set.GetValueCurve()[200], 200);
    EXPECT_EQ(set.GetLevel(), 0);

    EXPECT_TRUE(set.SetOpacity(128));
    EXPECT_EQ(Weight(set, 128), 64u * 32897u);
    EXPECT_TRUE(set.SetOpacityTable(1, 100, 200));
    EXPECT_EQ(Weight(set, 100), 0u);
    EXPECT_EQ(Weight(set, 101), 200u * 32897u);
}

TEST(QanZLookUpTableSet, SetModeTablesAppliesRowOpacityAndShares)
{
    QanZLookUpTableSet set;
    uint8_t rows[256];
    for (int d = 0; d < 256; ++d)
        rows[d] = static_cast<uint8_t>(d == 7 ? 0 : 255 - d / 2);
    uint8_t full[256];
    std::memset(full, 255, sizeof full);
    const uint8_t* side[3] = {full, nullptr, full};
    const uint8_t* same[3] = {rows, rows, rows};
    ASSERT_TRUE(set.SetModeTables(0x1003, side, same));
    for (int s = 0; s < 256; ++s)
        ASSERT_EQ(Entry(set, 0, 7, s), 7);
    EXPECT_EQ(Entry(set, 0, 200, 100), (100 * 200 / 255 * rows[200] + (255 - rows[200]) * 200) / 255);
    EXPECT_TRUE(set.GetSideTable(0)->IsEmpty());
    EXPECT_TRUE(set.GetTable(0)->IsOwner());
    EXPECT_EQ(set.GetTable(1)->GetData(), set.GetTable(0)->GetData());
    EXPECT_EQ(set.GetTable(2)->GetData(), set.GetTable(0)->GetData());
    EXPECT_EQ(set.GetRowOpacityTable(2)->GetData(), set.GetRowOpacityTable(0)->GetData());

    const uint8_t* differ[3] = {rows, nullptr, rows};
    ASSERT_TRUE(set.SetModeTables(0x1003, nullptr, differ));
    EXPECT_TRUE(set.GetTable(1)->IsOwner());
    EXPECT_EQ(Entry(set, 1, 7, 100), 7 * 100 / 255);
    EXPECT_EQ(set.GetTable(2)->GetData(), set.GetTable(0)->GetData());

    EXPECT_FALSE(set.SetModeTables(0x1801, nullptr, nullptr));
}

TEST(QanZLookUpTableSet, ReadsAndWritesTheStreamLayout)
{
    const std::string path = TempPath("qanz_lut_");
    QanZLookUpTableSet written;
    uint8_t rows[256];
    for (int d = 0; d < 256; ++d)
        rows[d] = static_cast<uint8_t>(d);
    const uint8_t* rowTables[3] = {nullptr, rows, nullptr};
    ASSERT_TRUE(written.SetModeTables(0x2004, nullptr, rowTables));
    {
        QanZFileFormat file;
        ASSERT_EQ(file.Create(path.c_str()), 0);
        ASSERT_EQ(file.BeginChunk(1, 2), 0);
        ASSERT_EQ(written.Write(&file), 0);
        ASSERT_EQ(file.EndChunk(), 0);
        // A second chunk with the skin-tone bit, a last one a byte short.
        QanZLookUpTableSet skin;
        skin.SetModeValue(0x1801);
        ASSERT_EQ(file.BeginChunk(1, 3), 0);
        ASSERT_EQ(skin.Write(&file), 0);
        ASSERT_EQ(file.EndChunk(), 0);
        std::vector<uint8_t> shortStream(QanZLookUpTableSet::kStreamBytes - 1, 255);
        ASSERT_EQ(file.BeginChunk(1, 4), 0);
        ASSERT_EQ(file.WriteChunkData(shortStream.data(), shortStream.size()), 0);
        ASSERT_EQ(file.EndChunk(), 0);
        ASSERT_EQ(file.Close(), 0);
    }
    QanZFileFormat file;
    ASSERT_EQ(file.Open(path.c_str()), 0);
    QanZLookUpTableSet read;
    ASSERT_EQ(file.NextChunk(nullptr, nullptr, nullptr), 0);
    ASSERT_EQ(read.Read(&file), 0);
    EXPECT_EQ(read.GetMode(), 0x2004);
    ASSERT_FALSE(read.GetRowOpacityTable(1)->IsEmpty());
    EXPECT_EQ(read.GetRowOpacityTable(1)->GetData()[9], 9);
    EXPECT_TRUE(read.GetTable(1)->IsEqual(*written.GetTable(1)));
    EXPECT_TRUE(read.GetTable(0)->IsEqual(*written.GetTable(0)));

    ASSERT_EQ(file.NextChunk(nullptr, nullptr, nullptr), 0);
    EXPECT_EQ(read.Read(&file), -1);
    EXPECT_EQ(read.GetMode(), 0x2004);
    ASSERT_EQ(file.NextChunk(nullptr, nullptr, nullptr), 0);
    EXPECT_EQ(read.Read(&file), -1);
    file.Close();
    std::filesystem::remove(path);
}

TEST(QanZLookUpTableSet, AssignKeepsTheSharing)
{
    QanZLookUpTableSet a;
    a.SetMode(0x1005);
    a.SetOpacity(77);
    a.m_RectRight = 10;
    a.m_HighThreshold[1] = 9;
    QanZLookUpTableSet b;
    b = a;
    EXPECT_EQ(b.GetMode(), 0x1005);
    EXPECT_TRUE(b.GetTable(0)->IsEqual(*a.GetTable(0)));
    EXPECT_NE(b.GetTable(0)->GetData(), a.GetTable(0)->GetData());
    EXPECT_EQ(b.GetTable(2)->GetData(), b.GetTable(0)->GetData());
    EXPECT_EQ(Weight(b, 255), 77u * 32897u);
    EXPECT_EQ(b.m_RectRight, 10);
    EXPECT_EQ(b.m_HighThreshold[1], 9);
}

TEST(QanZLookUpTableSet, FamiliesOnPixelsAndLines)
{
    QanZLookUpTableSet set;
    set.SetMode(0x1002);
    const uint32_t src = Pixel(10, 20, 30, 255);
    const uint32_t dst = Pixel(200, 150, 100, 40);
    uint32_t out;
    EXPECT_EQ(*set.BlendPixel(&out, src, dst), Pixel(10, 20, 30, 40));
    EXPECT_EQ(*set.BlendPixel(&out, Pixel(10, 20, 30, 0), dst), dst);
    set.SetOpacity(128);
    set.BlendPixel(&out, src, dst);
    EXPECT_EQ(out & 0xFF, (200u * (8388735u - 128u * 32897u) + 10u * 128u * 32897u) >> 23);

    // Family 0x6000, low threshold 0: a channel above its high threshold is
    // looked up inverted.
    set.SetMode(0x6002);
    set.SetOpacity(255);
    set.m_HighThreshold[2] = 25;
    uint32_t line[1] = {dst};
    ASSERT_TRUE(set.BlendLine(&src, line, 1, 0, 0));
    EXPECT_EQ(line[0], Pixel(10, 20, 225, 40));
    set.m_LowThreshold = 50;
    line[0] = dst;
    ASSERT_TRUE(set.BlendLine(&src, line, 1, 0, 0));
    EXPECT_EQ(line[0], Pixel(245, 235, 225, 40));

    // Family 0x7000 with the defaults blends like 0x1000.
    QanZLookUpTableSet warn;
    warn.SetMode(0x7003);
    QanZLookUpTableSet plain;
    plain.SetMode(0x1003);
    std::vector<uint32_t> sources, a, b;
    for (int i = 0; i < 64; ++i) {
        sources.push_back(Pixel(i * 4, 255 - i, i * 3, static_cast<uint8_t>(i * 4)));
        a.push_back(Pixel(i, i * 2, 255, 9));
    }
    b = a;
    ASSERT_TRUE(warn.BlendLine(sources.data(), a.data(), 64, 0, 0));
    ASSERT_TRUE(plain.BlendLine(sources.data(), b.data(), 64, 0, 0));
    EXPECT_EQ(a, b);
    // Highlight on any channel above its threshold, then the shadow rule.
    warn.m_HighThreshold[0] = 200;
    warn.m_LowThreshold = 5;
    warn.m_HighlightColor[0] = 1;
    warn.m_ShadowColor[0] = 2;
    uint32_t px[3] = {0, 0, 0};
    const uint32_t srcs[3] = {Pixel(201, 100, 100, 255), Pixel(100, 4, 100, 255), Pixel(100, 100, 100, 255)};
    ASSERT_TRUE(warn.BlendLine(srcs, px, 3, 0, 0));
    EXPECT_EQ(px[0], Pixel(1, 255, 255, 255));
    EXPECT_EQ(px[1], Pixel(2, 255, 255, 255));
    EXPECT_EQ(px[2], Pixel(0, 0, 0, 0)); // multiplied onto black

    QanZLookUpTableSet none;
    none.SetModeValue(0xB000);
    EXPECT_FALSE(none.BlendLine(srcs, px, 3, 0, 0));
}

TEST(QanZLookUpTableSet, RectangleRuleOfTheMaskFamilies)
{
    QanZLookUpTableSet set;
    set.SetModeValue(0x19000);
    set.m_RectLeft = 2;
    set.m_RectRight = 4;
    set.m_RectTop = 1;
    set.m_RectBottom = 2;
    ASSERT_TRUE(set.m_MapTable.Allocate(256));
    for (int i = 0; i < 256; ++i)
        set.m_MapTable.GetData()[i] = static_cast<uint8_t>(255 - i);
    const uint32_t src[6] = {Pixel(1, 2, 3, 0), Pixel(4, 5, 6, 0), Pixel(7, 8, 9, 0),
                             Pixel(10, 11, 12, 0), Pixel(13, 14, 15, 0), Pixel(16, 17, 18, 0)};
    uint32_t dst[6] = {};
    // A row outside: every pixel mapped, also the columns in the rectangle's range.
    ASSERT_TRUE(set.BlendLine(src, dst, 6, 0, 0));
    EXPECT_EQ(dst[2], Pixel(248, 247, 246, 0));
    // Inside: mapped left and right of it, copied within.
    ASSERT_TRUE(set.BlendLine(src, dst, 6, 0, 1));
    EXPECT_EQ(dst[1], Pixel(251, 250, 249, 0));
    EXPECT_EQ(dst[2], Pixel(7, 8, 9, 0));
    EXPECT_EQ(dst[3], Pixel(10, 11, 12, 0));
    EXPECT_EQ(dst[4], Pixel(242, 241, 240, 0));
    // The resampled form, step 2 from source pixel 0: columns 0 and 1 mapped.
    uint32_t scaled[3] = {};
    ASSERT_TRUE(set.BlendLineScaled(src, scaled, 3, 2, 1, 0, 0, 1));
    EXPECT_EQ(scaled[0], Pixel(254, 253, 252, 0));
    EXPECT_EQ(scaled[1], Pixel(248, 247, 246, 0));
    EXPECT_EQ(scaled[2], Pixel(13, 14, 15, 0));

    // Family 0x8000 with the low threshold: bit 7 inverts, alpha 0 is left.
    set.SetModeValue(0x18000);
    set.m_LowThreshold = 1;
    const uint32_t masks[2] = {Pixel(10, 20, 30, 0x80), Pixel(10, 20, 30, 0)};
    uint32_t out[2] = {Pixel(9, 9, 9, 9), Pixel(9, 9, 9, 9)};
    ASSERT_TRUE(set.BlendLine(masks, out, 2, 2, 1));
    EXPECT_EQ(out[0], Pixel(245, 235, 225, 9));
    EXPECT_EQ(out[1], Pixel(9, 9, 9, 9));
    // Other modes are not resampled.
    set.SetModeValue(0x1002);
    EXPECT_FALSE(set.BlendLineScaled(src, scaled, 3, 2, 1, 0, 0, 1));
}

TEST(QanZLookUpTableSet, OverCompositing)
{
    QanZLookUpTableSet set;
    set.SetMode(QanZLookUpTableSet::kModeOver1);
    set.SetOpacityTable(1, 255, 0); // every weight 0
    const uint32_t clear = Pixel(50, 60, 70, 0);
    uint32_t d[2] = {Pixel(1, 2, 3, 0), Pixel(1, 2, 3, 255)};
    const uint32_t s[2] = {clear, clear};
    ASSERT_TRUE(set.CompositeLine(s, d, 2));
    EXPECT_EQ(d[0], Pixel(1, 2, 3, 0));
    EXPECT_EQ(d[1], Pixel(1, 2, 3, 255));

    set.SetOpacity(255);
    std::vector<uint32_t> src, dst;
    for (int v = 0; v < 256; ++v) {
        src.push_back(Pixel(static_cast<uint8_t>(v), 0, 0, 255));
        dst.push_back(Pixel(99, 99, 99, static_cast<uint8_t>(v)));
    }
    ASSERT_TRUE(set.CompositeLine(src.data(), dst.data(), 256));
    for (int v = 0; v < 256; ++v) {
        EXPECT_EQ(dst[v] >> 24, 255u);
        EXPECT_EQ(dst[v] & 0xFF, (uint64_t(v) * 65025 * 33025) >> 31) << v;
    }
    EXPECT_EQ(dst[200] & 0xFF, 199u);
    EXPECT_FALSE(set.CompositeLine(nullptr, dst.data(), 1));
}

TEST(QanZLookUpTableSet, SkinToneDisplay)
{
    QanZLookUpTableSet set;
    set.SetMode(0x1801);
    const uint32_t before = Pixel(120, 150, 220, 7);
    uint32_t out;
    EXPECT_EQ(*set.BlendPixel(&out, 0, before), before); // level 0

    std::vector<uint8_t> map(kQanZSkinWeightMapBytes, 255);
    QanZSetSkinWeightMap(map.data());
    set.SetLevel(40);
    set.BlendPixel(&out, 0, before);
    uint8_t h, s, v;
    QanZCnvRGB2HSV8(120, 150, 220, &h, &s, &v);
    uint8_t expected[3];
    QanZColorHSV::HSV2RGB8(h, set.GetSaturationCurve()[s], set.GetValueCurve()[v], &expected[0], &expected[1],
                           &expected[2]);
    EXPECT_EQ(out, Pixel(expected[0], expected[1], expected[2], 7));
    EXPECT_NE(out, before);
    uint32_t line[1] = {before};
    ASSERT_TRUE(set.BlendLine(&line[0], line, 1, 0, 0));
    EXPECT_EQ(line[0], out);
    QanZSetSkinWeightMap(nullptr);
    EXPECT_EQ(*set.BlendPixel(&out, 0, before), before);
}

TEST(QanZColorHSV, RGB2HSV8Cases)
{
    struct Case {
        uint8_t b, g, r, h, s, v;
    } cases[] = {
        {0, 0, 255, 0, 255, 255},   {0, 255, 0, 85, 255, 255},  {255, 0, 0, 170, 255, 255},
        {0, 255, 255, 43, 255, 255}, {255, 255, 0, 128, 255, 255}, {255, 0, 255, 213, 255, 255},
        {77, 77, 77, 0, 0, 77},      {100, 50, 200, 241, 191, 200},
    };
    for (const Case& c : cases) {
        uint8_t h, s, v;
        EXPECT_EQ(QanZCnvRGB2HSV8(c.b, c.g, c.r, &h, &s, &v), &v);
        EXPECT_EQ(h, c.h) << int(c.b) << "," << int(c.g) << "," << int(c.r);
        EXPECT_EQ(s, c.s);
        EXPECT_EQ(v, c.v);
    }
}
