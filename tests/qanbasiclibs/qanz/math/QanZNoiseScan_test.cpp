#include "qanbasiclibs/qanz/math/QanZNoiseScan.h"

#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <vector>

#include "qanbasiclibs/qanz/colour/QanZColorLCC.h"
#include "qanbasiclibs/qanz/math/QanZNoiseCalc.h"

namespace {

const uint16_t kWhite[3] = {4095, 4095, 4095};
const int32_t kBlack[4] = {64, 64, 64, 64};

// A Bayer mosaic whose level rises linearly down the rows, with normal noise of
// the model's sigma at each level.
std::vector<std::vector<uint16_t>> Mosaic(int32_t width, int32_t height, const QanZNoiseCalc& model, uint32_t seed)
{
    std::mt19937 rng(seed);
    std::vector<std::vector<uint16_t>> rows(static_cast<size_t>(height), std::vector<uint16_t>(static_cast<size_t>(width)));
    for (int32_t y = 0; y < height; ++y) {
        const double level = 100.0 + 3000.0 * y / height;
        std::normal_distribution<double> noise(0.0, model.Sigma(level));
        for (int32_t x = 0; x < width; ++x)
            rows[static_cast<size_t>(y)][static_cast<size_t>(x)] =
                static_cast<uint16_t>(std::clamp(std::lround(64 + level + noise(rng)), 0L, 4095L));
    }
    return rows;
}

} // namespace

TEST(QanZNoiseScan, TablesOfTheWhiteLevel)
{
    QanZNoiseScan scan;
    ASSERT_EQ(scan.Open(16, 2, kWhite, kBlack, 7, nullptr, 0), 0);
    EXPECT_EQ(scan.GetWhiteLevel(), 4095);
    EXPECT_EQ(scan.GetSaturationThreshold(), 3685);
    ASSERT_EQ(scan.GetFlatTable().GetValidCount(), 128);
    EXPECT_EQ(scan.GetFlatTable().m_Data[7], 0);
    EXPECT_EQ(scan.GetFlatTable().m_Data[8], 1);
    EXPECT_EQ(scan.GetFlatTable().m_Data[127], 15);
    const QanZBufferINT16U& level = scan.GetLevelTable();
    ASSERT_EQ(level.GetValidCount(), 4096);
    EXPECT_EQ(level.m_Data[0], 0);
    EXPECT_EQ(level.m_Data[2], 0);
    EXPECT_EQ(level.m_Data[10], 1);
    EXPECT_EQ(level.m_Data[100], 12);
    EXPECT_EQ(level.m_Data[1000], 57);
    EXPECT_EQ(level.m_Data[4095], 127);
    EXPECT_EQ(scan.GetPlane(3).GetHeight(), 0);
    EXPECT_EQ(scan.GetPlane(1).GetHeight(), 128);
}

