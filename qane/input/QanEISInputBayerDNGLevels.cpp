// DNG levels: white levels, linearisation tables, black levels, the exposure gain
// and the camera tables keyed by the model texts.
#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>

#include "qane/input/QanEISInputBayerDNG.h"
#include "qane/input/QanERawInfo.h"
#include "qane/server/QanEImageInfo.h"
#include "qanbasiclibs/qanz/core/QanZMath.h"
#include "qanbasiclibs/qanz/core/QanZString.h"
#include "qanbasiclibs/qanz/metadata/QanZTiffExif.h"
#include "qanbasiclibs/qanz/metadata/QanZTiffExifIFD.h"
#include "qanbasiclibs/qanz/metadata/QanZTiffExifTag.h"

namespace {

constexpr uint16_t kTagBlackLevelDeltaH = 50715;
constexpr uint16_t kTagBlackLevelDeltaV = 50716;
constexpr double kUnsetReal = -1e10;

// Model begins with prefix, case ignored.
bool ModelIs(const QanZString& model, const char* prefix)
{
    const char* text = model.GetText();
    if (!text)
        return false;
    const size_t n = std::strlen(prefix);
    if (std::strlen(text) < n)
        return false;
    for (size_t i = 0; i < n; ++i)
        if (std::tolower(static_cast<unsigned char>(text[i])) != std::tolower(static_cast<unsigned char>(prefix[i])))
            return false;
    return true;
}

bool ModelContains(const QanZString& model, const char* part)
{
    return model.GetText() && std::strstr(model.GetText(), part) != nullptr;
}

// floor(x + 0.5) clamped to 0..65535.
uint16_t RoundLevel(double x)
{
    const double r = std::floor(x + 0.5);
    if (!(r > 0.0))
        return 0;
    return r > 65535.0 ? 65535 : static_cast<uint16_t>(r);
}

// floor(x + 0.5) clamped to the 16-bit signed range.
int16_t RoundToInt16(double x)
{
    const double r = std::floor(x + 0.5);
    if (!(r >= -32768.0))
        return -32768;
    return r > 32767.0 ? 32767 : static_cast<int16_t>(r);
}

// Exposure corrections without BaselineExposure: the EV by Model (later rows win).
struct NoBaselineRule {
    const char* model;
    double ev;
};

// Lumia data: model, key, sensor sizes below and from the width limit, the limit
// and the focal lengths (numerator / denominator).
struct LumiaRule {
    const char* model;
    const char* key;
    double narrow[2];
    double wide[2];
    int32_t limit;
    uint32_t focal[2];
    uint32_t focal35[2];
};

constexpr LumiaRule kLumia[] = {
    {"Lumia 1520", "Lumia 1520", {5.348571428571428, 4.011428571428572}, {5.76, 3.2399999999999998}, 4993, {416, 100}, {260, 10}},
    {"Lumia 930", "Lumia 1520", {5.348571428571428, 4.011428571428572}, {5.76, 3.2399999999999998}, 4993, {416, 100}, {260, 10}},
    {"Lumia 1020", "Lumia 1020", {8.144099378881988, 6.103519668737061}, {8.8, 4.955693581780539}, 7153, {635, 100}, {260, 10}},
    {"Lumia 830", "Lumia 830", {3.8775000000000004, 2.908125}, {4.23, 2.3793750000000005}, 3521, {305, 100}, {260, 10}},
};

constexpr const char* kSigmaModels[] = {"SIGMA dp1 Zaroduz", "SIGMA vo2 Zaroduz", "SIGMA DP1", "SIGMA DP1S",
                                        "SIGMA VO2",         "SIGMA SD14",        "SIGMA VO2S", "SIGMA SD15",
                                        "SIGMA DP1X",        "SIGMA VO2X",        "SIGMA SD1"};

struct KeyRule {
    const char* prefix;
    const char* key;
};

// First matching row wins.
constexpr KeyRule kModelKeys[] = {
    {"LEICA X-E (Typ 102)", "LEICA X2"},
    {"LEICA X-U", "LEICA X (Typ 113)"},
    {"LEICA TL2", "LEICA TL2"},
    {"LEICA TL", "LEICA T (Typ 701)"},
    {"LEICA S (Typ 007)", "LEICA S (Typ 007)"},
    {"LEICA M10-P", "LEICA M10"},
    {"LEICA M10-D", "LEICA M10"},
    {"LEICA M MONOCHROM (Typ 246)", "M Monochrom"},
    {"iPhone 7 Plus", nullptr},  // by the F-number
    {"EX-ZR1500", "EX-ZR1300"},
    {"EX-ZR5000", "EX-ZR4000"},
    {"EX-ZR5500", "EX-ZR4000"},
    {"EX-ZR4100", "EX-ZR4000"},
    {"EX-ZR5100", "EX-ZR4000"},
    {"EX-ZR3000", "EX-ZR3500"},
    {"EX-ZR3100", "EX-ZR3500"},
    {"EX-ZR3600", "EX-ZR3500"},
    {"EX-ZR3200", "EX-ZR3500"},
    {"EX-ZR3700", "EX-ZR3500"},
};

// Exact UniqueCameraModel texts.
// Unit names that the maker's interchangeable-unit camera writes into
// UniqueCameraModel, and the model key of each unit index. The product names are
// not part of this code's sources: rows are added here.
struct CameraUnitRow {
    const char* uniqueModel;
    int32_t unit;
};
constexpr std::array<CameraUnitRow, 0> kCameraUnits{};
constexpr std::array<const char*, 6> kCameraUnitKeys{};

// Model keys of the maker's camera types (maker-note camera type to key); the
// model names are not part of this code's sources either.
struct CameraTypeKeyRow {
    int32_t cameraType;
    const char* key;
};
constexpr std::array<CameraTypeKeyRow, 0> kCameraTypeKeys{};

constexpr KeyRule kUniqueKeys[] = {
    {"CASIO EX-100PRO", "EX-100     "},
    {"Blackmagic Pocket Cinema Camera", "EX-100     "},
    {"DJI M43RAW", "FC550"},
};

void SetExifRational(QanZTiffExif* exif, uint16_t id, const uint32_t value[2])
{
    QanZTiffExifTag tag;
    tag.SetRATIONAL(id, value[0], value[1]);
    if (exif->SetExifTag(tag, 0) != 0)
        exif->AddExifTag(tag, 0);
}

} // namespace

