#include "qanbasiclibs/qanz/math/QanZAreaBase.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <random>
#include <vector>

#include <gtest/gtest.h>

#include "qanbasiclibs/qanz/tccb/QanZTccb.h"
#include "qanbasiclibs/qanz/tccb/QanZTccbSection.h"
#include "tests/qanbasiclibs/qanz/tccb/TccbTestSupport.h"

namespace {

// Reference sampler written from the sampling rules with plain arrays, for both
// pixel depths and both spline forms.
struct Reference {
    int64_t threshold;
    int64_t maxValue;
    bool fourPivot;

    static int64_t Spline(const int64_t* y, int32_t f)
    {
        int64_t d[6];
        for (int k = 1; k <= 5; ++k)
            d[k] = (y[k] - y[k - 1]) * 128;
        const int64_t f1 = d[2] - d[1];
        const int64_t f2 = d[3] - f1 / 4 - d[2];
        const int64_t f3 = d[4] - (f2 * 17) / 64 - d[3];
        const int64_t f4 = d[5] - (f3 * 17) / 64 - d[4];
        const int64_t m4 = (f4 * 64) / 239;
        const int64_t m3 = ((f3 - m4) * 64) / 239;
        const int64_t m2 = ((f2 - m3) * 4) / 15;
        const int64_t a = m3 - m2;
        const int64_t b = m2 * 384;
        const int64_t c = (d[3] - 2 * m2 - m3) * 128;
        const int64_t w = f / 8;
        const int64_t v = (((a * w + b) * w) / 128 + c) * w / 2097152 + y[2];
        return std::max<int64_t>(v, 0);
    }
    static int64_t FourPivot(const int64_t* y, int32_t f)
    {
        int64_t d[6];
        for (int k = 1; k <= 5; ++k)
            d[k] = (y[k] - y[k - 1]) * 128;
        const int64_t f1 = d[2] - d[1];
        const int64_t f2 = d[3] - f1 / 4 - d[2];
        const int64_t f3 = d[4] - f2 / 4 - d[3];
        const int64_t f4 = d[5] - f3 / 4 - d[4];
        const int64_t m4 = f4 / 4;
        const int64_t m3 = (f3 - m4) / 4;
        const int64_t m2 = (f2 - m3) / 4;
        const int64_t w = f / 8;
        const int64_t v = y[2] + w * ((d[3] - 2 * m2 - m3) + w * (3 * m2 + (m3 - m2) * w / 128) / 128) / 16384;
        return std::max<int64_t>(v, 0);
    }

    // One step over n samples s (p = s[n/2 - 1], q = s[n/2]) with alphas al.
    int64_t Step(const int64_t* s, const int64_t* al, int n, int ch, int32_t f) const
    {
        const int64_t p = s[n / 2 - 1];
        const int64_t q = s[n / 2];
        bool allEqual = true;
        for (int k = 0; k < n; ++k)
            allEqual = allEqual && al[k] == al[0];
        if (ch != 3 && !allEqual) {
            if (p == q)
                return p;
            const int64_t wp = (1024 - f) * al[n / 2 - 1];
            const int64_t wq = f * al[n / 2];
            if (wp == 0)
                return q;
            if (wq == 0)
                return p;
            return (wp * p + wq * q) / (wp + wq);
        }
        bool smooth = true;
        for (int k = 0; n == 6 && k < 5; ++k)
            smooth = smooth && std::llabs(s[k] - s[k + 1]) <= threshold;
        for (int k = 0; n == 6 && k < 4; ++k)
            smooth = smooth && std::llabs(s[k] - s[k + 2]) <= threshold;
        if (smooth)
            return p == q ? p : (f * q + (1024 - f) * p) / 1024;
        return fourPivot ? FourPivot(s, f) : Spline(s, f);
    }

