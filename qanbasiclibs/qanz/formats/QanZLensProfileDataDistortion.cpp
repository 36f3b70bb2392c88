#include "qanbasiclibs/qanz/formats/QanZLensProfileDataDistortion.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <string>
#include <vector>

#include "qanbasiclibs/qanz/math/QanZCnvPolyLine.h"
#include "qanbasiclibs/qany/storage/QanZIniFileIO.h"

namespace {

using Elm = QanZLensProfileDataDistortion::Elm;
using ElmNode = QanZListElementTemplate<Elm>;

// The model rows of the INI form: key names and the keyword of "DefaultDistModel".
struct ModelRow {
    int32_t model;
    const char* name;
};
constexpr ModelRow kRows[] = {
    {LPDM_NONE, "LPDM_NONE"}, {LPDM_PTLens, "LPDM_PTLens"}, {LPDM_Poly3, "LPDM_Poly3"},
    {LPDM_Poly5, "LPDM_Poly5"}, {LPDM_Tamron, "LPDM_Tamron"},
};
constexpr QanZKeyword kDefaultModelKeywords[] = {
    {"PTLens", LPDM_PTLens}, {"Poly3", LPDM_Poly3}, {"Poly5", LPDM_Poly5}, {"Tamron", LPDM_Tamron}, {nullptr, -1},
};
constexpr const char* kDefaultModelKey = "DefaultDistModel";

// The tolerance of "the same focal length" and of equal coefficients.
double Tolerance(double x)
{
    return std::fabs(x) < 1.0 ? 1e-10 : std::fabs(x) * 1e-10;
}

template <class Fn>
void ForEach(const QanZListTemplate<Elm>& list, Fn fn)
{
    for (const QanZListElement* e = list.m_Top.m_Next; e != &list.m_Top; e = e->m_Next)
        fn(static_cast<const ElmNode*>(e)->m_Data);
}

std::string Formatted(const char* format, const char* name, int32_t i)
{
    char key[64];
    std::snprintf(key, sizeof key, format, name, i);
    return key;
}

} // namespace

const char* QanZLensDistModelToText(int32_t model)
{
    static const char* const kTexts[] = {"None", "PTLens", "Poly3", "Poly5", "Tamron"};
    return model >= 0 && model < QanZLensProfileDataDistortion::kModelCount ? kTexts[model] : "";
}

int32_t QanZLensDistModelFromText(const char* text)
{
    const size_t n = text ? std::strlen(text) : 0;
    if (n == 0)
        return -1;
    switch (text[n - 1]) {
    case '3':
        return LPDM_Poly3;
    case '5':
        return LPDM_Poly5;
    case 'E':
    case 'e':
        return LPDM_NONE;
    case 'N':
    case 'n':
        return LPDM_Tamron;
    case 'S':
    case 's':
        return LPDM_PTLens;
    default:
        return -1;
    }
}

// --- One coefficient set ----------------------------------------------------------

QanZLensProfileDataDistortion::QanZLensProfileDataDistortionElm::QanZLensProfileDataDistortionElm(
    const QanZLensProfileDataDistortionElm& other)
{
    *this = other;
}

Elm& QanZLensProfileDataDistortion::QanZLensProfileDataDistortionElm::operator=(const Elm& other)
{
    if (this == &other)
        return *this;
    m_Model = other.m_Model;
    m_Focal = other.m_Focal;
    SetCoefficients(other.GetCoefficients(), other.GetCount());
    return *this;
}

int16_t QanZLensProfileDataDistortion::QanZLensProfileDataDistortionElm::SetCoefficients(const double* values,
                                                                                         int32_t count)
{
    if (count <= 0 || !values) {
        m_Coefficients.DeleteFunc();
        return 0;
    }
    double* data = m_Coefficients.Alloc(count, true);
    if (!data)
        return -1;
    std::memcpy(data, values, sizeof(double) * static_cast<size_t>(count));
    return 0;
}

