// The scan-max stage: maximum per colour, clipping, dark shields, noise, the
// global caches shared by chains of one develop state, and the support routines.
#include "qane/scan/QanEISFilterScanMax.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <functional>
#include <random>
#include <thread>

#include "tests/qane/QaneTestSupport.h"

namespace {

constexpr int32_t PF_BAYER = QanEImageTypeDefine::PF_BAYER;
constexpr int32_t PF_BGR48 = QanEImageTypeDefine::PF_BGR48;

using Mosaic = qanetest::FunctionSource;

// Arrangement 0 (R G / G B) with one level per colour.
uint16_t Levels(int32_t x, int32_t y, uint16_t r, uint16_t g, uint16_t g2, uint16_t b)
{
    const int32_t phase = 2 * (y & 1) + (x & 1);
    return phase == 0 ? r : phase == 1 ? g : phase == 2 ? g2 : b;
}

int16_t OpenClose(QanEISFilterScanMax& stage, QanZProgress* progress = nullptr)
{
    const int16_t r = stage.OpenSequentialRead(nullptr, progress);
    if (r == 0)
        stage.CloseSequentialRead();
    return r;
}

TEST(QanEISFilterScanMax, BayerMaximumPerColourRaisesTheReportedMaximum)
{
    Mosaic src(QanZRect(0, 0, 40, 6), PF_BAYER, [](int32_t x, int32_t y, int32_t) {
        return Levels(x, y, 3000, 2000, 2100, 1000);
    });
    src.m_Max = {1000, 1000, 1000, 1000};
    QanEISFilterScanMax stage;
    ASSERT_EQ(stage.SetSrc(&src), 0);
    stage.m_bSRSensRequested = false;
    ASSERT_EQ(OpenClose(stage), 0);
    ASSERT_TRUE(stage.m_bScanMaxValid);
    EXPECT_EQ(stage.m_ScanMax[0], 1000);
    EXPECT_EQ(stage.m_ScanMax[1], 2000);
    EXPECT_EQ(stage.m_ScanMax[2], 3000);
    EXPECT_EQ(stage.m_ScanMax[3], 2100);
    const _QANZPIXEL64 m = stage.GetPixelMaxValue();
    EXPECT_EQ(m.B, 3000);
    EXPECT_EQ(m.G, 3000);
    EXPECT_EQ(m.A, 1000);

    stage.m_ScanMax[0] = 1000;
    stage.m_ScanMax[1] = 900;
    stage.m_ScanMax[2] = 950;
    stage.m_ScanMax[3] = 800;
    EXPECT_EQ(stage.GetPixelMaxValue().R, 1000);
    stage.m_MaxScale = 1.1;
    EXPECT_EQ(stage.GetPixelMaxValue().R, 1100);
    stage.m_MaxScale = 0.5;
    EXPECT_EQ(stage.GetPixelMaxValue().R, 1000) << "never below the inherited maximum";
    stage.m_ScanMax[0] = stage.m_ScanMax[1] = stage.m_ScanMax[2] = stage.m_ScanMax[3] = 3000;
    EXPECT_EQ(stage.GetPixelMaxValue().R, 2850) << "at least 95 % of the smallest level on Bayer data";
}

TEST(QanEISFilterScanMax, NarrowImagesAndForeignArrangementsGiveZero)
{
    for (int32_t pattern : {0, -1, 260}) {
        const int32_t width = pattern == 0 ? 8 : 30;
        Mosaic src(QanZRect(0, 0, width, 4), PF_BAYER, [](int32_t, int32_t, int32_t) { return uint16_t(500); });
        src.m_Pattern = pattern;
        QanEISFilterScanMax stage;
        stage.SetSrc(&src);
        ASSERT_EQ(OpenClose(stage), 0) << pattern;
        EXPECT_TRUE(stage.m_bScanMaxValid);
        for (uint16_t level : stage.m_ScanMax)
            EXPECT_EQ(level, 0) << pattern;
    }
}

TEST(QanEISFilterScanMax, LinesAreClippedPerChannel)
{
    // 48-bit: a green of 4500 under a green level of 5000 passes even though blue
    // clips at 4000.
    Mosaic src(QanZRect(0, 0, 12, 3), PF_BGR48, [](int32_t x, int32_t, int32_t c) {
        return uint16_t(c == 1 ? (x == 5 ? 6000 : 4500) : 4800);
    });
    src.m_Max = {4000, 5000, 4200, 65535};
    QanEISFilterScanMax stage;
    stage.SetSrc(&src);
    stage.m_bScanMaxRequested = false;
    const QanZRect area(0, 0, 12, 3);
    int16_t r = -9;
    std::vector<uint8_t> bytes = qanetest::ReadAll(stage, area, &r);
    ASSERT_EQ(r, 0);
    const uint16_t* p = reinterpret_cast<const uint16_t*>(bytes.data());
    EXPECT_EQ(p[0], 4000);
    EXPECT_EQ(p[1], 4500);
    EXPECT_EQ(p[2], 4200);
    EXPECT_EQ(p[5 * 3 + 1], 5000);
    EXPECT_FALSE(stage.m_bScanMaxValid) << "nothing wanted: a plain cached read";

    // Bayer: each site to its colour's level.
    Mosaic bayer(QanZRect(0, 0, 4, 2), PF_BAYER, [](int32_t, int32_t, int32_t) { return uint16_t(4100); });
    bayer.m_Max = {3000, 4000, 3500, 65535};
    QanEISFilterScanMax b;
    b.SetSrc(&bayer);
    b.m_bScanMaxRequested = false;
    bytes = qanetest::ReadAll(b, QanZRect(0, 0, 4, 2), &r);
    ASSERT_EQ(r, 0);
    p = reinterpret_cast<const uint16_t*>(bytes.data());
    EXPECT_EQ(p[0], 3500);  // red
    EXPECT_EQ(p[1], 4000);  // green
    EXPECT_EQ(p[4], 4000);  // green of the blue row
    EXPECT_EQ(p[7], 3000);  // blue
}

TEST(QanEISFilterScanMax, Rgb48MaximumIsTheGreenOne)
{
    Mosaic src(QanZRect(0, 0, 10, 4), PF_BGR48, [](int32_t x, int32_t, int32_t c) {
        return uint16_t(c == 1 ? 100 * x : 9999);
    });
    QanEISFilterScanMax stage;
    stage.SetSrc(&src);
    stage.m_bScanNoise = true;
    ASSERT_EQ(OpenClose(stage), 0);
    // Triples centred at 1, 4, 7: the best is min(600, 700, 800) = 600.
    for (uint16_t level : stage.m_ScanMax)
        EXPECT_EQ(level, 600);
    EXPECT_FALSE(stage.m_bScanNoiseValid);
}

class CancelNow : public QanZProgress {
public:
    bool IsCancelled() override { return true; }
};

TEST(QanEISFilterScanMax, CancelLeavesTheStageClosedAndUnlocked)
{
    Mosaic src(QanZRect(0, 0, 40, 40), PF_BAYER, [](int32_t, int32_t, int32_t) { return uint16_t(10); });
    QanEISFilterScanMax stage;
    stage.SetSrc(&src);
    CancelNow cancel;
    EXPECT_EQ(stage.OpenSequentialRead(nullptr, &cancel), 1);
    EXPECT_FALSE(stage.m_bScanMaxValid);
    std::thread other([&] { EXPECT_EQ(OpenClose(stage), 0); });
    other.join();
    EXPECT_TRUE(stage.m_bScanMaxValid);
    src.m_Format = 24;
    QanEISFilterScanMax wrong;
    wrong.SetSrc(&src);
    EXPECT_EQ(wrong.OpenSequentialRead(nullptr, nullptr), -1);
}

TEST(QanEISFilterScanMax, DarkShieldsPerColourAndTheirErrors)
{
    // Rows 0..3 of columns 0..7 are the dark shield: R 64, G 65, G2 66, B 63.
    Mosaic src(QanZRect(0, 0, 32, 8), PF_BAYER, [](int32_t x, int32_t y, int32_t) {
        return x < 8 && y < 4 ? Levels(x, y, 64, 65, 66, 63) : uint16_t(3000);
    });
    QanEISFilterScanMax stage;
    stage.SetSrc(&src);
    stage.m_DarkShieldRects.AddRect(QanZRect(0, 0, 8, 4));
    ASSERT_EQ(OpenClose(stage), 0);
    ASSERT_TRUE(stage.m_bDarkShieldValid);
    EXPECT_DOUBLE_EQ(stage.m_DarkShield[0], 64.0);
    EXPECT_DOUBLE_EQ(stage.m_DarkShield[1], 65.0);
    EXPECT_DOUBLE_EQ(stage.m_DarkShield[2], 66.0);
    EXPECT_DOUBLE_EQ(stage.m_DarkShield[3], 63.0);
    EXPECT_DOUBLE_EQ(stage.m_DarkShield[4], 0.0);

    src.m_Pattern = 5;
    QanEISFilterScanMax four;
    four.SetSrc(&src);
    four.m_DarkShieldRects.AddRect(QanZRect(0, 0, 8, 4));
    EXPECT_EQ(four.OpenSequentialRead(nullptr, nullptr), -1) << "a four-colour arrangement is refused";
    EXPECT_FALSE(four.m_bDarkShieldValid);

    QanZRectList rects, cached;
    rects.AddRect(QanZRect(0, 0, 4, 4));
    cached.AddRect(QanZRect(0, 0, 2, 4));
    double out[8];
    const uint16_t maximum[3] = {100, 100, 100};
    EXPECT_EQ(QanEISFilterScanMax::ScanDarkShields(out, nullptr, maximum, rects, PF_BAYER, 0, &cached, nullptr,
                                                   nullptr, nullptr, nullptr, nullptr),
              -1);
}

TEST(QanEISFilterScanMax, FitOfANormalHistogram)
{
    // Expected counts of a normal of mean 100 and deviation 5 over 1,000,000
    // samples.
    std::vector<int32_t> h(256, 0);
    int64_t total = 0;
    for (int32_t k = 0; k < 256; ++k) {
        h[k] = static_cast<int32_t>(std::lround(1e6 * (0.5 * std::erfc(-(k + 0.5 - 100) / (5 * std::sqrt(2.0))) -
                                                       0.5 * std::erfc(-(k - 0.5 - 100) / (5 * std::sqrt(2.0))))));
        total += h[k];
    }
    double mean = 0, sd = 0, err = -1;
    ASSERT_EQ(QanEISFilterScanMax::FitDarkShieldHistogram(&mean, &sd, h.data(), 256, total, &err), 0);
    // The cumulative points are taken at the bin's upper edge plus one.
    EXPECT_NEAR(mean, 100.5, 0.6);
    EXPECT_NEAR(sd, 5.0, 0.3);
    EXPECT_GE(err, 0.0);
    EXPECT_LT(err, 0.05);

    std::vector<int32_t> last = {0, 0, 0, 10};
    EXPECT_EQ(QanEISFilterScanMax::FitDarkShieldHistogram(&mean, &sd, last.data(), 4, 10, nullptr), 0);
    EXPECT_EQ(mean, 3.0) << "one bin: mean at it, deviation 0";
    std::vector<int32_t> edge = {5, 0, 0, 5};
    EXPECT_EQ(QanEISFilterScanMax::FitDarkShieldHistogram(&mean, &sd, edge.data(), 4, 10, nullptr), -10007);
}

TEST(QanEISFilterScanMax, ChainsOfOneStateScanOnceThroughTheGlobalCaches)
{
    QanZCacheMan<QanEGlobalScanMaxCacheElement> maxCache;
    QanZCacheMan<QanEGlobalScanNoiseCacheElement2> noiseCache;
    // Two sources with the same key but different data: whichever stage scanned
    // first, the other must show the same results.
    for (int round = 0; round < 20; ++round) {
        const int32_t key = 100 + round;
        Mosaic a(QanZRect(0, 0, 64, 8), PF_BAYER, [](int32_t x, int32_t y, int32_t) { return Levels(x, y, 900, 800, 800, 700); }, key);
        Mosaic b(QanZRect(0, 0, 64, 8), PF_BAYER, [](int32_t x, int32_t y, int32_t) { return Levels(x, y, 1900, 1800, 1800, 1700); }, key);
        QanEISFilterScanMax sa, sb;
        sa.SetSrc(&a);
        sb.SetSrc(&b);
        for (QanEISFilterScanMax* s : {&sa, &sb}) {
            s->m_pScanMaxCache = &maxCache;
            s->m_pScanNoiseCache = &noiseCache;
            s->m_DarkShieldRects.AddRect(QanZRect(0, 0, 8, 4));
        }
        std::thread ta([&] { EXPECT_EQ(OpenClose(sa), 0); });
        std::thread tb([&] { EXPECT_EQ(OpenClose(sb), 0); });
        ta.join();
        tb.join();
        ASSERT_TRUE(sa.m_bScanMaxValid && sb.m_bScanMaxValid);
        EXPECT_EQ(std::memcmp(sa.m_ScanMax, sb.m_ScanMax, sizeof sa.m_ScanMax), 0) << round;
        EXPECT_EQ(sa.m_DarkShield[0], sb.m_DarkShield[0]) << round;
    }
    // Without caches every stage scans for itself.
    Mosaic c(QanZRect(0, 0, 64, 8), PF_BAYER, [](int32_t, int32_t, int32_t) { return uint16_t(5); }, 100);
    QanEISFilterScanMax sc;
    sc.SetSrc(&c);
    ASSERT_EQ(OpenClose(sc), 0);
    EXPECT_EQ(sc.m_ScanMax[0], 5);
}

TEST(QanEISFilterScanMax, InheritTakesOverMissingGroups)
{
    QanEISFilterScanMax from, to;
    from.m_bScanMaxValid = true;
    from.m_ScanMax[0] = 77;
    from.m_bDarkShieldValid = true;
    from.m_DarkShield[7] = 3.5;
    to.m_bDarkShieldValid = true;
    to.InheritCache(&from, false);
    EXPECT_TRUE(to.m_bScanMaxValid);
    EXPECT_EQ(to.m_ScanMax[0], 77);
    EXPECT_EQ(to.m_DarkShield[7], 0.0) << "a valid group is kept";
    EXPECT_EQ(QanEISFilterScanMax::FromImageServer(&to), &to);
    double a = 7, b = 7, c = 7;
    EXPECT_EQ(to.GetSRSensitivity(&a, &b, &c), -1);
    EXPECT_EQ(a, 7);
    from.m_bSRSensValid = true;
    from.m_SRSens[1] = 1.25;
    to.InheritCache(&from, false);
    EXPECT_EQ(to.GetSRSensitivity(&a, &b, &c), 0);
    EXPECT_EQ(b, 1.25);
}

TEST(QanEISFilterScanMax, NoiseModelOfANoisyFlatMosaic)
{
    std::mt19937 rng(7);
    std::normal_distribution<double> noise(0.0, 1.0);
    const int32_t w = 256, h = 256;
    std::vector<uint16_t> data(static_cast<size_t>(w) * h);
    for (int32_t y = 0; y < h; ++y)
        for (int32_t x = 0; x < w; ++x) {
            const double level = 200 + 600 * (x / 64);
            data[static_cast<size_t>(y) * w + x] =
                static_cast<uint16_t>(std::clamp(level + noise(rng) * std::sqrt(4 + level * 0.5), 0.0, 4000.0));
        }
    Mosaic src(QanZRect(0, 0, w, h), PF_BAYER,
               [&](int32_t x, int32_t y, int32_t) { return data[static_cast<size_t>(y) * w + x]; });
    QanEISFilterScanMax stage;
    stage.SetSrc(&src);
    stage.m_bScanNoise = true;
    ASSERT_EQ(OpenClose(stage), 0);
    EXPECT_TRUE(stage.m_bScanNoiseValid);
    EXPECT_GE(stage.m_NoiseScan.m_Curves[1].GetCount(), 2);
}

TEST(QanEISFilterScanMax, BlockSumsAndMeans)
{
    const QanEISFilterScanMax::BlockSums a{10, 20, 30, 2}, b{0xFFFFFFFFu, 1, 1, 1};
    QanEISFilterScanMax::BlockSums out;
    QanEISFilterScanMax::AddBlockSums(a, b, &out);
    EXPECT_EQ(out.sumB, 9u) << "wraps in 32 bits";
    EXPECT_EQ(out.count, 3u);
    double mean[3];
    QanEISFilterScanMax::GetBlockMean(mean, a);
    EXPECT_DOUBLE_EQ(mean[2], 15.0);
    const QanEISFilterScanMax::BlockSums empty{5, 5, 5, 0};
    QanEISFilterScanMax::GetBlockMean(mean, empty);
    EXPECT_EQ(mean[0], 0.0);
    QanZNoiseScanResult curves;
    const _QANZVECTOR2 pts[2] = {{0, 0}, {1, 1}};
    curves.m_Curves[3].SetPoints(pts, 2, false);
    QanEISFilterScanMax::DestroyNoiseCurves(curves);
    EXPECT_EQ(curves.m_Curves[3].GetCount(), 0);
}

} // namespace
