// White balance and colour matrices from the maker note, the camera's white-
// balance calibration and the colour matrices of the image-finishing modes.
// Matrices are row-major and act on row vectors in blue, green, red order; "A x
// B" applies A first, the plain product A·B.
#include <cstring>

#include "qanbasiclibs/qanz/colour/QanZColorCIE.h"
#include "qanbasiclibs/qanz/colour/QanZWBCalc.h"
#include "qanbasiclibs/qanz/makernote/QanZTiffExifTorvex.h"
#include "qanbasiclibs/qanz/makernote/QanZTiffExifTorvexMatrix.h"

namespace {

template <class T>
int32_t Count(const QanZBuffer<T>& b)
{
    return b.GetData() ? b.GetValidCount() : 0;
}

bool IsType16Or20(int32_t type)
{
    return type == 16 || type == 20;
}

// Sensor to sRGB of types 16 and 20 (E), of type 1 and unsupported types (D), and
// the recorded sRGB matrix's default (S).
constexpr double kSensorE[9] = {1.32813, -0.503906, -0.164063, -0.34375, 1.68359, -0.539063,
                                0.015625, -0.179688, 1.70313};
constexpr double kSensorD[9] = {1.38218706927127,   -0.104423588313069, -0.0116847760395819,
                                -0.385887024745702, 1.30709443120072,   -0.216960226261646,
                                0.003699955474433,  -0.202670842887647, 1.22864500230123};
constexpr double kRecordedS[9] = {1.2976, -0.1125, -0.0202, -0.1976, 1.2135, -0.7581, -0.0999, -0.101, 1.7783};

// Fixed targets of the presets Fine to Flash (kelvin, offset).
constexpr double kPresetTargets[8][2] = {{5295, -0.0023}, {7593, -0.004}, {6188, -0.0034}, {2785, 0.0047},
                                         {5988, 0.0568},  {4913, 0.0097}, {4201, 0.0105},  {5402, 0.0}};

// Fixed target list of camera types 16 and 20.
constexpr double kFixedTargets[9][2] = {{5205, 0.0043}, {8000, 0.0026}, {6000, 0.0037}, {2857, 0.005}, {5816, 0.0122},
                                        {4790, 0.0067}, {4142, 0.0085}, {5420, 0.0},    {3000, 0.01}};

constexpr double kDefaultAdjustment[8] = {1.016, 0.981, 0.984, 1.019, 1.04, 1.03, 0.975, 0.97};

void Copy9(double* out, const double* in)
{
    std::memcpy(out, in, 9 * sizeof(double));
}

void StoreMatrix(double* out, const QanZMatrix3& m)
{
    for (int32_t k = 0; k < 9; ++k)
        out[k] = m.m[k / 3][k % 3];
}

// A point of the calibration's working list.
struct Point {
    double gainR;
    double gainB;
    double temperature;
    double offset;
};

// Exchange sort by rising temperature; *tracked follows the point it names.
void SortPoints(Point* points, int32_t n, int32_t* tracked)
{
    for (int32_t i = 0; i < n - 1; ++i) {
        for (int32_t j = i + 1; j < n; ++j) {
            if (points[i].temperature > points[j].temperature) {
                const Point t = points[i];
                points[i] = points[j];
                points[j] = t;
                if (*tracked == i)
                    *tracked = j;
                else if (*tracked == j)
                    *tracked = i;
            }
        }
    }
}

bool StorePoints(QanZTiffExifTorvex::WBCalibration* out, const Point* points, int32_t n)
{
    out->Count = n;
    if (n == 0)
        return true;
    if (!out->GainR.Alloc(n, true) || !out->GainB.Alloc(n, true) || !out->Temperature.Alloc(n, true) ||
        !out->Offset.Alloc(n, true))
        return false;
    for (int32_t i = 0; i < n; ++i) {
        out->GainR.GetData()[i] = points[i].gainR;
        out->GainB.GetData()[i] = points[i].gainB;
        out->Temperature.GetData()[i] = points[i].temperature;
        out->Offset.GetData()[i] = points[i].offset;
    }
    return true;
}

} // namespace

// --- White-balance presets -------------------------------------------------------------

