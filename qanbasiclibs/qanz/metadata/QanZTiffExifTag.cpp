#include "qanbasiclibs/qanz/metadata/QanZTiffExifTag.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <vector>
#include <cstring>

#include "qanbasiclibs/qanz/core/QanZString.h"

namespace {

constexpr double kNoRealValue = -10000000000.0; // a rational with a zero denominator
constexpr double kRationalLimit = 1000000000.0;

// Element i of an array of native values held as bytes.
template <class T>
T ElementAt(const uint8_t* data, uint32_t i)
{
    T v;
    std::memcpy(&v, data + static_cast<size_t>(i) * sizeof(T), sizeof(T));
    return v;
}

// Signed quotient truncated toward zero, clamped to the int32 range; the divisor
// is not 0. INT_MIN / -1 is the one quotient outside the range.
int64_t SignedQuotient(int32_t n, int32_t d)
{
    return static_cast<int64_t>(n) / static_cast<int64_t>(d);
}

} // namespace

QanZTiffExifTag::QanZTiffExifTag(const QanZTiffExifTag& other)
    : QanZTiffExifBasicFunctions(), tagId(other.tagId), type(other.type), count(other.count),
      valueOffset(other.valueOffset), entryIndex(other.entryIndex), value(other.value)
{
}

void QanZTiffExifTag::Copy(const QanZTiffExifTag& other)
{
    if (this == &other)
        return;
    tagId = other.tagId;
    type = other.type;
    count = other.count;
    valueOffset = other.valueOffset;
    value = other.value;
    entryIndex = other.entryIndex;
}

int64_t QanZTiffExifTag::GetValueSize() const
{
    const int32_t size = GetTypeSize(type);
    if (size < 0)
        return -1;
    return static_cast<int64_t>(size) * count;
}

// --- Typed getters ------------------------------------------------------------

template <class T>
int16_t QanZTiffExifTag::CopyOut(QanZBuffer<T>& out, bool typeAccepted) const
{
    if (!HasData() || !typeAccepted)
        return -1;
    const int64_t bytes = static_cast<int64_t>(count) * static_cast<int64_t>(sizeof(T));
    // The value holds count elements; a tag whose count was changed by hand is
    // refused rather than read past its bytes.
    if (count == 0 || bytes > value.GetCount() || count > static_cast<uint32_t>(INT32_MAX))
        return -1;
    T* data = out.Alloc(static_cast<int32_t>(count), true);
    if (!data)
        return -1;
    std::memcpy(data, value.GetData(), static_cast<size_t>(bytes));
    return 0;
}

int16_t QanZTiffExifTag::GetBYTE(QanZBuffer<uint8_t>& out) const
{
    return CopyOut(out, type == kTypeBYTE);
}

int16_t QanZTiffExifTag::GetUNDEFINED(QanZBuffer<uint8_t>& out) const
{
    return CopyOut(out, type == kTypeUNDEFINED);
}

int16_t QanZTiffExifTag::GetSBYTE(QanZBuffer<int8_t>& out) const
{
    return CopyOut(out, type == kTypeSBYTE);
}

int16_t QanZTiffExifTag::GetASCII(QanZString& out) const
{
    if (!HasData() || type != kTypeASCII)
        return -1;
    const int64_t n = std::min<int64_t>(count, value.GetCount());
    out.SetBuffer(value.GetData(), static_cast<int32_t>(n));
    return 0;
}

int16_t QanZTiffExifTag::GetSHORT(QanZBuffer<uint16_t>& out) const
{
    return CopyOut(out, type == kTypeSHORT);
}

int16_t QanZTiffExifTag::GetSSHORT(QanZBuffer<int16_t>& out) const
{
    return CopyOut(out, type == kTypeSSHORT);
}

int16_t QanZTiffExifTag::GetLONG(QanZBuffer<uint32_t>& out) const
{
    return CopyOut(out, type == kTypeLONG || type == kTypeIFD);
}

