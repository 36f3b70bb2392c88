// One table of cases per parameter group: each case changes a value object
// (through its setters, or by writing a field out of range), and the harness
// checks that the group stores, returns, compares and copies it, or refuses it
// whole.
#include <gtest/gtest.h>

#include <functional>
#include <new>
#include <string>
#include <vector>

#include "qang/engine/QanG.h"
#include "qang/param/QanGDPSet.h"

namespace {

template <class G>
struct Case {
    std::string name;
    std::function<void(typename G::Value&)> change;
    bool accepted;
};

// Values equal to another group's, method by method, and the same current method.
template <class G>
bool SameValues(const G& a, const G& b)
{
    if (a.m_Method != b.m_Method)
        return false;
    for (int32_t i = 0; i < G::kMethodCount; ++i) {
        if (!a.At(i).IsEqual(b.At(i)) || std::string(a.At(i).GetTitle()) != b.At(i).GetTitle())
            return false;
    }
    return true;
}

template <class G>
void RunGroup(const std::vector<Case<G>>& cases, bool defaultIsFixedEverywhere = false)
{
    using V = typename G::Value;
    constexpr int32_t N = G::kMethodCount;
    constexpr int32_t D = G::kDefaultMethod;
    const int32_t m = D == N - 1 ? 0 : N - 1; // a method other than the default

    const G fresh;
    ASSERT_EQ(static_cast<int32_t>(fresh.m_Method), D);
    for (int32_t i = 0; i < N; ++i)
        EXPECT_EQ(fresh.At(i).m_bFixed, i == D || defaultIsFixedEverywhere) << "method " << i;
    EXPECT_EQ(fresh.GetParam(N), nullptr);
    EXPECT_EQ(fresh.GetParam(-1), nullptr);
    EXPECT_EQ(fresh.GetCurrentParam(), fresh.GetParam(D));

    for (const Case<G>& c : cases) {
        SCOPED_TRACE(c.name);
        V value(fresh.At(m));
        c.change(value);
        value.m_bFixed = true;
        value.SetTitle("case title");

        G group;
        const G before(group);
        EXPECT_EQ(group.SetParam(N, &value, false), kQanGDPMethodOutOfRange);
        EXPECT_EQ(group.SetParam(-1, &value, false), kQanGDPMethodOutOfRange);
        const int16_t r = group.SetParam(m, &value, false);
        if (!c.accepted) {
            // Refused whole: no value, no fixed flag, no title.
            EXPECT_EQ(r, -1);
            EXPECT_TRUE(SameValues(group, before));
            EXPECT_FALSE(group.At(m).m_bFixed == true && m != D && !defaultIsFixedEverywhere);
            // Copy from a group holding the bad value is refused whole as well.
            G source;
            // Plant the bad value past the checks.
            V* planted = source.GetWritableParam(m);
            planted->~V();
            new (planted) V(value);
            if (!defaultIsFixedEverywhere) {
                G target;
                const G targetBefore(target);
                EXPECT_EQ(target.Copy(&source), -1);
                EXPECT_TRUE(SameValues(target, targetBefore));
            }
            continue;
        }
        ASSERT_EQ(r, 0);
        // Stored and read back.
        ASSERT_NE(group.GetParam(m), nullptr);
        EXPECT_TRUE(group.GetParam(m)->IsEqual(value));
        EXPECT_STREQ(group.GetParam(m)->GetTitle(), "case title");
        // The copy made before shares nothing written since.
        EXPECT_TRUE(SameValues(before, G()));
        // keepTitle keeps the method's own title.
        G titled;
        titled.GetWritableParam(m)->SetTitle("own");
        EXPECT_EQ(titled.SetParam(m, &value, true), 0);
        EXPECT_STREQ(titled.At(m).GetTitle(), "own");
        EXPECT_TRUE(titled.At(m).IsEqual(value));

        // Compare: a copy shares and is equal; a title alone makes no difference;
        // a write to the copy leaves the source alone.
        G copy(group);
        EXPECT_EQ(copy.m_Params.Get(), group.m_Params.Get());
        EXPECT_TRUE(copy.IsEqual(group));
        EXPECT_TRUE(copy == group);
        EXPECT_FALSE(copy.IsNotEqual(group));
        copy.GetWritableParam(m)->SetTitle("other title");
        EXPECT_NE(copy.m_Params.Get(), group.m_Params.Get());
        EXPECT_TRUE(copy.IsEqual(group));
        EXPECT_TRUE(copy.IsEqualIgnoringAuto(group));
        EXPECT_STREQ(group.At(m).GetTitle(), "case title");
        if (!value.IsEqual(fresh.At(m)) || defaultIsFixedEverywhere) {
            EXPECT_FALSE(group.IsEqual(fresh));
        }

        // Copy: an unfixed method takes the value whole; the default method,
        // fixed in both, takes the title only.
        G target;
        EXPECT_EQ(target.Copy(nullptr), -1);
        G sourceWithDefault(group);
        sourceWithDefault.GetWritableParam(D)->SetTitle("default title");
        EXPECT_EQ(target.Copy(&sourceWithDefault), 0);
        EXPECT_STREQ(target.At(D).GetTitle(), "default title");
        if (!defaultIsFixedEverywhere) {
            EXPECT_TRUE(target.At(m).IsEqual(value));
            EXPECT_STREQ(target.At(m).GetTitle(), "case title");
        }
        EXPECT_EQ(static_cast<int32_t>(target.m_Method), D);

        // Reset through SetParam: unfixed, title kept.
        G reset(group);
        EXPECT_EQ(reset.SetParam(m, nullptr, false), 0);
        EXPECT_FALSE(reset.At(m).m_bFixed);
        EXPECT_STREQ(reset.At(m).GetTitle(), "case title");
        EXPECT_TRUE(group.At(m).m_bFixed);

        // Import: takes the other's current method and the values of methods
        // fixed in both, keeping titles; refused for a method unfixed here.
        G other(group);
        other.m_Method = static_cast<decltype(other.m_Method)>(m);
        G importer;
        if (!defaultIsFixedEverywhere) {
            EXPECT_EQ(importer.Import(other), -1);
            EXPECT_EQ(static_cast<int32_t>(importer.m_Method), D);
        }
        importer.GetWritableParam(m)->m_bFixed = true;
        importer.GetWritableParam(m)->SetTitle("mine");
        EXPECT_EQ(importer.Import(other), 0);
        EXPECT_EQ(static_cast<int32_t>(importer.m_Method), m);
        EXPECT_TRUE(importer.At(m).IsEqual(value));
        EXPECT_STREQ(importer.At(m).GetTitle(), "mine");
    }
}

const QanZCnvPolyLine& SomeCurve()
{
    static QanZCnvPolyLine curve = [] {
        QanZCnvPolyLine c;
        const _QANZVECTOR2 points[3] = {{0.0, 0.0}, {0.5, 0.6}, {1.0, 1.0}};
        c.SetPoints(points, 3, false);
        return c;
    }();
    return curve;
}

QanZBufferQANZVECTOR3 Points(std::initializer_list<_QANZVECTOR3> points)
{
    QanZBufferQANZVECTOR3 list;
    _QANZVECTOR3* data = list.Alloc(static_cast<int32_t>(points.size()), true);
    int32_t i = 0;
    for (const _QANZVECTOR3& p : points)
        data[i++] = p;
    return list;
}

} // namespace

