#include "qanbasiclibs/qanz/colour/QanZColorNonlinear.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "qanbasiclibs/qanz/core/QanZCacheManKey.h"
#include "qanbasiclibs/qany/storage/QanZIniFileIO.h"
#include "qanbasiclibs/qany/storage/QanZStorageMemory.h"

namespace {

QanZCnvPolyLine Curve(const std::vector<_QANZVECTOR2>& points)
{
    QanZCnvPolyLine c;
    EXPECT_EQ(c.SetPoints(points.data(), static_cast<int32_t>(points.size()), true), 0);
    return c;
}

// Curves that visibly differ per channel: y = x², y = √x-like, y = 2x.
QanZColorNonlinear ThreeCurveSet()
{
    QanZColorNonlinear set;
    set.CnvB = Curve({{0, 0}, {0.5, 0.25}, {1, 1}});
    set.CnvG = Curve({{0, 0}, {0.25, 0.5}, {1, 1}});
    set.CnvR = Curve({{0, 0}, {1, 2}});
    return set;
}

std::string ValueOf(QanZIniFileIOSection& section, const char* key)
{
    QanZString value;
    if (section.FindKey(key, &value, nullptr) != 0)
        return "<missing>";
    return value.GetText();
}

void Put(QanZIniFileIOSection& section, const char* key, const char* value)
{
    ASSERT_EQ(section.SetValue(key, value, -1, true, QanZIniFileIOSection::kCodePageNone), 0) << key;
}

} // namespace

TEST(QanZColorNonlinear, ConvertDividesByTheExposureRunsTheCurveAndMultipliesBack)
{
    struct Case {
        const char* name;
        double iso, pointMax, wbr, wbb, brightness;
        double in[3];
        double out[3];
    };
    // s = ISO / 100 · brightness · full scale. Blue: x = in / (s·WBB), y = x²,
    // out = y·s·WBB. Green: x = in / s through the root-like curve. Red: x = in /
    // (s·WBR), y = 2x, out = 2·in.
    const Case cases[] = {
        {"unit exposure", 100, 1, 1, 1, 1, {0.5, 0.25, 0.3}, {0.25, 0.5, 0.6}},
        {"full scale 200", 100, 200, 1, 1, 1, {100, 50, 60}, {50, 100, 120}},
        // s = 2 · 0.5 · 100 = 100; blue x = 50 / (100·2) = 0.25 → 0.125 (linear
        // between (0,0) and (0.5,0.25)) → 0.125·200 = 25.
        {"iso, brightness and blue gain", 200, 100, 1, 2, 0.5, {50, 25, 10}, {25, 50, 20}},
        // Red with gain 4: x = 40 / (100·4) = 0.1 → 0.2 → 0.2·400 = 80.
        {"red gain", 100, 100, 4, 1, 1, {0, 0, 40}, {0, 0, 80}},
    };
    for (const Case& k : cases) {
        QanZColorNonlinear set = ThreeCurveSet();
        set.ISOASA = k.iso;
        set.PointxMax = k.pointMax;
        set.WBR = k.wbr;
        set.WBB = k.wbb;
        set.Brightness = k.brightness;
        double out[3];
        EXPECT_EQ(set.Convert(k.in, out), out) << k.name;
        for (int c = 0; c < 3; ++c)
            EXPECT_NEAR(out[c], k.out[c], 1e-12) << k.name << " channel " << c;
        // In place gives the same.
        double inPlace[3] = {k.in[0], k.in[1], k.in[2]};
        set.Convert(inPlace, inPlace);
        for (int c = 0; c < 3; ++c)
            EXPECT_DOUBLE_EQ(inPlace[c], out[c]) << k.name;
    }
}

TEST(QanZColorNonlinear, CurvesOfFewerThanTwoPointsLeaveTheirChannel)
{
    QanZColorNonlinear set;
    const double in[3] = {123.5, 7, 65535};
    double out[3];
    set.Convert(in, out);
    for (int c = 0; c < 3; ++c)
        EXPECT_DOUBLE_EQ(out[c], in[c]);
    set.CnvG = Curve({{0, 0}, {1, 0.5}});
    set.Convert(in, out);
    EXPECT_DOUBLE_EQ(out[0], in[0]);
    EXPECT_DOUBLE_EQ(out[1], in[1] * 0.5);
    EXPECT_DOUBLE_EQ(out[2], in[2]);
}

