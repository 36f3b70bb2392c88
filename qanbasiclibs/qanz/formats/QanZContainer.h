#pragma once
// A block of bytes that knows its size and whether it owns its memory, and an
// ordered, growable list that owns such blocks: the common shape of the
// byte-oriented metadata formats (IPTC datasets, Photoshop image resources).
// Plain objects without reference count or lock, owned by whoever made them.
#include <cstdint>

class QanZContainer {
public:
    QanZContainer() = default;
    // Empty, then a copy of the other's bytes.
    QanZContainer(const QanZContainer& other);
    QanZContainer& operator=(const QanZContainer&) = delete;
    // Frees the block when owned.
    virtual ~QanZContainer();

    // A new heap container holding a copy of the bytes (a plain container);
    // null when memory runs out.
    virtual QanZContainer* Clone() const;
    // The number of data bytes; derived classes answer their serialised size.
    virtual int32_t GetSize() const;

    // Frees an owned block, then allocates n + 1 zeroed bytes, so that text data
    // reads as a C string. 0; -1 when n is negative or memory runs out, leaving an
    // empty container (size 0, no data).
    int16_t Alloc(int32_t n);
    // Alloc of n, then a copy of n bytes.
    int16_t SetData(const uint8_t* bytes, int32_t n);
    // SetData with the other's bytes.
    int16_t Assign(const QanZContainer& other);
    // Frees an owned block; a block not owned is left alone; the size stays.
    void FreeData();

    int32_t size = 0;
    uint8_t* data = nullptr;
    bool owns = false;
};

class QanZContainerHolder {
public:
    QanZContainerHolder() = default;
    QanZContainerHolder(const QanZContainerHolder&) = delete;
    QanZContainerHolder& operator=(const QanZContainerHolder&) = delete;
    virtual ~QanZContainerHolder();

    int32_t GetCount() const { return count; }
    // Takes ownership of element (null is stored like any other) and answers its
    // index. The slot array grows by 10. When it cannot grow the element is
    // deleted and the result is -1.
    int32_t Add(QanZContainer* element);
    // Deletes the element at index and closes the gap; nothing for a bad index.
    void Remove(int32_t index);
    // Deletes every element and frees the slot array.
    void RemoveAll();
    // The element at index, or null; the holder keeps ownership.
    QanZContainer* GetAt(int32_t index);
    const QanZContainer* GetAt(int32_t index) const;

    int32_t count = 0;
    QanZContainer** items = nullptr;
    int32_t capacity = 0;
};
