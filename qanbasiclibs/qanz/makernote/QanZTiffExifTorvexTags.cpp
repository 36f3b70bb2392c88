// Accessors of single maker-note tags. Each looks its tag up afresh, fetches the
// values with the getter of the expected TIFF type and converts them; a tag of
// another type counts as absent. Three conventions: strict (-1, outputs as they
// were unless a default is named), defaulting (0 with the default) and
// pass-through (the failing step's own code).
#include "qanbasiclibs/qanz/makernote/QanZTiffExifTorvex.h"

namespace {

// ISO speeds of the step index: 1/3 EV steps from 0, 1/2 EV steps from 256.
constexpr int32_t kIsoThirds[49] = {25,     32,     40,     50,     64,     80,      100,     125,    160,    200,
                                    250,    320,    400,    500,    640,    800,     1000,    1250,   1600,   2000,
                                    2500,   3200,   4000,   5000,   6400,   8000,    10000,   12800,  16000,  20000,
                                    25600,  32000,  40000,  51200,  64000,  80000,   102400,  128000, 160000, 204800,
                                    256000, 320000, 409600, 512000, 640000, 819200, 1024000, 1280000, 1638400};
constexpr int32_t kIsoHalves[33] = {25,     35,     50,     70,     100,    140,    200,    280,    400,
                                    560,    800,    1100,   1600,   2200,   3200,   4500,   6400,   9000,
                                    12800,  18000,  25600,  36000,  51200,  72000,  102400, 144000, 204800,
                                    288000, 409600, 576000, 819200, 1152000, 1638400};

// Temperatures are stored as 53190 - kelvin.
constexpr int32_t kMaxTemperatureCode = 53190;

// Scale of tag 133, codes 1 to 12 (code 0: no value).
constexpr double kScale133[13] = {0.0, 0.3, 0.5, 0.7, 1.0, 1.3, 1.5, 1.7, 2.0, 2.3, 2.5, 2.7, 3.0};

template <class T>
int32_t Count(const QanZBuffer<T>& b)
{
    return b.GetData() ? b.GetValidCount() : 0;
}

} // namespace

// --- 8-bit and 16-bit fields --------------------------------------------------------------

int16_t QanZTiffExifTorvex::GetModelID(int32_t* id)
{
    QanZBuffer<uint32_t> v;
    if (!id || FetchLongs(5, v) != 0 || Count(v) < 1)
        return -1;
    *id = static_cast<int32_t>(v.GetData()[0]);
    return 0;
}

int16_t QanZTiffExifTorvex::GetImageMakeYMD(int32_t* year, int32_t* month, int32_t* day)
{
    if (!year || !month || !day)
        return -1;
    QanZBufferINT8U v;
    if (FetchBytes(6, kTypeUNDEFINED, v) != 0 || Count(v) < 4)
        return -1;
    const uint8_t* b = v.GetData();
    *year = b[0] * 256 + b[1];
    *month = b[2];
    *day = b[3];
    return 0;
}

int16_t QanZTiffExifTorvex::GetImageMakeHMS(int32_t* hour, int32_t* minute, int32_t* second)
{
    if (!hour || !minute || !second)
        return -1;
    QanZBufferINT8U v;
    if (FetchBytes(7, kTypeUNDEFINED, v) != 0 || Count(v) < 3)
        return -1;
    *hour = v.GetData()[0];
    *minute = v.GetData()[1];
    *second = v.GetData()[2];
    return 0;
}

int16_t QanZTiffExifTorvex::GetShortValue(uint16_t id, uint16_t* value)
{
    QanZBuffer<uint16_t> v;
    if (!value || FetchShorts(id, v) != 0 || Count(v) < 1)
        return -1;
    *value = v.GetData()[0];
    return 0;
}

int16_t QanZTiffExifTorvex::GetShortOrAbsent(uint16_t id, int32_t* value)
{
    if (!value)
        return -1;
    uint16_t v = 0;
    const int16_t code = GetShortValue(id, &v);
    *value = code == 0 ? v : -1;
    return code;
}

int16_t QanZTiffExifTorvex::GetImageQuality(int32_t* quality)
{
    if (!quality)
        return -1;
    GetShortOrAbsent(8, quality); // a missing tag leaves -1 and still succeeds
    return 0;
}

int16_t QanZTiffExifTorvex::GetImageResolution(uint16_t* value0, uint16_t* value1)
{
    QanZBuffer<uint16_t> v;
    if (!value0 || !value1 || FetchShorts(9, v) != 0 || Count(v) < 1)
        return -1;
    *value0 = v.GetData()[0];
    *value1 = Count(v) >= 2 ? v.GetData()[1] : 0xFFFF;
    return 0;
}