int16_t QanZTiffExifTag::GetSLONG(QanZBuffer<int32_t>& out) const
{
    return CopyOut(out, type == kTypeSLONG);
}

int16_t QanZTiffExifTag::GetRATIONAL(QanZBuffer<QanZTiffExifRational>& out) const
{
    return CopyOut(out, type == kTypeRATIONAL);
}

int16_t QanZTiffExifTag::GetSRATIONAL(QanZBuffer<QanZTiffExifSrational>& out) const
{
    return CopyOut(out, type == kTypeSRATIONAL);
}

int16_t QanZTiffExifTag::GetFLOAT(QanZBuffer<float>& out) const
{
    return CopyOut(out, type == kTypeFLOAT);
}

int16_t QanZTiffExifTag::GetDOUBLE(QanZBuffer<double>& out) const
{
    return CopyOut(out, type == kTypeDOUBLE);
}

// --- Converting getters ---------------------------------------------------------

int16_t QanZTiffExifTag::GetValuesAsLONG(QanZBuffer<uint32_t>& out) const
{
    if (!HasData() || count == 0 || count > static_cast<uint32_t>(INT32_MAX))
        return -1;
    if (type != kTypeBYTE && type != kTypeSHORT && type != kTypeLONG && type != kTypeIFD)
        return -1;
    if (GetValueSize() > value.GetCount())
        return -1;
    uint32_t* data = out.Alloc(static_cast<int32_t>(count), true);
    if (!data)
        return -1;
    const uint8_t* v = value.GetData();
    for (uint32_t i = 0; i < count; ++i) {
        if (type == kTypeBYTE)
            data[i] = v[i];
        else if (type == kTypeSHORT)
            data[i] = ElementAt<uint16_t>(v, i);
        else
            data[i] = ElementAt<uint32_t>(v, i);
    }
    return 0;
}

int16_t QanZTiffExifTag::GetValuesAsDouble(QanZBuffer<double>& out) const
{
    if (!HasData() || count == 0 || count > static_cast<uint32_t>(INT32_MAX))
        return -1;
    switch (type) {
    case kTypeBYTE:
    case kTypeSHORT:
    case kTypeLONG:
    case kTypeIFD:
    case kTypeRATIONAL:
    case kTypeSRATIONAL:
        break;
    default:
        return -1;
    }
    if (GetValueSize() > value.GetCount())
        return -1;
    double* data = out.Alloc(static_cast<int32_t>(count), true);
    if (!data)
        return -1;
    const uint8_t* v = value.GetData();
    for (uint32_t i = 0; i < count; ++i) {
        switch (type) {
        case kTypeBYTE:
            data[i] = v[i];
            break;
        case kTypeSHORT:
            data[i] = ElementAt<uint16_t>(v, i);
            break;
        case kTypeRATIONAL: {
            const auto r = ElementAt<QanZTiffExifRational>(v, i);
            data[i] = static_cast<double>(r.numerator) / static_cast<double>(r.denominator);
            break;
        }
        case kTypeSRATIONAL: {
            const auto r = ElementAt<QanZTiffExifSrational>(v, i);
            data[i] = static_cast<double>(r.numerator) / static_cast<double>(r.denominator);
            break;
        }
        default: // LONG, IFD
            data[i] = ElementAt<uint32_t>(v, i);
            break;
        }
    }
    return 0;
}

