// UCS converter: conversions against a floating-point reference, round trips,
// the SSE2 kernel against its scalar twin, tables, adjustment parameters, levels
// without tables, copies and the shared cache.
#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <vector>

#include "qanbasiclibs/qanz/colour/QanZColorUCS.h"

namespace {

const double kIdentity[3][3] = {{1, 0, 0}, {0, 1, 0}, {0, 0, 1}};

QanZObjContainer<QanZColorUCS> Cached(int32_t level, const double gains[3][3] = kIdentity, int32_t a = -1,
                                      int32_t b = -1)
{
    QanZObjContainer<QanZColorUCS> c;
    EXPECT_EQ(QanZColorUCS::GetCached(c, gains, level, a, b, 256, 256), 0);
    return c;
}

std::vector<_QANZPIXEL48> RandomPixels(size_t n, uint32_t seed, int max)
{
    std::mt19937 gen(seed);
    std::vector<_QANZPIXEL48> px(n);
    for (auto& p : px)
        p = {static_cast<uint16_t>(gen() % (max + 1)), static_cast<uint16_t>(gen() % (max + 1)),
             static_cast<uint16_t>(gen() % (max + 1))};
    return px;
}

} // namespace

TEST(QanZColorUCS, AgreesWithFloatingPoint)
{
    auto c = Cached(4095);
    const QanZColorUCS& u = *c.Get();
    EXPECT_EQ(u.m_WhiteU, 12965);
    EXPECT_EQ(u.m_WhiteV, 30692);
    const auto px = RandomPixels(2000, 1, 4095);
    std::vector<_QANZPIXEL48UCS> ucs(px.size());
    ASSERT_EQ(u.BGR48ToUCS48(px.data(), ucs.data(), static_cast<int32_t>(px.size())), 0);
    for (size_t i = 0; i < px.size(); ++i) {
        const double rgb[3] = {double(px[i].R), double(px[i].G), double(px[i].B)};
        double xyz[3] = {0, 0, 0};
        for (int k = 0; k < 3; ++k)
            for (int j = 0; j < 3; ++j)
                xyz[k] += rgb[j] * u.m_Matrix.m[j][k];
        const double t = xyz[1] / 4095;
        const double l = t > 0.008856 ? 116 * std::cbrt(t) - 16 : t * 903.296295513077;
        // Y is looked up in quarter pixel steps: a step is several codes of L in the dark.
        EXPECT_NEAR(ucs[i].L, l * 256, 5) << i;
        const double d = xyz[0] + 15 * xyz[1] + 3 * xyz[2];
        if (d > 50) {
            EXPECT_NEAR(ucs[i].u, std::clamp((4 * xyz[0] / d - u.m_WhiteUVY[0]) * 65536, -32768.0, 32767.0), 2) << i;
            EXPECT_NEAR(ucs[i].v, std::clamp((9 * xyz[1] / d - u.m_WhiteUVY[1]) * 65536, -32768.0, 32767.0), 2) << i;
        }
    }
    // Black; a neutral pixel at the level (Y = 0.987 Yw); Y = Yw exactly.
    _QANZPIXEL48 in[2] = {{0, 0, 0}, {4095, 4095, 4095}};
    _QANZPIXEL48UCS out[2];
    u.BGR48ToUCS48(in, out, 2);
    EXPECT_TRUE(out[0].L == 0 && out[0].u == 0 && out[0].v == 0);
    EXPECT_NEAR(out[1].L, 25471, 3);
    EXPECT_NEAR(out[1].u, 0, 3);
    EXPECT_NEAR(out[1].v, 0, 3);
    EXPECT_EQ(u.m_Forward.GetData()[4 * 4095], 25600);
    EXPECT_EQ(u.m_ForwardLast, 8 * 4095 - 1);
}

TEST(QanZColorUCS, RoundTripsAndKernelsAgree)
{
    auto c = Cached(4095);
    const QanZColorUCS& u = *c.Get();
    const auto px = RandomPixels(3000, 2, 4095);
    const int32_t n = static_cast<int32_t>(px.size());
    std::vector<_QANZPIXEL48UCS> ucs(px.size());
    u.BGR48ToUCS48(px.data(), ucs.data(), n);
    std::vector<_QANZPIXEL48> g(px.size()), h(px.size()), hs(px.size());
    ASSERT_EQ(u.UCS48ToBGR48(ucs.data(), g.data(), n), 0);
    ASSERT_EQ(u.UCS48ToBGR48_SSE2(ucs.data(), h.data(), n), 0);
    int far = 0;
    for (size_t i = 0; i < px.size(); ++i) {
        // Dark pixels lose chroma to the 1/256 lightness steps.
        const int tol = std::max({px[i].R, px[i].G, px[i].B}) < 200 ? 40 : 12;
        far += std::abs(g[i].R - px[i].R) > tol || std::abs(g[i].G - px[i].G) > tol || std::abs(g[i].B - px[i].B) > tol;
        EXPECT_NEAR(h[i].R, g[i].R, 4) << i;
        EXPECT_NEAR(h[i].G, g[i].G, 4) << i;
        EXPECT_NEAR(h[i].B, g[i].B, 4) << i;
    }
    EXPECT_EQ(far, 0);

    // The scalar twin of the SSE2 kernel is bit-exact, extremes included.
    std::mt19937 gen(5);
    std::vector<_QANZPIXEL48UCS> wild(4000);
    for (auto& p : wild)
        p = {static_cast<uint16_t>(gen()), static_cast<int16_t>(gen()), static_cast<int16_t>(gen())};
    wild[0] = {65535, 32767, -32768};
    wild[1] = {65535, -32768, 32767};
    const int32_t m = static_cast<int32_t>(wild.size());
    std::vector<_QANZPIXEL48> simd(wild.size()), scalar(wild.size());
    u.UCS48ToBGR48_SSE2(wild.data(), simd.data(), m);
    QanZColorUCS::SetScalarOnly(true);
    u.UCS48ToBGR48_SSE2(wild.data(), scalar.data(), m);
    QanZColorUCS::SetScalarOnly(false);
    for (int32_t i = 0; i < m; ++i)
        ASSERT_TRUE(simd[i].B == scalar[i].B && simd[i].G == scalar[i].G && simd[i].R == scalar[i].R) << i;

    // Lightness with Y = 0 gives black whatever the chroma.
    _QANZPIXEL48UCS dark{0, 1234, -999};
    _QANZPIXEL48 o{1, 1, 1};
    u.UCS48ToBGR48(&dark, &o, 1);
    EXPECT_TRUE(o.B == 0 && o.G == 0 && o.R == 0);
}

