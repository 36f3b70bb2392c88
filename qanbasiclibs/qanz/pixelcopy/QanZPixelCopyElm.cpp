// The editable pixel-copy element list: sorting into canonical order and the
// reduction for a smaller image.
#include "qanbasiclibs/qanz/pixelcopy/QanZPixelCopyElm.h"

#include <algorithm>
#include <new>
#include <vector>

#include "qanbasiclibs/qanz/core/QanZResultCodes.h"
#include "qanbasiclibs/qanz/math/QanZQuickSort.h"
#include "qanbasiclibs/qanz/pixelcopy/QanZPixelCopyMgr.h"

namespace {

using Source = QanZPixelCopyElm::_QANZPIXELCOPY_SOURCE;

template <class T>
const T& PayloadOf(const QanZListElement* element)
{
    return static_cast<const QanZListElementTemplate<T>*>(element)->m_Data;
}

int32_t Sign(int64_t d)
{
    return d < 0 ? -1 : (d > 0 ? 1 : 0);
}

// Orders the nodes of a list by the list's own CompareElement and relinks them in
// that order. Nothing is copied, so only the pointer array can fail.
class NodeSort : public QanZQuickSort {
public:
    explicit NodeSort(QanZList* list) : m_pList(list) {}
    int32_t Compare(const void* a, const void* b) override
    {
        return m_pList->CompareElement(*static_cast<QanZListElement* const*>(a),
                                       *static_cast<QanZListElement* const*>(b));
    }

    int16_t Run()
    {
        const int32_t count = m_pList->GetCount();
        if (count < 2)
            return 0;
        std::vector<QanZListElement*> nodes;
        try {
            nodes.reserve(static_cast<size_t>(count));
        } catch (const std::bad_alloc&) {
            return kErrNoMemory;
        }
        for (QanZListElement* e = m_pList->m_Top.m_Next; e != &m_pList->m_Top; e = e->m_Next)
            nodes.push_back(e);
        if (QuickSort(nodes.data(), count, static_cast<int32_t>(sizeof(QanZListElement*)), nullptr) != 0)
            return -1;
        for (QanZListElement* e : nodes)
            m_pList->Remove(e);
        for (QanZListElement* e : nodes)
            m_pList->InsBottom(e);
        return 0;
    }

private:
    QanZList* m_pList;
};

int32_t Saturate16(int64_t v)
{
    return static_cast<int32_t>(std::clamp<int64_t>(v, INT16_MIN, INT16_MAX));
}

} // namespace

// --- Sources -------------------------------------------------------------------

QanZPixelCopyElm::QanZPixelCopySource::QanZPixelCopySource(const QanZPixelCopySource& other)
    : QanZListTemplate<_QANZPIXELCOPY_SOURCE>(other)
{
}

QanZPixelCopyElm::QanZPixelCopySource& QanZPixelCopyElm::QanZPixelCopySource::operator=(
    const QanZPixelCopySource& other)
{
    QanZListTemplate<_QANZPIXELCOPY_SOURCE>::operator=(other);
    return *this;
}

int32_t QanZPixelCopyElm::QanZPixelCopySource::CompareElement(QanZListElement* a, QanZListElement* b)
{
    return QanZPixelCopyCompareSource(&PayloadOf<Source>(a), &PayloadOf<Source>(b));
}

QanZPixelCopyElm::_QANZPIXELCOPY_SOURCE* QanZPixelCopyElm::QanZPixelCopySource::GetAt(int32_t index)
{
    QanZSemaphoreX::ScopedLock lock(&m_SourceLock, QANZ_HERE);
    return QanZListTemplate<_QANZPIXELCOPY_SOURCE>::GetAt(index);
}

// --- Elements -----------------------------------------------------------------------

QanZPixelCopyElm::QanZPixelCopyElm(const QanZPixelCopyElm& other)
    : m_X(other.m_X), m_Y(other.m_Y), m_Sources(other.m_Sources)
{
}

QanZPixelCopyElm& QanZPixelCopyElm::operator=(const QanZPixelCopyElm& other)
{
    if (this != &other) {
        m_X = other.m_X;
        m_Y = other.m_Y;
        m_Sources = other.m_Sources;
    }
    return *this;
}

int32_t QanZPixelCopyElm::AddSource(const _QANZPIXELCOPY_SOURCE& source)
{
    m_Sources.AddTail(source);
    return m_Sources.GetCount();
}

