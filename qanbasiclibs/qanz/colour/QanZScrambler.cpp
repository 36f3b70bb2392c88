#include "qanbasiclibs/qanz/colour/QanZScrambler.h"

#include <cstring>
#include <memory>
#include <new>
#include <vector>

#include "qanbasiclibs/qanz/core/QanZCrc32.h"
#include "qanbasiclibs/qanz/metadata/QanZTiffExif.h"
#include "qanbasiclibs/qany/storage/QanZStorageFile.h"
#include "qanbasiclibs/qany/storage/QanZStorageMemory.h"

namespace {

// The key derivation of this library's scrambled data: the state starts here
// and every key byte is XORed in, then rotated by kRotation bits.
constexpr uint64_t kInitialState = 0x9E3779B97F4A7C15ull;
constexpr int32_t kRotation = 13;

constexpr char kSignature[] = "QAN Scramble file format.";
constexpr int32_t kOffsetScrambled = 68;
constexpr int32_t kOffsetHeaderSize = 72;
constexpr int32_t kOffsetCheck = 76;
constexpr int32_t kOffsetFirstLength = 80;
constexpr int32_t kOffsetSecondLength = 84;

uint64_t RotateLeft(uint64_t v, int32_t n)
{
    return (v << n) | (v >> (64 - n));
}

void PutU32(uint8_t* p, uint32_t v)
{
    for (int32_t k = 0; k < 4; ++k)
        p[k] = static_cast<uint8_t>(v >> (8 * k));
}

uint32_t GetU32(const uint8_t* p)
{
    return uint32_t{p[0]} | (uint32_t{p[1]} << 8) | (uint32_t{p[2]} << 16) | (uint32_t{p[3]} << 24);
}

// Skips count bytes of the storage (checked against its size by the caller).
int16_t Skip(QanZStorage* storage, uint32_t count)
{
    return storage->Seek(static_cast<int32_t>(count), QanZStorage::kSeekCurrent);
}

} // namespace

int16_t QanZScrambler::SetKey(const char* key)
{
    uint64_t state = kInitialState;
    if (key) {
        for (const char* p = key; *p; ++p)
            state = RotateLeft(state ^ static_cast<uint8_t>(*p), kRotation);
    }
    SetState(state, key);
    return 0;
}

void QanZScrambler::SetState(uint64_t state, const char* key)
{
    m_State = state;
    m_Key = QanZString(key ? key : "");
}

uint64_t QanZScrambler::Mix(uint64_t v) const
{
    return ((v << 32) | (v & 0xFFFFFFFFu)) ^ m_State;
}

void QanZScrambler::PermuteBlock(uint8_t* bytes, int64_t m, uint64_t seed, bool scramble) const
{
    if (m < 2)
        return;
    const auto size = static_cast<uint64_t>(m);
    // Each step undoes itself with the same partner while the partner byte is
    // unchanged, so the reverse visit restores the block.
    for (uint64_t n = 0; n < size; ++n) {
        const uint64_t p = scramble ? n : size - 1 - n;
        const uint64_t f = ((p << 32) | (p & 0xFFFFFFFFu)) ^ seed;
        uint64_t q = f % (size - 1);
        if (q >= p) {
            q += 1;
            if (q == size)
                q = 0;
        }
        const uint8_t a = bytes[p];
        const uint8_t b = bytes[q];
        switch (f % 3) {
        case 0:
            bytes[p] = b;
            bytes[q] = a;
            break;
        case 1:
            bytes[p] = static_cast<uint8_t>(~b);
            bytes[q] = static_cast<uint8_t>(~a);
            break;
        default:
            bytes[p] = static_cast<uint8_t>(a ^ b);
            break;
        }
    }
}

int16_t QanZScrambler::ScrambleBuffer(uint8_t* bytes, int64_t length, bool scramble) const
{
    if (!bytes || length <= 1)
        return 0;
    int64_t lower, upper;
    if (length <= 255) {
        lower = 128;
        upper = length > 128 ? length : 128;
    } else if (length <= 65535) {
        lower = length / 2;
        upper = length;
    } else {
        lower = 32768;
        upper = 65536;
    }
    int64_t offset = 0;
    for (uint64_t k = 0; offset < length; ++k) {
        int64_t size = lower;
        if (lower < upper)
            size = lower + static_cast<int64_t>(Mix(static_cast<uint64_t>(length) + k) %
                                                static_cast<uint64_t>(upper - lower + 1));
        if (size > length - offset)
            size = length - offset;
        PermuteBlock(bytes + offset, size, m_State + k, scramble);
        offset += size;
    }
    return 0;
}