    template <class Get>
    std::array<int64_t, 4> Sample(double x, double y, bool cubic, Get get) const
    {
        const int32_t ix = static_cast<int32_t>(std::floor(x));
        const int32_t iy = static_cast<int32_t>(std::floor(y));
        const int32_t fx = static_cast<int32_t>((x - ix) * 1024);
        const int32_t fy = static_cast<int32_t>((y - iy) * 1024);
        const int n = cubic ? 6 : 2;
        const int o = cubic ? 2 : 0;
        int64_t col[4][6];
        for (int c = 0; c < n; ++c) {
            int64_t s[4][6];
            for (int r = 0; r < n; ++r) {
                for (int ch = 0; ch < 4; ++ch)
                    s[ch][r] = get(ix - o + c, iy - o + r, ch);
            }
            for (int ch = 3; ch >= 0; --ch)
                col[ch][c] = Step(s[ch], s[3], n, ch, fy);
        }
        std::array<int64_t, 4> out{};
        for (int ch = 3; ch >= 0; --ch)
            out[ch] = std::clamp<int64_t>(Step(col[ch], col[3], n, ch, fx), 0, maxValue);
        return out;
    }
};

template <class T>
void PutPixel(QanZTccb* t, int32_t x, int32_t y, const std::array<T, 4>& v)
{
    ASSERT_EQ(t->PutPixel(x, y, v.data()), 0);
}

template <class T>
T Channel(QanZTccb* t, int32_t x, int32_t y, int ch)
{
    std::array<T, 4> p{};
    EXPECT_EQ(t->GetPixel(x, y, p.data()), 0);
    return p[static_cast<size_t>(ch)];
}

} // namespace

TEST(QanZRealZoom, LinearAndConstantSamplesStayExact)
{
    QanZAreaBase area;
    const int32_t ramp[6] = {100, 140, 180, 220, 260, 300};
    for (int32_t f : {0, 128, 512, 1000})
        EXPECT_EQ(area.RealZoom(ramp, f), 180 + 40 * (f / 8) / 128) << f;
    const int32_t flat[6] = {7, 7, 7, 7, 7, 7};
    EXPECT_EQ(area.RealZoom(flat, 700), 7);
    // A deep undershoot is cut at 0.
    const int32_t dip[6] = {0, 0, 0, 0, 255, 255};
    const int32_t fall[6] = {255, 255, 0, 0, 255, 255};
    EXPECT_GE(area.RealZoom(fall, 512), 0);
    EXPECT_EQ(area.RealZoom(dip, 0), 0);
    EXPECT_TRUE(area.m_RealZoom.m_bAllocated);
}

TEST(QanZAreaBase, BilinearBasics)
{
    tccbtest::Store store;
    QanZTccb* t = store.m_pSection->CreateTccb(4, nullptr, 0);
    ASSERT_NE(t, nullptr);
    PutPixel<uint8_t>(t, 10, 20, {1, 2, 3, 250});
    PutPixel<uint8_t>(t, 11, 20, {101, 102, 103, 250});
    uint8_t out[4] = {};
    ASSERT_EQ(QanZAreaBase::GetRealPixel(10.0, 20.0, out, t, 0), 0);
    EXPECT_EQ(std::vector<uint8_t>(out, out + 4), (std::vector<uint8_t>{1, 2, 3, 250}));
    ASSERT_EQ(QanZAreaBase::GetRealPixel(10.5, 20.0, out, t, 0), 0);
    EXPECT_EQ(std::vector<uint8_t>(out, out + 4), (std::vector<uint8_t>{51, 52, 53, 250}));

    // x = -0.5: columns -1 and 0 at fx = 512.
    PutPixel<uint8_t>(t, -1, 0, {10, 10, 10, 255});
    PutPixel<uint8_t>(t, 0, 0, {30, 50, 70, 255});
    ASSERT_EQ(QanZAreaBase::GetRealPixel(-0.5, 0.0, out, t, 0), 0);
    EXPECT_EQ(std::vector<uint8_t>(out, out + 4), (std::vector<uint8_t>{20, 30, 40, 255}));

    // Transparent top row: the bottom row's colour whatever the top holds.
    PutPixel<uint8_t>(t, 40, 40, {200, 200, 200, 0});
    PutPixel<uint8_t>(t, 41, 40, {250, 0, 250, 0});
    PutPixel<uint8_t>(t, 40, 41, {10, 20, 30, 255});
    PutPixel<uint8_t>(t, 41, 41, {10, 20, 30, 255});
    ASSERT_EQ(QanZAreaBase::GetRealPixel(40.25, 40.5, out, t, 0), 0);
    EXPECT_EQ(std::vector<uint8_t>(out, out + 4), (std::vector<uint8_t>{10, 20, 30, 127}));
}

