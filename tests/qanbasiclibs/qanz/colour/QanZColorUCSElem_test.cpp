// Local UCS corrections: element preparation (geometry, falloff tables, repeat
// preparation), the one-element and the additive conversions.
#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <vector>

#include "qanbasiclibs/qanz/colour/QanZColorUCS.h"
#include "qanbasiclibs/qanz/colour/QanZColorUCSElem.h"

namespace {

using Elem = QanZColorUCS::QanZColorUCSElem;

const double kIdentity[3][3] = {{1, 0, 0}, {0, 1, 0}, {0, 0, 1}};
constexpr int32_t kWhiteL = 25600;
const QanZRect kImage(0, 0, 400, 300);

QanZObjContainer<QanZColorUCS> Converter()
{
    QanZObjContainer<QanZColorUCS> c;
    EXPECT_EQ(QanZColorUCS::GetCached(c, kIdentity, 65535, -1, -1, 256, 256), 0);
    return c;
}

std::vector<_QANZPIXEL48> Pixels(size_t n, uint32_t seed)
{
    std::mt19937 gen(seed);
    std::vector<_QANZPIXEL48> px(n);
    for (auto& p : px)
        p = {static_cast<uint16_t>(gen() % 60000 + 1000), static_cast<uint16_t>(gen() % 60000 + 1000),
             static_cast<uint16_t>(gen() % 60000 + 1000)};
    return px;
}

bool Same(const _QANZPIXEL48UCS& a, const _QANZPIXEL48UCS& b)
{
    return a.L == b.L && a.u == b.u && a.v == b.v;
}

QanZBuffer<const Elem*> List(std::initializer_list<const Elem*> elements)
{
    QanZBuffer<const Elem*> list;
    const Elem** p = list.Alloc(static_cast<int32_t>(elements.size()), true);
    for (const Elem* e : elements)
        *p++ = e;
    return list;
}

} // namespace

TEST(QanZColorUCSElem, EllipseGeometryAndRepeatPreparation)
{
    Elem round;
    round.m_Rect = QanZRect(100, 100, 200, 200);
    round.m_Rotation = 0.3;
    ASSERT_EQ(round.Prepare(kImage, kImage, kWhiteL), 0);
    EXPECT_EQ(round.m_HalfAxis1, 50);
    EXPECT_EQ(round.m_HalfAxis2, 50);
    EXPECT_EQ(round.m_RadiusLimit, 2500);
    EXPECT_EQ(round.m_RadialTable.GetCount(), 2502);

    Elem tall;
    tall.m_Rect = QanZRect(100, 50, 140, 250);
    ASSERT_EQ(tall.Prepare(kImage, kImage, kWhiteL), 0);
    EXPECT_EQ(tall.m_HalfAxis1, 100);
    EXPECT_EQ(tall.m_HalfAxis2, 20);
    // The settings keep their rotation, so a second preparation gives the same map.
    EXPECT_EQ(tall.m_Rotation, 0.0);
    const std::vector<int32_t> first(tall.m_Transform, tall.m_Transform + 6);
    ASSERT_EQ(tall.Prepare(kImage, kImage, kWhiteL), 0);
    EXPECT_EQ(std::vector<int32_t>(tall.m_Transform, tall.m_Transform + 6), first);
    // The long axis runs vertically: the top of the ellipse is on its rim.
    int64_t w = 0;
    const int32_t* m = tall.m_Transform;
    const int64_t xp = static_cast<int64_t>(m[0]) * 120 + static_cast<int64_t>(m[1]) * 51 + m[2];
    const int64_t yp = static_cast<int64_t>(m[3]) * 120 + static_cast<int64_t>(m[4]) * 51 + m[5];
    EXPECT_TRUE(tall.EllipseWeight(xp, yp, &w));
    EXPECT_LT(w, 1 << 20);
    EXPECT_GE(tall.m_ShapeBox.bottom, 250);
    EXPECT_LE(tall.m_ShapeBox.left, 118);

    Elem huge;
    huge.m_Rect = QanZRect(0, 0, 5000, 4000);
    ASSERT_EQ(huge.Prepare(QanZRect(0, 0, 5000, 4000), QanZRect(0, 0, 5000, 4000), kWhiteL), 0);
    EXPECT_EQ(huge.m_RadiusLimit, 1000 * 1000);
    EXPECT_EQ(huge.m_RadialTable.GetCount(), 1000002);
}

