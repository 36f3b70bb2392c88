// Dynamic defaults per camera: the variants on tables of cameras and ISOs, the
// rule catalogue of the newer generation, the legacy path, the entry's lens and
// failure steps, and the fit of a set to a shot.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "qang/engine/QanG.h"
#include "qang/param/QanGDevelopParam.h"

namespace {

using TD = QanGDPTypeDefine;

QanGDevelopParamAppendix Appendix(const char* camera, double iso)
{
    QanGDevelopParamAppendix a;
    a.SetCameraName(camera);
    a.SetISO(iso);
    return a;
}

QanGShotInfo ShotInfo(int32_t width = 6000, int32_t height = 4000, double gain = 1.0)
{
    QanGShotInfo s;
    s.ValidRect = QanZRect(0, 0, width, height);
    s.bDRFactor = true;
    s.DRFactor = gain;
    return s;
}

QanGDevelopParam SensorSet(double w = 23.5, double h = 15.6)
{
    QanGDevelopParam set;
    set.m_bRaw = true;
    set.m_SensorSize[0] = w;
    set.m_SensorSize[1] = h;
    return set;
}

struct Values {
    int32_t rawNR, lpf, sharp, band, demosaic;
};

struct VariantCase {
    std::string name;
    const char* camera;
    double iso;
    double gain;
    bool sensor;
    Values expected;
    double edr;
};

void Expect(const QanGDPDA& da, const QanGDPSharp& sharp, const Values& v, const std::string& name)
{
    EXPECT_EQ(da.RawNRLevel, v.rawNR) << name;
    EXPECT_EQ(da.LPFLevel, v.lpf) << name;
    EXPECT_EQ(sharp.SharpFactor, v.sharp) << name;
    EXPECT_EQ(da.BandNRLevel, v.band) << name;
    EXPECT_EQ(da.DemosaicPrecision, v.demosaic) << name;
}

TEST(QanGDynamicDefault, VariantsByCameraAndISO)
{
    const QanGDPDA da0;
    const QanGDPSharp sharp0;
    const Values unchanged{da0.RawNRLevel, da0.LPFLevel, sharp0.SharpFactor, da0.BandNRLevel, da0.DemosaicPrecision};
    const std::vector<VariantCase> cases = {
        {"others, worked example", "ANY", 1600, 1.0, true, {82, 104, 806, 0, 492}, 0},
        {"others below the first key", "ANY", 100, 1.0, true, {0, 51, 1024, 0, 850}, 0},
        {"others above the last key", "ANY", 51200, 1.0, true, {160, 230, 287, 0, 0}, 0},
        {"others without sensor data", "ANY", 1600, 2.0, false, unchanged, 100},
        {"gain 1.05 expands nothing", "ANY", 200, 1.05, true, {6, 51, 1024, 0, 845}, 0},
        {"gain 1.08", "ANY", 200, 1.08, true, {8, 51, 1024, 0, 844}, 8},
        {"gain 100: factor 8", "ANY", 200, 100.0, true, {80, 102, 820, 0, 500}, 6300},
        {"olympus high resolution", "E-M5MarkII      ", 1600, 1.0, true, {74, 94, 886, 0, 564}, 0},
        {"fujifilm A keyed by ISO", "x-pro1", 12800, 1.0, true, {100, 154, 346, 0, 50}, 0},
        {"fujifilm B without pitch", "X-T1", 1600, 2.0, false, unchanged, 100},
        {"fujifilm C", "X-Pro2", 100, 1.0, false, {4, 51, 819, 0, 800}, 0},
        {"lumia 930 below the first key", "Lumia 930", 64, 1.0, false, {24, 75, 1024, 0, 800}, 0},
        {"lumia 1020 between keys", "Lumia 1020", 141, 1.0, false, {34, 83, 923, 0, 750}, 0},
        {"maker's camera above the last key", "TORVEX Lunet       ", 12800, 1.0, false, {150, 230, 530, 0, 150}, 0},
        {"panasonic TZ first key", "DC-ZS80", 50, 1.0, false, {56, 71, 1024, 0, 800}, 0},
        {"panasonic FZ expansion", "DC-FZ1000M2", 200, 2.0, true, {42, 53, 1024, 0, 792}, 40},
        {"panasonic G never expands", "DC-G91", 6400, 2.0, true, {151, 195, 400, 0, 0}, 0},
    };
    QanG::Init(10);
    for (const VariantCase& c : cases) {
        QanGDevelopParam set = c.sensor ? SensorSet() : SensorSet(-1.0, -1.0);
        const QanGDevelopParamAppendix appendix = Appendix(c.camera, c.iso);
        QanGShotInfo shot = ShotInfo(c.camera[0] == 'E' ? 10368 : 6000, c.camera[0] == 'E' ? 7776 : 4000, c.gain);
        QanGDPDA da;
        QanGDPSharp sharp;
        QanGDPCL cl;
        QanGDPHotPixel hot;
        int16_t r;
        const std::string name(c.camera);
        if (name == "x-pro1" || name == "X-T1" || name == "X-Pro2")
            r = set.Modify4DynamicDefaultFujifilm(&appendix, &da, &sharp, &cl, &shot);
        else if (name.rfind("Lumia", 0) == 0)
            r = set.Modify4DynamicDefaultLumia(&appendix, &da, &sharp, &cl, &shot);
        else if (name.rfind("TORVEX", 0) == 0)
            r = set.Modify4DynamicDefaultTorvex(&appendix, &da, &sharp, &cl, &shot);
        else if (name.rfind("DC-", 0) == 0)
            r = set.Modify4DynamicDefaultPanasonic(&appendix, &da, &sharp, &cl, &hot, &shot);
        else if (name[0] == 'E')
            r = set.Modify4DynamicDefaultOlympus(&appendix, &da, &sharp, &cl, &shot);
        else
            r = set.Modify4DynamicDefaultOthers(&appendix, &da, &sharp, &cl, &shot);
        EXPECT_EQ(r, 0) << c.name;
        Expect(da, sharp, c.expected, c.name);
        EXPECT_DOUBLE_EQ(cl.ExpandDynamicRange, c.edr) << c.name;
    }
    QanG::End();
}

TEST(QanGDynamicDefault, VariantExtras)
{
    QanGDevelopParam set = SensorSet();
    QanGShotInfo shot = ShotInfo();
    QanGDPDA da;
    QanGDPSharp sharp;
    QanGDPCL cl;
    QanGDPHotPixel hot;
    auto appendix = Appendix("Lumia 930", 64);
    ASSERT_EQ(set.Modify4DynamicDefaultLumia(&appendix, &da, &sharp, &cl, &shot), 0);
    EXPECT_EQ(cl.HighestFact, 52);
    appendix = Appendix("Lumia 1020", 100);
    ASSERT_EQ(set.Modify4DynamicDefaultLumia(&appendix, &da, &sharp, &cl, &shot), 0);
    EXPECT_EQ(cl.HighestFact, 26);
    appendix = Appendix("OTHER", 100);
    EXPECT_EQ(set.Modify4DynamicDefaultLumia(&appendix, &da, &sharp, &cl, &shot), -1);
    appendix = Appendix("X70", 640);
    ASSERT_EQ(set.Modify4DynamicDefaultFujifilm(&appendix, &da, &sharp, &cl, &shot), 0);
    EXPECT_DOUBLE_EQ(sharp.NoiseLevel, 2.0);
    EXPECT_EQ(sharp.SharpDetail, 768);
    appendix = Appendix("X-Pro2", 100);
    ASSERT_EQ(set.Modify4DynamicDefaultFujifilm(&appendix, &da, &sharp, &cl, &shot), 0);
    EXPECT_DOUBLE_EQ(sharp.NoiseLevel, 2.0);

    const struct {
        const char* camera;
        double iso;
        double white, black, allowance;
    } hotRows[] = {{"DC-S1", 3200, 1.0, 0.0, 0.0},    {"DC-S1", 3201, 0.4, 0.6, 0.0},
                   {"DC-G91", 6400, 0.4, 0.6, 0.0},   {"DC-G91", 6401, 0.4, 0.6, 0.1},
                   {"DC-TZ96", 1599, 1.0, 0.0, 0.0},  {"DC-TZ96", 1600, 0.4, 0.6, 0.1},
                   {"DC-TZ96", 6400, 0.4, 0.4, 0.0}};
    for (const auto& row : hotRows) {
        appendix = Appendix(row.camera, row.iso);
        ASSERT_EQ(set.Modify4DynamicDefaultPanasonic(&appendix, &da, &sharp, &cl, &hot, &shot), 0);
        EXPECT_DOUBLE_EQ(hot.WhiteTh, row.white) << row.camera << row.iso;
        EXPECT_DOUBLE_EQ(hot.BlackTh, row.black) << row.camera << row.iso;
        EXPECT_DOUBLE_EQ(hot.AllowanceFact, row.allowance) << row.camera << row.iso;
    }
    appendix = Appendix("ANY", 0);
    EXPECT_EQ(set.Modify4DynamicDefaultOthers(&appendix, &da, &sharp, &cl, &shot), -1);
}

TEST(QanGDynamicDefault, ISOOnly)
{
    QanGDevelopParam set;
    const struct {
        double iso;
        Values v;
    } rows[] = {{100, {0, 51, 1024, 0, 800}}, {566, {60, 160, 922, 0, 800}}, {6400, {110, 256, 0, 0, 800}}};
    QanG::Init(30);
    for (const auto& row : rows) {
        const auto appendix = Appendix("SD", row.iso);
        QanGDPDA da;
        QanGDPSharp sharp;
        QanGDPCL cl;
        set.Modify4DynamicDefaultISOOnly(&appendix, &da, &sharp, &cl, nullptr);
        Expect(da, sharp, row.v, std::to_string(row.iso));
    }
    // A base ISO of 0 counts as 100: the noise level doubles at ISO 200.
    const auto appendix = Appendix("SD", 200);
    QanGDPDA da;
    QanGDPSharp sharp;
    QanGDPCL cl;
    set.Modify4DynamicDefaultISOOnly(&appendix, &da, &sharp, &cl, nullptr);
    EXPECT_DOUBLE_EQ(sharp.NoiseLevel, 2 * QanGDPSharp().NoiseLevel);
    QanG::End();
}

// A default set on the newer generation with the given noise-reduction mode.
QanGDevelopParam NR5Set(int32_t nrMode)
{
    QanGDevelopParam set = SensorSet();
    QanGDPDA da(set.m_DA.At(set.m_DA.m_Method));
    da.CromaNRVer5Mode = true;
    da.NRMode = nrMode;
    set.m_DA.SetParam(set.m_DA.m_Method, &da, true);
    return set;
}

TEST(QanGDynamicDefault, RuleCatalogue)
{
    QanG::Init(10);
    {
        // List J at the log2 midpoint of 800 and 1600 with a pitch giving factor 1.
        QanGDevelopParam set = NR5Set(0);
        set.m_PixelPitch = 1000.0 * std::sqrt(2.25148e-5 / 1.39);
        const auto appendix = Appendix("DMC-GX8", 1131.37085);
        QanGShotInfo shot = ShotInfo();
        ASSERT_EQ(set.Modify4DynamicDefault(&appendix, &shot), 0);
        const QanGDPDA& da = set.m_DA.At(set.m_DA.m_Method);
        EXPECT_EQ(da.RawNRLevel, 70);
        EXPECT_EQ(da.DemosaicPrecision, 600);
        EXPECT_EQ(set.m_Sharp.GetCurrentParam()->SharpFactor, 922);
        EXPECT_EQ(da.AuxLevel1, 70);
    }
    {
        // Rule A switches to L22 above ISO 6400 and stores the thresholds there.
        QanGDevelopParam set = NR5Set(0);
        const QanGDPHotPixel before = set.m_HotPixel.At(TD::HOTPIXEL_NONE);
        const auto appendix = Appendix("DMC-GF8", 12800);
        QanGShotInfo shot = ShotInfo();
        ASSERT_EQ(set.Modify4DynamicDefault(&appendix, &shot), 0);
        EXPECT_EQ(set.m_HotPixel.m_Method, TD::HOTPIXEL_L22);
        EXPECT_DOUBLE_EQ(set.m_HotPixel.At(TD::HOTPIXEL_L22).AllowanceFact, 0.1);
        EXPECT_TRUE(set.m_HotPixel.At(TD::HOTPIXEL_NONE).IsEqual(before));
    }
    {
        // Rule 12 with factor 5: U = 2 expands nothing, U = 4 gives 15; ISO 16000 cuts.
        const struct {
            double iso, gain, edr;
        } rows[] = {{200, 2.0, 0}, {200, 4.0, 15}, {16000, 4.0, 0}};
        for (const auto& row : rows) {
            QanGDevelopParam set = NR5Set(0);
            const auto appendix = Appendix("DC-TZ200", row.iso);
            QanGShotInfo shot = ShotInfo(6000, 4000, row.gain);
            ASSERT_EQ(set.Modify4DynamicDefault(&appendix, &shot), 0);
            EXPECT_DOUBLE_EQ(set.m_CL.GetCurrentParam()->ExpandDynamicRange, row.edr) << row.iso << " " << row.gain;
        }
    }
    {
        // DC-G9 without pitch changes nothing; the default rule needs the pitch.
        QanGDevelopParam set = NR5Set(0);
        set.m_SensorSize[0] = -1.0;
        const QanGDevelopParam before(set);
        const auto appendix = Appendix("DC-G9", 3200);
        QanGShotInfo shot = ShotInfo();
        ASSERT_EQ(set.Modify4DynamicDefault(&appendix, &shot), 0);
        const QanGDPDA& now = set.m_DA.At(set.m_DA.m_Method);
        const QanGDPDA& was = before.m_DA.At(before.m_DA.m_Method);
        EXPECT_EQ(now.RawNRLevel, was.RawNRLevel);
        EXPECT_EQ(now.LPFLevel, was.LPFLevel);
        EXPECT_EQ(now.DemosaicPrecision, was.DemosaicPrecision);
        EXPECT_EQ(set.m_Sharp.GetCurrentParam()->SharpFactor, before.m_Sharp.GetCurrentParam()->SharpFactor);
    }
    QanG::End();
}

TEST(QanGDynamicDefault, EntryPathsAndFailures)
{
    QanGDevelopParam set = SensorSet();
    EXPECT_EQ(set.Modify4DynamicDefault(nullptr, nullptr), 1);
    auto appendix = Appendix("ANY", 0);
    QanGShotInfo shot = ShotInfo();
    const QanGDevelopParam before(set);
    EXPECT_EQ(set.Modify4DynamicDefault(&appendix, &shot), -1);
    EXPECT_TRUE(set.IsIdentical(before));
    appendix = Appendix("ANY", 400);
    EXPECT_EQ(set.Modify4DynamicDefault(&appendix, nullptr), 1);
    appendix = Appendix(nullptr, 400);
    EXPECT_EQ(set.Modify4DynamicDefault(&appendix, &shot), -1);

    // Legacy path: Z exactly 8 takes the higher branch; the name compares with
    // its trailing blanks.
    const struct {
        const char* camera;
        double iso;
        int32_t rawNR;
    } rows[] = {{"X10", 800, 24},        {"x10", 1600, 60},   {"X10", 799, 0},
                {"TORVEX Halden      ", 12800, 100}, {"TORVEX Halden", 12800, QanGDPDA().RawNRLevel}};
    for (const auto& row : rows) {
        QanGDevelopParam s = SensorSet();
        s.m_Appendix.SetISO(100);
        appendix = Appendix(row.camera, row.iso);
        ASSERT_EQ(s.Modify4DynamicDefault(&appendix, &shot), 0);
        EXPECT_EQ(s.m_DA.GetCurrentParam()->RawNRLevel, row.rawNR) << row.camera << row.iso;
    }

    // Three-layer sensor on the legacy path: f = 2 for 7 s, EDR from the gain.
    QanGDevelopParam s = SensorSet();
    QanGDPDA da(s.m_DA.At(s.m_DA.m_Method));
    da.LPFLevel = 50;
    s.m_DA.SetParam(s.m_DA.m_Method, &da, true);
    appendix = Appendix("SD", 400);
    appendix.SetExposureTime(7.0);
    QanGShotInfo three = ShotInfo(6000, 4000, 2.0);
    three.bThreeLayerSensor = true;
    three.bDemosaicPrecision = true;
    three.DemosaicPrecision = 555;
    ASSERT_EQ(s.Modify4DynamicDefault(&appendix, &three), 0);
    EXPECT_EQ(s.m_DA.GetCurrentParam()->LPFLevel, 200);
    EXPECT_EQ(s.m_DA.GetCurrentParam()->DemosaicPrecision, 555);
    EXPECT_DOUBLE_EQ(s.m_CL.GetCurrentParam()->ExpandDynamicRange, 100.0);
}

TEST(QanGDynamicDefault, LensFromTheEnvironment)
{
    QanG::Init(10);
    QanGEnvironment* env = QanG::GetEnvironment();
    ASSERT_NE(env, nullptr);
    QanGEnvironment::QanGEnvLensInfo off;
    off.m_LensID = "ID1";
    off.m_LensName = "Skipped";
    QanGEnvironment::QanGEnvLensInfo on;
    on.m_LensID = "ID1";
    on.m_LensName = "Lens A";
    on.m_bAuto = true;
    env->m_LensInfoList.AddTail(off);
    env->m_LensInfoList.AddTail(on);
    env->m_LensObjectDistances.push_back({QanZString("Lens A"), {500, 1000, 3000}});

    QanGDevelopParam set = SensorSet();
    set.m_Appendix.SetTiffJpegDevelop(1);
    auto appendix = Appendix("ANY", 400);
    appendix.SetLensID("ID1");
    appendix.SetSubjectDistance(2.0);
    QanGShotInfo shot = ShotInfo();
    ASSERT_EQ(set.Modify4DynamicDefault(&appendix, &shot), 0);
    EXPECT_EQ(set.m_LensInfo.m_Method, TD::LENSINFO_MANUAL);
    EXPECT_STREQ(set.m_LensInfo.At(1).Lens.GetText(), "Lens A");
    EXPECT_DOUBLE_EQ(set.m_LensInfo.At(1).ObjectDistance, 75.0);
    // Only the lens changes on the TIFF/JPEG path.
    EXPECT_TRUE(set.m_DA.At(set.m_DA.m_Method).IsEqual(QanGDevelopParam().m_DA.At(set.m_DA.m_Method)));
    EXPECT_DOUBLE_EQ(QanGDevelopParam::CalcObjectDistancePosition("Lens A", 0.3), 0.0);
    EXPECT_DOUBLE_EQ(QanGDevelopParam::CalcObjectDistancePosition("Lens A", 5.0), 100.0);
    EXPECT_DOUBLE_EQ(QanGDevelopParam::CalcObjectDistancePosition("Unknown", 1.0), 100.0);
    QanG::End();
}

TEST(QanGDynamicDefault, FitToShot)
{
    QanG::Init(30);
    QanGDevelopParam set;
    set.m_bRaw = true;
    set.m_PixelPitch = 4.3;
    QanGShotInfo shot = ShotInfo(6000, 4000, 2.0);
    shot.bLPFLevel = true;
    shot.LPFLevel = 77;
    shot.CommentStatus = 1;
    shot.Comment = "hello";
    QanGDevelopParamAppendix appendix;
    appendix.SetFocalLength(5.0);
    ASSERT_EQ(set.ApplyRawInfo(&shot, true, &appendix), 0);
    EXPECT_NEAR(set.m_SensorSize[0], 25.8, 1e-9);
    EXPECT_NEAR(set.m_SensorSize[1], 17.2, 1e-9);
    EXPECT_DOUBLE_EQ(set.m_Shad.At(TD::SHAD_COS4ANG).ShadAng, 2.181661564992912);
    EXPECT_DOUBLE_EQ(set.m_RotAffine.At(TD::ROTAFFINE_MANUAL).ShiftAngDef, 2.181661564992912);
    for (int32_t m = 1; m <= 4; ++m)
        EXPECT_DOUBLE_EQ(set.m_CL.At(m).ExpandDynamicRange, 100.0) << m;
    EXPECT_DOUBLE_EQ(set.m_CL.At(0).ExpandDynamicRange, QanGDPCL().ExpandDynamicRange);
    EXPECT_EQ(set.m_DA.At(0).LPFLevel, 77);
    EXPECT_STREQ(set.m_UserComment.GetText(), "hello");
    QanG::End();

    QanGDevelopParam angle;
    angle.m_SensorSize[0] = 36.0;
    angle.m_SensorSize[1] = 24.0;
    appendix.SetFocalLength(50.0);
    ASSERT_EQ(angle.ApplyRawInfo(nullptr, true, &appendix), 0);
    EXPECT_NEAR(angle.m_Shad.At(TD::SHAD_COS4ANG).ShadAng, 0.8167, 1e-4);
}

} // namespace