int16_t QanEISInputBayerDNG::ReadWhiteLevels(QanZTiffExifIFD* raw, int32_t format)
{
    const int64_t full = (int64_t{1} << std::clamp(m_BitsPerSample, 1, 30)) - 1;
    for (int32_t& w : m_WhiteLevel)
        w = static_cast<int32_t>(full);
    QanZBuffer<uint32_t> levels;
    if (raw->GetWhiteLevel(levels) == 0) {
        const int32_t n = levels.GetValidCount();
        const uint32_t* v = levels.GetData();
        auto set = [this](uint32_t a, uint32_t b, uint32_t c, uint32_t d) {
            const uint32_t values[4] = {a, b, c, d};
            for (int i = 0; i < 4; ++i)
                m_WhiteLevel[i] = static_cast<int32_t>(std::min<uint32_t>(values[i], INT32_MAX));
        };
        if ((format == PF_BAYER || format == PF_GRAYSCALE16) && n == 1)
            set(v[0], v[0], v[0], v[0]);
        else if (format == PF_BAYER_SR && n == 2)
            set(v[0], v[0], v[0], v[0]);
        else if (format == PF_BGR48 && n == 3)
            set(v[2], v[1], v[0], v[0]);
        else if (format == PF_BGR48 && n == 4)
            set(v[2], v[3], v[1], v[0]);
        else if (format == PF_BGR48 && n == 1)
            set(v[0], v[0], v[0], v[0]);
    }
    // A white level below 1 would divide every level by zero or less.
    for (int i = 0; i < 3; ++i)
        if (m_WhiteLevel[i] < 1)
            return -1;
    return 0;
}

