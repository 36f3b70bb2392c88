#include "qanbasiclibs/qanz/math/QanZTorvexShading.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <limits>
#include <new>
#include <string>
#include <vector>

#include "platform/Files.h"
#include "qanbasiclibs/qanz/core/QanZDebug.h"

namespace {

// The reference radii (mm) of the maker's lenses and their radius tables.
struct PresetRow {
    double reference;
    double radii[7];
};
constexpr PresetRow kPresets[4] = {
    {21.64, {6.0, 9.0, 12.0, 15.0, 18.0, 19.5, 21.64}},
    {14.24, {3.0, 6.0, 7.9, 10.0, 11.85, 12.82, 14.24}},
    {34.85, {7.5, 15.0, 20.75, 24.5, 28.0, 31.5, 34.85}},
    {27.75, {6.0, 12.0, 16.5, 19.5, 22.0, 24.5, 27.75}},
};
// The radii of any other reference radius, as fractions of it.
constexpr double kFractions[7] = {0.23, 0.43, 0.57, 0.7, 0.82, 0.9, 1.0};

// Bend angles (degrees) below which the falloff is softened by the first
// percentage, from which by the second.
constexpr double kSharpBend = 150.5;
constexpr double kSoftBend = 165.0;
// The sensitivity above which the falloff is reduced, and the top one.
constexpr int32_t kQuietISO = 6400;
constexpr int32_t kTopISO = 102400;
constexpr double kRemainingAtTop = 50.0;
constexpr double kDepthLimit = 0.3;
constexpr int32_t kLiftFrom = 3;
// Points the curve gets between the centre and the first radius at most.
constexpr int32_t kMaxKneePoints = 16384;

void Report(const char* message, const char* function)
{
    QanZDebug::Assert(0, __FILE__, __LINE__, message, true, 0, nullptr, function);
}

bool Allocate(QanZBufferFLT64& buffer, int32_t count)
{
    return buffer.Alloc(count, true) != nullptr;
}

bool CopyBuffer(QanZBufferFLT64& to, const QanZBufferFLT64& from)
{
    const int32_t n = from.m_Data ? from.m_Count : 0;
    if (n == 0) {
        to.DeleteFunc();
        return true;
    }
    if (!Allocate(to, n))
        return false;
    std::copy(from.m_Data, from.m_Data + n, to.m_Data);
    return true;
}

bool Close(double a, double b)
{
    return a == b || std::fabs(a - b) <= std::fabs(b) * 1e-10;
}

} // namespace

// --- QanZTorvexAngleTable -------------------------------------------------------------------

int16_t QanZTorvexAngleTable::Build()
{
    const int32_t count = static_cast<int32_t>(std::ceil((m_End - m_Start) / m_Step - 1e-10)) + 1;
    if (count < 1 || !Allocate(m_Tangents, count))
        return -1;
    int32_t n = 0;
    for (double theta = m_Start; theta <= m_End && n < count; theta = m_Start + (n) * m_Step)
        m_Tangents.m_Data[n++] = std::tan(theta * std::acos(-1.0) / 180.0);
    m_Tangents.SetValidCount(n);
    return 0;
}

double QanZTorvexAngleTable::FindAngle(double slope) const
{
    const int32_t n = m_Tangents.m_Data ? m_Tangents.GetValidCount() : 0;
    if (n < 1)
        return m_Start;
    const double* t = m_Tangents.m_Data;
    if (!(slope > t[0]))
        return m_Start;
    if (slope >= t[n - 1])
        return m_Start + (n - 1) * m_Step;
    int32_t lo = 0;
    int32_t hi = n - 1;
    while (hi - lo > 1) {
        const int32_t mid = (lo + hi) / 2;
        if (Close(slope, t[mid]))
            return m_Start + mid * m_Step;
        if (slope < t[mid])
            hi = mid;
        else
            lo = mid;
    }
    // The nearer of the two entries around the slope; the lower on a tie.
    const int32_t best = slope - t[lo] <= t[hi] - slope ? lo : hi;
    return m_Start + best * m_Step;
}

const QanZTorvexAngleTable& QanZTorvexAngleTable::Shared()
{
    static const QanZTorvexAngleTable table = [] {
        QanZTorvexAngleTable t(0.0, 89.5, 0.5);
        t.Build();
        return t;
    }();
    return table;
}

// --- QanZTorvexShadingIllumination ---------------------------------------------------------

