#include "qane/demosaic/QanEISDevelopDemosaicF66.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <vector>

#include "qane/demosaic/QanEISDevelopDemosaicMV1xBackEnd.h"
#include "tests/qane/demosaic/DemosaicTestSupport.h"
#include "tests/qane/develop/DevelopTestSupport.h"

namespace {

using develtest::MosaicSource;
namespace K = QanEF66Kernels;

uint16_t Channel(const _QANZPIXEL48& p, int32_t colour)
{
    return colour == 0 ? p.B : colour == 1 ? p.G : p.R;
}

// The test image with its colours pulled halfway to grey: the chain's refinement
// weighs near-grey sites most, so strongly saturated hard edges are its worst case.
std::vector<_QANZPIXEL48> HalfSaturated(int32_t w, int32_t h)
{
    std::vector<_QANZPIXEL48> image = demosaictest::ColourImage(w, h);
    for (auto& p : image) {
        const int32_t y = (p.B + 2 * p.G + p.R) / 4;
        p = _QANZPIXEL48{static_cast<uint16_t>((y + p.B) / 2), static_cast<uint16_t>((y + p.G) / 2),
                         static_cast<uint16_t>((y + p.R) / 2)};
    }
    return image;
}

std::vector<uint16_t> Mosaic66(const std::vector<_QANZPIXEL48>& image, int32_t w, int32_t h, int32_t pattern)
{
    std::vector<uint16_t> out(image.size());
    for (int32_t y = 0; y < h; ++y)
        for (int32_t x = 0; x < w; ++x)
            out[static_cast<size_t>(y) * w + x] =
                Channel(image[static_cast<size_t>(y) * w + x], QanEF66Colour(QanEBayerPhaseAt(x, y, pattern)));
    return out;
}

// A source-row table over a small grid; the centre row is `centre`.
template <class T>
struct Grid {
    Grid(int32_t w, int32_t h, T fill) : width(w), cells(static_cast<size_t>(w) * h, fill), table(h) {}
    T& at(int32_t x, int32_t y) { return cells[static_cast<size_t>(y) * width + x]; }
    const T* const* Rows(int32_t centre)
    {
        for (size_t y = 0; y < table.size(); ++y)
            table[y] = cells.data() + y * width;
        return table.data() + centre;
    }
    int32_t width;
    std::vector<T> cells;
    std::vector<const T*> table;
};

// --- Tables -----------------------------------------------------------------------

TEST(QanEF66Kernels, EveryNeighbourTableEntryHasItsColour)
{
    for (int32_t site = kF66G00; site <= kF66G25; ++site) {
        const auto colourAt = [&](const int8_t* at) { return QanEF66Colour(QanEBayerPhaseAt(at[1], at[0], site)); };
        for (const bool red : {true, false}) {
            const K::Offsets& list = K::SecondList(site, red);
            EXPECT_EQ(list.n == 0, QanEF66Colour(site) == (red ? 2 : 0)) << site;
            for (int32_t k = 0; k < list.n; ++k)
                EXPECT_EQ(colourAt(list.at[k]), red ? 2 : 0) << "Second " << site << " entry " << k;
        }
        for (int32_t colour = 0; colour < 3; ++colour) {
            const K::Offsets& list = K::HalfAverageList(site, colour);
            ASSERT_GE(list.n, 3) << site;
            for (int32_t k = 0; k < list.n; ++k)
                EXPECT_EQ(colourAt(list.at[k]), colour) << "Half " << site << " colour " << colour << " entry " << k;
        }
        const K::Offsets& group = K::First2Group(site);
        EXPECT_EQ(group.n, QanEF66Colour(site) == 1 ? 0 : 5) << site;
        for (int32_t k = 0; k < group.n; ++k)
            EXPECT_EQ(colourAt(group.at[k]), QanEF66Colour(site)) << "First2 " << site << " entry " << k;
    }
    // A class code names the site at the image origin; the walk along a row crosses
    // into the shifted lower half of the tile.
    EXPECT_EQ(QanEBayerPhaseAt(0, 0, 259), kF66G03);
    EXPECT_EQ(QanEBayerPhaseAt(0, 0, 262), kF66R10);
    EXPECT_EQ(QanEBayerPhaseAt(1, 3, 256), kF66R04);
    EXPECT_EQ(QanEBayerPhaseAt(3, 0, kF66G03), kF66G00);
}

// --- Preprocess ---------------------------------------------------------------------

_QANEF66PPIXEL PreprocessAt(Grid<uint16_t>& g, int32_t x, int32_t y, int32_t site, int32_t level, int32_t gmax, bool v1)
{
    return K::Preprocess(g.Rows(y), x, site, K::FlatThreshold(level, gmax), K::BlendFactor(level), v1);
}

TEST(QanEF66Preprocess, WorkedCases)
{
    for (const bool v1 : {false, true}) {
        Grid<uint16_t> uniform(12, 12, 700);
        for (int32_t site = kF66G00; site <= kF66G25; ++site) {
            const _QANEF66PPIXEL p = PreprocessAt(uniform, 6, 6, site, 0, 4095, v1);
            EXPECT_EQ(p.G, 700) << site;
            EXPECT_EQ(p.N, QanEF66Colour(site) == 1 ? 0 : 1) << site;
            EXPECT_EQ((std::vector<int32_t>{p.C, p.V, p.S}), (std::vector<int32_t>{0, 128, 128})) << site;
            EXPECT_EQ(p.B, QanEF66Colour(site) == 0 ? 700 : 0);
            EXPECT_EQ(p.R, QanEF66Colour(site) == 2 ? 700 : 0);
        }
        // A vertical edge through a B01 site: only the vertical direction is free.
        Grid<uint16_t> edge(12, 12, 1000);
        for (int32_t y = 0; y < 12; ++y)
            for (int32_t x = 0; x < 6; ++x)
                edge.at(x, y) = 100;
        const _QANEF66PPIXEL b01 = PreprocessAt(edge, 6, 6, kF66B01, 100, 4095, v1);
        EXPECT_EQ(b01.G, 1000) << v1;
        EXPECT_EQ(b01.N, 0);
        EXPECT_EQ(b01.C, v1 ? 0 : 255);
        EXPECT_EQ(b01.Raw, 1000);
        // The same values mirrored about the main diagonal, at R10 and B13.
        Grid<uint16_t> across(12, 12, 1000);
        for (int32_t y = 0; y < 6; ++y)
            for (int32_t x = 0; x < 12; ++x)
                across.at(x, y) = 100;
        for (const int32_t site : {kF66R10, kF66B13})
            EXPECT_EQ(PreprocessAt(across, 6, 6, site, 100, 4095, v1).G, 1000) << site;
    }
    // T = 4095 × 100 / 100000 + 8 = 12: greens spanning 11 are flat, 12 are not.
    EXPECT_EQ(K::FlatThreshold(100, 4095), 12);
    EXPECT_EQ(K::FlatThreshold(0, 65535), 8);
    EXPECT_EQ(K::BlendFactor(2000), 0.0);
    for (const int32_t span : {11, 12}) {
        Grid<uint16_t> g(12, 12, 500);
        g.at(5, 6) = static_cast<uint16_t>(500 + span); // s(0, -1) of a B01 site at (6, 6)
        EXPECT_EQ(PreprocessAt(g, 6, 6, kF66B01, 100, 4095, false).N, span == 11 ? 1 : 0) << span;
    }
    // Outside the array nothing but the colours is written (as zero).
    Grid<uint16_t> g(12, 12, 500);
    const _QANEF66PPIXEL none = PreprocessAt(g, 6, 6, 2, 0, 4095, false);
    EXPECT_EQ((std::vector<int32_t>{none.B, none.G, none.R, none.N, none.V}), (std::vector<int32_t>{0, 0, 0, 0, 0}));
}

// --- Small kernels --------------------------------------------------------------------

TEST(QanEF66Kernels, RatiosSmoothingAndThird)
{
    EXPECT_EQ(K::Ratio(0, 0, 1), 256);
    EXPECT_EQ(K::Ratio(0, 0, 0), 256);
    EXPECT_EQ(K::Ratio(1000, 500, 0), 504);
    const _QANEMV1xPIXEL4F66 q = K::First(_QANEF66PPIXEL{7, 500, 1000, 9, 1, 30, 128, 128}, 0);
    EXPECT_EQ((std::vector<int32_t>{q.B, q.G, q.R, q.N, q.C, q.RatioR, q.RatioB, q.GDiff, q.Aux0, q.B2}),
              (std::vector<int32_t>{7, 500, 1000, 1, 30, 504, (23 * 256) / 516, 0, 0, 0}));

    const int32_t spike[7] = {0, 0, 0, 12, 0, 0, 0};
    EXPECT_EQ(K::Smooth7(spike, 0), 2);
    const int32_t edge[7] = {12, 0, 0, 0, 0, 0, 0};
    EXPECT_EQ(K::Smooth7(edge, 0), 1);
    const int32_t neg[7] = {-12, 0, 0, 0, 0, 0, 0}, negc[7] = {0, 0, 0, -12, 0, 0, 0};
    EXPECT_EQ(K::Smooth7(neg, 0), -1);
    EXPECT_EQ(K::Smooth7(negc, 0), -2);
    for (const auto& [v, smoothed] : std::vector<std::pair<int32_t, int32_t>>{{12, 12}, {-12, -11}, {5, 5}, {-5, -4}}) {
        const int32_t seven[7] = {v, v, v, v, v, v, v};
        EXPECT_EQ(K::Smooth7(seven, 6), smoothed) << v;
    }

    Grid<_QANEMV1xPIXEL> g(5, 3, _QANEMV1xPIXEL{});
    for (auto& p : g.cells) {
        p.B = 1000;
        p.G = 1000;
        p.R = 300;
        p.C = 10;
    }
    g.at(3, 2).C = 99;
    _QANEMV1xPIXEL t = K::Third(g.Rows(1), 2, false);
    EXPECT_EQ((std::vector<int32_t>{t.B, t.G, t.R, t.N, t.C}), (std::vector<int32_t>{1000, 1000, 300, 1, 99}));
    EXPECT_EQ(K::Third(g.Rows(1), 2, true).C, 10);
    g.at(2, 1).N = 1;
    g.at(2, 1).B = 5;
    EXPECT_EQ(K::Third(g.Rows(1), 2, false).B, 5) << "a flagged pixel stays";
}

TEST(QanEF66Kernels, CorrectionSharesFollowTheSmoothDirections)
{
    struct Case {
        int32_t f, h, v, d1, d2;
        int16_t aux[4];
    };
    const Case cases[] = {
        {1000, 100, 20, 60, 80, {0, 571, 286, 143}},
        {-1000, 100, 20, 60, 80, {0, -571, -286, -143}},
        {5, 50, 50, 50, 50, {2, 1, 1, 1}},
        {-6, 50, 50, 50, 50, {-3, -1, -1, -1}},
        {200000, 50, 50, 50, 50, {32767, 32767, 32767, 32767}},
    };
    for (const Case& c : cases) {
        int16_t aux[4];
        K::SplitCorrection(c.f, c.h, c.v, c.d1, c.d2, aux);
        EXPECT_EQ(std::vector<int16_t>(aux, aux + 4), std::vector<int16_t>(c.aux, c.aux + 4)) << c.f;
    }
}

_QANEMV1xPIXEL4F66 Record(int32_t b, int32_t g, int32_t r, int32_t mode = 0)
{
    _QANEMV1xPIXEL4F66 p{};
    p.B = static_cast<uint16_t>(b);
    p.G = static_cast<uint16_t>(g);
    p.R = static_cast<uint16_t>(r);
    p.RatioB = K::Ratio(b, g, mode);
    p.RatioR = K::Ratio(r, g, mode);
    return p;
}

TEST(QanEF66First2, SiteRatiosAndTheirLimits)
{
    // All sites alike (ratio 381): the full stage keeps the ratio, V1 pulls it toward
    // 256 by its constants 256 and 1 over five weights of 2500 / 501.
    Grid<_QANEMV1xPIXEL4F66> g(9, 7, Record(0, 1000, 0));
    for (int32_t y = 0; y < 7; ++y)
        for (int32_t x = 0; x < 9; ++x)
            if (QanEF66Colour(QanEBayerPhaseAt(x - 4, y - 3, kF66B01)) == 0)
                g.at(x, y) = Record(1500, 1000, 0);
    for (const bool v1 : {false, true}) {
        const _QANEMV1xPIXEL4F66 o = K::First2(g.Rows(3), 4, kF66B01, 0, 4095, v1);
        EXPECT_EQ(o.B, v1 ? 1469 : (381 * 1000 + 128) / 256) << v1;
        EXPECT_EQ(o.RatioB, K::Ratio(o.B, 1000, 0));
        EXPECT_EQ(o.R, 0);
    }
    // A green site, a flagged site and a sample at the channel limit stay as they are.
    const auto same = [](const _QANEMV1xPIXEL4F66& a, const _QANEMV1xPIXEL4F66& b) {
        return std::memcmp(&a, &b, sizeof(a)) == 0;
    };
    EXPECT_TRUE(same(K::First2(g.Rows(3), 4, kF66G00, 0, 4095, false), g.at(4, 3)));
    EXPECT_TRUE(same(K::First2(g.Rows(3), 4, kF66B01, 0, 1500, false), g.at(4, 3)));
    EXPECT_TRUE(same(K::First2(g.Rows(3), 4, kF66B01, 0, 0, false), g.at(4, 3)));
    g.at(4, 3).N = 1;
    EXPECT_TRUE(same(K::First2(g.Rows(3), 4, kF66B01, 0, 4095, false), g.at(4, 3)));
    // Zero weights (plain sums of zeros): the estimate is 256 / 1 or 0.256 / 0.001.
    Grid<_QANEMV1xPIXEL4F66> z(9, 7, Record(0, 0, 0, 2));
    for (const bool v1 : {false, true}) {
        const _QANEMV1xPIXEL4F66 o = K::First2(z.Rows(3), 4, kF66B01, 2, 4095, v1);
        EXPECT_EQ((std::vector<int32_t>{o.B, o.RatioB}), (std::vector<int32_t>{0, 256})) << v1;
    }
}

TEST(QanEF66Second, RatioEstimateAndGreenCorrection)
{
    // G11: R from (−2,0), (0,−1), (0,1), (2,0).
    Grid<_QANEMV1xPIXEL4F66> g(9, 7, _QANEMV1xPIXEL4F66{});
    const auto put = [&](int32_t dy, int32_t dx, int32_t gr, int32_t r, int32_t ratio) {
        _QANEMV1xPIXEL4F66& p = g.at(4 + dx, 3 + dy);
        p.G = static_cast<uint16_t>(gr);
        p.R = static_cast<uint16_t>(r);
        p.RatioR = ratio;
    };
    put(-2, 0, 1000, 2000, 512);
    put(0, -1, 1010, 2100, 540);
    put(0, 1, 990, 1900, 490);
    put(2, 0, 1200, 2600, 560);
    g.at(4, 3).G = 1000;
    EXPECT_EQ(K::Second(g.Rows(3), 4, kF66G11, true).R, 2020);
    EXPECT_EQ(K::Second(g.Rows(3), 4, kF66G11, false).R, 2020) << "no correction without shares";

    // Correction: GDiff 100 at G 999 and R 3000 of an R04 site, whose blue list of
    // ratio 256 gives B 999.
    Grid<_QANEMV1xPIXEL4F66> c(9, 9, Record(1000, 999, 0));
    _QANEMV1xPIXEL4F66& centre = c.at(4, 4);
    centre.R = 3000;
    centre.GDiff = 100;
    centre.B2 = 7;
    _QANEMV1xPIXEL o = K::Second(c.Rows(4), 4, kF66R04, false);
    EXPECT_EQ((std::vector<int32_t>{o.B, o.G, o.R, o.B2}), (std::vector<int32_t>{1099, 1099, 3300, 7}));
    o = K::Second(c.Rows(4), 4, kF66R04, true);
    EXPECT_EQ((std::vector<int32_t>{o.B, o.G, o.R, o.B2}), (std::vector<int32_t>{999, 999, 3000, 0}));
    // Shares smoothed along their directions, truncating toward zero: seven Aux0 of −12
    // give −11.
    centre.GDiff = 0;
    for (int32_t k = -3; k <= 3; ++k)
        c.at(4 + k, 4).Aux0 = -12;
    EXPECT_EQ(K::Second(c.Rows(4), 4, kF66R04, false).G, 999 - 11);
}

TEST(QanEF66Half, KernelCases)
{
    const _QANZPIXEL64 max{4095, 4095, 4095, 0xFFFF};
    Grid<uint16_t> u(7, 5, 321);
    for (int32_t site = kF66G00; site <= kF66G25; ++site)
        for (const int32_t mode : {0, 1, 2}) {
            const _QANZPIXEL48 p = K::Half(u.Rows(2), 3, site, mode, max);
            EXPECT_EQ((std::vector<int32_t>{p.B, p.G, p.R}), (std::vector<int32_t>{321, 321, 321})) << site << "/" << mode;
        }
    Grid<uint16_t> g(7, 5, 0);
    g.at(3, 0) = 1000; // s(−2, 0)
    EXPECT_EQ(K::Half(g.Rows(2), 3, kF66G00, 0, max).B, 801);
    g.at(3, 0) = 10, g.at(4, 2) = 11, g.at(2, 3) = 12;
    EXPECT_EQ(K::Half(g.Rows(2), 3, kF66G00, 1, max).B, 11);
    g.at(4, 2) = 10;
    EXPECT_EQ(K::Half(g.Rows(2), 3, kF66G00, 1, max).B, 10);
    // Mode 2 at R04 whose averaged R is 900 while its sample is 1000.
    Grid<uint16_t> r(7, 5, 500);
    for (const auto& at : K::HalfAverageList(kF66R04, 2).at)
        r.at(3 + at[1], 2 + at[0]) = 880;
    r.at(3, 2) = 1000; // mean (5 × 880 + 1000) / 6 = 900
    const _QANZPIXEL48 m2 = K::Half(r.Rows(2), 3, kF66R04, 2, _QANZPIXEL64{4095, 550, 4095, 0});
    EXPECT_EQ((std::vector<int32_t>{m2.B, m2.G, m2.R}), (std::vector<int32_t>{600, 550, 1000}));
    EXPECT_EQ(K::Half(r.Rows(2), 3, 5, 0, max).G, 0) << "a site outside the array is black";
}

// --- Whole chains --------------------------------------------------------------------

struct Chain {
    std::vector<std::unique_ptr<QanEImageServerFilter>> stages;
    QanEImageServerFilter* End() { return stages.back().get(); }
};

Chain MakeChain(QanEImageServer* src, bool v1, int32_t level = 100, int32_t mode = 0)
{
    Chain c;
    if (v1) {
        auto pre = std::make_unique<QanEISDevelopDemosaicF66PreprocessV1>();
        pre->SetRDLevel(level);
        c.stages.push_back(std::move(pre));
        auto first = std::make_unique<QanEISDevelopDemosaicF66FirstV1>();
        first->SetDevelopMode(mode);
        c.stages.push_back(std::move(first));
        auto first2 = std::make_unique<QanEISDevelopDemosaicF66First2V1>();
        first2->SetDevelopMode(mode);
        c.stages.push_back(std::move(first2));
        c.stages.push_back(std::make_unique<QanEISDevelopDemosaicF66SecondV1>());
        c.stages.push_back(std::make_unique<QanEISDevelopDemosaicF66ThirdV1>());
    } else {
        auto pre = std::make_unique<QanEISDevelopDemosaicF66Preprocess>();
        pre->SetRDLevel(level);
        c.stages.push_back(std::move(pre));
        auto first = std::make_unique<QanEISDevelopDemosaicF66First>();
        first->SetDevelopMode(mode);
        c.stages.push_back(std::move(first));
        auto first2 = std::make_unique<QanEISDevelopDemosaicF66First2>();
        first2->SetDevelopMode(mode);
        c.stages.push_back(std::move(first2));
        c.stages.push_back(std::make_unique<QanEISDevelopDemosaicF66GDiffH>());
        c.stages.push_back(std::make_unique<QanEISDevelopDemosaicF66GDiffV>());
        c.stages.push_back(std::make_unique<QanEISDevelopDemosaicF66Second>());
        c.stages.push_back(std::make_unique<QanEISDevelopDemosaicF66Third>());
    }
    QanEImageServer* previous = src;
    for (auto& s : c.stages) {
        EXPECT_EQ(s->SetSrc(previous), 0);
        previous = s.get();
    }
    return c;
}

std::vector<uint16_t> ToBGR(QanEImageServerFilter& end)
{
    QanEISDevelopDemosaicMV1xBackEnd be;
    EXPECT_EQ(be.SetSrc(&end), 0);
    return develtest::Read16(be);
}

TEST(QanEISDevelopDemosaicF66, ChainsDemosaicAKnownImage)
{
    const int32_t w = 96, h = 66;
    const std::vector<_QANZPIXEL48> truth = HalfSaturated(w, h);
    for (const int32_t pattern : {256, 259, 262, 271}) {
        const std::vector<uint16_t> mosaic = Mosaic66(truth, w, h, pattern);
        // Stated bounds in 12-bit units of mean absolute error over the whole image,
        // borders included.
        for (const auto& [v1, bound] : std::vector<std::pair<bool, double>>{{false, 56.0}, {true, 60.0}}) {
            MosaicSource src(w, h, mosaic, 17, 1, pattern);
            Chain c = MakeChain(&src, v1);
            const double e = demosaictest::MeanError(ToBGR(*c.End()), truth, w, h, 0);
            EXPECT_LT(e, bound) << (v1 ? "V1" : "full") << " pattern " << pattern;
        }
    }
}

TEST(QanEISDevelopDemosaicF66, FlatColoursStayFlatUpToTheBorders)
{
    // Every site of one colour holds one value, so with borders that keep the 6×6
    // phase every pixel of a class gives the same output, at the edges too; a border
    // that broke the phase would mix the colours there. The chains work in 8.8
    // ratios, so they come within a few units; the half-size stage is exact.
    const int32_t w = 23, h = 17;
    const std::vector<_QANZPIXEL48> flat(static_cast<size_t>(w) * h, _QANZPIXEL48{900, 2000, 1300});
    for (const int32_t pattern : {256, 263, 270}) {
        const std::vector<uint16_t> mosaic = Mosaic66(flat, w, h, pattern);
        for (const bool v1 : {false, true}) {
            MosaicSource src(w, h, mosaic, 17, 1, pattern);
            Chain c = MakeChain(&src, v1);
            const std::vector<uint16_t> out = ToBGR(*c.End());
            ASSERT_EQ(out.size(), size_t{3} * w * h);
            for (int32_t y = 0; y < h; ++y)
                for (int32_t x = 0; x < w; ++x) {
                    const size_t i = 3 * (static_cast<size_t>(y) * w + x), j = 3 * (static_cast<size_t>(y % 6) * w + x % 6);
                    ASSERT_EQ(0, std::memcmp(&out[i], &out[j], 6)) << x << "," << y << " pattern " << pattern << (v1 ? " V1" : "");
                    // V1's refinement pulls the ratios toward 1 by its constants.
                    ASSERT_NEAR(out[i], 900, v1 ? 90 : 10);
                    ASSERT_NEAR(out[i + 1], 2000, 10);
                    ASSERT_NEAR(out[i + 2], 1300, v1 ? 90 : 10);
                }
        }
        for (const int32_t mode : {0, 1, 2}) {
            MosaicSource src(w, h, mosaic, 17, 1, pattern);
            QanEISDevelopDemosaicHalfF66 half;
            half.m_HalfMode = mode;
            ASSERT_EQ(half.SetSrc(&src), 0);
            const std::vector<uint16_t> out = develtest::Read16(half);
            ASSERT_EQ(out.size(), size_t{3} * (w / 2) * (h / 2));
            for (size_t i = 0; i < out.size(); i += 3)
                ASSERT_EQ((std::vector<int32_t>{out[i], out[i + 1], out[i + 2]}), (std::vector<int32_t>{900, 2000, 1300}))
                    << "half pixel " << i / 3 << " mode " << mode;
        }
    }
}

TEST(QanEISDevelopDemosaicF66, HalfSizeDemosaicsAKnownImage)
{
    const int32_t w = 96, h = 72;
    const std::vector<_QANZPIXEL48> truth = HalfSaturated(w, h);
    const std::vector<uint16_t> mosaic = Mosaic66(truth, w, h, 256);
    std::vector<_QANZPIXEL48> reduced;
    for (int32_t y = 0; y < h / 2; ++y)
        for (int32_t x = 0; x < w / 2; ++x)
            reduced.push_back(truth[static_cast<size_t>(2 * y) * w + 2 * x]);
    for (const int32_t mode : {0, 1, 2}) {
        MosaicSource src(w, h, mosaic, 17, 1, 256);
        QanEISDevelopDemosaicHalfF66 half;
        half.m_HalfMode = mode;
        ASSERT_EQ(half.SetSrc(&src), 0);
        const double e = demosaictest::MeanError(develtest::Read16(half), reduced, w / 2, h / 2, 0);
        EXPECT_LT(e, 40.0) << mode;
    }
}

TEST(QanEISDevelopDemosaicF66, OutputBytesEqualInEveryThreadSetting)
{
    const int32_t w = 41, h = 19;
    const std::vector<_QANZPIXEL48> truth = demosaictest::ColourImage(w, h);
    std::vector<uint16_t> mosaic = Mosaic66(truth, w, h, 257);
    const std::vector<uint16_t> noise = develtest::RandomSamples(mosaic.size(), 5, 0, 900);
    for (size_t i = 0; i < mosaic.size(); i += 2)
        mosaic[i] = static_cast<uint16_t>(mosaic[i] + noise[i]);
    for (const bool v1 : {false, true}) {
        std::vector<uint8_t> reference;
        for (const auto& s : develtest::AllThreadSettings()) {
            MosaicSource src(w, h, mosaic, 17, 1, 257);
            Chain c = MakeChain(&src, v1, 30, 0);
            for (auto& stage : c.stages) {
                auto* t = dynamic_cast<QanEThread*>(stage.get());
                t->SetThreadMode(s.mode);
                t->SetThreadCount(s.count, nullptr);
            }
            int16_t r = -9;
            const std::vector<uint8_t> out = qanetest::ReadAll(*c.End(), QanZRect{0, 0, w, h}, &r, 0x77);
            ASSERT_EQ(r, 0);
            if (reference.empty())
                reference = out;
            EXPECT_EQ(out, reference) << (v1 ? "V1" : "full") << " mode " << s.mode << " count " << s.count;
        }
        // Nothing of the record is left unwritten.
        for (size_t i = 0; i + 32 <= reference.size(); i += 32)
            for (size_t b = 21; b < 32; ++b)
                ASSERT_EQ(reference[i + b], 0);
    }
}

TEST(QanEISDevelopDemosaicF66, PatternsOtherThan6x6FailTheOpen)
{
    for (const int32_t pattern : {-1, 0, 3, 7}) {
        MosaicSource src(12, 12, std::vector<uint16_t>(144, 100), 17, 1, pattern);
        QanEISDevelopDemosaicF66Preprocess pre;
        ASSERT_EQ(pre.SetSrc(&src), 0);
        const QanZRect a{0, 0, 12, 12};
        EXPECT_EQ(pre.OpenSequentialRead(&a, nullptr), -1) << pattern;
        QanEISDevelopDemosaicHalfF66 half;
        ASSERT_EQ(half.SetSrc(&src), 0);
        const QanZRect ha{0, 0, 6, 6};
        EXPECT_EQ(half.OpenSequentialRead(&ha, nullptr), -1) << pattern;
    }
    MosaicSource src(12, 12, std::vector<uint16_t>(144, 100), 17, 1, 256);
    QanEISDevelopDemosaicF66First first;
    EXPECT_EQ(first.SetSrc(&src), -1) << "a mosaic is not a preprocess record";
    EXPECT_EQ(first.GetBorderPeriod(), 6);
    for (const int32_t period : {1, 7})
        EXPECT_EQ(first.SetBorderPeriod(period), -1) << period;
}

TEST(QanEISDevelopDemosaicF66, CacheKeysCoverVersionModeAndLevel)
{
    class Keyed : public MosaicSource {
    public:
        using MosaicSource::MosaicSource;
        int16_t GetCacheManKey(QanZCacheManKey* key, QanZCacheManKey* areaKey, QanZRect*) override
        {
            key->AddInt(1);
            if (areaKey)
                areaKey->AddInt(2);
            return 0;
        }
    } src(12, 12, std::vector<uint16_t>(144, 100), 17, 1, 256);
    const auto keyOf = [&](QanEImageServerFilter& f) {
        QanZCacheManKey k;
        EXPECT_EQ(f.GetCacheManKey(&k, nullptr, nullptr), 0);
        return std::pair<uint32_t, uint32_t>(k.m_Low.m_State, k.m_High.m_State);
    };
    std::vector<std::pair<uint32_t, uint32_t>> keys;
    for (const bool v1 : {false, true})
        for (const int32_t level : {100, 101})
            for (const int32_t mode : {0, 1}) {
                Chain c = MakeChain(&src, v1, level, mode);
                keys.push_back(keyOf(*c.End()));
            }
    for (size_t i = 0; i < keys.size(); ++i)
        for (size_t j = i + 1; j < keys.size(); ++j)
            EXPECT_NE(keys[i], keys[j]) << i << " " << j;

    // Area widening by the reach: 3 for Preprocess and First, 1 for Third.
    Chain c = MakeChain(&src, false);
    const auto widened = [&](QanEImageServerFilter& f) {
        QanZCacheManKey k, area;
        area.AddInt(5);
        QanZRect r{100, 100, 200, 200};
        EXPECT_EQ(f.GetCacheManKey(&k, &area, &r), 0);
        return r.right - r.left;
    };
    EXPECT_EQ(widened(*c.stages[0]), 106);
    EXPECT_EQ(widened(*c.stages[1]), 112);
    EXPECT_EQ(widened(*c.stages[6]), 100 + 2 * (3 * 6 + 1));

    QanEISDevelopDemosaicHalfF66 h0, h3;
    h0.SetSrc(&src);
    h3.SetSrc(&src);
    h3.m_HalfMode = 3;
    EXPECT_NE(keyOf(h0), keyOf(h3));
    QanZCacheManKey k, area;
    area.AddInt(5);
    QanZRect r{10, 10, 20, 20};
    ASSERT_EQ(h0.GetCacheManKey(&k, &area, &r), 0);
    EXPECT_EQ((std::vector<int32_t>{r.left, r.top, r.right, r.bottom}), (std::vector<int32_t>{4, 4, 11, 11}));
}

} // namespace
