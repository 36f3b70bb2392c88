// Fuzz target of what reads a model's values further: any bytes read as a TIFF
// structure or JPEG file, then its byte map walked against the same bytes, the
// DNG opcode lists of every IFD parsed, decoded and written back, and its XMP
// packet searched by the built-in reader. Each must end with a result code,
// never a crash, a hang or a read out of bounds.
#include <cstdint>

#include "qanbasiclibs/qanz/core/QanZSemaphoreX.h"
#include "qanbasiclibs/qanz/core/QanZString.h"
#include "qanbasiclibs/qanz/metadata/QanZTiffExif.h"
#include "qanbasiclibs/qanz/metadata/QanZTiffExifXMP.h"
#include "qanbasiclibs/qany/storage/QanZStorageMemory.h"

namespace {

const char* Discard(const char* text, void*)
{
    return text;
}

void Opcodes(QanZTiffExifIFD* ifd)
{
    if (!ifd)
        return;
    for (int32_t list = 1; list <= 3; ++list) {
        QanZBuffer<QanZTiffExifTypeDefine::_DNG_OPCODE_ID> ids;
        ifd->GetOpcodeIds(list, &ids);
        QanZBuffer<QanZBufferINT8U> blocks;
        ifd->GetOpcodes(blocks, list, QanZTiffExifTypeDefine::kOpcodeGainMap);
        int32_t planes = 0;
        QanZBufferFLT64 coefficients;
        ifd->GetWarpRectilinear(&planes, &coefficients, list);
        QanZBufferFLT64 k;
        QanZBufferFLT64 centre;
        ifd->GetFixVignetteRadial(&k, &centre, list);
        QanZListTemplate<QanZTiffExifDNGOpcode> records;
        if (ifd->GetOpcodeList(list, records) == 0)
            ifd->SetOpcodeList(list, records);
    }
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    QanZSemaphoreX::InitLockSystem();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size > (1u << 24))
        return 0;
    QanZStorageMemBrowse storage(data, static_cast<uint32_t>(size));
    QanZTiffExif model;
    model.Read(&storage);
    model.DumpJpegMap(&Discard, nullptr, &storage);
    for (int32_t n = 0; n < model.GetIFDCount(); ++n)
        Opcodes(model.GetIFD(nullptr, n));
    for (int32_t n = 0; n < model.GetSubIFDCount(); ++n)
        Opcodes(model.GetSubIFD(nullptr, n));
    QanZString lens;
    model.GetXmpLens(lens);
    // The bytes themselves as a packet for the built-in reader.
    QanZBufferINT8U packet;
    if (size > 0 && packet.Alloc(static_cast<int32_t>(size), true)) {
        for (size_t i = 0; i < size; ++i)
            packet.GetData()[i] = data[i];
        QanZTiffExifXMP xmp;
        xmp.ParseFromBuffer(packet);
        QanZString value;
        xmp.GetProperty(QanZString(QanZTiffExifXMP::kNamespaceXmp), QanZString("CreatorTool"), value);
    }
    return 0;
}
