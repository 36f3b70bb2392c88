#include "qane/filter/QanEISFilterLanczos.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <vector>

#include "tests/qane/filter/FilterTestSupport.h"

namespace {

using filtertest::Image48;

// --- Kernels ----------------------------------------------------------------------

TEST(QanELanczosFilter, RadiusWeightsAndFlatLines)
{
    QanELanczosFilter f;
    ASSERT_EQ(f.MakeTable(0.5, 10), 0);
    EXPECT_EQ(f.GetRadius(), 6);
    ASSERT_EQ(f.MakeTable(2.0, 10), 0);
    EXPECT_EQ(f.GetRadius(), 3);
    EXPECT_EQ(f.Weight(3.0), 0.0);
    EXPECT_EQ(f.Weight(-3.0), 0.0);
    EXPECT_EQ(f.Weight(1e-11), 1.0);
    EXPECT_NEAR(f.Weight(0.5), 0.6079271, 1e-6);

    // A constant line stays exactly constant at every scale and order.
    for (int32_t a : {1, 2, 3, 4, 5})
        for (double s : {0.13, 0.3, 0.5, 0.77, 1.0, 1.6, 3.0}) {
            QanELanczosFilter k;
            ASSERT_EQ(k.SetLobes(a), 0);
            const int32_t n = 40;
            const int32_t out = static_cast<int32_t>(n * s);
            ASSERT_EQ(k.MakeTable(s, out), 0);
            std::vector<uint16_t> src(3 * n, 40000), dst(3 * out, 0);
            ASSERT_EQ(k.FilterLineH(src.data(), n, dst.data(), out), 0);
            for (uint16_t v : dst)
                ASSERT_EQ(v, 40000) << a << " " << s;
        }
}

TEST(QanELanczosFilter, EdgesOvershootAndCopies)
{
    QanELanczosFilter f;
    // A step: the negative lobes overshoot and are clamped.
    std::vector<uint16_t> step(3 * 16, 0);
    for (int32_t i = 8; i < 16; ++i)
        step[3 * i] = step[3 * i + 1] = step[3 * i + 2] = 65535;
    ASSERT_EQ(f.MakeTable(1.7, 27), 0);
    std::vector<uint16_t> out(3 * 27);
    ASSERT_EQ(f.FilterLineH(step.data(), 16, out.data(), 27), 0);
    bool low = false, high = false;
    for (uint16_t v : out) {
        low |= v == 0;
        high |= v == 65535;
    }
    EXPECT_TRUE(low && high);

    // Scale 1 copies, both ways.
    ASSERT_EQ(f.MakeTable(1.0, 16), 0);
    std::vector<uint16_t> copy(3 * 16);
    ASSERT_EQ(f.FilterLineH(step.data(), 16, copy.data(), 16), 0);
    EXPECT_EQ(copy, step);
    const uint16_t* rows[7] = {};
    rows[3] = step.data();
    ASSERT_EQ(f.FilterLineV(rows + 3, copy.data(), 16, 0), 0);
    EXPECT_EQ(copy, step);
}

TEST(QanELanczosFilter, RefusedArguments)
{
    QanELanczosFilter f;
    std::vector<uint16_t> line(3 * 8, 100), out(3 * 8, 7);
    EXPECT_EQ(f.MakeTable(0.5, 0), -10001);
    EXPECT_EQ(f.MakeTable(0.0, 4), -10001);
    EXPECT_EQ(f.MakeTable(std::numeric_limits<double>::quiet_NaN(), 4), -10001);
    // A scale so small that the window would not fit is refused, not allocated.
    EXPECT_EQ(f.MakeTable(1e-9, 1), -10001);
    EXPECT_EQ(f.GetCount(), 0);
    // Order 0 would give rows whose weights sum to 0: refused, the order kept.
    EXPECT_EQ(f.SetLobes(0), -10001);
    EXPECT_EQ(f.SetLobes(-2), -10001);
    EXPECT_EQ(f.GetLobes(), 3);

    ASSERT_EQ(f.MakeTable(0.5, 4), 0);
    EXPECT_EQ(f.FilterLineH(nullptr, 8, out.data(), 4), -10001);
    EXPECT_EQ(f.FilterLineH(line.data(), 0, out.data(), 4), -10001);
    // More output pixels than the table has rows would read past the table.
    EXPECT_EQ(f.FilterLineH(line.data(), 8, out.data(), 5), -10001);
    std::vector<const uint16_t*> rows(13, line.data());
    EXPECT_EQ(f.FilterLineV(rows.data() + 6, out.data(), 8, 4), -10001);
    EXPECT_EQ(out[0], 7);
}

TEST(QanEResizeFilter, PlainMeanOverTheWindow)
{
    QanEResizeFilter f;
    ASSERT_EQ(f.MakeTable(0.5, 4), 0);
    EXPECT_EQ(f.GetRadius(), 2);
    EXPECT_EQ(f.GetDivisor(0), 5);
    for (int32_t k = 0; k < 5; ++k)
        EXPECT_EQ(f.GetWeights(1)[k], 1);
    // Output 1 is centred on source 2.5 → 3: the mean of sources 1 .. 5.
    std::vector<uint16_t> src(3 * 8);
    for (int32_t i = 0; i < 8; ++i)
        src[3 * i] = src[3 * i + 1] = src[3 * i + 2] = static_cast<uint16_t>(100 * i);
    std::vector<uint16_t> dst(3 * 4);
    ASSERT_EQ(f.FilterLineH(src.data(), 8, dst.data(), 4), 0);
    EXPECT_EQ(dst[3], 300);
}

// --- Stages -----------------------------------------------------------------------

// Double-precision Lanczos of order a over an image along both axes: horizontally
// the edge pixels repeat; vertically rows beyond the edges repeat by parity, as the
// buffered base supplies them.
std::vector<double> DirectLanczos(const Image48& in, double s, int32_t a, int32_t outW, int32_t outH)
{
    auto weights = [&](double c, int32_t* n, std::vector<double>& w) {
        *n = static_cast<int32_t>(std::floor(c + 0.5));
        const double frac = c - *n;
        const int32_t r = std::max(static_cast<int32_t>(std::ceil(a / s - 1e-10)), a);
        w.assign(2 * r + 1, 0.0);
        double sum = 0.0;
        for (int32_t k = -r; k <= r; ++k) {
            const double t = (k - frac) * std::min(s, 1.0);
            const double pi = 4.0 * std::atan(1.0);
            double v = 1.0;
            if (std::fabs(t) >= a)
                v = 0.0;
            else if (std::fabs(t) > 1e-10)
                v = std::sin(pi * t / a) * std::sin(pi * t) / (pi * t / a * pi * t);
            w[k + r] = v;
            sum += v;
        }
        for (double& v : w)
            v /= sum;
        return r;
    };
    std::vector<double> h(static_cast<size_t>(outW) * in.height * 3);
    std::vector<double> w;
    for (int32_t x = 0; x < outW; ++x) {
        int32_t n;
        const int32_t r = weights((x + 0.5) / s - 0.5, &n, w);
        for (int32_t y = 0; y < in.height; ++y)
            for (int32_t c = 0; c < 3; ++c) {
                double v = 0.0;
                for (int32_t k = -r; k <= r; ++k)
                    v += w[k + r] * in.At(std::clamp(n + k, 0, in.width - 1), y, c);
                h[(static_cast<size_t>(y) * outW + x) * 3 + c] = std::clamp(v, 0.0, 65535.0);
            }
    }
    std::vector<double> out(static_cast<size_t>(outW) * outH * 3);
    for (int32_t y = 0; y < outH; ++y) {
        int32_t n;
        const int32_t r = weights((y + 0.5) / s - 0.5, &n, w);
        for (int32_t x = 0; x < outW; ++x)
            for (int32_t c = 0; c < 3; ++c) {
                double v = 0.0;
                for (int32_t k = -r; k <= r; ++k) {
                    const int32_t sy = qanetest::MirrorParity(n + k, 0, in.height);
                    v += w[k + r] * h[(static_cast<size_t>(sy) * outW + x) * 3 + c];
                }
                out[(static_cast<size_t>(y) * outW + x) * 3 + c] = std::clamp(v, 0.0, 65535.0);
            }
    }
    return out;
}

// A horizontal stage feeding a vertical one.
struct Resize2D {
    Resize2D(QanEImageServer* source, double s, int32_t a)
    {
        EXPECT_EQ(h.SetScale(s), 0);
        EXPECT_EQ(v.SetScale(s), 0);
        EXPECT_EQ(h.SetLobes(a), 0);
        EXPECT_EQ(v.SetLobes(a), 0);
        EXPECT_EQ(h.SetSrc(source), 0);
        EXPECT_EQ(v.SetSrc(&h), 0);
    }
    QanEISFilterLanczosHorizon h;
    QanEISFilterLanczosVertical v;
};

TEST(QanEISFilterLanczos, MatchesADirectLanczosOnPhotographs)
{
    QAN_REQUIRE_JPEG48(image, "jpeg/orientation/exif-samples/landscape_1.jpg", 40, 30, 240, 170);
    auto source = filtertest::Source48(image);
    struct Case {
        double s;
        int32_t a;
    };
    for (const Case c : {Case{0.37, 3}, Case{0.5, 2}, Case{0.71, 4}, Case{1.6, 3}}) {
        Resize2D chain(source.get(), c.s, c.a);
        const QanZRect rect = chain.v.GetImageRect();
        ASSERT_EQ(rect.right, static_cast<int32_t>(240 * c.s));
        ASSERT_EQ(rect.bottom, static_cast<int32_t>(170 * c.s));
        const std::vector<uint16_t> got = develtest::Read16(chain.v, &rect);
        ASSERT_EQ(got.size(), static_cast<size_t>(rect.right) * rect.bottom * 3);
        const std::vector<double> want = DirectLanczos(image, c.s, c.a, rect.right, rect.bottom);
        double worst = 0.0, total = 0.0;
        for (size_t i = 0; i < got.size(); ++i) {
            const double d = std::fabs(got[i] - want[i]);
            worst = std::max(worst, d);
            total += d;
        }
        // Weights are quantised to 1/8192 of their sum and both passes truncate:
        // at most half an 8-bit step (257) anywhere, a few units on average.
        EXPECT_LT(worst, 128.0) << c.s;
        EXPECT_LT(total / got.size(), 6.0) << c.s;
    }
}

TEST(QanEISFilterLanczos, TiledReadsEqualTheFullRead)
{
    QAN_REQUIRE_JPEG48(image, "jpeg/orientation/exif-samples/landscape_1.jpg", 0, 0, 203, 151);
    auto source = filtertest::Source48(image);
    for (double s : {0.3, 0.45, 1.0, 2.5}) {
        Resize2D chain(source.get(), s, 3);
        const QanZRect full = chain.v.GetImageRect();
        const std::vector<uint16_t> whole = develtest::Read16(chain.v, &full);
        ASSERT_FALSE(whole.empty());
        const int32_t W = full.right;
        const int32_t H = full.bottom;
        // Tiles of uneven sizes and odd origins cover the image.
        const int32_t xs[] = {0, W / 3 + 1, W - W / 4, W};
        const int32_t ys[] = {0, H / 2 - 1, H - 3, H};
        for (int32_t i = 0; i < 3; ++i)
            for (int32_t j = 0; j < 3; ++j) {
                const QanZRect tile(xs[i], ys[j], xs[i + 1], ys[j + 1]);
                if (tile.IsEmpty())
                    continue;
                int16_t result = 0;
                const std::vector<uint16_t> part = develtest::Read16(chain.v, &tile, &result);
                ASSERT_EQ(result, 0);
                const int32_t tw = tile.right - tile.left;
                for (int32_t y = tile.top; y < tile.bottom; ++y)
                    ASSERT_EQ(std::memcmp(&part[static_cast<size_t>(y - tile.top) * tw * 3],
                                          &whole[(static_cast<size_t>(y) * W + tile.left) * 3], tw * 6),
                              0)
                        << "s=" << s << " tile " << i << "," << j << " row " << y;
            }
    }
}

TEST(QanEISFilterLanczos, UnitScaleAndGeometry)
{
    const Image48 image{9, 7, develtest::RandomSamples(9 * 7 * 3, 5, 0, 65535)};
    auto source = filtertest::Source48(image);
    Resize2D chain(source.get(), 1.0, 3);
    EXPECT_EQ(develtest::Read16(chain.v), image.bgr);

    develtest::MosaicSource wide(1000, 800, {}, QanEImageTypeDefine::PF_BGR48, 3);
    QanEISFilterLanczosHorizon h;
    ASSERT_EQ(h.SetScale(0.3), 0);
    ASSERT_EQ(h.SetSrc(&wide), 0);
    const QanZRect r = h.GetImageRect();
    EXPECT_EQ(r.right, 300);
    EXPECT_EQ(r.bottom, 800);
    EXPECT_EQ(h.ResizeRectToSrc(r, r, r).right, 1000);
    _QANZVECTOR2 p{30.0, 5.0}, q;
    h.MapPointToSrc(&q, &p);
    EXPECT_DOUBLE_EQ(q.x, 100.0);
    EXPECT_DOUBLE_EQ(q.y, 5.0);

    // A refused scale keeps the old one.
    EXPECT_EQ(h.SetScale(0.0), -10001);
    EXPECT_EQ(h.SetScale(std::numeric_limits<double>::quiet_NaN()), -10001);
    EXPECT_EQ(h.GetScale(), 0.3);
}

// A source whose key comes with an area key and keeps the area.
class KeyedSource : public develtest::MosaicSource {
public:
    KeyedSource() : MosaicSource(64, 64, {}, QanEImageTypeDefine::PF_BGR48, 3) {}
    int16_t GetCacheManKey(QanZCacheManKey* key, QanZCacheManKey*, QanZRect*) override
    {
        if (key)
            key->AddInt(99);
        return 0;
    }
};

TEST(QanEISFilterLanczos, CacheKeysCarryOrderAndKernelReach)
{
    KeyedSource src;
    auto keyOf = [&](QanEISFilterLanczosBase& stage, QanZRect* area) {
        QanZCacheManKey key, areaKey;
        areaKey.AddInt(1);
        EXPECT_EQ(stage.SetSrc(&src), 0);
        EXPECT_EQ(stage.GetCacheManKey(&key, &areaKey, area), 0);
        return key.GetValue();
    };
    QanEISFilterLanczosVertical v3, v4;
    QanEISFilterResizeVertical r3;
    ASSERT_EQ(v3.SetScale(0.5), 0);
    ASSERT_EQ(v4.SetScale(0.5), 0);
    ASSERT_EQ(r3.SetScale(0.5), 0);
    ASSERT_EQ(v4.SetLobes(4), 0);
    QanZRect a3(10, 20, 30, 40), a4 = a3, ar = a3;
    const uint64_t k3 = keyOf(v3, &a3);
    EXPECT_NE(k3, keyOf(v4, &a4));
    EXPECT_EQ(k3, keyOf(r3, &ar));
    EXPECT_EQ(r3.GetClassID(), 3580);
    // Area in output rows, widened by ceil(6 · 0.5) + 1 = 4 (order 3) or 5 (order 4).
    EXPECT_EQ(a3.top, 10 - 4);
    EXPECT_EQ(a3.bottom, 20 + 4);
    EXPECT_EQ(a4.top, 10 - 5);
    QanZRect empty;
    QanZCacheManKey key;
    ASSERT_EQ(v3.GetCacheManKey(&key, nullptr, &empty), 0);
    EXPECT_TRUE(empty.IsEmpty());
}

} // namespace
