// Lens corrections from the maker note: distortion, lateral colour, optical
// centre and illumination fall-off, from the lens-correction record of tag 566
// or the packed lens record of tag 519 with the optical-centre record of tag 555;
// the camera's own correction settings as defaults; the aperture correction.
// Records whose numbers would divide by zero give no correction.
#include <algorithm>
#include <cmath>

#include "qanbasiclibs/qanz/makernote/QanZTiffExifTorvex.h"
#include "qanbasiclibs/qanz/makernote/QanZTiffExifTorvexMatrix.h"
#include "qanbasiclibs/qanz/math/QanZCnvPolyLine.h"
#include "qanbasiclibs/qanz/math/QanZTorvexShading.h"

namespace {

constexpr double kPi = 3.14159265358979323846;
constexpr double kTolerance = 1e-10;

// The packed lens record of tag 519 per lens-data class: record length and the
// positions of its flag, converter, position and coefficient bytes.
struct LensClassLayout {
    int32_t length;
    int32_t flag;
    int32_t converter;
    int32_t position;
    int32_t block;
};
constexpr LensClassLayout kLayouts[3] = {{90, 2, 30, 15, 65}, {67, 1, 21, 7, 51}, {91, 2, 30, 15, 65}};

constexpr double kWeightA[8] = {1.0, 0.4961, 0.4609, 0.3203, 0.211, 0.1289, 0.0586, 0};
constexpr double kWeightB[8] = {0, 0.5391, 0.8125, 0.9375, 0.9922, 1.0, 1.0, 1.0};
constexpr int32_t kPositionIndex[8] = {5, 4, 6, 7, 2, 3, 1, 0};

// Bits [start, start + length) of a bit string, most significant bit first.
uint32_t Bits(const uint8_t* data, int32_t start, int32_t length)
{
    uint32_t v = 0;
    for (int32_t i = 0; i < length; ++i) {
        const int32_t bit = start + i;
        v = (v << 1) | ((data[bit / 8] >> (7 - bit % 8)) & 1);
    }
    return v;
}

int32_t SignedBits(const uint8_t* data, int32_t start, int32_t length)
{
    const uint32_t v = Bits(data, start, length);
    return v & (1u << (length - 1)) ? static_cast<int32_t>(v) - (1 << length) : static_cast<int32_t>(v);
}

double Odds(double p, double q)
{
    return 1.0 / ((1.0 / p - 1.0) * q + 1.0);
}

// (p' / q' - p) / (p / q - p) over the heights, or 1 where the denominator is 0.
double ConsistencyRatio(double pOther, double qOther, double p, double q)
{
    const double denominator = p / q - p;
    if (std::fabs(denominator) <= 1e-12 || !std::isfinite(denominator))
        return 1.0;
    return (pOther / qOther - p) / denominator;
}

// The seven sample heights (mm) of the illumination curve.
void SampleHeights(double valueC, double heights[7])
{
    static const double kRows[4][8] = {{21.64, 6, 9, 12, 15, 18, 19.5, 21.64},
                                       {14.24, 3, 6, 7.9, 10, 11.85, 12.82, 14.24},
                                       {34.85, 7.5, 15, 20.75, 24.5, 28, 31.5, 34.85},
                                       {27.75, 6, 12, 16.5, 19.5, 22, 24.5, 27.75}};
    for (const auto& row : kRows) {
        if (std::fabs(valueC - row[0]) <= kTolerance * std::fabs(row[0])) {
            for (int32_t k = 0; k < 7; ++k)
                heights[k] = row[k + 1];
            return;
        }
    }
    static const double kFractions[7] = {0.23, 0.43, 0.57, 0.7, 0.82, 0.9, 1.0};
    for (int32_t k = 0; k < 7; ++k)
        heights[k] = kFractions[k] * valueC;
}

bool TwoOrThree(int32_t mode)
{
    return mode == 2 || mode == 3;
}

} // namespace