TEST(QanZNoiseScan, WindowSitesAndRefusals)
{
    QanZNoiseScan scan;
    ASSERT_EQ(scan.Open(8, 2, kWhite, kBlack, 7, nullptr, 0), 0);
    std::vector<uint16_t> line(8, 1000);
    for (int32_t i = 0; i < 4; ++i)
        ASSERT_EQ(scan.ScanLineBayer(line.data()), 0);
    auto total = [&](int32_t p) {
        int64_t n = 0;
        for (int32_t r = 0; r < 128; ++r)
            for (int32_t c = 0; c < 16; ++c)
                n += scan.GetPlane(p).GetRow(r)[c].m_Count;
        return n;
    };
    EXPECT_EQ(total(0) + total(1), 0) << "the first four lines only fill the window";
    ASSERT_EQ(scan.ScanLineBayer(line.data()), 0);
    // Row 2, phase 0: cross sites at x = 2, 4 (6 would read x = 8) and diagonal
    // ones at 3, 5 (7 would read x = 8).
    EXPECT_EQ(total(0), 2);
    EXPECT_EQ(total(1), 2);
    ASSERT_EQ(scan.ScanLineBayer(line.data()), 0);
    EXPECT_EQ(total(2), 2) << "row 3 has phase 2: cross sites at 3, 5";
    EXPECT_EQ(total(1), 2 + 3) << "and greens at 2, 4, 6";
    const QanZNoiseScanElement& cell = scan.GetPlane(0).GetRow(scan.GetLevelTable().m_Data[1000])[0];
    EXPECT_EQ(cell.m_LevelSum, 2 * (1000 - 64));
    EXPECT_EQ(cell.m_DevSqSum, 0);

    // A saturated neighbour or a rough neighbourhood keeps the site out; the
    // centre value itself may be saturated.
    std::vector<uint16_t> hot = line;
    hot[3] = 4000;
    auto all = [&]() { return total(0) + total(1) + total(2); };
    int64_t before = all();
    ASSERT_EQ(scan.ScanLineBayer(hot.data()), 0);
    EXPECT_EQ(all() - before, 4) << "row 4 reads x = 3 of its newest line nowhere";
    before = all();
    ASSERT_EQ(scan.ScanLineBayer(line.data()), 0);
    EXPECT_EQ(all() - before, 2) << "row 5: only the green at 6 and the cross site at 5 avoid it";
    std::vector<uint16_t> rough = line;
    rough[4] = 1000 + 128;
    for (int32_t i = 0; i < 2; ++i)
        ASSERT_EQ(scan.ScanLineBayer(line.data()), 0);
    before = all();
    ASSERT_EQ(scan.ScanLineBayer(rough.data()), 0);
    ASSERT_EQ(scan.ScanLineBayer(line.data()), 0);
    // Row 8 loses the cross site at 4 (its lower same-colour neighbour); row 9 the
    // green at 4 and both cross sites, whose diagonals touch it.
    EXPECT_EQ(all() - before, 3 + 2) << "a difference of 16 ceil(W / 512) is not flat";
    rough[4] = 1000 + 127;
    for (int32_t i = 0; i < 3; ++i)
        ASSERT_EQ(scan.ScanLineBayer(line.data()), 0);
    before = all();
    ASSERT_EQ(scan.ScanLineBayer(rough.data()), 0);
    ASSERT_EQ(scan.ScanLineBayer(line.data()), 0);
    EXPECT_EQ(all() - before, 4 + 5) << "one less is";

    EXPECT_EQ(scan.ScanLineBayer(nullptr), -1);
    QanZNoiseScan bad;
    ASSERT_EQ(bad.Open(8, 2, kWhite, kBlack, 7, nullptr, 256), 0);
    for (int32_t i = 0; i < 4; ++i)
        ASSERT_EQ(bad.ScanLineBayer(line.data()), 0);
    EXPECT_EQ(bad.ScanLineBayer(line.data()), -1) << "a six-by-six arrangement";
    QanZNoiseScan none;
    ASSERT_EQ(none.Open(8, 2, kWhite, kBlack, 7, nullptr, -1), 0);
    for (int32_t i = 0; i < 4; ++i)
        ASSERT_EQ(none.ScanLineBayer(line.data()), 0);
    EXPECT_EQ(none.ScanLineBayer(line.data()), -1);
    EXPECT_EQ(none.MakeResult(), -1) << "no points anywhere";
    QanZNoiseScanResult r;
    EXPECT_EQ(none.GetResult(&r), -1);
    QanZNoiseScan wide;
    ASSERT_EQ(wide.Open(8, 4, kWhite, kBlack, 7, nullptr, 0), 0);
    EXPECT_EQ(wide.ScanLineBayer(line.data()), -1) << "4-byte samples";
}

TEST(QanZNoiseScan, CurvesFollowTheNoiseOfASyntheticMosaic)
{
    QanZNoiseCalc model;
    const double nd = 0.002, ns = 0.02, white = 4095.0;
    ASSERT_EQ(model.Set(&nd, &ns, &white, 0), 0);
    const int32_t width = 256, height = 512;
    const auto rows = Mosaic(width, height, model, 3);
    QanZNoiseScan scan;
    ASSERT_EQ(scan.Open(width, 2, kWhite, kBlack, 7, nullptr, 0), 0);
    for (const auto& row : rows)
        ASSERT_EQ(scan.ScanLineBayer(row.data()), 0);
    ASSERT_EQ(scan.MakeResult(), 0);
    QanZNoiseScanResult result;
    ASSERT_EQ(scan.GetResult(&result), 0);
    EXPECT_EQ(result.m_Kind, 7);
    EXPECT_EQ(result.m_WhiteLevel, 4095);
    for (int32_t p = 0; p < 3; ++p) {
        const QanZCnvPolyLine& c = result.m_Curves[p];
        ASSERT_GE(c.GetCount(), 4) << p;
        for (int32_t i = 0; i < c.GetCount(); ++i) {
            const _QANZVECTOR2 pt = c.GetPoints()[i];
            // The deviation from a mean of four has up to 1.25 times the variance,
            // and the flatness selection pulls it back toward sigma.
            const double sigma = model.Sigma(pt.x);
            EXPECT_GT(pt.y, sigma * 0.95) << p << " at " << pt.x;
            EXPECT_LT(pt.y, sigma * 1.2) << p << " at " << pt.x;
        }
    }
    EXPECT_EQ(result.m_Curves[3].GetCount(), 0);
    EXPECT_EQ(scan.GetPlane(0).GetHeight(), 0) << "planes freed";
}

