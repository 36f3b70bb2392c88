#include "qane/filter/QanEISFilter1D.h"

#include <algorithm>
#include <cstring>

#include "qane/server/QanEImageTypeDefine.h"
#include "qanbasiclibs/qany/debug/QanYPerformanceProfiler.h"

namespace {

using PF = QanEImageTypeDefine;

QanYPerformanceProfiler* Profiler(bool wide, bool vertical)
{
    static QanYPerformanceProfiler s_48H("QanEISFilter1D::FilteringLine() : PF_BGR48 処理時間 [H]");
    static QanYPerformanceProfiler s_48V("QanEISFilter1D::FilteringLine() : PF_BGR48 処理時間 [V]");
    static QanYPerformanceProfiler s_64H("QanEISFilter1D::FilteringLine() : PF_BGR64 処理時間 [H]");
    static QanYPerformanceProfiler s_64V("QanEISFilter1D::FilteringLine() : PF_BGR64 処理時間 [V]");
    if (!QanYPerformanceProfiler::IsProfiling())
        return nullptr;
    return wide ? (vertical ? &s_64V : &s_64H) : (vertical ? &s_48V : &s_48H);
}

} // namespace

int16_t QanEISFilter1D::SetFilter(const QanZFilterObject1D& kernel, bool vertical)
{
    const int32_t n = kernel.GetLength();
    if (n < 2 || !kernel.GetTaps())
        return -1;
    // Taken over only whole: a kernel that does not copy leaves the old one.
    QanZFilterObject1D copy;
    if (copy.SetKernel(kernel.GetTaps(), n, kernel.m_nCenter) != 0)
        return -1;
    if (m_Filter.SetKernel(kernel.GetTaps(), n, kernel.m_nCenter) != 0)
        return -1;
    m_Filter.m_nDiv = kernel.m_nDiv;
    m_bVertical = vertical;
    return 0;
}

int16_t QanEISFilter1D::SetSrc(QanEImageServer* source)
{
    if (source) {
        const int32_t format = source->GetPixelFormat();
        if (format != PF::PF_BGR48 && format != PF::PF_BGR64)
            return -1;
    }
    return QanEImageServerFilter::SetSrc(source);
}

int32_t QanEISFilter1D::Reach() const
{
    return std::max(m_Filter.m_nCenter, m_Filter.GetLength() - m_Filter.m_nCenter - 1);
}

int16_t QanEISFilter1D::GetCacheManKey(QanZCacheManKey* key, QanZCacheManKey* secondKey, QanZRect* rect)
{
    const int16_t result = GetSrcCacheManKey(key, secondKey, rect);
    if (result != 0 || !key)
        return result;
    QanZCacheManKey own;
    own.AddInt(kClassId);
    own.AddInt(m_bVertical ? 1 : 0);
    for (int32_t k = 0; k < m_Filter.GetLength(); ++k)
        own.AddInt(m_Filter.GetTaps()[k]);
    own.AddInt(m_Filter.m_nCenter);
    own.AddInt(m_Filter.m_nDiv);
    // The output depends on the source within the kernel's reach.
    if (MixOwnKey(own, key, secondKey, rect)) {
        const int32_t r = Reach();
        if (m_bVertical) {
            rect->top -= r;
            rect->bottom += r;
        } else {
            rect->left -= r;
            rect->right += r;
        }
    }
    return 0;
}

int16_t QanEISFilter1D::StartFiltering(int32_t* rx, int32_t* ry, int32_t)
{
    if (!rx || !ry)
        return -1;
    const int32_t r = m_Filter.GetLength() >= 2 ? Reach() : 0;
    *rx = m_bVertical ? 0 : r;
    *ry = m_bVertical ? r : 0;
    return 0;
}

int16_t QanEISFilter1D::FilteringLine(uint8_t* dst, RowTable rows, int32_t width, int32_t*, int32_t worker,
                                      int32_t count, const QanEFilterPosition&)
{
    const int32_t format = QanEImageServerFilter::GetPixelFormat();
    if (format != PF::PF_BGR48 && format != PF::PF_BGR64)
        return -1;
    const int32_t n = m_Filter.GetLength();
    const int32_t* taps = m_Filter.GetTaps();
    const int32_t d = m_Filter.m_nDiv;
    const int32_t c = m_Filter.m_nCenter;
    if (n < 2 || !taps || d <= 0)
        return -1;
    if (!dst)
        return 0;
    const bool wide = format == PF::PF_BGR64;
    QanYPerformanceProfilerScope scope(Profiler(wide, m_bVertical));
    const int32_t words = wide ? 4 : 3;
    ForEachJobItem(worker, count, width, [&](int32_t x) {
        for (int32_t w = 0; w < 3; ++w) {
            // 64-bit sums: large taps times 16-bit samples overflow 32 bits.
            int64_t s = 0;
            for (int32_t k = 0; k < n; ++k) {
                const uint8_t* at = m_bVertical ? rows[k - c] + 2 * (words * x + w)
                                                : rows[0] + 2 * (words * (x - c + k) + w);
                uint16_t v;
                std::memcpy(&v, at, 2);
                s += static_cast<int64_t>(taps[k]) * v;
            }
            const uint16_t out = static_cast<uint16_t>(std::clamp<int64_t>(s / d, 0, 65535));
            std::memcpy(dst + 2 * (words * x + w), &out, 2);
        }
    });
    return 0;
}
