#include "qanbasiclibs/qanz/metadata/QanZTiffExifIFD.h"

#include <algorithm>
#include <climits>
#include <cstring>
#include <new>

#include "qanbasiclibs/qany/storage/QanZStorage.h"


namespace {

using TagElement = QanZListTemplate<QanZTiffExifTag>::Element;

// The last value of a strip or tile list, widened; false when the tag cannot be read.
bool ReadWidened(const QanZTiffExifTag& tag, QanZBuffer<uint32_t>& out)
{
    return tag.GetValuesAsLONG(out) == 0 && out.GetCount() > 0;
}

} // namespace

QanZTiffExifIFD::QanZTiffExifIFD(const QanZTiffExifIFD& other)
    : QanZTiffExifBasicFunctions(), tags(other.tags), offset(other.offset), headerOffset(other.headerOffset),
      skipValueIds(other.skipValueIds), maxValueSize(other.maxValueSize), storedEntryCount(other.storedEntryCount),
      extraBytes(other.extraBytes)
{
    entryCount = static_cast<uint16_t>(tags.GetCount());
}

void QanZTiffExifIFD::Copy(const QanZTiffExifIFD& source)
{
    if (this == &source)
        return;
    tags = source.tags;
    skipValueIds = source.skipValueIds;
    entryCount = static_cast<uint16_t>(tags.GetCount());
    offset = source.offset;
    maxValueSize = source.maxValueSize;
    headerOffset = source.headerOffset;
    storedEntryCount = source.storedEntryCount;
}

// --- Tags by id and by index ----------------------------------------------------

QanZTiffExifTag* QanZTiffExifIFD::FindFirst(uint16_t id, int32_t* index)
{
    // A walk along the links: an index lookup per tag would cost a lock each.
    int32_t i = 0;
    for (QanZListElement* e = tags.m_Top.m_Next; e != &tags.m_Top; e = e->m_Next, ++i) {
        QanZTiffExifTag* tag = &static_cast<TagElement*>(e)->m_Data;
        if (tag->tagId == id) {
            if (index)
                *index = i;
            return tag;
        }
    }
    return nullptr;
}

int16_t QanZTiffExifIFD::FindTag(QanZTiffExifTag* out, uint16_t id, int32_t* index)
{
    int32_t i = -1;
    QanZTiffExifTag* tag = FindFirst(id, &i);
    if (!tag)
        return -1;
    if (out)
        out->Copy(*tag);
    if (index)
        *index = i;
    return 0;
}

int16_t QanZTiffExifIFD::GetTagAt(QanZTiffExifTag& out, int32_t index)
{
    if (index < 0 || index >= tags.GetCount())
        return -1;
    QanZTiffExifTag* tag = TagAt(index);
    if (!tag)
        return -1;
    out.Copy(*tag);
    return 0;
}

int16_t QanZTiffExifIFD::SetTagAt(const QanZTiffExifTag& tag, int32_t index)
{
    if (index < 0 || index >= tags.GetCount())
        return -1;
    QanZTiffExifTag* target = TagAt(index);
    if (!target)
        return -1;
    target->Copy(tag);
    return 0;
}

int16_t QanZTiffExifIFD::DeleteTag(uint16_t id)
{
    int32_t i = -1;
    if (!FindFirst(id, &i))
        return 1;
    return DeleteTagAt(i);
}

int16_t QanZTiffExifIFD::DeleteTagAt(int32_t index)
{
    if (index < 0 || index >= tags.GetCount())
        return -1;
    const int16_t result = tags.DeleteAt(index);
    entryCount = static_cast<uint16_t>(tags.GetCount());
    return result == 0 ? 0 : -1;
}

int16_t QanZTiffExifIFD::DeleteAllTags()
{
    tags.DelAll();
    entryCount = 0;
    return 0;
}

int16_t QanZTiffExifIFD::GetTagValueAsInt(int32_t* out, uint16_t id)
{
    const QanZTiffExifTag* tag = FindFirst(id, nullptr);
    if (!tag || !out)
        return -1;
    return tag->GetValueAsInt(out, 0);
}

