#include "qanbasiclibs/qanz/core/QanZRectList.h"

#include <algorithm>
#include <atomic>
#include <memory>
#include <new>

namespace {

// Set while the pool exists; elements recycled during exit after it has gone are
// deleted instead.
std::atomic<QanZRectList*> g_Pool{nullptr};

QanZRectListElement* AsRect(QanZListElement* element)
{
    return static_cast<QanZRectListElement*>(element);
}

// Exact for any int32 rectangle; an empty one covers nothing.
__int128 Area(const QanZRect& r)
{
    if (QanZRectList::IsEmptyRect(r))
        return 0;
    return static_cast<__int128>(static_cast<int64_t>(r.right) - r.left) *
           (static_cast<int64_t>(r.bottom) - r.top);
}

bool Inside(const QanZRect& r, const QanZRect& box)
{
    return r.left >= box.left && r.top >= box.top && r.right <= box.right && r.bottom <= box.bottom;
}

} // namespace

QanZRectList::QanZRectList()
{
    GetPool();
}

QanZRectList::QanZRectList(PoolTag)
{
    g_Pool.store(this, std::memory_order_release);
}

QanZRectList::QanZRectList(const QanZRectList& source) : QanZRectList()
{
    // Reading a list moves only its cursor, which its locks guard.
    Optimize(this, const_cast<QanZRectList*>(&source));
}

QanZRectList::~QanZRectList()
{
    DelAll();
    if (g_Pool.load(std::memory_order_acquire) == this)
        g_Pool.store(nullptr, std::memory_order_release);
}

QanZRectList& QanZRectList::GetPool()
{
    static QanZRectList pool{PoolTag{}};
    return pool;
}

void QanZRectList::Recycle(QanZListElement* element, const QanZRectList* owner)
{
    QanZRectList* pool = g_Pool.load(std::memory_order_acquire);
    if (pool && pool != owner) {
        // Count test and insertion under one hold, so that the limit holds exactly
        // while many threads recycle.
        QanZSemaphoreX::ScopedLock lock(&pool->m_MTLock, 0, nullptr);
        if (pool->m_Count < kPoolLimit) {
            pool->QanZList::InsTop(element);
            return;
        }
    }
    delete element;
}

QanZRectListElement* QanZRectList::NewElement(const QanZRect& rect)
{
    QanZRectList* pool = g_Pool.load(std::memory_order_acquire);
    QanZRectListElement* element = pool ? AsRect(pool->QanZListMT::RemoveTop()) : nullptr;
    if (!element)
        element = new (std::nothrow) QanZRectListElement;
    if (element)
        element->m_Rect = rect;
    return element;
}

void QanZRectList::DelAll()
{
    for (int32_t n = GetCount(); n > 0; --n) {
        QanZListElement* element = RemoveTop();
        if (!element)
            break;
        Recycle(element, this);
    }
}

void QanZRectList::AppendFrom(QanZRectList& other)
{
    if (&other == this)
        return;
    // Moving the element itself is what recycling it and taking it back from the
    // pool would do, without the chance of losing it to another thread.
    for (int32_t n = other.GetCount(); n > 0; --n) {
        QanZListElement* element = other.RemoveTop();
        if (!element)
            break;
        InsBottom(element);
    }
}

int32_t QanZRectList::SubtractRect(QanZRect out[4], const QanZRect& a, const QanZRect& b)
{
    if (!IsOverlap(a, b)) {
        out[0] = a;
        return 1;
    }
    int32_t n = 0;
    const int32_t sharedTop = std::max(a.top, b.top);
    const int32_t sharedBottom = std::min(a.bottom, b.bottom);
    if (a.top < b.top)
        out[n++] = QanZRect(a.left, a.top, a.right, b.top);
    if (a.left < b.left)
        out[n++] = QanZRect(a.left, sharedTop, b.left, sharedBottom);
    if (b.right < a.right)
        out[n++] = QanZRect(b.right, sharedTop, a.right, sharedBottom);
    if (b.bottom < a.bottom)
        out[n++] = QanZRect(a.left, b.bottom, a.right, a.bottom);
    return n;
}