int16_t QanZTiffExifTorvex::GetTakeModeKind(int32_t* value0, int32_t* value1)
{
    if (!value0 || !value1)
        return -1;
    *value0 = -1;
    *value1 = -1;
    QanZBuffer<uint16_t> v;
    if (FetchShorts(11, v) == 0 && Count(v) >= 1) {
        *value0 = v.GetData()[0];
        if (Count(v) >= 2)
            *value1 = v.GetData()[1];
    }
    return 0;
}

int16_t QanZTiffExifTorvex::GetStrobeSetting(int32_t* mode)
{
    if (!mode)
        return -1;
    uint16_t v = 0;
    *mode = GetShortValue(12, &v) == 0 ? (v & 0xFF) : -1;
    return 0;
}

int16_t QanZTiffExifTorvex::GetAFSetting(int32_t* mode)
{
    if (!mode)
        return -1;
    GetShortOrAbsent(13, mode); // a missing tag leaves -1 and still succeeds
    return 0;
}

int16_t QanZTiffExifTorvex::GetAFArea(uint16_t* point, uint16_t* second, int32_t* count)
{
    if (!point || (second == nullptr) != (count == nullptr))
        return -1;
    QanZBuffer<uint16_t> v;
    const int32_t n = FetchShorts(14, v) == 0 ? Count(v) : 0;
    if (!second) {
        if (n < 1) {
            *point = 0;
            return -1;
        }
        *point = v.GetData()[0];
        return 0;
    }
    if (n < 2) {
        *point = 0;
        *second = 0;
        *count = 0;
        return -1;
    }
    *point = v.GetData()[0];
    *second = v.GetData()[1];
    *count = n;
    return 0;
}

int16_t QanZTiffExifTorvex::GetMakerNoteExposureTime(double* seconds)
{
    QanZBuffer<uint32_t> v;
    if (!seconds || FetchLongs(18, v) != 0 || Count(v) < 1)
        return -1;
    *seconds = v.GetData()[0] / 100000.0;
    return 0;
}

int16_t QanZTiffExifTorvex::GetFNumber(uint16_t* fNumberTimes10)
{
    return GetShortValue(19, fNumberTimes10);
}

int16_t QanZTiffExifTorvex::GetISOSpeedIndex(int16_t* index)
{
    if (!index)
        return -1;
    uint16_t v = 0;
    *index = GetShortValue(20, &v) == 0 ? static_cast<int16_t>(v) : -1;
    return 0;
}

int16_t QanZTiffExifTorvex::GetMakerNoteISOSpeed(int32_t* iso)
{
    int16_t index = -1;
    GetISOSpeedIndex(&index);
    const int32_t i = static_cast<uint16_t>(index);
    int32_t value = 0;
    if (i <= 48)
        value = kIsoThirds[i];
    else if (i >= 256 && i <= 288)
        value = kIsoHalves[i - 256];
    else
        return -10002;
    if (iso)
        *iso = value;
    return 0;
}

int16_t QanZTiffExifTorvex::GetExposureBiasValue(int16_t* value)
{
    if (!value)
        return -1;
    QanZBuffer<uint16_t> u;
    if (FetchShorts(22, u) == 0 && Count(u) >= 1) {
        *value = static_cast<int16_t>(u.GetData()[0]);
        return 0;
    }
    QanZBuffer<int16_t> s;
    if (FetchSShorts(22, s) == 0 && Count(s) >= 1) {
        *value = s.GetData()[0];
        return 0;
    }
    return -1;
}

int16_t QanZTiffExifTorvex::GetMeteringMode(int32_t* mode)
{
    uint16_t v = 0;
    if (!mode || GetShortValue(23, &v) != 0)
        return -1;
    *mode = v;
    return 0;
}

int16_t QanZTiffExifTorvex::GetUserSetLight(int32_t* mode)
{
    if (!mode)
        return -1;
    GetShortOrAbsent(25, mode); // a missing tag leaves -1 and still succeeds
    return 0;
}

int16_t QanZTiffExifTorvex::GetFocalLength(double* millimetres)
{
    QanZBuffer<uint32_t> v;
    if (!millimetres || FetchLongs(29, v) != 0 || Count(v) < 1)
        return -1;
    *millimetres = v.GetData()[0] / 100.0;
    return 0;
}

int16_t QanZTiffExifTorvex::GetSaturation(int32_t* value)
{
    return GetShortOrAbsent(31, value);
}

int16_t QanZTiffExifTorvex::GetContrast(int32_t* value)
{
    return GetShortOrAbsent(32, value);
}

int16_t QanZTiffExifTorvex::GetSharpness(int32_t* value)
{
    return GetShortOrAbsent(33, value);
}

int16_t QanZTiffExifTorvex::GetWorldTimeSelector(uint16_t* value) { return GetShortValue(34, value); }
int16_t QanZTiffExifTorvex::GetWorldTimePlace1(uint16_t* value) { return GetShortValue(35, value); }
int16_t QanZTiffExifTorvex::GetWorldTimePlace2(uint16_t* value) { return GetShortValue(36, value); }
int16_t QanZTiffExifTorvex::GetWorldTimeFlag1(uint16_t* value) { return GetShortValue(37, value); }
int16_t QanZTiffExifTorvex::GetWorldTimeFlag2(uint16_t* value) { return GetShortValue(38, value); }

