#include <gtest/gtest.h>

#include <string>

#include "qanbasiclibs/qany/storage/QanZIniFileIO.h"
#include "qanbasiclibs/qany/storage/QanZStorageMemory.h"
#include "qang/param/QanGDPSetCM.h"

namespace {

QanZIniFileIO FromText(const std::string& text)
{
    QanZIniFileIO file;
    std::string bytes(text);
    QanZStorageMemory storage(bytes.data(), static_cast<int32_t>(bytes.size()));
    EXPECT_EQ(file.Read(&storage), 0);
    return file;
}

const double kGeneric[9] = {1.23533713676264,  -0.262940597029553, -0.117572843479249,
                            -0.240529464052476, 1.42382012436852,  -0.493580793349453,
                            0.005192327289834, -0.160879527338971, 1.6111536368287};

} // namespace

TEST(QanGDPSetCM, Table)
{
    // The group over the template: set, get, compare, copy with the colour
    // matrix's own take-over for methods fixed in both.
    QanGDPSetCM group;
    EXPECT_EQ(static_cast<int32_t>(group.m_Method), 0);
    EXPECT_TRUE(group.At(0).m_bFixed);
    EXPECT_EQ(group.GetParam(127), nullptr);

    struct Row {
        std::string name;
        void (*change)(QanGDPCM&);
        bool accepted;
    };
    const Row rows[] = {
        {"generic matrix",
         [](QanGDPCM& v) {
             EXPECT_EQ(v.SetValue(kGeneric, 2.2, 0, 210, -1.0, 0, nullptr, nullptr, nullptr, 3, false, 10), 0);
         },
         true},
        {"base white balance and samples",
         [](QanGDPCM& v) {
             const _QANZVECTOR2 base{1.4, 1.7};
             const _QANZVECTOR2 wb[2] = {{1.4, 1.7}, {2.0, 1.2}};
             const double kelvin[2] = {4860, 3000};
             const double delta[2] = {0.003, -10};
             EXPECT_EQ(v.SetBaseWB(&base, 4860, 0.003, 2, wb, kelvin, delta), 0);
         },
         true},
        {"gamma 5.5 refused by the setter",
         [](QanGDPCM& v) {
             EXPECT_EQ(v.SetValue(nullptr, 5.5, 0, 0, -1, 0, nullptr, nullptr, nullptr, 0, false, 0), -1);
             EXPECT_EQ(v.m_Gamma, 2.2);
             v.m_CS = 1;
         },
         true},
        {"reference above the gain limit refused whole",
         [](QanGDPCM& v) {
             QanZMatrix3 m[2];
             for (int32_t k = 0; k < 9; ++k)
                 m[0].E(k) = m[1].E(k) = kGeneric[k];
             const _QANZVECTOR2 wb[2] = {{1, 1}, {10, 1}};
             EXPECT_EQ(v.SetMatrixReferences(2, m, wb, nullptr), -1);
             EXPECT_EQ(v.m_ReferenceCount, 0);
             EXPECT_EQ(v.SetID3D(20), -1); // valid for the mapping, but files cannot name it
             v.m_MatrixEstimateVal = 0.5;
         },
         true},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        QanGDPCM value;
        r.change(value);
        value.m_bFixed = true;
        value.SetTitle("t");
        QanGDPSetCM g;
        const QanGDPSetCM before(g);
        EXPECT_EQ(g.SetParam(127, &value, false), kQanGDPMethodOutOfRange);
        EXPECT_EQ(g.SetParam(5, &value, false), 0);
        EXPECT_TRUE(g.At(5).IsEqual(value));
        EXPECT_FALSE(g.IsEqual(before));
        EXPECT_TRUE(before.IsEqual(QanGDPSetCM()));
        QanGDPSetCM copy(g);
        EXPECT_TRUE(copy.IsEqualWithSettings(g));
        copy.m_CMapFixuvLen = 2.0;
        EXPECT_FALSE(copy.IsEqualWithSettings(g));
        EXPECT_TRUE(copy.IsEqual(g));
        EXPECT_TRUE(copy.IsEqualIgnoringAuto(g));
        copy.m_InputCS = 1;
        EXPECT_FALSE(copy.IsEqualIgnoringAuto(g));
        QanGDPSetCM target;
        EXPECT_EQ(target.Copy(&g), 0);
        EXPECT_TRUE(target.At(5).IsEqual(value));
        EXPECT_EQ(target.Copy(nullptr), -1);
    }

    // Gamma within 1e-12 relative is equal, 1e-9 is not; titles never count.
    QanGDPCM a;
    QanGDPCM b;
    b.SetTitle("x");
    b.m_Gamma = a.m_Gamma * (1 + 1e-12);
    EXPECT_TRUE(a.IsEqual(b));
    b.m_Gamma = a.m_Gamma * (1 + 1e-9);
    EXPECT_FALSE(a.IsEqual(b));
}

