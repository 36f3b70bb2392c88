#pragma once
// Sets of half-open ranges [start, end) of an ordered integer type: a list that
// can take one range away from all its ranges, splitting where needed, and
// report the smallest range covering what is left. The file storages use it
// with 64-bit offsets to find the bytes of a window no read request holds yet.
#include <new>

#include "qanbasiclibs/qanz/core/QanZList.h"

template <class T>
class QanZRange : public QanZListElement {
public:
    QanZRange() = default;
    // [a, b) when a <= b, otherwise the empty range [b, b).
    QanZRange(T a, T b) : m_Start(a <= b ? a : b), m_End(b) {}
    QanZRange(const QanZRange& other) : QanZListElement(), m_Start(other.m_Start), m_End(other.m_End) {}
    QanZRange& operator=(const QanZRange& other)
    {
        m_Start = other.m_Start;
        m_End = other.m_End;
        return *this;
    }
    ~QanZRange() override = default;

    bool IsEmpty() const { return m_Start >= m_End; }
    bool Overlaps(const QanZRange& other) const { return other.m_End > m_Start && other.m_Start < m_End; }

    T m_Start = 0;
    T m_End = 0;
};

// Owns its ranges, in the order they were appended.
template <class T>
class QanZRangeList : public QanZListMT {
public:
    QanZRangeList() = default;
    ~QanZRangeList() override
    {
        while (QanZListElement* e = QanZListMT::RemoveTop())
            delete static_cast<QanZRange<T>*>(e);
    }

    // Appends a copy of range; false when no element can be had.
    bool InsBottom(const QanZRange<T>& range)
    {
        auto* element = new (std::nothrow) QanZRange<T>(range);
        if (!element)
            return false;
        QanZListMT::InsBottom(element);
        return true;
    }
    // [0, 0) when the list is empty.
    QanZRange<T> GetTop()
    {
        return GetAt(0);
    }
    QanZRange<T> PopTop()
    {
        auto* element = static_cast<QanZRange<T>*>(QanZListMT::RemoveTop());
        if (!element)
            return QanZRange<T>();
        QanZRange<T> range(*element);
        delete element;
        return range;
    }
    // [0, 0) out of range.
    QanZRange<T> GetAt(int32_t index)
    {
        QanZSemaphoreX::ScopedLock lock(&m_MTLock, QANZ_HERE);
        auto* element = static_cast<QanZRange<T>*>(QanZList::GetAt(index));
        return element ? QanZRange<T>(*element) : QanZRange<T>();
    }
    // Takes s away from every range: each range is taken from the front and its
    // remains appended at the back once, so the order is kept.
    void Subtract(const QanZRange<T>& s)
    {
        if (s.IsEmpty())
            return;
        const int32_t n = GetCount();
        for (int32_t i = 0; i < n; ++i) {
            const QanZRange<T> e = PopTop();
            if (s.Overlaps(e)) {
                if (e.m_Start < s.m_Start)
                    InsBottom(QanZRange<T>(e.m_Start, s.m_Start));
                if (s.m_End < e.m_End)
                    InsBottom(QanZRange<T>(s.m_End, e.m_End));
            } else {
                InsBottom(e);
            }
        }
    }
    // Lowest start and highest end; [0, 0) when empty.
    QanZRange<T> GetBounds()
    {
        QanZRange<T> bounds = GetTop();
        const int32_t n = GetCount();
        for (int32_t i = 0; i < n; ++i) {
            const QanZRange<T> e = GetAt(i);
            if (e.m_Start < bounds.m_Start)
                bounds.m_Start = e.m_Start;
            if (e.m_End > bounds.m_End)
                bounds.m_End = e.m_End;
        }
        return bounds;
    }
};
