#include "qane/develop/QanEISPanaRemoveBlack.h"

#include <cstdlib>

#include "qane/develop/QanEDevelopStageKey.h"
#include "qanbasiclibs/qany/debug/QanYPerformanceProfiler.h"

uint16_t QanEMeanOfNonZero4(int32_t a, int32_t b, int32_t c, int32_t d)
{
    int64_t e[4];
    int32_t k = 0;
    for (int32_t v : {a, b, c, d})
        if (v != 0)
            e[k++] = v;
    int64_t result;
    if (k == 0) {
        result = 0;
    } else if (k <= 2) {
        result = (k == 1 ? e[0] : e[0] + e[1]) / k;
    } else if (k == 3) {
        const int64_t w1 = std::llabs(e[1] - e[2]), w2 = std::llabs(e[0] - e[2]), w3 = std::llabs(e[0] - e[1]);
        const int64_t sum = w1 + w2 + w3;
        result = sum == 0 ? e[0] : (e[0] * w1 + e[1] * w2 + e[2] * w3) / sum;
    } else {
        const int64_t p = std::llabs(static_cast<int64_t>(a) - d), q = std::llabs(static_cast<int64_t>(b) - c);
        result = p + q == 0 ? a : ((static_cast<int64_t>(a) + d) * q + (static_cast<int64_t>(b) + c) * p) / (2 * (p + q));
    }
    return static_cast<uint16_t>(result);
}

int16_t QanEISPanaRemoveBlack::StartDemosaic(int32_t* marginX, int32_t* marginY, int32_t)
{
    *marginX = 4;
    *marginY = 4;
    return 0;
}

int16_t QanEISPanaRemoveBlack::DemosaicLine(uint16_t* dst, SrcRows rows, int32_t width, int32_t, uint32_t*,
                                            int32_t index, int32_t count)
{
    static QanYPerformanceProfiler s_Profiler("QanEISPanaRemoveBlack::DemosaicLine() : 処理時間");
    QanYPerformanceProfilerScope scope(QanYPerformanceProfiler::IsProfiling() ? &s_Profiler : nullptr);
    const uint16_t* cur = rows[0];
    ForEachJobItem(index, count, width, [&](int32_t x) {
        if (cur[x] != 0) {
            dst[x] = cur[x];
            return;
        }
        int32_t u = rows[-2][x], l = cur[x - 2], r = cur[x + 2], d = rows[2][x];
        uint16_t out = QanEMeanOfNonZero4(u, l, r, d);
        int32_t replaced = 0;
        if (u == 0) { u = rows[-4][x]; ++replaced; }
        if (l == 0) { l = cur[x - 4]; ++replaced; }
        if (r == 0) { r = cur[x + 4]; ++replaced; }
        if (d == 0) { d = rows[4][x]; ++replaced; }
        if (replaced == 2)
            out = QanEMeanOfNonZero4(u, l, r, d);
        dst[x] = out;
    });
    return 0;
}

int16_t QanEISPanaRemoveBlack::GetCacheManKey(QanZCacheManKey* key, QanZCacheManKey* areaKey, QanZRect* rect)
{
    const int16_t result = GetSrcCacheManKey(key, areaKey, rect);
    if (result != 0 || !key)
        return result;
    QanZCacheManKey own;
    own.AddInt(kClassId);
    // The kernel reaches four sites out.
    if (QanEAddStageKey(key, areaKey, rect, own))
        QanEGrowRect(rect, 4, 4);
    return 0;
}
