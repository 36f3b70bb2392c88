#include "qanbasiclibs/qanz/math/QanZCnvPolyLine.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <memory>
#include <new>

namespace {

// Relative tolerance of point comparisons, on squared distances.
constexpr double kSquaredTolerance = 1e-20;

std::unique_ptr<_QANZVECTOR2[]> NewPoints(int64_t count)
{
    if (count <= 0 || count > INT32_MAX)
        return nullptr;
    return std::unique_ptr<_QANZVECTOR2[]>(new (std::nothrow) _QANZVECTOR2[static_cast<size_t>(count)]);
}

// v matches the reference w when equal or within |1e-10 · w|.
bool Matches(double v, double w)
{
    return v == w || std::fabs(v - w) <= std::fabs(1e-10 * w);
}

} // namespace

QanZCnvPolyLine::QanZCnvPolyLine() = default;

QanZCnvPolyLine::QanZCnvPolyLine(const QanZCnvPolyLine& other) : QanZObjContents(other)
{
    SetPointsInternal(other.m_Points, other.m_Count, false);
    m_Key.Assign(other.m_Key);
    m_RecipeKey.Assign(other.m_RecipeKey);
}

QanZCnvPolyLine& QanZCnvPolyLine::operator=(const QanZCnvPolyLine& other)
{
    if (this == &other)
        return *this;
    if (other.m_Count < 2)
        SetPoints(nullptr, 0, false);
    else
        SetPoints(other.m_Points, other.m_Count, false);
    m_Key.Assign(other.m_Key);
    m_RecipeKey.Assign(other.m_RecipeKey);
    return *this;
}

QanZCnvPolyLine::~QanZCnvPolyLine()
{
    FreePoints();
}

void QanZCnvPolyLine::FreePoints()
{
    if (m_Points && m_Points != m_Inline)
        delete[] m_Points;
    m_Points = nullptr;
    m_Count = 0;
}

void QanZCnvPolyLine::ClearDerived()
{
    m_CachedSegment = -1;
    m_SplineReady = false;
    m_Key.Assign(QanZCacheManKey());
    m_RecipeKey.Assign(QanZCacheManKey());
}

_QANZVECTOR2* QanZCnvPolyLine::AllocPoints(int32_t count)
{
    if (count <= 0)
        return nullptr;
    if (count == m_Count && m_Points)
        return m_Points;
    if (count <= kInlinePoints)
        return m_Inline;
    return NewPoints(count).release();
}

void QanZCnvPolyLine::InstallPoints(_QANZVECTOR2* storage, int32_t count)
{
    if (storage != m_Points) {
        if (m_Points && m_Points != m_Inline)
            delete[] m_Points;
        m_Points = storage;
    }
    m_Count = count;
}

bool QanZCnvPolyLine::ComparePointX(const _QANZVECTOR2& a, const _QANZVECTOR2& b)
{
    // A strict order even with NaN x values, which go last.
    if (std::isnan(a.x))
        return false;
    if (std::isnan(b.x))
        return true;
    return a.x < b.x;
}

int16_t QanZCnvPolyLine::SetPoints(const _QANZVECTOR2* points, int32_t count, bool sort)
{
    if (count == 1 || count < 0)
        return -1;
    return SetPointsInternal(points, count, sort);
}

int16_t QanZCnvPolyLine::SetPointsInternal(const _QANZVECTOR2* points, int32_t count, bool sort)
{
    if (count <= 0) {
        FreePoints();
        ClearDerived();
        return 0;
    }
    if (!points)
        return -1;
    _QANZVECTOR2* storage = AllocPoints(count);
    if (!storage)
        return -1;
    // The source may be this curve's own storage: copy before releasing it.
    std::memmove(storage, points, static_cast<size_t>(count) * sizeof(_QANZVECTOR2));
    InstallPoints(storage, count);
    _QANZVECTOR2* p = m_Points;
    const int32_t n = count;

    if (sort) {
        bool ordered = true;
        for (int32_t j = 0; j + 1 < n; ++j) {
            if (p[j + 1].x < p[j].x) {
                ordered = false;
                break;
            }
        }
        if (!ordered) {
            if (n < 16) {
                for (int32_t k = 0; k + 1 < n; ++k) {
                    for (int32_t c = k + 1; c < n; ++c) {
                        if (p[c].x < p[k].x)
                            std::swap(p[k], p[c]);
                    }
                }
            } else {
                std::stable_sort(p, p + n, ComparePointX);
            }
        }
    }

    if (n >= 2) {
        // Points sharing the first x take the smallest y of their run, points
        // sharing the last x the largest; the end points keep their own y.
        int32_t e = 1;
        while (e < n && !(p[e].x > p[0].x))
            ++e;
        double m = p[0].y;
        for (int32_t i = 1; i < e; ++i)
            m = std::min(m, p[i].y);
        for (int32_t i = 1; i < e; ++i)
            p[i].y = m;

        int32_t h = n - 2;
        while (h >= 0 && !(p[h].x < p[n - 1].x))
            --h;
        double M = p[n - 1].y;
        for (int32_t i = h + 1; i < n - 1; ++i)
            M = std::max(M, p[i].y);
        for (int32_t i = h + 1; i <= n - 2; ++i)
            p[i].y = M;
    }
    ClearDerived();
    return 0;
}