TEST(QanGDPSetCM, TwinsAndSections)
{
    struct Twin {
        int32_t method, c, twin;
    };
    const Twin twins[] = {{7, 1, 13}, {72, 1, 9}, {78, 1, 94}, {94, 0, 78}, {6, 1, 12},
                          {25, 0, 20}, {0, 0, 3}, {3, 2, 3},   {120, 1, 125}};
    for (const Twin& t : twins)
        EXPECT_EQ(QanGDPSetCM::GetTwinMethod(t.method, t.c), t.twin) << t.method << "/" << t.c;
    EXPECT_STREQ(QanGDPSetCM::GetSectionName(0).GetText(), "CM_NOTHING");
    EXPECT_STREQ(QanGDPSetCM::GetSectionName(78).GetText(), "CM_PANA_sRGB_LMONO");
    EXPECT_STREQ(QanGDPSetCM::GetSectionName(84).GetText(), "CM_PANA_sRGB_709L");
    EXPECT_STREQ(QanGDPSetCM::GetSectionName(5).GetText(), "CM_PRESET_sRGB_3D_FC2");
    EXPECT_EQ(QanGDPSetCM::GetVariantID3D(5), 210);
    EXPECT_EQ(QanGDPSetCM::GetVariantID3D(18), 231);
    EXPECT_EQ(QanGDPSetCM::GetVariantID3D(17), 234);
    EXPECT_EQ(QanGDPSetCM::GetVariantID3D(28), 0);

    QanGDPSetCM g;
    g.m_Method = static_cast<QanGDPTypeDefine::_CM_METHOD>(7);
    EXPECT_EQ(g.SetColorSpace(1), 0);
    EXPECT_EQ(static_cast<int32_t>(g.m_Method), 13);
    EXPECT_EQ(g.GetColorSpace(), -1); // method 13 is not fixed
}

