#include "qane/demosaic/QanEISDevelopDemosaicSimple.h"

#include <gtest/gtest.h>

#include <vector>

#include "qane/demosaic/QanEISDevelopDemosaicMV1xBackEnd.h"
#include "qane/filter/QanERegion.h"
#include "tests/qane/demosaic/DemosaicTestSupport.h"
#include "tests/qane/develop/DevelopTestSupport.h"

namespace {

using develtest::MosaicSource;
using qanetest::MirrorParity;

// The bilinear result of the whole mosaic, borders from the parity-preserving ring.
std::vector<uint16_t> BilinearReference(const std::vector<uint16_t>& m, int32_t w, int32_t h, int32_t pattern)
{
    const auto at = [&](int32_t x, int32_t y) -> uint32_t {
        return m[static_cast<size_t>(MirrorParity(y, 0, h)) * w + MirrorParity(x, 0, w)];
    };
    std::vector<uint16_t> out;
    for (int32_t y = 0; y < h; ++y)
        for (int32_t x = 0; x < w; ++x) {
            const uint32_t c = at(x, y), ax = (at(x, y - 1) + at(x, y + 1) + at(x - 1, y) + at(x + 1, y)) / 4;
            const uint32_t dg = (at(x - 1, y - 1) + at(x + 1, y - 1) + at(x - 1, y + 1) + at(x + 1, y + 1)) / 4;
            const uint32_t v = (at(x, y - 1) + at(x, y + 1)) / 2, hz = (at(x - 1, y) + at(x + 1, y)) / 2;
            uint32_t b = 0, g = 0, r = 0;
            switch (QanEBayerPhaseAt(x, y, pattern)) {
            case 0: b = dg, g = ax, r = c; break;
            case 1: b = v, g = c, r = hz; break;
            case 2: b = hz, g = c, r = v; break;
            default: b = c, g = ax, r = dg; break;
            }
            out.insert(out.end(), {static_cast<uint16_t>(b), static_cast<uint16_t>(g), static_cast<uint16_t>(r)});
        }
    return out;
}

TEST(QanEISDevelopDemosaicSimple, BilinearEqualsTheReferenceOnEveryPatternAndThreadSetting)
{
    const int32_t w = 29, h = 17;
    const std::vector<uint16_t> data = develtest::RandomSamples(static_cast<size_t>(w * h), 5, 0, 65535);
    for (int32_t pattern = 0; pattern < 4; ++pattern)
        for (const auto& s : develtest::AllThreadSettings()) {
            MosaicSource src(w, h, data, 17, 1, pattern);
            QanEISDevelopDemosaicBL bl;
            ASSERT_EQ(bl.SetSrc(&src), 0);
            bl.SetThreadMode(s.mode);
            bl.SetThreadCount(s.count, nullptr);
            EXPECT_EQ(bl.GetThreadCount(), 1);
            EXPECT_EQ(develtest::Read16(bl), BilinearReference(data, w, h, pattern)) << pattern << "/" << s.mode;
        }
}

TEST(QanEISDevelopDemosaicSimple, BilinearCasesAndSaturationClip)
{
    // Phase 0 at (2, 2) of pattern 0: U 100, D 102, L 104, R 106, diagonals 1..4.
    std::vector<uint16_t> m(25, 0);
    const auto set = [&](int32_t x, int32_t y, uint16_t v) { m[y * 5 + x] = v; };
    set(2, 2, 777), set(2, 1, 100), set(2, 3, 102), set(1, 2, 104), set(3, 2, 106);
    set(1, 1, 1), set(3, 1, 2), set(1, 3, 3), set(3, 3, 4);
    MosaicSource src(5, 5, m, 17, 1, 0);
    QanEISDevelopDemosaicBL bl;
    bl.SetSrc(&src);
    const QanZRect one{2, 2, 3, 3};
    EXPECT_EQ(develtest::Read16(bl, &one), (std::vector<uint16_t>{2, 103, 777}));
    // Green on a red row (pattern 2 at (1, 1)): blue (1 + 2) / 2 rounds down.
    set(1, 1, 0), set(1, 0, 1), set(1, 2, 2);
    MosaicSource src2(5, 5, m, 17, 1, 2);
    bl.SetSrc(&src2);
    const QanZRect g{1, 1, 2, 2};
    EXPECT_EQ(develtest::Read16(bl, &g)[0], 1);

    // Clip at factor 0.999 of 4095: thresholds 4090.
    const _QANZPIXEL48 clip{11, 22, 33};
    std::vector<uint16_t> flat(25, 10);
    flat[12] = 4089;
    for (const uint16_t red : {uint16_t{4089}, uint16_t{4090}}) {
        flat[12] = red;
        MosaicSource s(5, 5, flat, 17, 1, 0);
        QanEISDevelopDemosaicBL c;
        c.SetSrc(&s);
        ASSERT_EQ(c.SetSaturationClip(&clip, 0.999), 0);
        const std::vector<uint16_t> out = develtest::Read16(c, &one);
        if (red == 4089)
            EXPECT_EQ(out, (std::vector<uint16_t>{10, 10, 4089}));
        else
            EXPECT_EQ(out, (std::vector<uint16_t>{11, 22, 33}));
        EXPECT_EQ(c.m_Threshold.R, 4090);
        c.SetSaturationClip(nullptr, 0.5);
        EXPECT_EQ(develtest::Read16(c, &one)[2], red) << "the plain kernel runs again";
    }
    // A source maximum of 0: every pixel is the clip pixel.
    MosaicSource zero(5, 5, flat, 17, 1, 1);
    zero.m_Max = {0, 0, 0, 0};
    QanEISDevelopDemosaicBL z;
    z.SetSrc(&zero);
    z.SetSaturationClip(&clip, 0.999);
    const std::vector<uint16_t> all = develtest::Read16(z);
    for (size_t i = 0; i < all.size(); i += 3)
        ASSERT_EQ((std::vector<uint16_t>{all[i], all[i + 1], all[i + 2]}), (std::vector<uint16_t>{11, 22, 33}));
}

TEST(QanEISDevelopDemosaicSimple, NearestAndNoneFollowTheirTables)
{
    const int32_t w = 6, h = 4;
    std::vector<uint16_t> m(static_cast<size_t>(w * h));
    for (size_t i = 0; i < m.size(); ++i)
        m[i] = static_cast<uint16_t>(100 + i);
    for (int32_t pattern = 0; pattern < 4; ++pattern) {
        MosaicSource src(w, h, m, 17, 1, pattern);
        QanEISDevelopDemosaicNN nn;
        QanEISDevelopDemosaic0 none;
        nn.SetSrc(&src);
        none.SetSrc(&src);
        const std::vector<uint16_t> a = develtest::Read16(nn), b = develtest::Read16(none);
        for (int32_t y = 0; y < h; ++y)
            for (int32_t x = 0; x < w; ++x) {
                const auto at = [&](int32_t dx, int32_t dy) {
                    return m[static_cast<size_t>(MirrorParity(y + dy, 0, h)) * w + MirrorParity(x + dx, 0, w)];
                };
                const uint16_t C = at(0, 0), R = at(1, 0), D = at(0, 1), DR = at(1, 1);
                const int32_t p = QanEBayerPhaseAt(x, y, pattern);
                const std::vector<uint16_t> nnExpected =
                    p == 0 ? std::vector<uint16_t>{DR, R, C} : p == 1 ? std::vector<uint16_t>{D, C, R}
                                                         : p == 2 ? std::vector<uint16_t>{R, C, D}
                                                                  : std::vector<uint16_t>{C, R, DR};
                const std::vector<uint16_t> noneExpected =
                    p == 0 ? std::vector<uint16_t>{0, 0, C} : p == 3 ? std::vector<uint16_t>{C, 0, 0}
                                                                     : std::vector<uint16_t>{0, C, 0};
                const size_t i = (static_cast<size_t>(y) * w + x) * 3;
                EXPECT_EQ(std::vector<uint16_t>(a.begin() + i, a.begin() + i + 3), nnExpected) << x << "," << y;
                EXPECT_EQ(std::vector<uint16_t>(b.begin() + i, b.begin() + i + 3), noneExpected) << x << "," << y;
            }
    }
}

TEST(QanEISDevelopDemosaicSimple, PatternsWithoutA2x2SiteGiveBlackOrFailTheOpen)
{
    for (const int32_t pattern : {-1, 4, 256}) {
        MosaicSource src(6, 6, std::vector<uint16_t>(36, 500), 17, 1, pattern);
        QanEISDevelopDemosaicNN nn;
        QanEISDevelopDemosaic0 none;
        QanEISDevelopDemosaicBL bl;
        nn.SetSrc(&src);
        none.SetSrc(&src);
        bl.SetSrc(&src);
        EXPECT_EQ(develtest::Read16(nn), std::vector<uint16_t>(108, 0)) << pattern;
        EXPECT_EQ(develtest::Read16(none), std::vector<uint16_t>(108, 0)) << pattern;
        const QanZRect a{0, 0, 6, 6};
        EXPECT_EQ(bl.OpenSequentialRead(&a, nullptr), -1) << pattern;
    }
}

TEST(QanEISDevelopDemosaicSimple, SimpleDemosaicsOfAKnownImage)
{
    const int32_t w = 96, h = 64;
    const std::vector<_QANZPIXEL48> truth = demosaictest::ColourImage(w, h);
    MosaicSource src(w, h, demosaictest::Mosaic(truth, w, h, 2), 17, 1, 2);
    QanEISDevelopDemosaicBL bl;
    QanEISDevelopDemosaicNN nn;
    bl.SetSrc(&src);
    nn.SetSrc(&src);
    const double eBL = demosaictest::MeanError(develtest::Read16(bl), truth, w, h, 2);
    const double eNN = demosaictest::MeanError(develtest::Read16(nn), truth, w, h, 2);
    EXPECT_LT(eBL, 40.0);
    EXPECT_LT(eNN, 80.0);
    EXPECT_LT(eBL, eNN);
}

// --- MV1x back end ---------------------------------------------------------------------

std::vector<uint16_t> Records(int32_t w, int32_t h, uint32_t seed)
{
    std::vector<uint16_t> data = develtest::RandomSamples(static_cast<size_t>(w * h * 16), seed, 0, 65535);
    for (size_t i = 0; i < data.size(); i += 16) {
        data[i] = i % 48 == 0 ? 0 : data[i];
        data[i + 2] = i % 64 == 0 ? 65535 : data[i + 2];
    }
    return data;
}

TEST(QanEISDevelopDemosaicMV1xBackEnd, CopiesBlueGreenRedAndIgnoresTheSideFields)
{
    const int32_t w = 13, h = 7;
    std::vector<uint16_t> data = Records(w, h, 3);
    std::vector<uint16_t> cleared = data;
    for (size_t i = 0; i < cleared.size(); i += 16)
        std::fill(cleared.begin() + static_cast<std::ptrdiff_t>(i) + 3, cleared.begin() + static_cast<std::ptrdiff_t>(i) + 16, 0);
    std::vector<uint16_t> expected;
    for (size_t i = 0; i < data.size(); i += 16)
        expected.insert(expected.end(), {data[i], data[i + 1], data[i + 2]});
    for (auto* d : {&data, &cleared}) {
        MosaicSource src(w, h, *d, 4010, 16);
        QanEISDevelopDemosaicMV1xBackEnd be;
        ASSERT_EQ(be.SetSrc(&src), 0);
        EXPECT_EQ(be.GetPixelFormat(), 48);
        EXPECT_EQ(be.GetBitsPerPixel(), 48);
        EXPECT_EQ(develtest::Read16(be), expected);
    }
    MosaicSource bayer(w, h, std::vector<uint16_t>(static_cast<size_t>(w * h), 1));
    QanEISDevelopDemosaicMV1xBackEnd be;
    EXPECT_EQ(be.SetSrc(&bayer), -1);
    // A 4010 source with records of another size fails the open.
    MosaicSource wrong(w, h, std::vector<uint16_t>(static_cast<size_t>(w * h * 18), 1), 4010, 18);
    ASSERT_EQ(be.SetSrc(&wrong), 0);
    const QanZRect a{0, 0, w, h};
    EXPECT_EQ(be.OpenSequentialRead(&a, nullptr), -1);
}

TEST(QanEISDevelopDemosaicMV1xBackEnd, KeyIsTheSourceKeyWithTheClassId)
{
    const int32_t w = 4, h = 4;
    MosaicSource a(w, h, Records(w, h, 1), 4010, 16), b(w, h, Records(w, h, 2), 4010, 16);
    QanZCacheManKey sourceKey;
    sourceKey.AddInt(77);
    a.SetCacheManKey(&sourceKey);
    b.SetCacheManKey(&sourceKey);
    QanEISDevelopDemosaicMV1xBackEnd ba, bb;
    ba.SetSrc(&a);
    bb.SetSrc(&b);
    QanZCacheManKey src, ka, kb;
    QanZRect r{1, 1, 3, 3};
    ASSERT_EQ(a.GetCacheManKey(&src, nullptr, nullptr), ba.GetCacheManKey(&ka, nullptr, nullptr));
    bb.GetCacheManKey(&kb, nullptr, nullptr);
    EXPECT_EQ(ka.m_Low.m_State, kb.m_Low.m_State);
    EXPECT_EQ(ka.m_High.m_State, kb.m_High.m_State);
    EXPECT_NE(ka.m_Low.m_State, src.m_Low.m_State);
    MosaicSource none(w, h, Records(w, h, 1), 4010, 16);
    QanEISDevelopDemosaicMV1xBackEnd bn;
    bn.SetSrc(&none);
    QanZCacheManKey k;
    EXPECT_EQ(bn.GetCacheManKey(&k, nullptr, &r), -1) << "a source without a key passes its failure on";
}

TEST(QanEISDevelopDemosaicMV1xBackEnd, RegionSpansLeaveOtherPixelsAlone)
{
    qanetest::RegionsOn regions;
    const int32_t w = 12, h = 6;
    const std::vector<uint16_t> data = Records(w, h, 9);
    MosaicSource src(w, h, data, 4010, 16);
    QanEISDevelopDemosaicMV1xBackEnd be;
    be.SetSrc(&src);
    QanERegion region;
    QanERegion::SetRect(region, QanZRect{3, 2, 8, 4});
    be.SetRegion(&region);
    const QanZRect a{0, 0, w, h};
    const std::vector<uint8_t> bytes = qanetest::ReadAll(be, a, nullptr, 0xAB);
    const uint16_t* out = reinterpret_cast<const uint16_t*>(bytes.data());
    int32_t insideCount = 0;
    for (int32_t y = 0; y < h; ++y)
        for (int32_t x = 0; x < w; ++x) {
            const size_t i = static_cast<size_t>(y) * w + x;
            int32_t spans[32];
            const int32_t n = be.GetRegionSpans(y, spans, 32, &a);
            const bool inside = n == 2 && x >= spans[0] && x <= spans[1];
            insideCount += inside;
            EXPECT_EQ(out[3 * i + 1], inside ? data[16 * i + 1] : 0xABAB) << x << "," << y;
        }
    EXPECT_GT(insideCount, 0);
}

} // namespace
