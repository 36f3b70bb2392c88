// Brush: profiles against their formula, spacing and levels, stroke geometry,
// dab masks and painting against a direct computation on small masks and
// images, polygon fills, whole-mask operations, compositing and soft edges.
#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <random>
#include <vector>

#include "qanbasiclibs/qanz/core/QanZPolygon2.h"
#include "qanbasiclibs/qanz/math/QanZCnvPolyLine.h"
#include "qanbasiclibs/qanz/math/QanZCnvPolyLineHS.h"
#include "qanbasiclibs/qanz/math/QanZPCBrush.h"
#include "qanbasiclibs/qanz/tccb/QanZTccb.h"
#include "qanbasiclibs/qanz/tccb/QanZTccbSection.h"
#include "tests/qanbasiclibs/qanz/tccb/TccbTestSupport.h"

namespace {

using Mask = QanZPCBrush::Mask;

Mask MakeMask(int32_t w, int32_t h, uint8_t fill)
{
    Mask m;
    EXPECT_EQ(m.Alloc(h, w, false), 0);
    for (int32_t y = 0; y < h; ++y)
        std::fill(m.GetRow(y), m.GetRow(y) + w, fill);
    return m;
}

uint8_t Screen(uint8_t c, uint8_t s, bool erase)
{
    const double cc = c / 255.0, ss = s / 255.0;
    return static_cast<uint8_t>(std::floor((erase ? cc - cc * ss : cc + ss - cc * ss) * 255 + 0.5));
}

} // namespace

TEST(QanZPCBrush, ProfilesFollowTheirFormula)
{
    // Softness 50, radius 10, plain: 65536 exp(-(i/10)^2 / sqrt 2) until below 256.
    QanZCnvPolyLineHSI profile;
    int32_t extent = 0, peak = 0;
    ASSERT_EQ(QanZPCBrush::MakeProfile(50, 10, &profile, false, &extent, &peak), 0);
    EXPECT_EQ(extent, 29);
    EXPECT_EQ(peak, 65535);
    int32_t hint = -1;
    for (int32_t i = 1; i < 29; ++i)
        EXPECT_NEAR(profile.Calc(i, &hint), std::floor(65536 * std::exp(-(i / 10.0) * (i / 10.0) / 1.41421356237) + 0.5),
                    1)
            << i;
    EXPECT_EQ(profile.Calc(28, &hint), 256);
    // Squared form: the same exponent range over r^2, extent in pixels.
    ASSERT_EQ(QanZPCBrush::MakeProfile(50, 10, &profile, true, &extent, &peak), 0);
    EXPECT_EQ(extent, static_cast<int32_t>(std::floor(std::sqrt(280.0) + 0.5)));
    // Peaks above softness 50; a hard disc at 0.
    struct Case {
        int32_t softness;
        int32_t peak;
    } cases[] = {{51, 64553}, {75, 40960}, {100, 16384}};
    for (const Case& c : cases) {
        ASSERT_EQ(QanZPCBrush::MakeProfile(c.softness, 10, &profile, false, nullptr, &peak), 0);
        EXPECT_EQ(peak, c.peak) << c.softness;
    }
    ASSERT_EQ(QanZPCBrush::MakeProfile(0, 10, &profile, false, &extent, &peak), 0);
    EXPECT_EQ(extent, 10);
    EXPECT_EQ(profile.Calc(9, &hint), 65535);
    // Refused input writes nothing.
    extent = 7;
    EXPECT_EQ(QanZPCBrush::MakeProfile(-1, 10, &profile, false, &extent, nullptr), -1);
    EXPECT_EQ(QanZPCBrush::MakeProfile(20, 0, &profile, false, &extent, nullptr), -1);
    EXPECT_EQ(extent, 7);
}