TEST(QanZColorNonlinear, SetCurvesPutsTheLargestXOnTheDiagonal)
{
    QanZColorNonlinear set;
    const _QANZVECTOR2 green[] = {{0, 0}, {32768, 8192}, {65535, 32768}};
    // Unsorted, largest x in the middle.
    const _QANZVECTOR2 blue[] = {{0, 0}, {65535, 16384}, {16384, 8192}};
    const _QANZVECTOR2 red[] = {{0, 0}, {65535, 65535}};
    ASSERT_EQ(set.SetCurves(blue, 3, green, 3, red, 2), 0);
    ASSERT_EQ(set.CnvG.GetCount(), 3);
    EXPECT_DOUBLE_EQ(set.CnvG.GetPoints()[1].x, 32768.0 / 65535.0);
    EXPECT_DOUBLE_EQ(set.CnvG.GetPoints()[1].y, 0.25);
    EXPECT_DOUBLE_EQ(set.CnvG.GetPoints()[2].x, 1.0);
    EXPECT_DOUBLE_EQ(set.CnvG.GetPoints()[2].y, 1.0);
    // Blue sorted by x; (16384, 8192) → (0.25, 8192 / 16384 · 65535 / 65535 = 0.5).
    ASSERT_EQ(set.CnvB.GetCount(), 3);
    EXPECT_DOUBLE_EQ(set.CnvB.GetPoints()[1].x, 16384.0 / 65535.0);
    EXPECT_DOUBLE_EQ(set.CnvB.GetPoints()[1].y, 0.5);
    EXPECT_DOUBLE_EQ(set.CnvB.GetPoints()[2].y, 1.0);

    // Channel factors: blue 100 / ISO / WBB / brightness, red 100 / ISO / WBR /
    // brightness.
    QanZColorNonlinear scaled;
    scaled.ISOASA = 200;
    scaled.WBR = 2;
    scaled.WBB = 4;
    scaled.Brightness = 0.5;
    scaled.PointxMax = 100;
    const _QANZVECTOR2 line[] = {{0, 0}, {100, 50}};
    ASSERT_EQ(scaled.SetCurves(line, 2, line, 2, line, 2), 0);
    EXPECT_DOUBLE_EQ(scaled.CnvB.GetPoints()[1].x, 0.25);
    EXPECT_DOUBLE_EQ(scaled.CnvB.GetPoints()[1].y, 0.25);
    EXPECT_DOUBLE_EQ(scaled.CnvG.GetPoints()[1].x, 1.0);
    EXPECT_DOUBLE_EQ(scaled.CnvR.GetPoints()[1].x, 0.5);
    // Converting the recorded largest input gives it back.
    const double in[3] = {100, 100, 100};
    double out[3];
    scaled.Convert(in, out);
    for (int c = 0; c < 3; ++c)
        EXPECT_NEAR(out[c], 100.0, 1e-12);
}

TEST(QanZColorNonlinear, SetCurvesFailures)
{
    const _QANZVECTOR2 two[] = {{0, 0}, {1, 1}};
    const _QANZVECTOR2 one[] = {{1, 1}};
    QanZColorNonlinear set = ThreeCurveSet();
    // A count of 0 changes nothing.
    EXPECT_EQ(set.SetCurves(two, 2, two, 0, two, 2), -1);
    EXPECT_EQ(set.CnvB.GetCount(), 3);
    // A one-point red list: blue and green are set before it fails.
    EXPECT_EQ(set.SetCurves(two, 2, two, 2, one, 1), -1);
    EXPECT_EQ(set.CnvB.GetCount(), 2);
    EXPECT_EQ(set.CnvG.GetCount(), 2);
    EXPECT_EQ(set.CnvR.GetCount(), 2);
    EXPECT_DOUBLE_EQ(set.CnvR.GetPoints()[1].y, 2.0);
}

TEST(QanZColorNonlinear, ComposeAppliesTheSecondSetAfterTheFirst)
{
    QanZColorNonlinear first = ThreeCurveSet();
    first.ISOASA = 400;
    QanZColorNonlinear second;
    second.CnvB = Curve({{0, 0}, {1, 0.5}});
    second.ISOASA = 50;
    QanZColorNonlinear out;
    EXPECT_EQ(first.Compose(&out, second), &out);
    EXPECT_EQ(out.ISOASA, 400);
    // Blue: x² then halved; green and red: the first set's curve alone.
    EXPECT_NEAR(out.CnvB.Calc(0.5), 0.125, 1e-12);
    EXPECT_NEAR(out.CnvG.Calc(0.25), 0.5, 1e-12);
    EXPECT_NEAR(out.CnvR.Calc(0.3), 0.6, 1e-12);

    // With itself: each curve twice, into the set itself.
    QanZColorNonlinear self = ThreeCurveSet();
    self.Compose(&self, self);
    // Blue 0.5 → 0.25 → 0.125 (on the first linear piece).
    EXPECT_NEAR(self.CnvB.Calc(0.5), 0.125, 1e-12);
    EXPECT_NEAR(self.CnvR.Calc(0.1), 0.4, 1e-12);
}