TEST(QanZColorUCSElem, FeatherProfiles)
{
    Elem e;
    e.m_Rect = QanZRect(0, 0, 200, 200);
    struct Case {
        int32_t feather;
        double at;      // fraction of the radius limit
        double weight;  // expected fraction of full
        double tolerance;
    } cases[] = {
        {50, 0.5, 0.5, 0.01}, {50, 0.0, 1.0, 0.001}, {0, 0.99, 1.0, 0.001},
        {100, 0.0, 0.5, 0.001}, {100, 0.5, 0.25, 0.01},
    };
    for (const Case& c : cases) {
        e.m_Feather = c.feather;
        ASSERT_EQ(e.Prepare(kImage, kImage, kWhiteL), 0) << c.feather;
        const int32_t i = static_cast<int32_t>(c.at * e.m_RadiusLimit);
        EXPECT_NEAR(e.m_RadialTable.GetData()[i] / 16777216.0, c.weight, c.tolerance) << c.feather << " " << c.at;
        // Nothing beyond the radius limit.
        int64_t w = 0;
        const int64_t rim = static_cast<int64_t>(std::ceil(std::sqrt(e.m_RadiusLimit + 1.0) * 65536));
        EXPECT_FALSE(e.EllipseWeight(rim, 0, &w));
    }
    for (int32_t bad : {-1, 101}) {
        e.m_Feather = bad;
        EXPECT_EQ(e.Prepare(kImage, kImage, kWhiteL), -1);
    }
    // A given profile replaces the feather's.
    QanZCnvPolyLine line;
    const _QANZVECTOR2 points[] = {{0, 1}, {1, 0}};
    ASSERT_EQ(line.SetPoints(points, 2, false), 0);
    e.m_Feather = 50;
    ASSERT_EQ(e.Prepare(kImage, kImage, kWhiteL, &line), 0);
    EXPECT_NEAR(e.m_RadialTable.GetData()[e.m_RadiusLimit / 4] / 16777216.0, 0.75, 0.001);
}

TEST(QanZColorUCSElem, BandAndBrushEdges)
{
    Elem band;
    band.m_Kind = Elem::kKindBand;
    band.m_Rect = QanZRect(0, 100, 400, 200);
    ASSERT_EQ(band.Prepare(kImage, kImage, kWhiteL), 0);
    EXPECT_GT(band.m_BandRatio, 0.0);
    EXPECT_EQ(band.m_RadialTable.GetCount(), band.m_RadiusLimit + 2);
    EXPECT_EQ(band.m_LengthTable.GetCount(), 2 * std::min(band.m_HalfAxis1, 1000));
    // Reads at the far end of the band box stay within the length table.
    int64_t w = -1;
    EXPECT_TRUE(band.BandWeight(static_cast<int64_t>(band.m_BandBox.right) << 16, 0, &w));
    EXPECT_GE(w, 0);

    // A rectangle of zero height leaves no room for the transition: still a table.
    Elem flat;
    flat.m_Kind = Elem::kKindBand;
    flat.m_Rect = QanZRect(0, 100, 400, 100);
    ASSERT_EQ(flat.Prepare(QanZRect(0, 0, 0, 0), kImage, kWhiteL), 0);
    EXPECT_EQ(flat.m_RadialTable.GetCount(), flat.m_RadiusLimit + 2);

    // A brush needs no profile; its box is clipped to the output.
    Elem brush;
    brush.m_Kind = Elem::kKindBrush;
    brush.m_Rect = QanZRect(350, 250, 450, 350);
    EXPECT_EQ(brush.Prepare(kImage, kImage, kWhiteL), 0);
    EXPECT_TRUE(brush.m_MaskBoxSet);
    EXPECT_EQ(brush.m_MaskBox.right, 400);
    EXPECT_EQ(brush.m_ShapeBox.bottom, 300);
    brush.m_Rect = QanZRect(500, 500, 600, 600);
    EXPECT_EQ(brush.Prepare(kImage, kImage, kWhiteL), 0);
    EXPECT_EQ(brush.m_ShapeBox.left, 0);
    EXPECT_EQ(brush.m_ShapeBox.right, 0);

    QanZBuffer2D<uint8_t> mask, back;
    QanZRect rect;
    EXPECT_EQ(brush.GetMask(&back, &rect), -1);
    ASSERT_EQ(mask.Alloc(2, 3, false), 0);
    mask.GetRow(1)[2] = 77;
    ASSERT_EQ(brush.SetMask(mask, QanZRect(5, 6, 8, 8)), 0);
    ASSERT_EQ(brush.GetMask(&back, &rect), 0);
    EXPECT_EQ(back.GetRow(1)[2], 77);
    EXPECT_EQ(rect.left, 5);
}