TEST(QanZPCBrush, SpacingExtentAndLevels)
{
    EXPECT_EQ(QanZPCBrush::GetDabSpacing(0, 10), 2);
    int32_t out = 0;
    EXPECT_EQ(QanZPCBrush::GetRadiusAtLevel(10, 0, 0.5, &out), 10);
    EXPECT_EQ(out, 10);
    EXPECT_EQ(QanZPCBrush::GetExtent(10, 50), 29);
    EXPECT_EQ(QanZPCBrush::GetExtent(0, 50), 0);
    EXPECT_EQ(QanZPCBrush::GetDabSpacing(50, 0), 1);
    EXPECT_EQ(QanZPCBrush::GetRadiusAtLevel(0, 50, 0.5, nullptr), -1);
    EXPECT_EQ(QanZPCBrush::GetDabSpacing(-1, 10), 2);
    // Softness 50, radius 20: the strength falls to 90% where
    // exp(-(i/20)^2 / sqrt 2) <= 0.9, first at i = 8.
    EXPECT_EQ(QanZPCBrush::GetDabSpacing(50, 20), 20 - 8);
    EXPECT_DOUBLE_EQ(QanZPCBrush::GetDabSpacingF(50, 20.4), 12.4);
    EXPECT_DOUBLE_EQ(QanZPCBrush::GetDabSpacingF(0, 9.6), 2.0);
    // Half strength at sqrt(sqrt 2 ln 2) x 20 = 19.8..., quarter further out.
    EXPECT_EQ(QanZPCBrush::GetRadiusAtLevel(20, 50, 0.5, nullptr), 20);
    const int32_t quarter = QanZPCBrush::GetRadiusAtLevel(20, 50, 0.25, nullptr);
    EXPECT_EQ(quarter, static_cast<int32_t>(std::floor(20 * std::sqrt(1.41421356237 * std::log(4.0)))));
}

TEST(QanZPCBrush, StrokesPointsAndCollinearity)
{
    QanZListTemplate<QanZPCBrush::Stroke> strokes;
    QanZPCBrush::Stroke erase;
    erase.m_Kind = 3;
    erase.m_Size = 9;
    erase.m_Points.Alloc(1, true)[0] = QanZPoint(50, 50);
    strokes.AddTail(erase);
    QanZRect r;
    QanZPCBrush::GetStrokesBoundRect(&r, strokes, 0.5);
    EXPECT_TRUE(r.left == 0 && r.top == 0 && r.right == 0 && r.bottom == 0);
    QanZPCBrush::Stroke paint;
    paint.m_Kind = 1;
    paint.m_Size = 20;
    QanZPoint* p = paint.m_Points.Alloc(3, true);
    p[0] = QanZPoint(30, 40);
    p[1] = QanZPoint(60, 45);
    p[2] = QanZPoint(999, 999);
    paint.m_Points.SetValidCount(2);
    strokes.AddTail(paint);
    QanZPCBrush::GetStrokesBoundRect(&r, strokes, 0.5);
    EXPECT_TRUE(r.left == 19 && r.top == 29 && r.right == 71 && r.bottom == 56)
        << r.left << " " << r.top << " " << r.right << " " << r.bottom;
    ASSERT_EQ(QanZPCBrush::OffsetStrokes(strokes, QanZPoint(5, -5)), 0);
    EXPECT_EQ(strokes.GetAt(1)->m_Points.GetCount(), 2);
    EXPECT_EQ(strokes.GetAt(1)->m_Points.GetData()[1].x, 65);
    EXPECT_EQ(strokes.GetAt(1)->m_Points.GetData()[1].y, 40);

    QanZPCBrush::Points line;
    line.AddTail({0, 0});
    line.AddTail({10, 0});
    std::unique_ptr<QanZPCBrush::Points> dabs(QanZPCBrush::MakeDabPoints(line, 5));
    ASSERT_TRUE(dabs);
    ASSERT_EQ(dabs->GetCount(), 2);
    EXPECT_NEAR(dabs->GetAt(1)->x, 5 / 0.96043387, 1e-9);
    // The carry goes on across a vertex.
    line.AddTail({10, 10});
    dabs.reset(QanZPCBrush::MakeDabPoints(line, 5));
    ASSERT_EQ(dabs->GetCount(), 4);
    EXPECT_NEAR(dabs->GetAt(2)->y, (2 * 5 - 9.6043387) / 0.96043387, 1e-9);
    // A spacing that is not above 0 gives no points instead of never ending.
    dabs.reset(QanZPCBrush::MakeDabPoints(line, 0));
    ASSERT_TRUE(dabs);
    EXPECT_EQ(dabs->GetCount(), 0);

    struct Case {
        std::vector<_QANZVECTOR2> in;
        int32_t left;
    } cases[] = {{{{0, 0}, {1, 1}, {2, 2}}, 2},
                 {{{0, 0}, {0, 5}, {0, 9}}, 2},
                 {{{0, 0}, {1, 1}, {1, 1}, {2, 2}}, 4},
                 {{{0, 0}, {1, 1}, {2, 0}}, 3}};
    for (const Case& c : cases) {
        QanZPCBrush::Points pts;
        for (const auto& v : c.in)
            pts.AddTail(v);
        ASSERT_EQ(QanZPCBrush::RemoveCollinearPoints(&pts), 0);
        EXPECT_EQ(pts.GetCount(), c.left);
    }
    QanZPCBrush::Points two;
    two.AddTail({0, 0});
    two.AddTail({1, 1});
    EXPECT_EQ(QanZPCBrush::RemoveCollinearPoints(&two), -1);
    EXPECT_EQ(QanZPCBrush::RemoveCollinearPoints(nullptr), -1);
}

