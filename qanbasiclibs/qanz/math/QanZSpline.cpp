#include "qanbasiclibs/qanz/math/QanZSpline.h"

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <new>

#include "qanbasiclibs/qanz/core/QanZPolygon2.h"

namespace {

constexpr int kTableCount = 9;
// Relative tolerance of the inverse lookup (the library's default).
constexpr double kTolerance = 1e-10;
// Bisection probes of GetY before it gives up.
constexpr int kMaxProbes = 100;

// Steps of size step that reach 1; a quotient a rounding error above an integer
// (1 / (1 / 49) is 49.00000000000001) counts as that integer.
double StepsToOne(double step)
{
    const double q = 1.0 / step;
    return std::ceil(q - kTolerance * (q > 1.0 ? q : 1.0));
}

// Segment i (0..count-2) whose interval holds v; the end segments take values
// outside the knots.
int32_t FindSegment(double v, const double* x, int32_t last)
{
    int32_t lo = 0;
    int32_t hi = last;
    while (lo < hi) {
        const int32_t mid = (lo + hi) / 2;
        if (v > x[mid])
            lo = mid + 1;
        else
            hi = mid;
    }
    return lo > 0 ? lo - 1 : 0;
}

double CubicValue(double d, double h, const double* y, const double* z, int32_t i)
{
    return (((z[i + 1] - z[i]) * d / h + 3.0 * z[i]) * d + (y[i + 1] - y[i]) / h - (2.0 * z[i] + z[i + 1]) * h) * d +
           y[i];
}

double CubicDerivative(double d, double h, const double* y, const double* z, int32_t i)
{
    return (y[i + 1] - y[i]) / h - (2.0 * z[i] + z[i + 1]) * h + (3.0 * (z[i + 1] - z[i]) / h * d + 6.0 * z[i]) * d;
}

void Widen(QanZRectW* r, double x, double y)
{
    if (x < r->left)
        r->left = x;
    if (x > r->right)
        r->right = x;
    if (y < r->top)
        r->top = y;
    if (y > r->bottom)
        r->bottom = y;
}

} // namespace

QanZSpline::~QanZSpline()
{
    Free();
}

bool QanZSpline::Alloc(int32_t n)
{
    if (n < 3)
        return false;
    if (m_Block && m_Capacity >= n + 1) {
        m_N = n;
        return true;
    }
    Free();
    const size_t entries = static_cast<size_t>(n) + 1;
    double* block = new (std::nothrow) double[entries * kTableCount];
    if (!block)
        return false;
    m_Block = block;
    m_Capacity = n + 1;
    double** tables[kTableCount] = {&m_H, &m_D, &m_W, &m_T, &m_ZX, &m_ZY, &m_X, &m_Y, &m_Z};
    for (int k = 0; k < kTableCount; ++k)
        *tables[k] = block + entries * static_cast<size_t>(k);
    m_N = n;
    return true;
}

void QanZSpline::Free()
{
    delete[] m_Block;
    m_Block = nullptr;
    m_Capacity = 0;
    m_N = 0;
    m_H = m_D = m_W = m_T = m_ZX = m_ZY = m_X = m_Y = m_Z = nullptr;
}

void QanZSpline::Fail()
{
    Free();
    m_Mode = kModeNone;
    m_TotalLength = 0.0;
    m_Step = 0.0;
    m_Cursor = 0.0;
    m_WalkIndex = -1;
    m_DivisionCount = 0;
}

bool QanZSpline::MakeTable(const double* x, const double* y, double* z)
{
    const int32_t n = m_N;
    if (n < 3 || !m_H)
        return false;
    for (int32_t i = 0; i < n - 1; ++i) {
        // A zero or reversed interval would divide by zero below.
        if (!(x[i + 1] - x[i] > 0.0))
            return false;
    }
    double* h = m_H;
    double* d = m_D;
    z[0] = 0.0;
    z[n - 1] = 0.0;
    for (int32_t i = 0; i < n - 1; ++i) {
        h[i] = x[i + 1] - x[i];
        d[i + 1] = (y[i + 1] - y[i]) / h[i];
    }
    z[1] = d[2] - d[1] - h[0] * z[0];
    d[1] = 2.0 * (x[2] - x[0]);
    for (int32_t i = 1; i < n - 2; ++i) {
        const double k = h[i] / d[i];
        z[i + 1] = d[i + 2] - d[i + 1] - z[i] * k;
        d[i + 1] = 2.0 * (x[i + 2] - x[i]) - h[i] * k;
    }
    z[n - 2] -= h[n - 2] * z[n - 1];
    for (int32_t i = n - 2; i > 0; --i)
        z[i] = (z[i] - h[i] * z[i + 1]) / d[i];
    return true;
}

