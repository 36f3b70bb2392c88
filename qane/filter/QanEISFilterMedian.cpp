#include "qane/filter/QanEISFilterMedian.h"

#include <cstring>
#include <utility>

#include "qane/server/QanEImageBasicFunctions.h"
#include "qane/server/QanEImageTypeDefine.h"
#include "qanbasiclibs/qanz/core/QanZDebug.h"
#include "qanbasiclibs/qany/debug/QanYPerformanceProfiler.h"

namespace {

using PF = QanEImageTypeDefine;

// Selection over (value, position) pairs up to the middle one, ties kept in order.
template <class T>
int32_t SelectMiddle(std::pair<T, int32_t>* pairs, int32_t count)
{
    const int32_t middle = count / 2;
    for (int32_t i = 0; i <= middle; ++i)
        for (int32_t j = i + 1; j < count; ++j)
            if (pairs[j].first < pairs[i].first)
                std::swap(pairs[i], pairs[j]);
    return pairs[middle].second;
}

} // namespace

template <class T>
int32_t QanEISFilterMedian::MedianIndex9(const T* values)
{
    std::pair<T, int32_t> pairs[9];
    for (int32_t i = 0; i < 9; ++i)
        pairs[i] = {values[i], i};
    return SelectMiddle(pairs, 9);
}

template int32_t QanEISFilterMedian::MedianIndex9<uint8_t>(const uint8_t*);
template int32_t QanEISFilterMedian::MedianIndex9<uint16_t>(const uint16_t*);

int32_t QanEISFilterMedian::CalcMedianIndex(const uint16_t* values, int32_t count)
{
    if (count > kMaxValues) {
        QanZDebug::Assert(0, __FILE__, __LINE__,
                          "QanEISFilterMedian::CalcMedianIndex() ソースデータの数が多すぎて処理できません。", false, 0,
                          nullptr, "CalcMedianIndex");
        return 0;
    }
    if (count <= 0 || !values)
        return 0;
    std::pair<uint16_t, int32_t> pairs[kMaxValues];
    for (int32_t i = 0; i < count; ++i)
        pairs[i] = {values[i], i};
    return SelectMiddle(pairs, count);
}

int32_t QanEISFilterMedian::GetBytesPerPixel()
{
    return m_nOutputFormat == kFilteredBgr48 ? 12 : QanEImageBasicFunctions::PixelFormatToBytes(m_nOutputFormat);
}

int16_t QanEISFilterMedian::SetSrc(QanEImageServer* source)
{
    if (source) {
        const int32_t format = source->GetPixelFormat();
        int32_t output;
        if (format == PF::PF_GRAYSCALE8 || format == PF::PF_GRAYSCALE16)
            output = format;
        else if (format == PF::PF_BGR48)
            output = kFilteredBgr48;
        else
            return -1;  // the stage keeps its source and format
        m_nOutputFormat = output;
    }
    return QanEImageServerFilter::SetSrc(source);
}

int16_t QanEISFilterMedian::GetCacheManKey(QanZCacheManKey* key, QanZCacheManKey* secondKey, QanZRect* rect)
{
    const int16_t result = GetSrcCacheManKey(key, secondKey, rect);
    if (result != 0 || !key)
        return result;
    QanZCacheManKey own;
    own.AddInt(kClassId);
    own.AddInt(m_nRadius);
    if (MixOwnKey(own, key, secondKey, rect)) {
        rect->left -= m_nRadius;
        rect->top -= m_nRadius;
        rect->right += m_nRadius;
        rect->bottom += m_nRadius;
    }
    return 0;
}

int16_t QanEISFilterMedian::StartFiltering(int32_t* rx, int32_t* ry, int32_t)
{
    if (!rx || !ry || m_nRadius < 0)
        return -1;
    *rx = m_nRadius;
    *ry = m_nRadius;
    return 0;
}

int16_t QanEISFilterMedian::FilteringLine(uint8_t* dst, RowTable rows, int32_t width, int32_t*, int32_t worker,
                                          int32_t count, const QanEFilterPosition&)
{
    static QanYPerformanceProfiler s_Profiler("QanEISFilterMedian::FilteringLine() : 処理時間");
    QanYPerformanceProfilerScope scope(QanYPerformanceProfiler::IsProfiling() ? &s_Profiler : nullptr);
    if (!dst)
        return 0;
    const int32_t r = m_nRadius;
    switch (QanEImageServerFilter::GetPixelFormat()) {
    case PF::PF_GRAYSCALE8:
        if (m_nOutputFormat != PF::PF_GRAYSCALE8 || r != 1)
            return -1;
        ForEachJobItem(worker, count, width, [&](int32_t x) {
            uint8_t v[9];
            for (int32_t i = 0; i < 9; ++i)
                v[i] = rows[i / 3 - 1][x + i % 3 - 1];
            dst[x] = v[MedianIndex9(v)];
        });
        return 0;
    case PF::PF_GRAYSCALE16:
        if (m_nOutputFormat != PF::PF_GRAYSCALE16 || r != 1)
            return -1;
        ForEachJobItem(worker, count, width, [&](int32_t x) {
            uint16_t v[9];
            for (int32_t i = 0; i < 9; ++i)
                std::memcpy(&v[i], rows[i / 3 - 1] + 2 * (x + i % 3 - 1), 2);
            std::memcpy(dst + 2 * x, &v[MedianIndex9(v)], 2);
        });
        return 0;
    case PF::PF_BGR48: {
        if (m_nOutputFormat != kFilteredBgr48 || r < 0 || r >= 16)
            return -1;
        const int32_t n = 2 * r + 1;
        ForEachJobItem(worker, count, width, [&](int32_t x) {
            uint16_t g[kMaxValues];
            for (int32_t i = 0; i < n * n; ++i)
                std::memcpy(&g[i], rows[i / n - r] + 6 * (x + i % n - r) + 2, 2);
            const int32_t p = r == 1 ? MedianIndex9(g) : CalcMedianIndex(g, n * n);
            std::memcpy(dst + 12 * x, rows[p / n - r] + 6 * (x + p % n - r), 6);
            std::memcpy(dst + 12 * x + 6, rows[0] + 6 * x, 6);
        });
        return 0;
    }
    default:
        return -1;
    }
}