int16_t QanZTiffExifIFD::GetTagValueAsDouble(double* out, uint16_t id)
{
    const QanZTiffExifTag* tag = FindFirst(id, nullptr);
    if (!tag || !out)
        return -1;
    return tag->GetValueAsDouble(out, 0);
}

// --- Insertion in id order --------------------------------------------------------

int16_t QanZTiffExifIFD::InsertTag(const QanZTiffExifTag& tag, int32_t position, int32_t entryIndexValue)
{
    const int32_t n = tags.GetCount();
    if (n >= kMaxEntries)
        return -1;
    int32_t index = 0;
    if (position == -2) {
        // Behind the last tag whose id is not greater, walking from the end: ids stay
        // ascending and equal ids keep their insertion order.
        index = 0;
        int32_t i = n - 1;
        for (const QanZListElement* e = tags.m_Top.m_Prev; e != &tags.m_Top; e = e->m_Prev, --i) {
            if (static_cast<const TagElement*>(e)->m_Data.tagId <= tag.tagId) {
                index = i + 1;
                break;
            }
        }
    } else if (position == -1) {
        index = n;
    } else if (position >= 0 && position <= n) {
        index = position;
    } else {
        return -1;
    }
    auto* element = new (std::nothrow) TagElement(tag);
    if (!element)
        return -1;
    element->m_Data.entryIndex = entryIndexValue;
    if (tags.InsertAt(element, index) != 0) {
        delete element;
        return -1;
    }
    entryCount = static_cast<uint16_t>(tags.GetCount());
    return 0;
}

int16_t QanZTiffExifIFD::SetTag(const QanZTiffExifTag& tag)
{
    QanZTiffExifTag* present = FindFirst(tag.tagId, nullptr);
    if (present) {
        present->Copy(tag);
        return 0;
    }
    return InsertTag(tag, -2, -1);
}

int16_t QanZTiffExifIFD::AddTag(const QanZTiffExifTag& tag)
{
    if (FindFirst(tag.tagId, nullptr))
        return 0;
    return InsertTag(tag, -2, -1);
}

// --- Reading and layout -------------------------------------------------------------

bool QanZTiffExifIFD::ShouldReadValue(const QanZTiffExifTag& tag) const
{
    for (const QanZListElement* e = skipValueIds.m_Top.m_Next; e != &skipValueIds.m_Top; e = e->m_Next) {
        if (static_cast<const QanZListTemplate<uint16_t>::Element*>(e)->m_Data == tag.tagId)
            return false;
    }
    if (maxValueSize == kNoValueSizeLimit)
        return true;
    if (tag.HasData())
        return true;
    if (tag.count == 0)
        return true;
    // Negative for a type outside the table.
    const int64_t size = static_cast<int64_t>(GetTypeSize(tag.type)) * tag.count;
    return size <= maxValueSize;
}

int32_t QanZTiffExifIFD::GetSize()
{
    const int32_t n = tags.GetCount();
    int64_t size = 6 + 12 * static_cast<int64_t>(n);
    for (int32_t i = 0; i < n; ++i) {
        const QanZTiffExifTag* tag = TagAt(i);
        int64_t padded = 0;
        if (tag && tag->GetValueByteSize(&padded))
            size += padded;
    }
    return size > INT32_MAX ? -1 : static_cast<int32_t>(size);
}

int16_t QanZTiffExifIFD::AssignValueOffsets(int32_t o)
{
    offset = o;
    const int32_t n = tags.GetCount();
    int64_t next = static_cast<int64_t>(o) + 12 * static_cast<int64_t>(n) + 6;
    for (int32_t i = 0; i < n; ++i) {
        QanZTiffExifTag* tag = TagAt(i);
        if (!tag)
            continue;
        int64_t padded = 0;
        if (tag->GetValueByteSize(&padded)) {
            tag->valueOffset = static_cast<uint32_t>(next);
            next += padded;
        } else {
            tag->valueOffset = static_cast<uint32_t>(static_cast<int64_t>(o) + 12 * static_cast<int64_t>(i) + 10);
        }
    }
    return 0;
}

