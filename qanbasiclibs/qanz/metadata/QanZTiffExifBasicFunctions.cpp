#include "qanbasiclibs/qanz/metadata/QanZTiffExifBasicFunctions.h"

#include <bit>
#include <cmath>
#include <cstring>

#include "qanbasiclibs/qanz/core/QanZString.h"
#include "qanbasiclibs/qany/storage/QanZIniFileIO.h"

namespace {

// Composition table: row a, column b.
constexpr int8_t kCombine[8][8] = {
    {1, 2, 3, 4, 5, 6, 7, 8}, {2, 1, 4, 3, 8, 7, 6, 5}, {3, 4, 1, 2, 7, 8, 5, 6}, {4, 3, 2, 1, 6, 5, 8, 7},
    {5, 6, 7, 8, 1, 2, 3, 4}, {6, 5, 8, 7, 4, 3, 2, 1}, {7, 8, 5, 6, 3, 4, 1, 2}, {8, 7, 6, 5, 2, 1, 4, 3},
};

constexpr int32_t kRotationAngle[8] = {0, 0, 180, 180, -90, 90, 90, -90};
constexpr bool kRotationMirror[8] = {false, true, false, true, true, false, true, false};

// The 2x2 repeat cell of each Bayer pattern code, row by row.
constexpr uint8_t kCFAPattern[12][4] = {
    {0, 1, 1, 2}, {1, 0, 2, 1}, {1, 2, 0, 1}, {2, 1, 1, 0}, {3, 4, 5, 1}, {4, 3, 1, 5},
    {5, 1, 3, 4}, {1, 5, 4, 3}, {3, 5, 4, 1}, {5, 3, 1, 4}, {4, 1, 3, 5}, {1, 4, 5, 3},
};

constexpr int32_t kShortDenominators[] = {4,    5,    6,    8,    10,   13,    15,    20,    25,    30,
                                          40,   45,   50,   60,   80,   90,    100,   125,   160,   180,
                                          200,  250,  320,  350,  400,  500,   640,   750,   800,   1000,
                                          1250, 1500, 1600, 2000, 2500, 3000,  3200,  4000,  5000,  6000,
                                          6400, 8000, 10000, 12000, 12800, 16000, 20000};
constexpr int32_t kLongTenths[] = {3,  4,  5,  6,  7,  8,   10,  13,  15,  16,  20,  25,  30, 32,
                                   40, 50, 60, 80, 100, 130, 150, 200, 250, 300, 380, 470, 600};
constexpr uint32_t kStandardISO[] = {20,   25,    32,    40,    50,    64,    80,    100,   125,   160,
                                     200,  250,   320,   400,   500,   640,   800,   1000,  1250,  1600,
                                     2000, 2500,  3200,  4000,  5000,  6400,  8000,  10000, 12800, 16000,
                                     20000, 25000, 32000, 40000, 51200, 64000, 72000, 80000, 102400};
constexpr double kStandardFNumber[] = {1.0, 1.1, 1.2, 1.4, 1.6, 1.7, 1.8, 1.9, 2.0, 2.2, 2.4, 2.5, 2.8, 3.2,
                                       3.3, 3.5, 3.8, 4.0, 4.2, 4.5, 4.7, 5.0, 5.6, 6.3, 6.7, 7.1, 8.0, 9.0,
                                       9.5, 10,  11,  13,  14,  16,  18,  19,  20,  22,  26,  28,  32};

constexpr int32_t CountOf(const auto& array) { return static_cast<int32_t>(std::size(array)); }

const QanZKeyword kOrientationKeywords[] = {
    {"TOPLEFT_TO_TOPRIGHT", 1},       {"TOPRIGHT_TO_TOPLEFT", 2},   {"BOTTOMRIGHT_TO_BOTTOMLEFT", 3},
    {"BOTTOMLEFT_TO_BOTTOMRIGHT", 4}, {"TOPLEFT_TO_BOTTOMLEFT", 5}, {"TOPRIGHT_TO_BOTTOMRIGHT", 6},
    {"BOTTOMRIGHT_TO_TOPRIGHT", 7},   {"BOTTOMLEFT_TO_TOPLEFT", 8}, {nullptr, 0},
};

int32_t ClampToInt32(int64_t v)
{
    if (v > INT32_MAX)
        return INT32_MAX;
    if (v < INT32_MIN)
        return INT32_MIN;
    return static_cast<int32_t>(v);
}

} // namespace

