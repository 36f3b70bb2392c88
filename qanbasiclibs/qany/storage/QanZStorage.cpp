#include "qanbasiclibs/qany/storage/QanZStorage.h"

#include <cmath>
#include <cstring>
#include <new>

#include "qanbasiclibs/qanz/core/QanZBuffer.h"
#include "qanbasiclibs/qanz/core/QanZDebug.h"
#include "qanbasiclibs/qanz/core/QanZString.h"

namespace {

// Shared by every storage; lines end with CR LF unless changed. Set once at
// start-up: it has no lock.
char g_NewLine[3] = "\r\n";

// 14 decimal digits of a real's binary mantissa; the field holds 47 bits.
constexpr double kMantissaScale = 1e14;
constexpr uint64_t kMantissaLimit = 99999999999999ull;
constexpr uint64_t kMantissaSign = uint64_t{1} << 47;

void PutLE(uint8_t* bytes, uint64_t value, int32_t width)
{
    for (int32_t i = 0; i < width; ++i)
        bytes[i] = static_cast<uint8_t>(value >> (8 * i));
}

uint64_t GetLE(const uint8_t* bytes, int32_t width)
{
    uint64_t value = 0;
    for (int32_t i = width - 1; i >= 0; --i)
        value = (value << 8) | bytes[i];
    return value;
}

} // namespace

// --- Virtual operations ----------------------------------------------------------

int32_t QanZStorage::GetStorageType()
{
    return kTypeBase;
}

int16_t QanZStorage::SeekImpl(int32_t offset, int32_t origin)
{
    int64_t target;
    switch (origin) {
    case kSeekBegin:
        target = offset;
        break;
    case kSeekEnd:
        // From the end counts forward like every other storage: size + offset.
        target = static_cast<int64_t>(GetSize()) + offset;
        break;
    case kSeekCurrent:
        target = static_cast<int64_t>(m_Position) + offset;
        break;
    default:
        target = m_Position;
        break;
    }
    const int64_t size = GetSize();
    if (target < 0)
        target = 0;
    if (target > size)
        target = size;
    m_Position = static_cast<int32_t>(target);
    return 0;
}

int32_t QanZStorage::GetPosImpl()
{
    return m_Position;
}

int16_t QanZStorage::Seek64Impl(int64_t, int32_t)
{
    return -1;
}

int64_t QanZStorage::GetPos64Impl()
{
    return -1;
}

int16_t QanZStorage::SetSize(int32_t size)
{
    const int32_t old = GetSize();
    m_Size = size;
    if (old > size)
        SeekImpl(GetPosImpl(), kSeekBegin);
    return 0;
}

int32_t QanZStorage::GetSize()
{
    return m_Size;
}

int16_t QanZStorage::Write(const void*, int32_t*)
{
    return kErrStorageNotSupported;
}

int16_t QanZStorage::Read(void*, int32_t* count)
{
    if (count)
        *count = 0;
    return kErrStorageNotSupported;
}

int16_t QanZStorage::Flush()
{
    return 0;
}

int16_t QanZStorage::ReleaseHandle()
{
    return 0;
}

