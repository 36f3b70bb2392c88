// Line conversions through the conversion cache: table look-ups and integer
// arithmetic only. Matrix rows are summed in 64 bits and truncated toward zero;
// a negative result is 0 and one above the table counts as its top entry.
#include <algorithm>
#include <cmath>
#include <new>
#include <vector>

#include "qanbasiclibs/qanz/colour/QanZColorAdjust.h"
#include "qanbasiclibs/qanz/colour/QanZColorProfile.h"
#include "qanbasiclibs/qanz/colour/QanZColorProfileKernels.h"
#include "qanbasiclibs/qanz/core/QanZDebug.h"

using QanZColorProfileKernels::ClipSettings;
using QanZColorProfileKernels::Dot;
using QanZColorProfileKernels::Limit;
using QanZColorProfileKernels::ToClipRange;

namespace {

int32_t TableTop(const std::vector<uint16_t>& table)
{
    return static_cast<int32_t>(table.size()) - 1;
}

// Front stage on pixels of Stride channels of type T; WithPre adds the
// pre-offset and pre-matrix.
template <class T, int32_t Stride, bool WithPre>
void Front(const QanZColorProfile::Cache& cache, T* line, int32_t count, bool preOffset, bool preMatrix, bool inMatrix,
           bool preSet, int32_t outMax)
{
    const int32_t top = TableTop(cache.m_LinearTable);
    const uint16_t* linear = cache.m_LinearTable.data();
    for (int32_t i = 0; i < count; ++i) {
        T* p = line + static_cast<size_t>(i) * Stride;
        int64_t v[3] = {p[0], p[1], p[2]};
        int32_t w[3];
        if (WithPre && preOffset)
            for (int32_t c = 0; c < 3; ++c)
                v[c] += cache.m_PreOffsetFixed[c];
        if (WithPre && preMatrix) {
            for (int32_t c = 0; c < 3; ++c)
                w[c] = Limit(Dot(cache.m_PreMatrixFixed + 3 * c, v[0], v[1], v[2]) / 1024, top);
        } else {
            for (int32_t c = 0; c < 3; ++c)
                w[c] = Limit(v[c], top);
        }
        int32_t x[3] = {linear[w[0]], linear[w[1]], linear[w[2]]};
        if (inMatrix) {
            const int64_t a = x[0], b = x[1], d = x[2];
            for (int32_t c = 0; c < 3; ++c)
                x[c] = Limit(Dot(cache.m_InMatrixFixed + 3 * c, a, b, d) / 1024, top);
        }
        if (preSet)
            for (int32_t c = 0; c < 3; ++c)
                x[c] = cache.m_PreTables[c][std::min(x[c], top)];
        for (int32_t c = 0; c < 3; ++c)
            p[c] = static_cast<T>(std::min(x[c], outMax));
    }
}

// The output stage on pixels of Stride 16-bit channels.
template <int32_t Stride>
void After(const QanZColorProfile::Cache& cache, uint16_t* line, int32_t count, bool useOutMatrix, bool clipOn,
           const ClipSettings& clip, int32_t clipLevel, uint32_t row, int32_t column)
{
    const int32_t g = TableTop(cache.m_OutTables[0]);
    const int32_t h = std::min(clipLevel, g);
    const int32_t* d = QanZColorProfile::kDither[row & 3];
    const int32_t* m = cache.m_OutMatrixFixed;
    const uint16_t* out[3] = {cache.m_OutTables[0].data(), cache.m_OutTables[1].data(), cache.m_OutTables[2].data()};
    if (cache.m_Oversampling != 16) {
        for (int32_t i = 0; i < count; ++i) {
            uint16_t* p = line + static_cast<size_t>(i) * Stride;
            int32_t v[3];
            if (useOutMatrix && !clipOn) {
                for (int32_t c = 0; c < 3; ++c)
                    v[c] = Limit(Dot(m + 3 * c, p[0], p[1], p[2]) / 1024, g);
            } else if (useOutMatrix) {
                for (int32_t c = 0; c < 3; ++c)
                    v[c] = ToClipRange(Dot(m + 3 * c, p[0], p[1], p[2]) / 1024);
                clip.Apply(v, h);
            } else if (!clipOn) {
                for (int32_t c = 0; c < 3; ++c)
                    v[c] = std::min<int32_t>(p[c], g);
            } else {
                for (int32_t c = 0; c < 3; ++c)
                    v[c] = p[c];
                clip.Apply(v, h);
            }
            for (int32_t c = 0; c < 3; ++c)
                p[c] = out[c][v[c]];
        }
        return;
    }
    if (useOutMatrix && clipOn) {
        QanZColorProfileKernels::ClipKernel(cache, line, Stride, count, row, column, clip, h,
                                            QanZColorProfile::s_bUseVectorKernels);
        return;
    }
    const int32_t e = TableTop(cache.m_OverTables[0]);
    const int32_t s = cache.m_OverStep, t = cache.m_OverScale;
    const uint16_t* over[3] = {cache.m_OverTables[0].data(), cache.m_OverTables[1].data(),
                               cache.m_OverTables[2].data()};
    const uint16_t* final = cache.m_FinalTable.empty() ? nullptr : cache.m_FinalTable.data();
    const int32_t* fd = nullptr;
    for (int32_t i = 0; i < count; ++i) {
        uint16_t* p = line + static_cast<size_t>(i) * Stride;
        const int32_t k = (column + i) & 3;
        int32_t index[3];
        if (useOutMatrix) {
            for (int32_t c = 0; c < 3; ++c)
                index[c] = Limit(Dot(m + 3 * c, p[0], p[1], p[2]) / 64 + d[k], e);
        } else if (!clipOn) {
            for (int32_t c = 0; c < 3; ++c)
                index[c] = std::min(e, p[c] * 16 + d[k]);
        } else {
            int32_t v[3] = {p[0] * s, p[1] * s, p[2] * s};
            clip.Apply(v, h * s);
            for (int32_t c = 0; c < 3; ++c)
                index[c] = v[c] * t + d[k];
        }
        for (int32_t c = 0; c < 3; ++c) {
            int32_t x = over[c][index[c]];
            if (final) {
                fd = cache.m_FinalDither[c];
                x = final[x + fd[4 * (row & 3) + k]];
            }
            p[c] = static_cast<uint16_t>(x);
        }
    }
}

} // namespace

