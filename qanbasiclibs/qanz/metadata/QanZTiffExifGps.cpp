// GPS fields of GPS IFD 0 and their display texts: version, position in degrees,
// minutes and seconds, altitude.
#include <cinttypes>
#include <cmath>

#include "qanbasiclibs/qanz/core/QanZString.h"
#include "qanbasiclibs/qanz/metadata/QanZTiffExif.h"

namespace {

constexpr double kAbsent = QanZTiffExifBasicFunctions::kAbsentValue;

constexpr uint16_t kTagGPSVersionID = 0;
constexpr uint16_t kTagGPSLatitudeRef = 1;
constexpr uint16_t kTagGPSLongitudeRef = 3;
constexpr uint16_t kTagGPSAltitudeRef = 5;
constexpr uint16_t kTagGPSAltitude = 6;
constexpr uint16_t kTagGPSImgDirectionRef = 16;
constexpr uint16_t kTagGPSImgDirection = 17;

// The hemisphere words of a position: [english][hemisphere].
struct HemisphereWords {
    const char* english[2];
    const char* japanese[2];
};
constexpr HemisphereWords kLatitudeWords = {{"N.L.", "S.L."}, {"北緯", "南緯"}};
constexpr HemisphereWords kLongitudeWords = {{"E.L.", "W.L."}, {"東経", "西経"}};

// 0 or 1 for a reference text starting with one of the two letters (any case).
int32_t HemisphereOf(const QanZString& ref, char first, char second)
{
    if (ref.IsEmpty())
        return -1;
    const char c = ref.GetAt(0);
    if (c == first || c == first + ('a' - 'A'))
        return 0;
    if (c == second || c == second + ('a' - 'A'))
        return 1;
    return -1;
}

// "N.L. 35°40′36.00″": the position is carried over in whole hundredths of a
// second, so values stored as decimal minutes (35, 40.6, 0) show as 35°40′36.00″
// and the seconds never read 60.
QanZString PositionText(int32_t hemisphere, double degrees, double minutes, double seconds,
                        const HemisphereWords& words, bool english)
{
    const double total = degrees * 3600.0 + minutes * 60.0 + seconds;
    const int64_t hundredths = std::llround(total * 100.0);
    const int64_t wholeDegrees = hundredths / 360000;
    const int32_t wholeMinutes = static_cast<int32_t>(hundredths % 360000 / 6000);
    const double restSeconds = static_cast<double>(hundredths % 6000) / 100.0;
    QanZString text;
    text.Format("%s %02" PRId64 "°%02d′%05.2f″", english ? words.english[hemisphere] : words.japanese[hemisphere],
                wholeDegrees, wholeMinutes, restSeconds);
    return text;
}

} // namespace

int16_t QanZTiffExif::GetGPSVersionID(uint8_t version[4])
{
    QanZTiffExifTag tag;
    if (!version || TypedTagOf(kListGPS, 0, kTagGPSVersionID, tag) != 0 || tag.type != kTypeBYTE || tag.count < 4 ||
        tag.value.GetCount() < 4)
        return -1;
    for (int32_t i = 0; i < 4; ++i)
        version[i] = tag.value.GetData()[i];
    return 0;
}

QanZString QanZTiffExif::GetGPSVersionIDText()
{
    uint8_t v[4];
    QanZString text;
    if (GetGPSVersionID(v) == 0)
        text.Format("%c.%c.%c.%c", '0' + v[0], '0' + v[1], '0' + v[2], '0' + v[3]);
    return text;
}

int16_t QanZTiffExif::GetGPSLatitudeRef(QanZString& out)
{
    return TextFieldOf(kListGPS, 0, kTagGPSLatitudeRef, out);
}

int32_t QanZTiffExif::GetGPSLatitudeRefText()
{
    QanZString ref;
    return GetGPSLatitudeRef(ref) == 0 ? HemisphereOf(ref, 'N', 'S') : -1;
}

QanZString QanZTiffExif::GetGPSLatitudeText(bool english)
{
    const int32_t hemisphere = GetGPSLatitudeRefText();
    double d = 0.0, m = 0.0, s = 0.0;
    if (hemisphere < 0 || GetGPSLatitude(&d, &m, &s) != 0)
        return QanZString();
    return PositionText(hemisphere, d, m, s, kLatitudeWords, english);
}

int16_t QanZTiffExif::GetGPSLongitudeRef(QanZString& out)
{
    return TextFieldOf(kListGPS, 0, kTagGPSLongitudeRef, out);
}

int32_t QanZTiffExif::GetGPSLongitudeRefText()
{
    QanZString ref;
    return GetGPSLongitudeRef(ref) == 0 ? HemisphereOf(ref, 'E', 'W') : -1;
}

QanZString QanZTiffExif::GetGPSLongitudeText(bool english)
{
    const int32_t hemisphere = GetGPSLongitudeRefText();
    double d = 0.0, m = 0.0, s = 0.0;
    if (hemisphere < 0 || GetGPSLongitude(&d, &m, &s) != 0)
        return QanZString();
    return PositionText(hemisphere, d, m, s, kLongitudeWords, english);
}

int32_t QanZTiffExif::GetGPSAltitudeRef()
{
    QanZTiffExifTag tag;
    if (TypedTagOf(kListGPS, 0, kTagGPSAltitudeRef, tag) != 0 || tag.type != kTypeBYTE)
        return -1;
    return tag.value.GetData()[0] == 0 ? 0 : -1;
}

double QanZTiffExif::GetGPSAltitude()
{
    return GetGPSQuotient(kTagGPSAltitude);
}

QanZString QanZTiffExif::GetGPSAltitudeText(bool english)
{
    QanZString text;
    if (GetGPSAltitudeRef() != 0)
        return text;
    const double metres = GetGPSAltitude();
    if (metres != kAbsent)
        text.Format(english ? "%8.2fm above sea level" : "海抜 %8.2fm", metres);
    return text;
}

int32_t QanZTiffExif::GetGPSImgDirectionRef()
{
    QanZString ref;
    if (TextFieldOf(kListGPS, 0, kTagGPSImgDirectionRef, ref) != 0 || ref.IsEmpty())
        return -1;
    const char c = ref.GetAt(0);
    return c == 'T' ? 0 : c == 'M' ? 1 : -1;
}

double QanZTiffExif::GetGPSImgDirection()
{
    return GetGPSQuotient(kTagGPSImgDirection);
}

double QanZTiffExif::GetGPSQuotient(uint16_t id)
{
    QanZTiffExifTag tag;
    QanZBufferQanZTiffExifRational values;
    if (TypedTagOf(kListGPS, 0, id, tag) != 0 || tag.type != kTypeRATIONAL || tag.GetRATIONAL(values) != 0 ||
        values.GetCount() < 1)
        return kAbsent;
    const QanZTiffExifRational& r = values.GetData()[0];
    return r.denominator == 0 ? 0.0 : static_cast<double>(r.numerator) / r.denominator;
}
