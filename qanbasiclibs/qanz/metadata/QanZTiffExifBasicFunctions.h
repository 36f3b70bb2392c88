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
    static float GetFLT32(const uint8_t* p, bool bigEndian);
    static void SetFLT32(uint8_t* p, float v, bool bigEndian);
    // IEEE double: the eight bytes, fully reversed for big-endian.
    static double GetFLT64(const uint8_t* p, bool bigEndian);
    static void SetFLT64(uint8_t* p, double v, bool bigEndian);

    // Bytes per element of a field type; -1 outside 1..13.
    static int32_t GetTypeSize(int32_t type);

    // 0 when the buffer holds at least 4 bytes starting "MM" 0 42 or "II" 42 0.
    static int16_t CheckTiffHeader(const QanZBufferINT8U& buffer);

    // --- APEX -----------------------------------------------------------------
    static double Log2(const double* x);
    static double Pow2(const double* x);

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
};

// Orientation keywords of parameter files ("TOPLEFT_TO_TOPRIGHT" is 1, ...).
// The value of the first item of the key's text when it is a keyword (any case);
// the default when the section is null, the key is missing or the item is not a
// keyword (digits are not accepted).
int32_t QanZGetOrientationKey(QanZIniFileIOSection* section, const char* key, int32_t defaultValue);
// Stores the keyword of v as the key's value; -1 without a section or for a value
// outside 1..8 (nothing written), else the section's code.
int16_t QanZSetOrientationKey(QanZIniFileIOSection* section, const char* key, int32_t v);
