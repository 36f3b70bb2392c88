// Derived curves and the process-wide curve cache.
#include <atomic>
#include <cmath>
#include <memory>
#include <new>

#include "qanbasiclibs/qanz/math/QanZCacheMan.h"
#include "qanbasiclibs/qanz/math/QanZCnvPolyLine.h"
#include "qanbasiclibs/qanz/math/QanZCnvPolyLineCache.h"
#include "qanbasiclibs/qanz/math/QanZMathSpecial.h"

namespace {

// Written once at engine start-up, read by every curve maker on any thread.
std::atomic<int32_t> g_CacheLimit{0};

std::unique_ptr<_QANZVECTOR2[]> NewPoints(int64_t count)
{
    if (count <= 0 || count > INT32_MAX)
        return nullptr;
    return std::unique_ptr<_QANZVECTOR2[]>(new (std::nothrow) _QANZVECTOR2[static_cast<size_t>(count)]);
}

QanZCacheManKey Extend(const QanZCacheManKey& recipe)
{
    QanZCacheManKey key;
    key.Assign(recipe);
    return key;
}

} // namespace

bool QanZCnvPolyLineCacheUse::Begin(const QanZCacheManKey& key, QanZCnvPolyLine* result)
{
    m_Key.Assign(key);
    if (!QanZCnvPolyLine::LookUpCache(key, &m_Container, &m_Handle)) {
        m_Fill = m_Handle.GetObj() != nullptr;
        return false;
    }
    *result = *m_Handle.Get<QanZCnvPolyLine>();
    Release();
    return true;
}

void QanZCnvPolyLineCacheUse::Finish(const QanZCnvPolyLine* result)
{
    if (!m_Fill)
        return;
    m_Fill = false;
    if (result && result->GetCount() >= 2) {
        *m_Handle.Get<QanZCnvPolyLine>() = *result;
        Release();
        return;
    }
    // A failed computation leaves no element behind that could be handed out as
    // a finished curve (an empty curve would act as the identity).
    Release();
    QanZCnvPolyLine::GetCurveCache().DelNoWait(m_Key);
}

void QanZCnvPolyLineCacheUse::Release()
{
    m_Handle.Set(nullptr, false, true, true);
    m_Container.Set(nullptr, 0);
}

QanZCnvPolyLineCacheUse::~QanZCnvPolyLineCacheUse()
{
    Finish(nullptr);
}

QanZCacheMan<QanZCnvPolyLine>& QanZCnvPolyLine::GetCurveCache()
{
    static QanZCacheMan<QanZCnvPolyLine> cache;
    return cache;
}

void QanZCnvPolyLine::SetCacheLimit(int32_t limit)
{
    g_CacheLimit.store(limit, std::memory_order_relaxed);
    if (limit > 0)
        GetCurveCache().SetMaxCount(limit);
}

int32_t QanZCnvPolyLine::GetCacheLimit()
{
    return g_CacheLimit.load(std::memory_order_relaxed);
}

bool QanZCnvPolyLine::LookUpCache(const QanZCacheManKey& key, QanZObjContainer<QanZCnvPolyLine>* container,
                                  QanZObjContainerLock* handle)
{
    const int32_t limit = GetCacheLimit();
    if (key.GetValue() == 0 || limit <= 0 || !container || !handle)
        return false;
    QanZCacheMan<QanZCnvPolyLine>& cache = GetCurveCache();
    cache.SetMaxCount(limit);
    const int16_t status = cache.GetOrCreate(key, container, handle, true, true);
    // Only a finished curve counts (every cached recipe has at least 2 points); an
    // element whose maker failed or is still running is filled by this caller.
    return status == 0 && handle->GetObj() && handle->Get<QanZCnvPolyLine>()->GetCount() >= 2;
}

QanZCacheManKey QanZCnvPolyLine::MakePairKey(const QanZCnvPolyLine& a, const QanZCnvPolyLine& b, int32_t tag)
{
    if (a.m_RecipeKey.GetValue() == 0 || b.m_RecipeKey.GetValue() == 0)
        return QanZCacheManKey();
    QanZCacheManKey key = Extend(a.m_RecipeKey);
    key.AddInt(static_cast<int32_t>(b.m_RecipeKey.m_Low.m_State));
    key.AddInt(static_cast<int32_t>(b.m_RecipeKey.m_High.m_State));
    key.AddInt(tag);
    return key;
}