int16_t QanEISInputBayerDNG::BuildLinearTables(QanZTiffExifIFD* raw, int32_t format, const uint16_t maxima[4])
{
    const int32_t tables = format == PF_BGR48 ? 3 : 1;
    QanZBuffer<uint16_t> stored;
    const bool given = raw->GetLinearizationTable(stored) == 0 && stored.GetValidCount() > 0;
    const int32_t n = given ? stored.GetValidCount() : 1 << std::clamp(m_BitsPerSample, 1, 16);
    for (int32_t k = 0; k < 3; ++k)
        m_LinearTable[k].DeleteFunc();
    for (int32_t k = 0; k < tables; ++k) {
        uint16_t* t = m_LinearTable[k].Alloc(n, true);
        if (!t)
            return -1;
        const int64_t white = m_WhiteLevel[k];
        const int64_t max = maxima[k];
        for (int32_t j = 0; j < n; ++j) {
            const int64_t v = given ? stored.GetData()[j] : j;
            t[j] = static_cast<uint16_t>(std::clamp<int64_t>(v * max / white, 0, 65535));
        }
    }
    return 0;
}

void QanEISInputBayerDNG::ReadBlackLevels(QanERawInfo* record, QanZTiffExifIFD* raw, int32_t format,
                                          const uint16_t maxima[4])
{
    double red = 0, greenR = 0, greenB = 0, blue = 0;
    auto scaled = [&](double b, int k) { return static_cast<double>(maxima[k]) * b / m_WhiteLevel[k]; };
    int32_t rows = 1;
    int32_t columns = 1;
    if (raw->GetBlackLevelRepeatDim(&rows, &columns) != 0 || rows < 1 || columns < 1)
        rows = columns = 1;
    QanZBuffer<double> b;
    if (raw->GetBlackLevel(b) == 0) {
        const int32_t n = b.GetValidCount();
        const double* v = b.GetData();
        if (rows == 2 && columns == 2 && n == 4 && m_BayerPattern <= 3) {
            // Reading order top-left, top-right, bottom-left, bottom-right.
            static const int kOrder[4][4] = {{0, 1, 2, 3}, {1, 0, 3, 2}, {2, 3, 0, 1}, {3, 2, 1, 0}};
            const int* o = kOrder[m_BayerPattern];
            red = RoundLevel(scaled(v[o[0]], 2));
            greenR = RoundLevel(scaled(v[o[1]], 1));
            greenB = RoundLevel(scaled(v[o[2]], 1));
            blue = RoundLevel(scaled(v[o[3]], 0));
        } else if (rows == 1 && columns == 1) {
            if (((format == PF_BAYER || format == PF_GRAYSCALE16) && n == 1) || (format == PF_BAYER_SR && n == 2)) {
                red = greenR = greenB = blue = RoundLevel(scaled(v[0], 0));
            } else if (format == PF_BGR48 && n == 3) {
                red = RoundLevel(scaled(v[0], 2));
                greenR = greenB = RoundLevel(scaled(v[1], 1));
                blue = RoundLevel(scaled(v[2], 0));
            } else if (format == PF_BGR48 && n == 1) {
                red = greenR = greenB = blue = RoundLevel(scaled(v[0], 1));
            }
        }
    }
    int32_t levels[4] = {static_cast<int32_t>(red), static_cast<int32_t>(greenR), static_cast<int32_t>(greenB),
                         static_cast<int32_t>(blue)};
    // Deltas: even and odd means, never taking a level below 0.
    auto deltas = [&](uint16_t id, int32_t expected, bool swapFor13, bool rowsFirst) {
        if (m_BayerPattern > 3)
            return;
        QanZTiffExifTag tag;
        QanZBuffer<double> d;
        if (raw->FindTag(&tag, id, nullptr) != 0 || tag.GetValuesAsDouble(d) != 0 || d.GetValidCount() != expected ||
            expected < 1)
            return;
        double even = 0, odd = 0;
        int32_t ne = 0, no = 0;
        for (int32_t i = 0; i < expected; ++i) {
            if (i % 2 == 0)
                even += d.GetData()[i], ++ne;
            else
                odd += d.GetData()[i], ++no;
        }
        const double scale = static_cast<double>(maxima[0]) / m_WhiteLevel[0];
        even = ne ? even / ne * scale : 0;
        odd = no ? odd / no * scale : 0;
        const int32_t m = *std::min_element(levels, levels + 4);
        even = std::max(even, -static_cast<double>(m));
        odd = std::max(odd, -static_cast<double>(m));
        const bool swap = swapFor13 ? (m_BayerPattern == 1 || m_BayerPattern == 3)
                                    : (m_BayerPattern == 2 || m_BayerPattern == 3);
        if (swap)
            std::swap(even, odd);
        const int32_t e = RoundToInt16(even);
        const int32_t o = RoundToInt16(odd);
        if (rowsFirst) {
            // Horizontal: red and green of the blue row + e; green of the red row and blue + o.
            levels[0] += e, levels[2] += e, levels[1] += o, levels[3] += o;
        } else {
            // Vertical: red and green of the red row + e; green of the blue row and blue + o.
            levels[0] += e, levels[1] += e, levels[2] += o, levels[3] += o;
        }
    };
    deltas(kTagBlackLevelDeltaH, m_ImageRect.right - m_ImageRect.left, true, true);
    deltas(kTagBlackLevelDeltaV, m_ValidRect.bottom - m_ValidRect.top, false, false);
    for (int32_t& l : levels)
        l = std::clamp(l, 0, 65535);
    record->m_BlackLevel.SetLevels(static_cast<int16_t>(levels[0]), static_cast<int16_t>(levels[1]),
                                   static_cast<int16_t>(levels[2]), static_cast<int16_t>(levels[3]));
}

