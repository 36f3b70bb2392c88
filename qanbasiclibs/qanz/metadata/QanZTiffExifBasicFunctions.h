#pragma once
// Static functions shared by every TIFF/Exif class: numbers in the byte order of a
// TIFF structure ("MM" big-endian, "II" little-endian; values in memory are
// native), element sizes of the field types, the header test, APEX logarithms,
// Exif orientations (1 normal, 2 mirrored left-right, 3 rotated 180, 4 mirrored
// top-bottom, 5 transposed, 6 turn 90 clockwise for display, 7 transverse, 8 turn
// 90 counter-clockwise) and the standard exposure series.
#include <cstdint>

#include "qanbasiclibs/qanz/core/QanZBuffer.h"
#include "qanbasiclibs/qanz/core/QanZRect.h"
#include "qanbasiclibs/qanz/metadata/QanZTiffExifTypeDefine.h"

class QanZIniFileIOSection;
class QanZString;

// Ascending series for ExposureTimeToRational: denominators of short times and
// long times in tenths of a second.
struct QanZTiffExifShutterSpeedTables {
    const int32_t* shortDenominators;
    int32_t shortCount;
    const int32_t* longTenths;
    int32_t longCount;
};

class QanZTiffExifBasicFunctions : public QanZTiffExifTypeDefine {
public:
    // --- Byte order -----------------------------------------------------------
    static uint16_t GetINT16U(const uint8_t* p, bool bigEndian);
    static uint32_t GetINT32U(const uint8_t* p, bool bigEndian);
    static void SetINT16U(uint8_t* p, uint16_t v, bool bigEndian);
    static void SetINT32U(uint8_t* p, uint32_t v, bool bigEndian);
    // IEEE single: the four bytes in the order of a 32-bit number.
    static float GetFLOAT(const uint8_t* p, bool bigEndian);
    static void SetFLOAT(uint8_t* p, float v, bool bigEndian);
    // IEEE double: the eight bytes, fully reversed for big-endian.
    static double GetDOUBLE(const uint8_t* p, bool bigEndian);
    static void SetDOUBLE(uint8_t* p, double v, bool bigEndian);

    // Bytes per element of a field type; -1 outside 1..13.
    static int32_t GetTypeSize(int32_t type);

    // 0 when the buffer holds at least 4 bytes starting "MM" 0 42 or "II" 42 0.
    static int16_t CheckTiffHeader(const QanZBufferINT8U& buffer);

    // --- APEX -----------------------------------------------------------------
    static double Log2(const double* x);
    static double Pow2(const double* x);

    // --- APEX conversions (the absent value kAbsentValue passes through) -------
    // 2^-Tv seconds.
    static double ApexToExposureTime(const double* tv);
    // log2(ISO / 3.125); an ISO speed that is not above 0 gives kAbsentValue.
    static double ISOToApex(const double* iso);
    // 2^Sv × 3.125.
    static double ApexToISO(const double* sv);

    // --- Orientation ----------------------------------------------------------
    static bool IsValidOrientation(int32_t v);
    // v when 1..8; otherwise 1 with useDefault, else -1.
    static int32_t ValidateOrientation(int32_t v, bool useDefault);
    // The orientation that undoes v (6 and 8 swap); -1 outside 1..8.
    static int32_t InvertOrientation(int32_t v);
    // An image stored with orientation a, further transformed by b; -1 when either
    // lies outside 1..8.
    static int32_t CombineOrientation(int32_t a, int32_t b);
    // Undo a, then apply b; -1 when either lies outside 1..8.
    static int32_t CombineInverseOrientation(int32_t a, int32_t b);
    // Angle in degrees (0, 180, 90, -90) and mirror flag; -1 with the outputs
    // untouched outside 1..8.
    static int16_t GetRotation(int32_t v, int32_t* angle, bool* mirror);
    // Multiples of 90 degrees (within two turns as listed) to 1..8; -1 otherwise.
    static int32_t GetOrientationFromRotation(int32_t angle, bool mirror);
    // Maps a rectangle (right and bottom exclusive) inside frame through the
    // orientation; out may be src.
    static QanZRect* RotateRect(QanZRect* out, const QanZRect& src, const QanZRect& frame, int32_t v);
    // The point (x, y) of rect in the coordinates of the image stored with
    // orientation v (any value outside 2..8 as 1), plus offset; returns out.
    static QanZPoint* TransformByOrientation(QanZPoint* out, const QanZRect& rect, const QanZPoint& point,
                                             int32_t v, const QanZPoint& offset);

    // --- Colour filter pattern ------------------------------------------------
    // The 2x2 CFAPattern bytes (0 red, 1 green, 2 blue, 3 cyan, 4 magenta, 5 yellow)
    // of a Bayer pattern code 0..11; -1 otherwise.
    static int16_t GetCFAPatternBytes(int32_t code, uint8_t out[4]);