TEST(QanZPCBrush, DabMasksMatchTheirDefinition)
{
    Mask hard = MakeMask(20, 20, 7);
    ASSERT_EQ(QanZPCBrush::StampSquared(nullptr, 0, nullptr, &hard), 0);
    for (int32_t y = 0; y < 20; ++y)
        for (int32_t x = 0; x < 20; ++x) {
            const int32_t mx = x > 10 ? 20 - x : x;
            const int32_t q = (mx - 10) * (mx - 10) + (y - 10) * (y - 10);
            ASSERT_EQ(hard.GetRow(y)[x], q <= 100 ? 255 : 0) << x << "," << y;
        }
    EXPECT_EQ(hard.GetRow(0)[10], 255);
    EXPECT_EQ(hard.GetRow(10)[0], 255);

    QanZCnvPolyLineHSI profile;
    int32_t extent = 0;
    ASSERT_EQ(QanZPCBrush::MakeProfile(40, 8, &profile, false, &extent, nullptr), 0);
    Mask soft = MakeMask(2 * extent, 2 * extent, 0);
    ASSERT_EQ(QanZPCBrush::StampRadial(&soft, &profile), 0);
    int32_t hint = -1;
    for (int32_t y = 0; y < 2 * extent; ++y)
        for (int32_t x = 0; x < 2 * extent; ++x) {
            const int32_t mx = x > extent ? 2 * extent - x : x;
            const int32_t d = static_cast<int32_t>(
                std::floor(std::sqrt(double((mx - extent) * (mx - extent) + (y - extent) * (y - extent))) + 0.5));
            const int32_t want = d > extent ? 0 : std::clamp((profile.Calc(d, &hint) * 255) >> 16, 0, 255);
            ASSERT_EQ(soft.GetRow(y)[x], want) << x << "," << y;
        }
    EXPECT_EQ(QanZPCBrush::StampRadial(nullptr, &profile), -1);
}