void QanZRectList::Subtract(const QanZRect& b)
{
    if (IsEmptyRect(b))
        return;
    // The rectangles present at the start are taken from the top and their pieces
    // appended at the bottom, so after n rounds only pieces remain, in order.
    for (int32_t n = GetCount(); n > 0; --n) {
        QanZListElement* element = RemoveTop();
        if (!element)
            break;
        QanZRect pieces[4];
        const int32_t count = SubtractRect(pieces, AsRect(element)->m_Rect, b);
        if (count == 0) {
            Recycle(element, this);
            continue;
        }
        // The element's own round trip through the pool would hand it straight back.
        AsRect(element)->m_Rect = pieces[0];
        InsBottom(element);
        for (int32_t i = 1; i < count; ++i) {
            if (QanZRectListElement* piece = NewElement(pieces[i]))
                InsBottom(piece);
        }
    }
}

void QanZRectList::Subtract(QanZRectList& other)
{
    if (&other == this) {
        DelAll();
        return;
    }
    // An entry that vanished meanwhile reads as the empty rectangle.
    const int32_t n = other.GetCount();
    for (int32_t i = 0; i < n; ++i)
        Subtract(other.GetRect(i));
}

void QanZRectList::AddRect(const QanZRect& r)
{
    if (IsEmptyRect(r))
        return;
    QanZRectList rest;
    QanZRectListElement* element = NewElement(r);
    if (!element)
        return;
    rest.InsBottom(element);
    rest.Subtract(*this);
    AppendFrom(rest);
}

void QanZRectList::Copy(QanZRectList& other)
{
    if (&other == this)
        return;
    DelAll();
    const int32_t n = other.GetCount();
    for (int32_t i = 0; i < n; ++i) {
        QanZSemaphoreX::ScopedLock lock(&other.m_MTLock, 0, nullptr);
        QanZListElement* source = other.QanZList::GetAt(i);
        if (!source)
            continue;
        const QanZRect rect = AsRect(source)->m_Rect;
        lock.Unlock();
        if (QanZRectListElement* element = NewElement(rect))
            InsBottom(element);
    }
}

QanZRect QanZRectList::GetRect(int32_t index)
{
    QanZSemaphoreX::ScopedLock lock(&m_MTLock, 0, nullptr);
    QanZListElement* element = QanZList::GetAt(index);
    return element ? AsRect(element)->m_Rect : QanZRect();
}

QanZRect QanZRectList::GetBoundingRect(QanZRectList& list)
{
    const int32_t n = list.GetCount();
    if (n <= 0)
        return QanZRect();
    QanZRect box = list.GetRect(0);
    for (int32_t i = 1; i < n; ++i) {
        const QanZRect r = list.GetRect(i);
        box = QanZRect(std::min(box.left, r.left), std::min(box.top, r.top), std::max(box.right, r.right),
                       std::max(box.bottom, r.bottom));
        if (IsEmptyRect(box))
            box = QanZRect();
    }
    return box;
}

namespace {

uint64_t AreaOf(const QanZRect& r)
{
    if (QanZRectList::IsEmptyRect(r))
        return 0;
    return static_cast<uint64_t>(static_cast<int64_t>(r.right) - r.left) *
           static_cast<uint64_t>(static_cast<int64_t>(r.bottom) - r.top);
}

} // namespace

bool QanZRectList::Covers(QanZRectList& list, const QanZRect& r)
{
    QanZRectList rest;
    if (!IsEmptyRect(r))
        rest.AddRect(r);
    const int32_t n = list.GetCount();
    for (int32_t i = 0; i < n && rest.GetCount() > 0; ++i)
        rest.Subtract(list.GetRect(i));
    return rest.GetCount() == 0;
}