TEST(QanGDPSetCM, ReadWrite)
{
    std::string text = "[CM_METHOD]\nMETHOD=PRESET_sRGB_3D_FC2\nInputCS=adobeRGB\nCMapSatLimit=0.5\n"
                       "[CM_CSTITLE]\nsRGBTitle=S\nInputCSAutoTitle=A\n"
                       "[CM_PRESET_sRGB_3D_FC2]\nMatrixR=1,0,0\nMatrixG=0,2,0\nMatrixB=0,0,4\nGamma=0.1\nCS=ADOBERGB\n"
                       "TONESPACE=HYBRID\nbUseCameraMatrix=1\nParentMethod=PRESET_sRGB\n"
                       "BaseWBR=1.4\nBaseWBB=1.7\nBaseKelvin=4860\nDeltaBlackBody=0.003\n"
                       "BaseWBReference00=1.4,1.7,4860\nBaseWBReference01=2,1.2\n"
                       "WBRReference00=1\nWBBReference00=1\nMatrixRReference00=1,0,0\nMatrixGReference00=0,1,0\n"
                       "MatrixBReference00=0,0,1\nWBRReference01=2\n"
                       "MapxyY0100=0.3,0.3,50,0.31,0.31,50\n";
    for (int32_t r = 0; r < 31; ++r) {
        char line[64];
        std::snprintf(line, sizeof line, "MapxyY00%02d=0.3,0.3,%d,0.3,0.3,%d\n", r, r, r);
        text += line;
    }
    text += "MapxyYM0000=0.1,0.1,1,0.1,0.1,1\n"
            "[CM_PRESET_sRGB]\nMatrixR=1,0,0\nMatrixG=0,1,0\n"
            "[CM_PRESET_sRGB_3D_FC2_T]\nCS=EmbededICCProfile\n";
    QanZIniFileIO file = FromText(text);
    QanGDPSetCM g;
    EXPECT_EQ(g.Read(&file), 0);
    EXPECT_EQ(static_cast<int32_t>(g.m_Method), 5);
    EXPECT_EQ(g.m_InputCS, 1);
    EXPECT_EQ(g.m_CMapSatLimit, -1.0); // without CMapFixuvLen both are unset
    EXPECT_EQ(g.m_TitleCount, 1);
    EXPECT_STREQ(g.m_AutoTitle.GetText(), "A");
    const QanGDPCM& v = g.At(5);
    EXPECT_TRUE(v.m_bFixed);
    EXPECT_EQ(v.m_Gamma, 2.2);
    EXPECT_EQ(v.m_CS, 1);
    EXPECT_EQ(v.m_ToneSpace, 10);
    EXPECT_FALSE(v.m_bUseCameraMatrix);
    EXPECT_EQ(v.m_ID3D, 210); // the variant's table although the section has none
    EXPECT_EQ(v.m_ParentMethod, 3);
    // File rows R, G, B = (1,0,0), (0,2,0), (0,0,4) are stored reversed.
    EXPECT_EQ(v.m_Matrix[0], 4.0);
    EXPECT_EQ(v.m_Matrix[4], 2.0);
    EXPECT_EQ(v.m_Matrix[8], 1.0);
    EXPECT_EQ(v.m_SampleCount, 1);
    EXPECT_EQ(v.m_ReferenceCount, 1);
    EXPECT_EQ(v.m_MapCount, 2);
    EXPECT_EQ(v.m_MapSrc.GetAt(0)->GetValidCount(), QanGDPCM::kMaxMapRows); // capped, method kept
    EXPECT_EQ(v.m_MapSrc.GetAt(1)->GetValidCount(), 1);
    EXPECT_TRUE(g.At(0).m_bFixed); // NONE fixed without its section
    EXPECT_TRUE(g.At(3).m_bFixed);
    EXPECT_EQ(g.At(3).m_Matrix[0], 1.0); // a short matrix reads as the identity
    EXPECT_EQ(g.At(28).m_CS, -1);
    EXPECT_EQ(g.At(28).m_ID3D, 0);

    // The effective matrix follows the parent; the 3-D list collects the chain.
    double m[9];
    int32_t ids[16];
    int32_t tone = -1;
    EXPECT_EQ(g.GetEffectiveMatrix(m, v, nullptr, ids, 16, &tone), 0);
    EXPECT_EQ(ids[0], 210);
    EXPECT_EQ(ids[1], 0);
    EXPECT_EQ(tone, 10);
    // A cycle fails instead of looping.
    QanGDPCM* parent = g.GetWritableParam(3);
    parent->m_ParentMethod = 5;
    EXPECT_EQ(g.GetEffectiveMatrix(m, g.At(5), nullptr, ids, 16, nullptr), -1);
    parent->m_ParentMethod = 0;
    QanGDPSetCM unfixedParent(g);
    unfixedParent.GetWritableParam(3)->m_bFixed = false;
    EXPECT_EQ(unfixedParent.GetMethodMatrix(m, 5, nullptr), -1);

    // Round trip of every fixed value; a one-row map keeps its white balance.
    QanGDPCM* one = g.GetWritableParam(2);
    one->m_bFixed = true;
    ASSERT_EQ(one->m_MapSrc.Detach(), 0);
    ASSERT_EQ(one->m_MapDst.Detach(), 0);
    ASSERT_EQ(one->m_MapWB.Detach(), 0);
    one->m_MapSrc.Get()->m_Values[0].Alloc(1, true)[0] = {0.3, 0.3, 1};
    one->m_MapDst.Get()->m_Values[0].Alloc(1, true)[0] = {0.3, 0.3, 2};
    one->m_MapWB.Get()->m_Values[0] = {2.0, 1.5};
    one->m_MapCount = 1;
    g.m_CMapSatLimit = 0.5;
    g.m_CMapFixuvLen = 0.25;
    QanZIniFileIO out;
    ASSERT_EQ(g.Write(&out), 0);
    QanGDPSetCM back;
    EXPECT_EQ(back.Read(&out), 0);
    EXPECT_TRUE(back.IsEqualWithSettings(g));
    EXPECT_EQ(back.At(2).GetMapWB(0)->x, 2.0);
}