TEST(QanZPCBrush, PaintingAndErasingDabs)
{
    std::mt19937 gen(3);
    Mask dab = MakeMask(7, 5, 0);
    for (int32_t y = 0; y < 5; ++y)
        for (int32_t x = 0; x < 7; ++x)
            dab.GetRow(y)[x] = static_cast<uint8_t>(gen() % 4 == 0 ? 0 : gen());
    dab.GetRow(0)[0] = 128;
    struct Case {
        int32_t x, y;
        bool erase;
    } cases[] = {{5, 4, false}, {0, 0, false}, {11, 9, true}, {-20, 3, false}, {6, 2, true}};
    for (const Case& c : cases) {
        Mask target = MakeMask(12, 10, 0);
        for (int32_t y = 0; y < 10; ++y)
            for (int32_t x = 0; x < 12; ++x)
                target.GetRow(y)[x] = static_cast<uint8_t>(x * 20 + y * 3 == 0 ? 128 : (x * 37 + y * 91) % 256);
        target.GetRow(2)[3] = 255;
        target.GetRow(3)[3] = 0;
        Mask before = MakeMask(12, 10, 0);
        for (int32_t y = 0; y < 10; ++y)
            std::copy(target.GetRow(y), target.GetRow(y) + 12, before.GetRow(y));
        ASSERT_EQ(QanZPCBrush::PaintStamp(c.x, c.y, &dab, &target, 255, 0, c.erase), 0);
        for (int32_t y = 0; y < 10; ++y)
            for (int32_t x = 0; x < 12; ++x) {
                const int32_t dx = x - (c.x - 3), dy = y - (c.y - 2);
                uint8_t want = before.GetRow(y)[x];
                if (dx >= 0 && dx < 7 && dy >= 0 && dy < 5) {
                    const uint8_t s = dab.GetRow(dy)[dx];
                    if (s != 0 && !(want == 255 && !c.erase) && !(want == 0 && c.erase))
                        want = Screen(want, s, c.erase);
                }
                ASSERT_EQ(target.GetRow(y)[x], want) << c.x << "," << c.y << " at " << x << "," << y;
            }
    }
    EXPECT_EQ(Screen(128, 128, false), 192);
    Mask full = MakeMask(3, 3, 255), all = MakeMask(3, 3, 200);
    ASSERT_EQ(QanZPCBrush::PaintStamp(1, 1, &full, &all, 255, 0, true), 0);
    EXPECT_EQ(QanZPCBrush::GetMaxValue(&all), 0);
    ASSERT_EQ(QanZPCBrush::BlendMask(&full, &all, false, 255), 0);
    EXPECT_EQ(all.GetRow(2)[2], 255);
    Mask other = MakeMask(4, 3, 0);
    EXPECT_EQ(QanZPCBrush::BlendMask(&other, &all, false, 255), -1);
}

TEST(QanZPCBrush, PolygonsAndWholeMasks)
{
    QanZPolygon2 square;
    for (const _QANZVECTOR2& v : {_QANZVECTOR2{2, 2}, _QANZVECTOR2{7.5, 2}, _QANZVECTOR2{7.5, 6}, _QANZVECTOR2{2, 6}})
        square.AddTail(v);
    for (bool outside : {false, true}) {
        Mask m = MakeMask(10, 8, 0);
        m.GetRow(3)[3] = 220;
        ASSERT_EQ(QanZPCBrush::FillPolygon(&m, &square, 0, 0, outside, false, 100), 0);
        for (int32_t y = 0; y < 8; ++y)
            for (int32_t x = 0; x < 10; ++x) {
                const bool inside = x >= 2 && x <= 7 && y >= 2 && y <= 6;
                const uint8_t old = x == 3 && y == 3 ? 220 : 0;
                ASSERT_EQ(m.GetRow(y)[x], inside != outside ? std::max<uint8_t>(old, 100) : old)
                    << outside << " " << x << "," << y;
            }
    }
    Mask m = MakeMask(6, 5, 9);
    ASSERT_EQ(QanZPCBrush::FillPolygon(&m, &square, 0, 0, false, true, 100), 0);
    EXPECT_EQ(m.GetRow(3)[4], 0);
    EXPECT_EQ(m.GetRow(0)[4], 9);

    Mask b = MakeMask(6, 5, 9);
    ASSERT_EQ(QanZPCBrush::FillBorder(&b, 0, 1), 0);
    EXPECT_EQ(QanZPCBrush::GetMaxValue(&b), 9);
    ASSERT_EQ(QanZPCBrush::FillBorder(&b, 1, 50), 0);
    EXPECT_EQ(b.GetRow(0)[3], 50);
    EXPECT_EQ(b.GetRow(2)[5], 50);
    EXPECT_EQ(b.GetRow(2)[2], 9);
    ASSERT_EQ(QanZPCBrush::FillBorder(&b, 3, 70), 0);
    EXPECT_EQ(b.GetRow(2)[2], 70);
    ASSERT_EQ(QanZPCBrush::InvertMask(&b, 60), 0);
    EXPECT_EQ(b.GetRow(2)[2], static_cast<uint8_t>(60 - 70));
    EXPECT_EQ(QanZPCBrush::GetMaxValue(nullptr), 0);
    EXPECT_EQ(QanZPCBrush::FillBorder(nullptr, 1, 1), 0);
    EXPECT_EQ(QanZPCBrush::InvertMask(nullptr, 1), -1);
}

