// Camera type of the maker's cameras and the fixed per-camera and per-setting
// tables: sensor sizes, built-in mode matrices, monochrome filters, setting-code
// conversions, finishing codes and presets.
#include <atomic>
#include <cmath>

#include "qanbasiclibs/qanz/makernote/QanZTiffExifTorvex.h"
#include "qanbasiclibs/qanz/makernote/QanZTiffExifTorvexData.h"

namespace {

// Model switches of camera types 8 to 13; the start-up of the service module
// switches them on.
std::atomic<bool> g_Switches[6] = {true, true, false, false, false, true};

bool Switched(int32_t type)
{
    return type >= 8 && type <= 13 && g_Switches[type - 8].load(std::memory_order_relaxed);
}

bool In(int32_t type, int32_t low, int32_t high)
{
    return type >= low && type <= high;
}

bool RowAccepted(int32_t type)
{
    return !In(type, 8, 13) || Switched(type);
}

struct SensorRow {
    int32_t types[4];
    double width;
    double height;
};

const SensorRow kSensors[] = {
    {{1, 0, 0, 0}, 23.4609375, 15.662109375},      {{2, 3, 4, 5}, 23.4609375, 15.599609375},
    {{6, 0, 0, 0}, 23.4609375, 15.599609375},      {{7, 9, 10, 0}, 23.23046875, 15.55078125},
    {{8, 11, 0, 0}, 28.03125, 18.623046875},       {{12, 14, 0, 0}, 23.541015625, 15.634765625},
    {{13, 0, 0, 0}, 43.583984375, 32.638671875},   {{15, 19, 0, 0}, 23.556640625, 15.6015625},
    {{16, 20, 0, 0}, 6.19921875, 4.6484375},       {{17, 18, 23, 25}, 23.59375, 15.640625},
    {{21, 24, 28, 0}, 7.3984375, 5.548828125},     {{22, 0, 0, 0}, 23.5700828, 15.7342424},
    {{26, 0, 0, 0}, 43.8187464, 32.85876},         {{27, 29, 0, 0}, 23.256, 15.504},
    {{30, 31, 0, 0}, 23.7, 15.7},                  {{32, 0, 0, 0}, 35.9934048, 24.0671736},
    {{33, 0, 0, 0}, 23.5466222, 15.7342424},       {{34, 0, 0, 0}, 23.5700828, 15.7655232},
    {{35, 37, 0, 0}, 23.40224, 15.6416},
};

// Camera group of the built-in mode matrices; 0 for every type not named.
int32_t CameraGroup(int32_t type)
{
    switch (type) {
    case 7: return 1;
    case 8: return 2;
    case 9: case 10: return 3;
    case 11: return 4;
    case 12: return 5;
    case 13: return 6;
    case 14: return 7;
    case 15: case 19: return 8;
    case 22: return 9;
    case 17: case 18: case 23: case 25: return 10;
    case 16: case 20: case 21: case 24: case 28: return 11;
    case 30: case 31: return 12;
    case 26: return 13;
    case 27: case 29: return 14;
    case 32: return 15;
    case 33: return 16;
    case 34: return 17;
    case 35: return 18;
    default: return 0;
    }
}

// Whether matrix type m has an entry of its own for camera group g.
bool GroupDistinguished(int32_t m, int32_t g)
{
    const bool base = g == 1 || g == 2 || g == 3 || g == 10 || g == 11 || g == 12;
    switch (m) {
    case 0: case 1: case 2: case 3: case 4: case 6:
        return base;
    case 7:
        return base || g == 4 || g == 5;
    case 8:
        return base || g == 4 || g == 5 || g == 6;
    case 9: case 11:
        return In(g, 1, 8) || g == 10 || g == 11 || g == 12;
    case 12: case 17:
        return g != 0;
    case 65536:
        return g == 12;
    default:
        return false;
    }
}

int32_t MatrixIndex(int32_t m)
{
    switch (m) {
    case 0: case 1: case 2: case 3: case 4: return m;
    case 6: return 5;
    case 7: return 6;
    case 8: return 7;
    case 9: return 8;
    case 11: return 10;
    case 12: return 11;
    case 17: return 12;
    case 65536: return 9;
    default: return -1;
    }
}

constexpr int32_t kModeMatrixTypes[34] = {0, 1, 2, 3, 0, 2, 2, 1, 1, 1, 1, 2, 1, 1, 0, 1, 2,
                                          3, 4, 5, 6, 3, 1, 7, 8, 9, 4, 11, 12, 13, 14, 15, 16, 17};

constexpr double kMonochromeFilters[9][3] = {
    {0.30078125, 0.5859375, 0.11328125},  {0.1640625, 0.76171875, 0.07421875},  {0.34765625, 0.57421875, 0.078125},
    {0.70703125, 0.23828125, 0.0546875},  {0.82421875, 0.09375, 0.08203125},    {0.58203125, 0.2265625, 0.19140625},
    {-0.10546875, 0.27734375, 0.828125},  {-0.05859375, 0.515625, 0.54296875}, {0.77734375, 0.9296875, -0.70703125},
};

constexpr int32_t kLevelCodes[13] = {-2, 0, 2, -1, 1, -3, 3, -4, 4, -5, 5, -6, 6};

int32_t LevelFromCode(int32_t code)
{
    return code >= 0 && code <= 12 ? kLevelCodes[code] : 0;
}

constexpr int8_t kPresetBytes28[3][10] = {
    {7, 0, 4, 0, 4, -1, 8, 1, 1, 2}, {7, 1, 0, 0, 0, -2, 3, 1, 1, 2}, {6, 0, 0, -2, 0, -1, 4, 2, 1, 1}};
constexpr int8_t kPresetBytes[3][10] = {
    {6, 4, 4, 2, -4, 2, 0, 0, 1, 2}, {6, 0, 0, 4, -3, -2, 0, 2, 1, 0}, {6, 1, -2, 1, -1, -1, 0, 2, 0, 1}};

} // namespace

