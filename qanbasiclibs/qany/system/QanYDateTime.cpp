#include "qanbasiclibs/qany/system/QanYDateTime.h"

#include <clocale>
#include <cmath>
#include <locale.h>
#include <string>
#include <vector>

#include "platform/FileOps.h"
#include "qanbasiclibs/qanz/metadata/QanZTiffExif.h"
#include "qanbasiclibs/qany/path/QanYPathSpecA.h"
#include "qanbasiclibs/qany/path/QanYPathSpecList.h"

namespace {

// OLE Automation dates of 100-01-01 and of the day after 9999-12-31: values
// outside cannot be split into fields.
constexpr double kMinValue = -657434.0;
constexpr double kMaxValue = 2958466.0;
constexpr int64_t kSecondsPerDay = 86400;

struct Fields {
    int32_t year = 0;
    int32_t month = 0;
    int32_t day = 0;
    int32_t hour = 0;
    int32_t minute = 0;
    int32_t second = 0;
};

// Days from 1970-01-01 of a proleptic Gregorian date.
constexpr int64_t DaysFromCivil(int64_t y, int32_t m, int32_t d)
{
    y -= m <= 2 ? 1 : 0;
    const int64_t era = (y >= 0 ? y : y - 399) / 400;
    const int64_t yoe = y - era * 400;
    const int64_t doy = (153 * (m > 2 ? m - 3 : m + 9) + 2) / 5 + d - 1;
    const int64_t doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    return era * 146097 + doe - 719468;
}

void CivilFromDays(int64_t z, int64_t* year, int32_t* month, int32_t* day)
{
    z += 719468;
    const int64_t era = (z >= 0 ? z : z - 146096) / 146097;
    const int64_t doe = z - era * 146097;
    const int64_t yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
    const int64_t doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
    const int64_t mp = (5 * doy + 2) / 153;
    *day = static_cast<int32_t>(doy - (153 * mp + 2) / 5 + 1);
    *month = static_cast<int32_t>(mp < 10 ? mp + 3 : mp - 9);
    *year = yoe + era * 400 + (*month <= 2 ? 1 : 0);
}

// Day 0 of the OLE Automation date, 1899-12-30, counted from 1970-01-01.
constexpr int64_t kEpochDays = DaysFromCivil(1899, 12, 30);
static_assert(kEpochDays == -25569);

bool IsLeapYear(int32_t y)
{
    return (y % 4 == 0 && y % 100 != 0) || y % 400 == 0;
}

int32_t DaysInMonth(int32_t y, int32_t m)
{
    static const int32_t kDays[12] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    return m == 2 && IsLeapYear(y) ? 29 : kDays[m - 1];
}

// The whole day and the second of that day of a value, to the nearest second;
// false outside the years 100 to 9999.
bool SplitValue(double value, int64_t* dayNumber, int64_t* secondOfDay)
{
    if (!std::isfinite(value) || value < kMinValue - 1.0 || value > kMaxValue)
        return false;
    const int64_t total = std::llround(QanYDateTimeContinuous(value) * static_cast<double>(kSecondsPerDay));
    int64_t days = total / kSecondsPerDay;
    int64_t second = total % kSecondsPerDay;
    if (second < 0) {
        second += kSecondsPerDay;
        --days;
    }
    *dayNumber = days;
    *secondOfDay = second;
    return true;
}

bool ValueToFields(double value, Fields* out, int64_t* dayNumber = nullptr)
{
    int64_t days = 0;
    int64_t second = 0;
    if (!SplitValue(value, &days, &second))
        return false;
    int64_t year = 0;
    CivilFromDays(days + kEpochDays, &year, &out->month, &out->day);
    if (year < 100 || year > 9999)
        return false;
    out->year = static_cast<int32_t>(year);
    out->hour = static_cast<int32_t>(second / 3600);
    out->minute = static_cast<int32_t>(second / 60 % 60);
    out->second = static_cast<int32_t>(second % 60);
    if (dayNumber)
        *dayNumber = days;
    return true;
}

bool FieldsToValue(const Fields& f, double* out)
{
    if (f.year < 100 || f.year > 9999 || f.month < 1 || f.month > 12 || f.day < 1 ||
        f.day > DaysInMonth(f.year, f.month) || f.hour < 0 || f.hour > 23 || f.minute < 0 || f.minute > 59 ||
        f.second < 0 || f.second > 59)
        return false;
    const int64_t days = DaysFromCivil(f.year, f.month, f.day) - kEpochDays;
    const double fraction = static_cast<double>(f.hour * 3600 + f.minute * 60 + f.second) / kSecondsPerDay;
    const double value = days >= 0 ? static_cast<double>(days) + fraction : static_cast<double>(days) - fraction;
    // Accepted only when the fields come back unchanged.
    Fields back;
    if (!ValueToFields(value, &back) || back.year != f.year || back.month != f.month || back.day != f.day ||
        back.hour != f.hour || back.minute != f.minute || back.second != f.second)
        return false;
    *out = value;
    return true;
}

// atoi of at most count bytes from start of the text (length bytes): white
// space, an optional sign, decimal digits; nothing readable gives 0.
int32_t Piece(const char* text, size_t length, size_t start, size_t count)
{
    if (start >= length)
        return 0;
    const size_t end = start + count < length ? start + count : length;
    size_t i = start;
    while (i < end && (text[i] == ' ' || (text[i] >= '\t' && text[i] <= '\r')))
        ++i;
    bool negative = false;
    if (i < end && (text[i] == '+' || text[i] == '-'))
        negative = text[i++] == '-';
    int32_t value = 0;
    while (i < end && text[i] >= '0' && text[i] <= '9')
        value = value * 10 + (text[i++] - '0');
    return negative ? -value : value;
}

locale_t CLocale()
{
    static const locale_t locale = newlocale(LC_ALL_MASK, "C", static_cast<locale_t>(0));
    return locale;
}

platform::LocalDateTime ToPlatform(const Fields& f)
{
    platform::LocalDateTime d;
    d.year = f.year;
    d.month = f.month;
    d.day = f.day;
    d.hour = f.hour;
    d.minute = f.minute;
    d.second = f.second;
    return d;
}

} // namespace

