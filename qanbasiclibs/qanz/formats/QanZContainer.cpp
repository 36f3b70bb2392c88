#include "qanbasiclibs/qanz/formats/QanZContainer.h"

#include <cstring>
#include <new>

QanZContainer::QanZContainer(const QanZContainer& other)
{
    SetData(other.data, other.data ? other.size : 0);
}

QanZContainer::~QanZContainer()
{
    FreeData();
}

QanZContainer* QanZContainer::Clone() const
{
    auto* copy = new (std::nothrow) QanZContainer();
    if (copy)
        copy->SetData(data, data ? size : 0);
    return copy;
}

int32_t QanZContainer::GetSize() const
{
    return size;
}

int16_t QanZContainer::Alloc(int32_t n)
{
    FreeData();
    data = nullptr;
    owns = false;
    size = 0;
    // One byte more than asked, always 0, so that text data is a C string.
    if (n < 0 || n == INT32_MAX)
        return -1;
    data = new (std::nothrow) uint8_t[static_cast<size_t>(n) + 1]();
    if (!data)
        return -1;
    owns = true;
    size = n;
    return 0;
}

int16_t QanZContainer::SetData(const uint8_t* bytes, int32_t n)
{
    if (n > 0 && !bytes)
        return -1;
    // The source may be this container's own block, which Alloc frees.
    if (n > 0 && data && bytes >= data && bytes < data + size) {
        QanZContainer copy;
        if (copy.SetData(bytes, n) != 0)
            return -1;
        return SetData(copy.data, n);
    }
    if (Alloc(n) != 0)
        return -1;
    if (n > 0)
        std::memcpy(data, bytes, static_cast<size_t>(n));
    return 0;
}

int16_t QanZContainer::Assign(const QanZContainer& other)
{
    if (this == &other)
        return 0;
    return SetData(other.data, other.data ? other.size : 0);
}

void QanZContainer::FreeData()
{
    if (owns && data) {
        delete[] data;
        data = nullptr;
        owns = false;
    }
}

QanZContainerHolder::~QanZContainerHolder()
{
    RemoveAll();
}

int32_t QanZContainerHolder::Add(QanZContainer* element)
{
    if (count >= capacity) {
        if (count > INT32_MAX - 10) {
            delete element;
            return -1;
        }
        const int32_t grown = count + 10;
        auto** slots = new (std::nothrow) QanZContainer*[static_cast<size_t>(grown)]();
        if (!slots) {
            delete element;
            return -1;
        }
        for (int32_t i = 0; i < count; ++i)
            slots[i] = items[i];
        delete[] items;
        items = slots;
        capacity = grown;
    }
    items[count] = element;
    return count++;
}

void QanZContainerHolder::Remove(int32_t index)
{
    if (index < 0 || index >= count)
        return;
    delete items[index];
    for (int32_t i = index; i + 1 < count; ++i)
        items[i] = items[i + 1];
    --count;
    items[count] = nullptr;
}

void QanZContainerHolder::RemoveAll()
{
    for (int32_t i = 0; i < count; ++i)
        delete items[i];
    delete[] items;
    items = nullptr;
    count = 0;
    capacity = 0;
}

QanZContainer* QanZContainerHolder::GetAt(int32_t index)
{
    return index < 0 || index >= count ? nullptr : items[index];
}

const QanZContainer* QanZContainerHolder::GetAt(int32_t index) const
{
    return index < 0 || index >= count ? nullptr : items[index];
}
