#include "qanbasiclibs/qanz/colour/QanZColorMatrix.h"

#include <chrono>
#include <cmath>
#include <limits>
#include <new>
#include <vector>

#include "qanbasiclibs/qanz/colour/QanZColorCIE.h"
#include "qanbasiclibs/qanz/colour/QanZColorHSV.h"

namespace {

constexpr double kEpsilon = 1e-10;
constexpr double kPi = 3.14159265358979323846;

// Element (r, c) of a matrix stored column by column.
double& At(_QANZMATRIX3& m, int32_t r, int32_t c)
{
    return m.m[c][r];
}

double At(const _QANZMATRIX3& m, int32_t r, int32_t c)
{
    return m.m[c][r];
}

double RowSum(const _QANZMATRIX3& m, int32_t r)
{
    return At(m, r, 0) + At(m, r, 1) + At(m, r, 2);
}

void Apply(double out[3], const _QANZMATRIX3& m, const double in[3])
{
    double r[3];
    for (int32_t row = 0; row < 3; ++row)
        r[row] = At(m, row, 0) * in[0] + At(m, row, 1) * in[1] + At(m, row, 2) * in[2];
    out[0] = r[0];
    out[1] = r[1];
    out[2] = r[2];
}

_QANZVECTOR3 ToXYZ(const QanZMatrix3& x, const double c[3])
{
    double r[3];
    Apply(r, x, c);
    return _QANZVECTOR3{r[0], r[1], r[2]};
}

double Squared(double v)
{
    return v * v;
}

bool IsNearZero(double v)
{
    return std::fabs(v) <= kEpsilon;
}

// Hue difference moved into [-0.5, 0.5).
double WrapHalf(double d)
{
    if (d < -0.5)
        d += 1.0;
    else if (d >= 0.5)
        d -= 1.0;
    return d;
}

double WrapPi(double d)
{
    if (d < -kPi)
        d += 2.0 * kPi;
    else if (d >= kPi)
        d -= 2.0 * kPi;
    return d;
}

// Channel proportions of green and red; 1/3 each for a sum near 0.
void Proportions(const double c[3], double* p1, double* p2)
{
    const double sum = c[0] + c[1] + c[2];
    if (IsNearZero(sum)) {
        *p1 = *p2 = 1.0 / 3.0;
        return;
    }
    *p1 = c[1] / sum;
    *p2 = c[2] / sum;
}

// Chroma difference and squared hue difference of two (L, a, b)-like triples.
void ChromaHue(const _QANZVECTOR3& s, const _QANZVECTOR3& t, double* dc, double* dh2)
{
    const double cs = std::hypot(s.y, s.z);
    const double ct = std::hypot(t.y, t.z);
    *dc = cs - ct;
    *dh2 = Squared(s.y - t.y) + Squared(s.z - t.z) - Squared(*dc);
}

// The search's generator: the classic 15-bit linear congruential sequence, so
// that a solve gives the same matrix on every platform.
uint32_t NextRandom(uint32_t* state)
{
    *state = *state * 214013u + 2531011u;
    return (*state >> 16) & 0x7FFFu;
}

} // namespace

QanZColorMatrix::QanZColorMatrix()
    // The three defaults add up to exactly 1.0.
    : m_Weights{0.33333333333333331, 0.33333333333333343, 0.33333333333333331}, m_Result{}
{
}

QanZColorMatrix::QanZColorMatrix(const QanZColorMatrix& other) : m_Weights{0, 0, 0}, m_Result{}
{
    CopyFrom(other);
}

QanZColorMatrix::~QanZColorMatrix() = default;