int16_t QanZTiffExifTorvex::GetPresetWB(uint16_t gainTag, uint16_t targetTag, double defaultTemperature,
                                        double defaultOffset, double* red, double* blue, double* green,
                                        double* temperature, double* offset)
{
    if (!red || !blue || !green)
        return -1;
    GetWBLevels(gainTag, red, blue, green);
    if (!temperature || !offset)
        return 0;
    if (IsSupportedCameraTypeOtherThan1(GetCameraType()))
        return GetWBTarget(targetTag, temperature, offset);
    *temperature = defaultTemperature;
    *offset = defaultOffset;
    return 0;
}

int16_t QanZTiffExifTorvex::GetPresetWBFine(double* r, double* b, double* g, double* t, double* o)
{
    return GetPresetWB(525, 83, kPresetTargets[0][0], kPresetTargets[0][1], r, b, g, t, o);
}
int16_t QanZTiffExifTorvex::GetPresetWBShady(double* r, double* b, double* g, double* t, double* o)
{
    return GetPresetWB(526, 84, kPresetTargets[1][0], kPresetTargets[1][1], r, b, g, t, o);
}
int16_t QanZTiffExifTorvex::GetPresetWBCloudy(double* r, double* b, double* g, double* t, double* o)
{
    return GetPresetWB(527, 85, kPresetTargets[2][0], kPresetTargets[2][1], r, b, g, t, o);
}
int16_t QanZTiffExifTorvex::GetPresetWBTungsten(double* r, double* b, double* g, double* t, double* o)
{
    return GetPresetWB(528, 86, kPresetTargets[3][0], kPresetTargets[3][1], r, b, g, t, o);
}
int16_t QanZTiffExifTorvex::GetPresetWBFluorescentDayLight(double* r, double* b, double* g, double* t, double* o)
{
    return GetPresetWB(529, 87, kPresetTargets[4][0], kPresetTargets[4][1], r, b, g, t, o);
}
int16_t QanZTiffExifTorvex::GetPresetWBFluorescentDayTimeWhite(double* r, double* b, double* g, double* t, double* o)
{
    return GetPresetWB(530, 88, kPresetTargets[5][0], kPresetTargets[5][1], r, b, g, t, o);
}
int16_t QanZTiffExifTorvex::GetPresetWBFluorescentWhite(double* r, double* b, double* g, double* t, double* o)
{
    return GetPresetWB(531, 89, kPresetTargets[6][0], kPresetTargets[6][1], r, b, g, t, o);
}
int16_t QanZTiffExifTorvex::GetPresetWBFlash(double* r, double* b, double* g, double* t, double* o)
{
    return GetPresetWB(532, 90, kPresetTargets[7][0], kPresetTargets[7][1], r, b, g, t, o);
}

int16_t QanZTiffExifTorvex::GetWBAnalog(double* red, double* blue, double* green)
{
    if (!red || !blue || !green)
        return -1;
    *red = *blue = *green = 1.0;
    if (!IsSupportedCameraTypeOtherThan1(GetCameraType()))
        return 0;
    QanZBufferINT8U value;
    if (FetchBytes(542, kTypeUNDEFINED, value) != 0 || Count(value) < 8)
        return 0;
    const uint8_t* v = value.GetData();
    const double g = (static_cast<double>(U16(v + 2)) + U16(v + 4)) / 16384.0;
    *green = g;
    *red = (U16(v) / 8192.0) / g;
    *blue = (U16(v + 6) / 8192.0) / g;
    return 0;
}

int16_t QanZTiffExifTorvex::GetPresetWBTargetList(QanZBuffer<_VXR_WBPRESET_TARGET>& list)
{
    const int32_t type = GetCameraType();
    if (!IsSupportedCameraTypeOtherThan1(type))
        return -1;
    if (IsType16Or20(type)) {
        if (!list.Alloc(9, true))
            return -1;
        for (int32_t i = 0; i < 9; ++i)
            list.GetData()[i] = {i, kFixedTargets[i][0], kFixedTargets[i][1]};
        return 0;
    }
    QanZBufferINT8U value;
    if (FetchBytes(556, kTypeUNDEFINED, value) != 0 || Count(value) <= 45)
        return -1;
    const uint8_t* v = value.GetData();
    const int32_t n = v[0];
    if (Count(value) < 1 + 5 * n)
        return -1;
    if (n == 0) {
        list.DeleteFunc();
        return 0;
    }
    if (!list.Alloc(n, true))
        return -1;
    for (int32_t k = 0; k < n; ++k) {
        const uint8_t* e = v + 1 + 5 * k;
        list.GetData()[k] = {e[0], 53190.0 - U16(e + 1), S16(e + 3) / 10000.0};
    }
    return 0;
}