TEST(QanGDPSetTmc, Table)
{
    RunGroup<QanGDPSetTmc>({
        {"both ends", [](QanGDPTmc& v) { EXPECT_EQ(v.SetValue(-999, 999), 0); }, true},
        {"setter refuses 1000", [](QanGDPTmc& v) { EXPECT_EQ(v.SetValue(1000, 0), -1); EXPECT_EQ(v.FactGrB, -999); }, true},
        {"out of range", [](QanGDPTmc& v) { v.FactGbR = -1000; }, false},
    });
}

TEST(QanGDPSetDA, Table)
{
    RunGroup<QanGDPSetDA>({
        {"all fields",
         [](QanGDPDA& v) {
             EXPECT_EQ(v.SetValue(999, 200, 3, 7, 100, 256, true, true, 3, 1, 2, 256, 100, 256, 256, -5, 200, 256,
                                  100, 9),
                       0);
         },
         true},
        {"RapplicateRate -2 refused by the setter",
         [](QanGDPDA& v) {
             EXPECT_EQ(v.SetValue(800, 0, 1, 0, 0, -2, false, false, 0, 2, 0, 0, 1, 0, 0, 0, 0, 80, 0, 0), -1);
             EXPECT_EQ(v.RapplicateRate, -1);
             v.RawNRLevel = 10;
         },
         true},
        {"reset differs from default in AuxLevel2",
         [](QanGDPDA& v) {
             v.Reset();
             EXPECT_EQ(v.AuxLevel2, 0);
         },
         true},
        {"LowpassLevel 0", [](QanGDPDA& v) { v.LowpassLevel = 0; }, false},
        {"SkinResolutionFact 101", [](QanGDPDA& v) { v.SkinResolutionFact = 101; }, false},
    });
    QanGDPDA a;
    QanGDPDA b;
    b.RapplicateRate = 5;
    bool flags[13] = {};
    flags[5] = true;
    EXPECT_EQ(a.AssignSelected(b, flags), 0);
    EXPECT_EQ(a.RapplicateRate, -1); // not taken while the target holds -1
}