uint16_t QanZTiffExifBasicFunctions::GetINT16U(const uint8_t* p, bool bigEndian)
{
    return bigEndian ? static_cast<uint16_t>((p[0] << 8) | p[1]) : static_cast<uint16_t>((p[1] << 8) | p[0]);
}

uint32_t QanZTiffExifBasicFunctions::GetINT32U(const uint8_t* p, bool bigEndian)
{
    if (bigEndian)
        return (static_cast<uint32_t>(p[0]) << 24) | (static_cast<uint32_t>(p[1]) << 16) |
               (static_cast<uint32_t>(p[2]) << 8) | p[3];
    return (static_cast<uint32_t>(p[3]) << 24) | (static_cast<uint32_t>(p[2]) << 16) |
           (static_cast<uint32_t>(p[1]) << 8) | p[0];
}

void QanZTiffExifBasicFunctions::SetINT16U(uint8_t* p, uint16_t v, bool bigEndian)
{
    const auto hi = static_cast<uint8_t>(v >> 8);
    const auto lo = static_cast<uint8_t>(v);
    p[0] = bigEndian ? hi : lo;
    p[1] = bigEndian ? lo : hi;
}

void QanZTiffExifBasicFunctions::SetINT32U(uint8_t* p, uint32_t v, bool bigEndian)
{
    for (int i = 0; i < 4; ++i) {
        const auto b = static_cast<uint8_t>(v >> (8 * i));
        p[bigEndian ? 3 - i : i] = b;
    }
}

float QanZTiffExifBasicFunctions::GetFLOAT(const uint8_t* p, bool bigEndian)
{
    return std::bit_cast<float>(GetINT32U(p, bigEndian));
}

void QanZTiffExifBasicFunctions::SetFLOAT(uint8_t* p, float v, bool bigEndian)
{
    SetINT32U(p, std::bit_cast<uint32_t>(v), bigEndian);
}

double QanZTiffExifBasicFunctions::GetDOUBLE(const uint8_t* p, bool bigEndian)
{
    uint64_t bits = 0;
    for (int i = 0; i < 8; ++i)
        bits |= static_cast<uint64_t>(p[bigEndian ? 7 - i : i]) << (8 * i);
    return std::bit_cast<double>(bits);
}

void QanZTiffExifBasicFunctions::SetDOUBLE(uint8_t* p, double v, bool bigEndian)
{
    const auto bits = std::bit_cast<uint64_t>(v);
    for (int i = 0; i < 8; ++i)
        p[bigEndian ? 7 - i : i] = static_cast<uint8_t>(bits >> (8 * i));
}

int32_t QanZTiffExifBasicFunctions::GetTypeSize(int32_t type)
{
    switch (type) {
    case kTypeBYTE:
    case kTypeASCII:
    case kTypeSBYTE:
    case kTypeUNDEFINED:
        return 1;
    case kTypeSHORT:
    case kTypeSSHORT:
        return 2;
    case kTypeLONG:
    case kTypeSLONG:
    case kTypeFLOAT:
    case kTypeIFD:
        return 4;
    case kTypeRATIONAL:
    case kTypeSRATIONAL:
    case kTypeDOUBLE:
        return 8;
    default:
        return -1;
    }
}

int16_t QanZTiffExifBasicFunctions::CheckTiffHeader(const QanZBufferINT8U& buffer)
{
    const uint8_t* p = buffer.GetData();
    if (!p || buffer.GetValidCount() < 4)
        return -1;
    if (p[0] == 'M' && p[1] == 'M' && p[2] == 0 && p[3] == 42)
        return 0;
    if (p[0] == 'I' && p[1] == 'I' && p[2] == 42 && p[3] == 0)
        return 0;
    return -1;
}

