// The saturation scan: thresholds from the input's maximum, gains and black
// levels; one flag per 4 × 2 block; the map built once.
#include <gtest/gtest.h>

#include <functional>
#include <vector>

#include "qane/server/QanEISFilterScanSaturation.h"
#include "tests/qane/QaneTestSupport.h"

namespace {

using Mosaic = qanetest::FunctionSource;

uint8_t Cell(QanEISFilterScanSaturation& scan, int32_t x, int32_t y)
{
    uint8_t v = 99;
    EXPECT_EQ(scan.m_spSaturationMap->GetCell(x, y, &v), 0);
    return v;
}

void Configure(QanEISFilterScanSaturation& scan)
{
    scan.m_GainR = 2.0;
    scan.m_GainB = 1.0;
    scan.m_nBlackR = 100;
    scan.m_nBlackG = 10;
    scan.m_nBlackB = 0;
}

} // namespace

TEST(QanEISFilterScanSaturation, FlagsBlocksWhoseSitesReachTheirThresholds)
{
    // Arrangement 0: R G / G B. Thresholds R 2100, G 4010, B 4000. Block 0 is
    // saturated, block 1 has red one below, block 2 lies partly outside the image, its examined sites inside.
    Mosaic source({0, 0, 10, 5}, 17, [](int32_t x, int32_t y, int32_t) -> uint16_t {
        const bool red = (x & 1) == 0 && (y & 1) == 0;
        const bool blue = (x & 1) == 1 && (y & 1) == 1;
        if (red)
            return x == 4 ? 2099 : 2100;
        return blue ? 4000 : 4010;
    });
    QanEISFilterScanSaturation scan;
    ASSERT_EQ(scan.SetSrc(&source), 0);
    Configure(scan);
    const QanZRect area{0, 0, 10, 5};
    const auto rows = qanetest::ReadAll(scan, area);
    ASSERT_EQ(rows.size(), 10u * 5 * 2);
    EXPECT_EQ(scan.m_nThresholdR, 2100);
    EXPECT_EQ(scan.m_nThresholdG, 4010);
    ASSERT_NE(scan.m_spSaturationMap.Get(), nullptr);
    EXPECT_EQ(scan.m_spSaturationMap->GetCellsX(), 3);
    EXPECT_EQ(scan.m_spSaturationMap->GetCellsY(), 3);
    EXPECT_EQ(Cell(scan, 0, 0), 255);
    EXPECT_EQ(Cell(scan, 1, 0), 0);
    EXPECT_EQ(Cell(scan, 2, 0), 255); // only columns 8 and 9 are examined, both inside
    EXPECT_EQ(Cell(scan, 0, 2), 0);  // row 5 lies outside the image

    // The second open serves the cache and leaves the map alone.
    QanEBlendMapTccb* map = scan.m_spSaturationMap.Get();
    const int32_t delivered = source.m_RowsDelivered;
    EXPECT_EQ(qanetest::ReadAll(scan, area), rows);
    EXPECT_EQ(scan.m_spSaturationMap.Get(), map);
    EXPECT_EQ(source.m_RowsDelivered, delivered);
}

TEST(QanEISFilterScanSaturation, FortyEightBitRowsAndRefusals)
{
    Mosaic source({0, 0, 8, 4}, 48, [](int32_t x, int32_t, int32_t c) -> uint16_t {
        return x < 4 ? uint16_t(c == 2 ? 2100 : 4010) : uint16_t(100);
    });
    QanEISFilterScanSaturation scan;
    ASSERT_EQ(scan.SetSrc(&source), 0);
    Configure(scan);
    ASSERT_FALSE(qanetest::ReadAll(scan, {0, 0, 8, 4}).empty());
    EXPECT_EQ(Cell(scan, 0, 0), 255);
    EXPECT_EQ(Cell(scan, 1, 1), 0);

    // Gains never set would flag nothing: refused.
    QanEISFilterScanSaturation unset;
    unset.SetSrc(&source);
    int16_t result = 0;
    qanetest::ReadAll(unset, {0, 0, 8, 4}, &result);
    EXPECT_EQ(result, QanEImageServer::kErrOutOfRange);

    qanetest::TestSource bgr64({0, 0, 8, 4}, 64, 8);
    QanEISFilterScanSaturation other;
    EXPECT_EQ(other.SetSrc(&bgr64), -1);
    EXPECT_EQ(other.GetPixelFormat(), 64);
    EXPECT_EQ(other.SetSrc(nullptr), -1);
}