int16_t QanZTiffExifTorvex::GetLensDataClass(int32_t* lensClass)
{
    if (!lensClass)
        return -1;
    *lensClass = -1;
    switch (GetCameraType()) {
    case 13: *lensClass = 0; return 0;
    case 11: case 12: *lensClass = 1; return 0;
    case 14: case 15: case 19: *lensClass = 2; return 0;
    default: return -1;
    }
}

int16_t QanZTiffExifTorvex::GetLensCorrection(const int32_t rect[4], QanZCnvPolyLine* distortion,
                                              QanZCnvPolyLine* caRed, QanZCnvPolyLine* caBlue, double* centreX,
                                              double* centreY, bool* distortionOn, bool* caOn,
                                              QanZCnvPolyLine* illumination, bool* illuminationOn)
{
    if (!rect || !distortion || !caRed || !caBlue || !centreX || !centreY || !distortionOn || !caOn)
        return -1;
    *distortionOn = false;
    *caOn = false;
    _VXR_LENS_CORRECTION record{};
    if (GetLensCorrectionData(&record) == 0) {
        *distortionOn = TwoOrThree(record.ModeA);
        *caOn = TwoOrThree(record.ModeB);
        const double scale = record.Ratio[1] / record.Ratio[0];
        if (record.ModeA != 0 && record.ModeA != 4) {
            if (!std::isfinite(scale)) {
                // A record without its reference ratio describes no correction.
                *distortionOn = false;
                *caOn = false;
            } else {
                const double d = record.DistortionScale;
                MakeDistortionCurve(distortion, record.Distortion[0] * d, record.Distortion[1] * d,
                                    record.Distortion[2] * d, scale);
                const double a = record.ColourAScale;
                const double b = record.ColourBScale;
                double m[9];
                for (int32_t k = 0; k < 9; ++k)
                    m[3 * (k % 3) + k / 3] = record.Matrix[k];
                if (MakeLateralColourCurves(caRed, caBlue, record.ColourA[0] * a, record.ColourA[1] * a,
                                            record.ColourA[2] * a, record.ColourB[0] * b, record.ColourB[1] * b,
                                            record.ColourB[2] * b, scale, m) != 0)
                    *caOn = false;
            }
        }
        GetOpticalCentre(centreX, centreY, record.Centre[0], record.Centre[1], record.Centre[2], record.Ratio[1], rect);
        if (illumination && illuminationOn)
            return GetIlluminationCurve(illumination, illuminationOn, record);
        return 0;
    }

    int32_t lensClass = -1;
    QanZBufferINT8U packed;
    if (GetLensDataClass(&lensClass) != 0 || GetRecord519(&packed) != 0 ||
        packed.GetValidCount() != kLayouts[lensClass].length)
        return -1;
    const LensClassLayout& layout = kLayouts[lensClass];
    const uint8_t* v = packed.GetData();
    const uint8_t flags = v[layout.flag];
    if (!(flags & 0x20))
        return -1;
    int32_t settings[2] = {-1, -1};
    GetLensCorrectionSettings(&settings[0], &settings[1], nullptr, nullptr, nullptr);
    *distortionOn = settings[0] == 1;
    *caOn = settings[1] == 1;

    double converter = 1.0;
    if ((v[layout.converter] >> 3) == 4) {
        const uint8_t next = v[layout.converter + 1];
        const int32_t t = lensClass == 0 ? (next >> 1) & 31 : next & 31;
        converter = std::pow(2.0, t / 16.0);
    }
    const int32_t j = kPositionIndex[v[layout.position] & 7];
    const double wa = kWeightA[j];
    const double wb = kWeightB[j];
    const uint8_t* block = v + layout.block;
    const double eD = std::pow(2.0, Bits(block, 90, 2));
    const double eA = std::pow(2.0, Bits(block, 92, 2));
    const double eB = std::pow(2.0, Bits(block, 94, 2));
    const uint8_t* terms = block + (lensClass == 1 ? 12 : 13);
    const int8_t k1 = static_cast<int8_t>(terms[0]);
    const int8_t k2 = static_cast<int8_t>(terms[1]);
    const int8_t k3 = static_cast<int8_t>(terms[2]);
    const uint8_t control = terms[3];
    const double eK1 = (control & 0x80) ? 2.0 : 1.0;
    const double eK2 = (control & 0x40) ? 2.0 : 1.0;
    const double eK3 = (control & 0x20) ? 2.0 : 1.0;
    double d[3] = {SignedBits(block, 0, 12) * eD / 16384, SignedBits(block, 12, 12) * eD / 16384,
                   SignedBits(block, 24, 12) * eD / 16384 + k1 * eK1 / 16384 * wa};
    double ca[3] = {SignedBits(block, 36, 9) * eA / 65536, SignedBits(block, 45, 9) * eA / 65536,
                    SignedBits(block, 54, 9) * eA / 65536 + k2 * eK2 / 65536 * wa};
    double cb[3] = {SignedBits(block, 63, 9) * eB / 65536, SignedBits(block, 72, 9) * eB / 65536,
                    SignedBits(block, 81, 9) * eB / 65536 + k3 * eK3 / 65536 * wa};
    for (int32_t i = 0; i < 3; ++i) {
        if (control & 0x10)
            d[i] *= wb;
        if (control & 0x08)
            ca[i] *= wb;
        if (control & 0x04)
            cb[i] *= wb;
    }
    const double sensor = lensClass == 0 ? 27.226 : 14.131;
    const double reference = (lensClass == 0 ? 34.85 : ((flags & 0x10) ? 14.24 : 21.64)) * converter;

    _QANZVECTOR2 points[11];
    for (int32_t i = 0; i <= 10; ++i) {
        const double x = i / 10.0;
        const double r = x * sensor / reference;
        points[i] = {x, d[0] * std::pow(r, 7) + d[1] * std::pow(r, 5) + d[2] * std::pow(r, 3)};
    }
    distortion->SetPoints(points, 11, true);

    double srgb[9];
    double adobe[9];
    GetColorMatrices(srgb, adobe);
    QanZMatrix3 inverse;
    if (QanZTiffExifTorvexMatrix::FromArray(srgb).Inverse(&inverse) == 0) {
        _QANZVECTOR2 red[11];
        _QANZVECTOR2 blue[11];
        bool finite = true;
        for (int32_t i = 0; i <= 10; ++i) {
            const double x = i / 10.0;
            const double r = x * sensor / reference;
            const double a = 1 + ca[0] * r * r * r + ca[1] * r * r + ca[2] * r;
            const double b = 1 + cb[0] * r * r * r + cb[1] * r * r + cb[2] * r;
            const double in[3] = {b, 1.0, a};
            double out[3];
            for (int32_t c = 0; c < 3; ++c)
                out[c] = in[0] * inverse.m[0][c] + in[1] * inverse.m[1][c] + in[2] * inverse.m[2][c];
            red[i] = {x, out[2] / out[1] - 1.0};
            blue[i] = {x, out[0] / out[1] - 1.0};
            finite = finite && std::isfinite(red[i].y) && std::isfinite(blue[i].y);
        }
        if (finite) {
            caRed->SetPoints(red, 11, true);
            caBlue->SetPoints(blue, 11, true);
        } else {
            *caOn = false;
        }
    } else {
        // A singular recorded matrix gives no lateral-colour curves.
        *caOn = false;
    }

    *centreX = 0.5;
    *centreY = 0.5;
    QanZBufferINT8U centre;
    const double w = static_cast<double>(rect[2]) - rect[0];
    const double h = static_cast<double>(rect[3]) - rect[1];
    if (GetOpticalCentreRecord(&centre) == 0 && w > 0 && h > 0) {
        const uint8_t* c = centre.GetData();
        const double u = c[5] / 16.0;
        const double vv = c[6] / 16.0;
        const double m = std::sqrt(u * u + vv * vv);
        const double theta = ((m == 0.0 ? 0.0 : std::atan2(vv, u)) + c[7] / 16.0) * kPi / 180.0;
        const double halfDiagonal = std::sqrt((w / 2) * (w / 2) + (h / 2) * (h / 2));
        *centreX = (w / 2 - std::cos(theta) * m * halfDiagonal / sensor) / w;
        *centreY = (h / 2 - std::sin(theta) * m * halfDiagonal / sensor) / h;
    }
    return 0;
}

