#pragma once
// Shared ownership of engine objects. A container holds one reference; the last
// owning release asks the object whether it may go, deletes it and unbooks its
// size. QanZObjContainerLock keeps a container and its object locked while it lives.
//
// Lock order: a container's lock before its object's; two containers are locked
// together only by try-and-back-off (ScopedLockPair, GetLockedObjWith).
#include <cstdint>

#include "qanbasiclibs/qanz/core/QanZObjContents.h"

class QanZObjContainerLock;
int16_t QanZObjContainerAttach(QanZObjContainerLock& handle, QanZObjContents* object, unsigned size);

// The untyped part of every QanZObjContainer<T>.
class QanZObjContainerBase {
public:
    QanZObjContainerBase() = default;
    QanZObjContainerBase(const QanZObjContainerBase&) = delete;
    QanZObjContainerBase& operator=(const QanZObjContainerBase&) = delete;
    ~QanZObjContainerBase() { SetObj(nullptr, 0); }

    QanZObjContents* GetObj() const { return m_Obj; }

    // Attaches object (may be null), booking size bytes when it is first owned,
    // and releases the previous one.
    void SetObj(QanZObjContents* object, unsigned size);
    // Shares other's object; assigning to itself keeps the count.
    void AssignFrom(const QanZObjContainerBase& other);
    // Takes the object out without deleting it (see the .cpp for the rules).
    QanZObjContents* DetachObj(bool* owned);
    // Locks this container and its object and, in otherHandle, the other container
    // and its object, never waiting for one while holding the other. An empty
    // container fails at once.
    QanZObjContainerLock LockWith(QanZObjContainerBase& other, QanZObjContainerLock& otherHandle, bool noWait);
    // Whether the container holds no object, read under its lock.
    bool IsEmpty();

    // Attach step on a locked container; keepLocked leaves one level of the
    // object's lock held for the caller.
    static void AttachStep(QanZObjContents* object, unsigned size, bool keepLocked = false);
    // Drops one reference of object; deletes it when that was the last owning one.
    // objectLocked: the caller holds one level of the object's lock, which this
    // call gives back.
    static void ReleaseStep(QanZObjContents* object, bool objectLocked);

    QanZSemaphoreX m_Lock;
    QanZObjContents* m_Obj = nullptr;
};

// A container and its object kept locked; moved, never shared.
class QanZObjContainerLock {
public:
    QanZObjContainerLock() = default;
    QanZObjContainerLock(QanZObjContainerBase* container, bool tryOnly, bool lockContainer, bool lockObject)
    {
        Set(container, tryOnly, lockContainer, lockObject);
    }
    QanZObjContainerLock(QanZObjContainerBase* container, bool tryOnly) { Set(container, tryOnly, true, true); }
    QanZObjContainerLock(QanZObjContainerLock&& other) noexcept { MoveFrom(other); }
    QanZObjContainerLock& operator=(QanZObjContainerLock&& other) noexcept
    {
        if (this != &other) {
            Set(nullptr, false, true, true);
            MoveFrom(other);
        }
        return *this;
    }
    QanZObjContainerLock(const QanZObjContainerLock&) = delete;
    QanZObjContainerLock& operator=(const QanZObjContainerLock&) = delete;
    ~QanZObjContainerLock() { Set(nullptr, false, true, true); }

    // 0 on success, -1 when a try failed (the handle is then unchanged).
    int16_t Set(QanZObjContainerBase* container, bool tryOnly, bool lockContainer, bool lockObject);

    QanZObjContainerBase* GetContainer() const { return m_Container; }
    QanZObjContents* GetObj() const { return m_Object; }
    template <class T>
    T* Get() const
    {
        return static_cast<T*>(m_Object);
    }
    bool IsContainerLocked() const { return m_ContainerLocked; }
    bool IsObjectLocked() const { return m_ObjectLocked; }

private:
    friend class QanZObjContainerBase;
    friend int16_t QanZObjContainerAttach(QanZObjContainerLock&, QanZObjContents*, unsigned);
    template <class T>
    friend class QanZObjContainer;

    void MoveFrom(QanZObjContainerLock& other)
    {
        m_Container = other.m_Container;
        m_Object = other.m_Object;
        m_ContainerLocked = other.m_ContainerLocked;
        m_ObjectLocked = other.m_ObjectLocked;
        other.m_Container = nullptr;
        other.m_Object = nullptr;
        other.m_ContainerLocked = false;
        other.m_ObjectLocked = false;
    }

    QanZObjContainerBase* m_Container = nullptr;
    QanZObjContents* m_Object = nullptr;
    bool m_ContainerLocked = false;
    bool m_ObjectLocked = false;
};

template <class T>
class QanZObjContainer : public QanZObjContainerBase {
public:
    QanZObjContainer() = default;
    QanZObjContainer(const QanZObjContainer& other) : QanZObjContainerBase() { AssignFrom(other); }
    QanZObjContainer& operator=(const QanZObjContainer& other)
    {
        AssignFrom(other);
        return *this;
    }
    ~QanZObjContainer() = default;

    void Set(T* object, unsigned size) { SetObj(object, size); }
    T* Detach(bool* owned) { return static_cast<T*>(DetachObj(owned)); }
    T* Get() const { return static_cast<T*>(m_Obj); }
    T* operator->() const { return Get(); }
    // Whether the held object is not object; read without the lock.
    bool operator!=(const T* object) const { return m_Obj != object; }

    QanZObjContainerLock GetLock(bool tryOnly) { return QanZObjContainerLock(this, tryOnly, true, true); }
    QanZObjContainerLock GetLockedObj(bool tryOnly)
    {
        QanZObjContainerLock handle;
        handle.Set(this, tryOnly, true, true);
        return handle;
    }
    template <class U>
    QanZObjContainerLock GetLockedObjWith(QanZObjContainer<U>& other, QanZObjContainerLock& otherHandle, bool noWait)
    {
        return LockWith(other, otherHandle, noWait);
    }

    // Replaces the object of the container that handle holds locked; the handle's
    // object lock moves to the new object. -1 without a container.
    static int16_t Attach(QanZObjContainerLock& handle, T* object, unsigned size);
};

template <class T>
int16_t QanZObjContainer<T>::Attach(QanZObjContainerLock& handle, T* object, unsigned size)
{
    return QanZObjContainerAttach(handle, object, size);
}
