#include "qane/develop/QanEISDevelopOBSubtracter.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <chrono>
#include <new>
#include <thread>

#include "qane/develop/QanEDevelopStageKey.h"
#include "qanbasiclibs/qanz/core/QanZDebug.h"
#include "qanbasiclibs/qanz/core/QanZMath.h"
#include "qanbasiclibs/qanz/math/QanZCacheMan.h"
#include "qanbasiclibs/qanz/math/QanZCnvPolyLine.h"
#include "qanbasiclibs/qany/debug/QanYPerformanceProfiler.h"

namespace {

constexpr const char* kOpen = "QanEISDevelopOBSubtracter::OpenSequentialRead";
constexpr int32_t kTableSize = 65536;
constexpr double kEps = 1e-10;

int16_t Rnd(double x)
{
    const double r = std::floor(x + 0.5);
    return static_cast<int16_t>(std::clamp(r, -32768.0, 32767.0));
}

void Report(const char* message)
{
    QanZDebug::Assert(0, __FILE__, __LINE__, message, false, 0, nullptr, kOpen);
}

int64_t Pos(int64_t v)
{
    return v >= 1 ? v : 0;
}

// The clip rule of one sample.
uint16_t Clip(int64_t v, int64_t s, int64_t p)
{
    if (s == p)
        return static_cast<uint16_t>(std::max<int64_t>(v, 0));
    if (v >= 1 && s >= 1 && p >= 1)
        return static_cast<uint16_t>((v * s + p / 2) / p);
    return 0;
}

double Det4(const double m[4][4])
{
    double det = 0;
    for (int32_t c = 0; c < 4; ++c) {
        double minor[3][3];
        for (int32_t r = 1; r < 4; ++r)
            for (int32_t k = 0, j = 0; k < 4; ++k)
                if (k != c)
                    minor[r - 1][j++] = m[r][k];
        const double d3 = minor[0][0] * (minor[1][1] * minor[2][2] - minor[1][2] * minor[2][1]) -
                          minor[0][1] * (minor[1][0] * minor[2][2] - minor[1][2] * minor[2][0]) +
                          minor[0][2] * (minor[1][0] * minor[2][1] - minor[1][1] * minor[2][0]);
        det += (c % 2 == 0 ? 1 : -1) * m[0][c] * d3;
    }
    return det;
}

} // namespace

QanEISDevelopOBSubtracter::~QanEISDevelopOBSubtracter()
{
    if (IsOpen())
        CloseSequentialRead();
}

QanZCacheMan<QanEISDevelopOBSubtracter::LookUpTable>& QanEISDevelopOBSubtracter::GetLUTCache()
{
    static QanZCacheMan<LookUpTable>* s_Cache = [] {
        auto* cache = new QanZCacheMan<LookUpTable>();
        cache->SetMaxCount(kCachedSets);
        return cache;
    }();
    return *s_Cache;
}

int16_t QanEISDevelopOBSubtracter::SetSrc(QanEImageServer* source)
{
    if (source && source->GetPixelFormat() != PF_BAYER && source->GetPixelFormat() != PF_BGR48)
        return -1;
    return QanEISFilterNxNBase::SetSrc(source);
}

_QANZPIXEL64 QanEISDevelopOBSubtracter::MapPixelValue(const _QANZPIXEL64& value) const
{
    auto q = [](double x) {
        const double f = std::floor(x + kEps);
        return static_cast<uint16_t>(static_cast<int16_t>(std::clamp(f, -32768.0, 32767.0)));
    };
    _QANZPIXEL64 out = value;
    out.B = q((value.B - m_Black[3]) * m_Gain);
    out.G = q((value.G - (m_Black[1] + m_Black[2]) * 0.5) * m_Gain);
    out.R = q((value.R - m_Black[0]) * m_Gain);
    return out;
}

_QANZPIXEL64 QanEISDevelopOBSubtracter::GetPixelMaxValue()
{
    return MapPixelValue(QanEISFilterNxNBase::GetPixelMaxValue());
}

