#pragma once
// Index-addressed array over an owned QanZList: the base of the typed pointer
// arrays. A lookup of the cursor's index or the next one costs one step, so walking
// the array from 0 upwards is linear. Linking and unlinking take no lock: an array
// that is being changed belongs to one thread.
#include <cstdint>

#include "qanbasiclibs/qanz/core/QanZList.h"
#include "qanbasiclibs/qanz/core/QanZStDeleter.h"
#include "qanbasiclibs/qanz/math/QanZQuickSort.h"

class QanZPtrArrayBase : public QanZQuickSort {
public:
    // Without memory for the list the array stays empty: GetCount answers 0, the
    // lookups null, and insertions fail.
    QanZPtrArrayBase();
    // The derived destructors have removed their elements (RemoveAll); this
    // deletes the list.
    ~QanZPtrArrayBase() override;
    QanZPtrArrayBase(const QanZPtrArrayBase&) = delete;
    QanZPtrArrayBase& operator=(const QanZPtrArrayBase&) = delete;

    // Unlinks the element at index, lets the typed array see its payload and
    // deletes the element.
    virtual void RemoveAt(int32_t index) = 0;

    int32_t GetCount() const;
    // GetCount under the name the typed arrays forward to.
    int32_t GetCountOf() const { return GetCount(); }
    bool IsValidIndex(int32_t index) const { return index >= 0 && index < GetCount(); }
    // Element at index, null out of range.
    QanZListElement* GetAt(int32_t index);
    // Links the element after the last one; -1 without a list.
    int16_t AddTailElement(QanZListElement* element);
    // Links the element so that it gets the given index (index = count appends);
    // -1, with nothing linked, when no element stands at index - 1.
    int16_t InsertElementAt(QanZListElement* element, int32_t index);
    // Unlinks and returns the element at index (not deleted); null out of range.
    QanZListElement* RemoveElementAt(int32_t index);
    // RemoveAt(0) once per element present at the start.
    void RemoveAll();

    QanZStDeleter<QanZList> m_List;

private:
    static void LinkAfter(QanZList* list, QanZListElement* prev, QanZListElement* element);
};
