#pragma once
// A region held as a list of integer rectangles (right and bottom exclusive) that
// do not overlap: areas to redraw, already cached or still to scan. Elements move
// between lists and one process-wide pool of at most kPoolLimit free elements, so
// the cut-and-append loops of Subtract and AddRect stop allocating once warm.
//
// Each single insertion, removal or read takes the list's MT lock; a composite
// operation (Subtract, AddRect, Copy, the region routines) is not atomic, so one
// thread at a time changes a rectangle list while the pool is shared by all.
#include <cstdint>

#include "qanbasiclibs/qanz/core/QanZList.h"
#include "qanbasiclibs/qanz/core/QanZRect.h"

class QanZRectListElement : public QanZListElement {
public:
    QanZRectListElement() = default;
    explicit QanZRectListElement(const QanZRect& rect) : m_Rect(rect) {}

    QanZRect m_Rect;
};

class QanZRectList : public QanZListMT {
public:
    static constexpr int32_t kPoolLimit = 4096;

    QanZRectList();
    // A region covering exactly the source's area, re-decomposed by Optimize.
    QanZRectList(const QanZRectList& source);
    QanZRectList& operator=(const QanZRectList&) = delete;
    // Hands the elements to the pool.
    ~QanZRectList() override;

    // Element holding rect, from the pool or newly allocated; in no list yet. Null
    // when the pool is empty and memory is exhausted.
    static QanZRectListElement* NewElement(const QanZRect& rect);

    // Empties the list; elements go to the pool, or are deleted when it is full or
    // when this list is the pool.
    void DelAll();
    // Moves every rectangle of other, first to last, to the bottom of this list.
    void AppendFrom(QanZRectList& other);
    // Pieces of a outside b into out, in the order band above, left part, right
    // part, band below; answers their count (0 to 4). a itself when either is empty
    // or they do not overlap.
    static int32_t SubtractRect(QanZRect out[4], const QanZRect& a, const QanZRect& b);
    // Cuts b out of every rectangle; nothing happens when b is empty.
    void Subtract(const QanZRect& b);
    // Cuts each rectangle of other, in its order, out of this list.
    void Subtract(QanZRectList& other);
    // Adds the part of r not yet covered; nothing happens when r is empty.
    void AddRect(const QanZRect& r);
    // Replaces the rectangles by copies of other's, in order.
    void Copy(QanZRectList& other);

    // Rectangle at index under the MT lock; (0, 0, 0, 0) when there is none.
    QanZRect GetRect(int32_t index);

    // Union box of the rectangles, taken in order; a running box that turns out
    // empty restarts from (0, 0, 0, 0). (0, 0, 0, 0) for an empty list.
    static QanZRect GetBoundingRect(QanZRectList& list);
    // Whether the list's rectangles cover r completely; true for an empty r.
    static bool Covers(QanZRectList& list, const QanZRect& r);
    // Sum of the rectangles' areas, in 64 bits so that large regions do not wrap.
    static uint64_t GetTotalArea(QanZRectList& list);
    // The first rectangle of greatest area; (0, 0, 0, 0) when none has an area.
    static QanZRect GetLargestRect(QanZRectList& list);
    // destination = a copy of source in which groups of nearby rectangles that
    // exactly tile their common bounding box are replaced by that box; the area
    // does not change. -1 for a null list or when the work marks cannot be had.
    static int16_t Merge(QanZRectList* destination, QanZRectList* source);
    // destination = source's region re-decomposed along its merged holes: the
    // bounding box minus the merged complement, merged again. The code of the last
    // merge, or -1.
    static int16_t Optimize(QanZRectList* destination, QanZRectList* source);

    static bool IsEmptyRect(const QanZRect& r) { return r.left >= r.right || r.top >= r.bottom; }
    // Both non-empty and overlapping; a shared edge is no overlap.
    static bool IsOverlap(const QanZRect& a, const QanZRect& b)
    {
        return !IsEmptyRect(a) && !IsEmptyRect(b) && b.left < a.right && a.left < b.right && b.top < a.bottom &&
               a.top < b.bottom;
    }

    // The pool of free elements, created on first use of any rectangle list so that
    // it outlives every list constructed after it.
    static QanZRectList& GetPool();

private:
    struct PoolTag {};
    explicit QanZRectList(PoolTag);
    // Gives an element removed from owner back to the pool, or deletes it.
    static void Recycle(QanZListElement* element, const QanZRectList* owner);
};
