// Resampling checked against a direct per-pixel computation on a dense copy of
// the source: positions straight from the matrix (or the converter) for every
// output pixel, samples from the dense plane with the fill value outside it.
#include "qanbasiclibs/qanz/tccb/QanZTccbTools.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <vector>

#include "qanbasiclibs/qanz/math/QanZDistortionCnv.h"
#include "qanbasiclibs/qanz/math/QanZMatrix.h"
#include "qanbasiclibs/qanz/tccb/QanZTccbSection.h"
#include "tests/qanbasiclibs/qanz/tccb/TccbModel.h"
#include "tests/qanbasiclibs/qanz/tccb/TccbTestSupport.h"

namespace {

using tccbtest::Image;
using Holder = QanZTccbTools::TccbHolder;

QanZMatrix3 Affine(double a, double b, double c, double d, double e, double f)
{
    // x' = a x + b y + c, y' = d x + e y + f
    QanZMatrix3 m;
    m.E(0) = a;
    m.E(3) = b;
    m.E(6) = c;
    m.E(1) = d;
    m.E(4) = e;
    m.E(7) = f;
    m.E(8) = 1.0;
    return m;
}

QanZMatrix3 Rotation(double degrees, double scale, double cx, double cy)
{
    const double r = degrees * M_PI / 180.0;
    const double c = std::cos(r) * scale, s = std::sin(r) * scale;
    return Affine(c, -s, cx - c * cx + s * cy, s, c, cy - s * cx - c * cy);
}

// The reference: the source plane and the formulas of the resampler.
struct Reference {
    Image& src;

    const uint8_t* At(int64_t x, int64_t y) const
    {
        static const uint8_t zero[8] = {};
        if (x < src.rect.left || x >= src.rect.right || y < src.rect.top || y >= src.rect.bottom)
            return zero;
        return src.At(static_cast<int32_t>(x), static_cast<int32_t>(y));
    }

    static int64_t Floor16(int64_t v) { return v >= 0 ? v / 65536 : -((-v + 65535) / 65536); }

    void Nearest(int64_t x, int64_t y, uint8_t* out) const
    {
        std::memcpy(out, At(Floor16(x), Floor16(y)), static_cast<size_t>(src.p));
    }

    void Bilinear(int64_t x, int64_t y, uint8_t* out) const
    {
        const int64_t c = Floor16(x), d = Floor16(y);
        const uint32_t fx = static_cast<uint32_t>((x - c * 65536) / 256);
        const uint32_t fy = static_cast<uint32_t>((y - d * 65536) / 256);
        const uint8_t* p[4] = {At(c, d), At(c + 1, d), At(c, d + 1), At(c + 1, d + 1)};
        auto blend = [&](uint32_t a, uint32_t b, uint32_t e, uint32_t f) {
            return ((a * (256 - fx) + b * fx) * (256 - fy) + (e * (256 - fx) + f * fx) * fy) >> 16;
        };
        if (src.p == 4) {
            if (p[0][3] == 0 || p[1][3] == 0 || p[2][3] == 0 || p[3][3] == 0) {
                std::memcpy(out, p[0], 3);
                out[3] = 0;
                return;
            }
            for (int32_t k = 0; k < 3; ++k)
                out[k] = static_cast<uint8_t>(blend(p[0][k], p[1][k], p[2][k], p[3][k]));
            out[3] = p[0][3];
            return;
        }
        auto word = [](const uint8_t* q, int32_t k) { return static_cast<uint32_t>(q[2 * k] | (q[2 * k + 1] << 8)); };
        for (int32_t k = 0; k < 3; ++k) {
            const uint32_t v = blend(word(p[0], k), word(p[1], k), word(p[2], k), word(p[3], k));
            out[2 * k] = static_cast<uint8_t>(v);
            out[2 * k + 1] = static_cast<uint8_t>(v >> 8);
        }
    }

    void Sample(int64_t x, int64_t y, uint8_t* out) const
    {
        if (src.p == 4 || src.p == 6)
            Bilinear(x, y, out);
        else
            Nearest(x + 32768, y + 32768, out);
    }

    // The output rectangle: the source's corners through the inverse.
    QanZRect OutputRect(const QanZMatrix3& m) const
    {
        QanZMatrix3 inv;
        EXPECT_EQ(m.Inverse(&inv), 0);
        double x0 = 1e300, y0 = 1e300, x1 = -1e300, y1 = -1e300;
        const QanZRect& r = src.rect;
        for (auto [x, y] : {std::pair{r.left, r.top}, {r.right, r.top}, {r.right, r.bottom}, {r.left, r.bottom}}) {
            const double w = x * inv.E(2) + y * inv.E(5) + inv.E(8);
            const double u = (x * inv.E(0) + y * inv.E(3) + inv.E(6)) / w;
            const double v = (x * inv.E(1) + y * inv.E(4) + inv.E(7)) / w;
            x0 = std::min(x0, u);
            x1 = std::max(x1, u);
            y0 = std::min(y0, v);
            y1 = std::max(y1, v);
        }
        return QanZRect(static_cast<int32_t>(std::floor(x0 + 1e-10)), static_cast<int32_t>(std::floor(y0 + 1e-10)),
                        static_cast<int32_t>(std::ceil(x1 - 1e-10)), static_cast<int32_t>(std::ceil(y1 - 1e-10)));
    }

