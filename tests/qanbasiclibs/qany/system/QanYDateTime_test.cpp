#include "qanbasiclibs/qany/system/QanYDateTime.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <ctime>
#include <fstream>
#include <sstream>
#include <string>
#include <sys/stat.h>

#include "../path/PathTestSupport.h"
#include "qanbasiclibs/qanz/core/QanZList.h"
#include "qanbasiclibs/qany/path/QanYPathSpecA.h"
#include "tests/support/FileTreeSupport.h"
#include "tests/support/ToolOracle.h"

namespace {

using filetree::ScopedTimeZone;

std::string Text(const QanYDateTime& value)
{
    QanZString out;
    return value.FormatText(&out) == 0 ? std::string(out.GetText()) : std::string("-");
}

QanYPathSpecA PathOf(const std::string& file)
{
    QanYPathSpecA path;
    EXPECT_EQ(path.SetPath(file.c_str()), 0);
    return path;
}

TEST(QanYDateTime, AcceptsOnlyRealInstants)
{
    struct Case {
        int32_t y, mo, d, h, mi, s;
        bool valid;
    };
    const Case cases[] = {
        {0, 0, 0, 0, 0, 0, false},       // what the default constructor sets
        {2023, 2, 29, 0, 0, 0, false},   // not a leap year
        {2024, 2, 29, 23, 59, 59, true}, // leap day, last second
        {1999, 12, 31, 24, 0, 0, false}, // no normalisation into the next day
        {1900, 2, 29, 0, 0, 0, false},   // century rule
        {2000, 2, 29, 0, 0, 0, true},    // 400-year rule
        {100, 1, 1, 0, 0, 0, true},
        {99, 12, 31, 23, 59, 59, false},
        {9999, 12, 31, 23, 59, 59, true},
        {10000, 1, 1, 0, 0, 0, false},
        {2024, 4, 31, 0, 0, 0, false},
        {2024, 13, 1, 0, 0, 0, false},
        {2024, 1, 1, 0, 60, 0, false},
        {2024, 1, 1, 0, 0, -1, false},
    };
    for (const Case& c : cases) {
        QanYDateTime t;
        EXPECT_EQ(t.SetDateTime(c.y, c.mo, c.d, c.h, c.mi, c.s), c.valid) << c.y << "-" << c.mo << "-" << c.d;
        EXPECT_EQ(t.m_Status, c.valid ? QanYDateTime::kValid : QanYDateTime::kInvalid);
        if (c.valid) {
            EXPECT_EQ(t.GetYear(), c.y);
            EXPECT_EQ(t.GetMonth(), c.mo);
            EXPECT_EQ(t.GetDay(), c.d);
            EXPECT_EQ(t.GetHour(), c.h);
            EXPECT_EQ(t.GetMinute(), c.mi);
            EXPECT_EQ(t.GetSecond(), c.s);
        } else {
            EXPECT_EQ(t.GetYear(), -1);
            EXPECT_EQ(t.GetDayOfWeek(), -1);
        }
    }
    const QanYDateTime none;
    EXPECT_EQ(none.m_Status, QanYDateTime::kInvalid);
    QanZString out("unchanged");
    EXPECT_EQ(none.FormatText(&out), -1);
    EXPECT_EQ(QanYDateTime(2024, 1, 31, 12, 34, 56).FormatText(nullptr), -1);
}

TEST(QanYDateTime, ValuesAreOleAutomationDates)
{
    // Days from 1899-12-30 by python's calendar arithmetic; before day 0 the
    // fraction counts forward from the whole day.
    struct Case {
        int32_t y, mo, d, h, mi, s;
    };
    const Case cases[] = {
        {1899, 12, 30, 0, 0, 0},  {1899, 12, 29, 6, 0, 0},    {1899, 12, 29, 18, 0, 0}, {1900, 1, 1, 0, 0, 0},
        {2024, 1, 31, 12, 34, 56}, {100, 1, 1, 0, 0, 0},      {9999, 12, 31, 23, 59, 59}, {1600, 2, 29, 13, 1, 2},
        {1970, 1, 1, 0, 0, 0},    {2038, 1, 19, 3, 14, 8},    {1800, 7, 4, 23, 59, 59},
    };
    std::string script = "import datetime\nb=datetime.datetime(1899,12,30)\n";
    for (const Case& c : cases) {
        script += "x=(datetime.datetime(" + std::to_string(c.y) + "," + std::to_string(c.mo) + "," +
                  std::to_string(c.d) + "," + std::to_string(c.h) + "," + std::to_string(c.mi) + "," +
                  std::to_string(c.s) + ")-b).total_seconds()/86400\n";
        script += "import math\nf=math.floor(x)\nprint(repr(x if x>=0 else f+(f-x)))\n";
    }
    std::istringstream lines(pathtest::Run("python3 -c " + pathtest::ShellQuote(script)));
    for (const Case& c : cases) {
        std::string line;
        ASSERT_TRUE(std::getline(lines, line)) << "python3 gave too few lines";
        const double expected = std::strtod(line.c_str(), nullptr);
        const QanYDateTime t(c.y, c.mo, c.d, c.h, c.mi, c.s);
        ASSERT_EQ(t.m_Status, QanYDateTime::kValid) << line;
        EXPECT_NEAR(t.m_Value, expected, 1e-9) << c.y << "-" << c.mo << "-" << c.d;
    }
    EXPECT_DOUBLE_EQ(QanYDateTime(1899, 12, 29, 6, 0, 0).m_Value, -1.25);
}

TEST(QanYDateTime, DayOfWeekAndYearAgreeWithDate)
{
    const char* dates[] = {"1899-12-30", "1900-03-01", "1970-01-01", "2000-12-31", "2024-02-29", "2100-03-01",
                           "1752-09-14"};
    for (const char* date : dates) {
        const std::string expected = pathtest::Run(std::string("date -u -d ") + date + " '+%u %j'");
        int32_t y = 0, m = 0, d = 0;
        ASSERT_EQ(std::sscanf(date, "%d-%d-%d", &y, &m, &d), 3);
        const QanYDateTime t(y, m, d, 12, 0, 0);
        // date's %u counts Monday 1 .. Sunday 7; ours Sunday 1 .. Saturday 7.
        const int32_t ours = t.GetDayOfWeek() == 1 ? 7 : t.GetDayOfWeek() - 1;
        char text[16];
        std::snprintf(text, sizeof text, "%d %03d", static_cast<int>(ours), static_cast<int>(t.GetDayOfYear()));
        EXPECT_EQ(std::string(text), expected) << date;
        struct tm parts;
        ASSERT_TRUE(t.GetAsTm(parts));
        EXPECT_EQ(parts.tm_wday, t.GetDayOfWeek() - 1);
        EXPECT_EQ(parts.tm_yday, t.GetDayOfYear() - 1);
        EXPECT_EQ(parts.tm_isdst, -1);
    }
}

TEST(QanYDateTime, TextFormAndParsing)
{
    const QanYDateTime t(2024, 1, 31, 12, 34, 56);
    EXPECT_EQ(Text(t), "2024:01:31:12:34:56");
    QanYDateTime a;
    QanYDateTime b;
    EXPECT_EQ(a.ParseText("2024:01:31 12:34:56"), 0);
    EXPECT_EQ(b.ParseText("2024:01:31:12:34:56"), 0);
    EXPECT_TRUE(a == b);
    EXPECT_TRUE(a == t);
    EXPECT_EQ(a.ParseText("2024:01"), -1);
    EXPECT_EQ(a.m_Status, QanYDateTime::kInvalid);
    EXPECT_EQ(a.ParseText(static_cast<const char*>(nullptr)), -1);
    EXPECT_TRUE(a.ParseText(QanZString("0100-01-01T00:00:00")));
    EXPECT_EQ(Text(a), "0100:01:01:00:00:00");
    // Pieces are read like atoi: white space and a sign, then digits.
    EXPECT_TRUE(a.ParseText(QanZString("2024- 2-+3  4: 5: 6")));
    EXPECT_EQ(Text(a), "2024:02:03:04:05:06");
}

TEST(QanYDateTime, ValuesSplitToTheNearestSecond)
{
    const QanYDateTime base(2024, 1, 31, 12, 34, 56);
    QanYDateTime later;
    later.Assign(base.m_Value + 0.6 / 86400.0, QanYDateTime::kValid);
    EXPECT_EQ(Text(later), "2024:01:31:12:34:57");
    later.Assign(base.m_Value + 0.4 / 86400.0, QanYDateTime::kValid);
    EXPECT_EQ(Text(later), "2024:01:31:12:34:56");
    // Rounding carries into the next day, also before day 0.
    QanYDateTime midnight;
    midnight.Assign(QanYDateTime(2023, 12, 31, 23, 59, 59).m_Value + 0.7 / 86400.0, QanYDateTime::kValid);
    EXPECT_EQ(Text(midnight), "2024:01:01:00:00:00");
    midnight.Assign(-1.0 - (86399.7 / 86400.0), QanYDateTime::kValid);
    EXPECT_EQ(Text(midnight), "1899:12:30:00:00:00");
    QanYDateTime nan;
    EXPECT_TRUE(nan.Assign(std::nan(""), QanYDateTime::kValid));
    EXPECT_EQ(nan.GetYear(), -1);
    EXPECT_EQ(nan.Format("%Y"), QanZString("Invalid DateTime"));
}

TEST(QanYDateTime, ArithmeticOnTheContinuousScale)
{
    QanYDateTime t;
    ASSERT_TRUE(t.Assign(-1.25, QanYDateTime::kValid)); // 1899-12-29 06:00
    const QanYDateTime sum = t + QanYDateTimeSpan(1.5, 0, 0, 0);
    EXPECT_DOUBLE_EQ(sum.m_Value, 0.75);
    EXPECT_EQ(Text(sum), "1899:12:30:18:00:00");
    EXPECT_DOUBLE_EQ((sum - QanYDateTimeSpan(1.5, 0, 0, 0)).m_Value, -1.25);
    // -1.75 (29 Dec 18:00) lies after -1.25 (29 Dec 06:00).
    QanYDateTime evening;
    evening.Assign(-1.75, QanYDateTime::kValid);
    EXPECT_TRUE(evening > t);
    EXPECT_DOUBLE_EQ((evening - t).m_Value, 0.5);
    QanYDateTime x = t;
    x += QanYDateTimeSpan(0, 12, 0, 0);
    EXPECT_DOUBLE_EQ(x.m_Value, -1.75);
    x -= QanYDateTimeSpan(0, 36, 0, 0);
    EXPECT_EQ(Text(x), "1899:12:28:06:00:00");
    // The status is the date-time's own.
    QanYDateTimeSpan bad;
    bad.Assign(1.0, QanYDateTime::kInvalid);
    EXPECT_EQ((t + bad).m_Status, QanYDateTime::kValid);
    const QanYDateTime invalid;
    EXPECT_EQ((invalid + QanYDateTimeSpan(1, 0, 0, 0)).m_Status, QanYDateTime::kInvalid);
    // A difference beyond the span range is invalid.
    EXPECT_EQ((QanYDateTime(9999, 1, 1, 0, 0, 0) - QanYDateTime(100, 1, 1, 0, 0, 0)).m_Status, QanYDateTime::kValid);
    QanYDateTime far;
    far.Assign(5000000.0, QanYDateTime::kValid);
    EXPECT_EQ((far - QanYDateTime(100, 1, 1, 0, 0, 0)).m_Status, QanYDateTime::kInvalid);
}

TEST(QanYDateTime, ComparisonsAndStatuses)
{
    const QanYDateTime early(2020, 1, 1, 0, 0, 0);
    const QanYDateTime late(2021, 1, 1, 0, 0, 0);
    const QanYDateTime invalid;
    QanYDateTime null;
    null.Assign(0.0, QanYDateTime::kNull);
    QanYDateTime null2;
    null2.Assign(5.0, QanYDateTime::kNull);
    EXPECT_TRUE(early < late);
    EXPECT_TRUE(late > early);
    EXPECT_TRUE(early <= late);
    EXPECT_FALSE(early >= late);
    EXPECT_FALSE(invalid < late);
    EXPECT_FALSE(invalid > late);
    EXPECT_TRUE(invalid <= late);
    EXPECT_TRUE(invalid >= late);
    EXPECT_FALSE(invalid == QanYDateTime());
    EXPECT_TRUE(invalid != QanYDateTime());
    EXPECT_TRUE(null == null2);
    EXPECT_FALSE(null == early);
    EXPECT_EQ(null.Format("%Y"), QanZString());
    QanYDateTime copy(early);
    EXPECT_TRUE(copy == early);
    EXPECT_TRUE(copy.Assign(late));
    EXPECT_FALSE(copy.Assign(invalid));
}

TEST(QanYDateTime, FormatFollowsStrftime)
{
    const QanYDateTime t(2024, 2, 29, 7, 8, 9);
    const std::string pattern = "%Y-%m-%d %H:%M:%S %a %j 撮影";
    EXPECT_EQ(std::string(t.Format(pattern.c_str()).GetText()),
              pathtest::Run("LC_ALL=C date -u -d '2024-02-29 07:08:09' " + pathtest::ShellQuote("+" + pattern)));
    EXPECT_EQ(t.Format(""), QanZString());
    // No fixed work area: a long result comes out whole.
    const std::string longPattern(1000, 'x');
    EXPECT_EQ(std::string(t.Format((longPattern + "%Y").c_str()).GetText()), longPattern + "2024");
    EXPECT_EQ(QanYDateTime().Format("%Y"), QanZString("Invalid DateTime"));
}

TEST(QanYDateTime, LocalTimesBeyond2038AgreeWithDate)
{
    const ScopedTimeZone zone("Europe/Berlin");
    const int64_t seconds[] = {0, 1700000000, 2147483647, 2147483648LL, 4102444800LL, 32503680000LL, -2208988800LL};
    for (const int64_t s : seconds) {
        QanYDateTime t;
        ASSERT_TRUE(t.SetFromTime64(s)) << s;
        EXPECT_EQ(Text(t), pathtest::Run("date -d @" + std::to_string(s) + " +%Y:%m:%d:%H:%M:%S")) << s;
        QanYDateTime f;
        ASSERT_TRUE(f.SetFromFileTime(platform::FileTime{s, 999999999}));
        EXPECT_TRUE(f == t) << "file times keep the second below them";
    }
    QanYDateTime t;
    EXPECT_FALSE(t.SetFromTime64(INT64_MAX));
    EXPECT_EQ(t.m_Status, QanYDateTime::kInvalid);
}

TEST(QanYDateTime, CurrentTimesAndOffset)
{
    const ScopedTimeZone zone("Asia/Tokyo");
    const QanYDateTimeSpan offset = QanYDateTimeSpan::GetCurrentUtcOffset();
    ASSERT_EQ(offset.m_Status, QanYDateTime::kValid);
    EXPECT_EQ(offset.GetHours(), 9);
    EXPECT_EQ(offset.GetMinutes(), 0);
    const QanYDateTime utc = QanYDateTime::GetCurrentUtc();
    QanYDateTime local;
    ASSERT_TRUE(local.SetCurrentLocal());
    const QanYDateTimeSpan difference = local - utc;
    // Two clock readings: at most a few seconds apart, nine hours shifted.
    EXPECT_NEAR(difference.m_Value * 24.0, 9.0, 0.01);
    const int64_t now = std::time(nullptr);
    QanYDateTime reference;
    ASSERT_TRUE(reference.SetFromTime64(now));
    EXPECT_NEAR((local - reference).m_Value * 86400.0, 0.0, 5.0);
}

TEST(QanYDateTimeSpan, PartsRangeAndSigns)
{
    EXPECT_EQ(QanYDateTimeSpan().m_Status, QanYDateTime::kValid);
    const QanYDateTimeSpan quarter(-0.25, 0, 0, 0);
    EXPECT_EQ(quarter.GetHours(), -6);
    EXPECT_EQ(quarter.GetDays(), 0);
    const QanYDateTimeSpan almostMinute(0, 0, 0, 59.6);
    EXPECT_EQ(almostMinute.GetSeconds(), 0);
    EXPECT_EQ(almostMinute.GetMinutes(), 1);
    const QanYDateTimeSpan mixed(3, 4, 5, 6);
    EXPECT_EQ(mixed.GetDays(), 3);
    EXPECT_EQ(mixed.GetHours(), 4);
    EXPECT_EQ(mixed.GetMinutes(), 5);
    EXPECT_EQ(mixed.GetSeconds(), 6);
    const QanYDateTimeSpan negative = -mixed;
    EXPECT_EQ(negative.GetDays(), -3);
    EXPECT_EQ(negative.GetHours(), -4);
    EXPECT_EQ(negative.GetMinutes(), -5);
    EXPECT_EQ(negative.GetSeconds(), -6);

    EXPECT_EQ(QanYDateTimeSpan(3615897, 0, 0, 0).m_Status, QanYDateTime::kValid);
    EXPECT_EQ(QanYDateTimeSpan(-3615897, 0, 0, 0).m_Status, QanYDateTime::kValid);
    EXPECT_EQ(QanYDateTimeSpan(3615897.5, 0, 0, 0).m_Status, QanYDateTime::kInvalid);
    EXPECT_EQ((-QanYDateTimeSpan(3615897, 0, 0, 0)).m_Status, QanYDateTime::kValid);
    const QanYDateTimeSpan tooLong(3615897.5, 0, 0, 0);
    EXPECT_EQ(tooLong.GetDays(), QanYDateTimeSpan::kInvalidPart);

    struct tm parts = {};
    parts.tm_mday = 2;
    parts.tm_hour = 12;
    EXPECT_DOUBLE_EQ(QanYDateTimeSpan(parts).m_Value, 2.5);
}

TEST(QanYDateTimeSpan, SumsKeepNullAndInvalid)
{
    QanYDateTimeSpan null;
    null.Assign(1.0, QanYDateTime::kNull);
    QanYDateTimeSpan invalid;
    invalid.Assign(1.0, QanYDateTime::kInvalid);
    const QanYDateTimeSpan one(1, 0, 0, 0);
    EXPECT_EQ((one + null).m_Status, QanYDateTime::kNull);
    EXPECT_EQ((invalid + null).m_Status, QanYDateTime::kNull);
    EXPECT_EQ((one + invalid).m_Status, QanYDateTime::kInvalid);
    // A difference with an invalid operand stays invalid.
    EXPECT_EQ((one - invalid).m_Status, QanYDateTime::kInvalid);
    EXPECT_EQ((one - null).m_Status, QanYDateTime::kNull);
    EXPECT_DOUBLE_EQ((one - QanYDateTimeSpan(0, 6, 0, 0)).m_Value, 0.75);
    EXPECT_EQ((QanYDateTimeSpan(3615000, 0, 0, 0) + QanYDateTimeSpan(1000, 0, 0, 0)).m_Status, QanYDateTime::kInvalid);
    QanYDateTimeSpan x = one;
    x += one;
    x -= QanYDateTimeSpan(0, 12, 0, 0);
    EXPECT_DOUBLE_EQ(x.m_Value, 1.5);

    EXPECT_TRUE(one < x);
    EXPECT_FALSE(invalid < x);
    EXPECT_TRUE(invalid <= x);
    EXPECT_FALSE(invalid == invalid);
    EXPECT_TRUE(null == null);
    EXPECT_TRUE(one != x);
}

class QanYDateTimeFiles : public ::testing::Test {
protected:
    std::string Make(const std::string& name)
    {
        const std::string file = m_Dir.path() + "/" + name;
        std::ofstream(file) << "x";
        return file;
    }
    int64_t ModifiedSeconds(const std::string& file)
    {
        struct stat st;
        return ::stat(file.c_str(), &st) == 0 ? static_cast<int64_t>(st.st_mtim.tv_sec) : -1;
    }
    filetree::TempDir m_Dir;
    pathtest::ScopedCodePages m_CodePages{QanZString::kCodePageUtf8, QanZString::kCodePageUtf8};
};

TEST_F(QanYDateTimeFiles, ReadsAndSetsLastWriteTimes)
{
    const ScopedTimeZone zone("Europe/Berlin");
    const std::string file = Make("a b\\ü.jpg");
    ASSERT_EQ(pathtest::Run("touch -d '2040-05-06 07:08:09' " + pathtest::ShellQuote(file) + " && echo ok"), "ok");
    const QanYPathSpecA path = PathOf(file);
    QanYDateTime t;
    ASSERT_TRUE(t.SetFromFile(path, QanYDateTime::kSourceLastWriteTime));
    EXPECT_EQ(Text(t), "2040:05:06:07:08:09");
    EXPECT_TRUE(t.SetFromFile(path, QanYDateTime::kSourceCreationTime));
    EXPECT_FALSE(t.SetFromFile(path, 3));
    EXPECT_FALSE(t.SetFromFile(PathOf(m_Dir.path() + "/missing.jpg"), QanYDateTime::kSourceLastWriteTime));

    // Local 2050-01-02 03:04:05 in Berlin is 02:04:05 UTC.
    const QanYDateTime stamp(2050, 1, 2, 3, 4, 5);
    EXPECT_TRUE(stamp.ApplyToFile(path, QanYDateTime::kApplyLastWriteTime, true));
    EXPECT_EQ(std::to_string(ModifiedSeconds(file)), pathtest::Run("date -u -d '2050-01-02 02:04:05' +%s"));
    EXPECT_TRUE(stamp.ApplyToFile(path, QanYDateTime::kApplyLastWriteTime, false));
    EXPECT_EQ(std::to_string(ModifiedSeconds(file)), pathtest::Run("date -u -d '2050-01-02 03:04:05' +%s"));
    // No creation times here; the last-write part of a both-bits call is still done.
    const QanYDateTime other(2051, 1, 1, 0, 0, 0);
    EXPECT_FALSE(other.ApplyToFile(path, QanYDateTime::kApplyCreationTime | QanYDateTime::kApplyLastWriteTime, false));
    EXPECT_EQ(std::to_string(ModifiedSeconds(file)), pathtest::Run("date -u -d '2051-01-01' +%s"));
    EXPECT_FALSE(other.ApplyToFile(path, 0, false));
    EXPECT_FALSE(QanYDateTime().ApplyToFile(path, QanYDateTime::kApplyLastWriteTime, false));
    // Only an existing file gets a time; none is created.
    const std::string missing = m_Dir.path() + "/missing.jpg";
    EXPECT_FALSE(stamp.ApplyToFile(PathOf(missing), QanYDateTime::kApplyLastWriteTime, false));
    struct stat st;
    EXPECT_NE(::stat(missing.c_str(), &st), 0);
}

TEST_F(QanYDateTimeFiles, ShootingTimeComesFromTheExifData)
{
    QAN_REQUIRE_TOOL("exiftool");
    for (const char* sample : {"jpeg/camera/exif-samples/DSCN0010.jpg", "dng/exiftool/DNG.dng"}) {
        QAN_REQUIRE_SAMPLE(file, sample);
        const testsupport::ToolResult shot =
            testsupport::RunTool("exiftool -s3 -d '%Y:%m:%d:%H:%M:%S' -DateTimeOriginal " +
                                 testsupport::ShellQuote(file.string()));
        ASSERT_TRUE(shot.ran) << sample;
        QanYDateTime t;
        const bool hasTime = !shot.output.empty();
        EXPECT_EQ(t.SetFromFile(PathOf(file.string()), QanYDateTime::kSourceShootingTime), hasTime) << sample;
        if (hasTime) {
            EXPECT_EQ(Text(t) + "\n", shot.output) << sample;
        }
    }
    // A file that is no image, and one without a shooting time.
    QanYDateTime t;
    EXPECT_FALSE(t.SetFromFile(PathOf(Make("plain.jpg")), QanYDateTime::kSourceShootingTime));
    EXPECT_FALSE(t.SetFromFile(PathOf(m_Dir.path() + "/missing.jpg"), QanYDateTime::kSourceShootingTime));
}

TEST_F(QanYDateTimeFiles, ListsAndTouches)
{
    const std::string a = Make("a.jpg");
    const std::string b = Make("日本.jpg");
    ASSERT_EQ(pathtest::Run("touch -d '2001-01-01' " + pathtest::ShellQuote(a) + " " + pathtest::ShellQuote(b) +
                            " && echo ok"),
              "ok");
    QanZListTemplate<QanYPathSpecA> list;
    list.AddTail(PathOf(a));
    list.AddTail(PathOf(b));
    const int64_t before = ModifiedSeconds(a);
    const QanYDateTime stamp(2060, 6, 6, 6, 6, 6);
    EXPECT_EQ(stamp.ApplyToFiles(list, 3, false), -1);
    EXPECT_EQ(stamp.ApplyToFiles(list, QanYDateTime::kApplyCreationTime, false), -1);
    EXPECT_EQ(ModifiedSeconds(a), before);
    EXPECT_EQ(QanYDateTime().ApplyToFiles(list, QanYDateTime::kApplyLastWriteTime, false), -1);
    EXPECT_EQ(stamp.ApplyToFiles(list, QanYDateTime::kApplyLastWriteTime, false), 0);
    EXPECT_EQ(ModifiedSeconds(b), ModifiedSeconds(a));
    EXPECT_GT(ModifiedSeconds(a), 2147483647LL);

    // A missing element fails the call, yet every other element is done.
    list.AddTail(PathOf(m_Dir.path() + "/gone.jpg"));
    const int64_t now = std::time(nullptr);
    EXPECT_EQ(QanYPathSpecTouchFiles(list), -1);
    EXPECT_NEAR(static_cast<double>(ModifiedSeconds(a)), static_cast<double>(now), 5.0);
    EXPECT_NEAR(static_cast<double>(ModifiedSeconds(b)), static_cast<double>(now), 5.0);
    EXPECT_EQ(QanYPathSpecTouchFile(PathOf(a)), 0);
    EXPECT_EQ(QanYPathSpecTouchFile(PathOf(m_Dir.path() + "/gone.jpg")), -1);
}

} // namespace
