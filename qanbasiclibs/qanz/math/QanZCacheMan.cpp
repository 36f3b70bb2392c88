#include "qanbasiclibs/qanz/math/QanZCacheMan.h"

#include "qanbasiclibs/qanz/core/QanZTime.h"

QanZCacheManBase::Hold QanZCacheManBase::TryHold(QanZCacheManElementBase* element)
{
    QanZObjContainerBase& container = element->GetContainer();
    if (!container.m_Lock.TryExLock(QANZ_HERE))
        return Hold::kBusyOther;
    if (container.m_Lock.GetCount() > 1) {
        container.m_Lock.ExUnlock();
        return Hold::kBusySelf;
    }
    QanZObjContents* object = container.m_Obj;
    if (object) {
        if (!object->m_Lock.TryExLock(QANZ_HERE)) {
            container.m_Lock.ExUnlock();
            return Hold::kBusyOther;
        }
        if (object->m_Lock.GetCount() > 1) {
            object->m_Lock.ExUnlock();
            container.m_Lock.ExUnlock();
            return Hold::kBusySelf;
        }
    }
    return Hold::kFree;
}

void QanZCacheManBase::Unhold(QanZCacheManElementBase* element)
{
    QanZObjContainerBase& container = element->GetContainer();
    if (container.m_Obj)
        container.m_Obj->m_Lock.ExUnlock();
    container.m_Lock.ExUnlock();
}

void QanZCacheManBase::WaitFor(QanZCacheManElementBase* element)
{
    // The pin keeps the entry and so its object alive. Blocking on the object's
    // lock sleeps on the lock's wait object after a short spin; it is let go at
    // once, the holder having released the entry.
    QanZObjContents* object = element->GetContainer().m_Obj;
    if (!object)
        return;
    object->m_Lock.ExLock(QANZ_HERE);
    object->m_Lock.ExUnlock();
}

bool QanZCacheManBase::Discard(QanZCacheManElementBase* element)
{
    m_List.Remove(element);
    element->m_Removed = true;
    return element->m_Pins == 0;
}

void QanZCacheManBase::Unpin(QanZCacheManElementBase* element)
{
    bool destroy = false;
    {
        QanZSemaphoreX::ScopedExLock guard(&m_ListLock, QANZ_HERE);
        destroy = --element->m_Pins == 0 && element->m_Removed;
    }
    if (destroy)
        delete element;
}

QanZCacheManElementBase* QanZCacheManBase::FindElement(const QanZCacheManKey& key, bool touch, int32_t* index)
{
    int32_t i = 0;
    for (QanZListElement* e = m_List.m_Top.m_Next; e != &m_List.m_Top; e = e->m_Next, ++i) {
        auto* element = static_cast<QanZCacheManElementBase*>(e);
        if (!(element->m_Key == key))
            continue;
        if (touch) {
            element->m_Stamp = static_cast<int64_t>(QanZGetTickCount());
            if (i != 0) {
                m_List.Remove(element);
                m_List.InsTop(element);
                i = 0;
            }
        }
        if (index)
            *index = i;
        return element;
    }
    return nullptr;
}

void QanZCacheManBase::InsertHead(QanZCacheManElementBase* element)
{
    element->m_Stamp = static_cast<int64_t>(QanZGetTickCount());
    m_List.InsTop(element);
}

int32_t QanZCacheManBase::GetMaxCount()
{
    QanZSemaphoreX::ScopedExLock guard(&m_ListLock, QANZ_HERE);
    return m_MaxCount;
}

int32_t QanZCacheManBase::GetCount()
{
    QanZSemaphoreX::ScopedExLock guard(&m_ListLock, QANZ_HERE);
    return m_List.GetCount();
}

int16_t QanZCacheManBase::DelBottomNoWait()
{
    QanZCacheManElementBase* removed = nullptr;
    {
        QanZSemaphoreX::ScopedExLock guard(&m_ListLock, QANZ_HERE);
        if (m_List.GetCount() == 0)
            return kNotFound;
        auto* tail = static_cast<QanZCacheManElementBase*>(m_List.m_Top.m_Prev);
        if (TryHold(tail) != Hold::kFree)
            return kInUse;
        Unhold(tail);
        if (Discard(tail))
            removed = tail;
    }
    // Destroyed outside the list lock: releasing the object may take long.
    delete removed;
    return kFound;
}