TEST(QanGDPSetDC, Table)
{
    RunGroup<QanGDPSetDC>({{"fixed flag only", [](QanGDPDC&) {}, true}});
}

TEST(QanGDPSetNonLinear, Table)
{
    RunGroup<QanGDPSetNonLinear>({
        {"curve and ISO",
         [](QanGDPNonLinear& v) {
             v.NonLinear.CnvG = SomeCurve();
             v.NonLinear.ISOASA = 400.0;
         },
         true},
    });
}

TEST(QanGDPSetBrightness, Table)
{
    RunGroup<QanGDPSetBrightness>({
        {"all numbers",
         [](QanGDPBrightness& v) { EXPECT_EQ(v.SetValue(-10, 1, 1, 1, 0.5, 2, -1, 1, nullptr), 0); }, true},
        {"with a curve set",
         [](QanGDPBrightness& v) {
             QanZColorNonlinear set;
             set.CnvR = SomeCurve();
             EXPECT_EQ(v.SetValue(1, 0, 0, 0, 0, 0, 0, 0, &set), 0);
         },
         true},
        {"ModeDOVAN 3 refused by the setter",
         [](QanGDPBrightness& v) {
             EXPECT_EQ(v.SetValue(1, 0, 0, 0, 0, 3, 0, 0, nullptr), -1);
             EXPECT_EQ(v.BiasEV, 0.0);
             v.BiasEV = 2.0;
         },
         true},
        {"BiasEV 10.5", [](QanGDPBrightness& v) { v.BiasEV = 10.5; }, false},
    });
    QanGDPSetBrightness g;
    EXPECT_TRUE(g.IsAutoMethod(1));
    EXPECT_FALSE(g.IsAutoMethod(0));
}

