// The defect stage: hot-pixel rules against plain full-sort references on random
// mosaics, listed-defect repair against reference loops and the worked cases,
// the stage's parameters, formats and cache key.
#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

#include "qane/develop/QanEISDevelopDefects.h"
#include "tests/qane/develop/DevelopTestSupport.h"

namespace {

using develtest::MosaicSource;
using qanetest::MirrorParity;

struct Img {
    int32_t w, h, n;
    std::vector<uint16_t> v;
    int32_t At(int32_t x, int32_t y, int32_t c = 0) const
    {
        return v[(static_cast<size_t>(MirrorParity(y, 0, h)) * w + MirrorParity(x, 0, w)) * n + c];
    }
};

QanZPixelDefects List(int32_t w, int32_t h, std::initializer_list<std::pair<int32_t, int32_t>> points, int32_t mode = 0)
{
    QanZPixelDefects d;
    d.Create(w - 1, h - 1, static_cast<int32_t>(points.size()));
    for (const auto& p : points)
        d.Add(p.first, p.second);
    d.Sort();
    d.SetMode(mode);
    return d;
}

std::vector<uint16_t> Develop(const Img& m, int32_t format, int32_t pattern, QanEISDevelopDefects& stage,
                          int16_t* result = nullptr)
{
    MosaicSource src(m.w, m.h, m.v, format, m.n, pattern);
    src.m_Max = {4000, 4000, 4000, 0xFFFF};
    EXPECT_EQ(stage.SetSrc(&src), 0);
    return develtest::Read16(stage, nullptr, result);
}

// The plain rank clamp of one value of a 2×2 mosaic: full sort of the eight
// same-colour neighbours.
std::vector<uint16_t> RankReference(const Img& m, int32_t pattern, int32_t method, int32_t black, int32_t white,
                                    int32_t k, int32_t channels)
{
    std::vector<uint16_t> out = m.v;
    const int32_t rankRB = method / 10, rankG = method % 10;
    for (int32_t y = 0; y < m.h; ++y)
        for (int32_t x = 0; x < m.w; ++x)
            for (int32_t c = 0; c < channels; ++c) {
                const int32_t v = m.At(x, y, c);
                if (!(v <= black || v >= white))
                    continue;
                const int32_t site = QanEBayerPhaseAt(x, y, pattern);
                const bool rb = site == 0 || site == 3;
                std::vector<int32_t> s;
                for (int32_t dy = -2; dy <= 2; ++dy)
                    for (int32_t dx = -2; dx <= 2; ++dx) {
                        const bool same = rb ? (dx % 2 == 0 && dy % 2 == 0)
                                             : ((std::abs(dx) == 1 && std::abs(dy) == 1) ||
                                                (dy == 0 && std::abs(dx) == 2) || (dx == 0 && std::abs(dy) == 2));
                        if ((dx || dy) && same)
                            s.push_back(m.At(x + dx, y + dy, c));
                    }
                std::sort(s.begin(), s.end());
                const int32_t r = rb ? rankRB : rankG;
                const int32_t lo = s[r - 1], hi = s[8 - r], u = (hi - lo) * k / 256;
                int32_t o = v;
                if (v < lo - u)
                    o = lo - u;
                else if (v > hi + u)
                    o = hi + u;
                out[(static_cast<size_t>(y) * m.w + x) * m.n + c] = static_cast<uint16_t>(o);
            }
    return out;
}

TEST(QanEISDevelopDefects, RankMethodsMatchFullSortReference)
{
    Img m{19, 15, 1, develtest::RandomSamples(19 * 15, 21, 0, 4000)};
    struct Case {
        int32_t method;
        double black, white, allowance;
    };
    const Case cases[] = {{11, 0.1, 0.9, 0.0}, {12, 0.6, 0.4, 0.5}, {22, 0.6, 0.4, 2.0},
                          {23, -1.0, 0.5, 0.1}, {33, 0.3, -1.0, 0.0}};
    for (const Case& c : cases)
        for (int32_t pattern = 0; pattern < 4; ++pattern) {
            QanEISDevelopDefects stage;
            stage.SetHotPixelParam(c.method, c.black, c.white, c.allowance);
            const int32_t black = c.black < 0 ? -1 : static_cast<int32_t>(4000 * c.black + 0.5);
            const int32_t white = c.white < 0 ? INT32_MAX : static_cast<int32_t>(4000 * c.white + 0.5);
            EXPECT_EQ(Develop(m, 17, pattern, stage),
                      RankReference(m, pattern, c.method, black, white, stage.m_HPAllowanceK, 1))
                << c.method << " pattern " << pattern;
        }
    // Bayer SR: the first two values of each site, never the third.
    Img sr{13, 11, 3, develtest::RandomSamples(13 * 11 * 3, 22, 0, 4000)};
    QanEISDevelopDefects stage;
    stage.SetHotPixelParam(22, 0.6, 0.4, 0.25);
    EXPECT_EQ(Develop(sr, 47, 1, stage), RankReference(sr, 1, 22, 2400, 1600, 64, 2));
}

TEST(QanEISDevelopDefects, HotPixelWorkedCases)
{
    // A site of value v at (4, 4) of a 9×9 mosaic of pattern p; same-colour
    // neighbours `same`, cross neighbours `cross`, one odd neighbour.
    auto run = [](int32_t pattern, int32_t method, double black, double white, double allowance, int32_t v,
                  int32_t same, int32_t cross, int32_t oddValue) {
        Img m{9, 9, 1, std::vector<uint16_t>(81)};
        const int32_t site = QanEBayerPhaseAt(4, 4, pattern);
        for (int32_t y = 0; y < 9; ++y)
            for (int32_t x = 0; x < 9; ++x) {
                const int32_t s = QanEBayerPhaseAt(x, y, pattern);
                const bool sameColour = s == site || ((site == 1 || site == 2) && (s == 1 || s == 2));
                m.v[y * 9 + x] = static_cast<uint16_t>(sameColour ? same : cross);
            }
        m.v[4 * 9 + 4] = static_cast<uint16_t>(v);
        if (oddValue >= 0)
            m.v[3 * 9 + 3] = static_cast<uint16_t>(oddValue); // a green neighbour of a green site
        QanEISDevelopDefects stage;
        stage.SetHotPixelParam(method, black, white, allowance);
        return Develop(m, 17, pattern, stage)[4 * 9 + 4];
    };
    // Method 12 at a green site ignores one bright neighbour (white 2000, k = 0).
    EXPECT_EQ(run(1, 12, -1.0, 0.5, 0.0, 3000, 100, 100, 5000), 100);
    // Method 11 does not: the clamp reaches the bright neighbour.
    EXPECT_EQ(run(1, 11, -1.0, 0.5, 0.0, 3000, 100, 100, 5000), 3000);
    // Method 5: a red site is pulled to its darkest cross neighbour, a green site
    // to its brightest.
    EXPECT_EQ(run(0, 5, 0.0, 0.0, 0.0, 1000, 100, 400, -1), 400);
    EXPECT_EQ(run(1, 5, 0.0, 0.0, 0.0, 1000, 100, 50, -1), 100);
    // A value at the white level is a candidate; equal to hi + u it stays.
    EXPECT_EQ(run(0, 11, -1.0, 0.25, 0.0, 1000, 100, 100, -1), 100);
    EXPECT_EQ(run(0, 11, -1.0, 0.25, 0.0, 100, 100, 100, -1), 100);
    // Classes with a fourth kind of site and the 6×6 array are left alone by rank
    // methods.
    EXPECT_EQ(run(4, 11, 0.6, 0.4, 0.0, 3000, 100, 100, -1), 3000);
    EXPECT_EQ(run(256, 11, 0.6, 0.4, 0.0, 3000, 100, 100, -1), 3000);
}

TEST(QanEISDevelopDefects, WindowAndLayerClamps)
{
    // 6×6 array, method 5: every pixel against the 24 others of its window.
    Img m{14, 12, 1, develtest::RandomSamples(14 * 12, 23, 1000, 1200)};
    m.v[5 * 14 + 6] = 3900;
    m.v[7 * 14 + 2] = 10;
    std::vector<uint16_t> ref = m.v;
    for (int32_t y = 0; y < m.h; ++y)
        for (int32_t x = 0; x < m.w; ++x) {
            int32_t lo = 65535, hi = 0;
            for (int32_t dy = -2; dy <= 2; ++dy)
                for (int32_t dx = -2; dx <= 2; ++dx)
                    if (dx || dy) {
                        lo = std::min(lo, m.At(x + dx, y + dy));
                        hi = std::max(hi, m.At(x + dx, y + dy));
                    }
            const int32_t u = (hi - lo) * 32 / 256;
            ref[y * m.w + x] = static_cast<uint16_t>(std::clamp(m.At(x, y), lo - u, hi + u));
        }
    QanEISDevelopDefects stage;
    stage.SetHotPixelParam(5, 0.5, 0.5, 0.125);
    EXPECT_EQ(Develop(m, 17, 256, stage), ref);

    // Layer clamp on BGR48: only the first value, to 2·lo - hi or 2·hi - lo.
    Img rgb{7, 7, 3, std::vector<uint16_t>(7 * 7 * 3, 1000)};
    rgb.v[(3 * 7 + 3) * 3] = 60000;
    rgb.v[(3 * 7 + 3) * 3 + 1] = 60000;
    for (int32_t method : {256, 512}) {
        QanEISDevelopDefects layer;
        layer.SetHotPixelParam(method, 0.2, 0.9, 3.5);
        const std::vector<uint16_t> out = Develop(rgb, 48, 0, layer);
        EXPECT_EQ(out[(3 * 7 + 3) * 3], 1000);
        EXPECT_EQ(out[(3 * 7 + 3) * 3 + 1], 60000);
    }
}

TEST(QanEISDevelopDefects, ParametersFormatsAndPassThrough)
{
    QanEISDevelopDefects stage;
    EXPECT_EQ(stage.m_HPAllowanceK, 128);
    stage.SetHotPixelParam(22, 0.6, 0.4, 200.0);
    EXPECT_EQ(stage.m_HPAllowanceK, 32767);
    stage.SetHotPixelParam(22, 0.6, 0.4, -1.0);
    EXPECT_EQ(stage.m_HPAllowanceK, 0);
    stage.SetHotPixelParam(22, -1.0, -0.5, 1.0);
    EXPECT_EQ(stage.m_HPMethod, 0);

    // No points and no method: every format passes unchanged.
    for (int32_t format : {17, 47, 48}) {
        const int32_t n = format == 17 ? 1 : 3;
        Img m{11, 9, n, develtest::RandomSamples(11 * 9 * n, 24)};
        QanEISDevelopDefects pass;
        EXPECT_EQ(Develop(m, format, 0, pass), m.v) << format;
    }
    Img m{8, 8, 1, std::vector<uint16_t>(64)};
    QanEISDevelopDefects bad;
    int16_t r = 0;
    EXPECT_TRUE(Develop(m, 24, 0, bad, &r).empty());
    EXPECT_EQ(r, -1);

    // SetPixelDefects clears the use-source flag; an empty main list empties it.
    QanEISDevelopDefects lists;
    EXPECT_TRUE(lists.GetUseSrcDefects());
    const QanZPixelDefects main = List(8, 8, {{2, 2}});
    lists.SetPixelDefects(&main, nullptr);
    EXPECT_FALSE(lists.GetUseSrcDefects());
    EXPECT_EQ(lists.m_PixelDefects.m_Count, 1);
    lists.SetPixelDefects(nullptr, nullptr);
    EXPECT_EQ(lists.m_PixelDefects.m_Count, 0);
}

TEST(QanEISDevelopDefects, BayerListRepairMatchesLatticeReference)
{
    Img m{24, 14, 1, develtest::RandomSamples(24 * 14, 25)};
    // Scattered points, two adjacent ones, corners and the last column.
    const QanZPixelDefects list =
        List(m.w, m.h, {{0, 0}, {5, 3}, {6, 3}, {7, 3}, {23, 6}, {11, 7}, {13, 7}, {9, 9}, {11, 9}, {23, 13}});
    std::vector<uint16_t> ref = m.v;
    for (int32_t y = 0; y < m.h; ++y)
        for (int32_t x = 0; x < m.w; ++x) {
            if (!list.IsDefect(x, y))
                continue;
            int64_t sum = 0;
            int32_t n = 0;
            auto take = [&](int32_t px, int32_t py) {
                if (px < 0 || px >= m.w || list.IsDefect(px, py))
                    return;
                sum += m.At(px, py);
                ++n;
            };
            for (int32_t dy = -2; dy <= 2; dy += 2)
                for (int32_t dx = -2; dx <= 2; dx += 2)
                    take(x + dx, y + dy);
            for (int32_t k = 4; n < 4 && k < m.w; k += 2) {
                take(x + k, y);
                take(x - k, y);
                if (n >= 4)
                    break;
                take(x + k, y - 2);
                take(x + k, y + 2);
                take(x - k, y - 2);
                take(x - k, y + 2);
            }
            if (n)
                ref[y * m.w + x] = static_cast<uint16_t>(sum / n);
        }
    QanEISDevelopDefects stage;
    stage.SetPixelDefects(&list, nullptr);
    EXPECT_EQ(Develop(m, 17, 2, stage), ref);

    // On the 6×6 array a point takes the good sites of its own colour in its 5×5
    // window; a hot-pixel window clamp afterwards keeps that repair.
    Img x6{12, 12, 1, std::vector<uint16_t>(144)};
    for (int32_t y = 0; y < 12; ++y)
        for (int32_t x = 0; x < 12; ++x) {
            const char* name = QanEImageBasicFunctions::ColorSiteToName(QanEBayerPhaseAt(x, y, 256));
            x6.v[y * 12 + x] = name[0] == 'G' ? 2000 : name[0] == 'R' ? 1000 : 500;
        }
    const uint16_t own = x6.v[5 * 12 + 4];
    x6.v[5 * 12 + 4] = 4000;
    const QanZPixelDefects one = List(12, 12, {{4, 5}});
    for (int32_t method : {0, 5}) {
        QanEISDevelopDefects s6;
        s6.SetPixelDefects(&one, nullptr);
        s6.SetHotPixelParam(method, 0.0, 0.0, 4.0);
        EXPECT_EQ(Develop(x6, 17, 256, s6)[5 * 12 + 4], own) << method;
    }
}

TEST(QanEISDevelopDefects, RGBMainListAverages)
{
    Img m{10, 8, 3, std::vector<uint16_t>(10 * 8 * 3)};
    for (int32_t i = 0; i < 80; ++i) {
        m.v[i * 3] = static_cast<uint16_t>(100 + i);
        m.v[i * 3 + 1] = static_cast<uint16_t>(3000 - 7 * i);
        m.v[i * 3 + 2] = static_cast<uint16_t>(50 * (i % 9));
    }
    const QanZPixelDefects list = List(10, 8, {{4, 3}, {5, 3}, {0, 5}});
    QanEISDevelopDefects stage;
    stage.SetPixelDefects(&list, nullptr);
    const std::vector<uint16_t> out = Develop(m, 48, 0, stage);
    auto mean = [&](int32_t x, int32_t y, int32_t c) {
        int32_t sum = 0, n = 0;
        for (int32_t dy = -1; dy <= 1; ++dy)
            for (int32_t dx = -1; dx <= 1; ++dx) {
                const int32_t px = x + dx, py = y + dy;
                if (px < 0 || list.IsDefect(px, py))
                    continue;
                sum += m.v[(py * 10 + px) * 3 + c];
                ++n;
            }
        return sum / n;
    };
    for (int32_t c = 0; c < 3; ++c) {
        EXPECT_EQ(out[(3 * 10 + 4) * 3 + c], mean(4, 3, c)); // seven good sites
        EXPECT_EQ(out[(3 * 10 + 5) * 3 + c], mean(5, 3, c));
        EXPECT_EQ(out[(5 * 10 + 0) * 3 + c], mean(0, 5, c)); // five inside
    }
    // A point with only two good sites in its block widens to (x ± 2, y).
    QanEISDevelopDefects::Rows rows{};
    std::vector<uint16_t> line(3 * 9 * 5);
    for (size_t i = 0; i < line.size(); ++i)
        line[i] = static_cast<uint16_t>(i);
    const uint16_t* table[5];
    for (int32_t k = 0; k < 5; ++k)
        table[k] = line.data() + k * 27 + 3 * 2;
    rows = {table + 2, 2, 2, 5, 0, 2, 3};
    const QanZPixelDefects dense = List(5, 5, {{0, 1}, {1, 1}, {2, 1}, {0, 2}, {2, 2}, {1, 3}, {2, 3}, {1, 2}});
    uint16_t px[3] = {0, 0, 0};
    ASSERT_EQ(QanEDefectsRGB::Average(px, dense, rows, 1, -1, 1), 0);
    // Good in the block: (0, 3); then (3, 2) ... as the widening tries them.
    const int32_t expected = (rows.At(0, 1, 0) + rows.At(3, 0, 0) + rows.At(3, -1, 0) + rows.At(3, 1, 0)) / 4;
    EXPECT_EQ(px[0], expected);
}

TEST(QanEISDevelopDefects, Mode3ValueListEstimators)
{
    // Values change only from row to row: the horizontal directions are flat, so a
    // top-layer point takes the mean of its left and right neighbours.
    Img m{20, 16, 3, std::vector<uint16_t>(20 * 16 * 3)};
    for (int32_t y = 0; y < 16; ++y)
        for (int32_t x = 0; x < 20; ++x)
            for (int32_t c = 0; c < 3; ++c)
                m.v[(y * 20 + x) * 3 + c] = static_cast<uint16_t>(c == 0 ? 1000 + 300 * y : (500 + 100 * y) / (c + 1));
    m.v[(7 * 20 + 9) * 3] = 16000;
    QanZPixelDefects lists[3] = {List(20, 16, {{9, 7}}, 3), List(20, 16, {}, 3), List(20, 16, {}, 3)};
    QanEISDevelopDefects stage;
    stage.SetPixelDefects(nullptr, lists);
    std::vector<uint16_t> out = Develop(m, 48, 0, stage);
    EXPECT_EQ(out[(7 * 20 + 9) * 3], 1000 + 300 * 7);

    // A lower-layer point on a smooth field is estimated from the layer ratio.
    Img f{20, 16, 3, std::vector<uint16_t>(20 * 16 * 3)};
    for (size_t i = 0; i < f.v.size(); i += 3) {
        f.v[i] = 4000;
        f.v[i + 1] = 2000;
        f.v[i + 2] = 1000;
    }
    f.v[(8 * 20 + 10) * 3 + 1] = 9000;
    QanZPixelDefects second[3] = {List(20, 16, {}, 3), List(20, 16, {{10, 8}}, 3), List(20, 16, {}, 3)};
    QanEISDevelopDefects s2;
    s2.SetPixelDefects(nullptr, second);
    out = Develop(f, 48, 0, s2);
    // S = 16000, each ratio (2000·4096 + 4096) / 16001, eight blocks.
    const int64_t ratio = 8 * ((2000LL * 4096 + 4096) / 16001);
    EXPECT_EQ(out[(8 * 20 + 10) * 3 + 1], ((16000 * ratio + 4) / 8) >> 12);

    // Refused with only four usable blocks: the direction-weighted estimate takes
    // over and stays on the 14-bit scale.
    QanEISDevelopDefects::Rows rows{};
    std::vector<uint16_t> plane(3 * 12 * 9, 2000);
    for (size_t i = 0; i < plane.size(); i += 3)
        plane[i] = 60000; // beyond the cube-root table
    const uint16_t* table[9];
    for (int32_t k = 0; k < 9; ++k)
        table[k] = plane.data() + k * 36 + 3 * 4;
    rows = {table + 4, 4, 4, 4, 0, 4, 3};
    // Blocks at x = 4 (three) and (0, 4) are usable; the others hold a listed
    // top-layer site.
    QanZPixelDefects top = List(8, 9, {{0, 2}, {0, 6}, {2, 2}, {2, 6}}, 3);
    QanZPixelDefects low = List(8, 9, {{2, 4}}, 3);
    low.m_HalfWidth = low.m_HalfHeight = 4;
    uint16_t px[3] = {0, 9000, 0};
    EXPECT_EQ(QanEDefectsRGB::LayerRatio(px, low, top, rows, 2, 1), -1);
    EXPECT_EQ(QanEDefectsRGB::DirectionWeighted(px, low, rows, 2, 0, 2, 2), 0);
    EXPECT_LE(px[0], 16383);
}

TEST(QanEISDevelopDefects, CacheKeyFollowsParametersAndPoints)
{
    Img m{8, 8, 1, std::vector<uint16_t>(64)};
    // A source whose key leaves the area to the stages after it.
    struct Keyed : MosaicSource {
        using MosaicSource::MosaicSource;
        int16_t GetCacheManKey(QanZCacheManKey* key, QanZCacheManKey*, QanZRect*) override
        {
            key->AddInt(77);
            return 0;
        }
    } src(8, 8, m.v, 17, 1, 0);
    auto key = [&](auto setup) {
        QanEISDevelopDefects stage;
        setup(stage);
        stage.SetSrc(&src);
        QanZCacheManKey k;
        EXPECT_EQ(stage.GetCacheManKey(&k, nullptr, nullptr), 0);
        return std::make_pair(k.m_Low.m_State, k.m_High.m_State);
    };
    const QanZPixelDefects a = List(8, 8, {{2, 2}}), b = List(8, 8, {{3, 2}});
    const auto base = key([](auto& s) { s.SetHotPixelParam(22, 0.6, 0.4, 0.1); });
    EXPECT_NE(base, key([](auto& s) { s.SetHotPixelParam(11, 0.6, 0.4, 0.1); }));
    EXPECT_NE(base, key([](auto& s) { s.SetHotPixelParam(22, 0.5, 0.4, 0.1); }));
    EXPECT_NE(base, key([](auto& s) { s.SetHotPixelParam(22, 0.6, 0.4, 0.2); }));
    EXPECT_NE(key([&](auto& s) { s.SetPixelDefects(&a, nullptr); }),
              key([&](auto& s) { s.SetPixelDefects(&b, nullptr); }));

    // The area grows by what a pixel reads.
    QanEISDevelopDefects stage;
    stage.SetSrc(&src);
    QanZCacheManKey k, areaKey;
    areaKey.AddInt(1);
    QanZRect area{2, 2, 6, 6};
    stage.GetCacheManKey(&k, &areaKey, &area);
    EXPECT_EQ(area.left, 0);
    EXPECT_EQ(area.bottom, 8);
}

} // namespace