int16_t QanZTiffExifTorvex::GetPresetWBGain(int32_t preset, double* red, double* blue)
{
    if (!red || !blue)
        return -10007;
    *red = 1.0;
    *blue = 1.0;
    QanZBuffer<_VXR_WBPRESET_GAIN> gains;
    const int16_t code = GetPresetWBGainList(gains);
    if (code != 0)
        return code;
    for (int32_t i = 0; i < Count(gains); ++i) {
        if (gains.GetData()[i].Kind == preset) {
            *red = gains.GetData()[i].RatioR;
            *blue = gains.GetData()[i].RatioB;
            return 0;
        }
    }
    return -10002;
}

// --- Matrices --------------------------------------------------------------------------

int16_t QanZTiffExifTorvex::GetSRGBToAdobeRGBMatrix(double m[9])
{
    if (!m)
        return -1;
    const int32_t type = GetCameraType();
    if (!IsSupportedCameraTypeOtherThan1(type))
        return -1;
    if (IsType16Or20(type)) {
        Copy9(m, QanZTiffExifTorvexMatrix::kSRGBToAdobeRGB);
        return 0;
    }
    QanZBufferINT8U value;
    if (FetchBytes(540, kTypeUNDEFINED, value) != 0 || Count(value) < 18)
        return -1;
    QanZMatrix3 decoded;
    const int16_t code = DecodeMatrix(&decoded, value, 0);
    if (code == 0)
        StoreMatrix(m, decoded);
    return code;
}

int16_t QanZTiffExifTorvex::GetSensorToSRGBMatrix(double m[9])
{
    if (!m)
        return -1;
    const int32_t type = GetCameraType();
    if (!IsSupportedCameraTypeOtherThan1(type)) {
        Copy9(m, kSensorD);
        return 0;
    }
    if (IsType16Or20(type)) {
        Copy9(m, kSensorE);
        return 0;
    }
    QanZBufferINT8U value;
    if (FetchBytes(541, kTypeUNDEFINED, value) != 0 || Count(value) < 18)
        return -1;
    QanZMatrix3 decoded;
    const int16_t code = DecodeMatrix(&decoded, value, 0);
    if (code == 0)
        StoreMatrix(m, decoded);
    return code;
}

int16_t QanZTiffExifTorvex::GetColorMatrices(double srgb[9], double adobeRgb[9])
{
    if (!srgb || !adobeRgb)
        return -1;
    QanZBuffer<int16_t> a;
    QanZBuffer<int16_t> b;
    if (FetchSShorts(515, a) == 0 && Count(a) > 8 && FetchSShorts(516, b) == 0 && Count(b) > 8) {
        for (int32_t r = 0; r < 3; ++r) {
            for (int32_t c = 0; c < 3; ++c) {
                srgb[3 * r + c] = a.GetData()[8 - r - 3 * c] / 8192.0;
                adobeRgb[3 * r + c] = b.GetData()[8 - r - 3 * c] / 8192.0;
            }
        }
        return 0;
    }
    if (GetCameraType() == 37) {
        StoreMatrix(srgb, QanZMatrix3::Unit());
        StoreMatrix(adobeRgb, QanZMatrix3::Unit());
        return 0;
    }
    Copy9(srgb, kRecordedS);
    const QanZMatrix3 s = QanZTiffExifTorvexMatrix::FromArray(kRecordedS);
    const QanZMatrix3 f = QanZTiffExifTorvexMatrix::FromArray(QanZTiffExifTorvexMatrix::kSRGBToAdobeRGB);
    StoreMatrix(adobeRgb, QanZTiffExifTorvexMatrix::Then(s, f));
    return 0;
}

int16_t QanZTiffExifTorvex::GetWBAdjustment(WBAdjustment* record, QanZBufferINT8U* rawValue)
{
    if (!record)
        return -1;
    QanZBufferINT8U value;
    if (FetchBytes(546, kTypeUNDEFINED, value) == 0 && Count(value) >= 18) {
        const uint8_t* v = value.GetData();
        const int32_t type = GetCameraType();
        const bool swapped = type == 16 || type == 20 || type == 24 || type == 28;
        static const int32_t kPlain[8] = {0, 2, 4, 6, 8, 10, 12, 14};
        static const int32_t kSwapped[8] = {0, 2, 4, 6, 12, 14, 8, 10};
        const int32_t* at = swapped ? kSwapped : kPlain;
        for (int32_t i = 0; i < 8; ++i)
            record->Factor[i] = S16(v + at[i]) / 8192.0;
        record->Setting[0] = v[16];
        record->Setting[1] = v[17];
        if (rawValue)
            *rawValue = value;
        return 0;
    }
    std::memcpy(record->Factor, kDefaultAdjustment, sizeof(kDefaultAdjustment));
    record->Setting[0] = 0;
    record->Setting[1] = 0;
    return 0;
}