int16_t QanEISDevelopOBSubtracter::StartFiltering(int32_t* rx, int32_t* ry, int32_t)
{
    if (m_Radius < kMinRadius || m_Radius > kMaxRadius || (m_Radius & 1) != 0)
        return -1;
    *rx = m_Radius + 1;
    *ry = m_Radius;
    return 0;
}

int16_t QanEISDevelopOBSubtracter::OpenSequentialRead(const QanZRect* area, QanZProgress* progress)
{
    const QanZRect resolved = ResolveArea(area, false);
    int16_t result = QanEISFilterNxNBase::OpenSequentialRead(&resolved, progress);
    if (result != 0)
        return result;
    auto fail = [&](int16_t code) {
        QanEISFilterNxNBase::CloseSequentialRead();
        return QANE_REPORT(code, kOpen);
    };
    if (m_bUseDarkScan) {
        // The dark-shield measurement comes from the max-scan stage upstream.
        if (!FindInChain(GetSrc(), 3830)) {
            Report("QanEISDevelopOBSubtracter::OpenSequentialRead() : ScanMax IS を発見できませんでした。");
            return fail(-1);
        }
        Report("QanEISDevelopOBSubtracter::OpenSequentialRead() : GetDarkScanResults() に失敗しました。");
        return fail(-1);
    }
    const _QANZPIXEL64 max = QanEISFilterNxNBase::GetPixelMaxValue();
    if (max.B > 0x7FFF || max.G > 0x7FFF || max.R > 0x7FFF)
        return fail(-1);
    m_SrcMax = max;
    m_SrcFormat = QanEImageServerFilter::GetPixelFormat();
    m_BayerPattern = QanEImageServerFilter::GetBayerPattern();
    m_LineCount = 0;
    const int32_t need = resolved.right - resolved.left + 2 * m_Radius + 2;
    if (m_SrcFormat == PF_BAYER) {
        for (auto& b : m_ColSum)
            if (b.GetCount() < need && !b.Alloc(need, true))
                return fail(-1);
    } else if (m_SrcFormat == PF_BGR48) {
        if (m_ColSumRGB.GetCount() < need && !m_ColSumRGB.Alloc(need, true))
            return fail(-1);
    } else {
        return fail(-1);
    }
    result = AcquireTables();
    if (result != 0)
        return fail(result);
    return 0;
}