int16_t QanZTiffExifTag::GetValueAsInt(int32_t* out, uint32_t index) const
{
    if (!HasData() || index >= count)
        return -1;
    const int32_t size = GetTypeSize(type);
    if (size < 0 || static_cast<int64_t>(index + 1) * size > value.GetCount())
        return -1;
    const uint8_t* v = value.GetData();
    int32_t result = 0;
    switch (type) {
    case kTypeBYTE:
    case kTypeASCII:
    case kTypeUNDEFINED:
        result = v[index];
        break;
    case kTypeSBYTE:
        result = static_cast<int8_t>(v[index]);
        break;
    case kTypeSHORT:
        result = ElementAt<uint16_t>(v, index);
        break;
    case kTypeSSHORT:
        result = ElementAt<int16_t>(v, index);
        break;
    case kTypeLONG:
    case kTypeSLONG:
        result = ElementAt<int32_t>(v, index);
        break;
    case kTypeRATIONAL: {
        const auto r = ElementAt<QanZTiffExifRational>(v, index);
        if (r.denominator == 0)
            return -1;
        const uint32_t q = r.numerator / r.denominator;
        result = q > static_cast<uint32_t>(INT32_MAX) ? INT32_MAX : static_cast<int32_t>(q);
        break;
    }
    case kTypeSRATIONAL: {
        const auto r = ElementAt<QanZTiffExifSrational>(v, index);
        if (r.denominator == 0)
            return -1;
        const int64_t q = SignedQuotient(r.numerator, r.denominator);
        result = q > INT32_MAX ? INT32_MAX : static_cast<int32_t>(q);
        break;
    }
    case kTypeFLOAT:
    case kTypeDOUBLE: {
        const double d = type == kTypeFLOAT ? static_cast<double>(ElementAt<float>(v, index))
                                            : ElementAt<double>(v, index);
        const double t = std::trunc(d);
        // NaN fails both comparisons.
        result = (t >= -2147483648.0 && t <= 2147483647.0) ? static_cast<int32_t>(t) : INT32_MIN;
        break;
    }
    default: // IFD and codes outside the table
        return -1;
    }
    *out = result;
    return 0;
}

int16_t QanZTiffExifTag::GetValueAsDouble(double* out, uint32_t index) const
{
    if (!HasData() || index >= count)
        return -1;
    const int32_t size = GetTypeSize(type);
    if (size < 0 || static_cast<int64_t>(index + 1) * size > value.GetCount())
        return -1;
    const uint8_t* v = value.GetData();
    double result = 0.0;
    switch (type) {
    case kTypeBYTE:
    case kTypeASCII:
    case kTypeUNDEFINED:
        result = v[index];
        break;
    case kTypeSBYTE:
        result = static_cast<int8_t>(v[index]);
        break;
    case kTypeSHORT:
        result = ElementAt<uint16_t>(v, index);
        break;
    case kTypeSSHORT:
        result = ElementAt<int16_t>(v, index);
        break;
    case kTypeLONG:
        result = ElementAt<uint32_t>(v, index);
        break;
    case kTypeSLONG:
        result = ElementAt<int32_t>(v, index);
        break;
    case kTypeRATIONAL: {
        const auto r = ElementAt<QanZTiffExifRational>(v, index);
        if (r.denominator == 0)
            result = kNoRealValue;
        else if (r.numerator / r.denominator >= 1000000000u)
            result = kRationalLimit;
        else
            result = static_cast<double>(r.numerator) / static_cast<double>(r.denominator);
        break;
    }
    case kTypeSRATIONAL: {
        const auto r = ElementAt<QanZTiffExifSrational>(v, index);
        if (r.denominator == 0) {
            result = kNoRealValue;
            break;
        }
        const int64_t q = SignedQuotient(r.numerator, r.denominator);
        if (q >= 1000000000)
            result = kRationalLimit;
        else if (q <= -1000000000)
            result = -kRationalLimit;
        else
            result = static_cast<double>(r.numerator) / static_cast<double>(r.denominator);
        break;
    }
    case kTypeFLOAT:
        result = ElementAt<float>(v, index);
        break;
    case kTypeDOUBLE:
        result = ElementAt<double>(v, index);
        break;
    default: // IFD and codes outside the table
        return -1;
    }
    *out = result;
    return 0;
}

// --- Setters ------------------------------------------------------------------

