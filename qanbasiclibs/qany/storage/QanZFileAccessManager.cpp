#include "qanbasiclibs/qany/storage/QanZFileAccessManager.h"

#include <new>
#include <vector>

#include "platform/Thread.h"

QanZFileAccessElm::QanZFileAccessElm(const QanZString& title, uint32_t threadId, QanZFileAccessObj* object)
    : m_Title(title), m_ThreadId(threadId != 0 ? threadId : platform::currentThreadId()), m_AccessObj(object)
{
}

QanZFileAccessElm::~QanZFileAccessElm()
{
    DetachAccessObj();
}

void QanZFileAccessElm::DetachAccessObj()
{
    QanZSemaphoreX::ScopedExLock lock(&m_ElmLock, QANZ_HERE);
    m_AccessObj = nullptr;
}

bool QanZFileAccessElm::AskRelease()
{
    // The element lock keeps the object from going while it is asked: its
    // owner detaches it under the same lock before it is destroyed.
    QanZSemaphoreX::ScopedExLock lock(&m_ElmLock, QANZ_HERE);
    return m_AccessObj ? m_AccessObj->ReleaseAccess() : false;
}

bool QanZFileAccessReleaseChecker::IsReleaseRequired()
{
    return false;
}

QanZFileAccessManager::QanZFileAccessManager() = default;

QanZFileAccessManager::~QanZFileAccessManager()
{
    while (QanZListElement* e = m_Entries.RemoveTop())
        delete static_cast<Entry*>(e);
    if (m_IdleHeld)
        m_IdleLock.Release();
}

void QanZFileAccessManager::Add(const ElmHolder& element)
{
    auto* entry = new (std::nothrow) Entry;
    if (!entry)
        return;
    entry->m_Elm = element;
    QanZSemaphoreX::ScopedExLock lock(&m_ManagerLock, QANZ_HERE);
    if (!m_IdleHeld) {
        m_IdleLock.Lock(QANZ_HERE);
        m_IdleHeld = true;
    }
    m_Entries.InsBottom(entry);
}

bool QanZFileAccessManager::Register(const ElmHolder& element)
{
    {
        QanZSemaphoreX::ScopedExLock lock(&m_ManagerLock, QANZ_HERE);
        if (m_Closed)
            return false;
    }
    Add(element);
    return true;
}

void QanZFileAccessManager::Remove(const ElmHolder& element)
{
    QanZFileAccessElm* target = element.Get();
    if (!target)
        return;
    {
        QanZSemaphoreX::ScopedExLock lock(&m_ManagerLock, QANZ_HERE);
        for (QanZListElement* e = m_Entries.m_Top.m_Next; e != &m_Entries.m_Top; e = e->m_Next) {
            auto* entry = static_cast<Entry*>(e);
            if (entry->m_Elm.Get() == target) {
                m_Entries.Remove(entry);
                delete entry;
                break;
            }
        }
        if (m_Entries.GetCount() == 0 && m_IdleHeld) {
            m_IdleHeld = false;
            m_IdleLock.Release();
        }
    }
    target->DetachAccessObj();
}

void QanZFileAccessManager::SetClosed(bool closed)
{
    QanZSemaphoreX::ScopedExLock lock(&m_ManagerLock, QANZ_HERE);
    m_Closed = closed;
}

int32_t QanZFileAccessManager::GetCount()
{
    QanZSemaphoreX::ScopedExLock lock(&m_ManagerLock, QANZ_HERE);
    return m_Entries.GetCount();
}

bool QanZFileAccessManager::IsReleaseRequired()
{
    return m_Checker && m_Checker->IsReleaseRequired();
}

int32_t QanZFileAccessManager::ReleaseAll()
{
    // The storages are asked without the manager's lock: a storage asked to
    // release withdraws its element, which takes that lock.
    std::vector<ElmHolder> elements;
    {
        QanZSemaphoreX::ScopedExLock lock(&m_ManagerLock, QANZ_HERE);
        elements.reserve(static_cast<size_t>(m_Entries.GetCount()));
        for (QanZListElement* e = m_Entries.m_Top.m_Next; e != &m_Entries.m_Top; e = e->m_Next)
            elements.emplace_back(static_cast<Entry*>(e)->m_Elm);
    }
    int32_t released = 0;
    for (ElmHolder& element : elements)
        if (element->AskRelease())
            ++released;
    return released;
}