TEST(QanZColorUCSElem, AssignmentCopiesSettingsOnly)
{
    Elem a, b;
    a.m_Kind = Elem::kKindBand;
    a.m_RedGain = 1.5;
    a.m_Rect = QanZRect(1, 2, 3, 4);
    a.m_HueRangeOn = true;
    a.m_HueRangeWidth = 30;
    a.m_GainR = 1;
    QanZPCParam::QanZPCParam4BrushStroke stroke;
    stroke.m_Size = 9;
    a.m_BrushStrokes.AddTail(stroke);
    b = a;
    ASSERT_EQ(b.m_BrushStrokes.GetCount(), 1);
    EXPECT_EQ(b.m_BrushStrokes.GetAt(0)->m_Size, 9);
    EXPECT_EQ(b.m_Kind, Elem::kKindBand);
    EXPECT_EQ(b.m_RedGain, 1.5);
    EXPECT_EQ(b.m_Rect.bottom, 4);
    EXPECT_TRUE(b.m_HueRangeOn);
    EXPECT_EQ(b.m_HueRangeWidth, 30);
    EXPECT_EQ(b.m_GainR, 65536);
}

TEST(QanZColorUCSAdjust, AdditiveConversion)
{
    const auto ucs = Converter();
    const QanZColorUCS& c = *ucs.Get();
    const auto px = Pixels(64, 7);
    std::vector<_QANZPIXEL48UCS> plain(px.size()), out(px.size());
    ASSERT_EQ(c.BGR48ToUCS48(px.data(), plain.data(), 64), 0);

    // No element: the plain conversion.
    ASSERT_EQ(c.ConvertHS2AddParam(px.data(), out.data(), 64, QanZBuffer<const Elem*>(), 0, 0), 0);
    for (size_t i = 0; i < px.size(); ++i)
        EXPECT_TRUE(Same(out[i], plain[i]));

    // An element far away: plain; inverted: full weight 16711680, so a red gain
    // of 2 sums to 130816.
    Elem far;
    far.m_Rect = QanZRect(1000, 1000, 1100, 1100);
    far.m_RedGain = 2.0;
    ASSERT_EQ(far.Prepare(kImage, kImage, kWhiteL), 0);
    ASSERT_EQ(c.ConvertHS2AddParam(px.data(), out.data(), 64, List({&far}), 0, 10), 0);
    for (size_t i = 0; i < px.size(); ++i)
        EXPECT_TRUE(Same(out[i], plain[i]));
    far.m_Inverted = true;
    ASSERT_EQ(far.Prepare(kImage, kImage, kWhiteL), 0);
    ASSERT_EQ(c.ConvertHS2AddParam(px.data(), out.data(), 64, List({&far}), 0, 10), 0);
    for (size_t i = 0; i < px.size(); ++i) {
        _QANZPIXEL48UCS expected;
        c.ForwardPixel(std::min<int64_t>((px[i].R * 130816LL) >> 16, 65535), px[i].G, px[i].B, expected);
        EXPECT_TRUE(Same(out[i], expected)) << i;
    }

    // Hue sums wrap: -5 degrees reads entry 3550.
    Elem hue;
    hue.m_Rect = QanZRect(0, 0, 400, 300);
    hue.m_Hue = -5.0 * M_PI / 180.0;
    hue.m_Inverted = true; // inside: weight 0, inverted to full
    hue.m_Feather = 0;
    ASSERT_EQ(hue.Prepare(kImage, kImage, kWhiteL), 0);
    hue.m_RadialTable.GetData()[0] = 0;
    hue.m_RadialTable.GetData()[1] = 0;
    ASSERT_EQ(c.ConvertHS2AddParam(px.data(), out.data(), 1, List({&hue}), 200, 150), 0);
    const int64_t cs = QanZColorUCS::GetCosTable()[3550], sn = QanZColorUCS::GetSinTable()[3550];
    const int64_t eu = std::clamp<int64_t>((cs * plain[0].u + sn * plain[0].v) >> 16, -32768, 32767);
    const int64_t ev = std::clamp<int64_t>((-sn * plain[0].u + cs * plain[0].v) >> 16, -32768, 32767);
    EXPECT_EQ(out[0].u, eu);
    EXPECT_EQ(out[0].v, ev);
    EXPECT_EQ(out[0].L, plain[0].L);
}

