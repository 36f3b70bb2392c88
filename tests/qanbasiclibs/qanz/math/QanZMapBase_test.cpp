#include "qanbasiclibs/qanz/math/QanZMapBase.h"

#include <vector>

#include <gtest/gtest.h>

#include "qanbasiclibs/qanz/core/QanZResultCodes.h"
#include "qanbasiclibs/qanz/tccb/QanZTccb.h"
#include "qanbasiclibs/qanz/tccb/QanZTccbSection.h"
#include "tests/qanbasiclibs/qanz/tccb/TccbTestSupport.h"

namespace {

// Moves points by (dx, dy) through the scalar forms; fails left of failX.
class Shift : public QanZMapBase {
public:
    Shift(double dx, double dy, double failX = -1e300) : m_Dx(dx), m_Dy(dy), m_FailX(failX) {}
    int16_t MapPoint(double* outX, double* outY, double x, double y) override
    {
        if (x < m_FailX)
            return -7;
        *outX = x + m_Dx;
        *outY = y + m_Dy;
        return 0;
    }
    int16_t InvMapPoint(double* outX, double* outY, double x, double y) override
    {
        if (x - m_Dx < m_FailX)
            return -7;
        *outX = x - m_Dx;
        *outY = y - m_Dy;
        return 0;
    }
    double m_Dx, m_Dy, m_FailX;
};

// Mirrors x through the pair forms, as maps that work on pairs do.
class Mirror : public QanZMapBase {
public:
    int16_t MapPointPair(_QANZVECTOR2* out, const _QANZVECTOR2& in) override
    {
        *out = {-in.x, in.y};
        return 0;
    }
    int16_t InvMapPointPair(_QANZVECTOR2* out, const _QANZVECTOR2& in) override { return MapPointPair(out, in); }
    int16_t MapPoint(double* outX, double* outY, double x, double y) override
    {
        _QANZVECTOR2 out;
        MapPointPair(&out, {x, y});
        *outX = out.x;
        *outY = out.y;
        return 0;
    }
    int16_t InvMapPoint(double* outX, double* outY, double x, double y) override { return MapPoint(outX, outY, x, y); }
};

std::vector<uint8_t> Px(uint8_t b, uint8_t g, uint8_t r, uint8_t a)
{
    return {b, g, r, a};
}

} // namespace

TEST(QanZMapBase, IdentityAndRounding)
{
    QanZMapBase identity;
    QanZRect r;
    ASSERT_EQ(identity.MapRectI(&r, QanZRect(0, 0, 10, 10), 0), 0);
    EXPECT_EQ(r.left, 0);
    EXPECT_EQ(r.top, 0);
    EXPECT_EQ(r.right, 10);
    EXPECT_EQ(r.bottom, 10);
    _QANZVECTOR2 p;
    ASSERT_EQ(identity.InvMapPointPair(&p, {1.25, -3.5}), 0);
    EXPECT_EQ(p.x, 1.25);
    EXPECT_EQ(p.y, -3.5);

    Shift shift(2.5, -2.5);
    int32_t x = 0;
    int32_t y = 0;
    ASSERT_EQ(shift.MapPointI(&x, &y, 0, 0), 0);
    EXPECT_EQ(x, 3);
    EXPECT_EQ(y, -2);
    ASSERT_EQ(shift.InvMapPointI(&x, &y, 0, 0), 0);
    EXPECT_EQ(x, -2); // -2.5 rounds half up
    EXPECT_EQ(y, 3);
    // Outward rounding: (0, 0, 9, 9) moves to (2.5, -2.5, 11.5, 6.5).
    ASSERT_EQ(shift.MapRectI(&r, QanZRect(0, 0, 10, 10), 0), 0);
    EXPECT_EQ(r.left, 2);
    EXPECT_EQ(r.top, -3);
    EXPECT_EQ(r.right, 13);
    EXPECT_EQ(r.bottom, 8);
}

TEST(QanZMapBase, RectanglesArraysAndFailures)
{
    Mirror mirror;
    _QANZRECTW out;
    ASSERT_EQ(mirror.MapRect(&out, {1, 2, 5, 6}, 0), 0);
    EXPECT_EQ(out.left, -5);
    EXPECT_EQ(out.right, -1);
    EXPECT_EQ(out.top, 2);
    EXPECT_EQ(out.bottom, 6);
    const _QANZPOINT in[3] = {{1, 1}, {2, 5}, {-3, 0}};
    _QANZPOINT mapped[3];
    ASSERT_EQ(mirror.MapPointsI(mapped, in, 3), 0);
    EXPECT_EQ(mapped[1].x, -2);
    EXPECT_EQ(mapped[2].x, 3);

    Shift failing(1.0, 0.0, 0.0);
    _QANZPOINT outs[3] = {{9, 9}, {9, 9}, {9, 9}};
    const _QANZPOINT points[3] = {{1, 0}, {-1, 0}, {4, 0}};
    EXPECT_EQ(failing.MapPointsI(outs, points, 3), -7);
    EXPECT_EQ(outs[0].x, 2);
    EXPECT_EQ(outs[2].x, 9); // untouched after the failure
    const _QANZVECTOR2 reals[2] = {{-5.0, 0.0}, {5.0, 0.0}};
    _QANZVECTOR2 realOut[2] = {{7, 7}, {7, 7}};
    EXPECT_EQ(failing.MapPoints(realOut, reals, 2), -7);
    EXPECT_EQ(realOut[1].x, 7);
    EXPECT_EQ(failing.MapRect(&out, {-2, 0, 3, 3}, 0), -7);
    QanZRect r;
    EXPECT_EQ(failing.MapRectI(&r, QanZRect(-2, 0, 3, 3), 0), -7);
}