bool QanZLensProfileDataDistortion::QanZLensProfileDataDistortionElm::IsEqual(
    const QanZLensProfileDataDistortionElm& other) const
{
    if (m_Model != other.m_Model || m_Focal != other.m_Focal || GetCount() != other.GetCount())
        return false;
    for (int32_t i = 0; i < GetCount(); ++i) {
        const double a = GetCoefficients()[i];
        if (!(std::fabs(a - other.GetCoefficients()[i]) <= Tolerance(a)))
            return false;
    }
    return true;
}

int16_t QanZLensProfileDataDistortion::QanZLensProfileDataDistortionElm::ReadIni(QanZIniFileIOSection& section,
                                                                                 const char* key, int32_t model)
{
    QanZString value;
    const int16_t found = section.FindKey(key, &value, nullptr);
    if (found != 0)
        return found;
    // Split at every comma; the count may ask for no more fields than there are.
    std::vector<std::string> fields;
    const char* p = value.GetText();
    for (;;) {
        const char* comma = std::strchr(p, ',');
        fields.emplace_back(p, comma ? static_cast<size_t>(comma - p) : std::strlen(p));
        if (!comma)
            break;
        p = comma + 1;
    }
    if (fields.size() < 2)
        return -1;
    const int32_t count = std::atoi(fields[0].c_str());
    if (count < 0 || static_cast<size_t>(count) > fields.size() - 2)
        return -1;
    std::vector<double> coefficients(static_cast<size_t>(count));
    for (int32_t i = 0; i < count; ++i)
        coefficients[static_cast<size_t>(i)] = std::atof(fields[static_cast<size_t>(i) + 2].c_str());
    if (SetCoefficients(coefficients.data(), count) != 0)
        return -1;
    m_Focal = std::atof(fields[1].c_str());
    m_Model = model;
    return 0;
}

int16_t QanZLensProfileDataDistortion::QanZLensProfileDataDistortionElm::WriteIni(QanZIniFileIOSection& section,
                                                                                  const char* key) const
{
    if (GetCount() <= 0)
        return -1;
    char number[64];
    std::snprintf(number, sizeof number, "%d,%.15g", GetCount(), m_Focal);
    std::string text = number;
    for (int32_t i = 0; i < GetCount(); ++i) {
        std::snprintf(number, sizeof number, ",%.15g", GetCoefficients()[i]);
        text += number;
    }
    return section.SetValue(key, text.c_str(), -1, true, QanZIniFileIOSection::kCodePageNone);
}

// --- The sets of a profile -------------------------------------------------------

QanZLensProfileDataDistortion::QanZLensProfileDataDistortion(const QanZLensProfileDataDistortion& other)
{
    *this = other;
}

QanZLensProfileDataDistortion& QanZLensProfileDataDistortion::operator=(const QanZLensProfileDataDistortion& other)
{
    if (this == &other)
        return *this;
    for (int32_t m = 0; m < kModelCount; ++m)
        m_Lists[m] = other.m_Lists[m];
    m_DefaultModel = other.m_DefaultModel;
    return *this;
}

int16_t QanZLensProfileDataDistortion::AddSet(const Elm& set)
{
    if (set.m_Model < 0 || set.m_Model >= kModelCount)
        return -1;
    return m_Lists[set.m_Model].AddTail(set) ? 0 : -1;
}

int32_t QanZLensProfileDataDistortion::GetSetCount(int32_t model) const
{
    return model >= 0 && model < kModelCount ? m_Lists[model].GetCount() : 0;
}

int16_t QanZLensProfileDataDistortion::Read(QanZIniFileIOSection& section)
{
    uint8_t model = 0;
    const int16_t keyword = section.GetKeyword(QanZString(kDefaultModelKey), &model, kDefaultModelKeywords);
    if (keyword != 0)
        return keyword;
    m_DefaultModel = model;
    int16_t result = 0;
    for (const ModelRow& row : kRows) {
        int32_t count = 0;
        if (section.GetIntArray(Formatted("%s_Num", row.name, 0).c_str(), &count, 1) != 1 || count <= 0)
            continue;
        for (int32_t i = 0; i < count; ++i) {
            Elm set;
            result = set.ReadIni(section, Formatted("%s_%d", row.name, i).c_str(), row.model);
            if (result != 0)
                break; // the rest of this model's sets is not read
            if (AddSet(set) != 0) {
                result = -1;
                break;
            }
        }
    }
    return result;
}