bool QanZSpline::MakeTablePeriodic(const double* x, const double* y, double* z)
{
    const int32_t n = m_N;
    if (n < 3 || !m_H)
        return false;
    for (int32_t i = 0; i < n; ++i) {
        if (!(x[i + 1] - x[i] > 0.0))
            return false;
    }
    double* h = m_H;
    double* d = m_D;
    double* w = m_W;
    for (int32_t i = 0; i < n; ++i) {
        h[i] = x[i + 1] - x[i];
        w[i] = (y[i + 1] - y[i]) / h[i];
    }
    w[n] = w[0];
    for (int32_t i = 1; i < n; ++i)
        d[i] = 2.0 * (x[i + 1] - x[i - 1]);
    d[n] = 2.0 * (h[n - 1] + h[0]);
    for (int32_t i = 1; i <= n; ++i)
        z[i] = w[i] - w[i - 1];
    w[1] = h[0];
    w[n - 1] = h[n - 1];
    w[n] = d[n];
    for (int32_t i = 2; i < n - 1; ++i)
        w[i] = 0.0;
    for (int32_t i = 1; i < n; ++i) {
        const double k = h[i] / d[i];
        z[i + 1] -= z[i] * k;
        d[i + 1] -= h[i] * k;
        w[i + 1] -= w[i] * k;
    }
    w[0] = w[n];
    z[0] = z[n];
    for (int32_t i = n - 2; i >= 0; --i) {
        const double k = h[i] / d[i + 1];
        z[i] -= z[i + 1] * k;
        w[i] -= w[i + 1] * k;
    }
    const double s = z[0] / w[0];
    z[0] = s;
    z[n] = s;
    for (int32_t i = 1; i < n; ++i)
        z[i] = (z[i] - w[i] * s) / d[i];
    return true;
}

bool QanZSpline::MakeTableParametric(double* t, const double* x, const double* y, double* zx, double* zy)
{
    const int32_t n = m_N;
    t[0] = 0.0;
    if (n <= 1)
        return false;
    int32_t moving = 0;
    for (int32_t i = 1; i < n; ++i) {
        const double dx = x[i] - x[i - 1];
        const double dy = y[i] - y[i - 1];
        if (dx != 0.0 || dy != 0.0)
            ++moving;
        t[i] = t[i - 1] + std::sqrt(dx * dx + dy * dy);
    }
    if (moving < 2)
        return false;
    m_TotalLength = t[n - 1];
    if (!(m_TotalLength > 0.0) || !std::isfinite(m_TotalLength))
        return false;
    for (int32_t i = 1; i < n; ++i)
        t[i] /= m_TotalLength;
    return MakeTable(t, x, zx) && MakeTable(t, y, zy);
}

bool QanZSpline::MakeTableParametricClosed(double* t, const double* x, const double* y, double* zx, double* zy)
{
    const int32_t n = m_N;
    t[0] = 0.0;
    if (n <= 1)
        return false;
    int32_t moving = 0;
    for (int32_t i = 1; i <= n; ++i) {
        const double dx = x[i] - x[i - 1];
        const double dy = y[i] - y[i - 1];
        if (dx != 0.0 || dy != 0.0)
            ++moving;
        t[i] = t[i - 1] + std::sqrt(dx * dx + dy * dy);
    }
    if (moving < 3)
        return false;
    m_TotalLength = t[n];
    if (!(m_TotalLength > 0.0) || !std::isfinite(m_TotalLength))
        return false;
    for (int32_t i = 1; i <= n; ++i)
        t[i] /= m_TotalLength;
    return MakeTablePeriodic(t, x, zx) && MakeTablePeriodic(t, y, zy);
}

double QanZSpline::Interpolate(double v, const double* x, const double* y, const double* z, double* derivative) const
{
    const int32_t i = FindSegment(v, x, m_N - 1);
    const double h = x[i + 1] - x[i];
    const double d = v - x[i];
    if (derivative)
        *derivative = CubicDerivative(d, h, y, z, i);
    return CubicValue(d, h, y, z, i);
}