// --- Camera type ---------------------------------------------------------------------

int32_t QanZTiffExifTorvex::GetCameraType()
{
    int32_t id = 0;
    if (GetModelID(&id) != 0)
        return -1;
    const uint32_t decade = static_cast<uint32_t>(id) / 10 * 10;
    int32_t type = 0;
    return QanZTiffExifTorvexData::FindModelIdDecade(decade, &type, RowAccepted) ? type : 0;
}

int16_t QanZTiffExifTorvex::GetCameraType(int32_t* type)
{
    if (!type)
        return -10007;
    *type = GetCameraType();
    return 0;
}

void QanZTiffExifTorvex::SetCameraTypeSwitch8(bool on) { g_Switches[0].store(on); }
void QanZTiffExifTorvex::SetCameraTypeSwitch9(bool on) { g_Switches[1].store(on); }
void QanZTiffExifTorvex::SetCameraTypeSwitch10(bool on) { g_Switches[2].store(on); }
void QanZTiffExifTorvex::SetCameraTypeSwitch11(bool on) { g_Switches[3].store(on); }
void QanZTiffExifTorvex::SetCameraTypeSwitch12(bool on) { g_Switches[4].store(on); }
void QanZTiffExifTorvex::SetCameraTypeSwitch13(bool on) { g_Switches[5].store(on); }

bool QanZTiffExifTorvex::IsCameraTypeSupported(int32_t type)
{
    return In(type, 1, 7) || In(type, 14, 29) || In(type, 32, 35) || type == 37 || Switched(type);
}

bool QanZTiffExifTorvex::IsSupportedCameraTypeOtherThan1(int32_t type)
{
    return IsCameraTypeSupported(type) && type != 1;
}

bool QanZTiffExifTorvex::IsCameraTypeUpTo5(int32_t type)
{
    return In(type, 1, 5);
}

bool QanZTiffExifTorvex::IsCameraTypeUpTo7(int32_t type)
{
    return In(type, 1, 7);
}

bool QanZTiffExifTorvex::IsSupportedCameraTypeAbove7(int32_t type)
{
    return IsCameraTypeSupported(type) && !In(type, 1, 7);
}

bool QanZTiffExifTorvex::IsCameraTypeUpTo9(int32_t type)
{
    return In(type, 1, 7) || (In(type, 8, 9) && Switched(type));
}

bool QanZTiffExifTorvex::IsSupportedCameraTypeAbove9(int32_t type)
{
    return IsCameraTypeSupported(type) && !IsCameraTypeUpTo9(type);
}

bool QanZTiffExifTorvex::IsCameraTypeUpTo10(int32_t type)
{
    return In(type, 1, 7) || (In(type, 8, 10) && Switched(type));
}

bool QanZTiffExifTorvex::IsCameraTypeUpTo10Again(int32_t type)
{
    return IsCameraTypeUpTo10(type);
}

bool QanZTiffExifTorvex::IsSupportedCameraTypeAbove10(int32_t type)
{
    return IsCameraTypeSupported(type) && !IsCameraTypeUpTo10(type);
}

bool QanZTiffExifTorvex::IsOlderCameraType(int32_t type)
{
    return In(type, 1, 7) || type == 14 || type == 15 || type == 19 || Switched(type);
}

