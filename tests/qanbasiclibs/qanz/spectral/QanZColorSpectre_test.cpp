#include "qanbasiclibs/qanz/spectral/QanZColorSpectre.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "qanbasiclibs/qanz/colour/QanZColorCIE.h"
#include "qanbasiclibs/qanz/colour/QanZColorChart.h"
#include "qanbasiclibs/qanz/spectral/QanZColorSpectreTables.h"

namespace {

using Types = QanZColorSpectreTypeDefine;

_QANZVECTOR2 Chromaticity(const QanZColorSpectreBase& s)
{
    _QANZVECTOR2 xy;
    QanZColorCIE::XYZ2xy(&xy, s.GetXYZ());
    return xy;
}

QanZColorSpectreLight Standard(int32_t code)
{
    QanZColorSpectreLight light;
    EXPECT_EQ(QanZColorSpectreLight::MakeStandard(&light, code, 380, 780, 5), 0);
    return light;
}

QanZColorSpectreObject Patch(int32_t index)
{
    QanZColorSpectreObject o;
    EXPECT_EQ(QanZColorSpectreObject::MakeColorChecker(&o, index, 380, 780, 5), 0);
    return o;
}

} // namespace

TEST(QanZColorSpectre, RecordGridAndSampling)
{
    QanZColorSpectreBase fresh;
    EXPECT_EQ(fresh.m_Spectre.GetCount(), 3);
    EXPECT_EQ(fresh.GetValue(380), 0.0);
    const QanZVector3 zero = fresh.GetXYZ();
    EXPECT_EQ(zero.x + zero.y + zero.z, 0.0);

    QanZColorSpectreBase s;
    const double values[3] = {2.0, 4.0, 6.0};
    ASSERT_EQ(s.SetSpectre(400, 420, 10, values), 0);
    EXPECT_EQ(s.m_dWaveLengthStart, 390);
    EXPECT_EQ(s.m_dWaveLengthEnd, 430);
    ASSERT_EQ(s.m_Spectre.GetCount(), 5);
    EXPECT_EQ(s.GetValue(390), 0.0);
    EXPECT_EQ(s.GetValue(430), 0.0);
    EXPECT_EQ(s.GetValue(395), 1.0); // half a step before the first inner sample
    EXPECT_EQ(s.GetValue(415), 5.0);

    // The union grid: the finer step over the wider range.
    QanZColorSpectreBase flat;
    const double ones[81] = {1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1,
                             1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1,
                             1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1};
    ASSERT_EQ(flat.SetSpectre(380, 780, 5, ones), 0);
    QanZColorSpectreBase product;
    ASSERT_EQ(QanZColorSpectreBase::Multiply(&product, s, flat), 0);
    EXPECT_EQ(product.m_dWaveLengthStep, 5);
    EXPECT_EQ(product.m_dWaveLengthStart, 375);
    EXPECT_EQ(product.GetValue(405), 3.0);
    EXPECT_EQ(product.GetValue(385), 0.0);
    // The result may be an operand.
    ASSERT_EQ(QanZColorSpectreBase::Multiply(&s, s, flat), 0);
    EXPECT_EQ(s.GetValue(405), 3.0);
    const QanZColorSpectreLight twice = QanZColorSpectreLight::Scaled(Standard(Types::STD_ILLUMINANT_D65), 2.0);
    EXPECT_NEAR(twice.GetValue(560), 200.0, 1e-12);
}