int16_t QanZTiffExifIFD::Format(QanZBufferINT8U& out, QanZBuffer<uint32_t>& offsets, int64_t ifdOffset,
                                bool bigEndian, bool last, int32_t gap)
{
    const int32_t n = tags.GetCount();
    if (n < 1 || n > kMaxEntries || ifdOffset < 0)
        return -1;
    // Sizes first, so that nothing is formatted for a directory that cannot be
    // placed: every offset must fit the 32-bit fields.
    const int64_t entriesEnd = ifdOffset + 2 + 12 * static_cast<int64_t>(n) + 4;
    int64_t valuesSize = 0;
    for (int32_t i = 0; i < n; ++i) {
        const QanZTiffExifTag* tag = TagAt(i);
        if (!tag)
            return -1;
        int64_t padded = 0;
        if (tag->GetValueByteSize(&padded))
            valuesSize += padded;
    }
    const int64_t total = 6 + 12 * static_cast<int64_t>(n) + valuesSize;
    const int64_t valuesEnd = entriesEnd + valuesSize;
    const int64_t next = last ? 0 : valuesEnd + gap;
    if (total > INT32_MAX || valuesEnd > UINT32_MAX || next < 0 || next > UINT32_MAX)
        return -1;
    uint8_t* bytes = out.Alloc(static_cast<int32_t>(total), true);
    uint32_t* places = offsets.Alloc(n, true);
    if (!bytes || !places)
        return -1;
    std::memset(bytes, 0, static_cast<size_t>(total));

    SetINT16U(bytes, static_cast<uint16_t>(n), bigEndian);
    int64_t d = entriesEnd;
    for (int32_t i = 0; i < n; ++i) {
        const QanZTiffExifTag* tag = TagAt(i);
        uint8_t* entry = bytes + 2 + 12 * static_cast<size_t>(i);
        int64_t padded = 0;
        if (tag->GetValueByteSize(&padded)) {
            const int16_t result = tag->WriteEntry(entry, static_cast<uint32_t>(d), bigEndian);
            if (result != 0)
                return result;
            places[i] = static_cast<uint32_t>(d);
            d += padded;
        } else {
            const int16_t result = tag->WriteEntry(entry, 0, bigEndian);
            if (result != 0)
                return result;
            // The entry's own value field.
            places[i] = static_cast<uint32_t>(ifdOffset + 2 + 12 * static_cast<int64_t>(i) + 8);
        }
    }
    SetINT32U(bytes + 2 + 12 * static_cast<size_t>(n), static_cast<uint32_t>(next), bigEndian);

    size_t position = 6 + 12 * static_cast<size_t>(n);
    for (int32_t i = 0; i < n; ++i) {
        const QanZTiffExifTag* tag = TagAt(i);
        int64_t padded = 0;
        if (!tag->GetValueByteSize(&padded))
            continue;
        int32_t length = 0;
        const int16_t result = tag->GetValueForFile(bytes + position, &length, bigEndian);
        if (result != 0)
            return result;
        position += static_cast<size_t>(length);
    }
    return 0;
}

void QanZTiffExifIFD::CommitValueOffsets(const QanZBuffer<uint32_t>& offsets)
{
    const int32_t n = std::min(tags.GetCount(), offsets.GetCount());
    for (int32_t i = 0; i < n; ++i) {
        QanZTiffExifTag* tag = TagAt(i);
        if (tag)
            tag->valueOffset = offsets.GetData()[i];
    }
}

int16_t QanZTiffExifIFD::Write(QanZStorage* storage, bool bigEndian, int32_t headerPosition, bool last,
                               int32_t gap)
{
    if (!storage || tags.GetCount() < 1)
        return -1;
    const int32_t position = storage->GetPos();
    if (position < 0)
        return -1;
    QanZBufferINT8U bytes;
    QanZBuffer<uint32_t> offsets;
    const int16_t result =
        Format(bytes, offsets, static_cast<int64_t>(position) - headerPosition, bigEndian, last, gap);
    if (result != 0)
        return result;
    const int16_t written = storage->WriteBytes(bytes.GetData(), bytes.GetCount());
    if (written != 0)
        return written;
    CommitValueOffsets(offsets);
    return 0;
}

