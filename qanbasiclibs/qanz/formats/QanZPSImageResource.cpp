#include "qanbasiclibs/qanz/formats/QanZPSImageResource.h"

#include <cstring>
#include <new>

#include "qanbasiclibs/qanz/formats/QanZIptcRecord.h"

namespace {

constexpr uint8_t kSignature[4] = {'8', 'B', 'I', 'M'};
constexpr uint8_t kSegmentPrefix[14] = {'P', 'h', 'o', 't', 'o', 's', 'h', 'o', 'p', ' ', '3', '.', '0', 0};
// Signature and id before the name; the size field after it.
constexpr int32_t kNameAt = 6;
constexpr int32_t kFixedSize = 10;

uint32_t GetBE32(const uint8_t* p)
{
    return (static_cast<uint32_t>(p[0]) << 24) | (static_cast<uint32_t>(p[1]) << 16) |
           (static_cast<uint32_t>(p[2]) << 8) | p[3];
}

void SetBE32(uint8_t* p, uint32_t v)
{
    p[0] = static_cast<uint8_t>(v >> 24);
    p[1] = static_cast<uint8_t>(v >> 16);
    p[2] = static_cast<uint8_t>(v >> 8);
    p[3] = static_cast<uint8_t>(v);
}

// Bytes of the padded Pascal string of a name of that length.
int32_t NameFieldSize(int32_t length)
{
    return (length + 2) & ~1;
}

} // namespace

// --- One block ----------------------------------------------------------------------

QanZPSImageResourceElem::QanZPSImageResourceElem(const QanZPSImageResourceElem& other)
    : QanZContainer(other), name(other.name), id(other.id)
{
}

QanZContainer* QanZPSImageResourceElem::Clone() const
{
    return new (std::nothrow) QanZPSImageResourceElem(*this);
}

int32_t QanZPSImageResourceElem::GetSize() const
{
    const int64_t total = static_cast<int64_t>(NameFieldSize(name.GetLength())) + size + kFixedSize + 1;
    return total > INT32_MAX ? INT32_MAX : static_cast<int32_t>(total & ~static_cast<int64_t>(1));
}

int16_t QanZPSImageResourceElem::Assign(const QanZPSImageResourceElem& other)
{
    if (this == &other)
        return 0;
    name = other.name;
    id = other.id;
    return QanZContainer::Assign(other);
}

int32_t QanZPSImageResourceElem::Parse(const uint8_t* bytes, int32_t available)
{
    if (!bytes || available <= kNameAt || available < bytes[kNameAt] + kFixedSize ||
        std::memcmp(bytes, kSignature, sizeof kSignature) != 0)
        return 0;
    const int32_t nameField = NameFieldSize(bytes[kNameAt]);
    if (nameField + kFixedSize > available)
        return 0;
    const int64_t dataSize = GetBE32(bytes + kNameAt + nameField);
    if (nameField + dataSize + kFixedSize > available)
        return 0;
    if (SetData(bytes + kNameAt + nameField + 4, static_cast<int32_t>(dataSize)) != 0)
        return 0;
    id = static_cast<uint16_t>((bytes[4] << 8) | bytes[5]);
    name.SetPascalString(bytes + kNameAt);
    return static_cast<int32_t>((nameField + dataSize + kFixedSize + 1) & ~static_cast<int64_t>(1));
}

int16_t QanZPSImageResourceElem::Write(uint8_t* buffer, int32_t available) const
{
    const int32_t total = GetSize();
    const int32_t nameLength = name.GetLength();
    if (!buffer || available < total || nameLength > 255 || total == INT32_MAX)
        return -1;
    std::memset(buffer, 0, static_cast<size_t>(total));
    std::memcpy(buffer, kSignature, sizeof kSignature);
    buffer[4] = static_cast<uint8_t>(id >> 8);
    buffer[5] = static_cast<uint8_t>(id);
    buffer[kNameAt] = static_cast<uint8_t>(nameLength);
    if (nameLength > 0)
        std::memcpy(buffer + kNameAt + 1, name.GetText(), static_cast<size_t>(nameLength));
    const int32_t sizeAt = kNameAt + NameFieldSize(nameLength);
    SetBE32(buffer + sizeAt, static_cast<uint32_t>(size));
    if (size > 0 && data)
        std::memcpy(buffer + sizeAt + 4, data, static_cast<size_t>(size));
    return 0;
}

// --- The list -------------------------------------------------------------------------