int16_t QanZCnvPolyLine::Reset()
{
    return SetPoints(nullptr, 0, true);
}

QanZCacheManKey QanZCnvPolyLine::GetCacheManKey() const
{
    if (m_Key.m_Low.m_State == 0 && m_Key.m_High.m_State == 0) {
        QanZCacheManKey key;
        for (int32_t i = 0; i < m_Count; ++i) {
            key.AddDouble(m_Points[i].x);
            key.AddDouble(m_Points[i].y);
        }
        m_Key.Assign(key);
    }
    return m_Key;
}

double QanZCnvPolyLine::Evaluate(double x, bool clamp, int32_t* hint) const
{
    const _QANZVECTOR2* p = m_Points;
    const int32_t n = m_Count;
    if (n < 2 || !p)
        return x;
    if (clamp) {
        if (x < p[0].x)
            return p[0].y;
        if (x > p[n - 1].x)
            return p[n - 1].y;
    }
    int32_t hi = n - 2;
    int32_t lo = 0;
    int32_t f = (*hint >= 0 && *hint <= hi) ? *hint : (n - 1) / 2;
    // The remembered segment and its right neighbour are tried first, so rising
    // x costs one or two comparisons; otherwise bisection.
    for (;;) {
        if (p[f].x <= x) {
            if (f >= hi || x < p[f + 1].x)
                break;
            lo = f + 1;
            f = lo;
            if (f >= hi || x < p[f + 1].x)
                break;
            f = (hi + 1 + lo) / 2;
        } else {
            if (f <= lo)
                break;
            if (p[f - 1].x <= x) {
                --f;
                break;
            }
            hi = f - 1;
            f = (lo - 1 + f) / 2;
        }
    }
    *hint = f;
    const double d = p[f + 1].x - p[f].x;
    double y = d == 0.0 ? p[f].y : p[f].y + (p[f + 1].y - p[f].y) * (x - p[f].x) / d;
    if (clamp) {
        if (y < 0.0)
            y = 0.0;
        else if (y > 1.0)
            y = 1.0;
    }
    return y;
}

int16_t QanZCnvPolyLine::PrepareSpline() const
{
    const int32_t n = m_Count;
    if (n < 2 || !m_Points)
        return -1;
    std::unique_ptr<double[]> work(new (std::nothrow) double[static_cast<size_t>(n) * 2]);
    if (!work)
        return -1;
    double* xs = work.get();
    double* ys = xs + n;
    int32_t k = 0;
    xs[k] = m_Points[0].x;
    ys[k] = m_Points[0].y;
    ++k;
    for (int32_t i = 1; i < n; ++i) {
        const _QANZVECTOR2& a = m_Points[i - 1];
        const _QANZVECTOR2& b = m_Points[i];
        const double dx = b.x - a.x;
        const double dy = b.y - a.y;
        if (dx * dx + dy * dy <= kSquaredTolerance * (a.x * a.x + a.y * a.y))
            continue;
        xs[k] = b.x;
        ys[k] = b.y;
        ++k;
    }
    if (m_Spline.SetCurve(k, xs, ys, 0.01, 0) > 0) {
        m_SplineReady = true;
        return 0;
    }
    return -1;
}

double QanZCnvPolyLine::EvaluateSpline(double x, bool clamp) const
{
    const int32_t n = m_Count;
    if (n < 2 || !m_Points)
        return x;
    if (!m_SplineReady)
        PrepareSpline();
    // Two distinct points (or a set that gives no spline) are smooth as a line.
    if (!m_SplineReady)
        return Evaluate(x, clamp);
    double v;
    if (clamp && x < m_Points[0].x) {
        v = m_Points[0].y;
    } else if (clamp && x > m_Points[n - 1].x) {
        v = m_Points[n - 1].y;
    } else {
        double low[2] = {0.0, 0.0};
        double high[2] = {0.0, 0.0};
        if (!m_Spline.GetY(x, &v, nullptr, nullptr, low, high)) {
            const double w = high[0] - low[0];
            v = w == 0.0 ? low[1] : low[1] + (x - low[0]) * (high[1] - low[1]) / w;
        }
    }
    if (clamp) {
        if (v < 0.0)
            v = 0.0;
        else if (v > 1.0)
            v = 1.0;
    }
    return v;
}

