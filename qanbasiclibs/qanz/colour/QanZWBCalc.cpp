#include "qanbasiclibs/qanz/colour/QanZWBCalc.h"

#include <cmath>

#include "qanbasiclibs/qanz/colour/QanZColorCIE.h"
#include "qanbasiclibs/qanz/core/QanZMath.h"
#include "qanbasiclibs/qanz/math/QanZMatrix.h"

namespace {

constexpr double kNoTableDelta = -10.0;
constexpr double kMinKelvin = 1600.0;
constexpr double kDeltaLimit = 0.15;
constexpr double kLocusMaxMired = 640.0;

double Mired(double kelvin)
{
    return 1000000.0 / kelvin;
}

// The curve at x, or x itself for a curve of fewer than two points.
double CurveOr(const QanZCnvPolyLine& curve, double x, double fallback)
{
    if (curve.GetCount() < 2)
        return fallback;
    int32_t hint = -1;
    return curve.Evaluate(x, false, &hint);
}

} // namespace

struct QanZWBCalc::Limits {
    double gainMin[2] = {0.0, 0.0};
    double gainMax[2] = {9.9, 9.9};
    double kelvinMin = 2000.0;
    double kelvinMax = 90000.0;
    double deltaMin = -0.05;
    double deltaMax = 0.05;

    // The given gain limits; the maximum pair must be longer than the minimum.
    bool SetGains(const double* min, const double* max)
    {
        if (min) {
            gainMin[0] = min[0];
            gainMin[1] = min[1];
        }
        if (max) {
            gainMax[0] = max[0];
            gainMax[1] = max[1];
        }
        return std::hypot(gainMax[0], gainMax[1]) > std::hypot(gainMin[0], gainMin[1]);
    }
};

void QanZWBCalc::CommitLimits(const Limits& limits, const double refGain[2])
{
    m_GainMin[0] = limits.gainMin[0];
    m_GainMin[1] = limits.gainMin[1];
    m_GainMax[0] = limits.gainMax[0];
    m_GainMax[1] = limits.gainMax[1];
    m_KelvinMin = limits.kelvinMin;
    m_KelvinMax = limits.kelvinMax;
    m_DeltaMin = limits.deltaMin;
    m_DeltaMax = limits.deltaMax;
    m_RefGain[0] = refGain[0];
    m_RefGain[1] = refGain[1];
}

QanZWBCalc::QanZWBCalc() = default;

QanZWBCalc::~QanZWBCalc() = default;

bool QanZWBCalc::IsGainInRange(double gainR, double gainB) const
{
    return gainR >= m_GainMin[0] && gainR <= m_GainMax[0] && gainB >= m_GainMin[1] && gainB <= m_GainMax[1];
}

bool QanZWBCalc::IsKelvinInRange(double kelvin) const
{
    return kelvin >= m_KelvinMin && kelvin <= m_KelvinMax;
}

bool QanZWBCalc::IsDeltaInRange(double delta) const
{
    return delta >= m_DeltaMin && delta <= m_DeltaMax;
}

void QanZWBCalc::ClearTable()
{
    m_TablePointCount = 0;
    m_TableGain.clear();
    m_TableKelvin.clear();
    m_TableDelta.clear();
}

