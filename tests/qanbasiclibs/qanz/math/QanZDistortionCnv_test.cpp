#include "qanbasiclibs/qanz/math/QanZDistortionCnv.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <numbers>
#include <string>
#include <thread>
#include <vector>

#include "qanbasiclibs/qanz/core/QanZStringEx2.h"

namespace {

constexpr double kPi = std::numbers::pi;

// A 6000 × 4000 image with its optical centre in the middle.
constexpr double kWidth = 6000.0, kHeight = 4000.0;
constexpr double kDiagonal2 = kWidth * kWidth + kHeight * kHeight;
const _QANZVECTOR2 kCentre{3000.0, 2000.0};

// The console tool's polynomial lens curve: moderate pincushion.
QanZCnvPolyLine LensCurve()
{
    QanZCnvPolyLine curve;
    EXPECT_EQ(MakeDistortionCurvePow3(&curve, 0.7, 0.1, 0.03), 0);
    return curve;
}

// A keystone correction the size of the image, around its centre.
QanZAffinCnv Keystone()
{
    const _QANZVECTOR2 image[4] = {{-3000, -2000}, {3000, -2000}, {3000, 2000}, {-3000, 2000}};
    const _QANZVECTOR2 tilted[4] = {{-2900, -1950}, {2900, -2050}, {3050, 2000}, {-3050, 2020}};
    QanZAffinCnv map;
    EXPECT_EQ(map.SetQuads(image, tilted), 0);
    return map;
}

double Distance(const _QANZVECTOR2& a, const _QANZVECTOR2& b)
{
    return std::hypot(a.x - b.x, a.y - b.y);
}

bool SamePoint(const _QANZPOINT& a, const _QANZPOINT& b)
{
    return a.x == b.x && a.y == b.y;
}

TEST(QanZDistortionCnv, FreshConverterIsATranslation)
{
    QanZDistortionCnv cnv;
    EXPECT_FALSE(cnv.m_bValidConvert || cnv.m_bValidRotate || cnv.m_bValidAffin);
    EXPECT_EQ(cnv.m_ZoomFact, 1.0);
    EXPECT_EQ(cnv.m_cosI, 0x10000);
    _QANZVECTOR2 p = cnv.CnvPoint({12.5, -3.0});
    EXPECT_EQ(p.x, 12.5);
    EXPECT_EQ(p.y, -3.0);
    cnv.SetCenter({10.25, 20.0});
    cnv.SetDestCenter({3.0, 4.6});
    EXPECT_EQ(cnv.m_oI[0], 671744);
    EXPECT_EQ(cnv.m_oI[1], 20 * 65536);
    EXPECT_EQ(cnv.m_odI[0], 3);
    EXPECT_EQ(cnv.m_odI[1], 5);
    p = cnv.CnvPoint({5.0, 5.0});
    EXPECT_DOUBLE_EQ(p.x, 12.25);
    EXPECT_DOUBLE_EQ(p.y, 20.4);
    p = cnv.CnvPointReverse(p);
    EXPECT_DOUBLE_EQ(p.x, 5.0);
    EXPECT_DOUBLE_EQ(p.y, 5.0);
    EXPECT_EQ(cnv.SetDestOffset(nullptr), 0);
    EXPECT_EQ(cnv.m_od.x, 10.25);
    const _QANZVECTOR2 offset{-1.0, 2.0};
    EXPECT_EQ(cnv.SetDestOffset(&offset), 0);
    EXPECT_EQ(cnv.m_od.x, 9.25);
    EXPECT_EQ(cnv.m_od.y, 22.0);
}

// Without a radial model the zoom scales about the centres, and the two
// directions are inverse to each other.
TEST(QanZDistortionCnv, NoRadialModel)
{
    QanZCnvPolyLine onePoint;
    const _QANZVECTOR2 single[2] = {{0.5, 0.1}, {0.5, 0.1}};
    onePoint.SetPoints(single, 0, false);
    const QanZCnvPolyLine lens = LensCurve();
    struct Case {
        const char* name;
        const QanZCnvPolyLine* curve;
        double strength;
    };
    const Case cases[] = {{"no curve", nullptr, 1.0}, {"empty curve", &onePoint, 1.0}, {"strength 0", &lens, 0.0},
                          {"strength within 1e-10", &lens, 1e-11}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QanZDistortionCnv cnv;
        EXPECT_EQ(cnv.SetDistortion(&kDiagonal2, kCentre, c.curve, c.strength, 2.0, 0.0, nullptr, false), 0);
        EXPECT_FALSE(cnv.m_bValidConvert);
        EXPECT_EQ(cnv.m_Distortion.GetCount(), 0);
        const _QANZVECTOR2 p = cnv.CnvPoint({3100.0, 1950.0});
        EXPECT_DOUBLE_EQ(p.x, 3200.0);
        EXPECT_DOUBLE_EQ(p.y, 1900.0);
        const _QANZVECTOR2 q = cnv.CnvPointReverse(p);
        EXPECT_DOUBLE_EQ(q.x, 3100.0);
        EXPECT_DOUBLE_EQ(q.y, 1950.0);
    }
}

TEST(QanZDistortionCnv, RotationTerms)
{
    QanZDistortionCnv cnv;
    ASSERT_EQ(cnv.SetDistortion(&kDiagonal2, kCentre, nullptr, 1.0, 2.0, 1e-11, nullptr, false), 0);
    EXPECT_FALSE(cnv.m_bValidRotate);
    EXPECT_EQ(cnv.m_RotateAng, 0.0);
    EXPECT_EQ(cnv.m_sinI, 0);
    EXPECT_EQ(cnv.m_cosI, 0x10000);
    // Without a curve the zoom is folded into the fixed-point terms.
    ASSERT_EQ(cnv.SetRotateAng(kPi / 6), 0);
    EXPECT_TRUE(cnv.m_bValidRotate);
    EXPECT_EQ(cnv.m_sinI, 65536);
    EXPECT_EQ(cnv.m_cosI, 113512); // floor(cos 30° · 131072 + 0.5)
    const QanZCnvPolyLine lens = LensCurve();
    ASSERT_EQ(cnv.SetDistortion(&kDiagonal2, kCentre, &lens, 1.0, 2.0, kPi / 6, nullptr, false), 0);
    EXPECT_EQ(cnv.m_sinI, 32768);
    EXPECT_EQ(cnv.m_cosI, 56756);
    // CnvPoint turns by -θ, CnvPointReverse back.
    ASSERT_EQ(cnv.SetDistortion(&kDiagonal2, kCentre, nullptr, 1.0, 1.0, kPi / 2, nullptr, false), 0);
    const _QANZVECTOR2 p = cnv.CnvPoint({3100.0, 2000.0});
    EXPECT_NEAR(p.x, 3000.0, 1e-9);
    EXPECT_NEAR(p.y, 1900.0, 1e-9);
}

TEST(QanZDistortionCnv, ProjectiveMapCarriesTheZoom)
{
    const QanZAffinCnv map = Keystone();
    QanZDistortionCnv cnv;
    ASSERT_EQ(cnv.SetDistortion(&kDiagonal2, kCentre, nullptr, 1.0, 2.0, 0.0, &map, false), 0);
    EXPECT_TRUE(cnv.m_bValidAffin);
    EXPECT_EQ(cnv.m_ZoomFact, 1.0);
    EXPECT_EQ(cnv.m_Affin.m_Scale, 0.5);
    // CnvPoint: the inverse map of the offset scaled by the zoom.
    const _QANZVECTOR2 e = map.MapInverse({400.0, -200.0});
    const _QANZVECTOR2 p = cnv.CnvPoint({3200.0, 1900.0});
    EXPECT_NEAR(p.x, 3000.0 + e.x, 1e-9);
    EXPECT_NEAR(p.y, 2000.0 + e.y, 1e-9);

    // A map that is not enabled maps nothing: the zoom stays with the converter.
    QanZAffinCnv disabled;
    ASSERT_EQ(cnv.SetDistortion(&kDiagonal2, kCentre, nullptr, 1.0, 2.0, 0.0, &disabled, false), 0);
    EXPECT_FALSE(cnv.m_bValidAffin);
    EXPECT_EQ(cnv.m_ZoomFact, 2.0);
}

TEST(QanZDistortionCnv, BadSetUpIsRefused)
{
    const QanZCnvPolyLine lens = LensCurve();
    const double zero = 0.0;
    struct Case {
        const char* name;
        const double* diagonal2;
        double zoom;
        double expectedZoom;
    };
    const Case cases[] = {
        {"no diagonal", nullptr, 1.5, 1.5},
        {"zero diagonal", &zero, 1.5, 1.5},
        {"zero zoom", &kDiagonal2, 0.0, 1.0},
        {"negative zoom", &kDiagonal2, -2.0, 1.0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QanZDistortionCnv cnv;
        EXPECT_EQ(cnv.SetDistortion(c.diagonal2, kCentre, &lens, 1.0, c.zoom, 0.2, nullptr, false), -1);
        EXPECT_FALSE(cnv.m_bValidConvert);
        EXPECT_EQ(cnv.m_Distortion.GetCount(), 0);
        // Centres, zoom and rotation are still set.
        EXPECT_EQ(cnv.m_o.x, kCentre.x);
        EXPECT_EQ(cnv.m_od.y, kCentre.y);
        EXPECT_EQ(cnv.m_ZoomFact, c.expectedZoom);
        EXPECT_TRUE(cnv.m_bValidRotate);
    }
}

// With u = r_d · zoom, the source radius is u · (1 + strength · d(u / R)). At the
// curve's own radii this holds exactly; between them the factor is interpolated
// over the squared radius.
TEST(QanZDistortionCnv, RadialModelFollowsTheCurve)
{
    const QanZCnvPolyLine lens = LensCurve();
    const double radius = std::sqrt(kDiagonal2) / 2.0;
    for (double zoom : {1.0, 0.8, 1.25}) {
        for (double strength : {1.0, -0.5}) {
            SCOPED_TRACE(testing::Message() << "zoom " << zoom << " strength " << strength);
            QanZDistortionCnv cnv;
            ASSERT_EQ(cnv.SetDistortion(&kDiagonal2, kCentre, &lens, strength, zoom, 0.0, nullptr, false), 0);
            ASSERT_TRUE(cnv.m_bValidConvert);
            EXPECT_EQ(cnv.m_Distortion.GetCount(), lens.GetCount());
            for (int32_t i = 1; i < lens.GetCount(); ++i) {
                const _QANZVECTOR2 c = lens.GetPoints()[i];
                const double rd = c.x * radius / zoom;
                const double expected = c.x * radius * (1.0 + strength * c.y);
                // Along a diagonal direction.
                const double ux = 0.6, uy = -0.8;
                const _QANZVECTOR2 s = cnv.CnvPoint({kCentre.x + rd * ux, kCentre.y + rd * uy});
                EXPECT_NEAR(s.x - kCentre.x, expected * ux, 1e-9 * expected) << i;
                EXPECT_NEAR(s.y - kCentre.y, expected * uy, 1e-9 * expected) << i;
            }
            // Between the curve's radii the two interpolations (of d over ρ, of
            // the factor over ρ²) part by up to 1e-4 of the radius in the image.
            double worst = 0.0;
            for (double rd = 1.0; rd < radius / zoom; rd += 37.0) {
                const double u = rd * zoom;
                const double expected = u * (1.0 + strength * lens.Calc(u / radius));
                const _QANZVECTOR2 s = cnv.CnvPoint({kCentre.x + rd, kCentre.y});
                worst = std::max(worst, std::fabs(s.x - kCentre.x - expected) / u);
            }
            EXPECT_LE(worst, 1e-4);
        }
    }
}

// Forward then reverse returns the point: exactly at the curve's own radii and
// everywhere for a constant lens term (also one that does not start at
// displacement 0); elsewhere within the different interpolation of the two
// curves (the reverse one keeps only the curve's own points).
TEST(QanZDistortionCnv, ForwardAndReverseAreInverse)
{
    const QanZCnvPolyLine lens = LensCurve();
    QanZCnvPolyLine flat;
    const _QANZVECTOR2 constant[2] = {{0.0, 0.05}, {2.0, 0.05}};
    ASSERT_EQ(flat.SetPoints(constant, 2, false), 0);
    const QanZAffinCnv map = Keystone();
    const double radius = std::sqrt(kDiagonal2) / 2.0;
    struct Case {
        const char* name;
        const QanZCnvPolyLine* curve;
        double zoom, angle;
        const QanZAffinCnv* map;
        double tolerance;
    };
    const Case cases[] = {
        {"constant term", &flat, 1.3, 0.0, nullptr, 1e-7},
        {"constant term, rotation and keystone", &flat, 0.9, 0.2, &map, 1e-7},
        {"lens", &lens, 1.0, 0.0, nullptr, 0.2},
        {"lens, zoom and rotation", &lens, 0.9, 0.05, nullptr, 0.2},
        {"lens, rotation and keystone", &lens, 1.1, -0.03, &map, 0.4},
        {"rotation and keystone", nullptr, 1.1, 0.03, &map, 1e-7},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QanZDistortionCnv cnv;
        ASSERT_EQ(cnv.SetDistortion(&kDiagonal2, kCentre, c.curve, 1.0, c.zoom, c.angle, c.map, false), 0);
        double worst = 0.0;
        for (double y = 0.0; y <= kHeight; y += 250.0) {
            for (double x = 0.0; x <= kWidth; x += 250.0) {
                const _QANZVECTOR2 back = cnv.CnvPointReverse(cnv.CnvPoint({x, y}));
                worst = std::max(worst, Distance(back, {x, y}));
            }
        }
        EXPECT_LE(worst, c.tolerance);
        if (c.curve && !c.map) {
            // At the curve's radii (along a slanted direction) the two agree.
            for (int32_t i = 0; i < c.curve->GetCount(); ++i) {
                const double rd = c.curve->GetPoints()[i].x * radius / c.zoom;
                const _QANZVECTOR2 p{kCentre.x + 0.8 * rd, kCentre.y + 0.6 * rd};
                cnv.SetRotateAng(0.0);
                EXPECT_LE(Distance(cnv.CnvPointReverse(cnv.CnvPoint(p)), p), 1e-9 * (1.0 + rd)) << i;
            }
        }
    }
}

// Forward keys more than 6553.6 pixels² apart get evenly spaced points in
// between, at most 16 pieces per segment of the curve.
TEST(QanZDistortionCnv, ForwardCurveIsDensified)
{
    struct Case {
        double gap;
        int32_t points;
    };
    const Case cases[] = {{20000.0, 5}, {6553.6, 2}, {200000.0, 17}, {1000.0, 2}};
    const double unit = 4.0; // squared diagonal 4: radius 1, so key = ρ²
    for (const Case& c : cases) {
        QanZCnvPolyLine curve;
        const _QANZVECTOR2 p[2] = {{0.0, 0.0}, {std::sqrt(c.gap), 0.1}};
        ASSERT_EQ(curve.SetPoints(p, 2, false), 0);
        QanZDistortionCnv cnv;
        ASSERT_EQ(cnv.SetDistortion(&unit, {0, 0}, &curve, 1.0, 1.0, 0.0, nullptr, false), 0);
        EXPECT_EQ(cnv.m_CnvLine.GetCount(), c.points) << c.gap;
        // The inserted points lie on the line between the ends.
        const _QANZVECTOR2* q = cnv.m_CnvLine.GetPoints();
        for (int32_t i = 1; i + 1 < c.points; ++i)
            EXPECT_NEAR(q[i].y, 1.0 + 0.1 * q[i].x / q[c.points - 1].x, 1e-12);
    }
}

// The outline samples reach the extremes: the bounds equal those of a dense
// walk along the mapped outline.
TEST(QanZDistortionCnv, RectangleConversions)
{
    const QanZCnvPolyLine lens = LensCurve();
    QanZDistortionCnv cnv;
    ASSERT_EQ(cnv.SetDistortion(&kDiagonal2, kCentre, &lens, 1.0, 1.0, 0.0, nullptr, false), 0);
    const _QANZRECTW rects[] = {{0, 0, kWidth, kHeight}, {3500, 2500, 5000, 3900}, {100, 100, 2900, 1900}};
    for (const _QANZRECTW& r : rects) {
        SCOPED_TRACE(testing::Message() << r.left << "," << r.top);
        double left = 1e30, top = 1e30, right = -1e30, bottom = -1e30;
        auto walk = [&](double x0, double y0, double x1, double y1) {
            for (int32_t i = 0; i <= 2000; ++i) {
                const double t = i / 2000.0;
                const _QANZVECTOR2 p = cnv.CnvPointReverse({x0 + (x1 - x0) * t, y0 + (y1 - y0) * t});
                left = std::min(left, p.x);
                top = std::min(top, p.y);
                right = std::max(right, p.x);
                bottom = std::max(bottom, p.y);
            }
        };
        walk(r.left, r.top, r.right, r.top);
        walk(r.right, r.top, r.right, r.bottom);
        walk(r.right, r.bottom, r.left, r.bottom);
        walk(r.left, r.bottom, r.left, r.top);
        const QanZRectW b = cnv.CnvRectReverse(r, false);
        EXPECT_NEAR(b.left, left, 1e-6);
        EXPECT_NEAR(b.top, top, 1e-6);
        EXPECT_NEAR(b.right, right, 1e-6);
        EXPECT_NEAR(b.bottom, bottom, 1e-6);
        // The inscribed rectangle lies within the bounds; the search needs an
        // outline around the centre and gives all zero otherwise.
        const QanZRectW in = cnv.CnvRectReverse(r, true);
        if (r.left < kCentre.x && kCentre.x < r.right && r.top < kCentre.y && kCentre.y < r.bottom) {
            EXPECT_GT(in.right - in.left, 0.5 * (b.right - b.left));
            EXPECT_GE(in.left, b.left - 1e-9);
            EXPECT_LE(in.right, b.right + 1e-9);
            EXPECT_GE(in.top, b.top - 1e-9);
            EXPECT_LE(in.bottom, b.bottom + 1e-9);
        } else {
            EXPECT_EQ(in.right - in.left, 0.0);
        }
    }

    // Through a plain zoom both directions are exact.
    QanZDistortionCnv zoom;
    ASSERT_EQ(zoom.SetDistortion(&kDiagonal2, {0, 0}, nullptr, 1.0, 2.0, 0.0, nullptr, false), 0);
    const _QANZRECTW r{0, 0, 100, 50};
    QanZRectW b = zoom.CalcConvertedBounds(r, false);
    EXPECT_DOUBLE_EQ(b.right, 200.0);
    EXPECT_DOUBLE_EQ(b.bottom, 100.0);
    b = zoom.CnvRectReverse(r, false);
    EXPECT_DOUBLE_EQ(b.right, 50.0);
    EXPECT_DOUBLE_EQ(b.bottom, 25.0);
    b = zoom.CnvRectReverse({-50, -25, 50, 25}, true);
    EXPECT_DOUBLE_EQ(b.left, -25.0);
    EXPECT_DOUBLE_EQ(b.top, -12.5);
    EXPECT_DOUBLE_EQ(b.right, 25.0);
    EXPECT_DOUBLE_EQ(b.bottom, 12.5);
    // A degenerate rectangle gives all zero.
    b = zoom.CnvRectReverse({5, 5, 5, 5}, false);
    EXPECT_EQ(b.right, 0.0);
}

TEST(QanZDistortionCnv, DumpMembers)
{
    QanZDistortionCnv cnv;
    ASSERT_EQ(cnv.SetDistortion(&kDiagonal2, {1.5, 2}, nullptr, 1.0, 2.0, 0.5, nullptr, true), 0);
    QanZStringEx2 text("head;");
    EXPECT_EQ(cnv.DumpMembers(text, "|"), 0);
    EXPECT_EQ(std::string(static_cast<const char*>(text)),
              "head;m_o=1.500000,2.000000||m_ZoomFact=2.000000|m_RotateAng=0.500000||m_bValidConvert=0|"
              "m_od=1.500000,2.000000||m_oI=98304,131072|m_odI=2,2||m_bValidRotate=1|m_sinI=62839|"
              "m_cosI=115027||m_bCalcInsideRectWithBaseRect=1||m_bValidAffin=0|");
}

TEST(QanZDistortionCnv, CopyKeepsTheModel)
{
    const QanZCnvPolyLine lens = LensCurve();
    const QanZAffinCnv map = Keystone();
    QanZDistortionCnv cnv;
    ASSERT_EQ(cnv.SetDistortion(&kDiagonal2, kCentre, &lens, 0.8, 1.1, 0.02, &map, true), 0);
    const QanZDistortionCnv copy(cnv);
    for (double x : {0.0, 1234.5, 6000.0}) {
        const _QANZVECTOR2 a = cnv.CnvPoint({x, 321.0});
        const _QANZVECTOR2 b = copy.CnvPoint({x, 321.0});
        EXPECT_EQ(a.x, b.x);
        EXPECT_EQ(a.y, b.y);
    }
    QanZPoint rowA[8], rowB[8];
    cnv.CnvLineI(rowA, 100, 200, 8, nullptr);
    copy.CnvLineI(rowB, 100, 200, 8, nullptr);
    EXPECT_TRUE(std::equal(rowA, rowA + 8, rowB, SamePoint));
}

// ---------------------------------------------------------------------------
// Fixed-point rows.

struct ModelCase {
    const char* name;
    bool curve, rotate, affin;
    double zoom;
};

const ModelCase kModels[] = {
    {"plain", false, false, false, 1.0},
    {"plain zoom", false, false, false, 1.7},
    {"rotation", false, true, false, 1.0},
    {"rotation with zoom", false, true, false, 0.8},
    {"lens", true, false, false, 1.0},
    {"lens with zoom", true, false, false, 1.2},
    {"lens and rotation", true, true, false, 0.9},
    {"keystone", false, false, true, 1.0},
    {"keystone with zoom", false, false, true, 1.3},
    {"keystone and rotation", false, true, true, 1.0},
    {"keystone and lens", true, false, true, 1.0},
    {"everything", true, true, true, 1.1},
};

void SetUpModel(QanZDistortionCnv* cnv, const ModelCase& m, const QanZCnvPolyLine& lens, const QanZAffinCnv& map)
{
    ASSERT_EQ(cnv->SetDistortion(&kDiagonal2, kCentre, m.curve ? &lens : nullptr, 1.0, m.zoom,
                                 m.rotate ? 0.04 : 0.0, m.affin ? &map : nullptr, false),
              0);
    // A source centre off the pixel grid shows that m_oI keeps its fraction.
    cnv->SetCenter({kCentre.x + 0.375, kCentre.y - 0.25});
    ASSERT_EQ(cnv->m_bValidConvert, m.curve);
    ASSERT_EQ(cnv->m_bValidRotate, m.rotate);
    ASSERT_EQ(cnv->m_bValidAffin, m.affin);
}

// Every flag combination gives CnvPoint in 16.16 (the destination centre lies
// on whole pixels here, as the fixed form takes it).
TEST(QanZDistortionCnvLine, RowsAgreeWithCnvPoint)
{
    const QanZCnvPolyLine lens = LensCurve();
    const QanZAffinCnv map = Keystone();
    constexpr int32_t kCount = 6001;
    std::vector<QanZPoint> row(kCount);
    for (const ModelCase& m : kModels) {
        SCOPED_TRACE(m.name);
        QanZDistortionCnv cnv;
        SetUpModel(&cnv, m, lens, map);
        double worst = 0.0;
        for (int32_t y = 0; y <= 4000; y += 400) {
            EXPECT_EQ(cnv.CnvLineI(row.data(), 0, y, kCount, nullptr), kCount);
            for (int32_t i = 0; i < kCount; i += 7) {
                const _QANZVECTOR2 e = cnv.CnvPoint({static_cast<double>(i), static_cast<double>(y)});
                const double offset = Distance(e, cnv.m_o);
                const double miss = Distance({row[i].x / 65536.0, row[i].y / 65536.0}, e);
                worst = std::max(worst, miss / (0.002 + 3e-5 * offset));
            }
        }
        EXPECT_LE(worst, 1.0);
    }
}

// With a factor of exactly 1 and no rotation, element i is the source centre
// plus the offset in 16.16.
TEST(QanZDistortionCnvLine, UnitFactorIsExact)
{
    QanZCnvPolyLine flat;
    const _QANZVECTOR2 zero[2] = {{0.0, 0.0}, {2.0, 0.0}};
    ASSERT_EQ(flat.SetPoints(zero, 2, false), 0);
    QanZDistortionCnv cnv;
    ASSERT_EQ(cnv.SetDistortion(&kDiagonal2, {100.0, 50.0}, &flat, 1.0, 1.0, 0.0, nullptr, false), 0);
    ASSERT_TRUE(cnv.m_bValidConvert);
    QanZPoint row[300];
    cnv.CnvLineI(row, -20, 7, 300, nullptr);
    for (int32_t i = 0; i < 300; ++i) {
        EXPECT_EQ(row[i].x, cnv.m_oI[0] + (i - 20 - 100) * 65536) << i;
        EXPECT_EQ(row[i].y, cnv.m_oI[1] + (7 - 50) * 65536) << i;
    }
    // A single pixel.
    QanZPoint one[2] = {{-1, -1}, {-1, -1}};
    EXPECT_EQ(cnv.CnvLineI(one, 101, 50, 1, nullptr), 1);
    EXPECT_EQ(one[0].x, cnv.m_oI[0] + 65536);
    EXPECT_EQ(one[0].y, cnv.m_oI[1]);
    EXPECT_EQ(one[1].x, -1);
    EXPECT_EQ(cnv.CnvLineI(one, 0, 0, 0, nullptr), 0);
    EXPECT_EQ(cnv.CnvLineI(nullptr, 0, 0, 5, nullptr), 0);
}

// Two calls sharing a row fill exactly what one call fills, whichever order
// they run in, and each element once.
TEST(QanZDistortionCnvLine, TwoEndedRowsEqualOneCall)
{
    const QanZCnvPolyLine lens = LensCurve();
    const QanZAffinCnv map = Keystone();
    for (const ModelCase& m : kModels) {
        SCOPED_TRACE(m.name);
        QanZDistortionCnv cnv;
        SetUpModel(&cnv, m, lens, map);
        for (int32_t count : {1, 2, 63, 64, 65, 129, 1000}) {
            std::vector<QanZPoint> single(count), shared(count + 1, QanZPoint(0x7eadbeef, 0x7eadbeef));
            cnv.CnvLineI(single.data(), 17, 900, count, nullptr);
            QanZDistortionCnvLine line(count);
            const int32_t stopA = cnv.CnvLineI(shared.data(), 17, 900, count, &line);
            const int32_t stopB = cnv.CnvLineI(shared.data(), 17, 900, count, &line);
            EXPECT_EQ(stopA, count);
            EXPECT_EQ(stopB, count);
            EXPECT_TRUE(std::equal(single.begin(), single.end(), shared.begin(), SamePoint)) << count;
            EXPECT_EQ(shared[count].x, 0x7eadbeef);
            // A third call finds nothing left.
            std::vector<QanZPoint> untouched(count, QanZPoint(5, 5));
            cnv.CnvLineI(untouched.data(), 17, 900, count, &line);
            EXPECT_EQ(untouched[0].x, 5);
        }
    }
}

// Rows shared by two threads each, several rows at once on one converter.
TEST(QanZDistortionCnvLine, ThreadsShareRows)
{
    const QanZCnvPolyLine lens = LensCurve();
    const QanZAffinCnv map = Keystone();
    QanZDistortionCnv cnv;
    SetUpModel(&cnv, kModels[11], lens, map);
    constexpr int32_t kCount = 3000, kRows = 8;
    std::vector<std::vector<QanZPoint>> rows(kRows, std::vector<QanZPoint>(kCount));
    std::vector<QanZDistortionCnvLine> lines(kRows);
    for (int32_t r = 0; r < kRows; ++r)
        lines[r].Reset(kCount);
    std::vector<std::thread> threads;
    for (int32_t r = 0; r < kRows; ++r)
        for (int32_t half = 0; half < 2; ++half)
            threads.emplace_back([&, r] { cnv.CnvLineI(rows[r].data(), 0, 300 * r, kCount, &lines[r]); });
    for (std::thread& t : threads)
        t.join();
    std::vector<QanZPoint> single(kCount);
    for (int32_t r = 0; r < kRows; ++r) {
        cnv.CnvLineI(single.data(), 0, 300 * r, kCount, nullptr);
        EXPECT_TRUE(std::equal(single.begin(), single.end(), rows[r].begin(), SamePoint)) << r;
    }
}

// Point conversions of one converter from several threads give what one thread
// gives: the curve lookups keep their search position per call.
TEST(QanZDistortionCnv, ConversionsFromManyThreads)
{
    const QanZCnvPolyLine lens = LensCurve();
    const QanZAffinCnv map = Keystone();
    QanZDistortionCnv cnv;
    SetUpModel(&cnv, kModels[11], lens, map);
    constexpr int32_t kThreads = 4, kPoints = 2000;
    std::vector<_QANZVECTOR2> expected(kPoints);
    for (int32_t i = 0; i < kPoints; ++i)
        expected[i] = cnv.CnvPointReverse(cnv.CnvPoint({i * 3.0, i * 2.0}));
    std::vector<std::vector<_QANZVECTOR2>> got(kThreads, std::vector<_QANZVECTOR2>(kPoints));
    std::vector<std::thread> threads;
    for (int32_t t = 0; t < kThreads; ++t) {
        threads.emplace_back([&, t] {
            // Each thread walks in its own order (steps prime to the count), so
            // the lookups jump about.
            static constexpr int32_t kStep[kThreads] = {1, 3, 7, 9};
            for (int32_t k = 0; k < kPoints; ++k) {
                const int32_t i = (k * kStep[t] + t * 101) % kPoints;
                got[t][i] = cnv.CnvPointReverse(cnv.CnvPoint({i * 3.0, i * 2.0}));
            }
        });
    }
    for (std::thread& t : threads)
        t.join();
    for (int32_t t = 0; t < kThreads; ++t) {
        for (int32_t i = 0; i < kPoints; ++i) {
            EXPECT_EQ(got[t][i].x, expected[i].x) << t << " " << i;
            EXPECT_EQ(got[t][i].y, expected[i].y) << t << " " << i;
        }
    }
}

// A line reset for another length never writes past the caller's row; offsets
// far outside the 16.16 range saturate.
TEST(QanZDistortionCnvLine, BoundsAndSaturation)
{
    const QanZCnvPolyLine lens = LensCurve();
    const QanZAffinCnv map = Keystone();
    QanZDistortionCnv cnv;
    SetUpModel(&cnv, kModels[11], lens, map);
    std::vector<QanZPoint> row(50 + 1, QanZPoint(3, 3));
    QanZDistortionCnvLine line(100);
    cnv.CnvLineI(row.data(), 0, 0, 50, &line);
    cnv.CnvLineI(row.data(), 0, 0, 50, &line);
    EXPECT_EQ(row[50].x, 3);
    EXPECT_EQ(row[50].y, 3);

    for (const ModelCase& m : kModels) {
        SCOPED_TRACE(m.name);
        QanZDistortionCnv c;
        SetUpModel(&c, m, lens, map);
        QanZPoint far[4];
        c.CnvLineI(far, INT32_MAX - 3, INT32_MIN, 4, nullptr);
        c.CnvLineI(far, INT32_MIN, INT32_MAX, 4, nullptr);
        c.CnvLineI(far, 63000, 2000, 4, nullptr);
        if (!m.affin) {
            // 60000 pixels right of the centre lies beyond 32767 in 16.16 at
            // every zoom here.
            EXPECT_EQ(far[0].x, INT32_MAX);
        }
    }
}

// ---------------------------------------------------------------------------
// Distortion curves and the level-angle search.

TEST(QanZDistortionCurves, Pow3)
{
    struct Case {
        const char* name;
        double amount, b, c;
        double rho, y; // a point of the curve
    };
    const Case cases[] = {
        {"neutral is flat", 0.5, 0.0, 0.0, 1.96, 0.0},
        {"growth floor not yet reached", 0.5, 0.0, 0.03, 1.32, 0.0},
        {"growth floor lifts the point", 0.5, 0.0, 0.03, 1.36, 0.03 - 0.04 / 1.36},
        {"quadratic: a = 0.2", 1.0, 0.0, 0.0, 1.0, 0.2},
        {"quadratic at half radius", 1.0, 0.0, 0.0, 0.52, 0.2 * 0.52 * 0.52},
        {"fourth order", 0.5, 0.5, 0.0, 0.8, 0.2 * std::pow(0.8, 4) - 0.2 * 0.64},
        // A negative a turns the fourth-order term around: b = -0.2.
        {"negative amount side", 0.25, 0.5, 0.0, 0.4, -0.2 * std::pow(0.4, 4) + 0.1 * 0.16},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QanZCnvPolyLine curve;
        ASSERT_EQ(MakeDistortionCurvePow3(&curve, c.amount, c.b, c.c), 0);
        ASSERT_EQ(curve.GetCount(), 50);
        EXPECT_EQ(curve.GetPoints()[0].x, 0.0);
        EXPECT_EQ(curve.GetPoints()[0].y, 0.0);
        const int32_t i = static_cast<int32_t>(std::lround(c.rho / 0.04));
        EXPECT_NEAR(curve.GetPoints()[i].x, c.rho, 1e-12);
        EXPECT_NEAR(curve.GetPoints()[i].y, c.y, 1e-12);
        // The lens radius grows by at least c·ρ per point.
        for (int32_t k = 1; k < 50; ++k) {
            const _QANZVECTOR2 p = curve.GetPoints()[k - 1], q = curve.GetPoints()[k];
            EXPECT_GE((1 + q.y) * q.x - (1 + p.y) * p.x, c.c * q.x - 1e-12) << k;
        }
    }

    QanZCnvPolyLine kept = LensCurve();
    const QanZCnvPolyLine before = kept;
    EXPECT_EQ(MakeDistortionCurvePow3(&kept, -0.1, 0.0, 0.0), -1);
    EXPECT_TRUE(QanZCnvPolyLine::IsEqual(kept, before));
    EXPECT_EQ(MakeDistortionCurvePow3(nullptr, 0.5, 0.0, 0.0), -1);
}

// The curve maps the rectilinear radius r onto the fisheye radius (1 + y)·r,
// which follows the projection's law of the view angle atan(r / n) and is 1 at
// the edge of the view.
TEST(QanZDistortionCurves, Projections)
{
    struct Case {
        int32_t type;
        double (*law)(double theta);
    };
    const Case cases[] = {
        {QanZCnvPolyLine::kProjectionEquidistant, [](double t) { return t; }},
        {QanZCnvPolyLine::kProjectionOrthographic, [](double t) { return std::sin(t); }},
        {QanZCnvPolyLine::kProjectionStereographic, [](double t) { return 2.0 * std::tan(t / 2.0); }},
        {QanZCnvPolyLine::kProjectionEquisolid, [](double t) { return 2.0 * std::sin(t / 2.0); }},
        {1, [](double t) { return std::tan(t); }},
    };
    for (double fov : {60.0, 120.0, 170.0}) {
        const double alpha = fov * kPi / 360.0;
        for (const Case& c : cases) {
            SCOPED_TRACE(testing::Message() << "type " << c.type << " fov " << fov);
            QanZCnvPolyLine curve;
            ASSERT_EQ(curve.MakeProjectionCurve(c.type, fov), 0);
            ASSERT_EQ(curve.GetCount(), 50);
            const double n = c.type == 1 ? 1.0 : 1.0 / c.law(alpha);
            for (int32_t i = 1; i < 50; ++i) {
                const _QANZVECTOR2 p = curve.GetPoints()[i];
                const double theta = i * alpha / 49.0;
                EXPECT_NEAR(p.x, n * std::tan(theta), 1e-9 * p.x) << i;
                EXPECT_NEAR((1.0 + p.y) * p.x, n * c.law(theta), 1e-12 * p.x) << i;
            }
            const _QANZVECTOR2 edge = curve.GetPoints()[49];
            EXPECT_NEAR((1.0 + edge.y) * edge.x, c.type == 1 ? n * std::tan(alpha) : 1.0, 1e-12);
        }
    }

    // A view of 180 degrees or more, or of 0 or less, is refused.
    QanZCnvPolyLine kept = LensCurve();
    const QanZCnvPolyLine before = kept;
    for (double fov : {180.0, 200.0, 0.0, -10.0, std::nan("")}) {
        EXPECT_EQ(kept.MakeProjectionCurve(2, fov), -1) << fov;
        EXPECT_TRUE(QanZCnvPolyLine::IsEqual(kept, before));
    }
}

// The line angle in the corrected image after turning the trial model by angle.
double Residual(const QanZDistortionCnv& cnv, const _QANZVECTOR2& p1, const _QANZVECTOR2& p2, double angle,
                bool vertical)
{
    QanZDistortionCnv trial(cnv);
    const _QANZVECTOR2 q1 = cnv.CnvPoint(p1), q2 = cnv.CnvPoint(p2);
    trial.SetRotateAng(angle);
    const _QANZVECTOR2 a = trial.CnvPointReverse(q1), b = trial.CnvPointReverse(q2);
    QanZVector2 v;
    v.x = a.x - b.x;
    v.y = a.y - b.y;
    return vertical ? v.GetNormalLineAngle() : v.GetLineAngle();
}

TEST(QanZDistortionCnv, LevelAngle)
{
    const double tolerance = 0.00017453292519943296;
    // Without any model: minus the smaller level angle of P1 - P2.
    QanZDistortionCnv plain;
    double angle = 99.0;
    ASSERT_EQ(plain.CalcRotateAng(&angle, {0, 0}, {10, 1}, tolerance), 0);
    EXPECT_NEAR(angle, -std::atan(0.1), 1e-12);
    ASSERT_EQ(plain.CalcRotateAng(&angle, {0, 0}, {1, 10}, tolerance), 0);
    EXPECT_NEAR(angle, std::atan(0.1), 1e-12);

    // A pure rotation answers at once, minus the source angle: a line level in
    // the destination is already levelled by the model's own rotation.
    QanZDistortionCnv rotated;
    ASSERT_EQ(rotated.SetDistortion(&kDiagonal2, kCentre, nullptr, 1.0, 1.0, 0.1, nullptr, false), 0);
    ASSERT_EQ(rotated.CalcRotateAngH(&angle, {1000, 1000}, {5000, 1000}, tolerance), 0);
    EXPECT_NEAR(angle, 0.1, 1e-12);
    ASSERT_EQ(rotated.CalcRotateAngH(&angle, {1000, 1000}, {5000, 1400}, tolerance), 0);
    EXPECT_NEAR(angle, 0.1 - std::atan(0.1), 1e-12);

    // With a lens and a keystone the search levels the line to the tolerance.
    const QanZCnvPolyLine lens = LensCurve();
    const QanZAffinCnv map = Keystone();
    QanZDistortionCnv cnv;
    ASSERT_EQ(cnv.SetDistortion(&kDiagonal2, kCentre, &lens, 1.0, 1.0, 0.0, &map, false), 0);
    struct Case {
        const char* name;
        _QANZVECTOR2 p1, p2;
        bool vertical;
    };
    const Case cases[] = {
        {"slanted near-horizontal line", {500, 600}, {5200, 900}, false},
        {"line across the centre", {200, 2100}, {5800, 1800}, false},
        {"near-vertical line", {1000, 300}, {1250, 3700}, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_EQ(cnv.CalcRotateAng(&angle, c.p1, c.p2, tolerance), 0);
        EXPECT_LE(std::fabs(Residual(cnv, c.p1, c.p2, angle, c.vertical)), tolerance);
        double h, v;
        cnv.CalcRotateAngH(&h, c.p1, c.p2, tolerance);
        cnv.CalcRotateAngV(&v, c.p1, c.p2, tolerance);
        EXPECT_EQ(angle, std::fabs(v) <= std::fabs(h) ? v : h);
    }

    // Equal points: every residual is 0, and the first trial is taken.
    ASSERT_EQ(cnv.CalcRotateAngH(&angle, {700, 700}, {700, 700}, tolerance), 0);
    EXPECT_EQ(angle, 0.0);
}

} // namespace

namespace {

// The named row mappers: the unit map gives the offsets from the centre (plus
// the source centre, for the projective ones), and a forward and a backward
// call on one line fill every element once between them.
TEST(QanZDistortionCnvLine, RowMappers)
{
    QanZDistortionCnv cnv;
    cnv.SetCenter({50.25, 20.5});
    cnv.SetDestCenter({40.0, 30.0});
    const int32_t count = 300;
    std::vector<_QANZPOINT> plain(count), affin(count);
    EXPECT_EQ(cnv.MapRowPlain(plain.data(), 0, 35, count, nullptr, false), count);
    EXPECT_EQ(cnv.MapRowAffin(affin.data(), 0, 35, count, nullptr, false), count);
    for (int32_t i = 0; i < count; i += 37) {
        EXPECT_EQ(plain[i].x, (i - 40) * 65536);
        EXPECT_EQ(plain[i].y, 5 * 65536);
        EXPECT_EQ(affin[i].x, (i - 40) * 65536 + cnv.m_oI[0]);
        EXPECT_EQ(affin[i].y, 5 * 65536 + cnv.m_oI[1]);
    }
    cnv.SetRotateAng(0.25);
    std::vector<_QANZPOINT> rotated(count), both(count);
    cnv.MapRowRotate(rotated.data(), 0, 35, count, nullptr, false);
    cnv.MapRowAffinRotate(both.data(), 0, 35, count, nullptr, false);
    for (int32_t i = 0; i < count; i += 29) {
        const int64_t dx = i - 40, dy = 5;
        EXPECT_EQ(rotated[i].x, cnv.m_oI[0] + dx * cnv.m_cosI + dy * cnv.m_sinI);
        EXPECT_EQ(rotated[i].y, cnv.m_oI[1] - dx * cnv.m_sinI + dy * cnv.m_cosI);
        EXPECT_NEAR(both[i].x, rotated[i].x, 2);
        EXPECT_NEAR(both[i].y, rotated[i].y, 2);
    }
    // Both ends of one line.
    std::vector<_QANZPOINT> shared(count, _QANZPOINT{INT32_MIN, INT32_MIN});
    QanZDistortionCnvLine line(count);
    std::thread other([&] { cnv.MapRowRotate(shared.data(), 0, 35, count, &line, true); });
    cnv.MapRowRotate(shared.data(), 0, 35, count, &line, false);
    other.join();
    for (int32_t i = 0; i < count; ++i) {
        EXPECT_EQ(shared[i].x, rotated[i].x) << i;
        EXPECT_EQ(shared[i].y, rotated[i].y) << i;
    }
}

} // namespace