bool QanZCnvPolyLine::IsEqual(const QanZCnvPolyLine& a, const QanZCnvPolyLine& b)
{
    if (a.m_Count != b.m_Count)
        return false;
    for (int32_t i = 0; i < a.m_Count; ++i) {
        const _QANZVECTOR2& p = a.m_Points[i];
        const _QANZVECTOR2& q = b.m_Points[i];
        const double dx = p.x - q.x;
        const double dy = p.y - q.y;
        if (!(dx * dx + dy * dy <= kSquaredTolerance * (p.x * p.x + p.y * p.y)))
            return false;
    }
    return true;
}

bool QanZCnvPolyLine::IsMonotone() const
{
    const int32_t n = m_Count;
    if (n < 2)
        return true;
    const _QANZVECTOR2* p = m_Points;
    if (p[1].y > p[0].y) {
        for (int32_t i = 1; i <= n - 2; ++i) {
            if (!(p[i].y < p[i + 1].y))
                return false;
        }
        return true;
    }
    for (int32_t i = 1; i <= n - 2; ++i) {
        if (!(p[i + 1].y <= p[i].y))
            return false;
    }
    return true;
}

bool QanZCnvPolyLine::IsSameCurve(const QanZCnvPolyLine& other, bool checkOutside) const
{
    if (m_Count < 2 || other.m_Count < 2)
        return true;
    for (int32_t i = 0; i < m_Count; ++i) {
        if (!Matches(m_Points[i].y, other.Evaluate(m_Points[i].x, false)))
            return false;
    }
    for (int32_t j = 0; j < other.m_Count; ++j) {
        if (!Matches(other.m_Points[j].y, Evaluate(other.m_Points[j].x, false)))
            return false;
    }
    if (checkOutside) {
        const double lo = std::min(m_Points[0].x, other.m_Points[0].x) - 1.0;
        const double hi = std::max(m_Points[m_Count - 1].x, other.m_Points[other.m_Count - 1].x) + 1.0;
        if (!Matches(Evaluate(lo, false), other.Evaluate(lo, false)))
            return false;
        if (!Matches(Evaluate(hi, false), other.Evaluate(hi, false)))
            return false;
    }
    return true;
}

int16_t QanZCnvPolyLine::AddPoints(const _QANZVECTOR2* points, int32_t count)
{
    if (!points || count < 1)
        return -1;
    const int64_t total = static_cast<int64_t>(m_Count) + count;
    if (total < 2 || m_Count < 1 || total > INT32_MAX)
        return -1;
    std::unique_ptr<_QANZVECTOR2[]> work = NewPoints(total);
    if (!work)
        return -1;
    std::memcpy(work.get(), m_Points, static_cast<size_t>(m_Count) * sizeof(_QANZVECTOR2));
    std::memcpy(work.get() + m_Count, points, static_cast<size_t>(count) * sizeof(_QANZVECTOR2));
    return SetPoints(work.get(), static_cast<int32_t>(total), true);
}

int16_t QanZCnvPolyLine::MakeScaled(const QanZCnvPolyLine& source, double a, double b)
{
    const int32_t n = source.m_Count;
    if (n < 2)
        return Reset();
    std::unique_ptr<_QANZVECTOR2[]> work = NewPoints(n);
    if (!work)
        return -1;
    for (int32_t i = 0; i < n; ++i) {
        // A non-positive x factor reverses the order so that x keeps rising.
        const _QANZVECTOR2& s = source.m_Points[a > 0.0 ? i : n - 1 - i];
        work[i].x = a * s.x;
        work[i].y = b * s.y;
    }
    return SetPoints(work.get(), n, false);
}

int16_t QanZCnvPolyLine::MakeOddsCurve(const QanZCnvPolyLine& source, double k)
{
    const int32_t n = source.m_Count;
    if (n < 2)
        return Reset();
    std::unique_ptr<_QANZVECTOR2[]> work = NewPoints(n);
    if (!work)
        return -1;
    for (int32_t i = 0; i < n; ++i) {
        const double y = source.m_Points[i].y;
        work[i].x = source.m_Points[i].x;
        // 0 stays 0 also for k = 0 (infinite odds times 0 would be NaN).
        work[i].y = y == 0.0 ? 0.0 : 1.0 / ((1.0 / y - 1.0) * k + 1.0);
    }
    return SetPoints(work.get(), n, false);
}