int16_t QanZTiffExifTag::SetValue(uint16_t id, int32_t newType, const void* data, int64_t n)
{
    const int64_t bytes = n * GetTypeSize(newType);
    // The new value may come from this tag's own bytes, which Alloc frees first.
    std::vector<uint8_t> own;
    const auto* source = static_cast<const uint8_t*>(data);
    if (source && value.GetData() && source >= value.GetData() && source < value.GetData() + value.GetCount() &&
        bytes > 0 && bytes <= INT32_MAX) {
        own.assign(source, source + std::min<int64_t>(bytes, value.GetData() + value.GetCount() - source));
        own.resize(static_cast<size_t>(bytes), 0);
        data = own.data();
    }
    uint8_t* storage = nullptr;
    if (n > 0 && data && bytes <= INT32_MAX)
        storage = value.Alloc(static_cast<int32_t>(bytes), true);
    else
        value.DeleteFunc();
    if (!storage) {
        count = 0;
        return -1;
    }
    std::memcpy(storage, data, static_cast<size_t>(bytes));
    tagId = id;
    type = newType;
    count = static_cast<uint32_t>(n);
    return 0;
}

template <class T>
int16_t QanZTiffExifTag::SetFromBuffer(uint16_t id, int32_t newType, const QanZBuffer<T>& buffer)
{
    const int32_t n = buffer.GetValidCount();
    if (n < 1 || !buffer.GetData())
        return -1;
    return SetValue(id, newType, buffer.GetData(), n);
}

int16_t QanZTiffExifTag::SetBYTE(uint16_t id, const uint8_t* data, int32_t n)
{
    return SetValue(id, kTypeBYTE, data, n);
}

int16_t QanZTiffExifTag::SetBYTE(uint16_t id, int32_t v)
{
    const auto b = static_cast<uint8_t>(v);
    return SetValue(id, kTypeBYTE, &b, 1);
}

int16_t QanZTiffExifTag::SetBYTE(uint16_t id, const QanZBuffer<uint8_t>& buffer)
{
    return SetFromBuffer(id, kTypeBYTE, buffer);
}

int16_t QanZTiffExifTag::SetSHORT(uint16_t id, const uint16_t* data, int32_t n)
{
    return SetValue(id, kTypeSHORT, data, n);
}

int16_t QanZTiffExifTag::SetSHORT(uint16_t id, int32_t v)
{
    const auto s = static_cast<uint16_t>(v);
    return SetValue(id, kTypeSHORT, &s, 1);
}

int16_t QanZTiffExifTag::SetSHORT(uint16_t id, const QanZBuffer<uint16_t>& buffer)
{
    return SetFromBuffer(id, kTypeSHORT, buffer);
}

int16_t QanZTiffExifTag::SetSSHORT(uint16_t id, const int16_t* data, int32_t n)
{
    return SetValue(id, kTypeSSHORT, data, n);
}

int16_t QanZTiffExifTag::SetSSHORT(uint16_t id, int32_t v)
{
    const auto s = static_cast<int16_t>(static_cast<uint16_t>(v));
    return SetValue(id, kTypeSSHORT, &s, 1);
}

int16_t QanZTiffExifTag::SetSSHORT(uint16_t id, const QanZBuffer<int16_t>& buffer)
{
    return SetFromBuffer(id, kTypeSSHORT, buffer);
}

int16_t QanZTiffExifTag::SetLONG(uint16_t id, const uint32_t* data, int32_t n)
{
    return SetValue(id, kTypeLONG, data, n);
}

int16_t QanZTiffExifTag::SetLONG(uint16_t id, uint32_t v)
{
    return SetValue(id, kTypeLONG, &v, 1);
}

int16_t QanZTiffExifTag::SetLONG(uint16_t id, const QanZBuffer<uint32_t>& buffer)
{
    return SetFromBuffer(id, kTypeLONG, buffer);
}

int16_t QanZTiffExifTag::SetUNDEFINED(uint16_t id, const uint8_t* data, int32_t n)
{
    return SetValue(id, kTypeUNDEFINED, data, n);
}

int16_t QanZTiffExifTag::SetUNDEFINED(uint16_t id, const QanZBuffer<uint8_t>& buffer)
{
    return SetFromBuffer(id, kTypeUNDEFINED, buffer);
}

