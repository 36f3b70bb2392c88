#include "qanbasiclibs/qanz/formats/QanZIptcRecord.h"

#include <cstring>
#include <new>

namespace {

constexpr uint8_t kTagMarker = 0x1C;
constexpr int32_t kHeaderSize = 5;
constexpr int32_t kStandardLengthLimit = 32767;

} // namespace

QanZIptcElem::QanZIptcElem(const QanZIptcElem& other) : QanZContainer(other), record(other.record), dataset(other.dataset)
{
}

int32_t QanZIptcElem::GetLengthFieldSize() const
{
    if (size <= kStandardLengthLimit)
        return 0;
    int32_t n = 0;
    for (uint32_t v = static_cast<uint32_t>(size); v != 0; v >>= 8)
        ++n;
    return n;
}

int32_t QanZIptcElem::GetSize() const
{
    return kHeaderSize + size + GetLengthFieldSize();
}

int16_t QanZIptcElem::Assign(const QanZIptcElem& other)
{
    if (this == &other)
        return 0;
    record = other.record;
    dataset = other.dataset;
    return QanZContainer::Assign(other);
}

int16_t QanZIptcElem::SetText(const char* text)
{
    if (!text)
        return -1;
    const size_t n = std::strlen(text);
    if (n > static_cast<size_t>(INT32_MAX - 16))
        return -1;
    return SetData(reinterpret_cast<const uint8_t*>(text), static_cast<int32_t>(n));
}

int16_t QanZIptcElem::SetUInt16(uint16_t v)
{
    const uint8_t bytes[2] = {static_cast<uint8_t>(v >> 8), static_cast<uint8_t>(v)};
    return SetData(bytes, 2);
}

int32_t QanZIptcElem::Parse(const uint8_t* bytes, int32_t available)
{
    // A dataset whose header or data would run past the stream is not a dataset.
    if (!bytes || available < kHeaderSize || bytes[0] != kTagMarker)
        return 0;
    const uint8_t newRecord = bytes[1];
    const uint8_t newDataset = bytes[2];
    int64_t length = 0;
    int64_t start = kHeaderSize;
    if ((bytes[3] & 0x80) == 0) {
        length = (bytes[3] << 8) | bytes[4];
    } else {
        const int32_t n = ((bytes[3] & 0x7F) << 8) | bytes[4];
        if (n > available - kHeaderSize)
            return 0;
        uint32_t value = 0; // a longer field keeps its low 32 bits
        for (int32_t i = 0; i < n; ++i)
            value = (value << 8) | bytes[kHeaderSize + i];
        length = value;
        start = kHeaderSize + n;
    }
    if (start + length > available)
        return 0;
    if (SetData(bytes + start, static_cast<int32_t>(length)) != 0)
        return 0;
    record = newRecord;
    dataset = newDataset;
    return static_cast<int32_t>(start + length);
}

int32_t QanZIptcElem::Write(uint8_t* buffer, int32_t available) const
{
    const int32_t total = GetSize();
    // The room is always checked: an unchecked write is how a short buffer overflows.
    if (!buffer || available < total || (size > 0 && !data))
        return -1;
    buffer[0] = kTagMarker;
    buffer[1] = record;
    buffer[2] = dataset;
    int32_t position = 3;
    if (size <= kStandardLengthLimit) {
        buffer[3] = static_cast<uint8_t>(size >> 8);
        buffer[4] = static_cast<uint8_t>(size);
        position = kHeaderSize;
    } else {
        const int32_t n = GetLengthFieldSize();
        buffer[3] = static_cast<uint8_t>((n >> 8) | 0x80);
        buffer[4] = static_cast<uint8_t>(n & 0xFF);
        position = kHeaderSize;
        for (int32_t i = n - 1; i >= 0; --i)
            buffer[position++] = static_cast<uint8_t>(static_cast<uint32_t>(size) >> (8 * i));
    }
    if (size > 0)
        std::memcpy(buffer + position, data, static_cast<size_t>(size));
    return total;
}

QanZIptcRecord::QanZIptcRecord(const QanZIptcRecord& other) : QanZContainerHolder()
{
    CopyFrom(other);
}

QanZIptcRecord* QanZIptcRecord::Clone() const
{
    auto* copy = new (std::nothrow) QanZIptcRecord();
    if (!copy)
        return nullptr;
    if (copy->CopyFrom(*this) != 0) {
        delete copy;
        return nullptr;
    }
    return copy;
}

QanZIptcElem* QanZIptcRecord::GetAt(int32_t index)
{
    return static_cast<QanZIptcElem*>(QanZContainerHolder::GetAt(index));
}

