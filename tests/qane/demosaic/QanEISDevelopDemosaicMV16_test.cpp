#include "qane/demosaic/QanEISDevelopDemosaicMV16.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <random>
#include <vector>

#include "qane/demosaic/QanEISDevelopDemosaicMV1xBackEnd.h"
#include "qane/demosaic/QanEISDevelopDemosaicSimple.h"
#include "tests/qane/demosaic/DemosaicTestSupport.h"
#include "tests/qane/develop/DevelopTestSupport.h"

namespace {

using develtest::MosaicSource;
namespace K = QanEMV16Kernels;

// A 5 × 5 neighbourhood around the site under test; unnamed samples are `fill`.
struct Neighbourhood {
    int32_t C, N, S, W, E, NW, NE, SW, SE;
    int32_t NN = -1, SS = -1, WW = -1, EE = -1;
};

_QANEMV16PPIXEL Preprocess(const Neighbourhood& n, int32_t phase, int32_t t, int32_t variant, bool vector = false)
{
    uint16_t g[5][16];
    for (auto& row : g)
        for (auto& v : row)
            v = static_cast<uint16_t>(n.C);
    // The site at column 2 (and, for the vector path, the first lane of eight).
    const auto put = [&](int32_t i, int32_t j, int32_t v) {
        if (v >= 0)
            g[2 + j][2 + i] = static_cast<uint16_t>(v);
    };
    put(0, 0, n.C), put(0, -1, n.N), put(0, 1, n.S), put(-1, 0, n.W), put(1, 0, n.E);
    put(-1, -1, n.NW), put(1, -1, n.NE), put(-1, 1, n.SW), put(1, 1, n.SE);
    put(0, -2, n.NN), put(0, 2, n.SS), put(-2, 0, n.WW), put(2, 0, n.EE);
    const uint16_t* rows[5] = {g[0], g[1], g[2], g[3], g[4]};
    _QANEMV16PPIXEL out[16];
    K::s_bUseVectorKernels = vector;
    if (variant == 18) {
        int32_t k1, k2;
        QanEMV18Gains(t, &k1, &k2);
        K::PreprocessMV18(out, rows + 2, 2, 3, phase, t, k1, k2);
    } else {
        K::PreprocessMV16(out, rows + 2, 2, vector ? 10 : 3, phase, t, variant == 17);
    }
    K::s_bUseVectorKernels = true;
    return out[2];
}

struct PreCase {
    const char* name;
    int32_t variant, t, phase;
    Neighbourhood n;
    int32_t c, v, s, flat, b, g, r;
};

TEST(QanEMV16Preprocess, WorkedCases)
{
    const PreCase cases[] = {
        {"MV16 red, green pairs apart, blend neutral", 16, 150, 0, {555, 100, 100, 300, 300, 200, 200, 200, 200},
         200, 128, 128, 0, 200, 200, 555},
        {"MV16 red, corner blend 108", 16, 150, 0, {555, 1000, 1000, 100, 100, 500, 520, 530, 510}, 255, 108, 128, 0,
         515, 550, 555},
        {"MV16 flat green smoothed half up", 16, 150, 1, {105, 50, 50, 50, 50, 100, 100, 100, 100}, 0, 128, 128, 1, 50,
         103, 50},
        {"MV16 uniform", 16, 150, 3, {900, 900, 900, 900, 900, 900, 900, 900, 900}, 0, 128, 128, 1, 900, 900, 900},
        {"MV17 red, blend 109", 17, 150, 0, {550, 1000, 1000, 100, 100, 500, 520, 530, 510, 550, 550, 550, 550}, 255,
         109, 128, 0, 515, 550, 550},
        {"MV17 red, final check raises v", 17, 16, 0, {500, 495, 505, 480, 520, 400, 700, 650, 420, 500, 500, 470, 530},
         230, 158, 128, 0, 543, 500, 500},
        {"MV17 red, final check keeps v", 17, 16, 0, {500, 495, 505, 480, 520, 400, 700, 650, 420, 480, 520, 490, 510},
         230, 143, 128, 0, 543, 500, 500},
        {"MV18 red, sign changes", 18, 150, 0, {205, 100, 110, 300, 310, 200, 210, 190, 205}, 196, 125, 129, 0, 201,
         205, 205},
        {"MV18 green", 18, 150, 1, {500, 100, 300, 120, 320, 480, 520, 505, 495}, 36, 132, 89, 0, 200, 500, 220},
        {"MV18 red flat whatever its sample", 18, 150, 3, {5000, 100, 100, 100, 100, 100, 100, 100, 100}, 0, 128, 128,
         1, 5000, 100, 100},
    };
    for (const PreCase& k : cases) {
        const _QANEMV16PPIXEL o = Preprocess(k.n, k.phase, k.t, k.variant);
        EXPECT_EQ((std::vector<int32_t>{o.c, o.v, o.s, o.n, o.b, o.g, o.r}),
                  (std::vector<int32_t>{k.c, k.v, k.s, k.flat, k.b, k.g, k.r}))
            << k.name;
        EXPECT_EQ(o.value, k.n.C) << k.name;
        EXPECT_EQ(o.dH, std::abs(k.n.W - k.n.E)) << k.name;
        EXPECT_EQ(o.dV, std::abs(k.n.N - k.n.S)) << k.name;
        if (k.variant != 18) {
            const _QANEMV16PPIXEL vo = Preprocess(k.n, k.phase, k.t, k.variant, true);
            EXPECT_EQ(0, std::memcmp(&o, &vo, sizeof(o))) << k.name << ": vector path";
        }
    }
    // Averages round half up: W 1, E 2 gives a horizontal estimate of 2.
    EXPECT_EQ(Preprocess({10, 500, 900, 1, 2, 7, 3000, 50, 60}, 2, 150, 16).b, 2);
}

TEST(QanEMV16Preprocess, VectorPathEqualsScalarBitForBit)
{
    std::mt19937 gen(7);
    for (int32_t trial = 0; trial < 400; ++trial) {
        const int32_t width = trial % 41;
        const bool wide = trial % 3 == 0;
        const int32_t margin = wide ? 2 : 1;
        const int32_t lo = trial % 4 == 0 ? 30000 : 0;
        const int32_t hi = lo > 0 || trial % 5 == 0 ? 65535 : trial % 2 ? 4095 : 400;
        const int32_t stride = width + 2 * margin;
        std::vector<uint16_t> data = develtest::RandomSamples(static_cast<size_t>(stride * 5), 100 + trial, lo, hi);
        if (trial % 7 == 0)
            std::fill(data.begin(), data.begin() + stride * 2, static_cast<uint16_t>(data[0]));
        const uint16_t* rows[5];
        for (int32_t j = 0; j < 5; ++j)
            rows[j] = data.data() + j * stride + margin;
        const int32_t t = std::vector<int32_t>{16, 150, 777, 32768, 65535}[trial % 5];
        const int32_t phase = trial % 4;
        std::vector<_QANEMV16PPIXEL> a(static_cast<size_t>(width) + 1), b(static_cast<size_t>(width) + 1);
        std::memset(a.data(), 0x5A, a.size() * sizeof(a[0]));
        std::memset(b.data(), 0x5A, b.size() * sizeof(b[0]));
        K::PreprocessMV16Scalar(a.data(), rows + 2, 0, width, phase, t, wide);
        K::PreprocessMV16(b.data(), rows + 2, 0, width, phase, t, wide);
        ASSERT_EQ(0, std::memcmp(a.data(), b.data(), a.size() * sizeof(a[0])))
            << "trial " << trial << " width " << width << " t " << t;
    }
}

TEST(QanEMV16Preprocess, SettersGainsAndMargins)
{
    QanEISDevelopDemosaicMV16Preprocess p;
    for (const auto& [in, stored] : std::vector<std::pair<int32_t, int32_t>>{{0, 16}, {-5, 16}, {15, 16}, {150, 150},
                                                                             {70000, 65535}}) {
        p.SetFlatThreshold(in);
        EXPECT_EQ(p.m_FlatThreshold, stored) << in;
    }
    const int32_t gains[][3] = {{16, 61, 197}, {100, 40, 113}, {149, 28, 64}, {150, 28, 63}, {200, 25, 51},
                                {309, 18, 24}, {310, 18, 24},  {345, 16, 24}, {1000, 16, 24}};
    for (const auto& g : gains) {
        MosaicSource src(8, 8, std::vector<uint16_t>(64, 100));
        QanEISDevelopDemosaicMV18Preprocess m;
        m.SetSrc(&src);
        m.SetFlatThreshold(g[0]);
        const QanZRect a{0, 0, 8, 8};
        ASSERT_EQ(m.OpenSequentialRead(&a, nullptr), 0);
        m.CloseSequentialRead();
        EXPECT_EQ(m.m_DirectionGain, g[1]) << g[0];
        EXPECT_EQ(m.m_StrengthGain, g[2]) << g[0];
    }
    QanEISDevelopDemosaicMV16 main;
    main.SetThresholds(10, 300);
    EXPECT_EQ(main.m_DiffThreshold, 16);
    EXPECT_EQ(main.m_VoteThreshold, 300);
    EXPECT_EQ(QanEISDevelopDemosaicMV18SR().GetBitsPerPixel(), 288);
    EXPECT_EQ(QanEISDevelopDemosaicMV18SRPreprocess().GetBytesPerPixel(), 20);
}

TEST(QanEMV16Kernels, TrimmedDifferenceEstimate)
{
    const QanEMV16MainParams mv16{200, 100, false, false}, mv17{200, 100, false, true};
    const int32_t base[8] = {1000, 1000, 1000, 1000, 1000, 1000, 1000, 1000};
    // All equal: ref plus the difference.
    const int32_t same[8] = {1100, 1100, 1100, 1100, 1100, 1100, 1100, 1100};
    EXPECT_EQ(K::TrimmedDifferenceEstimate(same, base, 500, 0, mv16), 600);
    // One outlier: it and one of the seven go; the six rescaled give ref + S6 / 6.
    const int32_t outlier[8] = {1100, 1100, 1100, 5000, 1100, 1100, 1100, 1100};
    EXPECT_EQ(K::TrimmedDifferenceEstimate(outlier, base, 2000, 0, mv16), 2000 + 100 * 2000 / 1000);
    // Spread 4000 with c 255: MV17's threshold 4295 keeps the plain mean (m8 = 300);
    // MV16 attenuates to 1886 and trims.
    const int32_t spread[8] = {1300 - 2000, 1300 + 2000, 1300, 1300, 1300, 1300, 1300, 1300};
    const int32_t zero[8] = {0, 0, 0, 0, 0, 0, 0, 0};
    EXPECT_EQ(K::TrimmedDifferenceEstimate(spread, zero, 0, 255, mv17), 0 + 1300 - 0 + (-2000 + 2000) / 8);
    EXPECT_EQ(K::TrimmedDifferenceEstimate(spread, zero, 0, 255, mv16), 1300);
    // Small bases under a large reference: rescaled differences far beyond 16 bits
    // stay exact.
    const int32_t tiny[8] = {0, 0, 0, 0, 0, 0, 0, 0};
    const int32_t far[8] = {65535, 0, 65535, 65535, 65535, 65535, 65535, 65535};
    const int64_t r = K::TrimmedDifferenceEstimate(far, tiny, 65535, 0, mv16);
    EXPECT_EQ(r, 65535 + int64_t{65535} * 65535 / 64);
}

// The trimmed estimate written plainly from its definition, in 64-bit integers.
int64_t TrimmedReference(const int32_t* t, const int32_t* b, int64_t ref, int32_t c, const QanEMV16MainParams& p)
{
    int64_t d[8], s8 = 0;
    for (int32_t k = 0; k < 8; ++k)
        s8 += d[k] = t[k] - b[k];
    int32_t lo = 0, hi = 0;
    (d[1] <= d[0] ? lo : hi) = 1;
    for (int32_t k = 2; k < 8; ++k) {
        if (d[k] < d[lo])
            lo = k;
        else if (d[k] > d[hi])
            hi = k;
    }
    const int64_t m8 = s8 / 8;
    int64_t th = p.diffThreshold;
    if (c > 0)
        th += p.plainSpread ? c * 4095 / 255 : (511 - std::abs(m8) > 0 ? (c * (511 - std::abs(m8)) / 511) * 4095 / 255 : 0);
    if (d[hi] - d[lo] < th)
        return ref + m8;
    std::vector<int64_t> r;
    for (int32_t k = 0; k < 8; ++k)
        if (k != lo && k != hi)
            r.push_back(d[k] * std::max<int64_t>(ref, 64) / std::max(b[k], 64));
    const auto minmax = [](const std::vector<int64_t>& v, size_t* mn, size_t* mx) {
        *mn = *mx = 0;
        for (size_t k = 1; k < v.size(); ++k) {
            if (v[k] < v[*mn])
                *mn = k;
            if (v[k] > v[*mx])
                *mx = k;
        }
    };
    size_t mn, mx;
    minmax(r, &mn, &mx);
    int64_t s6 = 0;
    for (int64_t v : r)
        s6 += v;
    if (r[mx] - r[mn] < th)
        return ref + s6 / 6;
    std::vector<int64_t> f;
    for (size_t k = 0; k < r.size(); ++k)
        if (k != mn && k != mx)
            f.push_back(r[k]);
    minmax(f, &mn, &mx);
    int64_t sum4 = 0;
    for (int64_t v : f)
        sum4 += v;
    if (f[mx] - f[mn] < th)
        return ref + sum4 / 4;
    return ref + (sum4 - f[mn] - f[mx]) / 2;
}

TEST(QanEMV16Kernels, TrimmedEstimateEqualsItsDefinitionOnRandomData)
{
    std::mt19937 gen(11);
    std::uniform_int_distribution<int32_t> sample(0, 65535), small(0, 300), level(0, 255);
    for (int32_t trial = 0; trial < 20000; ++trial) {
        int32_t t[8], b[8];
        for (int32_t k = 0; k < 8; ++k) {
            t[k] = trial % 3 ? sample(gen) : 2000 + small(gen);
            b[k] = trial % 5 ? sample(gen) : small(gen);
        }
        const int64_t ref = trial % 7 == 0 ? int64_t{sample(gen)} * 300 : sample(gen);
        const int32_t c = level(gen);
        const QanEMV16MainParams p{16 + small(gen), 100, false, trial % 2 == 0};
        ASSERT_EQ(K::TrimmedDifferenceEstimate(t, b, ref, c, p), TrimmedReference(t, b, ref, c, p)) << trial;
    }
}

// --- Whole stages -------------------------------------------------------------------

struct Pair {
    std::unique_ptr<QanEImageServerFilter> pre;
    std::unique_ptr<QanEImageServerFilter> main;
};

Pair MakePair(int32_t variant)
{
    Pair p;
    switch (variant) {
    case 16: p.pre = std::make_unique<QanEISDevelopDemosaicMV16Preprocess>(), p.main = std::make_unique<QanEISDevelopDemosaicMV16>(); break;
    case 17: p.pre = std::make_unique<QanEISDevelopDemosaicMV17Preprocess>(), p.main = std::make_unique<QanEISDevelopDemosaicMV17>(); break;
    case 18: p.pre = std::make_unique<QanEISDevelopDemosaicMV18Preprocess>(), p.main = std::make_unique<QanEISDevelopDemosaicMV18>(); break;
    default: p.pre = std::make_unique<QanEISDevelopDemosaicMV18SRPreprocess>(), p.main = std::make_unique<QanEISDevelopDemosaicMV18SR>(); break;
    }
    return p;
}

QanEThread* Threads(QanEImageServerFilter* f)
{
    return dynamic_cast<QanEThread*>(f);
}

std::vector<uint16_t> SrSamples(const std::vector<uint16_t>& v)
{
    std::vector<uint16_t> out;
    for (size_t i = 0; i < v.size(); ++i)
        out.insert(out.end(), {v[i], static_cast<uint16_t>(i * 7919 % 65536), static_cast<uint16_t>(65535 - i * 31 % 65536)});
    return out;
}

TEST(QanEISDevelopDemosaicMV16, EachVariantDemosaicsAKnownImage)
{
    const int32_t w = 96, h = 64;
    const std::vector<_QANZPIXEL48> truth = demosaictest::ColourImage(w, h);
    for (const int32_t pattern : {0, 1, 2, 3}) {
        const std::vector<uint16_t> mosaic = demosaictest::Mosaic(truth, w, h, pattern);
        MosaicSource bayer(w, h, mosaic, 17, 1, pattern);
        QanEISDevelopDemosaicBL bl;
        bl.SetSrc(&bayer);
        const double eBL = demosaictest::MeanError(develtest::Read16(bl), truth, w, h, 3);
        // The stated bounds per variant, in 12-bit units of mean absolute error. MV16
        // and MV17 beat bilinear clearly at the edges; MV18 keeps its simple estimates
        // where its sign-change strength stays low, so at straight edges it stays near
        // bilinear while matching MV16 in the smooth parts.
        for (const auto& [variant, bound] : std::vector<std::pair<int32_t, double>>{{16, 16.0}, {17, 16.0}, {18, 36.0}}) {
            MosaicSource src(w, h, mosaic, 17, 1, pattern);
            Pair p = MakePair(variant);
            ASSERT_EQ(p.pre->SetSrc(&src), 0);
            ASSERT_EQ(p.main->SetSrc(p.pre.get()), 0);
            QanEISDevelopDemosaicMV1xBackEnd be;
            ASSERT_EQ(be.SetSrc(p.main.get()), 0);
            const double e = demosaictest::MeanError(develtest::Read16(be), truth, w, h, 3);
            EXPECT_LT(e, bound) << "MV" << variant << " pattern " << pattern;
            if (variant != 18) {
                EXPECT_LT(e, 0.6 * eBL) << "MV" << variant << " pattern " << pattern << " against bilinear " << eBL;
            }
        }
    }
}

TEST(QanEISDevelopDemosaicMV16, OutputBytesEqualInEveryThreadSetting)
{
    const int32_t w = 41, h = 19;
    const std::vector<_QANZPIXEL48> truth = demosaictest::ColourImage(w, h);
    std::vector<uint16_t> mosaic = demosaictest::Mosaic(truth, w, h, 1);
    const std::vector<uint16_t> noise = develtest::RandomSamples(mosaic.size(), 3, 0, 800);
    for (size_t i = 0; i < mosaic.size(); i += 3)
        mosaic[i] = static_cast<uint16_t>(mosaic[i] + noise[i]);
    for (const int32_t variant : {16, 17, 18, 1018}) {
        std::vector<uint8_t> reference;
        const bool sr = variant == 1018;
        for (const auto& s : develtest::AllThreadSettings()) {
            MosaicSource src(w, h, sr ? SrSamples(mosaic) : mosaic, sr ? 47 : 17, sr ? 3 : 1, 1);
            Pair p = MakePair(variant);
            ASSERT_EQ(p.pre->SetSrc(&src), 0);
            ASSERT_EQ(p.main->SetSrc(p.pre.get()), 0);
            Threads(p.pre.get())->SetThreadMode(s.mode);
            Threads(p.pre.get())->SetThreadCount(s.count, nullptr);
            EXPECT_EQ(Threads(p.pre.get())->GetThreadCount(), 1);
            Threads(p.main.get())->SetThreadMode(s.mode);
            Threads(p.main.get())->SetThreadCount(s.count, nullptr);
            const QanZRect a{0, 0, w, h};
            int16_t r = -9;
            const std::vector<uint8_t> out = qanetest::ReadAll(*p.main, a, &r, 0x77);
            ASSERT_EQ(r, 0);
            if (reference.empty())
                reference = out;
            EXPECT_EQ(out, reference) << "MV" << variant << " mode " << s.mode << " count " << s.count;
        }
        // Bytes 21 .. 31 of every record are written as 0.
        const size_t size = sr ? 36 : 32;
        for (size_t i = 0; i + size <= reference.size(); i += size)
            for (size_t b = 14; b < 32; ++b)
                ASSERT_EQ(reference[i + b], 0) << "byte " << b;
    }
}

TEST(QanEISDevelopDemosaicMV16, SRStagesCarryTheSRValues)
{
    const int32_t w = 23, h = 11;
    const std::vector<_QANZPIXEL48> truth = demosaictest::ColourImage(w, h);
    const std::vector<uint16_t> mosaic = demosaictest::Mosaic(truth, w, h, 0);
    const std::vector<uint16_t> srData = SrSamples(mosaic);
    MosaicSource sr(w, h, srData, 47, 3, 0), plain(w, h, mosaic, 17, 1, 0);
    Pair a = MakePair(1018), b = MakePair(18);
    a.pre->SetSrc(&sr);
    a.main->SetSrc(a.pre.get());
    b.pre->SetSrc(&plain);
    b.main->SetSrc(b.pre.get());
    const QanZRect area{0, 0, w, h};
    const std::vector<uint8_t> pre = qanetest::ReadAll(*a.pre, area);
    const std::vector<uint8_t> out = qanetest::ReadAll(*a.main, area), ref = qanetest::ReadAll(*b.main, area);
    ASSERT_EQ(out.size(), size_t{36} * w * h);
    const auto u16 = [](const std::vector<uint8_t>& v, size_t at) { return static_cast<uint32_t>(v[at] | v[at + 1] << 8); };
    for (int32_t y = 0; y < h; ++y)
        for (int32_t x = 0; x < w; ++x) {
            const size_t i = static_cast<size_t>(y) * w + x;
            EXPECT_EQ(u16(pre, 20 * i + 16), srData[3 * i + 1]);
            EXPECT_EQ(u16(pre, 20 * i + 18), srData[3 * i + 2]);
            EXPECT_EQ(0, std::memcmp(&out[36 * i], &ref[32 * i], 32)) << x << "," << y;
            EXPECT_EQ(u16(out, 36 * i + 32), srData[3 * i + 1]);
            const auto f = [&](int32_t dx, int32_t dy) {
                return srData[3 * (static_cast<size_t>(qanetest::MirrorParity(y + dy, 0, h)) * w +
                                   qanetest::MirrorParity(x + dx, 0, w)) + 2];
            };
            EXPECT_EQ(u16(out, 36 * i + 34), (f(0, 0) + f(1, 0) + f(0, 1) + f(1, 1)) / 4u) << x << "," << y;
        }
}

TEST(QanEISDevelopDemosaicMV16, FastModeMakesMV17EqualMV16)
{
    const int32_t w = 30, h = 14;
    const std::vector<uint16_t> mosaic = develtest::RandomSamples(static_cast<size_t>(w * h), 21, 0, 4095);
    std::vector<uint8_t> outs[2];
    for (int32_t i = 0; i < 2; ++i) {
        MosaicSource src(w, h, mosaic, 17, 1, 3);
        QanEISDevelopDemosaicMV16Preprocess pre;
        pre.SetSrc(&src);
        std::unique_ptr<QanEISDevelopDemosaicMV16MainBase> main;
        if (i == 0)
            main = std::make_unique<QanEISDevelopDemosaicMV16>();
        else
            main = std::make_unique<QanEISDevelopDemosaicMV17>();
        main->m_FastMode = 1;
        main->SetSrc(&pre);
        outs[i] = qanetest::ReadAll(*main, QanZRect{0, 0, w, h});
    }
    EXPECT_EQ(outs[0], outs[1]);
}

TEST(QanEISDevelopDemosaicMV16, PatternsOtherThanBayerFailTheOpen)
{
    for (const int32_t pattern : {-1, 5, 256}) {
        for (const int32_t variant : {16, 17, 18, 1018}) {
            const bool sr = variant == 1018;
            MosaicSource src(8, 8, std::vector<uint16_t>(sr ? 192 : 64, 100), sr ? 47 : 17, sr ? 3 : 1, pattern);
            Pair p = MakePair(variant);
            p.pre->SetSrc(&src);
            const QanZRect a{0, 0, 8, 8};
            EXPECT_EQ(p.pre->OpenSequentialRead(&a, nullptr), -1) << variant << "/" << pattern;
            p.main->SetSrc(p.pre.get());
            EXPECT_EQ(p.main->OpenSequentialRead(&a, nullptr), -1) << variant << "/" << pattern;
        }
    }
    // Wrong source formats are refused.
    MosaicSource sr(4, 4, std::vector<uint16_t>(48, 1), 47, 3);
    QanEISDevelopDemosaicMV16Preprocess p;
    EXPECT_EQ(p.SetSrc(&sr), -1);
    QanEISDevelopDemosaicMV18SRPreprocess srp;
    ASSERT_EQ(srp.SetSrc(&sr), 0);
    QanEISDevelopDemosaicMV16 m;
    EXPECT_EQ(m.SetSrc(&srp), -1);
}

TEST(QanEISDevelopDemosaicMV16, CacheKeysTellVariantsAndSettingsApart)
{
    MosaicSource src(8, 8, std::vector<uint16_t>(64, 100));
    QanZCacheManKey sourceKey;
    sourceKey.AddInt(1234);
    src.SetCacheManKey(&sourceKey);
    const auto keyOf = [&](QanEImageServerFilter& f) {
        QanZCacheManKey k;
        EXPECT_EQ(f.GetCacheManKey(&k, nullptr, nullptr), 0);
        return std::pair<uint32_t, uint32_t>(k.m_Low.m_State, k.m_High.m_State);
    };
    std::vector<std::pair<uint32_t, uint32_t>> keys;
    for (const int32_t variant : {16, 17, 18}) {
        Pair p = MakePair(variant);
        p.pre->SetSrc(&src);
        keys.push_back(keyOf(*p.pre));
        p.main->SetSrc(&src);
        dynamic_cast<QanEISDevelopDemosaicMV16MainBase*>(p.main.get())->SetSrc(nullptr);
    }
    EXPECT_NE(keys[0], keys[1]);
    EXPECT_NE(keys[0], keys[2]);
    EXPECT_NE(keys[1], keys[2]);

    QanEISDevelopDemosaicMV16Preprocess pre;
    pre.SetSrc(&src);
    const auto preDefault = keyOf(pre);
    pre.SetFlatThreshold(151);
    EXPECT_NE(keyOf(pre), preDefault);

    std::vector<std::pair<uint32_t, uint32_t>> mainKeys;
    for (int32_t setting = 0; setting < 4; ++setting) {
        QanEISDevelopDemosaicMV16Preprocess p2;
        p2.SetSrc(&src);
        std::unique_ptr<QanEISDevelopDemosaicMV16MainBase> m;
        if (setting == 3)
            m = std::make_unique<QanEISDevelopDemosaicMV18>();
        else
            m = std::make_unique<QanEISDevelopDemosaicMV16>();
        m->SetSrc(&p2);
        if (setting == 1)
            m->SetThresholds(201, 100);
        if (setting == 2)
            m->m_FastMode = 1;
        mainKeys.push_back(keyOf(*m));
    }
    for (size_t i = 0; i < mainKeys.size(); ++i)
        for (size_t j = i + 1; j < mainKeys.size(); ++j)
            EXPECT_NE(mainKeys[i], mainKeys[j]) << i << " " << j;

    // Area widening: 3 for a main stage, 2 for a preprocess stage, only with an area key.
    QanEISDevelopDemosaicMV16Preprocess p3;
    p3.SetSrc(&src);
    QanEISDevelopDemosaicMV16 m3;
    m3.SetSrc(&p3);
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
    } keyed(8, 8, std::vector<uint16_t>(64, 100));
    p3.SetSrc(&keyed);
    QanZCacheManKey k, area;
    QanZRect r{10, 10, 20, 20};
    ASSERT_EQ(m3.GetCacheManKey(&k, &area, &r), 0);
    EXPECT_EQ((std::vector<int32_t>{r.left, r.top, r.right, r.bottom}), (std::vector<int32_t>{5, 5, 25, 25}));
    r = QanZRect{10, 10, 20, 20};
    ASSERT_EQ(p3.GetCacheManKey(&k, &area, &r), 0);
    EXPECT_EQ((std::vector<int32_t>{r.left, r.top, r.right, r.bottom}), (std::vector<int32_t>{8, 8, 22, 22}));
    r = QanZRect{10, 10, 10, 20};
    ASSERT_EQ(m3.GetCacheManKey(&k, &area, &r), 0);
    EXPECT_EQ(r.left, 10) << "an empty area stays";
}

} // namespace