double QanYDateTimeContinuous(double value)
{
    if (value >= 0.0)
        return value;
    const double c = std::ceil(value);
    return c - (value - c);
}

double QanYDateTimeFromContinuous(double continuous)
{
    if (continuous >= 0.0)
        return continuous;
    const double f = std::floor(continuous);
    return f + (f - continuous);
}

// ---------------------------------------------------------------------------
// QanYDateTime

QanYDateTime::QanYDateTime()
{
    SetDateTime(0, 0, 0, 0, 0, 0);
}

QanYDateTime::QanYDateTime(int32_t year, int32_t month, int32_t day, int32_t hour, int32_t minute, int32_t second)
{
    SetDateTime(year, month, day, hour, minute, second);
}

QanYDateTime::QanYDateTime(const struct tm& time)
{
    SetFromTm(time);
}

bool QanYDateTime::Assign(const QanYDateTime& other)
{
    m_Value = other.m_Value;
    m_Status = other.m_Status;
    return m_Status == kValid;
}

bool QanYDateTime::Assign(double value, int32_t status)
{
    m_Value = value;
    m_Status = status;
    return m_Status == kValid;
}

bool QanYDateTime::SetDateTime(int32_t year, int32_t month, int32_t day, int32_t hour, int32_t minute, int32_t second)
{
    const Fields f{year, month, day, hour, minute, second};
    double value = 0.0;
    if (FieldsToValue(f, &value)) {
        m_Value = value;
        m_Status = kValid;
    } else {
        m_Value = 0.0;
        m_Status = kInvalid;
    }
    return m_Status == kValid;
}

bool QanYDateTime::SetFromTm(const struct tm& time)
{
    return SetDateTime(time.tm_year + 1900, time.tm_mon + 1, time.tm_mday, time.tm_hour, time.tm_min, time.tm_sec);
}

bool QanYDateTime::SetFromSystemTime(const QanYSystemTime& time)
{
    return SetDateTime(time.wYear, time.wMonth, time.wDay, time.wHour, time.wMinute, time.wSecond);
}