int16_t QanZColorMatrix::CopyFrom(const QanZColorMatrix& other)
{
    if (this == &other)
        return 0;
    m_EstimateMethod = other.m_EstimateMethod;
    for (int32_t i = 0; i < 3; ++i)
        m_Weights[i] = other.m_Weights[i];
    m_Colors = other.m_Colors;
    m_NormalizeMode = other.m_NormalizeMode;
    m_MaxValue = other.m_MaxValue;
    m_MutationAmplitude = other.m_MutationAmplitude;
    m_MaxGeneration = other.m_MaxGeneration;
    m_Population = other.m_Population;
    m_TimeLimit = other.m_TimeLimit;
    m_Result = other.m_Result;
    m_bSolved = other.m_bSolved;
    m_LastImprovement = other.m_LastImprovement;
    m_RandomState = other.m_RandomState;
    return other.GetColorCount() > 0 && GetColorCount() != other.GetColorCount() ? -1 : 0;
}

QanZColorMatrix* QanZColorMatrix::Clone() const
{
    auto* copy = new (std::nothrow) QanZColorMatrix(*this);
    if (copy && copy->GetColorCount() != GetColorCount()) {
        delete copy;
        return nullptr;
    }
    return copy;
}

const char* QanZColorMatrix::GetEstimateMethodName(int32_t method)
{
    static const char* const kNames[] = {"RGB",    "HUEDIFF",     "EQUAL_ENERGY", "CIE_UV",
                                         "CIE_LUV", "CIE_LUV_LCH", "CIE_LAB",      "CIE_LAB_LCH"};
    return method >= 0 && method < 8 ? kNames[method] : "Unknown";
}

int16_t QanZColorMatrix::SetEstimateMethod(int32_t method, const double* weights)
{
    if (method != m_EstimateMethod) {
        m_EstimateMethod = method;
        m_bSolved = false;
    }
    const _QANZVECTOR3 given = weights ? _QANZVECTOR3{weights[0], weights[1], weights[2]} : _QANZVECTOR3{1, 1, 1};
    const _QANZVECTOR3 current{m_Weights[0], m_Weights[1], m_Weights[2]};
    if (!QanZVector3::IsNear(given, current)) {
        m_Weights[0] = given.x;
        m_Weights[1] = given.y;
        m_Weights[2] = given.z;
        m_bSolved = false;
    }
    return 0;
}

int32_t QanZColorMatrix::GetEstimateMethod(double* weights) const
{
    if (weights) {
        for (int32_t i = 0; i < 3; ++i)
            weights[i] = m_Weights[i];
    }
    return m_EstimateMethod;
}

void QanZColorMatrix::SetNormalizeMode(int32_t mode)
{
    if (mode != m_NormalizeMode) {
        m_NormalizeMode = mode;
        m_bSolved = false;
    }
}

int16_t QanZColorMatrix::SetMaxValue(double value)
{
    if (!(value > 0.0))
        return -1;
    if (value != m_MaxValue) {
        m_MaxValue = value;
        m_bSolved = false;
    }
    return 0;
}

void QanZColorMatrix::SetMutationAmplitude(double amplitude)
{
    if (amplitude != m_MutationAmplitude) {
        m_MutationAmplitude = amplitude;
        m_bSolved = false;
    }
}

void QanZColorMatrix::SetMaxGeneration(int32_t generations)
{
    if (generations != m_MaxGeneration) {
        m_MaxGeneration = generations;
        m_bSolved = false;
    }
}

void QanZColorMatrix::SetPopulation(int32_t population)
{
    if (population != m_Population) {
        m_Population = population;
        m_bSolved = false;
    }
}

void QanZColorMatrix::SetTimeLimit(int32_t seconds)
{
    if (seconds != m_TimeLimit) {
        m_TimeLimit = seconds;
        m_bSolved = false;
    }
}

int16_t QanZColorMatrix::SetColors(const _QANZCOLORMATRIX_COLORS* colors, int32_t count)
{
    m_bSolved = false;
    m_Colors.DeleteFunc();
    if (!colors || count <= 0)
        return 0;
    _QANZCOLORMATRIX_COLORS* data = m_Colors.Alloc(count, true);
    if (!data)
        return -1;
    for (int32_t i = 0; i < count; ++i)
        data[i] = colors[i];
    return 0;
}

int32_t QanZColorMatrix::GetColorCount() const
{
    return m_Colors.GetData() ? m_Colors.GetValidCount() : 0;
}