int16_t QanZTiffExifTorvex::GetIlluminationAtAperture(QanZBufferFLT64& raw, QanZBufferFLT64& softened,
                                                      double aperture, const double heights[7],
                                                      const _VXR_LENS_CORRECTION& record, double openAperture)
{
    const int16_t code = BuildTangentTable(0.0, 89.5, 0.5);
    if (code != 0)
        return code;
    if (!heights || !(heights[6] > 0.0))
        return 0;
    const double* row[5];
    for (int32_t r = 0; r < 5; ++r)
        row[r] = record.TableC + 7 * r;
    double s[7];
    double p[7];
    double q[7];
    for (int32_t k = 0; k < 7; ++k)
        s[k] = heights[k] / heights[6];
    const double o = openAperture;
    const double x = aperture;
    const double* limit = record.LimitC;
    double fall0 = 0.0;
    double fall1 = 0.0;
    for (int32_t k = 0; k < 7; ++k) {
        fall0 += row[0][k];
        fall1 += row[1][k];
        double recovery = 0.0;
        if (x > o)
            recovery += std::min(limit[0], x - o) * row[2][k];
        if (x > o + limit[0])
            recovery += std::min(limit[1], x - o - limit[0]) * row[3][k];
        if (x > o + limit[0] + limit[1])
            recovery += std::min(limit[2], x - o - limit[0] - limit[1]) * row[4][k];
        p[k] = std::min(1.0 - fall0 + recovery, 1.0 - fall1);
    }
    auto slope = [&s](const double* v, int32_t k) {
        return k == 0 ? (1.0 - v[0]) / s[0] : (v[k - 1] - v[k]) / (s[k] - s[k - 1]);
    };
    double smallest = 360.0;
    int32_t g = 0;
    for (int32_t k = 0; k <= 5; ++k) {
        const double outgoing = (p[k] - p[k + 1]) / (s[k + 1] - s[k]);
        const double angle = AngleFromTangent(slope(p, k)) + 180.0 - AngleFromTangent(outgoing);
        if (angle < smallest) {
            smallest = angle;
            g = k;
        }
    }
    double m = smallest < 150.5 ? 60.0 : (smallest >= 165.0 ? 80.0 : (smallest - 150.5) * 20.0 / 14.5 + 60.0);
    m /= 100.0;
    for (int32_t k = 0; k < 7; ++k)
        q[k] = Odds(p[k], m);
    if (smallest < 165.0) {
        const double weight = g <= 1 ? 0.9 : (g == 2 ? 0.6 : 0.3);
        const double beta = AngleFromTangent(slope(q, g)) + (180.0 - smallest) * weight;
        const double tangent = TangentFromTable(beta);
        q[g + 1] = q[g] - (s[g + 1] - s[g]) * tangent;
        const double rest = 1.0 - p[g + 1];
        if (std::fabs(rest) > 1e-12) {
            const double f = (1.0 - q[g + 1]) / rest;
            for (int32_t k = g + 2; k < 7; ++k)
                q[k] = 1.0 - (1.0 - p[k]) * f;
        }
    }
    if (raw.Alloc(7, true))
        for (int32_t k = 0; k < 7; ++k)
            raw.GetData()[k] = p[k];
    if (softened.Alloc(7, true))
        for (int32_t k = 0; k < 7; ++k)
            softened.GetData()[k] = q[k];
    return 0;
}

