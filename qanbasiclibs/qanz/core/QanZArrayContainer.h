#pragma once
// A copy-on-write array of N values under shared ownership: copies of the
// container share one reference-counted array, and a holder that is about to
// write calls Detach first, which gives it an array of its own when others
// still hold the one it has. A shared array is never changed.
//
// A container without an array stands for N default values; Detach creates it.
#include <cstdint>
#include <new>

#include "qanbasiclibs/qanz/core/QanZObjContainer.h"

template <class T, int32_t N>
class QanZArrayContainer : public QanZObjContainerBase {
    static_assert(N > 0, "an array holds at least one value");

public:
    class Array : public QanZObjContents {
    public:
        // Value-initialised: values of a type without a constructor start at zero.
        Array() : m_Values{} {}
        // Each value copy-constructed from the value at the same index.
        Array(const Array& other) = default;
        Array& operator=(const Array&) = delete;
        ~Array() override = default;

        T m_Values[N];
    };

    QanZArrayContainer() = default;
    // Shares the other's array.
    QanZArrayContainer(const QanZArrayContainer& other) : QanZObjContainerBase() { AssignFrom(other); }
    QanZArrayContainer& operator=(const QanZArrayContainer& other)
    {
        AssignFrom(other);
        return *this;
    }
    ~QanZArrayContainer() = default;

    Array* Get() const { return static_cast<Array*>(m_Obj); }

    // Makes the array this container's alone: creates it when there is none,
    // copies it when others share it. 0, or -1 when no memory (nothing changed).
    int16_t Detach()
    {
        QanZObjContainerLock handle(this, false);
        Array* array = handle.Get<Array>();
        Array* own = nullptr;
        if (!array)
            own = new (std::nothrow) Array;
        else if (array->m_RefCount > 1)
            own = new (std::nothrow) Array(*array);
        else
            return 0;
        if (!own)
            return -1;
        if (QanZObjContainerAttach(handle, own, sizeof(Array)) != 0) {
            delete own;
            return -1;
        }
        return 0;
    }

    // Value i for reading, null outside 0..N-1 or without an array.
    const T* GetAt(int32_t i) const
    {
        const Array* array = Get();
        return array && i >= 0 && i < N ? &array->m_Values[i] : nullptr;
    }
    // Value i for writing: Detach first; null outside 0..N-1 or when no memory.
    T* GetWritableAt(int32_t i)
    {
        if (i < 0 || i >= N || Detach() != 0)
            return nullptr;
        return &Get()->m_Values[i];
    }
};