int16_t QanZTiffExifTorvex::GetFirmwareVersion(uint8_t* v0, uint8_t* v1, uint8_t* v2, uint8_t* v3)
{
    if (!v0 || !v1 || !v2 || !v3)
        return -1;
    QanZBufferINT8U v;
    if (FetchBytes(39, kTypeUNDEFINED, v) != 0 || Count(v) < 4)
        return -1;
    const uint8_t* b = v.GetData();
    *v0 = static_cast<uint8_t>(~b[0]);
    *v1 = static_cast<uint8_t>(~b[1]);
    *v2 = static_cast<uint8_t>(~b[2]);
    *v3 = static_cast<uint8_t>(~b[3]);
    return 0;
}

bool QanZTiffExifTorvex::IsFirmwareVersionAtLeast(uint8_t a, uint8_t b, uint8_t c, uint8_t d)
{
    uint8_t v[4];
    if (GetFirmwareVersion(&v[0], &v[1], &v[2], &v[3]) != 0)
        return false;
    return v[0] >= a && v[1] >= b && v[2] >= c && v[3] >= d;
}

int16_t QanZTiffExifTorvex::GetExposureSetting(int32_t* mode, int32_t* program, int32_t* step)
{
    if (!mode || !program || !step)
        return -1;
    *mode = *program = *step = -1;
    QanZBufferINT8U v;
    if (FetchBytes(51, kTypeBYTE, v) == 0 && Count(v) >= 3) {
        *mode = v.GetData()[0];
        *program = v.GetData()[1];
        *step = v.GetData()[2];
    }
    return 0;
}

int16_t QanZTiffExifTorvex::GetDriveSetting(int32_t* continuous, int32_t* selfTimer, int32_t* remote,
                                            int32_t* multiple)
{
    if (!continuous || !selfTimer || !remote || !multiple)
        return -1;
    *continuous = *selfTimer = *remote = *multiple = -1;
    QanZBufferINT8U v;
    if (FetchBytes(52, kTypeBYTE, v) == 0 && Count(v) >= 4) {
        *continuous = v.GetData()[0];
        *selfTimer = v.GetData()[1];
        *remote = v.GetData()[2];
        *multiple = v.GetData()[3];
    }
    return 0;
}

int16_t QanZTiffExifTorvex::GetSensorSize(uint16_t* value0, uint16_t* value1)
{
    QanZBuffer<uint16_t> v;
    if (!value0 || !value1 || FetchShorts(53, v) != 0 || Count(v) < 2)
        return -1;
    *value0 = v.GetData()[0];
    *value1 = v.GetData()[1];
    return 0;
}

int16_t QanZTiffExifTorvex::GetRawValidImageTopLeft(uint16_t* x, uint16_t* y)
{
    QanZBuffer<uint16_t> v;
    if (!x || !y || FetchShorts(56, v) != 0 || Count(v) < 2)
        return -1;
    *x = v.GetData()[0];
    *y = v.GetData()[1];
    return 0;
}

int16_t QanZTiffExifTorvex::GetRawValidImageXYSize(uint16_t* width, uint16_t* height)
{
    QanZBuffer<uint16_t> v;
    if (!width || !height || FetchShorts(57, v) != 0 || Count(v) < 2)
        return -1;
    *width = v.GetData()[0];
    *height = v.GetData()[1];
    return 0;
}

int16_t QanZTiffExifTorvex::GetEmbeddingImagePadding(QanZBufferINT8U* out)
{
    if (!out)
        return -1;
    QanZBufferINT8U bytes;
    if (FetchBytes(62, kTypeBYTE, bytes) == 0 && Count(bytes) >= 4) {
        *out = bytes;
        return 0;
    }
    QanZBuffer<uint16_t> shorts;
    if (FetchShorts(62, shorts) == 0 && Count(shorts) >= 4) {
        const int32_t n = Count(shorts);
        if (!out->Alloc(n, true))
            return -1;
        for (int32_t i = 0; i < n; ++i)
            out->GetData()[i] = static_cast<uint8_t>(shorts.GetData()[i]);
        return 0;
    }
    return -1;
}

int16_t QanZTiffExifTorvex::GetStrobeCorrection(double* ev, int8_t* manual)
{
    if (!ev || !manual)
        return -1;
    QanZTiffExifTag tag;
    if (GetMakerNoteTag(&tag, 77) != 0)
        return -1;
    QanZBuffer<int32_t> slong;
    if (tag.GetSLONG(slong) == 0 && Count(slong) >= 1) {
        *ev = slong.GetData()[0] / 256.0;
        *manual = static_cast<int8_t>(-128);
        return 0;
    }
    QanZBuffer<int8_t> sbyte;
    if (tag.GetSBYTE(sbyte) == 0 && Count(sbyte) >= 2) {
        *ev = sbyte.GetData()[0] / 6.0;
        *manual = sbyte.GetData()[1];
        return 0;
    }
    return -1;
}