bool QanZColorProfile::s_bUseVectorKernels = true;

int16_t QanZColorProfile::ConvertBefore32(uint8_t* line, int32_t count)
{
    int16_t result = 0;
    const auto cache = GetConvertCache(&result);
    if (!cache)
        return result;
    // Bytes cannot hold the values of a larger maximum.
    if (cache->m_LinearTable.size() > 256)
        return -1;
    Front<uint8_t, 4, true>(*cache, line, count, m_bPreOffset, m_bPreMatrix, m_bInMatrix, m_bNonlinearPre, 255);
    return 0;
}

int16_t QanZColorProfile::ConvertBefore64(uint16_t* line, int32_t count)
{
    int16_t result = 0;
    const auto cache = GetConvertCache(&result);
    if (!cache)
        return result;
    Front<uint16_t, 4, true>(*cache, line, count, m_bPreOffset, m_bPreMatrix, m_bInMatrix, m_bNonlinearPre, 65535);
    return 0;
}

int16_t QanZColorProfile::ConvertBefore48(uint16_t* line48, int32_t count)
{
    int16_t result = 0;
    const auto cache = GetConvertCache(&result);
    if (!cache)
        return result;
    Front<uint16_t, 3, false>(*cache, line48, count, false, false, m_bInMatrix, m_bNonlinearPre, 65535);
    return 0;
}

int16_t QanZColorProfile::ApplyBalanceMatrix(uint16_t* line48, int32_t count)
{
    int16_t result = 0;
    const auto cache = GetConvertCache(&result);
    if (!cache)
        return result;
    const int32_t top = TableTop(cache->m_LinearTable);
    const int32_t* m = cache->m_BalanceMatrixFixed;
    for (int32_t i = 0; i < count; ++i) {
        uint16_t* p = line48 + static_cast<size_t>(i) * 3;
        const int64_t b = p[0], g = p[1], r = p[2];
        for (int32_t c = 0; c < 3; ++c)
            p[c] = static_cast<uint16_t>(Limit(Dot(m + 3 * c, b, g, r) / 1024, top));
    }
    return 0;
}

int16_t QanZColorProfile::ApplyNonlinearPost(uint16_t* line48, int32_t count)
{
    int16_t result = 0;
    const auto cache = GetConvertCache(&result);
    if (!cache)
        return result;
    const int32_t top = TableTop(cache->m_PostTables[0]);
    for (int32_t i = 0; i < count; ++i) {
        uint16_t* p = line48 + static_cast<size_t>(i) * 3;
        for (int32_t c = 0; c < 3; ++c)
            p[c] = cache->m_PostTables[c][std::min<int32_t>(p[c], top)];
    }
    return 0;
}