int16_t QanZCnvPolyLine::MakeInverse(const QanZCnvPolyLine& source)
{
    const int32_t n = source.m_Count;
    if (n < 2)
        return Reset();
    QanZCacheManKey key;
    if (source.m_RecipeKey.GetValue() != 0) {
        key = Extend(source.m_RecipeKey);
        key.AddInt(100);
    }
    QanZCnvPolyLineCacheUse cache;
    if (cache.Begin(key, this))
        return 0;
    // A work copy first: the source may be this curve.
    std::unique_ptr<_QANZVECTOR2[]> work = NewPoints(n);
    if (!work)
        return -1;
    for (int32_t i = 0; i < n; ++i)
        work[i] = {source.m_Points[i].y, source.m_Points[i].x};
    const int16_t status = SetPoints(work.get(), n, true);
    if (status == 0) {
        m_RecipeKey.Assign(key);
        cache.Finish(this);
    }
    return status;
}

int16_t QanZCnvPolyLine::Thin(double tolerance)
{
    const int32_t n = m_Count;
    if (n < 5 || !(tolerance > 0.0))
        return 0;
    QanZCacheManKey key;
    if (m_RecipeKey.GetValue() != 0) {
        key = Extend(m_RecipeKey);
        key.AddDouble(tolerance);
        key.AddInt(101);
    }
    QanZCnvPolyLineCacheUse cache;
    if (cache.Begin(key, this))
        return 0;
    std::unique_ptr<_QANZVECTOR2[]> work = NewPoints(n);
    if (!work)
        return 0;
    const _QANZVECTOR2* p = m_Points;
    int32_t kept = 0;
    work[kept++] = p[0];
    work[kept++] = p[1];
    int32_t a = 1;
    while (a + 1 < n - 2) {
        int32_t c = a + 2;
        for (; c < n - 2; ++c) {
            // The candidate passes when every skipped point lies within the
            // tolerance of the chord from the anchor to it.
            const double dx = p[c].x - p[a].x;
            bool passes = true;
            for (int32_t h = a + 1; h < c && passes; ++h) {
                const double line = dx == 0.0 ? p[a].y : p[a].y + (p[c].y - p[a].y) * (p[h].x - p[a].x) / dx;
                passes = std::fabs(line - p[h].y) < tolerance;
            }
            if (!passes)
                break;
        }
        a = c - 1;
        work[kept++] = p[a];
    }
    for (int32_t i = a + 1; i < n; ++i)
        work[kept++] = p[i];
    if (kept < n) {
        const int16_t status = SetPoints(work.get(), kept, false);
        if (status != 0)
            return status;
        m_RecipeKey.Assign(key);
    }
    cache.Finish(this);
    return 0;
}

int16_t QanZCnvPolyLine::Smooth(double width, double step, double tolerance)
{
    if (m_Count < 2)
        return 0;
    // A step of zero or less (or NaN) would never reach the end.
    if (!(step > 0.0))
        return -1;
    const double start = m_Points[0].x - width;
    const double end = m_Points[m_Count - 1].x + width + step / 2.0;
    const double span = std::ceil((end - start) / step - 1e-10);
    if (std::isnan(span))
        return -1;
    QanZCacheManKey key;
    if (m_RecipeKey.GetValue() != 0) {
        key = Extend(m_RecipeKey);
        key.AddDouble(width);
        key.AddDouble(step);
        key.AddDouble(tolerance);
        key.AddInt(102);
    }
    QanZCnvPolyLineCacheUse cache;
    if (cache.Begin(key, this))
        return 0;
    if (span < -2147483648.0)
        return 0;
    const int32_t m = span > 2147483647.0 ? INT32_MAX : static_cast<int32_t>(span);
    if (m < 2) {
        cache.Finish(this);
        return 0;
    }
    std::unique_ptr<_QANZVECTOR2[]> work = NewPoints(static_cast<int64_t>(m) + 1);
    if (!work)
        return -1;
    int32_t count = 0;
    // u is accumulated as it walks; the buffer bounds the walk as well.
    for (double u = start; u < end && count <= m; u += step) {
        const double v = (Calc(u - width / 2.0) + Calc(u - width / 4.0) + Calc(u) + Calc(u + width / 4.0) +
                          Calc(u + width / 2.0)) /
                         5.0;
        work[count++] = {u, v};
    }
    int16_t status = SetPoints(work.get(), count, false);
    if (status == 0)
        status = Thin(tolerance);
    if (status == 0) {
        m_RecipeKey.Assign(key);
        cache.Finish(this);
    }
    return status;
}