int16_t QanZTiffExifTorvex::GetCompletionPortrait(int32_t* code, bool strict)
{
    if (!code)
        return -1;
    uint16_t v = 0;
    if (GetShortValue(79, &v) == 0) {
        if (v <= 17 || (v >= 0x8000 && v <= 0x8002)) {
            *code = v;
            return 0;
        }
        *code = -1;
    }
    if (strict)
        return -1;
    *code = 0;
    return 0;
}

int16_t QanZTiffExifTorvex::GetSettingColorTemp(uint16_t* kelvin)
{
    uint16_t v = 0;
    // A stored v stands for 53190 - v kelvin; above 53190 there is no temperature.
    if (!kelvin || GetShortValue(80, &v) != 0 || v > kMaxTemperatureCode)
        return -1;
    *kelvin = v == 0 ? 0 : static_cast<uint16_t>(static_cast<uint16_t>(~v) - 12345);
    return 0;
}

int16_t QanZTiffExifTorvex::GetWBShift(double* value)
{
    uint16_t v = 0;
    if (!value || GetShortValue(81, &v) != 0)
        return -1;
    *value = static_cast<double>(v) - 100.0;
    return 0;
}

int16_t QanZTiffExifTorvex::GetCCShift(double* value)
{
    QanZBufferINT8U v;
    if (!value || FetchBytes(82, kTypeUNDEFINED, v) != 0 || Count(v) < 4)
        return -1;
    *value = static_cast<int32_t>(GetINT32U(v.GetData(), true)) / 10000.0;
    return 0;
}

int16_t QanZTiffExifTorvex::GetWBTarget(uint16_t id, double* temperature, double* offset)
{
    QanZBufferINT8U v;
    if (!temperature || !offset || FetchBytes(id, kTypeUNDEFINED, v) != 0 || Count(v) < 4)
        return -1;
    const int32_t code = GetINT16U(v.GetData(), true);
    if (code > kMaxTemperatureCode)
        return -1;
    *temperature = static_cast<double>((65535 - code) - 12345);
    *offset = static_cast<int16_t>(GetINT16U(v.GetData() + 2, true)) / 10000.0;
    return 0;
}

int16_t QanZTiffExifTorvex::GetWBTargetFine(double* t, double* o) { return GetWBTarget(83, t, o); }
int16_t QanZTiffExifTorvex::GetWBTargetShady(double* t, double* o) { return GetWBTarget(84, t, o); }
int16_t QanZTiffExifTorvex::GetWBTargetCloudy(double* t, double* o) { return GetWBTarget(85, t, o); }
int16_t QanZTiffExifTorvex::GetWBTargetTungsten(double* t, double* o) { return GetWBTarget(86, t, o); }
int16_t QanZTiffExifTorvex::GetWBTargetFluorescentDayLight(double* t, double* o) { return GetWBTarget(87, t, o); }
int16_t QanZTiffExifTorvex::GetWBTargetFluorescentDayTimeWhite(double* t, double* o)
{
    return GetWBTarget(88, t, o);
}
int16_t QanZTiffExifTorvex::GetWBTargetFluorescentWhite(double* t, double* o) { return GetWBTarget(89, t, o); }
int16_t QanZTiffExifTorvex::GetWBTargetFlash(double* t, double* o) { return GetWBTarget(90, t, o); }

int16_t QanZTiffExifTorvex::GetSoftwareImageQualityMode(int32_t* value)
{
    QanZBufferINT8U v;
    if (FetchBytes(91, kTypeUNDEFINED, v) != 0 || Count(v) < 2)
        return -1;
    if (value)
        *value = U16(v.GetData());
    return 0;
}

int16_t QanZTiffExifTorvex::GetVibrationInfo(QanZBufferINT8U* out)
{
    QanZBufferINT8U v;
    if (!out || FetchBytes(92, kTypeBYTE, v) != 0 || Count(v) < 2)
        return -1;
    *out = v;
    return 0;
}

int16_t QanZTiffExifTorvex::GetCameraHue(int32_t* value)
{
    uint16_t v = 0;
    if (!value || GetShortValue(103, &v) != 0)
        return -1;
    *value = v;
    return 0;
}

int16_t QanZTiffExifTorvex::GetDRangeExpansion(int32_t* value0, int32_t* value1)
{
    QanZBufferINT8U v;
    if (!value0 || !value1 || FetchBytes(105, kTypeUNDEFINED, v) != 0 || Count(v) < 1)
        return -1;
    *value0 = v.GetData()[0];
    *value1 = Count(v) >= 2 ? v.GetData()[1] : -1;
    return 0;
}