    static int64_t N(double v) { return static_cast<int64_t>(std::floor(v * 65536.0 + 0.5)); }

    // Expected output of the matrix transform.
    Image Expected(const QanZMatrix3& m, bool projective) const
    {
        Image out(OutputRect(m), src.p);
        for (int32_t i = out.rect.top; i < out.rect.bottom; ++i) {
            for (int32_t j = out.rect.left; j < out.rect.right; ++j) {
                int64_t x, y;
                if (projective) {
                    const double w = j * m.E(2) + i * m.E(5) + m.E(8);
                    x = static_cast<int64_t>((j * m.E(0) + i * m.E(3) + m.E(6)) / w * 65536.0);
                    y = static_cast<int64_t>((j * m.E(1) + i * m.E(4) + m.E(7)) / w * 65536.0);
                } else {
                    x = N(m.E(0)) * j + N(m.E(3)) * i + N(m.E(6));
                    y = N(m.E(1)) * j + N(m.E(4)) * i + N(m.E(7));
                }
                Sample(x, y, out.At(j, i));
            }
        }
        return out;
    }
};

class TccbTransform : public ::testing::TestWithParam<int32_t> {
protected:
    // Small blocks, so that a small image crosses many of them.
    tccbtest::Store m_Store{4096, 256, 4096};

