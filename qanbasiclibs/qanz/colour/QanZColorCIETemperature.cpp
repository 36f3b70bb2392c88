// Colour temperature: the black-body locus in CIE 1960 uv with its
// isotemperature lines, conversions between (Kelvin or mired, delta) and
// chromaticity, the CIE daylight locus, illuminant texts and the white-balance
// plane. Delta is measured along the line from the pivot of a 10-mired band
// through the locus point, so the forward conversion and the band search are
// exact inverses of each other.
#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstring>
#include <mutex>
#include <vector>

#include "qanbasiclibs/qanz/colour/QanZColorCIE.h"
#include "qanbasiclibs/qanz/core/QanZMath.h"
#include "qanbasiclibs/qanz/core/QanZString.h"
#include "qanbasiclibs/qanz/math/QanZCnvPolyLine.h"

namespace {

// The Planckian locus every 10 mired: mired, CIE 1960 u and v, and s = du/dv of
// the isotemperature line (perpendicular to the locus). Rows from Planck's law
// (c2 = 1.4388e-2 m K) and the CIE 1931 2-degree observer over 380..780 nm
// (scripts/gen_blackbody_locus.py); the row of mired -1 ends the table.
struct LocusRow {
    double mired;
    double u;
    double v;
    double s;
};

constexpr LocusRow kLocusTable[] = {
    {0, 0.180046, 0.263577, -4.09562},
    {10, 0.180638, 0.265948, -3.9133},
    {20, 0.181309, 0.268506, -3.71055},
    {30, 0.182067, 0.271238, -3.4952},
    {40, 0.182919, 0.274120, -3.27425},
    {50, 0.183872, 0.277133, -3.05389},
    {60, 0.184932, 0.280253, -2.83892},
    {70, 0.186103, 0.283454, -2.63279},
    {80, 0.187389, 0.286710, -2.43778},
    {90, 0.188791, 0.289998, -2.25515},
    {100, 0.190312, 0.293293, -2.08544},
    {110, 0.191948, 0.296576, -1.92855},
    {120, 0.193701, 0.299825, -1.78408},
    {130, 0.195565, 0.303026, -1.65135},
    {140, 0.197539, 0.306162, -1.52955},
    {150, 0.199619, 0.309224, -1.41783},
    {160, 0.201798, 0.312200, -1.31533},
    {170, 0.204073, 0.315083, -1.2212},
    {180, 0.206439, 0.317868, -1.13468},
    {190, 0.208891, 0.320550, -1.05503},
    {200, 0.211422, 0.323126, -0.98159},
    {210, 0.214029, 0.325595, -0.913772},
    {220, 0.216706, 0.327956, -0.851037},
    {230, 0.219448, 0.330208, -0.792908},
    {240, 0.222250, 0.332354, -0.738959},
    {250, 0.225109, 0.334393, -0.688809},
    {260, 0.228019, 0.336329, -0.642122},
    {270, 0.230977, 0.338163, -0.598597},
    {280, 0.233978, 0.339897, -0.557966},
    {290, 0.237018, 0.341535, -0.519989},
    {300, 0.240097, 0.343080, -0.484439},
    {310, 0.243205, 0.344534, -0.451168},
    {320, 0.246343, 0.345900, -0.419958},
    {330, 0.249509, 0.347183, -0.390671},
    {340, 0.252697, 0.348384, -0.363164},
    {350, 0.255906, 0.349508, -0.337312},
    {360, 0.259133, 0.350556, -0.312999},
    {370, 0.262376, 0.351534, -0.290119},
    {380, 0.265632, 0.352443, -0.268577},
    {390, 0.268899, 0.353287, -0.248285},
    {400, 0.272175, 0.354069, -0.229161},
    {410, 0.275458, 0.354791, -0.211132},
    {420, 0.278746, 0.355457, -0.194129},
    {430, 0.282037, 0.356069, -0.178089},
    {440, 0.285330, 0.356631, -0.162952},
    {450, 0.288623, 0.357144, -0.148665},
    {460, 0.291915, 0.357611, -0.135177},
    {470, 0.295205, 0.358034, -0.12244},
    {480, 0.298490, 0.358416, -0.110411},
    {490, 0.301770, 0.358760, -0.099048},
    {500, 0.305053, 0.359066, -0.088284},
    {510, 0.308311, 0.359338, -0.078171},
    {520, 0.311569, 0.359577, -0.068587},
    {530, 0.314818, 0.359785, -0.05953},
    {540, 0.318057, 0.359964, -0.05097},
    {550, 0.321285, 0.360115, -0.042879},
    {560, 0.324501, 0.360241, -0.035231},
    {570, 0.327704, 0.360342, -0.028001},
    {580, 0.330894, 0.360420, -0.021167},
    {590, 0.334070, 0.360477, -0.014705},
    {600, 0.337232, 0.360514, -0.008596},
    {610, 0.340379, 0.360532, -0.00282},
    {620, 0.343530, 0.360531, 0.002674},
    {630, 0.346625, 0.360516, 0.007805},
    {640, 0.349746, 0.360483, 0.012722},
    {-1, 0, 0, 0},
};

constexpr double kBandWidth = 10.0;
constexpr double kMaxMired = 640.0;
constexpr double kPlaneMired = 0.219590162;
constexpr double kPlaneDelta = 662.3207097;
constexpr double kInvPlaneMired = 4.553938076697626;
constexpr double kInvPlaneDelta = 0.0015098425662289088;

// The locus as built once per process; read-only afterwards.
struct Locus {
    int16_t m_Result = -1;
    QanZCnvPolyLine m_U;
    QanZCnvPolyLine m_V;
    std::vector<double> m_Mired;
    std::vector<_QANZVECTOR2> m_Node;
    std::vector<_QANZVECTOR2> m_Direction;
    std::vector<_QANZVECTOR2> m_Pivot;
};

int16_t BuildLocus(Locus* locus)
{
    const int32_t n = [] {
        int32_t count = 0;
        while (kLocusTable[count].mired >= 0.0)
            ++count;
        return count;
    }();
    std::vector<_QANZVECTOR2> u(n), v(n);
    locus->m_Mired.resize(n);
    locus->m_Node.resize(n);
    locus->m_Direction.resize(n);
    for (int32_t i = 0; i < n; ++i) {
        const LocusRow& row = kLocusTable[i];
        locus->m_Mired[i] = row.mired;
        locus->m_Node[i] = _QANZVECTOR2{row.u, row.v};
        u[i] = _QANZVECTOR2{row.mired, row.u};
        v[i] = _QANZVECTOR2{row.mired, row.v};
        // The isotemperature line's slope dv/du is 1/s; orient it toward higher v.
        _QANZVECTOR2 d{0.0, 1.0};
        if (row.s != 0.0) {
            const double h = 1.0 / row.s;
            const double length = std::sqrt(1.0 + h * h);
            d = h >= 0.0 ? _QANZVECTOR2{1.0 / length, h / length} : _QANZVECTOR2{-1.0 / length, -h / length};
        }
        locus->m_Direction[i] = d;
    }
    int16_t result = locus->m_U.SetPoints(u.data(), n, false);
    if (result == 0)
        result = locus->m_V.SetPoints(v.data(), n, false);
    if (result != 0)
        return result;
    // Pivot j: where the isotemperature lines of nodes j and j + 1 meet, behind
    // both nodes (on the low-v side).
    for (int32_t j = 0; j + 1 < n; ++j) {
        const _QANZVECTOR2& a = locus->m_Node[j];
        const _QANZVECTOR2& b = locus->m_Node[j + 1];
        const _QANZVECTOR2& da = locus->m_Direction[j];
        const _QANZVECTOR2& db = locus->m_Direction[j + 1];
        const double det = db.x * da.y - db.y * da.x;
        if (det == 0.0)
            return -10101;
        const double t = (db.x * (a.y - b.y) - db.y * (a.x - b.x)) / det;
        const double t2 = (da.x * (a.y - b.y) - da.y * (a.x - b.x)) / det;
        if (t < 0.0 || t2 < 0.0)
            break;
        locus->m_Pivot.push_back(_QANZVECTOR2{a.x - t * da.x, a.y - t * da.y});
    }
    return 0;
}

const Locus& GetLocus()
{
    static Locus locus;
    static std::once_flag once;
    std::call_once(once, [] { locus.m_Result = BuildLocus(&locus); });
    return locus;
}

int32_t BandCount(const Locus& locus)
{
    if (locus.m_Result != 0 || locus.m_Node.size() < 2)
        return 0;
    return static_cast<int32_t>(std::min(locus.m_Node.size() - 1, locus.m_Pivot.size()));
}

_QANZVECTOR2 Normalised(double x, double y, double* length)
{
    const double r = std::sqrt(x * x + y * y);
    if (length)
        *length = r;
    return r == 0.0 ? _QANZVECTOR2{0.0, 0.0} : _QANZVECTOR2{x / r, y / r};
}

// A number as "%lf" reads it: leading blanks, an optional sign, in the C locale.
const char* ReadNumber(const char* p, double* out)
{
    while (*p == ' ' || *p == '\t' || *p == '\n' || *p == '\r' || *p == '\f' || *p == '\v')
        ++p;
    bool negative = false;
    if (*p == '+' || *p == '-') {
        negative = *p == '-';
        ++p;
    }
    if (*p == '+' || *p == '-')
        return nullptr;
    double value = 0.0;
    const auto r = std::from_chars(p, p + std::strlen(p), value);
    if (r.ec != std::errc() || r.ptr == p)
        return nullptr;
    *out = negative ? -value : value;
    return r.ptr;
}

// "%lf%*[K]%lf": the count of numbers read (0 to 2).
int32_t ReadKelvinText(const char* text, double* kelvin, double* delta)
{
    const char* p = ReadNumber(text, kelvin);
    if (!p)
        return 0;
    if (*p != 'K')
        return 1;
    while (*p == 'K')
        ++p;
    return ReadNumber(p, delta) ? 2 : 1;
}

} // namespace

