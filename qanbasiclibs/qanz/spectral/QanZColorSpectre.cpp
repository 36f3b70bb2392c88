#include "qanbasiclibs/qanz/spectral/QanZColorSpectre.h"

#include <algorithm>
#include <cmath>
#include <new>
#include <vector>

#include "qanbasiclibs/qanz/spectral/QanZColorSpectreTables.h"

namespace {

constexpr double kEpsilon = 1e-10;

// Number of grid steps from innerStart to innerEnd.
int64_t Steps(double innerStart, double innerEnd, double step)
{
    return static_cast<int64_t>(std::ceil((innerEnd - innerStart) / step - kEpsilon));
}

bool NearGridPoint(double wavelength, double point)
{
    return std::fabs(wavelength - point) <= kEpsilon * std::fabs(wavelength);
}

// Value of a 5 nm table column from 380 nm at the wavelength.
template <class Column>
double TableValue(double wavelength, Column valueAt)
{
    if (!(wavelength >= 380.0 && wavelength <= 780.0))
        return 0.0;
    const auto k = static_cast<int32_t>(std::floor((wavelength - 380.0) / 5.0));
    const double at = 380.0 + 5.0 * k;
    if (NearGridPoint(wavelength, at) || k >= kQanZSpectreTableRows - 1)
        return valueAt(std::min(k, kQanZSpectreTableRows - 1));
    const double d = wavelength - at;
    return (d * valueAt(k + 1) + (5.0 - d) * valueAt(k)) / 5.0;
}

// Column of the illuminant table of each code (A, B, C, D50, D55, D65, D75).
constexpr int32_t kIlluminantColumn[7] = {2, -1, 1, 3, 4, 0, 5};
constexpr const char* kIlluminantName[7] = {"A", nullptr, "C", "D50", "D55", "D65", "D75"};

} // namespace

// --- Tables -------------------------------------------------------------------------------

void QanZColorSpectreBasicFunctions::GetColorMatchingFunction(double wavelength, double out[3])
{
    out[0] = out[1] = out[2] = 0.0;
    if (!(wavelength >= 360.0 && wavelength <= 830.0))
        return;
    const double position = (wavelength - 360.0) / 5.0;
    const auto k = std::min(static_cast<int32_t>(std::floor(position)), kQanZCIE1931Rows - 1);
    const double f = position - k;
    for (int32_t c = 0; c < 3; ++c) {
        const double a = kQanZCIE1931[k][c];
        out[c] = k + 1 < kQanZCIE1931Rows ? a + f * (kQanZCIE1931[k + 1][c] - a) : a;
    }
}

double QanZColorSpectreBasicFunctions::GetStandardIlluminant(double wavelength, int32_t code, QanZString* name)
{
    if (code < 0 || code > 6 || kIlluminantColumn[code] < 0)
        return 0.0;
    if (name)
        *name = kIlluminantName[code];
    const int32_t column = kIlluminantColumn[code];
    return TableValue(wavelength, [column](int32_t row) { return kQanZStandardIlluminants[row][column]; });
}

bool QanZColorSpectreBasicFunctions::HasMacbethPatch(int32_t index)
{
    return index >= 0 && index < kQanZColorCheckerPatches && kQanZColorChecker[index].values;
}

double QanZColorSpectreBasicFunctions::GetMacbethPatch(double wavelength, int32_t index, QanZString* name)
{
    if (index < 0 || index >= kQanZColorCheckerPatches)
        return 0.0;
    if (name)
        *name = kQanZColorChecker[index].name;
    const double* values = kQanZColorChecker[index].values;
    if (!values)
        return 0.0;
    return TableValue(wavelength, [values](int32_t row) { return values[row]; });
}

double QanZColorSpectreBasicFunctions::GetHbValue(double wavelength)
{
    // Piecewise linear through the points, extended along the end segments.
    int32_t k = 0;
    while (k < kQanZHbPoints - 2 && wavelength > kQanZHbSpectre[k + 1][0])
        ++k;
    const double x0 = kQanZHbSpectre[k][0], y0 = kQanZHbSpectre[k][1];
    const double x1 = kQanZHbSpectre[k + 1][0], y1 = kQanZHbSpectre[k + 1][1];
    return y0 + (wavelength - x0) * (y1 - y0) / (x1 - x0);
}