uint64_t QanZRectList::GetTotalArea(QanZRectList& list)
{
    uint64_t total = 0;
    const int32_t n = list.GetCount();
    for (int32_t i = 0; i < n; ++i)
        total += AreaOf(list.GetRect(i));
    return total;
}

QanZRect QanZRectList::GetLargestRect(QanZRectList& list)
{
    QanZRect best;
    uint64_t bestArea = 0;
    const int32_t n = list.GetCount();
    for (int32_t i = 0; i < n; ++i) {
        const QanZRect r = list.GetRect(i);
        const uint64_t area = AreaOf(r);
        if (area > bestArea) {
            best = r;
            bestArea = area;
        }
    }
    return best;
}

int16_t QanZRectList::Merge(QanZRectList* destination, QanZRectList* source)
{
    if (!destination || !source)
        return -1;
    QanZRectList& d = *destination;
    d.Copy(*source);
    // Merges only shrink the list, so the first count bounds every index.
    const int32_t capacity = d.GetCount();
    std::unique_ptr<uint8_t[]> marks(new (std::nothrow) uint8_t[capacity > 0 ? capacity : 1]);
    if (!marks)
        return -1;

    int32_t i = 0;
    for (;;) {
        const int32_t n = d.GetCount();
        if (i >= n - 1)
            break;
        bool merged = false;
        for (int32_t j = i + 1; j < std::min(n, i + 10) && !merged; ++j) {
            const QanZRect ri = d.GetRect(i);
            const QanZRect rj = d.GetRect(j);
            const QanZRect box(std::min(ri.left, rj.left), std::min(ri.top, rj.top), std::max(ri.right, rj.right),
                               std::max(ri.bottom, rj.bottom));
            __int128 rest = Area(box);
            const int32_t low = std::max(i - 20, 0);
            const int32_t high = std::min(n, j + 20);
            std::fill(marks.get() + low, marks.get() + high, uint8_t{0});
            int32_t marked = 0;
            for (int32_t k = low; k < high; ++k) {
                const QanZRect rk = d.GetRect(k);
                if (!Inside(rk, box))
                    continue;
                marks[k] = 1;
                ++marked;
                rest -= Area(rk);
                if (rest == 0)
                    break;
            }
            // Rectangles that do not overlap and fill the box's area exactly tile it.
            // A single marked rectangle would only be replaced by itself, and the
            // scan could then go round for ever.
            if (rest != 0 || marked < 2)
                continue;
            QanZRectListElement* joined = NewElement(box);
            if (!joined)
                continue; // keep the pieces rather than lose their area
            // From the highest marked position down; the box takes position j once
            // everything above it is gone, before the positions below shift.
            for (int32_t k = high - 1; k >= low; --k) {
                if (marks[k]) {
                    if (QanZListElement* gone = d.RemoveAt(k))
                        Recycle(gone, &d);
                }
                if (k == j && d.InsertAt(joined, j) != 0)
                    delete joined;
            }
            i = std::max(i - marked, 0);
            merged = true;
        }
        if (!merged)
            ++i;
    }
    return 0;
}

int16_t QanZRectList::Optimize(QanZRectList* destination, QanZRectList* source)
{
    if (!destination || !source)
        return -1;
    const QanZRect box = GetBoundingRect(*source);
    // The holes of the region inside its bounding box.
    QanZRectList holes;
    if (!IsEmptyRect(box)) {
        QanZRectListElement* element = NewElement(box);
        if (!element)
            return -1;
        holes.InsBottom(element);
    }
    holes.Subtract(*source);
    QanZRectList mergedHoles;
    const int16_t result = Merge(&mergedHoles, &holes);
    if (result != 0)
        return result;
    // The region again, now cut along the merged holes.
    QanZRectList region;
    if (!IsEmptyRect(box)) {
        QanZRectListElement* element = NewElement(box);
        if (!element)
            return -1;
        region.InsBottom(element);
    }
    region.Subtract(mergedHoles);
    return Merge(destination, &region);
}
