// GPS fields and their texts: hemispheres, degrees-minutes-seconds with carry,
// altitude above sea level, in English and Japanese; real files against
// exiftool's own degrees, minutes and seconds.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include "qanbasiclibs/qanz/metadata/QanZTiffExif.h"
#include "tests/qanbasiclibs/qanz/metadata/ExifModelBuilder.h"
#include "tests/support/TestData.h"
#include "tests/support/ToolOracle.h"

namespace {

using namespace exiftest;
constexpr double kAbsent = QanZTiffExifBasicFunctions::kAbsentValue;

QanZTiffExif GpsModel(const std::vector<QanZTiffExifTag>& tags)
{
    QanZTiffExif model;
    AddEmptyIFDs(model);
    for (const QanZTiffExifTag& tag : tags)
        model.SetGPSTag(tag, 0);
    return model;
}

TEST(QanZTiffExifGps, PositionTexts)
{
    struct Case {
        const char* name;
        std::vector<QanZTiffExifTag> tags;
        const char* latitudeEnglish;
        const char* latitudeJapanese;
        const char* longitudeEnglish;
        const char* longitudeJapanese;
    };
    const Case cases[] = {
        {"southern, western",
         {Ascii(1, "S"), Rational(2, {{33, 1}, {52, 1}, {1234, 100}}), Ascii(3, "W"),
          Rational(4, {{151, 1}, {12, 1}, {5, 1}})},
         "S.L. 33°52′12.34″", "南緯 33°52′12.34″", "W.L. 151°12′05.00″", "西経 151°12′05.00″"},
        {"lower-case references, small degrees",
         {Ascii(1, "n"), Rational(2, {{5, 1}, {0, 1}, {0, 1}}), Ascii(3, "e"), Rational(4, {{9, 1}, {3, 1}, {7, 2}})},
         "N.L. 05°00′00.00″", "北緯 05°00′00.00″", "E.L. 09°03′03.50″", "東経 09°03′03.50″"},
        // Decimal minutes carry into seconds; rounding never shows 60 seconds.
        {"decimal minutes",
         {Ascii(1, "N"), Rational(2, {{35, 1}, {406, 10}, {0, 1}}), Ascii(3, "E"),
          Rational(4, {{139, 1}, {59, 1}, {599999, 10000}})},
         "N.L. 35°40′36.00″", "北緯 35°40′36.00″", "E.L. 140°00′00.00″", "東経 140°00′00.00″"},
        {"decimal degrees",
         {Ascii(1, "N"), Rational(2, {{41853, 1000}, {0, 1}, {0, 1}}), Ascii(3, "W"),
          Rational(4, {{1, 2}, {0, 0}, {0, 0}})},
         "N.L. 41°51′10.80″", "北緯 41°51′10.80″", "W.L. 00°30′00.00″", "西経 00°30′00.00″"},
        {"unknown hemisphere", {Ascii(1, "X"), Rational(2, {{1, 1}, {2, 1}, {3, 1}})}, "", "", "", ""},
        {"two rationals", {Ascii(1, "N"), Rational(2, {{1, 1}, {2, 1}})}, "", "", "", ""},
        {"no reference", {Rational(2, {{1, 1}, {2, 1}, {3, 1}})}, "", "", "", ""},
        {"reference of another type", {Byte(1, {'N', 0}), Rational(2, {{1, 1}, {2, 1}, {3, 1}})}, "", "", "", ""},
    };
    for (const Case& c : cases) {
        QanZTiffExif model = GpsModel(c.tags);
        EXPECT_EQ(Text(model.GetGPSLatitudeText(true)), c.latitudeEnglish) << c.name;
        EXPECT_EQ(Text(model.GetGPSLatitudeText(false)), c.latitudeJapanese) << c.name;
        EXPECT_EQ(Text(model.GetGPSLongitudeText(true)), c.longitudeEnglish) << c.name;
        EXPECT_EQ(Text(model.GetGPSLongitudeText(false)), c.longitudeJapanese) << c.name;
    }
}

TEST(QanZTiffExifGps, ReferencesVersionAltitudeAndDirection)
{
    QanZTiffExif model = GpsModel({Byte(0, {2, 3, 0, 0}), Ascii(1, "South"), Ascii(3, "w"), Byte(5, {0}),
                                   Rational(6, {{1234, 10}}), Ascii(16, "M"), Rational(17, {{1435, 10}})});
    EXPECT_EQ(model.GetGPSLatitudeRefText(), 1);
    EXPECT_EQ(model.GetGPSLongitudeRefText(), 1);
    QanZString ref;
    ASSERT_EQ(model.GetGPSLatitudeRef(ref), 0);
    EXPECT_EQ(Text(ref), "South");
    uint8_t version[4] = {};
    ASSERT_EQ(model.GetGPSVersionID(version), 0);
    EXPECT_EQ(version[1], 3);
    EXPECT_EQ(Text(model.GetGPSVersionIDText()), "2.3.0.0");
    EXPECT_EQ(model.GetGPSAltitudeRef(), 0);
    EXPECT_DOUBLE_EQ(model.GetGPSAltitude(), 123.4);
    EXPECT_EQ(Text(model.GetGPSAltitudeText(true)), "  123.40m above sea level");
    EXPECT_EQ(Text(model.GetGPSAltitudeText(false)), "海抜   123.40m");
    EXPECT_EQ(model.GetGPSImgDirectionRef(), 1);
    EXPECT_DOUBLE_EQ(model.GetGPSImgDirection(), 143.5);

    struct Case {
        const char* name;
        std::vector<QanZTiffExifTag> tags;
        int32_t altitudeRef;
        double altitude;
        const char* altitudeText;
        int32_t directionRef;
        const char* version;
    };
    const Case cases[] = {
        {"below sea level", {Byte(5, {1}), Rational(6, {{50, 1}}), Ascii(16, "t"), Byte(0, {2, 2, 0})},
         -1, 50.0, "", -1, ""},
        {"zero denominator", {Byte(5, {0}), Rational(6, {{50, 0}}), Ascii(16, "T"), Byte(0, {2, 2, 0, 0})},
         0, 0.0, "    0.00m above sea level", 0, "2.2.0.0"},
        {"reference of another type", {Short(5, {0}), Rational(6, {{5, 1}}), Undefined(0, {2, 2, 0, 0})},
         -1, 5.0, "", -1, ""},
        {"altitude of another type", {Byte(5, {0}), SRational(6, {{5, 1}}), Ascii(16, "")},
         0, kAbsent, "", -1, ""},
        {"nothing", {}, -1, kAbsent, "", -1, ""},
    };
    for (const Case& c : cases) {
        QanZTiffExif m = GpsModel(c.tags);
        EXPECT_EQ(m.GetGPSAltitudeRef(), c.altitudeRef) << c.name;
        EXPECT_EQ(m.GetGPSAltitude(), c.altitude) << c.name;
        EXPECT_EQ(Text(m.GetGPSAltitudeText(true)), c.altitudeText) << c.name;
        EXPECT_EQ(m.GetGPSImgDirectionRef(), c.directionRef) << c.name;
        EXPECT_EQ(Text(m.GetGPSVersionIDText()), c.version) << c.name;
    }
    QanZTiffExif none;
    EXPECT_EQ(none.GetGPSLatitudeRefText(), -1);
    EXPECT_EQ(Text(none.GetGPSLatitudeText(true)), "");
    EXPECT_EQ(none.GetGPSImgDirection(), kAbsent);
}

// exiftool's "41 deg 51' 10.80\" N" as our English text.
std::string FromExiftool(const std::string& dms, bool latitude)
{
    int degrees = 0;
    int minutes = 0;
    double seconds = 0;
    char hemisphere = 0;
    if (std::sscanf(dms.c_str(), "%d deg %d' %lf\" %c", &degrees, &minutes, &seconds, &hemisphere) != 4)
        return "unreadable: " + dms;
    const char* word = latitude ? (hemisphere == 'N' ? "N.L." : "S.L.") : (hemisphere == 'E' ? "E.L." : "W.L.");
    char text[64];
    std::snprintf(text, sizeof text, "%s %02d°%02d′%05.2f″", word, degrees, minutes, seconds);
    return text;
}

TEST(QanZTiffExifGps, RealFilesShowThePositionExiftoolShows)
{
    QAN_REQUIRE_TOOL("exiftool");
    const char* files[] = {
        "jpeg/camera/metadata-extractor-images/Apple iPhone 4.jpg", // decimal minutes
        "jpeg/camera/exif-samples/DSCN0010.jpg",                  // altitude reference without altitude
        "dng/exiv2/IMG_1361.dng",
    };
    for (const char* relative : files) {
        QAN_REQUIRE_SAMPLE(file, relative);
        QanZTiffExif model;
        ASSERT_EQ(model.ReadFile(file.c_str()), 0) << relative;
        const std::string quoted = testsupport::ShellQuote(file.string());
        auto printed = [&](const char* tag) {
            std::string out = testsupport::RunTool(std::string("exiftool -s3 -c '%d deg %d'\\'' %.2f\"' -") + tag +
                                                   " " + quoted)
                                  .output;
            while (!out.empty() && out.back() == '\n')
                out.pop_back();
            return out;
        };
        const std::string position = printed("GPSPosition");
        EXPECT_EQ(Text(model.GetGPSLatitudeText(true)), FromExiftool(position.substr(0, position.find(',')), true))
            << relative;
        EXPECT_EQ(Text(model.GetGPSLongitudeText(true)), FromExiftool(position.substr(position.find(", ") + 2), false))
            << relative;
        auto v = ExiftoolValues(file.string(), {"GPS:GPSAltitudeRef", "GPS:GPSAltitude", "GPS:GPSImgDirection",
                                                "GPS:GPSImgDirectionRef"});
        EXPECT_EQ(model.GetGPSAltitudeRef(), v["GPS:GPSAltitudeRef"] == "0" ? 0 : -1) << relative;
        if (v["GPS:GPSAltitude"] == "-") {
            EXPECT_EQ(model.GetGPSAltitude(), kAbsent) << relative;
            EXPECT_EQ(Text(model.GetGPSAltitudeText(true)), "") << relative;
        } else {
            EXPECT_NEAR(model.GetGPSAltitude(), std::stod(v["GPS:GPSAltitude"]), 1e-6) << relative;
            char text[64];
            std::snprintf(text, sizeof text, "%8.2fm above sea level", std::stod(v["GPS:GPSAltitude"]));
            EXPECT_EQ(Text(model.GetGPSAltitudeText(true)), text) << relative;
        }
        if (v["GPS:GPSImgDirection"] != "-") {
            EXPECT_NEAR(model.GetGPSImgDirection(), std::stod(v["GPS:GPSImgDirection"]), 1e-6) << relative;
        }
        const std::string ref = v["GPS:GPSImgDirectionRef"];
        EXPECT_EQ(model.GetGPSImgDirectionRef(), ref == "T" ? 0 : ref == "M" ? 1 : -1) << relative;
    }
}

} // namespace