    // --- Standard exposure values ---------------------------------------------
    // Index of the entry of an ascending series nearest to v on a logarithmic scale
    // (the geometric mean of two neighbours decides); -1 for an empty series.
    static int32_t FindNearestStandardValue(const int32_t* series, int32_t count, double v);
    // The nominal shutter speed of an exposure time in seconds; 0/0 for a time not
    // above 0. A null table set means the built-in series. Returns out.
    static QanZTiffExifRational* ExposureTimeToRational(QanZTiffExifRational* out, double seconds,
                                                        const QanZTiffExifShutterSpeedTables* tables);
    // The buffer receives the 39 standard ISO speeds; nothing for null.
    static void MakeStandardISOTable(QanZBuffer<uint32_t>* buffer);
    // The buffer receives the 41 standard F-numbers; nothing for null.
    static void MakeStandardFNumberTable(QanZBuffer<double>* buffer);

    // --- Display formatting -----------------------------------------------------
    // An absent real value of the metadata getters.
    static constexpr double kAbsentValue = -10000000000.0;
    // The F-number of an APEX aperture value: whole, third and half stops from 0
    // to 9 give the nominal series (1.0, 1.1, 1.2, ... 22); any other value gives
    // 2^(av/2). kAbsentValue (and a null pointer) give kAbsentValue.
    static double ApexToFNumber(const double* av);
    // An exposure time in seconds as "1/250", "1/2.0", "2.0sec", "30sec" (style 1
    // to 5, compact) or in padded columns (any other style); long times show one
    // decimal only with oneDecimalForLong.
    static QanZString FormatExposureTime(double seconds, int32_t style, bool oneDecimalForLong);
    // "F5.6" (style 1) or "F5.6 " padded to five characters (style 0); two
    // decimals below 1, none from 10 on. Any other style gives an empty text.
    static QanZString FormatFNumber(double fNumber, int32_t style);
    // " 0.0EV" for exactly 0, else the sign and one decimal: "+0.3EV", "-1.0EV".
    static QanZString FormatExposureBias(double ev);
    // The decimal number written after the first character ("F5.6" gives 5.6); 0
    // when there is none.
    static double ParseNumberAfterFirstChar(const QanZString& text);

    // --- Date and time texts ------------------------------------------------------
    // Calendar times are 64-bit seconds since 1970-01-01 00:00 UTC. A time that
    // cannot be represented, or lies before 1970 or after 3000-12-31 23:59:59 UTC,
    // is -1 (invalid). Texts without a zone are local times of the machine's time
    // zone, its daylight saving time included. Fields are read by position, each
    // as far as it is numeric; a field beyond the end of the text reads as 0.
    static constexpr int64_t kLastCalendarTime = 32535215999;
    // "YYYY:MM:DD HH:MM:SS" as local time.
    static int64_t ExifDateTimeToTime(const QanZString& text);
    // The local time as "YYYY:MM:DD HH:MM:SS"; empty for an invalid time.
    static void TimeToExifDateTime(QanZString& out, int64_t time);
    // "YYYY-MM-DDTHH:MM:SS" with an optional fraction of the second and an
    // optional zone "+HH:MM", "-HH:MM" or "Z" ('/' and a blank may stand for '-'
    // and 'T'), "YYYY-MM-DD", the Exif form, or
    // "YYYYMMDD". A zoned time is the UTC instant the zone names; without a zone
    // the fields are local time.
    static int64_t XmpDateTimeToTime(const QanZString& text);
    // IPTC date "CCYYMMDD" and time "HHMMSS+HHMM" (or -HHMM) as stored, without
    // terminators. A time shorter than 11 bytes is ignored (midnight); a date
    // shorter than 8 bytes gives -1.
    static int64_t IptcDateTimeToTime(const char* date, int32_t dateLength, const char* time, int32_t timeLength);
    // The local date "CCYYMMDD" and time "HHMMSS+HHMM" with the zone's real offset
    // at that time; both outputs untouched for an invalid time.
    static void TimeToIptcDateTime(QanZString& date, QanZString& time, int64_t calendarTime);
};

// Orientation keywords of parameter files ("TOPLEFT_TO_TOPRIGHT" is 1, ...).
// The value of the first item of the key's text when it is a keyword (any case);
// the default when the section is null, the key is missing or the item is not a
// keyword (digits are not accepted).
int32_t QanZGetOrientationKey(QanZIniFileIOSection* section, const char* key, int32_t defaultValue);
// Stores the keyword of v as the key's value; -1 without a section or for a value
// outside 1..8 (nothing written), else the section's code.
int16_t QanZSetOrientationKey(QanZIniFileIOSection* section, const char* key, int32_t v);