int16_t QanZTiffExifTorvex::GetShadingCurves(QanZBuffer<QanZCnvPolyLine>& curves, const int32_t* channels, bool* on)
{
    const int32_t n = curves.GetValidCount();
    if (!on || (n > 0 && (!channels || !curves.GetData())))
        return -1;
    _VXR_LENS_CORRECTION lens{};
    int16_t code = GetLensCorrectionData(&lens);
    if (code != 0)
        return code;
    _VXR_IMAGE_AREAS areas{};
    code = GetImageAreas(&areas);
    if (code != 0)
        return code;
    // The record's tables are the engine's T0 to T4, seven values each.
    QanZTorvexShadingRecord record;
    record.m_Kind = lens.ModeC;
    record.m_Radius = lens.ValueC;
    for (int32_t t = 0; t < 5; ++t)
        for (int32_t k = 0; k < 7; ++k)
            record.m_Tables[t][k] = lens.TableC[7 * t + k];
    record.m_RangeStart = lens.GainC[0];
    for (int32_t i = 0; i < 3; ++i)
        record.m_RangeWidth[i] = lens.LimitC[i];
    record.m_StartAperture = lens.GainC[1];
    QanZTorvexSensorRecord sensor;
    sensor.m_Width = areas.Area[2];
    sensor.m_Height = areas.Area[3];
    sensor.m_Pitch = areas.Scalar;
    QanZTorvexShading engine(record, sensor, GetISO());
    bool available = false;
    *on = engine.IsAvailable(&available);
    if (!available)
        return 0;
    for (int32_t i = 0; i < n; ++i) {
        code = engine.MakeCurve(&curves.GetData()[i], channels[i]);
        if (code != 0)
            return code;
    }
    return 0;
}

