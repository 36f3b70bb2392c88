// The directory reader: one IFD at the storage's position, its entries and its
// out-of-line values, through 32-bit or 64-bit storage positions; and the text
// tags that output files carry.
#include <algorithm>
#include <climits>
#include <cstring>
#include <vector>

#include "qanbasiclibs/qanz/metadata/QanZTiffExifIFD.h"
#include "qanbasiclibs/qany/storage/QanZStorage.h"

namespace {

constexpr int32_t kScratchSize = 4096;
constexpr int32_t kMaxType = 13;

int32_t ClampTo32(int64_t v)
{
    if (v < 0)
        return 0;
    return v > INT32_MAX ? INT32_MAX : static_cast<int32_t>(v);
}

int16_t SeekTo(QanZStorage* storage, bool use64, int64_t position)
{
    if (position < 0)
        return -1;
    if (use64)
        return storage->Seek64(position, QanZStorage::kSeekBegin);
    if (position > INT32_MAX)
        return -1;
    return storage->Seek(static_cast<int32_t>(position), QanZStorage::kSeekBegin);
}

} // namespace

int16_t QanZTiffExifIFD::Read(QanZStorage* storage, bool bigEndian, int32_t headerPosition, bool skipBadEntries,
                              int32_t valueBias, bool loadValues, int32_t maxEntries, bool continueOnValueError)
{
    return ReadAt(storage, false, bigEndian, headerPosition, skipBadEntries, valueBias, loadValues, maxEntries,
                  continueOnValueError);
}

int16_t QanZTiffExifIFD::Read64(QanZStorage* storage, bool bigEndian, int64_t headerPosition, bool skipBadEntries,
                                int32_t valueBias, bool loadValues, int32_t maxEntries)
{
    if (headerPosition < 0 || headerPosition > static_cast<int64_t>(UINT32_MAX))
        return -1;
    return ReadAt(storage, true, bigEndian, headerPosition, skipBadEntries, valueBias, loadValues, maxEntries, false);
}

int16_t QanZTiffExifIFD::ReadAt(QanZStorage* storage, bool use64, bool bigEndian, int64_t headerPosition,
                                bool skipBadEntries, int32_t valueBias, bool loadValues, int32_t maxEntries,
                                bool continueOnValueError)
{
    if (!storage)
        return -1;
    const int64_t position = use64 ? storage->GetPos64() : storage->GetPos();
    if (position < 0 || (use64 && position > static_cast<int64_t>(UINT32_MAX)))
        return -1;
    headerOffset = ClampTo32(headerPosition);
    offset = use64 ? ClampTo32(position - headerPosition) : static_cast<int32_t>(position - headerPosition);

    uint8_t countBytes[2];
    int16_t code = storage->ReadBytes(countBytes, 2);
    if (code != 0)
        return code;
    const int32_t declared = GetINT16U(countBytes, bigEndian);
    storedEntryCount = declared;
    if (declared > maxEntries)
        return -1;
    if (declared == 0)
        return 0;

    QanZBufferINT8U entries;
    if (!entries.Alloc(declared * kEntrySize, true))
        return -1;
    code = storage->ReadBytes(entries.GetData(), declared * kEntrySize);
    if (code != 0)
        return code;
    DeleteAllTags();

    // The entries are decoded first and put in id order at once: one stable
    // sort keeps equal ids in file order, as inserting each behind the last
    // tag of a lower or equal id would, without a walk per entry.
    std::vector<QanZTiffExifTag> decodedTags;
    decodedTags.reserve(static_cast<size_t>(declared));
    int16_t failed = 0;
    for (int32_t i = 0; i < declared && failed == 0; ++i) {
        const uint8_t* entry = entries.GetData() + i * kEntrySize;
        if (GetINT16U(entry + 2, bigEndian) > kMaxType) {
            failed = -1;
            break;
        }
        QanZTiffExifTag& tag = decodedTags.emplace_back();
        const int64_t entryPosition = static_cast<int64_t>(offset) + 2 + static_cast<int64_t>(i) * kEntrySize;
        int16_t decoded =
            entryPosition > INT32_MAX ? -1 : tag.ReadEntry(entry, static_cast<int32_t>(entryPosition), bigEndian);
        // A value larger than the 32-bit offsets of the structure can address.
        if (decoded == 0 && tag.GetValueSize() > static_cast<int64_t>(UINT32_MAX))
            decoded = -1;
        tag.entryIndex = i;
        if (decoded != 0) {
            decodedTags.pop_back();
            if (!skipBadEntries)
                failed = decoded;
        }
    }
    std::vector<size_t> order(decodedTags.size());
    for (size_t k = 0; k < order.size(); ++k)
        order[k] = k;
    std::stable_sort(order.begin(), order.end(),
                     [&](size_t a, size_t b) { return decodedTags[a].tagId < decodedTags[b].tagId; });
    // The tags taken before a failing entry stay, as they would one by one.
    for (size_t k : order) {
        code = InsertTag(decodedTags[k], -1, decodedTags[k].entryIndex);
        if (code != 0)
            return code;
    }
    if (failed != 0)
        return failed;
    if (!loadValues)
        return 0;

    const int64_t back = use64 ? storage->GetPos64() : storage->GetPos();
    if (back < 0)
        return -1;
    // Values must lie inside the storage; nothing is allocated for one that does not.
    const int32_t storageSize = storage->GetSize();
    const int64_t limit = storageSize > 0 ? storageSize : -1;
    QanZBufferINT8U scratch;
    if (!scratch.Alloc(kScratchSize, true))
        return -1;

    // In a well-formed structure the values of a directory are separate parts of
    // the storage: together they cannot be larger than it. Values that would
    // pass that total are not loaded (a crafted directory could otherwise make
    // every entry name the whole file).
    int64_t loaded = 0;
    int16_t result = 0;
    for (int32_t i = 0; i < entryCount; ++i) {
        QanZTiffExifTag* tag = tags.GetAt(i);
        if (!tag || tag->HasData() || !ShouldReadValue(*tag))
            continue;
        const int64_t size = tag->GetValueSize();
        if (size <= 0)
            continue;
        const int64_t start = headerPosition + static_cast<int64_t>(tag->valueOffset) + valueBias;
        if (start < 0 || size > INT32_MAX || (limit >= 0 && (start + size > limit || loaded + size > limit))) {
            result = -1;
        } else if (size > scratch.GetCount() && !scratch.Alloc(static_cast<int32_t>(size), true)) {
            result = -1;
            break;
        } else {
            result = SeekTo(storage, use64, start);
            if (result == 0)
                result = storage->ReadBytes(scratch.GetData(), static_cast<int32_t>(size));
            if (result == 0)
                result = tag->SetValueFromFile(scratch.GetData(), bigEndian);
            if (result == 0)
                loaded += size;
        }
        if (result != 0 && !continueOnValueError)
            break;
    }
    const int16_t sought = SeekTo(storage, use64, back);
    return result != 0 ? result : sought;
}

int16_t QanZTiffExifIFD::SetSoftware(const char* text)
{
    QanZTiffExifTag tag;
    if (tag.SetASCII(kTagSoftware, text) != 0)
        return -1;
    return SetTag(tag);
}

int16_t QanZTiffExifIFD::SetDateTime(const char* text)
{
    QanZTiffExifTag tag;
    const int16_t code = text ? tag.SetASCII(kTagDateTime, text) : tag.SetCurrentDateTime(kTagDateTime);
    if (code != 0)
        return code;
    return SetTag(tag);
}