QanZTorvexShadingIllumination::QanZTorvexShadingIllumination(const QanZBufferFLT64& radii, double av,
                                                             const QanZTorvexShadingRecord& record,
                                                             int32_t correctionType)
    : m_Aperture(av), m_Record(record), m_CorrectionType(correctionType)
{
    const int32_t n = radii.m_Data ? radii.m_Count : 0;
    bool ok = n > 0 && CopyBuffer(m_Radii, radii) && Allocate(m_NormalisedRadii, n);
    if (ok) {
        const double last = m_Radii.m_Data[n - 1];
        ok = last > 0.0;
        for (int32_t i = 0; ok && i < n; ++i)
            m_NormalisedRadii.m_Data[i] = m_Radii.m_Data[i] / last;
    }
    ok = ok && MakeIllumination() == 0;
    if (!ok) {
        Report("the illumination profile cannot be made", "QanZTorvexShadingIllumination::QanZTorvexShadingIllumination");
        return;
    }
    m_Valid = 1;
}

int16_t QanZTorvexShadingIllumination::MakeIllumination()
{
    const int32_t n = std::min(m_Radii.m_Data ? m_Radii.m_Count : 0, 7);
    if (n < 1 || !Allocate(m_Profile, n))
        return -1;
    const QanZTorvexShadingRecord& r = m_Record;
    const double a = r.m_RangeStart;
    const double b1 = r.m_RangeWidth[0];
    const double b2 = r.m_RangeWidth[1];
    const double b3 = r.m_RangeWidth[2];
    const double av = m_Aperture;
    double sum0 = 0.0;
    double sum1 = 0.0;
    for (int32_t i = 0; i < n; ++i) {
        sum0 += r.m_Tables[0][i];
        sum1 += r.m_Tables[1][i];
        double g = 1.0 - sum0;
        if (av > a)
            g += std::min(b1, av - a) * r.m_Tables[2][i];
        if (av > a + b1)
            g += std::min(b2, av - (a + b1)) * r.m_Tables[3][i];
        if (av > a + b1 + b2)
            g += std::min(b3, av - (a + b1 + b2)) * r.m_Tables[4][i];
        m_Profile.m_Data[i] = std::min(g, 1.0 - sum1);
    }
    return 0;
}

int16_t QanZTorvexShadingIllumination::GetAdjustPercentages(double* p0, double* p1) const
{
    switch (m_CorrectionType) {
    case 3: *p0 = 30; *p1 = 40; return 0;
    case 4: *p0 = 60; *p1 = 80; return 0;
    case 5: *p0 = 85; *p1 = 95; return 0;
    case 2: break;
    default: return -1;
    }
    // Adaptive: by how far the profile falls below the gentle line 1 - 0.1 r
    // towards the steep one 1 - 0.25 r.
    const int32_t n = std::min(GetCount(), m_NormalisedRadii.m_Data ? m_NormalisedRadii.m_Count : 0);
    bool below = false;
    bool steep = false;
    double w = 0.0;
    for (int32_t i = 0; i < n; ++i) {
        const double r = m_NormalisedRadii.m_Data[i];
        const double v = m_Profile.m_Data[i];
        const double gentle = 1.0 - (1.0 - 0.9) * r;
        const double hard = 1.0 - 0.25 * r;
        if (v < gentle) {
            below = true;
            if (gentle - hard > 0.0)
                w = std::max(w, (gentle - v) / (gentle - hard));
        }
        if (v < hard)
            steep = true;
    }
    if (!below) {
        *p0 = *p1 = 0;
    } else if (!steep) {
        *p0 = 60 * w;
        *p1 = 80 * w;
    } else {
        *p0 = 60;
        *p1 = 80;
    }
    return 0;
}

int16_t QanZTorvexShadingIllumination::GetBendAngles(QanZBufferFLT64* angles, double* smallest,
                                                     int32_t* index) const
{
    const int32_t n = std::min(GetCount(), m_NormalisedRadii.m_Data ? m_NormalisedRadii.m_Count : 0);
    if (n < 1 || !angles || !Allocate(*angles, n))
        return -1;
    const double* r = m_NormalisedRadii.m_Data;
    const double* v = m_Profile.m_Data;
    const QanZTorvexAngleTable& table = QanZTorvexAngleTable::Shared();
    double least = 360.0;
    int32_t at = 0;
    for (int32_t i = 0; i < n; ++i) {
        double angle = 180.0;
        if (i + 1 < n) {
            const double before = i == 0 ? (1.0 - v[0]) / r[0] : (v[i - 1] - v[i]) / (r[i] - r[i - 1]);
            const double after = (v[i] - v[i + 1]) / (r[i + 1] - r[i]);
            angle = table.FindAngle(before) + 180.0 - table.FindAngle(after);
        }
        angles->m_Data[i] = angle;
        if (angle < least) {
            least = angle;
            at = i;
        }
    }
    *smallest = least;
    *index = at;
    return 0;
}

