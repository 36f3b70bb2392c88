#include "qanbasiclibs/qanz/formats/QanZLensProfileDataDistortion.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "qanbasiclibs/qanz/math/QanZCnvPolyLine.h"
#include "qanbasiclibs/qany/storage/QanZIniFileIO.h"

namespace {

using Data = QanZLensProfileDataDistortion;
using Elm = QanZLensProfileDataDistortion::Elm;

Elm Set(int32_t model, double focal, std::vector<double> c)
{
    Elm e;
    e.m_Model = model;
    e.m_Focal = focal;
    e.SetCoefficients(c.data(), static_cast<int32_t>(c.size()));
    return e;
}

std::vector<double> Coefficients(const QanZBufferFLT64& b)
{
    return std::vector<double>(b.m_Data, b.m_Data + (b.m_Data ? b.GetValidCount() : 0));
}

// y = c × f of a coefficient, the value the interpolation works on.
double Hermite(double t, double y0, double y1, double m0, double m1)
{
    const double t2 = t * t;
    const double t3 = t2 * t;
    return (2 * t3 - 3 * t2 + 1) * y0 + (t3 - 2 * t2 + t) * m0 + (3 * t2 - 2 * t3) * y1 + (t3 - t2) * m1;
}

} // namespace

TEST(QanZLensProfileDataDistortion, ModelTextsGoByTheLastCharacter)
{
    struct Case {
        const char* text;
        int32_t model;
    } cases[] = {{"ptlens", LPDM_PTLens}, {"PTLens", LPDM_PTLens}, {"poly3", LPDM_Poly3}, {"Poly5", LPDM_Poly5},
                 {"None", LPDM_NONE},     {"tamron", LPDM_Tamron}, {"", -1},              {"linear", -1}};
    for (const Case& c : cases)
        EXPECT_EQ(QanZLensDistModelFromText(c.text), c.model) << c.text;
    EXPECT_EQ(QanZLensDistModelFromText(nullptr), -1);
    EXPECT_STREQ(QanZLensDistModelToText(LPDM_Poly5), "Poly5");
    EXPECT_STREQ(QanZLensDistModelToText(7), "");
}

TEST(QanZLensProfileDataDistortion, FindsAndInterpolatesCoefficients)
{
    Data d;
    for (double f : {18.0, 24.0, 35.0, 55.0})
        ASSERT_EQ(d.AddSet(Set(LPDM_Poly5, f, {f / 1000, -f / 2000})), 0);
    QanZBufferFLT64 out;
    // Within 1.8e-9 of 18 the set at 18 itself.
    ASSERT_EQ(d.GetCoefficients(LPDM_Poly5, 18.0000000000001, out), 0);
    EXPECT_EQ(Coefficients(out), (std::vector<double>{0.018, -0.009}));
    // Outside all sets: the nearest unchanged.
    ASSERT_EQ(d.GetCoefficients(LPDM_Poly5, 10, out), 0);
    EXPECT_EQ(Coefficients(out), (std::vector<double>{0.018, -0.009}));
    ASSERT_EQ(d.GetCoefficients(LPDM_Poly5, 100, out), 0);
    EXPECT_EQ(Coefficients(out), (std::vector<double>{0.055, -0.0275}));
    // Between 24 and 35, tangents from 18 and 55.
    ASSERT_EQ(d.GetCoefficients(LPDM_Poly5, 30, out), 0);
    const double t = (30.0 - 24) / (35 - 24);
    for (int i = 0; i < 2; ++i) {
        auto y = [i](double f) { return (i == 0 ? f / 1000 : -f / 2000) * f; };
        const double expected = Hermite(t, y(24), y(35), (y(35) - y(18)) * 0.5, (y(55) - y(24)) * 0.5) / 30;
        EXPECT_NEAR(out.m_Data[i], expected, 1e-15) << i;
    }
    EXPECT_EQ(d.GetCoefficients(LPDM_Poly3, 30, out), -1) << "no sets of that model";
    EXPECT_EQ(out.m_Data, nullptr);

    // Two sets only: both tangents are y1 - y0.
    Data two;
    two.AddSet(Set(LPDM_Poly3, 18, {0.01}));
    two.AddSet(Set(LPDM_Poly3, 55, {0.03}));
    ASSERT_EQ(two.GetCoefficients(LPDM_Poly3, 30, out), 0);
    const double t2 = (30.0 - 18) / (55 - 18);
    const double y0 = 0.01 * 18;
    const double y1 = 0.03 * 55;
    EXPECT_NEAR(out.m_Data[0], Hermite(t2, y0, y1, y1 - y0, y1 - y0) / 30, 1e-15);
}