namespace QanZColorCIE {

int16_t InitBlackBodyLocus()
{
    return GetLocus().m_Result;
}

int32_t GetBlackBodyNodeCount()
{
    return static_cast<int32_t>(GetLocus().m_Node.size());
}

int32_t GetBlackBodyPivotCount()
{
    return static_cast<int32_t>(GetLocus().m_Pivot.size());
}

int16_t Kelvin2Mired(double* out, double x)
{
    if (!(x > 0.0))
        return -1;
    *out = 1000000.0 / x;
    return 0;
}

int16_t Mired2Kelvin(double* out, double x)
{
    return Kelvin2Mired(out, x);
}

int16_t MiredDelta2uv(_QANZVECTOR2* out, double mired, double delta)
{
    if (!(mired >= 0.0 && mired <= kMaxMired))
        return -1;
    const Locus& locus = GetLocus();
    const int32_t bands = BandCount(locus);
    if (bands < 1)
        return -1;
    int32_t hint = -1;
    const double u = locus.m_U.Evaluate(mired, false, &hint);
    hint = -1;
    const double v = locus.m_V.Evaluate(mired, false, &hint);
    int32_t k = QanZMath::SaturateToInt32(std::floor(mired / kBandWidth + QanZMath::DefaultTolerance));
    k = std::clamp(k, 0, bands - 1);
    const _QANZVECTOR2& p = locus.m_Pivot[k];
    const _QANZVECTOR2 dir = Normalised(u - p.x, v - p.y, nullptr);
    *out = _QANZVECTOR2{u + dir.x * delta, v + dir.y * delta};
    return 0;
}

int16_t MiredDelta2xy(_QANZVECTOR2* out, double mired, double delta)
{
    _QANZVECTOR2 uv;
    const int16_t result = MiredDelta2uv(&uv, mired, delta);
    if (result != 0)
        return result;
    return UV1960ToXY(out, uv);
}

int16_t Kelvin2uv(_QANZVECTOR2* out, double kelvin, double delta)
{
    if (!(kelvin > 0.0))
        return -1;
    return MiredDelta2uv(out, 1000000.0 / kelvin, delta);
}

int16_t Kelvin2xy(_QANZVECTOR2* out, double kelvin, double delta)
{
    if (!(kelvin > 0.0))
        return -1;
    return MiredDelta2xy(out, 1000000.0 / kelvin, delta);
}

int16_t uv2MiredDelta(double* mired, const _QANZVECTOR2& uv, double* delta)
{
    const Locus& locus = GetLocus();
    const int32_t bands = BandCount(locus);
    if (bands < 1)
        return -1;
    for (int32_t i = 0; i < bands; ++i) {
        const _QANZVECTOR2& p = locus.m_Pivot[i];
        const _QANZVECTOR2& a = locus.m_Node[i];
        const _QANZVECTOR2& b = locus.m_Node[i + 1];
        const _QANZVECTOR2 d = Normalised(uv.x - p.x, uv.y - p.y, nullptr);
        double length = 0.0;
        const _QANZVECTOR2 c = Normalised(a.x - b.x, a.y - b.y, &length);
        const _QANZVECTOR2 n = d.x * c.y - c.x * d.y >= 0.0 ? d : _QANZVECTOR2{-d.x, -d.y};
        const double det = n.y * c.x - n.x * c.y;
        if (det == 0.0)
            continue;
        const double s = ((uv.x - b.x) * n.y - (uv.y - b.y) * n.x) / det;
        const double t = ((uv.y - b.y) * c.x - (uv.x - b.x) * c.y) / det;
        const bool fromStart = s >= 0.0 || QanZMath::IsNearZero(s);
        const bool toEnd = s <= length || QanZMath::IsNear(s, length);
        if (!fromStart || !toEnd)
            continue;
        if (mired)
            *mired = ((length - s) * locus.m_Mired[i + 1] + s * locus.m_Mired[i]) / length;
        if (delta)
            *delta = t;
        return 0;
    }
    return -1;
}

int16_t xy2MiredDelta(double* mired, const _QANZVECTOR2& xy, double* delta)
{
    _QANZVECTOR2 uv;
    if (xy2uv1960(&uv, xy) != 0)
        return -1;
    return uv2MiredDelta(mired, uv, delta);
}

int16_t uv2Kelvin(double* kelvin, const _QANZVECTOR2& uv, double* delta)
{
    double mired = 0.0, d = 0.0;
    const int16_t result = uv2MiredDelta(&mired, uv, &d);
    if (result != 0)
        return result;
    if (!(mired > 0.0))
        return -1;
    if (kelvin)
        *kelvin = 1000000.0 / mired;
    if (delta)
        *delta = d;
    return 0;
}

int16_t xy2Kelvin(double* kelvin, const _QANZVECTOR2& xy, double* delta)
{
    double mired = 0.0, d = 0.0;
    const int16_t result = xy2MiredDelta(&mired, xy, &d);
    if (result != 0)
        return result;
    if (delta)
        *delta = d;
    if (!kelvin)
        return 0;
    if (!(mired > 0.0))
        return -1;
    *kelvin = 1000000.0 / mired;
    return 0;
}

int16_t DaylightKelvin2xy(_QANZVECTOR2* out, double kelvin)
{
    const bool inRange = (kelvin >= 3000.0 && kelvin <= 25000.0) || QanZMath::IsNear(kelvin, 3000.0) ||
                         QanZMath::IsNear(kelvin, 25000.0);
    if (!inRange)
        return -1;
    const double t = 1000.0 / kelvin;
    const double x = kelvin < 7000.0 ? -4.607 * t * t * t + 2.9678 * t * t + 0.09911 * t + 0.244063
                                     : -2.0064 * t * t * t + 1.9018 * t * t + 0.24748 * t + 0.23704;
    *out = _QANZVECTOR2{x, -3.0 * x * x + 2.87 * x - 0.275};
    return 0;
}

int16_t GetDaylightDelta(double* out, double kelvin)
{
    if (kelvin < 3000.0) {
        *out = 0.0;
        return 0;
    }
    _QANZVECTOR2 xy, uv;
    int16_t result = DaylightKelvin2xy(&xy, kelvin);
    if (result != 0)
        return result;
    if (xy2uv1960(&uv, xy) != 0)
        return -1;
    double delta = 0.0;
    result = uv2MiredDelta(nullptr, uv, &delta);
    if (result != 0)
        return result;
    *out = delta;
    return 0;
}

int16_t ParseIlluminant(double* kelvin, double* delta, const char* text)
{
    if (!kelvin || !delta || !text)
        return -1;
    static const char* const kWhole[3] = {"A", "B", "C"};
    static const char* const kPrefix[4] = {"D50", "D55", "D65", "D75"};
    int32_t row = -1;
    for (int32_t i = 0; i < 3 && row < 0; ++i)
        if (QanZString::StrNICmp(text, kWhole[i], 2) == 0)
            row = i;
    for (int32_t i = 0; i < 4 && row < 0; ++i) {
        int32_t length = 0;
        if (QanZString::StrNICmpPrefix(text, kPrefix[i], &length) == 0)
            row = 3 + i;
    }
    double k = 0.0, d = 0.0;
    if (row >= 0) {
        _QANZVECTOR2 xy, uv;
        GetStandardIlluminantXY(&xy, row);
        if (xy2uv1960(&uv, xy) != 0)
            return -1;
        double mired = 0.0;
        const int16_t result = uv2MiredDelta(&mired, uv, &d);
        if (result != 0)
            return result;
        if (!(mired > 0.0))
            return -1;
        k = 1000000.0 / mired;
    } else if (QanZString::StrNCmpPrefix(text, "D:", nullptr) == 0) {
        const int32_t count = ReadKelvinText(text + 2, &k, &d);
        if (count == 0)
            return -1;
        if (count == 1) {
            const int16_t result = GetDaylightDelta(&d, k);
            if (result != 0)
                return result;
        }
    } else {
        const char* p = text;
        if (QanZString::StrNICmpPrefix(p, "B:", nullptr) == 0)
            p += 2;
        const int32_t count = ReadKelvinText(p, &k, &d);
        if (count == 0)
            return -1;
        if (count == 1)
            d = 0.0;
    }
    *kelvin = k;
    *delta = d;
    return 0;
}

// --- White-balance plane ------------------------------------------------------------

int16_t MiredDelta2WBPlane(_QANZVECTOR2* out, double mired, double delta)
{
    if (!out)
        return -1;
    *out = _QANZVECTOR2{mired * kPlaneMired, delta * kPlaneDelta};
    return 0;
}

int16_t KelvinDelta2WBPlane(_QANZVECTOR2* out, double kelvin, double delta)
{
    if (!out || !(kelvin > 0.0))
        return -1;
    return MiredDelta2WBPlane(out, 1000000.0 / kelvin, delta);
}

int16_t WBPlane2MiredDelta(double* mired, const _QANZVECTOR2& plane, double* delta)
{
    if (mired)
        *mired = plane.x * kInvPlaneMired;
    if (delta)
        *delta = plane.y * kInvPlaneDelta;
    return 0;
}

int16_t WBPlane2KelvinDelta(double* kelvin, const _QANZVECTOR2& plane, double* delta)
{
    if (delta)
        *delta = plane.y * kInvPlaneDelta;
    const double m = plane.x * kInvPlaneMired;
    if (!(m > 0.0))
        return -1;
    if (kelvin)
        *kelvin = 1000000.0 / m;
    return 0;
}

int16_t UVDiff2WBPlane(_QANZVECTOR2* out, const _QANZVECTOR2& pair)
{
    if (!out)
        return -1;
    *out = _QANZVECTOR2{pair.x * kPlaneDelta, pair.y * kPlaneDelta};
    return 0;
}

int16_t WBPlane2UVDiff(_QANZVECTOR2* out, const _QANZVECTOR2& pair)
{
    if (!out)
        return -1;
    *out = _QANZVECTOR2{pair.x * kInvPlaneDelta, pair.y * kInvPlaneDelta};
    return 0;
}

// --- Gains and temperature ----------------------------------------------------------

int16_t Kelvin2Gain(_QANZVECTOR3* out, const double primaries[6], const _QANZVECTOR2& white, double kelvin,
                    double delta)
{
    _QANZVECTOR2 xy;
    const int16_t result = Kelvin2xy(&xy, kelvin, delta);
    if (result != 0)
        return result;
    return xy2Gain(out, xy, primaries, white, 0);
}

int16_t Gain2Kelvin(double* kelvin, const _QANZVECTOR3& gains, const double primaries[6], const _QANZVECTOR2& white,
                    double* delta)
{
    _QANZVECTOR2 xy, uv;
    int16_t result = Gain2xy(&xy, gains, primaries, white, 0);
    if (result != 0)
        return result;
    if (xy2uv1960(&uv, xy) != 0)
        return -1;
    double mired = 0.0, d = 0.0;
    result = uv2MiredDelta(&mired, uv, &d);
    if (result != 0)
        return result;
    if (delta)
        *delta = d;
    if (!kelvin)
        return 0;
    if (!(mired > 0.0))
        return -1;
    *kelvin = 1000000.0 / mired;
    return 0;
}

} // namespace QanZColorCIE
