// The user's develop settings put on top of a set-up's line-developer block.
#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "qanbtiffmono16bitread/QanBRawReadParam.h"
#include "qanf/develop/QanFDevelopParam.h"

namespace {

// A block as a set-up leaves it.
std::unique_ptr<_QanFDevelopParam> SetUpRecord()
{
    auto r = std::make_unique<_QanFDevelopParam>();
    for (int c = 0; c < 3; ++c) {
        r->WhiteLevel[c] = 4000;
        r->OutputGamma[c] = 1.8;
    }
    r->GainSample0 = 1.2;
    r->GainSample2 = 1.4;
    r->Gain = 1.1;
    r->MatrixCount = 3;
    for (int i = 0; i < 3; ++i) {
        r->Matrix[i] = QanZMatrix3::Unit();
        r->Matrix[i].E(1) = 0.1 * (i + 1);
    }
    return r;
}

TEST(QanBRawReadParamApply, WhiteBalanceAndBrightness)
{
    struct Case {
        int32_t method;
        int32_t white0;
        int32_t white2;
        double gain0;
        double gain2;
    } cases[] = {
        {9, 4000, 4000, 1.2, 1.4}, // not a ratio method
        {7, 1000, 2000, 1.2 * 4, 1.4 * 2},
        {2, 1000, 2000, 4.0, 2.0}, // from unit gains
        {1, 4000, 4000, 1.2, 1.4},
    };
    for (const Case& c : cases) {
        QanBRawReadParam param;
        param.m_WBMethod = c.method;
        param.m_WBR = 2.0;
        param.m_WBB = 4.0;
        auto r = SetUpRecord();
        ASSERT_EQ(QanBRawReadParam::ApplyToDevelopParam(param, *r), 0);
        EXPECT_EQ(r->WhiteLevel[0], c.white0) << c.method;
        EXPECT_EQ(r->WhiteLevel[1], 4000) << c.method;
        EXPECT_EQ(r->WhiteLevel[2], c.white2) << c.method;
        EXPECT_DOUBLE_EQ(r->GainSample0, c.gain0) << c.method;
        EXPECT_DOUBLE_EQ(r->GainSample2, c.gain2) << c.method;
    }

    QanBRawReadParam param;
    param.m_BrightnessMethod = 3;
    param.m_Brightness = 2.0;
    auto r = SetUpRecord();
    QanBRawReadParam::ApplyToDevelopParam(param, *r);
    EXPECT_EQ(r->WhiteLevel[1], 2000);
    EXPECT_DOUBLE_EQ(r->Gain, 2.2);
    // A zero brightness gives the limited extreme, not a division fault.
    param.m_BrightnessMethod = 2;
    param.m_Brightness = 0.0;
    r = SetUpRecord();
    QanBRawReadParam::ApplyToDevelopParam(param, *r);
    EXPECT_EQ(r->WhiteLevel[1], 65535);
    EXPECT_EQ(r->Gain, 0.0);
}

TEST(QanBRawReadParamApply, SaturationAndColourSpace)
{
    // Space 0 without saturation: no matrix, whatever the set-up wrote.
    QanBRawReadParam param;
    param.m_ColorSpace = 0;
    param.m_Gamma = 2.4;
    auto r = SetUpRecord();
    QanBRawReadParam::ApplyToDevelopParam(param, *r);
    EXPECT_EQ(r->MatrixCount, 0);
    EXPECT_EQ(r->OutputGamma[2], 2.4);

    // Saturation 40: J = 0.2.
    param.m_SatMethod = 2;
    param.m_Saturation = 40;
    r = SetUpRecord();
    QanBRawReadParam::ApplyToDevelopParam(param, *r);
    ASSERT_EQ(r->MatrixCount, 1);
    EXPECT_NEAR(r->Matrix[0].E(0), 0.6, 1e-12);
    EXPECT_NEAR(r->Matrix[0].E(1), 0.2, 1e-12);

    // Space 2: S x the record's matrix, one matrix.
    param.m_ColorSpace = 2;
    param.m_Matrix = QanZMatrix3::Unit();
    param.m_Matrix.E(8) = 2.0;
    r = SetUpRecord();
    QanBRawReadParam::ApplyToDevelopParam(param, *r);
    EXPECT_EQ(r->MatrixCount, 1);
    EXPECT_NEAR(r->Matrix[0].E(8), 1.2, 1e-12);

    // Space 1xx: every set-up matrix is multiplied.
    param.m_ColorSpace = 101;
    param.m_SatMethod = 0;
    r = SetUpRecord();
    QanBRawReadParam::ApplyToDevelopParam(param, *r);
    EXPECT_EQ(r->MatrixCount, 3);
    EXPECT_NEAR(r->Matrix[2].E(8), 2.0, 1e-12);
    EXPECT_NEAR(r->Matrix[2].E(1), 0.3, 1e-12);
    // Another space keeps the gammas of the set-up.
    param.m_ColorSpace = 10;
    r = SetUpRecord();
    QanBRawReadParam::ApplyToDevelopParam(param, *r);
    EXPECT_EQ(r->OutputGamma[0], 1.8);
    EXPECT_EQ(r->MatrixCount, 3);
}

TEST(QanBRawReadParamApply, ShadingTablesAndTheirLimits)
{
    QanBRawReadParam param;
    param.m_ShadingMethod = 2;
    param.m_ShadingFactor = 2.0;
    const _QANZVECTOR2 points[3] = {{0.0, 1.0}, {0.5, 0.5}, {1.0, 0.25}};
    for (QanZCnvPolyLine* curve : {&param.m_ShadingCnvR, &param.m_ShadingCnvG, &param.m_ShadingCnvB})
        curve->SetPoints(points, 3, false);
    auto r = SetUpRecord();
    ASSERT_EQ(QanBRawReadParam::ApplyToDevelopParam(param, *r), 0);
    EXPECT_EQ(r->ST.Count[1], 3);
    EXPECT_DOUBLE_EQ(r->ST.Pairs[1][1][0], 0.5);
    EXPECT_DOUBLE_EQ(r->ST.Pairs[1][2][1], (4.0 - 1.0) * 2.0 + 1.0);

    // A zero gain, and more points than the table holds, are refused.
    const _QANZVECTOR2 zero[2] = {{0.0, 1.0}, {1.0, 0.0}};
    param.m_ShadingCnvG.SetPoints(zero, 2, false);
    r = SetUpRecord();
    EXPECT_EQ(QanBRawReadParam::ApplyToDevelopParam(param, *r), -1);
    std::vector<_QANZVECTOR2> many(65);
    for (size_t i = 0; i < many.size(); ++i)
        many[i] = {i / 64.0, 1.0};
    param.m_ShadingCnvG.SetPoints(many.data(), 65, false);
    EXPECT_EQ(QanBRawReadParam::ApplyToDevelopParam(param, *r), -1);

    param.m_ShadingMethod = 0;
    r = SetUpRecord();
    r->ST.Count[0] = 5;
    ASSERT_EQ(QanBRawReadParam::ApplyToDevelopParam(param, *r), 0);
    EXPECT_EQ(r->ST.Count[0], 0);
}

TEST(QanBRawReadParamApply, ToneTables)
{
    QanBRawReadParam param;
    std::vector<uint16_t> ramp(4088);
    for (int32_t i = 0; i < 4088; ++i)
        ramp[static_cast<size_t>(i)] = static_cast<uint16_t>(4087 - i);
    for (QanZBuffer<uint16_t>* t : {&param.m_ToneTableR, &param.m_ToneTableG, &param.m_ToneTableB})
        std::copy(ramp.begin(), ramp.end(), t->m_Data);

    // 10500 on a block without tables copies them.
    param.m_ToneMethod = 10500;
    auto r = SetUpRecord();
    QanBRawReadParam::ApplyToDevelopParam(param, *r);
    EXPECT_EQ(r->UseToneTable, 1);
    EXPECT_EQ(r->ToneTable[1][10], 4077);
    // ... and composes with tables the set-up made.
    r = SetUpRecord();
    r->UseToneTable = 1;
    for (int32_t i = 0; i <= 4087; ++i)
        r->ToneTable[0][i] = 4095;
    QanBRawReadParam::ApplyToDevelopParam(param, *r);
    EXPECT_EQ(r->ToneTable[0][100], 0);
    // 20000 switches the tables off; 999 leaves them.
    param.m_ToneMethod = 20000;
    QanBRawReadParam::ApplyToDevelopParam(param, *r);
    EXPECT_EQ(r->UseToneTable, 0);
    param.m_ToneMethod = 999;
    r->UseToneTable = 1;
    QanBRawReadParam::ApplyToDevelopParam(param, *r);
    EXPECT_EQ(r->UseToneTable, 1);
    // 20002 applies the curve in gamma space: the ends stay the ends.
    param.m_ToneMethod = 20002;
    r = SetUpRecord();
    QanBRawReadParam::ApplyToDevelopParam(param, *r);
    EXPECT_EQ(r->ToneTable[2][0], 4087);
    EXPECT_EQ(r->ToneTable[2][4087], 0);
}

TEST(QanBRawReadParamApply, SharpeningNoiseViewsAndUserCurves)
{
    QanBRawReadParam param;
    param.m_SharpMethod = 0;
    param.m_DiagMode = 5;
    param.m_ColorClip = 2;
    param.m_HalfResolutionFact = 3;
    auto r = SetUpRecord();
    r->SharpLevel2 = 40;
    r->OutputMode = 2;
    QanBRawReadParam::ApplyToDevelopParam(param, *r);
    EXPECT_EQ(r->SharpLevel2, 0);
    EXPECT_EQ(r->OutputMode, 0);
    EXPECT_EQ(r->ClipRecover, 1);
    EXPECT_EQ(r->BinFactor, 3);

    param.m_SharpMethod = 10;
    param.m_SharpMinLevel = 2.5;
    param.m_SharpFactor = 70;
    param.m_DiagMode = 2;
    r = SetUpRecord();
    QanBRawReadParam::ApplyToDevelopParam(param, *r);
    EXPECT_EQ(r->SmartSharp, 3);
    EXPECT_EQ(r->SharpLevel2, 70);
    EXPECT_EQ(r->SharpInYCC, 1);
    EXPECT_EQ(r->OutputMode, 2);

    // A user curve set replaces the input curves and takes the user's factors.
    const _QANZVECTOR2 curve[2] = {{0.0, 0.0}, {1.0, 1.0}};
    param.m_NonLinear.CnvG.SetPoints(curve, 2, false);
    param.m_WBR = 1.7;
    param.m_WBB = 0.9;
    param.m_Brightness = 1.3;
    r = SetUpRecord();
    QanBRawReadParam::ApplyToDevelopParam(param, *r);
    EXPECT_EQ(r->Nonlinear.CnvG.GetCount(), 2);
    EXPECT_EQ(r->GainSample2, 1.7);
    EXPECT_EQ(r->GainSample0, 0.9);
    EXPECT_EQ(r->Gain, 1.3);
}

} // namespace
