#pragma once
// The engine's cache: shared objects of type T under 64-bit keys, most recently
// used first, trimmed to a maximum count. An entry whose object another thread
// holds locked (through a QanZObjContainerLock) is in use: it is never removed or
// replaced; trimming passes over it to the next least recently used entry, and
// the operations that must remove it wait, blocked on the object's lock, until
// its holder lets go.
//
// Lock order: the creation lock, then the list lock; an entry's container and
// object locks are only tried while the list lock is held, and every wait (for a
// held entry, or for the object's lock that sharing it takes) happens with the
// list lock released. GetOrCreate waits (unless noWait) with its creation lock
// held: a thread that holds an entry it created must not wait in GetOrCreate for
// an entry another creator holds.
#include <cstdint>
#include <new>

#include "qanbasiclibs/qanz/core/QanZCacheManKey.h"
#include "qanbasiclibs/qanz/core/QanZInterlockedCounter.h"
#include "qanbasiclibs/qanz/core/QanZList.h"
#include "qanbasiclibs/qanz/core/QanZObjContainer.h"
#include "qanbasiclibs/qanz/core/QanZObjContents.h"
#include "qanbasiclibs/qanz/core/QanZSemaphoreX.h"
#include "qanbasiclibs/qanz/core/QanZTime.h"

// Untyped part of an entry.
class QanZCacheManElementBase : public QanZListElement {
public:
    ~QanZCacheManElementBase() override = default;
    virtual QanZObjContainerBase& GetContainer() = 0;

    QanZCacheManKey m_Key;
    // Tick count of the insertion or last touch; -1 while built or destroyed.
    int64_t m_Stamp = -1;
    // Threads that work on the entry outside the list lock (sharing or waiting for
    // its object); a removed entry is destroyed by the last of them. Both under
    // the list lock.
    int32_t m_Pins = 0;
    bool m_Removed = false;
};

template <class T>
class QanZCacheManElement : public QanZCacheManElementBase {
public:
    ~QanZCacheManElement() override { m_Stamp = -1; }
    QanZObjContainerBase& GetContainer() override { return m_Obj; }

    QanZObjContainer<T> m_Obj;
};

// The list, the locks and every operation that does not depend on T.
class QanZCacheManBase : public QanZObjContents {
public:
    // Result codes.
    static constexpr int16_t kFound = 0;
    static constexpr int16_t kNotFound = -1;
    static constexpr int16_t kInUse = 1;
    static constexpr int16_t kCreated = 2;

    QanZCacheManBase() = default;
    QanZCacheManBase(const QanZCacheManBase&) = delete;
    QanZCacheManBase& operator=(const QanZCacheManBase&) = delete;
    // Derived caches empty themselves (RemoveAll) before this runs.
    ~QanZCacheManBase() override = default;

    // -1 for n <= 0; otherwise stores n and removes least recently used entries
    // until at most n remain, waiting for entries held by other threads.
    int16_t SetMaxCount(int32_t n);
    int32_t GetMaxCount();
    int32_t GetCount();
    // Removes the tail entry: 0, -1 for an empty cache, 1 when it is in use.
    int16_t DelBottomNoWait();
    // Removes the entry of key: 0, -1 when absent, 1 when it is in use.
    int16_t DelNoWait(const QanZCacheManKey& key);

    int32_t m_MaxCount = 0x7FFFFFFF;
    QanZList m_List;
    // Guards the list and the maximum count.
    QanZSemaphoreX m_ListLock;
    // Taken only by GetOrCreate, so that two threads do not create one entry.
    QanZSemaphoreX m_CreateLock;
    // The user lock: no operation here takes it; a user holds it around a
    // look-up-or-register sequence so that one thread builds a given result.
    QanZSemaphoreX m_SpareLock;
    // Users count in it (hits of a global image cache); no operation here does.
    QanZInterlockedCounter m_Counter;

protected:
    enum class Hold { kFree, kBusyOther, kBusySelf };

    // The entry's container and object, tried without waiting (list lock held).
    // On kFree both stay locked by the caller until Unhold. An entry that this
    // thread itself holds counts as busy: removing it would pull it from under the
    // thread's own handle.
    static Hold TryHold(QanZCacheManElementBase* element);
    static void Unhold(QanZCacheManElementBase* element);

