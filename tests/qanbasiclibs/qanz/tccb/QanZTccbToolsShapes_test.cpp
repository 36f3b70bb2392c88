// Anti-aliased shapes: the covered area against the shape's real area, and
// the pixels that must or must not change.
#include "qanbasiclibs/qanz/tccb/QanZTccbTools.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <vector>

#include "qanbasiclibs/qanz/core/QanZPolygon2.h"
#include "qanbasiclibs/qanz/tccb/QanZTccbSection.h"
#include "tests/qanbasiclibs/qanz/tccb/TccbModel.h"
#include "tests/qanbasiclibs/qanz/tccb/TccbTestSupport.h"

namespace {

const uint8_t kRed[4] = {0, 0, 255, 255};

class TccbShapes : public ::testing::Test {
protected:
    tccbtest::Store m_Store{16384, 256, 4096};

    QanZTccb* New(int32_t p = 4) { return m_Store.m_pSection->CreateTccb(p, nullptr, 0); }

    // Sum of alpha / 255 over rect: the covered area when drawn on an empty image.
    static double Area(QanZTccb* t, const QanZRect& rect)
    {
        double sum = 0;
        for (int32_t y = rect.top; y < rect.bottom; ++y)
            for (int32_t x = rect.left; x < rect.right; ++x)
                sum += tccbtest::Read(t, x, y)[3] / 255.0;
        return sum;
    }
};

TEST_F(TccbShapes, CircleOutline)
{
    QanZTccb* dot = New();
    ASSERT_EQ(QanZTccbTools::DrawCircleOutline(dot, QanZPoint(5, 5), 0, kRed), 0);
    EXPECT_NEAR(Area(dot, QanZRect(0, 0, 11, 11)), 1.0, 1e-9) << "radius 0: the centre only";
    EXPECT_EQ(tccbtest::Read(dot, 5, 5)[3], 255);

    QanZTccb* ring = New();
    ASSERT_EQ(QanZTccbTools::DrawCircleOutline(ring, QanZPoint(20, 20), 9, kRed), 0);
    for (int32_t y = 0; y < 40; ++y)
        for (int32_t x = 0; x < 40; ++x)
            if (tccbtest::Read(ring, x, y)[3]) {
                EXPECT_NEAR(std::hypot(x - 20, y - 20), 9.0, 1.0) << x << "," << y;
                EXPECT_EQ(tccbtest::Read(ring, 40 - x, y)[3], 255) << "mirrored about the centre column";
            }
    EXPECT_EQ(QanZTccbTools::DrawCircleOutline(New(3), QanZPoint(0, 0), 3, kRed), -10402);
}

TEST_F(TccbShapes, Ellipse)
{
    QanZTccb* t = New();
    const QanZRect rect(3, 4, 43, 24); // 40 x 20
    ASSERT_EQ(QanZTccbTools::FillEllipseAA(t, rect, kRed), 0);
    EXPECT_NEAR(Area(t, rect), M_PI * 20 * 10, M_PI * 20 * 10 * 0.03);
    EXPECT_EQ(tccbtest::Read(t, 23, 14)[3], 255) << "the centre";
    EXPECT_EQ(tccbtest::Read(t, 3, 4)[3], 0) << "the corner";
    for (int32_t y = rect.top; y < rect.bottom; ++y)
        for (int32_t x = rect.left; x < rect.right; ++x)
            ASSERT_EQ(tccbtest::Read(t, x, y), tccbtest::Read(t, rect.right - 1 - (x - rect.left), y)) << x << "," << y;
    QanZTccb* odd = New();
    ASSERT_EQ(QanZTccbTools::FillEllipseAA(odd, QanZRect(0, 0, 31, 17), kRed), 0);
    EXPECT_NEAR(Area(odd, QanZRect(0, 0, 31, 17)), M_PI * 15.5 * 8.5, M_PI * 15.5 * 8.5 * 0.05);
    EXPECT_EQ(QanZTccbTools::FillEllipseAA(t, QanZRect(0, 0, 1, 5), kRed), -1);
}

TEST_F(TccbShapes, DiscsAndRings)
{
    const _QANZVECTOR2 centre{30.3, 29.6};
    QanZTccb* disc = New();
    ASSERT_EQ(QanZTccbTools::DrawCircleAA(disc, centre, 12.5, kRed, QanZTccbTools::kCircleDisc, nullptr, nullptr), 0);
    EXPECT_NEAR(Area(disc, QanZRect(0, 0, 60, 60)), M_PI * 12.5 * 12.5, 1.0);

    QanZTccb* ring = New();
    ASSERT_EQ(QanZTccbTools::DrawCircleAAEx(ring, centre, 12.5, kRed, false, 3.0), 0);
    EXPECT_NEAR(Area(ring, QanZRect(0, 0, 60, 60)), M_PI * (14.0 * 14.0 - 11.0 * 11.0), 1.0);
    EXPECT_EQ(tccbtest::Read(ring, 30, 30)[3], 0) << "the hole";

    // Dashes of equal on and off parts cover about half the ring.
    QanZTccbTools::DashRecord dash;
    dash.width = 3.0;
    dash.scale = 0.2;
    dash.on = 1;
    dash.off = 1;
    QanZTccb* dashed = New();
    ASSERT_EQ(QanZTccbTools::DrawCircleAA(dashed, centre, 12.5, kRed, QanZTccbTools::kCircleDashed, &dash, nullptr), 0);
    const double ringArea = M_PI * (14.0 * 14.0 - 11.0 * 11.0);
    EXPECT_NEAR(Area(dashed, QanZRect(0, 0, 60, 60)), ringArea / 2, ringArea * 0.08);
    // The gaps of mode 6 take the second colour.
    dash.colour2[1] = 255;
    dash.colour2[3] = 255;
    QanZTccb* two = New();
    ASSERT_EQ(QanZTccbTools::DrawCircleAA(two, centre, 12.5, kRed, QanZTccbTools::kCircleDashedTwoColour, &dash,
                                          nullptr),
              0);
    EXPECT_NEAR(Area(two, QanZRect(0, 0, 60, 60)), ringArea, 1.5);

    EXPECT_EQ(QanZTccbTools::DrawCircleAA(dashed, centre, 12.5, kRed, QanZTccbTools::kCircleDashed, nullptr, nullptr),
              -2);
    EXPECT_EQ(QanZTccbTools::DrawCircleAA(dashed, centre, 0.0, kRed, QanZTccbTools::kCircleDisc, nullptr, nullptr), -1);
    // A visible rectangle wholly inside the hole: nothing drawn.
    QanZTccb* hidden = New();
    const QanZRect inside(28, 28, 32, 32);
    EXPECT_EQ(QanZTccbTools::DrawCircleAAEx(hidden, centre, 12.5, kRed, false, 3.0), 0);
    QanZTccb* untouched = New();
    QanZTccbTools::DashRecord ringOnly;
    ringOnly.width = 3.0;
    EXPECT_EQ(QanZTccbTools::DrawCircleAA(untouched, centre, 12.5, kRed, QanZTccbTools::kCircleRing, &ringOnly, &inside),
              0);
    EXPECT_TRUE(tccbtest::SameRect(tccbtest::ImageRect(untouched), QanZRect()));
}

TEST_F(TccbShapes, Polygons)
{
    QanZPolygon2 triangle;
    for (auto [x, y] : {std::pair{5.3, 4.2}, {40.7, 10.1}, {12.2, 33.9}})
        triangle.AddTail(_QANZVECTOR2{x, y});
    QanZTccb* plain = New();
    ASSERT_EQ(QanZTccbTools::FillPolygonAA(plain, triangle, kRed, false, false), 0);
    // Without anti-aliasing exactly the pixels of the spans change.
    double cross[8];
    for (int32_t y = 0; y < 40; ++y) {
        const int32_t n = triangle.GetCrossX(y, cross, 8);
        for (int32_t x = 0; x < 45; ++x) {
            bool in = false;
            for (int32_t i = 0; i + 1 < n; i += 2)
                in = in || (x >= std::ceil(cross[i] - 1e-10) && x <= std::floor(cross[i + 1] + 1e-10));
            ASSERT_EQ(tccbtest::Read(plain, x, y)[3], in ? 255 : 0) << x << "," << y;
        }
    }
    // Anti-aliasing adds partly covered pixels along the edges only: at most
    // one pixel of each row and column an edge crosses.
    QanZTccb* smooth = New();
    ASSERT_EQ(QanZTccbTools::FillPolygonAA(smooth, triangle, kRed, true, true), 0);
    const double area = std::fabs((40.7 - 5.3) * (33.9 - 4.2) - (12.2 - 5.3) * (10.1 - 4.2)) / 2;
    const double plainArea = Area(plain, QanZRect(0, 0, 45, 40));
    const double smoothArea = Area(smooth, QanZRect(0, 0, 45, 40));
    EXPECT_NEAR(plainArea, area, area * 0.05);
    EXPECT_GT(smoothArea, plainArea);
    EXPECT_LT(smoothArea, plainArea + 2 * (35.4 + 29.7));
    for (int32_t y = 0; y < 40; ++y)
        for (int32_t x = 0; x < 45; ++x)
            if (tccbtest::Read(plain, x, y)[3] == 255) {
                ASSERT_EQ(tccbtest::Read(smooth, x, y)[3], 255) << "span pixels stay solid";
            }
    EXPECT_EQ(m_Store.m_pSection->GetTccbCount(), 2) << "the duplicate is gone";

    QanZPolygon2 line;
    line.AddTail(_QANZVECTOR2{0, 0});
    line.AddTail(_QANZVECTOR2{5, 5});
    EXPECT_EQ(QanZTccbTools::FillPolygonAA(plain, line, kRed, true, false), -1);

    // More than 64 crossings on a line: a comb of 40 teeth is still filled.
    QanZPolygon2 comb;
    comb.AddTail(_QANZVECTOR2{0, 10});
    for (int32_t k = 0; k < 40; ++k) {
        comb.AddTail(_QANZVECTOR2{4.0 * k + 1, 0.5});
        comb.AddTail(_QANZVECTOR2{4.0 * k + 3, 0.5});
        comb.AddTail(_QANZVECTOR2{4.0 * k + 3.5, 10});
    }
    comb.AddTail(_QANZVECTOR2{161, 10});
    comb.AddTail(_QANZVECTOR2{161, 12});
    comb.AddTail(_QANZVECTOR2{0, 12});
    QanZTccb* teeth = New();
    ASSERT_EQ(QanZTccbTools::FillPolygonAA(teeth, comb, kRed, false, false), 0);
    EXPECT_EQ(tccbtest::Read(teeth, 158, 2)[3], 255) << "the last tooth";
}

} // namespace
