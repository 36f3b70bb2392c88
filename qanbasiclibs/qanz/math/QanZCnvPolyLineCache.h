#pragma once
// One maker's or derivation's use of the process-wide curve cache: look the
// recipe key up, and when this caller must compute the curve, fill the element
// the cache created for it (or take the element out again when the computation
// fails, so that no unfinished curve is ever handed out).
#include "qanbasiclibs/qanz/core/QanZCacheManKey.h"
#include "qanbasiclibs/qanz/core/QanZObjContainer.h"
#include "qanbasiclibs/qanz/math/QanZCnvPolyLine.h"

class QanZCnvPolyLineCacheUse {
public:
    QanZCnvPolyLineCacheUse() = default;
    QanZCnvPolyLineCacheUse(const QanZCnvPolyLineCacheUse&) = delete;
    QanZCnvPolyLineCacheUse& operator=(const QanZCnvPolyLineCacheUse&) = delete;
    // Without Finish(result) the use counts as failed.
    ~QanZCnvPolyLineCacheUse();

    // True when a finished curve for key was copied into result. An empty key or
    // a disabled cache gives false and nothing to fill.
    bool Begin(const QanZCacheManKey& key, QanZCnvPolyLine* result);
    // Fills the element with result (points and both keys); null, or a result of
    // fewer than 2 points, means the computation failed.
    void Finish(const QanZCnvPolyLine* result);

private:
    void Release();

    QanZCacheManKey m_Key;
    QanZObjContainer<QanZCnvPolyLine> m_Container;
    QanZObjContainerLock m_Handle;
    bool m_Fill = false;
};