int16_t QanZColorMatrix::GetColors(_QANZCOLORMATRIX_COLORS* destination) const
{
    const int32_t n = GetColorCount();
    if (n <= 0 || !destination)
        return -1;
    for (int32_t i = 0; i < n; ++i)
        destination[i] = m_Colors.GetData()[i];
    return 0;
}

double QanZColorMatrix::ColorDifference(const double s[3], const double t[3]) const
{
    return std::fabs(s[1] - t[1]) * m_Weights[1] + std::fabs(s[0] - t[0]) * m_Weights[0] +
           std::fabs(s[2] - t[2]) * m_Weights[2];
}

double QanZColorMatrix::ColorError(const double s[3], const double t[3], const _QANZVECTOR3* white,
                                   const QanZMatrix3* toXYZ) const
{
    const double w0 = m_Weights[0];
    const double w1 = m_Weights[1];
    const double w2 = m_Weights[2];
    switch (m_EstimateMethod) {
    case EM_RGB: {
        const double numerator = ColorDifference(s, t);
        const double denominator = (s[0] + t[0]) * w0 + (s[1] + t[1]) * w1 + (s[2] + t[2]) * w2 * 0.5;
        // Two black colours: the relative difference has no denominator, and
        // a NaN would break the ordering of the candidates.
        if (IsNearZero(denominator))
            return Squared(numerator);
        return Squared(numerator / denominator);
    }
    case EM_HUEDIFF: {
        double hs, ht, sat, val;
        QanZColorHSV::RGB2HSV(s[0], s[1], s[2], &hs, &sat, &val);
        QanZColorHSV::RGB2HSV(t[0], t[1], t[2], &ht, &sat, &val);
        const double dh = WrapHalf(hs - ht);
        return Squared(ColorDifference(s, t) + std::fabs(dh) * 255.0 * 3.0 * 10.0);
    }
    case EM_EQUAL_ENERGY: {
        double s1, s2, t1, t2;
        Proportions(s, &s1, &s2);
        Proportions(t, &t1, &t2);
        return Squared((s1 - t1) * w1) + Squared((s2 - t2) * w0);
    }
    default:
        break;
    }
    if (m_EstimateMethod < EM_CIE_UV || m_EstimateMethod > EM_CIE_UV_LSH || !white || !toXYZ)
        return 0.0;

    _QANZVECTOR3 xs = ToXYZ(*toXYZ, s);
    _QANZVECTOR3 xt = ToXYZ(*toXYZ, t);
    switch (m_EstimateMethod) {
    case EM_CIE_UV: {
        _QANZVECTOR3 us, ut;
        QanZColorCIE::XYZ2uvY(&us, xs);
        QanZColorCIE::XYZ2uvY(&ut, xt);
        return Squared((ut.y - us.y) * w1) + Squared((ut.x - us.x) * w0);
    }
    case EM_CIE_LUV:
    case EM_CIE_LUV_LCH: {
        _QANZVECTOR3 ls, lt;
        QanZColorCIE::XYZ2Luv(&ls, xs, *white);
        QanZColorCIE::XYZ2Luv(&lt, xt, *white);
        const double dl2 = Squared(ls.x - lt.x);
        if (m_EstimateMethod == EM_CIE_LUV)
            return w1 * Squared(ls.y - lt.y) + w0 * dl2 + w2 * Squared(ls.z - lt.z);
        double dc, dh2;
        ChromaHue(ls, lt, &dc, &dh2);
        return w1 * Squared(dc) + w0 * dl2 + w2 * dh2;
    }
    case EM_CIE_LAB:
    case EM_CIE_LAB_LCH: {
        if (w0 < 1.0) {
            // Partial lightness equalisation: the brighter colour is pulled
            // towards the darker one's luminance.
            _QANZVECTOR3* brighter = xs.y > xt.y ? &xs : &xt;
            const _QANZVECTOR3& darker = xs.y > xt.y ? xt : xs;
            if (!IsNearZero(brighter->y)) {
                const double f = (1.0 - w0) * darker.y / brighter->y + w0;
                brighter->x *= f;
                brighter->y *= f;
                brighter->z *= f;
            }
        }
        _QANZVECTOR3 ls, lt;
        QanZColorCIE::XYZ2Lab(&ls, xs, *white);
        QanZColorCIE::XYZ2Lab(&lt, xt, *white);
        const double dl2 = Squared(ls.x - lt.x);
        if (m_EstimateMethod == EM_CIE_LAB)
            return w1 * Squared(ls.y - lt.y) + w0 * dl2 + w2 * Squared(ls.z - lt.z);
        double kc = w1;
        double kh = w2;
        if (lt.y <= 0.0 && lt.z > 0.0) {
            kc *= 0.25;
        } else if (lt.z <= 0.0 && lt.y < 0.0) {
            kh /= 6.25;
            kc *= 2.25;
        } else if (lt.z <= 0.0 && lt.y >= 0.0) {
            kh *= 6.25;
            kc *= 0.25;
        }
        double dc, dh2;
        ChromaHue(ls, lt, &dc, &dh2);
        return kc * Squared(dc) + w0 * dl2 + kh * dh2;
    }
    default: { // EM_CIE_UV_L, EM_CIE_UV_LSH
        _QANZVECTOR3 us, ut, uw;
        QanZColorCIE::XYZ2uvY(&us, xs);
        QanZColorCIE::XYZ2uvY(&ut, xt);
        QanZColorCIE::XYZ2uvY(&uw, *white);
        const double l1 = QanZColorCIE::Y2L(us.z / uw.z);
        const double l2 = QanZColorCIE::Y2L(ut.z / uw.z);
        double d, e;
        if (m_EstimateMethod == EM_CIE_UV_L) {
            d = 100.0 * (us.x - ut.x);
            e = 100.0 * (us.y - ut.y);
        } else {
            const _QANZVECTOR2 centre{uw.x, uw.y};
            double rs, as, rt, at;
            QanZColorCIE::uv2Polar(&rs, &as, _QANZVECTOR2{us.x, us.y}, centre);
            QanZColorCIE::uv2Polar(&rt, &at, _QANZVECTOR2{ut.x, ut.y}, centre);
            const double dr = rs - rt;
            d = dr > 0.0 ? dr * 125.0 : dr * 75.0;
            e = WrapPi(as - at) * 15.915494309189533;
        }
        return w0 * Squared(l1 - l2) + w1 * Squared(d) + w2 * Squared(e);
    }
    }
}

