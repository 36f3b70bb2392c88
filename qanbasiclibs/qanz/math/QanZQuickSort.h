#pragma once
// In-place quick sort over a block of fixed-size records, ordered by a virtual
// comparison and cancellable through a progress object. The pointer arrays and the
// foundation's merge sort (for its short runs) derive from it.
#include <cstdint>

class QanZProgress;

class QanZQuickSort {
public:
    QanZQuickSort() = default;
    virtual ~QanZQuickSort() = default;

    // > 0 when the record at a sorts after the record at b, 0 when equal, < 0 when
    // before. The base treats all records as equal.
    virtual int32_t Compare(const void* a, const void* b);

    // Sorts count records of size bytes in place. -1 for a null block, a size below
    // 1 or a count below 2; 1 when progress reported a cancel (the block then holds
    // a permutation of the records); 0 otherwise. Not stable.
    int16_t QuickSort(void* block, int32_t count, int32_t size, QanZProgress* progress);
};