    // First entry of key, moved to the head when touch is set (list lock held).
    QanZCacheManElementBase* FindElement(const QanZCacheManKey& key, bool touch, int32_t* index);
    // Inserts element at the head, stamped (list lock held).
    void InsertHead(QanZCacheManElementBase* element);
    // Unlinks element (list lock held); true when the caller destroys it after
    // releasing the list lock, false when a pinning thread will.
    bool Discard(QanZCacheManElementBase* element);
    // Keeps element alive outside the list lock (list lock held).
    static void Pin(QanZCacheManElementBase* element) { ++element->m_Pins; }
    // Ends a pin; destroys the element when it was removed meanwhile.
    void Unpin(QanZCacheManElementBase* element);
    // Blocks until no other thread holds the pinned element's object.
    static void WaitFor(QanZCacheManElementBase* element);
    // Removes the entry of key if no one holds it. On kInUse by another thread and
    // with pinned given, the entry is pinned for the caller to wait for.
    int16_t DelNoWaitInternal(const QanZCacheManKey& key, QanZCacheManElementBase** pinned, bool* heldBySelf);
    // Removes least recently used entries that are not in use while the count
    // exceeds max; stops when every entry left is in use.
    void Trim();
    // Trim that waits for entries held by other threads until the count is at most
    // max.
    void TrimWaiting();
    // Empties the cache, waiting for entries held by other threads.
    void RemoveAll();
};

template <class T>
class QanZCacheMan : public QanZCacheManBase {
public:
    using Element = QanZCacheManElement<T>;

    QanZCacheMan() = default;
    ~QanZCacheMan() override { RemoveAll(); }

    // Looks key up. With container and/or handle out, a found entry that can be
    // locked at once is handed out (container shares the object, handle holds it
    // locked); one held by another thread is waited for unless noWait is set (then
    // 0 with empty outputs). -1 when absent.
    virtual int16_t Get(const QanZCacheManKey& key, QanZObjContainer<T>* container, QanZObjContainerLock* handle,
                        bool noWait, bool touch, int32_t* index);
    // Entry whose object the handle holds: 0 and its key, or -1.
    virtual int16_t FindObject(const QanZObjContainerLock& handle, int32_t* index, QanZCacheManKey* key, bool touch);
    // Entry at index: -1 outside 0..count-1.
    virtual int16_t GetAt(int32_t index, QanZObjContainer<T>* container, QanZCacheManKey* key, int64_t* stamp);
    // 0 and a shared container, or -1.
    virtual int16_t Find(const QanZCacheManKey& key, QanZObjContainer<T>* container, bool touch, int32_t* index);
    // Gives the entry of oldKey (not touched) the new key: 0 or -1.
    virtual int16_t ChangeKey(const QanZCacheManKey& oldKey, const QanZCacheManKey& newKey);
    // Inserts container under key at the head, after the old entry of the key is
    // gone (waited for while another thread holds it): 0 or -1.
    virtual int16_t Set(const QanZCacheManKey& key, QanZObjContainer<T> container);

    // The body of Get: one attempt. pinned (may be null) receives an entry that
    // was found but held by another thread, pinned for the caller to wait for.
    int16_t FindLocked(const QanZCacheManKey& key, QanZObjContainer<T>* container, QanZObjContainerLock* handle,
                       bool noWait, bool touch, int32_t* index, QanZCacheManElementBase** pinned);
    // Get, or on a miss a new default T under key, handed out locked: 0 found,
    // 2 created, or the failure code.
    int16_t GetOrCreate(const QanZCacheManKey& key, QanZObjContainer<T>* container, QanZObjContainerLock* handle,
                        bool noWait, bool touch);
};

template <class T>
int16_t QanZCacheMan<T>::FindLocked(const QanZCacheManKey& key, QanZObjContainer<T>* container,
                                    QanZObjContainerLock* handle, bool noWait, bool touch, int32_t* index,
                                    QanZCacheManElementBase** pinned)
{
    int16_t result = kNotFound;
    {
        QanZSemaphoreX::ScopedExLock guard(&m_ListLock, QANZ_HERE);
        auto* element = static_cast<Element*>(FindElement(key, touch, index));
        if (element) {
            result = kFound;
            bool handedOut = false;
            if (container) {
                // A thread's own hold does not keep it from its entry. Sharing
                // happens while the object is held, so it never waits here.
                QanZObjContainerLock probe;
                if (probe.Set(&element->m_Obj, true, true, true) == 0) {
                    container->AssignFrom(element->m_Obj);
                    probe.Set(nullptr, false, true, true);
                    handedOut = true;
                    if (handle && handle->Set(container, true, true, true) != 0) {
                        // Locked by someone in between: hand out nothing rather
                        // than an object that may be changing.
                        container->Set(nullptr, 0);
                        handedOut = false;
                    }
                }
            } else if (handle) {
                handedOut = handle->Set(&element->m_Obj, true, true, true) == 0;
            }
            if (!handedOut && !noWait && pinned) {
                Pin(element);
                *pinned = element;
            }
        }
    }
    Trim();
    return result;
}

template <class T>
int16_t QanZCacheMan<T>::Get(const QanZCacheManKey& key, QanZObjContainer<T>* container, QanZObjContainerLock* handle,
                             bool noWait, bool touch, int32_t* index)
{
    // Without outputs there is nothing to wait for: the lookup's result at once.
    const bool wait = !noWait && (container || handle);
    for (;;) {
        QanZCacheManElementBase* pinned = nullptr;
        const int16_t result = FindLocked(key, container, handle, noWait, touch, index, wait ? &pinned : nullptr);
        if (!pinned)
            return result;
        WaitFor(pinned);
        Unpin(pinned);
    }
}

