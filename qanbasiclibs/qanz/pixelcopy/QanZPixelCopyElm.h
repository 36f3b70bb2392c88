#pragma once
// The editable form of a pixel-copy retouch (copy pen, clone, dust removal): one
// element per destination pixel, each with the weighted source points blended
// into it. Weights are in units of 1/4096: sources summing to 4096 replace the
// pixel, smaller sums feather it, and a pixel without sources stays as it is.
//
// Canonical order: elements ascend by destination block row (y div 85), block
// column (x div 48), then y and x; the sources of an element ascend by x, then y.
// The packer needs the elements of one block to stand together.
#include <cstdint>

#include "qanbasiclibs/qanz/core/QanZList.h"
#include "qanbasiclibs/qanz/core/QanZObjContents.h"
#include "qanbasiclibs/qanz/core/QanZSemaphoreX.h"

class QanZStorage;

class QanZPixelCopyElm {
public:
    // One source point.
    struct _QANZPIXELCOPY_SOURCE {
        int32_t x;
        int32_t y;
        int32_t weight; // 1/4096; must fit 16 bits to be packed
    };

    // The running prediction of one source of the element stream of the
    // compressed form: offsets from the element and the weight.
    struct QanZPixelCopyElmPredict {
        int16_t dx;
        int16_t dy;
        int16_t value;
    };

    // The sources of an element, in list order, with a lock under which indexed
    // reads are made.
    class QanZPixelCopySource : public QanZListTemplate<_QANZPIXELCOPY_SOURCE> {
    public:
        QanZPixelCopySource() = default;
        QanZPixelCopySource(const QanZPixelCopySource& other);
        // Empties this list, then appends copies of the other's entries in order.
        QanZPixelCopySource& operator=(const QanZPixelCopySource& other);
        ~QanZPixelCopySource() override = default;

        // Source order: by x, then by y.
        int32_t CompareElement(QanZListElement* a, QanZListElement* b) override;
        // The entry at index, read under the list's lock; null outside 0..count-1.
        _QANZPIXELCOPY_SOURCE* GetAt(int32_t index);

        QanZSemaphoreX m_SourceLock;
    };

    QanZPixelCopyElm() = default;
    QanZPixelCopyElm(int32_t x, int32_t y) : m_X(x), m_Y(y) {}
    QanZPixelCopyElm(const QanZPixelCopyElm& other);
    QanZPixelCopyElm& operator=(const QanZPixelCopyElm& other);
    virtual ~QanZPixelCopyElm() = default;

    // Appends a copy of the source; the new number of sources (unchanged when the
    // entry cannot be allocated).
    int32_t AddSource(const _QANZPIXELCOPY_SOURCE& source);
    // Sorts the sources by x, then y: 0, or kErrNoMemory (the list unchanged).
    int16_t SortSource();

    int32_t m_X = 0; // destination column
    int32_t m_Y = 0; // destination row
    QanZPixelCopySource m_Sources;
};

// Order of source points: by x, then y (negative, 0 or positive).
int32_t QanZPixelCopyCompareSource(const QanZPixelCopyElm::_QANZPIXELCOPY_SOURCE* a,
                                   const QanZPixelCopyElm::_QANZPIXELCOPY_SOURCE* b);
// Order of element positions: by block row (y / 85), block column (x / 48), then
// y, then x; all ascending.
int32_t QanZPixelCopyComparePos(const QanZPixelCopyElm* a, const QanZPixelCopyElm* b);
// Order of (column, row) pairs: by the first value, then the second.
int32_t QanZPixelCopyCompareCell(const int32_t a[2], const int32_t b[2]);

// The element list, shared through a QanZObjContainer when handed on. Elements
// are appended as copies with AddTail.
class QanZPixelCopyElmList : public QanZListTemplate<QanZPixelCopyElm>, public QanZObjContents {
public:
    QanZPixelCopyElmList() = default;
    ~QanZPixelCopyElmList() override = default;

    // Canonical element order.
    int32_t CompareElement(QanZListElement* a, QanZListElement* b) override;
    // The element at index, read under the list's lock; null outside 0..count-1.
    QanZPixelCopyElm* GetAt(int32_t index);
    // Puts the list and every element's sources into canonical order: 0, or
    // kErrNoMemory when the work arrays cannot be had (the list unchanged).
    // Elements at the same position end up in no defined order.
    int16_t Sort();
    // Rescales the list for an image reduced by factor (integer division of
    // every position), sorts it, keeps the first of the elements that share a
    // position (the others are dropped with their sources) and merges the
    // sources of an element that share a position by adding their weights,
    // saturated to 16 bits. -2 for a factor below 2 (nothing changes); else 0 or
    // the first failure.
    int16_t ScaleDown(int32_t factor);

    QanZSemaphoreX m_ElmListLock;
};

// Writes the pixel-copy text form of an editing list: a head line with the
// element count, then per element either "1,<column>,<row>" (an element without
// sources, at its block) or "1" and its record line. -1 without a storage, a
// list or an element; else 0 or the first storage code.
int16_t QanZPixelCopyWriteElmList(QanZStorage* storage, QanZPixelCopyElmList* list);
