#include "qane/filter/QanEISFilterResizeBase.h"

#include "qane/filter/QanERegion.h"

int16_t QanEISFilterResizeBase::MapRegionFromSrc(QanERegion& out, const QanERegion& source)
{
    QanZPolygon2 points;
    if (source.GetPolygon(&points) != 0)
        return -1;
    const int32_t n = points.GetCount();
    for (int32_t i = 0; i < n; ++i) {
        const _QANZVECTOR2 p = points.GetAt(i);
        _QANZVECTOR2 q;
        MapPointFromSrc(&q, &p);
        points.SetAt(i, q);
    }
    return out.SetPolygon(&points) == 0 ? 0 : -1;
}