TEST(QanZColorUCSAdjust, HueRangeAcrossPi)
{
    const auto ucs = Converter();
    const QanZColorUCS& c = *ucs.Get();
    // A hue range centred at 175 degrees, 20 wide, reaches past pi to -175.
    Elem e;
    e.m_Rect = QanZRect(0, 0, 400, 300);
    e.m_Feather = 0;
    e.m_LightnessGain = 0.5;
    e.m_HueRangeOn = true;
    e.m_HueRangeCenter = 175;
    e.m_HueRangeWidth = 20;
    ASSERT_EQ(e.Prepare(kImage, kImage, kWhiteL), 0);
    // Find pixels whose plain chroma lies just above -pi and far from the range.
    std::vector<_QANZPIXEL48> px;
    std::vector<double> angles;
    for (const auto& p : Pixels(4000, 3)) {
        _QANZPIXEL48UCS u;
        c.ForwardPixel(p.R, p.G, p.B, u);
        const double a = std::atan2(u.v, u.u) * 180 / M_PI;
        if ((a > -179 && a < -178) || (a > 0 && a < 10)) {
            px.push_back(p);
            angles.push_back(a);
        }
    }
    ASSERT_GT(px.size(), 2u);
    std::vector<_QANZPIXEL48UCS> plain(px.size()), out(px.size());
    c.BGR48ToUCS48(px.data(), plain.data(), static_cast<int32_t>(px.size()));
    ASSERT_EQ(c.ConvertHS2AddParam(px.data(), out.data(), static_cast<int32_t>(px.size()), List({&e}), 200, 150), 0);
    for (size_t i = 0; i < px.size(); ++i) {
        if (angles[i] < 0)
            EXPECT_LT(out[i].L, plain[i].L) << angles[i];
        else
            EXPECT_EQ(out[i].L, plain[i].L) << angles[i];
    }
}