// --- White-balance calibration ------------------------------------------------------------

int16_t QanZTiffExifTorvex::GetColortempGainTable(ColortempGainTable* out)
{
    if (!out)
        return -1;
    QanZBufferINT8U value;
    if (FetchBytes(545, kTypeUNDEFINED, value) != 0 || Count(value) < 53)
        return -1;
    const uint8_t* v = value.GetData();
    const int32_t n = S16(v);
    out->Count = static_cast<int16_t>(n);
    if (n < 2)
        return -1;
    if (!out->Temperatures.Alloc(n, true) || !out->Gains.Alloc(n, true) || !out->Offsets.Alloc(n, true))
        return -1;
    auto record = [&](const uint8_t* r, double* temperature, double* offset, double* gainR, double* gainB) {
        *temperature = 53190.0 - U16(r);
        *offset = S16(r + 2) / 10000.0;
        *gainR = U16(r + 4) / 8192.0;
        *gainB = U16(r + 6) / 8192.0;
    };
    record(v + 2, &out->RefTemperature, &out->RefOffset, &out->RefGainR, &out->RefGainB);
    if (Count(value) < 8 * n + 2)
        return -1;
    // The tag holds n - 1 table records; the reference fills one slot when its
    // temperature lies between two of them. A reference outside the table's range
    // is not inserted, and the table then has only its n - 1 records.
    int32_t filled = 0;
    bool inserted = false;
    auto store = [&](double temperature, double offset, double gainR, double gainB) {
        out->Temperatures.GetData()[filled] = temperature;
        out->Offsets.GetData()[filled] = offset;
        out->Gains.GetData()[filled].x = gainR;
        out->Gains.GetData()[filled].y = gainB;
        ++filled;
    };
    for (int32_t k = 0; k < n - 1 && filled < n; ++k) {
        double t = 0, o = 0, r = 0, b = 0;
        record(v + 10 + 8 * k, &t, &o, &r, &b);
        if (!inserted && filled >= 1 && out->RefTemperature > out->Temperatures.GetData()[filled - 1] &&
            t > out->RefTemperature) {
            store(out->RefTemperature, out->RefOffset, out->RefGainR, out->RefGainB);
            inserted = true;
        }
        if (filled < n)
            store(t, o, r, b);
    }
    out->Count = static_cast<int16_t>(filled);
    out->Temperatures.SetValidCount(filled);
    out->Offsets.SetValidCount(filled);
    out->Gains.SetValidCount(filled);
    return 0;
}