bool QanZTiffExifTorvex::IsMiddleCameraType(int32_t type)
{
    switch (type) {
    case 16: case 17: case 18: case 20: case 21: case 23: case 24: case 25:
        return true;
    default:
        return false;
    }
}

bool QanZTiffExifTorvex::IsEarlierCameraType(int32_t type)
{
    return In(type, 1, 7) || In(type, 14, 29) || Switched(type);
}

bool QanZTiffExifTorvex::IsEarlierOrCompactCameraType(int32_t type)
{
    return In(type, 1, 7) || In(type, 14, 32) || Switched(type);
}

bool QanZTiffExifTorvex::IsNewerCameraType(int32_t type)
{
    return IsCameraTypeSupported(type) && !IsOlderCameraType(type) && !IsMiddleCameraType(type);
}

// --- Small accessors -------------------------------------------------------------------

int32_t QanZTiffExifTorvex::GetColorSpaceKind()
{
    int32_t value = 0;
    if (GetMakerNoteTagInt(&value, 0, 55) == 0) {
        if (value == 0)
            return 1;
        if (value == 1)
            return 2;
    }
    // The plain model's answer, without the maker-note level's Adobe RGB default.
    return QanZTiffExif::GetColorSpaceKind();
}

int32_t QanZTiffExifTorvex::GetColorSpaceUserSelect()
{
    int32_t value = 0;
    return GetMakerNoteTagInt(&value, 0, 55) == 0 ? value : -1;
}

double QanZTiffExifTorvex::GetDevelopGain()
{
    int32_t value = 0;
    return GetMakerNoteTagInt(&value, 0, 61) == 0 ? value / 8192.0 : 1.0;
}

int16_t QanZTiffExifTorvex::GetFixedZeroOffsets(uint16_t offsets[4])
{
    if (!offsets)
        return -1;
    for (int32_t i = 0; i < 4; ++i)
        offsets[i] = 0;
    return 0;
}

int16_t QanZTiffExifTorvex::GetSensorDimensions(int32_t cameraType, double* width, double* height)
{
    if (!width || !height)
        return -1;
    for (const SensorRow& row : kSensors) {
        for (int32_t t : row.types) {
            if (t != 0 && t == cameraType) {
                *width = row.width;
                *height = row.height;
                return 0;
            }
        }
    }
    return -1;
}

// --- Mode matrices ---------------------------------------------------------------------

int16_t QanZTiffExifTorvex::GetModeMatrixType(int32_t mode, int32_t* matrixType)
{
    if (!matrixType)
        return -1;
    if (mode >= 0 && mode <= 33) {
        *matrixType = kModeMatrixTypes[mode];
        return 0;
    }
    if (mode >= 32768 && mode <= 32770) {
        *matrixType = mode;
        return 0;
    }
    if (mode == 65536 || mode == 65537) {
        *matrixType = 65536;
        return 0;
    }
    return -1;
}

int16_t QanZTiffExifTorvex::GetBuiltInModeMatrix(int32_t matrixType, int32_t cameraType, int32_t, QanZMatrix3* out)
{
    if (!out)
        return -1;
    if (matrixType >= 32768 && matrixType <= 32770) {
        *out = QanZMatrix3::Unit();
        return 0;
    }
    int32_t group = 0;
    int32_t index = MatrixIndex(matrixType);
    if (matrixType == 65536 && cameraType != 30 && cameraType != 31)
        return -1;
    if (index < 0) {
        index = 0;
    } else {
        const int32_t g = CameraGroup(cameraType);
        if (GroupDistinguished(matrixType, g))
            group = g;
    }
    const int16_t* stored = QanZTiffExifTorvexData::FindModeMatrix(group, index);
    if (!stored)
        return -1;
    for (int32_t i = 0; i < 3; ++i)
        for (int32_t j = 0; j < 3; ++j)
            out->m[i][j] = stored[8 - i - 3 * j] / 256.0;
    return 0;
}

int16_t QanZTiffExifTorvex::FindModeMatrix(QanZBuffer<_VXR_MODEPRM_SET> sets, int32_t mode,
                                           QanZBuffer<QanZMatrix3> matrices, QanZMatrix3* out, int32_t* index)
{
    if (!out || !index)
        return -1;
    const int32_t n = sets.GetValidCount();
    const int32_t available = matrices.GetValidCount();
    for (int32_t i = 0; i < n; ++i) {
        const _VXR_MODEPRM_SET& set = sets.GetData()[i];
        if (set.ModePrmNo == mode && set.ColorMatrixNo >= 0 && set.ColorMatrixNo < available) {
            *out = matrices.GetData()[set.ColorMatrixNo];
            *index = i;
            return 0;
        }
    }
    return -1;
}

