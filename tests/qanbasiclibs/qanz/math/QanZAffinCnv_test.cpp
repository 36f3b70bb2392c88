#include "qanbasiclibs/qanz/math/QanZAffinCnv.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

namespace {

const _QANZVECTOR2 kSquare[4] = {{0, 0}, {100, 0}, {100, 100}, {0, 100}};
// A keystone: the top edge narrowed.
const _QANZVECTOR2 kKeystone[4] = {{10, 5}, {90, -5}, {110, 100}, {-10, 110}};

TEST(QanZAffinCnv, FreshAndIdentityQuadsStayDisabled)
{
    QanZAffinCnv a;
    EXPECT_FALSE(a.m_bValid);
    ASSERT_EQ(a.SetQuads(kSquare, kSquare), 0);
    EXPECT_FALSE(a.m_bValid);
    for (int32_t k = 0; k < 9; ++k)
        EXPECT_NEAR(a.m_Matrix.E(k), QanZMatrix3::Unit().E(k), 1e-12) << k;
    // Disabled maps return their input whatever the scale.
    a.SetScale(3.0);
    const _QANZVECTOR2 p = a.Map({7, 9});
    EXPECT_EQ(p.x, 7.0);
    EXPECT_EQ(p.y, 9.0);
    const _QANZVECTOR2 q = a.MapInverse({7, 9});
    EXPECT_EQ(q.x, 7.0);
    EXPECT_EQ(q.y, 9.0);
}

// For unit matrices the normalisation factor is 32000 (the denominator bound).
TEST(QanZAffinCnv, FixedFormOfTheUnitMap)
{
    QanZAffinCnv a;
    EXPECT_EQ(a.m_Fixed[0], 2097152000);
    EXPECT_EQ(a.m_Fixed[4], 2097152000);
    EXPECT_EQ(a.m_Fixed[1], 0);
    EXPECT_EQ(a.m_Fixed[2], 0);
    EXPECT_EQ(a.m_Fixed[3], 0);
    EXPECT_EQ(a.m_Fixed[5], 0);
    EXPECT_EQ(a.m_Fixed6, 0);
    EXPECT_EQ(a.m_Fixed7, 0);
    EXPECT_EQ(a.m_Fixed8, int64_t{32000} * 65536);
    // The offset in 16.16, saturated (32768 pixels is one past the range).
    auto expected = [](int64_t d) { return static_cast<int32_t>(std::clamp<int64_t>(d * 65536, INT32_MIN, INT32_MAX)); };
    for (int32_t d : {-32768, -5, 0, 1, 1234, 32768}) {
        int32_t u, v;
        a.MapInverseFixed(d, -d, &u, &v);
        EXPECT_EQ(u, expected(d)) << d;
        EXPECT_EQ(v, expected(-d)) << d;
    }
}

TEST(QanZAffinCnv, QuadsMapCornerToCornerAndBack)
{
    QanZAffinCnv a;
    ASSERT_EQ(a.SetQuads(kSquare, kKeystone), 0);
    EXPECT_TRUE(a.m_bValid);
    for (int32_t i = 0; i < 4; ++i) {
        const _QANZVECTOR2 p = a.Map(kSquare[i]);
        EXPECT_NEAR(p.x, kKeystone[i].x, 1e-9) << i;
        EXPECT_NEAR(p.y, kKeystone[i].y, 1e-9) << i;
        const _QANZVECTOR2 q = a.MapInverse(kKeystone[i]);
        EXPECT_NEAR(q.x, kSquare[i].x, 1e-9) << i;
        EXPECT_NEAR(q.y, kSquare[i].y, 1e-9) << i;
    }
    // The scale multiplies the forward result and divides the inverse input.
    a.SetScale(2.0);
    const _QANZVECTOR2 p = a.Map(kSquare[2]);
    EXPECT_NEAR(p.x, 2 * kKeystone[2].x, 1e-9);
    EXPECT_NEAR(p.y, 2 * kKeystone[2].y, 1e-9);
    const _QANZVECTOR2 q = a.MapInverse(p);
    EXPECT_NEAR(q.x, kSquare[2].x, 1e-9);
    EXPECT_NEAR(q.y, kSquare[2].y, 1e-9);
}

// The integer inverse agrees with the double one to about a thousandth of a pixel over
// an image-sized keystone correction centred on 0.
TEST(QanZAffinCnv, FixedInverseAgreesWithDoubles)
{
    const _QANZVECTOR2 image[4] = {{-2000, -1500}, {2000, -1500}, {2000, 1500}, {-2000, 1500}};
    const _QANZVECTOR2 keystone[4] = {{-1900, -1450}, {1900, -1550}, {2050, 1500}, {-2050, 1520}};
    for (double scale : {1.0, 0.5, 3.0}) {
        QanZAffinCnv a;
        ASSERT_EQ(a.SetQuads(image, keystone), 0);
        a.SetScale(scale);
        for (int32_t dy = -2000; dy <= 2000; dy += 125) {
            for (int32_t dx = -2500; dx <= 2500; dx += 125) {
                const _QANZVECTOR2 e = a.MapInverse({static_cast<double>(dx), static_cast<double>(dy)});
                int32_t u, v;
                a.MapInverseFixed(dx, dy, &u, &v);
                EXPECT_NEAR(u / 65536.0, e.x, 1e-3 + 1e-6 * std::fabs(e.x)) << dx << "," << dy << " s=" << scale;
                EXPECT_NEAR(v / 65536.0, e.y, 1e-3 + 1e-6 * std::fabs(e.y)) << dx << "," << dy << " s=" << scale;
            }
        }
    }
}

TEST(QanZAffinCnv, DegenerateQuadsAreRefused)
{
    const _QANZVECTOR2 collinear[4] = {{0, 0}, {1, 1}, {2, 2}, {0, 5}};
    // The fourth corner on the line through two others gives a zero coefficient.
    const _QANZVECTOR2 flatFourth[4] = {{0, 0}, {10, 0}, {10, 10}, {5, 0}};
    for (const _QANZVECTOR2* quad : {collinear, flatFourth}) {
        QanZAffinCnv a;
        ASSERT_EQ(a.SetQuads(kSquare, kKeystone), 0);
        EXPECT_EQ(a.SetQuads(kSquare, quad), QanZAffinCnv::kErrDegenerate);
        EXPECT_FALSE(a.m_bValid);
        EXPECT_EQ(a.SetQuads(quad, kSquare), QanZAffinCnv::kErrDegenerate);
        EXPECT_FALSE(a.m_bValid);
    }
}

// A point on the horizon of the map (denominator 0) saturates instead of
// dividing by zero; offsets far beyond 32768 pixels stay defined.
TEST(QanZAffinCnv, FixedInverseSaturates)
{
    QanZAffinCnv a;
    ASSERT_EQ(a.SetQuads(kSquare, kKeystone), 0);
    for (int32_t d : {INT32_MIN, -100000000, 100000000, INT32_MAX}) {
        int32_t u = 0, v = 0;
        a.MapInverseFixed(d, d, &u, &v);
        a.MapInverseFixed(d, d == INT32_MIN ? INT32_MAX : -d, &u, &v);
        a.MapInverseFixed(0, d, &u, &v);
    }
    QanZAffinCnv horizon;
    horizon.m_Fixed[2] = 65536;
    horizon.m_Fixed8 = -int64_t{65536} * 10;
    horizon.m_Fixed[0] = 65536;
    int32_t u, v;
    horizon.MapInverseFixed(10, 0, &u, &v);
    EXPECT_EQ(u, INT32_MAX);
    EXPECT_EQ(v, 0);
}

} // namespace

