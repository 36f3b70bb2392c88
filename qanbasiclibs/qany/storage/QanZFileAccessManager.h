#pragma once
// Limits how many files hold an operating-system handle at once: every open
// releasable storage registers an element with the manager, and the manager
// can ask the storages to give up their handles until their next access.
#include <cstdint>

#include "qanbasiclibs/qanz/core/QanZList.h"
#include "qanbasiclibs/qanz/core/QanZObjContainer.h"
#include "qanbasiclibs/qanz/core/QanZObjContents.h"
#include "qanbasiclibs/qanz/core/QanZSemaphoreX.h"
#include "qanbasiclibs/qanz/core/QanZString.h"

// What a manager asks to let go of its handle.
class QanZFileAccessObj {
public:
    virtual ~QanZFileAccessObj() = default;
    // True when the handle is released now.
    virtual bool ReleaseAccess() = 0;
};

// One registration: a title, the registering thread and the object to ask.
class QanZFileAccessElm : public QanZObjContents {
public:
    // threadId 0 takes the calling thread.
    QanZFileAccessElm(const QanZString& title, uint32_t threadId, QanZFileAccessObj* object);
    ~QanZFileAccessElm() override;

    // Forgets the object, so that a manager no longer reaches it.
    void DetachAccessObj();
    // Asks the object (when still attached) to release its handle.
    bool AskRelease();

    QanZString m_Title;
    uint32_t m_ThreadId;
    QanZFileAccessObj* m_AccessObj;
    QanZSemaphoreX m_ElmLock;
};

// Decides when the registered storages should give up their handles.
class QanZFileAccessReleaseChecker {
public:
    virtual ~QanZFileAccessReleaseChecker() = default;
    // The base never asks.
    virtual bool IsReleaseRequired();
};

class QanZFileAccessManager : public QanZObjContents {
public:
    using ElmHolder = QanZObjContainer<QanZFileAccessElm>;

    QanZFileAccessManager();
    ~QanZFileAccessManager() override;

    // Appends a registration.
    void Add(const ElmHolder& element);
    // Add unless the manager is closed; true when registered.
    bool Register(const ElmHolder& element);
    // Removes the registration of element; the idle lock is released when the
    // list becomes empty, and the element's object is detached afterwards.
    void Remove(const ElmHolder& element);
    // Closes the manager to new registrations.
    void SetClosed(bool closed);
    int32_t GetCount();
    // Asks every registered storage to release its handle; the number released.
    int32_t ReleaseAll();
    bool IsReleaseRequired();

    // The checker consulted at the start of each access; not owned (null: never).
    QanZFileAccessReleaseChecker* m_Checker = nullptr;

private:
    class Entry : public QanZListElement {
    public:
        ElmHolder m_Elm;
    };

    QanZSemaphoreX m_ManagerLock;
    QanZList m_Entries;
    bool m_Closed = false;
    // Held while storages are registered.
    QanZSemaphoreX m_IdleLock;
    bool m_IdleHeld = false;
};