int16_t QanZTiffExifTorvex::GetColorCalibrationData(WBCalibration* out, bool* scratch)
{
    if (!out || !scratch)
        return -1;
    *scratch = false;
    const int32_t type = GetCameraType();
    double kR = 1.0;
    double kB = 1.0;
    double kG = 1.0;
    GetWBAnalog(&kR, &kB, &kG);
    double sensor[9];
    if (GetSensorToSRGBMatrix(sensor) != 0)
        return -1;
    out->SensorMatrix = QanZTiffExifTorvexMatrix::FromArray(sensor);
    out->RefGainR = 1.432129;
    out->RefGainB = 1.044434;
    out->RefTemperature = 5200.0;
    out->RefOffset = 0.003;

    // Source 1: the colour-temperature gain table.
    ColortempGainTable table;
    if (GetColortempGainTable(&table) == 0) {
        const int32_t n = table.Count;
        out->Count = n;
        if (!out->GainR.Alloc(n, true) || !out->GainB.Alloc(n, true) || !out->Temperature.Alloc(n, true) ||
            !out->Offset.Alloc(n, true))
            return -1;
        for (int32_t i = 0; i < n; ++i) {
            out->GainR.GetData()[i] = table.Gains.GetData()[i].x * kR;
            out->GainB.GetData()[i] = table.Gains.GetData()[i].y * kB;
            out->Temperature.GetData()[i] = table.Temperatures.GetData()[i];
            out->Offset.GetData()[i] = table.Offsets.GetData()[i];
        }
        out->RefGainR = table.RefGainR * kR;
        out->RefGainB = table.RefGainB * kB;
        out->RefTemperature = table.RefTemperature;
        out->RefOffset = table.RefOffset;
        return 0;
    }

    Point points[WBCalibration::kMaxPoints];
    int32_t n = 0;

    // Source 2: the two preset lists; points beyond the list's room are dropped.
    QanZBuffer<_VXR_WBPRESET_TARGET> targets;
    QanZBuffer<_VXR_WBPRESET_GAIN> gains;
    if (GetPresetWBTargetList(targets) == 0 && GetPresetWBGainList(gains) == 0) {
        for (int32_t t = 0; t < Count(targets); ++t) {
            const _VXR_WBPRESET_TARGET& target = targets.GetData()[t];
            const _VXR_WBPRESET_GAIN* gain = nullptr;
            for (int32_t g = 0; g < Count(gains) && !gain; ++g)
                if (gains.GetData()[g].Kind == target.Preset)
                    gain = &gains.GetData()[g];
            if (!gain || target.Preset < 0 || target.Preset > 7 || n >= WBCalibration::kMaxPoints)
                continue;
            points[n++] = {gain->RatioR * kR, gain->RatioB * kB, target.Temperature, target.Offset};
            if (target.Preset == 0) {
                out->RefGainR = gain->RatioR * kR;
                out->RefGainB = gain->RatioB * kB;
                out->RefTemperature = target.Temperature;
                out->RefOffset = target.Offset;
            }
        }
        int32_t tracked = -1;
        SortPoints(points, n, &tracked);
        return StorePoints(out, points, n) ? 0 : -1;
    }

    // Source 3: one tag per preset.
    const bool full = IsSupportedCameraTypeOtherThan1(type);
    static const uint16_t kGainTags[7] = {525, 526, 527, 528, 529, 530, 531};
    n = full ? 7 : 4;
    for (int32_t i = 0; i < n; ++i) {
        double r = 1.0, b = 1.0, g = 1.0;
        GetWBLevels(kGainTags[i], &r, &b, &g);
        double t = kPresetTargets[i][0];
        double o = kPresetTargets[i][1];
        // A missing target tag keeps the preset's fixed target.
        if (full && GetWBTarget(static_cast<uint16_t>(83 + i), &t, &o) != 0) {
            t = kPresetTargets[i][0];
            o = kPresetTargets[i][1];
        }
        points[i] = {r * kR, b * kB, t, o};
    }
    int32_t first = 0;
    SortPoints(points, n, &first);
    if (full) {
        out->RefGainR = points[first].gainR;
        out->RefGainB = points[first].gainB;
        out->RefTemperature = points[first].temperature;
        out->RefOffset = points[first].offset;
    }
    if (type == 37) {
        // The check calibration of this type: no points, the primaries of the
        // wide-to-sRGB matrix with its elements in reverse order.
        *scratch = true;
        QanZMatrix3 wide;
        QanZColorCIE::GetWideRGB2SRGBMatrix(&wide);
        for (int32_t k = 0; k < 9; ++k)
            out->SensorMatrix.m[k / 3][k % 3] = wide.m[(8 - k) / 3][(8 - k) % 3];
        out->RefGainR = 1.0;
        out->RefGainB = 1.0;
        out->RefTemperature = 6500.0;
        out->RefOffset = 0.003;
        return StorePoints(out, points, 0) ? 0 : -1;
    }
    return StorePoints(out, points, n) ? 0 : -1;
}