int16_t QanEISDevelopOBSubtracter::AcquireTables()
{
    QanZCacheManKey key;
    key.AddInt(m_SrcMax.R);
    key.AddInt(m_SrcMax.G);
    key.AddInt(m_SrcMax.B);
    for (double v : m_Black)
        key.AddDouble(v);
    for (double v : m_Sigma)
        key.AddDouble(v);
    key.AddDouble(m_Gain);
    key.AddInt(m_SrcFormat);
    if (key == m_LUTKey && m_LUT[0].GetData())
        return 0;
    QanZCacheMan<LookUpTable>& cache = GetLUTCache();
    QanZObjContainer<LookUpTable> holder;
    QanZObjContainerLock handle;
    // Waits while another stage builds the set, so a found set is complete or empty.
    const int16_t found = cache.GetOrCreate(key, &holder, &handle, false, true);
    if (found != QanZCacheManBase::kFound && found != QanZCacheManBase::kCreated) {
        Report("QanEISDevelopOBSubtracter::OpenSequentialRead() : グローバルキャッシュへのセットに失敗しました。");
        return -1;
    }
    LookUpTable* set = holder.Get();
    if (found == QanZCacheManBase::kCreated) {
        static QanYPerformanceProfiler s_Profiler("QanEISDevelopOBSubtracter::OpenSequentialRead() : LUT生成時間");
        QanYPerformanceProfilerScope scope(QanYPerformanceProfiler::IsProfiling() ? &s_Profiler : nullptr);
        int16_t r = MakeChannelLUT(m_LUT[0], m_SrcMax.R, m_Black[0], m_Sigma[0], m_Gain);
        if (r == 0)
            r = MakeChannelLUT(m_LUT[1], m_SrcMax.G, m_Black[1], m_Sigma[1], m_Gain);
        if (r == 0) {
            // PF_BGR48 uses one green table: Gb is Gr's there.
            if (m_SrcFormat == PF_BGR48 ||
                (QanZMath::IsNear(m_Black[2], m_Black[1]) && QanZMath::IsNear(m_Sigma[2], m_Sigma[1]))) {
                if (!m_LUT[2].Alloc(kTableSize, true))
                    r = -1;
                else
                    std::memcpy(m_LUT[2].GetData(), m_LUT[1].GetData(), kTableSize * sizeof(int16_t));
            } else {
                r = MakeChannelLUT(m_LUT[2], m_SrcMax.G, m_Black[2], m_Sigma[2], m_Gain);
            }
        }
        if (r == 0)
            r = MakeChannelLUT(m_LUT[3], m_SrcMax.B, m_Black[3], m_Sigma[3], m_Gain);
        for (int32_t c = 0; r == 0 && c < 4; ++c) {
            if (!set->m_LUT[c].Alloc(kTableSize, true))
                r = -1;
            else
                std::memcpy(set->m_LUT[c].GetData(), m_LUT[c].GetData(), kTableSize * sizeof(int16_t));
        }
        if (r != 0) {
            for (auto& t : set->m_LUT)
                t.DeleteFunc();
            handle.Set(nullptr, false, true, true);
            holder = QanZObjContainer<LookUpTable>();
            // A failed set leaves the cache, so the next open builds again.
            for (int32_t tries = 0; tries < 100 && cache.DelNoWait(key) == QanZCacheManBase::kInUse; ++tries)
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
            m_LUTKey = QanZCacheManKey();
            return r;
        }
        handle.Set(nullptr, false, true, true);
        m_LUTKey = key;
        return 0;
    }
    handle.Set(nullptr, false, true, true);
    for (int32_t c = 0; c < 4; ++c) {
        if (!set->m_LUT[c].GetData() || !m_LUT[c].Alloc(kTableSize, true))
            return -1;
        std::memcpy(m_LUT[c].GetData(), set->m_LUT[c].GetData(), kTableSize * sizeof(int16_t));
    }
    m_LUTKey = key;
    return 0;
}

int16_t QanEISDevelopOBSubtracter::FilteringAfterGetLineSrc(uint8_t* line, int32_t width, int32_t x0, int32_t row)
{
    const int32_t n = m_Radius;
    if (m_SrcFormat == PF_BAYER) {
        static QanYPerformanceProfiler s_Profiler("QanEISDevelopOBSubtracter::FilteringAfterGetLineSrc() : PF_BAYER 処理時間");
        QanYPerformanceProfilerScope scope(QanYPerformanceProfiler::IsProfiling() ? &s_Profiler : nullptr);
        // Tables of the first mapped column and of the next, alternating.
        int32_t a = 0, b = 1;
        switch (QanEBayerPhaseAt(x0 - n, row, m_BayerPattern)) {
        case 1: a = 1; b = 0; break;
        case 2: a = 2; b = 3; break;
        case 3: a = 3; b = 2; break;
        default: break;
        }
        const int16_t* ta = m_LUT[a].GetData();
        const int16_t* tb = m_LUT[b].GetData();
        if (!ta || !tb)
            return -1;
        uint16_t* p = reinterpret_cast<uint16_t*>(line);
        for (int32_t i = -n; i <= width + n; ++i)
            p[i] = static_cast<uint16_t>(((i + n) & 1) == 0 ? ta[p[i]] : tb[p[i]]);
        return 0;
    }
    if (m_SrcFormat == PF_BGR48) {
        static QanYPerformanceProfiler s_Profiler("QanEISDevelopOBSubtracter::FilteringAfterGetLineSrc() : PF_BGR48 処理時間");
        QanYPerformanceProfilerScope scope(QanYPerformanceProfiler::IsProfiling() ? &s_Profiler : nullptr);
        const int16_t* t[3] = {m_LUT[3].GetData(), m_LUT[1].GetData(), m_LUT[0].GetData()};
        if (!t[0] || !t[1] || !t[2])
            return -1;
        int16_t* p = reinterpret_cast<int16_t*>(line);
        for (int32_t i = -n; i <= width + n; ++i)
            for (int32_t c = 0; c < 3; ++c) {
                const int16_t v = p[i * 3 + c];
                p[i * 3 + c] = t[c][v < 0 ? 0 : v];
            }
        return 0;
    }
    return -1;
}

