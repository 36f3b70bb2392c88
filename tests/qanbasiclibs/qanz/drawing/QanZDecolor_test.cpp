#include "qanbasiclibs/qanz/drawing/QanZDecolor.h"

#include <gtest/gtest.h>

#include <cstring>
#include <map>
#include <vector>

#include "qanbasiclibs/qanz/tccb/QanZTccb.h"
#include "qanbasiclibs/qanz/tccb/QanZTccbSection.h"
#include "tests/qanbasiclibs/qanz/tccb/TccbTestSupport.h"

namespace {

// The image the callbacks serve: 24 x 16 pixels of a few colours, and the
// indexes written.
struct Picture {
    static constexpr int32_t kWidth = 24;
    static constexpr int32_t kHeight = 16;
    uint8_t rgb[kHeight][kWidth][3];
    int32_t index[kHeight][kWidth];
    bool transparentAll = false;
};
Picture g_Picture;

int32_t ReadPicture(int32_t x, int32_t y, int32_t* r, int32_t* g, int32_t* b)
{
    *r = g_Picture.rgb[y][x][0];
    *g = g_Picture.rgb[y][x][1];
    *b = g_Picture.rgb[y][x][2];
    return g_Picture.transparentAll ? QanZDecolor::kTransparent : 7;
}

int32_t WritePicture(int32_t x, int32_t y, int32_t index)
{
    g_Picture.index[y][x] = index;
    return 0;
}

int32_t StopAtHalf(int32_t, int32_t percent)
{
    return percent >= 50 ? -5 : 0;
}

const uint8_t kColours[5][3] = {{255, 0, 0}, {0, 128, 0}, {20, 40, 250}, {200, 200, 200}, {0, 0, 0}};

void Paint()
{
    for (int32_t y = 0; y < Picture::kHeight; ++y)
        for (int32_t x = 0; x < Picture::kWidth; ++x)
            std::memcpy(g_Picture.rgb[y][x], kColours[(x / 5 + y / 4) % 5], 3);
    g_Picture.transparentAll = false;
}

TEST(QanZDecolor, FewColoursComeBackExactly)
{
    Paint();
    QanZDecolor d;
    ASSERT_EQ(d.PreScan(), 0);
    ASSERT_EQ(d.SetFunc(ReadPicture, WritePicture, nullptr), 0);
    ASSERT_EQ(d.ScanHist(Picture::kWidth, Picture::kHeight), 0);
    ASSERT_EQ(d.Scan(Picture::kWidth, Picture::kHeight), 0);
    ASSERT_EQ(d.Scan(Picture::kWidth, Picture::kHeight), 0);
    _QANZPIXEL32 palette[256];
    ASSERT_EQ(d.GetPalette(palette), 256);
    for (int32_t strength : {0, 90}) {
        d.SetParam(strength, 0, 0, 2);
        ASSERT_EQ(d.Decolor(Picture::kWidth, Picture::kHeight), 0);
        for (int32_t y = 0; y < Picture::kHeight; ++y)
            for (int32_t x = 0; x < Picture::kWidth; ++x) {
                const _QANZPIXEL32& p = palette[g_Picture.index[y][x]];
                const uint8_t* want = g_Picture.rgb[y][x];
                ASSERT_TRUE(p.R == want[0] && p.G == want[1] && p.B == want[2])
                    << "strength " << strength << " at " << x << "," << y;
            }
    }
}

TEST(QanZDecolor, ManyColoursReduceToAPalette)
{
    for (int32_t y = 0; y < Picture::kHeight; ++y)
        for (int32_t x = 0; x < Picture::kWidth; ++x) {
            g_Picture.rgb[y][x][0] = static_cast<uint8_t>(x * 11);
            g_Picture.rgb[y][x][1] = static_cast<uint8_t>(y * 16);
            g_Picture.rgb[y][x][2] = static_cast<uint8_t>((x * y) & 0xFF);
        }
    g_Picture.transparentAll = false;
    for (int32_t depth = 0; depth < 4; ++depth) {
        for (int32_t kernel = 0; kernel < 3; ++kernel) {
            QanZDecolor d;
            d.SetParam(80, 2, depth, kernel);
            d.PreScan();
            d.SetFunc(ReadPicture, WritePicture, nullptr);
            ASSERT_EQ(d.ScanHist(Picture::kWidth, Picture::kHeight), 0);
            ASSERT_EQ(d.Scan(Picture::kWidth, Picture::kHeight), 0);
            ASSERT_EQ(d.Decolor(Picture::kWidth, Picture::kHeight), 0);
            int32_t used = 0;
            for (int32_t i = 0; i < 256; ++i)
                used += d.GetEntry(i).state == QanZDecolor::DECOLOR_SCANNED;
            EXPECT_GT(used, 16);
            for (int32_t y = 0; y < Picture::kHeight; ++y)
                for (int32_t x = 0; x < Picture::kWidth; ++x) {
                    const uint8_t s = d.GetEntry(g_Picture.index[y][x]).state;
                    ASSERT_TRUE(s == QanZDecolor::DECOLOR_SCANNED || s == QanZDecolor::DECOLOR_MERGED);
                }
        }
    }
}

TEST(QanZDecolor, SettingsAndEdges)
{
    QanZDecolor d;
    EXPECT_EQ(d.ToLinear(0, 0), 0);
    EXPECT_EQ(d.ToLinear(0, 255), 4095);
    d.SetGamma(1.0, 1.0, 1.0, 100, 9000, 1000);
    EXPECT_EQ(d.GetLevels(0), 256);
    EXPECT_EQ(d.GetLevels(1), 4096);
    EXPECT_EQ(d.GetLevels(2), 1000);
    const _QANZPIXEL32 white{255, 255, 255, 0};
    EXPECT_EQ(d.SetPalette(256, &white, QanZDecolor::DECOLOR_FIXED), QanZDecolor::kErrIndex);
    EXPECT_EQ(d.SetPalette(3, &white, QanZDecolor::DECOLOR_SCANNED), QanZDecolor::kErrState);
    EXPECT_EQ(d.GetNearest(10, 10, 10), 0) << "no usable entry";
    EXPECT_EQ(d.ScanHist(4, 4), QanZDecolor::kErrNoCallback);
    EXPECT_EQ(d.Decolor(4, 4), QanZDecolor::kErrNoCallback);

    // A fixed colour is matched; a transparent entry serves transparent pixels.
    QanZDecolor t;
    const _QANZPIXEL32 grey{80, 80, 80, 0};
    t.SetPalette(0, &grey, QanZDecolor::DECOLOR_FIXED);
    t.SetPalette(7, nullptr, QanZDecolor::DECOLOR_TRANSPARENT);
    t.PreScan();
    Paint();
    g_Picture.transparentAll = true;
    t.SetFunc(ReadPicture, WritePicture, nullptr);
    ASSERT_EQ(t.ScanHist(Picture::kWidth, Picture::kHeight), 0);
    ASSERT_EQ(t.Scan(Picture::kWidth, Picture::kHeight), 0);
    for (int32_t i = 0; i < 256; ++i)
        EXPECT_NE(t.GetEntry(i).state, QanZDecolor::DECOLOR_SCANNED) << "transparent pixels make no colours";
    ASSERT_EQ(t.Decolor(Picture::kWidth, Picture::kHeight), 0);
    EXPECT_EQ(g_Picture.index[3][3], 7);
    EXPECT_EQ(t.GetNearest(t.ToLinear(0, 80), t.ToLinear(1, 80), t.ToLinear(2, 80)), 0);

    // A negative progress answer aborts the pass with that value.
    QanZDecolor s;
    s.PreScan();
    s.SetFunc2(ReadPicture, WritePicture, StopAtHalf);
    EXPECT_EQ(s.ScanHist(Picture::kWidth, Picture::kHeight), -5);
}

// --- The TCCB glue ---------------------------------------------------------------------

TEST(QanZTccbDecolor, QuantisesATccbIntoIndexes)
{
    tccbtest::Store store;
    QanZTccb* image = store.m_pSection->CreateTccb(4, nullptr, 0);
    QanZTccb* indexes = store.m_pSection->CreateTccb(1, nullptr, 0);
    Paint();
    for (int32_t y = 0; y < Picture::kHeight; ++y)
        for (int32_t x = 0; x < Picture::kWidth; ++x) {
            const uint8_t* c = g_Picture.rgb[y][x];
            const uint8_t pixel[4] = {c[2], c[1], c[0], 0};
            image->PutPixel(x, y, pixel);
        }
    const uint8_t zero = 0;
    indexes->FillRect(QanZRect(0, 0, Picture::kWidth, Picture::kHeight), &zero);

    QanZDecolor d;
    d.PreScan();
    d.SetParam(0, 0, 0, 2);
    EXPECT_EQ(image->DecolorScanHist(&d, nullptr, 0, 0, 0, -1, -1, 5), -10806);
    EXPECT_EQ(image->DecolorScanHist(&d, nullptr, 0, Picture::kWidth, 0, -1, -1, 3), -10807);
    ASSERT_EQ(image->DecolorScanHist(&d, nullptr, 0, 0, 0, -1, -1, 3), 0);
    ASSERT_EQ(image->DecolorScan(&d, nullptr, 0, 0, 0, -1, -1, 3), 0);
    ASSERT_EQ(indexes->Decolor(&d, image, nullptr, 3, 0, 0, 0, -1, -1, 0, 0, 0), 0);
    _QANZPIXEL32 palette[256];
    d.GetPalette(palette);
    for (int32_t y = 0; y < Picture::kHeight; ++y)
        for (int32_t x = 0; x < Picture::kWidth; ++x) {
            const _QANZPIXEL32& p = palette[tccbtest::Read(indexes, x, y)[0]];
            const uint8_t* c = g_Picture.rgb[y][x];
            ASSERT_TRUE(p.R == c[0] && p.G == c[1] && p.B == c[2]) << x << "," << y;
        }
    // The destination area must fit the destination image.
    EXPECT_EQ(indexes->Decolor(&d, image, nullptr, 3, 0, 0, 0, -1, -1, 0, 1, 0), -10807);
    // With four channels the transparency reader leaves out alpha-0 pixels.
    QanZDecolor t;
    t.PreScan();
    ASSERT_EQ(image->DecolorScanHist2(&t, nullptr, 0, 0, 0, -1, -1, 4, true), 0);
    ASSERT_EQ(image->DecolorScan2(&t, nullptr, 0, 0, 0, -1, -1, 4, true), 0);
    for (int32_t i = 0; i < 256; ++i)
        EXPECT_NE(t.GetEntry(i).state, QanZDecolor::DECOLOR_SCANNED);
}

} // namespace