double QanZSpline::InterpolatePeriodic(double v, const double* x, const double* y, const double* z,
                                       double* derivative) const
{
    const int32_t n = m_N;
    const double period = x[n] - x[0];
    // Whole periods at once: a far value (or an infinity, which becomes a NaN) must
    // not loop for ever.
    if (v > x[n]) {
        v -= period * std::ceil((v - x[n]) / period);
        if (v > x[n])
            v -= period;
    }
    if (v < x[0]) {
        v += period * std::ceil((x[0] - v) / period);
        if (v < x[0])
            v += period;
    }
    const int32_t i = FindSegment(v, x, n);
    const double h = x[i + 1] - x[i];
    const double d = v - x[i];
    if (derivative)
        *derivative = 0.0;
    return CubicValue(d, h, y, z, i);
}

bool QanZSpline::MakeUpTable()
{
    return MakeTable(m_X, m_Y, m_Z);
}

double QanZSpline::Calc(double x) const
{
    if (m_N < 3)
        return 0.0;
    return Interpolate(x, m_X, m_Y, m_Z);
}

double QanZSpline::CalcPeriodic(double x) const
{
    if (m_N < 3)
        return 0.0;
    return InterpolatePeriodic(x, m_X, m_Y, m_Z);
}

bool QanZSpline::MakeUpCurveTable()
{
    if (m_N < 3)
        return false;
    return MakeTableParametric(m_T, m_X, m_Y, m_ZX, m_ZY);
}

bool QanZSpline::MakeUpLoopTable()
{
    if (m_N < 3)
        return false;
    m_X[m_N] = m_X[0];
    m_Y[m_N] = m_Y[0];
    return MakeTableParametricClosed(m_T, m_X, m_Y, m_ZX, m_ZY);
}

int32_t QanZSpline::SetPoints(int32_t n, const double* x, const double* y, double stepLength, int32_t divisionCount,
                              bool closed)
{
    if ((stepLength == 0.0 && divisionCount < 3) || !(stepLength >= 0.0) || !std::isfinite(stepLength) ||
        divisionCount < 0 || n < 3 || !x || !y) {
        Fail();
        return 0;
    }
    // Coincident neighbours (and, for a loop, last points repeating the first)
    // are dropped: they would make a zero-width parameter interval.
    if (closed) {
        while (n > 1 && x[n - 1] == x[0] && y[n - 1] == y[0])
            --n;
    }
    int32_t distinct = 1;
    for (int32_t i = 1; i < n; ++i) {
        if (x[i] != x[i - 1] || y[i] != y[i - 1])
            ++distinct;
    }
    if (distinct < 3 || !Alloc(distinct)) {
        Fail();
        return 0;
    }
    int32_t k = 0;
    m_X[0] = x[0];
    m_Y[0] = y[0];
    for (int32_t i = 1; i < n; ++i) {
        if (x[i] != x[i - 1] || y[i] != y[i - 1]) {
            ++k;
            m_X[k] = x[i];
            m_Y[k] = y[i];
        }
    }
    m_StepLength = stepLength;
    bool ok;
    if (closed) {
        m_X[m_N] = m_X[0];
        m_Y[m_N] = m_Y[0];
        ok = MakeTableParametricClosed(m_T, m_X, m_Y, m_ZX, m_ZY);
    } else {
        ok = MakeTableParametric(m_T, m_X, m_Y, m_ZX, m_ZY);
    }
    if (!ok) {
        Fail();
        return 0;
    }
    const double step = stepLength != 0.0 ? stepLength / m_TotalLength : 1.0 / (divisionCount - 1);
    if (!(step > 0.0)) {
        Fail();
        return 0;
    }
    // A tiny step only makes a long walk; its count stays in the int range.
    double steps = StepsToOne(step);
    if (!(steps < 2147483646.0))
        steps = 2147483646.0 - 1.0;
    m_Step = step;
    m_Mode = closed ? kModeClosed : kModeOpen;
    m_Cursor = -step;
    m_WalkIndex = -1;
    m_DivisionCount = static_cast<int32_t>(steps) + (closed ? 0 : 1);
    return m_DivisionCount;
}