TEST(QanZPCBrush, DabsOnImageContainers)
{
    tccbtest::Store store(4096);
    QanZTccb* dab = store.m_pSection->CreateTccb(4, nullptr, 0);
    ASSERT_NE(dab, nullptr);
    QanZCnvPolyLineHSI profile;
    ASSERT_EQ(QanZPCBrush::MakeProfile(60, 6, &profile, false, nullptr, nullptr), 0);
    ASSERT_EQ(QanZPCBrush::DrawDab(dab, 0xFF102030u, &profile, true, 6), 0);
    int32_t hint = -1;
    for (int32_t y = 0; y < 12; ++y)
        for (int32_t x = 0; x < 12; ++x) {
            const int32_t mx = x > 6 ? 12 - x : x;
            const int32_t d =
                static_cast<int32_t>(std::floor(std::sqrt(double((mx - 6) * (mx - 6) + (y - 6) * (y - 6))) + 0.5));
            const uint32_t alpha = std::clamp((profile.Calc(d, &hint) * 255) >> 16, 0, 255);
            uint32_t got = 0;
            ASSERT_EQ(dab->GetPixel(x, y, &got), 0);
            ASSERT_EQ(got, d <= 6 ? (0x102030u | (alpha << 24)) : 0u) << x << "," << y;
        }
    QanZTccb* one = store.m_pSection->CreateTccb(4, nullptr, 0);
    ASSERT_EQ(QanZPCBrush::DrawDab(one, 0x80FFFFFFu, nullptr, false, 1), 0);
    for (int32_t i = 0; i < 4; ++i) {
        uint32_t got = 0;
        one->GetPixel(i % 2, i / 2, &got);
        EXPECT_EQ(got, 0x80FFFFFFu);
    }
    // Smooth: rim pixels fade by the tenths past the radius.
    QanZTccb* smooth = store.m_pSection->CreateTccb(4, nullptr, 0);
    ASSERT_EQ(QanZPCBrush::DrawDabSmooth(smooth, 0xC8000000u, nullptr, false, 3), 0);
    for (int32_t y = 0; y < 7; ++y)
        for (int32_t x = 0; x < 7; ++x) {
            const int32_t mx = x > 3 ? 6 - x : x;
            const int32_t l =
                static_cast<int32_t>(std::floor(10 * std::sqrt(double((mx - 3) * (mx - 3) + (y - 3) * (y - 3))) + 0.5));
            uint32_t want = 0;
            if (l / 10 <= 3)
                want = (l > 30 ? 200u * (10 - l % 10) / 10 : 200u) << 24;
            uint32_t got = 0;
            smooth->GetPixel(x, y, &got);
            ASSERT_EQ(got, want) << x << "," << y;
        }

    // Paint the dab at (20, 20) of a target, then erase it again partly.
    QanZTccb* target = store.m_pSection->CreateTccb(4, nullptr, 0);
    std::vector<uint32_t> base(40 * 40);
    for (size_t i = 0; i < base.size(); ++i)
        base[i] = static_cast<uint32_t>(i * 2654435761u);
    ASSERT_EQ(target->WriteRect(QanZRect(0, 0, 40, 40), QanZRect(0, 0, 40, 40), base.data(), 40, 40), 0);
    ASSERT_EQ(QanZPCBrush::PaintDabOnSurface(target, dab, 20, 20, 255, 0, false, nullptr), 0);
    const QanZRect clip(10, 10, 19, 30);
    ASSERT_EQ(QanZPCBrush::PaintDabOnSurface(target, dab, 20, 20, 255, 0, true, &clip), 0);
    for (int32_t y = 0; y < 40; ++y)
        for (int32_t x = 0; x < 40; ++x) {
            uint32_t want = base[y * 40 + x];
            for (bool erase : {false, true}) {
                const int32_t dx = x - 14, dy = y - 14;
                if (dx < 0 || dx >= 12 || dy < 0 || dy >= 12)
                    continue;
                if (erase && !(x >= clip.left && x < clip.right && y >= clip.top && y < clip.bottom))
                    continue;
                uint32_t s = 0;
                dab->GetPixel(dx, dy, &s);
                if ((s >> 24) == 0)
                    continue;
                want = (s & 0xFFFFFFu) | (uint32_t{Screen(static_cast<uint8_t>(want >> 24),
                                                          static_cast<uint8_t>(s >> 24), erase)}
                                          << 24);
            }
            uint32_t got = 0;
            target->GetPixel(x, y, &got);
            ASSERT_EQ(got, want) << x << "," << y;
        }
    const QanZRect far(100, 100, 110, 110);
    EXPECT_EQ(QanZPCBrush::PaintDabOnSurface(target, dab, 20, 20, 255, 0, false, &far), -1);
    EXPECT_EQ(QanZPCBrush::PaintDabOnSurface(target, dab, 20, 20, 0, 0, false, nullptr), -1);

    // Compositing 32 over 32 without and with the blend flag.
    QanZTccb* over = store.m_pSection->CreateTccb(4, nullptr, 0);
    ASSERT_EQ(over->WriteRect(QanZRect(0, 0, 40, 40), QanZRect(0, 0, 40, 40), base.data(), 40, 40), 0);
    const QanZPoint at(3, 4);
    const QanZRect part(2, 2, 10, 10);
    for (bool blend : {false, true}) {
        ASSERT_EQ(QanZPCBrush::OverlaySurface(over, dab, &part, blend, &at, false), 0);
        for (int32_t y = 0; y < 8; ++y)
            for (int32_t x = 0; x < 8; ++x) {
                uint32_t s = 0, t = base[(4 + y) * 40 + 3 + x], got = 0;
                dab->GetPixel(2 + x, 2 + y, &s);
                _QANZPIXEL32 sp, tp;
                std::memcpy(&sp, &s, 4);
                std::memcpy(&tp, &t, 4);
                _QANZPIXEL32 want = tp;
                if (sp.A == 255 || (sp.A != 0 && tp.A == 0))
                    want = sp;
                else if (sp.A != 0 && blend)
                    want = _QANZPIXEL32::BlendOver(tp, sp);
                else if (sp.A != 0) {
                    const uint32_t a = tp.A, w = sp.A;
                    want = {uint8_t((tp.B * a + sp.B * w) / (a + w)), uint8_t((tp.G * a + sp.G * w) / (a + w)),
                            uint8_t((tp.R * a + sp.R * w) / (a + w)), uint8_t(std::max(a, w))};
                }
                over->GetPixel(3 + x, 4 + y, &got);
                ASSERT_EQ(std::memcmp(&got, &want, 4), 0) << blend << " " << x << "," << y;
            }
        ASSERT_EQ(over->WriteRect(QanZRect(0, 0, 40, 40), QanZRect(0, 0, 40, 40), base.data(), 40, 40), 0);
    }
    QanZTccb* rgb24 = store.m_pSection->CreateTccb(3, nullptr, 0);
    EXPECT_EQ(QanZPCBrush::OverlaySurface(rgb24, dab, nullptr, false, nullptr, false), -2);
}