TEST(QanZColorNonlinear, CopyAndIsEqual)
{
    const QanZColorNonlinear set = ThreeCurveSet();
    QanZColorNonlinear copy(set);
    EXPECT_TRUE(copy.IsEqual(set));
    EXPECT_EQ(copy.CnvB.GetCacheManKey(), set.CnvB.GetCacheManKey());
    copy.Brightness = 2;
    EXPECT_FALSE(copy.IsEqual(set));
    copy = set;
    copy.WBB = NAN;
    EXPECT_FALSE(copy.IsEqual(copy));
    copy = set;
    copy.CnvG = Curve({{0, 0}, {1, 1}});
    EXPECT_FALSE(copy.IsEqual(set));
    copy.ResetCurves();
    EXPECT_EQ(copy.CnvB.GetCount() + copy.CnvG.GetCount() + copy.CnvR.GetCount(), 0);
    EXPECT_EQ(copy.ISOASA, 100);
}

TEST(QanZColorNonlinear, IniWriteOfADefaultSetAndItsRefusedReadBack)
{
    QanZIniFileIOSection section;
    const QanZColorNonlinear fresh;
    ASSERT_EQ(fresh.Write(&section, "BeforeNonLinear"), 0);
    EXPECT_EQ(ValueOf(section, "BeforeNonLinear_Env"), "100,65535,1,1,1");
    EXPECT_EQ(ValueOf(section, "BeforeNonLinear_CnvB"), "0");
    EXPECT_EQ(ValueOf(section, "BeforeNonLinear_CnvG"), "0");
    EXPECT_EQ(ValueOf(section, "BeforeNonLinear_CnvR"), "0");
    EXPECT_EQ(ValueOf(section, "BeforeNonLinear_NumB"), "<missing>");
    EXPECT_EQ(section.GetCount(), 4);

    QanZColorNonlinear set = ThreeCurveSet();
    set.ISOASA = 800;
    EXPECT_EQ(set.Read(&section, "BeforeNonLinear"), -1);
    EXPECT_TRUE(set.IsEqual([] {
        QanZColorNonlinear s = ThreeCurveSet();
        s.ISOASA = 800;
        return s;
    }()));
}

TEST(QanZColorNonlinear, IniRoundTrip)
{
    QanZColorNonlinear set = ThreeCurveSet();
    set.ISOASA = 1600;
    set.PointxMax = 4095;
    set.WBR = 2.0625;
    set.WBB = 1.4999999999999;
    set.Brightness = 0.75;
    QanZIniFileIOSection section;
    ASSERT_EQ(set.Write(&section, "P"), 0);
    EXPECT_EQ(ValueOf(section, "P_CnvB"), "3");
    EXPECT_EQ(ValueOf(section, "P_NumB"), "0,0,0.5,0.25,1,1");
    QanZColorNonlinear back;
    ASSERT_EQ(back.Read(&section, "P"), 0);
    EXPECT_TRUE(back.IsEqual(set));
}

TEST(QanZColorNonlinear, IniReadIsAllOrNothing)
{
    struct Case {
        const char* name;
        const char* env;
        const char* redPoints;
        const char* redCount;
        int16_t status;
    };
    const Case cases[] = {
        {"complete", "200,4095,2,3,0.5", "0,0,1,1", "2", 0},
        {"six env values: first five taken", "200,4095,2,3,0.5,9", "0,0,1,1", "2", 0},
        {"four env values", "200,4095,2,3", "0,0,1,1", "2", -1},
        {"env missing", nullptr, "0,0,1,1", "2", -1},
        {"red points one value short", "200,4095,2,3,0.5", "0,0,1", "2", -1},
        {"red count 1", "200,4095,2,3,0.5", "0,0", "1", -1},
        {"red count beyond the cap", "200,4095,2,3,0.5", "0,0,1,1", "40000", -1},
        {"zero ISO", "0,4095,2,3,0.5", "0,0,1,1", "2", -1},
        {"negative full scale", "200,-1,2,3,0.5", "0,0,1,1", "2", -1},
    };
    for (const Case& k : cases) {
        QanZIniFileIOSection section;
        if (k.env)
            Put(section, "X_Env", k.env);
        Put(section, "X_CnvB", "2");
        Put(section, "X_NumB", "0,0,1,0.5");
        Put(section, "X_CnvG", "3");
        Put(section, "X_NumG", "0,0,0.5,0.75,1,1");
        Put(section, "X_CnvR", k.redCount);
        Put(section, "X_NumR", k.redPoints);
        const QanZColorNonlinear before = ThreeCurveSet();
        QanZColorNonlinear set = before;
        ASSERT_EQ(set.Read(&section, "X"), k.status) << k.name;
        if (k.status != 0) {
            EXPECT_TRUE(set.IsEqual(before)) << k.name;
            continue;
        }
        EXPECT_EQ(set.ISOASA, 200) << k.name;
        EXPECT_EQ(set.PointxMax, 4095) << k.name;
        EXPECT_EQ(set.WBR, 2) << k.name;
        EXPECT_EQ(set.WBB, 3) << k.name;
        EXPECT_EQ(set.Brightness, 0.5) << k.name;
        EXPECT_EQ(set.CnvB.GetCount(), 2) << k.name;
        EXPECT_EQ(set.CnvG.GetCount(), 3) << k.name;
        EXPECT_DOUBLE_EQ(set.CnvG.Calc(0.5), 0.75) << k.name;
    }
}