// --- Record ---------------------------------------------------------------------------------

QanZColorSpectreBase::QanZColorSpectreBase()
{
    m_Spectre.Resize(3);
}

QanZColorSpectreBase::QanZColorSpectreBase(const QanZColorSpectreBase& other)
    : QanZObjContents(), QanZColorSpectreBasicFunctions(), QanZColorSpectreTypeDefine()
{
    *this = other;
}

QanZColorSpectreBase& QanZColorSpectreBase::operator=(const QanZColorSpectreBase& other)
{
    if (this == &other)
        return *this;
    m_dWaveLengthStart = other.m_dWaveLengthStart;
    m_dWaveLengthEnd = other.m_dWaveLengthEnd;
    m_dWaveLengthStep = other.m_dWaveLengthStep;
    const int32_t n = other.m_Spectre.GetCount();
    if (m_Spectre.Resize(n) == 0 && n > 0)
        std::copy(other.m_Spectre.GetData(), other.m_Spectre.GetData() + n, m_Spectre.GetData());
    m_strName = other.m_strName;
    return *this;
}

QanZColorSpectreBase::~QanZColorSpectreBase() = default;

int16_t QanZColorSpectreBase::SetSpectre(double innerStart, double innerEnd, double step, const double* values)
{
    if (!(step > 0.0) || !std::isfinite(innerStart) || !std::isfinite(innerEnd))
        return -1;
    m_dWaveLengthStep = step;
    m_dWaveLengthStart = innerStart - step;
    m_dWaveLengthEnd = innerEnd + step;
    const int64_t n = Steps(m_dWaveLengthStart, m_dWaveLengthEnd, step) + 1;
    if (n < 1 || n > (1 << 20) || m_Spectre.Resize(static_cast<int32_t>(n)) != 0) {
        m_Spectre.Resize(0);
        return -1;
    }
    if (values && n >= 3)
        std::copy(values, values + (n - 2), m_Spectre.GetData() + 1);
    return 0;
}

double QanZColorSpectreBase::GetValue(double wavelength) const
{
    if (!(wavelength > m_dWaveLengthStart && wavelength < m_dWaveLengthEnd))
        return 0.0;
    const auto k = static_cast<int64_t>(std::floor((wavelength - m_dWaveLengthStart) / m_dWaveLengthStep));
    const int32_t n = m_Spectre.GetCount();
    if (k < 0 || k >= n)
        return 0.0;
    const double* s = m_Spectre.GetData();
    const double d = wavelength - (m_dWaveLengthStart + k * m_dWaveLengthStep);
    if (std::fabs(d) <= kEpsilon * std::fabs(wavelength))
        return s[k];
    const double next = k + 1 < n ? s[k + 1] : 0.0;
    return ((m_dWaveLengthStep - d) * s[k] + d * next) / m_dWaveLengthStep;
}

void QanZColorSpectreBase::SetName(const char* name)
{
    m_strName = name ? name : "";
}

QanZString QanZColorSpectreBase::GetName() const
{
    return m_strName;
}

QanZVector3 QanZColorSpectreBase::GetXYZ() const
{
    const double step = m_dWaveLengthStep;
    const int64_t n = Steps(m_dWaveLengthStart + step, m_dWaveLengthEnd - step, step) + 1;
    QanZVector3 xyz;
    if (n < 1)
        return xyz;
    double w = m_dWaveLengthStart + step;
    for (int64_t i = 0; i < n; ++i, w += step) {
        double cmf[3];
        GetColorMatchingFunction(w, cmf);
        const double v = GetValue(w);
        xyz.x += v * cmf[0];
        xyz.y += v * cmf[1];
        xyz.z += v * cmf[2];
    }
    xyz.x /= static_cast<double>(n);
    xyz.y /= static_cast<double>(n);
    xyz.z /= static_cast<double>(n);
    return xyz;
}

template <class F>
int16_t QanZColorSpectreBase::Fill(double innerStart, double innerEnd, double step, F valueAt)
{
    if (!(step > 0.0))
        return -1;
    const int64_t k = Steps(innerStart, innerEnd, step);
    if (k < 0 || k >= (1 << 20))
        return -1;
    std::vector<double> values;
    try {
        values.resize(static_cast<size_t>(k) + 1);
    } catch (const std::bad_alloc&) {
        return -1;
    }
    double w = innerStart;
    for (auto& v : values) {
        v = valueAt(w);
        w += step;
    }
    return SetSpectre(innerStart, innerEnd, step, values.data());
}

