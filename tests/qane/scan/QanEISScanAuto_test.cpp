// The automatic scan and its cell statistics: weights, clip test, brightness
// bounds and bins, grid fitting and reduction, Bayer sums, wide sums.
#include "qane/scan/QanEISScanAuto.h"

#include <gtest/gtest.h>

#include <cmath>

#include "tests/qane/filter/FilterTestSupport.h"
#include "tests/qane/scan/ScanTestSupport.h"

namespace {

using develtest::MosaicSource;

std::unique_ptr<MosaicSource> Flat48(int32_t w, int32_t h, uint16_t b, uint16_t g, uint16_t r, uint16_t max = 4095)
{
    std::vector<uint16_t> d;
    for (int32_t i = 0; i < w * h; ++i) {
        d.push_back(b);
        d.push_back(g);
        d.push_back(r);
    }
    auto s = std::make_unique<MosaicSource>(w, h, d, QanEImageTypeDefine::PF_BGR48, 3);
    s->m_Max = {max, max, max, max};
    return s;
}

TEST(QanZHistScan, RangeBinsAndStatistics)
{
    QanZHistScan cell;
    EXPECT_EQ(cell.SetRange(5, 5, 64), -1);
    EXPECT_EQ(cell.SetRange(0, 9, 0), -1);
    EXPECT_EQ(cell.m_pBins, nullptr);
    ASSERT_EQ(cell.SetRange(0, 99, 64), 0);
    EXPECT_EQ(cell.BinOf(99), 64);
    EXPECT_EQ(cell.BinOf(100), 65);
    EXPECT_EQ(cell.BinOf(-1), 0);
    EXPECT_EQ(cell.BinOf(0), 1);

    // Values 0..9 in each of slots 0..2: variance of 0..9 is 9.1667.
    for (int32_t v = 0; v < 10; ++v)
        for (int s = 0; s < 3; ++s)
            cell.AddValue(s, v * 256);
    double sd[3];
    cell.GetStdDev(sd);
    EXPECT_NEAR(sd[0], std::sqrt(9.1666667) * 256, 1.0);

    // Wide sums: a 64 × 64 cell of 16-bit values passes 32 bits.
    QanZHistScan wide;
    for (int32_t i = 0; i < 4096; ++i)
        wide.AddValue(0, 65535 - (i & 1) * 1000);
    wide.AddValue(1, 0);
    wide.GetStdDev(sd);
    EXPECT_NEAR(sd[0], 500.06, 0.5) << "the squares would wrap in 32 bits";
}

TEST(QanZHistScan, BandMeanBrightMeansAndPercentile)
{
    QanZHistScan cell;
    ASSERT_EQ(cell.SetRange(0, 63, 64), 0);
    // Bin i + 1 holds i + 1 pixels of value (i, 2i, 3i).
    for (int32_t i = 0; i < 64; ++i)
        for (int32_t k = 0; k <= i; ++k) {
            QanZHistScanBin& bin = cell.m_pBins[cell.BinOf(i)];
            bin.sumB += i;
            bin.sumG += 2 * i;
            bin.sumR += 3 * i;
            ++bin.count;
            cell.AddValue(0, i);
            cell.AddValue(1, 2 * i);
            cell.AddValue(2, 3 * i);
        }
    int32_t mid[3];
    ASSERT_EQ(cell.GetBandMean(mid, 0, 100), 0);
    // Mean of i weighted by i + 1 over 0..63: 42.
    EXPECT_EQ(mid[0], 42);
    EXPECT_EQ(mid[2], 126);
    double b1[3], b2[3], b3[3];
    bool third = false;
    // 2080 pixels, 5 %: 104. Walking down from bin 63 (value 62, 63 pixels): the
    // first group takes bin 63 alone (63 + 62 > 104), the second bin 62 alone.
    ASSERT_EQ(cell.GetBrightMeans(5.0, b1, b2, b3, &third), 0);
    EXPECT_DOUBLE_EQ(b1[0], 62.0);
    EXPECT_DOUBLE_EQ(b2[0], 61.0);
    EXPECT_TRUE(third);
    EXPECT_DOUBLE_EQ(b3[0], 60.0);
    EXPECT_EQ(cell.GetPercentileBin(0), 0);
    EXPECT_EQ(cell.GetPercentileBin(100), 63);
    EXPECT_EQ(cell.GetPercentileBin(101), -1);
    cell.AddValue(0, 1);
    EXPECT_EQ(cell.GetBandMean(mid, 0, 100), -1) << "unequal counts";
}

TEST(QanEISScanAuto, WeightsBoundsAndClipTest)
{
    QanEISScanAuto scan;
    scan.SetWeights(1, 1, 1);
    EXPECT_EQ(scan.m_WeightB, 1365);
    EXPECT_EQ(scan.m_WeightR, 1365);
    EXPECT_EQ(scan.m_WeightG, 1366);

    // Three pixels in one column: luminance 4085 (bin 64), 4086 (entry 65) and one
    // with blue at its clip level (not counted anywhere).
    std::vector<uint16_t> d = {4085, 4085, 4085, 4086, 4086, 4086, 4095, 100, 100};
    MosaicSource src(1, 3, d, QanEImageTypeDefine::PF_BGR48, 3);
    src.m_Max = {4095, 4095, 4095, 4095};
    scan.SetSrc(&src);
    ASSERT_EQ(scan.DoScan(nullptr, nullptr), 0);
    QanEISScanAutoTmp* tmp = scan.m_spTmp.Get();
    ASSERT_NE(tmp, nullptr);
    const QanZRect& c = scan.m_rcCells;
    int32_t total = 0, bin64 = 0, bin65 = 0;
    for (int32_t y = c.top; y < c.bottom; ++y)
        for (int32_t x = c.left; x < c.right; ++x) {
            QanZHistScan& cell = tmp->Cell(x, y);
            EXPECT_EQ(cell.m_Min, 10);
            EXPECT_EQ(cell.m_Max, 4085);
            total += cell.m_Count[0];
            bin64 += cell.m_pBins[64].count;
            bin65 += cell.m_pBins[65].count;
        }
    EXPECT_EQ(total, 2);
    EXPECT_EQ(bin64, 1);
    EXPECT_EQ(bin65, 1);

    QanEISScanAuto low;
    low.m_ClipLevel[0] = low.m_ClipLevel[1] = low.m_ClipLevel[2] = 15;
    low.SetSrc(&src);
    EXPECT_EQ(low.DoScan(nullptr, nullptr), -1) << "upper bound below the lower";
}

TEST(QanEISScanAuto, GridsOfEverySizeAndTheirErrors)
{
    auto src = Flat48(100, 100, 1000, 2000, 1500);
    QanEISScanAuto scan;
    scan.SetSrc(src.get());
    QanZObjContainer<QanEISScanAutoResult> r;
    EXPECT_EQ(scan.GetResult(r, 5.0, 16), -1) << "no scan yet";
    ASSERT_EQ(scan.DoScan(nullptr, nullptr), 0);
    EXPECT_EQ(scan.GetResult(r, 5.0, 3), -1);
    EXPECT_EQ(scan.GetResult(r, 5.0, 161), -1);
    EXPECT_EQ(r.Get(), nullptr);

    ASSERT_EQ(scan.GetResult(r, 5.0, 160), 0);
    int32_t empty = 0, total = 0;
    for (int32_t y = r->m_CellRect.top; y < r->m_CellRect.bottom; ++y)
        for (int32_t x = r->m_CellRect.left; x < r->m_CellRect.right; ++x) {
            const QanEISScanAutoCell& cell = r->Cell(x, y);
            total += cell.m_Count[0];
            if (cell.m_Count[0] == 0) {
                ++empty;
                EXPECT_EQ(cell.m_bMidValid, 0);
                EXPECT_EQ(cell.m_bBrightValid, 0);
            } else {
                EXPECT_EQ(cell.m_MidMean[1], 2000);
            }
        }
    EXPECT_EQ(total, 100 * 100);
    EXPECT_GT(empty, 0) << "a scale of 1.58 leaves cells of the 160 grid empty";

    ASSERT_EQ(scan.GetResult(r, 5.0, 8), 0);
    EXPECT_EQ(r->m_CellRect.left, 0);
    EXPECT_EQ(r->m_CellRect.right, 8);
    EXPECT_EQ(r->m_CellRect.bottom, 8);
    total = 0;
    for (int32_t y = 0; y < 8; ++y)
        for (int32_t x = 0; x < 8; ++x) {
            total += r->Cell(x, y).m_Count[2];
            EXPECT_EQ(r->Cell(x, y).m_bMidValid, 1);
            EXPECT_DOUBLE_EQ(r->Cell(x, y).m_Bright1[2], 1500.0);
        }
    EXPECT_EQ(total, 100 * 100);
    EXPECT_EQ(r->m_ClipLevel[3], (1365 * 4095 + 1366 * 4095 + 1365 * 4095) / 4096);
    EXPECT_EQ(r->m_PixelFormat, QanEImageTypeDefine::PF_BGR48);
}

TEST(QanEISScanAuto, BayerSitesFillSumsButNoBins)
{
    // Phase 0: R G / G B.
    std::vector<uint16_t> d;
    for (int32_t y = 0; y < 8; ++y)
        for (int32_t x = 0; x < 7; ++x)
            d.push_back(static_cast<uint16_t>((y & 1) == 0 ? ((x & 1) == 0 ? 300 : 200) : ((x & 1) == 0 ? 210 : 100)));
    MosaicSource src(7, 8, d, QanEImageTypeDefine::PF_BAYER, 1, 0);
    src.m_Max = {4095, 4095, 4095, 4095};
    QanEISScanAuto scan;
    scan.SetSrc(&src);
    ASSERT_EQ(scan.DoScan(nullptr, nullptr), 0);
    QanZObjContainer<QanEISScanAutoResult> r;
    ASSERT_EQ(scan.GetResult(r, 5.0, 4), 0);
    int64_t sum[4] = {0, 0, 0, 0};
    int32_t count[4] = {0, 0, 0, 0};
    for (int32_t y = 0; y < 4; ++y)
        for (int32_t x = 0; x < 4; ++x)
            for (int s = 0; s < 4; ++s) {
                sum[s] += r->Cell(x, y).m_Sum[s];
                count[s] += r->Cell(x, y).m_Count[s];
                EXPECT_EQ(r->Cell(x, y).m_bMidValid, 0);
            }
    EXPECT_EQ(count[2], 4 * 4);  // red: rows 0, 2, 4, 6, columns 0, 2, 4, 6
    EXPECT_EQ(sum[2], 16 * 300);
    EXPECT_EQ(count[3], 4 * 3);  // green on red rows
    EXPECT_EQ(count[1], 4 * 4);  // green on blue rows
    EXPECT_EQ(count[0], 4 * 3);
    EXPECT_EQ(sum[0], 12 * 100);
    src.m_Pattern = 300;
    EXPECT_EQ(scan.DoScan(nullptr, nullptr), -1);
}

TEST(QanEISScanAuto, RunsOnADevelopedPhotograph)
{
    QAN_REQUIRE_JPEG48(image, "jpeg/camera/exif-samples/DSCN0010.jpg", 0, 0, 640, 480);
    auto src = filtertest::Source48(image);
    QanEISScanAuto scan;
    scan.SetSrc(src.get());
    ASSERT_EQ(scan.DoScan(nullptr, nullptr), 0);
    QanZObjContainer<QanEISScanAutoResult> r;
    ASSERT_EQ(scan.GetResult(r, 2.0, 16), 0);
    // The cells together hold every unclipped pixel with its colour sums.
    int64_t sumG = 0, direct = 0;
    int32_t count = 0, unclipped = 0;
    for (int32_t y = 0; y < 16; ++y)
        for (int32_t x = 0; x < 16; ++x) {
            sumG += r->Cell(x, y).m_Sum[1];
            count += r->Cell(x, y).m_Count[1];
        }
    for (int32_t y = 0; y < image.height; ++y)
        for (int32_t x = 0; x < image.width; ++x)
            if (image.At(x, y, 0) < 65535 && image.At(x, y, 1) < 65535 && image.At(x, y, 2) < 65535) {
                ++unclipped;
                direct += image.At(x, y, 1);
            }
    EXPECT_EQ(count, unclipped);
    EXPECT_EQ(sumG, direct);
}

} // namespace
