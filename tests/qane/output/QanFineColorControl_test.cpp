#include "qane/output/QanFineColorControl.h"

#include <gtest/gtest.h>

#include <cmath>

namespace {

class Control : public QanFineColorControl {
public:
    QanZRect GetDrawRect() override { return QanZRect(0, 0, 140, 140); }
};

int64_t Pack(int32_t x, int32_t y)
{
    return static_cast<int64_t>(static_cast<uint64_t>(static_cast<uint32_t>(y)) << 32 | static_cast<uint32_t>(x));
}

_QANZVECTOR3 Polar(double degrees, double chroma, double l = 50.0)
{
    const double r = degrees * 3.14159265358979323846 / 180.0;
    return {chroma * std::cos(r), chroma * std::sin(r), l};
}

TEST(QanFineColorControl, PlaneAndPixelMapBothWays)
{
    Control c;
    QanZPoint p = c.PlaneToPixel(0, 0);
    EXPECT_EQ(p.x, 70);
    EXPECT_EQ(p.y, 70);
    p = c.PlaneToPixel(70, 70);
    EXPECT_EQ(p.x, 140);
    EXPECT_EQ(p.y, 0);
    const _QANZVECTOR3 back = c.PixelToPlane(Pack(140, 0), 3.0);
    EXPECT_DOUBLE_EQ(back.x, 70.0);
    EXPECT_DOUBLE_EQ(back.y, 70.0);
    EXPECT_DOUBLE_EQ(back.z, 3.0);
    EXPECT_DOUBLE_EQ(QanFineColorControl::AngleDiff(-M_PI, 0), M_PI);
    EXPECT_DOUBLE_EQ(QanFineColorControl::AngleDiff(M_PI, 0), M_PI);
    EXPECT_EQ(QanFineColorControl::AngleOf(0, 0), 0.0);
}

TEST(QanFineColorControl, HandlesSectorsAndAdjustments)
{
    Control c;
    c.m_SrcPoints = {Polar(0, 20), {0, 0, 50}};
    c.m_DstPoints = c.m_SrcPoints;
    int32_t index = -1;
    // Handle of destination 0 at pixel (90, 70); the square is half-open.
    EXPECT_TRUE(c.FindDstHandle(Pack(92, 70), &index));
    EXPECT_EQ(index, 0);
    EXPECT_FALSE(c.FindDstHandle(Pack(93, 70), &index));
    index = -1;
    EXPECT_TRUE(c.FindSrcNear(Pack(90, 70), &index));
    EXPECT_EQ(index, 0);
    EXPECT_FALSE(c.FindSrcNear(Pack(70, 70), &index)) << "a source at the origin has no chroma ratio";

    double hue, chroma, light;
    EXPECT_EQ(c.GetAdjustment(Polar(20, 32), &hue, &chroma, &light), 0);
    EXPECT_NEAR(hue, 20.0, 1e-9);
    EXPECT_NEAR(chroma, 0.6, 1e-9);
    EXPECT_EQ(c.GetAdjustment(Polar(20.1, 20), &hue, &chroma, &light), -1);
    EXPECT_NEAR(hue, 20.1, 1e-9);
    EXPECT_EQ(c.GetAdjustment(Polar(0, 20), &hue, nullptr, &light), -1);

    EXPECT_FALSE(c.IsModified());
    c.m_DstPoints[0] = Polar(10, 20);
    EXPECT_TRUE(c.IsModified());
    EXPECT_EQ(c.ResetDstPoint(0), 0);
    EXPECT_FALSE(c.IsModified());
    EXPECT_EQ(c.ResetDstPoint(2), -1);

    const QanZRect sector = c.GetSectorRect(0);
    EXPECT_LT(sector.left, 70 + 8);
    EXPECT_GT(sector.right, 70 + 32);
    c.m_nSelected = 5;
    const QanZRect none = c.GetSectorRect(-1);
    EXPECT_EQ(none.right, 0);
    EXPECT_FALSE(c.IsSelectionValid());
}

TEST(QanFineColorControl, VectorHelpers)
{
    const _QANZVECTOR3 r = QanFineColorControl::RotateScaleDeg(Polar(10, 10, 7), 80, 1.0);
    EXPECT_NEAR(r.x, 0.0, 1e-9);
    EXPECT_NEAR(r.y, 20.0, 1e-9);
    EXPECT_EQ(r.z, 7);
    const _QANZVECTOR2 b = QanFineColorControl::BlendPolar({10, 0}, 1, {0, 10}, 1);
    EXPECT_NEAR(QanFineColorControl::AngleOfDeg(b.x, b.y), 45.0, 1e-9);
    EXPECT_TRUE(QanFineColorControl::IsWithin20(20.0 + 1e-10));
    EXPECT_FALSE(QanFineColorControl::IsWithin20(20.001));
    // Destination 1 lies between source 0 and its destination: it is turned.
    Control c;
    std::vector<_QANZVECTOR3> src = {Polar(0, 20), Polar(30, 20)};
    std::vector<_QANZVECTOR3> dst = {Polar(60, 20), Polar(30, 20)};
    std::vector<_QANZVECTOR3> out;
    ASSERT_EQ(c.AvoidCrossing(src, dst, &out), 0);
    EXPECT_NEAR(QanFineColorControl::AngleOfDeg(out[1].x, out[1].y), 63.0, 1e-6);
    EXPECT_NEAR(QanFineColorControl::ChromaOf(out[1].x, out[1].y), 20.0, 1e-9);
    EXPECT_EQ(c.AvoidCrossing(src, {}, &out), -1);
}

} // namespace
