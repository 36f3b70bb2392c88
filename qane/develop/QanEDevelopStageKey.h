#pragma once
// How a develop stage adds itself to the chain's cache key: its own parameters go
// into a fresh key, whose two halves are then mixed into the chain key and, when
// an area key with content and a non-empty area come along, into the area key as
// well. The caller then widens (or maps) the area by what the stage reads.
#include "qanbasiclibs/qanz/core/QanZCacheManKey.h"
#include "qanbasiclibs/qanz/core/QanZRect.h"

// True when the area key took the halves too, so the area is to be widened.
inline bool QanEAddStageKey(QanZCacheManKey* key, QanZCacheManKey* areaKey, const QanZRect* area,
                            const QanZCacheManKey& own)
{
    key->AddInt(static_cast<int32_t>(own.m_Low.m_State));
    key->AddInt(static_cast<int32_t>(own.m_High.m_State));
    if (!areaKey || (areaKey->m_Low.m_State == 0 && areaKey->m_High.m_State == 0) || !area ||
        area->right <= area->left || area->bottom <= area->top)
        return false;
    areaKey->AddInt(static_cast<int32_t>(own.m_Low.m_State));
    areaKey->AddInt(static_cast<int32_t>(own.m_High.m_State));
    return true;
}

inline void QanEGrowRect(QanZRect* rect, int32_t dx, int32_t dy)
{
    rect->left -= dx;
    rect->top -= dy;
    rect->right += dx;
    rect->bottom += dy;
}
