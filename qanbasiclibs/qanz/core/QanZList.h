#pragma once
// The engine's intrusive list: a doubly linked ring closed by a sentinel element,
// with an element count, its own lock and a cursor (the index last handed out and
// its element) that turns the usual loop over indices 0..count-1 into one step
// per call. Elements carry their own links, so linking never allocates.
//
// A plain QanZList is changed by one thread at a time by its owner's discipline;
// its lock guards only the cursor. QanZListMT adds a second lock around each
// operation.
#include <cstdint>
#include <new>

#include "qanbasiclibs/qanz/core/QanZResultCodes.h"
#include "qanbasiclibs/qanz/core/QanZSemaphoreX.h"

class QanZList;
class QanZProgress;

class QanZListElement {
public:
    QanZListElement() = default;
    // A copy takes the value of a derived element, never its place in a list.
    QanZListElement(const QanZListElement&) {}
    QanZListElement& operator=(const QanZListElement&) { return *this; }
    // Does not unlink: an element is taken out of its list before it is destroyed.
    virtual ~QanZListElement() = default;

    // Links the element to itself with no owner, as when it is in no list.
    void SelfLink()
    {
        m_Next = this;
        m_Prev = this;
        m_List = nullptr;
    }

    QanZListElement* m_Next = this;
    QanZListElement* m_Prev = this;
    QanZList* m_List = nullptr; // null while in no list
};

class QanZList {
public:
    QanZList() = default;
    QanZList(const QanZList&) = delete;
    QanZList& operator=(const QanZList&) = delete;

    // Order used by Sort: positive when a sorts after b. The base answers 0.
    virtual int32_t CompareElement(QanZListElement* a, QanZListElement* b);
    // Deletes the elements when m_AutoDelete is set; any element left is unlinked
    // and linked to itself, so it never points into this dead list.
    virtual ~QanZList();

    int32_t GetCount() const { return m_Count; }

    // Nothing checks that the element is in no list: callers take it out first.
    void InsTop(QanZListElement* element);
    void InsBottom(QanZListElement* element);
    // Links the element so that it stands at index (0 first, count last), under
    // the list lock; kErrListPosition when no element stands at index - 1.
    int16_t InsertAt(QanZListElement* element, int32_t index);

    // Removals unlink the element, link it to itself and clear its owner; they
    // return null when there is no such element.
    QanZListElement* RemoveTop();
    QanZListElement* RemoveBottom();
    QanZListElement* Remove(QanZListElement* element);
    QanZListElement* RemoveAt(int32_t index);

    // The Remove forms followed by the element's deleting destructor; 0, or
    // kErrListNoElement when there is no such element.
    int16_t DeleteTop();
    int16_t DeleteBottom();
    int16_t DeleteAt(int32_t index);
    // Removes and deletes the first element, count times.
    void DelAll();

    // Element at index (null outside 0..count-1), reached by the shortest walk from
    // an end or from the cursor; the cursor then names it.
    QanZListElement* GetElement(int32_t index);

    // Orders the list by CompareElement with the parallel merge sort: runs shorter
    // than twice minimumBlock are quick-sorted (equal elements may change places
    // there), maximumJobs limits the worker jobs (-1: no limit). 0 and the cursor
    // on the first element; otherwise the sort's code (1 cancelled, -1 failed) and
    // the list keeps its old order.
    int16_t Sort(int32_t minimumBlock, int32_t maximumJobs, QanZProgress* progress);
    // Sort with the worker jobs of the second thread-service holder.
    int16_t SortOnSecondService(int32_t minimumBlock, int32_t maximumJobs, QanZProgress* progress);

    // The loop accessor: the same index or the next one costs no walk.
    QanZListElement* GetAt(int32_t index)
    {
        {
            QanZSemaphoreX::ScopedLock lock(&m_ListLock, QANZ_HERE);
            if (m_CursorIndex >= 0) {
                if (index >= m_Count)
                    return nullptr;
                if (index == m_CursorIndex + 1) {
                    m_CursorElement = m_CursorElement->m_Next;
                    m_CursorIndex = index;
                    return m_CursorElement;
                }
                if (index == m_CursorIndex)
                    return m_CursorElement;
            }
        }
        return GetElement(index);
    }

    int32_t m_Count = 0;
    QanZListElement m_Top; // sentinel: next is the first element, previous the last
    QanZSemaphoreX m_ListLock;
    int32_t m_CursorIndex = -1; // -1: cursor not valid
    QanZListElement* m_CursorElement = nullptr;
    bool m_AutoDelete = false; // set by owners whose list deletes its elements

protected:
    // Links element between prev and prev's successor and makes this list its owner.
    void LinkAfter(QanZListElement* prev, QanZListElement* element);
    // Unlinks element, links it to itself, clears its owner and lowers the count.
    void Unlink(QanZListElement* element);
    // Element at a valid index, walked from the nearer end; the cursor is not used.
    QanZListElement* WalkFromEnd(int32_t index) const;

private:
    int16_t SortOn(bool secondService, int32_t minimumBlock, int32_t maximumJobs, QanZProgress* progress);
};

// QanZList with a second lock, the MT lock, around each operation. Order: the MT
// lock before the list lock.
class QanZListMT : public QanZList {
public:
    QanZListMT() = default;
    ~QanZListMT() override;

