#include "qanbasiclibs/qany/storage/QanZStorageMemory.h"

#include <cstdlib>
#include <cstring>
#include <new>

// --- QanZStorageMemBrowse ------------------------------------------------------------

QanZStorageMemBrowse::QanZStorageMemBrowse(const void* data, uint32_t length)
{
    m_Data = static_cast<uint8_t*>(const_cast<void*>(data));
    // A length that does not fit the 32-bit size reads as an empty view.
    m_Size = (!data || length > static_cast<uint32_t>(INT32_MAX)) ? 0 : static_cast<int32_t>(length);
}

int32_t QanZStorageMemBrowse::GetStorageType()
{
    return kTypeMemBrowse;
}

int16_t QanZStorageMemBrowse::SetSize(int32_t)
{
    return kErrStorageSetSize;
}

int16_t QanZStorageMemBrowse::SetBuffer(const void* data, int32_t length)
{
    m_Data = static_cast<uint8_t*>(const_cast<void*>(data));
    QanZStorage::SetSize((!data && length != 0) || length < 0 ? 0 : length);
    return 0;
}

uint8_t* QanZStorageMemBrowse::GetBuffer()
{
    return m_Data;
}

int16_t QanZStorageMemBrowse::Read(void* data, int32_t* count)
{
    const int32_t size = GetSize();
    if (!count)
        return -1;
    if (m_Position >= size || *count <= 0) {
        const bool atEnd = m_Position >= size;
        *count = 0;
        return atEnd ? kErrStorageEndOfData : 0;
    }
    if (*count > size - m_Position)
        *count = size - m_Position;
    std::memcpy(data, GetBuffer() + m_Position, static_cast<size_t>(*count));
    SeekImpl(*count, kSeekCurrent);
    return 0;
}

int32_t QanZStorageMemBrowse::GetAttributes()
{
    return kAttrRead | kAttrSeek | kAttrSizeKnown;
}

int16_t QanZStorageMemBrowse::GetCacheManKey(QanZCacheManKey* key)
{
    if (!key || (m_Key.m_Low.m_State == 0 && m_Key.m_High.m_State == 0))
        return QanZStorage::GetCacheManKey(key);
    key->Assign(m_Key);
    return 0;
}

// --- QanZStorageMemory ---------------------------------------------------------------------

QanZStorageMemory::QanZStorageMemory(void* data, int32_t length)
    : QanZStorageMemBrowse(data, length < 0 ? 0u : static_cast<uint32_t>(length))
{
}

QanZStorageMemory::QanZStorageMemory(const QanZStorageMemory& other) : QanZStorageMemBrowse(nullptr, 0)
{
    m_Holder = other.m_Holder;
    if (QanZStorageMemBuffer* block = m_Holder.Get())
        SetBuffer(block->m_Bytes.GetData(), block->GetLength());
}

QanZStorageMemory::~QanZStorageMemory()
{
    ReleaseBuffer();
}

int32_t QanZStorageMemory::GetStorageType()
{
    return kTypeMemory;
}

void QanZStorageMemory::ReleaseBuffer()
{
    if (m_Holder.Get()) {
        SetBuffer(nullptr, 0);
        m_Holder.Set(nullptr, 0);
    }
}

int16_t QanZStorageMemory::SetSize(int32_t size)
{
    if (size < 0)
        return kErrStorageSetSize;
    QanZStorageMemBuffer* block = nullptr;
    if (size > 0) {
        block = new (std::nothrow) QanZStorageMemBuffer;
        if (!block)
            return kErrStorageSetSize;
        uint8_t* bytes = block->m_Bytes.Alloc(size, true);
        if (!bytes) {
            // The storage stays as it was when the bytes cannot be had.
            delete block;
            return kErrStorageSetSize;
        }
        std::memset(bytes, 0, static_cast<size_t>(size));
        const int32_t old = GetSize();
        if (old != 0 && m_Data)
            std::memcpy(bytes, m_Data, static_cast<size_t>(old < size ? old : size));
    }
    ReleaseBuffer();
    m_Holder.Set(block, block ? static_cast<unsigned>(sizeof(QanZStorageMemBuffer)) : 0u);
    if (block)
        SetBuffer(block->m_Bytes.GetData(), block->GetLength());
    else
        SetBuffer(nullptr, 0);
    return 0;
}

int16_t QanZStorageMemory::Write(const void* data, int32_t* count)
{
    const int32_t size = GetSize();
    if (!count)
        return -1;
    if (m_Position >= size || *count <= 0) {
        const bool atEnd = m_Position >= size;
        *count = 0;
        return atEnd ? kErrStorageEndOfData : 0;
    }
    if (*count > size - m_Position)
        *count = size - m_Position;
    std::memcpy(GetBuffer() + m_Position, data, static_cast<size_t>(*count));
    SeekImpl(*count, kSeekCurrent);
    return 0;
}

int32_t QanZStorageMemory::GetAttributes()
{
    return kAttrDefault;
}

// --- QanZStorageMemoryWrite ------------------------------------------------------------

QanZStorageMemoryWrite::QanZStorageMemoryWrite() = default;

