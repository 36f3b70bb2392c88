// Fuzz target of the Kodak decompressor: every row of a small CFA or YCbCr
// image is decoded from arbitrary data; no input may crash, hang or read out
// of bounds.
//
// Layout: byte 0 bit 0 YCbCr, bit 1 big-endian, bit 2 a short curve; bytes 1-2
// width - 1 (little-endian, 11 bits); byte 3 height - 1; then the data.
#include <cstdint>
#include <vector>

#include "cam3/qanbh/decompress/QanZDecompressorKodak.h"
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
    const bool ycbcr = data[0] & 1;
    const uint32_t width = 1 + ((data[1] | (data[2] << 8)) & 2047);
    const uint32_t height = 1u + data[3] % 32;
    QanZStorageMemBrowse storage(data + 4, static_cast<uint32_t>(size - 4));
    QanZDecompressorKodak decoder;
    const uint32_t kind = ycbcr ? QanZDecompressorKodak::kKindYCbCr : QanZDecompressorKodak::kKindCFA;
    if (decoder.Open(&storage, 4, kind, width | (uint64_t{height} << 32), data[0] & 2) != 0)
        return 0;
    if (data[0] & 4)
        decoder.m_Curve.SetValidCount(data[3]);
    std::vector<QanZDecompressorKodak::KodakYCbCr48> row(width);
    for (uint32_t y = 0; y <= height; ++y)
        decoder.DecodeLine(row.data());
    return 0;
}
