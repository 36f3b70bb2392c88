// The mosaic-to-mosaic stages against plain reference loops over synthetic
// mosaics, in every thread mode, and their worked cases.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <vector>

#include "qane/develop/QanEISDevelopDemosaic43A.h"
#include "qane/develop/QanEISDevelopLPF.h"
#include "qane/develop/QanEISDevelopTMC.h"
#include "qane/develop/QanEISPanaRemoveBlack.h"
#include "tests/qane/develop/DevelopTestSupport.h"

namespace {

using develtest::MosaicSource;
using qanetest::MirrorParity;

struct Mosaic {
    int32_t w, h;
    std::vector<uint16_t> v;
    int32_t At(int32_t x, int32_t y) const { return v[MirrorParity(y, 0, h) * w + MirrorParity(x, 0, w)]; }
};

template <class Stage, class Setup>
void ExpectAllModes(const Mosaic& m, int32_t pattern, const std::vector<uint16_t>& ref, Setup setup)
{
    for (const auto& s : develtest::AllThreadSettings()) {
        MosaicSource src(m.w, m.h, m.v, 17, 1, pattern);
        Stage stage;
        setup(stage);
        ASSERT_EQ(stage.SetSrc(&src), 0);
        stage.SetThreadMode(s.mode);
        stage.SetThreadCount(s.count, nullptr);
        int16_t r = -9;
        EXPECT_EQ(develtest::Read16(stage, nullptr, &r), ref) << "mode " << s.mode << "/" << s.count;
        EXPECT_EQ(r, 0);
    }
}

// --- 43A -------------------------------------------------------------------------------

TEST(QanEISDevelopDemosaic43A, ReestimatesTheFourthSiteInEveryArrangement)
{
    Mosaic m{21, 17, develtest::RandomSamples(21 * 17, 4)};
    for (int32_t code = 4; code <= 11; ++code) {
        std::vector<uint16_t> ref;
        for (int32_t y = 0; y < m.h; ++y)
            for (int32_t x = 0; x < m.w; ++x) {
                const int32_t c = QanEBayerPhaseAt(x, y, code);
                if (c != 4 && c != 8) {
                    ref.push_back(static_cast<uint16_t>(m.At(x, y)));
                    continue;
                }
                const int32_t C = m.At(x, y), nw = m.At(x - 1, y - 1), ne = m.At(x + 1, y - 1), sw = m.At(x - 1, y + 1),
                              se = m.At(x + 1, y + 1);
                const int32_t a = std::abs(nw - se), b = std::abs(ne - sw);
                const int32_t w1 = 512 / (std::abs(m.At(x - 2, y - 2) - C) + a + 1) + 1;
                const int32_t w2 = 512 / (std::abs(m.At(x + 2, y - 2) - C) + b + 1) + 1;
                const int32_t w3 = 512 / (std::abs(m.At(x - 2, y + 2) - C) + b + 1) + 1;
                const int32_t w4 = 512 / (std::abs(m.At(x + 2, y + 2) - C) + a + 1) + 1;
                ref.push_back(static_cast<uint16_t>((w1 * nw + w2 * ne + w3 * sw + w4 * se) / (w1 + w2 + w3 + w4)));
            }
        ExpectAllModes<QanEISDevelopDemosaic43A>(m, code, ref, [](auto&) {});
    }
    static const int32_t kMapped[][2] = {{4, 1}, {5, 0}, {6, 3}, {7, 2}, {8, 2}, {9, 3}, {10, 0}, {11, 1}, {2, -1}};
    for (const auto& c : kMapped) {
        MosaicSource src(4, 4, std::vector<uint16_t>(16), 17, 1, c[0]);
        QanEISDevelopDemosaic43A stage;
        stage.SetSrc(&src);
        EXPECT_EQ(stage.GetBayerPattern(), c[1]) << c[0];
    }
}

TEST(QanEISDevelopDemosaic43A, WorkedCasesAndPlainBayerRefused)
{
    // Site (2, 2) of code 4 is class 4; its diagonal edge along NE-SW.
    auto run = [](int32_t centre, int32_t nw, int32_t ne, int32_t sw, int32_t se) {
        std::vector<uint16_t> v(36, static_cast<uint16_t>(centre));
        v[1 * 6 + 1] = static_cast<uint16_t>(nw);
        v[1 * 6 + 3] = static_cast<uint16_t>(ne);
        v[3 * 6 + 1] = static_cast<uint16_t>(sw);
        v[3 * 6 + 3] = static_cast<uint16_t>(se);
        MosaicSource src(6, 6, v, 17, 1, 4);
        QanEISDevelopDemosaic43A stage;
        stage.SetSrc(&src);
        return develtest::Read16(stage)[2 * 6 + 2];
    };
    EXPECT_EQ(run(100, 100, 101, 101, 100), 100);
    EXPECT_EQ(run(1000, 1000, 200, 1800, 1000), 1000);
    MosaicSource bayer(6, 6, std::vector<uint16_t>(36), 17, 1, 2);
    QanEISDevelopDemosaic43A stage;
    stage.SetSrc(&bayer);
    int16_t r = 0;
    EXPECT_TRUE(develtest::Read16(stage, nullptr, &r).empty());
    EXPECT_EQ(r, -1);
}

// --- Zero-sample removal --------------------------------------------------------------------

TEST(QanEISPanaRemoveBlack, MeanOfNonZeroFourWorkedCases)
{
    EXPECT_EQ(QanEMeanOfNonZero4(0, 0, 0, 0), 0);
    EXPECT_EQ(QanEMeanOfNonZero4(0, 7, 0, 10), 8);
    EXPECT_EQ(QanEMeanOfNonZero4(5, 5, 5, 9), 5);
    EXPECT_EQ(QanEMeanOfNonZero4(100, 100, 900, 0), 100);
    EXPECT_EQ(QanEMeanOfNonZero4(200, 100, 100, 200), 200);
    EXPECT_EQ(QanEMeanOfNonZero4(65535, 65535, 1, 1), 32768);
}

TEST(QanEISPanaRemoveBlack, FillsZerosAgainstReference)
{
    Mosaic m{23, 19, develtest::RandomSamples(23 * 19, 8)};
    for (size_t i = 0; i < m.v.size(); i += 3)
        m.v[i] = 0;
    std::vector<uint16_t> ref;
    for (int32_t y = 0; y < m.h; ++y)
        for (int32_t x = 0; x < m.w; ++x) {
            if (m.At(x, y) != 0) {
                ref.push_back(static_cast<uint16_t>(m.At(x, y)));
                continue;
            }
            int32_t n[4] = {m.At(x, y - 2), m.At(x - 2, y), m.At(x + 2, y), m.At(x, y + 2)};
            const int32_t f[4] = {m.At(x, y - 4), m.At(x - 4, y), m.At(x + 4, y), m.At(x, y + 4)};
            uint16_t out = QanEMeanOfNonZero4(n[0], n[1], n[2], n[3]);
            int32_t replaced = 0;
            for (int32_t k = 0; k < 4; ++k)
                if (n[k] == 0) {
                    n[k] = f[k];
                    ++replaced;
                }
            if (replaced == 2)
                out = QanEMeanOfNonZero4(n[0], n[1], n[2], n[3]);
            ref.push_back(out);
        }
    ExpectAllModes<QanEISPanaRemoveBlack>(m, 0, ref, [](auto&) {});
}

// --- TMC -------------------------------------------------------------------------------------

std::vector<uint16_t> RefTMC(const Mosaic& m, int32_t pattern, int32_t a, int32_t b)
{
    std::vector<uint16_t> ref;
    for (int32_t y = 0; y < m.h; ++y)
        for (int32_t x = 0; x < m.w; ++x) {
            const int32_t c = QanEBayerPhaseAt(x, y, pattern);
            const int32_t p = m.At(x, y);
            if ((c != 1 && c != 2) || (a == 0 && b == 0)) {
                ref.push_back(static_cast<uint16_t>(p));
                continue;
            }
            const int64_t h = m.At(x - 1, y) + m.At(x + 1, y), v = m.At(x, y - 1) + m.At(x, y + 1);
            const int32_t d = m.At(x - 1, y - 1);
            if (p > 4063 || d > 4063 || v > 8126 || h > 8126) {
                ref.push_back(static_cast<uint16_t>((p + d) / 2));
                continue;
            }
            const int64_t t = c == 2 ? a * h - b * v : b * h - a * v;
            ref.push_back(static_cast<uint16_t>(std::clamp<int64_t>(p + t / 16384, 0, 65535)));
        }
    return ref;
}

TEST(QanEISDevelopTMC, CorrectsGreenSitesAgainstReference)
{
    Mosaic m{19, 15, develtest::RandomSamples(19 * 15, 12, 0, 4300)};
    const int32_t factors[][2] = {{0, 0}, {800, -300}, {-16383, 1}, {400000, 0}, {2000000000, -2000000000}};
    for (int32_t pattern = 0; pattern < 4; ++pattern)
        for (const auto& f : factors) {
            MosaicSource src(m.w, m.h, m.v, 17, 1, pattern);
            QanEISDevelopTMC stage;
            stage.SetFactors(f[0], f[1]);
            ASSERT_EQ(stage.SetSrc(&src), 0);
            EXPECT_EQ(develtest::Read16(stage), RefTMC(m, pattern, f[0], f[1])) << pattern << " " << f[0];
        }
    // Six-by-six and four-colour codes pass unchanged.
    MosaicSource src(m.w, m.h, m.v, 17, 1, 260);
    QanEISDevelopTMC stage;
    stage.SetFactors(900, 900);
    stage.SetSrc(&src);
    EXPECT_EQ(develtest::Read16(stage), m.v);
}

TEST(QanEISDevelopTMC, CacheKeyIsTheSourcesWhileBothFactorsAreZero)
{
    MosaicSource src(4, 4, std::vector<uint16_t>(16), 17);
    QanZCacheManKey sourceKey;
    sourceKey.AddInt(5);
    src.SetCacheManKey(&sourceKey);
    QanEISDevelopTMC stage;
    stage.SetSrc(&src);
    QanZCacheManKey k0, k1, k2;
    EXPECT_EQ(stage.GetCacheManKey(&k0, nullptr, nullptr), 0);
    EXPECT_TRUE(k0 == sourceKey);
    stage.SetFactors(1, 0);
    stage.GetCacheManKey(&k1, nullptr, nullptr);
    stage.SetFactors(0, 1);
    stage.GetCacheManKey(&k2, nullptr, nullptr);
    EXPECT_FALSE(k1 == sourceKey);
    EXPECT_FALSE(k1 == k2);
}

// --- LPF ------------------------------------------------------------------------------------

std::vector<uint16_t> RefLPF(const Mosaic& m, int32_t pattern, int32_t level, int32_t limit)
{
    const int32_t c0 = 1635, c1 = 2306, c2 = 567, c3 = -258, c4 = -154;
    auto rb = [&](int32_t x, int32_t y) {
        const int32_t c = QanEBayerPhaseAt(x, y, pattern);
        return c == 0 || c == 3;
    };
    // The horizontal pass per pixel: sample 2 and 3 of PF_LPFH.
    auto E = [&](int32_t x, int32_t y) {
        const int32_t e = (2 * c0 * m.At(x, y) + c2 * (m.At(x - 2, y) + m.At(x + 2, y)) +
                           c4 * (m.At(x - 4, y) + m.At(x + 4, y))) / 4096;
        return std::clamp(e, 0, 65535);
    };
    auto O = [&](int32_t x, int32_t y) {
        const int32_t o = (c1 * (m.At(x - 1, y) + m.At(x + 1, y)) + c3 * (m.At(x - 3, y) + m.At(x + 3, y))) / 4096;
        return std::clamp(o, 0, 65535);
    };
    auto g = [&](int32_t x, int32_t y) { return rb(x, y) ? O(x, y) : E(x, y); };
    std::vector<uint16_t> ref;
    for (int32_t y = 0; y < m.h; ++y)
        for (int32_t x = 0; x < m.w; ++x) {
            auto row = [&](int32_t k) { return MirrorParity(y + k, 0, m.h); };
            int32_t lp;
            if (rb(x, y))
                lp = (2 * c0 * E(x, row(0)) + c2 * (E(x, row(-2)) + E(x, row(2))) + c4 * (E(x, row(-4)) + E(x, row(4)))) /
                     4096;
            else
                lp = (2 * c0 * g(x, row(0)) + c1 * (g(x, row(-1)) + g(x, row(1))) + c2 * (g(x, row(-2)) + g(x, row(2))) +
                      c3 * (g(x, row(-3)) + g(x, row(3))) + c4 * (g(x, row(-4)) + g(x, row(4)))) /
                     8192;
            const int32_t o = m.At(x, y);
            const int32_t v = lp < o - limit ? o - limit : std::min(lp, o + limit);
            ref.push_back(static_cast<uint16_t>(std::clamp((v * level + o * (256 - level)) / 256, 0, 65535)));
        }
    return ref;
}

TEST(QanEISDevelopLPF, PairAgainstReferenceInEveryMode)
{
    Mosaic m{29, 21, develtest::RandomSamples(29 * 21, 21)};
    for (int32_t pattern : {0, 1, 2, 3})
        for (auto [level, ratio] : {std::pair{256, -1.0}, std::pair{128, 0.5}, std::pair{0, -1.0}, std::pair{256, 0.0}}) {
            const int32_t limit = static_cast<int32_t>(std::floor(4095 * (ratio >= 0 ? ratio : level * 0.05 / 256) + 0.5));
            const std::vector<uint16_t> ref = RefLPF(m, pattern, level, limit);
            for (const auto& s : develtest::AllThreadSettings()) {
                MosaicSource src(m.w, m.h, m.v, 17, 1, pattern);
                QanEISDevelopLPFH h;
                QanEISDevelopLPFV v;
                ASSERT_EQ(h.SetSrc(&src), 0);
                ASSERT_EQ(v.SetSrc(&h), 0);
                v.SetLevel(level, ratio);
                for (QanEISFilterNxNBase* stage : {static_cast<QanEISFilterNxNBase*>(&h), static_cast<QanEISFilterNxNBase*>(&v)}) {
                    stage->SetThreadMode(s.mode);
                    stage->SetThreadCount(s.count, nullptr);
                }
                EXPECT_EQ(develtest::Read16(v), ref) << pattern << " " << level << " mode " << s.mode << "/" << s.count;
                EXPECT_EQ(v.m_Limit, limit);
            }
        }
}

TEST(QanEISDevelopLPF, FlatMosaicPassesAndLevelsClamp)
{
    Mosaic m{16, 12, std::vector<uint16_t>(16 * 12, 1234)};
    MosaicSource src(m.w, m.h, m.v, 17, 1, 1);
    QanEISDevelopLPFH h;
    QanEISDevelopLPFV v;
    h.SetSrc(&src);
    v.SetSrc(&h);
    EXPECT_EQ(develtest::Read16(v), m.v);
    v.SetLevel(300, -1);
    EXPECT_EQ(v.m_LPFLevel, 256);
    EXPECT_DOUBLE_EQ(v.m_LimitRatio, 0.05);
    v.SetLevel(-5, -1);
    EXPECT_EQ(v.m_LPFLevel, 0);
    EXPECT_DOUBLE_EQ(v.m_LimitRatio, 0.0);
    MosaicSource bgr(4, 4, std::vector<uint16_t>(48), 48, 3);
    EXPECT_EQ(h.SetSrc(&bgr), -1);
    EXPECT_EQ(v.SetSrc(&src), -1);
    // The key carries the limit the open will use, before any open.
    QanZCacheManKey a, b;
    QanZCacheManKey sk;
    sk.AddInt(9);
    src.SetCacheManKey(&sk);
    QanEISDevelopLPFV fresh;
    fresh.SetSrc(&h);
    fresh.SetLevel(256, 0.5);
    fresh.GetCacheManKey(&a, nullptr, nullptr);
    EXPECT_EQ(develtest::Read16(fresh).size(), m.v.size());
    fresh.GetCacheManKey(&b, nullptr, nullptr);
    EXPECT_TRUE(a == b);
}

} // namespace