TEST(QanZAreaBase, UnreadableNeighbourhoodsLeaveOutUntouched)
{
    tccbtest::Store store;
    QanZTccb* three = store.m_pSection->CreateTccb(3, nullptr, 0);
    QanZTccb* four = store.m_pSection->CreateTccb(4, nullptr, 0);
    ASSERT_NE(three, nullptr);
    ASSERT_NE(four, nullptr);
    uint8_t out[4] = {9, 9, 9, 9};
    uint16_t out16[4] = {9, 9, 9, 9};
    EXPECT_EQ(QanZAreaBase::GetRealPixel(1.0, 1.0, out, three, 1), 1);
    EXPECT_EQ(QanZAreaBase::GetRealPixel(NAN, 1.0, out, four, 0), 1);
    EXPECT_EQ(QanZAreaBase::GetRealPixel(1.0, 1e300, out, four, 0), 1);
    EXPECT_EQ(QanZAreaBase::GetRealPixel(1.0, 1.0, out, nullptr, 0), 1);
    EXPECT_EQ(QanZAreaBase::GetRealPixel64(1.0, 1.0, out16, four, 0), 1); // not 8-byte pixels
    EXPECT_EQ(QanZAreaBase::GetRealPixel16(1.0, 1.0, out16, four, 0), 1);
    EXPECT_EQ(std::vector<uint8_t>(out, out + 4), (std::vector<uint8_t>{9, 9, 9, 9}));
    EXPECT_EQ(out16[0], 9);
}

TEST(QanZAreaBase, CubicOfASmoothOpaqueAreaIsBilinear)
{
    tccbtest::Store store;
    QanZTccb* t = store.m_pSection->CreateTccb(4, nullptr, 0);
    ASSERT_NE(t, nullptr);
    std::mt19937 rng(4);
    std::uniform_int_distribution<int> jitter(0, 30);
    for (int32_t y = -3; y < 10; ++y) {
        for (int32_t x = -3; x < 10; ++x) {
            const auto v = static_cast<uint8_t>(100 + jitter(rng));
            PutPixel<uint8_t>(t, x, y, {v, static_cast<uint8_t>(v / 2), static_cast<uint8_t>(v - 7), 255});
        }
    }
    for (double x : {2.0, 2.3, 3.77}) {
        for (double y : {1.5, 4.01}) {
            uint8_t cubic[4];
            uint8_t linear[4];
            ASSERT_EQ(QanZAreaBase::GetRealPixel(x, y, cubic, t, 1), 0);
            ASSERT_EQ(QanZAreaBase::GetRealPixel(x, y, linear, t, 0), 0);
            EXPECT_EQ(std::vector<uint8_t>(cubic, cubic + 4), std::vector<uint8_t>(linear, linear + 4));
        }
    }
}