bool QanYDateTime::SetFromFileTime(const platform::FileTime& time)
{
    return SetFromTime64(time.seconds);
}

bool QanYDateTime::SetFromTime64(int64_t seconds)
{
    platform::LocalDateTime d;
    if (!platform::localFieldsOf(seconds, &d)) {
        m_Status = kInvalid;
        return false;
    }
    return SetDateTime(d.year, d.month, d.day, d.hour, d.minute, d.second);
}

QanYDateTime QanYDateTime::GetCurrentUtc()
{
    QanYDateTime now;
    platform::LocalDateTime d;
    if (platform::utcFieldsOf(platform::clockNow().seconds, &d))
        now.SetDateTime(d.year, d.month, d.day, d.hour, d.minute, d.second);
    return now;
}

QanYDateTime QanYDateTime::GetCurrentLocal()
{
    QanYDateTime now;
    now.SetFromTime64(platform::clockNow().seconds);
    return now;
}

bool QanYDateTime::SetCurrentLocal()
{
    return Assign(GetCurrentLocal());
}

int32_t QanYDateTime::GetYear() const
{
    Fields f;
    return m_Status == kValid && ValueToFields(m_Value, &f) ? f.year : -1;
}

int32_t QanYDateTime::GetMonth() const
{
    Fields f;
    return m_Status == kValid && ValueToFields(m_Value, &f) ? f.month : -1;
}

int32_t QanYDateTime::GetDay() const
{
    Fields f;
    return m_Status == kValid && ValueToFields(m_Value, &f) ? f.day : -1;
}

int32_t QanYDateTime::GetHour() const
{
    Fields f;
    return m_Status == kValid && ValueToFields(m_Value, &f) ? f.hour : -1;
}

int32_t QanYDateTime::GetMinute() const
{
    Fields f;
    return m_Status == kValid && ValueToFields(m_Value, &f) ? f.minute : -1;
}

int32_t QanYDateTime::GetSecond() const
{
    Fields f;
    return m_Status == kValid && ValueToFields(m_Value, &f) ? f.second : -1;
}

int32_t QanYDateTime::GetDayOfWeek() const
{
    Fields f;
    int64_t days = 0;
    if (m_Status != kValid || !ValueToFields(m_Value, &f, &days))
        return -1;
    // Day 0 was a Saturday.
    return static_cast<int32_t>(((days % 7) + 13) % 7) + 1;
}

int32_t QanYDateTime::GetDayOfYear() const
{
    Fields f;
    if (m_Status != kValid || !ValueToFields(m_Value, &f))
        return -1;
    return static_cast<int32_t>(DaysFromCivil(f.year, f.month, f.day) - DaysFromCivil(f.year, 1, 1)) + 1;
}

bool QanYDateTime::GetAsTm(struct tm& out) const
{
    Fields f;
    if (m_Status != kValid || !ValueToFields(m_Value, &f))
        return false;
    out = {};
    out.tm_sec = f.second;
    out.tm_min = f.minute;
    out.tm_hour = f.hour;
    out.tm_mday = f.day;
    out.tm_mon = f.month - 1;
    out.tm_year = f.year - 1900;
    out.tm_wday = GetDayOfWeek() - 1;
    out.tm_yday = GetDayOfYear() - 1;
    out.tm_isdst = -1;
    return true;
}

int16_t QanYDateTime::FormatText(QanZString* out) const
{
    Fields f;
    if (!out || m_Status != kValid || !ValueToFields(m_Value, &f))
        return -1;
    out->Format("%04d:%02d:%02d:%02d:%02d:%02d", static_cast<int>(f.year), static_cast<int>(f.month),
                static_cast<int>(f.day), static_cast<int>(f.hour), static_cast<int>(f.minute),
                static_cast<int>(f.second));
    return 0;
}

int16_t QanYDateTime::ParseText(const char* text)
{
    if (!text)
        return -1;
    return ParseText(QanZString(text, INT32_MAX, QanZString::kCodePageAnsi)) ? 0 : -1;
}

