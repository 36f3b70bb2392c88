#include "qane/demosaic/QanEISDevelopDemosaicMV15.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "qane/demosaic/QanEISDevelopDemosaicMV1xBackEnd.h"
#include "qane/demosaic/QanEISDevelopDemosaicSimple.h"
#include "tests/qane/demosaic/DemosaicTestSupport.h"
#include "tests/qane/develop/DevelopTestSupport.h"

namespace {

using develtest::MosaicSource;
namespace K = QanEMV15Kernels;

// 3 × 3 samples: centre, then U, D, L, R, UL, UR, DL, DR.
_QANEMV15PPIXEL Classify(std::vector<int32_t> nine, int32_t phase, int32_t m = 150)
{
    uint16_t g[3][3];
    g[1][1] = static_cast<uint16_t>(nine[0]);
    g[0][1] = static_cast<uint16_t>(nine[1]);
    g[2][1] = static_cast<uint16_t>(nine[2]);
    g[1][0] = static_cast<uint16_t>(nine[3]);
    g[1][2] = static_cast<uint16_t>(nine[4]);
    g[0][0] = static_cast<uint16_t>(nine[5]);
    g[0][2] = static_cast<uint16_t>(nine[6]);
    g[2][0] = static_cast<uint16_t>(nine[7]);
    g[2][2] = static_cast<uint16_t>(nine[8]);
    const uint16_t* rows[3] = {g[0], g[1], g[2]};
    return K::Preprocess(rows + 1, 1, QanEBayerPhaseAt(-1, 0, phase), m);
}

TEST(QanEMV15Preprocess, Classification)
{
    struct Case {
        const char* name;
        std::vector<int32_t> nine;
        int32_t phase;
        int32_t n, c, v, s, b, g, r;
    };
    const Case cases[] = {
        {"uniform red", {700, 700, 700, 700, 700, 700, 700, 700, 700}, 0, 1, 0, 128, 128, 700, 700, 700},
        {"red unlike its uniform neighbours", {3000, 500, 500, 500, 500, 900, 900, 900, 900}, 0, 1, 0, 128, 128, 900,
         500, 3000},
        {"uniform green", {700, 700, 700, 700, 700, 700, 700, 700, 700}, 1, 1, 0, 128, 128, 700, 700, 700},
        {"red, strong horizontal step", {300, 1000, 1000, 200, 200, 100, 900, 100, 900}, 0, 0, 255, 255, 128, 300, 300,
         300},
        {"green spike, balance", {1300, 500, 500, 500, 500, 1000, 1000, 1000, 1000}, 1, 0, 255, 128, 128, 1300, 1300,
         1300},
    };
    for (const Case& k : cases) {
        const _QANEMV15PPIXEL p = Classify(k.nine, k.phase);
        EXPECT_EQ((std::vector<int32_t>{p.n, p.c, p.v, p.s, p.b, p.g, p.r}),
                  (std::vector<int32_t>{k.n, k.c, k.v, k.s, k.b, k.g, k.r}))
            << k.name;
    }
    // The diagonal tolerance at 4095 is 37 + 150 = 187.
    EXPECT_EQ(Classify({1000, 1000, 1000, 1000, 1000, 4095, 3908, 4000, 4000}, 0).n, 1);
    EXPECT_EQ(Classify({1000, 1000, 1000, 1000, 1000, 4095, 3907, 4000, 4000}, 0).n, 0);
    // A moderate step with 0 < hg < 64 under a strong green gap: balance between 65 and 191.
    const _QANEMV15PPIXEL b = Classify({300, 1000, 1000, 200, 200, 100, 130, 100, 130}, 0);
    EXPECT_EQ(b.v, 128 + 60 - 0);
    // No 2×2 phase: flat, the sample in every word.
    uint16_t row[3] = {5, 6, 7};
    const uint16_t* rows[3] = {row, row, row};
    const _QANEMV15PPIXEL none = K::Preprocess(rows + 1, 1, -1, 150);
    EXPECT_EQ((std::vector<int32_t>{none.n, none.b, none.g, none.r}), (std::vector<int32_t>{1, 6, 6, 6}));
}

// A 5 × 5 window of records around the centre (index 2, 2).
struct Window {
    _QANEMV15PPIXEL cells[5][5];
    explicit Window(_QANEMV15PPIXEL fill)
    {
        for (auto& row : cells)
            for (auto& c : row)
                c = fill;
    }
    _QANEMV15PPIXEL& at(int32_t i, int32_t j) { return cells[2 + j][2 + i]; }
    _QANEMV1xPIXEL Run(int32_t phase, int32_t diff = 200, int32_t floor = 256, int32_t noise = 0)
    {
        const _QANEMV15PPIXEL* rows[5];
        for (int32_t j = 0; j < 5; ++j)
            rows[j] = cells[j] + 2;
        return K::Main(rows + 2, 0, phase, diff, floor, noise);
    }
};

TEST(QanEMV15Main, NoiseStepFlatSitesAndScores)
{
    // Flat red site of 5000 with eight red neighbours of 4000: no neighbour is close.
    Window w(_QANEMV15PPIXEL{4000, 4000, 4000, 1, 0, 128, 128});
    w.at(0, 0).r = 5000;
    EXPECT_EQ(w.Run(0, 200, 256, 100).R, 4000);
    EXPECT_EQ(w.Run(0, 200, 256, 0).R, 5000) << "no smoothing without a noise level";
    // Red of 1000 with neighbours 950, 960, 1040 and five of 2000: (1000 + 2950) / 4.
    Window n(_QANEMV15PPIXEL{2000, 2000, 2000, 0, 0, 128, 128});
    n.at(0, 0).r = 1000;
    n.at(0, -2).r = 950;
    n.at(0, 2).r = 960;
    n.at(-2, 0).r = 1040;
    EXPECT_EQ(n.Run(0, 200, 256, 100).R, 987);
    // Direction scores: v all 200 and s all 130 give 200 and 128; v 130, s 60 give 128, 60.
    Window d(_QANEMV15PPIXEL{900, 900, 900, 0, 0, 200, 130});
    _QANEMV1xPIXEL o = d.Run(1);
    EXPECT_EQ((std::vector<int32_t>{o.V, o.S}), (std::vector<int32_t>{200, 128}));
    Window d2(_QANEMV15PPIXEL{900, 900, 900, 0, 0, 130, 60});
    o = d2.Run(1);
    EXPECT_EQ((std::vector<int32_t>{o.V, o.S}), (std::vector<int32_t>{128, 60}));
    // Structure: exactly six c above 40.
    Window c(_QANEMV15PPIXEL{900, 900, 900, 0, 10, 128, 128});
    for (int32_t i = -2; i <= 2; ++i)
        c.at(i, -2).c = 100;
    c.at(2, 2).c = 100;
    EXPECT_EQ(c.Run(1).C, (100 * 6 / 6 + (3 * (600 + 190)) / 25) / 4);
    // Equal differences everywhere: ref + d, the flat words cleared beyond S.
    Window e(_QANEMV15PPIXEL{1000, 1500, 1200, 0, 0, 128, 128});
    o = e.Run(0);
    EXPECT_EQ((std::vector<int32_t>{o.B, o.G, o.R, o.H, o.B2}), (std::vector<int32_t>{1000, 1500, 1200, 0, 0}));
    // A floor of 0 with zero samples does not divide by zero.
    Window z(_QANEMV15PPIXEL{0, 0, 0, 0, 0, 128, 128});
    z.at(1, 0).g = 4000;
    z.at(-1, -2).g = 65535;
    EXPECT_NO_FATAL_FAILURE(z.Run(0, 16, 0, 0));
}

TEST(QanEISDevelopDemosaicMV15, DemosaicsAKnownImageInEveryThreadSetting)
{
    const int32_t w = 96, h = 64;
    const std::vector<_QANZPIXEL48> truth = demosaictest::ColourImage(w, h);
    for (const int32_t pattern : {0, 1, 2, 3}) {
        const std::vector<uint16_t> mosaic = demosaictest::Mosaic(truth, w, h, pattern);
        MosaicSource bl0(w, h, mosaic, 17, 1, pattern);
        QanEISDevelopDemosaicBL bl;
        bl.SetSrc(&bl0);
        const auto [bandBL, smoothBL] = demosaictest::BandAndSmoothErrors(develtest::Read16(bl), truth, w, h);
        std::vector<uint8_t> reference;
        for (const auto& s : develtest::AllThreadSettings()) {
            MosaicSource src(w, h, mosaic, 17, 1, pattern);
            QanEISDevelopDemosaicMV15Preprocess pre;
            QanEISDevelopDemosaicMV15 main;
            ASSERT_EQ(pre.SetSrc(&src), 0);
            ASSERT_EQ(main.SetSrc(&pre), 0);
            main.SetThresholds(200, 256, 40);
            main.SetThreadMode(s.mode);
            main.SetThreadCount(s.count, nullptr);
            EXPECT_LE(main.GetThreadCount(), s.mode == QanEThread::MTDA_PML ? 1 : 2);
            const std::vector<uint8_t> out = qanetest::ReadAll(main, QanZRect{0, 0, w, h}, nullptr, 0x5A);
            if (reference.empty()) {
                reference = out;
                QanEISDevelopDemosaicMV1xBackEnd be;
                ASSERT_EQ(be.SetSrc(&main), 0);
                // Stated bounds in twelve-bit units: the smooth part within 9, the
                // diagonal band well below bilinear; the whole image within 40.
                const std::vector<uint16_t> rgb = develtest::Read16(be);
                const auto [band, smooth] = demosaictest::BandAndSmoothErrors(rgb, truth, w, h);
                EXPECT_LT(smooth, 9.0) << pattern << " bilinear " << smoothBL;
                EXPECT_LT(band, 0.8 * bandBL) << pattern << " bilinear " << bandBL;
                EXPECT_LT(demosaictest::MeanError(rgb, truth, w, h, 3), 40.0) << pattern;
            }
            EXPECT_EQ(out, reference) << "mode " << s.mode << " count " << s.count;
        }
        for (size_t i = 0; i + 32 <= reference.size(); i += 32)
            for (size_t b = 14; b < 32; ++b)
                ASSERT_EQ(reference[i + b], 0);
    }
}

TEST(QanEISDevelopDemosaicMV15, SettersPatternsAndKeys)
{
    QanEISDevelopDemosaicMV15Preprocess pre;
    pre.SetFlatThreshold(5);
    EXPECT_EQ(pre.m_FlatThreshold, 5);
    QanEISDevelopDemosaicMV15 main;
    EXPECT_EQ((std::vector<int32_t>{main.m_DiffThreshold, main.m_RatioFloor, main.m_NoiseThreshold}),
              (std::vector<int32_t>{200, 256, 0}));
    main.SetThresholds(10, 0, -3);
    EXPECT_EQ((std::vector<int32_t>{main.m_DiffThreshold, main.m_RatioFloor, main.m_NoiseThreshold}),
              (std::vector<int32_t>{10, 0, -3}));
    int32_t n = 0;
    main.SetThreadCount(4, &n);
    EXPECT_EQ(n, 2);
    for (const int32_t pattern : {-1, 5, 256}) {
        MosaicSource src(8, 8, std::vector<uint16_t>(64, 100), 17, 1, pattern);
        QanEISDevelopDemosaicMV15Preprocess p;
        p.SetSrc(&src);
        const QanZRect a{0, 0, 8, 8};
        EXPECT_EQ(p.OpenSequentialRead(&a, nullptr), -1) << pattern;
    }
    MosaicSource src(8, 8, std::vector<uint16_t>(64, 100));
    QanEISDevelopDemosaicMV15Preprocess p;
    p.SetSrc(&src);
    QanZCacheManKey key;
    EXPECT_EQ(p.GetCacheManKey(&key, nullptr, nullptr), -1) << "the output is not keyed";
}

} // namespace