double QanZTiffExifBasicFunctions::Log2(const double* x)
{
    return std::log(*x) / std::log(2.0);
}

double QanZTiffExifBasicFunctions::Pow2(const double* x)
{
    return std::pow(2.0, *x);
}

bool QanZTiffExifBasicFunctions::IsValidOrientation(int32_t v)
{
    return v >= 1 && v <= 8;
}

int32_t QanZTiffExifBasicFunctions::ValidateOrientation(int32_t v, bool useDefault)
{
    if (IsValidOrientation(v))
        return v;
    return useDefault ? 1 : -1;
}

int32_t QanZTiffExifBasicFunctions::InvertOrientation(int32_t v)
{
    if (!IsValidOrientation(v))
        return -1;
    if (v == 6)
        return 8;
    if (v == 8)
        return 6;
    return v;
}

int32_t QanZTiffExifBasicFunctions::CombineOrientation(int32_t a, int32_t b)
{
    if (!IsValidOrientation(a) || !IsValidOrientation(b))
        return -1;
    return kCombine[a - 1][b - 1];
}

int32_t QanZTiffExifBasicFunctions::CombineInverseOrientation(int32_t a, int32_t b)
{
    if (!IsValidOrientation(a) || !IsValidOrientation(b))
        return -1;
    return CombineOrientation(InvertOrientation(a), b);
}

int16_t QanZTiffExifBasicFunctions::GetRotation(int32_t v, int32_t* angle, bool* mirror)
{
    if (!IsValidOrientation(v))
        return -1;
    if (angle)
        *angle = kRotationAngle[v - 1];
    if (mirror)
        *mirror = kRotationMirror[v - 1];
    return 0;
}

int32_t QanZTiffExifBasicFunctions::GetOrientationFromRotation(int32_t angle, bool mirror)
{
    switch (angle) {
    case 0:
    case 360:
    case -360:
        return mirror ? 2 : 1;
    case 90:
    case 450:
    case -270:
    case -630:
        return mirror ? 7 : 6;
    case 180:
    case 540:
    case -180:
    case -540:
        return mirror ? 4 : 3;
    case 270:
    case 630:
    case -90:
    case -450:
        return mirror ? 5 : 8;
    default:
        return -1;
    }
}

QanZRect* QanZTiffExifBasicFunctions::RotateRect(QanZRect* out, const QanZRect& src, const QanZRect& frame,
                                                 int32_t v)
{
    const int64_t x0 = frame.left, y0 = frame.top, x1 = frame.right, y1 = frame.bottom;
    const int64_t l = int64_t{src.left} - x0, t = int64_t{src.top} - y0;
    const int64_t r = int64_t{src.right} - x0, b = int64_t{src.bottom} - y0;
    int64_t o[4] = {src.left, src.top, src.right, src.bottom};
    switch (v) {
    case 2:
        o[0] = x1 - r, o[2] = x1 - l;
        break;
    case 3:
        o[0] = x1 - r, o[1] = y1 - b, o[2] = x1 - l, o[3] = y1 - t;
        break;
    case 4:
        o[1] = y1 - b, o[3] = y1 - t;
        break;
    case 5:
        o[0] = x0 + t, o[1] = y0 + l, o[2] = x0 + b, o[3] = y0 + r;
        break;
    case 6:
        o[0] = y1 - b, o[1] = y0 + l, o[2] = y1 - t, o[3] = y0 + r;
        break;
    case 7:
        o[0] = y1 - b, o[1] = x1 - r, o[2] = y1 - t, o[3] = x1 - l;
        break;
    case 8:
        o[0] = x0 + t, o[1] = x1 - r, o[2] = x0 + b, o[3] = x1 - l;
        break;
    default:
        break;
    }
    out->left = ClampToInt32(o[0]);
    out->top = ClampToInt32(o[1]);
    out->right = ClampToInt32(o[2]);
    out->bottom = ClampToInt32(o[3]);
    return out;
}

