#pragma once
// Small owning-pointer holders.
#include <cstdlib>
#include <new>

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

// The same holder with value copies: copying or assigning from another holder
// deletes what this one owns and then owns a new copy (T's copy constructor) of
// the other's object, or stays empty when the other holds none.
template <class T>
class QanZStDeleterEx2 : public QanZStDeleter<T> {
public:
    QanZStDeleterEx2() = default;
    explicit QanZStDeleterEx2(T* object) : QanZStDeleter<T>(object) {}
    QanZStDeleterEx2(const QanZStDeleterEx2& other) : QanZStDeleter<T>() { CopyFrom(other); }
    QanZStDeleterEx2& operator=(const QanZStDeleterEx2& other)
    {
        if (this != &other)
            CopyFrom(other);
        return *this;
    }
    ~QanZStDeleterEx2() override = default;

private:
    void CopyFrom(const QanZStDeleterEx2& other)
    {
        this->Reset(nullptr);
        if (other.m_Ptr)
            this->Reset(new (std::nothrow) T(*other.m_Ptr));
    }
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