TEST(QanZColorNonlinear, TextBlocksRedGreenBlue)
{
    const QanZColorNonlinear set = ThreeCurveSet();
    QanZStorageMemoryWrite storage;
    ASSERT_EQ(set.WriteText(&storage), 0);
    const std::string text(reinterpret_cast<const char*>(storage.GetBuffer()), static_cast<size_t>(storage.GetSize()));
    EXPECT_EQ(text, "NonLinearR=\t2\r\n0.000000\t0.000000\r\n1.000000\t2.000000\r\n"
                    "NonLinearG=\t3\r\n0.000000\t0.000000\r\n0.250000\t0.500000\r\n1.000000\t1.000000\r\n"
                    "NonLinearB=\t3\r\n0.000000\t0.000000\r\n0.500000\t0.250000\r\n1.000000\t1.000000\r\n");
    storage.Seek(0, QanZStorage::kSeekBegin);
    QanZColorNonlinear back;
    back.ISOASA = 3200;
    ASSERT_EQ(back.ReadText(&storage), 0);
    EXPECT_TRUE(QanZCnvPolyLine::IsEqual(back.CnvR, set.CnvR));
    EXPECT_TRUE(QanZCnvPolyLine::IsEqual(back.CnvG, set.CnvG));
    EXPECT_TRUE(QanZCnvPolyLine::IsEqual(back.CnvB, set.CnvB));
    EXPECT_EQ(back.ISOASA, 3200);

    // Blocks in the wrong order stop at the first mismatch.
    QanZStorageMemoryWrite swapped;
    ASSERT_EQ(set.CnvG.WriteText(&swapped, "NonLinearG="), 0);
    swapped.Seek(0, QanZStorage::kSeekBegin);
    EXPECT_EQ(back.ReadText(&swapped), -1);
}

TEST(QanZColorNonlinear, Dump)
{
    QanZColorNonlinear set;
    set.CnvG = Curve({{0, 0}, {1, 0.5}});
    EXPECT_STREQ(set.Dump().GetText(), "[QanZColorNonlinear]\n ISOASA=   100 PointxMax=65535 WBR=1.000000 "
                                       "WBB=1.000000 Brightness=1.000000\n CnvB=\n CnvG=\n\t 0)\t0.000000\t0.000000\n"
                                       "\t 1)\t1.000000\t0.500000\n CnvR=\n");
    EXPECT_EQ(std::string(set.Dump("Pre").GetText()).rfind("[Pre]\n", 0), 0u);
}

TEST(QanZCacheManKey, AddNonlinearKeysTheCurvesOnly)
{
    QanZColorNonlinear set;
    QanZCacheManKey empty;
    empty.AddNonlinear(set);
    EXPECT_EQ(empty.GetValue(), 0u);
    // One-point curves count as none.
    const _QANZVECTOR2 dot[] = {{0.5, 0.5}};
    set.CnvB.SetPoints(dot, 0, false);
    QanZCacheManKey still;
    still.AddNonlinear(set);
    EXPECT_EQ(still.GetValue(), 0u);

    const QanZColorNonlinear curves = ThreeCurveSet();
    QanZCacheManKey key;
    key.AddNonlinear(curves);
    QanZCacheManKey byHand;
    byHand.AddKeyOf(curves.CnvR);
    byHand.AddKeyOf(curves.CnvG);
    byHand.AddKeyOf(curves.CnvB);
    EXPECT_EQ(key, byHand);
    EXPECT_NE(key.GetValue(), 0u);

    // The exposure values do not enter; a curve does.
    QanZColorNonlinear other = curves;
    other.ISOASA = 3200;
    other.Brightness = 4;
    QanZCacheManKey same;
    same.AddNonlinear(other);
    EXPECT_EQ(same, key);
    other.CnvG = Curve({{0, 0}, {1, 0.9}});
    QanZCacheManKey changed;
    changed.AddNonlinear(other);
    EXPECT_NE(changed, key);
}