void QanEISInputBayerDNG::ComputeExposureGain(QanERawInfo* record, QanZTiffExif* exif, QanZTiffExifIFD* main,
                                              int32_t format)
{
    record->m_TMC.SetInts(0, 0);
    QanZString model;
    exif->GetModel(model, 0);
    const uint32_t iso = exif->GetISOSpeed();
    double ev = 0.0;
    double baseline = 0.0;
    double gain = 1.0;
    if (!main || main->GetBaselineExposure(&baseline) != 0) {
        if (ModelIs(model, "LEICA X VARIO") && iso != 12500)
            ev = 0.15;
        if (ModelIs(model, "LEICA Q (Typ 116)"))
            ev = 0.5;
        if (ModelIs(model, "LEICA SL (Typ 601)"))
            ev = 0.44;
        if (ModelIs(model, "LEICA TL"))
            ev = 0.44;
        if (ModelIs(model, "LEICA TL2"))
            ev = 0.55;
        if (ModelIs(model, "LEICA S (Typ 007)"))
            ev = iso > 199 ? 0.57 : -0.04;
        if (ModelIs(model, "LEICA CL"))
            ev = 0.53;
        gain = std::pow(2.0, ev);
    } else {
        ev = baseline;
        if (format == PF_BAYER_SR)
            ev -= 4;
        if (ModelContains(model, "WB5000/HZ25W"))
            ev -= 0.5;
        if (ModelIs(model, "Lumia 1520"))
            ev += iso < 200 ? 0.3 : iso < 400 ? 0.15 : iso < 800 ? 0.1 : iso < 1600 ? 0.6 : iso < 3200 ? 2.5 : 2.8;
        if (ModelIs(model, "EX-100F"))
            ev -= 0.35;
        if (ModelIs(model, "Lumia 930"))
            ev += iso < 200 ? 0.42 : iso < 400 ? 0.21 : iso < 1600 ? iso * 0.0019 - 0.67 : 3.0;
        if (ModelIs(model, "Lumia 1020"))
            ev += iso <= 200 ? -0.04 : iso <= 400 ? -0.2 : iso <= 800 ? -0.25 : iso <= 1600 ? 0.25 : 0.8;
        if (ModelIs(model, "M Monochrom"))
            ev += iso < 200 ? -0.35 : -0.46;
        if (ModelIs(model, "LEICA M MONOCHROM (Typ 246)"))
            ev = -0.44;
        if (ModelIs(model, "KODAK PIXPRO S-1"))
            ev = 0.14;
        if (ModelIs(model, "KODAK PIXPRO AZ651"))
            ev = -0.71;
        if (QanZMath::IsNear(ev, kUnsetReal))
            ev = 0.0;
        if (ModelIs(model, "OSMO PRO"))
            ev += iso < 200     ? -0.4
                  : iso < 400   ? -0.38
                  : iso < 800   ? -0.33
                  : iso < 1600  ? -0.45
                  : iso < 3200  ? -0.42
                  : iso < 6400  ? 0.2
                  : iso < 12000 ? 0.72
                  : iso < 25600 ? 1.35
                                : 2.0;
        if (ModelIs(model, "LEICA Q2"))
            ev -= 0.12;
        gain = std::pow(2.0, ev + 0.5);
    }
    record->m_ExposureGain.SetValue(&gain);
}

