// Construction of the conversion cache: every per-channel stage becomes a
// 16-bit table filled by converting greys (i, i, i) through the double-precision
// conversions, the matrices become 1024-based fixed point, and with oversampling
// the output stage is sampled sixteen times finer, with a final table for the
// output level and the average-tone curve.
#include <algorithm>
#include <cmath>
#include <new>

#include "qanbasiclibs/qanz/colour/QanZColorProfile.h"
#include "qanbasiclibs/qanz/core/QanZDebug.h"
#include "qanbasiclibs/qanz/core/QanZMath.h"
#include "qanbasiclibs/qanz/core/QanZProgress.h"

namespace {

constexpr int32_t kCancelInterval = 2048;

// A table entry: rounded to nearest, limited to 0..65535.
uint16_t R16(double x)
{
    const double r = std::floor(x + 0.5);
    if (!(r > 0.0))
        return 0;
    return r >= 65535.0 ? 65535 : static_cast<uint16_t>(r);
}

// A fixed-point coefficient: rounded to nearest, limited to the int32 range.
int32_t Ri(double x)
{
    return QanZMath::SaturateToInt32(std::floor(x + 0.5));
}

// Rows of coefficients; each row sums exactly to the rounded sum of its doubles.
void ToFixed(int32_t out[9], const QanZMatrix3& m)
{
    for (int32_t c = 0; c < 3; ++c) {
        const int32_t b = Ri(1024.0 * m.E(c));
        const int32_t r = Ri(1024.0 * m.E(6 + c));
        const int64_t sum = Ri(1024.0 * (m.E(c) + m.E(3 + c) + m.E(6 + c)));
        out[3 * c] = b;
        out[3 * c + 1] = static_cast<int32_t>(std::clamp<int64_t>(sum - b - r, INT32_MIN, INT32_MAX));
        out[3 * c + 2] = r;
    }
}

bool Cancelled(QanZProgress* progress, int32_t i)
{
    return progress && i % kCancelInterval == 0 && progress->IsCancelled();
}

} // namespace

const int32_t QanZColorProfile::kDither[4][4] = {{0, 8, 2, 10}, {12, 4, 14, 6}, {3, 11, 1, 9}, {15, 7, 13, 5}};

void QanZColorProfile::LineariseColor(const double in[3], double out[3]) const
{
    for (int32_t c = 0; c < 3; ++c) {
        double u = std::clamp(in[c] * m_InvMaxValue, 0.0, 1.0);
        u = GammaOf(u, m_Gamma);
        if (m_InvToneCurve.GetCount() > 1)
            u = m_InvToneCurve.Calc(u, false);
        out[c] = std::clamp(u * m_MaxValue, 0.0, m_MaxValue);
    }
}

void QanZColorProfile::ConvertColorAfter(const double in[3], double out[3]) const
{
    double v[3];
    for (int32_t c = 0; c < 3; ++c)
        v[c] = in[0] * m_OutMatrix.E(c) + in[1] * m_OutMatrix.E(3 + c) + in[2] * m_OutMatrix.E(6 + c);
    ConvertColor(v, out);
    if (m_OutputLevel >= 1)
        for (int32_t c = 0; c < 3; ++c)
            out[c] *= m_OutputLevel * m_InvMaxValue;
}