double QanZTorvexShadingIllumination::GetLiftRatio(const QanZTorvexShadingIllumination& p,
                                                   const QanZTorvexShadingIllumination& q,
                                                   const QanZTorvexShadingIllumination& p2,
                                                   const QanZTorvexShadingIllumination& q2, int32_t first)
{
    const int32_t n = std::min({p.GetCount(), q.GetCount(), p2.GetCount(), q2.GetCount()});
    if (n < 1)
        return -1.0;
    double ratio = 1.0;
    for (int32_t i = std::max(first, 0); i < n; ++i) {
        const double P = p.m_Profile.m_Data[i];
        const double lift = P / q.m_Profile.m_Data[i] - P;
        const double other = p2.m_Profile.m_Data[i] / q2.m_Profile.m_Data[i] - P;
        // A radius without adjustment sets no bound.
        if (lift == 0.0 || !std::isfinite(lift) || !std::isfinite(other))
            continue;
        ratio = std::min(ratio, other / lift);
    }
    return ratio;
}

double QanZTorvexShadingIllumination::GetMinimum() const
{
    const int32_t n = GetCount();
    if (n < 1)
        return -1.0;
    return *std::min_element(m_Profile.m_Data, m_Profile.m_Data + n);
}

int16_t QanZTorvexShadingIllumination::LimitMinimum(double limit)
{
    const int32_t n = GetCount();
    if (n < 1)
        return -1;
    const double m = GetMinimum();
    if (m < limit) {
        for (int32_t i = 0; i < n; ++i) {
            double& v = m_Profile.m_Data[i];
            if (v < limit)
                v = 1.0 - (1.0 - v) * (1.0 - limit) / (1.0 - m);
        }
    }
    return 0;
}

int16_t QanZTorvexShadingIllumination::ScaleFalloff(double factor)
{
    const int32_t n = GetCount();
    if (n < 1)
        return -1;
    for (int32_t i = 0; i < n; ++i) {
        double& v = m_Profile.m_Data[i];
        // No light at all stays dark unless the falloff goes entirely.
        if (v <= 0.0)
            v = factor == 0.0 ? 1.0 : 0.0;
        else
            v = 1.0 / ((1.0 / v - 1.0) * factor + 1.0);
    }
    return 0;
}

int16_t QanZTorvexShadingIllumination::MakeAdjustedIllumination(QanZTorvexShadingIllumination* adjusted,
                                                                int32_t* kneeIndex) const
{
    static const char* const kFunction = "QanZTorvexShadingIllumination::MakeAdjustedIllumination";
    *adjusted = *this;
    if (GetCount() < 1)
        return -1;
    double p0 = 0.0;
    double p1 = 0.0;
    if (GetAdjustPercentages(&p0, &p1) != 0)
        Report("no adjustment for the correction type", kFunction);
    QanZBufferFLT64 angles;
    double alpha = 180.0;
    int32_t knee = 0;
    if (GetBendAngles(&angles, &alpha, &knee) != 0)
        Report("the bend angles cannot be found", kFunction);
    if (kneeIndex)
        *kneeIndex = knee;
    double f = p0 + (p1 - p0) * (alpha - kSharpBend) / (kSoftBend - kSharpBend);
    if (alpha < kSharpBend)
        f = p0;
    else if (alpha >= kSoftBend)
        f = p1;
    adjusted->ScaleFalloff(f / 100.0);
    // Beyond a sharp knee the adjusted profile follows this one's shape.
    double alpha2 = 180.0;
    int32_t k = 0;
    if (adjusted->GetBendAngles(&angles, &alpha2, &k) != 0) {
        Report("the bend angles of the adjusted profile cannot be found", kFunction);
        return 0;
    }
    const int32_t n = GetCount();
    if (alpha2 < kSoftBend && k + 1 < n) {
        const double P = m_Profile.m_Data[k + 1];
        const double Q = adjusted->m_Profile.m_Data[k + 1];
        const double den = (1.0 - P) * Q;
        if (den == 0.0) {
            Report("the knee cannot be followed", kFunction);
            return 0;
        }
        const double g = ((1.0 - Q) * P) / den;
        for (int32_t i = k + 2; i < n; ++i) {
            const double Pi = m_Profile.m_Data[i];
            adjusted->m_Profile.m_Data[i] = Pi / (Pi - Pi * g + g);
        }
    }
    return 0;
}