int16_t QanZStorage::CopyFrom(QanZStorage* source, int32_t chunk)
{
    if (!source)
        return 1;
    const int32_t mine = GetAttributes();
    const int32_t theirs = source->GetAttributes();
    constexpr int32_t kSourceNeeds = kAttrRead | kAttrSeek | kAttrSizeKnown;
    constexpr int32_t kDestinationNeeds = kAttrWrite | kAttrSeek | kAttrResize;
    if ((theirs & kSourceNeeds) != kSourceNeeds || (mine & kDestinationNeeds) != kDestinationNeeds)
        return 1;
    const int32_t n = source->GetSize();
    if (n <= 0)
        return 0;
    if (GetSize() != n) {
        const int16_t sized = SetSize(n);
        if (sized != 0)
            return sized;
    }
    const int32_t sourcePosition = source->GetPosImpl();
    int16_t code = source->SeekImpl(0, kSeekBegin);
    if (code != 0) {
        source->SeekImpl(sourcePosition, kSeekBegin);
        return code;
    }
    const int32_t myPosition = GetPosImpl();
    code = SeekImpl(0, kSeekBegin);
    if (code == 0) {
        if (chunk <= 0)
            chunk = n;
        QanZBufferINT8U buffer;
        uint8_t* bytes = buffer.Alloc(chunk, true);
        if (!bytes) {
            code = 1;
        } else {
            int32_t count = chunk;
            int32_t written = chunk;
            int64_t copied = 0;
            while (copied < n && written == chunk) {
                const int16_t read = source->Read(bytes, &count);
                if (read != 0 && count <= 0) {
                    code = read;
                    break;
                }
                written = count;
                const int16_t wrote = Write(bytes, &written);
                if (wrote != 0) {
                    code = wrote;
                    break;
                }
                copied += written;
                count = written;
                if (written <= 0)
                    break;
            }
            if (copied == n)
                code = 0;
        }
    }
    const int16_t back = SeekImpl(myPosition, kSeekBegin);
    if (code == 0)
        code = back;
    const int16_t sourceBack = source->SeekImpl(sourcePosition, kSeekBegin);
    return code != 0 ? code : sourceBack;
}

int32_t QanZStorage::GetAttributes()
{
    return kAttrDefault;
}

int16_t QanZStorage::GetPathName(QanZString&)
{
    return -1;
}

uint8_t* QanZStorage::GetDirectPointer(int32_t* available)
{
    if (available)
        *available = 0;
    return nullptr;
}

int16_t QanZStorage::GetCacheManKey(QanZCacheManKey*)
{
    QanZDebug::TraceLog("QanZStorage::GetCacheManKey() を派生してコーディングしてください。\n");
    return -1;
}

int16_t QanZStorage::SetReadAhead(int32_t, int32_t, int32_t)
{
    return -1;
}

int16_t QanZStorage::ResetIOStat()
{
    return -1;
}

int16_t QanZStorage::ReservedB()
{
    return -1;
}

int16_t QanZStorage::SetAnalyzer(AnalyzerHolder analyzer)
{
    analyzer.SetObj(nullptr, 0);
    return -1;
}

int16_t QanZStorage::SetAnalyzeMode(int32_t)
{
    return -1;
}

// --- Exact transfers and copies ------------------------------------------------------

int16_t QanZStorage::ReadBytes(void* data, int32_t n)
{
    int32_t count = n;
    const int16_t result = Read(data, &count);
    if (result != 0)
        return result;
    return count < n ? -1 : 0;
}

int16_t QanZStorage::WriteBytes(const void* data, int32_t n)
{
    int32_t count = n;
    const int16_t result = Write(data, &count);
    if (result != 0)
        return result;
    return count < n ? -1 : 0;
}

bool QanZStorage::IsCopySource()
{
    constexpr int32_t kNeeds = kAttrRead | kAttrSeek | kAttrSizeKnown;
    return (GetAttributes() & kNeeds) == kNeeds;
}

int16_t QanZStorage::CopyFromStorage(QanZStorage* source, QanZStorage* destination, int32_t length, int32_t chunk)
{
    if (!source || !destination)
        return -1;
    if (length <= 0)
        length = source->GetSize() - source->GetPosImpl();
    if (length <= 0)
        return -1;
    if (length < chunk)
        chunk = length;
    if (chunk <= 0)
        return -1;
    QanZBufferINT8U buffer;
    uint8_t* bytes = buffer.Alloc(chunk, true);
    if (!bytes)
        return -1;
    while (length > 0) {
        const int32_t n = length < chunk ? length : chunk;
        int16_t code = source->ReadBytes(bytes, n);
        if (code != 0)
            return code;
        code = destination->WriteBytes(bytes, n);
        if (code != 0)
            return code;
        length -= n;
    }
    return 0;
}