int16_t QanZTiffExifTorvex::GetMovieBlurCorrect(int8_t* value0, int8_t* value1)
{
    if (!value0 || !value1)
        return -1;
    QanZBufferINT8U v;
    if (FetchBytes(106, kTypeUNDEFINED, v) != 0 || Count(v) < 2)
        return -1;
    *value0 = static_cast<int8_t>(v.GetData()[0]);
    *value1 = static_cast<int8_t>(v.GetData()[1]);
    return 0;
}

int16_t QanZTiffExifTorvex::GetWorldTimeInfo(int32_t* flags, uint8_t* place1, uint8_t* place2)
{
    if (!flags || !place1 || !place2)
        return -1;
    QanZBufferINT8U v;
    if (FetchBytes(107, kTypeBYTE, v) != 0 || Count(v) < 4) {
        *flags = -1;
        return -1;
    }
    *flags = v.GetData()[0];
    *place1 = v.GetData()[2];
    *place2 = v.GetData()[3];
    return 0;
}

int16_t QanZTiffExifTorvex::GetSignedPair(uint16_t id, int16_t* value, int16_t* table)
{
    if (!value || !table)
        return -1;
    QanZBuffer<int16_t> v;
    if (FetchSShorts(id, v) != 0 || Count(v) < 2) {
        *value = 0;
        return -1;
    }
    *value = v.GetData()[0];
    *table = v.GetData()[1];
    return 0;
}

int16_t QanZTiffExifTorvex::GetKey(int16_t* value, int16_t* table) { return GetSignedPair(108, value, table); }
int16_t QanZTiffExifTorvex::GetContrastHilightCorrect(int16_t* value, int16_t* table)
{
    return GetSignedPair(109, value, table);
}
int16_t QanZTiffExifTorvex::GetContrastShadowCorrect(int16_t* value, int16_t* table)
{
    return GetSignedPair(110, value, table);
}

int16_t QanZTiffExifTorvex::GetContrastEnhanceSetting(uint8_t* value)
{
    QanZBufferINT8U v;
    if (!value || FetchBytes(111, kTypeBYTE, v) != 0 || Count(v) < 1)
        return -1;
    *value = v.GetData()[0];
    return 0;
}

int16_t QanZTiffExifTorvex::GetSuperSharpness(int32_t* value0, int32_t* value1)
{
    QanZBufferINT8U v;
    if (!value0 || FetchBytes(112, kTypeBYTE, v) != 0 || Count(v) < 1)
        return -1;
    *value0 = v.GetData()[0];
    if (value1)
        *value1 = Count(v) >= 2 ? v.GetData()[1] : -1;
    return 0;
}

int16_t QanZTiffExifTorvex::GetHighsensNR(int32_t* value0, uint8_t* value1)
{
    QanZBufferINT8U v;
    if (!value0 || FetchBytes(113, kTypeBYTE, v) != 0 || Count(v) < 1)
        return -1;
    *value0 = v.GetData()[0];
    if (value1 && Count(v) >= 2)
        *value1 = v.GetData()[1];
    return 0;
}

int16_t QanZTiffExifTorvex::GetFilterEffect(int32_t* value)
{
    uint16_t v = 0;
    if (!value || GetShortValue(115, &v) != 0)
        return -1;
    *value = v;
    return 0;
}

int16_t QanZTiffExifTorvex::GetSmartEffectSetting(int32_t* value0, int8_t* value1)
{
    QanZBufferINT8U v;
    if (!value0 || !value1 || FetchBytes(145, kTypeBYTE, v) != 0 || Count(v) < 2)
        return -1;
    *value0 = v.GetData()[0];
    *value1 = static_cast<int8_t>(v.GetData()[1]);
    return 0;
}

int16_t QanZTiffExifTorvex::GetSetting147(int32_t* value)
{
    QanZBufferINT8U v;
    if (!value || FetchBytes(147, kTypeBYTE, v) != 0 || Count(v) < 1)
        return -1;
    *value = v.GetData()[0];
    return 0;
}

int16_t QanZTiffExifTorvex::GetSetting157(uint16_t* value)
{
    QanZBuffer<uint16_t> v;
    if (!value || FetchShorts(157, v) != 0 || Count(v) != 1)
        return -1;
    *value = v.GetData()[0];
    return 0;
}

int16_t QanZTiffExifTorvex::GetBodyBlurCorrect(int32_t* value0, int32_t* value1)
{
    if (!value0 || !value1)
        return -1;
    *value0 = -1;
    *value1 = -1;
    QanZBufferINT8U v;
    const int16_t code = FetchBytes(505, kTypeBYTE, v);
    if (code != 0)
        return code;
    if (Count(v) >= 2) {
        *value0 = v.GetData()[0];
        *value1 = v.GetData()[1];
    }
    return 0;
}

int16_t QanZTiffExifTorvex::GetOBCorrect(uint16_t record[4])
{
    if (!record)
        return -1;
    QanZBuffer<uint16_t> v;
    if (FetchShorts(512, v) != 0 || Count(v) < 4) {
        for (int32_t i = 0; i < 4; ++i)
            record[i] = 0;
        return -1;
    }
    for (int32_t i = 0; i < 4; ++i)
        record[i] = v.GetData()[i];
    return 0;
}