    int32_t GetCount() const
    {
        QanZSemaphoreX::ScopedLock lock(&m_MTLock, 0, nullptr);
        return m_Count;
    }
    void InsTop(QanZListElement* element)
    {
        QanZSemaphoreX::ScopedLock lock(&m_MTLock, 0, nullptr);
        QanZList::InsTop(element);
    }
    void InsBottom(QanZListElement* element)
    {
        QanZSemaphoreX::ScopedLock lock(&m_MTLock, 0, nullptr);
        QanZList::InsBottom(element);
    }
    int16_t InsertAt(QanZListElement* element, int32_t index)
    {
        QanZSemaphoreX::ScopedLock lock(&m_MTLock, 0, nullptr);
        return QanZList::InsertAt(element, index);
    }
    QanZListElement* RemoveTop()
    {
        QanZSemaphoreX::ScopedLock lock(&m_MTLock, 0, nullptr);
        return QanZList::RemoveTop();
    }
    QanZListElement* Remove(QanZListElement* element)
    {
        QanZSemaphoreX::ScopedLock lock(&m_MTLock, 0, nullptr);
        return QanZList::Remove(element);
    }
    QanZListElement* RemoveAt(int32_t index)
    {
        QanZSemaphoreX::ScopedLock lock(&m_MTLock, 0, nullptr);
        return QanZList::RemoveAt(index);
    }
    QanZListElement* GetAt(int32_t index)
    {
        QanZSemaphoreX::ScopedLock lock(&m_MTLock, 0, nullptr);
        return QanZList::GetAt(index);
    }

    mutable QanZSemaphoreX m_MTLock;
};

// Element of a typed list: the payload lies right behind the links.
template <class T>
class QanZListElementTemplateBase : public QanZListElement {};

template <class T>
class QanZListElementTemplate : public QanZListElementTemplateBase<T> {
public:
    explicit QanZListElementTemplate(const T& value) : m_Data(value) {}

    T m_Data;
};

// Typed lists own their elements whatever m_AutoDelete says.
template <class T, class E>
class QanZListTemplateBase : public QanZList {
public:
    QanZListTemplateBase() = default;
    ~QanZListTemplateBase() override { DelAll(); }
};

template <class T>
class QanZListTemplate : public QanZListTemplateBase<T, QanZListElementTemplate<T>> {
public:
    using Element = QanZListElementTemplate<T>;

    QanZListTemplate() = default;
    QanZListTemplate(const QanZListTemplate& other) : QanZListTemplateBase<T, Element>() { AppendCopies(other); }
    // Empties this list, then appends copies of the other's payloads in order.
    QanZListTemplate& operator=(const QanZListTemplate& other)
    {
        if (this != &other) {
            this->DelAll();
            AppendCopies(other);
        }
        return *this;
    }

    // Payload of element index through the cursor accessor; null when there is none.
    T* GetAt(int32_t index)
    {
        auto* element = static_cast<Element*>(QanZList::GetAt(index));
        return element ? &element->m_Data : nullptr;
    }

    // Appends a new element holding a copy of value; null, with the list
    // unchanged, when the element cannot be allocated.
    Element* AddTail(const T& value)
    {
        auto* element = new (std::nothrow) Element(value);
        if (element)
            this->InsBottom(element);
        return element;
    }

private:
    void AppendCopies(const QanZListTemplate& other)
    {
        for (const QanZListElement* e = other.m_Top.m_Next; e != &other.m_Top; e = e->m_Next)
            AddTail(static_cast<const Element*>(e)->m_Data);
    }
};

// Lists of objects that have QanZListElement among their bases (not necessarily
// the first); the accessors answer the object.
template <class T>
class QanZListPtr : public QanZList {
public:
    static T* ToObject(QanZListElement* element) { return static_cast<T*>(element); }

    T* GetAt(int32_t index) { return ToObject(QanZList::GetAt(index)); }
    T* GetElement(int32_t index) { return ToObject(QanZList::GetElement(index)); }
    T* RemoveTop() { return ToObject(QanZList::RemoveTop()); }
    T* RemoveBottom() { return ToObject(QanZList::RemoveBottom()); }
    T* Remove(T* object) { return ToObject(QanZList::Remove(object)); }
    T* RemoveAt(int32_t index) { return ToObject(QanZList::RemoveAt(index)); }
};

template <class T>
class QanZListPtrMT : public QanZListMT {
public:
    static T* ToObject(QanZListElement* element) { return static_cast<T*>(element); }

    T* GetAt(int32_t index) { return ToObject(QanZListMT::GetAt(index)); }
    T* RemoveTop() { return ToObject(QanZListMT::RemoveTop()); }
    T* Remove(T* object) { return ToObject(QanZListMT::Remove(object)); }
    T* RemoveAt(int32_t index) { return ToObject(QanZListMT::RemoveAt(index)); }
    // Removes object when it is on this list; false when it is not. Searched by
    // address, so a pointer that is not on the list is never looked into.
    bool RemoveIfListed(T* object)
    {
        for (int32_t i = GetCount() - 1; i >= 0; --i) {
            if (GetAt(i) == object) {
                Remove(object);
                return true;
            }
        }
        return false;
    }
};