TEST(QanGDPSetWB, Table)
{
    RunGroup<QanGDPSetWB>({
        {"gains and adjust",
         [](QanGDPWB& v) { EXPECT_EQ(v.SetValue(2.0, 1.5, 0.25, 4.0, -0.1, 3.0, 2), 0); }, true},
        {"gain above 9.9 refused whole by the setter",
         [](QanGDPWB& v) {
             EXPECT_EQ(v.SetValue(9.91, 1.0, 1.0, 1.0, 0.0, 0.0, 0), -1);
             EXPECT_EQ(v.WBR, 1.0);
             v.HueValue = 1.0;
         },
         true},
        {"colour temperature kept while the gains stay",
         [](QanGDPWB& v) {
             v.Kelvin = 5000.0;
             EXPECT_EQ(v.SetGain(1.0, 1.0), 0);
             EXPECT_EQ(v.Kelvin, 5000.0);
             EXPECT_EQ(v.SetGain(1.1, 1.0), 0);
             EXPECT_EQ(v.Kelvin, -1.0);
         },
         true},
    });
    QanGDPSetWB a;
    QanGDPSetWB b;
    b.GetWritableParam(3)->WBR = 2.0;
    EXPECT_FALSE(a.IsEqual(b));
    EXPECT_TRUE(a.IsEqualIgnoringAuto(b));
    EXPECT_FALSE(a.IsAutoMethod(4));
    EXPECT_FALSE(a.IsAutoMethod(5));
}

TEST(QanGDPSetSharp, Table)
{
    RunGroup<QanGDPSetSharp>({
        {"all values",
         [](QanGDPSharp& v) {
             EXPECT_EQ(v.SetValue(1024, 0, 50.000000000001, 256, 256, false, 500, 5.0, 1.0, 100, 100, 100, 3, false), 0);
         },
         true},
        {"neutral", [](QanGDPSharp& v) { v.SetNeutral(); }, true},
        {"SharpFactor 2048 before version 3", [](QanGDPSharp& v) { v.SharpFactor = 2048; }, false},
        {"radius 0.1", [](QanGDPSharp& v) { v.SharpUSMRadius = 0.1; }, false},
    });
    QanGDPSharp a;
    QanGDPSharp b;
    b.SharpUSMRadius += 1e-15;
    EXPECT_FALSE(a.IsEqual(b));
    b = a;
    b.NoiseLevel += 1e-15;
    EXPECT_TRUE(a.IsEqual(b));
    ASSERT_EQ(QanG::Init(30), 0);
    EXPECT_EQ(a.SetSharpFactor(2048), 0);
    QanG::End();
    EXPECT_EQ(a.SetSharpFactor(2048), -1);
    // Both fixed: the title, AvgSharpMode when ours is 0, NRFromUI always.
    QanGDPSharp mine;
    QanGDPSharp theirs;
    theirs.AvgSharpMode = 2;
    theirs.NRFromUI = false;
    theirs.SetTitle("T");
    EXPECT_EQ(mine.CopyTitle(&theirs), 0);
    EXPECT_EQ(mine.AvgSharpMode, 2);
    EXPECT_FALSE(mine.NRFromUI);
    QanGDPTone tone;
    EXPECT_EQ(mine.CopyTitle(&tone), -1);
}

TEST(QanGDPSetTone, Table)
{
    RunGroup<QanGDPSetTone>({
        {"range ends",
         [](QanGDPTone& v) { EXPECT_EQ(v.SetValue(0.2, 1.0, 5.0, 3, true, true, 1, -200, 7), 0); }, true},
        {"centre 0 and local 200",
         [](QanGDPTone& v) { EXPECT_EQ(v.SetValue(1.0, 0.0, 1.0, 0, false, false, 0, 200, 0), 0); }, true},
        {"centre 1.0001", [](QanGDPTone& v) { v.ContrastCenter = 1.0001; }, false},
        {"local contrast 201", [](QanGDPTone& v) { v.LocalContrast = 201; }, false},
    });
}