int16_t QanZPixelCopyElm::SortSource()
{
    return NodeSort(&m_Sources).Run();
}

int32_t QanZPixelCopyCompareSource(const QanZPixelCopyElm::_QANZPIXELCOPY_SOURCE* a,
                                   const QanZPixelCopyElm::_QANZPIXELCOPY_SOURCE* b)
{
    if (a->x != b->x)
        return Sign(int64_t{a->x} - b->x);
    return Sign(int64_t{a->y} - b->y);
}

int32_t QanZPixelCopyComparePos(const QanZPixelCopyElm* a, const QanZPixelCopyElm* b)
{
    const int32_t ka[4] = {a->m_Y / QanZPixelCopyMgr::kCellHeight, a->m_X / QanZPixelCopyMgr::kCellWidth, a->m_Y,
                           a->m_X};
    const int32_t kb[4] = {b->m_Y / QanZPixelCopyMgr::kCellHeight, b->m_X / QanZPixelCopyMgr::kCellWidth, b->m_Y,
                           b->m_X};
    for (int32_t i = 0; i < 4; ++i)
        if (ka[i] != kb[i])
            return Sign(int64_t{ka[i]} - kb[i]);
    return 0;
}

int32_t QanZPixelCopyCompareCell(const int32_t a[2], const int32_t b[2])
{
    if (a[0] != b[0])
        return Sign(int64_t{a[0]} - b[0]);
    return Sign(int64_t{a[1]} - b[1]);
}

// --- Element list ---------------------------------------------------------------

int32_t QanZPixelCopyElmList::CompareElement(QanZListElement* a, QanZListElement* b)
{
    return QanZPixelCopyComparePos(&PayloadOf<QanZPixelCopyElm>(a), &PayloadOf<QanZPixelCopyElm>(b));
}

QanZPixelCopyElm* QanZPixelCopyElmList::GetAt(int32_t index)
{
    QanZSemaphoreX::ScopedLock lock(&m_ElmListLock, QANZ_HERE);
    return QanZListTemplate<QanZPixelCopyElm>::GetAt(index);
}

int16_t QanZPixelCopyElmList::Sort()
{
    // Sources first: their sorts allocate only pointer arrays, and a failure
    // there leaves the element order as it was.
    for (QanZListElement* e = m_Top.m_Next; e != &m_Top; e = e->m_Next) {
        const int16_t result = static_cast<Element*>(e)->m_Data.SortSource();
        if (result != 0)
            return result;
    }
    return NodeSort(this).Run();
}

int16_t QanZPixelCopyElmList::ScaleDown(int32_t factor)
{
    if (factor < 2)
        return -2;
    for (int32_t i = 0; i < GetCount(); ++i) {
        QanZPixelCopyElm* element = GetAt(i);
        if (!element)
            return -1;
        element->m_X /= factor;
        element->m_Y /= factor;
        for (QanZListElement* s = element->m_Sources.m_Top.m_Next; s != &element->m_Sources.m_Top; s = s->m_Next) {
            auto& source = static_cast<QanZPixelCopyElm::QanZPixelCopySource::Element*>(s)->m_Data;
            source.x /= factor;
            source.y /= factor;
        }
    }
    const int16_t result = Sort();
    if (result != 0)
        return result;

    const QanZPixelCopyElm* kept = nullptr;
    QanZListElement* e = m_Top.m_Next;
    while (e != &m_Top) {
        QanZListElement* next = e->m_Next;
        QanZPixelCopyElm& element = static_cast<Element*>(e)->m_Data;
        if (kept && kept->m_X == element.m_X && kept->m_Y == element.m_Y) {
            Remove(e);
            delete e;
            e = next;
            continue;
        }
        kept = &element;
        QanZPixelCopyElm::QanZPixelCopySource& sources = element.m_Sources;
        Source* previous = nullptr;
        QanZListElement* s = sources.m_Top.m_Next;
        while (s != &sources.m_Top) {
            QanZListElement* nextSource = s->m_Next;
            Source& source = static_cast<QanZPixelCopyElm::QanZPixelCopySource::Element*>(s)->m_Data;
            if (previous && previous->x == source.x && previous->y == source.y) {
                // A merged weight past 16 bits would change sign when packed.
                previous->weight = Saturate16(int64_t{previous->weight} + source.weight);
                sources.Remove(s);
                delete s;
            } else {
                previous = &source;
            }
            s = nextSource;
        }
        e = next;
    }
    m_CursorIndex = -1;
    return 0;
}
