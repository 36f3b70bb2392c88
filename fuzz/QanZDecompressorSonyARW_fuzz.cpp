// Fuzz target of the ARW decompressor: the whole image of a small size is
// decoded from arbitrary data in column order (by a row request) or in row
// order; no input may crash, hang or read out of bounds.
//
// Layout: bytes 0-1 width - 1 (little-endian, 9 bits); byte 2 height - 1; byte
// 3 bit 0 row order; then the stream.
#include <cstdint>

#include "cam3/qanbh/decompress/QanZDecompressorSonyARW.h"
#include "qanbasiclibs/qanz/core/QanZSemaphoreX.h"
#include "qanbasiclibs/qany/storage/QanZStorageMemory.h"

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    QanZSemaphoreX::InitLockSystem();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 4 || size > 65536)
        return 0;
    const uint32_t width = 1 + ((data[0] | (data[1] << 8)) & 511);
    const uint32_t height = 1u + data[2] % 64;
    QanZStorageMemBrowse storage(data + 4, static_cast<uint32_t>(size - 4));
    QanZDecompressorSonyARW decoder;
    if (decoder.Open(&storage, width | (uint64_t{height} << 32), 0, nullptr) != 0)
        return 0;
    if (data[3] & 1) {
        decoder.DecodeAllRows();
        return 0;
    }
    for (int32_t y = 0; y < decoder.m_Height; ++y) {
        const uint16_t* row = decoder.DecodeLine(y);
        if (row && row[width - 1] == 0xFFFF && row[0] == 0xFFFF)
            decoder.DecodeLine(0);
    }
    return 0;
}
