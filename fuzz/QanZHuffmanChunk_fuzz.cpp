// Fuzz target of the compressed-chunk reader and the adaptive Huffman decoder:
// any bytes, read as a container file with or without its header, in either
// byte order, must give result codes and never a crash, a hang or a read out of
// bounds. The same bytes are also decoded as a bare bitstream.
#include <cstdint>

#include "qanbasiclibs/qanz/core/QanZSemaphoreX.h"
#include "qanbasiclibs/qanz/formats/QanZHuffman.h"
#include "qanbasiclibs/qany/storage/QanZStorageMemory.h"

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    QanZSemaphoreX::InitLockSystem();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size > (1u << 20))
        return 0;
    QanZStorageMemBrowse source(data, static_cast<uint32_t>(size));
    for (int pass = 0; pass < 3; ++pass) {
        QanZStorageMemoryWrite sink;
        uint8_t order = pass == 2 ? 1 : 0;
        int32_t id = 0;
        source.Seek(0, QanZStorage::kSeekBegin);
        QanZHuffmanReadChunk(&source, &sink, 300, -1, &order, &id, pass == 0);
    }
    QanZStorageMemoryWrite sink;
    QanZHuffman coder;
    source.Seek(0, QanZStorage::kSeekBegin);
    coder.Decode(&source, &sink, size % 3 == 0 ? 4 : QanZHuffman::kDefaultInterval, false);
    return 0;
}