int16_t QanZTiffExifTorvex::GetWBLevels(uint16_t id, double* red, double* blue, double* green)
{
    if (!red || !blue || !green)
        return -1;
    QanZBuffer<uint16_t> v;
    // Levels without green would give infinite gains: they count as missing.
    if (FetchShorts(id, v) != 0 || Count(v) < 4 || (v.GetData()[1] == 0 && v.GetData()[2] == 0)) {
        *red = *blue = *green = 1.0;
        return -1;
    }
    const uint16_t* e = v.GetData();
    const double g = (static_cast<double>(e[1]) + e[2]) / 16384.0;
    *green = g;
    *red = (e[0] / 8192.0) / g;
    *blue = (e[3] / 8192.0) / g;
    return 0;
}

int16_t QanZTiffExifTorvex::GetPresetLevels(uint16_t id, double* red, double* blue, double* green)
{
    GetWBLevels(id, red, blue, green);
    return red && blue && green ? 0 : -1;
}

int16_t QanZTiffExifTorvex::GetWBGain(double* red, double* blue, double* green)
{
    return GetWBLevels(513, red, blue, green);
}

int16_t QanZTiffExifTorvex::GetColorMatrix(double matrix[9])
{
    if (!matrix)
        return -1;
    int32_t space = 0;
    if (GetMakerNoteTagInt(&space, 0, 55) != 0 || (space != 0 && space != 1))
        return -1;
    QanZTiffExifTag tag;
    const int16_t code = GetMakerNoteTag(&tag, space == 0 ? 515 : 516);
    if (code != 0)
        return code;
    QanZBuffer<int16_t> v;
    // A matrix tag of another type or shorter than nine values gives nothing.
    if (tag.GetSSHORT(v) != 0 || Count(v) < 9)
        return -1;
    for (int32_t r = 0; r < 3; ++r)
        for (int32_t c = 0; c < 3; ++c)
            matrix[3 * r + c] = v.GetData()[3 * (2 - c) + (2 - r)] / 8192.0;
    return 0;
}

int16_t QanZTiffExifTorvex::GetRecord519(QanZBufferINT8U* out)
{
    if (!out)
        return -1;
    QanZBufferINT8U v;
    if (FetchBytes(519, kTypeUNDEFINED, v) != 0)
        return -1;
    const int32_t n = Count(v);
    if (n != 67 && n != 90 && n != 91)
        return -1;
    *out = v;
    return 0;
}

int16_t QanZTiffExifTorvex::GetWBFine(double* r, double* b, double* g)
{
    return GetPresetLevels(525, r, b, g);
}
int16_t QanZTiffExifTorvex::GetWBShady(double* r, double* b, double* g)
{
    return GetPresetLevels(526, r, b, g);
}
int16_t QanZTiffExifTorvex::GetWBCloudy(double* r, double* b, double* g)
{
    return GetPresetLevels(527, r, b, g);
}
int16_t QanZTiffExifTorvex::GetWBTungsten(double* r, double* b, double* g)
{
    return GetPresetLevels(528, r, b, g);
}
int16_t QanZTiffExifTorvex::GetWBFluorescentDayLight(double* r, double* b, double* g)
{
    return GetPresetLevels(529, r, b, g);
}
int16_t QanZTiffExifTorvex::GetWBFluorescentDayTimeWhite(double* r, double* b, double* g)
{
    return GetPresetLevels(530, r, b, g);
}
int16_t QanZTiffExifTorvex::GetWBFluorescentWhite(double* r, double* b, double* g)
{
    return GetPresetLevels(531, r, b, g);
}
int16_t QanZTiffExifTorvex::GetWBFlash(double* r, double* b, double* g)
{
    return GetPresetLevels(532, r, b, g);
}

int16_t QanZTiffExifTorvex::GetToneCurveTable(uint8_t table[4096])
{
    QanZBufferINT8U v;
    if (!table || FetchBytes(1026, kTypeBYTE, v) != 0 || Count(v) < 4096)
        return -1;
    for (int32_t i = 0; i < 4096; ++i)
        table[i] = v.GetData()[i];
    return 0;
}

// --- Further accessors --------------------------------------------------------------------

int16_t QanZTiffExifTorvex::GetMakerNoteVersion(uint8_t version[4])
{
    if (!version)
        return -1;
    QanZBufferINT8U v;
    if (FetchBytes(0, kTypeBYTE, v) != 0 || Count(v) < 4)
        return -1;
    for (int32_t i = 0; i < 4; ++i)
        version[i] = v.GetData()[i];
    return 0;
}

bool QanZTiffExifTorvex::IsMakerNoteVersionAtLeast(uint8_t a, uint8_t b, uint8_t c, uint8_t d)
{
    uint8_t v[4];
    return GetMakerNoteVersion(v) == 0 && v[0] >= a && v[1] >= b && v[2] >= c && v[3] >= d;
}