int16_t QanZLensProfileDataDistortion::Write(QanZIniFileIOSection& section) const
{
    const uint8_t model = static_cast<uint8_t>(m_DefaultModel);
    if (m_DefaultModel < LPDM_PTLens || m_DefaultModel > LPDM_Tamron)
        return -1;
    int16_t code = section.SetKeywordArray(kDefaultModelKey, &model, 1, kDefaultModelKeywords);
    if (code != 0)
        return code;
    for (const ModelRow& row : kRows) {
        if (row.model == LPDM_NONE || m_Lists[row.model].GetCount() == 0)
            continue;
        code = section.SetInt(Formatted("%s_Num", row.name, 0).c_str(), m_Lists[row.model].GetCount());
        int32_t i = 0;
        ForEach(m_Lists[row.model], [&](const Elm& set) {
            if (code == 0)
                code = set.WriteIni(section, Formatted("%s_%d", row.name, i++).c_str());
        });
        if (code != 0)
            return code;
    }
    return 0;
}

int16_t QanZLensProfileDataDistortion::GetCoefficients(int32_t model, double focal, QanZBufferFLT64& out) const
{
    out.DeleteFunc();
    if (model < 0 || model >= kModelCount)
        return -1;
    // Nearest and second-nearest sets at or above, and below, the focal length;
    // distances start at 65535 and ties keep the set seen first.
    double distAbove[2] = {65535.0, 65535.0};
    double distBelow[2] = {65535.0, 65535.0};
    Neighbours around;
    const Elm* exact = nullptr;
    ForEach(m_Lists[model], [&](const Elm& set) {
        if (exact)
            return;
        const double d = set.m_Focal - focal;
        if (std::fabs(d) <= Tolerance(focal)) {
            exact = &set;
            return;
        }
        if (d >= 0) {
            if (d < distAbove[0]) {
                distAbove[1] = distAbove[0];
                around.secondAbove = around.above;
                distAbove[0] = d;
                around.above = &set;
            } else if (d < distAbove[1]) {
                distAbove[1] = d;
                around.secondAbove = &set;
            }
        } else {
            if (-d < distBelow[0]) {
                distBelow[1] = distBelow[0];
                around.secondBelow = around.below;
                distBelow[0] = -d;
                around.below = &set;
            } else if (-d < distBelow[1]) {
                distBelow[1] = -d;
                around.secondBelow = &set;
            }
        }
    });
    Elm result;
    if (exact) {
        result = *exact;
    } else {
        const int16_t code = Interpolate(around, focal, result);
        if (code != 0)
            return code;
    }
    if (result.GetCount() > 0) {
        double* data = out.Alloc(result.GetCount(), true);
        if (!data)
            return -1;
        std::memcpy(data, result.GetCoefficients(), sizeof(double) * static_cast<size_t>(result.GetCount()));
    }
    return 0;
}