bool QanYDateTime::ParseText(const QanZString& text)
{
    const QanZString copy(text);
    const char* p = copy.GetText();
    const size_t length = static_cast<size_t>(copy.GetLength());
    return SetDateTime(Piece(p, length, 0, 4), Piece(p, length, 5, 2), Piece(p, length, 8, 2),
                       Piece(p, length, 11, 2), Piece(p, length, 14, 2), Piece(p, length, 17, 2));
}

QanZString QanYDateTime::Format(const char* pattern) const
{
    if (m_Status == kNull || !pattern)
        return QanZString();
    struct tm time;
    if (m_Status != kValid || !GetAsTm(time))
        return QanZString("Invalid DateTime");
    time.tm_isdst = 0;
    if (!*pattern)
        return QanZString();
    // strftime answers 0 both for a text that does not fit and for an empty
    // one, so the buffer grows up to a bound and an empty text is the answer.
    std::vector<char> buffer(256);
    for (;;) {
        const size_t n = strftime_l(buffer.data(), buffer.size(), pattern, &time, CLocale());
        if (n > 0)
            return QanZString(buffer.data(), static_cast<int32_t>(n));
        if (buffer.size() >= 65536)
            return QanZString();
        buffer.resize(buffer.size() * 2);
    }
}

bool QanYDateTime::operator<(const QanYDateTime& other) const
{
    return m_Status == kValid && other.m_Status == kValid &&
           QanYDateTimeContinuous(m_Value) < QanYDateTimeContinuous(other.m_Value);
}

bool QanYDateTime::operator>(const QanYDateTime& other) const
{
    return m_Status == kValid && other.m_Status == kValid &&
           QanYDateTimeContinuous(m_Value) > QanYDateTimeContinuous(other.m_Value);
}

bool QanYDateTime::operator<=(const QanYDateTime& other) const
{
    return !(*this > other);
}

bool QanYDateTime::operator>=(const QanYDateTime& other) const
{
    return !(*this < other);
}

bool QanYDateTime::operator==(const QanYDateTime& other) const
{
    if (m_Status != other.m_Status)
        return false;
    if (m_Status == kValid)
        return QanYDateTimeContinuous(m_Value) == QanYDateTimeContinuous(other.m_Value);
    return m_Status == kNull;
}

bool QanYDateTime::operator!=(const QanYDateTime& other) const
{
    return !(*this == other);
}

QanYDateTime QanYDateTime::operator+(const QanYDateTimeSpan& span) const
{
    QanYDateTime result(*this);
    result += span;
    return result;
}

QanYDateTime QanYDateTime::operator-(const QanYDateTimeSpan& span) const
{
    QanYDateTime result(*this);
    result -= span;
    return result;
}

QanYDateTime& QanYDateTime::operator+=(const QanYDateTimeSpan& span)
{
    m_Value = QanYDateTimeFromContinuous(QanYDateTimeContinuous(m_Value) + span.m_Value);
    return *this;
}

QanYDateTime& QanYDateTime::operator-=(const QanYDateTimeSpan& span)
{
    m_Value = QanYDateTimeFromContinuous(QanYDateTimeContinuous(m_Value) - span.m_Value);
    return *this;
}

QanYDateTimeSpan QanYDateTime::operator-(const QanYDateTime& other) const
{
    QanYDateTimeSpan span;
    span.SetDateTimeSpan(QanYDateTimeContinuous(m_Value) - QanYDateTimeContinuous(other.m_Value), 0.0, 0.0, 0.0);
    return span;
}

bool QanYDateTime::SetFromFile(const QanYPathSpecA& path, int32_t source)
{
    const std::string& file = path.GetSystemPath();
    if (file.empty())
        return false;
    if (source == kSourceShootingTime) {
        QanZTiffExif exif;
        if (exif.ReadFile(file.c_str()) != 0)
            return false;
        const QanZString text = exif.GetDateTimeOriginal();
        if (text.IsEmpty()) {
            m_Status = kInvalid;
            return false;
        }
        return ParseText(text);
    }
    if (source != kSourceCreationTime && source != kSourceLastWriteTime)
        return false;
    platform::FileStatus status;
    if (!platform::readableFileStatus(file.c_str(), &status))
        return false;
    return SetFromFileTime(source == kSourceCreationTime ? status.created : status.modified);
}