TEST(QanZColorSpectre, StandardTables)
{
    QanZString name;
    EXPECT_EQ(QanZColorSpectreBasicFunctions::GetStandardIlluminant(560, Types::STD_ILLUMINANT_D65, &name), 100.0);
    EXPECT_STREQ(name.GetText(), "D65");
    EXPECT_EQ(QanZColorSpectreBasicFunctions::GetStandardIlluminant(560, Types::STD_ILLUMINANT_C, nullptr), 105.30);
    const double a = QanZColorSpectreBasicFunctions::GetStandardIlluminant(560, Types::STD_ILLUMINANT_A, nullptr);
    const double b = QanZColorSpectreBasicFunctions::GetStandardIlluminant(565, Types::STD_ILLUMINANT_A, nullptr);
    EXPECT_NEAR(QanZColorSpectreBasicFunctions::GetStandardIlluminant(562.5, Types::STD_ILLUMINANT_A, nullptr),
                (a + b) / 2, 1e-12);
    EXPECT_EQ(QanZColorSpectreBasicFunctions::GetStandardIlluminant(379.9, Types::STD_ILLUMINANT_D65, nullptr), 0.0);
    EXPECT_EQ(QanZColorSpectreBasicFunctions::GetStandardIlluminant(780.1, Types::STD_ILLUMINANT_D65, nullptr), 0.0);
    EXPECT_EQ(QanZColorSpectreBasicFunctions::GetStandardIlluminant(780, Types::STD_ILLUMINANT_A, nullptr), 241.68);
    QanZString none;
    EXPECT_EQ(QanZColorSpectreBasicFunctions::GetStandardIlluminant(560, Types::STD_ILLUMINANT_B, &none), 0.0);
    EXPECT_STREQ(none.GetText(), "");
    QanZColorSpectreLight b_;
    EXPECT_EQ(QanZColorSpectreLight::MakeStandard(&b_, Types::STD_ILLUMINANT_B, 380, 780, 5), -1);

    // The rows the tables were checked against, and the CIE chromaticities of
    // the illuminants as an outside truth for the observer and the tables.
    const double rows[3][6] = {{49.98, 33.00, 9.80, 24.49, 32.58, 66.70},
                               {100, 105.30, 100, 100, 100, 100},
                               {63.38, 59.10, 241.68, 78.27, 71.82, 58.32}};
    for (int r = 0; r < 3; ++r)
        for (int c = 0; c < 6; ++c)
            EXPECT_EQ(kQanZStandardIlluminants[r == 0 ? 0 : r == 1 ? 36 : 80][c], rows[r][c]);
    struct Case {
        int32_t code;
        double x, y;
    } cases[] = {{Types::STD_ILLUMINANT_D65, 0.31272, 0.32903}, {Types::STD_ILLUMINANT_A, 0.44757, 0.40745},
                 {Types::STD_ILLUMINANT_D50, 0.34567, 0.35850}, {Types::STD_ILLUMINANT_C, 0.31006, 0.31616},
                 {Types::STD_ILLUMINANT_D75, 0.29902, 0.31485}, {Types::STD_ILLUMINANT_D55, 0.33242, 0.34743}};
    for (const Case& c : cases) {
        const _QANZVECTOR2 xy = Chromaticity(Standard(c.code));
        EXPECT_NEAR(xy.x, c.x, 3e-4) << c.code;
        EXPECT_NEAR(xy.y, c.y, 3e-4) << c.code;
    }
}

TEST(QanZColorSpectre, ColourCheckerAndHaemoglobin)
{
    const QanZColorSpectreObject white = Patch(18);
    EXPECT_STREQ(white.GetName().GetText(), "white");
    ASSERT_EQ(white.m_Spectre.GetCount(), 83);
    EXPECT_EQ(white.GetValue(380), 0.153);
    EXPECT_EQ(white.GetValue(560), 0.887);
    EXPECT_EQ(white.GetValue(780), 0.879);
    EXPECT_EQ(Patch(1).GetValue(560), 0.295);
    EXPECT_EQ(Patch(8).GetValue(780), 0.540);
    QanZColorSpectreObject o;
    EXPECT_EQ(QanZColorSpectreObject::MakeColorChecker(&o, 24, 380, 780, 5), -1);
    // Patches whose reflectances the table lacks are refused, not made up.
    EXPECT_FALSE(QanZColorSpectreBasicFunctions::HasMacbethPatch(19));
    EXPECT_EQ(QanZColorSpectreObject::MakeColorChecker(&o, 19, 380, 780, 5), -1);

    EXPECT_EQ(QanZColorSpectreObject::MakeHaemoglobin(&o, 370, 780, 5), -1);
    ASSERT_EQ(QanZColorSpectreObject::MakeHaemoglobin(&o, 380, 780, 5), 0);
    EXPECT_STREQ(o.GetName().GetText(), "Hb Spectre");
    EXPECT_NEAR(QanZColorSpectreBasicFunctions::GetHbValue(650.45), 0.704936, 1e-12);
    EXPECT_EQ(o.GetValue(650), QanZColorSpectreBasicFunctions::GetHbValue(650));
    EXPECT_NEAR(QanZColorSpectreBasicFunctions::GetHbValue((499.37 + 509.9) / 2), 0.019474, 1e-12);
}

