// The DNG write description and the conversion of its members into the values
// of the DNG colour tags; the values checked by exiftool in a written DNG tag set.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "qanbasiclibs/qanz/metadata/QanZTiffExif.h"
#include "qanbasiclibs/qanz/metadata/QanZTiffExifDNGWriteInfo.h"
#include "tests/support/TestData.h"
#include "tests/support/ToolOracle.h"

TEST(QanZTiffExifDNGWriteInfo, RationalsOver65536)
{
    struct Case {
        double value;
        int16_t result;
        uint32_t numerator, denominator;
    } unsignedCases[] = {
        {1.0, 0, 65536, 65536},
        {0.5, 0, 32768, 65536},
        {0.0, 0, 0, 65536},
        {1.0 / 131072.0, 0, 1, 65536}, // exactly half a unit rounds up
        {-0.1, -1, 0, 0},
        {std::numeric_limits<double>::quiet_NaN(), -1, 0, 0},
        {70000.0, 0, 4294967295u, 65536},
    };
    for (const Case& c : unsignedCases) {
        QanZTiffExifRational r{9, 9};
        EXPECT_EQ(QanZTiffExifRationalFromDouble(&r, &c.value), c.result) << c.value;
        EXPECT_EQ(r.numerator, c.numerator) << c.value;
        EXPECT_EQ(r.denominator, c.denominator) << c.value;
    }
    struct SignedCase {
        double value;
        int32_t numerator;
    } signedCases[] = {
        {-40000.0, INT32_MIN},
        {40000.0, INT32_MAX},
        {-0.5, -32768},
        {std::numeric_limits<double>::quiet_NaN(), 0},
        {-1.0 / 131072.0, 0}, // floor(-0.5 + 0.5)
    };
    for (const SignedCase& c : signedCases) {
        QanZTiffExifSrational r{9, 9};
        QanZTiffExifSrationalFromDouble(&r, &c.value);
        EXPECT_EQ(r.numerator, c.numerator) << c.value;
        EXPECT_EQ(r.denominator, 65536);
    }
}

TEST(QanZTiffExifDNGWriteInfo, MatricesAreWrittenRowByRow)
{
    const double input[9] = {1, 2, 3, 4, 5, 6, 7, 8, 9};
    QanZBufferQanZTiffExifSrational out;
    ASSERT_EQ(QanZTiffExifSrationalMatrix3x3(&out, input), 0);
    ASSERT_EQ(out.GetValidCount(), 9);
    const int32_t expected[9] = {1, 4, 7, 2, 5, 8, 3, 6, 9};
    for (int i = 0; i < 9; ++i)
        EXPECT_EQ(out.GetData()[i].numerator, expected[i] * 65536) << i;
    EXPECT_EQ(QanZTiffExifSrationalMatrix3x3(nullptr, input), -1);

    ASSERT_EQ(QanZTiffExifFourColorMatrix(&out), 0);
    ASSERT_EQ(out.GetValidCount(), 12);
    const int32_t four[12] = {-8521, 38638, 32927, 60645, -26973, 32809, -18663, 67482, 15293, 35127, 24614, 7712};
    for (int i = 0; i < 12; ++i) {
        EXPECT_EQ(out.GetData()[i].numerator, four[i]) << i;
        EXPECT_EQ(out.GetData()[i].denominator, 65536);
    }
    EXPECT_EQ(QanZTiffExifFourColorMatrix(nullptr), -1);
}