int16_t QanZTiffExifTorvex::GetMonochromeFilterMatrix(int32_t, int32_t filter, QanZMatrix3* out)
{
    if (!out)
        return -1;
    *out = QanZMatrix3();
    if (filter < 0 || filter > 8)
        return 0;
    const double* w = kMonochromeFilters[filter];
    // Rows in blue, green, red order, each weight in all three columns.
    for (int32_t c = 0; c < 3; ++c) {
        out->m[0][c] = w[2];
        out->m[1][c] = w[1];
        out->m[2][c] = w[0];
    }
    return 0;
}

// --- Setting conversions -----------------------------------------------------------------

int32_t QanZTiffExifTorvex::SaturationLevelFromCode(int32_t code) { return LevelFromCode(code); }
int32_t QanZTiffExifTorvex::ContrastLevelFromCode(int32_t code) { return LevelFromCode(code); }
int32_t QanZTiffExifTorvex::SharpnessLevelFromCode(int32_t code) { return LevelFromCode(code); }
int32_t QanZTiffExifTorvex::HueLevelFromCode(int32_t code) { return LevelFromCode(code); }

int32_t QanZTiffExifTorvex::ToningStepFromIndex(int32_t index)
{
    return index >= 0 && index <= 8 ? index - 4 : 0;
}

int32_t QanZTiffExifTorvex::SignedLevelFromByte(int32_t value)
{
    if (value >= 1 && value <= 4)
        return value;
    if (value >= 252 && value <= 255)
        return value - 256;
    return 0;
}

double QanZTiffExifTorvex::LevelToFactor(int32_t level)
{
    switch (level) {
    case -4: return 0.3;
    case -3: return 0.4;
    case -2: return 0.5;
    case -1: return 0.6;
    case 0: return 0.7;
    case 1: return 0.8;
    case 2: return 0.9;
    case 4: return 1.125;
    case 5: return 1.25;
    case 6: return 1.5;
    case 7: return 1.7;
    case 8: return 1.9;
    case 9: return 2.1;
    default: return 1.0;
    }
}

void QanZTiffExifTorvex::GetLevelBlendWeights(int16_t level, double* a, double* b)
{
    static const double kA[9] = {0, 0.25, 0.5, 0.75, 1, 0.75, 0.5, 0.25, 0};
    double wa = 1.0;
    double wb = 0.0;
    if (level >= -4 && level <= 4) {
        wa = kA[level + 4];
        wb = 1.0 - wa;
    }
    if (a)
        *a = wa;
    if (b)
        *b = wb;
}

int32_t QanZTiffExifTorvex::MapImageFinishingCode(uint8_t code, int32_t cameraType)
{
    static const int32_t kOlder[10] = {0, 1, 2, 3, 18, 20, 23, 24, 1, 1};
    static const int32_t kMiddle[10] = {0, 1, 2, 3, 18, 20, 23, 24, 25, 1};
    static const int32_t kCompactBody[10] = {1, 0, 2, 3, 18, 25, 20, 24, 23, 1};
    static const int32_t kNewer[10] = {0, 1, 2, 3, 18, 19, 20, 23, 24, 25};
    const int32_t* table = nullptr;
    switch (cameraType) {
    case 14: case 15: case 19:
        table = kOlder;
        break;
    case 17: case 18: case 23: case 24: case 25:
        table = kMiddle;
        break;
    case 16: case 20:
        table = kCompactBody;
        break;
    default:
        if (IsNewerCameraType(cameraType))
            table = kNewer;
        break;
    }
    return table && code <= 9 ? table[code] : 1;
}

int16_t QanZTiffExifTorvex::GetImageFinishingPreset(int32_t* mode, int8_t bytes[10], int32_t preset,
                                                     int32_t cameraType)
{
    if (preset < 1 || preset > 3 || !mode || !bytes)
        return -1;
    const bool type28 = cameraType == 28;
    *mode = type28 ? (preset == 3 ? 20 : 24) : 20;
    const int8_t* source = type28 ? kPresetBytes28[preset - 1] : kPresetBytes[preset - 1];
    for (int32_t i = 0; i < 10; ++i)
        bytes[i] = source[i];
    return 0;
}

double QanZTiffExifTorvex::ScaleOdds(const double* p, const double* q)
{
    return 1.0 / ((1.0 / *p - 1.0) * *q + 1.0);
}

double QanZTiffExifTorvex::ScaleOddsRatio(const double* p, const double* q, const double* r, const double* s)
{
    return (*r / *s - *p) / (*p / *q - *p);
}
