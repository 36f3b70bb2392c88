#include "qane/demosaic/QanEISDevelopDemosaicMV10.h"

#include <gtest/gtest.h>

#include <vector>

#include "qane/demosaic/QanEISDevelopDemosaicMV1xBackEnd.h"
#include "qane/demosaic/QanEISDevelopDemosaicSimple.h"
#include "tests/qane/demosaic/DemosaicTestSupport.h"
#include "tests/qane/develop/DevelopTestSupport.h"

namespace {

using develtest::MosaicSource;
namespace K = QanEMV10Kernels;

// 3 × 3 samples: centre, then up, down, left, right, ul, ur, dl, dr.
_QANEMV10PPIXEL Classify(std::vector<int32_t> n, int32_t site)
{
    uint16_t g[3][3] = {{static_cast<uint16_t>(n[5]), static_cast<uint16_t>(n[1]), static_cast<uint16_t>(n[6])},
                        {static_cast<uint16_t>(n[3]), static_cast<uint16_t>(n[0]), static_cast<uint16_t>(n[4])},
                        {static_cast<uint16_t>(n[7]), static_cast<uint16_t>(n[2]), static_cast<uint16_t>(n[8])}};
    const uint16_t* rows[3] = {g[0], g[1], g[2]};
    return K::Preprocess(rows + 1, 1, site);
}

TEST(QanEMV10Preprocess, Classification)
{
    struct Case {
        const char* name;
        std::vector<int32_t> n;
        int32_t site, c, v, s;
    };
    const Case cases[] = {
        {"flat red", {500, 500, 500, 500, 500, 500, 500, 500, 500}, 0, 0, 128, 128},
        {"red, vertical greens inside horizontal", {500, 480, 520, 400, 600, 500, 500, 500, 500}, 0, 0, 128 + 80, 128},
        {"red, strong gap with a column step", {500, 1000, 1000, 200, 200, 100, 900, 100, 900}, 0, 255, 255, 128},
        // Strong gap, 0 < c < 64: red/blue take the lap comparison, green plus(c).
        {"red, strong gap, small column step", {500, 1000, 1000, 200, 200, 100, 130, 100, 130}, 0, 255,
         128 + 600 - 1000 < 1 ? 1 : 128 + 600 - 1000, 128},
        {"green, spike with a small column step", {1300, 500, 500, 500, 500, 1000, 1030, 1000, 1030}, 1, 255, 128 + 30,
         128},
        {"green, inside its diagonals", {1000, 500, 500, 500, 500, 950, 800, 1200, 1050}, 2, 0, 128, 255},
    };
    for (const Case& k : cases) {
        const _QANEMV10PPIXEL p = Classify(k.n, k.site);
        EXPECT_EQ((std::vector<int32_t>{p.Raw, p.C, p.V, p.S}), (std::vector<int32_t>{k.n[0], k.c, k.v, k.s})) << k.name;
    }
    EXPECT_EQ(Classify({5, 1, 9000, 3, 7, 0, 0, 0, 0}, -1).V, 128) << "no class keeps the presets";
}

// Rows of preprocess records from a mosaic through the stage kernels.
struct Rows {
    std::vector<std::vector<_QANEMV10PPIXEL>> cells;
    std::vector<const _QANEMV10PPIXEL*> table;
    Rows(int32_t w, int32_t h, _QANEMV10PPIXEL fill) : cells(h, std::vector<_QANEMV10PPIXEL>(w + 4, fill)), table(h)
    {
        for (int32_t y = 0; y < h; ++y)
            table[y] = cells[y].data() + 2;
    }
};

TEST(QanEMV10Main, FlatAreasAndLevels)
{
    Rows r(6, 5, _QANEMV10PPIXEL{700, 0, 128, 128, 0});
    std::vector<_QANEMV1xPIXEL> out(6);
    std::vector<uint16_t> window(6 + 25);
    K::Main(out.data(), r.table.data() + 2, 6, 0, 100, false, window.data());
    for (const auto& o : out) {
        EXPECT_EQ((std::vector<int32_t>{o.B, o.G, o.R, o.N, o.C, o.V, o.S, o.B2}),
                  (std::vector<int32_t>{700, 700, 700, 1, 0, 128, 128, 0}));
    }
    // Level 0: never flat; C 255: the mean estimate, never flat.
    K::Main(out.data(), r.table.data() + 2, 6, 0, 0, false, window.data());
    EXPECT_EQ(out[1].N, 0);
    for (auto& row : r.cells)
        for (auto& p : row)
            p.C = 255;
    K::Main(out.data(), r.table.data() + 2, 6, 0, 100, false, window.data());
    EXPECT_EQ((std::vector<int32_t>{out[2].N, out[2].C, out[2].G}), (std::vector<int32_t>{0, 255, 700}));
    // Direction tie: |V - 128| = |S - 128| makes S neutral.
    Rows t(4, 5, _QANEMV10PPIXEL{700, 0, 150, 106, 0});
    K::Main(out.data(), t.table.data() + 2, 4, 1, 100, false, window.data());
    EXPECT_EQ((std::vector<int32_t>{out[1].V, out[1].S}), (std::vector<int32_t>{150, 128}));
}

TEST(QanEISDevelopDemosaicMV10, DemosaicsAKnownImage)
{
    const int32_t w = 96, h = 64;
    const std::vector<_QANZPIXEL48> truth = demosaictest::ColourImage(w, h);
    for (const int32_t pattern : {0, 1, 2, 3}) {
        const std::vector<uint16_t> mosaic = demosaictest::Mosaic(truth, w, h, pattern);
        MosaicSource bl0(w, h, mosaic, 17, 1, pattern);
        QanEISDevelopDemosaicBL bl;
        bl.SetSrc(&bl0);
        const auto [bandBL, smoothBL] = demosaictest::BandAndSmoothErrors(develtest::Read16(bl), truth, w, h);
        for (const bool scale : {false, true}) {
            std::vector<uint8_t> reference;
            for (const auto& s : develtest::AllThreadSettings()) {
                MosaicSource src(w, h, mosaic, 17, 1, pattern);
                QanEISDevelopDemosaicMV10Preprocess pre;
                QanEISDevelopDemosaicMV10 main;
                ASSERT_EQ(pre.SetSrc(&src), 0);
                ASSERT_EQ(main.SetSrc(&pre), 0);
                main.SetRDParam(100, scale);
                for (QanEThread* t : {static_cast<QanEThread*>(&pre), static_cast<QanEThread*>(&main)}) {
                    t->SetThreadMode(s.mode);
                    t->SetThreadCount(s.count, nullptr);
                }
                const std::vector<uint8_t> out = qanetest::ReadAll(main, QanZRect{0, 0, w, h}, nullptr, 0x5A);
                if (reference.empty()) {
                    reference = out;
                    QanEISDevelopDemosaicMV1xBackEnd be;
                    ASSERT_EQ(be.SetSrc(&main), 0);
                    // Stated bounds in twelve-bit units: the smooth part within 8, the
                    // diagonal band well below bilinear; the whole image within 30.
                    const std::vector<uint16_t> rgb = develtest::Read16(be);
                    const auto [band, smooth] = demosaictest::BandAndSmoothErrors(rgb, truth, w, h);
                    EXPECT_LT(smooth, 8.0) << pattern << " bilinear " << smoothBL;
                    EXPECT_LT(band, 0.8 * bandBL) << pattern << " bilinear " << bandBL;
                    EXPECT_LT(demosaictest::MeanError(rgb, truth, w, h, 3), 30.0) << pattern;
                }
                EXPECT_EQ(out, reference) << "mode " << s.mode << " count " << s.count;
            }
            for (size_t i = 0; i + 32 <= reference.size(); i += 32)
                for (size_t b = 14; b < 32; ++b)
                    ASSERT_EQ(reference[i + b], 0);
        }
    }
}

TEST(QanEISDevelopDemosaicMV10, SettersPatternsAndKeys)
{
    QanEISDevelopDemosaicMV10 main;
    EXPECT_EQ(main.m_RDLevel, 100);
    EXPECT_FALSE(main.m_ColorDiffScale);
    main.SetRDParam(7, true);
    EXPECT_EQ(main.m_RDLevel, 7);
    EXPECT_TRUE(main.m_ColorDiffScale);
    for (const int32_t pattern : {-1, 6, 256}) {
        MosaicSource src(8, 8, std::vector<uint16_t>(64, 100), 17, 1, pattern);
        QanEISDevelopDemosaicMV10Preprocess p;
        p.SetSrc(&src);
        const QanZRect a{0, 0, 8, 8};
        EXPECT_EQ(p.OpenSequentialRead(&a, nullptr), -1) << pattern;
    }
    MosaicSource src(8, 8, std::vector<uint16_t>(64, 100));
    QanEISDevelopDemosaicMV10Preprocess p;
    ASSERT_EQ(p.SetSrc(&src), 0);
    EXPECT_EQ(p.GetBitsPerPixel(), 48);
    QanZCacheManKey key;
    EXPECT_EQ(p.GetCacheManKey(&key, nullptr, nullptr), -1);
    EXPECT_EQ(main.SetSrc(&src), -1);
}

} // namespace