TEST(QanGDPSetSat, Table)
{
    static const double kScaled[3][3] = {{2, 0, 0}, {0, 1, 0}, {0, 0, 1}};
    static const double kSingular[3][3] = {{0, 0, 0}, {0, 1, 0}, {0, 0, 1}};
    RunGroup<QanGDPSetSat>({
        {"no matrix and -1 stores 1",
         [](QanGDPSat& v) {
             EXPECT_EQ(v.SetValue(nullptr, -1.0, nullptr), 0);
             EXPECT_EQ(v.ManualSet, 1.0);
         },
         true},
        {"matrix and -1",
         [](QanGDPSat& v) {
             EXPECT_EQ(v.SetValue(kScaled, -1.0, kScaled), 0);
             EXPECT_EQ(v.ManualSet, -1.0);
         },
         true},
        {"singular refused by the setter",
         [](QanGDPSat& v) {
             EXPECT_EQ(v.SetValue(kSingular, 1.0, nullptr), -1);
             EXPECT_EQ(v.Matrix[0][0], 1.0);
             v.ManualSet = 0.5;
         },
         true},
        {"singular matrix", [](QanGDPSat& v) { v.Matrix[0][0] = 0.0; }, false},
        {"ManualSet -0.5", [](QanGDPSat& v) { v.ManualSet = -0.5; }, false},
    });
}

TEST(QanGDPSetShad, Table)
{
    RunGroup<QanGDPSetShad>({
        {"numbers and a curve",
         [](QanGDPShad& v) {
             EXPECT_EQ(v.SetValue(2, 0, &SomeCurve(), nullptr, nullptr, QanGDPAngle::kDeg5, -0.5,
                                  QanGDPAngle::kDeg125, -0.5, 1.5, 2),
                       0);
         },
         true},
        {"angle clamps",
         [](QanGDPShad& v) {
             v.SetShadAng(3.14159);
             EXPECT_EQ(v.ShadAng, QanGDPAngle::kDeg125);
             v.SetShadAngDef(0.0);
             EXPECT_EQ(v.ShadAngDef, QanGDPAngle::kDeg5);
         },
         true},
        {"ShadFactor 2.5", [](QanGDPShad& v) { v.ShadFactor = 2.5; }, false},
    });
    QanGDPSetShad a;
    QanGDPSetShad b;
    b.ShadMustBeMode = 1;
    EXPECT_TRUE(a.IsEqual(b));
    EXPECT_FALSE(a.IsEqualForDevelop(b));
    EXPECT_TRUE(a.IsNotEqualForDevelop(b));
    EXPECT_FALSE(a.IsEqualAll(b));
    EXPECT_EQ(a.Assign(b), 0);
    EXPECT_TRUE(a.IsEqualAll(b));
    EXPECT_EQ(a.m_Params.Get(), b.m_Params.Get());
}

TEST(QanGDPSetDist, Table)
{
    RunGroup<QanGDPSetDist>({
        {"numbers and curve", [](QanGDPDist& v) { EXPECT_EQ(v.SetValue(0, 1, &SomeCurve(), 0.5), 0); }, true},
        {"bad number with a curve stores nothing",
         [](QanGDPDist& v) {
             EXPECT_EQ(v.SetValue(2, 0.5, &SomeCurve(), 0), -1);
             EXPECT_EQ(v.Curve.m_Count, 0);
             v.DistPow5 = -0.5;
         },
         true},
        {"DistPow5 0.6", [](QanGDPDist& v) { v.DistPow5 = 0.6; }, false},
    });
    QanGDPSetDist a;
    QanGDPSetDist b;
    b.DistAutoZoomDetail = 1;
    EXPECT_TRUE(a.IsEqualForDevelop(b));
    EXPECT_FALSE(a.IsEqualAll(b));
    b.DistMustBeMode = 1;
    EXPECT_FALSE(a.IsEqualForDevelop(b));
}

TEST(QanGDPSetUserTone, Table)
{
    RunGroup<QanGDPSetUserTone>({
        {"black level and a curve",
         [](QanGDPUserTone& v) {
             const QanZCnvPolyLine* curves[5] = {nullptr, &SomeCurve(), nullptr, nullptr, nullptr};
             const int32_t types[5] = {1, 2, 1, 1, 1};
             EXPECT_EQ(v.SetValue(100, curves, types), 0);
         },
         true},
        {"BkLevel 101", [](QanGDPUserTone& v) { v.BkLevel = 101; }, false},
    });
}

