// The develop-parameter set: copies, the difference mask, identity, the
// group accessors, the colour-matrix reset and the retouch list.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "qang/engine/QanG.h"
#include "qang/param/QanGDevelopParam.h"

namespace {

using TD = QanGDPTypeDefine;

QanGDevelopParam RawSet()
{
    QanGDevelopParam set;
    set.m_bRaw = true;
    return set;
}

struct MaskCase {
    std::string name;
    std::function<void(QanGDevelopParam&)> change;
    uint32_t expected;
};

TEST(QanGDevelopParam, CompareGivesTheBitOfEachDifference)
{
    const std::vector<MaskCase> cases = {
        {"orientation", [](QanGDevelopParam& s) { s.SetUserOrientation(6); }, 0x1},
        {"mark", [](QanGDevelopParam& s) { s.m_UserMark = 3; }, 0x2},
        {"title", [](QanGDevelopParam& s) { s.SetTitle("x"); }, 0x80000000u},
        {"lock", [](QanGDevelopParam& s) { s.m_bLock = true; }, 0x80000000u},
        {"appendix", [](QanGDevelopParam& s) { s.m_Appendix.SetISO(400); }, 0x4},
        {"tone", [](QanGDevelopParam& s) { s.ResetTone(true); }, 1u << 9},
        {"sharp", [](QanGDevelopParam& s) { s.ResetSharp(); }, 1u << 8},
        {"cshad shares shading bit",
         [](QanGDevelopParam& s) {
             const int32_t kelvin = 3000;
             s.SetCShad(&kelvin, nullptr, TD::CSHAD_MANUAL);
         },
         1u << 12},
        {"lens profile", [](QanGDevelopParam& s) { s.m_LensProfile.SetParam(0, nullptr, true); }, 1u << 26},
        {"marine", [](QanGDevelopParam& s) { s.NeutraliseMarine(true); }, 0},
        {"output rect", [](QanGDevelopParam& s) { s.m_OutputRect = QanZRect(0, 0, 10, 10); }, 1u << 28},
        {"output size", [](QanGDevelopParam& s) { s.m_OutputSize[0] = 5; }, 1u << 29},
        {"taste", [](QanGDevelopParam& s) { s.m_bMarineTaste = true; }, 1u << 29},
        {"full size", [](QanGDevelopParam& s) { s.m_bFullSizeMode = true; }, 1u << 30},
        {"half resolution", [](QanGDevelopParam& s) { s.m_HalfResolutionFact = 2; }, 1u << 27},
        {"rect list", [](QanGDevelopParam& s) { s.m_RectList.AddTail(QanZRect(1, 2, 3, 4)); }, 1u << 24},
        {"pc list", [](QanGDevelopParam& s) { s.m_PCParamList.AddTail(QanZPCParam()); }, 1u << 24},
        {"effect shares shading bit",
         [](QanGDevelopParam& s) {
             QanGDPEffect v;
             v.SetValue(45.0, 10, 0.5, 0.5);
             v.m_bFixed = true;
             s.m_Effect.SetParam(0, &v, true);
         },
         1u << 12},
        {"not compared: category", [](QanGDevelopParam& s) { s.m_PresetCategory = 3; }, 0},
        {"not compared: pitch", [](QanGDevelopParam& s) { s.m_PixelPitch = 4.3; }, 0},
    };
    for (const MaskCase& c : cases) {
        const QanGDevelopParam base = RawSet();
        QanGDevelopParam changed(base);
        c.change(changed);
        EXPECT_EQ(base.Compare(changed), c.expected) << c.name;
        EXPECT_EQ(changed.Compare(base), c.expected) << c.name;
    }
}

TEST(QanGDevelopParam, GroupsAreComparedOnlyWhenBothCarryDevelopParameters)
{
    QanGDevelopParam a;
    QanGDevelopParam b;
    b.ResetTone(true);
    EXPECT_EQ(a.Compare(b), 0u);
    a.m_bRaw = b.m_bRaw = true;
    EXPECT_EQ(a.Compare(b), 1u << 9);
}

TEST(QanGDevelopParam, AutomaticOnlyDifferenceGivesBit25)
{
    QanGDevelopParam a = RawSet();
    QanGDevelopParam b(a);
    QanGDPWB value;
    value.SetGain(2.0, 1.5);
    value.m_bFixed = true;
    ASSERT_EQ(b.m_WB.SetParam(TD::WB_AUTO, &value, true), 0);
    EXPECT_EQ(a.Compare(b), 1u << 25);
    ASSERT_EQ(b.m_WB.SetParam(TD::WB_SET, &value, true), 0);
    EXPECT_EQ(a.Compare(b), 1u << 7);
}

TEST(QanGDevelopParam, OrientationAloneLeavesTheDevelopEqual)
{
    QanGDevelopParam a = RawSet();
    QanGDevelopParam b(a);
    b.SetUserOrientation(8);
    EXPECT_FALSE(a.IsEqual(b));
    EXPECT_TRUE(a.IsEqualForDevelop(b));
    EXPECT_EQ(b.SetUserOrientation(9), kQanGDPMethodOutOfRange);
    EXPECT_EQ(b.m_UserOrientation, 8);
}

TEST(QanGDevelopParam, DuplicateIsIdenticalAndIndependent)
{
    QanGDevelopParam a = RawSet();
    a.SetBiasEV(1.5);
    QanGDevelopParam* dup = a.Dup();
    ASSERT_NE(dup, nullptr);
    EXPECT_EQ(a.Compare(*dup), 0u);
    EXPECT_TRUE(a.IsIdentical(*dup));
    // A write into the copy detaches its group only.
    dup->SetBiasEV(-2.0);
    EXPECT_DOUBLE_EQ(a.m_Brightness.GetCurrentParam()->BiasEV, 1.5);
    EXPECT_NE(a.Compare(*dup), 0u);
    // A difference that Compare does not see but IsIdentical does.
    QanGDevelopParam c(a);
    c.m_IncidentalOutputSize[0] = 100;
    EXPECT_EQ(a.Compare(c), 0u);
    EXPECT_FALSE(a.IsIdentical(c));
    delete dup;
}

TEST(QanGDevelopParam, AssignKeepRetouchKeepsRectanglesButNotPCList)
{
    QanGDevelopParam a = RawSet();
    a.m_RectList.AddTail(QanZRect(1, 1, 5, 5));
    QanGDevelopParam b = RawSet();
    QanZPCParam item;
    item.m_Number = 7;
    b.m_PCParamList.AddTail(item);
    a.Assign(b, true);
    EXPECT_EQ(a.m_RectList.GetCount(), 1);
    ASSERT_EQ(a.m_PCParamList.GetCount(), 1);
    EXPECT_EQ(a.m_PCParamList.GetAt(0)->m_Number, 7);
    a.Assign(b, false);
    EXPECT_EQ(a.m_RectList.GetCount(), 0);
}

TEST(QanGDevelopParam, ResetReturnsToTheDefaults)
{
    QanGDevelopParam a = RawSet();
    a.ResetTone(true);
    a.SetTitle("t");
    a.m_DA.m_Method = TD::DA_BAYER;
    a.Reset();
    const QanGDevelopParam defaults;
    EXPECT_TRUE(a.IsIdentical(defaults));
    EXPECT_EQ(a.m_DA.m_Method, TD::DA_MORVALEX16);
    EXPECT_EQ(a.m_CL.m_Method, TD::CL_PRESET_HUESAVE_MID);
}

TEST(QanGDevelopParam, DifferenceNeedsEqualDifferenceFlags)
{
    QanGDevelopParam a = RawSet();
    QanGDevelopParam b = RawSet();
    QanGDevelopParamDefference* d = QanGDevelopParam::CreateDifference(a, b);
    ASSERT_NE(d, nullptr);
    EXPECT_EQ(d->m_bDifference, 1);
    EXPECT_EQ(QanGDevelopParam::CreateDifference(*d, a), nullptr);
    delete d;
}

TEST(QanGDevelopParam, VersionTestsWithoutEngine)
{
    QanG::End();
    EXPECT_EQ(QanG::GetDevelopParamVersionMajor(), 0);
    EXPECT_FALSE(QanG::IsVersion30OrLater());
    EXPECT_EQ(QanG::GetVersionLevel(), -1);
    QanG::Init(40);
    EXPECT_EQ(QanG::GetDevelopParamVersionMajor(), 4);
    EXPECT_TRUE(QanG::IsVersion30OrLater());
    QanG::End();
}

// --- Group accessors ---------------------------------------------------------------

TEST(QanGDevelopParam, AccessorsStoreAndSelectOrRefuseWhole)
{
    QanGDevelopParam s = RawSet();
    EXPECT_EQ(s.SetBiasEV(10.0), 0);
    EXPECT_EQ(s.m_Brightness.m_Method, TD::DG_RELATIVE_CAMERA);
    const QanGDevelopParam before(s);
    EXPECT_EQ(s.SetBiasEV(10.5), -1);
    EXPECT_EQ(s.Compare(before), 0u);

    EXPECT_EQ(s.SetWBGain(2.0, 1.5), 0);
    EXPECT_EQ(s.m_WB.m_Method, TD::WB_SET);
    s.m_Appendix.SetTiffJpegDevelop(1);
    EXPECT_EQ(s.SetWBGain(2.0, 1.5), 0);
    EXPECT_EQ(s.m_WB.m_Method, TD::WB_JPEG_SET);

    EXPECT_EQ(s.SetCShad(nullptr, nullptr, 3), -1);
    const int32_t kelvin = 6500;
    EXPECT_EQ(s.SetCShad(&kelvin, nullptr, TD::CSHAD_MANUAL), 0);
    EXPECT_EQ(s.m_CShad.GetCShadKelvin(), 6500);
    const int32_t hot = 100000;
    EXPECT_EQ(s.SetCShad(&hot, nullptr, TD::CSHAD_MANUAL), -1);
}

TEST(QanGDevelopParam, MarineAccessors)
{
    QanGDevelopParam s = RawSet();
    const double wd = 20.0;
    const double gf = 0.5;
    const double uw = 1.0;
    ASSERT_EQ(s.SetMarine(&wd, &gf, &uw, nullptr, TD::MARINE_SET), 0);
    EXPECT_EQ(s.m_Marine.m_Method, TD::MARINE_SET);
    const double badPure = 1.5;
    const QanGDevelopParam before(s);
    EXPECT_EQ(s.SetMarine(nullptr, nullptr, nullptr, &badPure, TD::MARINE_SET), -1);
    EXPECT_TRUE(s.IsIdentical(before));
    ASSERT_EQ(s.NeutraliseMarine(false), 0);
    EXPECT_EQ(s.m_Marine.m_Method, TD::MARINE_SET);
    EXPECT_DOUBLE_EQ(s.m_Marine.GetWD(), 20.0);
    EXPECT_DOUBLE_EQ(s.m_Marine.GetGF(), 0.5);
    EXPECT_DOUBLE_EQ(s.m_Marine.GetFactUWCorrect(), 0.0);
    ASSERT_EQ(s.NeutraliseMarine(true), 0);
    EXPECT_EQ(s.m_Marine.m_Method, TD::MARINE_NONE);
}

TEST(QanGDevelopParam, AutomaticValuesUnresolved)
{
    QanGDevelopParam s = RawSet();
    EXPECT_TRUE(s.HasUnresolvedAutoValues());
    EXPECT_FALSE(s.IsCurrentAutoUnresolved());
    s.m_WB.m_Method = TD::WB_AUTO;
    EXPECT_TRUE(s.IsCurrentAutoUnresolved());
}

TEST(QanGDevelopParam, ResetColorConversionToolMakesMethodZeroFixed)
{
    QanGDevelopParam s = RawSet();
    s.m_ColorConversionTool.m_Method = TD::CCT_MANUAL;
    ASSERT_EQ(s.ResetColorConversionTool(), 0);
    EXPECT_EQ(s.m_ColorConversionTool.m_Method, TD::CCT_NONE);
    EXPECT_TRUE(s.m_ColorConversionTool.At(0).m_bFixed);
}

TEST(QanGDevelopParam, ResetColorMatrix)
{
    QanGDevelopParam s = RawSet();
    QanGDPCM value;
    const double m[9] = {2, 0, 0, 0, 1, 0, 0, 0, 1};
    ASSERT_EQ(value.SetValue(m, 2.2, 0, 0, -1.0, 0, nullptr, nullptr, nullptr, 0, false, 0), 0);
    value.m_bFixed = true;
    value.SetTitle("mine");
    ASSERT_EQ(s.m_CM.SetParam(5, &value, false), 0);
    s.m_CM.m_Method = static_cast<TD::_CM_METHOD>(5);
    const QanGDevelopParam before(s);

    ASSERT_EQ(s.ResetColorMatrix(true), 0);
    EXPECT_EQ(s.m_CM.m_Method, 5);
    const QanGDPCM& kept = s.m_CM.At(5);
    EXPECT_DOUBLE_EQ(kept.m_Matrix[0], 2.0);
    EXPECT_DOUBLE_EQ(kept.m_Gamma, 1.0);
    EXPECT_EQ(kept.m_CS, -1);
    EXPECT_STREQ(kept.GetTitle(), "mine");

    QanGDevelopParam t(before);
    ASSERT_EQ(t.ResetColorMatrix(false), 0);
    EXPECT_EQ(t.m_CM.m_Method, 0);
    EXPECT_TRUE(t.m_CM.At(0).m_bFixed);
    EXPECT_DOUBLE_EQ(t.m_CM.At(0).m_Gamma, 1.0);
    EXPECT_TRUE(t.m_CM.At(5).IsEqual(before.m_CM.At(5)));

    t.m_CM.m_Method = static_cast<TD::_CM_METHOD>(200);
    EXPECT_EQ(t.ResetColorMatrix(true), -1);
}

TEST(QanGDevelopParam, PCParamListCopiesAndEmpties)
{
    QanGDevelopParam s = RawSet();
    QanZListTemplate<QanZPCParam> out;
    out.AddTail(QanZPCParam());
    ASSERT_EQ(s.GetPCParamList(&out), 0);
    EXPECT_EQ(out.GetCount(), 0);
    QanZPCParam a;
    a.m_Number = 1;
    QanZPCParam b;
    b.m_Number = 2;
    s.m_PCParamList.AddTail(a);
    s.m_PCParamList.AddTail(b);
    ASSERT_EQ(s.GetPCParamList(&out), 0);
    ASSERT_EQ(out.GetCount(), 2);
    EXPECT_EQ(out.GetAt(0)->m_Number, 1);
    EXPECT_EQ(out.GetAt(1)->m_Number, 2);
}

} // namespace