int16_t QanZColorSpectreBase::Multiply(QanZColorSpectreBase* result, const QanZColorSpectreBase& a,
                                       const QanZColorSpectreBase& b)
{
    if (!result)
        return -1;
    const double start = std::min(a.m_dWaveLengthStart + a.m_dWaveLengthStep, b.m_dWaveLengthStart + b.m_dWaveLengthStep);
    const double end = std::max(a.m_dWaveLengthEnd - a.m_dWaveLengthStep, b.m_dWaveLengthEnd - b.m_dWaveLengthStep);
    const double step = std::min(a.m_dWaveLengthStep, b.m_dWaveLengthStep);
    // The operands may be the result: sample them before its grid changes.
    const QanZColorSpectreBase first(a), second(b);
    return result->Fill(start, end, step, [&](double w) { return first.GetValue(w) * second.GetValue(w); });
}

int16_t QanZColorSpectreBase::Scale(QanZColorSpectreBase* result, const QanZColorSpectreBase& a, double k)
{
    if (!result)
        return -1;
    const QanZColorSpectreBase source(a);
    return result->Fill(source.m_dWaveLengthStart + source.m_dWaveLengthStep,
                        source.m_dWaveLengthEnd - source.m_dWaveLengthStep, source.m_dWaveLengthStep,
                        [&](double w) { return source.GetValue(w) * k; });
}

int16_t QanZColorSpectreBase::SetStandardIlluminant(int32_t code, double innerStart, double innerEnd, double step)
{
    if (code < 0 || code > 6 || kIlluminantColumn[code] < 0)
        return -1;
    const int16_t ret = Fill(innerStart, innerEnd, step, [code](double w) {
        return GetStandardIlluminant(w, code, nullptr);
    });
    if (ret == 0)
        SetName(kIlluminantName[code]);
    return ret;
}

int16_t QanZColorSpectreBase::SetMacbethPatch(int32_t index, double innerStart, double innerEnd, double step)
{
    if (!HasMacbethPatch(index))
        return -1;
    const int16_t ret =
        Fill(innerStart, innerEnd, step, [index](double w) { return GetMacbethPatch(w, index, nullptr); });
    if (ret == 0)
        SetName(kQanZColorChecker[index].name);
    return ret;
}

int16_t QanZColorSpectreBase::SetHbSpectre(double innerStart, double innerEnd, double step)
{
    if (innerStart < 380.0 || innerEnd > 780.0)
        return -1;
    const int16_t ret = Fill(innerStart, innerEnd, step, [](double w) { return GetHbValue(w); });
    if (ret == 0)
        SetName("Hb Spectre");
    return ret;
}

// --- Lights and objects -----------------------------------------------------------------------

int16_t QanZColorSpectreLight::MakeStandard(QanZColorSpectreLight* light, int32_t kind, double first, double last,
                                            double step)
{
    return light ? light->SetStandardIlluminant(kind, first, last, step) : -1;
}

int16_t QanZColorSpectreLight::MultiplyFrom(QanZColorSpectreLight* light, const QanZColorSpectreBase& source,
                                            double factor)
{
    return light ? Scale(light, source, factor) : -1;
}

QanZColorSpectreLight QanZColorSpectreLight::Scaled(const QanZColorSpectreLight& light, double factor)
{
    QanZColorSpectreLight out;
    MultiplyFrom(&out, light, factor);
    return out;
}

int16_t QanZColorSpectreObject::MakeColorChecker(QanZColorSpectreObject* object, int32_t index, double first,
                                                 double last, double step)
{
    return object ? object->SetMacbethPatch(index, first, last, step) : -1;
}

int16_t QanZColorSpectreObject::MakeHaemoglobin(QanZColorSpectreObject* object, double first, double last,
                                                double step)
{
    return object ? object->SetHbSpectre(first, last, step) : -1;
}

QanZColorSpectreLight QanZColorSpectreObject::Reflect(const QanZColorSpectreObject& object,
                                                      const QanZColorSpectreLight& light)
{
    QanZColorSpectreLight out;
    Multiply(&out, object, light);
    return out;
}