int16_t QanZStorage::CopyStorageRange(QanZStorage* destination, QanZStorage* source, int32_t length, int32_t chunk)
{
    if (!source || !destination || length < 0)
        return -1;
    const int64_t available = static_cast<int64_t>(source->GetSize()) - source->GetPosImpl();
    if (available < length)
        return -1;
    if (length == 0)
        length = static_cast<int32_t>(available);
    if (chunk == 0 || chunk > length)
        chunk = length;
    if (chunk <= 0)
        return -1;
    QanZBufferINT8U buffer;
    uint8_t* bytes = buffer.Alloc(chunk, true);
    if (!bytes)
        return -1;
    int16_t code = 0;
    int32_t count = chunk;
    while (count > 0 && code == 0) {
        code = source->Read(bytes, &count);
        if (code == 0)
            code = destination->Write(bytes, &count);
        length -= count;
        count = length < chunk ? length : count;
    }
    return code;
}

// --- Typed values ------------------------------------------------------------------------

int16_t QanZStorage::ReadExact(uint8_t* bytes, int32_t n)
{
    int32_t count = n;
    const int16_t result = Read(bytes, &count);
    if (result != 0)
        return result;
    // A short delivery without a code is the end of the data: the value is not
    // assembled from bytes that never came.
    return count < n ? kErrStorageEndOfData : 0;
}

#define QANZ_STORAGE_TYPED(Name, Type, Width)                                  \
    int16_t QanZStorage::Write##Name(Type value)                               \
    {                                                                          \
        uint8_t bytes[Width];                                                  \
        PutLE(bytes, static_cast<uint64_t>(value), Width);                     \
        int32_t count = Width;                                                 \
        return Write(bytes, &count);                                           \
    }                                                                          \
    int16_t QanZStorage::Read##Name(Type* value)                               \
    {                                                                          \
        uint8_t bytes[Width];                                                  \
        const int16_t result = ReadExact(bytes, Width);                        \
        if (result == 0 && value)                                              \
            *value = static_cast<Type>(GetLE(bytes, Width));                   \
        return result;                                                         \
    }

QANZ_STORAGE_TYPED(INT64S, int64_t, 8)
QANZ_STORAGE_TYPED(INT64U, uint64_t, 8)
QANZ_STORAGE_TYPED(INT32S, int32_t, 4)
QANZ_STORAGE_TYPED(INT32U, uint32_t, 4)
QANZ_STORAGE_TYPED(INT16S, int16_t, 2)
QANZ_STORAGE_TYPED(INT16U, uint16_t, 2)
QANZ_STORAGE_TYPED(INT8S, char, 1)
QANZ_STORAGE_TYPED(INT8U, unsigned char, 1)
QANZ_STORAGE_TYPED(BYTE, unsigned char, 1)

#undef QANZ_STORAGE_TYPED

int16_t QanZStorage::WriteINT32Pair(const int32_t values[2])
{
    const int16_t result = WriteINT32S(values[0]);
    if (result != 0)
        return result;
    return WriteINT32S(values[1]);
}

int16_t QanZStorage::ReadINT32Pair(int32_t values[2])
{
    const int16_t result = ReadINT32S(&values[0]);
    if (result != 0)
        return result;
    return ReadINT32S(&values[1]);
}

int16_t QanZStorage::WriteFLT64(double value)
{
    if (std::isnan(value))
        return -1;
    int exponent = 0;
    double mantissa = 0.0;
    if (std::isinf(value)) {
        // Beyond every exponent: the largest value the format holds.
        mantissa = value < 0 ? -1.0 : 1.0;
        exponent = 32767;
    } else {
        mantissa = std::frexp(value, &exponent);
    }
    if (exponent < -32768)
        exponent = -32768;
    if (exponent > 32767)
        exponent = 32767;
    uint64_t field = kMantissaLimit;
    const double scaled = std::floor(std::fabs(mantissa) * kMantissaScale + 0.5);
    if (scaled < static_cast<double>(kMantissaLimit))
        field = static_cast<uint64_t>(scaled);
    if (mantissa < 0)
        field |= kMantissaSign;
    uint8_t head[2];
    PutLE(head, static_cast<uint64_t>(static_cast<uint16_t>(static_cast<int16_t>(exponent))), 2);
    int32_t count = 2;
    const int16_t result = Write(head, &count);
    if (result != 0)
        return result;
    uint8_t body[6];
    PutLE(body, field, 6);
    count = 6;
    return Write(body, &count);
}