template <class T>
int16_t QanZCacheMan<T>::FindObject(const QanZObjContainerLock& handle, int32_t* index, QanZCacheManKey* key,
                                    bool touch)
{
    int16_t result = kNotFound;
    {
        QanZSemaphoreX::ScopedExLock guard(&m_ListLock, QANZ_HERE);
        const QanZObjContents* object = handle.GetObj();
        int32_t i = 0;
        for (QanZListElement* e = m_List.m_Top.m_Next; object && e != &m_List.m_Top; e = e->m_Next, ++i) {
            auto* element = static_cast<Element*>(e);
            if (element->m_Obj.GetObj() != object)
                continue;
            if (touch) {
                element->m_Stamp = static_cast<int64_t>(QanZGetTickCount());
                if (i != 0) {
                    m_List.Remove(element);
                    m_List.InsTop(element);
                    i = 0;
                }
            }
            if (key)
                key->Assign(element->m_Key);
            if (index)
                *index = i;
            result = kFound;
            break;
        }
    }
    Trim();
    return result;
}

template <class T>
int16_t QanZCacheMan<T>::GetAt(int32_t index, QanZObjContainer<T>* container, QanZCacheManKey* key, int64_t* stamp)
{
    Element* element = nullptr;
    {
        QanZSemaphoreX::ScopedExLock guard(&m_ListLock, QANZ_HERE);
        if (index < 0 || index >= m_List.GetCount())
            return kNotFound;
        element = static_cast<Element*>(m_List.GetAt(index));
        if (!element)
            return kNotFound;
        if (key)
            key->Assign(element->m_Key);
        if (stamp)
            *stamp = element->m_Stamp;
        if (!container)
            return kFound;
        Pin(element);
    }
    // Sharing takes the object's lock: never under the list lock.
    container->AssignFrom(element->m_Obj);
    Unpin(element);
    return kFound;
}

template <class T>
int16_t QanZCacheMan<T>::Find(const QanZCacheManKey& key, QanZObjContainer<T>* container, bool touch, int32_t* index)
{
    Element* element = nullptr;
    {
        QanZSemaphoreX::ScopedExLock guard(&m_ListLock, QANZ_HERE);
        element = static_cast<Element*>(FindElement(key, touch, index));
        if (element && container)
            Pin(element);
    }
    if (element && container) {
        container->AssignFrom(element->m_Obj);
        Unpin(element);
    }
    Trim();
    return element ? kFound : kNotFound;
}

template <class T>
int16_t QanZCacheMan<T>::ChangeKey(const QanZCacheManKey& oldKey, const QanZCacheManKey& newKey)
{
    QanZSemaphoreX::ScopedExLock guard(&m_ListLock, QANZ_HERE);
    QanZCacheManElementBase* element = FindElement(oldKey, false, nullptr);
    if (!element)
        return kNotFound;
    element->m_Key.Assign(newKey);
    return kFound;
}

template <class T>
int16_t QanZCacheMan<T>::Set(const QanZCacheManKey& key, QanZObjContainer<T> container)
{
    for (;;) {
        QanZCacheManElementBase* pinned = nullptr;
        bool heldBySelf = false;
        if (DelNoWaitInternal(key, &pinned, &heldBySelf) != kInUse)
            break;
        // This thread's own hold cannot be waited for: the old entry stays behind
        // the new one, where lookups do not reach it, until trimming takes it.
        if (!pinned)
            break;
        WaitFor(pinned);
        Unpin(pinned);
    }
    auto* element = new (std::nothrow) Element;
    if (!element)
        return kNotFound;
    element->m_Key.Assign(key);
    // Sharing takes the object's lock: done before the list lock is taken.
    element->m_Obj.AssignFrom(container);
    {
        QanZSemaphoreX::ScopedExLock guard(&m_ListLock, QANZ_HERE);
        InsertHead(element);
    }
    Trim();
    return kFound;
}

template <class T>
int16_t QanZCacheMan<T>::GetOrCreate(const QanZCacheManKey& key, QanZObjContainer<T>* container,
                                     QanZObjContainerLock* handle, bool noWait, bool touch)
{
    QanZSemaphoreX::ScopedExLock create(&m_CreateLock, QANZ_HERE);
    QanZObjContainer<T> local;
    if (!container)
        container = &local;
    const int16_t found = Get(key, container, handle, noWait, touch, nullptr);
    if (found == kFound)
        return found;
    T* object = new (std::nothrow) T;
    if (!object)
        return found;
    container->Set(object, sizeof(T));
    // Locked before it is published, so no other thread sees it unfilled.
    QanZObjContainerLock hold(container, false);
    const int16_t set = Set(key, *container);
    if (set != kFound) {
        hold.Set(nullptr, false, true, true);
        container->Set(nullptr, 0);
        return set;
    }
    if (handle)
        *handle = std::move(hold);
    return kCreated;
}