int16_t QanEISDevelopOBSubtracter::FilteringLine(uint8_t* dst, RowTable rows, int32_t width, int32_t*, int32_t,
                                                 int32_t, const QanEFilterPosition&)
{
    // Every row passes the running sums, also one the caller skips.
    const int16_t* const* r = reinterpret_cast<const int16_t* const*>(rows);
    if (m_SrcFormat == PF_BAYER) {
        static QanYPerformanceProfiler s_Profiler("QanEISDevelopOBSubtracter::FilteringLine() : PF_BAYER 処理時間");
        QanYPerformanceProfilerScope scope(QanYPerformanceProfiler::IsProfiling() ? &s_Profiler : nullptr);
        FilterBayer(reinterpret_cast<uint16_t*>(dst), r, width);
    } else if (m_SrcFormat == PF_BGR48) {
        static QanYPerformanceProfiler s_Profiler("QanEISDevelopOBSubtracter::FilteringLine() : PF_BGR48 処理時間");
        QanYPerformanceProfilerScope scope(QanYPerformanceProfiler::IsProfiling() ? &s_Profiler : nullptr);
        FilterRGB(reinterpret_cast<uint16_t*>(dst), r, width);
    } else {
        return -1;
    }
    ++m_LineCount;
    return 0;
}

void QanEISDevelopOBSubtracter::FilterBayer(uint16_t* out, const int16_t* const* rows, int32_t width)
{
    const int32_t n = m_Radius;
    // Element i + n belongs to column i, for columns -n .. width + n.
    auto addRow = [&](SumElement* sums, const int16_t* row, int32_t sign) {
        for (int32_t i = -n; i <= width + n; ++i) {
            sums[i + n].Sum += sign * row[i];
            sums[i + n].Pos += sign * Pos(row[i]);
        }
    };
    if (m_LineCount == 0) {
        for (int32_t k = 0; k < 2; ++k) {
            SumElement* sums = m_ColSum[k].GetData();
            std::fill_n(sums, width + 2 * n + 2, SumElement{});
            for (int32_t j = -n + k; j <= n - 2 + k; j += 2)
                addRow(sums, rows[j], 1);
        }
    }
    SumElement* sums = m_ColSum[m_LineCount & 1].GetData();
    addRow(sums, rows[n], 1);
    SumElement window[2];
    for (int32_t p = 0; p < 2; ++p)
        for (int32_t i = -n + p; i <= n + p; i += 2) {
            window[p].Sum += sums[i + n].Sum;
            window[p].Pos += sums[i + n].Pos;
        }
    const int16_t* cur = rows[0];
    for (int32_t j = 0; j < width; ++j) {
        SumElement& w = window[j & 1];
        out[j] = Clip(cur[j], w.Sum, w.Pos);
        if (j + 1 < width) {
            w.Sum += sums[j + 2 * n + 2].Sum - sums[j].Sum;
            w.Pos += sums[j + 2 * n + 2].Pos - sums[j].Pos;
        }
    }
    addRow(sums, rows[-n], -1);
}