void QanEISInputBayerDNG::ApplyCameraTables(QanERawInfo* record, QanZTiffExif* exif, QanEImageInfo* info)
{
    QanZString model;
    exif->GetModel(model, 0);
    for (const char* sigma : kSigmaModels)
        if (ModelIs(model, sigma))
            record->m_NoModelDefaults = true;
    const int32_t w = m_ValidRect.right - m_ValidRect.left;
    for (const LumiaRule& rule : kLumia) {
        if (!ModelIs(model, rule.model))
            continue;
        const double* size = w < rule.limit ? rule.narrow : rule.wide;
        record->m_SensorSizeMM.Width = size[0];
        record->m_SensorSizeMM.Height = size[1];
        record->m_SensorSizeMM.Valid = true;
        record->m_ModelName = rule.key;
        QanZTiffExif* held = info ? info->GetTiffExif() : nullptr;
        if (held) {
            SetExifRational(held, 37386, rule.focal);
            SetExifRational(held, 41989, rule.focal35);
        }
        break;
    }
    if (ModelIs(model, "Leica S2"))
        record->m_ModelName = "S2";
    for (const KeyRule& rule : kModelKeys) {
        if (!ModelIs(model, rule.prefix))
            continue;
        if (rule.key) {
            record->m_ModelName = rule.key;
        } else {
            const double f = exif->GetFNumber();
            record->m_ModelName = f > 1.8 ? "iPhone 7 Plus Tele" : "iPhone 7 Plus Wide";
        }
        break;
    }
    QanZString unique;
    if (GetUniqueCameraModel(exif, unique) == 0)
        for (const KeyRule& rule : kUniqueKeys)
            if (unique == rule.prefix)
                record->m_ModelName = rule.key;
    if (m_CameraUnit >= 0 && m_CameraUnit < static_cast<int32_t>(kCameraUnitKeys.size()) &&
        kCameraUnitKeys[static_cast<size_t>(m_CameraUnit)])
        record->m_ModelName = kCameraUnitKeys[static_cast<size_t>(m_CameraUnit)];
    if (ModelIs(model, "NIKON 1 V1") || ModelIs(model, "NIKON 1 J2"))
        record->m_ModelName = "NIKON 1 J1";
    if (m_MakerCameraType > 0) {
        for (const CameraTypeKeyRow& row : kCameraTypeKeys)
            if (row.cameraType == m_MakerCameraType)
                record->m_ModelName = row.key;
        // Pixels stretched horizontally: the scale the developer undoes.
        double h = 0.0;
        double v = 0.0;
        QanZTiffExifIFD* raw = nullptr;
        if (FindDNGRawIFD(nullptr, &raw, exif) != 0 || raw->GetDefaultScale(&h, &v) != 0)
            h = 0.0;
        const int32_t width = m_ImageRect.right - m_ImageRect.left;
        if (!QanZMath::IsNear(h, 1.0) && width > 0)
            record->m_PixelScale = h - 1.5 / width;
    }
}

int32_t QanEISInputBayerDNG::FindCameraUnit(const QanZString& uniqueModel)
{
    for (const CameraUnitRow& row : kCameraUnits)
        if (uniqueModel == row.uniqueModel)
            return row.unit;
    return -1;
}