int16_t QanZColorProfile::ConvertAfter(uint16_t* line48, int32_t count, int32_t row, int32_t column)
{
    return ConvertAfterStride(line48, 3, count, row, column);
}

int16_t QanZColorProfile::ConvertAfter64(uint16_t* line64, int32_t count, int32_t row, int32_t column)
{
    return ConvertAfterStride(line64, 4, count, row, column);
}

int16_t QanZColorProfile::ConvertAfterStride(uint16_t* line, int32_t stride, int32_t count, int32_t row,
                                             int32_t column)
{
    if (m_bAvgToneMode)
        QanZDebug::Assert(0, __FILE__, __LINE__, "QanZColorProfile::ConvertAfter", false, 0, nullptr,
                          "QanZColorProfile::ConvertAfter");
    int16_t result = 0;
    const auto cache = GetConvertCache(&result);
    if (!cache)
        return result;
    const ClipSettings clip{m_bClipExtended, m_ClipFactor1, m_ClipFactor2, m_ClipFactor3, m_ClipFactor4};
    if (stride == 4)
        After<4>(*cache, line, count, m_bOutMatrix, m_ClipFactor1 >= 0, clip, m_ClipLevel, static_cast<uint32_t>(row),
                 column);
    else
        After<3>(*cache, line, count, m_bOutMatrix, m_ClipFactor1 >= 0, clip, m_ClipLevel, static_cast<uint32_t>(row),
                 column);
    return 0;
}

int16_t QanZColorProfile::ConvertAfterPlain(uint16_t* line48, int32_t count, bool useOutMatrix, uint32_t row,
                                            int32_t column)
{
    int16_t result = 0;
    const auto cache = GetConvertCache(&result);
    if (!cache)
        return result;
    const ClipSettings clip{false, -1, -1, 256, 256};
    After<3>(*cache, line48, count, useOutMatrix, false, clip, m_ClipLevel, row, column);
    return 0;
}