int16_t QanZTiffExifTorvex::GetSetting73(int32_t* value)
{
    if (!value)
        return -1;
    QanZBuffer<uint16_t> v;
    const int16_t code = FetchShorts(73, v);
    if (code != 0)
        return code;
    if (Count(v) < 1)
        return -1;
    *value = v.GetData()[0];
    return 0;
}

int16_t QanZTiffExifTorvex::GetTuneColor(int32_t* value)
{
    uint16_t v = 0;
    if (!value || GetShortValue(116, &v) != 0)
        return -1;
    *value = v;
    return 0;
}

int16_t QanZTiffExifTorvex::GetShadowCorrect(int32_t* mode, int32_t* strength)
{
    if (!mode || !strength)
        return -1;
    QanZBufferINT8U v;
    if (FetchBytes(121, kTypeBYTE, v) != 0 || Count(v) < 1) {
        *mode = *strength = -1;
        return -1;
    }
    *mode = v.GetData()[0];
    *strength = Count(v) >= 2 ? v.GetData()[1] : -1;
    return 0;
}

int16_t QanZTiffExifTorvex::GetCrossProcess(int32_t* value)
{
    if (!value)
        return -1;
    QanZBufferINT8U v;
    if (FetchBytes(123, kTypeBYTE, v) != 0 || Count(v) < 1) {
        *value = -1;
        return -1;
    }
    *value = v.GetData()[0];
    return 0;
}

int32_t QanZTiffExifTorvex::DecodeCorrectionStrength(uint8_t b)
{
    if (!(b & 1))
        return 0;
    if (b & 2)
        return 2;
    static const int32_t kLevels[4] = {1, 3, 4, 5};
    return kLevels[(b >> 2) & 3];
}

int16_t QanZTiffExifTorvex::GetLensCorrectionSettings(int32_t* value0, int32_t* value1, int32_t* strength2,
                                                      int32_t* strength3, int32_t* nibble3)
{
    QanZBufferINT8U v;
    if (FetchBytes(125, kTypeBYTE, v) != 0 || Count(v) < 3) {
        for (int32_t* out : {value0, value1, strength2, strength3, nibble3})
            if (out)
                *out = -1;
        return -1;
    }
    const uint8_t* b = v.GetData();
    if (value0)
        *value0 = b[0];
    if (value1)
        *value1 = b[1];
    if (strength2)
        *strength2 = DecodeCorrectionStrength(b[2]);
    if (Count(v) >= 4) {
        if (strength3)
            *strength3 = DecodeCorrectionStrength(b[3]);
        if (nibble3) {
            const int32_t high = b[3] >> 4;
            *nibble3 = high == 1 ? 1 : (high == 0 ? 0 : -1);
        }
    }
    return 0;
}

int16_t QanZTiffExifTorvex::GetWhiteLevel(int32_t* level)
{
    QanZBuffer<uint32_t> v;
    if (!level || FetchLongs(126, v) != 0 || Count(v) < 1)
        return -1;
    *level = static_cast<int32_t>(v.GetData()[0]);
    return 0;
}

int16_t QanZTiffExifTorvex::GetToningBleach(int32_t* value0, int32_t* value1)
{
    if (!value0 || !value1)
        return -1;
    *value0 = -1;
    *value1 = 0;
    QanZBuffer<uint16_t> v;
    if (FetchShorts(127, v) != 0 || Count(v) < 1)
        return -1;
    *value0 = v.GetData()[0];
    if (Count(v) >= 2)
        *value1 = v.GetData()[1];
    return 0;
}

int16_t QanZTiffExifTorvex::GetSetting133(int32_t* value0, int32_t* value1, double* scale)
{
    QanZBufferINT8U v;
    if (!value0 || !value1 || !scale || FetchBytes(133, kTypeBYTE, v) != 0 || Count(v) < 4)
        return -1;
    const uint8_t* b = v.GetData();
    *value0 = b[0];
    *value1 = b[1];
    // A code beyond the twelve steps has no value: treated like code 0.
    *scale = b[2] >= 1 && b[2] <= 12 ? kScale133[b[2]] : -1.0;
    return 0;
}

int16_t QanZTiffExifTorvex::GetSetting136(uint8_t* record)
{
    QanZBufferINT8U v;
    if (!record || FetchBytes(136, kTypeBYTE, v) != 0 || Count(v) < 1)
        return -1;
    record[0] = v.GetData()[0];
    return 0;
}

int16_t QanZTiffExifTorvex::GetRecordingLevel(uint8_t* level, int8_t* microphone)
{
    QanZBufferINT8U v;
    if (!level || !microphone || FetchBytes(140, kTypeBYTE, v) != 0 || Count(v) < 2)
        return -1;
    *level = v.GetData()[0];
    *microphone = static_cast<int8_t>(v.GetData()[1]);
    return 0;
}

