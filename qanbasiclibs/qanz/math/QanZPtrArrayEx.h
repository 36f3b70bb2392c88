#pragma once
// Typed pointer array over QanZPtrArrayBase: each list element carries one payload
// pointer, which the array does not own. Derived arrays learn of additions and
// removals through two hooks; the sort settings order the payloads through a
// compare function.
#include <cstdint>
#include <new>

#include "qanbasiclibs/qanz/math/QanZPtrArrayBase.h"

class QanZProgress;

template <class T>
class QanZPtrArrayEx : public QanZPtrArrayBase {
public:
    // Order of two payloads (> 0: a after b), with the user data and the element of a.
    using CompareFunc = int32_t (*)(T* a, T* b, void* userData, QanZListElement* element);

    struct Element : QanZListElement {
        T* m_pData = nullptr;
    };

    QanZPtrArrayEx() = default;
    // Removes every element; the payloads stay with their owners.
    ~QanZPtrArrayEx() override { RemoveAll(); }

    // Compares the payloads of two element pointers of a sort block; without a
    // compare function all are equal.
    int32_t Compare(const void* a, const void* b) override
    {
        if (!m_pCompare)
            return 0;
        Element* ea = *static_cast<Element* const*>(a);
        Element* eb = *static_cast<Element* const*>(b);
        const int32_t order = m_pCompare(ea->m_pData, eb->m_pData, m_pUserData, ea);
        return m_bDescending ? -order : order;
    }
    // Unlinks the element at index, tells the removal hook and deletes the element,
    // not the payload; nothing outside the range.
    void RemoveAt(int32_t index) override
    {
        Element* element = static_cast<Element*>(RemoveElementAt(index));
        if (!element)
            return;
        OnRemove(element->m_pData);
        delete element;
    }
    virtual void OnAdd(T*) {}
    virtual void OnRemove(T*) {}

    // Appends the payload: its index, or -1 when the element cannot be allocated.
    int32_t Add(T* data)
    {
        OnAdd(data);
        Element* element = new (std::nothrow) Element;
        if (!element)
            return -1;
        element->m_pData = data;
        if (AddTailElement(element) != 0) {
            delete element;
            return -1;
        }
        return GetCount() - 1;
    }
    // The payload at index, null out of range.
    T* GetPtrAt(int32_t index)
    {
        Element* element = static_cast<Element*>(QanZPtrArrayBase::GetAt(index));
        return element ? element->m_pData : nullptr;
    }

    CompareFunc m_pCompare = nullptr;
    void* m_pCompare2 = nullptr;
    void* m_pUserData = nullptr;
    bool m_bDescending = false;
    QanZProgress* m_pProgress = nullptr;
};