TEST(QanZLensProfileDataDistortion, CurvesOfEachModel)
{
    QanZBufferFLT64 c;
    double* v = c.Alloc(3, true);
    v[0] = 0.01;
    v[1] = -0.02;
    v[2] = 0.005;
    QanZCnvPolyLine curve;
    ASSERT_EQ(Data::MakeDistortionCurve(curve, c, LPDM_PTLens, 1.0, 2.0), 0);
    ASSERT_EQ(curve.GetCount(), Data::kCurvePoints);
    // a = 1: x from 0 to 2.01 in steps of 0.01, u = 2x.
    const _QANZVECTOR2* p = curve.GetPoints();
    EXPECT_NEAR(p[201].x, 2.01, 1e-12);
    const double u = 2 * p[100].x;
    EXPECT_NEAR(p[100].y, 0.01 * u * u * u - 0.02 * u * u + 0.005 * u - 0.01 + 0.02 - 0.005, 1e-15);
    ASSERT_EQ(Data::MakeDistortionCurve(curve, c, LPDM_Poly5, 1.0, 1.0), 0);
    EXPECT_NEAR(curve.GetPoints()[50].y, 0.01 * 0.25 - 0.02 * 0.0625, 1e-15);
    ASSERT_EQ(Data::MakeDistortionCurve(curve, c, LPDM_Poly3, 1.0, 1.0), 0);
    EXPECT_NEAR(curve.GetPoints()[0].y, -0.01, 1e-15);

    QanZBufferFLT64 one;
    one.Alloc(1, true)[0] = 0.1;
    EXPECT_EQ(Data::MakeDistortionCurve(curve, one, LPDM_PTLens, 1.0, 1.0), -1);
    EXPECT_EQ(Data::MakeDistortionCurve(curve, one, LPDM_Poly5, 1.0, 1.0), -1);
    EXPECT_EQ(Data::MakeDistortionCurve(curve, one, 9, 1.0, 1.0), -1);
    EXPECT_EQ(Data::MakeDistortionCurve(curve, QanZBufferFLT64(), LPDM_NONE, 1.0, 1.0), 0);
}

TEST(QanZLensProfileDataDistortion, SectionRoundTrip)
{
    Data d;
    d.m_DefaultModel = LPDM_Poly3;
    QanZIniFileIOSection section;
    EXPECT_EQ(Data().Write(section), -1) << "no default model";
    EXPECT_EQ(section.GetCount(), 0);

    ASSERT_EQ(d.Write(section), 0);
    QanZString value;
    ASSERT_EQ(section.FindKey("DefaultDistModel", &value, nullptr), 0);
    EXPECT_STREQ(value.GetText(), "Poly3");
    EXPECT_EQ(section.GetCount(), 1) << "only the non-empty lists";

    d.AddSet(Set(LPDM_Poly3, 18, {0.0125}));
    d.AddSet(Set(LPDM_Poly3, 55, {-1.5e-3}));
    d.AddSet(Set(LPDM_PTLens, 24, {0.01, -0.02, 0.003}));
    d.AddSet(Set(LPDM_NONE, 24, {1.0}));
    QanZIniFileIOSection full;
    ASSERT_EQ(d.Write(full), 0);
    ASSERT_EQ(full.FindKey("LPDM_Poly3_1", &value, nullptr), 0);
    EXPECT_STREQ(value.GetText(), "1,55,-0.0015");
    EXPECT_NE(full.FindKey("LPDM_NONE_Num", &value, nullptr), 0) << "the None list is not written";

    Data back;
    ASSERT_EQ(back.Read(full), 0);
    d.m_Lists[LPDM_NONE].DelAll();
    EXPECT_TRUE(back.IsEqual(d));
    back.m_Lists[LPDM_Poly3].GetAt(1)->m_Coefficients.m_Data[0] += 1e-9;
    EXPECT_FALSE(back.IsEqual(d));
}

TEST(QanZLensProfileDataDistortion, BadSetsEndOnlyTheirRow)
{
    QanZIniFileIOSection section;
    section.SetValue("DefaultDistModel", "poly5", -1, true, -3);
    section.SetValue("LPDM_Poly5_Num", "2", -1, true, -3);
    section.SetValue("LPDM_Poly5_0", "2,35,0.1", -1, true, -3); // one coefficient short
    section.SetValue("LPDM_Poly5_1", "2,50,0.1,0.2", -1, true, -3);
    section.SetValue("LPDM_Tamron_Num", "1", -1, true, -3);
    section.SetValue("LPDM_Tamron_0", "0,70", -1, true, -3);
    section.SetValue("LPDM_PTLens_Num", "1", -1, true, -3);
    section.SetValue("LPDM_PTLens_0", "99999999,70,1", -1, true, -3); // a count beyond the fields
    Data d;
    d.Read(section);
    EXPECT_EQ(d.m_DefaultModel, LPDM_Poly5);
    EXPECT_EQ(d.GetSetCount(LPDM_Poly5), 0);
    EXPECT_EQ(d.GetSetCount(LPDM_PTLens), 0);
    EXPECT_EQ(d.GetSetCount(LPDM_Tamron), 1);

    QanZIniFileIOSection unknown;
    unknown.SetValue("DefaultDistModel", "Fisheye", -1, true, -3);
    unknown.SetValue("LPDM_Poly3_Num", "1", -1, true, -3);
    unknown.SetValue("LPDM_Poly3_0", "1,35,0.1", -1, true, -3);
    Data none;
    EXPECT_EQ(none.Read(unknown), -1);
    EXPECT_EQ(none.GetSetCount(LPDM_Poly3), 0) << "nothing read after an unknown default model";
}
