#include "qane/server/QanEISFilterBackEndPreprocess.h"

#include "qanbasiclibs/qany/debug/QanYPerformanceProfiler.h"

int16_t QanEISFilterBackEndPreprocess::SetSrc(QanEImageServer* source)
{
    if (source && source->GetPixelFormat() != PF_BGR48 && source->GetPixelFormat() != PF_BGR48_AVG)
        return -1;
    return QanEISFilterNxNBase::SetSrc(source);
}

int16_t QanEISFilterBackEndPreprocess::StartFiltering(int32_t* rx, int32_t* ry, int32_t)
{
    switch (QanEImageServerFilter::GetPixelFormat()) {
    case PF_BGR48:
        *rx = 1;
        *ry = 0;
        return 0;
    case PF_BGR48_AVG:
        *rx = 0;
        *ry = 1;
        return 0;
    default:
        return -1;
    }
}

int16_t QanEISFilterBackEndPreprocess::FilteringLine(uint8_t* dst, RowTable rows, int32_t width, int32_t*,
                                                     int32_t worker, int32_t count, const QanEFilterPosition&)
{
    if (!dst)
        return 0;
    static QanYPerformanceProfiler s_Horizontal("QanEISFilterBackEndPreprocess::FilteringLine() : 処理時間(PF_BGR48)");
    static QanYPerformanceProfiler s_Vertical(
        "QanEISFilterBackEndPreprocess::FilteringLine() : 処理時間(PF_BGR48_AVG)");
    uint16_t* out = reinterpret_cast<uint16_t*>(dst);
    const bool profiling = QanYPerformanceProfiler::IsProfiling();
    switch (QanEImageServerFilter::GetPixelFormat()) {
    case PF_BGR48: {
        QanYPerformanceProfilerScope scope(profiling ? &s_Horizontal : nullptr);
        const uint16_t* in = reinterpret_cast<const uint16_t*>(rows[0]);
        ForEachJobItem(worker, count, width, [&](int32_t x) {
            const uint16_t* c = in + 3 * x;
            uint16_t* o = out + 6 * x;
            for (int32_t k = 0; k < 3; ++k) {
                o[k] = c[k];
                o[3 + k] = static_cast<uint16_t>((c[k - 3] + 2 * c[k] + c[k + 3] + 2) / 4);
            }
        });
        return 0;
    }
    case PF_BGR48_AVG: {
        QanYPerformanceProfilerScope scope(profiling ? &s_Vertical : nullptr);
        const uint16_t* up = reinterpret_cast<const uint16_t*>(rows[-1]);
        const uint16_t* mid = reinterpret_cast<const uint16_t*>(rows[0]);
        const uint16_t* down = reinterpret_cast<const uint16_t*>(rows[1]);
        ForEachJobItem(worker, count, width, [&](int32_t x) {
            const size_t i = 6 * static_cast<size_t>(x);
            uint16_t* o = out + i;
            for (int32_t k = 0; k < 3; ++k)
                o[k] = mid[i + k];
            for (int32_t k = 3; k < 6; ++k)
                o[k] = static_cast<uint16_t>((up[i + k] + 2 * mid[i + k] + down[i + k] + 2) / 4);
        });
        return 0;
    }
    default:
        return -1;
    }
}

int16_t QanEISFilterBackEndPreprocess::GetCacheManKey(QanZCacheManKey* key, QanZCacheManKey* secondKey,
                                                      QanZRect* rect)
{
    const int16_t result = GetSrcCacheManKey(key, secondKey, rect);
    if (result != 0 || !key)
        return result;
    QanZCacheManKey local;
    local.AddInt(kClassId);
    if (MixOwnKey(local, key, secondKey, rect)) {
        rect->left -= 1;
        rect->top -= 1;
        rect->right += 1;
        rect->bottom += 1;
    }
    return 0;
}