void QanEISDevelopOBSubtracter::FilterRGB(uint16_t* out, const int16_t* const* rows, int32_t width)
{
    const int32_t n = m_Radius;
    SumElementRGB* sums = m_ColSumRGB.GetData();
    auto addRow = [&](const int16_t* row, int32_t sign) {
        for (int32_t i = -n; i <= width + n; ++i)
            for (int32_t c = 0; c < 3; ++c) {
                sums[i + n].Sum[c] += sign * row[i * 3 + c];
                sums[i + n].Pos[c] += sign * Pos(row[i * 3 + c]);
            }
    };
    if (m_LineCount == 0) {
        std::fill_n(sums, width + 2 * n + 2, SumElementRGB{});
        for (int32_t j = -n; j <= n - 1; ++j)
            addRow(rows[j], 1);
    }
    addRow(rows[n], 1);
    SumElementRGB w;
    for (int32_t i = -n; i <= n; ++i)
        for (int32_t c = 0; c < 3; ++c) {
            w.Sum[c] += sums[i + n].Sum[c];
            w.Pos[c] += sums[i + n].Pos[c];
        }
    const int16_t* cur = rows[0];
    for (int32_t j = 0; j < width; ++j) {
        for (int32_t c = 0; c < 3; ++c)
            out[j * 3 + c] = Clip(cur[j * 3 + c], w.Sum[c], w.Pos[c]);
        if (j + 1 < width)
            for (int32_t c = 0; c < 3; ++c) {
                w.Sum[c] += sums[j + 2 * n + 1].Sum[c] - sums[j].Sum[c];
                w.Pos[c] += sums[j + 2 * n + 1].Pos[c] - sums[j].Pos[c];
            }
    }
    addRow(rows[-n], -1);
}

int16_t QanEISDevelopOBSubtracter::GetCacheManKey(QanZCacheManKey* key, QanZCacheManKey* areaKey, QanZRect* rect)
{
    const int16_t result = GetSrcCacheManKey(key, areaKey, rect);
    if (result != 0 || !key)
        return result;
    QanZCacheManKey own;
    own.AddInt(m_Radius);
    own.AddInt(kClassId);
    if (!m_bUseDarkScan) {
        for (double v : m_Black)
            own.AddDouble(v);
        for (double v : m_Sigma)
            own.AddDouble(v);
    }
    own.AddDouble(m_Gain);
    if (QanEAddStageKey(key, areaKey, rect, own))
        QanEGrowRect(rect, m_Radius, m_Radius);
    return result;
}

// --- Tables ----------------------------------------------------------------------------

int16_t QanEISDevelopOBSubtracter::MakeChannelLUT(QanZBufferINT16S& table, uint16_t m, double b, double sigma, double g)
{
    if (table.GetCount() != kTableSize && !table.Alloc(kTableSize, true))
        return -1;
    int16_t* t = table.GetData();
    if (QanZMath::IsNearZero(sigma)) {
        double f = -b * g;
        for (int32_t j = 0; j < m; ++j, f += g)
            t[j] = Rnd(f);
        std::fill(t + m, t + kTableSize, Rnd((m - b) * g));
        return 0;
    }
    std::vector<double> curve;
    double x1 = 0;
    const int16_t r = CalcCorrectionLUT(curve, b, sigma, kModelRange, &x1);
    if (r != 0)
        return r;
    const int32_t h = static_cast<int32_t>(std::ceil(x1 - kEps));
    const int32_t toe = std::min({h, static_cast<int32_t>(m), static_cast<int32_t>(curve.size())});
    for (int32_t j = 0; j < kTableSize; ++j)
        t[j] = j < toe ? Rnd(g * curve[static_cast<size_t>(j)]) : Rnd((std::min<int32_t>(j, m) - b) * g);
    return 0;
}