TEST(QanZColorUCS, ParametersLevelsAndCopies)
{
    QanZColorUCS u;
    EXPECT_EQ(u.SetAdjustParam(-1, -1, 256, 256), 0);
    EXPECT_FALSE(u.m_AdjustOn);
    EXPECT_EQ(u.SetAdjustParam(0, 0, 256, 256), 0);
    EXPECT_TRUE(u.m_AdjustOn);
    EXPECT_EQ(u.SetAdjustParam(300, 0, 1, 1), -1);
    EXPECT_EQ(u.m_AdjustC, 256);

    // No level, no tables: refused, and the conversions refuse too.
    EXPECT_EQ(u.SetRGBMatrix(kIdentity, 0), -1);
    _QANZPIXEL48 p{100, 100, 100};
    _QANZPIXEL48UCS q{};
    EXPECT_EQ(u.BGR48ToUCS48(&p, &q, 1), -1);
    EXPECT_EQ(u.UCS48ToBGR48_SSE2(&q, &p, 1), -1);
    QanZObjContainer<QanZColorUCS> none;
    EXPECT_EQ(QanZColorUCS::GetCached(none, kIdentity, 0, -1, -1, 256, 256), -1);
    EXPECT_EQ(none.Get(), nullptr);
    EXPECT_EQ(QanZColorUCS::GetCached(none, kIdentity, 4095, 300, 0, 256, 256), -1);
    EXPECT_EQ(none.Get(), nullptr);

    // A copy is independent of its source.
    ASSERT_EQ(u.SetRGBMatrix(kIdentity, 4095), 0);
    QanZColorUCS copy(u);
    const uint16_t before = copy.m_Forward.GetData()[1000];
    const double adobe[3][3] = {{1.4, -0.4, 0}, {0, 1, 0}, {0, -0.04, 1.04}};
    ASSERT_EQ(u.SetRGBMatrix(adobe, 1000), 0);
    EXPECT_EQ(copy.m_Forward.GetData()[1000], before);
    EXPECT_EQ(copy.m_ForwardLast, 8 * 4095 - 1);
    EXPECT_NE(copy.m_Matrix.m[0][0], u.m_Matrix.m[0][0]);
    // Same primaries and level again: nothing rebuilt.
    const uint16_t* table = u.m_Forward.GetData();
    EXPECT_EQ(u.SetRGBMatrix(adobe, 1000), 0);
    EXPECT_EQ(u.m_Forward.GetData(), table);

    // Sine and cosine of 0.1-degree steps.
    EXPECT_EQ(QanZColorUCS::GetSinTable()[900], 65536);
    EXPECT_EQ(QanZColorUCS::GetCosTable()[0], 65536);
}

TEST(QanZColorUCS, SharedCache)
{
    auto a = Cached(4095);
    auto b = Cached(4095);
    EXPECT_EQ(a.Get(), b.Get());
    // Only the gains differ: the lightness tables are copied, not rebuilt.
    const double other[3][3] = {{1.2, -0.2, 0}, {0, 1, 0}, {0, 0, 1}};
    auto c = Cached(4095, other);
    EXPECT_NE(c.Get(), a.Get());
    EXPECT_EQ(std::memcmp(c.Get()->m_Forward.GetData(), a.Get()->m_Forward.GetData(), 2 * 8 * 4095), 0);
    // Nine distinct requests later the first key's converter has left the cache;
    // its holder still converts with it.
    for (int32_t level = 1000; level < 1009; ++level)
        Cached(level);
    EXPECT_LE(QanZColorUCS::GetCache().GetCount(), QanZColorUCS::kMaxCached);
    auto again = Cached(4095);
    EXPECT_NE(again.Get(), a.Get());
    _QANZPIXEL48 p{1000, 2000, 3000};
    _QANZPIXEL48UCS q;
    EXPECT_EQ(a.Get()->BGR48ToUCS48(&p, &q, 1), 0);
}
