#pragma once
// Small owning-pointer holders.
#include <cstdlib>

class QanZDebug4StDleter {};

// Deletes its object through the object's virtual destructor when it owns it.
template <class T>
class QanZStDeleter : private QanZDebug4StDleter {
public:
    QanZStDeleter() = default;
    explicit QanZStDeleter(T* object) { Reset(object); }
    QanZStDeleter(const QanZStDeleter&) = delete;
    QanZStDeleter& operator=(const QanZStDeleter&) = delete;
    virtual ~QanZStDeleter() { Reset(nullptr); }

    // Deletes what it owns, then takes object; returns whether it now owns one.
    bool Reset(T* object)
    {
        if (m_Owns && m_Ptr)
            delete m_Ptr;
        m_Ptr = object;
        m_Owns = object != nullptr;
        return m_Owns;
    }
    // Gives up ownership without deleting.
    T* Release()
    {
        T* p = m_Ptr;
        m_Ptr = nullptr;
        m_Owns = false;
        return p;
    }
    T* Get() const { return m_Ptr; }
    T* operator->() const { return m_Ptr; }

    T* m_Ptr = nullptr;
    bool m_Owns = false;
};

// Frees a malloc'ed block (no destructor call) when it owns it.
class QanZStBlockDeleter {
public:
    QanZStBlockDeleter() = default;
    QanZStBlockDeleter(void* block, bool owns) : m_Ptr(block), m_Owns(owns) {}
    QanZStBlockDeleter(const QanZStBlockDeleter&) = delete;
    QanZStBlockDeleter& operator=(const QanZStBlockDeleter&) = delete;
    ~QanZStBlockDeleter()
    {
        if (m_Owns && m_Ptr)
            std::free(m_Ptr);
        m_Ptr = nullptr;
        m_Owns = false;
    }

    void* m_Ptr = nullptr;
    bool m_Owns = false;
};