int16_t QanEISDevelopOBSubtracter::MakeToeCurve(QanZCnvPolyLine& curve, int32_t x1, int32_t x2, double valueAtX2,
                                                double b)
{
    const double e = x1 - b - x2;
    if (e <= 0)
        return -1;
    const double a[4][4] = {{std::pow(x1, 3.0), std::pow(x1, 2.0), static_cast<double>(x1), 1},
                            {3.0 * x1 * x1, 2.0 * x1, 1, 0},
                            {std::pow(x2, 3.0), std::pow(x2, 2.0), static_cast<double>(x2), 1},
                            {3.0 * x2 * x2, 2.0 * x2, 1, 0}};
    const double rhs[4] = {x1 + b, 1, valueAtX2, 0};
    const double det = Det4(a);
    if (det == 0)
        return -10101;
    double coef[4];
    for (int32_t c = 0; c < 4; ++c) {
        double m[4][4];
        std::memcpy(m, a, sizeof m);
        for (int32_t r = 0; r < 4; ++r)
            m[r][c] = rhs[r];
        coef[c] = Det4(m) / det;
    }
    const int32_t count = static_cast<int32_t>(std::ceil(e - kEps)) + 1;
    std::vector<_QANZVECTOR2> points(static_cast<size_t>(count));
    for (int32_t i = 0; i < count; ++i) {
        const double x = x2 + i;
        points[static_cast<size_t>(i)] = _QANZVECTOR2{x, ((coef[0] * x + coef[1]) * x + coef[2]) * x + coef[3]};
    }
    QanZCnvPolyLine toe;
    int16_t r = toe.SetPoints(points.data(), count, false);
    if (r == 0)
        r = curve.MakeInverse(toe);
    return r;
}

int16_t QanEISDevelopOBSubtracter::BuildCorrectionCurve(std::vector<double>& curve, int32_t x1, int32_t x2, double b,
                                                        int32_t n)
{
    curve.assign(static_cast<size_t>(std::max(n, 0)), 0.0);
    const int32_t nc = x1;
    if (nc <= 0) {
        for (int32_t k = 0; k < n; ++k)
            curve[static_cast<size_t>(k)] = k - b;
        return 0;
    }
    QanZCnvPolyLine toe;
    const int16_t r = MakeToeCurve(toe, x1, x2, 0.0, b);
    if (r != 0)
        return r;
    const bool usable = toe.GetCount() >= 2;
    for (int32_t k = 0; k < n; ++k) {
        if (k < nc) {
            const double s = usable ? toe.Evaluate(k, false) : k;
            curve[static_cast<size_t>(k)] = ((nc - k) * s + k * (k - b)) / nc;
        } else {
            curve[static_cast<size_t>(k)] = k - b;
        }
    }
    return 0;
}

int16_t QanEISDevelopOBSubtracter::EvaluateCorrectionError(double* error, int32_t x1, int32_t x2, double b,
                                                           const std::vector<double>& model, int32_t n, int32_t i0,
                                                           double bound)
{
    const int32_t rows = n > 0 ? static_cast<int32_t>(model.size() / static_cast<size_t>(n)) : 0;
    if (rows <= i0 || i0 < 0)
        return -1;
    std::vector<double> k;
    const int16_t r = BuildCorrectionCurve(k, x1, x2, b, rows);
    if (r != 0)
        return r;
    const int32_t len = std::min(rows, n);
    double sum = 0;
    for (int32_t m = 0; m <= i0; ++m) {
        const double* d = model.data() + static_cast<size_t>(m) * n;
        double e = 0;
        for (int32_t j = 0; j < len; ++j)
            e += d[j] * k[static_cast<size_t>(j)];
        const double q = (e - m) / (m + 4);
        sum += q * q;
        if (sum > (i0 + 1) * bound)
            break;
    }
    *error = sum / (i0 + 1);
    return 0;
}

int16_t QanEISDevelopOBSubtracter::SearchToeEnd(int32_t* x1, int32_t x2, double b, const std::vector<double>& model,
                                                int32_t n, int32_t i0, double bound, double* error)
{
    if (i0 <= 0)
        return -1;
    double best = bound;
    int32_t bestX1 = -1;
    int32_t lo = 0, hi = i0;
    for (;;) {
        const int32_t diff = hi - lo;
        const int32_t step = std::max(1, diff / 7);
        bool improved = false;
        for (int32_t x = lo; x <= hi; x += step) {
            double e = 0;
            const int16_t r = EvaluateCorrectionError(&e, x, x2, b, model, n, i0, best);
            if (r != 0)
                return r;
            if (e < best) {
                best = e;
                bestX1 = x;
                improved = true;
            }
        }
        if (!improved || diff <= 1)
            break;
        lo = std::max(0, bestX1 - step);
        hi = std::min(i0, bestX1 + step);
    }
    if (bestX1 >= 0) {
        *x1 = bestX1;
        *error = best;
    }
    return 0;
}