TEST(QanZAreaBase, SamplersMatchTheReferenceOnRandomImages)
{
    tccbtest::Store store;
    QanZTccb* t8 = store.m_pSection->CreateTccb(4, nullptr, 0);
    QanZTccb* t16 = store.m_pSection->CreateTccb(8, nullptr, 0);
    ASSERT_NE(t8, nullptr);
    ASSERT_NE(t16, nullptr);
    std::mt19937 rng(12);
    std::uniform_int_distribution<int> byte(0, 255);
    std::uniform_int_distribution<int> word(0, 65535);
    std::bernoulli_distribution opaque(0.7);
    const int32_t size = 12;
    for (int32_t y = -3; y < size + 3; ++y) {
        for (int32_t x = -3; x < size + 3; ++x) {
            // Mostly opaque, some clear and some partial alphas; extreme colours.
            const bool o = opaque(rng);
            const int a8 = o ? 255 : byte(rng) / 2;
            PutPixel<uint8_t>(t8, x, y,
                              {static_cast<uint8_t>(byte(rng) < 128 ? 0 : 255), static_cast<uint8_t>(byte(rng)),
                               static_cast<uint8_t>(byte(rng)), static_cast<uint8_t>(a8)});
            PutPixel<uint16_t>(t16, x, y,
                               {static_cast<uint16_t>(word(rng) < 32768 ? 0 : 65535), static_cast<uint16_t>(word(rng)),
                                static_cast<uint16_t>(word(rng)), static_cast<uint16_t>(o ? 65535 : word(rng) / 3)});
        }
    }
    const Reference ref8{32, 255, false};
    const Reference ref64{512, 65535, false};
    const Reference ref16{512, 65535, true};
    auto get8 = [&](int32_t x, int32_t y, int ch) { return static_cast<int64_t>(Channel<uint8_t>(t8, x, y, ch)); };
    auto get16 = [&](int32_t x, int32_t y, int ch) { return static_cast<int64_t>(Channel<uint16_t>(t16, x, y, ch)); };
    std::uniform_real_distribution<double> pos(0.0, size - 1.0);
    for (int i = 0; i < 300; ++i) {
        const double x = pos(rng);
        const double y = pos(rng);
        for (int mode : {0, 1}) {
            uint8_t out8[4];
            uint16_t out64[4];
            uint16_t out16[4];
            ASSERT_EQ(QanZAreaBase::GetRealPixel(x, y, out8, t8, mode), 0);
            ASSERT_EQ(QanZAreaBase::GetRealPixel(x, y, out64, t16, mode), 0);
            ASSERT_EQ(QanZAreaBase::GetRealPixel16(x, y, out16, t16, mode), 0);
            const auto e8 = ref8.Sample(x, y, mode == 1, get8);
            const auto e64 = ref64.Sample(x, y, mode == 1, get16);
            const auto e16 = ref16.Sample(x, y, mode == 1, get16);
            for (int ch = 0; ch < 4; ++ch) {
                ASSERT_EQ(out8[ch], e8[static_cast<size_t>(ch)]) << x << "," << y << " mode " << mode << " ch " << ch;
                ASSERT_EQ(out64[ch], e64[static_cast<size_t>(ch)]) << x << "," << y << " mode " << mode;
                ASSERT_EQ(out16[ch], e16[static_cast<size_t>(ch)]) << x << "," << y << " mode " << mode;
            }
        }
    }
}

TEST(QanZAreaBase, SixteenBitCubicUsesTheFullRange)
{
    tccbtest::Store store;
    QanZTccb* t = store.m_pSection->CreateTccb(8, nullptr, 0);
    ASSERT_NE(t, nullptr);
    // A bright ridge between dark columns: the spline overshoots above 65535, and
    // its terms leave the int32 range.
    for (int32_t y = -3; y < 6; ++y) {
        for (int32_t x = -3; x < 6; ++x) {
            const uint16_t v = x == 1 || x == 2 ? 65000 : 0;
            PutPixel<uint16_t>(t, x, y, {v, v, v, 65535});
        }
    }
    uint16_t out[4];
    ASSERT_EQ(QanZAreaBase::GetRealPixel64(1.5, 1.0, out, t, 1), 0);
    EXPECT_EQ(out[0], 65535);
    EXPECT_EQ(out[3], 65535);
    ASSERT_EQ(QanZAreaBase::GetRealPixel64(0.5, 1.0, out, t, 1), 0);
    EXPECT_GT(out[0], 4095);
    EXPECT_LT(out[0], 65000);
    ASSERT_EQ(QanZAreaBase::GetRealPixel64(3.5, 1.0, out, t, 1), 0);
    EXPECT_EQ(out[0], 0); // the undershoot beside the ridge is cut at 0
}