int16_t QanZColorMatrix::Normalize(_QANZMATRIX3* out, const _QANZMATRIX3& in, int32_t mode)
{
    if (mode < 1 || mode > 3) {
        *out = in;
        return 0;
    }
    double sums[3];
    for (int32_t r = 0; r < 3; ++r) {
        sums[r] = RowSum(in, r);
        if (!(sums[r] > 0.0))
            return -1;
    }
    const double mean = (sums[0] + sums[1] + sums[2]) / 3.0;
    _QANZMATRIX3 result = in;
    for (int32_t r = 0; r < 3; ++r) {
        for (int32_t c = 0; c < 3; ++c) {
            if (mode == 1)
                At(result, r, c) = At(in, r, c) * mean / sums[r];
            else if (mode == 2)
                At(result, r, c) = At(in, r, c) / mean;
            else
                At(result, r, c) = At(in, r, c) / sums[r];
        }
    }
    *out = result;
    return 0;
}

double QanZColorMatrix::EvaluateCost(const _QANZMATRIX3& matrix, const _QANZCOLORMATRIX_COLORS* colors,
                                     int32_t count, const _QANZVECTOR3* white, const QanZMatrix3* toXYZ) const
{
    double sum = 0.0;
    double weights = 0.0;
    for (int32_t i = 0; i < count; ++i) {
        double s[3];
        Apply(s, matrix, colors[i].ScanColor);
        for (double& v : s) {
            if (v < 0.0)
                v = 0.0;
            else if (v > m_MaxValue)
                v = m_MaxValue;
        }
        sum += colors[i].Fact * ColorError(s, colors[i].TargetColor, white, toXYZ);
        weights += colors[i].Fact;
    }
    const double cost = sum / weights;
    return std::isnan(cost) ? std::numeric_limits<double>::infinity() : cost;
}