int16_t QanZScrambler::MakePermutation(int32_t* table, int32_t count) const
{
    if (!table || count <= 0)
        return 0;
    for (int32_t i = 0; i < count; ++i)
        table[i] = i;
    if (count < 2)
        return 0;
    for (int32_t i = 0; i < count; ++i) {
        int64_t j = static_cast<int64_t>(Mix(static_cast<uint64_t>(i)) % static_cast<uint64_t>(count - 1));
        if (j >= i) {
            j += 1;
            if (j == count)
                j = 0;
        }
        std::swap(table[i], table[j]);
    }
    return 0;
}

uint32_t QanZScrambler::GetKeyCheck() const
{
    const QanZString key(m_Key);
    return QanZCrc32String(key.GetText());
}

int16_t QanZScrambler::ReadHeader(QanZStorage* source, QanZBufferINT8U* firstBlock, uint8_t* header,
                                  QanZObjContainer<QanZTiffExif>* exif) const
{
    if (!source)
        return -1;
    int16_t ret = source->Seek(0, QanZStorage::kSeekBegin);
    if (ret != 0)
        return ret;
    uint8_t head[kHeaderSize];
    if (source->ReadBytes(head, kHeaderSize) != 0)
        return -1;
    if (GetU32(head + kOffsetScrambled) != 1 ||
        (uint32_t{head[kOffsetCheck]} | (uint32_t{head[kOffsetCheck + 1]} << 8)) != (GetKeyCheck() & 0xFFFFu))
        return -1;
    const uint32_t firstLength = GetU32(head + kOffsetFirstLength);
    const uint32_t secondLength = GetU32(head + kOffsetSecondLength);
    // Both blocks must lie within the source before anything is allocated.
    const int32_t size = source->GetSize();
    if (size < kHeaderSize || uint64_t{firstLength} + secondLength > static_cast<uint64_t>(size - kHeaderSize))
        return -1;
    if (header)
        std::memcpy(header, head, kHeaderSize);

    if (firstLength != 0) {
        if (firstBlock) {
            uint8_t* data = firstBlock->Alloc(static_cast<int32_t>(firstLength), true);
            if (!data)
                return -1;
            if (source->ReadBytes(data, static_cast<int32_t>(firstLength)) != 0)
                return -1;
            ScrambleBuffer(data, firstLength, false);
        } else if ((ret = Skip(source, firstLength)) != 0) {
            return ret;
        }
    }
    if (secondLength != 0) {
        if (!exif)
            return Skip(source, secondLength);
        std::vector<uint8_t> block;
        try {
            block.resize(secondLength);
        } catch (const std::bad_alloc&) {
            return -1;
        }
        if (source->ReadBytes(block.data(), static_cast<int32_t>(secondLength)) != 0)
            return -1;
        ScrambleBuffer(block.data(), secondLength, false);
        QanZStorageMemBrowse memory(block.data(), secondLength);
        auto* parsed = new (std::nothrow) QanZTiffExif();
        if (!parsed)
            return -1;
        ret = parsed->Read(&memory);
        if (ret != 0) {
            delete parsed;
            return ret;
        }
        exif->Set(parsed, sizeof(QanZTiffExif));
    }
    return 0;
}

int16_t QanZScrambler::ReadFile(const char* path, QanZBufferINT8U* firstBlock, uint8_t* header,
                                QanZObjContainer<QanZTiffExif>* exif) const
{
    if (!path)
        return -1;
    const QanZString name(path);
    QanZStorageFile file(&name);
    int16_t ret = file.Open(QanZFile4html::kModeRead);
    if (ret != 0)
        return ret;
    ret = ReadHeader(&file, firstBlock, header, exif);
    file.Close();
    return ret;
}