bool QanYDateTime::ApplyToFile(const QanYPathSpecA& path, int32_t which, bool asLocal) const
{
    Fields f;
    if (m_Status != kValid || !(which & (kApplyCreationTime | kApplyLastWriteTime)) || !ValueToFields(m_Value, &f))
        return false;
    const platform::LocalDateTime fields = ToPlatform(f);
    int64_t seconds = 0;
    if (!(asLocal && platform::secondsFromLocal(fields, &seconds)) && !platform::secondsFromUtc(fields, &seconds))
        return false;
    const std::string& file = path.GetSystemPath();
    if (file.empty())
        return false;
    bool done = true;
    if (which & kApplyLastWriteTime) {
        const platform::FileTime time{seconds, 0};
        done = platform::setFileTimes(file.c_str(), nullptr, &time);
    }
    if (which & kApplyCreationTime)
        done = false;
    return done;
}

int16_t QanYDateTime::ApplyToFiles(const QanZListTemplate<QanYPathSpecA>& list, int32_t which, bool asLocal) const
{
    if ((which != kApplyCreationTime && which != kApplyLastWriteTime) || m_Status != kValid)
        return -1;
    bool all = true;
    QanYPathSpecForEach(list, [&](const QanYPathSpecA& path) {
        if (!ApplyToFile(path, which, asLocal))
            all = false;
    });
    return all ? 0 : -1;
}

int16_t QanYPathSpecTouchFile(const QanYPathSpecA& path)
{
    return QanYDateTime::GetCurrentUtc().ApplyToFile(path, QanYDateTime::kApplyLastWriteTime, false) ? 0 : -1;
}

int16_t QanYPathSpecTouchFiles(const QanZListTemplate<QanYPathSpecA>& list)
{
    return QanYDateTime::GetCurrentUtc().ApplyToFiles(list, QanYDateTime::kApplyLastWriteTime, false);
}

// ---------------------------------------------------------------------------
// QanYDateTimeSpan

QanYDateTimeSpan::QanYDateTimeSpan(double days, double hours, double minutes, double seconds)
{
    SetDateTimeSpan(days, hours, minutes, seconds);
}

QanYDateTimeSpan::QanYDateTimeSpan(const struct tm& time)
{
    SetFromTm(time);
}

void QanYDateTimeSpan::CheckRange()
{
    m_Status = m_Value >= -kMaxDays && m_Value <= kMaxDays ? QanYDateTime::kValid : QanYDateTime::kInvalid;
}

bool QanYDateTimeSpan::Assign(const QanYDateTimeSpan& other)
{
    m_Value = other.m_Value;
    m_Status = other.m_Status;
    return m_Status == QanYDateTime::kValid;
}

bool QanYDateTimeSpan::Assign(double value, int32_t status)
{
    m_Value = value;
    m_Status = status;
    return m_Status == QanYDateTime::kValid;
}

bool QanYDateTimeSpan::SetDateTimeSpan(double days, double hours, double minutes, double seconds)
{
    m_Value = days + hours / 24.0 + minutes / 1440.0 + seconds / 86400.0;
    CheckRange();
    return m_Status == QanYDateTime::kValid;
}

bool QanYDateTimeSpan::SetFromTm(const struct tm& time)
{
    return SetDateTimeSpan(time.tm_mday, time.tm_hour, time.tm_min, time.tm_sec);
}

QanYDateTimeSpan QanYDateTimeSpan::GetCurrentUtcOffset()
{
    // One clock reading for both, so that no second passes between them.
    const int64_t now = platform::clockNow().seconds;
    QanYDateTime local;
    QanYDateTime utc;
    platform::LocalDateTime d;
    if (platform::localFieldsOf(now, &d))
        local.SetDateTime(d.year, d.month, d.day, d.hour, d.minute, d.second);
    if (platform::utcFieldsOf(now, &d))
        utc.SetDateTime(d.year, d.month, d.day, d.hour, d.minute, d.second);
    QanYDateTimeSpan offset = local - utc;
    if (local.m_Status != QanYDateTime::kValid || utc.m_Status != QanYDateTime::kValid)
        offset.m_Status = QanYDateTime::kInvalid;
    return offset;
}

