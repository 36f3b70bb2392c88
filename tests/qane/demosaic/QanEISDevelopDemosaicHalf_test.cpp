// The half-size demosaic against a plain reference of its four kernels on random
// mosaics, in every thread mode, and the reduced geometry it reports.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <vector>

#include "qane/demosaic/QanEISDevelopDemosaicHalf.h"
#include "qane/filter/QanERegion.h"
#include "tests/qane/develop/DevelopTestSupport.h"

namespace {

using develtest::MosaicSource;
using qanetest::MirrorParity;

struct Mosaic {
    int32_t w, h;
    std::vector<uint16_t> v;
    int32_t At(int32_t x, int32_t y) const { return v[MirrorParity(y, 0, h) * w + MirrorParity(x, 0, w)]; }
};

std::vector<uint16_t> Reference(const Mosaic& m, int32_t pattern, int32_t f, int32_t mode, int32_t max)
{
    std::vector<uint16_t> out;
    for (int32_t Y = 0; Y < m.h / f; ++Y)
        for (int32_t X = 0; X < m.w / f; ++X) {
            const int32_t c = X * f, y = Y * f;
            auto V = [&](int32_t k, int32_t j) { return m.At(c + j, y + k); };
            const int32_t p = QanEBayerPhaseAt(c, y, pattern);
            int32_t b, g, r;
            const int32_t d4 = (V(-1, -1) + V(-1, 1) + V(1, -1) + V(1, 1)) / 4;
            const int32_t o4 = (V(-1, 0) + V(0, -1) + V(0, 1) + V(1, 0)) / 4;
            const int32_t c5 = (V(-2, 0) + V(2, 0) + V(0, -2) + V(0, 0) + V(0, 2)) / 5;
            const int32_t x5 = (V(-1, -1) + V(-1, 1) + V(1, -1) + V(1, 1) + V(0, 0)) / 5;
            const int32_t h6 = (V(-1, -2) + V(-1, 0) + V(-1, 2) + V(1, -2) + V(1, 0) + V(1, 2)) / 6;
            const int32_t w6 = (V(-2, -1) + V(-2, 1) + V(0, -1) + V(0, 1) + V(2, -1) + V(2, 1)) / 6;
            const int32_t s = V(0, 0);
            if (mode == 3) {
                b = g = r = s;
            } else if (mode == 1 || mode == 2) {
                const int32_t rb[4][3] = {{d4, o4, c5}, {h6, x5, w6}, {w6, x5, h6}, {c5, o4, d4}};
                b = rb[p][0], g = rb[p][1], r = rb[p][2];
                if (mode == 2) {
                    const int32_t base = p == 0 ? r : p == 3 ? b : g;
                    b = p == 3 ? s : std::clamp(s - base + b, 0, max);
                    g = p == 1 || p == 2 ? s : std::clamp(s - base + g, 0, max);
                    r = p == 0 ? s : std::clamp(s - base + r, 0, max);
                }
            } else {
                const int32_t rb[4][3] = {{d4, o4, s},
                                          {(V(-1, 0) + V(1, 0)) / 2, s, (V(0, -1) + V(0, 1)) / 2},
                                          {(V(0, -1) + V(0, 1)) / 2, s, (V(-1, 0) + V(1, 0)) / 2},
                                          {s, o4, d4}};
                b = rb[p][0], g = rb[p][1], r = rb[p][2];
            }
            out.insert(out.end(), {static_cast<uint16_t>(b), static_cast<uint16_t>(g), static_cast<uint16_t>(r)});
        }
    return out;
}

TEST(QanEISDevelopDemosaicHalfBL, KernelsMatchReferenceInEveryThreadMode)
{
    Mosaic m{24, 36, develtest::RandomSamples(24 * 36, 31, 0, 4095)};
    for (int32_t f : {2, 4, 6})
        for (int32_t mode : {0, 1, 2, 3, 9})
            for (int32_t pattern : {0, 3}) {
                const std::vector<uint16_t> ref = Reference(m, pattern, f, mode == 9 ? 0 : mode, 4095);
                for (const auto& s : develtest::AllThreadSettings()) {
                    MosaicSource src(m.w, m.h, m.v, 17, 1, pattern);
                    QanEISDevelopDemosaicHalfBL stage;
                    ASSERT_EQ(stage.SetReduction(f), 0);
                    stage.m_nMode = mode;
                    ASSERT_EQ(stage.SetSrc(&src), 0);
                    stage.SetThreadMode(s.mode);
                    stage.SetThreadCount(s.count, nullptr);
                    int16_t r = -9;
                    EXPECT_EQ(develtest::Read16(stage, nullptr, &r), ref)
                        << "f " << f << " mode " << mode << " pattern " << pattern << " threads " << s.mode << "/"
                        << s.count;
                    EXPECT_EQ(r, 0);
                }
            }
}

TEST(QanEISDevelopDemosaicHalfBL, ModeTwoStaysWithinTheMaxima)
{
    // Strong colour differences around dark and bright sites.
    Mosaic m{16, 16, std::vector<uint16_t>(256)};
    for (int32_t y = 0; y < 16; ++y)
        for (int32_t x = 0; x < 16; ++x)
            m.v[y * 16 + x] = static_cast<uint16_t>(((x + y) % 4 == 0) ? 4000 : ((x * y) % 3 == 0 ? 0 : 2500));
    MosaicSource src(16, 16, m.v, 17, 1, 1);
    QanEISDevelopDemosaicHalfBL stage;
    stage.m_nMode = 2;
    stage.SetSrc(&src);
    const std::vector<uint16_t> out = develtest::Read16(stage);
    ASSERT_EQ(out.size(), 8u * 8 * 3);
    EXPECT_EQ(out, Reference(m, 1, 2, 2, 4095));
    EXPECT_LE(*std::max_element(out.begin(), out.end()), 4095);
}

TEST(QanEISDevelopDemosaicHalfBL, GeometryReductionAndKey)
{
    MosaicSource src(4000, 3000, {}, 17, 1, 0);
    QanEISDevelopDemosaicHalfBL stage;
    stage.SetSrc(&src);
    auto same = [](const QanZRect& a, const QanZRect& b) {
        return a.left == b.left && a.top == b.top && a.right == b.right && a.bottom == b.bottom;
    };
    EXPECT_TRUE(same(stage.GetValidRect(), QanZRect{0, 0, 2000, 1500}));
    EXPECT_EQ(stage.SetReduction(6), 0);
    EXPECT_TRUE(same(stage.GetImageRect(), QanZRect{0, 0, 666, 500}));
    EXPECT_NE(stage.SetReduction(1), 0);
    EXPECT_NE(stage.SetReduction(3), 0);
    EXPECT_EQ(stage.GetReduction(), 6);
    const QanZZoomParam t = stage.GetCoordTransform();
    _QANZVECTOR2 p{10, 4}, q;
    stage.MapPointToSrc(&q, &p);
    EXPECT_DOUBLE_EQ(q.x, 60);
    stage.MapPointFromSrc(&q, &q);
    EXPECT_DOUBLE_EQ(q.y, 4);
    (void)t;

    QanZCacheManKey sourceKey;
    sourceKey.AddInt(3);
    src.SetCacheManKey(&sourceKey);
    std::vector<std::pair<uint32_t, uint32_t>> keys;
    for (int32_t f : {2, 4})
        for (int32_t mode : {0, 1, 2, 3}) {
            QanEISDevelopDemosaicHalfBL s;
            s.SetReduction(f);
            s.m_nMode = mode;
            s.SetSrc(&src);
            QanZCacheManKey k;
            ASSERT_EQ(s.GetCacheManKey(&k, nullptr, nullptr), 0);
            keys.emplace_back(k.m_Low.m_State, k.m_High.m_State);
        }
    std::sort(keys.begin(), keys.end());
    EXPECT_EQ(std::unique(keys.begin(), keys.end()), keys.end());
}

TEST(QanEISDevelopDemosaicHalfBL, RegionWritesOnlyItsSpans)
{
    qanetest::RegionsOn regions;
    Mosaic m{32, 16, develtest::RandomSamples(32 * 16, 33)};
    MosaicSource src(m.w, m.h, m.v, 17, 1, 0);
    QanEISDevelopDemosaicHalfBL stage;
    stage.SetSrc(&src);
    QanERegion region;
    QanERegion::SetRect(region, QanZRect{4, 2, 10, 6});
    ASSERT_EQ(stage.SetRegion(&region), 0);
    const QanZRect area{0, 0, 16, 8};
    std::vector<uint8_t> bytes = qanetest::ReadAll(stage, area, nullptr, 0xCD);
    ASSERT_EQ(bytes.size(), 16u * 8 * 6);
    const std::vector<uint16_t> ref = Reference(m, 0, 2, 0, 4095);
    int32_t written = 0;
    for (int32_t y = 0; y < 8; ++y)
        for (int32_t x = 0; x < 16; ++x) {
            int32_t spans[32];
            const int32_t n = stage.GetRegionSpans(y, spans, 32, &area);
            bool inside = false;
            for (int32_t i = 0; i + 1 < n; i += 2)
                inside = inside || (x >= spans[i] && x <= spans[i + 1]);
            written += inside;
            uint16_t px[3];
            std::memcpy(px, &bytes[(y * 16 + x) * 6], 6);
            if (inside) {
                EXPECT_EQ(px[1], ref[(y * 16 + x) * 3 + 1]) << x << "," << y;
            } else {
                EXPECT_EQ(px[1], 0xCDCD) << x << "," << y;
            }
        }
    EXPECT_GE(written, 24);
    EXPECT_LT(written, 60);
}

} // namespace