// --- QanZTorvexShading -----------------------------------------------------------------------

QanZTorvexShading::QanZTorvexShading(const QanZTorvexShadingRecord& record, const QanZTorvexSensorRecord& sensor,
                                     int32_t iso)
    : m_LensRecord(record), m_ISO(iso)
{
    m_Record = record;
    const double pitch = sensor.m_Pitch / 10000.0 / 1000.0;
    const double width = sensor.m_Width * pitch;
    const double height = sensor.m_Height * pitch;
    m_CircleRadius = std::sqrt(width * width + height * height) * 0.5;
    const double rho = record.m_Radius;
    if (!(rho > 0.0) || !Allocate(m_ModelRadii, kRadii) || !Allocate(m_ModelNormalisedRadii, kRadii)) {
        m_ModelRadii.DeleteFunc();
        m_ModelNormalisedRadii.DeleteFunc();
        Report("the radius table cannot be made", "QanZTorvexShading::QanZTorvexShading");
        return;
    }
    const PresetRow* preset = nullptr;
    for (const PresetRow& row : kPresets)
        if (Close(rho, row.reference))
            preset = &row;
    for (int32_t i = 0; i < kRadii; ++i)
        m_ModelRadii.m_Data[i] = preset ? preset->radii[i] : rho * kFractions[i];
    for (int32_t i = 0; i < kRadii; ++i)
        m_ModelNormalisedRadii.m_Data[i] = m_ModelRadii.m_Data[i] / m_ModelRadii.m_Data[kRadii - 1];
}

bool QanZTorvexShading::IsAvailable(bool* availability) const
{
    const int32_t kind = m_LensRecord.m_Kind;
    if (availability)
        *availability = kind >= 1 && kind <= 4;
    return kind == 2 || kind == 3;
}

int16_t QanZTorvexShading::AttenuateForSensitivity(int32_t topSensitivity, double remainingPercent)
{
    if (m_ISO <= kQuietISO)
        return 0;
    const double base = std::log2(1920.0);
    const double span = std::log2(0.3 * topSensitivity) - base;
    if (span == 0.0)
        return 0;
    const double g = (std::log2(0.3 * m_ISO) - base) * (100.0 - remainingPercent) / span;
    const double m = GetMinimum();
    const double factor = (m < 0.5 ? 100.0 - g : 100.0 - g * (100.0 - (m - 0.5) * 200.0) / 100.0) / 100.0;
    return ScaleFalloff(factor);
}