const QanZIptcElem* QanZIptcRecord::GetAt(int32_t index) const
{
    return static_cast<const QanZIptcElem*>(QanZContainerHolder::GetAt(index));
}

int32_t QanZIptcRecord::FindIndex(uint8_t recordNumber, uint8_t datasetNumber, int32_t start) const
{
    for (int32_t i = start < 0 ? 0 : start + 1; i < count; ++i) {
        const QanZIptcElem* element = GetAt(i);
        if (element && element->record == recordNumber && element->dataset == datasetNumber)
            return i;
    }
    return -1;
}

QanZIptcElem* QanZIptcRecord::Find(uint8_t recordNumber, uint8_t datasetNumber)
{
    return GetAt(FindIndex(recordNumber, datasetNumber, -1));
}

const QanZIptcElem* QanZIptcRecord::Find(uint8_t recordNumber, uint8_t datasetNumber) const
{
    return GetAt(FindIndex(recordNumber, datasetNumber, -1));
}

int16_t QanZIptcRecord::SetFromBytes(const uint8_t* bytes, int32_t byteCount)
{
    RemoveAll();
    int32_t position = 0;
    while (bytes && position < byteCount) {
        QanZIptcElem element;
        const int32_t used = element.Parse(bytes + position, byteCount - position);
        if (used < 1)
            return count == 0 ? -1 : 0;
        auto* copy = new (std::nothrow) QanZIptcElem(element);
        if (!copy || Add(copy) < 0)
            return -1;
        position += used;
    }
    return 0;
}

int16_t QanZIptcRecord::SetFromBuffer(const QanZBuffer<uint8_t>& buffer)
{
    return SetFromBytes(buffer.GetData(), buffer.GetData() ? buffer.GetValidCount() : 0);
}

int16_t QanZIptcRecord::SetFromBuffer(const QanZBuffer<uint32_t>& buffer)
{
    const int64_t bytes = static_cast<int64_t>(buffer.GetValidCount()) * 4;
    if (!buffer.GetData() || bytes > INT32_MAX)
        return SetFromBytes(nullptr, 0);
    return SetFromBytes(reinterpret_cast<const uint8_t*>(buffer.GetData()), static_cast<int32_t>(bytes));
}

int32_t QanZIptcRecord::GetByteSize() const
{
    int64_t total = 0;
    for (int32_t i = 0; i < count; ++i) {
        const QanZIptcElem* element = GetAt(i);
        if (element)
            total += element->GetSize();
    }
    return total > INT32_MAX ? -1 : static_cast<int32_t>(total);
}

int16_t QanZIptcRecord::WriteBytes(uint8_t* buffer, int32_t byteCount) const
{
    int32_t position = 0;
    for (int32_t i = 0; i < count; ++i) {
        const QanZIptcElem* element = GetAt(i);
        if (!element)
            continue;
        const int32_t written = element->Write(buffer + position, byteCount - position);
        if (written < 0)
            return -1;
        position += written;
    }
    return position == GetByteSize() ? 0 : -1;
}

int16_t QanZIptcRecord::WriteToBuffer(QanZBuffer<uint8_t>& buffer) const
{
    const int32_t total = GetByteSize();
    if (total < 1) {
        buffer.Alloc(0, true);
        return total == 0 ? 0 : -1;
    }
    uint8_t* bytes = buffer.Alloc(total, true);
    if (!bytes)
        return -1;
    return WriteBytes(bytes, total);
}

int16_t QanZIptcRecord::WriteToBuffer(QanZBuffer<uint32_t>& buffer) const
{
    const int32_t total = GetByteSize();
    if (total < 1) {
        buffer.Alloc(0, true);
        return total == 0 ? 0 : -1;
    }
    const int32_t words = static_cast<int32_t>((static_cast<int64_t>(total) + 3) / 4);
    uint32_t* data = buffer.Alloc(words, true);
    if (!data)
        return -1;
    // The bytes behind the stream in the last word are zero.
    std::memset(data, 0, static_cast<size_t>(words) * 4);
    return WriteBytes(reinterpret_cast<uint8_t*>(data), words * 4);
}

int16_t QanZIptcRecord::CopyFrom(const QanZIptcRecord& other)
{
    if (this == &other)
        return 0;
    RemoveAll();
    for (int32_t i = 0; i < other.count; ++i) {
        const QanZIptcElem* element = other.GetAt(i);
        if (!element)
            continue;
        auto* copy = new (std::nothrow) QanZIptcElem(*element);
        if (!copy || Add(copy) < 0)
            return -1;
    }
    return 0;
}