int16_t QanZTiffExifTorvex::SetUpCalculator(QanZWBCalc* calc, const WBCalibration& data)
{
    if (!calc)
        return -1;
    // Each row of the matrix, an RGB colour in sRGB primaries, gives a primary.
    _QANZVECTOR3 rows[3];
    for (int32_t i = 0; i < 3; ++i)
        rows[i] = {data.SensorMatrix.m[i][0], data.SensorMatrix.m[i][1], data.SensorMatrix.m[i][2]};
    _QANZVECTOR2 xy[3];
    const int16_t code = QanZColorCIE::Gain2xy3(xy, rows);
    if (code != 0)
        return code;
    const double primaries[3][2] = {{xy[0].x, xy[0].y}, {xy[1].x, xy[1].y}, {xy[2].x, xy[2].y}};
    const double reference[2] = {data.RefGainR, data.RefGainB};
    const int32_t n = data.Count;
    const bool held = data.GainR.GetValidCount() >= n && data.GainB.GetValidCount() >= n &&
                      data.Temperature.GetValidCount() >= n && data.Offset.GetValidCount() >= n;
    if (n < 0 || n > WBCalibration::kMaxPoints || (n > 0 && !held))
        return -1;
    double gains[WBCalibration::kMaxPoints][2];
    for (int32_t i = 0; i < n; ++i) {
        gains[i][0] = data.GainR.GetData()[i];
        gains[i][1] = data.GainB.GetData()[i];
    }
    return calc->Init(reference, data.RefTemperature, data.RefOffset, primaries, nullptr, nullptr, nullptr, nullptr,
                      nullptr, nullptr, n, n > 0 ? gains : nullptr, n > 0 ? data.Temperature.GetData() : nullptr,
                      n > 0 ? data.Offset.GetData() : nullptr);
}

int16_t QanZTiffExifTorvex::GetColorCalibration(QanZWBCalc* calc)
{
    if (!calc)
        return -1;
    WBCalibration data;
    bool scratch = false;
    if (GetColorCalibrationData(&data, &scratch) != 0)
        return -1;
    if (scratch) {
        // The check runs on a calculator of its own; the caller's stays as it was.
        QanZWBCalc check;
        return SetUpCalculator(&check, data);
    }
    return SetUpCalculator(calc, data);
}

// --- Mode colour matrices ----------------------------------------------------------------

int16_t QanZTiffExifTorvex::GetModeColorMatrix(int32_t mode, int32_t value, bool builtIn, QanZMatrix3* modeOut,
                                               QanZMatrix3* combinedOut, const int32_t weights[3])
{
    using namespace QanZTiffExifTorvexMatrix;
    double factor[9];
    const QanZMatrix3 f = FromArray(GetSRGBToAdobeRGBMatrix(factor) == 0 ? factor : kSRGBToAdobeRGB);
    auto deliver = [&](const QanZMatrix3& m) {
        if (modeOut)
            *modeOut = m;
        if (combinedOut)
            *combinedOut = Then(f, m);
        return static_cast<int16_t>(0);
    };

    uint32_t count = 0;
    QanZBufferQANZMATRIX3 matrices;
    QanZBuffer<_VXR_MODEPRM_SET> sets;
    if (GetColorMatrixList(&count, matrices) == 0 && GetModeParameterSets(sets) == 0) {
        for (int32_t i = 0; i < Count(sets); ++i) {
            const _VXR_MODEPRM_SET& set = sets.GetData()[i];
            if (set.ModePrmNo != mode)
                continue;
            int64_t e = set.ColorMatrixNo;
            if (mode == VXR_MODEPRM_MONOCHROME && value != 254)
                e += static_cast<int64_t>(value) + 1;
            if (e >= 0 && e < Count(matrices)) {
                QanZMatrix3 m;
                std::memcpy(&m.m, &matrices.GetData()[e].m, sizeof(m.m));
                if (value == 254 && weights)
                    m = Then(Weights(weights), m);
                return deliver(m);
            }
            break;
        }
    }

    QanZMatrix3 s = QanZMatrix3::Unit();
    const int32_t type = GetCameraType();
    if (mode == VXR_MODEPRM_MONOCHROME) {
        if (GetModeColorMatrix(0, 0, builtIn, &s, nullptr, nullptr) != 0)
            return -3;
        if (value == 254) {
            if (weights)
                s = Then(Weights(weights), s);
        } else {
            QanZMatrix3 g;
            GetMonochromeFilterMatrix(type, value, &g);
            s = Then(g, s);
        }
        return deliver(s);
    }
    if (type == 1 && mode == 0) {
        if (builtIn) {
            if (GetBuiltInModeMatrix(0, 1, 0, &s) != 0)
                return -1;
        } else {
            double srgb[9];
            double adobe[9];
            GetColorMatrices(srgb, adobe);
            s = FromArray(srgb);
        }
        return deliver(s);
    }
    int32_t matrixType = 0;
    if (GetModeMatrixType(mode, &matrixType) != 0 || GetBuiltInModeMatrix(matrixType, type, 0, &s) != 0)
        return -1;
    return deliver(s);
}