int16_t QanZColorProfile::MakeUpConvertCacheInternal(QanZProgress* progress, bool quiet)
{
    QanZSemaphoreX::ScopedExLock lock(&m_Lock, QANZ_HERE);
    if (m_bCacheValid && m_Cache && m_Cache->m_Oversampling == m_Oversampling &&
        m_Cache->m_OutputLevel == m_OutputLevel && m_Cache->m_bLevelByTable == m_bLevelByTable)
        return 0;
    m_bCacheValid = false;
    m_Cache.reset();

    const double ceiling = std::clamp(std::ceil(m_MaxValue - 1e-10), 0.0, 65535.0);
    const int32_t n = static_cast<int32_t>(std::isnan(ceiling) ? 0.0 : ceiling) + 1;
    auto cache = std::make_shared<Cache>();
    try {
        cache->m_LinearTable.resize(n);
        for (int32_t c = 0; c < 3; ++c) {
            cache->m_PreTables[c].resize(n);
            cache->m_PostTables[c].resize(n);
            cache->m_OutTables[c].resize(n);
        }
    } catch (const std::bad_alloc&) {
        return -1;
    }

    QanZCnvPolyLine inverseAvg;
    if (m_bAvgToneMode) {
        if (!quiet && m_Oversampling <= 1)
            QanZDebug::Assert(0, __FILE__, __LINE__,
                              "QanZColorProfile::MakeUpConvertCacheInternal() : "
                              "平均輝度参照型トーン調整を使用するには、オーバーサンプリングを行わなければなりません。",
                              false, 0, nullptr, "QanZColorProfile::MakeUpConvertCacheInternal");
        if (m_AvgToneCurve.GetCount() >= 2) {
            const int16_t result = inverseAvg.MakeInverse(m_AvgToneCurve);
            if (result != 0)
                return result;
        }
    }
    int32_t avgHint = -1;
    auto throughInverseAvg = [&](double v, double scale) {
        const double u = v * m_InvMaxValue;
        return scale * m_MaxValue * (inverseAvg.GetCount() >= 2 ? inverseAvg.Evaluate(u, false, &avgHint) : u);
    };

    for (int32_t i = 0; i < n; ++i) {
        const double grey[3] = {static_cast<double>(i), static_cast<double>(i), static_cast<double>(i)};
        double o[3];
        LineariseColor(grey, o);
        cache->m_LinearTable[i] = R16(o[0]);
        m_NonlinearPre.Convert(grey, o);
        for (int32_t c = 0; c < 3; ++c)
            cache->m_PreTables[c][i] = R16(o[c]);
        m_NonlinearPost.Convert(grey, o);
        for (int32_t c = 0; c < 3; ++c)
            cache->m_PostTables[c][i] = R16(o[c]);
        ConvertColor(grey, o);
        for (int32_t c = 0; c < 3; ++c)
            cache->m_OutTables[c][i] = R16(m_bAvgToneMode ? throughInverseAvg(o[c], 1.0) : o[c]);
        if (Cancelled(progress, i))
            return 1;
    }

    ToFixed(cache->m_InMatrixFixed, m_InMatrix);
    ToFixed(cache->m_OutMatrixFixed, m_OutMatrix);
    ToFixed(cache->m_BalanceMatrixFixed, m_BalanceMatrix);
    ToFixed(cache->m_PreMatrixFixed, m_PreMatrix);
    for (int32_t c = 0; c < 3; ++c)
        cache->m_PreOffsetFixed[c] = Ri(n * m_PreOffset[c]);
    ToFixed(cache->m_ExtraMatrixFixed, m_ExtraMatrix);

    cache->m_Oversampling = m_Oversampling;
    cache->m_OutputLevel = m_OutputLevel;
    cache->m_bLevelByTable = m_bLevelByTable;
    if (m_Oversampling == 16) {
        const int32_t e = (n + 1) * 16;
        try {
            for (int32_t c = 0; c < 3; ++c)
                cache->m_OverTables[c].resize(e);
        } catch (const std::bad_alloc&) {
            return -1;
        }
        const double level = m_OutputLevel >= 1 ? m_OutputLevel * m_InvMaxValue : 1.0;
        double overScale = level, finalScale = 1.0;
        bool withFinal = false;
        if (level < 1.0 && m_bLevelByTable) {
            overScale = 1.0;
            finalScale = level;
            withFinal = true;
        } else if (m_bAvgToneMode) {
            overScale = std::max(level, 1.0);
            finalScale = std::min(level, 1.0);
            withFinal = true;
        }
        for (int32_t j = 0; j < e; ++j) {
            const double x = static_cast<double>(j) * (n - 1) / (e - 1);
            const double grey[3] = {x, x, x};
            double o[3];
            ConvertColor(grey, o);
            for (int32_t c = 0; c < 3; ++c)
                cache->m_OverTables[c][j] = R16(m_bAvgToneMode ? throughInverseAvg(o[c], overScale) : o[c] * overScale);
            if (Cancelled(progress, j))
                return 1;
        }
        if (withFinal) {
            int32_t ditherMax = 0;
            for (int32_t c = 0; c < 3; ++c)
                for (int32_t k = 0; k < 16; ++k) {
                    cache->m_FinalDither[c][k] = Ri(kDither[k / 4][k % 4] / (16.0 * finalScale));
                    ditherMax = std::max(ditherMax, cache->m_FinalDither[c][k]);
                }
            int32_t peak = 0;
            for (int32_t c = 0; c < 3; ++c)
                for (uint16_t v : cache->m_OverTables[c])
                    peak = std::max<int32_t>(peak, v);
            const int32_t f = peak + ditherMax + 1;
            // A level below 1 sets no limit of its own.
            const int32_t limit = m_OutputLevel >= 1 ? std::min(m_OutputLevel, 65535) : 65535;
            try {
                cache->m_FinalTable.resize(f);
            } catch (const std::bad_alloc&) {
                return -1;
            }
            int32_t hint = -1;
            for (int32_t s = 0; s < f; ++s) {
                double v;
                if (m_bAvgToneMode) {
                    const double u = f > 1 ? static_cast<double>(s) / (f - 1) : 0.0;
                    const double a = m_AvgToneCurve.GetCount() >= 2 ? m_AvgToneCurve.Evaluate(u, false, &hint) : u;
                    v = std::floor(a * (f - 1) * finalScale + 1e-10);
                } else {
                    v = std::floor(s * finalScale + 1e-10);
                }
                cache->m_FinalTable[s] = static_cast<uint16_t>(std::clamp(v, 0.0, static_cast<double>(limit)));
            }
        }
        cache->m_OverStep = n > 8192 ? 1 : (n > 4096 ? 2 : (n > 2048 ? 4 : (n > 1024 ? 8 : 16)));
        cache->m_OverScale = m_Oversampling / cache->m_OverStep;
    } else if (m_Oversampling == 1) {
        cache->m_OverStep = 1;
        cache->m_OverScale = 1;
    } else {
        return -1;
    }
    MakeUpCacheKey();
    m_Cache = std::move(cache);
    m_bCacheValid = true;
    return 0;
}

std::shared_ptr<const QanZColorProfile::Cache> QanZColorProfile::GetConvertCache(int16_t* result)
{
    const int16_t r = MakeUpConvertCacheInternal(nullptr, false);
    if (result)
        *result = r;
    if (r != 0)
        return nullptr;
    QanZSemaphoreX::ScopedExLock lock(&m_Lock, QANZ_HERE);
    return m_Cache;
}
