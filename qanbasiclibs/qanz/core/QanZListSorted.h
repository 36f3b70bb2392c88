#pragma once
// An intrusive list kept in ascending order of a key that every element carries.
// L is the list class (QanZList or a class derived from it), E the element class
// and K the key type, ordered by operator<. E offers its key as GetKey() or, when
// it has no such member, as the public field m_Key.
//
// Insert holds the list lock only while it reads elements by index; callers that
// insert from several threads serialise on a lock of their own.
#include <cstdint>

#include "qanbasiclibs/qanz/core/QanZList.h"
#include "qanbasiclibs/qanz/core/QanZObjContents.h"

template <class L, class E, class K>
class QanZListSorted : public QanZObjContents, public L {
public:
    QanZListSorted() = default;
    ~QanZListSorted() override = default;

    static decltype(auto) KeyOf(const E* element)
    {
        if constexpr (requires { element->GetKey(); })
            return (element->GetKey());
        else
            return (element->m_Key);
    }

    // Lower bound among the first count elements: the index of the first element
    // whose key is not less than key; count when every key is less; 0 when count
    // is below 1.
    int32_t FindInsertPos(int32_t count, const K& key)
    {
        if (count < 1)
            return 0;
        const E* first = At(0);
        if (!first || !(KeyOf(first) < key))
            return 0;
        const E* last = At(count - 1);
        if (last && KeyOf(last) < key)
            return count;
        int32_t lo = 1;
        int32_t hi = count - 1;
        while (lo < hi) {
            const int32_t mid = lo + (hi - lo) / 2;
            const E* element = At(mid);
            if (element && KeyOf(element) < key)
                lo = mid + 1;
            else
                hi = mid;
        }
        return lo;
    }

    // The index of the element whose key equals key, or -1.
    int32_t Find(const K& key)
    {
        const int32_t pos = FindInsertPos(this->m_Count, key);
        const E* element = pos < this->m_Count ? At(pos) : nullptr;
        return element && !(key < KeyOf(element)) && !(KeyOf(element) < key) ? pos : -1;
    }

    // Links an element that is in no list before every element with a key not
    // less than its own; 0, or kErrListPosition when the element before that
    // position cannot be obtained (the element is then not linked).
    int16_t Insert(E* element)
    {
        const int32_t pos = FindInsertPos(this->m_Count, KeyOf(element));
        element->m_List = this;
        QanZListElement* prev = &this->m_Top;
        if (pos > 0) {
            prev = L::GetAt(pos - 1);
            if (!prev)
                return kErrListPosition;
        }
        QanZListElement* next = prev->m_Next;
        next->m_Prev = element;
        element->m_Next = next;
        prev->m_Next = element;
        element->m_Prev = prev;
        ++this->m_Count;
        if (this->m_CursorIndex >= pos)
            ++this->m_CursorIndex;
        return 0;
    }

private:
    const E* At(int32_t index) { return static_cast<const E*>(L::GetAt(index)); }
};