namespace {

TEST(QanZAffinCnv, TurnsKeepTheInverse)
{
    QanZAffinCnv a;
    ASSERT_EQ(a.SetQuads(kSquare, kKeystone), 0);
    ASSERT_TRUE(a.m_bValid);
    QanZAffinCnv b = a;
    ASSERT_EQ(b.Rotate(0.3), 0);
    ASSERT_EQ(b.RotateAbout(-0.7, {40, 60}), 0);
    for (const _QANZVECTOR2 p : {_QANZVECTOR2{3, 4}, _QANZVECTOR2{80, 20}, _QANZVECTOR2{-50, 70}}) {
        const _QANZVECTOR2 q = b.MapInverse(b.Map(p));
        EXPECT_NEAR(q.x, p.x, 1e-9);
        EXPECT_NEAR(q.y, p.y, 1e-9);
    }
    // A turn about a point keeps that point where the map alone puts it; the
    // turn is applied to the source plane first.
    QanZAffinCnv c = a;
    c.RotateAbout(1.1, {25, 75});
    const _QANZVECTOR2 fixed = c.Map({25, 75});
    const _QANZVECTOR2 plain = a.Map({25, 75});
    EXPECT_NEAR(fixed.x, plain.x, 1e-9);
    EXPECT_NEAR(fixed.y, plain.y, 1e-9);
    QanZAffinCnv d = a;
    d.Rotate(std::acos(-1.0) / 2);
    const _QANZVECTOR2 turned = d.Map({10, 0});
    const _QANZVECTOR2 expected = a.Map({0, 10});
    EXPECT_NEAR(turned.x, expected.x, 1e-9);
    EXPECT_NEAR(turned.y, expected.y, 1e-9);
}

TEST(QanZAffinCnv, ConvexQuadsAndTheRectangleOfAQuad)
{
    const _QANZVECTOR2 bowTie[4] = {{0, 0}, {100, 100}, {100, 0}, {0, 100}};
    const _QANZVECTOR2 dart[4] = {{0, 0}, {100, 0}, {40, 40}, {0, 100}};
    const _QANZVECTOR2 line[4] = {{0, 0}, {50, 0}, {100, 0}, {0, 100}};
    EXPECT_TRUE(QanZAffinCnv::IsConvexQuad(kSquare));
    EXPECT_TRUE(QanZAffinCnv::IsConvexQuad(kKeystone));
    EXPECT_FALSE(QanZAffinCnv::IsConvexQuad(bowTie));
    EXPECT_FALSE(QanZAffinCnv::IsConvexQuad(dart));
    EXPECT_FALSE(QanZAffinCnv::IsConvexQuad(line));

    // A tilted square of side 50 around (100, 100) goes onto the upright square
    // of the same size around the same centre.
    const double r = 25 * std::sqrt(2.0);
    const _QANZVECTOR2 tilted[4] = {{100, 100 - r}, {100 + r, 100}, {100, 100 + r}, {100 - r, 100}};
    QanZAffinCnv a;
    ASSERT_EQ(a.SetQuadToRect(tilted), 0);
    const _QANZVECTOR2 corners[4] = {{75, 75}, {125, 75}, {125, 125}, {75, 125}};
    for (int32_t i = 0; i < 4; ++i) {
        const _QANZVECTOR2 m = a.Map(tilted[i]);
        EXPECT_NEAR(m.x, corners[i].x, 1e-9) << i;
        EXPECT_NEAR(m.y, corners[i].y, 1e-9) << i;
    }
    const _QANZVECTOR2 collapsed[4] = {{0, 0}, {0, 0}, {0, 0}, {0, 0}};
    EXPECT_EQ(a.SetQuadToRect(collapsed), QanZAffinCnv::kErrDegenerate);
    EXPECT_FALSE(a.m_bValid);
}

TEST(QanZMatrix3, PlaneNormal)
{
    QanZMatrix3 m = QanZMatrix3::Unit();
    const QanZVector3 n = m.PlaneNormal(5.0);
    EXPECT_DOUBLE_EQ(n.x, 0.0);
    EXPECT_DOUBLE_EQ(n.y, 0.0);
    EXPECT_DOUBLE_EQ(n.z, -1.0);
    // Third elements scaled by the factor: u = (1, 0, 2), v = (0, 1, 2).
    m.E(2) = 1.0;
    m.E(5) = 1.0;
    const QanZVector3 t = m.PlaneNormal(2.0);
    const double k = 1.0 / 3.0;
    EXPECT_NEAR(t.x, 2 * k, 1e-15);
    EXPECT_NEAR(t.y, 2 * k, 1e-15);
    EXPECT_NEAR(t.z, -k, 1e-15);
    const QanZVector3 zero = QanZMatrix3().PlaneNormal(1.0);
    EXPECT_EQ(zero.x, 0.0);
    EXPECT_EQ(zero.z, 0.0);
}

} // namespace