int16_t QanZColorMatrix::SolveFromTriple(_QANZCOLORMATRIX_CELL* cell, const _QANZCOLORMATRIX_COLORS& a,
                                         const _QANZCOLORMATRIX_COLORS& b, const _QANZCOLORMATRIX_COLORS& c) const
{
    QanZMatrix3 scan;
    QanZMatrix3 target;
    const _QANZCOLORMATRIX_COLORS* pairs[3] = {&a, &b, &c};
    for (int32_t col = 0; col < 3; ++col) {
        for (int32_t r = 0; r < 3; ++r) {
            At(scan, r, col) = pairs[col]->ScanColor[r];
            At(target, r, col) = pairs[col]->TargetColor[r];
        }
    }
    QanZMatrix3 inverse;
    const int16_t ret = scan.Inverse(&inverse);
    if (ret != 0)
        return ret;
    const QanZMatrix3 product = target * inverse;
    return Normalize(&cell->Matrix, product, m_NormalizeMode);
}

double QanZColorMatrix::RandomUnit()
{
    return NextRandom(&m_RandomState) / 32767.0;
}

int16_t QanZColorMatrix::Mutate(_QANZCOLORMATRIX_CELL* cell)
{
    double sums[3];
    for (int32_t r = 0; r < 3; ++r)
        sums[r] = RowSum(cell->Matrix, r);
    for (int32_t c = 0; c < 3; ++c) {
        for (int32_t r = 0; r < 3; ++r)
            At(cell->Matrix, r, c) += sums[r] * m_MutationAmplitude * 2.0 * (RandomUnit() - 0.5);
    }
    return Normalize(&cell->Matrix, cell->Matrix, m_NormalizeMode);
}

int16_t QanZColorMatrix::Crossover(_QANZCOLORMATRIX_CELL* out, const _QANZCOLORMATRIX_CELL& u,
                                   const _QANZCOLORMATRIX_CELL& v) const
{
    QanZMatrix3 sum;
    QanZMatrix3::Add(&sum, u.Matrix, v.Matrix);
    for (int32_t k = 0; k < 9; ++k)
        sum.E(k) *= 0.5;
    return Normalize(&out->Matrix, sum, m_NormalizeMode);
}

