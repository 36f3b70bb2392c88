// DNG opcode lists (OpcodeList1 to 3): the list's records, the parameter blocks
// of one opcode id, and the two opcodes the DNG input decodes itself,
// WarpRectilinear and FixVignetteRadial. A list is big-endian whatever the
// file's byte order, and its tag's bytes are used as stored.
#include <cstring>
#include <vector>

#include "qanbasiclibs/qanz/metadata/QanZTiffExifIFD.h"

namespace {

using OpcodeId = QanZTiffExifTypeDefine::_DNG_OPCODE_ID;

// Record head: id, version, flags, parameter byte count.
constexpr int64_t kRecordHead = 16;
constexpr int64_t kCountSize = 4;
// FixVignetteRadial: k0..k4 and cx, cy.
constexpr int32_t kVignetteTerms = 5;
constexpr int32_t kCentreTerms = 2;
constexpr int64_t kVignetteBlock = (kVignetteTerms + kCentreTerms) * 8;

struct Record {
    uint32_t id;
    uint32_t version;
    uint32_t flags;
    int64_t parameters; // where the parameter bytes start in the value
    uint32_t size;
};

uint16_t ListTag(int32_t listNumber)
{
    switch (listNumber) {
    case 1:
        return QanZTiffExifTypeDefine::kTagOpcodeList1;
    case 2:
        return QanZTiffExifTypeDefine::kTagOpcodeList2;
    case 3:
        return QanZTiffExifTypeDefine::kTagOpcodeList3;
    default:
        return 0;
    }
}

uint32_t BigEndian32(const uint8_t* p)
{
    return QanZTiffExifBasicFunctions::GetINT32U(p, true);
}

double BigEndianDouble(const uint8_t* p)
{
    return QanZTiffExifBasicFunctions::GetDOUBLE(p, true);
}

// The records of a list value: 0, or kErrOpcodeList when the count or a record
// does not fit inside the value.
int16_t Walk(const QanZBufferINT8U& value, std::vector<Record>& records)
{
    const int64_t size = value.GetValidCount();
    const uint8_t* bytes = value.GetData();
    if (size < kCountSize)
        return QanZTiffExifIFD::kErrOpcodeList;
    const uint32_t n = BigEndian32(bytes);
    // Every record takes at least its head: a larger count cannot be true.
    if (n > static_cast<uint64_t>(size - kCountSize) / kRecordHead)
        return QanZTiffExifIFD::kErrOpcodeList;
    records.clear();
    records.reserve(n);
    int64_t at = kCountSize;
    for (uint32_t i = 0; i < n; ++i) {
        if (at + kRecordHead > size)
            return QanZTiffExifIFD::kErrOpcodeList;
        const uint32_t p = BigEndian32(bytes + at + 12);
        if (at + kRecordHead + p > size)
            return QanZTiffExifIFD::kErrOpcodeList;
        records.push_back({BigEndian32(bytes + at), BigEndian32(bytes + at + 4), BigEndian32(bytes + at + 8),
                           at + kRecordHead, p});
        at += kRecordHead + p;
    }
    return 0;
}

} // namespace

// The value of the list's tag: -1 for another list number or no tag, -2 for a
// tag without value bytes, else the walk's code.
namespace {

int16_t ReadList(QanZTiffExifIFD& ifd, int32_t listNumber, QanZTiffExifTag& tag, std::vector<Record>& records)
{
    const uint16_t id = ListTag(listNumber);
    if (id == 0 || ifd.FindTag(&tag, id, nullptr) != 0)
        return -1;
    if (!tag.HasData() || tag.value.GetValidCount() < 1)
        return -2;
    return Walk(tag.value, records);
}

} // namespace

int16_t QanZTiffExifIFD::GetOpcodeIds(int32_t listNumber, QanZBuffer<QanZTiffExifTypeDefine::_DNG_OPCODE_ID>* out)
{
    if (ListTag(listNumber) == 0 || !out)
        return -1;
    QanZTiffExifTag tag;
    std::vector<Record> records;
    const int16_t code = ReadList(*this, listNumber, tag, records);
    if (code != 0)
        return code;
    if (!out->Alloc(static_cast<int32_t>(records.size()), true))
        return -3;
    for (size_t i = 0; i < records.size(); ++i)
        out->GetData()[i] = static_cast<OpcodeId>(records[i].id);
    return 0;
}

int16_t QanZTiffExifIFD::GetOpcodes(QanZBuffer<QanZBufferINT8U>& out, int32_t listNumber,
                                    QanZTiffExifTypeDefine::_DNG_OPCODE_ID id)
{
    QanZTiffExifTag tag;
    std::vector<Record> records;
    const int16_t code = ReadList(*this, listNumber, tag, records);
    if (code != 0)
        return code;
    if (records.empty())
        return -2;
    std::vector<const Record*> matches;
    for (const Record& r : records) {
        if (r.id == static_cast<uint32_t>(id))
            matches.push_back(&r);
    }
    if (matches.empty())
        return -3;
    if (!out.Alloc(static_cast<int32_t>(matches.size()), true))
        return -4;
    int16_t result = 0;
    for (size_t i = 0; i < matches.size(); ++i) {
        QanZBufferINT8U& block = out.GetData()[i];
        const Record& r = *matches[i];
        // The walk bounded every size by the value, which is below 2^31 bytes.
        if (!block.Alloc(static_cast<int32_t>(r.size), true)) {
            result = -5;
            continue;
        }
        std::memcpy(block.GetData(), tag.value.GetData() + r.parameters, r.size);
    }
    return result;
}

