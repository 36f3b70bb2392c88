// Automatic exposure on automatic-scan results: flat grey cells, limits, Bayer
// refusal, and a developed photograph.
#include "qane/scan/QanEAutoExposureCalc0.h"

#include <gtest/gtest.h>

#include <cmath>

#include "qane/scan/QanEISScanAuto.h"
#include "tests/qane/filter/FilterTestSupport.h"

namespace {

using develtest::MosaicSource;

QanZObjContainer<QanEISScanAutoResult> ScanFlat(uint16_t level, int32_t format = QanEImageTypeDefine::PF_BGR48)
{
    const int32_t samples = format == QanEImageTypeDefine::PF_BAYER ? 1 : 3;
    std::vector<uint16_t> d(static_cast<size_t>(64) * 64 * samples, level);
    MosaicSource src(64, 64, d, format, samples);
    src.m_Max = {4095, 4095, 4095, 4095};
    QanEISScanAuto scan;
    scan.SetSrc(&src);
    QanZObjContainer<QanEISScanAutoResult> r;
    EXPECT_EQ(scan.DoScan(nullptr, nullptr), 0);
    EXPECT_EQ(scan.GetResult(r, 5.0, 16), 0);
    return r;
}

TEST(QanEAutoExposureCalc0, FlatGreyMovesToTheTarget)
{
    for (uint16_t level : {1000, 300}) {
        auto r = ScanFlat(level);
        QanEAutoExposureCalc0 calc;
        double ev = 99;
        QanEAutoExposureDetail detail;
        ASSERT_EQ(calc.CalcAE(&ev, r.Get(), &detail, -10, 10, nullptr), 0);
        const double expected = -std::log2(level / (4095 * 0.13));
        EXPECT_NEAR(ev, expected, 1e-9) << level;
        EXPECT_EQ(detail.m_bFilled, 1);
    }
    // A grey 3.1 EV below the target lies below the histogram's range: its
    // highlight bin is empty, so the highlight candidates cap the correction at
    // log2(0.85 / 0.13).
    auto dark = ScanFlat(62);
    QanEAutoExposureCalc0 calc;
    double ev = 99;
    ASSERT_EQ(calc.CalcAE(&ev, dark.Get(), nullptr, -10, 10, nullptr), 0);
    EXPECT_NEAR(ev, std::log2(0.85 / 0.13), 1e-12);
}

TEST(QanEAutoExposureCalc0, LimitsBayerAndBadScales)
{
    auto r = ScanFlat(62);
    QanEAutoExposureCalc0 calc;
    double ev = 99;
    QanEAutoExposureDetail detail;
    ASSERT_EQ(calc.CalcAE(&ev, r.Get(), &detail, -2.0, 2.0, nullptr), 0);
    EXPECT_EQ(ev, 2.0);
    EXPECT_NEAR(detail.m_Correction, 2.709, 0.001);

    auto bayer = ScanFlat(500, QanEImageTypeDefine::PF_BAYER);
    ev = 99;
    EXPECT_EQ(calc.CalcAE(&ev, bayer.Get(), nullptr, -2, 2, nullptr), -1);
    EXPECT_EQ(ev, 99);

    r->m_RawGain = 0.0;
    EXPECT_EQ(calc.CalcAE(&ev, r.Get(), nullptr, -2, 2, nullptr), -1) << "no level scale";
    r->m_RawGain = 1.0;
    r->m_BlackLevel[1] = 5000;
    EXPECT_EQ(calc.CalcAE(&ev, r.Get(), nullptr, -2, 2, nullptr), -1) << "black above the maximum";
    EXPECT_EQ(ev, 99);
}

TEST(QanEAutoExposureCalc0, NoValidCellGivesNoCorrection)
{
    auto r = ScanFlat(500);
    for (int32_t i = 0; i < QanEISScanAutoResult::kGrid * QanEISScanAutoResult::kGrid; ++i)
        r->m_Cells[i].m_bMidValid = 0;
    QanEAutoExposureCalc0 calc;
    double ev = 99;
    ASSERT_EQ(calc.CalcAE(&ev, r.Get(), nullptr, -5, 5, nullptr), 0);
    EXPECT_EQ(ev, 0.0);
}

TEST(QanEAutoExposureCalc0, DevelopedPhotographGivesAModestCorrection)
{
    QAN_REQUIRE_JPEG48(image, "jpeg/camera/exif-samples/DSCN0010.jpg", 0, 0, 640, 480);
    auto src = filtertest::Source48(image);
    QanEISScanAuto scan;
    scan.SetSrc(src.get());
    ASSERT_EQ(scan.DoScan(nullptr, nullptr), 0);
    QanZObjContainer<QanEISScanAutoResult> r;
    ASSERT_EQ(scan.GetResult(r, 5.0, 32), 0);
    QanEAutoExposureCalc0 calc;
    double ev = 99;
    QanEAutoExposureDetail detail;
    ASSERT_EQ(calc.CalcAE(&ev, r.Get(), &detail, -3, 3, nullptr), 0);
    // A well exposed photograph needs less than two stops either way.
    EXPECT_LT(std::fabs(ev), 2.0);
}

} // namespace
