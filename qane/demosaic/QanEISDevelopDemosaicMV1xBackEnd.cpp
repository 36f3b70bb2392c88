#include "qane/demosaic/QanEISDevelopDemosaicMV1xBackEnd.h"

#include "qane/develop/QanEDevelopStageKey.h"

int16_t QanEISDevelopDemosaicMV1xBackEnd::GetCacheManKey(QanZCacheManKey* key, QanZCacheManKey* areaKey, QanZRect* rect)
{
    const int16_t result = GetSrcCacheManKey(key, areaKey, rect);
    if (result != 0 || !key)
        return result;
    QanZCacheManKey own;
    own.AddInt(GetClassID());
    QanEAddStageKey(key, areaKey, rect, own);
    return result;
}

int16_t QanEISDevelopDemosaicMV1xBackEnd::StartDemosaic(int32_t* marginX, int32_t* marginY, int32_t)
{
    *marginX = 0;
    *marginY = 0;
    return 0;
}

int16_t QanEISDevelopDemosaicMV1xBackEnd::DemosaicLine(_QANZPIXEL48* dst, SrcRows rows, int32_t width, int32_t,
                                                       uint32_t*, int32_t index, int32_t count)
{
    const _QANEMV1xPIXEL* src = rows[0];
    ForEachJobItem(index, count, width, [&](int32_t x) { dst[x] = _QANZPIXEL48{src[x].B, src[x].G, src[x].R}; });
    return 0;
}