TEST(QanZNoiseScan, MakeNoiseCurveGrowsSquaresUntilTheMinimum)
{
    QanZNoiseScan::Plane plane;
    ASSERT_EQ(plane.Alloc(4, 3, false), 0);
    for (int32_t r = 0; r < 4; ++r)
        for (int32_t c = 0; c < 3; ++c)
            plane.GetRow(r)[c] = {0, 0, 0, 0, 0};
    // Row 0 alone has enough; rows 1..2 need a 2 x 2 square; row 3 has a few.
    plane.GetRow(0)[0] = {1000, 0, 400, 4, 0};
    plane.GetRow(1)[0] = {200, 0, 10, 1, 0};
    plane.GetRow(2)[0] = {200, 2, 10, 1, 0};
    plane.GetRow(1)[1] = {400, -2, 10, 2, 0};
    plane.GetRow(3)[2] = {9, 0, 0, 1, 0};
    QanZCnvPolyLine curve;
    ASSERT_EQ(QanZNoiseScan::MakeNoiseCurve(&curve, plane, 4), 0);
    ASSERT_EQ(curve.GetCount(), 2) << "row 3 alone is too few";
    EXPECT_DOUBLE_EQ(curve.GetPoints()[1].x, 250.0);
    EXPECT_DOUBLE_EQ(curve.GetPoints()[1].y, std::sqrt((4.0 * 400) / (3.0 * 4)));
    EXPECT_DOUBLE_EQ(curve.GetPoints()[0].x, 200.0) << "rows 1 and 2 pooled, sorted first";
    EXPECT_DOUBLE_EQ(curve.GetPoints()[0].y, std::sqrt((4.0 * 30 - 0) / (3.0 * 4)));
    EXPECT_EQ(QanZNoiseScan::MakeNoiseCurve(nullptr, plane, 4), -1);
    EXPECT_EQ(QanZNoiseScan::MakeNoiseCurve(&curve, plane, 100), -1);
}

TEST(QanZNoiseScan, PlanesWithoutFlatSitesKeepTheOthersCurves)
{
    // Plane 0 collected too few samples: its curve fails, planes 1 and 2 keep
    // theirs, and the first failure is the result.
    QanZNoiseScan scan;
    ASSERT_EQ(scan.Open(16, 2, kWhite, kBlack, 7, nullptr, 0), 0);
    for (int32_t p = 1; p < 3; ++p)
        for (int32_t r = 10; r < 13; ++r)
            scan.GetPlane(p).GetRow(r)[0] = {2000 * 100LL * r, 0, 2000 * 25LL, 2000, 0};
    scan.GetPlane(0).GetRow(5)[3] = {1000, 0, 100, 10, 0};
    EXPECT_EQ(scan.MakeResult(), -1);
    EXPECT_EQ(scan.Result().m_Curves[0].GetCount(), 0);
    ASSERT_EQ(scan.Result().m_Curves[1].GetCount(), 3);
    EXPECT_EQ(scan.Result().m_Curves[2].GetCount(), 3);
    EXPECT_DOUBLE_EQ(scan.Result().m_Curves[2].GetPoints()[2].x, 1200.0);
    EXPECT_NEAR(scan.Result().m_Curves[1].GetPoints()[0].y, std::sqrt(2000.0 * 25 * 2000 / (1999.0 * 2000)), 1e-12);
    QanZNoiseScanResult out;
    ASSERT_EQ(scan.GetResult(&out), 0);
    EXPECT_EQ(out.m_Curves[2].GetCount(), 3);
    EXPECT_EQ(scan.GetResult(nullptr), 0);
}

TEST(QanZNoiseScan, LuminanceModeUsesPlaneThreeOnly)
{
    QanZColorLCC lcc;
    ASSERT_EQ(lcc.SetParam(nullptr, 0, nullptr, nullptr, 1.0, 1.0, nullptr, nullptr), 0);
    QanZNoiseScan scan;
    ASSERT_EQ(scan.Open(8, 2, kWhite, kBlack, 7, &lcc, 0), 0);
    EXPECT_EQ(scan.GetWhiteLevel(), static_cast<int32_t>((16384u * 4095u + 8192u) >> 14));
    EXPECT_EQ(scan.GetPlane(3).GetHeight(), 128);
    EXPECT_EQ(scan.GetPlane(0).GetHeight(), 0);
    std::vector<uint16_t> line(8, 1000);
    for (int32_t i = 0; i < 6; ++i)
        ASSERT_EQ(scan.ScanLineBayer(line.data()), 0);
    EXPECT_EQ(scan.MakeResult(), -1) << "nothing fills plane 3";
}
