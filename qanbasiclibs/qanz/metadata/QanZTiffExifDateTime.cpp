// Capture dates between their text forms (Exif, XMP, IPTC) and calendar time, and
// the tag stamp with the current time.
#include <cstdint>

#include "platform/LocalTime.h"
#include "qanbasiclibs/qanz/core/QanZString.h"
#include "qanbasiclibs/qanz/metadata/QanZTiffExifBasicFunctions.h"
#include "qanbasiclibs/qanz/metadata/QanZTiffExifTag.h"

namespace {

// A text and its length; fields are read by position inside it.
struct Text {
    const char* p;
    int32_t length;
};

Text TextOf(const QanZString& s)
{
    const char* p = s.GetText();
    return {p ? p : "", p ? s.GetLength() : 0};
}

char CharAt(const Text& t, int32_t i)
{
    return i >= 0 && i < t.length ? t.p[i] : '\0';
}

// The field of n characters at position as strtol reads it: leading blanks, a
// sign, then digits up to the first other character. Characters beyond the text
// are not there, so a field past the end reads as 0.
int32_t Field(const Text& t, int32_t position, int32_t n)
{
    int32_t i = position;
    const int32_t end = position + n < t.length ? position + n : t.length;
    auto blank = [](char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r'; };
    while (i < end && blank(t.p[i]))
        ++i;
    bool negative = false;
    if (i < end && (t.p[i] == '+' || t.p[i] == '-'))
        negative = t.p[i++] == '-';
    int32_t value = 0;
    while (i < end && t.p[i] >= '0' && t.p[i] <= '9')
        value = value * 10 + (t.p[i++] - '0'); // at most a few digits: no overflow
    return negative ? -value : value;
}

platform::LocalDateTime Fields(int32_t year, int32_t month, int32_t day, int32_t hour, int32_t minute, int32_t second)
{
    platform::LocalDateTime d;
    d.year = year;
    d.month = month;
    d.day = day;
    d.hour = hour;
    d.minute = minute;
    d.second = second;
    return d;
}

int64_t InRange(int64_t t)
{
    return t >= 0 && t <= QanZTiffExifBasicFunctions::kLastCalendarTime ? t : -1;
}

// The fields as local time; daylight saving time as the zone has it then.
int64_t FromLocal(const platform::LocalDateTime& fields)
{
    int64_t t = 0;
    return platform::secondsFromLocal(fields, &t) ? InRange(t) : -1;
}

// The fields as a time of the zone offsetSeconds east of UTC.
int64_t FromZoned(const platform::LocalDateTime& fields, int64_t offsetSeconds)
{
    int64_t t = 0;
    return platform::secondsFromUtc(fields, &t) ? InRange(t - offsetSeconds) : -1;
}

// The zone of "+HH:MM" / "-HH:MM" (colon at 3) or "+HHMM" (no colon) at position.
int64_t ZoneOffset(const Text& t, int32_t position, bool colon)
{
    const int64_t minutes = Field(t, position + 1, 2) * 60 + Field(t, position + (colon ? 4 : 3), 2);
    return CharAt(t, position) == '-' ? -minutes * 60 : minutes * 60;
}

bool LocalFields(int64_t time, platform::LocalDateTime* out)
{
    return InRange(time) >= 0 && platform::localFieldsOf(time, out);
}

} // namespace

int64_t QanZTiffExifBasicFunctions::ExifDateTimeToTime(const QanZString& text)
{
    const Text t = TextOf(text);
    return FromLocal(Fields(Field(t, 0, 4), Field(t, 5, 2), Field(t, 8, 2), Field(t, 11, 2), Field(t, 14, 2),
                            Field(t, 17, 2)));
}

void QanZTiffExifBasicFunctions::TimeToExifDateTime(QanZString& out, int64_t time)
{
    out.Empty();
    platform::LocalDateTime d;
    if (!LocalFields(time, &d))
        return;
    out.Format("%04d:%02d:%02d %02d:%02d:%02d", d.year, d.month, d.day, d.hour, d.minute, d.second);
}

int64_t QanZTiffExifBasicFunctions::XmpDateTimeToTime(const QanZString& text)
{
    const Text t = TextOf(text);
    const char c = CharAt(t, 4);
    if (c == '-' || (c == '/' && CharAt(t, 13) == ':')) {
        platform::LocalDateTime d = Fields(Field(t, 0, 4), Field(t, 5, 2), Field(t, 8, 2), 0, 0, 0);
        if (t.length >= 18) {
            d.hour = Field(t, 11, 2);
            d.minute = Field(t, 14, 2);
            d.second = Field(t, 17, 2);
        }
        // The zone follows the seconds and their decimal fraction, if any.
        int32_t z = 19;
        if (CharAt(t, z) == '.') {
            ++z;
            while (CharAt(t, z) >= '0' && CharAt(t, z) <= '9')
                ++z;
        }
        const char zone = CharAt(t, z);
        if (t.length >= z + 5 && (zone == '+' || zone == '-'))
            return FromZoned(d, ZoneOffset(t, z, true));
        if (zone == 'Z')
            return FromZoned(d, 0);
        return FromLocal(d);
    }
    if (c == ':')
        return ExifDateTimeToTime(text);
    return FromLocal(Fields(Field(t, 0, 4), Field(t, 4, 2), Field(t, 6, 2), 0, 0, 0));
}

int64_t QanZTiffExifBasicFunctions::IptcDateTimeToTime(const char* date, int32_t dateLength, const char* time,
                                                       int32_t timeLength)
{
    // Without a date there is no day to name.
    if (!date || dateLength < 8)
        return -1;
    const Text d{date, dateLength};
    platform::LocalDateTime fields = Fields(Field(d, 0, 4), Field(d, 4, 2), Field(d, 6, 2), 0, 0, 0);
    if (time && timeLength >= 11) {
        const Text t{time, timeLength};
        fields.hour = Field(t, 0, 2);
        fields.minute = Field(t, 2, 2);
        fields.second = Field(t, 4, 2);
        if (t.p[6] == '+' || t.p[6] == '-')
            return FromZoned(fields, ZoneOffset(t, 6, false));
    }
    return FromLocal(fields);
}

void QanZTiffExifBasicFunctions::TimeToIptcDateTime(QanZString& date, QanZString& time, int64_t calendarTime)
{
    platform::LocalDateTime d;
    int64_t asUtc = 0;
    if (!LocalFields(calendarTime, &d) || !platform::secondsFromUtc(d, &asUtc))
        return;
    // The local fields read as UTC lie ahead of the instant by the zone's offset.
    const int64_t offsetMinutes = (asUtc - calendarTime) / 60;
    const int64_t magnitude = offsetMinutes < 0 ? -offsetMinutes : offsetMinutes;
    date.Format("%04d%02d%02d", d.year, d.month, d.day);
    time.Format("%02d%02d%02d%c%02d%02d", d.hour, d.minute, d.second, offsetMinutes < 0 ? '-' : '+',
                static_cast<int32_t>(magnitude / 60), static_cast<int32_t>(magnitude % 60));
}

int16_t QanZTiffExifTag::SetCurrentDateTime(uint16_t id)
{
    const platform::LocalDateTime now = platform::localDateTimeNow();
    if (now.year < 0)
        return -1;
    QanZString text;
    text.Format("%04d:%02d:%02d %02d:%02d:%02d", now.year, now.month, now.day, now.hour, now.minute, now.second);
    return SetASCII(id, text.GetText());
}