TEST(QanZPCBrush, PixelBlendOver)
{
    const _QANZPIXEL32 t{100, 100, 100, 255}, s{200, 0, 50, 128};
    const _QANZPIXEL32 o = _QANZPIXEL32::BlendOver(t, s);
    EXPECT_EQ(o.B, (128 * 200 + 127 * 100) / 255);
    EXPECT_EQ(o.A, 255);
    const _QANZPIXEL32 half = _QANZPIXEL32::BlendOver({0, 0, 0, 128}, {255, 255, 255, 128});
    EXPECT_EQ(half.A, 128 + 128 - 128 * 128 / 255);
    EXPECT_EQ(half.B, 255 * 128 * 255 / (128 * 255 + 127 * 128));
    const _QANZPIXEL64 big = _QANZPIXEL64::BlendOver({0, 0, 0, 65535}, {65535, 0, 0, 32768});
    EXPECT_EQ(big.B, 32768);
    EXPECT_EQ(big.A, 65535);
}

TEST(QanZPCBrush, SoftEdgeProfiles)
{
    QanZCnvPolyLineHSI profile;
    int32_t peak = 0;
    QanZCnvPolyLine curve;
    // Softness 0: the spline through (0, 1), (0.999, 1), (1, 0), scaled to the
    // width and to 256; full strength at the centre, none at the width.
    ASSERT_EQ(QanZPCBrush::MakeGradientProfileNarrow(0, 1000, &curve, &profile), 0);
    int32_t hint = -1;
    ASSERT_EQ(curve.GetCount(), 16384);
    EXPECT_DOUBLE_EQ(curve.GetPoints()[0].y, 256.0);
    EXPECT_DOUBLE_EQ(curve.GetPoints()[16383].x, 1000.0);
    EXPECT_DOUBLE_EQ(curve.GetPoints()[16383].y, 0.0);
    EXPECT_NEAR(profile.Calc(0, &hint), 65536, 64);
    ASSERT_EQ(QanZPCBrush::MakeGradientProfile(50, 1000, &profile, &peak), 0);
    EXPECT_NEAR(peak, 65536, 64);
    EXPECT_NEAR(profile.Calc(250, &hint), 65536 * std::exp(-2.0), 40);
    EXPECT_NEAR(profile.Calc(500, &hint), 65536 * std::exp(-8.0), 40);
    ASSERT_EQ(QanZPCBrush::MakeGradientProfile(100, 1000, &profile, &peak), 0);
    EXPECT_NEAR(peak, 32768, 32);
    ASSERT_EQ(QanZPCBrush::MakeGradientProfileNarrow(20, 400, &curve, &profile), 0);
    EXPECT_NEAR(profile.Calc(400, &hint), 65536 * std::exp(-0.5 * 3.2 * 3.2), 40);
    EXPECT_EQ(curve.GetCount(), 16384);
    for (int32_t s : {-1, 101}) {
        EXPECT_EQ(QanZPCBrush::MakeGradientProfile(s, 100, &profile, &peak), -1);
        EXPECT_EQ(QanZPCBrush::MakeGradientProfileNarrow(s, 100, &curve, &profile), -1);
    }
    EXPECT_EQ(QanZPCBrush::MakeGradientProfile(10, 100, nullptr, &peak), -1);
    EXPECT_EQ(QanZPCBrush::ScaleProfile(10, nullptr, &profile), -1);
}
