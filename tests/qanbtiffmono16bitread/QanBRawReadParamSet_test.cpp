#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "qanbasiclibs/qany/storage/QanZIniFileIO.h"
#include "qanbasiclibs/qany/storage/QanZStorageMemory.h"
#include "qanbtiffmono16bitread/QanBRawReadParam.h"

namespace {

TEST(QanBRawReadParamSet, WhiteBalance)
{
    const double r = 1.5;
    const double b = 0.75;
    const double temp = 6500.0;
    struct Case {
        int32_t before;
        int32_t method;
        int32_t stored;
        double wbr;
        double colorTemp;
    } cases[] = {
        {1, 1000, 3, 1.5, 0.0},  // camera-relative stays camera-relative
        {6, 1000, 2, 1.5, 0.0},
        {1, 4, 4, 1.0, 0.0},     // not a ratio method: reset values
        {1, 9, 9, 1.0, 0.0},
        {1, 25, 25, 1.5, 0.0},
        {1, 6, 6, 1.0, 6500.0},
        {1, -3, -3, 1.0, 0.0},
    };
    for (const Case& c : cases) {
        QanBRawReadParam p;
        p.m_WBMethod = c.before;
        EXPECT_EQ(p.SetWB(c.method, &r, &b, &temp, nullptr), 0);
        double outR = 0;
        double outTemp = 0;
        EXPECT_EQ(p.GetWB(&outR, nullptr, &outTemp, nullptr), c.stored) << c.method;
        EXPECT_EQ(outR, c.wbr) << c.method;
        EXPECT_EQ(outTemp, c.colorTemp) << c.method;
    }
}

TEST(QanBRawReadParamSet, ShadingMethods)
{
    _QANZVECTOR2 pts[2] = {{0, 1}, {1, 2}};
    QanZCnvPolyLine curve;
    curve.SetPoints(pts, 2, false);
    const double centerW = 0.25;
    const int32_t target = 3;

    QanBRawReadParam p;
    p.SetShading(2, nullptr, &curve, &curve, &curve, nullptr, nullptr, nullptr, nullptr);
    EXPECT_EQ(p.m_ShadingCnvG.GetCount(), 2);
    // An unknown method becomes 0 with factor 1 and no curves; centre values stay.
    p.SetShading(7, nullptr, nullptr, nullptr, nullptr, nullptr, &centerW, nullptr, &target);
    EXPECT_EQ(p.m_ShadingMethod, 0);
    EXPECT_EQ(p.m_ShadingFactor, 1.0);
    EXPECT_EQ(p.m_ShadingCnvG.GetCount(), 0);
    EXPECT_EQ(p.m_ShadingCenterFactWidth, 0.25);
    EXPECT_EQ(p.m_ShadingCenterTarget, 3);
    // Method 10 keeps the curves.
    p.SetShading(2, nullptr, &curve, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr);
    p.SetShading(10, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr);
    EXPECT_EQ(p.m_ShadingCnvR.GetCount(), 2);
    EXPECT_EQ(p.m_ShadingFactor, 1.0);
}

TEST(QanBRawReadParamSet, DevelopFallbacksAndColourSpace)
{
    QanBRawReadParam p;
    const int32_t rd = 55;
    const bool diff = true;
    p.SetDevelop(205, &rd, &diff, nullptr, 1, 2, 3, 4, 5, 6, 1, 7, 8, 9, 10, 11, 12, 13, 2.0);
    EXPECT_EQ(p.m_DevelopMethod, 204);
    EXPECT_EQ(p.m_RDUseLevel, 100);
    p.SetDevelop(101, &rd, &diff, nullptr, 1, 2, 3, 4, 5, 6, 1, 7, 8, 9, 10, 11, 12, 13, 2.0);
    EXPECT_EQ(p.m_DevelopMethod, 101);
    EXPECT_EQ(p.m_RDUseLevel, 55);
    EXPECT_TRUE(p.m_bColorDiffScale);

    const double matrix[9] = {2, 0, 0, 0, 2, 0, 0, 0, 2};
    const double gamma = 1.8;
    p.SetColorSpace(0, matrix, &gamma, nullptr, nullptr, nullptr);
    EXPECT_TRUE(p.m_Matrix.E(0) == 1.0 && p.m_Gamma == 1.0);
    p.SetColorSpace(150, matrix, nullptr, nullptr, nullptr, nullptr);
    EXPECT_EQ(p.m_Matrix.E(4), 2.0);
    EXPECT_EQ(p.m_Gamma, 2.2);
    EXPECT_EQ(p.m_CS, -1);
    EXPECT_FALSE(p.m_bUseCameraMatrix);

    // A refused saturation has already reset its values.
    p.m_SatMethod = 3;
    p.m_Saturation = 50;
    EXPECT_EQ(p.SetSaturation(2, -5, nullptr, 0), -1);
    EXPECT_EQ(p.m_SatMethod, 3);
    EXPECT_EQ(p.m_Saturation, 100);
}

TEST(QanBRawReadParamSet, SharpeningResetsAndEx)
{
    QanBRawReadParam p;
    const int32_t step = 4;
    const int32_t factor = 99;
    p.SetSharp(20, &factor, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, &step,
               nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr);
    EXPECT_EQ(p.m_SharpStep, 4);
    EXPECT_EQ(p.m_SharpFactor, 0);
    EXPECT_EQ(p.m_SharpFilterSize, 3);

    const int32_t macro = 7;
    p.SetSharpEx(2, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
                 nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, &macro, nullptr, nullptr);
    EXPECT_EQ(p.m_MacroFactor, 7);

    p.m_SharpMinLevel = 32.5;
    int32_t minimum = 0;
    p.GetSharp(nullptr, nullptr, &minimum, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
               nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr);
    EXPECT_EQ(minimum, 33);

    QanBRawReadParam q(p);
    EXPECT_TRUE(p.IsSameSharpness(q));
    q.m_SharpGIUSMSigma += 0.1;
    EXPECT_FALSE(p.IsSameSharpness(q));
    q = p;
    q.m_DiffractionFactP = 2.0;
    EXPECT_TRUE(p.IsSameSharpness(q));
    q.m_bDiffraction = true;
    p.m_bDiffraction = true;
    EXPECT_FALSE(p.IsSameSharpness(q));
}

TEST(QanBRawReadParamSet, RefusalsAndRequiredPointers)
{
    QanBRawReadParam p;
    double matrix[9];
    EXPECT_EQ(p.GetMixerMatrix(matrix), 0);
    EXPECT_EQ(matrix[4], 1.0);
    const double zeros[9] = {};
    EXPECT_EQ(p.SetMixerMatrix(zeros), 0);
    EXPECT_EQ(p.GetMixerMatrix(matrix), -1);
    EXPECT_EQ(p.SetMixerMatrix(nullptr), -1);

    p.SetSensor2sRGB(nullptr);
    EXPECT_EQ(p.GetSensor2sRGB(matrix), -1);

    EXPECT_EQ(p.SetFringeLevel(5), -1);
    EXPECT_EQ(p.m_FringeLevel, 0);
    EXPECT_EQ(p.SetFringeLevel(4), 0);

    p.m_OBMethod = 3;
    EXPECT_EQ(p.SetOB(1, nullptr), -1);
    EXPECT_EQ(p.m_OBMethod, 3);

    // Pointers the setters need are checked instead of read.
    const int32_t type = 2;
    EXPECT_EQ(p.SetUserTone(1, 0, nullptr, &type, nullptr, &type, nullptr, nullptr, nullptr, &type, nullptr, &type),
              -1);
    EXPECT_EQ(p.m_UToneMethod, 0);
    EXPECT_EQ(p.SetGPInfo(0, 1, 1, 1, 0, nullptr, 4095, nullptr, 0, 0, 0, 0), -1);
    EXPECT_EQ(p.SetTORVEXTone(1, 1, 1, 1, nullptr), -1);
    EXPECT_EQ(p.SetFringeAreas(nullptr, nullptr), -1);
    EXPECT_EQ(p.SetRateOfDistCorrection(nullptr), -1);
    EXPECT_EQ(p.GetProfileFNumber(nullptr), -1);
    int32_t dummy = 0;
    EXPECT_EQ(p.GetGPInfo(&dummy, &dummy, &dummy, &dummy, &dummy, nullptr, &dummy, &dummy, &dummy), -1);

    EXPECT_EQ(p.SetZoomFact(0.00005), -1);
    EXPECT_EQ(p.SetZoomFact(40.5), -1);
    EXPECT_EQ(p.SetZoomFact(40), 0);
    EXPECT_EQ(p.GetZoomFact(), 40.0);
}

TEST(QanBRawReadParamSet, ColourToolsAndTone)
{
    QanBRawReadParam p;
    QanZBuffer<QanZVector3> src;
    src.Alloc(2, true);
    p.SetFineColorControl(0, &src, &src, 1);
    EXPECT_EQ(p.m_FCCSrc.GetValidCount(), 0);
    EXPECT_FALSE(p.m_FCC_Ver5Mode);
    p.SetFineColorControl(1, &src, nullptr, 1);
    EXPECT_EQ(p.m_FCCSrc.GetValidCount(), 2);
    EXPECT_TRUE(p.m_FCC_Ver5Mode);
    EXPECT_EQ(p.GetTone(nullptr, nullptr, nullptr), 999);

    const double wbr = 1.25;
    p.SetWB(2, &wbr, nullptr, nullptr, nullptr);
    QanZIniFileIO ini;
    ASSERT_EQ(p.WriteWBSection(&ini), 0);
    QanZIniFileIOSection* section = ini.GetSection("RawReadParam", nullptr, false, false);
    ASSERT_NE(section, nullptr);
    QanZStorageMemoryWrite out;
    ASSERT_EQ(p.WriteWBFile(&out), 0);
    std::string text(static_cast<size_t>(out.GetSize()), '\0');
    out.Seek(0, QanZStorage::kSeekBegin);
    int32_t count = static_cast<int32_t>(text.size());
    out.Read(text.data(), &count);
    EXPECT_NE(text.find("[RawReadParam]"), std::string::npos) << text;
    EXPECT_NE(text.find("WBR=1.25"), std::string::npos) << text;
}

} // namespace