TEST(QanZMapBase, TransformBitmapInPlaceWithTheIdentity)
{
    tccbtest::Store store;
    QanZTccb* t = store.m_pSection->CreateTccb(4, nullptr, 0);
    ASSERT_NE(t, nullptr);
    for (int32_t y = 0; y < 5; ++y) {
        for (int32_t x = 0; x < 200; x += 7)
            ASSERT_EQ(t->PutPixel(x, y, Px(static_cast<uint8_t>(x), static_cast<uint8_t>(y), 3, 200).data()), 0);
    }
    QanZMapBase identity;
    const int32_t before = store.m_pSection->GetTccbCount();
    ASSERT_EQ(identity.TransformBitmap(t, nullptr, nullptr, nullptr), 0);
    EXPECT_EQ(store.m_pSection->GetTccbCount(), before); // the copy is gone
    for (int32_t y = 0; y < 5; ++y) {
        for (int32_t x = 0; x < 200; ++x) {
            const std::vector<uint8_t> expected =
                x % 7 == 0 ? Px(static_cast<uint8_t>(x), static_cast<uint8_t>(y), 3, 200) : Px(0, 0, 0, 0);
            ASSERT_EQ(tccbtest::Read(t, x, y), expected) << x << "," << y;
        }
    }
}

TEST(QanZMapBase, TransformBitmapThroughAShift)
{
    tccbtest::Store store;
    QanZTccb* src = store.m_pSection->CreateTccb(4, nullptr, 0);
    QanZTccb* dst = store.m_pSection->CreateTccb(4, nullptr, 0);
    ASSERT_NE(src, nullptr);
    ASSERT_NE(dst, nullptr);
    for (int32_t y = 0; y < 4; ++y) {
        for (int32_t x = 0; x < 6; ++x)
            ASSERT_EQ(src->PutPixel(x, y, Px(static_cast<uint8_t>(10 * x), static_cast<uint8_t>(y), 1, 255).data()), 0);
    }
    Shift shift(5.0, 1.0);
    ASSERT_EQ(shift.TransformBitmap(src, nullptr, dst, nullptr), 0);
    QanZRect image;
    dst->GetImageRect(&image);
    EXPECT_EQ(image.left, 5);
    EXPECT_EQ(image.top, 1);
    EXPECT_EQ(image.right, 11);
    EXPECT_EQ(image.bottom, 5);
    EXPECT_EQ(tccbtest::Read(dst, 7, 3), Px(20, 2, 1, 255));

    // A wider destination region: positions mapping outside the source image get
    // alpha 0 and the colour of the pixel above.
    const QanZRect region(3, 1, 12, 6);
    QanZTccb* wide = store.m_pSection->CreateTccb(4, nullptr, 0);
    ASSERT_EQ(shift.TransformBitmap(src, nullptr, wide, &region), 0);
    EXPECT_EQ(tccbtest::Read(wide, 3, 1), Px(0, 0, 0, 0));    // first row: the initial row buffer
    EXPECT_EQ(tccbtest::Read(wide, 10, 4), Px(50, 3, 1, 255)); // last source pixel
    EXPECT_EQ(tccbtest::Read(wide, 10, 5), Px(50, 3, 1, 0));   // below the source: colour kept, alpha 0
    EXPECT_EQ(tccbtest::Read(wide, 11, 2), Px(0, 0, 0, 0));

    // A failing inverse map clears alpha the same way.
    Shift failing(5.0, 1.0, 2.0);
    QanZTccb* part = store.m_pSection->CreateTccb(4, nullptr, 0);
    ASSERT_EQ(failing.TransformBitmap(src, nullptr, part, &region), 0);
    EXPECT_EQ(tccbtest::Read(part, 6, 2)[3], 0);   // source x 1 < 2: the map fails
    EXPECT_EQ(tccbtest::Read(part, 7, 2), Px(20, 1, 1, 255));
}

TEST(QanZMapBase, TransformBitmapRefusals)
{
    tccbtest::Store store;
    QanZTccb* three = store.m_pSection->CreateTccb(3, nullptr, 0);
    QanZTccb* four = store.m_pSection->CreateTccb(4, nullptr, 0);
    ASSERT_EQ(four->PutPixel(0, 0, Px(1, 2, 3, 4).data()), 0);
    ASSERT_EQ(three->PutPixel(0, 0, Px(1, 2, 3, 4).data()), 0);
    QanZMapBase identity;
    EXPECT_EQ(identity.TransformBitmap(three, nullptr, nullptr, nullptr), kErrTccbPixelSize);
    EXPECT_EQ(identity.TransformBitmap(four, nullptr, three, nullptr), kErrTccbPixelSize);
    const QanZRect empty(5, 5, 5, 9);
    EXPECT_EQ(identity.TransformBitmap(four, &empty, nullptr, nullptr), 0);
    EXPECT_EQ(identity.TransformBitmap(four, nullptr, nullptr, &empty), 0);
    EXPECT_EQ(identity.TransformBitmap(nullptr, nullptr, nullptr, nullptr), -1);
}