int16_t QanZWBCalc::Init(const double refGain[2], double refKelvin, double refDelta, const double primaries[3][2],
                         const double* gainMin, const double* gainMax, const double* kelvinMin,
                         const double* kelvinMax, const double* deltaMin, const double* deltaMax, int32_t count,
                         const double (*tableGain)[2], const double* tableKelvin, const double* tableDelta)
{
    if (!refGain || !primaries)
        return -1;
    Limits limits;
    if (!limits.SetGains(gainMin, gainMax))
        return -1;
    if (kelvinMin)
        limits.kelvinMin = *kelvinMin;
    if (kelvinMax)
        limits.kelvinMax = *kelvinMax;
    if (deltaMin)
        limits.deltaMin = *deltaMin;
    if (deltaMax)
        limits.deltaMax = *deltaMax;
    if (!(limits.kelvinMin >= kMinKelvin && limits.kelvinMin < limits.kelvinMax))
        return -1;
    if (!(limits.deltaMin >= -kDeltaLimit && limits.deltaMax <= kDeltaLimit && limits.deltaMin < limits.deltaMax))
        return -1;
    const bool gainsIn = refGain[0] >= limits.gainMin[0] && refGain[0] <= limits.gainMax[0] &&
                         refGain[1] >= limits.gainMin[1] && refGain[1] <= limits.gainMax[1];
    if (!gainsIn || !(refKelvin >= limits.kelvinMin && refKelvin <= limits.kelvinMax) ||
        !(refDelta >= limits.deltaMin && refDelta <= limits.deltaMax))
        return -1;
    _QANZVECTOR2 white;
    int16_t result = QanZColorCIE::Kelvin2xy(&white, refKelvin, refDelta);
    if (result != 0)
        return result;
    double p[6];
    for (int32_t j = 0; j < 3; ++j) {
        p[2 * j] = primaries[j][0];
        p[2 * j + 1] = primaries[j][1];
    }
    _QANZVECTOR3 rgb;
    result = QanZColorCIE::xy2Gain(&rgb, white, p, white, 0);
    if (result != 0)
        return result;
    if (count == 1 || count < 0)
        return -1;

    // The correction curves, built aside so that a failing entry changes nothing.
    QanZCnvPolyLine forward, inverse, offset;
    if (count >= 2) {
        if (!tableGain || !tableKelvin)
            return -1;
        std::vector<_QANZVECTOR2> forwardPoints, offsetPoints;
        forwardPoints.reserve(static_cast<size_t>(count) + 2);
        offsetPoints.reserve(static_cast<size_t>(count) + 2);
        for (int32_t i = 0; i < count; ++i) {
            if (!(tableGain[i][0] > 0.0) || !(tableGain[i][1] > 0.0) || !(tableKelvin[i] > 0.0))
                return -1;
            const _QANZVECTOR3 relative{refGain[0] / tableGain[i][0], 1.0, refGain[1] / tableGain[i][1]};
            double kelvin = 0.0, delta = 0.0;
            result = QanZColorCIE::Gain2Kelvin(&kelvin, relative, p, white, &delta);
            if (result != 0)
                return result;
            const double nominal = Mired(tableKelvin[i]);
            forwardPoints.push_back(_QANZVECTOR2{nominal, Mired(kelvin)});
            const bool noDelta = !tableDelta || tableDelta[i] == kNoTableDelta;
            offsetPoints.push_back(_QANZVECTOR2{nominal, noDelta ? 0.0 : delta - tableDelta[i]});
        }
        forwardPoints.push_back(_QANZVECTOR2{0.0, 0.0});
        forwardPoints.push_back(_QANZVECTOR2{kLocusMaxMired, kLocusMaxMired});
        offsetPoints.push_back(_QANZVECTOR2{0.0, 0.0});
        offsetPoints.push_back(_QANZVECTOR2{kLocusMaxMired, 0.0});
        const int32_t n = count + 2;
        if ((result = forward.SetPoints(forwardPoints.data(), n, true)) != 0 ||
            (result = offset.SetPoints(offsetPoints.data(), n, true)) != 0 ||
            (result = inverse.MakeInverse(forward)) != 0)
            return result;
    }

    // Every check passed: commit.
    CommitLimits(limits, refGain);
    m_RefKelvin = refKelvin;
    m_RefDelta = refDelta;
    m_WhitePoint = white;
    for (int32_t k = 0; k < 6; ++k)
        m_Primaries[k] = p[k];
    m_bMatricesReady.store(false, std::memory_order_release);
    if (count == 0) {
        ClearTable();
        return 0;
    }
    m_ForwardCurve = forward;
    m_InverseCurve = inverse;
    m_DeltaOffsetCurve = offset;
    m_TablePointCount = count + 2;
    m_TableGain.assign(count, _QANZVECTOR2{0.0, 0.0});
    m_TableKelvin.assign(tableKelvin, tableKelvin + count);
    m_TableDelta.clear();
    for (int32_t i = 0; i < count; ++i)
        m_TableGain[i] = _QANZVECTOR2{tableGain[i][0], tableGain[i][1]};
    if (tableDelta)
        m_TableDelta.assign(tableDelta, tableDelta + count);
    return 0;
}