TEST(QanGDPSetCL, Table)
{
    RunGroup<QanGDPSetCL>({
        {"ends", [](QanGDPCL& v) { EXPECT_EQ(v.SetValue(256, 0, 256, 6300, true), 0); }, true},
        {"-1", [](QanGDPCL& v) { EXPECT_EQ(v.SetExpandDynamicRange(-1.0), 0); }, true},
        {"-0.5 and 6300.5 refused by the setter",
         [](QanGDPCL& v) {
             EXPECT_EQ(v.SetExpandDynamicRange(-0.5), -1);
             EXPECT_EQ(v.SetExpandDynamicRange(6300.5), -1);
             v.HueFact = 3;
         },
         true},
        {"HueFact -1", [](QanGDPCL& v) { v.HueFact = -1; }, false},
    });
}

TEST(QanGDPSetRB, Table)
{
    RunGroup<QanGDPSetRB>({
        {"numbers and curves",
         [](QanGDPRB& v) { EXPECT_EQ(v.SetValue(0, 1, &SomeCurve(), &SomeCurve(), -1, 1), 0); }, true},
        {"manual 1.5", [](QanGDPRB& v) { v.RBFactorMan_R = 1.5; }, false},
    });
    QanGDPSetRB a;
    QanGDPSetRB b;
    b.GetWritableParam(2)->RBFactor_R = 0.5;
    EXPECT_TRUE(a.IsEqualForDevelop(b));
    EXPECT_FALSE(a.IsEqualAll(b));
    a.m_Method = b.m_Method = QanGDPTypeDefine::RB_CAMERA;
    EXPECT_FALSE(a.IsEqualForDevelop(b));
}

TEST(QanGDPSetCShad, Table)
{
    RunGroup<QanGDPSetCShad>({
        {"ends", [](QanGDPCShad& v) { EXPECT_EQ(v.SetValue(90000, -50), 0); }, true},
        {"Kelvin 1000", [](QanGDPCShad& v) { v.CShadKelvin = 1000; }, false},
        {"delta 51", [](QanGDPCShad& v) { v.CShadDelta = 51; }, false},
    });
    QanGDPSetCShad g;
    EXPECT_EQ(g.GetCShadKelvin(), 5000);
    EXPECT_TRUE(g.IsAutoMethod(1));
}

TEST(QanGDPSetHotPixel, Table)
{
    RunGroup<QanGDPSetHotPixel>({
        {"thresholds", [](QanGDPHotPixel& v) { EXPECT_EQ(v.SetValue(0.5, 1.0, 0.0), 0); }, true},
        {"WhiteTh 1.5", [](QanGDPHotPixel& v) { v.WhiteTh = 1.5; }, false},
    });
}

TEST(QanGDPSetRotAffine, Table)
{
    RunGroup<QanGDPSetRotAffine>({
        {"rotate and affine",
         [](QanGDPRotAffine& v) {
             EXPECT_EQ(v.SetValue(true, QanGDPAngle::kDeg45, true, -1, 1, 1.0, 1.0), 0);
         },
         true},
        {"shift clamps",
         [](QanGDPRotAffine& v) {
             v.SetShiftAng(0.0);
             EXPECT_EQ(v.ShiftAng, QanGDPAngle::kDeg20);
             v.bAffine = true;
         },
         true},
        {"46 degrees", [](QanGDPRotAffine& v) { v.RotateAng = 0.81; }, false},
    });
    QanGDPSetRotAffine a;
    QanGDPSetRotAffine b;
    b.GetWritableParam(0)->VirticalAffineFactor = 0.5;
    EXPECT_TRUE(a.IsEqualForDevelop(b));
    EXPECT_FALSE(a.IsEqualAll(b));
}