int16_t QanZLensProfileDataDistortion::Interpolate(const Neighbours& around, double focal, Elm& out)
{
    if (around.below && around.above) {
        const Elm& p0 = *around.below;
        const Elm& p1 = *around.above;
        const double t = (focal - p0.m_Focal) / (p1.m_Focal - p0.m_Focal);
        const double t2 = t * t;
        const double t3 = t2 * t;
        const double h00 = 2 * t3 - 3 * t2 + 1;
        const double h10 = t3 - 2 * t2 + t;
        const double h01 = 3 * t2 - 2 * t3;
        const double h11 = t3 - t2;
        const int32_t n = p0.GetCount();
        // A neighbour with fewer coefficients than P0 counts as 0 where it has none.
        auto y = [](const Elm* p, int32_t i) { return i < p->GetCount() ? p->GetCoefficients()[i] * p->m_Focal : 0.0; };
        std::vector<double> values(static_cast<size_t>(n));
        for (int32_t i = 0; i < n; ++i) {
            const double y0 = y(&p0, i);
            const double y1 = y(&p1, i);
            const double m0 = around.secondBelow ? (y1 - y(around.secondBelow, i)) * 0.5 : y1 - y0;
            const double m1 = around.secondAbove ? (y(around.secondAbove, i) - y0) * 0.5 : y1 - y0;
            values[static_cast<size_t>(i)] = (h00 * y0 + h10 * m0 + h01 * y1 + h11 * m1) / focal;
        }
        out.m_Model = p0.m_Model;
        out.m_Focal = focal;
        if (out.SetCoefficients(values.data(), n) != 0)
            out.m_Coefficients.DeleteFunc();
        return 0;
    }
    if (around.above) {
        out = *around.above;
        return 0;
    }
    if (around.below) {
        out = *around.below;
        return 0;
    }
    return -1;
}

int16_t QanZLensProfileDataDistortion::MakeDistortionCurve(QanZCnvPolyLine& out, const QanZBufferFLT64& coefficients,
                                                           int32_t model, double a, double b)
{
    const int32_t count = coefficients.m_Data ? coefficients.GetValidCount() : 0;
    const double* c = coefficients.m_Data;
    int32_t needed = 0;
    switch (model) {
    case LPDM_NONE:
    case LPDM_Tamron:
        break;
    case LPDM_PTLens:
        needed = 3;
        break;
    case LPDM_Poly3:
        needed = 1;
        break;
    case LPDM_Poly5:
        needed = 2;
        break;
    default:
        return -1;
    }
    if (count < needed)
        return -1;
    const double steps = std::floor(a / 0.01 + 1e-10);
    const double n = std::isnan(steps) ? 0.0
                                       : std::fmin(std::fmax(steps, std::numeric_limits<int32_t>::min()),
                                                   std::numeric_limits<int32_t>::max());
    const double step = (n * 0.01 / a) * 0.01;
    _QANZVECTOR2 points[kCurvePoints];
    for (int32_t k = 0; k < kCurvePoints; ++k) {
        const double x = k * step;
        const double u = x * a * b;
        double y = 0.0;
        switch (model) {
        case LPDM_PTLens:
            y = c[0] * u * u * u + c[1] * u * u + c[2] * u - c[0] - c[1] - c[2];
            break;
        case LPDM_Poly3:
            y = c[0] * u * u - c[0];
            break;
        case LPDM_Poly5:
            y = c[0] * u * u + c[1] * u * u * u * u;
            break;
        default:
            // No formula: a curve without distortion.
            break;
        }
        points[k] = {x, y};
    }
    out.SetPoints(points, kCurvePoints, true);
    return 0;
}

int16_t QanZLensProfileDataDistortion::GetDistortionCurve(QanZCnvPolyLine& out, int32_t model, double focal, double a,
                                                          double b) const
{
    QanZBufferFLT64 coefficients;
    const int16_t code = GetCoefficients(model, focal, coefficients);
    if (code != 0)
        return code;
    return MakeDistortionCurve(out, coefficients, model, a, b);
}

bool QanZLensProfileDataDistortion::IsEqual(const QanZLensProfileDataDistortion& other) const
{
    if (m_DefaultModel != other.m_DefaultModel)
        return false;
    for (int32_t m = 0; m < kModelCount; ++m) {
        if (m_Lists[m].GetCount() != other.m_Lists[m].GetCount())
            return false;
        const QanZListElement* o = other.m_Lists[m].m_Top.m_Next;
        bool equal = true;
        ForEach(m_Lists[m], [&](const Elm& set) {
            equal = equal && set.IsEqual(static_cast<const ElmNode*>(o)->m_Data);
            o = o->m_Next;
        });
        if (!equal)
            return false;
    }
    return true;
}