void QanZWBCalc::InitFrom(const QanZWBCalc& other, bool withTable)
{
    const double primaries[3][2] = {{other.m_Primaries[0], other.m_Primaries[1]},
                                    {other.m_Primaries[2], other.m_Primaries[3]},
                                    {other.m_Primaries[4], other.m_Primaries[5]}};
    const int32_t count = withTable ? static_cast<int32_t>(other.m_TableGain.size()) : 0;
    std::vector<double> gains(2 * static_cast<size_t>(count));
    for (int32_t i = 0; i < count; ++i) {
        gains[2 * i] = other.m_TableGain[i].x;
        gains[2 * i + 1] = other.m_TableGain[i].y;
    }
    Init(other.m_RefGain, other.m_RefKelvin, other.m_RefDelta, primaries, other.m_GainMin, other.m_GainMax,
         &other.m_KelvinMin, &other.m_KelvinMax, &other.m_DeltaMin, &other.m_DeltaMax, count,
         reinterpret_cast<const double(*)[2]>(gains.data()), other.m_TableKelvin.data(),
         other.m_TableDelta.empty() ? nullptr : other.m_TableDelta.data());
}

int16_t QanZWBCalc::InitXY(const double refGain[2], const double whiteXY[2], const double primaries[3][2],
                           const double* gainMin, const double* gainMax)
{
    if (!refGain || !whiteXY || !primaries)
        return -1;
    Limits limits;
    if (!limits.SetGains(gainMin, gainMax))
        return -1;
    if (!(refGain[0] >= limits.gainMin[0] && refGain[0] <= limits.gainMax[0] && refGain[1] >= limits.gainMin[1] &&
          refGain[1] <= limits.gainMax[1]))
        return -1;
    const _QANZVECTOR2 white{whiteXY[0], whiteXY[1]};
    double p[6];
    for (int32_t j = 0; j < 3; ++j) {
        p[2 * j] = primaries[j][0];
        p[2 * j + 1] = primaries[j][1];
    }
    _QANZVECTOR3 rgb;
    const int16_t result = QanZColorCIE::xy2Gain(&rgb, white, p, white, 0);
    if (result != 0)
        return result;
    double kelvin = -100.0, delta = -100.0;
    if (QanZColorCIE::xy2Kelvin(&kelvin, white, &delta) != 0)
        kelvin = delta = -100.0;
    CommitLimits(limits, refGain);
    m_RefKelvin = kelvin;
    m_RefDelta = delta;
    m_WhitePoint = white;
    for (int32_t k = 0; k < 6; ++k)
        m_Primaries[k] = p[k];
    m_bMatricesReady.store(false, std::memory_order_release);
    ClearTable();
    return 0;
}

int16_t QanZWBCalc::MakeMatrices()
{
    if (m_bMatricesReady.load(std::memory_order_acquire))
        return 0;
    QanZSemaphoreX::ScopedExLock lock(&m_MatrixLock, QANZ_HERE);
    if (m_bMatricesReady.load(std::memory_order_acquire))
        return 0;
    QanZMatrix3 pm, q;
    for (int32_t j = 0; j < 3; ++j) {
        pm.E(3 * j) = m_Primaries[2 * j];
        pm.E(3 * j + 1) = m_Primaries[2 * j + 1];
        pm.E(3 * j + 2) = 1.0 - m_Primaries[2 * j] - m_Primaries[2 * j + 1];
    }
    const int16_t result = pm.Inverse(&q);
    if (result != 0)
        return result;
    const double w[3] = {m_WhitePoint.x, m_WhitePoint.y, 1.0 - m_WhitePoint.x - m_WhitePoint.y};
    for (int32_t j = 0; j < 3; ++j) {
        const double s = q.E(j) * w[0] + q.E(3 + j) * w[1] + q.E(6 + j) * w[2];
        for (int32_t r = 0; r < 3; ++r) {
            m_CameraToXYZ[3 * j + r] = s * pm.E(3 * j + r);
            // Row j of the XYZ-to-camera matrix, stored row by row.
            m_XYZToCamera[3 * j + r] = q.E(3 * r + j) / (3.0 * s);
        }
    }
    m_bMatricesReady.store(true, std::memory_order_release);
    return 0;
}