int16_t QanZTiffExifBasicFunctions::GetCFAPatternBytes(int32_t code, uint8_t out[4])
{
    if (code < 0 || code > 11)
        return -1;
    std::memcpy(out, kCFAPattern[code], 4);
    return 0;
}

int32_t QanZTiffExifBasicFunctions::FindNearestStandardValue(const int32_t* series, int32_t count, double v)
{
    if (!series || count < 1)
        return -1;
    int32_t i = 0;
    while (i < count && static_cast<double>(series[i]) < v)
        ++i;
    if (i == count)
        return count - 1;
    if (i == 0)
        return 0;
    // Products of two 32-bit entries are exact in double far beyond the series.
    const double mean = std::sqrt(static_cast<double>(series[i - 1]) * static_cast<double>(series[i]));
    return v < mean ? i - 1 : i;
}

QanZTiffExifRational* QanZTiffExifBasicFunctions::ExposureTimeToRational(QanZTiffExifRational* out, double seconds,
                                                                         const QanZTiffExifShutterSpeedTables* tables)
{
    static constexpr QanZTiffExifShutterSpeedTables kBuiltIn = {kShortDenominators, CountOf(kShortDenominators),
                                                                kLongTenths, CountOf(kLongTenths)};
    if (!tables)
        tables = &kBuiltIn;
    out->numerator = 0;
    out->denominator = 0;
    if (!(seconds > 0.0))
        return out;
    if (seconds < 0.275) {
        const int32_t i = FindNearestStandardValue(tables->shortDenominators, tables->shortCount, 1.0 / seconds);
        if (i >= 0 && tables->shortDenominators[i] > 0) {
            out->numerator = 1;
            out->denominator = static_cast<uint32_t>(tables->shortDenominators[i]);
        }
        return out;
    }
    if (seconds > 61.0) {
        // Whole seconds, halves up; times beyond the 32-bit range saturate.
        const double tenths = std::floor(10.0 * seconds);
        const double n = tenths >= 42949672950.0 ? 4294967295.0 : std::floor((tenths + 5.0) / 10.0);
        out->numerator = static_cast<uint32_t>(n);
        out->denominator = 1;
        return out;
    }
    const int32_t i = FindNearestStandardValue(tables->longTenths, tables->longCount, 10.0 * seconds);
    if (i < 0 || tables->longTenths[i] <= 0)
        return out;
    const auto c = static_cast<uint32_t>(tables->longTenths[i]);
    if (c % 10 != 0) {
        out->numerator = c;
        out->denominator = 10;
    } else {
        out->numerator = c / 10;
        out->denominator = 1;
    }
    return out;
}

void QanZTiffExifBasicFunctions::MakeStandardISOTable(QanZBuffer<uint32_t>* buffer)
{
    if (!buffer)
        return;
    uint32_t* data = buffer->Alloc(CountOf(kStandardISO), true);
    if (data)
        std::memcpy(data, kStandardISO, sizeof(kStandardISO));
}

void QanZTiffExifBasicFunctions::MakeStandardFNumberTable(QanZBuffer<double>* buffer)
{
    if (!buffer)
        return;
    double* data = buffer->Alloc(CountOf(kStandardFNumber), true);
    if (data)
        std::memcpy(data, kStandardFNumber, sizeof(kStandardFNumber));
}

int32_t QanZGetOrientationKey(QanZIniFileIOSection* section, const char* key, int32_t defaultValue)
{
    if (!section || !key)
        return defaultValue;
    int32_t value = 0;
    if (section->GetKeywordArray(key, &value, kOrientationKeywords, 1) != 1)
        return defaultValue;
    return value;
}

int16_t QanZSetOrientationKey(QanZIniFileIOSection* section, const char* key, int32_t v)
{
    if (!section || !key || !QanZTiffExifBasicFunctions::IsValidOrientation(v))
        return -1;
    return section->SetValue(key, kOrientationKeywords[v - 1].m_Name, -1, true, QanZString::kCodePageDefault);
}