int16_t QanZTiffExifTorvex::GetIlluminationCurve(QanZCnvPolyLine* curve, bool* on, const _VXR_LENS_CORRECTION& record)
{
    if (!curve || !on)
        return -1;
    *on = TwoOrThree(record.ModeC);
    if (record.ModeC == -1 || record.ModeC == 0)
        return 0;
    double heights[7];
    SampleHeights(record.ValueC, heights);
    _VXR_IMAGE_AREAS areas{};
    int16_t code = GetImageAreas(&areas);
    if (code != 0)
        return code;
    _VXR_RECORDED_AREA recorded{};
    code = GetRecordedArea(&recorded);
    if (code != 0)
        return code;
    const double w = areas.Area[2] * static_cast<double>(areas.Scalar) / 10000 / 1000;
    const double h = areas.Area[3] * static_cast<double>(areas.Scalar) / 10000 / 1000;
    const double e = 0.5 * std::sqrt(w * w + h * h);
    // Without a sensor size or sample heights there is nothing to correct.
    if (!(e > 0.0) || !(heights[6] > 0.0))
        return -1;
    const double d = record.GainC[1];
    const double o = record.GainC[0];
    QanZBufferFLT64 p;
    QanZBufferFLT64 q;
    code = GetIlluminationAtAperture(p, q, d, heights, record, o);
    if (code != 0)
        return code;
    if (!p.GetData() || !q.GetData())
        return -2;
    double* base = q.GetData();
    const double* baseP = p.GetData();

    const double top = o + record.LimitC[0] + record.LimitC[1] + record.LimitC[2];
    const int32_t steps = static_cast<int32_t>(std::floor((top - d) * 8 + kTolerance)) + 1;
    if (steps > 1 && steps < 4096) {
        QanZBuffer<QanZBufferFLT64> ps;
        QanZBuffer<QanZBufferFLT64> qs;
        if (!ps.Alloc(steps, true) || !qs.Alloc(steps, true))
            return -3;
        for (int32_t l = 1; l < steps; ++l) {
            code = GetIlluminationAtAperture(ps.GetData()[l], qs.GetData()[l], d + l / 8.0, heights, record, o);
            if (code != 0)
                return code;
            if (!ps.GetData()[l].GetData() || !qs.GetData()[l].GetData())
                return -3;
        }
        double t = 1.0;
        for (int32_t l = 1; l < steps; ++l) {
            const double* pl = ps.GetData()[l].GetData();
            double* ql = qs.GetData()[l].GetData();
            double v = 1.0;
            for (int32_t mIndex = l + 1; mIndex < steps; ++mIndex) {
                const double* pm = ps.GetData()[mIndex].GetData();
                const double* qm = qs.GetData()[mIndex].GetData();
                for (int32_t k = 0; k < 7; ++k)
                    v = std::min(v, ConsistencyRatio(pm[k], qm[k], pl[k], ql[k]));
            }
            if (1.0 - v > kTolerance)
                for (int32_t k = 0; k < 7; ++k)
                    ql[k] = Odds(ql[k], v);
            for (int32_t k = 0; k < 7; ++k)
                t = std::min(t, ConsistencyRatio(pl[k], ql[k], baseP[k], base[k]));
        }
        if (1.0 - t > kTolerance)
            for (int32_t k = 0; k < 7; ++k)
                base[k] = Odds(base[k], t);
    }

    const int32_t iso = GetISO();
    if (iso > 6400) {
        double t = 1.0;
        for (int32_t k = 0; k < 7; ++k)
            t = std::min(t, base[k]);
        const double c = 10.0 * std::log2(iso / 6400.0);
        const double strength =
            t < 0.5 ? (100.0 - c) / 100.0 : (100.0 - c * (100.0 - (t - 0.5) * 200.0) / 100.0) / 100.0;
        for (int32_t k = 0; k < 7; ++k)
            base[k] = Odds(base[k], strength);
    }
    double smallest = 1.0;
    for (int32_t k = 0; k < 7; ++k)
        smallest = std::min(smallest, base[k]);
    for (int32_t k = 0; k < 7; ++k)
        if (base[k] < 0.3)
            base[k] = 1.0 - (1.0 - base[k]) * 0.7 / (1.0 - smallest);

    _QANZVECTOR2 points[8];
    points[0] = {0.0, 1.0};
    for (int32_t k = 0; k < 7; ++k) {
        points[k + 1] = {heights[k] / e, base[k]};
        if (!std::isfinite(base[k]))
            return -1;
    }
    return curve->SetPoints(points, 8, true);
}

