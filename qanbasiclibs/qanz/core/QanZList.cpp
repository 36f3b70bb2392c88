#include "qanbasiclibs/qanz/core/QanZList.h"

#include "qanbasiclibs/qanz/core/QanZSort.h"

int32_t QanZList::CompareElement(QanZListElement*, QanZListElement*)
{
    return 0;
}

QanZList::~QanZList()
{
    if (m_AutoDelete)
        DelAll();
    // Elements its owner left in the list would otherwise keep pointing at the
    // sentinel and owner of freed memory, and a later Remove would write there.
    QanZListElement* element = m_Top.m_Next;
    while (element != &m_Top) {
        QanZListElement* next = element->m_Next;
        element->SelfLink();
        element = next;
    }
    m_Top.SelfLink();
    m_Count = 0;
    m_CursorIndex = -1;
    m_CursorElement = nullptr;
}

void QanZList::LinkAfter(QanZListElement* prev, QanZListElement* element)
{
    QanZListElement* next = prev->m_Next;
    element->m_Prev = prev;
    element->m_Next = next;
    next->m_Prev = element;
    prev->m_Next = element;
    element->m_List = this;
    ++m_Count;
}

void QanZList::Unlink(QanZListElement* element)
{
    element->m_Prev->m_Next = element->m_Next;
    element->m_Next->m_Prev = element->m_Prev;
    element->SelfLink();
    --m_Count;
}

QanZListElement* QanZList::WalkFromEnd(int32_t index) const
{
    const QanZListElement* element = &m_Top;
    if (index < m_Count / 2) {
        for (int32_t i = 0; i <= index; ++i)
            element = element->m_Next;
    } else {
        for (int32_t i = 0; i < m_Count - index; ++i)
            element = element->m_Prev;
    }
    return const_cast<QanZListElement*>(element);
}

void QanZList::InsTop(QanZListElement* element)
{
    LinkAfter(&m_Top, element);
    if (m_CursorIndex >= 0)
        ++m_CursorIndex;
}

void QanZList::InsBottom(QanZListElement* element)
{
    LinkAfter(m_Top.m_Prev, element);
}

int16_t QanZList::InsertAt(QanZListElement* element, int32_t index)
{
    QanZSemaphoreX::ScopedLock lock(&m_ListLock, QANZ_HERE);
    element->m_List = this;
    QanZListElement* prev = &m_Top;
    if (index != 0) {
        const int32_t before = index - 1;
        if (before < 0 || before >= m_Count)
            return kErrListPosition;
        if (m_CursorIndex >= 0 && before == m_CursorIndex + 1) {
            m_CursorElement = m_CursorElement->m_Next;
            m_CursorIndex = before;
        }
        prev = m_CursorIndex >= 0 && before == m_CursorIndex ? m_CursorElement : WalkFromEnd(before);
    }
    LinkAfter(prev, element);
    if (m_CursorIndex >= index)
        ++m_CursorIndex;
    return 0;
}

QanZListElement* QanZList::RemoveTop()
{
    if (m_Count <= 0)
        return nullptr;
    QanZListElement* element = m_Top.m_Next;
    Unlink(element);
    if (m_CursorIndex <= 0) {
        m_CursorIndex = -1;
        m_CursorElement = nullptr;
    } else {
        --m_CursorIndex;
    }
    return element;
}

QanZListElement* QanZList::RemoveBottom()
{
    if (m_Count <= 0)
        return nullptr;
    QanZListElement* element = m_Top.m_Prev;
    Unlink(element);
    if (m_CursorIndex >= m_Count) {
        m_CursorIndex = -1;
        m_CursorElement = nullptr;
    }
    return element;
}

QanZListElement* QanZList::Remove(QanZListElement* element)
{
    Unlink(element);
    m_CursorIndex = -1;
    m_CursorElement = nullptr;
    return element;
}

QanZListElement* QanZList::RemoveAt(int32_t index)
{
    QanZSemaphoreX::ScopedLock lock(&m_ListLock, QANZ_HERE);
    if (index < 0 || index >= m_Count)
        return nullptr;
    QanZListElement* element = nullptr;
    if (m_CursorIndex >= 0 && index == m_CursorIndex)
        element = m_CursorElement;
    else if (m_CursorIndex >= 0 && index == m_CursorIndex + 1)
        element = m_CursorElement->m_Next;
    else
        element = WalkFromEnd(index);
    QanZListElement* prev = element->m_Prev;
    if (index == m_CursorIndex) {
        m_CursorIndex = index - 1;
        m_CursorElement = m_CursorIndex >= 0 ? prev : nullptr;
    } else if (index < m_CursorIndex) {
        --m_CursorIndex;
    }
    Unlink(element);
    return element;
}