int16_t QanZColorProfile::ConvertAfterAvgTone(uint16_t* line, int32_t count, int32_t row, int32_t column)
{
    if (!m_bAvgToneMode)
        QanZDebug::Assert(0, __FILE__, __LINE__,
                          "QanZColorProfile::ConvertAfterAvgTone() : m_bAvgToneMode == TRUE で呼び出されなければなりません。",
                          false, 0, nullptr, "QanZColorProfile::ConvertAfterAvgTone");
    int16_t result = 0;
    const auto cache = GetConvertCache(&result);
    if (!cache)
        return result;
    const ClipSettings clip{m_bClipExtended, m_ClipFactor1, m_ClipFactor2, m_ClipFactor3, m_ClipFactor4};
    const bool clipOn = m_ClipFactor1 >= 0;
    const bool matrix = m_bOutMatrix;
    const int32_t* m = cache->m_OutMatrixFixed;
    const int32_t g = TableTop(cache->m_OutTables[0]);
    const int32_t lim = std::min(m_ClipLevel, g);
    const int32_t* d = kDither[static_cast<uint32_t>(row) & 3];
    if (cache->m_Oversampling != 16) {
        for (int32_t i = 0; i < count; ++i) {
            uint16_t* px = line + static_cast<size_t>(i) * 6;
            int32_t p[3], a[3];
            for (int32_t c = 0; c < 3; ++c) {
                if (matrix) {
                    const int64_t pv = Dot(m + 3 * c, px[0], px[1], px[2]) / 1024;
                    const int64_t av = Dot(m + 3 * c, px[3], px[4], px[5]) / 1024;
                    p[c] = clipOn ? ToClipRange(pv) : Limit(pv, g);
                    a[c] = clipOn ? ToClipRange(av) : Limit(av, g);
                } else {
                    p[c] = px[c];
                    a[c] = clipOn ? px[3 + c] : std::min<int32_t>(px[3 + c], g);
                }
            }
            if (clipOn) {
                clip.Apply(p, lim);
                clip.Apply(a, lim);
            }
            for (int32_t c = 0; c < 3; ++c) {
                const uint16_t* t = cache->m_OutTables[c].data();
                // Gain (T + 1) / (A + 1) in every branch, so that a flat area keeps
                // its level and full scale stays full scale.
                const int64_t n = t[a[c]] + 1;
                px[c] = static_cast<uint16_t>(std::min<int64_t>(n * p[c] / (a[c] + 1), t[g]));
            }
        }
        return 0;
    }
    const int32_t top = TableTop(cache->m_OverTables[0]);
    const int32_t gain = cache->m_OverStep, scale = cache->m_OverScale;
    const bool final = !cache->m_FinalTable.empty();
    for (int32_t i = 0; i < count; ++i) {
        uint16_t* px = line + static_cast<size_t>(i) * 6;
        const int32_t k = (column + i) & 3;
        int32_t p[3], a[3];
        if (matrix && !clipOn) {
            for (int32_t c = 0; c < 3; ++c) {
                p[c] = Limit(Dot(m + 3 * c, px[0], px[1], px[2]) / 64 + d[k], top);
                a[c] = Limit(Dot(m + 3 * c, px[3], px[4], px[5]) / 64 + d[k], top);
            }
        } else if (matrix) {
            const int32_t q = 1024 / gain;
            for (int32_t c = 0; c < 3; ++c) {
                p[c] = ToClipRange(Dot(m + 3 * c, px[0], px[1], px[2]) / q);
                a[c] = ToClipRange(Dot(m + 3 * c, px[3], px[4], px[5]) / q);
            }
            clip.Apply(p, lim * gain);
            clip.Apply(a, lim * gain);
            for (int32_t c = 0; c < 3; ++c) {
                p[c] = scale * p[c] + d[k];
                a[c] = scale * a[c] + d[k];
            }
        } else if (!clipOn) {
            for (int32_t c = 0; c < 3; ++c) {
                p[c] = std::min(16 * px[c] + d[k], top);
                a[c] = std::min(16 * px[3 + c] + d[k], top);
            }
        } else {
            for (int32_t c = 0; c < 3; ++c) {
                p[c] = gain * px[c];
                a[c] = gain * px[3 + c];
            }
            clip.Apply(p, lim * gain);
            clip.Apply(a, lim * gain);
            for (int32_t c = 0; c < 3; ++c) {
                p[c] = scale * p[c] + d[k];
                a[c] = scale * a[c] + d[k];
            }
        }
        for (int32_t c = 0; c < 3; ++c) {
            const uint16_t* u = cache->m_OverTables[c].data();
            const int64_t n = u[a[c]] + 1;
            const int64_t v = n * p[c] / (a[c] + 1);
            if (!final) {
                px[c] = static_cast<uint16_t>(std::min<int64_t>(v, u[top]));
            } else {
                const int64_t e = m_bLevelByTable ? cache->m_FinalDither[c][4 * (static_cast<uint32_t>(row) & 3) + k] : 0;
                px[c] = cache->m_FinalTable[static_cast<size_t>(std::min<int64_t>(v + e, u[top]))];
            }
        }
    }
    return 0;
}

int16_t QanZColorProfile::Convert48(uint16_t* line48, int32_t count)
{
    int16_t result = ConvertBefore48(line48, count);
    if (result == 0 && m_bBalanceMatrix)
        result = ApplyBalanceMatrix(line48, count);
    if (result == 0 && m_bNonlinearPost)
        result = ApplyNonlinearPost(line48, count);
    if (result == 0)
        result = ConvertAfterPlain(line48, count, m_bOutMatrix, 0, 0);
    return result;
}

int16_t QanZColorProfile::Convert24(uint8_t* line24, int32_t count)
{
    const double ceiling = std::ceil(m_MaxValue - 1e-10);
    if (!(ceiling <= 65535.0) || !(ceiling >= 1.0))
        return -1;
    if (count <= 0)
        return 0;
    const int32_t top = static_cast<int32_t>(ceiling);
    // Work line of the call's own, so that one profile may convert on several threads.
    std::vector<uint16_t> work;
    try {
        work.resize(static_cast<size_t>(count) * 3);
    } catch (const std::bad_alloc&) {
        return -1;
    }
    for (size_t k = 0; k < work.size(); ++k)
        work[k] = static_cast<uint16_t>(top * line24[k] / 255);
    const int16_t result = Convert48(work.data(), count);
    if (result != 0)
        return result;
    for (size_t k = 0; k < work.size(); ++k)
        line24[k] = static_cast<uint8_t>(std::min(255, (top / 2 + work[k] * 255) / top));
    return 0;
}