TEST(QanGDPSetFineColorControl, Table)
{
    RunGroup<QanGDPSetFineColorControl>({
        {"lists and flag",
         [](QanGDPFineColorControl& v) {
             const QanZBufferQANZVECTOR3 s = Points({{1, 2, 3}, {4, 5, 6}});
             const QanZBufferQANZVECTOR3 d = Points({{1, 2, 3}});
             const bool flag = true;
             EXPECT_EQ(v.SetValue(&s, &d, &flag), 0);
         },
         true},
        {"missing list gives the default points and -1",
         [](QanGDPFineColorControl& v) {
             EXPECT_EQ(v.SetValue(nullptr, nullptr, nullptr), -1);
             ASSERT_EQ(v.FCC_SRC.GetValidCount(), 8);
             EXPECT_DOUBLE_EQ(v.FCC_SRC.GetData()[0].x, 40.0);
         },
         true},
    });
    ASSERT_EQ(QanG::Init(50), 0);
    QanGDPFineColorControl v;
    v.Reset();
    EXPECT_NEAR(v.FCC_SRC.GetData()[0].x, 39.702, 5e-4);
    EXPECT_NEAR(v.FCC_SRC.GetData()[0].y, 4.875, 5e-4);
    QanG::End();
}

TEST(QanGDPSetColorConversionTool, Table)
{
    RunGroup<QanGDPSetColorConversionTool>({
        {"lists sorted by hue",
         [](QanGDPColorConversionTool& v) {
             const QanGDPColorConversionTool::BlockList src = {Points({{0, 1, 5}}), Points({{1, 0, 5}})};
             const QanGDPColorConversionTool::BlockList dst = {Points({{9, 9, 9}}), Points({{8, 8, 8}})};
             const QanGDPColorConversionTool::ModeList modes = {1, 0};
             EXPECT_EQ(v.SetLists(&src, &dst, &modes), 0);
             EXPECT_EQ(v.Modes[0], 0); // hue 0 before hue 90 degrees
             EXPECT_EQ(v.DstBlocks[0].GetData()[0].x, 8.0);
         },
         true},
        {"unequal block counts stay in order",
         [](QanGDPColorConversionTool& v) {
             const QanGDPColorConversionTool::BlockList src = {Points({{0, 1, 5}}), Points({{1, 0, 5}})};
             const QanGDPColorConversionTool::BlockList dst = {Points({{1, 1, 1}})};
             const QanGDPColorConversionTool::ModeList modes = {1, 0, 1};
             EXPECT_EQ(v.SetLists(&src, &dst, &modes), 0);
             EXPECT_EQ(v.SrcBlocks[0].GetData()[0].y, 1.0);
         },
         true},
    });
}

TEST(QanGDPSetLuminanceEqualizer, Table)
{
    RunGroup<QanGDPSetLuminanceEqualizer>({
        {"lists and a monochrome element",
         [](QanGDPLuminanceEqualizer& v) {
             const QanZBufferQANZVECTOR3 s = Points({{1, 2, 3}});
             EXPECT_EQ(v.SetValue(&s, &s), 0);
             v.Elements.resize(1);
             v.bElementsValid = true;
             v.FILTER_DEPTH = 50.0;
         },
         true},
    });
}

TEST(QanGDPSetUSM, Table)
{
    RunGroup<QanGDPSetUSM>(
        {
            {"ends", [](QanGDPUSM& v) { EXPECT_EQ(v.SetValue(500, 5.0, 0.0), 0); }, true},
            {"radius 0.19", [](QanGDPUSM& v) { v.RADIUS = 0.19; }, false},
        },
        true);
}

