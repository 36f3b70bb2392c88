#include "qanbasiclibs/qanz/math/QanZVector.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <numbers>
#include <random>
#include <string>

#include "qanbasiclibs/qanz/core/QanZString.h"

namespace {

constexpr double kPi = std::numbers::pi;

TEST(QanZVector3, ArraysStartAtZero)
{
    std::unique_ptr<QanZVector3[]> v(new QanZVector3[4]);
    for (int i = 0; i < 4; ++i) {
        EXPECT_EQ(v[i].x, 0.0);
        EXPECT_EQ(v[i].y, 0.0);
        EXPECT_EQ(v[i].z, 0.0);
    }
}

QanZVector3 RotateX(const QanZVector3& v, double t)
{
    return {v.x, v.y * std::cos(t) - v.z * std::sin(t), v.y * std::sin(t) + v.z * std::cos(t)};
}

QanZVector3 RotateY(const QanZVector3& v, double t)
{
    return {v.x * std::cos(t) + v.z * std::sin(t), v.y, -v.x * std::sin(t) + v.z * std::cos(t)};
}

void ExpectVector(const QanZVector3& v, const QanZVector3& e, double tolerance = 1e-12)
{
    EXPECT_NEAR(v.x, e.x, tolerance);
    EXPECT_NEAR(v.y, e.y, tolerance);
    EXPECT_NEAR(v.z, e.z, tolerance);
}

// Angles worked by hand from the rotation formulas (atan2 of the sine and cosine
// terms); the second solution and its rotated z follow the smaller-magnitude rule.
TEST(QanZVector3, SolveRotSingleAxis)
{
    struct Case {
        const char* name;
        bool aboutX;
        QanZVector3 a, b;
        int32_t count;
        double angle[2];
        double z[2];
    };
    const Case cases[] = {
        {"x cannot change y", true, {1, 0, 0}, {0, 0.5, 0}, 0, {}, {}},
        {"z onto y: a quarter turn back", true, {0, 0, 1}, {0, 1, 0}, 1, {-kPi / 2, -kPi / 2}, {0, 0}},
        {"already there", true, {0, 1, 0}, {0, 1, 0}, 1, {0, 0}, {0, 0}},
        {"3-4-5 onto y", true, {2, 3, 4}, {9, 5, 9}, 1, {std::atan2(-20.0, 15.0), std::atan2(-20.0, 15.0)}, {0, 0}},
        {"equal magnitudes: the minus solution first", true, {0, 1, 0}, {0, 0, 0}, 2, {-kPi / 2, kPi / 2}, {-1, 1}},
        {"two solutions about x", true, {0, 3, 4}, {0, 3, 0}, 2, {0.0, std::atan2(-24.0, -7.0)}, {4, -4}},
        {"z onto x", false, {0, 0, 1}, {1, 0, 0}, 1, {kPi / 2, kPi / 2}, {0, 0}},
        {"y cannot change x", false, {0, 1, 0}, {0.5, 0, 0}, 0, {}, {}},
        {"two solutions about y", false, {3, 0, 4}, {3, 0, 0}, 2, {0.0, std::atan2(24.0, -7.0)}, {4, -4}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        double angles[2] = {99, 99};
        QanZVector3 rotated[2];
        const int32_t n = c.aboutX ? c.a.SolveRotX(c.b, angles, rotated) : c.a.SolveRotY(c.b, angles, rotated);
        ASSERT_EQ(n, c.count);
        if (n == 0)
            continue;
        for (int32_t i = 0; i < 2; ++i) {
            EXPECT_NEAR(angles[i], c.angle[i], 1e-12) << i;
            const QanZVector3 expected =
                c.aboutX ? QanZVector3(c.a.x, c.b.y, c.z[i]) : QanZVector3(c.b.x, c.a.y, c.z[i]);
            ExpectVector(rotated[i], expected);
            // The rotated vector is what the rotation really gives.
            ExpectVector(c.aboutX ? RotateX(c.a, angles[i]) : RotateY(c.a, angles[i]), expected, 1e-12);
        }
        // The rotated vectors are optional.
        EXPECT_EQ(c.aboutX ? c.a.SolveRotX(c.b, angles, nullptr) : c.a.SolveRotY(c.b, angles, nullptr), n);
    }
}

TEST(QanZVector3, SolveRotTwoAxesHandCases)
{
    struct Case {
        const char* name;
        bool xFirst;
        QanZVector3 a, b;
        int32_t count;
        double first[2]; // (about x, about y) of the first pair
    };
    const Case cases[] = {
        {"same direction", true, {1, 2, 3}, {1, 2, 3}, 1, {0, 0}},
        {"same direction, y first", false, {1, 2, 3}, {1, 2, 3}, 1, {0, 0}},
        {"z onto y", true, {0, 0, 1}, {0, 1, 0}, 1, {-kPi / 2, 0}},
        {"target twice as long", true, {0, 0, 1}, {0, 2, 0}, 1, {-kPi / 2, 0}},
        {"z onto x, y first", false, {0, 0, 1}, {1, 0, 0}, 1, {0, kPi / 2}},
        {"zero source", true, {0, 0, 0}, {0, 1, 0}, 0, {}},
        {"zero target", false, {0, 0, 1}, {0, 0, 1e-11}, 0, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        double pairs[2][2] = {{99, 99}, {99, 99}};
        const int32_t n = c.xFirst ? c.a.SolveRotXY(c.b, pairs) : c.a.SolveRotYX(c.b, pairs);
        ASSERT_EQ(n, c.count);
        if (n > 0) {
            EXPECT_NEAR(pairs[0][0], c.first[0], 1e-12);
            EXPECT_NEAR(pairs[0][1], c.first[1], 1e-12);
        }
    }
}

// Every pair found turns A onto the direction of B; for targets made by rotating
// A with a known pair, a pair is found.
TEST(QanZVector3, SolveRotTwoAxesReachTheTarget)
{
    std::mt19937 random(12345);
    std::uniform_real_distribution<double> coordinate(-5.0, 5.0);
    std::uniform_real_distribution<double> angleX(-3.0, 3.0);
    std::uniform_real_distribution<double> angleY(-1.5, 1.5);
    for (int trial = 0; trial < 500; ++trial) {
        const QanZVector3 a(coordinate(random), coordinate(random), coordinate(random));
        const double tx = angleX(random), ty = angleY(random);
        const double stretch = 1.0 + trial % 3;
        for (bool xFirst : {true, false}) {
            QanZVector3 b = xFirst ? RotateY(RotateX(a, tx), ty) : RotateX(RotateY(a, ty), tx);
            b = QanZVector3(b.x * stretch, b.y * stretch, b.z * stretch);
            double pairs[2][2];
            const int32_t n = xFirst ? a.SolveRotXY(b, pairs) : a.SolveRotYX(b, pairs);
            ASSERT_GE(n, 1) << trial << (xFirst ? " x first" : " y first");
            for (int32_t i = 0; i < n; ++i) {
                const QanZVector3 r = xFirst ? RotateY(RotateX(a, pairs[i][0]), pairs[i][1])
                                             : RotateX(RotateY(a, pairs[i][1]), pairs[i][0]);
                ExpectVector(r, QanZVector3(b.x / stretch, b.y / stretch, b.z / stretch), 1e-8);
                EXPECT_LE(std::fabs(pairs[i][1]), kPi / 2 + 1e-9);
            }
        }
    }
}

TEST(QanZVector3, MakeBasis)
{
    struct Case {
        const char* name;
        QanZVector3 v, u, w, n;
    };
    const Case cases[] = {
        {"along z", {0, 0, 5}, {1, 0, 0}, {0, 1, 0}, {0, 0, 1}},
        {"along y", {0, 3, 0}, {-1, 0, 0}, {0, 0, 1}, {0, 1, 0}},
        {"along x", {2, 0, 0}, {0, 0, 1}, {0, -1, 0}, {1, 0, 0}},
        {"diagonal in x-z", {1, 0, 1}, {std::sqrt(0.5), 0, -std::sqrt(0.5)}, {0, 1, 0}, {std::sqrt(0.5), 0, std::sqrt(0.5)}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QanZVector3 u, w, n;
        ASSERT_EQ(c.v.MakeBasis(&u, &w, &n), 0);
        ExpectVector(u, c.u);
        ExpectVector(w, c.w);
        ExpectVector(n, c.n);
    }

    // Orthonormal and right-handed (w = n × u) for arbitrary directions.
    std::mt19937 random(7);
    std::uniform_real_distribution<double> coordinate(-3.0, 3.0);
    for (int trial = 0; trial < 200; ++trial) {
        const QanZVector3 v(coordinate(random), coordinate(random), coordinate(random));
        QanZVector3 u, w, n;
        ASSERT_EQ(v.MakeBasis(&u, &w, &n), 0);
        auto dot = [](const QanZVector3& p, const QanZVector3& q) { return p.x * q.x + p.y * q.y + p.z * q.z; };
        EXPECT_NEAR(dot(u, u), 1.0, 1e-12);
        EXPECT_NEAR(dot(w, w), 1.0, 1e-12);
        EXPECT_NEAR(dot(n, n), 1.0, 1e-12);
        EXPECT_NEAR(dot(u, n), 0.0, 1e-12);
        EXPECT_NEAR(dot(w, n), 0.0, 1e-12);
        EXPECT_NEAR(dot(u, w), 0.0, 1e-12);
        ExpectVector(w, QanZVector3(n.y * u.z - n.z * u.y, n.z * u.x - n.x * u.z, n.x * u.y - n.y * u.x));
    }

    // Outputs are optional; a zero vector is refused and leaves them alone.
    EXPECT_EQ(QanZVector3(1, 2, 3).MakeBasis(nullptr, nullptr, nullptr), 0);
    QanZVector3 keep(7, 7, 7);
    EXPECT_EQ(QanZVector3(0, 0, 1e-11).MakeBasis(&keep, nullptr, nullptr), -1);
    ExpectVector(keep, QanZVector3(7, 7, 7), 0.0);
}

TEST(QanZVector3, TextForms)
{
    const QanZVector3 v(1.0, -2.5, 1000.125);
    char buffer[64];
    EXPECT_EQ(v.Print(buffer, sizeof buffer, nullptr), 30);
    EXPECT_STREQ(buffer, "(   1.000,   -2.500, 1000.125)");
    EXPECT_EQ(v.Print(buffer, sizeof buffer, "%g/%g/%g"), 14);
    EXPECT_STREQ(buffer, "1/-2.5/1000.12");
    // Cut to the buffer, always terminated.
    char small[8];
    EXPECT_EQ(v.Print(small, sizeof small, nullptr), 7);
    EXPECT_STREQ(small, "(   1.0");
    EXPECT_EQ(v.Print(nullptr, 10, nullptr), 0);

    QanZString text;
    EXPECT_EQ(&v.ToString(text, nullptr), &text);
    EXPECT_EQ(std::string(text.GetText()), "(   1.000,   -2.500, 1000.125)");
}

} // namespace
