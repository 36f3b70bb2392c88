// Fuzz target of the bzip2 block expansion: arbitrary data expanded into a
// buffer of a given size and into a storage; no input may crash or hang.
//
// Layout: bytes 0-2 the expected size (little-endian, at most 1 MiB); then the
// compressed data.
#include <cstdint>
#include <vector>

#include "cam3/qanbh/decompress/QanZBz2Decompress.h"
#include "qanbasiclibs/qanz/core/QanZSemaphoreX.h"
#include "qanbasiclibs/qany/storage/QanZStorageMemory.h"

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    QanZSemaphoreX::InitLockSystem();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    // bzip2 expands runs some ten thousand times: small inputs keep the output small.
    if (size < 3 || size > 4096)
        return 0;
    const int32_t expected = (data[0] | (data[1] << 8) | (data[2] << 16)) & 0xFFFFF;
    const uint32_t length = static_cast<uint32_t>(size - 3);
    std::vector<uint8_t> out(static_cast<size_t>(expected) + 1);
    QanZStorageMemBrowse a(data + 3, length);
    QanZBz2Decompress::Decompress(&a, static_cast<int32_t>(length), out.data(), expected);
    QanZStorageMemBrowse b(data + 3, length);
    QanZStorageMemoryWrite sink;
    QanZBz2Decompress::DecompressToStorage(&b, &sink, 0);
    return 0;
}
