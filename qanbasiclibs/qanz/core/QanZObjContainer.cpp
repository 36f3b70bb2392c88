#include "qanbasiclibs/qanz/core/QanZObjContainer.h"

#include "platform/Thread.h"
#include "qanbasiclibs/qanz/core/QanZInterlockedCounter.h"

void QanZObjContainerBase::AttachStep(QanZObjContents* object, unsigned size, bool keepLocked)
{
    if (!object)
        return;
    object->m_Lock.ExLock(0, nullptr);
    if (object->m_RefCount <= 0 && size != 0) {
        object->m_BookedSize = size;
        QanZObjMemoryCounter().Add(size);
    }
    ++object->m_RefCount;
    object->m_Owned = true;
    if (!keepLocked)
        object->m_Lock.ExUnlock();
}

void QanZObjContainerBase::ReleaseStep(QanZObjContents* object, bool objectLocked)
{
    if (!object)
        return;
    if (!objectLocked)
        object->m_Lock.ExLock(0, nullptr);
    const int32_t before = object->m_RefCount;
    if (before > 0)
        object->m_RefCount = before - 1;
    if (before == 1 && object->m_Owned) {
        const uint32_t booked = object->m_BookedSize;
        object->m_Lock.ExUnlock();
        if (object->Release()) {
            object->m_LifeState = QanZObjContents::kLifeReleasing;
            delete object;
        }
        QanZObjMemoryCounter().Sub(booked);
        return;
    }
    object->m_Lock.ExUnlock();
}

void QanZObjContainerBase::SetObj(QanZObjContents* object, unsigned size)
{
    QanZSemaphoreX::ScopedExLock guard(&m_Lock, QANZ_HERE);
    AttachStep(object, size);
    QanZObjContents* previous = m_Obj;
    m_Obj = object;
    ReleaseStep(previous, false);
}

void QanZObjContainerBase::AssignFrom(const QanZObjContainerBase& other)
{
    auto& src = const_cast<QanZObjContainerBase&>(other);
    QanZSemaphoreX::ScopedLockPair guard(&m_Lock, &src.m_Lock, QANZ_HERE);
    QanZObjContents* object = src.m_Obj;
    AttachStep(object, 0);
    QanZObjContents* previous = m_Obj;
    m_Obj = object;
    ReleaseStep(previous, false);
}

QanZObjContents* QanZObjContainerBase::DetachObj(bool* owned)
{
    QanZSemaphoreX::ScopedExLock guard(&m_Lock, QANZ_HERE);
    QanZObjContents* object = m_Obj;
    m_Obj = nullptr;
    if (!object)
        return nullptr;
    QanZObjContents* result = nullptr;
    object->m_Lock.ExLock(0, nullptr);
    const int32_t before = object->m_RefCount;
    if (before > 0)
        object->m_RefCount = before - 1;
    if (before == 1 && object->m_Owned) {
        // The caller becomes the sole owner; flag and booked size stay as they were.
        QanZObjMemoryCounter().Sub(object->m_BookedSize);
        if (owned)
            *owned = true;
        result = object;
    } else if (before > 1 && owned) {
        *owned = false;
        result = object;
    }
    object->m_Lock.ExUnlock();
    return result;
}

QanZObjContainerLock QanZObjContainerBase::LockWith(QanZObjContainerBase& other, QanZObjContainerLock& otherHandle,
                                                    bool noWait)
{
    QanZObjContainerLock handle;
    for (;;) {
        if (handle.Set(this, true, true, true) == 0) {
            if (&other == this)
                return handle;
            // The other holder's object is read under the other holder's lock,
            // since another thread may be replacing it; a shared object is
            // locked once.
            if (otherHandle.Set(&other, true, true, false) == 0) {
                QanZObjContents* object = otherHandle.m_Object;
                if (object == handle.m_Object)
                    return handle;
                if (object->m_Lock.TryExLock(0, nullptr)) {
                    otherHandle.m_ObjectLocked = true;
                    return handle;
                }
                otherHandle.Set(nullptr, false, true, true);
            }
            handle.Set(nullptr, false, true, true);
        } else if (IsEmpty()) {
            return handle;
        }
        if (noWait)
            return handle;
        platform::sleepMs(1);
    }
}

bool QanZObjContainerBase::IsEmpty()
{
    QanZSemaphoreX::ScopedExLock guard(&m_Lock, QANZ_HERE);
    return m_Obj == nullptr;
}

int16_t QanZObjContainerLock::Set(QanZObjContainerBase* container, bool tryOnly, bool lockContainer, bool lockObject)
{
    if (container == m_Container && container)
        return 0;
    QanZObjContents* object = nullptr;
    bool containerLocked = false;
    bool objectLocked = false;
    if (container) {
        if (!tryOnly) {
            if (lockContainer) {
                container->m_Lock.ExLock(0, nullptr);
                containerLocked = true;
            }
            object = container->m_Obj;
            if (lockObject && object) {
                object->m_Lock.ExLock(0, nullptr);
                objectLocked = true;
            }
        } else {
            if (lockContainer) {
                if (!container->m_Lock.TryExLock(0, nullptr))
                    return -1;
                containerLocked = true;
            }
            object = container->m_Obj;
            bool ok = object != nullptr;
            if (ok && lockObject) {
                ok = object->m_Lock.TryExLock(0, nullptr);
                objectLocked = ok;
            }
            if (!ok) {
                if (containerLocked)
                    container->m_Lock.ExUnlock();
                return -1;
            }
        }
    }
    // New locks are taken before the old ones go.
    if (m_Container) {
        if (m_ObjectLocked && m_Object)
            m_Object->m_Lock.ExUnlock();
        if (m_ContainerLocked)
            m_Container->m_Lock.ExUnlock();
    }
    m_Container = container;
    m_Object = object;
    m_ContainerLocked = containerLocked;
    m_ObjectLocked = objectLocked;
    return 0;
}

int16_t QanZObjContainerAttach(QanZObjContainerLock& handle, QanZObjContents* object, unsigned size)
{
    QanZObjContainerBase* container = handle.GetContainer();
    if (!container)
        return object ? -1 : 0;
    QanZObjContainerBase::AttachStep(object, size, true);
    QanZObjContents* previous = container->m_Obj;
    container->m_Obj = object;
    QanZObjContainerBase::ReleaseStep(previous, handle.IsObjectLocked() && previous == handle.GetObj());
    // The handle's object lock now belongs to the new object.
    handle.m_Object = object;
    handle.m_ObjectLocked = object != nullptr;
    return 0;
}
