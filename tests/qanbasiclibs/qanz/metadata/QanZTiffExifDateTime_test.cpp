// Capture-date texts against calendar time in two time zones, across daylight
// saving changes; expected instants are UTC seconds computed independently
// (calendar.timegm). The IPTC and XMP dates of a real file are read with
// exiftool's help.
#include <gtest/gtest.h>

#include <ctime>
#include <optional>
#include <string>

#include "qanbasiclibs/qanz/core/QanZString.h"
#include "qanbasiclibs/qanz/formats/QanZIptcRecord.h"
#include "qanbasiclibs/qanz/metadata/QanZTiffExif.h"
#include "tests/support/FileTreeSupport.h"
#include "tests/support/TestData.h"
#include "tests/support/ToolOracle.h"

namespace {

using F = QanZTiffExifBasicFunctions;

// Time-zone rules written out, so that no zone database is needed: Central
// European (Berlin) and US Eastern (New York) time as they stand since 2007.
constexpr const char* kBerlin = "CET-1CEST,M3.5.0,M10.5.0/3";
constexpr const char* kNewYork = "EST5EDT,M3.2.0,M11.1.0";

// The process's time zone for one scope.
class ScopedZone {
public:
    explicit ScopedZone(const char* rule)
    {
        m_Env.emplace("TZ", rule);
        tzset();
    }
    ~ScopedZone()
    {
        m_Env.reset();
        tzset();
    }

private:
    std::optional<filetree::ScopedEnv> m_Env;
};

int64_t Exif(const char* text)
{
    return F::ExifDateTimeToTime(QanZString(text));
}

int64_t Xmp(const char* text)
{
    return F::XmpDateTimeToTime(QanZString(text));
}

int64_t Iptc(const std::string& date, const std::string& time)
{
    return F::IptcDateTimeToTime(date.data(), static_cast<int32_t>(date.size()), time.data(),
                                 static_cast<int32_t>(time.size()));
}

std::string ExifText(int64_t t)
{
    QanZString out("stale");
    F::TimeToExifDateTime(out, t);
    return out.GetText();
}

// UTC seconds of 2010-05-06 10:20:30 (the instant of the local fields in UTC).
constexpr int64_t k20100506_102030Utc = 1273141230;

TEST(QanZTiffExifDateTime, LocalTextsFollowTheZoneAndItsSummerTime)
{
    struct Case {
        const char* zone;
        const char* text;
        int64_t utc;
    } cases[] = {
        // Summer time: Berlin +2, New York -4.
        {kBerlin, "2010:05:06 10:20:30", 1273134030},
        {kNewYork, "2010:05:06 10:20:30", 1273155630},
        {kBerlin, "2010:07:01 12:00:00", 1277978400},
        // Either side of the spring change in Berlin (28 March 2021, 02:00 -> 03:00).
        {kBerlin, "2021:03:28 01:30:00", 1616891400},
        {kBerlin, "2021:03:28 03:30:00", 1616895000},
        // Winter time: Berlin +1, New York -5.
        {kBerlin, "2021:10:31 03:30:00", 1635647400},
        {kNewYork, "2010:01:15 09:00:00", 1263564000},
    };
    for (const Case& c : cases) {
        ScopedZone zone(c.zone);
        EXPECT_EQ(Exif(c.text), c.utc) << c.zone << " " << c.text;
        EXPECT_EQ(Xmp(c.text), c.utc) << "Exif layout through the XMP reader: " << c.text;
        EXPECT_EQ(ExifText(c.utc), c.text) << c.zone;
    }
}

TEST(QanZTiffExifDateTime, ZonedTextsNameTheSameInstantInEveryZone)
{
    struct Case {
        const char* text;
        int64_t utc;
    } cases[] = {
        {"2010-05-06T10:20:30+09:00", k20100506_102030Utc - 9 * 3600},
        {"2010-05-06T10:20:30-05:30", k20100506_102030Utc + 5 * 3600 + 1800},
        {"2010-05-06T10:20:30Z", k20100506_102030Utc},
        {"2010/05/06 10:20:30+02:00", k20100506_102030Utc - 2 * 3600},
        {"2016-07-08T06:46:14.000Z", 1467960374},
        {"2016-07-08T08:46:14.25+02:00", 1467960374},
    };
    for (const char* rule : {kBerlin, kNewYork}) {
        ScopedZone zone(rule);
        for (const Case& c : cases)
            EXPECT_EQ(Xmp(c.text), c.utc) << rule << " " << c.text;
        EXPECT_EQ(Iptc("20100506", "102030+0900"), k20100506_102030Utc - 9 * 3600) << rule;
        EXPECT_EQ(Iptc("20100506", "102030-0530"), k20100506_102030Utc + 5 * 3600 + 1800) << rule;
        EXPECT_EQ(Iptc("20160708", "064614+0000"), 1467960374) << rule;
    }
}

TEST(QanZTiffExifDateTime, XmpLayoutsByTheirFifthCharacter)
{
    ScopedZone zone(kNewYork);
    const int64_t midnight = Exif("2010:05:06 00:00:00");
    EXPECT_EQ(Xmp("2010-05-06"), midnight);
    EXPECT_EQ(Xmp("20100506"), midnight);
    // A missing day is day 0: the last day of the month before.
    EXPECT_EQ(Xmp("2010-05"), Exif("2010:04:30 00:00:00"));
    // Without a ':' at 13 a '/' text is compact: month "/0" reads 0, day "5/" 5.
    EXPECT_EQ(Xmp("2010/05/06"), Exif("2009:12:05 00:00:00"));
    EXPECT_EQ(Xmp("2010/05/06 10:20:30"), Exif("2010:05:06 10:20:30"));
    // A zone too short to hold its minutes is not read.
    EXPECT_EQ(Xmp("2010-05-06T10:20:30+09"), Exif("2010:05:06 10:20:30"));
}

TEST(QanZTiffExifDateTime, IptcFieldsAndTheirAbsence)
{
    ScopedZone zone(kBerlin);
    EXPECT_EQ(Iptc("20100506", "102030"), Exif("2010:05:06 00:00:00")) << "a time of 6 bytes is ignored";
    EXPECT_EQ(Iptc("20100506", "1020300000"), Exif("2010:05:06 00:00:00")) << "10 bytes are ignored too";
    EXPECT_EQ(Iptc("20100506", "10203000000"), Exif("2010:05:06 10:20:30")) << "no zone sign: local time";
    // Without a date there is no time at all, whatever the zone says.
    EXPECT_EQ(Iptc("", "102030+0900"), -1);
    EXPECT_EQ(Iptc("2010050", "102030+0900"), -1);
    EXPECT_EQ(F::IptcDateTimeToTime(nullptr, 0, nullptr, 0), -1);
    // Longer inputs are read by position as well.
    EXPECT_EQ(Iptc(std::string("20100506") + std::string(200, 'x'), "102030+0900" + std::string(200, 'y')),
              k20100506_102030Utc - 9 * 3600);
}

TEST(QanZTiffExifDateTime, UnrepresentableTimesAreInvalid)
{
    ScopedZone zone(kBerlin);
    // Cameras write zeros for an unset clock.
    EXPECT_EQ(Exif("0000:00:00 00:00:00"), -1);
    EXPECT_EQ(Exif(""), -1);
    EXPECT_EQ(Exif("1969:12:31 12:00:00"), -1);
    EXPECT_EQ(Exif("3001:01:02 00:00:00"), -1);
    EXPECT_EQ(Exif("3000:12:31 12:00:00"), 32535172800 - 3600);
    EXPECT_EQ(ExifText(-1), "");
    EXPECT_EQ(ExifText(F::kLastCalendarTime + 1), "");
    QanZString date("keep");
    QanZString time("keep");
    F::TimeToIptcDateTime(date, time, -1);
    EXPECT_STREQ(date.GetText(), "keep");
    EXPECT_STREQ(time.GetText(), "keep");
}

TEST(QanZTiffExifDateTime, EpochAndIptcTextsCarryTheLocalOffset)
{
    struct Case {
        const char* zone;
        int64_t utc;
        const char* exif;
        const char* iptcDate;
        const char* iptcTime;
    } cases[] = {
        {kBerlin, 0, "1970:01:01 01:00:00", "19700101", "010000+0100"},
        {kNewYork, 0, "1969:12:31 19:00:00", "19691231", "190000-0500"},
        {kBerlin, 1273134030, "2010:05:06 10:20:30", "20100506", "102030+0200"},
        {kNewYork, 1273155630, "2010:05:06 10:20:30", "20100506", "102030-0400"},
    };
    for (const Case& c : cases) {
        ScopedZone zone(c.zone);
        EXPECT_EQ(ExifText(c.utc), c.exif) << c.zone;
        QanZString date;
        QanZString time;
        F::TimeToIptcDateTime(date, time, c.utc);
        EXPECT_STREQ(date.GetText(), c.iptcDate) << c.zone;
        EXPECT_STREQ(time.GetText(), c.iptcTime) << c.zone;
        // What the writer labels, the reader takes back to the same instant.
        EXPECT_EQ(Iptc(c.iptcDate, c.iptcTime), c.utc) << c.zone;
    }
}

TEST(QanZTiffExifDateTime, CurrentDateTimeIsTheLocalClock)
{
    ScopedZone zone(kNewYork);
    const int64_t before = static_cast<int64_t>(std::time(nullptr));
    QanZTiffExifTag tag;
    ASSERT_EQ(tag.SetCurrentDateTime(306), 0);
    const int64_t after = static_cast<int64_t>(std::time(nullptr));
    QanZString text;
    ASSERT_EQ(tag.GetASCII(text), 0);
    EXPECT_EQ(tag.count, 20u);
    const int64_t stamped = F::ExifDateTimeToTime(text);
    EXPECT_GE(stamped, before);
    EXPECT_LE(stamped, after);
}

TEST(QanZTiffExifDateTime, IptcDateOfARealFileIsTheInstantExiftoolReads)
{
    QAN_REQUIRE_TOOL("exiftool");
    QAN_REQUIRE_SAMPLE(file, "tiff/16bit/sharp/cielab-dagams.tiff");
    // exiftool's own reading of the record, as seconds since 1970.
    const std::string expected = testsupport::RunTool("exiftool -d %s -s3 -Composite:DateTimeCreated " +
                                                      testsupport::ShellQuote(file.string()))
                                     .output;
    ASSERT_FALSE(expected.empty());
    QanZTiffExif model;
    ASSERT_EQ(model.ReadFile(file.c_str()), 0);
    QanZIptcRecord* record = model.GetIptc();
    ASSERT_NE(record, nullptr);
    const QanZIptcElem* date = record->Find(2, 55);
    const QanZIptcElem* time = record->Find(2, 60);
    ASSERT_NE(date, nullptr);
    ASSERT_NE(time, nullptr);
    for (const char* rule : {kBerlin, kNewYork}) {
        ScopedZone zone(rule);
        const int64_t t = F::IptcDateTimeToTime(reinterpret_cast<const char*>(date->data), date->size,
                                                reinterpret_cast<const char*>(time->data), time->size);
        EXPECT_EQ(t, std::stoll(expected)) << rule;
    }
    delete record;
}

} // namespace