int32_t QanYDateTimeSpan::GetDays() const
{
    if (m_Status != QanYDateTime::kValid)
        return kInvalidPart;
    const double r = m_Value >= 0.0 ? m_Value + kHalfSecond : m_Value - kHalfSecond;
    return static_cast<int32_t>(static_cast<int64_t>(r));
}

int32_t QanYDateTimeSpan::GetHours() const
{
    if (m_Status != QanYDateTime::kValid)
        return kInvalidPart;
    const double r = m_Value >= 0.0 ? m_Value + kHalfSecond : m_Value - kHalfSecond;
    return static_cast<int32_t>(static_cast<int64_t>(r * 24.0) % 24);
}

int32_t QanYDateTimeSpan::GetMinutes() const
{
    if (m_Status != QanYDateTime::kValid)
        return kInvalidPart;
    const double r = m_Value >= 0.0 ? m_Value + kHalfSecond : m_Value - kHalfSecond;
    return static_cast<int32_t>(static_cast<int64_t>(r * 1440.0) % 60);
}

int32_t QanYDateTimeSpan::GetSeconds() const
{
    if (m_Status != QanYDateTime::kValid)
        return kInvalidPart;
    const double r = m_Value >= 0.0 ? m_Value + kHalfSecond : m_Value - kHalfSecond;
    return static_cast<int32_t>(static_cast<int64_t>(r * 86400.0) % 60);
}

QanYDateTimeSpan QanYDateTimeSpan::operator+(const QanYDateTimeSpan& other) const
{
    QanYDateTimeSpan result(*this);
    result += other;
    return result;
}

QanYDateTimeSpan QanYDateTimeSpan::operator-(const QanYDateTimeSpan& other) const
{
    QanYDateTimeSpan result(*this);
    result -= other;
    return result;
}

QanYDateTimeSpan& QanYDateTimeSpan::operator+=(const QanYDateTimeSpan& other)
{
    if (m_Status == QanYDateTime::kNull || other.m_Status == QanYDateTime::kNull) {
        m_Status = QanYDateTime::kNull;
    } else if (m_Status == QanYDateTime::kInvalid || other.m_Status == QanYDateTime::kInvalid) {
        m_Status = QanYDateTime::kInvalid;
    } else {
        m_Value += other.m_Value;
        CheckRange();
    }
    return *this;
}

QanYDateTimeSpan& QanYDateTimeSpan::operator-=(const QanYDateTimeSpan& other)
{
    // The statuses of both operands decide, as for a sum: negating an invalid
    // span first would make it valid.
    QanYDateTimeSpan negated = -other;
    negated.m_Status = other.m_Status;
    return *this += negated;
}

QanYDateTimeSpan QanYDateTimeSpan::operator-() const
{
    QanYDateTimeSpan result;
    result.m_Value = -m_Value;
    result.CheckRange();
    return result;
}

bool QanYDateTimeSpan::operator<(const QanYDateTimeSpan& other) const
{
    return m_Status == QanYDateTime::kValid && other.m_Status == QanYDateTime::kValid && m_Value < other.m_Value;
}

bool QanYDateTimeSpan::operator>(const QanYDateTimeSpan& other) const
{
    return m_Status == QanYDateTime::kValid && other.m_Status == QanYDateTime::kValid && m_Value > other.m_Value;
}

bool QanYDateTimeSpan::operator<=(const QanYDateTimeSpan& other) const
{
    return !(*this > other);
}

bool QanYDateTimeSpan::operator>=(const QanYDateTimeSpan& other) const
{
    return !(*this < other);
}

bool QanYDateTimeSpan::operator==(const QanYDateTimeSpan& other) const
{
    if (m_Status != other.m_Status)
        return false;
    if (m_Status == QanYDateTime::kValid)
        return m_Value == other.m_Value;
    return m_Status == QanYDateTime::kNull;
}

bool QanYDateTimeSpan::operator!=(const QanYDateTimeSpan& other) const
{
    return !(*this == other);
}
