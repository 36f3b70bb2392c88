#pragma once
// Shared results of the scans in process-wide caches, computed by one stage and
// waited for by the others. An element is claimed by the stage that computes (or
// completes) it and released when that stage has stored its results; the other
// stages wait on a condition variable, outside every cache lock, in slices of
// 10 ms during which they ask their progress object whether to stop.
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <new>

#include "qanbasiclibs/qanz/core/QanZObjContainer.h"
#include "qanbasiclibs/qanz/core/QanZObjContents.h"
#include "qanbasiclibs/qanz/core/QanZProgress.h"
#include "qanbasiclibs/qanz/math/QanZCacheMan.h"

class QanEScanCacheElement : public QanZObjContents {
public:
    // Slice of a wait and the number of slices after which a waiter gives up.
    static constexpr int32_t kWaitSliceMs = 10;
    static constexpr int32_t kMaxWaits = 300;

    QanEScanCacheElement() = default;
    ~QanEScanCacheElement() override = default;

    // Claims the element when no other stage holds it.
    bool TryClaim()
    {
        std::lock_guard<std::mutex> guard(m_StateMutex);
        if (m_bClaimed)
            return false;
        m_bClaimed = true;
        return true;
    }
    // Ends a claim and wakes the waiters.
    void EndClaim()
    {
        {
            std::lock_guard<std::mutex> guard(m_StateMutex);
            m_bClaimed = false;
        }
        m_StateChanged.notify_all();
    }
    // Waits until the element is free: 0, 1 when the progress object cancelled,
    // -1 after maxWaits slices (a negative count waits without limit).
    int16_t WaitUntilFree(QanZProgress* progress, int32_t maxWaits)
    {
        std::unique_lock<std::mutex> lock(m_StateMutex);
        for (int32_t n = 0; m_bClaimed; ++n) {
            if (progress && progress->IsCancelled())
                return 1;
            if (maxWaits >= 0 && n >= maxWaits)
                return -1;
            m_StateChanged.wait_for(lock, std::chrono::milliseconds(kWaitSliceMs));
        }
        return 0;
    }

    // The value fields of a derived element are read and written only by the stage
    // that holds the claim.
private:
    std::mutex m_StateMutex;
    std::condition_variable m_StateChanged;
    bool m_bClaimed = false;
};

// Finds the element of key in cache, or creates and inserts a new one, and claims
// it for the caller into holder. 0 claimed, 2 created and claimed, 1 cancelled
// while waiting, -1 gave up waiting (holder empty), or the cache's failure code.
// Lookup and insertion run under the cache's creation lock; waits do not.
template <class T>
int16_t QanEClaimScanCacheElement(QanZCacheMan<T>& cache, const QanZCacheManKey& key, QanZObjContainer<T>& holder,
                                  QanZProgress* progress, int32_t maxWaits)
{
    int32_t waited = 0;
    for (;;) {
        QanZObjContainer<T> found;
        {
            QanZSemaphoreX::ScopedExLock creation(&cache.m_CreateLock, QANZ_HERE);
            if (cache.Find(key, &found, true, nullptr) != 0 || !found.Get()) {
                T* element = new (std::nothrow) T;
                if (!element)
                    return -10003;
                element->TryClaim();
                QanZObjContainer<T> fresh;
                fresh.Set(element, sizeof(T));
                const int16_t set = cache.Set(key, fresh);
                if (set != 0)
                    return set;
                holder = fresh;
                return 2;
            }
            if (found->TryClaim()) {
                holder = found;
                return 0;
            }
        }
        const int32_t left = maxWaits < 0 ? -1 : maxWaits - waited;
        if (maxWaits >= 0 && left <= 0)
            return -1;
        const int16_t wait = found->WaitUntilFree(progress, left < 0 ? -1 : 1);
        if (wait == 1)
            return 1;
        ++waited;
    }
}