QanZCnvPolyLine QanZCnvPolyLine::Compose(const QanZCnvPolyLine& inner) const
{
    const QanZCnvPolyLine& f = *this;
    const QanZCnvPolyLine& g = inner;
    QanZCnvPolyLine r;
    if (f.m_Count < 2) {
        if (g.m_Count >= 2)
            r = g;
        return r;
    }
    if (g.m_Count < 2) {
        r = f;
        return r;
    }
    const QanZCacheManKey key = MakePairKey(f, g, 200);
    QanZCnvPolyLineCacheUse cache;
    if (cache.Begin(key, &r))
        return r;
    std::unique_ptr<_QANZVECTOR2[]> work = NewPoints(static_cast<int64_t>(g.m_Count) + f.m_Count);
    if (!work)
        return r;
    int32_t count = 0;
    for (int32_t i = 0; i < g.m_Count; ++i)
        work[count++] = {g.m_Points[i].x, f.Calc(g.m_Points[i].y)};
    // f's breakpoints, carried back through the inverse of g.
    QanZCnvPolyLine inverse;
    if (inverse.MakeInverse(g) != 0)
        return r;
    const double first = inverse.Calc(f.m_Points[0].x);
    if (!QanZMath::IsNearScaled(first, g.m_Points[0].x, -1.0))
        work[count++] = {first, f.m_Points[0].y};
    int32_t k = f.m_Count;
    if (QanZMath::IsNearScaled(inverse.Calc(f.m_Points[f.m_Count - 1].x), g.m_Points[g.m_Count - 1].x, -1.0))
        k = f.m_Count - 1;
    for (int32_t j = 1; j < k; ++j)
        work[count++] = {inverse.Calc(f.m_Points[j].x), f.m_Points[j].y};
    if (count >= 2 && r.SetPointsInternal(work.get(), count, true) == 0) {
        r.m_RecipeKey.Assign(key);
        cache.Finish(&r);
    }
    return r;
}

int16_t QanZCnvPolyLine::ComposeWithInverse(QanZCnvPolyLine* destination, const QanZCnvPolyLine& target,
                                            const QanZCnvPolyLine& base)
{
    if (!destination)
        return -1;
    QanZCnvPolyLine inverse;
    const int16_t status = inverse.MakeInverse(base);
    if (status != 0)
        return status;
    *destination = inverse.Compose(target);
    return 0;
}

int16_t QanZCnvPolyLine::ComposeRelative(QanZCnvPolyLine* destination, const QanZCnvPolyLine& outer,
                                         const QanZCnvPolyLine& inner)
{
    if (!destination)
        return -1;
    const QanZCnvPolyLine& p = outer;
    const QanZCnvPolyLine& q = inner;
    if (p.m_Count < 2 || !p.m_Points) {
        *destination = q;
        return 0;
    }
    if (q.m_Count < 2) {
        *destination = p;
        return 0;
    }
    const QanZCacheManKey key = MakePairKey(p, q, 201);
    QanZCnvPolyLineCacheUse cache;
    if (cache.Begin(key, destination))
        return 0;
    // Absolute forms x -> x · (1 + g).
    QanZCnvPolyLine a;
    QanZCnvPolyLine b;
    std::unique_ptr<_QANZVECTOR2[]> work = NewPoints(static_cast<int64_t>(p.m_Count) + q.m_Count);
    if (!work)
        return -1;
    for (int32_t i = 0; i < p.m_Count; ++i)
        work[i] = {p.m_Points[i].x, p.m_Points[i].x * (1.0 + p.m_Points[i].y)};
    if (a.SetPointsInternal(work.get(), p.m_Count, false) != 0)
        return -1;
    for (int32_t i = 0; i < q.m_Count; ++i)
        work[i] = {q.m_Points[i].x, q.m_Points[i].x * (1.0 + q.m_Points[i].y)};
    if (b.SetPointsInternal(work.get(), q.m_Count, false) != 0)
        return -1;
    const QanZCnvPolyLine c = a.Compose(b);
    if (c.m_Count < 2 || c.m_Count > p.m_Count + q.m_Count || !QanZMath::IsNearZero(c.m_Points[0].x, -1.0))
        return -1;
    work[0] = {0.0, 0.0};
    for (int32_t i = 1; i < c.m_Count; ++i)
        work[i] = {c.m_Points[i].x, (c.m_Points[i].y - c.m_Points[i].x) / c.m_Points[i].x};
    const int16_t status = destination->SetPoints(work.get(), c.m_Count, false);
    if (status == 0) {
        destination->m_RecipeKey.Assign(key);
        cache.Finish(destination);
    }
    return status;
}