int16_t QanZTiffExifTag::SetRATIONAL(uint16_t id, const QanZBuffer<QanZTiffExifRational>& buffer)
{
    return SetFromBuffer(id, kTypeRATIONAL, buffer);
}

int16_t QanZTiffExifTag::SetRATIONAL(uint16_t id, uint32_t numerator, uint32_t denominator)
{
    QanZBufferQanZTiffExifRational one;
    QanZTiffExifRational* r = one.Alloc(1, true);
    if (!r)
        return -1;
    r->numerator = numerator;
    r->denominator = denominator;
    return SetRATIONAL(id, one);
}

int16_t QanZTiffExifTag::SetSRATIONAL(uint16_t id, const QanZBuffer<QanZTiffExifSrational>& buffer)
{
    return SetFromBuffer(id, kTypeSRATIONAL, buffer);
}

int16_t QanZTiffExifTag::SetSRATIONAL(uint16_t id, int32_t numerator, int32_t denominator)
{
    QanZBufferQanZTiffExifSrational one;
    QanZTiffExifSrational* r = one.Alloc(1, true);
    if (!r)
        return -1;
    r->numerator = numerator;
    r->denominator = denominator;
    return SetSRATIONAL(id, one);
}

int16_t QanZTiffExifTag::SetASCII(uint16_t id, const char* text)
{
    if (!text)
        return -1;
    return SetValue(id, kTypeASCII, text, static_cast<int64_t>(std::strlen(text)) + 1);
}

int16_t QanZTiffExifTag::SetASCII(uint16_t id, const QanZString& text)
{
    const QanZString copy(text); // the copy is taken under the source's lock
    return SetASCII(id, copy.GetText());
}

// --- Value bytes in the file's byte order ---------------------------------------

bool QanZTiffExifTag::GetDataRange(int64_t* offset, int64_t* size) const
{
    if (HasData())
        return false;
    const int32_t typeSize = GetTypeSize(type);
    if (typeSize <= 0 || count == 0) {
        if (offset)
            *offset = 0;
        if (size)
            *size = 0;
        return false;
    }
    if (offset)
        *offset = valueOffset;
    if (size)
        *size = static_cast<int64_t>(count) * typeSize;
    return true;
}

int16_t QanZTiffExifTag::SetValueFromFile(const uint8_t* bytes, bool bigEndian)
{
    const int32_t typeSize = GetTypeSize(type);
    if (HasData() || typeSize <= 0 || count == 0 || !bytes)
        return -1;
    const int64_t total = static_cast<int64_t>(count) * typeSize;
    if (total > INT32_MAX)
        return -1;
    uint8_t* out = value.Alloc(static_cast<int32_t>(total), true);
    if (!out)
        return -1;
    if (tagId == kTagIPTC || typeSize == 1) {
        std::memcpy(out, bytes, static_cast<size_t>(total));
        return 0;
    }
    if (typeSize == 2) {
        for (uint32_t i = 0; i < count; ++i) {
            const uint16_t v = GetINT16U(bytes + 2 * static_cast<size_t>(i), bigEndian);
            std::memcpy(out + 2 * static_cast<size_t>(i), &v, 2);
        }
        return 0;
    }
    if (type == kTypeFLOAT) {
        for (uint32_t i = 0; i < count; ++i) {
            const float v = QanZTiffExifBasicFunctions::GetFLOAT(bytes + 4 * static_cast<size_t>(i), bigEndian);
            std::memcpy(out + 4 * static_cast<size_t>(i), &v, 4);
        }
        return 0;
    }
    if (type == kTypeDOUBLE) {
        for (uint32_t i = 0; i < count; ++i) {
            const double v = QanZTiffExifBasicFunctions::GetDOUBLE(bytes + 8 * static_cast<size_t>(i), bigEndian);
            std::memcpy(out + 8 * static_cast<size_t>(i), &v, 8);
        }
        return 0;
    }
    // Other 4-byte types, and rationals as two 32-bit numbers each.
    const size_t words = static_cast<size_t>(total) / 4;
    for (size_t i = 0; i < words; ++i) {
        const uint32_t v = GetINT32U(bytes + 4 * i, bigEndian);
        std::memcpy(out + 4 * i, &v, 4);
    }
    return 0;
}