int16_t QanZTiffExifTorvex::GetLensCorrectionDefaults(bool* distortionFromCamera, int32_t* distortionSetting,
                                                      bool* caFromCamera, int32_t* caSetting, bool* illumOn,
                                                      int32_t* illumLevel, bool* fourthOn, int32_t* fourthLevel,
                                                      int32_t* fifthFlag)
{
    if (!distortionFromCamera || !distortionSetting || !caFromCamera || !caSetting)
        return -1;
    *distortionFromCamera = false;
    *caFromCamera = false;
    QanZBufferINT8U settings;
    if (FetchBytes(125, kTypeBYTE, settings) != 0 || !settings.GetData() || settings.GetValidCount() < 3)
        return -1;
    const uint8_t* b = settings.GetData();
    const int32_t n = settings.GetValidCount();
    _VXR_LENS_CORRECTION record{};
    if (GetLensCorrectionData(&record) == 0) {
        auto apply = [](int32_t mode, bool* fromCamera, int32_t* setting) {
            if (mode == 1) {
                *fromCamera = true;
                *setting = 0;
            } else if (mode == 2) {
                *fromCamera = true;
                *setting = 1;
            } else if (mode == 3) {
                *fromCamera = false;
                *setting = 1;
            }
        };
        apply(record.ModeA, distortionFromCamera, distortionSetting);
        apply(record.ModeB, caFromCamera, caSetting);
        if (illumOn && illumLevel) {
            *illumOn = record.ModeC == 1 || record.ModeC == 2;
            *illumLevel = DecodeCorrectionStrength(b[2]);
        }
        if (n < 4) {
            if (fourthOn && fourthLevel) {
                *fourthOn = false;
                *fourthLevel = -1;
            }
            if (fifthFlag)
                *fifthFlag = -1;
        } else {
            if (fourthOn && fourthLevel) {
                *fourthOn = record.ModeD == 1 || record.ModeD == 2;
                *fourthLevel = DecodeCorrectionStrength(b[3]);
            }
            if (fifthFlag) {
                const int32_t high = b[3] >> 4;
                *fifthFlag = high == 1 ? 1 : (high > 1 ? -1 : 0);
            }
        }
        return 0;
    }
    int16_t result = -1;
    int32_t lensClass = -1;
    QanZBufferINT8U packed;
    if (GetLensDataClass(&lensClass) == 0 && GetRecord519(&packed) == 0 &&
        packed.GetValidCount() == kLayouts[lensClass].length && (packed.GetData()[kLayouts[lensClass].flag] & 0x20)) {
        int32_t first = 0;
        int32_t second = 0;
        if (GetLensCorrectionSettings(&first, &second, nullptr, nullptr, nullptr) == 0) {
            *distortionSetting = first;
            *caSetting = second;
            *distortionFromCamera = true;
            *caFromCamera = true;
            result = 0;
        } else if (lensClass == 1) {
            *distortionSetting = 0;
            *caSetting = 0;
            result = 0;
        }
    }
    if (illumOn && illumLevel) {
        *illumOn = false;
        *illumLevel = 0;
    }
    if (fourthOn && fourthLevel) {
        *fourthOn = false;
        *fourthLevel = 0;
    }
    if (fifthFlag)
        *fifthFlag = 0;
    return result;
}