TEST(QanZAreaBase, FillLatticeReproducesARamp)
{
    tccbtest::Store store;
    QanZAreaBase area;
    const int32_t size = 19;
    auto ramp = [](int32_t x, int32_t y) { return 4 * x + 8 * y + 3; };
    struct Case {
        int32_t pattern;
        bool (*known)(int32_t x, int32_t y);
    };
    const Case cases[] = {
        {0, [](int32_t x, int32_t y) { return x % 2 == 0 && y % 2 == 0; }},
        {1, [](int32_t x, int32_t y) { return x % 2 == 1 && y % 2 == 1; }},
        {2, [](int32_t x, int32_t y) { return x % 2 == 1 && y % 2 == 0; }},
        {3, [](int32_t x, int32_t y) { return x % 2 == 0 && y % 2 == 1; }},
        {4, [](int32_t x, int32_t y) { return (x + y) % 2 == 0; }},
        {5, [](int32_t x, int32_t y) { return (x + y) % 2 == 1; }},
        {6, [](int32_t x, int32_t y) { return (x + y) % 2 == 0; }},
        {7, [](int32_t x, int32_t y) { return (x + y) % 2 == 1; }},
        {10, [](int32_t x, int32_t y) { return x % 2 == 1 && y % 2 == 0; }},
        {12, [](int32_t x, int32_t y) { return (x + y) % 2 == 0; }},
        {14, [](int32_t x, int32_t y) { return (x + y) % 2 == 0; }},
        {15, [](int32_t x, int32_t y) { return (x + y) % 2 == 1; }},
    };
    for (const Case& c : cases) {
        QanZTccb* t = store.m_pSection->CreateTccb(4, nullptr, 0);
        ASSERT_NE(t, nullptr);
        // Channel 1 holds the lattice, the others a marker that must survive.
        for (int32_t y = 0; y < size; ++y) {
            for (int32_t x = 0; x < size; ++x)
                PutPixel<uint8_t>(t, x + 5, y - 2, {9, static_cast<uint8_t>(c.known(x, y) ? ramp(x, y) : 0), 9, 9});
        }
        area.FillLattice(t, 1, c.pattern);
        for (int32_t y = 0; y < size; ++y) {
            for (int32_t x = 0; x < size; ++x) {
                const std::vector<uint8_t> p = tccbtest::Read(t, x + 5, y - 2);
                EXPECT_EQ(p[0], 9);
                EXPECT_EQ(p[2], 9);
                if (c.known(x, y))
                    ASSERT_EQ(p[1], ramp(x, y)) << c.pattern << " known " << x << "," << y;
                else if (x >= 6 && x < size - 6 && y >= 6 && y < size - 6) // three known values aside
                    ASSERT_EQ(p[1], ramp(x, y)) << c.pattern << " " << x << "," << y;
                else // edges repeat the nearest known value
                    ASSERT_NEAR(p[1], ramp(x, y), 20) << c.pattern << " edge " << x << "," << y;
            }
        }
        store.m_pSection->DeleteTccb(t);
    }
}

TEST(QanZAreaBase, FillLatticeIgnoresOtherCodesAndImages)
{
    tccbtest::Store store;
    QanZAreaBase area;
    QanZTccb* t = store.m_pSection->CreateTccb(4, nullptr, 0);
    ASSERT_NE(t, nullptr);
    PutPixel<uint8_t>(t, 0, 0, {1, 2, 3, 4});
    PutPixel<uint8_t>(t, 3, 3, {5, 6, 7, 8});
    for (int32_t code : {-1, 8, 9, 11, 13, 16}) {
        area.FillLattice(t, 1, code);
        EXPECT_EQ(tccbtest::Read(t, 1, 1), (std::vector<uint8_t>{0, 0, 0, 0})) << code;
    }
    area.FillLattice(t, 4, 0); // no such byte
    EXPECT_EQ(tccbtest::Read(t, 1, 1), (std::vector<uint8_t>{0, 0, 0, 0}));
    QanZTccb* wide = store.m_pSection->CreateTccb(8, nullptr, 0);
    area.FillLattice(wide, 0, 0); // not a 4-byte image
    area.FillLattice(nullptr, 0, 0);
}