int16_t QanZScrambler::ConvertStorage(QanZStorage* source, QanZStorage* destination, bool scramble,
                                      const QanZBufferINT8U* firstBlock, QanZTiffExif* exif,
                                      bool readExifFromSource) const
{
    if (!source || !destination)
        return -1;
    std::unique_ptr<uint8_t[]> work(new (std::nothrow) uint8_t[kChunkSize]);
    if (!work)
        return -1;
    int16_t ret;
    int64_t remaining;

    if (scramble) {
        const int32_t size = source->GetSize();
        if (size < 1)
            return -1;
        uint8_t head[kHeaderSize] = {};
        std::memcpy(head, kSignature, sizeof kSignature - 1);
        head[sizeof kSignature - 1] = 0x1A;
        PutU32(head + kOffsetScrambled, 1);
        PutU32(head + kOffsetHeaderSize, kHeaderSize);
        const uint32_t check = GetKeyCheck();
        head[kOffsetCheck] = static_cast<uint8_t>(check);
        head[kOffsetCheck + 1] = static_cast<uint8_t>(check >> 8);
        const int32_t firstLength = firstBlock && firstBlock->GetData() ? firstBlock->GetValidCount() : 0;
        PutU32(head + kOffsetFirstLength, static_cast<uint32_t>(firstLength));

        // The second block: the given Exif, or the one the source holds.
        QanZBufferINT8U second;
        std::unique_ptr<QanZTiffExif> fromSource;
        QanZTiffExif* model = exif;
        if (!model && readExifFromSource && source->Seek(0, QanZStorage::kSeekBegin) == 0) {
            fromSource.reset(new (std::nothrow) QanZTiffExif());
            if (fromSource && fromSource->Read(source) == 0)
                model = fromSource.get();
        }
        if (model) {
            QanZTiffExif copy(*model);
            QanZStorageMemoryWrite memory;
            memory.SetGrowSize(65536);
            if ((ret = copy.Write(&memory)) != 0)
                return ret;
            const int32_t length = memory.GetSize();
            if (length > 0) {
                if (!second.Alloc(length, true))
                    return -1;
                std::memcpy(second.GetData(), memory.GetBuffer(), static_cast<size_t>(length));
                ScrambleBuffer(second.GetData(), length, true);
            }
        }
        const int32_t secondLength = second.GetData() ? second.GetValidCount() : 0;
        PutU32(head + kOffsetSecondLength, static_cast<uint32_t>(secondLength));

        if ((ret = source->Seek(0, QanZStorage::kSeekBegin)) != 0 ||
            (ret = destination->Seek(0, QanZStorage::kSeekBegin)) != 0)
            return ret;
        if (destination->WriteBytes(head, kHeaderSize) != 0)
            return -1;
        if (firstLength > 0) {
            QanZBufferINT8U first;
            if (!first.Alloc(firstLength, true))
                return -1;
            std::memcpy(first.GetData(), firstBlock->GetData(), static_cast<size_t>(firstLength));
            ScrambleBuffer(first.GetData(), firstLength, true);
            if (destination->WriteBytes(first.GetData(), firstLength) != 0)
                return -1;
        }
        if (secondLength > 0 && destination->WriteBytes(second.GetData(), secondLength) != 0)
            return -1;
        remaining = size;
    } else {
        uint8_t head[kHeaderSize];
        if ((ret = ReadHeader(source, nullptr, head, nullptr)) != 0)
            return ret;
        if ((ret = destination->Seek(0, QanZStorage::kSeekBegin)) != 0)
            return ret;
        // ReadHeader checked that both blocks lie within the source.
        remaining = static_cast<int64_t>(source->GetSize()) - kHeaderSize - GetU32(head + kOffsetFirstLength) -
                    GetU32(head + kOffsetSecondLength);
    }

    while (remaining > 0) {
        const auto chunk = static_cast<int32_t>(remaining < kChunkSize ? remaining : kChunkSize);
        if (source->ReadBytes(work.get(), chunk) != 0)
            return -1;
        ScrambleBuffer(work.get(), chunk, scramble);
        if (destination->WriteBytes(work.get(), chunk) != 0)
            return -1;
        remaining -= chunk;
    }
    return 0;
}

int16_t QanZScrambler::ConvertFile(const char* sourcePath, const char* destinationPath, bool scramble,
                                   const QanZBufferINT8U* firstBlock, QanZTiffExif* exif,
                                   bool readExifFromSource) const
{
    if (!sourcePath || !destinationPath)
        return -1;
    const QanZString sourceName(sourcePath);
    const QanZString destinationName(destinationPath);
    QanZStorageFile source(&sourceName);
    int16_t ret = source.Open(QanZFile4html::kModeRead);
    if (ret != 0)
        return ret;
    QanZStorageFile destination(&destinationName);
    // Writing goes to a temporary file that Close renames over the target, so
    // a failed conversion leaves the target as it was.
    ret = destination.CreateOpen(QanZFile4html::kModeWrite);
    if (ret == 0)
        ret = ConvertStorage(&source, &destination, scramble, firstBlock, exif, readExifFromSource);
    source.Close();
    if (ret == 0)
        ret = destination.Close();
    return ret;
}