int16_t QanZStorage::ReadFLT64(double* value)
{
    uint8_t head[2];
    int16_t result = ReadExact(head, 2);
    if (result != 0)
        return result;
    uint8_t body[6];
    result = ReadExact(body, 6);
    if (result != 0)
        return result;
    const int32_t exponent = static_cast<int16_t>(static_cast<uint16_t>(GetLE(head, 2)));
    const uint64_t field = GetLE(body, 6);
    double x = static_cast<double>(field & (kMantissaSign - 1)) / kMantissaScale;
    if (field & kMantissaSign)
        x = -x;
    if (value)
        *value = std::ldexp(x, exponent);
    return 0;
}

int16_t QanZStorage::WriteSizedString(const char* text)
{
    const size_t length = text ? std::strlen(text) : 0;
    if (length > static_cast<size_t>(INT32_MAX))
        return -1;
    const int32_t n = static_cast<int32_t>(length);
    const int16_t result = WriteINT32S(n);
    if (result != 0)
        return result;
    int32_t count = n;
    return Write(text ? text : "", &count);
}

int16_t QanZStorage::ReadSizedString(QanZString& text)
{
    int32_t n = 0;
    const int16_t result = ReadINT32S(&n);
    if (result != 0)
        return result;
    if (n < 0)
        return -1;
    // The count comes from the data: it is checked against what remains before
    // any buffer is sized by it.
    const int32_t size = GetSize();
    const int32_t position = GetPosImpl();
    if (size >= 0 && position >= 0 && size >= position && n > size - position)
        return kErrStorageEndOfData;
    QanZBufferINT8U buffer;
    uint8_t* bytes = buffer.Alloc(n + 1, true);
    if (!bytes)
        return -1;
    if (n > 0) {
        const int16_t read = ReadExact(bytes, n);
        if (read != 0)
            return read;
    }
    bytes[n] = 0;
    text = reinterpret_cast<const char*>(bytes);
    return 0;
}

// --- Text --------------------------------------------------------------------------------

int16_t QanZStorage::WriteString(const char* text)
{
    const size_t n = text ? std::strlen(text) : 0;
    if (n == 0)
        return 0;
    if (n > static_cast<size_t>(INT32_MAX))
        return -1;
    return WriteBytes(text, static_cast<int32_t>(n));
}

int16_t QanZStorage::WriteLine(const char* text)
{
    if (text) {
        const int16_t result = WriteString(text);
        if (result != 0)
            return result;
    }
    return WriteString(g_NewLine);
}

int16_t QanZStorage::SetNewLine(const char* terminator)
{
    if (!terminator) {
        g_NewLine[0] = '\0';
        return 0;
    }
    const size_t n = std::strlen(terminator);
    if (n > 2)
        return -1;
    std::memcpy(g_NewLine, terminator, n + 1);
    return 0;
}

const char* QanZStorage::GetNewLine()
{
    return g_NewLine;
}

int16_t QanZStorage::CountBytes(QanZStorage* storage, QanZBuffer<int32_t>& counts)
{
    if (!counts.Alloc(256, true))
        return kErrNoMemory;
    int32_t* tally = counts.GetData();
    std::memset(tally, 0, 256 * sizeof(int32_t));
    if (!storage)
        return -1;
    const int32_t size = storage->GetSize();
    int32_t available = 0;
    if (const uint8_t* direct = storage->GetDirectPointer(&available); direct && available >= size) {
        for (int32_t i = 0; i < size; ++i)
            ++tally[direct[i]];
        return 0;
    }
    uint8_t block[4096];
    for (int32_t position = storage->GetPos(); position < size;) {
        int32_t count = size - position < static_cast<int32_t>(sizeof(block)) ? size - position : sizeof(block);
        const int16_t result = storage->Read(block, &count);
        if (result != 0)
            return result;
        if (count <= 0)
            return kErrStorageEndOfData;
        for (int32_t i = 0; i < count; ++i)
            ++tally[block[i]];
        position += count;
    }
    return 0;
}