TEST(QanGDPSetMarine, Table)
{
    RunGroup<QanGDPSetMarine>({
        {"ends widened", [](QanGDPMarine& v) { EXPECT_EQ(v.SetValue(3000.0000001, -2, 2, 1), 0); }, true},
        {"GF 5 stores nothing",
         [](QanGDPMarine& v) {
             EXPECT_EQ(v.SetValue(100, 5, 1, 1), -1);
             EXPECT_EQ(v.WD, 0.0);
             v.WD = 10.0;
         },
         true},
    });
    QanGDPSetMarine g;
    g.m_UWColorRG = SomeCurve();
    g.m_SurfaceMatrix[4] = 1.0;
    QanGDPSetMarine copy(g);
    copy.m_UWColorRG.Reset();
    EXPECT_EQ(g.m_UWColorRG.m_Count, 3);
    EXPECT_EQ(copy.m_SurfaceMatrix[4], 1.0);
    g.m_Method = static_cast<QanGDPTypeDefine::_MARINE_METHOD>(3);
    EXPECT_EQ(g.GetWD(), 0.0);
}

TEST(QanGDPSetOF, Table)
{
    static const double kSepia[3][3] = {{0.4, 0.7, 0.2}, {0.3, 0.6, 0.1}, {0.2, 0.5, 0.1}};
    RunGroup<QanGDPSetOF>({{"matrix", [](QanGDPOF& v) { EXPECT_EQ(v.SetValue(kSepia), 0); }, true}});
}

TEST(QanGDPSetLensInfo, Table)
{
    RunGroup<QanGDPSetLensInfo>({
        {"name and distance",
         [](QanGDPLensInfo& v) {
             const QanZString lens("Lens 35mm F1.4");
             EXPECT_EQ(v.SetValue(&lens, true, 2.5), 0);
         },
         true},
    });
}

TEST(QanGDPSetLensProfile, Table)
{
    RunGroup<QanGDPSetLensProfile>({
        {"maker and focal length",
         [](QanGDPLensProfile& v) {
             QanGDPLensProfile::StringWithMode maker;
             maker.Text = "Maker";
             maker.LDMode = QanGDPLensProfile::LDMode_SELECT;
             const QanGDPLensProfile::RealWithMode focal{35.0, 1};
             EXPECT_EQ(v.SetValue(true, &maker, nullptr, nullptr, &focal, nullptr, nullptr, nullptr, nullptr,
                                  nullptr, 2),
                       0);
             EXPECT_EQ(v.FNumber.Value, 0.5);
         },
         true},
    });
    QanGDPLensProfile a;
    QanGDPLensProfile b;
    b.FocalLength.LDMode = 1;
    EXPECT_TRUE(a == b);
    b.LensProfileMaker.LDMode = 1;
    EXPECT_FALSE(a == b);
    a.FocalLength.Value = 0.5;
    b = a;
    b.FocalLength.Value = 0.50000000005;
    EXPECT_TRUE(a == b);
    a.FocalLength.Value = 1000.0;
    b.FocalLength.Value = 1000.0000002;
    EXPECT_FALSE(a == b);
}

TEST(QanGDPSetEffect, Table)
{
    RunGroup<QanGDPSetEffect>({
        {"ends", [](QanGDPEffect& v) { EXPECT_EQ(v.SetValue(175, -100, -0.5, 1.5), 0); }, true},
        {"angle 4", [](QanGDPEffect& v) { v.LensSharpAngle = 4.0; }, false},
    });
    QanGDPEffect e;
    e.InfoLevel = 7;
    const QanGDPEffect copy(e);
    EXPECT_EQ(copy.InfoLevel, 50);
}

TEST(QanGDPSetHelpers, WhitePointAndCacheKey)
{
    double uv[2];
    GetWhitePointUV(uv);
    EXPECT_NEAR(uv[0], 0.19783, 5e-6);
    EXPECT_NEAR(uv[1], 0.46832, 5e-6);
    QanZCacheManKey a;
    QanZCacheManKey b;
    AddToCacheKey(&a, 1, 2.5, 3.0);
    AddToCacheKey(&b, 1, 2.5, 3.5);
    EXPECT_FALSE(a == b);
}