TEST(QanZColorUCSAdjust, OneElementConversion)
{
    const auto ucs = Converter();
    const QanZColorUCS& c = *ucs.Get();
    Elem e;
    e.m_Rect = QanZRect(0, 0, 200, 200);
    e.m_BlueGain = 0.5;
    e.m_Saturation = 1.5;
    ASSERT_EQ(e.Prepare(kImage, kImage, kWhiteL), 0);
    const int32_t n = 300;
    const auto px = Pixels(n, 11);
    std::vector<_QANZPIXEL48UCS> plain(n), out(n);
    std::vector<int32_t> dist(n), weight(n);
    c.BGR48ToUCS48(px.data(), plain.data(), n);

    EXPECT_EQ(c.BGR48ToUCS48WithElem(px.data(), out.data(), n, nullptr, 0, 100, true, dist.data(), weight.data()), -1);
    // Without convert-all, pixels of weight 0 keep what the destination held.
    std::vector<_QANZPIXEL48UCS> marked(n, _QANZPIXEL48UCS{1, 2, 3});
    ASSERT_EQ(c.BGR48ToUCS48WithElem(px.data(), marked.data(), n, &e, 0, 100, false, dist.data(), weight.data()), 0);
    ASSERT_EQ(c.BGR48ToUCS48WithElem(px.data(), out.data(), n, &e, 0, 100, true, dist.data(), weight.data()), 0);
    EXPECT_EQ(weight[100], 256);
    EXPECT_EQ(dist[100], 0);
    EXPECT_EQ(weight[299], 0);
    for (int32_t i = 0; i < n; ++i) {
        if (weight[i] == 0) {
            EXPECT_TRUE(Same(out[i], plain[i])) << i;
            EXPECT_TRUE(Same(marked[i], _QANZPIXEL48UCS{1, 2, 3})) << i;
        } else {
            EXPECT_TRUE(Same(out[i], marked[i])) << i;
        }
    }
    _QANZPIXEL48UCS adjusted;
    c.ForwardPixel(px[100].R, px[100].G, (px[100].B * int64_t{32768}) >> 16, adjusted);
    EXPECT_EQ(out[100].L, adjusted.L);
    EXPECT_EQ(out[100].u, std::clamp<int64_t>((98304LL * adjusted.u) >> 16, -32768, 32767));

    // The additive path agrees at full weight up to its 255/256 scale.
    std::vector<_QANZPIXEL48UCS> added(n);
    ASSERT_EQ(c.ConvertHS2AddParam(px.data(), added.data(), n, List({&e}), 0, 100), 0);
    EXPECT_NEAR(added[100].L, out[100].L, 1);
    EXPECT_NEAR(added[100].u, out[100].u, std::abs(out[100].u) / 200 + 2);
}

TEST(QanZColorUCSAdjust, LightnessCurveAndBrushMask)
{
    const auto ucs = Converter();
    const QanZColorUCS& c = *ucs.Get();
    Elem brush;
    brush.m_Kind = Elem::kKindBrush;
    brush.m_Rect = QanZRect(10, 10, 14, 11);
    brush.m_ContrastPower = 2.0;
    ASSERT_EQ(brush.Prepare(kImage, kImage, kWhiteL), 0);
    EXPECT_TRUE(brush.m_HasLightnessCurve);
    EXPECT_EQ(brush.m_LightnessTable.GetCount(), kWhiteL + 1);
    QanZBuffer2D<uint8_t> mask;
    ASSERT_EQ(mask.Alloc(1, 4, false), 0);
    const uint8_t bytes[] = {0, 255, 128, 0};
    std::copy(bytes, bytes + 4, mask.GetRow(0));
    ASSERT_EQ(brush.SetMask(mask, QanZRect(10, 10, 14, 11)), 0);

    std::vector<_QANZPIXEL48> px(6, _QANZPIXEL48{9000, 9000, 9000});
    std::vector<_QANZPIXEL48UCS> plain(6), out(6);
    c.BGR48ToUCS48(px.data(), plain.data(), 6);
    ASSERT_EQ(c.ConvertHS2AddParam(px.data(), out.data(), 6, List({&brush}), 9, 10), 0);
    EXPECT_TRUE(Same(out[0], plain[0]));
    EXPECT_TRUE(Same(out[1], plain[1]));
    EXPECT_TRUE(Same(out[4], plain[4]));
    // The S-curve darkens below its pivot, the full stroke more than the half one.
    EXPECT_LT(out[2].L, out[3].L);
    EXPECT_LT(out[3].L, plain[3].L);
}
