// Typed field getters and setters: each field's IFD, accepted types and absent
// value on models built in memory, the fallbacks of exposure time and F-number,
// and real camera files read as exiftool reads them.
#include <gtest/gtest.h>

#include <climits>
#include <cmath>
#include <functional>
#include <string>

#include "qanbasiclibs/qanz/core/QanZString.h"
#include "qanbasiclibs/qanz/metadata/QanZTiffExif.h"
#include "tests/qanbasiclibs/qanz/metadata/ExifModelBuilder.h"
#include "tests/support/TestData.h"
#include "tests/support/ToolOracle.h"

namespace {

using namespace exiftest;
constexpr double kAbsent = QanZTiffExifBasicFunctions::kAbsentValue;

enum List { kMain, kExif, kSub };

void Put(QanZTiffExif& model, List list, const QanZTiffExifTag& tag, int32_t n = 0)
{
    if (list == kMain)
        ASSERT_EQ(model.SetTag(tag, n), 0);
    else if (list == kExif)
        ASSERT_EQ(model.SetExifTag(tag, n), 0);
    else
        ASSERT_EQ(model.SetSubIFDTag(tag, n), 0);
}

TEST(QanZTiffExifFields, EachFieldReadsItsListAndTagOrGivesItsAbsentValue)
{
    using Getter = std::function<double(QanZTiffExif&)>;
    struct Case {
        const char* name;
        List list;
        QanZTiffExifTag tag;
        Getter get;
        double value;
        double absent;
    };
    const Case cases[] = {
        {"NewSubfileType keeps bit 0", kMain, Long(254, {3}), [](QanZTiffExif& m) { return m.GetNewSubfileType(0); }, 1, -1},
        {"BitsPerSample", kMain, Short(258, {12, 12}), [](QanZTiffExif& m) { return m.GetBitsPerSample(0); }, 12, INT_MIN},
        {"Compression", kMain, Short(259, {7}), [](QanZTiffExif& m) { return m.GetCompression(0); }, 7, -1},
        {"Predictor", kMain, Short(317, {2}), [](QanZTiffExif& m) { return m.GetPredictor(0); }, 2, -1},
        {"Photometric", kMain, Short(262, {32803}), [](QanZTiffExif& m) { return m.GetPhotometricInterpretation(0); }, 32803, -1},
        {"Orientation", kMain, Short(274, {6}), [](QanZTiffExif& m) { return m.GetOrientation(0); }, 6, -1},
        {"SamplesPerPixel", kMain, Short(277, {3}), [](QanZTiffExif& m) { return m.GetSamplesPerPixel(0); }, 3, INT_MIN},
        {"RowsPerStrip", kMain, Long(278, {2014}), [](QanZTiffExif& m) { return m.GetRowsPerStrip(0); }, 2014, INT_MIN},
        {"XResolution", kMain, Rational(282, {{300, 1}}), [](QanZTiffExif& m) { return m.GetXResolution(0); }, 300, kAbsent},
        {"YResolution", kMain, Rational(283, {{144, 2}}), [](QanZTiffExif& m) { return m.GetYResolution(0); }, 72, kAbsent},
        {"ResolutionUnit", kMain, Short(296, {2}), [](QanZTiffExif& m) { return m.GetResolutionUnit(0); }, 2, -1},
        {"JPEGInterchangeFormat", kMain, Long(513, {1120}), [](QanZTiffExif& m) { return m.GetJPEGInterchangeFormat(0); }, 1120, INT_MIN},
        {"JPEGInterchangeFormatLength", kMain, Long(514, {29}), [](QanZTiffExif& m) { return m.GetJPEGInterchangeFormatLength(0); }, 29, INT_MIN},
        {"ExifIFD pointer", kMain, Long(34665, {8466}), [](QanZTiffExif& m) { return m.GetExifIFDOffset(0); }, 8466, INT_MIN},
        {"WhiteBalance", kExif, Short(41987, {1}), [](QanZTiffExif& m) { return m.GetWhiteBalance(0); }, 1, -1},
        {"ExposureTime", kExif, Rational(33434, {{1, 250}}), [](QanZTiffExif& m) { return m.GetExposureTime(); }, 0.004, kAbsent},
        {"FNumber", kExif, Rational(33437, {{56, 10}}), [](QanZTiffExif& m) { return m.GetFNumber(); }, 5.6, kAbsent},
        {"ExposureProgram", kExif, Short(34850, {3}), [](QanZTiffExif& m) { return m.GetExposureProgram(); }, 3, -1},
        {"PixelXDimension", kExif, Long(40962, {4272}), [](QanZTiffExif& m) { return m.GetPixelXDimension(); }, 4272, INT_MIN},
        {"PixelYDimension", kExif, Short(40963, {2848}), [](QanZTiffExif& m) { return m.GetPixelYDimension(); }, 2848, INT_MIN},
        {"ShutterSpeedValue", kExif, SRational(37377, {{10, 1}}), [](QanZTiffExif& m) { return m.GetShutterSpeedValue(); }, 10, kAbsent},
        {"ApertureValue", kExif, Rational(37378, {{5, 1}}), [](QanZTiffExif& m) { return m.GetApertureValue(); }, 5, kAbsent},
        {"BrightnessValue", kExif, SRational(37379, {{-27, 10}}), [](QanZTiffExif& m) { return m.GetBrightnessValue(); }, -2.7, kAbsent},
        {"ExposureBiasValue", kExif, SRational(37380, {{-2, 3}}), [](QanZTiffExif& m) { return m.GetExposureBiasValue(); }, -2.0 / 3.0, kAbsent},
        {"SubjectDistance", kExif, Rational(37382, {{375, 100}}), [](QanZTiffExif& m) { return m.GetSubjectDistance(); }, 3.75, kAbsent},
        {"MeteringMode", kExif, Short(37383, {5}), [](QanZTiffExif& m) { return m.GetMeteringMode(); }, 5, -1},
        {"Flash keeps bits 0-2", kExif, Short(37385, {0x1F}), [](QanZTiffExif& m) { return m.GetFlash(); }, 7, -1},
        {"ColorSpace", kExif, Short(40961, {65535}), [](QanZTiffExif& m) { return m.GetColorSpace(); }, 65535, -1},
        {"FocalLength", kExif, Rational(37386, {{173, 16}}), [](QanZTiffExif& m) { return m.GetFocalLength(); }, 10.8125, kAbsent},
        {"FocalPlaneResolutionUnit", kExif, Short(41488, {2}), [](QanZTiffExif& m) { return m.GetFocalPlaneResolutionUnit(); }, 2, -1},
        {"sub NewSubfileType", kSub, Long(254, {0}), [](QanZTiffExif& m) { return m.GetSubIFDNewSubfileType(0); }, 0, -1},
        {"sub ImageWidth", kSub, Long(256, {3040}), [](QanZTiffExif& m) { return m.GetSubIFDImageWidth(0); }, 3040, INT_MIN},
        {"sub ImageLength", kSub, Long(257, {2014}), [](QanZTiffExif& m) { return m.GetSubIFDImageLength(0); }, 2014, INT_MIN},
        {"sub BitsPerSample", kSub, Short(258, {14}), [](QanZTiffExif& m) { return m.GetSubIFDBitsPerSample(0); }, 14, INT_MIN},
        {"sub Compression", kSub, Short(259, {34713}), [](QanZTiffExif& m) { return m.GetSubIFDCompression(0); }, 34713, -1},
        {"sub Photometric", kSub, Short(262, {32803}), [](QanZTiffExif& m) { return m.GetSubIFDPhotometricInterpretation(0); }, 32803, -1},
        {"sub SamplesPerPixel", kSub, Short(277, {1}), [](QanZTiffExif& m) { return m.GetSubIFDSamplesPerPixel(0); }, 1, INT_MIN},
        {"sub RowsPerStrip", kSub, Short(278, {16}), [](QanZTiffExif& m) { return m.GetSubIFDRowsPerStrip(0); }, 16, INT_MIN},
        {"sub Orientation", kSub, Short(274, {8}), [](QanZTiffExif& m) { return m.GetSubIFDOrientation(0); }, 8, -1},
        {"sub JPEGInterchangeFormat", kSub, Long(513, {13070}), [](QanZTiffExif& m) { return m.GetSubIFDJPEGInterchangeFormat(0); }, 13070, INT_MIN},
    };
    for (const Case& c : cases) {
        QanZTiffExif model;
        AddEmptyIFDs(model);
        EXPECT_EQ(c.get(model), c.absent) << c.name << " absent";
        Put(model, c.list, c.tag);
        EXPECT_DOUBLE_EQ(c.get(model), c.value) << c.name;
        // A tag in another list is not this field.
        QanZTiffExif elsewhere;
        AddEmptyIFDs(elsewhere);
        Put(elsewhere, c.list == kMain ? kSub : kMain, c.tag);
        EXPECT_EQ(c.get(elsewhere), c.absent) << c.name << " in another list";
    }
}

TEST(QanZTiffExifFields, ImageSizeFallsBackToTheJpegFrameOnlyForJpegStreams)
{
    QanZTiffExif model;
    AddEmptyIFDs(model);
    model.m_nJpegWidth = 640;
    model.m_nJpegHeight = 480;
    EXPECT_EQ(model.GetImageWidth(0, false), INT_MIN) << "no JPEG stream";
    model.m_nJpegStart = 0;
    EXPECT_EQ(model.GetImageWidth(0, false), 640);
    EXPECT_EQ(model.GetImageLength(0, false), 480);
    Put(model, kMain, Short(256, {160}));
    Put(model, kSub, Long(257, {2014}));
    EXPECT_EQ(model.GetImageWidth(0, false), 160);
    EXPECT_EQ(model.GetImageLength(0, true), 2014);
}

TEST(QanZTiffExifFields, RotationAndFlashParts)
{
    QanZTiffExif model;
    AddEmptyIFDs(model);
    int32_t angle = 123;
    bool mirror = true;
    EXPECT_EQ(model.GetRotation(&angle, &mirror, 0), -1);
    EXPECT_EQ(angle, 123);
    Put(model, kMain, Short(274, {9}));
    EXPECT_EQ(model.GetRotation(&angle, &mirror, 0), -1);
    Put(model, kMain, Short(274, {6}));
    ASSERT_EQ(model.GetRotation(&angle, &mirror, 0), 0);
    EXPECT_EQ(angle, 90);
    EXPECT_FALSE(mirror);

    // Fired, auto mode, red-eye reduction: 0x59.
    Put(model, kExif, Short(37385, {0x59}));
    int32_t mode = -1;
    bool noFunction = true;
    bool redEye = false;
    EXPECT_EQ(model.GetFlash(&mode, &noFunction, &redEye), 1);
    EXPECT_EQ(mode, 3);
    EXPECT_FALSE(noFunction);
    EXPECT_TRUE(redEye);
    Put(model, kExif, Short(37385, {0x20}));
    EXPECT_EQ(model.GetFlash(&mode, &noFunction, &redEye), 0);
    EXPECT_TRUE(noFunction);
}

TEST(QanZTiffExifFields, ExposureTimeAndFNumberFallBackToTheirApexValues)
{
    struct Case {
        const char* name;
        std::vector<QanZTiffExifTag> tags;
        double seconds;
        double fNumber;
    };
    const Case cases[] = {
        {"both direct", {Rational(33434, {{1, 250}}), Rational(33437, {{56, 10}})}, 0.004, 5.6},
        {"zero denominators fall back",
         {Rational(33434, {{1, 0}}), SRational(37377, {{8, 1}}), Rational(33437, {{28, 0}}), Rational(37378, {{5, 1}})},
         1.0 / 256, 5.6},
        {"out of range falls back",
         {Rational(33434, {{20000, 1}}), SRational(37377, {{-3, 1}}), Rational(33437, {{0, 1}}), Rational(37378, {{1, 1}})},
         8.0, 1.4},
        {"APEX out of range too",
         {SRational(37377, {{-15, 1}}), Rational(37378, {{20, 1}})}, kAbsent, kAbsent},
        {"a third stop", {Rational(37378, {{16, 3}})}, kAbsent, 6.3},
        {"nothing", {}, kAbsent, kAbsent},
    };
    for (const Case& c : cases) {
        QanZTiffExif model;
        AddEmptyIFDs(model);
        for (const QanZTiffExifTag& tag : c.tags)
            Put(model, kExif, tag);
        EXPECT_DOUBLE_EQ(model.GetExposureTimeSeconds(), c.seconds) << c.name;
        EXPECT_DOUBLE_EQ(model.GetFNumberValue(), c.fNumber) << c.name;
    }
}

TEST(QanZTiffExifFields, ApexApertureToTheNominalSeries)
{
    struct Case {
        double av;
        double f;
    } cases[] = {
        {5.0, 5.6}, {5.34, 6.3}, {5.5, 6.7}, {5.66, 7.1}, {4.9995, 5.6}, {9.0, 22.0}, {1.0, 1.4}, {0.0, 1.0},
        {5.2, std::pow(2.0, 2.6)}, {9.5, std::pow(2.0, 4.75)}, {-1.0, std::pow(2.0, -0.5)}, {kAbsent, kAbsent},
    };
    for (const Case& c : cases)
        EXPECT_DOUBLE_EQ(QanZTiffExifBasicFunctions::ApexToFNumber(&c.av), c.f) << c.av;
    EXPECT_EQ(QanZTiffExifBasicFunctions::ApexToFNumber(nullptr), kAbsent);
}

TEST(QanZTiffExifFields, TextAndListGettersCheckTheStoredType)
{
    QanZTiffExif model;
    AddEmptyIFDs(model);
    QanZString make("unchanged");
    EXPECT_EQ(model.GetMake(make, 0), -1);
    Put(model, kMain, Byte(271, {'C', 'a', 'n', 0}));
    EXPECT_EQ(model.GetMake(make, 0), -1);
    EXPECT_EQ(Text(make), "unchanged");
    Put(model, kMain, Ascii(271, "Canon"));
    Put(model, kMain, Ascii(272, "Canon EOS 450D"));
    Put(model, kMain, Ascii(305, "Firmware 1.0.7"));
    Put(model, kMain, Short(306, {1}));
    ASSERT_EQ(model.GetMake(make, 0), 0);
    EXPECT_EQ(Text(make), "Canon");
    QanZString model272;
    ASSERT_EQ(model.GetModel(model272, 0), 0);
    EXPECT_EQ(Text(model272), "Canon EOS 450D");
    EXPECT_EQ(Text(model.GetSoftware(0)), "Firmware 1.0.7");
    EXPECT_EQ(Text(model.GetDateTime(0)), "") << "not ASCII";
    EXPECT_EQ(Text(model.GetSoftware(1)), "") << "no IFD 1";

    // StripOffsets as SHORT: widened in the main IFD, refused in a sub-IFD.
    Put(model, kMain, Short(273, {8, 65535}));
    Put(model, kSub, Short(273, {8}));
    QanZBufferINT32U offsets;
    ASSERT_EQ(model.GetStripOffsets(offsets, 0), 0);
    ASSERT_EQ(offsets.GetCount(), 2);
    EXPECT_EQ(offsets.GetData()[1], 65535u);
    EXPECT_EQ(model.GetSubIFDStripOffsets(offsets, 0), -1);
    Put(model, kMain, Byte(273, {8}));
    EXPECT_EQ(model.GetStripOffsets(offsets, 0), -1) << "BYTE offsets are refused";
    // StripByteCounts widens BYTE, SHORT, LONG; the sub-IFD form takes LONG only.
    Put(model, kMain, Byte(279, {200, 100}));
    QanZBufferINT32U counts;
    ASSERT_EQ(model.GetStripByteCounts(counts, 0), 0);
    EXPECT_EQ(counts.GetData()[0], 200u);
    Put(model, kSub, Short(279, {18}));
    EXPECT_EQ(model.GetSubIFDStripByteCounts(counts, 0), -1);
    Put(model, kSub, Long(279, {18}));
    ASSERT_EQ(model.GetSubIFDStripByteCounts(counts, 0), 0);
    EXPECT_EQ(counts.GetData()[0], 18u);
    Put(model, kMain, Rational(279, {{1, 1}}));
    EXPECT_EQ(model.GetStripByteCounts(counts, 0), -1);

    QanZBufferINT16U samples;
    Put(model, kMain, Long(281, {4095}));
    EXPECT_EQ(model.GetMaxSampleValue(samples, 0), -1);
    Put(model, kMain, Short(280, {0, 0, 0}));
    Put(model, kMain, Short(281, {4095, 4095, 4095}));
    ASSERT_EQ(model.GetMinSampleValue(samples, 0), 0);
    ASSERT_EQ(model.GetMaxSampleValue(samples, 0), 0);
    EXPECT_EQ(samples.GetCount(), 3);
    EXPECT_EQ(samples.GetData()[2], 4095);

    QanZBufferINT32U blackWhite;
    Put(model, kMain, Rational(532, {{0, 1}, {255, 1}}));
    EXPECT_EQ(model.GetReferenceBlackWhite(blackWhite, 0), -1) << "RATIONAL is not accepted";
    Put(model, kMain, Long(532, {0, 255, 128, 255, 128, 255}));
    ASSERT_EQ(model.GetReferenceBlackWhite(blackWhite, 0), 0);
    EXPECT_EQ(blackWhite.GetCount(), 6);
}

TEST(QanZTiffExifFields, ColourFilterLayoutOfASubIFD)
{
    struct Case {
        const char* name;
        std::vector<uint16_t> dim;
        std::vector<uint8_t> pattern;
        int32_t layout;
    } cases[] = {
        {"RGGB", {2, 2}, {0, 1, 1, 2}, 0},  {"GRBG", {2, 2}, {1, 0, 2, 1}, 1},
        {"GBRG", {2, 2}, {1, 2, 0, 1}, 2},  {"BGGR", {2, 2}, {2, 1, 1, 0}, 3},
        {"other colours", {2, 2}, {0, 1, 1, 3}, -1}, {"2 by 3", {2, 3}, {2, 1, 1, 0, 1, 1}, -1},
        {"three dimensions", {2, 2, 2}, {2, 1, 1, 0}, -1}, {"short pattern", {2, 2}, {2, 1, 1}, -1},
    };
    for (const Case& c : cases) {
        QanZTiffExif model;
        AddEmptyIFDs(model);
        Put(model, kSub, Short(33421, c.dim));
        Put(model, kSub, Byte(33422, c.pattern));
        EXPECT_EQ(model.GetSubIFDCFAPatternInfo(0), c.layout) << c.name;
    }
    QanZTiffExif model;
    AddEmptyIFDs(model);
    Put(model, kSub, Short(33421, {2, 3})); // rows 2, columns 3
    int32_t columns = 0;
    int32_t rows = 0;
    ASSERT_EQ(model.GetCFARepeatPatternDim(&columns, &rows, 0), 0);
    EXPECT_EQ(columns, 3);
    EXPECT_EQ(rows, 2);
    Put(model, kSub, Undefined(33422, {2, 1, 1, 0}));
    QanZBufferINT8U pattern;
    EXPECT_EQ(model.GetSubIFDCFAPattern(pattern, 0), -1) << "BYTE only";
}

TEST(QanZTiffExifFields, SettersReplaceOrAddTheirTags)
{
    QanZTiffExif model;
    AddEmptyIFDs(model);
    EXPECT_EQ(model.SetOrientation(6, 0), 1) << "nothing to replace";
    EXPECT_EQ(model.GetTagCount(0), 0);
    EXPECT_EQ(model.SetOrientation(6, 3), -1);
    Put(model, kMain, Long(274, {1}));
    ASSERT_EQ(model.SetOrientation(8, 0), 0);
    QanZTiffExifTag tag;
    ASSERT_EQ(model.GetTag(&tag, 0, 274, nullptr), 0);
    EXPECT_EQ(tag.type, QanZTiffExifTypeDefine::kTypeSHORT);
    EXPECT_EQ(tag.count, 1u);
    EXPECT_EQ(model.GetOrientation(0), 8);

    EXPECT_EQ(model.SetSoftware(nullptr, 0), -1);
    ASSERT_EQ(model.SetSoftware("Developer 1.0", 0), 0);
    ASSERT_EQ(model.SetSoftware("Developer 2.0", 0), 0);
    EXPECT_EQ(Text(model.GetSoftware(0)), "Developer 2.0");
    EXPECT_EQ(model.SetSoftware("x", 1), -1);
    ASSERT_EQ(model.SetDateTime("2010:05:06 10:20:30", 0), 0);
    EXPECT_EQ(Text(model.GetDateTime(0)), "2010:05:06 10:20:30");
    ASSERT_EQ(model.SetDateTime(nullptr, 0), 0);
    const std::string now = Text(model.GetDateTime(0));
    ASSERT_EQ(now.size(), 19u);
    EXPECT_EQ(now[4], ':');
    EXPECT_NE(now, "2010:05:06 10:20:30");

    model.SetLensSpec(35.0, 0.0, 1.4, -1.0);
    EXPECT_EQ(model.m_LensSpec[1], 35.0);
    EXPECT_EQ(model.m_LensSpec[3], 1.4);
    model.SetLensSpec(18.0, 55.0, 3.5, 5.6);
    EXPECT_EQ(model.m_LensSpec[1], 55.0);
    EXPECT_EQ(model.m_LensSpec[3], 5.6);
}

// A CamYY payload: the header's row count and stride, the rows stored bottom-up.
QanZBufferINT8U CamYY(int32_t rows, int32_t stride, const std::vector<uint8_t>& storedRows, int32_t extra = 0)
{
    QanZBufferINT8U buffer;
    uint8_t* p = buffer.Alloc(52 + static_cast<int32_t>(storedRows.size()) + extra, true);
    std::memset(p, 0, static_cast<size_t>(buffer.GetCount()));
    QanZTiffExifBasicFunctions::SetINT32U(p + 28, static_cast<uint32_t>(rows), false);
    QanZTiffExifBasicFunctions::SetINT32U(p + 32, static_cast<uint32_t>(stride), false);
    std::memcpy(p + 52, storedRows.data(), storedRows.size());
    return buffer;
}

TEST(QanZTiffExifFields, CamYYMeanStaysInsideTheMap)
{
    QanZTiffExif model;
    int32_t mean = -1;
    EXPECT_FALSE(model.HasCamYYSegment());
    EXPECT_EQ(model.GetCamYYAverage(&mean, QanZRect(0, 0, 1, 1)), -1);
    // Image rows top-down 10 20 / 30 41 are stored bottom row first.
    model.m_CamYYSegment = CamYY(2, 2, {30, 41, 10, 20});
    EXPECT_TRUE(model.HasCamYYSegment());
    EXPECT_FALSE(model.HasCamCCSegment());
    ASSERT_EQ(model.GetCamYYAverage(&mean, QanZRect(0, 0, 2, 2)), 0);
    EXPECT_EQ(mean, 25);
    ASSERT_EQ(model.GetCamYYAverage(&mean, QanZRect(0, 0, 2, 1)), 0) << "top row";
    EXPECT_EQ(mean, 15);
    ASSERT_EQ(model.GetCamYYAverage(&mean, QanZRect(1, 1, 2, 2)), 0);
    EXPECT_EQ(mean, 41);
    struct Case {
        const char* name;
        QanZRect rect;
    } outside[] = {
        {"empty columns", QanZRect(1, 0, 1, 2)}, {"empty rows", QanZRect(0, 2, 2, 2)},
        {"below the map", QanZRect(0, 0, 2, 3)}, {"beyond the stride", QanZRect(0, 0, 3, 2)},
        {"negative", QanZRect(-1, 0, 2, 2)},
    };
    for (const Case& c : outside)
        EXPECT_EQ(model.GetCamYYAverage(&mean, c.rect), -1) << c.name;
    EXPECT_EQ(model.GetCamYYAverage(nullptr, QanZRect(0, 0, 1, 1)), -1);
    // A header that claims more rows than the payload holds is not read.
    model.m_CamYYSegment = CamYY(1000, 1000, {1, 2, 3, 4});
    EXPECT_EQ(model.GetCamYYAverage(&mean, QanZRect(0, 0, 2, 2)), -1);
    model.m_CamYYSegment = CamYY(-2, 2, {1, 2, 3, 4});
    EXPECT_EQ(model.GetCamYYAverage(&mean, QanZRect(0, 0, 2, 2)), -1);
}

// Numbers as exiftool prints them against our reading; "-" means absent.
void ExpectNumber(const std::string& expected, double ours, double absent, const std::string& what)
{
    if (expected == "-") {
        EXPECT_EQ(ours, absent) << what;
        return;
    }
    const double v = std::stod(expected);
    EXPECT_NEAR(ours, v, 1e-9 * std::fabs(v) + 1e-9) << what;
}

TEST(QanZTiffExifFields, CameraFilesReadAsExiftoolReadsThem)
{
    QAN_REQUIRE_TOOL("exiftool");
    const char* files[] = {
        "jpeg/camera/metadata-extractor-images/Canon EOS 450D.jpg",
        "jpeg/camera/metadata-extractor-images/Canon IXUS.jpg",
        "jpeg/camera/metadata-extractor-images/FujiFilm FinePix F40fd.jpg",
        "jpeg/camera/metadata-extractor-images/Minolta DiMAGE A1.jpg",
        "jpeg/camera/metadata-extractor-images/Olympus E-10.jpg",
        "jpeg/camera/metadata-extractor-images/Sigma DP1.jpg",
        "jpeg/camera/exif-samples/fujifilm-dx10.jpg",
        "jpeg/camera/exif-samples/DSCN0010.jpg",
        "nef/exiftool/Nikon.nef",
        "dng/exiftool/DNG.dng",
    };
    const std::vector<std::string> tags = {
        "ExifIFD:ExposureTime", "ExifIFD:FNumber", "ExifIFD:ExposureProgram", "ExifIFD:ShutterSpeedValue",
        "ExifIFD:ApertureValue", "ExifIFD:BrightnessValue", "ExifIFD:ExposureCompensation",
        "ExifIFD:SubjectDistance", "ExifIFD:MeteringMode", "ExifIFD:Flash", "ExifIFD:FocalLength",
        "ExifIFD:ColorSpace", "ExifIFD:ExifImageWidth", "ExifIFD:ExifImageHeight", "ExifIFD:WhiteBalance",
        "ExifIFD:FocalPlaneResolutionUnit", "IFD0:Orientation", "IFD0:XResolution", "IFD0:ResolutionUnit",
        "IFD0:Make", "IFD0:Model", "IFD0:Software", "IFD0:ModifyDate", "IFD0:Compression",
        "File:ImageWidth", "File:ImageHeight"};
    for (const char* relative : files) {
        QAN_REQUIRE_SAMPLE(file, relative);
        QanZTiffExif model;
        ASSERT_EQ(model.ReadFile(file.c_str()), 0) << relative;
        auto v = ExiftoolValues(file.string(), tags);
        const std::string f = relative;
        ExpectNumber(v["ExifIFD:ExposureTime"], model.GetExposureTime(), kAbsent, f + " ExposureTime");
        ExpectNumber(v["ExifIFD:FNumber"], model.GetFNumber(), kAbsent, f + " FNumber");
        ExpectNumber(v["ExifIFD:ExposureProgram"], model.GetExposureProgram(), -1, f + " ExposureProgram");
        // exiftool shows the APEX values as F-number and time: 2^(Av/2), 2^-Tv.
        if (v["ExifIFD:ApertureValue"] != "-")
            EXPECT_NEAR(model.GetApertureValue(), 2 * std::log2(std::stod(v["ExifIFD:ApertureValue"])), 1e-9) << f;
        else
            EXPECT_EQ(model.GetApertureValue(), kAbsent) << f;
        if (v["ExifIFD:ShutterSpeedValue"] != "-")
            EXPECT_NEAR(model.GetShutterSpeedValue(), -std::log2(std::stod(v["ExifIFD:ShutterSpeedValue"])), 1e-9) << f;
        else
            EXPECT_EQ(model.GetShutterSpeedValue(), kAbsent) << f;
        ExpectNumber(v["ExifIFD:BrightnessValue"], model.GetBrightnessValue(), kAbsent, f + " BrightnessValue");
        ExpectNumber(v["ExifIFD:ExposureCompensation"], model.GetExposureBiasValue(), kAbsent, f + " bias");
        ExpectNumber(v["ExifIFD:SubjectDistance"], model.GetSubjectDistance(), kAbsent, f + " distance");
        ExpectNumber(v["ExifIFD:MeteringMode"], model.GetMeteringMode(), -1, f + " MeteringMode");
        if (v["ExifIFD:Flash"] != "-")
            EXPECT_EQ(model.GetFlash(), std::stoi(v["ExifIFD:Flash"]) & 7) << f;
        else
            EXPECT_EQ(model.GetFlash(), -1) << f;
        ExpectNumber(v["ExifIFD:FocalLength"], model.GetFocalLength(), kAbsent, f + " FocalLength");
        ExpectNumber(v["ExifIFD:ColorSpace"], model.GetColorSpace(), -1, f + " ColorSpace");
        ExpectNumber(v["ExifIFD:ExifImageWidth"], model.GetPixelXDimension(), INT_MIN, f + " PixelX");
        ExpectNumber(v["ExifIFD:ExifImageHeight"], model.GetPixelYDimension(), INT_MIN, f + " PixelY");
        ExpectNumber(v["ExifIFD:WhiteBalance"], model.GetWhiteBalance(0), -1, f + " WhiteBalance");
        ExpectNumber(v["ExifIFD:FocalPlaneResolutionUnit"], model.GetFocalPlaneResolutionUnit(), -1, f + " FPRU");
        ExpectNumber(v["IFD0:Orientation"], model.GetOrientation(0), -1, f + " Orientation");
        ExpectNumber(v["IFD0:XResolution"], model.GetXResolution(0), kAbsent, f + " XResolution");
        ExpectNumber(v["IFD0:ResolutionUnit"], model.GetResolutionUnit(0), -1, f + " ResolutionUnit");
        ExpectNumber(v["IFD0:Compression"], model.GetCompression(0), -1, f + " Compression");
        // exiftool drops the blanks that pad a camera's texts.
        auto trimmed = [](QanZString s) {
            s.TrimRight();
            return Text(s);
        };
        QanZString text;
        EXPECT_EQ(model.GetMake(text, 0) == 0 ? trimmed(text) : "-", v["IFD0:Make"]) << f;
        EXPECT_EQ(model.GetModel(text, 0) == 0 ? trimmed(text) : "-", v["IFD0:Model"]) << f;
        EXPECT_EQ(trimmed(model.GetSoftware(0)), v["IFD0:Software"] == "-" ? "" : v["IFD0:Software"]) << f;
        EXPECT_EQ(trimmed(model.GetDateTime(0)), v["IFD0:ModifyDate"] == "-" ? "" : v["IFD0:ModifyDate"]) << f;
        if (!model.IsTiff()) {
            // A JPEG's frame size stands in where IFD 0 has none.
            EXPECT_EQ(model.GetImageWidth(0, false), std::stoi(v["File:ImageWidth"])) << f;
            EXPECT_EQ(model.GetImageLength(0, false), std::stoi(v["File:ImageHeight"])) << f;
        }
    }
}

TEST(QanZTiffExifFields, RawSubIFDsOfRealFiles)
{
    QAN_REQUIRE_TOOL("exiftool");
    struct Case {
        const char* file;
        int32_t rawIFD;
        const char* group;
        int32_t layout;
    } cases[] = {
        {"nef/exiftool/Nikon.nef", 1, "SubIFD1", 3},
        {"dng/exiftool/DNG.dng", 0, "SubIFD", 0},
    };
    for (const Case& c : cases) {
        QAN_REQUIRE_SAMPLE(file, c.file);
        QanZTiffExif model;
        ASSERT_EQ(model.ReadFile(file.c_str()), 0) << c.file;
        const std::string g = c.group;
        auto v = ExiftoolValues(file.string(), {g + ":ImageWidth", g + ":ImageHeight", g + ":BitsPerSample",
                                                g + ":Compression", g + ":PhotometricInterpretation",
                                                g + ":SamplesPerPixel", g + ":SubfileType"});
        const int32_t n = c.rawIFD;
        EXPECT_EQ(std::to_string(model.GetSubIFDImageWidth(n)), v[g + ":ImageWidth"]) << c.file;
        EXPECT_EQ(std::to_string(model.GetImageWidth(n, true)), v[g + ":ImageWidth"]) << c.file;
        EXPECT_EQ(std::to_string(model.GetSubIFDImageLength(n)), v[g + ":ImageHeight"]) << c.file;
        EXPECT_EQ(std::to_string(model.GetSubIFDBitsPerSample(n)), v[g + ":BitsPerSample"]) << c.file;
        EXPECT_EQ(std::to_string(model.GetSubIFDCompression(n)), v[g + ":Compression"]) << c.file;
        EXPECT_EQ(std::to_string(model.GetSubIFDPhotometricInterpretation(n)), v[g + ":PhotometricInterpretation"]);
        EXPECT_EQ(std::to_string(model.GetSubIFDSamplesPerPixel(n)), v[g + ":SamplesPerPixel"]) << c.file;
        EXPECT_EQ(std::to_string(model.GetSubIFDNewSubfileType(n)), v[g + ":SubfileType"]) << c.file;
        EXPECT_EQ(model.GetSubIFDCFAPatternInfo(n), c.layout) << c.file;
    }
}

} // namespace
