// The RAW information record: defaults, the setters' validity rules, deep copies.
#include <gtest/gtest.h>

#include "qane/input/QanERawInfo.h"

namespace {

QanZCnvPolyLine Curve(int32_t points, double scale)
{
    QanZCnvPolyLine curve;
    std::vector<_QANZVECTOR2> p;
    for (int32_t i = 0; i < points; ++i)
        p.push_back({i * 0.25, i * 0.25 * scale});
    curve.SetPoints(p.data(), points, false);
    return curve;
}

TEST(QanERawInfo, Defaults)
{
    QanERawInfo r;
    EXPECT_FALSE(r.m_ExposureGain.Valid);
    EXPECT_EQ(r.m_ExposureGain.Gain, 1.0);
    EXPECT_EQ(r.m_AsShotWB.WBR, 1.0);
    EXPECT_EQ(r.m_AsShotWB.Kelvin, 0.0);
    EXPECT_EQ(r.m_AsShotWB.DeltaBlackBody, -10.0);
    EXPECT_EQ(r.m_PresetWB[11].Level.Value, 1.0);
    EXPECT_EQ(r.m_BlackLevel.G2, 0);
    EXPECT_EQ(r.m_Matrix[9].M[2][2], 1.0);
    EXPECT_EQ(r.m_Matrix[9].M[0][1], 0.0);
    EXPECT_EQ(r.m_OpticalCenter.X, 0.5);
    EXPECT_EQ(r.m_NoiseModel.ISOFact, 1.0);
    EXPECT_EQ(r.m_UserCommentState, -1);
    EXPECT_EQ(r.m_SaturationLevel[3], 0xFFFF);
    EXPECT_EQ(r.m_LevelB, 255);
    EXPECT_EQ(r.m_ParamHint, 1);
    EXPECT_EQ(r.m_IntC, -1);
    EXPECT_EQ(r.m_ImageKindC.Value, -1);
    EXPECT_TRUE(r.m_ShadSet.Aux);
    ASSERT_EQ(r.m_ShadSet.Kind.size(), 10u);
    EXPECT_EQ(r.m_ShadSet.Kind[9], QanERawInfoShadSet::kNoEntry);
    EXPECT_FALSE(r.HasCameraMatrix());
    double m[3][3];
    r.GetCameraMatrix(m);
    EXPECT_EQ(m[1][1], 1.0);
    EXPECT_EQ(m[1][0], 0.0);
    EXPECT_TRUE(r.m_ShadingEnable && r.m_LateralCAEnable && r.m_DistortionEnable);
}

TEST(QanERawInfo, SettersKeepInvalidInputNotValid)
{
    QanERawInfo r;
    const QanZCnvPolyLine two = Curve(2, 1.0);
    const QanZCnvPolyLine one = Curve(1, 1.0);
    r.m_ToneCurve.Set(&two);
    EXPECT_TRUE(r.m_ToneCurve.Valid);
    r.m_ToneCurve.Set(&one);
    EXPECT_FALSE(r.m_ToneCurve.Valid);
    EXPECT_EQ(r.m_ToneCurve.Curve.GetCount(), 0);

    r.m_DistortionMustBe[0].Set(&two, 1.5, 1, 1);
    EXPECT_TRUE(r.m_DistortionMustBe[0].Valid);
    r.m_DistortionMustBe[0].Set(&two, 0.0, 1, 1);
    EXPECT_FALSE(r.m_DistortionMustBe[0].Valid);
    EXPECT_EQ(r.m_DistortionMustBe[0].Scale, 0.0);
    EXPECT_EQ(r.m_DistortionMustBe[0].FlagA, 0);

    const double x = 0.4;
    r.m_OpticalCenter.SetOpticalCenter(&x, nullptr, 3);
    EXPECT_FALSE(r.m_OpticalCenter.Valid);
    EXPECT_EQ(r.m_OpticalCenter.X, 0.5);
    EXPECT_EQ(r.m_OpticalCenter.Flag, 3);

    r.m_ICCProfile.Set(1, "Adobe RGB (1998)");
    r.m_ICCProfile.Set(-1, "other");
    EXPECT_FALSE(r.m_ICCProfile.Valid);
    EXPECT_TRUE(r.m_ICCProfile.Name == "Adobe RGB (1998)");
    r.m_ICCProfile.Set(0, nullptr);
    EXPECT_TRUE(r.m_ICCProfile.Valid);
    EXPECT_EQ(r.m_ICCProfile.Name.GetLength(), 0);

    const double wr = 2.0, wb = 1.5;
    r.m_AsShotWB.Kelvin = 5000;
    r.m_AsShotWB.SetPair(&wr, &wb);
    EXPECT_TRUE(r.m_AsShotWB.Valid);
    EXPECT_EQ(r.m_AsShotWB.Kelvin, 5000);

    QanZCnvPolyLine other = Curve(3, 2.0);
    EXPECT_EQ(r.m_ShadSet.SetEntry(&two, &two, &two, 0), 0);
    EXPECT_EQ(r.m_ShadSet.SameForAll[0], 1);
    EXPECT_EQ(r.m_ShadSet.SetEntry(&two, &other, &two, 1), 0);
    EXPECT_EQ(r.m_ShadSet.SameForAll[1], 0);
    EXPECT_EQ(r.m_ShadSet.Kind[1], QanERawInfoShadSet::kEntrySet);
    EXPECT_EQ(r.m_ShadSet.SetEntry(&two, &other, nullptr, 2), 0);
    EXPECT_EQ(r.m_ShadSet.Used[2], 0);
    EXPECT_EQ(r.m_ShadSet.SetEntry(&two, nullptr, nullptr, 10), -1);
}

TEST(QanERawInfo, CloneIsDeep)
{
    QanERawInfo r;
    const QanZCnvPolyLine two = Curve(2, 1.0);
    r.m_LateralCA.Set(&two, &two);
    r.m_ModelName = "model";
    r.m_OB.Areas.push_back(QanZRect(0, 0, 4, 4));
    QanERawInfo* c = r.Clone();
    ASSERT_NE(c, nullptr);
    const QanZCnvPolyLine three = Curve(3, 3.0);
    c->m_LateralCA.Set(&three, &three);
    c->m_ModelName = "changed";
    c->m_OB.Areas.clear();
    EXPECT_EQ(r.m_LateralCA.First.GetCount(), 2);
    EXPECT_TRUE(r.m_ModelName == "model");
    EXPECT_EQ(r.m_OB.Areas.size(), 1u);
    delete c;
}

} // namespace
