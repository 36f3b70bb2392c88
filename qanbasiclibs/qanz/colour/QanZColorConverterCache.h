#pragma once
// The one road to a shared colour converter (UCS, L*a*b*) for a working space
// and a white level: a hit hands out the cached converter itself; a miss starts
// from a copy of the most recently used converter, so that its tables survive
// when only the primaries change, configures it and caches it. Requests are
// served one at a time, so two threads asking for one key build it once.
#include <cstdint>
#include <mutex>
#include <new>

#include "qanbasiclibs/qanz/core/QanZCacheManKey.h"
#include "qanbasiclibs/qanz/core/QanZObjContainer.h"
#include "qanbasiclibs/qanz/math/QanZCacheMan.h"
#include "qanbasiclibs/qanz/math/QanZMatrix.h"
#include "qanbasiclibs/qanz/math/QanZVector.h"

// configure(T&) returns 0 or the failure that ends the request (out and the
// cache unchanged).
template <class T, class Configure>
int16_t QanZGetCachedConverter(QanZCacheMan<T>& cache, std::recursive_mutex& creationLock, int32_t maxCached,
                               QanZObjContainer<T>& out, const double gains[3][3], int32_t whiteLevel, int32_t a,
                               int32_t b, int32_t c, int32_t d, Configure configure)
{
    QanZCacheManKey key;
    for (int i = 0; i < 3; ++i)
        for (int k = 0; k < 3; ++k)
            key.AddDouble(gains[i][k]);
    for (int32_t v : {whiteLevel, a, b, c, d})
        key.AddInt(v);

    std::lock_guard<std::recursive_mutex> hold(creationLock);
    QanZObjContainer<T> found;
    if (cache.Find(key, &found, true, nullptr) == 0 && found.Get()) {
        out = found;
        return 0;
    }
    QanZObjContainer<T> recent;
    T* converter = nullptr;
    if (cache.GetAt(0, &recent, nullptr, nullptr) == 0 && recent.Get())
        converter = new (std::nothrow) T(*recent.Get());
    else
        converter = new (std::nothrow) T();
    if (!converter)
        return -1;
    QanZObjContainer<T> local;
    local.Set(converter, sizeof(T));
    const int16_t code = configure(*converter);
    if (code != 0)
        return code;
    cache.Set(key, local);
    cache.SetMaxCount(maxCached);
    out = local;
    return 0;
}

// The RGB-to-XYZ matrix of primaries (x, y of red, green, blue) under white and
// its inverse (by Cramer's rule with the default tolerance when byCramer, else
// by cofactors): 1 when the matrix is near current row by row (nothing to
// change), 0 with both filled, or the failure (-10101 singular).
int16_t QanZConverterMatrices(const _QANZVECTOR2 primaries[3], const _QANZVECTOR2& white, const QanZMatrix3& current,
                              bool byCramer, QanZMatrix3* forward, QanZMatrix3* inverse);