int16_t QanZColorMatrix::Solve(const _QANZVECTOR3* white, const QanZMatrix3* toXYZ)
{
    m_RandomState = 0;
    const int32_t n = GetColorCount();
    if (n < 3)
        return -1;
    const _QANZCOLORMATRIX_COLORS* colors = m_Colors.GetData();
    const auto start = std::chrono::steady_clock::now();

    // A population below 1 keeps the best seeded candidate alone.
    const int64_t population = m_Population < 1 ? 1 : m_Population;
    const int64_t triples = static_cast<int64_t>(n) * (n - 1) * (n - 2) / 6;
    const int64_t generationCells = population + population * (population - 1) / 2;
    const int64_t seedCells = triples < kMaxSeedCells ? triples : kMaxSeedCells;
    const int64_t poolCells = generationCells > seedCells ? generationCells : seedCells;
    if (generationCells > std::numeric_limits<int32_t>::max())
        return -1;
    std::vector<_QANZCOLORMATRIX_CELL> pool;
    std::vector<_QANZCOLORMATRIX_CELL> parents;
    try {
        pool.assign(static_cast<size_t>(poolCells), _QANZCOLORMATRIX_CELL{});
        parents.assign(static_cast<size_t>(population), _QANZCOLORMATRIX_CELL{});
    } catch (const std::bad_alloc&) {
        return -1;
    }

    int64_t e = 0;
    for (int32_t i = 0; i < n && e < seedCells; ++i) {
        for (int32_t j = i + 1; j < n && e < seedCells; ++j) {
            for (int32_t k = j + 1; k < n && e < seedCells; ++k) {
                if (SolveFromTriple(&pool[static_cast<size_t>(e)], colors[i], colors[j], colors[k]) == 0)
                    ++e;
            }
        }
    }
    if (e == 0)
        return -1;
    if (e == 1) {
        pool[0].Error = EvaluateCost(pool[0].Matrix, colors, n, white, toXYZ);
        m_Result = pool[0];
        m_LastImprovement = 0;
        return 0;
    }

    double bestNoted = 0.0;
    for (int32_t g = 0;; ++g) {
        for (int64_t i = 0; i < e; ++i)
            pool[static_cast<size_t>(i)].Error = EvaluateCost(pool[static_cast<size_t>(i)].Matrix, colors, n, white,
                                                              toXYZ);
        const int64_t m = population < e ? population : e;
        for (int64_t k = 0; k < m; ++k) {
            for (int64_t l = k + 1; l < e; ++l) {
                if (pool[static_cast<size_t>(k)].Error > pool[static_cast<size_t>(l)].Error)
                    std::swap(pool[static_cast<size_t>(k)], pool[static_cast<size_t>(l)]);
            }
        }
        if (g == 0 || pool[0].Error != bestNoted) {
            bestNoted = pool[0].Error;
            m_LastImprovement = g;
        }
        if (g >= m_MaxGeneration)
            break;
        if (m_TimeLimit >= 0) {
            const auto elapsed =
                std::chrono::duration_cast<std::chrono::seconds>(std::chrono::steady_clock::now() - start).count();
            if (elapsed >= m_TimeLimit)
                break;
        }
        for (int64_t k = 0; k < m; ++k)
            parents[static_cast<size_t>(k)] = pool[static_cast<size_t>(k)];
        for (int64_t k = m / 2; k < m; ++k)
            Mutate(&parents[static_cast<size_t>(k)]);
        int64_t next = m;
        for (int64_t a = 0; a < m; ++a) {
            for (int64_t b = a + 1; b < m; ++b)
                Crossover(&pool[static_cast<size_t>(next++)], parents[static_cast<size_t>(a)],
                          parents[static_cast<size_t>(b)]);
        }
        e = next;
    }
    m_Result = pool[0];
    return 0;
}

int16_t QanZColorMatrix::GetMatrix(_QANZMATRIX3* out, double* rms, const _QANZVECTOR3* white,
                                   const QanZMatrix3* toXYZ, const double* primaries, const _QANZVECTOR2* outputWhite)
{
    if (!m_bSolved) {
        const int16_t ret = Solve(white, toXYZ);
        if (ret != 0)
            return ret;
        m_bSolved = true;
    }
    if (toXYZ) {
        double srgb[6];
        _QANZVECTOR2 srgbWhite;
        QanZColorCIE::GetSRGBPrimaries(srgb, &srgbWhite);
        _QANZVECTOR2 whiteXY = srgbWhite;
        if (white)
            QanZColorCIE::XYZ2xy(&whiteXY, *white);
        const _QANZVECTOR2 targetWhite = outputWhite ? *outputWhite : whiteXY;
        // XYZ itself as an RGB space: its primaries are X, Y and Z.
        static constexpr double kXYZPrimaries[6] = {1.0, 0.0, 0.0, 1.0, 0.0, 0.0};
        QanZMatrix3 p;
        const int16_t ret = QanZColorCIE::Primaries2PrimariesMatrix(&p, kXYZPrimaries, whiteXY,
                                                                    primaries ? primaries : srgb, targetWhite);
        if (ret != 0)
            return ret;
        // Reversing the nine elements turns an XYZ-to-RGB matrix into a
        // ZYX-to-BGR one, the order of the colours here.
        QanZMatrix3 reversed;
        for (int32_t k = 0; k < 9; ++k)
            reversed.E(k) = p.E(8 - k);
        QanZMatrix3 fitted;
        static_cast<_QANZMATRIX3&>(fitted) = m_Result.Matrix;
        *out = reversed * fitted;
    } else {
        *out = m_Result.Matrix;
    }
    if (rms)
        *rms = std::sqrt(m_Result.Error);
    return 0;
}