int16_t QanEISDevelopOBSubtracter::CalcCorrectionLUT(std::vector<double>& curve, double b, double sigma, int32_t n,
                                                     double* x1Out, double* x2Out, double* errorOut)
{
    static QanYPerformanceProfiler s_Profiler("QanEISDevelopOBSubtracter::CalcCorrectionLUT() :");
    QanYPerformanceProfilerScope scope(QanYPerformanceProfiler::IsProfiling() ? &s_Profiler : nullptr);
    if (sigma <= 0 || n <= 1)
        return -1;
    const int32_t i0 = static_cast<int32_t>(n / 2 - b);
    if (i0 < 0)
        return -1;
    const double mu = i0 + b;
    std::vector<double> w(static_cast<size_t>(n));
    double total = 0;
    for (int32_t j = 0; j < n; ++j) {
        const double z = (j - mu) / sigma;
        w[static_cast<size_t>(j)] = std::exp(-0.5 * z * z) / (std::sqrt(2.0 * M_PI) * sigma);
        total += w[static_cast<size_t>(j)];
    }
    for (double& v : w)
        v /= total;
    std::vector<double> model;
    try {
        model.assign(static_cast<size_t>(n) * n, 0.0);
    } catch (const std::bad_alloc&) {
        return -1;
    }
    auto row = [&](int32_t m) { return model.data() + static_cast<size_t>(m) * n; };
    std::copy(w.begin(), w.end(), row(i0));
    for (int32_t m = i0 - 1; m >= 0; --m) {
        double* d = row(m);
        std::copy(row(m + 1), row(m + 1) + n, d);
        d[0] += d[1];
        for (int32_t k = 1; k <= n - 2; ++k)
            d[k] = d[k + 1];
        d[n - 1] = 0;
    }
    for (int32_t m = i0 + 1; m < n; ++m) {
        double* d = row(m);
        std::copy(row(m - 1), row(m - 1) + n, d);
        d[n - 1] += d[n - 2];
        for (int32_t k = n - 2; k >= 1; --k)
            d[k] = d[k - 1];
        d[0] = 0;
    }
    const double clipped = model[0];
    curve.assign(static_cast<size_t>(n), 0.0);
    int32_t bestX1 = 0, bestX2 = 0;
    double best = 0;
    if (QanZMath::IsNearZero(clipped)) {
        for (int32_t k = 0; k < n; ++k)
            curve[static_cast<size_t>(k)] = k - b;
    } else if (QanZMath::IsNear(clipped, 1.0)) {
        for (int32_t k = 0; k < n; ++k)
            curve[static_cast<size_t>(k)] = k;
    } else {
        const int32_t upper = static_cast<int32_t>(-b - 1);
        const int32_t lower = upper - std::max(10, static_cast<int32_t>(2 * sigma));
        best = 1e100;
        bool any = false;
        int32_t lo = lower, hi = upper;
        for (;;) {
            const int32_t diff = hi - lo;
            const int32_t step = std::max(1, diff / 5);
            bool improved = false;
            for (int32_t x2 = lo; x2 <= hi; x2 += step) {
                int32_t x1 = -1;
                double e = best;
                const int16_t r = SearchToeEnd(&x1, x2, b, model, n, i0, best, &e);
                if (r != 0)
                    return r;
                if (x1 >= 0 && e < best) {
                    best = e;
                    bestX1 = x1;
                    bestX2 = x2;
                    improved = any = true;
                }
            }
            if (!improved || diff <= 1)
                break;
            lo = std::max(lower, bestX2 - step);
            hi = std::min(upper, bestX2 + step);
        }
        if (!any)
            return -1;
        const int16_t r = BuildCorrectionCurve(curve, bestX1, bestX2, b, n);
        if (r != 0)
            return r;
    }
    if (x1Out)
        *x1Out = bestX1;
    if (x2Out)
        *x2Out = bestX2;
    if (errorOut)
        *errorOut = best;
    return 0;
}