int32_t QanZSpline::SetPoints(QanZPolygon2& points, double stepLength, int32_t divisionCount, bool closed)
{
    const int32_t n = points.GetCount();
    if (n < 3) {
        Fail();
        return 0;
    }
    std::unique_ptr<double[]> work(new (std::nothrow) double[static_cast<size_t>(n) * 2]);
    if (!work) {
        Fail();
        return 0;
    }
    double* xs = work.get();
    double* ys = xs + n;
    // Sequential indexes walk the list through its cursor.
    for (int32_t i = 0; i < n; ++i) {
        const _QANZVECTOR2 p = points.GetAt(i);
        xs[i] = p.x;
        ys[i] = p.y;
    }
    return SetPoints(n, xs, ys, stepLength, divisionCount, closed);
}

int32_t QanZSpline::SetCurve(QanZPolygon2& points, double stepLength, int32_t divisionCount)
{
    return SetPoints(points, stepLength, divisionCount, false);
}

int32_t QanZSpline::SetLoop(QanZPolygon2& points, double stepLength, int32_t divisionCount)
{
    return SetPoints(points, stepLength, divisionCount, true);
}

int32_t QanZSpline::SetCurve(int32_t n, const double* x, const double* y, double stepLength, int32_t divisionCount)
{
    return SetPoints(n, x, y, stepLength, divisionCount, false);
}

int32_t QanZSpline::SetLoop(int32_t n, const double* x, const double* y, double stepLength, int32_t divisionCount)
{
    return SetPoints(n, x, y, stepLength, divisionCount, true);
}

void QanZSpline::CalcCurve(double t, double* x, double* y, double* dxdt, double* dydt) const
{
    double vx = 0.0;
    double vy = 0.0;
    double dx = 0.0;
    double dy = 0.0;
    if (m_Mode == kModeOpen) {
        vx = Interpolate(t, m_T, m_X, m_ZX, &dx);
        vy = Interpolate(t, m_T, m_Y, m_ZY, &dy);
    } else if (m_Mode == kModeClosed) {
        vx = InterpolatePeriodic(t, m_T, m_X, m_ZX, &dx);
        vy = InterpolatePeriodic(t, m_T, m_Y, m_ZY, &dy);
    }
    if (x)
        *x = vx;
    if (y)
        *y = vy;
    if (dxdt)
        *dxdt = dx;
    if (dydt)
        *dydt = dy;
}

bool QanZSpline::GetPoint(double t, _QANZVECTOR2* point, double* dxdt, double* dydt) const
{
    return GetPoint(t, point ? &point->x : nullptr, point ? &point->y : nullptr, dxdt, dydt);
}

bool QanZSpline::GetPoint(double t, double* x, double* y, double* dxdt, double* dydt) const
{
    if (m_Mode == kModeNone || !(t >= 0.0 && t <= 1.0))
        return false;
    CalcCurve(t, x, y, dxdt, dydt);
    return true;
}

bool QanZSpline::GetFirst(_QANZVECTOR2* point, double* dxdt, double* dydt)
{
    return GetFirst(point ? &point->x : nullptr, point ? &point->y : nullptr, dxdt, dydt);
}

bool QanZSpline::GetFirst(double* x, double* y, double* dxdt, double* dydt)
{
    if (m_Mode == kModeNone)
        return false;
    m_WalkIndex = 0;
    m_Cursor = 0.0;
    CalcCurve(0.0, x, y, dxdt, dydt);
    return true;
}

bool QanZSpline::Advance(double* t)
{
    if (m_Mode == kModeNone || m_Cursor >= 1.0)
        return false;
    // The parameter is index × step rather than a running sum, so the walk ends on
    // t = 1 after exactly the counted points (a loop adds its closing point).
    const int32_t last = m_Mode == kModeClosed ? m_DivisionCount : m_DivisionCount - 1;
    ++m_WalkIndex;
    double v = m_WalkIndex >= last ? 1.0 : m_WalkIndex * m_Step;
    if (v > 1.0)
        v = 1.0;
    m_Cursor = v;
    *t = v;
    return true;
}

bool QanZSpline::GetNext(_QANZVECTOR2* point, double* dxdt, double* dydt)
{
    return GetNext(point ? &point->x : nullptr, point ? &point->y : nullptr, dxdt, dydt);
}

bool QanZSpline::GetNext(double* x, double* y, double* dxdt, double* dydt)
{
    double t = 0.0;
    if (!Advance(&t))
        return false;
    CalcCurve(t, x, y, dxdt, dydt);
    return true;
}

