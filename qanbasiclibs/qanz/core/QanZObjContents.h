#pragma once
// Root of engine objects: a reference count driven by QanZObjContainer, the
// object's own lock, the owned-by-container flag, the booked size and a life state.
#include <cstdint>

#include "qanbasiclibs/qanz/core/QanZSemaphoreX.h"

class QanZObjContents {
public:
    // Life states.
    static constexpr int32_t kLifeNew = 0;
    static constexpr int32_t kLifeCopied = 1;
    static constexpr int32_t kLifeDestroyed = 2;
    static constexpr int32_t kLifeReleasing = -2;

    QanZObjContents() = default;
    // Copies nothing but marks the object as made by copy: identity, lock and
    // ownership belong to each object.
    QanZObjContents(const QanZObjContents&) : m_LifeState(kLifeCopied) {}
    QanZObjContents& operator=(const QanZObjContents&) { return *this; }

    // Asked by the last owning container before it deletes the object: true lets
    // it delete; a class that recycles its objects takes them back and says false.
    virtual bool Release();
    virtual ~QanZObjContents();

    int32_t m_RefCount = 0;
    QanZSemaphoreX m_Lock;
    bool m_Owned = false;
    uint32_t m_BookedSize = 0;
    int32_t m_LifeState = kLifeNew;
};

// Out-of-line teardown used by the destructor, callable from other modules.
void QanZObjContentsDestroy(QanZObjContents* object);