    QanZTccb* MakeSource(Image& image)
    {
        QanZTccb* t = m_Store.m_pSection->CreateTccb(image.p, nullptr, 0);
        EXPECT_NE(t, nullptr);
        image.PutInto(t);
        return t;
    }
};

TEST_P(TccbTransform, MatchesADirectPerPixelComputation)
{
    const int32_t p = GetParam();
    Image src(QanZRect(-5, 3, 61, 50), p);
    src.Randomize(static_cast<uint32_t>(p));
    if (p == 4) {
        // Mostly opaque, with some transparent pixels.
        for (size_t k = 3; k < src.bytes.size(); k += 4)
            src.bytes[k] = src.bytes[k] < 20 ? 0 : 255;
    }
    QanZTccb* source = MakeSource(src);
    const Reference ref{src};
    struct Case {
        const char* name;
        QanZMatrix3 m;
        bool projective;
    };
    QanZMatrix3 keystone = Rotation(8, 1.1, 30, 25);
    keystone.E(2) = 0.002;
    keystone.E(5) = -0.001;
    const Case cases[] = {
        {"identity", QanZMatrix3::Unit(), false},
        {"identity, projective", QanZMatrix3::Unit(), true},
        {"half-pixel shift", Affine(1, 0, 0.5, 0, 1, 0), false},
        {"shift", Affine(1, 0, -3.25, 0, 1, 7.75), false},
        {"rotation and scale", Rotation(17, 1.3, 20, 20), false},
        {"rotation, projective", Rotation(-31, 0.7, 10, 40), true},
        {"keystone", keystone, true},
    };
    for (const Case& c : cases) {
        Holder result;
        ASSERT_EQ(QanZTccbTools::AffinTransformTccb(&result, source, c.m, nullptr, c.projective), 0) << c.name;
        ASSERT_NE(result.Get(), nullptr);
        Image expected = ref.Expected(c.m, c.projective);
        EXPECT_TRUE(tccbtest::SameRect(tccbtest::ImageRect(result.Get()), expected.rect)) << c.name;
        EXPECT_TRUE(expected.Matches(result.Get())) << c.name;
        EXPECT_STREQ(result->GetName(), nullptr);

        // Any number of workers gives the same pixels.
        Holder threaded;
        ASSERT_EQ(QanZTccbTools::AffinTransformTccb(&threaded, source, c.m, nullptr, c.projective, 4), 0);
        EXPECT_TRUE(expected.Matches(threaded.Get())) << c.name << " with workers";
    }

    // The identity reproduces the source exactly, except that bilinear RGBA makes
    // pixels next to transparent ones transparent.
    if (p != 4) {
        Holder same;
        ASSERT_EQ(QanZTccbTools::AffinTransformTccb(&same, source, QanZMatrix3::Unit(), nullptr, false), 0);
        EXPECT_TRUE(src.Matches(same.Get()));
    }

    // A clip cuts the output.
    Holder clipped;
    const QanZRect clip(0, 10, 20, 30);
    ASSERT_EQ(QanZTccbTools::AffinTransformTccb(&clipped, source, Rotation(5, 1, 0, 0), &clip, false), 0);
    EXPECT_TRUE(tccbtest::SameRect(tccbtest::ImageRect(clipped.Get()), clip));
}

INSTANTIATE_TEST_SUITE_P(PixelSizes, TccbTransform, ::testing::Values(1, 3, 4, 6, 8));

TEST_F(TccbTransform, BilinearRGBAHalfPixel)
{
    // Two opaque rows: the lower neighbours of row 0 are opaque too.
    Image src(QanZRect(0, 0, 2, 2), 4);
    const uint8_t a[4] = {10, 200, 33, 255}, b[4] = {30, 100, 34, 255};
    for (int32_t y = 0; y < 2; ++y) {
        std::memcpy(src.At(0, y), a, 4);
        std::memcpy(src.At(1, y), b, 4);
    }
    QanZTccb* source = MakeSource(src);
    Holder result;
    ASSERT_EQ(QanZTccbTools::AffinTransformTccb(&result, source, Affine(1, 0, 0.5, 0, 1, 0), nullptr, false), 0);
    EXPECT_TRUE(tccbtest::SameRect(tccbtest::ImageRect(result.Get()), QanZRect(-1, 0, 2, 2)));
    uint8_t got[4];
    ASSERT_EQ(result->GetPixel(0, 0, got), 0);
    for (int32_t k = 0; k < 3; ++k)
        EXPECT_EQ(got[k], ((a[k] * 128 + b[k] * 128) * 256) >> 16) << k;
    EXPECT_EQ(got[3], 255);
    // The right neighbour of the last pixel lies outside the image (alpha 0
    // fill): the pixel itself with alpha 0.
    ASSERT_EQ(result->GetPixel(1, 0, got), 0);
    EXPECT_EQ(got[3], 0);
    EXPECT_EQ(got[0], b[0]);
}

TEST_F(TccbTransform, RefusesWhatCannotBeResampled)
{
    Image src(QanZRect(0, 0, 8, 8), 4);
    src.Randomize(3);
    QanZTccb* source = MakeSource(src);
    Holder result;
    EXPECT_EQ(QanZTccbTools::AffinTransformTccb(&result, source, QanZMatrix3(), nullptr, false), -1);
    EXPECT_EQ(result.Get(), nullptr) << "a singular matrix leaves the container as it was";
    // Beyond the reach of 16.16 positions, unless clipped.
    EXPECT_EQ(QanZTccbTools::AffinTransformTccb(&result, source, Affine(1, 0, -40000, 0, 1, 0), nullptr, false), -1);
    EXPECT_EQ(QanZTccbTools::AffinTransformTccb(&result, source, Affine(1e-6, 0, 0, 0, 1, 0), nullptr, false), -1);
    const QanZRect clip(0, 0, 100, 8);
    EXPECT_EQ(QanZTccbTools::AffinTransformTccb(&result, source, Affine(1e-6, 0, 0, 0, 1, 0), &clip, false), 0);
    // Distortion takes 4-byte pixels only.
    Image wide(QanZRect(0, 0, 4, 4), 6);
    QanZTccb* wideSource = MakeSource(wide);
    QanZDistortionCnv identity;
    Holder none;
    EXPECT_EQ(QanZTccbTools::DistortionTransformTccb(&none, wideSource, identity, nullptr), -1);
    EXPECT_EQ(none.Get(), nullptr);
}

TEST_F(TccbTransform, DistortionMatchesTheConverterPerPixel)
{
    Image src(QanZRect(0, 0, 70, 50), 4);
    src.Randomize(9);
    for (size_t k = 3; k < src.bytes.size(); k += 4)
        src.bytes[k] = 255;
    QanZTccb* source = MakeSource(src);
    QanZDistortionCnv converter;
    converter.SetCenter(_QANZVECTOR2{35, 25});
    converter.SetDestCenter(_QANZVECTOR2{35, 25});
    ASSERT_EQ(converter.SetRotateAng(0.1), 0);
    const Reference ref{src};
    for (int32_t workers : {1, 3}) {
        Holder result;
        ASSERT_EQ(QanZTccbTools::DistortionTransformTccb(&result, source, converter, nullptr, workers), 0);
        Image expected(src.rect, 4);
        for (int32_t i = 0; i < 50; ++i) {
            for (int32_t j = 0; j < 70; ++j) {
                int32_t x = 0, y = 0;
                converter.CnvPointFixed(&x, &y, j, i);
                ref.Bilinear(x, y, expected.At(j, i));
            }
        }
        EXPECT_TRUE(expected.Matches(result.Get()));
    }
}

} // namespace