bool QanZSpline::GetY(double x, double* y, double* dxdt, double* dydt, double* lowEnd, double* highEnd) const
{
    if (m_Mode != kModeOpen || std::isnan(x))
        return false;
    const int32_t n = m_N;
    const bool ends = lowEnd && highEnd;
    const double c = m_StepLength > 0.0 ? m_StepLength : 0.01;
    if (x < m_X[0]) {
        if (ends) {
            lowEnd[0] = m_X[0];
            lowEnd[1] = m_Y[0];
            CalcCurve(c, &highEnd[0], &highEnd[1], nullptr, nullptr);
        }
        return false;
    }
    if (x > m_X[n - 1]) {
        if (ends) {
            CalcCurve(1.0 - c, &lowEnd[0], &lowEnd[1], nullptr, nullptr);
            highEnd[0] = m_X[n - 1];
            highEnd[1] = m_Y[n - 1];
        }
        return false;
    }
    const int32_t i = FindSegment(x, m_X, n - 1);
    double t;
    if (x == m_X[i] || std::fabs(x - m_X[i]) <= kTolerance * std::fabs(m_X[i])) {
        t = m_T[i];
    } else if (x == m_X[i + 1] || std::fabs(x - m_X[i + 1]) <= kTolerance * std::fabs(m_X[i + 1])) {
        t = m_T[i + 1];
    } else {
        double lo = m_T[i];
        double hi = m_T[i + 1];
        t = (lo + hi) / 2.0;
        double px = Interpolate(t, m_T, m_X, m_ZX);
        int probes = 0;
        while (std::fabs(px - x) > kTolerance * std::fabs(x)) {
            if (++probes > kMaxProbes) {
                if (ends) {
                    lowEnd[0] = m_X[i];
                    lowEnd[1] = m_Y[i];
                    highEnd[0] = m_X[i + 1];
                    highEnd[1] = m_Y[i + 1];
                }
                return false;
            }
            if (x > px)
                lo = t;
            else
                hi = t;
            t = (lo + hi) / 2.0;
            px = Interpolate(t, m_T, m_X, m_ZX);
        }
    }
    double dx = 0.0;
    double dy = 0.0;
    const double vy = Interpolate(t, m_T, m_Y, m_ZY, &dy);
    Interpolate(t, m_T, m_X, m_ZX, &dx);
    if (y)
        *y = vy;
    if (dxdt)
        *dxdt = dx;
    if (dydt)
        *dydt = dy;
    return true;
}

double QanZSpline::GetT(int32_t i) const
{
    if (!m_T || i < 0 || i >= m_N)
        return -1.0;
    return m_T[i];
}

QanZRectW QanZSpline::GetBoundRect() const
{
    QanZRectW r;
    r.left = 2147483647.0;
    r.top = 2147483647.0;
    r.right = -2147483648.0;
    r.bottom = -2147483648.0;
    if (m_Mode == kModeNone)
        return r;
    const int32_t n = m_N;
    for (int32_t i = 0; i < n; ++i)
        Widen(&r, m_X[i], m_Y[i]);
    const int32_t segments = m_Mode == kModeClosed ? n : n - 1;
    for (int32_t i = 0; i < segments; ++i) {
        const double h = m_T[i + 1] - m_T[i];
        for (int axis = 0; axis < 2; ++axis) {
            const double* v = axis == 0 ? m_X : m_Y;
            const double* z = axis == 0 ? m_ZX : m_ZY;
            // Extremes of the cubic: roots of its derivative a·d² + b·d + c.
            const double a = 3.0 * (z[i + 1] - z[i]) / h;
            const double b = 6.0 * z[i];
            const double c = (v[i + 1] - v[i]) / h - (2.0 * z[i] + z[i + 1]) * h;
            double roots[2];
            int count = 0;
            if (a == 0.0) {
                if (b != 0.0)
                    roots[count++] = -c / b;
            } else {
                const double disc = b * b - 4.0 * a * c;
                if (disc > 0.0) {
                    const double s = std::sqrt(disc);
                    roots[count++] = (-b + s) / (2.0 * a);
                    roots[count++] = (-b - s) / (2.0 * a);
                }
            }
            for (int k = 0; k < count; ++k) {
                const double d = roots[k];
                if (d > 0.0 && d < h) {
                    double px = 0.0;
                    double py = 0.0;
                    CalcCurve(m_T[i] + d, &px, &py, nullptr, nullptr);
                    Widen(&r, px, py);
                }
            }
        }
    }
    return r;
}

// QanZSpline2

void QanZSpline2::SetLine(double x0, double y0, double x1, double y1)
{
    m_LineMode = true;
    m_EndPending = false;
    m_StartX = x0;
    m_StartY = y0;
    m_EndX = x1;
    m_EndY = y1;
    m_TotalLength = std::hypot(x1 - x0, y1 - y0);
}