int16_t QanZTiffExifIFD::WriteToBuffer(QanZBufferINT8U& out, bool bigEndian, int32_t headerPosition, bool last,
                                       int32_t gap)
{
    QanZBufferINT8U bytes;
    QanZBuffer<uint32_t> offsets;
    // The buffer's first byte has storage position 0.
    const int16_t result = Format(bytes, offsets, -static_cast<int64_t>(headerPosition), bigEndian, last, gap);
    if (result != 0)
        return result;
    out = bytes;
    if (out.GetCount() != bytes.GetCount()) {
        out.DeleteFunc();
        return -1;
    }
    CommitValueOffsets(offsets);
    return 0;
}

int16_t QanZTiffExifIFD::CalcDataSize(int32_t* end)
{
    const int32_t n = tags.GetCount();
    if (n == 0) {
        if (offset == 0)
            return -2;
        if (end)
            *end = 6;
        return 0;
    }
    int64_t result = static_cast<int64_t>(offset) + 12 * static_cast<int64_t>(n) + 4;
    if (result <= 0)
        result = 0;
    for (int32_t i = 0; i < n; ++i) {
        const QanZTiffExifTag* tag = TagAt(i);
        const int64_t size = tag ? tag->GetValueSize() : -1;
        if (size > 4)
            result = std::max<int64_t>(result, static_cast<int64_t>(tag->valueOffset) + size);
    }

    if (const QanZTiffExifTag* strips = FindFirst(kTagStripOffsets, nullptr)) {
        const auto accepted = [](const QanZTiffExifTag& tag) {
            return tag.type == kTypeSHORT || tag.type == kTypeLONG || tag.type == kTypeIFD;
        };
        const QanZTiffExifTag* counts = FindFirst(kTagStripByteCounts, nullptr);
        QanZBuffer<uint32_t> offsets;
        QanZBuffer<uint32_t> sizes;
        if (!accepted(*strips) || !ReadWidened(*strips, offsets) || !counts || !accepted(*counts) ||
            !ReadWidened(*counts, sizes) || offsets.GetCount() != sizes.GetCount())
            return -1;
        const int32_t lastIndex = offsets.GetCount() - 1;
        result = std::max<int64_t>(result, static_cast<int64_t>(offsets.GetData()[lastIndex]) +
                                               sizes.GetData()[lastIndex]);
    }

    int32_t jpegStart = 0;
    int32_t jpegLength = 0;
    if (GetTagValueAsInt(&jpegStart, kTagJPEGInterchangeFormat) == 0 &&
        GetTagValueAsInt(&jpegLength, kTagJPEGInterchangeFormatLength) == 0 && jpegStart > 0 && jpegLength > 0)
        result = std::max<int64_t>(result, static_cast<int64_t>(jpegStart) + jpegLength);

    QanZBuffer<uint32_t> tileOffsets;
    QanZBuffer<uint32_t> tileSizes;
    if (GetTileOffsets(tileOffsets) == 0 && GetTileByteCounts(tileSizes) == 0) {
        if (tileOffsets.GetCount() != tileSizes.GetCount())
            return -1;
        const int32_t lastIndex = tileOffsets.GetCount() - 1;
        if (lastIndex >= 0)
            result = std::max<int64_t>(result, static_cast<int64_t>(tileOffsets.GetData()[lastIndex]) +
                                                   tileSizes.GetData()[lastIndex]);
    }
    // The end is an offset of a 32-bit structure held in an int.
    if (result > INT32_MAX)
        return -1;
    if (end)
        *end = static_cast<int32_t>(result);
    return 0;
}

int32_t QanZTiffExifIFD::GetSubIFDOffsetCount()
{
    const QanZTiffExifTag* tag = FindFirst(kTagSubIFDs, nullptr);
    if (!tag)
        return 0;
    return tag->count > static_cast<uint32_t>(INT32_MAX) ? INT32_MAX : static_cast<int32_t>(tag->count);
}

int16_t QanZTiffExifIFD::SetOrientation(int32_t value)
{
    QanZTiffExifTag* present = FindFirst(kTagOrientation, nullptr);
    if (!present)
        return 1;
    // Built aside so that a failed allocation leaves the old tag in place.
    QanZTiffExifTag replacement(*present);
    if (replacement.SetSHORT(kTagOrientation, value) != 0)
        return -1;
    present->Copy(replacement);
    return 0;
}