int16_t QanZList::DeleteTop()
{
    QanZListElement* element = RemoveTop();
    if (!element)
        return kErrListNoElement;
    delete element;
    return 0;
}

int16_t QanZList::DeleteBottom()
{
    QanZListElement* element = RemoveBottom();
    if (!element)
        return kErrListNoElement;
    delete element;
    return 0;
}

int16_t QanZList::DeleteAt(int32_t index)
{
    QanZListElement* element = RemoveAt(index);
    if (!element)
        return kErrListNoElement;
    delete element;
    return 0;
}

void QanZList::DelAll()
{
    for (int32_t n = m_Count; n > 0; --n) {
        QanZListElement* element = RemoveTop();
        if (!element)
            break;
        delete element;
    }
}

QanZListElement* QanZList::GetElement(int32_t index)
{
    if (index < 0 || index >= m_Count)
        return nullptr;
    QanZSemaphoreX::ScopedLock lock(&m_ListLock, QANZ_HERE);
    const int64_t count = m_Count;
    if (m_CursorIndex < 0) {
        m_CursorElement = WalkFromEnd(index);
        m_CursorIndex = index;
        return m_CursorElement;
    }
    if (index == m_CursorIndex)
        return m_CursorElement;

    // Shortest of four walks; a later one wins only when strictly shorter.
    QanZListElement* element = nullptr;
    int64_t steps = 0;
    bool forward = true;
    if (index < count / 2) {
        element = m_Top.m_Next;
        steps = index;
    } else {
        element = m_Top.m_Prev;
        steps = count - 1 - index;
        forward = false;
    }
    if (steps == 0)
        return element;
    const int64_t cursor = m_CursorIndex;
    // From the cursor the walk may pass the sentinel, which costs one step.
    const int64_t ahead = cursor < index ? index - cursor : index + count - cursor + 1;
    if (ahead < steps) {
        element = m_CursorElement;
        steps = ahead;
        forward = true;
    }
    const int64_t behind = cursor > index ? cursor - index : cursor + count - index + 1;
    if (behind < steps) {
        element = m_CursorElement;
        steps = behind;
        forward = false;
    }
    for (int64_t i = 0; i < steps; ++i)
        element = forward ? element->m_Next : element->m_Prev;
    m_CursorIndex = index;
    m_CursorElement = element;
    return element;
}

QanZListMT::~QanZListMT() = default;

namespace {

// The sort's entries are element pointers; the list is the user data.
int32_t CompareListEntries(QanZListElement* const* a, QanZListElement* const* b, QanZList* list)
{
    return list->CompareElement(*a, *b);
}

} // namespace

int16_t QanZList::Sort(int32_t minimumBlock, int32_t maximumJobs, QanZProgress* progress)
{
    return SortOn(false, minimumBlock, maximumJobs, progress);
}

int16_t QanZList::SortOnSecondService(int32_t minimumBlock, int32_t maximumJobs, QanZProgress* progress)
{
    return SortOn(true, minimumBlock, maximumJobs, progress);
}

int16_t QanZList::SortOn(bool secondService, int32_t minimumBlock, int32_t maximumJobs, QanZProgress* progress)
{
    const int32_t n = m_Count;
    QanZBuffer<QanZListElement*> entries;
    if (n > 0 && !entries.Alloc(n, true))
        return -1;
    int32_t filled = 0;
    QanZListElement* element = m_Top.m_Next;
    for (; element != &m_Top && filled < n; element = element->m_Next)
        entries.m_Data[filled++] = element;
    // A ring that does not hold exactly the counted elements is left alone.
    if (filled != n || element != &m_Top)
        return -1;

    QanZSort<QanZListElement*, QanZList> sort;
    sort.m_CompareFunc = CompareListEntries;
    sort.m_UserData = this;
    sort.m_SecondService = secondService;
    const int16_t result = sort.MergeSort(entries.m_Data, n, minimumBlock, maximumJobs, progress);
    if (result != 0)
        return result;

    QanZListElement* prev = &m_Top;
    for (int32_t i = 0; i < n; ++i) {
        QanZListElement* e = entries.m_Data[i];
        prev->m_Next = e;
        e->m_Prev = prev;
        prev = e;
    }
    prev->m_Next = &m_Top;
    m_Top.m_Prev = prev;
    if (n > 0) {
        m_CursorIndex = 0;
        m_CursorElement = m_Top.m_Next;
    } else {
        m_CursorIndex = -1;
        m_CursorElement = nullptr;
    }
    return 0;
}