int32_t QanZSpline2::SetCurve(int32_t n, const double* x, const double* y, double stepLength, int32_t divisionCount)
{
    if (n == 2 && x && y) {
        SetLine(x[0], y[0], x[1], y[1]);
        return 2;
    }
    m_LineMode = false;
    return QanZSpline::SetCurve(n, x, y, stepLength, divisionCount);
}

int32_t QanZSpline2::SetCurve(QanZPolygon2& points, double stepLength, int32_t divisionCount)
{
    if (points.GetCount() == 2) {
        const _QANZVECTOR2 a = points.GetAt(0);
        const _QANZVECTOR2 b = points.GetAt(1);
        SetLine(a.x, a.y, b.x, b.y);
        return 2;
    }
    m_LineMode = false;
    return QanZSpline::SetCurve(points, stepLength, divisionCount);
}

int32_t QanZSpline2::SetLoop(QanZPolygon2& points, double stepLength, int32_t divisionCount)
{
    m_LineMode = false;
    return QanZSpline::SetLoop(points, stepLength, divisionCount);
}

int32_t QanZSpline2::SetLoop(int32_t n, const double* x, const double* y, double stepLength, int32_t divisionCount)
{
    m_LineMode = false;
    return QanZSpline::SetLoop(n, x, y, stepLength, divisionCount);
}

bool QanZSpline2::Alloc(int32_t n)
{
    m_LineMode = false;
    return QanZSpline::Alloc(n);
}

bool QanZSpline2::GetFirst(_QANZVECTOR2* point, double* dxdt, double* dydt)
{
    return GetFirst(point ? &point->x : nullptr, point ? &point->y : nullptr, dxdt, dydt);
}

bool QanZSpline2::GetFirst(double* x, double* y, double* dxdt, double* dydt)
{
    if (!m_LineMode)
        return QanZSpline::GetFirst(x, y, dxdt, dydt);
    if (x)
        *x = m_StartX;
    if (y)
        *y = m_StartY;
    GetLineDelta(dxdt, dydt);
    m_EndPending = true;
    return true;
}

bool QanZSpline2::GetNext(_QANZVECTOR2* point, double* dxdt, double* dydt)
{
    return GetNext(point ? &point->x : nullptr, point ? &point->y : nullptr, dxdt, dydt);
}

bool QanZSpline2::GetNext(double* x, double* y, double* dxdt, double* dydt)
{
    if (!m_LineMode)
        return QanZSpline::GetNext(x, y, dxdt, dydt);
    if (!m_EndPending)
        return false;
    if (x)
        *x = m_EndX;
    if (y)
        *y = m_EndY;
    GetLineDelta(dxdt, dydt);
    m_EndPending = false;
    return true;
}

bool QanZSpline2::GetPoint(double t, _QANZVECTOR2* point, double* dxdt, double* dydt) const
{
    return GetPoint(t, point ? &point->x : nullptr, point ? &point->y : nullptr, dxdt, dydt);
}

bool QanZSpline2::GetPoint(double t, double* x, double* y, double* dxdt, double* dydt) const
{
    if (!m_LineMode)
        return QanZSpline::GetPoint(t, x, y, dxdt, dydt);
    if (!(t >= 0.0 && t <= 1.0))
        return false;
    if (x)
        *x = m_StartX + t * (m_EndX - m_StartX);
    if (y)
        *y = m_StartY + t * (m_EndY - m_StartY);
    GetLineDelta(dxdt, dydt);
    return true;
}

double QanZSpline2::GetT(int32_t i) const
{
    if (!m_LineMode)
        return QanZSpline::GetT(i);
    if (i == 0)
        return 0.0;
    if (i == 1)
        return 1.0;
    return -1.0;
}

int32_t QanZSpline2::GetStepCount() const
{
    if (m_LineMode)
        return 2;
    if (!(m_Step > 0.0))
        return 0;
    return static_cast<int32_t>(StepsToOne(m_Step));
}

void QanZSpline2::GetLineDelta(double* dx, double* dy) const
{
    if (dx)
        *dx = m_EndX - m_StartX;
    if (dy)
        *dy = m_EndY - m_StartY;
}

double QanZSpline2::GetLineLength() const
{
    return std::hypot(m_EndX - m_StartX, m_EndY - m_StartY);
}