int16_t QanZTiffExifTag::GetValueForFile(uint8_t* out, int32_t* length, bool bigEndian) const
{
    const int32_t typeSize = GetTypeSize(type);
    if (typeSize <= 0)
        return -1;
    const int64_t total = static_cast<int64_t>(count) * typeSize;
    const int64_t padded = total + (total & 1);
    if (padded > INT32_MAX)
        return -1;
    if (length)
        *length = static_cast<int32_t>(padded);
    if (!out)
        return 0;
    if (total > 0 && (!HasData() || total > value.GetCount()))
        return -1;
    const uint8_t* v = value.GetData();
    if (tagId == kTagIPTC || typeSize == 1) {
        if (total > 0)
            std::memcpy(out, v, static_cast<size_t>(total));
        if (padded > total)
            out[total] = 0;
        return 0;
    }
    if (typeSize == 2) {
        for (uint32_t i = 0; i < count; ++i)
            SetINT16U(out + 2 * static_cast<size_t>(i), ElementAt<uint16_t>(v, i), bigEndian);
        return 0;
    }
    if (type == kTypeFLOAT) {
        for (uint32_t i = 0; i < count; ++i)
            SetFLOAT(out + 4 * static_cast<size_t>(i), ElementAt<float>(v, i), bigEndian);
        return 0;
    }
    if (type == kTypeDOUBLE) {
        for (uint32_t i = 0; i < count; ++i)
            SetDOUBLE(out + 8 * static_cast<size_t>(i), ElementAt<double>(v, i), bigEndian);
        return 0;
    }
    const size_t words = static_cast<size_t>(total) / 4;
    for (size_t i = 0; i < words; ++i)
        SetINT32U(out + 4 * i, ElementAt<uint32_t>(v, static_cast<uint32_t>(i)), bigEndian);
    return 0;
}

// --- The 12-byte directory entry ------------------------------------------------

int16_t QanZTiffExifTag::ReadEntry(const uint8_t* entry, int32_t position, bool bigEndian)
{
    tagId = GetINT16U(entry, bigEndian);
    type = GetINT16U(entry + 2, bigEndian);
    count = GetINT32U(entry + 4, bigEndian);
    valueOffset = GetINT32U(entry + 8, bigEndian);
    // The entry defines the tag: a value held before must not pass for this one's.
    value.DeleteFunc();
    if (count == 0)
        return 0;
    const int32_t typeSize = GetTypeSize(type);
    if (typeSize <= 0)
        return -1;
    if (static_cast<int64_t>(typeSize) * count > kInlineValueSize)
        return 0;
    const int16_t result = SetValueFromFile(entry + 8, bigEndian);
    valueOffset = static_cast<uint32_t>(position) + 8;
    return result;
}

int16_t QanZTiffExifTag::WriteEntry(uint8_t* entry, uint32_t offset, bool bigEndian) const
{
    const int32_t typeSize = GetTypeSize(type);
    if (count == 0 || typeSize <= 0)
        return -1;
    SetINT16U(entry, tagId, bigEndian);
    SetINT16U(entry + 2, static_cast<uint16_t>(type), bigEndian);
    SetINT32U(entry + 4, count, bigEndian);
    if (static_cast<int64_t>(typeSize) * count <= kInlineValueSize) {
        std::memset(entry + 8, 0, 4);
        return GetValueForFile(entry + 8, nullptr, bigEndian);
    }
    SetINT32U(entry + 8, offset, bigEndian);
    return 0;
}

bool QanZTiffExifTag::GetValueByteSize(int64_t* size) const
{
    const int64_t bytes = GetValueSize();
    const int64_t padded = bytes < 0 ? 0 : bytes + (bytes & 1);
    if (size)
        *size = padded;
    return padded > kInlineValueSize;
}