int16_t QanZWBCalc::Nominal2Colorimetric(double kelvin, double delta, double* outKelvin, double* outDelta) const
{
    if (m_TablePointCount < 1) {
        *outKelvin = kelvin;
        *outDelta = delta;
        return 0;
    }
    if (!(kelvin > 0.0))
        return -1;
    const double m = Mired(kelvin);
    const double forward = CurveOr(m_ForwardCurve, m, m);
    if (!(forward > 0.0))
        return -1;
    *outKelvin = 1000000.0 / forward;
    *outDelta = CurveOr(m_DeltaOffsetCurve, m, 0.0) + delta;
    return 0;
}

int16_t QanZWBCalc::Colorimetric2Nominal(double kelvin, double delta, double* outKelvin, double* outDelta) const
{
    if (m_TablePointCount < 1) {
        *outKelvin = kelvin;
        *outDelta = delta;
        return 0;
    }
    if (!(kelvin > 0.0))
        return -1;
    const double m = CurveOr(m_InverseCurve, Mired(kelvin), Mired(kelvin));
    if (!(m > 0.0))
        return -1;
    *outKelvin = 1000000.0 / m;
    *outDelta = delta - CurveOr(m_DeltaOffsetCurve, m, 0.0);
    return 0;
}

int16_t QanZWBCalc::ColorimetricKelvin2Gain(double kelvin, double delta, double* gainR, double* gainB) const
{
    _QANZVECTOR3 rgb;
    const int16_t result = QanZColorCIE::Kelvin2Gain(&rgb, m_Primaries, m_WhitePoint, kelvin, delta);
    if (result != 0)
        return result;
    if (QanZMath::IsNearZero(rgb.x) || QanZMath::IsNearZero(rgb.z))
        return -1;
    const double r = rgb.y * m_RefGain[0] / rgb.x;
    const double b = rgb.y * m_RefGain[1] / rgb.z;
    if (!IsGainInRange(r, b))
        return -1;
    if (gainR)
        *gainR = r;
    if (gainB)
        *gainB = b;
    return 0;
}

int16_t QanZWBCalc::Kelvin2Gain(double kelvin, double delta, double* gainR, double* gainB)
{
    if (!(kelvin > 0.0))
        return -1;
    double k = 0.0, d = 0.0;
    const int16_t result = Nominal2Colorimetric(kelvin, delta, &k, &d);
    if (result != 0)
        return result;
    return ColorimetricKelvin2Gain(k, d, gainR, gainB);
}

int16_t QanZWBCalc::Gain2Kelvin(double gainR, double gainB, double* kelvin, double* delta)
{
    if (!(gainR > 0.0) || !(gainB > 0.0))
        return -1;
    const _QANZVECTOR3 relative{m_RefGain[0] / gainR, 1.0, m_RefGain[1] / gainB};
    double k = 0.0, d = 0.0;
    int16_t result = QanZColorCIE::Gain2Kelvin(&k, relative, m_Primaries, m_WhitePoint, &d);
    if (result != 0)
        return result;
    double nk = 0.0, nd = 0.0;
    result = Colorimetric2Nominal(k, d, &nk, &nd);
    if (result != 0)
        return result;
    if (kelvin)
        *kelvin = nk;
    if (delta)
        *delta = nd;
    return 0;
}

int16_t QanZWBCalc::Gain2xy(double gainR, double gainB, _QANZVECTOR2* xy)
{
    const int16_t result = MakeMatrices();
    if (result != 0)
        return result;
    if (!(gainR > 0.0) || !(gainB > 0.0))
        return -1;
    const double c[3] = {m_RefGain[0] / gainR, 1.0, m_RefGain[1] / gainB};
    double xyz[3] = {0.0, 0.0, 0.0};
    for (int32_t j = 0; j < 3; ++j)
        for (int32_t r = 0; r < 3; ++r)
            xyz[r] += c[j] * m_CameraToXYZ[3 * j + r];
    const double sum = xyz[0] + xyz[1] + xyz[2];
    if (QanZMath::IsNearZero(sum))
        return -1;
    if (xy)
        *xy = _QANZVECTOR2{xyz[0] / sum, xyz[1] / sum};
    return 0;
}