bool QanZTiffExifTorvex::IsApertureCorrectionAvailable()
{
    _VXR_LENS_CORRECTION record{};
    if (GetLensCorrectionData(&record) != 0)
        return false;
    if (record.ModeE == 1 || record.ModeE == 2)
        return true;
    if (record.ModeE == 0 || record.ModeE == 3 || record.ModeE == 4)
        return false;
    if (record.ModeA == 0 && record.ModeB == 0 && (record.ModeC == 0 || record.ModeC == -1))
        return false;
    switch (GetCameraType()) {
    case 16: case 17: case 18: case 20: case 23: case 24: case 25: case 28:
        return false;
    default:
        break;
    }
    uint16_t f = 0;
    return GetFNumber(&f) == 0 && f != 0;
}

int16_t QanZTiffExifTorvex::GetApertureCorrectionStrength(double* strength, _VXR_LENS_CORRECTION* copy)
{
    _VXR_LENS_CORRECTION record{};
    const int16_t code = GetLensCorrectionData(&record);
    if (code != 0)
        return code;
    double a = record.GainE[0];
    if (record.ModeE == -1) {
        uint16_t f = 0;
        if (GetFNumber(&f) != 0 || f == 0)
            return -1;
        a = 2.0 * std::log2(f / 10.0);
    }
    double limit = 0.0;
    double c = 0.0;
    switch (GetCameraType()) {
    case 22: case 33: case 34: limit = 2.25; c = 0.375 * a - 1.5; break;
    case 26: limit = 1.875; c = 0.3606 * a - 1.7548; break;
    case 27: case 29: limit = 2.25; c = 0.375 * a - 1.5938; break;
    case 32: limit = 2.25; c = 0.3678 * a - 1.7212; break;
    case 35: case 37: limit = 2.672; c = 0.375 * a - 1.4531; break;
    default: break;
    }
    if (strength)
        *strength = std::clamp(c, 0.0, limit);
    if (copy)
        *copy = record;
    return 0;
}
