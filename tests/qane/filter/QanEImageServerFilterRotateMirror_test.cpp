#include "qane/filter/QanEImageServerFilterRotateMirror.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "qane/server/QanEImageInfo.h"
#include "tests/qane/QaneTestSupport.h"

namespace {

using qanetest::PixelByte;
using qanetest::ReadAll;
using qanetest::TestSource;

TEST(QanEImageServerFilterRotateMirror, EveryOrientationMovesPixelsAsThePointsMap)
{
    const QanZRect image(0, 0, 7, 5);
    for (int32_t code = 1; code <= 8; ++code) {
        TestSource src(image);
        QanEImageServerFilterRotateMirror stage;
        ASSERT_EQ(stage.SetOrientation(code), 0);
        ASSERT_EQ(stage.SetSrc(&src), 0);
        const QanZRect out = stage.GetImageRect();
        const bool turned = code >= 5;
        ASSERT_EQ(out.right, turned ? 5 : 7) << code;
        ASSERT_EQ(out.bottom, turned ? 7 : 5) << code;
        int16_t result = 0;
        const std::vector<uint8_t> bytes = ReadAll(stage, out, &result);
        ASSERT_EQ(result, 0) << code;
        for (int32_t y = 0; y < out.bottom; ++y)
            for (int32_t x = 0; x < out.right; ++x) {
                _QANZVECTOR2 p{static_cast<double>(x), static_cast<double>(y)}, s, back;
                stage.MapPointToSrc(&s, &p);
                stage.MapPointFromSrc(&back, &s);
                ASSERT_EQ(back.x, p.x);
                ASSERT_EQ(back.y, p.y);
                for (int32_t b = 0; b < 6; ++b)
                    ASSERT_EQ(bytes[(y * out.right + x) * 6 + b],
                              PixelByte(static_cast<int32_t>(s.x), static_cast<int32_t>(s.y), b))
                        << "code " << code << " at " << x << "," << y;
            }
        // A part of the output equals that part of the whole.
        const QanZRect part(1, 2, out.right - 1, out.bottom - 1);
        const std::vector<uint8_t> sub = ReadAll(stage, part, &result);
        ASSERT_EQ(result, 0);
        const int32_t pw = part.right - part.left;
        for (int32_t y = part.top; y < part.bottom; ++y)
            ASSERT_EQ(std::memcmp(&sub[(y - part.top) * pw * 6], &bytes[(y * out.right + part.left) * 6], pw * 6), 0)
                << code;
    }
}

TEST(QanEImageServerFilterRotateMirror, SettersAndGeometry)
{
    TestSource src(QanZRect(0, 0, 4, 3));
    QanEImageServerFilterRotateMirror stage;
    ASSERT_EQ(stage.SetRotate(90), 0);
    ASSERT_EQ(stage.SetSrc(&src), 0);
    QanZRect r;
    stage.MapRectFromSrc(&r, QanZRect(0, 0, 4, 3), src.GetImageRect(), src.GetValidRect());
    EXPECT_EQ(r.right, 3);
    EXPECT_EQ(r.bottom, 4);
    _QANZVECTOR2 a{0, 0}, b{3, 2}, out;
    stage.MapPointFromSrc(&out, &a);
    EXPECT_EQ(out.x, 2);
    EXPECT_EQ(out.y, 0);
    stage.MapPointFromSrc(&out, &b);
    EXPECT_EQ(out.x, 0);
    EXPECT_EQ(out.y, 3);

    EXPECT_EQ(stage.SetRotate(450), 0);
    EXPECT_EQ(stage.GetRotate(), 450);
    EXPECT_EQ(stage.GetEffectiveAngle(), 90);
    EXPECT_EQ(stage.SetRotate(-90), 0);
    EXPECT_EQ(stage.GetEffectiveAngle(), 270);
    EXPECT_EQ(stage.SetRotate(45), -1);
    EXPECT_EQ(stage.GetRotate(), -90);
    // Two full turns are still orientation 1.
    EXPECT_EQ(stage.SetRotate(720), 0);
    EXPECT_EQ(stage.GetOrientation(), 1);

    ASSERT_EQ(stage.SetRotate(0), 0);
    ASSERT_EQ(stage.SetFlip(true), 0);
    EXPECT_EQ(stage.GetEffectiveAngle(), 180);
    EXPECT_TRUE(stage.GetEffectiveMirror());
    EXPECT_EQ(stage.GetOrientation(), -1);

    ASSERT_EQ(stage.SetOrientation(5), 0);
    EXPECT_EQ(stage.GetRotate(), -90);
    EXPECT_EQ(stage.GetEffectiveAngle(), 270);
    EXPECT_EQ(stage.SetOrientation(9), -1);

    // Scale (2, 2) at angle 0 maps areas both ways.
    QanEImageServerFilterRotateMirror scaled;
    ASSERT_EQ(scaled.SetScale(2.0, nullptr), 0);
    ASSERT_EQ(scaled.SetSrc(&src), 0);
    scaled.MapRectFromSrc(&r, QanZRect(0, 0, 10, 10), src.GetImageRect(), src.GetValidRect());
    EXPECT_EQ(r.right, 20);
    QanZRect back;
    scaled.MapRectToSrc(&back, r, src.GetImageRect(), src.GetValidRect());
    EXPECT_EQ(back.right, 10);
    EXPECT_EQ(back.bottom, 10);
    const double zero = 0.0;
    EXPECT_EQ(scaled.SetScale(1.0, &zero), -1);
    EXPECT_EQ(scaled.GetScaleY(), 2.0);
    // Without the bitmap resampler a scaled open fails rather than serving the
    // wrong size.
    int16_t result = 0;
    EXPECT_TRUE(ReadAll(scaled, scaled.GetImageRect(), &result).empty());
    EXPECT_NE(result, 0);
}

TEST(QanEImageServerFilterRotateMirror, AutomaticOrientationAndKeys)
{
    TestSource src(QanZRect(0, 0, 6, 4));
    QanEImageInfo info;
    info.SetOrientation(6);
    ASSERT_EQ(src.SetImageInfo(&info), 0);
    QanEImageServerFilterRotateMirror stage;
    ASSERT_EQ(stage.SetSrc(&src), 0);
    EXPECT_EQ(stage.GetEffectiveAngle(), 90);
    EXPECT_EQ(stage.GetImageRect().right, 4);
    ASSERT_NE(stage.GetImageInfo(), nullptr);
    EXPECT_EQ(stage.GetImageInfo()->GetOutputOrientation(), 6);

    QanZCacheManKey base;
    base.AddInt(1);
    src.SetCacheManKey(&base);
    QanZCacheManKey k1, k2;
    ASSERT_EQ(stage.GetCacheManKey(&k1, nullptr, nullptr), 0);
    stage.SetMirror(true);
    ASSERT_EQ(stage.GetCacheManKey(&k2, nullptr, nullptr), 0);
    EXPECT_NE(k1.GetValue(), k2.GetValue());
}

} // namespace
