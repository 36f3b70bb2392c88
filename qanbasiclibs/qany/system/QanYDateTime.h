#pragma once
// Calendar date-time (QanYDateTime) and signed length of time (QanYDateTimeSpan),
// both held as OLE Automation dates: a double counting days from 1899-12-30
// 00:00, its fraction the time of day (0.5 is noon). Before day 0 the fraction
// still counts forward from the whole day, so -1.25 is 1899-12-29 06:00 and is
// followed by -1.5; arithmetic runs on the continuous scale instead
// (QanYDateTimeContinuous, QanYDateTimeFromContinuous).
//
// A status tells whether a value means anything: 0 valid, 1 invalid, 2 null.
// Calendar fields are accepted only when they name a real instant without
// normalisation, in the years 100 to 9999; a value turns into fields to the
// nearest second. The text form in parameter files is
// "%04d:%02d:%02d:%02d:%02d:%02d" (year, month, day, hour, minute, second).
// File and clock times are 64-bit seconds (platform/LocalTime.h).
#include <cstdint>
#include <ctime>

#include "platform/LocalTime.h"
#include "qanbasiclibs/qanz/core/QanZString.h"

class QanYPathSpecA;
template <class T>
class QanZListTemplate;

// A calendar date and time as a clock hands it over (the fields of a system-time
// record); the day of week and milliseconds are not used for conversion.
struct QanYSystemTime {
    uint16_t wYear = 0;
    uint16_t wMonth = 0;
    uint16_t wDayOfWeek = 0;
    uint16_t wDay = 0;
    uint16_t wHour = 0;
    uint16_t wMinute = 0;
    uint16_t wSecond = 0;
    uint16_t wMilliseconds = 0;
};

class QanYDateTimeSpan;

class QanYDateTime {
public:
    static constexpr int32_t kValid = 0;
    static constexpr int32_t kInvalid = 1;
    static constexpr int32_t kNull = 2;

    // Sources of SetFromFile.
    static constexpr int32_t kSourceCreationTime = 1;
    static constexpr int32_t kSourceLastWriteTime = 2;
    static constexpr int32_t kSourceShootingTime = 4;
    // Bits of ApplyToFile.
    static constexpr int32_t kApplyCreationTime = 1;
    static constexpr int32_t kApplyLastWriteTime = 2;

    // The fields 0-0-0 00:00:00, which are refused: a default date-time is
    // invalid and stands for "no time given".
    QanYDateTime();
    QanYDateTime(const QanYDateTime& other) = default;
    QanYDateTime(int32_t year, int32_t month, int32_t day, int32_t hour, int32_t minute, int32_t second);
    explicit QanYDateTime(const struct tm& time);
    QanYDateTime& operator=(const QanYDateTime& other) = default;
    virtual ~QanYDateTime() = default;

    // Value and status of the other; true when the result is valid.
    bool Assign(const QanYDateTime& other);
    // A bare value-and-status pair; true when the result is valid.
    bool Assign(double value, int32_t status);
    bool SetDateTime(int32_t year, int32_t month, int32_t day, int32_t hour, int32_t minute, int32_t second);
    // tm_year + 1900, tm_mon + 1, tm_mday, tm_hour, tm_min, tm_sec.
    bool SetFromTm(const struct tm& time);
    bool SetFromSystemTime(const QanYSystemTime& time);
    // A file time (UTC) as local time, to the second below it.
    bool SetFromFileTime(const platform::FileTime& time);
    // Seconds since 1970 as local time.
    bool SetFromTime64(int64_t seconds);

    // Now as UTC fields from the system clock / as local time.
    static QanYDateTime GetCurrentUtc();
    static QanYDateTime GetCurrentLocal();
    bool SetCurrentLocal();

    // Fields of a valid value; -1 when the value is not valid or cannot be split.
    int32_t GetYear() const;
    int32_t GetMonth() const;
    int32_t GetDay() const;
    int32_t GetHour() const;
    int32_t GetMinute() const;
    int32_t GetSecond() const;
    // 1 Sunday .. 7 Saturday.
    int32_t GetDayOfWeek() const;
    // 1 .. 366.
    int32_t GetDayOfYear() const;
    // All fields, tm_isdst -1; false (fields meaningless) for a value not valid.
    bool GetAsTm(struct tm& out) const;

    // The text form into out; -1 when out is null or the value is not valid.
    int16_t FormatText(QanZString* out) const;
    // Reads the text by position: year 0-3, month 5-6, day 8-9, hour 11-12,
    // minute 14-15, second 17-18, each piece like atoi; the separators are not
    // looked at, so "2024:01:31 12:34:56" reads as well. 0 when the result is
    // valid, -1 for a null text or an invalid result.
    int16_t ParseText(const char* text);
    // The same for a text that is there: true when the result is valid.
    bool ParseText(const QanZString& text);
    // strftime of the pattern on the fields (tm_isdst 0), in the C locale. A null
    // value gives an empty text; a value not valid gives "Invalid DateTime".
    QanZString Format(const char* pattern) const;