int16_t QanZTiffExifIFD::GetWarpRectilinear(int32_t* planes, QanZBufferFLT64* coefficients, int32_t listNumber)
{
    if (!planes || !coefficients)
        return -1;
    QanZBuffer<QanZBufferINT8U> blocks;
    const int16_t code = GetOpcodes(blocks, listNumber, kOpcodeWarpRectilinear);
    if (code != 0)
        return code;
    const QanZBufferINT8U& block = blocks.GetData()[0];
    const int32_t size = block.GetData() ? block.GetValidCount() : 0;
    if (size < 4)
        return -1;
    *planes = static_cast<int32_t>(BigEndian32(block.GetData()));
    const int32_t n = (size - 4) / 8;
    // A buffer that cannot be had stays empty; the plane count still stands.
    if (coefficients->Alloc(n, true)) {
        for (int32_t i = 0; i < n; ++i)
            coefficients->GetData()[i] = BigEndianDouble(block.GetData() + 4 + 8 * i);
    }
    return 0;
}

int16_t QanZTiffExifIFD::GetFixVignetteRadial(QanZBufferFLT64* k, QanZBufferFLT64* centre, int32_t listNumber)
{
    if (!k || !centre)
        return -1;
    QanZBuffer<QanZBufferINT8U> blocks;
    const int16_t code = GetOpcodes(blocks, listNumber, kOpcodeFixVignetteRadial);
    if (code != 0)
        return code;
    const QanZBufferINT8U& block = blocks.GetData()[0];
    if (!k->Alloc(kVignetteTerms, true) || !centre->Alloc(kCentreTerms, true) || !block.GetData())
        return -2;
    if (block.GetValidCount() < kVignetteBlock)
        return -3;
    for (int32_t i = 0; i < kVignetteTerms; ++i)
        k->GetData()[i] = BigEndianDouble(block.GetData() + 8 * i);
    for (int32_t i = 0; i < kCentreTerms; ++i)
        centre->GetData()[i] = BigEndianDouble(block.GetData() + 8 * (kVignetteTerms + i));
    return 0;
}

int16_t QanZTiffExifIFD::GetOpcodeList(int32_t listNumber, QanZListTemplate<QanZTiffExifDNGOpcode>& out)
{
    QanZTiffExifTag tag;
    std::vector<Record> records;
    const int16_t code = ReadList(*this, listNumber, tag, records);
    if (code != 0)
        return code;
    out.DelAll();
    for (const Record& r : records) {
        QanZTiffExifDNGOpcode opcode;
        opcode.id = r.id;
        opcode.version = r.version;
        opcode.flags = r.flags;
        if (r.size > 0) {
            if (!opcode.parameters.Alloc(static_cast<int32_t>(r.size), true)) {
                out.DelAll();
                return -3;
            }
            std::memcpy(opcode.parameters.GetData(), tag.value.GetData() + r.parameters, r.size);
        }
        auto* element = out.AddTail(opcode);
        if (!element || element->m_Data.parameters.GetValidCount() != static_cast<int32_t>(r.size)) {
            out.DelAll();
            return -3;
        }
    }
    return 0;
}

int16_t QanZTiffExifIFD::SetOpcodeList(int32_t listNumber, QanZListTemplate<QanZTiffExifDNGOpcode>& list)
{
    const uint16_t id = ListTag(listNumber);
    if (id == 0)
        return -1;
    const int32_t n = list.GetCount();
    if (n == 0) {
        DeleteTag(id);
        return 0;
    }
    int64_t size = kCountSize;
    for (int32_t i = 0; i < n; ++i) {
        const QanZTiffExifDNGOpcode* opcode = list.GetAt(i);
        if (!opcode)
            return -1;
        size += kRecordHead + (opcode->parameters.GetData() ? opcode->parameters.GetValidCount() : 0);
    }
    if (size > INT32_MAX)
        return -1;
    QanZBufferINT8U bytes;
    if (!bytes.Alloc(static_cast<int32_t>(size), true))
        return -1;
    uint8_t* p = bytes.GetData();
    SetINT32U(p, static_cast<uint32_t>(n), true);
    int64_t at = kCountSize;
    for (int32_t i = 0; i < n; ++i) {
        const QanZTiffExifDNGOpcode* opcode = list.GetAt(i);
        const int32_t pSize = opcode->parameters.GetData() ? opcode->parameters.GetValidCount() : 0;
        SetINT32U(p + at, opcode->id, true);
        SetINT32U(p + at + 4, opcode->version, true);
        SetINT32U(p + at + 8, opcode->flags, true);
        SetINT32U(p + at + 12, static_cast<uint32_t>(pSize), true);
        if (pSize > 0)
            std::memcpy(p + at + kRecordHead, opcode->parameters.GetData(), static_cast<size_t>(pSize));
        at += kRecordHead + pSize;
    }
    QanZTiffExifTag tag;
    if (tag.SetUNDEFINED(id, bytes) != 0)
        return -1;
    return SetTag(tag);
}
