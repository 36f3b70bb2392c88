// Copy and comparison by preset category, the import between sets and the
// take-over of automatic results.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "qang/param/QanGDevelopParam.h"
#include "qang/param/QanGPresetCategory.h"

namespace {

using TD = QanGDPTypeDefine;

QanGDevelopParam RawSet(const char* camera = "CAM")
{
    QanGDevelopParam set;
    set.m_bRaw = true;
    set.m_Appendix.SetCameraName(camera);
    return set;
}

template <class G>
void Fix(G& group, int32_t method, const std::function<void(typename G::Value&)>& change)
{
    typename G::Value value(group.At(method));
    change(value);
    value.m_bFixed = true;
    ASSERT_EQ(group.SetParam(method, &value, true), 0);
}

int16_t Copy(QanGDevelopParam& d, const QanGDevelopParam& s, int32_t mask)
{
    return d.CopyParamWithMask(&s, nullptr, &mask, nullptr);
}

int32_t CompareMasked(const QanGDevelopParam& a, const QanGDevelopParam& b, int32_t mask)
{
    return a.CompareParamWithMask(&b, nullptr, &mask, false);
}

TEST(QanGPresetCategoryToMask, Table)
{
    const struct {
        int32_t category;
        int32_t mask;
    } rows[] = {{0, 0x1800000}, {14, 0x1800000}, {1, 0x2},       {15, 0x2},         {13, 0x2000},
                {27, 0x2000},   {28, 0x80000},   {29, 0x80000},   {30, 0x200000},    {31, 0x1000000},
                {33, 0x1000000}, {32, 0x800000}, {34, 0x800000},  {35, 0x4000000},   {38, 0x8000000},
                {999997, 0x1881FFE}, {999999, 0x1881FFE}, {999998, 0x1883FFE}, {-1, -1}};
    for (const auto& row : rows) {
        int32_t mask = 12345;
        EXPECT_EQ(QanGPresetCategoryToMask(row.category, &mask), 0) << row.category;
        EXPECT_EQ(mask, row.mask) << row.category;
    }
    int32_t mask = 7;
    EXPECT_EQ(QanGPresetCategoryToMask(39, &mask), -1);
    EXPECT_EQ(mask, 7);
    EXPECT_EQ(QanGPresetCategoryToMask(1, nullptr), -1);
}

TEST(QanGDevelopParamMask, SpecialMasks)
{
    QanGDevelopParam d = RawSet();
    QanGDevelopParam s = RawSet();
    s.SetTitle("source");
    s.m_bMarineTaste = true;
    EXPECT_EQ(Copy(d, s, -1), -1);
    EXPECT_EQ(CompareMasked(d, s, -1), -1);
    EXPECT_FALSE(d.m_bMarineTaste);

    EXPECT_EQ(Copy(d, s, 0), 0);
    EXPECT_TRUE(d.m_bMarineTaste);
    EXPECT_TRUE(d.m_Title.IsEmpty());
    EXPECT_EQ(CompareMasked(d, s, 0), 0);

    QanGDevelopParam e = RawSet();
    EXPECT_EQ(Copy(e, s, static_cast<int32_t>(0x80000001u)), 0);
    EXPECT_TRUE(e.m_Title.IsEmpty());
    EXPECT_EQ(Copy(e, s, QanGDevelopParam::kMaskWholeSet), 0);
    EXPECT_STREQ(e.m_Title.GetText(), "source");
}

struct CopyCase {
    std::string name;
    int32_t category;
    std::function<void(QanGDevelopParam& d, QanGDevelopParam& s)> prepare;
    std::function<void(const QanGDevelopParam& d)> check;
};

TEST(QanGDevelopParamMask, CopyByCategory)
{
    const std::vector<CopyCase> cases = {
        {"brightness keeps the adjustment and spreads the dodging", 0,
         [](QanGDevelopParam& d, QanGDevelopParam& s) {
             Fix(d.m_Brightness, 0, [](QanGDPBrightness& v) { v.BiasEVAdjust = 0.5; });
             Fix(d.m_Brightness, 1, [](QanGDPBrightness& v) { v.ModeDOVAN = 2; });
             Fix(s.m_Brightness, 0, [](QanGDPBrightness& v) {
                 v.BiasEV = 1.5;
                 v.BiasEVAdjust = -0.25;
                 v.FactHilight = 0.3;
                 v.FactDOVAN = 0.7;
                 v.ModeDOVAN = 1;
             });
         },
         [](const QanGDevelopParam& d) {
             const QanGDPBrightness& v = d.m_Brightness.At(0);
             EXPECT_DOUBLE_EQ(v.BiasEV, 1.5);
             EXPECT_DOUBLE_EQ(v.BiasEVAdjust, 0.5);
             EXPECT_DOUBLE_EQ(v.FactHilight, 0.0);
             EXPECT_DOUBLE_EQ(v.FactDOVAN, 0.7);
             EXPECT_EQ(v.ModeDOVAN, 0);
             EXPECT_DOUBLE_EQ(d.m_Brightness.At(1).FactDOVAN, 0.7);
             EXPECT_EQ(d.m_Brightness.At(1).ModeDOVAN, 0);
         }},
        {"white balance keeps the fine adjustment", 1,
         [](QanGDevelopParam& d, QanGDevelopParam& s) {
             Fix(d.m_WB, TD::WB_SET, [](QanGDPWB& v) { v.SetAdjust(1.2, 0.8); });
             Fix(s.m_WB, TD::WB_SET, [](QanGDPWB& v) {
                 v.SetGain(2.0, 1.5);
                 v.SetAdjust(2.0, 2.0);
             });
             s.m_WB.m_Method = TD::WB_SET;
         },
         [](const QanGDevelopParam& d) {
             EXPECT_EQ(d.m_WB.m_Method, TD::WB_SET);
             EXPECT_DOUBLE_EQ(d.m_WB.At(TD::WB_SET).WBR, 2.0);
             EXPECT_DOUBLE_EQ(d.m_WB.At(TD::WB_SET).WBRAdjust, 1.2);
         }},
        {"white-balance adjustment alone", 12,
         [](QanGDevelopParam& d, QanGDevelopParam& s) {
             Fix(d.m_WB, TD::WB_SET, [](QanGDPWB& v) { v.SetGain(1.1, 1.1); });
             Fix(s.m_WB, TD::WB_SET, [](QanGDPWB& v) {
                 v.SetGain(2.0, 1.5);
                 v.SetAdjust(1.5, 0.5);
             });
         },
         [](const QanGDevelopParam& d) {
             EXPECT_DOUBLE_EQ(d.m_WB.At(TD::WB_SET).WBR, 1.1);
             EXPECT_DOUBLE_EQ(d.m_WB.At(TD::WB_SET).WBRAdjust, 1.5);
         }},
        {"tone mode switch makes SET current", 2,
         [](QanGDevelopParam& d, QanGDevelopParam& s) {
             Fix(d.m_Tone, TD::TONE_SET, [](QanGDPTone&) {});
             Fix(s.m_Tone, TD::TONE_NONE, [](QanGDPTone& v) { v.bNewToneMode = true; });
         },
         [](const QanGDevelopParam& d) {
             EXPECT_EQ(d.m_Tone.m_Method, TD::TONE_SET);
             EXPECT_TRUE(d.m_Tone.At(TD::TONE_SET).bNewToneMode);
         }},
        {"lens from a source with shading off keeps the values", 6,
         [](QanGDevelopParam& d, QanGDevelopParam&) {
             Fix(d.m_Shad, TD::SHAD_NONE, [](QanGDPShad& v) { v.ShadFactor = 1.7; });
         },
         [](const QanGDevelopParam& d) {
             EXPECT_EQ(d.m_Shad.m_Method, TD::SHAD_NONE);
             EXPECT_DOUBLE_EQ(d.m_Shad.At(0).ShadFactor, 1.7);
         }},
        {"sharpness without a fixed value still moves the noise levels", 4,
         [](QanGDevelopParam&, QanGDevelopParam& s) {
             Fix(s.m_Sharp, TD::SHARP_MANUAL, [](QanGDPSharp& v) { v.SharpFactor = 100; });
             s.m_Sharp.m_Method = TD::SHARP_MANUAL;
             Fix(s.m_DA, TD::DA_MORVALEX16, [](QanGDPDA& v) {
                 v.RawNRLevel = 77;
                 v.NRMode = 3;
             });
         },
         [](const QanGDevelopParam& d) {
             EXPECT_EQ(d.m_Sharp.m_Method, TD::SHARP_NONE);
             EXPECT_EQ(d.m_DA.At(TD::DA_MORVALEX16).RawNRLevel, 77);
             EXPECT_EQ(d.m_DA.At(TD::DA_MORVALEX16).NRMode, 3);
         }},
        {"rotation between two sets without rotation changes nothing", 7,
         [](QanGDevelopParam& d, QanGDevelopParam& s) {
             Fix(d.m_RotAffine, 0, [](QanGDPRotAffine& v) { v.SetShiftAngDef(1.0); });
             Fix(s.m_RotAffine, 0, [](QanGDPRotAffine& v) { v.SetShiftAngDef(2.0); });
         },
         [](const QanGDevelopParam& d) { EXPECT_DOUBLE_EQ(d.m_RotAffine.At(0).ShiftAngDef, 1.0); }},
        {"manual rotation keeps ShiftAngDef", 7,
         [](QanGDevelopParam& d, QanGDevelopParam& s) {
             Fix(d.m_RotAffine, 1, [](QanGDPRotAffine& v) { v.SetShiftAngDef(1.0); });
             Fix(s.m_RotAffine, 1, [](QanGDPRotAffine& v) {
                 v.bRotateAng = true;
                 v.RotateAng = 0.1;
                 v.SetShiftAngDef(2.0);
             });
             s.m_RotAffine.m_Method = TD::ROTAFFINE_MANUAL;
         },
         [](const QanGDevelopParam& d) {
             EXPECT_EQ(d.m_RotAffine.m_Method, TD::ROTAFFINE_MANUAL);
             EXPECT_DOUBLE_EQ(d.m_RotAffine.At(1).RotateAng, 0.1);
             EXPECT_DOUBLE_EQ(d.m_RotAffine.At(1).ShiftAngDef, 1.0);
         }},
        {"ALL leaves the trimming", 999999,
         [](QanGDevelopParam&, QanGDevelopParam& s) { s.m_OutputRect = QanZRect(1, 2, 3, 4); },
         [](const QanGDevelopParam& d) { EXPECT_EQ(d.m_OutputRect.right, 0); }},
        {"999998 takes the trimming", 999998,
         [](QanGDevelopParam&, QanGDevelopParam& s) { s.m_OutputRect = QanZRect(1, 2, 3, 4); },
         [](const QanGDevelopParam& d) { EXPECT_EQ(d.m_OutputRect.right, 3); }},
        {"colour conversion tool (categories 35, 36)", 35,
         [](QanGDevelopParam& d, QanGDevelopParam& s) {
             Fix(d.m_ColorConversionTool, 1, [](QanGDPColorConversionTool&) {});
             Fix(s.m_ColorConversionTool, 1, [](QanGDPColorConversionTool&) {});
             s.m_ColorConversionTool.m_Method = TD::CCT_MANUAL;
         },
         [](const QanGDevelopParam& d) { EXPECT_EQ(d.m_ColorConversionTool.m_Method, TD::CCT_MANUAL); }},
    };
    for (const CopyCase& c : cases) {
        QanGDevelopParam d = RawSet();
        QanGDevelopParam s = RawSet();
        c.prepare(d, s);
        int32_t mask = 0;
        ASSERT_EQ(QanGPresetCategoryToMask(c.category, &mask), 0) << c.name;
        ASSERT_EQ(Copy(d, s, mask), 0) << c.name;
        SCOPED_TRACE(c.name);
        c.check(d);
    }
}

TEST(QanGDevelopParamMask, FailingBlockLeavesTheSetUnchanged)
{
    QanGDevelopParam d = RawSet();
    QanGDevelopParam s = RawSet();
    // Same camera: the tone import is strict and fails (no fixed TONE_SET here).
    Fix(s.m_Tone, TD::TONE_SET, [](QanGDPTone& v) { v.Contrast = 2.0; });
    s.m_Tone.m_Method = TD::TONE_SET;
    s.SetTitle("new");
    s.m_bDefaultTaste = true;
    const QanGDevelopParam before(d);
    int32_t mask = (1 << 2) | (1 << 14);
    EXPECT_EQ(d.CopyParamWithMask(&s, nullptr, &mask, nullptr), -1);
    EXPECT_TRUE(d.IsIdentical(before));
    // Another camera: the tone group is skipped and the copy goes on.
    QanGDevelopParam other = RawSet("OTHER");
    EXPECT_EQ(other.CopyParamWithMask(&s, nullptr, &mask, nullptr), 0);
    EXPECT_STREQ(other.m_Title.GetText(), "new");
    EXPECT_TRUE(other.m_bDefaultTaste);
}

struct CompareCase {
    std::string name;
    int32_t mask;
    std::function<void(QanGDevelopParam&)> change;
    int32_t expected;
};

TEST(QanGDevelopParamMask, CompareByCategory)
{
    const std::vector<CompareCase> cases = {
        {"NRMode is not compared under SHARP_NR", 0x10,
         [](QanGDevelopParam& s) { Fix(s.m_DA, TD::DA_MORVALEX16, [](QanGDPDA& v) { v.NRMode = 2; }); }, 0},
        {"RawNRLevel is", 0x10,
         [](QanGDevelopParam& s) { Fix(s.m_DA, TD::DA_MORVALEX16, [](QanGDPDA& v) { v.RawNRLevel = 9; }); }, 0x10},
        {"BR_ADJUST compares BiasEVAdjust only", 0x800,
         [](QanGDevelopParam& s) { Fix(s.m_Brightness, 0, [](QanGDPBrightness& v) { v.BiasEV = 2.0; }); }, 0},
        {"BR_ADJUST sees BiasEVAdjust", 0x800,
         [](QanGDevelopParam& s) { Fix(s.m_Brightness, 0, [](QanGDPBrightness& v) { v.BiasEVAdjust = 0.1; }); },
         0x800},
        {"TRIMMING compares the rectangle only", 0x2000,
         [](QanGDevelopParam& s) { s.m_OutputSize[0] = 9; }, 0},
        {"TRIMMING sees the rectangle", 0x2000, [](QanGDevelopParam& s) { s.m_OutputRect.right = 9; }, 0x2000},
        {"LENS sees the lens profile", 0x40,
         [](QanGDevelopParam& s) {
             Fix(s.m_LensProfile, 0, [](QanGDPLensProfile& v) { v.RateOfDistCorrection = 50.0; });
         },
         0x40},
        {"white balance of different camera presets", 0x2,
         [](QanGDevelopParam& s) { s.m_WB.m_Method = TD::WB_CAMERA; }, 0x2},
        {"title, category and mask bits", 0x1C000,
         [](QanGDevelopParam& s) {
             s.SetTitle("x");
             s.m_PresetCategoryMask = 3;
         },
         0x14000},
        {"local version", 0x2000000, [](QanGDevelopParam& s) { s.m_RVDLocalVersion = 2; }, 0x2000000},
        {"marine correction under MARINE", 0x80000,
         [](QanGDevelopParam& s) { Fix(s.m_Marine, 0, [](QanGDPMarine& v) { v.FactUWCorrect = 1.0; }); }, 0x80000},
    };
    for (const CompareCase& c : cases) {
        const QanGDevelopParam a = RawSet();
        QanGDevelopParam b(a);
        c.change(b);
        EXPECT_EQ(CompareMasked(a, b, c.mask), c.expected) << c.name;
    }
}

TEST(QanGDevelopParamMask, CopyThenCompareFindsNoDifference)
{
    QanGDevelopParam d = RawSet();
    QanGDevelopParam s = RawSet();
    Fix(s.m_Brightness, 0, [](QanGDPBrightness& v) {
        v.BiasEV = 1.0;
        v.BiasEVAdjust = 0.5;
    });
    Fix(s.m_CL, TD::CL_PRESET_HUESAVE_MID, [](QanGDPCL& v) { v.HighestFact = 40; });
    s.m_OutputRect = QanZRect(1, 1, 9, 9);
    // Without SAT: a look import between two sets without colour matrix moves
    // both to the sRGB preset (the colour-matrix group's twin rule).
    const int32_t mask = 0x1883FFE & ~0x8;
    ASSERT_EQ(Copy(d, s, mask), 0);
    EXPECT_EQ(CompareMasked(d, s, mask), 0);
}

// --- Import -----------------------------------------------------------------------

TEST(QanGDevelopParamImport, SameCameraRules)
{
    QanGDevelopParam a = RawSet("  x-pro1 ");
    QanGDevelopParam b = RawSet("X-PRO1");
    EXPECT_TRUE(a.IsSameCamera(b));
    b.m_Appendix.SetTiffJpegDevelop(1);
    EXPECT_FALSE(a.IsSameCamera(b));
    QanGDevelopParam c = RawSet(nullptr);
    EXPECT_FALSE(a.IsSameCamera(c));
    QanGDevelopParam e = RawSet(nullptr);
    EXPECT_TRUE(c.IsSameCamera(e));
}

TEST(QanGDevelopParamImport, StrictFailureChangesNothing)
{
    QanGDevelopParam d = RawSet();
    d.m_RVDLocalVersion = -1;
    QanGDevelopParam s = RawSet();
    s.m_RVDLocalVersion = 1;
    Fix(s.m_Brightness, 0, [](QanGDPBrightness& v) { v.BiasEV = 2.0; });
    Fix(s.m_Tone, TD::TONE_SET, [](QanGDPTone&) {});
    s.m_Tone.m_Method = TD::TONE_SET;
    const QanGDevelopParam before(d);
    int32_t mask = 99;
    EXPECT_EQ(d.ImportParam(&s, nullptr, nullptr, &mask), -1);
    EXPECT_EQ(mask, 0);
    EXPECT_TRUE(d.IsIdentical(before));
    Fix(d.m_Tone, TD::TONE_SET, [](QanGDPTone&) {});
    EXPECT_EQ(d.ImportParam(&s, nullptr, nullptr, &mask), 0);
    EXPECT_EQ(mask, 0x3FFFFF);
    EXPECT_DOUBLE_EQ(d.m_Brightness.At(0).BiasEV, 2.0);
    EXPECT_EQ(d.m_Tone.m_Method, TD::TONE_SET);
}

TEST(QanGDevelopParamImport, LenientKeepsTheDAMethodAndReportsGroups)
{
    QanGDevelopParam d = RawSet("A");
    QanGDevelopParam s = RawSet("B");
    Fix(d.m_DA, TD::DA_MORVALEX18, [](QanGDPDA&) {});
    d.m_DA.m_Method = TD::DA_MORVALEX18;
    Fix(s.m_DA, TD::DA_MORVALEX18, [](QanGDPDA& v) { v.RawNRLevel = 55; });
    s.m_HalfResolutionFact = 2;
    s.m_OutputRect = QanZRect(0, 0, 5, 5);
    int32_t mask = 0;
    ASSERT_EQ(d.ImportParam(&s, nullptr, nullptr, &mask), 0);
    EXPECT_EQ(d.m_DA.m_Method, TD::DA_MORVALEX18);
    EXPECT_EQ(d.m_DA.At(TD::DA_MORVALEX18).RawNRLevel, 55);
    EXPECT_NE(mask & 0x2, 0);
    EXPECT_EQ(d.m_HalfResolutionFact, 2);
    EXPECT_EQ(d.m_OutputRect.right, 0);
    QanGDevelopParam none;
    EXPECT_EQ(d.ImportParam(&none, nullptr, nullptr, &mask), -1);
}

TEST(QanGDevelopParamImport, KeepingOwnValuesOfCorrectionsLeftOff)
{
    QanGDevelopParam d = RawSet();
    Fix(d.m_Shad, TD::SHAD_NONE, [](QanGDPShad& v) { v.ShadFactor = 1.5; });
    Fix(d.m_RotAffine, TD::ROTAFFINE_MANUAL, [](QanGDPRotAffine& v) {
        v.bAffine = true;
        v.VirticalAffineFactor = 0.3;
        v.ShiftAng = 2.0;
    });
    QanGDevelopParam s = RawSet();
    Fix(s.m_RotAffine, TD::ROTAFFINE_MANUAL, [](QanGDPRotAffine& v) {
        v.bRotateAng = true;
        v.RotateAng = 0.2;
    });
    s.m_RotAffine.m_Method = TD::ROTAFFINE_MANUAL;
    ASSERT_EQ(d.ImportParamKeepingOwnValues(&s, nullptr, nullptr), 0);
    EXPECT_DOUBLE_EQ(d.m_Shad.At(0).ShadFactor, 1.5);
    const QanGDPRotAffine& v = d.m_RotAffine.At(TD::ROTAFFINE_MANUAL);
    EXPECT_DOUBLE_EQ(v.RotateAng, 0.2);
    EXPECT_DOUBLE_EQ(v.VirticalAffineFactor, 0.3);
    EXPECT_DOUBLE_EQ(v.ShiftAng, 2.0);
}

TEST(QanGDevelopParamTakeOver, AutomaticResults)
{
    QanGDevelopParam d = RawSet();
    QanGDevelopParam s = RawSet();
    d.m_RVDLocalVersion = -1;
    s.m_RVDLocalVersion = 1;
    EXPECT_EQ(d.TakeOverAutoValues(s), -2);
    s.m_RVDLocalVersion = -1;
    EXPECT_EQ(d.TakeOverAutoValues(s), 1);

    Fix(s.m_Brightness, 1, [](QanGDPBrightness& v) {
        v.BiasEV = 0.7;
        v.BiasEVAdjust = 0.3;
    });
    Fix(d.m_Brightness, 1, [](QanGDPBrightness& v) { v.BiasEVAdjust = -0.2; });
    Fix(s.m_Marine, TD::MARINE_WB_AUTO, [](QanGDPMarine& v) {
        v.WD = 15.0;
        v.GF = 0.5;
    });
    d.m_WB.m_Method = TD::WB_MARINE_AUTO;
    Fix(s.m_CShad, TD::CSHAD_AUTO, [](QanGDPCShad& v) { v.CShadKelvin = 4200; });
    EXPECT_EQ(d.TakeOverAutoValues(s), 0);
    EXPECT_DOUBLE_EQ(d.m_Brightness.At(1).BiasEV, 0.7);
    EXPECT_DOUBLE_EQ(d.m_Brightness.At(1).BiasEVAdjust, -0.2);
    EXPECT_EQ(d.m_Marine.m_Method, TD::MARINE_SET);
    EXPECT_DOUBLE_EQ(d.m_Marine.GetWD(), 15.0);
    EXPECT_EQ(d.m_CShad.At(TD::CSHAD_AUTO).CShadKelvin, 4200);
}

} // namespace