int16_t QanZTorvexShading::MakeCurve(QanZCnvPolyLine* curve, int32_t correctionType)
{
    if (!curve || !m_ModelRadii.m_Data || !(m_CircleRadius > 0.0))
        return -1;
    const QanZTorvexShadingRecord& rec = m_LensRecord;
    // 1. The adjusted profile at the start aperture becomes the model's.
    QanZTorvexShadingIllumination start(m_ModelRadii, rec.m_StartAperture, rec, correctionType);
    if (!start.m_Valid)
        return -1;
    QanZTorvexShadingIllumination adjusted;
    int32_t knee = 0;
    int16_t result = start.MakeAdjustedIllumination(&adjusted, &knee);
    if (result != 0)
        return result;
    static_cast<QanZTorvexShadingIllumination&>(*this) = adjusted;

    // 2. The adjusted falloff must not shrink more at the start aperture than at
    // a smaller one: profiles in steps of 1/8 stop up to the end of the range.
    const double h = rec.m_RangeStart + rec.m_RangeWidth[0] + rec.m_RangeWidth[1] + rec.m_RangeWidth[2];
    const double steps = std::floor((h - rec.m_StartAperture) * 8.0 + 1e-10) + 1.0;
    if (steps > 1.0 && steps < 4096.0) {
        const int32_t n = static_cast<int32_t>(steps);
        QanZBuffer<QanZTorvexShadingIllumination> p, q;
        if (!p.Alloc(n, true) || !q.Alloc(n, true))
            return -1;
        p.m_Data[0] = start;
        q.m_Data[0] = adjusted;
        for (int32_t j = 1; j < n; ++j) {
            p.m_Data[j] = QanZTorvexShadingIllumination(m_ModelRadii, rec.m_StartAperture + j / 8.0, rec,
                                                       correctionType);
            if (!p.m_Data[j].m_Valid)
                return -1;
            result = p.m_Data[j].MakeAdjustedIllumination(&q.m_Data[j], nullptr);
            if (result != 0)
                return result;
        }
        for (int32_t j = 1; j < n; ++j) {
            double c = 1.0;
            for (int32_t l = j + 1; l < n; ++l)
                c = std::min(c, GetLiftRatio(p.m_Data[j], q.m_Data[j], p.m_Data[l], q.m_Data[l], kLiftFrom));
            if (c < 1.0)
                q.m_Data[j].ScaleFalloff(c);
        }
        double v = 1.0;
        for (int32_t j = 1; j < n; ++j)
            v = std::min(v, GetLiftRatio(p.m_Data[0], q.m_Data[0], p.m_Data[j], q.m_Data[j], kLiftFrom));
        if (v < 1.0)
            ScaleFalloff(v);
    }
    // 3. and 4. Less falloff at high sensitivity, never deeper than the limit.
    result = AttenuateForSensitivity(kTopISO, kRemainingAtTop);
    if (result != 0)
        return result;
    result = LimitMinimum(kDepthLimit);
    if (result != 0)
        return result;

    // 5. The points: the centre, points before the first radius when the
    // falloff bends sharply at the second radius, then the profile.
    const double* r = m_ModelRadii.m_Data;
    const double* v = m_Profile.m_Data;
    const double R = m_CircleRadius;
    std::vector<_QANZVECTOR2> points;
    points.push_back({0.0, 1.0});
    const double s0 = (1.0 / v[0] - 1.0) / (r[1] - r[0]);
    const double s1 = (1.0 / v[1] - 1.0 / v[0]) / (r[2] - r[1]);
    if (knee == 1 && s1 > s0) {
        const int32_t extra = std::min<int32_t>(static_cast<int32_t>(std::lround(r[0] * 16384.0 / R)) - 1,
                                                kMaxKneePoints);
        // In the odds 1/v - 1 the falloff rises from the centre to the first
        // radius as a line bent towards a parabola, the more the further the
        // second radius lies from the first (by 0.12 of that share of the outer
        // span), so that the start follows the steeper fall after the knee.
        const double u0 = 1.0 / v[0] - 1.0;
        const double k = 0.12 * std::clamp((r[1] - r[0]) / (r[6] - r[0]), 0.0, 1.0);
        for (int32_t i = 1; i <= extra; ++i) {
            const double t = static_cast<double>(i) / (extra + 1);
            const double u = u0 * ((1.0 - k) * t + k * t * t);
            points.push_back({t * r[0] / R, 1.0 / (1.0 + u)});
        }
    }
    for (int32_t i = 0; i < kRadii; ++i)
        points.push_back({r[i] / R, v[i]});
    return curve->SetPoints(points.data(), static_cast<int32_t>(points.size()), true);
}

// --- QanZTorvexShadingDebugInfo ------------------------------------------------------------

int16_t QanZTorvexShadingDebugInfo::Add(const QanZTorvexShadingIllumination& illumination, const char* name)
{
    _DEBUG_INFO_ELEM element;
    element.m_Illumination = illumination;
    element.m_Name = name ? name : "";
    return m_List.AddTail(element) ? 0 : -1;
}

int16_t QanZTorvexShadingDebugInfo::Write(const char* path)
{
    if (!path)
        return -1;
    std::string text;
    for (int32_t i = 0; i < m_List.GetCount(); ++i) {
        const _DEBUG_INFO_ELEM* e = m_List.GetAt(i);
        text += e->m_Name.GetText();
        text += '\t';
        if (e->m_Illumination.m_Valid)
            for (int32_t k = 0; k < e->m_Illumination.GetCount(); ++k) {
                char value[64];
                std::snprintf(value, sizeof value, "%f\t", e->m_Illumination.m_Profile.m_Data[k]);
                text += value;
            }
        text += '\n';
    }
    return platform::replaceFileContents(path, text.data(), text.size()) ? 0 : -1;
}