int16_t QanZPSImageResource::SetFromBytes(const uint8_t* bytes, int32_t count)
{
    RemoveAll();
    int32_t at = 0;
    while (bytes && at < count) {
        QanZPSImageResourceElem block;
        const int32_t used = block.Parse(bytes + at, count - at);
        if (used <= 0)
            return GetCount() == 0 ? -1 : 0;
        auto* copy = new (std::nothrow) QanZPSImageResourceElem(block);
        if (!copy || Add(copy) < 0)
            return GetCount() == 0 ? -1 : 0;
        at += used;
    }
    return 0;
}

int32_t QanZPSImageResource::GetByteSize() const
{
    int64_t total = 0;
    for (int32_t i = 0; i < GetCount(); ++i) {
        if (const QanZPSImageResourceElem* block = GetAt(i))
            total += block->GetSize();
    }
    return total > INT32_MAX ? INT32_MAX : static_cast<int32_t>(total);
}

int16_t QanZPSImageResource::WriteBytes(uint8_t* buffer, int32_t count) const
{
    int32_t at = 0;
    for (int32_t i = 0; i < GetCount(); ++i) {
        const QanZPSImageResourceElem* block = GetAt(i);
        if (!block)
            return -1;
        const int16_t code = block->Write(buffer + at, count - at);
        if (code != 0)
            return code;
        at += block->GetSize();
    }
    return 0;
}

int16_t QanZPSImageResource::WriteWithPrefix(QanZBufferINT8U& out, const uint8_t* prefix, int32_t prefixSize) const
{
    const int32_t blocks = GetByteSize();
    if (GetCount() < 1 || blocks < 1 || blocks > INT32_MAX - prefixSize ||
        !out.Alloc(blocks + prefixSize, true))
        return -1;
    if (prefixSize > 0)
        std::memcpy(out.GetData(), prefix, static_cast<size_t>(prefixSize));
    const int16_t code = WriteBytes(out.GetData() + prefixSize, blocks);
    if (code != 0)
        out.DeleteFunc();
    return code;
}

int16_t QanZPSImageResource::WriteToSegmentBuffer(QanZBufferINT8U& out) const
{
    return WriteWithPrefix(out, kSegmentPrefix, static_cast<int32_t>(sizeof kSegmentPrefix));
}

int16_t QanZPSImageResource::WriteToBuffer(QanZBufferINT8U& out) const
{
    return WriteWithPrefix(out, nullptr, 0);
}

int32_t QanZPSImageResource::FindIndex(uint16_t resourceId, int32_t start) const
{
    for (int32_t i = start < 0 ? 0 : start + 1; i < GetCount(); ++i) {
        const QanZPSImageResourceElem* block = GetAt(i);
        if (block && block->id == resourceId)
            return i;
    }
    return -1;
}

QanZPSImageResourceElem* QanZPSImageResource::Find(uint16_t resourceId)
{
    const int32_t index = FindIndex(resourceId, -1);
    return index < 0 ? nullptr : GetAt(index);
}

QanZPSImageResourceElem* QanZPSImageResource::GetAt(int32_t index)
{
    return static_cast<QanZPSImageResourceElem*>(QanZContainerHolder::GetAt(index));
}

const QanZPSImageResourceElem* QanZPSImageResource::GetAt(int32_t index) const
{
    return static_cast<const QanZPSImageResourceElem*>(QanZContainerHolder::GetAt(index));
}

QanZIptcRecord* QanZPSImageResource::GetIptcRecord() const
{
    const int32_t index = FindIndex(kIptcResource, -1);
    if (index < 0)
        return nullptr;
    auto* record = new (std::nothrow) QanZIptcRecord();
    const QanZPSImageResourceElem* block = GetAt(index);
    if (record && block && block->data)
        record->SetFromBytes(block->data, block->size);
    return record;
}

int16_t QanZPSImageResource::SetIptcRecord(const QanZIptcRecord* record)
{
    const int32_t index = FindIndex(kIptcResource, -1);
    if (index >= 0)
        Remove(index);
    if (!record)
        return 0;
    auto* block = new (std::nothrow) QanZPSImageResourceElem();
    if (!block)
        return -1;
    block->id = kIptcResource;
    const int32_t bytes = record->GetByteSize();
    if (block->Alloc(bytes) != 0 || record->WriteBytes(block->data, bytes) != 0) {
        delete block;
        return -1;
    }
    block->size = bytes;
    return Add(block) < 0 ? -1 : 0;
}
