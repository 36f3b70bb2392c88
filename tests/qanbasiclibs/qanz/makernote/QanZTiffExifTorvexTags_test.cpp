// The accessors of single maker-note tags: conversions, the three result
// conventions (strict, defaulting, pass-through), type and count checks, and the
// two setters.
#include <gtest/gtest.h>

#include <cstring>

#include "qanbasiclibs/qanz/makernote/QanZTiffExifTorvex.h"
#include "tests/qanbasiclibs/qanz/makernote/MakerNoteFixture.h"

namespace {

using namespace makernotetest;

class TorvexTags : public ::testing::Test {
protected:
    void Set(const QanZTiffExifTag& tag) { ASSERT_EQ(model.SetMakerNoteTag(tag, 0), 0); }
    QanZTiffExifTorvex model;
};

TEST_F(TorvexTags, IsoSpeedFromTheStepIndex)
{
    struct Case {
        uint16_t index;
        int32_t result;
        int32_t iso;
    };
    for (const Case c : {Case{0, 0, 25}, Case{48, 0, 1638400}, Case{49, -10002, -5}, Case{256, 0, 25},
                         Case{288, 0, 1638400}, Case{289, -10002, -5}, Case{13, 0, 500}, Case{258, 0, 50}}) {
        Set(Short(20, {c.index}));
        int32_t iso = -5;
        EXPECT_EQ(model.GetMakerNoteISOSpeed(&iso), c.result) << c.index;
        EXPECT_EQ(iso, c.iso);
    }
    model.DeleteMakerNoteTag(0, 20);
    int32_t iso = -5;
    EXPECT_EQ(model.GetMakerNoteISOSpeed(&iso), -10002);
    EXPECT_EQ(model.GetMakerNoteISOSpeed(nullptr), -10002);
    int16_t index = 0;
    EXPECT_EQ(model.GetISOSpeedIndex(&index), 0);
    EXPECT_EQ(index, -1);
}

TEST_F(TorvexTags, WhiteBalanceLevelsRelativeToGreen)
{
    double r = 0, b = 0, g = 0;
    Set(Short(513, {8192, 8192, 8192, 8192}));
    EXPECT_EQ(model.GetWBGain(&r, &b, &g), 0);
    EXPECT_DOUBLE_EQ(r, 1.0);
    EXPECT_DOUBLE_EQ(b, 1.0);
    EXPECT_DOUBLE_EQ(g, 1.0);
    Set(Short(513, {8192, 4096, 4096, 16384}));
    EXPECT_EQ(model.GetWBGain(&r, &b, &g), 0);
    EXPECT_DOUBLE_EQ(g, 0.5);
    EXPECT_DOUBLE_EQ(r, 2.0);
    EXPECT_DOUBLE_EQ(b, 4.0);
    Set(Short(513, {1, 2, 3}));
    EXPECT_EQ(model.GetWBGain(&r, &b, &g), -1);
    EXPECT_DOUBLE_EQ(r + b + g, 3.0);
    Set(Short(526, {1, 2, 3}));
    r = b = g = 0;
    EXPECT_EQ(model.GetWBShady(&r, &b, &g), 0) << "the presets default";
    EXPECT_DOUBLE_EQ(r + b + g, 3.0);
    // Levels without green give no infinite gains: they count as missing.
    Set(Short(513, {8192, 0, 0, 8192}));
    EXPECT_EQ(model.GetWBGain(&r, &b, &g), -1);
    EXPECT_DOUBLE_EQ(r + b + g, 3.0);
}

TEST_F(TorvexTags, ColourTemperaturesAndOffsets)
{
    uint16_t kelvin = 7;
    Set(Short(80, {0}));
    EXPECT_EQ(model.GetSettingColorTemp(&kelvin), 0);
    EXPECT_EQ(kelvin, 0);
    Set(Short(80, {48190}));
    EXPECT_EQ(model.GetSettingColorTemp(&kelvin), 0);
    EXPECT_EQ(kelvin, 5000);
    Set(Short(80, {60000}));
    EXPECT_EQ(model.GetSettingColorTemp(&kelvin), -1) << "no temperature above the code 53190";
    EXPECT_EQ(kelvin, 5000);

    double t = 0, o = 0;
    Set(Undefined(83, {0xBC, 0x3E, 0xFF, 0x9C}));
    EXPECT_EQ(model.GetWBTargetFine(&t, &o), 0);
    EXPECT_DOUBLE_EQ(t, 5000.0);
    EXPECT_DOUBLE_EQ(o, -0.01);
    Set(Undefined(90, {0xEA, 0x60, 0, 0}));
    EXPECT_EQ(model.GetWBTargetFlash(&t, &o), -1);
    EXPECT_DOUBLE_EQ(t, 5000.0);
    Set(Undefined(84, {1, 2, 3}));
    EXPECT_EQ(model.GetWBTargetShady(&t, &o), -1);

    double v = 0;
    Set(Undefined(82, {0xFF, 0xFF, 0xD8, 0xF0}));
    EXPECT_EQ(model.GetCCShift(&v), 0);
    EXPECT_DOUBLE_EQ(v, -1.0);
    Set(Short(81, {95}));
    EXPECT_EQ(model.GetWBShift(&v), 0);
    EXPECT_DOUBLE_EQ(v, -5.0);
}

TEST_F(TorvexTags, ColourMatrixIsReflectedAcrossTheAntiDiagonal)
{
    std::vector<int16_t> stored;
    for (int16_t k = 0; k < 9; ++k)
        stored.push_back(static_cast<int16_t>(1024 * k));
    Set(SShort(515, stored));
    double m[9] = {};
    EXPECT_EQ(model.GetColorMatrix(m), -1) << "no colour-space choice";
    Set(Short(55, {0}));
    ASSERT_EQ(model.GetColorMatrix(m), 0);
    const double expected[9] = {1.0, 0.625, 0.25, 0.875, 0.5, 0.125, 0.75, 0.375, 0.0};
    for (int32_t i = 0; i < 9; ++i)
        EXPECT_DOUBLE_EQ(m[i], expected[i]);
    Set(Short(55, {2}));
    EXPECT_EQ(model.GetColorMatrix(m), -1);
    Set(Short(55, {1}));
    Set(SShort(516, {1, 2, 3, 4, 5, 6, 7, 8}));
    m[0] = 42;
    EXPECT_EQ(model.GetColorMatrix(m), -1) << "eight values give no matrix";
    EXPECT_EQ(m[0], 42);
}

TEST_F(TorvexTags, FirmwareAndMakerNoteVersionsCompareEachPart)
{
    uint8_t v[4] = {};
    Set(Undefined(39, {0xFE, 0xFD, 0xFC, 0xFB}));
    ASSERT_EQ(model.GetFirmwareVersion(&v[0], &v[1], &v[2], &v[3]), 0);
    EXPECT_EQ(v[0] + 10 * v[1] + 100 * v[2] + 1000 * v[3], 4321);
    auto firmware = [&](uint8_t a, uint8_t b, uint8_t c, uint8_t d) {
        Set(Undefined(39, {uint8_t(~a), uint8_t(~b), uint8_t(~c), uint8_t(~d)}));
        return model.IsFirmwareVersionAtLeast(1, 30, 0, 0);
    };
    EXPECT_TRUE(firmware(1, 30, 0, 0));
    EXPECT_TRUE(firmware(1, 31, 5, 0));
    EXPECT_FALSE(firmware(2, 0, 0, 0));
    EXPECT_FALSE(firmware(1, 29, 9, 9));
    Set(Byte(0, {2, 0, 0, 0}));
    EXPECT_FALSE(model.IsMakerNoteVersionAtLeast(1, 30, 0, 0));
    EXPECT_TRUE(model.IsMakerNoteVersionAtLeast(2, 0, 0, 0));
}

TEST_F(TorvexTags, ConventionsForAbsentAndShortTags)
{
    int32_t a = 5, b = 5, c = 5, d = 5;
    // Defaulting: 0 and -1.
    EXPECT_EQ(model.GetImageQuality(&a), 0);
    EXPECT_EQ(a, -1);
    EXPECT_EQ(model.GetDriveSetting(&a, &b, &c, &d), 0);
    EXPECT_EQ(a + b + c + d, -4);
    // Strict with a named default.
    EXPECT_EQ(model.GetSaturation(&a), -1);
    EXPECT_EQ(a, -1);
    // Strict, outputs untouched.
    a = 5;
    EXPECT_EQ(model.GetMeteringMode(&a), -1);
    EXPECT_EQ(a, 5);
    // Pass-through: the lookup's code, the outputs preset.
    EXPECT_EQ(model.GetBodyBlurCorrect(&a, &b), -1);
    Set(Byte(505, {7}));
    EXPECT_EQ(model.GetBodyBlurCorrect(&a, &b), 0);
    EXPECT_EQ(a, -1);
    EXPECT_EQ(b, -1);
    // A tag of another type counts as absent.
    Set(Long(23, {3}));
    EXPECT_EQ(model.GetMeteringMode(&a), -1);
    // Output pointers checked first.
    EXPECT_EQ(model.GetImageMakeYMD(nullptr, &a, &b), -1);
}

TEST_F(TorvexTags, ByteFieldsAndSignedForms)
{
    int32_t y = 0, m = 0, d = 0;
    Set(Undefined(6, {0x07, 0xE8, 0x0C, 0x1F}));
    ASSERT_EQ(model.GetImageMakeYMD(&y, &m, &d), 0);
    EXPECT_EQ(y * 10000 + m * 100 + d, 20241231);

    double ev = 0;
    int8_t manual = 0;
    const int32_t slong = -128;
    Set(Raw(77, 9, 1, &slong, 4));
    ASSERT_EQ(model.GetStrobeCorrection(&ev, &manual), 0);
    EXPECT_DOUBLE_EQ(ev, -0.5);
    EXPECT_EQ(manual, -128);
    const int8_t sbytes[2] = {-3, 12};
    Set(Raw(77, 6, 2, sbytes, 2));
    ASSERT_EQ(model.GetStrobeCorrection(&ev, &manual), 0);
    EXPECT_DOUBLE_EQ(ev, -0.5);
    EXPECT_EQ(manual, 12);
    Set(Raw(77, 6, 1, sbytes, 1));
    EXPECT_EQ(model.GetStrobeCorrection(&ev, &manual), -1);

    int16_t bias = 0;
    Set(SShort(22, {45}));
    ASSERT_EQ(model.GetExposureBiasValue(&bias), 0);
    EXPECT_EQ(bias, 45);
    double seconds = 0;
    Set(Long(18, {4294967295u}));
    ASSERT_EQ(model.GetMakerNoteExposureTime(&seconds), 0);
    EXPECT_DOUBLE_EQ(seconds, 42949.67295);
    Set(Long(29, {5000}));
    ASSERT_EQ(model.GetFocalLength(&seconds), 0);
    EXPECT_DOUBLE_EQ(seconds, 50.0);
}

TEST_F(TorvexTags, CompletionPortraitStrictAndLenient)
{
    int32_t code = 7;
    Set(Short(79, {0x8002}));
    EXPECT_EQ(model.GetCompletionPortrait(&code, true), 0);
    EXPECT_EQ(code, 0x8002);
    Set(Short(79, {18}));
    EXPECT_EQ(model.GetCompletionPortrait(&code, true), -1);
    EXPECT_EQ(code, -1);
    EXPECT_EQ(model.GetCompletionPortrait(&code, false), 0);
    EXPECT_EQ(code, 0);
    model.DeleteMakerNoteTag(0, 79);
    code = 7;
    EXPECT_EQ(model.GetCompletionPortrait(&code, true), -1);
    EXPECT_EQ(code, 7);
}

TEST_F(TorvexTags, FixedLengthRecordsAndOptionalOutputs)
{
    uint8_t table[4096];
    Set(Byte(1026, Bytes(4095, 1)));
    EXPECT_EQ(model.GetToneCurveTable(table), -1);
    Bytes longer(5000, 2);
    longer[4095] = 9;
    Set(Byte(1026, longer));
    ASSERT_EQ(model.GetToneCurveTable(table), 0);
    EXPECT_EQ(table[4095], 9);

    QanZBufferINT8U out;
    Set(Undefined(519, Bytes(68, 0)));
    EXPECT_EQ(model.GetRecord519(&out), -1);
    Set(Undefined(519, Bytes(90, 0)));
    EXPECT_EQ(model.GetRecord519(&out), 0);
    uint16_t v157 = 0;
    Set(Short(157, {1, 2}));
    EXPECT_EQ(model.GetSetting157(&v157), -1);

    uint16_t r0 = 0, r1 = 0;
    Set(Short(9, {3}));
    ASSERT_EQ(model.GetImageResolution(&r0, &r1), 0);
    EXPECT_EQ(r1, 0xFFFF);
    int32_t e0 = 0, e1 = 0;
    Set(Undefined(105, {4}));
    ASSERT_EQ(model.GetDRangeExpansion(&e0, &e1), 0);
    EXPECT_EQ(e1, -1);
    uint8_t nr1 = 77;
    Set(Byte(113, {1}));
    ASSERT_EQ(model.GetHighsensNR(&e0, &nr1), 0);
    EXPECT_EQ(nr1, 77);

    uint16_t point = 9, second = 9;
    int32_t count = 9;
    Set(Short(14, {4}));
    EXPECT_EQ(model.GetAFArea(&point, &second, &count), -1);
    EXPECT_EQ(point + second + count, 0);
    EXPECT_EQ(model.GetAFArea(&point), 0);
    EXPECT_EQ(point, 4);

    Set(Short(62, {0x0102, 3, 4, 5}));
    ASSERT_EQ(model.GetEmbeddingImagePadding(&out), 0);
    ASSERT_EQ(out.GetValidCount(), 4);
    EXPECT_EQ(out.GetData()[0], 0x02);
    EXPECT_EQ(out.GetData()[3], 5);
}

TEST_F(TorvexTags, MakerNoteByteOrderAppliesToPackedValues)
{
    Set(Undefined(91, {0x12, 0x34}));
    int32_t v = 0;
    model.m_bMakerNoteBigEndian = true;
    ASSERT_EQ(model.GetSoftwareImageQualityMode(&v), 0);
    EXPECT_EQ(v, 0x1234);
    model.m_bMakerNoteBigEndian = false;
    ASSERT_EQ(model.GetSoftwareImageQualityMode(&v), 0);
    EXPECT_EQ(v, 0x3412);
    EXPECT_EQ(model.GetSoftwareImageQualityMode(nullptr), 0);
}

TEST_F(TorvexTags, FurtherAccessorsDecodeTheirCodes)
{
    int32_t a = 0, b = 0;
    double scale = 0;
    Set(Byte(133, {1, 0, 1, 0}));
    ASSERT_EQ(model.GetSetting133(&a, &b, &scale), 0);
    EXPECT_DOUBLE_EQ(scale, 0.3);
    Set(Byte(133, {5, 0, 12, 0}));
    ASSERT_EQ(model.GetSetting133(&a, &b, &scale), 0);
    EXPECT_EQ(a, 5);
    EXPECT_DOUBLE_EQ(scale, 3.0);
    Set(Byte(133, {5, 0, 0, 0}));
    ASSERT_EQ(model.GetSetting133(&a, &b, &scale), 0);
    EXPECT_DOUBLE_EQ(scale, -1.0);

    int32_t s[5] = {};
    Set(Byte(125, {0, 1, 0x05, 0x1B}));
    ASSERT_EQ(model.GetLensCorrectionSettings(&s[0], &s[1], &s[2], &s[3], &s[4]), 0);
    EXPECT_EQ(s[2], 3);
    EXPECT_EQ(s[3], 2);
    EXPECT_EQ(s[4], 1);
    Set(Byte(125, {0, 1, 0x0D, 0x20}));
    ASSERT_EQ(model.GetLensCorrectionSettings(&s[0], &s[1], &s[2], &s[3], &s[4]), 0);
    EXPECT_EQ(s[2], 5);
    EXPECT_EQ(s[3], 0);
    EXPECT_EQ(s[4], -1);

    const int8_t on[2] = {1, -2};
    Set(Raw(150, 6, 2, on, 2));
    ASSERT_EQ(model.GetSetting150(&a, &b), 0);
    EXPECT_EQ(a, 1);
    EXPECT_EQ(b, 254);
    const int8_t bad[2] = {2, 0};
    Set(Raw(150, 6, 2, bad, 2));
    a = b = 9;
    EXPECT_EQ(model.GetSetting150(&a, &b), -1);
    EXPECT_EQ(a + b, 18);
    EXPECT_EQ(model.GetSetting150(nullptr, &b), 0);
    EXPECT_EQ(b, 0);
    Set(Byte(151, {1, 2}));
    EXPECT_EQ(model.GetSetting151(&a), -1);

    int32_t tone = 0, second = 0;
    Set(Short(127, {0xFFFF}));
    ASSERT_EQ(model.GetToningBleach(&tone, &second), 0);
    EXPECT_EQ(tone, 0xFFFF);
    EXPECT_EQ(second, 0);
    EXPECT_EQ(QanZTiffExifTorvex::DecodeCorrectionStrength(0x0F), 2);
}

TEST_F(TorvexTags, SettersPatchBytesInPlace)
{
    const uint8_t zero = 0;
    EXPECT_EQ(model.SetDriveSetting(nullptr, nullptr, nullptr, &zero, 0), 0) << "an absent tag is no error";
    Set(Byte(52, {1, 2, 3}));
    EXPECT_EQ(model.SetDriveSetting(nullptr, nullptr, nullptr, &zero, 0), -10002);
    Set(Byte(52, {1, 2, 3, 4}));
    EXPECT_EQ(model.SetDriveSetting(nullptr, nullptr, nullptr, &zero, 1), -1);
    ASSERT_EQ(model.SetDriveSetting(nullptr, nullptr, nullptr, &zero, 0), 0);
    int32_t d[4];
    model.GetDriveSetting(&d[0], &d[1], &d[2], &d[3]);
    EXPECT_EQ(d[0] * 1000 + d[1] * 100 + d[2] * 10 + d[3], 1230);

    struct Case {
        double x;
        uint8_t code;
    };
    for (const Case c : {Case{0.31, 2}, Case{0.3, 1}, Case{3.5, 12}, Case{0.0, 0}, Case{-1.0, 0}}) {
        Set(Byte(133, {9, 9, 9, 9}));
        ASSERT_EQ(model.SetSetting133(&zero, nullptr, &c.x, 0), 0);
        QanZTiffExifTag tag;
        model.GetMakerNoteTag(&tag, 133);
        EXPECT_EQ(tag.value.GetData()[0], 0);
        EXPECT_EQ(tag.value.GetData()[1], 9);
        EXPECT_EQ(tag.value.GetData()[2], c.code) << c.x;
        EXPECT_EQ(tag.value.GetData()[3], 0);
    }
}

} // namespace
