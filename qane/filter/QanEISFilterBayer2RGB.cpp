#include "qane/filter/QanEISFilterBayer2RGB.h"

#include "qane/develop/QanEDevelopStageKey.h"
#include "qane/server/QanEImageBasicFunctions.h"
#include "qanbasiclibs/qany/debug/QanYPerformanceProfiler.h"

QanEISFilterBayer2RGB::~QanEISFilterBayer2RGB()
{
    if (m_bStageOpen)
        CloseSequentialRead();
}

int16_t QanEISFilterBayer2RGB::SetSrc(QanEImageServer* source)
{
    if (!source)
        return 0;
    if (source->GetPixelFormat() != QanEImageTypeDefine::PF_BAYER)
        return -1;
    return QanEImageServerFilter::SetSrc(source);
}

int16_t QanEISFilterBayer2RGB::SetOutputPixelFormat(int32_t format)
{
    if (format == -2)
        format = 64;
    if (format != 48 && format != 64)
        return -1;
    m_nOutputFormat = format;
    return 0;
}

int16_t QanEISFilterBayer2RGB::GetCacheManKey(QanZCacheManKey* key, QanZCacheManKey* secondKey, QanZRect* rect)
{
    const int16_t result = GetSrcCacheManKey(key, secondKey, rect);
    if (result != 0 || !key)
        return result;
    QanZCacheManKey own;
    own.AddInt(kClassId);
    own.AddBool(m_bReplicate);
    // 48- and 64-bit rows differ in size: a cached result of one is not the other.
    own.AddInt(m_nOutputFormat);
    MixOwnKey(own, key, secondKey, rect);
    return 0;
}

int16_t QanEISFilterBayer2RGB::OpenSequentialRead(const QanZRect* area, QanZProgress* progress)
{
    m_StageLock.ExLock(QANZ_HERE);
    int16_t result = -1;
    if (!m_bStageOpen && m_pSrc && QanEImageServerFilter::GetPixelFormat() == QanEImageTypeDefine::PF_BAYER) {
        m_rcArea = ResolveArea(area, false);
        result = QanEImageServerFilter::OpenSequentialRead(&m_rcArea, progress);
        if (result == 0 && !m_Row.Alloc((m_rcArea.right - m_rcArea.left) * 2, true)) {
            QanEImageServerFilter::CloseSequentialRead();
            result = -1;
        }
    }
    if (result != 0) {
        m_StageLock.ExUnlock();
        return QANE_REPORT(result, "QanEISFilterBayer2RGB::OpenSequentialRead");
    }
    m_bStageOpen = true;
    return 0;
}

int16_t QanEISFilterBayer2RGB::GetLine(void* row)
{
    if (!m_bStageOpen || !m_Row.GetData())
        return -1;
    const int32_t y = GetCurrentLine();
    if (!row)
        return QanEImageServerFilter::GetLine(nullptr);
    const int16_t result = QanEImageServerFilter::GetLine(m_Row.GetData());
    if (result != 0)
        return result;
    const int32_t samples = m_nOutputFormat == 64 ? 4 : 3;
    const int32_t pattern = GetBayerPattern();
    const uint16_t* src = reinterpret_cast<const uint16_t*>(m_Row.GetData());
    uint16_t* out = static_cast<uint16_t*>(row);
    for (int32_t i = 0; i < m_rcArea.right - m_rcArea.left; ++i, out += samples) {
        const uint16_t v = src[i];
        out[0] = out[1] = out[2] = 0;
        if (samples == 4)
            out[3] = 65535;
        if (m_bReplicate) {
            out[0] = out[1] = out[2] = v;
            continue;
        }
        switch (QanEBayerPhaseAt(m_rcArea.left + i, y, pattern)) {
        case 0:
            out[2] = v;
            break;
        case 1:
        case 2:
            out[1] = v;
            break;
        case 3:
            out[0] = v;
            break;
        default:
            break;
        }
    }
    return 0;
}

int16_t QanEISFilterBayer2RGB::CloseSequentialRead()
{
    if (!m_bStageOpen)
        return -1;
    m_Row.DeleteFunc();
    const int16_t result = QanEImageServerFilter::CloseSequentialRead();
    m_bStageOpen = false;
    m_StageLock.ExUnlock();
    return result;
}

// --- Develop stage -------------------------------------------------------------------

int16_t QanEISDevelopBayer2RGB::GetCacheManKey(QanZCacheManKey* key, QanZCacheManKey* secondKey, QanZRect* rect)
{
    const int16_t result = GetSrcCacheManKey(key, secondKey, rect);
    if (result != 0 || !key)
        return result;
    QanZCacheManKey own;
    own.AddInt(kClassId);
    if (MixOwnKey(own, key, secondKey, rect))
        QanEGrowRect(rect, 3, 3);
    return 0;
}

int16_t QanEISDevelopBayer2RGB::StartDemosaic(int32_t* marginX, int32_t* marginY, int32_t)
{
    *marginX = 0;
    *marginY = 0;
    return 0;
}

int16_t QanEISDevelopBayer2RGB::DemosaicLine(_QANZPIXEL48* dst, SrcRows rows, int32_t width, int32_t, uint32_t*,
                                             int32_t index, int32_t count)
{
    static QanYPerformanceProfiler s_Profiler("QanEISDevelopBayer2RGB::DemosaicLine() : 処理時間");
    QanYPerformanceProfilerScope scope(QanYPerformanceProfiler::IsProfiling() ? &s_Profiler : nullptr);
    const uint16_t* src = rows[0];
    ForEachJobItem(index, count, width, [&](int32_t x) { dst[x] = _QANZPIXEL48{src[x], src[x], src[x]}; });
    return 0;
}