int16_t QanZTiffExifTorvex::GetWindNoiseReduction(uint8_t* value)
{
    QanZBufferINT8U v;
    if (!value || FetchBytes(141, kTypeBYTE, v) != 0 || Count(v) < 1)
        return -1;
    *value = v.GetData()[0];
    return 0;
}

int16_t QanZTiffExifTorvex::GetRecord142(QanZBufferINT8U* out)
{
    QanZBufferINT8U v;
    if (!out || FetchBytes(142, kTypeBYTE, v) != 0 || Count(v) < 4)
        return -1;
    *out = v;
    return 0;
}

int16_t QanZTiffExifTorvex::GetSetting149(int32_t* value0, int32_t* value1)
{
    QanZBuffer<int8_t> v;
    if (FetchSBytes(149, v) != 0 || Count(v) < 2)
        return -1;
    const uint8_t b0 = static_cast<uint8_t>(v.GetData()[0]);
    const uint8_t b1 = static_cast<uint8_t>(v.GetData()[1]);
    if (value0) {
        if (b0 != 0 && b0 != 1 && b0 != 255)
            return -1;
        *value0 = b0;
    }
    if (value1) {
        if (b1 > 2)
            return -1;
        *value1 = b1;
    }
    return 0;
}

int16_t QanZTiffExifTorvex::GetSetting150(int32_t* value0, int32_t* value1)
{
    QanZBuffer<int8_t> v;
    if (FetchSBytes(150, v) != 0 || Count(v) < 2)
        return -1;
    const uint8_t b0 = static_cast<uint8_t>(v.GetData()[0]);
    const uint8_t b1 = static_cast<uint8_t>(v.GetData()[1]);
    if (value0) {
        if (b0 != 0 && b0 != 1 && b0 != 255)
            return -1;
        *value0 = b0;
    }
    if (value1) {
        if (b1 > 4 && b1 < 252)
            return -1;
        *value1 = b1;
    }
    return 0;
}

int16_t QanZTiffExifTorvex::GetSetting151(int32_t* value)
{
    if (!value)
        return -1;
    QanZBufferINT8U v;
    if (FetchBytes(151, kTypeBYTE, v) != 0 || Count(v) != 1)
        return -1;
    *value = v.GetData()[0];
    return 0;
}

int16_t QanZTiffExifTorvex::GetSetting152(int32_t* value0, int32_t* value1, int32_t* value2)
{
    QanZBufferINT8U v;
    if (FetchBytes(152, kTypeBYTE, v) != 0 || Count(v) < 3)
        return -1;
    const uint8_t* b = v.GetData();
    if (value0) {
        if (b[0] > 4)
            return -1;
        *value0 = b[0];
    }
    if (value1) {
        if (b[1] > 4 && b[1] != 7 && b[1] != 8)
            return -1;
        *value1 = b[1];
    }
    if (value2) {
        if (b[2] > 3)
            return -1;
        *value2 = b[2];
    }
    return 0;
}

// --- Setters ---------------------------------------------------------------------------------

int16_t QanZTiffExifTorvex::PatchByteTag(uint16_t id, const uint8_t* const* bytes, int32_t count, const uint8_t* code,
                                         bool clear3, int32_t n)
{
    QanZTiffExifTag tag;
    if (GetMakerNoteTag(&tag, id) != 0)
        return 0;
    QanZBufferINT8U v;
    int16_t result = tag.GetBYTE(v);
    if (result != 0)
        return result;
    if (Count(v) < 4)
        return -10002;
    for (int32_t i = 0; i < count; ++i)
        if (bytes[i])
            v.GetData()[i] = *bytes[i];
    if (code)
        v.GetData()[2] = *code;
    if (clear3)
        v.GetData()[3] = 0;
    result = tag.SetBYTE(id, v.GetData(), Count(v));
    if (result != 0)
        return result;
    return SetMakerNoteTag(tag, n);
}

int16_t QanZTiffExifTorvex::SetDriveSetting(const uint8_t* byte0, const uint8_t* byte1, const uint8_t* byte2,
                                            const uint8_t* byte3, int32_t n)
{
    const uint8_t* bytes[4] = {byte0, byte1, byte2, byte3};
    return PatchByteTag(52, bytes, 4, nullptr, false, n);
}

int16_t QanZTiffExifTorvex::SetSetting133(const uint8_t* byte0, const uint8_t* byte1, const double* scale, int32_t n)
{
    const uint8_t* bytes[2] = {byte0, byte1};
    uint8_t code = 0;
    if (scale) {
        const double x = *scale;
        if (x > 3.0) {
            code = 12;
        } else {
            for (int32_t i = 0; i <= 12; ++i) {
                if (kScale133[i] >= x) {
                    code = static_cast<uint8_t>(i);
                    break;
                }
            }
        }
    }
    return PatchByteTag(133, bytes, 2, scale ? &code : nullptr, true, n);
}