TEST(QanZColorChart, SynthesisedFromSpectra)
{
    const QanZColorSpectreObject objects[3] = {Patch(1), Patch(8), Patch(18)};
    const double weights[3] = {2.0, 3.0, 1.0};
    const int32_t kinds[3] = {1, 0, 2};
    const QanZColorSpectreLight a = Standard(Types::STD_ILLUMINANT_A);
    for (bool adapt : {false, true}) {
        QanZColorChart chart;
        ASSERT_EQ(chart.MakeFromSpectra(objects, a, weights, objects[2], adapt, nullptr, 0.0, 1.0, 1.0, 4.0, 3, 1,
                                        kinds),
                  0);
        ASSERT_EQ(chart.GetPatchCount(), 3);
        QanZColorPatch white, skin, red;
        chart.GetPatch(&skin, 0);
        chart.GetPatch(&red, 1);
        chart.GetPatch(&white, 2);
        // The white patch is the white: three equal channels, each 2.55 times
        // its luminance relative to the light.
        const double y = QanZColorSpectreObject::Reflect(objects[2], a).GetXYZ().y / a.GetXYZ().y * 100;
        // (adaptation moves the white and the patch alike, its luminance a little).
        EXPECT_NEAR(white.TargetColor[1], 2.55 * y, adapt ? 0.2 : 1e-9);
        EXPECT_NEAR(white.TargetColor[0], white.TargetColor[1], 1e-9);
        EXPECT_NEAR(white.TargetColor[2], white.TargetColor[1], 1e-9);
        EXPECT_TRUE(white.Gray);
        EXPECT_EQ(skin.Fact, 8.0);
        EXPECT_EQ(red.Fact, 3.0);
        EXPECT_EQ(red.Rect.left, 1644 + 379);
        EXPECT_GT(red.TargetColor[2], red.TargetColor[0]);
        ASSERT_NE(chart.GetWhite(), nullptr);
        ASSERT_NE(chart.GetToXYZ(), nullptr);
        EXPECT_NEAR(chart.GetWhite()->y, 100.0, adapt ? 0.1 : 1e-12);
        const std::string name = chart.ChartName.GetText();
        EXPECT_EQ(name.rfind("ColorChart -  285", 0), 0u) << name;
        EXPECT_NE(name.find("K-0.0000C"), std::string::npos) << name;
        EXPECT_EQ(name.find("xy="), std::string::npos);
    }

    // The skin patch: blend 0 and factors 1 leave it as a colour patch would
    // be; a full blend moves it to the hue of haemoglobin.
    const int32_t colourKinds[3] = {0, 0, 2};
    QanZColorChart plain, kept, pulled;
    ASSERT_EQ(plain.MakeFromSpectra(objects, a, weights, objects[2], false, nullptr, 0, 1, 1, 1, 3, 1, colourKinds), 0);
    ASSERT_EQ(kept.MakeFromSpectra(objects, a, weights, objects[2], false, nullptr, 0, 1, 1, 1, 3, 1, kinds), 0);
    ASSERT_EQ(pulled.MakeFromSpectra(objects, a, weights, objects[2], false, nullptr, 1, 1, 1, 1, 3, 1, kinds), 0);
    QanZColorPatch p, k, q;
    plain.GetPatch(&p, 0);
    kept.GetPatch(&k, 0);
    pulled.GetPatch(&q, 0);
    for (int c = 0; c < 3; ++c)
        EXPECT_EQ(p.TargetColor[c], k.TargetColor[c]);
    EXPECT_NEAR(q.TargetColor[1], p.TargetColor[1], 1e-9); // the luminance stays
    EXPECT_GT(std::fabs(q.TargetColor[0] - p.TargetColor[0]), 1.0);

    // An adjustment in CIE 1960 uvY adds to the luminance.
    const double adjust[12] = {0, 0, 0, 1, 0, 0, 10, 0.5, 0, 0, 0, 1};
    QanZColorChart shifted;
    ASSERT_EQ(shifted.MakeFromSpectra(objects, a, weights, objects[2], false, adjust, 0, 1, 1, 1, 3, 1, colourKinds),
              0);
    QanZColorPatch s, r;
    shifted.GetPatch(&s, 1);
    plain.GetPatch(&r, 1);
    EXPECT_NEAR(s.TargetColor[1], r.TargetColor[1] + 25.5, 1e-9);
    EXPECT_EQ(s.Fact, 1.5);
}

TEST(QanZColorChart, SynthesisNameForms)
{
    const QanZColorSpectreObject objects[1] = {Patch(18)};
    const double weights[1] = {1};
    const int32_t kinds[1] = {2};
    QanZColorChart d65;
    ASSERT_EQ(d65.MakeFromSpectra(objects, Standard(Types::STD_ILLUMINANT_D65), weights, objects[0], true, nullptr, 0,
                                  1, 1, 1, 1, 1, kinds),
              0);
    EXPECT_EQ(std::string(d65.ChartName.GetText()).rfind("ColorChart -  650", 0), 0u) << d65.ChartName.GetText();
    // A green band far from the black-body locus.
    QanZColorSpectreLight green;
    double band[21];
    for (int i = 0; i < 21; ++i)
        band[i] = std::exp(-std::pow((i - 10) / 3.0, 2));
    ASSERT_EQ(green.SetSpectre(480, 580, 5, band), 0);
    QanZColorChart far;
    ASSERT_EQ(far.MakeFromSpectra(objects, green, weights, objects[0], false, nullptr, 0, 1, 1, 1, 1, 1, kinds), 0);
    EXPECT_EQ(std::string(far.ChartName.GetText()).rfind("ColorChart - xy=0.", 0), 0u) << far.ChartName.GetText();

    // The colour checker needs all 24 patches; until its table holds them the
    // synthesis reports the lack.
    QanZColorChart macbeth;
    EXPECT_EQ(macbeth.MakeMacbeth(Standard(Types::STD_ILLUMINANT_D65), true, true, nullptr, 0, 1, 1, 1), -1);
    EXPECT_EQ(std::string(macbeth.ChartName.GetText()).rfind("Macbeth - ", 0), 0u);
}