    // Comparisons on the continuous scale. < and > need both valid; <= and >= are
    // their negations (so true with an invalid operand). == needs equal statuses:
    // two valid equal values, or two nulls; two invalid values are not equal.
    bool operator<(const QanYDateTime& other) const;
    bool operator>(const QanYDateTime& other) const;
    bool operator<=(const QanYDateTime& other) const;
    bool operator>=(const QanYDateTime& other) const;
    bool operator==(const QanYDateTime& other) const;
    bool operator!=(const QanYDateTime& other) const;

    // The span moves the value on the continuous scale; the status stays this
    // date-time's, whatever the span's.
    QanYDateTime operator+(const QanYDateTimeSpan& span) const;
    QanYDateTime operator-(const QanYDateTimeSpan& span) const;
    QanYDateTime& operator+=(const QanYDateTimeSpan& span);
    QanYDateTime& operator-=(const QanYDateTimeSpan& span);
    // The span between two date-times (statuses not looked at); invalid outside
    // the span range.
    QanYDateTimeSpan operator-(const QanYDateTime& other) const;

    // The file's creation time (its birth time, or its last-write time where the
    // file system keeps none) or last-write time as local time; the file must be
    // readable. The shooting time (source 4) comes from the image's Exif data.
    // True when the result is valid.
    bool SetFromFile(const QanYPathSpecA& path, int32_t source);
    // Sets the file's last-write time (bit 1) to this value, read as local time
    // when asLocal is set (as UTC when that reading fails) and as UTC otherwise.
    // The file must exist and be writable; its last-access time stays. A creation
    // time (bit 0) cannot be set on this system, so that bit answers false (the
    // last-write time, when asked too, is still set). False for a value not valid
    // or when no bit is given.
    bool ApplyToFile(const QanYPathSpecA& path, int32_t which, bool asLocal) const;
    // ApplyToFile on every element (which 1 or 2 only; anything else, or a value
    // not valid, answers -1 at once). Every element is tried; 0 when all were set.
    int16_t ApplyToFiles(const QanZListTemplate<QanYPathSpecA>& list, int32_t which, bool asLocal) const;

    double m_Value = 0.0;
    int32_t m_Status = kInvalid;
};

class QanYDateTimeSpan {
public:
    // Spans are valid only within this many days either way.
    static constexpr double kMaxDays = 3615897.0;
    // Half a second in days, added before spans are split into parts.
    static constexpr double kHalfSecond = 1.0 / 172800.0;
    // What the part getters answer for a span that is not valid.
    static constexpr int32_t kInvalidPart = INT32_MIN;

    // 0 days, valid.
    QanYDateTimeSpan() = default;
    QanYDateTimeSpan(const QanYDateTimeSpan& other) = default;
    QanYDateTimeSpan(double days, double hours, double minutes, double seconds);
    // tm_mday days, tm_hour hours, tm_min minutes, tm_sec seconds.
    explicit QanYDateTimeSpan(const struct tm& time);
    QanYDateTimeSpan& operator=(const QanYDateTimeSpan& other) = default;
    virtual ~QanYDateTimeSpan() = default;

    bool Assign(const QanYDateTimeSpan& other);
    bool Assign(double value, int32_t status);
    bool SetDateTimeSpan(double days, double hours, double minutes, double seconds);
    bool SetFromTm(const struct tm& time);

    // Local time minus UTC now: positive east of Greenwich, daylight saving time
    // included.
    static QanYDateTimeSpan GetCurrentUtcOffset();

    // Parts rounded to the nearest second, with the span's sign.
    int32_t GetDays() const;
    int32_t GetHours() const;
    int32_t GetMinutes() const;
    int32_t GetSeconds() const;

    // Null wins over invalid; a result outside the range is invalid.
    QanYDateTimeSpan operator+(const QanYDateTimeSpan& other) const;
    QanYDateTimeSpan operator-(const QanYDateTimeSpan& other) const;
    QanYDateTimeSpan& operator+=(const QanYDateTimeSpan& other);
    QanYDateTimeSpan& operator-=(const QanYDateTimeSpan& other);
    // The negated value; its status comes from the range alone.
    QanYDateTimeSpan operator-() const;

    // On raw values, with the rules of the date-time comparisons.
    bool operator<(const QanYDateTimeSpan& other) const;
    bool operator>(const QanYDateTimeSpan& other) const;
    bool operator<=(const QanYDateTimeSpan& other) const;
    bool operator>=(const QanYDateTimeSpan& other) const;
    bool operator==(const QanYDateTimeSpan& other) const;
    bool operator!=(const QanYDateTimeSpan& other) const;

    double m_Value = 0.0;
    int32_t m_Status = QanYDateTime::kValid;

private:
    // The status of a value by the range.
    void CheckRange();
};

// The continuous form of an OLE Automation date and back.
double QanYDateTimeContinuous(double value);
double QanYDateTimeFromContinuous(double continuous);

// Sets the file's / every listed file's last-write time to now (UTC). 0 when
// every file got its time, -1 otherwise.
int16_t QanYPathSpecTouchFile(const QanYPathSpecA& path);
int16_t QanYPathSpecTouchFiles(const QanZListTemplate<QanYPathSpecA>& list);