TEST(QanZTiffExifDNGWriteInfo, DefaultsAndTagValues)
{
    QanZTiffExifDNGWriteInfo info;
    EXPECT_EQ(info.m_nPhotometric, 34892);
    EXPECT_EQ(info.m_nCFALayout, 1);
    EXPECT_EQ(info.m_nCalibrationIlluminant1, 17);
    EXPECT_EQ(info.m_nCalibrationIlluminant2, 21);
    ASSERT_EQ(info.m_BlackLevel.GetValidCount(), 2);
    EXPECT_EQ(info.m_BlackLevel.GetData()[1], 0);

    QanZBufferQanZTiffExifRational r;
    ASSERT_EQ(info.GetAnalogBalance(r), 0);
    ASSERT_EQ(r.GetValidCount(), 3);
    EXPECT_EQ(r.GetData()[2].numerator, 65536u);
    EXPECT_EQ(info.GetAsShotNeutral(r), -1) << "not given";
    ASSERT_EQ(info.GetAsShotWhiteXY(r), 0);
    EXPECT_EQ(r.GetData()[0].numerator, 20493u);
    EXPECT_EQ(r.GetData()[1].numerator, 21561u);
    QanZBufferQanZTiffExifSrational s;
    ASSERT_EQ(info.GetBaselineExposure(s), 0);
    EXPECT_EQ(s.GetData()[0].numerator, -32768);
    uint16_t area[4] = {9, 9, 9, 9};
    EXPECT_EQ(info.GetActiveArea(area), -1);
    EXPECT_EQ(area[0], 9);

    const double redBlue[2] = {2.0, 1.5};
    info.SetAsShotNeutral(redBlue);
    EXPECT_EQ(info.m_AsShotNeutral[1], 1.0);
    ASSERT_EQ(info.GetAsShotNeutral(r), 0);
    EXPECT_EQ(r.GetData()[0].numerator, 131072u);
    EXPECT_EQ(r.GetData()[2].numerator, 98304u);
    info.m_nCFAPatternCode = 5;
    EXPECT_EQ(info.GetAsShotNeutral(r), -1) << "four-colour patterns write AsShotWhiteXY";
    ASSERT_EQ(info.GetAnalogBalance(r), 0);
    EXPECT_EQ(r.GetValidCount(), 4);
    info.m_nCFAPatternCode = 12;
    EXPECT_EQ(info.GetAnalogBalance(r), -1);
    info.SetAsShotNeutral(nullptr);
    EXPECT_FALSE(info.m_bHasAsShotNeutral);

    info.m_ActiveArea[0] = 10;
    info.m_ActiveArea[1] = 20;
    info.m_ActiveArea[2] = 110;
    info.m_ActiveArea[3] = 220;
    ASSERT_EQ(info.GetActiveArea(area), 0);
    EXPECT_EQ(area[3], 220);
    info.m_ActiveArea[2] = 10;
    EXPECT_EQ(info.GetActiveArea(area), -1);
}

// The tag values in a DNG tag set, read back by exiftool.
TEST(QanZTiffExifDNGWriteInfo, ValuesReadBackInExiftool)
{
    QAN_REQUIRE_TOOL("exiftool");
    QanZTiffExifDNGWriteInfo info;
    const double matrix[9] = {0.5, -0.25, 0.125, 1, 2, 3, -1, -2, -3}; // column by column
    info.SetColorMatrix1(matrix);
    info.m_dBaselineExposure = 1.25;
    QanZTiffExif model;
    model.InsertIFD(QanZTiffExifIFD(), -1);
    QanZTiffExifTag tag;
    tag.SetSHORT(274, 1);
    model.SetTag(tag, 0);
    const uint8_t version[4] = {1, 4, 0, 0};
    tag.SetBYTE(50706, version, 4);
    model.SetTag(tag, 0);
    QanZBufferQanZTiffExifSrational s;
    ASSERT_EQ(QanZTiffExifSrationalMatrix3x3(&s, info.m_ColorMatrix1), 0);
    tag.SetSRATIONAL(50721, s);
    model.SetTag(tag, 0);
    ASSERT_EQ(info.GetBaselineExposure(s), 0);
    tag.SetSRATIONAL(50730, s);
    model.SetTag(tag, 0);
    QanZBufferQanZTiffExifRational r;
    ASSERT_EQ(info.GetAsShotWhiteXY(r), 0);
    tag.SetRATIONAL(50729, r);
    model.SetTag(tag, 0);
    QanZBufferINT8U bytes;
    ASSERT_EQ(model.WriteToMemory(bytes), 0);
    testsupport::TempFolder folder;
    const auto path = folder / "colour.dng";
    ASSERT_TRUE(testsupport::WriteWholeFile(
        path, std::vector<uint8_t>(bytes.GetData(), bytes.GetData() + bytes.GetValidCount())));
    auto value = [&](const char* name) {
        std::string v = testsupport::RunTool(std::string("exiftool -n -s3 -") + name + " " +
                                             testsupport::ShellQuote(path.string()))
                            .output;
        while (!v.empty() && v.back() == '\n')
            v.pop_back();
        return v;
    };
    EXPECT_EQ(value("ColorMatrix1"), "0.5 1 -1 -0.25 2 -2 0.125 3 -3");
    EXPECT_EQ(value("BaselineExposure"), "0.75");
    EXPECT_EQ(value("AsShotWhiteXY"), "0.3126983643 0.328994751"); // 20493/65536, 21561/65536
}