int16_t QanZCacheManBase::DelNoWaitInternal(const QanZCacheManKey& key, QanZCacheManElementBase** pinned,
                                            bool* heldBySelf)
{
    QanZCacheManElementBase* removed = nullptr;
    {
        QanZSemaphoreX::ScopedExLock guard(&m_ListLock, QANZ_HERE);
        QanZCacheManElementBase* element = FindElement(key, false, nullptr);
        if (!element)
            return kNotFound;
        const Hold hold = TryHold(element);
        if (hold != Hold::kFree) {
            if (heldBySelf)
                *heldBySelf = hold == Hold::kBusySelf;
            if (pinned && hold == Hold::kBusyOther) {
                Pin(element);
                *pinned = element;
            }
            return kInUse;
        }
        Unhold(element);
        if (Discard(element))
            removed = element;
    }
    delete removed;
    return kFound;
}

int16_t QanZCacheManBase::DelNoWait(const QanZCacheManKey& key)
{
    return DelNoWaitInternal(key, nullptr, nullptr);
}

void QanZCacheManBase::Trim()
{
    for (;;) {
        QanZCacheManElementBase* removed = nullptr;
        bool any = false;
        {
            QanZSemaphoreX::ScopedExLock guard(&m_ListLock, QANZ_HERE);
            if (m_List.GetCount() <= m_MaxCount)
                return;
            // From the tail towards the head: an entry in use is passed over, so
            // one held entry does not let the cache grow without bound.
            for (QanZListElement* e = m_List.m_Top.m_Prev; e != &m_List.m_Top; e = e->m_Prev) {
                auto* element = static_cast<QanZCacheManElementBase*>(e);
                if (TryHold(element) == Hold::kFree) {
                    Unhold(element);
                    if (Discard(element))
                        removed = element;
                    any = true;
                    break;
                }
            }
        }
        if (!any)
            return;
        delete removed;
    }
}

void QanZCacheManBase::TrimWaiting()
{
    for (;;) {
        Trim();
        QanZCacheManElementBase* pinned = nullptr;
        {
            QanZSemaphoreX::ScopedExLock guard(&m_ListLock, QANZ_HERE);
            if (m_List.GetCount() <= m_MaxCount)
                return;
            // Every entry left is in use: wait for the least recently used one that
            // another thread holds (the thread's own holds cannot be waited for).
            for (QanZListElement* e = m_List.m_Top.m_Prev; e != &m_List.m_Top; e = e->m_Prev) {
                auto* element = static_cast<QanZCacheManElementBase*>(e);
                const Hold hold = TryHold(element);
                if (hold == Hold::kFree) {
                    Unhold(element);
                } else if (hold == Hold::kBusyOther) {
                    Pin(element);
                    pinned = element;
                    break;
                }
            }
        }
        if (!pinned)
            return;
        WaitFor(pinned);
        Unpin(pinned);
    }
}

int16_t QanZCacheManBase::SetMaxCount(int32_t n)
{
    if (n <= 0)
        return kNotFound;
    {
        QanZSemaphoreX::ScopedExLock guard(&m_ListLock, QANZ_HERE);
        m_MaxCount = n;
    }
    TrimWaiting();
    return kFound;
}

void QanZCacheManBase::RemoveAll()
{
    for (;;) {
        QanZCacheManElementBase* removed = nullptr;
        QanZCacheManElementBase* pinned = nullptr;
        {
            QanZSemaphoreX::ScopedExLock guard(&m_ListLock, QANZ_HERE);
            if (m_List.GetCount() == 0)
                return;
            auto* tail = static_cast<QanZCacheManElementBase*>(m_List.m_Top.m_Prev);
            const Hold hold = TryHold(tail);
            if (hold == Hold::kBusyOther) {
                Pin(tail);
                pinned = tail;
            } else {
                // Free, or held by this very thread, which is ending the cache.
                if (hold == Hold::kFree)
                    Unhold(tail);
                if (Discard(tail))
                    removed = tail;
            }
        }
        if (pinned) {
            WaitFor(pinned);
            Unpin(pinned);
        } else {
            delete removed;
        }
    }
}
