#include "qanbasiclibs/qanz/math/QanZPtrArrayBase.h"

#include <new>

QanZPtrArrayBase::QanZPtrArrayBase()
{
    m_List.Reset(new (std::nothrow) QanZList);
}

QanZPtrArrayBase::~QanZPtrArrayBase() = default;

int32_t QanZPtrArrayBase::GetCount() const
{
    return m_List.Get() ? m_List->m_Count : 0;
}

QanZListElement* QanZPtrArrayBase::GetAt(int32_t index)
{
    QanZList* list = m_List.Get();
    if (!list)
        return nullptr;
    {
        QanZSemaphoreX::ScopedLock lock(&list->m_ListLock, QANZ_HERE);
        if (list->m_CursorIndex >= 0) {
            if (index >= list->m_Count)
                return nullptr;
            if (index == list->m_CursorIndex + 1) {
                list->m_CursorElement = list->m_CursorElement->m_Next;
                list->m_CursorIndex = index;
                return list->m_CursorElement;
            }
            if (index == list->m_CursorIndex)
                return list->m_CursorElement;
        }
    }
    return list->GetElement(index);
}

void QanZPtrArrayBase::LinkAfter(QanZList* list, QanZListElement* prev, QanZListElement* element)
{
    element->m_List = list;
    element->m_Prev = prev;
    element->m_Next = prev->m_Next;
    prev->m_Next->m_Prev = element;
    prev->m_Next = element;
    ++list->m_Count;
}

int16_t QanZPtrArrayBase::AddTailElement(QanZListElement* element)
{
    QanZList* list = m_List.Get();
    if (!list || !element)
        return -1;
    LinkAfter(list, list->m_Top.m_Prev, element);
    return 0;
}

int16_t QanZPtrArrayBase::InsertElementAt(QanZListElement* element, int32_t index)
{
    QanZList* list = m_List.Get();
    if (!list || !element || index < 0)
        return -1;
    QanZListElement* prev = index == 0 ? &list->m_Top : GetAt(index - 1);
    if (!prev)
        return -1;
    LinkAfter(list, prev, element);
    if (list->m_CursorIndex >= index)
        ++list->m_CursorIndex;
    return 0;
}

QanZListElement* QanZPtrArrayBase::RemoveElementAt(int32_t index)
{
    QanZList* list = m_List.Get();
    if (!list)
        return nullptr;
    QanZListElement* element = GetAt(index);
    if (!element)
        return nullptr;
    element->m_List = nullptr;
    if (index == list->m_CursorIndex) {
        // The cursor steps back to the predecessor, the sentinel for index 0.
        list->m_CursorIndex = index - 1;
        list->m_CursorElement = element->m_Prev;
    } else if (index < list->m_CursorIndex) {
        --list->m_CursorIndex;
    }
    element->m_Prev->m_Next = element->m_Next;
    element->m_Next->m_Prev = element->m_Prev;
    element->m_Next = element;
    element->m_Prev = element;
    --list->m_Count;
    return element;
}

void QanZPtrArrayBase::RemoveAll()
{
    const int32_t n = GetCount();
    for (int32_t i = 0; i < n; ++i)
        RemoveAt(0);
}