QanZStorageMemoryWrite::~QanZStorageMemoryWrite()
{
    if (m_Units != 0)
        std::free(m_Data);
    m_Data = nullptr;
}

int32_t QanZStorageMemoryWrite::GetStorageType()
{
    return kTypeMemoryWrite;
}

bool QanZStorageMemoryWrite::Reallocate(int64_t capacity, int32_t keep, bool zero)
{
    if (capacity <= 0 || capacity > INT32_MAX)
        return false;
    uint8_t* block = static_cast<uint8_t*>(std::malloc(static_cast<size_t>(capacity)));
    if (!block)
        return false;
    if (zero)
        std::memset(block, 0, static_cast<size_t>(capacity));
    if (m_Data && keep > 0)
        std::memcpy(block, m_Data, static_cast<size_t>(keep));
    if (m_Units != 0)
        std::free(m_Data);
    m_Data = block;
    m_Capacity = static_cast<int32_t>(capacity);
    return true;
}

int16_t QanZStorageMemoryWrite::SeekImpl(int32_t offset, int32_t origin)
{
    int64_t target;
    switch (origin) {
    case kSeekBegin:
        target = offset;
        break;
    case kSeekEnd:
        target = static_cast<int64_t>(m_DataSize) + offset;
        break;
    case kSeekCurrent:
        target = static_cast<int64_t>(m_WritePosition) + offset;
        break;
    default:
        return 0;
    }
    if (target < 0) {
        m_WritePosition = 0;
        return kErrStoragePosition;
    }
    if (target > m_DataSize) {
        m_WritePosition = m_DataSize;
        return kErrStoragePosition;
    }
    m_WritePosition = static_cast<int32_t>(target);
    return 0;
}

int32_t QanZStorageMemoryWrite::GetPosImpl()
{
    return m_WritePosition;
}

int16_t QanZStorageMemoryWrite::SetSize(int32_t size)
{
    if (size < 0)
        return kErrStorageSetSize;
    if (size > m_DataSize) {
        const int64_t units = size / kGrowUnit + 1;
        if (!Reallocate(units * kGrowUnit, m_DataSize, true))
            return -1;
        m_Units = static_cast<int32_t>(units);
    }
    m_DataSize = size;
    return 0;
}

int32_t QanZStorageMemoryWrite::GetSize()
{
    return m_DataSize;
}

int16_t QanZStorageMemoryWrite::Write(const void* data, int32_t* count)
{
    if (!count || *count < 0)
        return -1;
    const int32_t n = *count;
    const int64_t end = static_cast<int64_t>(m_WritePosition) + n;
    if (end > INT32_MAX)
        return -1;
    if (!m_Data) {
        int64_t units = (static_cast<int64_t>(n) + kGrowUnit - 1) / kGrowUnit;
        if (units < 1)
            units = 1;
        int64_t capacity = m_GrowSize > 0 ? m_GrowSize : units * kGrowUnit;
        // A first write larger than the grow size still has to fit.
        if (capacity < end)
            capacity = (end + kGrowUnit - 1) / kGrowUnit * kGrowUnit;
        if (!Reallocate(capacity, 0, false))
            return -1;
        m_Units = static_cast<int32_t>((capacity + kGrowUnit - 1) / kGrowUnit);
    }
    if (end > m_Capacity) {
        const int64_t units = (end + kGrowUnit - 1) / kGrowUnit;
        if (!Reallocate(units * kGrowUnit, m_Capacity, false))
            return -1;
        m_Units = static_cast<int32_t>(units);
    }
    if (n > 0)
        std::memcpy(m_Data + m_WritePosition, data, static_cast<size_t>(n));
    m_WritePosition = static_cast<int32_t>(end);
    if (m_DataSize < m_WritePosition)
        m_DataSize = m_WritePosition;
    return 0;
}

int16_t QanZStorageMemoryWrite::Read(void* data, int32_t* count)
{
    if (!count)
        return -1;
    if (m_WritePosition >= m_DataSize) {
        *count = 0;
        return kErrStorageEndOfData;
    }
    if (*count < 0)
        *count = 0;
    if (*count > m_DataSize - m_WritePosition)
        *count = m_DataSize - m_WritePosition;
    if (!m_Data)
        *count = 0;
    if (*count > 0)
        std::memcpy(data, m_Data + m_WritePosition, static_cast<size_t>(*count));
    m_WritePosition += *count;
    return 0;
}

int32_t QanZStorageMemoryWrite::GetAttributes()
{
    return kAttrDefault;
}

uint8_t* QanZStorageMemoryWrite::GetDirectPointer(int32_t* available)
{
    if (available)
        *available = m_DataSize - m_WritePosition;
    return m_Data ? m_Data + m_WritePosition : nullptr;
}

int16_t QanZStorageMemoryWrite::Compact()
{
    if (m_Units == 0)
        return 0;
    if (m_DataSize == 0) {
        std::free(m_Data);
        m_Data = nullptr;
        m_Capacity = 0;
        m_Units = 0;
        return 0;
    }
    if (!Reallocate(m_DataSize, m_DataSize, false))
        return -1;
    return 0;
}
