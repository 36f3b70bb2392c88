// Display texts of Exif values in English and Japanese: the number formatters,
// the enumerated tables, the column texts, and shooting data of real cameras
// (values as exiftool reads them from the sample files).
#include <gtest/gtest.h>

#include <climits>

#include <string>
#include <vector>

#include "qanbasiclibs/qanz/metadata/QanZTiffExif.h"
#include "tests/qanbasiclibs/qanz/metadata/ExifModelBuilder.h"
#include "tests/support/TestData.h"

namespace {

using namespace exiftest;
using F = QanZTiffExifBasicFunctions;

TEST(QanZTiffExifDisplay, ExposureTimes)
{
    struct Case {
        double seconds;
        bool oneDecimalForLong;
        const char* compact;
        const char* padded;
    } cases[] = {
        {0.004, false, "1/250", "1/250  "},
        {0.001, false, "1/1000", "1/1000 "},
        {1.0 / 16000, false, "1/16000", "1/16000"},
        {0.4, false, "1/2.5  ", "1/2.5  "},
        {0.5, false, "1/2.0  ", "1/2.0  "},
        {0.334, false, "1/3.0  ", "1/3.0  "},
        {0.9, false, "1/1.1  ", "1/1.1  "},
        {0.999, false, "1.0sec", "1.0 sec"},
        {2.0, false, "2.0sec", "2.0 sec"},
        {9.98, false, "10.0sec", "10.0 sec"},
        {30.0, false, "30sec", "30  sec"},
        {30.0, true, "30.0sec", "30.0 sec"},
        {150.0, false, "150sec", "150 sec"},
    };
    for (const Case& c : cases) {
        for (int32_t style = 1; style <= 5; ++style)
            EXPECT_EQ(Text(F::FormatExposureTime(c.seconds, style, c.oneDecimalForLong)), c.compact) << c.seconds;
        for (int32_t style : {0, 6, -1})
            EXPECT_EQ(Text(F::FormatExposureTime(c.seconds, style, c.oneDecimalForLong)), c.padded) << c.seconds;
    }
}

TEST(QanZTiffExifDisplay, FNumbersAndBiases)
{
    struct Case {
        double f;
        const char* padded;
        const char* compact;
    } fNumbers[] = {
        {0.95, "F0.95", "F0.95"}, {1.0, "F1.0 ", "F1.0"}, {5.6, "F5.6 ", "F5.6"},
        {9.95, "F9.9 ", "F9.9"},  {10.0, "F10  ", "F10"}, {22.0, "F22  ", "F22"},
    };
    for (const Case& c : fNumbers) {
        EXPECT_EQ(Text(F::FormatFNumber(c.f, 0)), c.padded) << c.f;
        EXPECT_EQ(Text(F::FormatFNumber(c.f, 1)), c.compact) << c.f;
        EXPECT_EQ(Text(F::FormatFNumber(c.f, 2)), "") << c.f;
        EXPECT_EQ(Text(F::FormatFNumber(c.f, -1)), "") << c.f;
    }
    struct Bias {
        double ev;
        const char* text;
    } biases[] = {
        {0.0, " 0.0EV"}, {-0.0, " 0.0EV"}, {1.0 / 3, "+0.3EV"}, {-2.0 / 3, "-0.7EV"},
        {-0.04, "-0.0EV"}, {12.0, "+12.0EV"}, {-5.0, "-5.0EV"},
    };
    for (const Bias& b : biases)
        EXPECT_EQ(Text(F::FormatExposureBias(b.ev)), b.text) << b.ev;
    EXPECT_EQ(F::ParseNumberAfterFirstChar(QanZString("F5.6")), 5.6);
    EXPECT_EQ(F::ParseNumberAfterFirstChar(QanZString("F 11 ")), 11.0);
    EXPECT_EQ(F::ParseNumberAfterFirstChar(QanZString("x-0.5EV")), -0.5);
    EXPECT_EQ(F::ParseNumberAfterFirstChar(QanZString("F")), 0.0);
    EXPECT_EQ(F::ParseNumberAfterFirstChar(QanZString("Fx")), 0.0);
    EXPECT_EQ(F::ParseNumberAfterFirstChar(QanZString("")), 0.0);
}

QanZTiffExif ExifModel(const std::vector<QanZTiffExifTag>& exif, const std::vector<QanZTiffExifTag>& main = {})
{
    QanZTiffExif model;
    AddEmptyIFDs(model);
    for (const QanZTiffExifTag& tag : exif)
        model.SetExifTag(tag, 0);
    for (const QanZTiffExifTag& tag : main)
        model.SetTag(tag, 0);
    return model;
}

// A model whose Exif IFD holds SHORT tag id of that value; none for a negative value.
QanZTiffExif ShortFieldModel(uint16_t id, int32_t value)
{
    return ExifModel(value < 0 ? std::vector<QanZTiffExifTag>{}
                               : std::vector<QanZTiffExifTag>{Short(id, {uint16_t(value)})});
}

TEST(QanZTiffExifDisplay, EnumeratedFieldsInBothLanguages)
{
    struct Case {
        int32_t value; // the stored value; -1 absent
        const char* english;
        const char* japanese;
    };
    struct Field {
        uint16_t tag;
        QanZString (QanZTiffExif::*text)(bool english);
        std::vector<Case> cases;
    };
    const Field fields[] = {
        {34850,
         &QanZTiffExif::GetExposureProgramText,
         {
             {1, "Manual", "マニュアル"},
             {2, "Normal program", "ノーマルプログラム"},
             {3, "Aperture program", "絞り優先"},
             {4, "Shutter priority", "シャッター速度優先"},
             {5, "Creative program", "被写界深度優先プログラム"},
             {6, "Action program", "高速シャッター優先プログラム"},
             {7, "Portrait mode", "ポートレイトモード"},
             {8, "Landscape mode", "風景写真モード"},
             {0, "Unknown", "不明"},
             {9, "Unknown", "不明"},
             {-1, "", ""},
         }},
        {37383,
         &QanZTiffExif::GetMeteringModeText,
         {
             {1, "Average", "平均測光"},
             {2, "Center weighted average", "中央重点平均測光"},
             {3, "Spot", "スポット測光"},
             {4, "Multi spot", "マルチスポット測光"},
             {5, "Pattern", "パターン測光"},
             {6, "Partial", "部分測光"},
             {255, "Other", "特殊測光"},
             {0, "Unknown", "不明"},
             {-1, "", ""},
         }},
    };
    for (const Field& field : fields) {
        for (const Case& c : field.cases) {
            QanZTiffExif model = ShortFieldModel(field.tag, c.value);
            EXPECT_EQ(Text((model.*field.text)(true)), c.english) << field.tag << " " << c.value;
            EXPECT_EQ(Text((model.*field.text)(false)), c.japanese) << field.tag << " " << c.value;
        }
    }
}

TEST(QanZTiffExifDisplay, FlashTextsColumnsAndKeys)
{
    struct Case {
        int32_t flash; // the stored value; -1 absent
        const char* english;
        const char* japanese;
        const char* columnEnglish;
        const char* columnJapanese;
        const char* key;
    } cases[] = {
        {0x10, "Not fire", "非発光", "Not fire", "非発光", "<@KRS_QANZ_EXIF_FLASH_OFF@>"},
        {0x19, "Fire", "発光", "Fire", "発光  ", "<@KRS_QANZ_EXIF_FLASH_ON@>"},
        {0x05, "Fire/No return", "発光(リターンなし)", "Fire/No return", "発光NG",
         "<@KRS_QANZ_EXIF_FLASH_ON_NODETECT@>"},
        {0x1F, "Fire/Retern", "発光(リターンあり)", "Fire/Return", "発光OK", "<@KRS_QANZ_EXIF_FLASH_ON_DETECT@>"},
        {0x02, "Unknown", "不明", "Unknown", "不明  ", "<@KRS_QANZ_EXIF_FLASH_UNKNOWN@>"},
        {-1, "", "", "      ", "      ", "      "},
    };
    for (const Case& c : cases) {
        QanZTiffExif model = ShortFieldModel(37385, c.flash);
        EXPECT_EQ(Text(model.GetFlashText(true)), c.english) << c.flash;
        EXPECT_EQ(Text(model.GetFlashText(false)), c.japanese) << c.flash;
        EXPECT_EQ(Text(model.GetFlashStatusText(true)), c.columnEnglish) << c.flash;
        EXPECT_EQ(Text(model.GetFlashStatusText(false)), c.columnJapanese) << c.flash;
        EXPECT_EQ(Text(model.GetFlashStatusKey()), c.key) << c.flash;
    }
}

// The shooting data of real cameras (as exiftool reads them from the sample
// files of the same names) and of two made-up shots, and the texts they give.
struct Shot {
    const char* camera;
    std::vector<QanZTiffExifTag> exif;
    std::vector<QanZTiffExifTag> main;
    const char* exposureCompact;   // GetExposureTimeText(1)
    const char* exposurePadded;    // GetExposureTimeText(0)
    const char* fNumberPadded;     // GetFNumberText(.., 0)
    const char* bias;              // GetExposureBiasText
    const char* focalLength;       // GetFocalLengthText
    const char* subjectDistance;   // GetSubjectDistText
    const char* exposureColumn;    // GetExposureText(1)
    const char* programColumn;     // GetProgramAndBiasText
    const char* cameraName;        // GetCameraNameText
};

std::vector<Shot> RealShots()
{
    return {
        {"Canon EOS 450D",
         {Rational(33434, {{1, 1000}}), Rational(33437, {{45, 10}}), Short(34850, {3}),
          SRational(37380, {{-2, 3}}), Short(37383, {5}), Short(37385, {16}), Rational(37386, {{100, 1}})},
         {Ascii(271, "Canon"), Ascii(272, "Canon EOS 450D")},
         "1/1000", "1/1000 ", "F4.5 ", "-0.7EV", "100 mm", "", "F4.5  1/1000 ", "Av -0.7EV", "Canon EOS 450D"},
        {"Sigma DP1",
         {Rational(33434, {{4, 10}}), Rational(33437, {{11, 1}}), Short(34850, {3}), SRational(37380, {{3, 10}}),
          Short(37383, {5}), Short(37385, {0}), Rational(37386, {{166, 10}})},
         {Ascii(271, "SIGMA"), Ascii(272, "SIGMA DP1")},
         "1/2.5  ", "1/2.5  ", "F11  ", "+0.3EV", "16.6mm", "", "F11   1/2.5   ", "Av +0.3EV", "SIGMA DP1"},
        {"Canon IXUS",
         {Rational(33434, {{1, 350}}), Rational(33437, {{4, 1}}), SRational(37380, {{0, 3}}),
          Rational(37382, {{3750, 1000}}), Short(37383, {2}), Short(37385, {0}), Rational(37386, {{173, 16}})},
         {Ascii(271, "Canon"), Ascii(272, "Canon DIGITAL IXUS")},
         "1/350", "1/350  ", "F4.0 ", " 0.0EV", "10.8mm", "3.75m", "F4.0  1/350 ", "          ", "Canon DIGITAL IXUS"},
        {"Nikon D100",
         {Rational(33434, {{10, 6400}}), Rational(33437, {{63, 10}}), Short(34850, {2}), SRational(37380, {{0, 6}}),
          Rational(37386, {{1300, 10}})},
         {Ascii(271, "NIKON CORPORATION"), Ascii(272, "NIKON D100 ")},
         "1/640", "1/640  ", "F6.3 ", " 0.0EV", "130 mm", "", "F6.3  1/640 ", "P         ",
         "NIKON CORPORATION NIKON D100 "},
        {"Olympus E-10",
         {Rational(33434, {{10, 6400}}), Rational(33437, {{50, 10}}), Short(34850, {2}), SRational(37380, {{0, 10}}),
          Rational(37386, {{900, 100}})},
         {Ascii(271, "OLYMPUS OPTICAL CO.,LTD"), Ascii(272, "E-10        ")},
         "1/640", "1/640  ", "F5.0 ", " 0.0EV", "9.00mm", "", "F5.0  1/640 ", "P         ",
         "OLYMPUS OPTICAL CO.,LTD E-10        "},
        {"Minolta DiMAGE A1",
         {Rational(33434, {{1, 80}}), Rational(33437, {{35, 10}}), Short(34850, {2}), SRational(37380, {{3, 10}}),
          Rational(37386, {{3195, 256}})},
         {Ascii(271, "Minolta Co., Ltd."), Ascii(272, "DiMAGE A1")},
         "1/80", "1/80   ", "F3.5 ", "+0.3EV", "12.5mm", "", "F3.5  1/80 ", "P  +0.3EV",
         "Minolta Co., Ltd. DiMAGE A1"},
        {"long exposure, manual, far subject",
         {Rational(33434, {{30, 1}}), Rational(33437, {{8, 1}}), Short(34850, {1}), SRational(37380, {{1, 1}}),
          Rational(37382, {{1250, 100}})},
         {Ascii(272, "E-1")},
         "30sec", "30  sec", "F8.0 ", "+1.0EV", "", "12.5m", "F8.0  30sec ", "Manual    ", "E-1"},
        {"nothing", {}, {}, "", "", "", "", "", "", "             ", "          ", ""},
    };
}

TEST(QanZTiffExifDisplay, ShootingDataOfRealCameras)
{
    for (const Shot& s : RealShots()) {
        QanZTiffExif model = ExifModel(s.exif, s.main);
        EXPECT_EQ(Text(model.GetExposureTimeText(1)), s.exposureCompact) << s.camera;
        EXPECT_EQ(Text(model.GetExposureTimeText(0)), s.exposurePadded) << s.camera;
        EXPECT_EQ(Text(model.GetExposureTimeSecondsText(0)), s.exposurePadded) << s.camera;
        EXPECT_EQ(Text(model.GetFNumberText(true, 0)), s.fNumberPadded) << s.camera;
        EXPECT_EQ(Text(model.GetFNumberText(false, 0)), s.fNumberPadded) << "the language does not matter";
        EXPECT_EQ(Text(model.GetFNumberValueText(true, 0)), s.fNumberPadded) << s.camera;
        EXPECT_EQ(Text(model.GetExposureBiasText(true)), s.bias) << s.camera;
        EXPECT_EQ(Text(model.GetFocalLengthText()), s.focalLength) << s.camera;
        EXPECT_EQ(Text(model.GetFocalLengthDisplayText()), s.focalLength) << s.camera;
        EXPECT_EQ(Text(model.GetSubjectDistText()), s.subjectDistance) << s.camera;
        EXPECT_EQ(Text(model.GetExposureText(1)), s.exposureColumn) << s.camera;
        EXPECT_EQ(Text(model.GetProgramAndBiasText(true)), s.programColumn) << s.camera;
        EXPECT_EQ(Text(model.GetCameraNameText()), s.cameraName) << s.camera;
    }
}

TEST(QanZTiffExifDisplay, ApexValuesShowAsTimeAndFNumber)
{
    // Canon EOS 450D: ShutterSpeedValue 10, ApertureValue 4.375 (a third stop).
    QanZTiffExif model = ExifModel({SRational(37377, {{10, 1}}), Rational(37378, {{4375, 1000}})});
    EXPECT_EQ(Text(model.GetShutterSpeedText(1)), "1/1024");
    EXPECT_EQ(Text(model.GetApertureValueText(true, 1)), "F4.5");
    EXPECT_EQ(Text(model.GetExposureTimeText(1)), "") << "no ExposureTime";
    EXPECT_EQ(Text(model.GetExposureTimeSecondsText(1)), "1/1024") << "from ShutterSpeedValue";
    EXPECT_EQ(Text(model.GetFNumberValueText(true, 1)), "F4.5") << "from ApertureValue";
    // A zero ExposureTime is no time, and a zero bias in the column is blank.
    QanZTiffExif zero = ExifModel({Rational(33434, {{0, 1}}), SRational(37377, {{-5, 1}}), Short(34850, {0}),
                                   SRational(37380, {{12, 1}})});
    EXPECT_EQ(Text(zero.GetExposureTimeText(1)), "");
    EXPECT_EQ(Text(zero.GetExposureTimeSecondsText(1)), "32sec");
    EXPECT_EQ(Text(zero.GetShutterSpeedText(0)), "32  sec");
    EXPECT_EQ(Text(zero.GetExposureBiasText(false)), "+12.0EV");
    EXPECT_EQ(Text(zero.GetProgramAndBiasText(true)), "          ") << "a bias beyond 9.9 is left out";
    EXPECT_EQ(Text(zero.GetApertureValueText(true, 0)), "");
    EXPECT_EQ(Text(zero.GetSubjectDistText()), "");
}

TEST(QanZTiffExifDisplay, ShutterSpeedOutsideAnyTimeGivesNoText)
{
    for (int32_t numerator : {INT32_MIN, INT32_MAX}) {
        QanZTiffExif model = ExifModel({SRational(37377, {{numerator, 1}})});
        for (int32_t style : {0, 1})
            EXPECT_EQ(Text(model.GetShutterSpeedText(style)), "") << numerator;
    }
}

TEST(QanZTiffExifDisplay, IsoSpeeds)
{
    struct Case {
        const char* name;
        std::vector<QanZTiffExifTag> exif;
        const char* text;
    } cases[] = {
        {"ISO 100", {Short(34855, {100})}, "ISO100 "},
        {"ISO 3200", {Short(34855, {3200})}, "ISO3200"},
        {"beyond 16 bits, by the sensitivity type",
         {Short(34855, {65535}), Short(34864, {2}), Long(34866, {102400})}, "ISO102400"},
        {"zero", {Short(34855, {0})}, ""},
        {"absent", {}, ""},
    };
    for (const Case& c : cases) {
        QanZTiffExif model = ExifModel(c.exif);
        EXPECT_EQ(Text(model.GetISOSpeedText()), c.text) << c.name;
        EXPECT_EQ(model.GetISOSpeedRatings(), model.GetISO()) << c.name;
    }
}

TEST(QanZTiffExifDisplay, CaptureDates)
{
    struct Case {
        const char* name;
        std::vector<QanZTiffExifTag> exif;
        const char* original;
        const char* digitized;
    } cases[] = {
        {"with sub-seconds",
         {Ascii(36867, "2010:05:06 10:20:30"), Ascii(37521, "25"), Ascii(36868, "2010:05:06 10:20:31")},
         "2010/05/06 10:20:30.25", "2010/05/06 10:20:31"},
        {"each date its own sub-seconds",
         {Ascii(36867, "2010:05:06 10:20:30"), Ascii(36868, "2010:05:06 10:20:31"), Ascii(37522, "7")},
         "2010/05/06 10:20:30", "2010/05/06 10:20:31.7"},
        {"empty sub-seconds", {Ascii(36867, "2010:05:06 10:20:30"), Ascii(37521, "")}, "2010/05/06 10:20:30", ""},
        {"other separators stay", {Ascii(36867, "2010-05-06 10:20:30")}, "2010-05-06 10:20:30", ""},
        {"only one colon of the two", {Ascii(36867, "2010:05-06 10:20:30")}, "2010:05-06 10:20:30", ""},
        {"date without time", {Ascii(36867, "2010:05:06"), Ascii(37521, "25")}, "", ""},
        {"absent", {}, "", ""},
    };
    for (const Case& c : cases) {
        QanZTiffExif model = ExifModel(c.exif);
        EXPECT_EQ(Text(model.GetDateTimeOriginalText()), c.original) << c.name;
        EXPECT_EQ(Text(model.GetShootingDateText()), c.original) << c.name;
        EXPECT_EQ(Text(model.GetDateTimeDigitizedText()), c.digitized) << c.name;
    }
}

TEST(QanZTiffExifDisplay, CameraNames)
{
    struct Case {
        const char* make;
        const char* model;
        const char* name;
    } cases[] = {
        {"Canon", "Canon EOS 450D", "Canon EOS 450D"},
        {"CANON", "Canon EOS 450D", "Canon EOS 450D"},
        {"Canon", "Canon", "Canon Canon"},
        {"Canon EOS", "Canon", "Canon EOS Canon"},
        {"SONY", "DSC-H9", "SONY DSC-H9"},
        {nullptr, "DSC-H9", "DSC-H9"},
        {"SONY", nullptr, "SONY"},
        {nullptr, nullptr, ""},
    };
    for (const Case& c : cases) {
        std::vector<QanZTiffExifTag> main;
        if (c.make)
            main.push_back(Ascii(271, c.make));
        if (c.model)
            main.push_back(Ascii(272, c.model));
        QanZTiffExif model = ExifModel({}, main);
        EXPECT_EQ(Text(model.GetCameraNameText()), c.name);
    }
}

TEST(QanZTiffExifDisplay, TextsOfRealFiles)
{
    struct Case {
        const char* file;
        const char* exposure;
        const char* program;
        const char* flash;
        const char* flashJapanese;
        const char* metering;
        const char* camera;
        const char* iso;
        const char* date;
    } cases[] = {
        {"jpeg/camera/metadata-extractor-images/Canon EOS 450D.jpg", "F4.5  1/1000 ", "Av -0.7EV", "Not fire",
         "非発光", "Pattern", "Canon EOS 450D",
         "ISO100 ", "2008/04/15 13:11:23.03"},
        {"jpeg/camera/metadata-extractor-images/Sigma DP1.jpg", "F11   1/2.5   ", "Av +0.3EV", "Not fire", "非発光",
         "Pattern", "SIGMA DP1", "ISO100 ", "2038/05/05 01:29:24"},
        {"jpeg/camera/metadata-extractor-images/FujiFilm FinePix F40fd.jpg", "F2.8  1/300 ", "P         ",
         "Not fire", "非発光", "Pattern", "FUJIFILM FinePix F40fd  ", "ISO200 ", "2011/08/14 18:43:01"},
        {"jpeg/camera/metadata-extractor-images/Kodak DX4330.jpg", "F4.8  1/45 ", "P         ", "Not fire", "非発光",
         "Average", "EASTMAN KODAK COMPANY KODAK DX4330 DIGITAL CAMERA", "", "2003/05/26 11:14:47"},
        {"jpeg/camera/exif-samples/fujifilm-dx10.jpg", "F4.2  1/97 ", "P         ", "Fire", "発光", "Pattern",
         "FUJIFILM DX-10", "ISO150 ", "2001/04/12 20:33:14"},
    };
    for (const Case& c : cases) {
        QAN_REQUIRE_SAMPLE(file, c.file);
        QanZTiffExif model;
        ASSERT_EQ(model.ReadFile(file.c_str()), 0) << c.file;
        EXPECT_EQ(Text(model.GetExposureText(1)), c.exposure) << c.file;
        EXPECT_EQ(Text(model.GetProgramAndBiasText(true)), c.program) << c.file;
        EXPECT_EQ(Text(model.GetFlashText(true)), c.flash) << c.file;
        EXPECT_EQ(Text(model.GetFlashText(false)), c.flashJapanese) << c.file;
        EXPECT_EQ(Text(model.GetMeteringModeText(true)), c.metering) << c.file;
        EXPECT_EQ(Text(model.GetCameraNameText()), c.camera) << c.file;
        EXPECT_EQ(Text(model.GetISOSpeedText()), c.iso) << c.file;
        EXPECT_EQ(Text(model.GetDateTimeOriginalText()), c.date) << c.file;
    }
}

} // namespace