TEST(QanGDPSetCM, ServicesAndCalculator)
{
    QanGDPSetCM mine;
    QanGDPSetCM other;
    // Take colour space / look: 6 here, 25 there, value 25 fixed here in Adobe RGB.
    mine.m_Method = static_cast<QanGDPTypeDefine::_CM_METHOD>(6);
    QanGDPCM* v25 = mine.GetWritableParam(25);
    v25->m_bFixed = true;
    v25->m_CS = 1;
    QanGDPCM* v6 = mine.GetWritableParam(6);
    v6->m_bFixed = true;
    v6->m_CS = 0;
    other.m_Method = static_cast<QanGDPTypeDefine::_CM_METHOD>(25);
    struct Row {
        bool cs, look;
        int32_t method;
    };
    for (const Row& r : {Row{true, false, 12}, Row{false, true, 20}, Row{true, true, 25}, Row{false, false, 6}}) {
        QanGDPSetCM g(mine);
        EXPECT_EQ(g.ImportMethod(other, r.cs, r.look), 0);
        EXPECT_EQ(static_cast<int32_t>(g.m_Method), r.method);
    }
    other.m_Method = static_cast<QanGDPTypeDefine::_CM_METHOD>(30);
    QanGDPSetCM refused(mine);
    EXPECT_EQ(refused.ImportMethod(other, true, true), -1);
    EXPECT_EQ(static_cast<int32_t>(refused.m_Method), 6);

    // White-balance services through PRESET_sRGB's calculator.
    QanGDPSetCM cm;
    EXPECT_EQ(cm.Gain2uv(nullptr, 1, 1), -1);
    QanGDPCM* preset = cm.GetWritableParam(3);
    ASSERT_EQ(preset->SetValue(kGeneric, 2.2, 0, 0, -1, 0, nullptr, nullptr, nullptr, 0, false, 0), 0);
    const _QANZVECTOR2 base{1.40386728112865, 1.6820730846001};
    ASSERT_EQ(preset->SetBaseWB(&base, 4860, 0.003, 0, nullptr, nullptr, nullptr), 0);
    preset->m_bFixed = true;
    double r = 0;
    double b = 0;
    ASSERT_EQ(cm.Kelvin2Gain(&r, &b, 4860, 0.003), 0);
    EXPECT_NEAR(r, base.x, 1e-6);
    EXPECT_NEAR(b, base.y, 1e-6);
    double kelvin = 0;
    double delta = 0;
    ASSERT_EQ(cm.Gain2Kelvin(&kelvin, base.x, base.y, &delta), 0);
    EXPECT_NEAR(kelvin, 4860, 1e-3);
    double lo = 0;
    double hi = 0;
    EXPECT_EQ(cm.GetDeltaRange(&lo, &hi, 5000, 0.0), -1); // no endless refinement
    QanZObjContainer<QanZWBCalc> holder;
    double s[9];
    EXPECT_EQ(cm.GetWBCalc(&holder, s), 0);
    EXPECT_NE(holder.Get(), nullptr);
    EXPECT_EQ(s[0], kGeneric[0]);
    // The calculator is shared by copies and dropped by a new base white balance.
    const QanGDPCM copy(*preset);
    EXPECT_EQ(copy.m_WBCalc.Get(), preset->m_WBCalc.Get());
    ASSERT_EQ(preset->SetBaseWB(&base, 5000, 0.0, 0, nullptr, nullptr, nullptr), 0);
    EXPECT_EQ(preset->m_WBCalc.Get(), nullptr);
    EXPECT_NE(copy.m_WBCalc.Get(), nullptr);

    // CopyWithTitles takes the titles and limits, not the input colour space.
    QanGDPSetCM src;
    src.m_TitleCount = 2;
    src.m_Titles[1].Title = "Adobe";
    src.m_Titles[1].ColorSpace = 1;
    src.m_CMapSatLimit = 1.0;
    src.m_InputCS = 1;
    QanGDPSetCM dst;
    EXPECT_EQ(dst.CopyWithTitles(&src), 0);
    EXPECT_EQ(dst.m_TitleCount, 2);
    EXPECT_STREQ(dst.m_Titles[1].Title.GetText(), "Adobe");
    EXPECT_EQ(dst.m_InputCS, -1);
    QanZString title;
    dst.m_RecognisedInputCS = 1;
    dst.GetAutoTitle(&title);
    EXPECT_STREQ(title.GetText(), "Auto (Adobe)");
}