int16_t QanZWBCalc::Gain2uv(double gainR, double gainB, _QANZVECTOR2* uv)
{
    _QANZVECTOR2 xy, out;
    int16_t result = Gain2xy(gainR, gainB, &xy);
    if (result != 0)
        return result;
    result = QanZColorCIE::xy2uv1960(&out, xy);
    if (result != 0)
        return result;
    if (uv)
        *uv = out;
    return 0;
}

int16_t QanZWBCalc::xy2Gain(const _QANZVECTOR2& xy, bool clamp, double* gainR, double* gainB)
{
    const int16_t result = MakeMatrices();
    if (result != 0)
        return result;
    const double t[3] = {xy.x, xy.y, 1.0 - xy.x - xy.y};
    double rgb[3];
    for (int32_t j = 0; j < 3; ++j)
        rgb[j] = m_XYZToCamera[3 * j] * t[0] + m_XYZToCamera[3 * j + 1] * t[1] + m_XYZToCamera[3 * j + 2] * t[2];
    if (rgb[0] < 0.0 || rgb[1] < 0.0 || rgb[2] < 0.0 || QanZMath::IsNearZero(rgb[0]) || QanZMath::IsNearZero(rgb[2]))
        return -1;
    double r = rgb[1] * m_RefGain[0] / rgb[0];
    double b = rgb[1] * m_RefGain[1] / rgb[2];
    if (!IsGainInRange(r, b)) {
        if (!clamp)
            return -1;
        // Limited from above only; a minimum above its maximum wins.
        const double limited[2] = {r > m_GainMax[0] ? m_GainMax[0] : r, b > m_GainMax[1] ? m_GainMax[1] : b};
        r = m_GainMin[0] > m_GainMax[0] ? m_GainMin[0] : limited[0];
        b = m_GainMin[1] > m_GainMax[1] ? m_GainMin[1] : limited[1];
    }
    if (gainR)
        *gainR = r;
    if (gainB)
        *gainB = b;
    return 0;
}

int16_t QanZWBCalc::uv2Gain(const _QANZVECTOR2& uv, bool clamp, double* gainR, double* gainB)
{
    _QANZVECTOR2 xy;
    const int16_t result = QanZColorCIE::UV1960ToXY(&xy, uv);
    if (result != 0)
        return result;
    return xy2Gain(xy, clamp, gainR, gainB);
}

int16_t QanZWBCalc::GetDeltaRange(double kelvin, double tolerance, double* deltaMin, double* deltaMax)
{
    const double step = (m_DeltaMax - m_DeltaMin) / 10.0;
    auto works = [&](double delta) { return Kelvin2Gain(kelvin, delta, nullptr, nullptr) == 0; };
    double lower = 1.0, upper = -1.0;
    for (double d = m_DeltaMin; d <= m_DeltaMax; d += step)
        if (works(d)) {
            lower = d;
            break;
        }
    for (double d = m_DeltaMax; d >= m_DeltaMin; d -= step)
        if (works(d)) {
            upper = d;
            break;
        }
    if (lower > upper)
        return -1;
    auto refine = [&](double good, double bad) {
        do {
            const double mid = (good + bad) * 0.5;
            if (works(mid))
                good = mid;
            else
                bad = mid;
        } while (std::fabs(good - bad) > tolerance);
        return good;
    };
    if (!QanZMath::IsNear(lower, m_DeltaMin))
        lower = refine(lower, lower - step);
    if (!QanZMath::IsNear(upper, m_DeltaMax))
        upper = refine(upper, upper + step);
    if (deltaMin)
        *deltaMin = std::fmax(lower, m_DeltaMin);
    if (deltaMax)
        *deltaMax = std::fmin(upper, m_DeltaMax);
    return 0;
}
